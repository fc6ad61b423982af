#include "VoskServices.h"
#include "VoskCommandService.h"
#include "VoskDatabaseService.h"
#include "VoskMaintenanceServices.h"
#include "VoskOnlineService.h"
#include "VoskOperationsService.h"
#include "VoskRendererService.h"
#include "VoskToolkitService.h"

#include "containers/BCSChunk.h"
#include "context/GSLog.h"
#include "sdl/SdlDriver.h"
#include "system/CXShell.h"
#include "Win32System.h"
#include "AppState.h"
#include "index/AssetIndex.h"
#include "index/HolvarSettings.h"
#include "kinds/SpecKinds.h"
#include "manager/SpecsManager.h"
#include "objects/MapKindSpecFactories.h"
#include "specs/MOVehicleAssetSpec.h"
#include "definitions/ValidationDefinitions.h"
#include "entry/NIMAssetValidator.h"
#include "entry/NIMValidateAsset.h"
#include "results/VoskLogContext.h"
#include "specs/ResourceSpecs.h"
#include "services/AppContainerService.h"
#include "services/AppGameInterfaceService.h"
#include "services/AppValidationService.h"
#include "storage/HolvarAccessorServices.h"
#include "strings/InterfaceTextDB.h"
#include "tables/KOBAccessorFilterServices.h"
#include "KOBTextureOperationServices.h"
#include "worldparts/EffectsWorldMembers.h"
#include "assetapi/KOBAssetHandle.h"
#include "copying/KOBOperationServices.h"
#include "packages/KOBPackageCommands.h"
#include "packages/KOBPackageFileTree.h"
#include "menus/AppMenus.h"
#include "box/SubFileCache.h"
#include "layout/HTMLTextureImages.h"
#include "ui/CustomGlyphs.h"
#include "pacing/AppFramePacing.h"
#include "postprocess/PostProcessingEffectSSAO.h"
#include "render/AppRendererStart.h"
#include "textures/ServerResourceRenderClient.h"
#include "thread/RenderFrameClock.h"
#include "specs/TrackMeshSpecs.h"
#include "stretchmesh/TrackMeshWorldMembers.h"
#include "spec/MeshObjectAssetSpec.h"
#include "MapObjectAssetSpec.h"
#include "specs/WaterAssetSpec.h"
#include "persistence/TestTrackCourse.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "AppHeatMap.h"
#include "AppLayoutKeywords.h"
#include "AppMapObjects.h"
#include "AppControlSets.h"
#include "AppNavigation.h"
#include "AppReplication.h"
#include "AppRoadTraffic.h"
#include "cellsources/AssetCellDatabase.h"
#include "cellsources/AssetPickerDatabase.h"
#include "cellsources/ThumbnailDatabase.h"

#include <memory>

namespace {

// Configuration containers: the shared null chunk and the asset kinds' specs.
class VoskContainerService final : public AppContainerService
{
public:
    void CreateContainerNullChunk() override { BCSChunk::GetNullChunk(); }
    void RegisterSpecFactories() override
    {
        if (SpecsManager* specs = SpecsManager::Get()) {
            // The texture kinds' specs carry their resources; found before the table's own.
            RegisterResourceSpecFactories(*specs);
            RegisterTrackMeshSpecFactories(*specs);
            RegisterWaterSpecFactories(*specs);
            RegisterTestTrackCourseFactory(*specs);
            RegisterVehicleSpecFactories(*specs);
            // Plain scenery as mesh specs, ahead of the kinds' own "scenery".
            RegisterMapObjectSpecFactories(*specs);
            RegisterMapKindSpecFactories(*specs);
            RegisterMeshObjectSpecFactories(*specs);
            ::RegisterSpecFactories(*specs);
        }
    }
    void ApplyStoredLanguage() override { HolvarSettings::ApplyStoredLanguage(); }
    void FreeInterfaceTexts() override { InterfaceTextDB::Clear(); }
};

// Validation definitions: start-up gives the store its folder, the files are
// read at their first use; shutdown frees it after the database has closed.
class VoskValidationService final : public AppValidationService
{
public:
    bool LoadValidationDefinitions(const CXString& resourceFolder) override
    {
        return NIMLib::Initialise(resourceFolder);
    }
    void FreeValidationDefinitions() override { ValidationDefinitions::Free(); }
};

// What the database's copies and package updates ask of the layers above it:
// textures compiled from their sources (and the sources dropped after), and
// downloaded packages installed as updates.
class VoskOperationServices final : public KOBTextureOperationServices
{
public:
    bool ApplyPackageUpdate(const CXString& downloadedFile, KOBResultsSink* results) override
    {
        return m_packages->ApplyPackageUpdate(downloadedFile, results);
    }

private:
    const std::unique_ptr<KOBOperationServices> m_packages{KOBMakePackageOperationServices()};
};

// The render-command threads read the application's frame clock: its frame
// counter and durations, and the render server's frame reports.
class VoskFrameClock final : public RenderFrameClock
{
public:
    bool WaitForRendererInit() override { return AppRendererStart::WaitForRendererInit(); }
    int32_t WorldFrameNumber() override { return AppGetFrameCounter(); }
    int32_t RenderAcknowledgedFrame() override { return AppGetFrameReport().completedFrame; }
    uint32_t RenderFrameIndex() override { return uint32_t(AppGetFrameReport().frameValue); }
    float GetSharedFrameDuration(int32_t frame, int32_t previous, float elapsed) override
    {
        return AppFrameDuration(frame, previous, elapsed);
    }
    int32_t AdvanceWorldFrame() override { return AppAdvanceFrame(); }
    bool IsLoadingSuspended() override { return AppDeveloperSwitches::IsSuspendLoading(); }
};

// The in-game interface: its fonts, the layout files' widget kinds, and the
// window system every interface module gets.
class VoskGameInterfaceService final : public AppGameInterfaceService
{
public:
    void LoadInterfaceFonts() override { FontManager::Get().LoadFonts(); }
    void RegisterLayoutElements() override
    {
        RegisterProgramLayoutElements();
        // Pages' images come from files, texture groups and assets' textures. It lives as long as
        // the program: its textures must not be freed after the renderer at exit.
        if (!HTMLImageSource::Get())
            HTMLImageSource::Install(new HTMLTextureImages);
        // The installation's own pages and pictures (built-in check boxes) are files of its resources.
        SubFileCache::SetInstallationFolder(VoskResourcesFolder());
        // Skins' textures and asset pictures bind through the process's custom glyphs; they too
        // outlive the renderer.
        if (!CustomGlyphs::Get())
            CustomGlyphs::Install(new CustomGlyphs);
    }
};

} // namespace

