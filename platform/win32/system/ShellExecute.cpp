// ShellExecute through the launcher the program installs.

#include <mutex>

#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"

namespace {

// Allocated once and never freed, so the mutex outlives static destructors and a late ShellExecute
// call can still lock it.
std::mutex& LauncherMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

win32::ShellLauncher& Launcher()
{
    static auto* l = new win32::ShellLauncher;
    return *l;
}

std::string Narrow(LPCWSTR s)
{
    return s ? win32::detail::ToUtf8(s) : std::string();
}

} // namespace

namespace win32 {

void InstallShellLauncher(ShellLauncher launcher)
{
    std::lock_guard<std::mutex> lock(LauncherMutex());
    Launcher() = std::move(launcher);
}

} // namespace win32

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, int)
{
    // The launcher is copied under the lock and called after the lock is released. A launcher that
    // itself calls InstallShellLauncher or ShellExecute would otherwise deadlock on the
    // non-recursive mutex.
    win32::ShellLauncher launcher;
    {
        std::lock_guard<std::mutex> lock(LauncherMutex());
        launcher = Launcher();
    }
    // Stands when no launcher is installed. A null or empty file is tested first, so it gives
    // SE_ERR_FNF either way.
    int result = SE_ERR_NOASSOC;
    if (!file || !*file) {
        result = SE_ERR_FNF;
    } else if (!launcher) {
        win32::Log::Write("ShellExecute> no shell launcher is installed");
    } else {
        result = launcher(verb ? verb : "", file, parameters ? parameters : "", folder ? folder : "");
    }
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, int show)
{
    // These strings must outlive the call below, which gets pointers into them; null arguments
    // stay null there.
    const std::string v = Narrow(verb), f = Narrow(file), p = Narrow(parameters), d = Narrow(folder);
    return ShellExecuteA(hwnd, verb ? v.c_str() : nullptr, file ? f.c_str() : nullptr, parameters ? p.c_str() : nullptr,
                         folder ? d.c_str() : nullptr, show);
}
