/*
 * Opens one shared object per module with dlopen, after the name, the allow-list and the folder
 * have each passed a check. The allow-list is one set for the whole process, guarded by a lock;
 * the handle belongs to the module and has no lock.
 */
#include "ORUPluginModule.h"

#include <dlfcn.h>

namespace {

std::mutex g_allowLock;
std::set<std::string>& AllowList()
{
    // Built on first use, so it exists even when a static initializer asks for it.
    static std::set<std::string> names;
    return names;
}

} // namespace

bool ORUPluginModule::IsBareName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string ORUPluginModule::PathFor(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name + ".so";
}

void ORUPluginModule::SetAllowList(const std::set<std::string>& names)
{
    std::lock_guard<std::mutex> hold(g_allowLock);
    AllowList() = names;
}

bool ORUPluginModule::IsAllowed(const std::string& name)
{
    std::lock_guard<std::mutex> hold(g_allowLock);
    return AllowList().empty() || AllowList().count(name) != 0;
}

bool ORUPluginModule::Load(const std::string& folder, const std::string& name, std::string* refusal)
{
    auto refuse = [&](const std::string& why) {
        if (refusal)
            *refusal = why;
        return false;
    };
    // Done before the checks, so a refused load leaves the module empty, not holding the previous
    // plug-in.
    Unload();
    if (!IsBareName(name))
        return refuse("plug-in name '" + name + "' is not a bare name");
    if (!IsAllowed(name))
        return refuse("plug-in '" + name + "' is not on the allow-list");
    // Without a folder the path would be just "trees.so", and dlopen searches the system's library
    // paths for a name without a slash.
    if (folder.empty() || folder[0] != '/')
        return refuse("no plug-in folder");
    const std::string path = PathFor(folder, name);
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        return refuse("plug-in '" + path + "' did not load: " + (error ? error : "unknown error"));
    }
    return true;
}

ORUEntryPointFunction ORUPluginModule::GetEntryPoint() const
{
    return reinterpret_cast<ORUEntryPointFunction>(GetSymbol(ORU_ENTRY_POINT_NAME));
}

void* ORUPluginModule::GetSymbol(const char* symbol) const
{
    return m_handle && symbol ? dlsym(m_handle, symbol) : nullptr;
}

void ORUPluginModule::Unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}