void InstallVoskServices()
{
    // "$" texts everywhere come from the interface language's string table.
    CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    // Kernel log lines go to the thread's log context and the operation log.
    VoskLogContext::InstallKernelSink();
    // The database opens records' storages with the real folder and archive accessors.
    HolvarAccessorServices::Install();
    // Searches for archived assets ask the table of multi-asset archives.
    KOBAccessorFilterServices::Install();
    // The download manager, the account, the listing client and what the
    // database and the commands ask of them.
    InstallVoskOnlineServices();
    // The asset database: opened, written in the background and closed by its own layer.
    static VoskDatabaseService database;
    AppDatabaseService::Install(&database);
    static VoskValidationService validation;
    AppValidationService::Install(&validation);
    // The database's asset status ("faulty", warnings) comes from the real validation.
    static NIMLib::AssetValidator assetValidator;
    KOBAssetValidator::Install(&assetValidator);
    // Copies compile their textures; commits check the folder as a package would.
    static VoskOperationServices operations;
    KOBOperationServices::Install(&operations);
    KOBSetCommitFolderValidator(&KOBCheckCommitFolderNames);
    static VoskContainerService containers;
    AppContainerService::Install(&containers);
    static VoskToolkitService toolkit;
    AppToolkitService::Install(&toolkit);
    CageShellServices::Install(&toolkit);
    static VoskGameInterfaceService gameInterface;
    AppGameInterfaceService::Install(&gameInterface);
    // Consist and texture grids and entry lists read their assets from the database and the specs.
    AssetCellDatabase::InstallForProgram();
    // Asset pickers search the content database.
    AssetPickerDatabase::InstallForProgram();
    // Pages' thumbnails are local assets' own thumbnail files.
    ThumbnailDatabase::InstallForProgram();
    // Dialogs' control sets bind the keys of the installed control-set assets they name.
    AppControlSets::InstallForProgram();
    static UIWindowSystem::Services windowSystems;
    W2WindowSystemServices::Install(&windowSystems);
    static VoskApplicationService application;
    AppApplicationService::Install(&application);
    static VoskCommandService commands;
    AppContentManagerService::Install(&commands);
    static VoskContentOperations contentOperations;
    AppOperationsService::Install(&contentOperations);
    // The repair of the "repairdatabase" switch; the other start-up steps go
    // to the content operations.
    static VoskOperationsService startupOperations(AppOperationsService::Get());
    AppOperationsService::Install(&startupOperations);
    // The repair waits for the renderer; compiles reach the specs and scripts.
    InstallVoskMaintenanceServices();
    // Every world has its object list; its objects files, stubs and mesh precache go through it.
    InstallMapObjectServices();
    // Every world's track builds its meshes with the specs' own services.
    TrackMeshWorldMembers::InstallForProgram();
    // Every world has its navigation points and road traffic.
    InstallNavigationServices();
    InstallRoadTrafficServices();
    // Every world has its replication manager, bound to its scripts' MultiplayerGame.
    InstallReplicationServices();
    // Every world has its physics and particle managers, each on its own thread.
    InstallEffectsWorldMembers();
    // The newest world with a ground is the one the heat map measures.
    InstallHeatMapWorlds();
    static VoskFrameClock frameClock;
    RenderFrameClock::Install(&frameClock);
    // Texture loads of the asset resources reach the render server through the render client.
    static ServerResourceRenderClient resourceTextures;
    ResourceRenderClient::Install(&resourceTextures);
    // The occlusion effects' noise is the installed noise asset's.
    PostProcessingNoiseTexture::InstallLoader(&PostProcessingNoiseTexture::LoadInstalled);
    // Searches of the asset index end early once shutdown has begun.
    AssetIndex::SetShutdownQuery([] { return AppState::Get().IsShuttingDown(); });
    // Script messages go to the calling thread's content log.
    GSSetLogCallback(&GSLogToVoskLog);
    // Real windows when a display is there, the headless driver otherwise.
    const char* driver = win32::SdlDriver::InstallForEnvironment();
    VoskCommandService::SetOnDesktop(driver && std::strcmp(driver, "sdl") == 0);
    // ShellExecute opens through the kernel's launcher (an argument vector, never a shell).
    win32::InstallShellLauncher(
        [](const std::string&, const std::string& file, const std::string& parameters, const std::string& folder) {
            const CXResult result =
                CXShellExecute(CXString(file.c_str()), CXString(parameters.c_str()), CXString(folder.c_str()));
            switch (result) {
            case CXResultOK:
                return 42; // above 32: done
            case -7:
                return 2; // SE_ERR_FNF
            case -10:
                return 5; // SE_ERR_ACCESSDENIED
            default:
                return 31; // SE_ERR_NOASSOC
            }
        });
}
