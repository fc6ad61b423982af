// The launcher's and the content manager's game window: the sample content
// installed when a drive of it would need it, then a game window whose world
// starts the mode's module on the asset (app/game: the main menu, the
// driver, the test track, the object preview; app/editor: the route editor).

#include "AppRenderPlugins.h"
#include "AssetPreviewWorld.h"
#include "EditorDriveSource.h"
#include "GameInterfaceLayer.h"
#include "GamePreviewPictures.h"
#include "GameWindows.h"
#include "VoskOnlineService.h"
#include "VoskRendererService.h"
#include "application/RovAzidEvi.h"
#include "DriveRun.h"
#include "GameAchievements.h"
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

#include <iterator>

namespace {

// The launch mode of the object preview, which needs no sample content.
constexpr int32_t kLaunchPreview = 0;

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
    // What the window's world loads from the mode and the asset is the start's (GameModuleStart).
    static const char* const kModeNames[] = {"the preview of", "the route editor on", "the driver on",
                                             "the test track with", "the main menu with"};
    const bool known = mode >= 0 && mode < int32_t(std::size(kModeNames));
    Zel::LogProgress("VoskApplicationService::OpenGameWindow> %s %s", known ? kModeNames[mode] : "no module for",
                     asset.IsNull() ? "the sample content" : asset.ToString().TextOrEmpty());
    drive::DriveOptions options;
    options.shaderFolder = VoskResourcesFolder();
    // The drives, the route editor and the menu's Drive entry go over the
    // sample content when the asset names none: installed now, on the main
    // thread, rather than by the world's thread at the first drive.
    if (mode != kLaunchPreview && !InstallSampleContent(options.shaderFolder))
        Zel::LogError("VoskApplicationService::OpenGameWindow> the sample content did not install");
    return OpenGameWindowFor(std::move(options), mode, asset);
}

bool VoskApplicationService::OpenGameWindowFor(drive::DriveOptions options, int32_t mode, const KUID& asset)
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
    return m_games->Open(std::make_unique<EditorDriveSource>(std::move(options)), mode, asset);
}

void VoskApplicationService::CloseGameWindows()
{
    m_games.reset();
}
