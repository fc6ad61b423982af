#pragma once

#include "streams/CXResult.h"
#include "text/CXString.h"

#include <string>

namespace Zel {

// Lists the entries of one folder, one at a time, in the order the system
// gives them: files and folders alike, never "." or "..".
// Typical use: Open, then while IsValid take GetPath and call Next.
class DirIterator
{
public:
    DirIterator() = default;
    ~DirIterator();
    DirIterator(const DirIterator&) = delete;
    DirIterator& operator=(const DirIterator&) = delete;

    // 0 when the listing started (even with no entry in it), -7 when the
    // folder cannot be listed.
    CXResult Open(const CXString& folder);
    bool IsValid() const { return m_dir != nullptr; }
    // The folder, "/" and the entry's name; empty when no entry is current.
    CXString GetPath() const;
    // The current entry's name alone.
    CXString GetName() const;
    // At the end of the listing the iterator closes itself.
    void Next();
    void Close();

private:
    // Reads the next entry; false (and closed) at the end or on a failure.
    bool Advance();

    CXString m_folder;
    std::string m_native;
    std::string m_name;
    void* m_dir = nullptr;
};

} // namespace Zel
