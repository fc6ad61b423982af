// The launcher's game window: the sample content installed when a drive of
// it would need it, then a game window whose main menu drives the sample
// route (app/game), or the route editor on a route (app/editor).

#include "AppRenderPlugins.h"
#include "AssetPreviewWorld.h"
#include "EditorDriveSource.h"
#include "GameInterfaceLayer.h"
#include "GamePreviewPictures.h"
#include "GameTestTrack.h"
#include "GameWindows.h"
#include "VoskOnlineService.h"
#include "VoskRendererService.h"
#include "application/RovAzidEvi.h"
#include "DriveRun.h"
#include "GameAchievements.h"
#include "assetapi/KOBAssetData.h"
#include "dbtasks/KOBThumbnails.h"
#include "element/ElementAssetImages.h"
#include "element/IElement.h"
#include "settings/AppSettings.h"
#include "kuid/KUID.h"
#include "log/ZelLogChannel.h"
#include "services/AppContentManagerService.h"
#include "strings/InterfaceTextDB.h"
#include "system/CXShell.h"
#include "toplevel/UIWindow.h"

namespace {

// The launch modes of the object preview, the route editor and the driver.
constexpr int32_t kLaunchPreview = 0;
constexpr int32_t kLaunchPlanner = 1;
constexpr int32_t kLaunchDriver = 2;

// The installation's interface skins (data/skins) and script libraries
// (data/libraries: the achievements library, the settings pages), each folder
// installed when the database lacks one of its assets; the in-game windows
// draw without the skins otherwise, and the menu bar's Achievements warns
// without its library. (The want-save prompt's keys are base content: the
// start-up repair registers them from the built-in "base" package.)
void InstallInterfaceSkins(const std::string& resources)
{
    for (const char* folder : {"skins", "libraries"}) {
        if (drive::ContentFolderInstalled(resources + "/" + folder))
            continue;
        const std::string command = "installfrompath \"" + resources + "/" + folder + "\"";
        Zel::LogProgress("VoskApplicationService::OpenGameWindowFor> installing the installation's %s: %s", folder,
                         command.c_str());
        if (!AppContentManagerService::Get().RunStartupCommands(CXString(), CXString(command.c_str()), CXString(), false))
            Zel::LogError("VoskApplicationService::OpenGameWindowFor> the installation's %s did not install", folder);
    }
}

} // namespace

void InstallVoskPreviews()
{
    // In-game 3-D views (the object preview, pages' previews) and the content manager's thumbnails
    // draw the asset's mesh through preview worlds of their own.
    static AssetPreviewServices* const previews = new AssetPreviewServices(VoskResourcesFolder());
    PreviewServices::Install(previews);
    game::GamePreviewPictures::Install();
}

bool VoskApplicationService::OpenGameWindow(int32_t mode, const KUID& asset)
{
    if (mode == kLaunchPlanner || mode == kLaunchDriver) {
        drive::DriveOptions options;
        options.shaderFolder = VoskResourcesFolder();
        // A session's asset names its route; any other asset is the route.
        const TagContainer config = asset.IsNull() ? TagContainer() : KOBGetAssetConfig(asset);
        if (config.IsAssigned() && !config.IsNull() && !config.GetAsKUID(TagContainer::MakeTagName("map-kuid"), KUID::Null()).IsNull())
            options.session = asset;
        else
            options.route = asset;
        if (!InstallSampleContent(options.shaderFolder))
            Zel::LogError("VoskApplicationService::OpenGameWindow> the sample content did not install");
        const bool drive = mode == kLaunchDriver;
        Zel::LogProgress("VoskApplicationService::OpenGameWindow> %s on %s", drive ? "the driver" : "the route editor",
                         asset.IsNull() ? "the sample route" : asset.ToString().TextOrEmpty());
        return OpenGameWindowFor(std::move(options), drive, !drive);
    }
    if (mode == RovAzidEvi::kLaunchTestTrack) {
        // The test track over the sample route: a course asset is the course, any other the vehicle.
        game::GameTestTrackRequest request;
        const TagContainer config = asset.IsNull() ? TagContainer() : KOBGetAssetConfig(asset);
        const bool course = config.IsAssigned() && !config.IsNull() &&
                            std::string(config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty()) == "testtrack-course";
        (course ? request.course : request.vehicle) = asset;
        drive::DriveOptions options;
        options.shaderFolder = VoskResourcesFolder();
        if (!InstallSampleContent(options.shaderFolder))
            Zel::LogError("VoskApplicationService::OpenGameWindow> the sample content did not install");
        Zel::LogProgress("VoskApplicationService::OpenGameWindow> the test track with %s",
                         asset.IsNull() ? "the sample train" : asset.ToString().TextOrEmpty());
        return OpenGameWindowFor(std::move(options), false, false, &request);
    }
    if (mode == kLaunchPreview) {
        drive::DriveOptions options;
        options.shaderFolder = VoskResourcesFolder();
        Zel::LogProgress("VoskApplicationService::OpenGameWindow> the preview of %s", asset.ToString().TextOrEmpty());
        return OpenGameWindowFor(std::move(options), false, false, nullptr, &asset);
    }
    if (mode != RovAzidEvi::kLaunchGame) {
        Zel::LogWarning("VoskApplicationService::OpenGameWindow> launch mode %d (%s) is not part of this program", mode,
                        asset.ToString().TextOrEmpty());
        return false;
    }
    if (!asset.IsNull())
        Zel::LogProgress("VoskApplicationService::OpenGameWindow> %s opens the built-in main menu",
                         asset.ToString().TextOrEmpty());
    drive::DriveOptions options;
    options.shaderFolder = VoskResourcesFolder();
    // The menu's Drive entry drives the sample route: installed now, on the
    // main thread, rather than by the world's thread at the first drive.
    if (!InstallSampleContent(options.shaderFolder))
        Zel::LogError("VoskApplicationService::OpenGameWindow> the sample content did not install");
    return OpenGameWindowFor(std::move(options), false);
}

