#pragma once

#include "text/ZelPString.h"

namespace Zel {

// A shared library of the engine (render back ends, the sound back end,
// native plug-ins). Libraries load only from a folder the caller names: either
// a search directory, or a path in the file name itself; a bare name is never
// looked up on the system's library path.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    virtual ~DynamicLibrary();

    // A null file name gives the program's own module. With probe set the
    // library's references are resolved only when used, for a first look at
    // its version and support functions.
    virtual bool Load(const char* fileName, bool probe, const char* searchDirectory);
    virtual void Unload();
    virtual bool GetSymbol(void*& symbol, const char* name);

    bool IsLoaded() const { return m_handle != nullptr; }
    const PString& GetName() const { return m_name; }

private:
    void* m_handle = nullptr;
    PString m_name;
};

} // namespace Zel
