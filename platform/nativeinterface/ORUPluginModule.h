#pragma once

// One render plug-in's shared object, opened from the installation's
// plug-in folder only. A plug-in is named by assets that arrive from
// packages and downloads, so the name is outside input: only a bare name of
// letters, digits, "_" and "-" (at most 64 characters) is taken, the file is
// always "<folder>/<name>.so", and, when the program has set an allow-list,
// the name must be on it. Everything refused says why in the refusal text,
// for the caller's log.
//
// The module stays loaded until the object is destroyed (or Unload).

#include "ORUInterface.h"

#include <mutex>
#include <set>
#include <string>

class ORUPluginModule
{
public:
    static constexpr size_t kMaxNameLength = 64;

    ORUPluginModule() = default;
    ~ORUPluginModule() { Unload(); }
    ORUPluginModule(const ORUPluginModule&) = delete;
    ORUPluginModule& operator=(const ORUPluginModule&) = delete;

    // True for a non-empty name of at most 64 letters, digits, "_" and "-".
    static bool IsBareName(const std::string& name);
    // The file a name stands for in the folder ("<folder>/<name>.so").
    static std::string PathFor(const std::string& folder, const std::string& name);
    // An empty list (the default) allows every bare name found in the folder.
    static void SetAllowList(const std::set<std::string>& names);
    static bool IsAllowed(const std::string& name);

    // Opens the plug-in; false with the refusal's text for a name that is not
    // bare or not allowed, a folder that is empty or a file that does not load.
    bool Load(const std::string& folder, const std::string& name, std::string* refusal);
    // The plug-in's entry point, or null when it has none.
    ORUEntryPointFunction GetEntryPoint() const;
    void* GetSymbol(const char* symbol) const;
    bool IsLoaded() const { return m_handle != nullptr; }
    void Unload();

private:
    void* m_handle = nullptr;
};