bool VoskApplicationService::OpenGameWindowFor(drive::DriveOptions options, bool driveAtOnce, bool editAtOnce,
                                               const game::GameTestTrackRequest* testTrack, const KUID* preview)
{
    InstallVoskPreviews();
    // The game window's drive draws its world's render plug-ins.
    InstallDriveRenderPlugins();
    // In-game elements take their images from the asset database.
    InstallInterfaceSkins(options.shaderFolder);
    // Sessions the worlds offer are locked until the achievements library says their prerequisites are reached.
    game::GameAchievements::InstallSessionPrerequisites();
    ElementAssetImages::SetThumbnailFinder(
        [](const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor, CXString& file) {
            return KOBFindLocalThumbnail(kuid, size, 0, accessor, file);
        });
    IElement::SetAssetImageResolver(&ElementAssetImages::Resolve);
    // The in-game login reaches the program's download manager and password file.
    game::GameInterfaceLayer::SetAccountSource([](OnlineAccountServices::Wiring& wiring) {
        wiring.manager = VoskOnlineDownloadManager();
        wiring.secretFolder = VoskOnlineSecretFolder();
    });
    if (!m_games)
        m_games = std::make_unique<game::GameWindows>(
            [](const std::string& key) {
                return std::string(InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty());
            },
            [](size_t open) {
                // The program ends with the last of its windows: a launcher or content
                // manager still shown keeps it running after its last game window.
                UIWindow::SetOtherShownWindows(open);
                if (open == 0 && !UIWindow::IsQuitRequested())
                    Zel::LogProgress("VoskApplicationService> the last game window closed; the program's other "
                                     "windows stay open");
            },
            [](const std::string& command) {
                // The in-game menu bar's New Launcher Window opens the program's launcher; its settings
                // window (in the game) tells of a new developer switch for the cached copy.
                if (command == "debug-mode on" || command == "debug-mode off")
                    AppSettings::SetDebugMode(command == "debug-mode on");
                else if (command.rfind("open-url ", 0) == 0) {
                    // Only web pages: the help menu's addresses, nothing that runs a program.
                    const std::string address = command.substr(9);
                    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0)
                        Zel::LogWarning("VoskApplicationService::OpenGameWindowFor> '%s' is no web page",
                                        address.c_str());
                    else if (CXShellOpen(CXString(address.c_str())) != CXResultOK)
                        Zel::LogWarning("VoskApplicationService::OpenGameWindowFor> '%s' could not be opened",
                                        address.c_str());
                }
                else if (!RovAzidEvi::Post(command.c_str()))
                    Zel::LogWarning("VoskApplicationService::OpenGameWindowFor> \"%s\" has no application to go to",
                                    command.c_str());
            });
    return m_games->Open(std::make_unique<EditorDriveSource>(std::move(options)), driveAtOnce, editAtOnce, testTrack,
                         preview);
}

void VoskApplicationService::CloseGameWindows()
{
    m_games.reset();
}
