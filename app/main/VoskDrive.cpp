// The command line's headless drive: the options read, the sample content
// installed into the user's database when the drive needs it and it is not
// there yet, then the drive itself (app/drive).

#include "AppCommandLine.h"
#include "AppRenderPlugins.h"
#include "DriveRun.h"
#include "VoskRendererService.h"
#include "assetapi/KOBAssetData.h"
#include "log/ZelLogChannel.h"
#include "render/AppRendererStart.h"
#include "paths/ZelDataPaths.h"
#include "services/AppContentManagerService.h"
#include "services/AppToolkitService.h"
#include "system/CXCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Value(const char* option)
{
    const CXString value = CXCommandLine::Global().GetValue(option, CXString());
    return value.Text() ? value.Text() : "";
}

bool Fail(const std::string& why)
{
    Zel::LogError("VoskApplicationService::Drive> %s", why.c_str());
    std::printf("Drive> %s\n", why.c_str());
    std::fflush(stdout);
    return false;
}

// The installation's data folder as a plain path.
std::string ResourcesFolder()
{
    std::string folder = Zel::GetResourcesPath().Text() ? Zel::GetResourcesPath().Text() : "";
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string VoskResourcesFolder()
{
    return ResourcesFolder();
}

bool InstallSampleContent(const std::string& resources)
{
    // Again when the database lacks an asset of it (older sample content).
    if (drive::ContentFolderInstalled(resources + "/sample"))
        return true;
    const std::string command = "installfrompath \"" + resources + "/sample\"";
    Zel::LogProgress("VoskApplicationService::Drive> installing the sample content: %s", command.c_str());
    return AppContentManagerService::Get().RunStartupCommands(CXString(), CXString(command.c_str()), CXString(), false);
}

bool VoskApplicationService::Drive()
{
    drive::DriveOptions options;
    const std::string route = Value("drive"), session = Value("session");
    if (!route.empty() && !drive::ParseDriveKUID(route, options.route))
        return Fail("'" + route + "' is not a route's KUID");
    if (!session.empty() && !drive::ParseDriveKUID(session, options.session))
        return Fail("'" + session + "' is not a session's KUID");
    const std::string consist = Value("consist");
    for (size_t at = 0; !consist.empty() && at <= consist.size();) {
        const size_t comma = std::min(consist.find(',', at), consist.size());
        const std::string text = consist.substr(at, comma - at);
        KUID vehicle = KUID::Null();
        if (!drive::ParseDriveKUID(text, vehicle))
            return Fail("'" + text + "' is not a vehicle's KUID");
        options.consist.push_back(vehicle);
        at = comma + 1;
    }
    const std::string frames = Value("frames"), throttle = Value("throttle");
    if (!frames.empty()) {
        char* end = nullptr;
        const long n = std::strtol(frames.c_str(), &end, 10);
        if (*end || n < 0 || n > drive::kMaxDriveFrames)
            return Fail("--frames takes a number from 0 to " + std::to_string(drive::kMaxDriveFrames));
        options.frames = int32_t(n);
    }
    if (!throttle.empty()) {
        char* end = nullptr;
        const float f = std::strtof(throttle.c_str(), &end);
        if (*end || !(f >= 0.0f && f <= 1.0f))
            return Fail("--throttle takes a number from 0 to 1");
        options.throttle = f;
    }
    const std::string renderer = Value("renderer");
    AppRenderBackEnd backEnd = AppRenderBackEnd::OpenGL;
    if (CXCommandLine::Global().HasOption("renderer") && !AppRenderBackEndNamed(renderer.c_str(), backEnd))
        return Fail("--renderer takes opengl or directx11");
    // The drive's pictures are drawn by the render server's registered back end.
    InstallChosenRenderServer();
    options.screenshot = AppScreenshotPath();
    options.shaderFolder = ResourcesFolder();
    // The built-in sample content, installed at the first drive that needs it:
    // one of the sample route and session, or one naming a route or session
    // not installed yet (the sample's second session among them).
    const auto missing = [](const KUID& kuid) {
        if (kuid.IsNull())
            return false;
        const TagContainer config = KOBGetAssetConfig(kuid);
        return !config.IsAssigned() || config.IsNull();
    };
    const bool sample = (options.route.IsNull() && options.session.IsNull()) || missing(options.route) ||
                        missing(options.session);
    if (sample && !InstallSampleContent(options.shaderFolder))
        return Fail("the sample content did not install");
    // On a display and without "--quit" the drive goes on in a game window.
    const char* display = std::getenv("DISPLAY");
    if (display && *display && !CXCommandLine::Global().HasOption("quit")) {
        // The driver at once, over the options' route and session.
        if (!OpenGameWindowFor(options, 2, KUID::Null()))
            return Fail("the game window could not be opened");
        return true;
    }
    // The drive's world draws its render plug-ins into its picture.
    InstallDriveRenderPlugins();
    return drive::RunDrive(options).ok;
}
