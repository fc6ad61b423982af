/*
 * Opens a shared library from a checked path, hands out its symbols and closes it again. The
 * handle is the only sign of success: Load drops the old one first, so a failed Load leaves
 * nothing loaded, and GetSymbol fails until a Load succeeds.
 */
#include "threads/ZelDynamicLibrary.h"

#include "system/VoskLog.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace Zel {

namespace {

void LogFailure(const char* fileName, const char* reason)
{
    // A longer line is cut to fit the buffer.
    char line[1024];
    std::snprintf(line, sizeof line, "Zel::DynamicLibrary::Load> %s: %s", fileName, reason);
    VoskLog::LogToCurrent(3, line);
}

// A name inside a search directory may name a subfolder, but never climb out of it.
bool StaysInsideFolder(const char* name)
{
    if (name[0] == '/')
        return false;
    const char* p = name;
    while (*p) {
        const char* end = std::strchr(p, '/');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        // Only a part that is exactly ".." counts: "a/../b" is refused although it would end up
        // inside, while "..a" passes.
        if (length == 2 && p[0] == '.' && p[1] == '.')
            return false;
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    Unload();
}

bool DynamicLibrary::Load(const char* fileName, bool probe, const char* searchDirectory)
{
    // Set before any check, so the name of a library that failed to load can still be read.
    m_name = fileName;
    Unload();

    if (fileName == nullptr) {
        // The search directory and the probe flag play no part for the program's own module.
        m_handle = dlopen(nullptr, RTLD_NOW);
        return m_handle != nullptr;
    }

    std::string path;
    if (searchDirectory != nullptr && searchDirectory[0] != 0) {
        if (!StaysInsideFolder(fileName)) {
            LogFailure(fileName, "the name leaves the search directory");
            return false;
        }
        path = searchDirectory;
        if (path.back() != '/')
            path += '/';
        path += fileName;
    } else {
        // Without a folder dlopen would search the system's library path.
        if (std::strchr(fileName, '/') == nullptr) {
            LogFailure(fileName, "no folder named for the library");
            return false;
        }
        path = fileName;
    }

    // Clears an older error, so that the reason read below belongs to this dlopen.
    dlerror();
    m_handle = dlopen(path.c_str(), (probe ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
    if (m_handle == nullptr) {
        // Read once and kept, because dlerror forgets the error when it returns it.
        const char* reason = dlerror();
        LogFailure(path.c_str(), reason ? reason : "cannot be loaded");
        return false;
    }
    return true;
}

void DynamicLibrary::Unload()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

bool DynamicLibrary::GetSymbol(void*& symbol, const char* name)
{
    // Cleared first, so the caller never keeps an old pointer after a failure.
    symbol = nullptr;
    if (m_handle == nullptr || name == nullptr)
        return false;
    symbol = dlsym(m_handle, name);
    return symbol != nullptr;
}

} // namespace Zel
