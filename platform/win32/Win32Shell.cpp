/*
 * Turns a folder number into a path by picking an environment variable and a fallback name, then
 * resolving both folders the same way and copying the result out only if it fits.
 */
#include "Win32Shell.h"

#include <cstdlib>
#include <cstring>
#include <string>

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, char* path)
{
    if (!path)
        return E_FAIL;
    path[0] = '\0';
    const char* variable = nullptr;
    const char* fallback = nullptr;
    if (folder == CSIDL_PERSONAL) {
        variable = "XDG_DOCUMENTS_DIR";
        fallback = "Documents";
    } else if (folder == CSIDL_DESKTOP) {
        variable = "XDG_DESKTOP_DIR";
        fallback = "Desktop";
    } else {
        return E_FAIL;
    }
    std::string result;
    const char* given = std::getenv(variable);
    if (given && given[0] == '/') {
        result = given;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return E_FAIL;
        result = std::string(home) + "/" + fallback;
    }
    constexpr size_t kMaxPath = 260;
    // The limit counts the closing NUL: 259 characters fit, and the copy below then writes exactly
    // 260 bytes.
    if (result.size() >= kMaxPath)
        return E_FAIL;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 0;
}
