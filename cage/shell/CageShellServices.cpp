#include "shell/CageShellServices.h"

#include <atomic>
#include <cstring>
#include <string>

#include "paths/CXFileSystem.h"

namespace {

std::atomic<CageShellServices*> g_installed{nullptr};

} // namespace

CageShellServices& CageShellServices::Get()
{
    static CageShellServices defaults;
    CageShellServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : defaults;
}

void CageShellServices::Install(CageShellServices* services)
{
    g_installed.store(services, std::memory_order_release);
}

void CageShellServices::QuitApplication()
{
    PostQuitMessage(0);
}

CXString CageShellServices::GetResourcesFolder()
{
    CXString folder = CXGetExecutablePath();
    const char* text = folder.Text();
    const char* slash = text ? std::strrchr(text, '/') : nullptr;
    CXString base = slash ? CXString(std::string(text, static_cast<size_t>(slash - text)).c_str()) : CXString(".");
    base.AppendPathComponent("resources");
    return base;
}

CXString GetToolkitResourcePath(const CXString& fileName)
{
    CXString path = CageShellServices::Get().GetResourcesFolder();
    path.AppendPathComponent("cage");
    path.AppendPathComponent("win32");
    path.AppendPathComponent(fileName.Text());
    return path;
}
