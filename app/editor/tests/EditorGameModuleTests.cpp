// The route editor in the game window's world: opened on the sample route by
// the program's drive source, drawn through the drive's picture path, its
// free camera and pointer over the edited ground, a ground edit through the
// raise tool undone by its key, a route that does not load sent back to the
// main menu with its reason, and leaving for the main menu.

#include "EditorDriveSource.h"
#include "EditorGameModule.h"
#include "EditorRouteSession.h"
#include "EditorWorldMarkers.h"
#include "GameScreenshotMenuSteps.h"
#include "notification/DlgNotification.h"
#include "screenshots/ScreenshotUploadNotice.h"
#include "static/IStatic.h"
#include "textures/ServerResourceRenderClient.h"
#include "browser/IBrowser.h"
#include "dialog/LayoutElements.h"
#include "folders/KOBDatabaseFolders.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "manager/KOBSpecLookup.h"
#include "manager/SpecsManager.h"
#include "markers/Clickables.h"
#include "markers/Compass.h"
#include "EditorTestDatabase.h"

#include "PictureServer.h"
#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "server/ServerInterfaceMain.h"
#include "GameInterfaceLayer.h"
#include "GameWorldThread.h"
#include "GameMainMenu.h"
#include "GameSessionWorld.h"
#include "AppRoadTraffic.h"
#include "MapObject.h"
#include "PlacedMeshObjects.h"
#include "MeshObject.h"
#include "SoundScriptObject.h"
#include "MeshObjectSpatialNode.h"
#include "Objects.h"
#include "context/GSContext.h"
#include "objects/MapKindWorld.h"
#include "persistence/W2AssetServices.h"
#include "router/GSRouter.h"
#include "Win32.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "graph/TrackStretch.h"
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackVertex.h"
#include "init/DelayedInitClient.h"
#include "properties/DlgProperties.h"
#include "BridgeOfHutsFixture.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetEdits.h"
#include "controls/IEditBox.h"
#include "element/ElementAssetImages.h"
#include "droplist/DLEntryList.h"
#include "grids/DLTextures.h"
#include "list/DisplayListBase.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "ui/TextureGroup.h"
#include "element/UIWindowSystem.h"
#include "keymap/KeyboardMap.h"
#include "kuid/KUIDGenerator.h"
#include "persistence/RouteInfo.h"
#include "droplist/IDropList.h"
#include "graph/LayerTable.h"
#include "objects/MapKindBase.h"
#include "AppRenderPlugins.h"
#include "AppWorldScripts.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "exceptions/DlgExceptionNotify.h"
#include "exceptions/DlgExceptionWindow.h"
#include "EditorScriptExceptions.h"
#include "AppInterfaceParts.h"
#include "helppopups/DlgHelpPopupWindow.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "RenderPluginTestSetUp.h"
#include "library/GSOLibraryRenderPlugin.h"
#include "table/MeshTableSpecMixin.h"
#include "controls/IButton.h"
#include "clock/AppClock.h"
#include "menu/ContextualMenu.h"
#include "menu/IMenuList.h"
#include "menu/MenuSoup.h"
#include "layers/DlgAddLayerWindow.h"
#include "layers/DlgDeleteLayerWindow.h"
#include "layers/ILayerList.h"
#include "layers/LayerPanelWindow.h"
#include "route/DlgNewMapWindow.h"
#include "undo/UndoHistory.h"
#include "route/DlgUnlockRoute.h"
#include "tooltabs/EditorToolTabsWindow.h"
#include "cameras/MOCamera.h"
#include "find/DlgFindObjectWindow.h"
#include "merge/DlgMapWindow.h"
#include "dialogwindows/DialogWindows.h"
#include "merge/DlgMergeRouteWindow.h"
#include "merge/MergeMiniMaps.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"
#include "replace/DlgReplace.h"
#include "replace/DlgReplaceWindow.h"
#include "replace/ReplaceAssetList.h"
#include "origin/DlgOriginWindow.h"
#include "world/DlgEditWorldWindow.h"
#include "AppWorldEnvironment.h"
#include "environment/FXEnvironmental.h"
#include "controls/IDatePicker.h"
#include "controls/IClock.h"
#include "controls/IColors.h"
#include "scroll/IScrollBar.h"
#include "time/TTimeDate.h"
#include "persistence/RouteInfo.h"
#include "geo/GlobalCoordinates.h"
#include "replace/WorldReplaceServices.h"
#include "rules/DlgProfileEditWindow.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "spec/MarrowinSpec.h"
#include "trackside/MOTrackside.h"
#include "signals/MOSignal.h"
#include "junctions/MOJunction.h"
#include "overlays/JunctionOverlayManager.h"
#include "EditorWorldSettings.h"
#include "PictureTestSupport.h"
#include "traffic/Carz.h"
#include "graph/Trackpos.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "templates/DlgTemplatePropertiesWindow.h"
#include "templates/DlgTemplateCreate.h"
#include "templates/DlgTemplateCreateWindow.h"
#include "tests/TemplateTestSupport.h"
#include "rules/RulePickerDialogs.h"
#include "rules/RulePropertiesWindows.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "rulelist/IRuleList.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "persistence/SessionData.h"
#include "controls/IRadio.h"
#include "static/IStatic.h"
#include "resource/MeshResource.h"
#include "results/ResultsLog.h"
#include "save/WorldRouteSave.h"
#include "route/DlgUnlockRouteWindow.h"
#include "properties/DlgPropertiesWindow.h"
#include "save/DlgSaveRouteWindow.h"
#include "save/SaveDialogs.h"
#include "search/EditedWorldSearchPanelWindow.h"
#include "search/EditorSearchPanelServices.h"
#include "vertices/GroundVertexAccessor.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "module/Planner.h"
#include "files/HolvarAssetAccessor.h"
#include "streams/CXStreamHolvarAsset.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "persistence/W2ObjectFiles.h"
#include "state/W2WorldState.h"
#include "scenery/MOSceneryWithTrack.h"
#include "tools/EditorTools.h"
#include "tools/EditorWaterTools.h"

#include "ThreeAssetFixture.h"
#include "textures/TextureFile.h"

#include "world/GSOWorldStateHost.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace editorgamemoduletests
{

using namespace game;
using namespace std::chrono_literals;
using editortest::kSampleRoute;

constexpr int32_t kWidth = 640, kHeight = 480;
// The test render plug-in's asset and a mesh asset it draws.
constexpr KUID kTestPluginAsset{400, 990, 0};
constexpr KUID kTestPluginMesh{400, 991, 0};

// The window: what the world posted and the newest frame it presented.
class RecordingOwner final : public GameWorldOwner
{
public:
    void PostToOwner(const std::string& message, const std::string& parameter) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.push_back(message + " " + parameter);
    }
    void Present(GameFrame frame) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_frame = std::move(frame);
        ++m_presented;
        m_changed.notify_all();
    }
    // The first frame presented after `after` frames that passes the check.
    bool WaitForFrame(int32_t after, const std::function<bool(const GameFrame&)>& check, GameFrame& out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] {
            if (m_presented <= after || !check(m_frame))
                return false;
            out = m_frame;
            return true;
        });
    }
    int32_t Presented()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_presented;
    }
    // The newest frame presented (on the world's thread: the one its last step drew).
    GameFrame Newest()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_frame;
    }
    std::vector<std::string> Posted()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_posted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_posted;
    GameFrame m_frame;
    int32_t m_presented = 0;
};

using gametest::OnWorld;

// The layer of the route's last placed object: new objects go with them.
uint8_t PlacedObjectsLayer(Objects& objects)
{
    uint8_t layer = 0;
    objects.GetList().ForEach([&](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            layer = object->GetLayer();
    });
    return layer;
}

// The module's picture (the loading screen's frame before it is not).
bool HasPicture(const GameFrame& frame)
{
    return !frame.loading && frame.picture.width == kWidth && frame.picture.height == kHeight &&
           frame.picture.rgb.size() == size_t(kWidth) * kHeight * 3;
}

bool HasLine(const GameFrame& frame, const std::string& text)
{
    for (const GameTextLine& line : frame.lines)
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}

// Pixels of a picture that differ from another's by more than a little,
// below the band the in-game menu bar may draw over.
int32_t DifferingPixels(const drive::DrivePicture& a, const drive::DrivePicture& b)
{
    int32_t differ = 0;
    for (size_t i = size_t(kWidth) * (kHeight / 5) * 3; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
        int32_t d = 0;
        for (size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int32_t(a.rgb[i + c]) - int32_t(b.rgb[i + c])));
        differ += d > 8 ? 1 : 0;
    }
    return differ;
}

class EditorGameModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(editortest::SampleInstalled());
        // As the program does at start-up, for the layer panel's layout and
        // the textures that reach the frame's server (the markers').
        RegisterLayerListLayoutElements();
        ResourceRenderClient::Install(&textures);
    }

    // A world whose drive source edits the route (the sample session's when null).
    void Start(const KUID& route, bool fromMenu = false, const KUID& session = KUID::Null())
    {
        world.reset();
        source.reset();
        drive::DriveOptions options;
        options.route = route;
        options.session = session;
        options.shaderFolder = VOSK_SOURCE_DIR "/data";
        source = std::make_unique<EditorDriveSource>(options);
        owner = std::make_unique<RecordingOwner>();
        world = std::make_unique<GameSessionWorld>(*owner, *source, [](const std::string& key) { return key; });
        ASSERT_TRUE(world->Post([](GameWorld& w) { w.SetScreenSize(kWidth, kHeight); }));
        if (fromMenu)
            ASSERT_TRUE(world->Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        else
            ASSERT_TRUE(world->Post([](GameWorld& w) { w.LoadPlannerUserInterface(false); }));
    }
    // World thread.
    static EditorGameModule* Editor(GameSessionWorld& w) { return dynamic_cast<EditorGameModule*>(w.GetModule()); }
    // The ground's height at the point, read on the edited world's thread.
    static float HeightAt(EditorGameModule& editor, const WorldCoordinate& at)
    {
        float height = NAN;
        EXPECT_TRUE(editor.GetSession().Run([&] {
            height = GroundWorldMember::FindGround(*editor.GetSession().GetWorld())->GetHeightAtZ(at, NAN);
        }));
        return height;
    }
    GameFrame NextPicture(int32_t after)
    {
        GameFrame frame;
        EXPECT_TRUE(owner->WaitForFrame(after, HasPicture, frame));
        return frame;
    }
    // A body run on the edited world's thread, with the editor.
    void OnEditedWorld(const std::function<void(EditorGameModule&)>& body)
    {
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { body(editor); }));
        });
    }
    // A library of the test plug-in made in the edited world's render side
    // (which then finds it for the plug-in's asset) and an object of the
    // spec placed at the point looked at (spot); null when either failed.
    MapKindBase* PlaceWithPlugin(const SpecReference& spec, const SpecReference& pluginSpec,
                                 std::unique_ptr<HolvarScriptLibrary>& made, WorldCoordinate& spot)
    {
        MapKindBase* placed = nullptr;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            spot = editor.GetView().target;
            ASSERT_TRUE(editor.GetSession().Run([&] {
                AppWorldRenderPlugins* side = editor.GetRenderPlugins();
                ASSERT_NE(side, nullptr);
                made.reset(HolvarScriptLibrary::GetMaker()(side->Context(), pluginSpec));
                side->SetLibraryFinder([&made](const KUID& kuid) { return kuid == kTestPluginAsset ? made.get() : nullptr; });
                Objects* objects = Objects::Find(editor.GetSession().GetWorld());
                const uint8_t layer = PlacedObjectsLayer(*objects);
                placed = objects->CreateObject(spec, spot, 0.0f, 0.0f, layer);
            }));
        });
        return placed;
    }
    // The test plug-in loaded, the editor started with its first picture and
    // an object of the spec placed with the plug-in's library (PlaceWithPlugin).
    void StartWithPluginObject(const SpecReference& spec, TestPluginAssets& plugin,
                               std::unique_ptr<HolvarScriptLibrary>& made, WorldCoordinate& spot, MapKindBase*& placed)
    {
        std::string refusal;
        ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;
        Start(KUID::Null());
        NextPicture(0);
        placed = PlaceWithPlugin(spec, plugin.pluginSpec, made, spot);
        ASSERT_NE(placed, nullptr);
    }
    // The object placed at spot deleted, a picture for its instance to go,
    // then the plug-in's library let go.
    void RemovePluginObject(const WorldCoordinate& spot, std::unique_ptr<HolvarScriptLibrary>& made)
    {
        OnEditedWorld([&](EditorGameModule& editor) {
            Objects::Find(editor.GetSession().GetWorld())->DeleteNear(spot.cellX, spot.cellY, spot.x, spot.y, 0.5f);
        });
        StepToNextPicture();
        OnEditedWorld([&](EditorGameModule&) { made.reset(); });
    }
    // A step of the editor (a key that changes nothing here makes one) and
    // the picture after it.
    void StepToNextPicture()
    {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            presented = owner->Presented();
            Editor(w)->OnKey('H', true, 0);
        });
        NextPicture(presented);
    }
    // One step and picture, and the plug-in's calls since they were last taken.
    std::string StepAndTakePluginCalls(TestPluginAssets& plugin)
    {
        StepToNextPicture();
        std::vector<char> chunk(1 << 16);
        plugin.take(chunk.data(), chunk.size());
        return chunk.data();
    }
    // The place a plug-in call "Name handle instance cellX cellY x y z" at
    // `at` in the calls gives a mesh instance (metres as whole numbers).
    struct InstancePlace
    {
        int32_t instance = 0, cellX = 0, cellY = 0, x = 0, y = 0, z = 0;
    };
    static InstancePlace ReadInstancePlace(const std::string& calls, size_t at)
    {
        std::istringstream line(calls.substr(at));
        std::string name;
        int32_t handle = 0;
        InstancePlace place;
        line >> name >> handle >> place.instance >> place.cellX >> place.cellY >> place.x >> place.y >> place.z;
        return place;
    }
    // The editor started on the sample route with the program's image
    // resolver, as the game window installs it (until the returned guard
    // goes), and the first picture at the size; its picture in out.
    struct ResolverGuard
    {
        ResolverGuard() { IElement::SetAssetImageResolver(&ElementAssetImages::Resolve); }
        ~ResolverGuard() { IElement::SetAssetImageResolver(nullptr); }
    };
    std::unique_ptr<ResolverGuard> StartWithImagesAt(int32_t wide, int32_t tall, GameFrame& out)
    {
        auto guard = std::make_unique<ResolverGuard>();
        Start(KUID::Null());
        NextPicture(0);
        EXPECT_TRUE(world->Post([=](GameWorld& w) { w.SetScreenSize(wide, tall); }));
        EXPECT_TRUE(owner->WaitForFrame(
            0, [=](const GameFrame& f) { return f.picture.width == wide && f.picture.height == tall; }, out));
        return guard;
    }

    void TearDown() override
    {
        world.reset();
        source.reset();
        owner.reset();
        roadTraffic.reset();
        ResourceRenderClient::Install(nullptr);
    }

    // Road traffic for the worlds made while it stands, as the program
    // installs it. The services stay in the chain (installers after them wrap
    // them) but make no traffic once it ends, so later tests' frames have no
    // moving cars.
    class RoadTrafficScope
    {
    public:
        RoadTrafficScope() { Switch().on = true; }
        ~RoadTrafficScope() { Switch().on = false; }
        RoadTrafficScope(const RoadTrafficScope&) = delete;
        RoadTrafficScope& operator=(const RoadTrafficScope&) = delete;

    private:
        struct Switched : AppRoadTrafficMemberServices
        {
            using AppRoadTrafficMemberServices::AppRoadTrafficMemberServices;
            std::atomic<bool> on{false};
            W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override
            {
                return on ? AppRoadTrafficMemberServices::CreateOwnMember(kind, world) : nullptr;
            }
        };
        static Switched& Switch()
        {
            static Switched* installed = [] {
                static Switched traffic(W2WorldMemberServices::Get());
                W2WorldMemberServices::Install(&traffic);
                return &traffic;
            }();
            return *installed;
        }
    };

    ServerResourceRenderClient textures;
    // The in-game windows' layouts and faces, as the program's game window has them.
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_SOURCE_DIR "/data"};
    std::unique_ptr<RecordingOwner> owner;
    std::unique_ptr<EditorDriveSource> source;
    std::unique_ptr<GameSessionWorld> world;
    std::optional<RoadTrafficScope> roadTraffic;
};

TEST_F(EditorGameModuleTest, AnEditorLaunchOpensThePlannerOnTheSampleRouteAndDrawsItsGround)
{
    Start(KUID::Null());
    const GameFrame frame = NextPicture(0);
    int32_t sections = 0, stretches = 0;
    size_t objects = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr) << w.GetLastFailure();
        EditorRouteSession& session = editor->GetSession();
        ASSERT_NE(session.GetEditor(), nullptr);
        ASSERT_TRUE(session.Run([&] {
            W2WorldState& edited = *session.GetWorld();
            EXPECT_EQ(std::string(edited.GetName().Text()), "Planner");
            EXPECT_EQ(edited.GetLoadSave()->GetRouteKUID(), kSampleRoute);
            sections = GroundWorldMember::FindGround(edited)->CountSections();
            stretches = int32_t(TrackWorldMembers::GetWorldCel(edited)->CountStretches());
            objects = Objects::Find(&edited)->GetList().CountItems();
        }));
    });
    EXPECT_GT(sections, 0);
    EXPECT_GT(stretches, 0);
    EXPECT_GT(objects, 0u);

    // Not the sky alone: the ground fills the lower half of the picture.
    const drive::DrivePicture& p = frame.picture;
    const uint8_t sky[3] = {135, 185, 235};
    int32_t lowerGround = 0, lowerPixels = 0;
    for (int32_t y = kHeight / 2; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x, ++lowerPixels) {
            const uint8_t* px = &p.rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            const int32_t d = std::max({std::abs(px[0] - sky[0]), std::abs(px[1] - sky[1]), std::abs(px[2] - sky[2])});
            lowerGround += d > 12 ? 1 : 0;
        }
    EXPECT_GT(lowerGround, lowerPixels * 9 / 10) << "the lower half shows the route";
    EXPECT_TRUE(HasLine(frame, "$gamewindow_editor_keys"));
}

// A settings change to the editor's module reaches the route editor on the
// edited world's thread, through that world: its statistics follow
// "show-planner-stats", read when it opens and again when a change carries
// the settings bit, not on other changes.
TEST_F(EditorGameModuleTest, ASettingsChangeReachesTheRouteEditorOnTheEditedWorldsThread)
{
    struct SettingsKept
    {
        const bool loaded = AssetIndex::Global().AreSettingsLoaded();
        const TagContainer settings = loaded ? AssetIndex::Global().CopySettings() : TagContainer();
        ~SettingsKept()
        {
            if (loaded)
                AssetIndex::Global().LoadSettings(settings);
            else
                AssetIndex::Global().UnloadSettings();
        }
    } kept;
    AssetIndex::Global().LoadSettings(TagContainer::MakeNew());
    KOBSetSettingBool("general", "show-planner-stats", true);
    Start(KUID::Null());
    NextPicture(0);
    const auto statsShown = [this] {
        bool shown = false;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule* editor = Editor(w);
            ASSERT_NE(editor, nullptr) << w.GetLastFailure();
            // Run comes after the jobs already posted to the edited world.
            EXPECT_TRUE(editor->GetSession().Run(
                [&] { shown = editor->GetSession().GetEditor()->ShowsPerformanceStatistics(); }));
        });
        return shown;
    };
    EXPECT_TRUE(statsShown()) << "read when the editor opened";
    KOBSetSettingBool("general", "show-planner-stats", false);
    struct Step
    {
        uint32_t flags;
        bool shown;
    };
    const Step steps[] = {{0x403, true}, {Planner::kSettingsChanged, false}, {0x1, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE("flags " + std::to_string(step.flags));
        const uint32_t flags = step.flags;
        ASSERT_TRUE(world->Post([flags](GameWorld& w) { w.ApplySettingsChange(flags); }));
        EXPECT_EQ(statsShown(), step.shown);
    }
    KOBSetSettingBool("general", "show-planner-stats", true);
    ASSERT_TRUE(world->Post([](GameWorld& w) { w.ApplySettingsChange(Planner::kSettingsChanged | 0x2); }));
    EXPECT_TRUE(statsShown());
}

// The edited world's road traffic (the program gives every world its own)
// puts the sample route's road car on its road; the frame draws each car
// from its asset's mesh where the car's mesh stands, facing its travel, as
// the drive shows it, besides the placed objects.
TEST_F(EditorGameModuleTest, TheEditedWorldsRoadCarsAreDrawnWhereTheyStand)
{
    roadTraffic.emplace();
    Start(KUID::Null());
    NextPicture(0);
    struct Car
    {
        KUID kuid;
        WorldCoordinate at;
        float heading = 0.0f;
    };
    const auto readCars = [&] {
        std::vector<Car> cars;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule* editor = Editor(w);
            ASSERT_NE(editor, nullptr) << w.GetLastFailure();
            ASSERT_TRUE(editor->GetSession().Run([&] {
                Objects::Find(editor->GetSession().GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                    if (const auto* car = dynamic_cast<const CarObject*>(item))
                        cars.push_back({car->GetAssetKUID(), car->GetMeshPosition(), car->GetMeshHeading()});
                });
            }));
        });
        return cars;
    };
    const auto readViews = [&] {
        std::vector<drive::DriveSceneryView> views;
        OnWorld(*world, [&](GameSessionWorld& w) {
            if (EditorGameModule* editor = Editor(w))
                views = editor->GetScenery();
        });
        return views;
    };
    const KUID roadCar = KUID::Parse("<kuid:-1:990021>", false);
    std::vector<Car> cars;
    std::vector<drive::DriveSceneryView> views;
    // Cars come and go on the road: a read whose cars stayed the same round the views' read.
    for (int tries = 0; tries < 200; ++tries) {
        const std::vector<Car> before = readCars();
        views = readViews();
        cars = readCars();
        // Each car within 1.5 m of where it was: the views were read
        // between, so each stands nearer its car than that.
        bool still = !cars.empty() && cars.size() == before.size();
        for (size_t i = 0; still && i < cars.size(); ++i) {
            const WorldCoordinate::Vector d = cars[i].at.Difference(before[i].at);
            still = std::hypot(d.x, d.y) < 1.5f;
        }
        if (still)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(cars.empty()) << "the road has its cars";
    size_t carViews = 0;
    for (const drive::DriveSceneryView& view : views)
        carViews += view.kuid == roadCar ? 1 : 0;
    EXPECT_EQ(carViews, cars.size()) << "one drawn for each car";
    for (const Car& car : cars) {
        EXPECT_EQ(car.kuid, roadCar);
        bool drawn = false;
        for (const drive::DriveSceneryView& view : views) {
            const WorldCoordinate::Vector d = view.position.Difference(car.at);
            drawn = drawn || (view.kuid == car.kuid && !view.worldMeshes && std::hypot(d.x, d.y) < 2.0f &&
                              std::fabs(d.z) < 0.5f && std::fabs(std::remainder(view.yaw - car.heading, 6.2831853f)) < 0.05f);
        }
        EXPECT_TRUE(drawn) << "a car drawn where its mesh stands";
    }
}

// With the program's render server running, the editor draws on it rather
// than starting a second: the servers' published state is one, and a second
// server's stop took it from the program's. The route still shows, and the
// program's server is the one published when the editor has gone.
TEST_F(EditorGameModuleTest, TheEditorDrawsOnTheProgramsRunningRenderServer)
{
    // The program's server's event threads end with it, as a renderer ends
    // those of a server of its own.
    struct EndEventThreads
    {
        ~EndEventThreads() { Zel::EventThreadManager::DeleteExisting(); }
    } endEventThreads;
    E2::PictureServer program;
    ASSERT_TRUE(program.Start(64, 64, VOSK_SOURCE_DIR "/data"));
    ASSERT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface());
    Start(KUID::Null());
    const GameFrame frame = NextPicture(0);
    bool own = true;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr) << w.GetLastFailure();
        own = editor->DrawsOnItsOwnServer();
    });
    EXPECT_FALSE(own) << "a second server beside the program's";
    EXPECT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface());
    const drive::DrivePicture& p = frame.picture;
    const uint8_t sky[3] = {135, 185, 235};
    int32_t ground = 0;
    for (size_t at = size_t(kWidth) * (kHeight / 2) * 3; at + 2 < p.rgb.size(); at += 3)
        ground += std::max({std::abs(p.rgb[at] - sky[0]), std::abs(p.rgb[at + 1] - sky[1]),
                            std::abs(p.rgb[at + 2] - sky[2])}) > 12;
    EXPECT_GT(ground, kWidth * (kHeight / 2) * 9 / 10) << "the route in the lower half";
    world.reset();
    EXPECT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface()) << "the program's server after the editor";
}

TEST_F(EditorGameModuleTest, TheMainMenusEditKeyOpensTheEditorOnTheSampleRoute)
{
    Start(KUID::Null(), true);
    GameFrame menu;
    ASSERT_TRUE(owner->WaitForFrame(0, [](const GameFrame& f) { return HasLine(f, "$gamewindow_menu_keys"); }, menu));
    world->PostKey('E', true, 0);
    GameFrame frame;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [](const GameFrame& f) { return HasPicture(f) && HasLine(f, "$gamewindow_editor_keys"); }, frame));
    OnWorld(*world, [](GameSessionWorld& w) {
        ASSERT_NE(Editor(w), nullptr) << w.GetLastFailure();
        EXPECT_TRUE(Editor(w)->GetSession().Run([&] {
            EXPECT_EQ(Editor(w)->GetSession().GetWorld()->GetLoadSave()->GetRouteKUID(), kSampleRoute);
        }));
    });
}

TEST_F(EditorGameModuleTest, ALaunchNamingASessionEditsItsRouteWithTheSessionLoaded)
{
    const KUID sampleSession = EditorDriveSource::kSampleSession;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        Start(KUID::Null(), false, named ? sampleSession : KUID::Null());
        NextPicture(0);
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule* editor = Editor(w);
            ASSERT_NE(editor, nullptr) << w.GetLastFailure();
            EXPECT_TRUE(editor->GetSession().Run([&] {
                W2WorldStateLoadSave& files = *editor->GetSession().GetWorld()->GetLoadSave();
                EXPECT_EQ(files.GetRouteKUID(), kSampleRoute) << "the session's route";
                EXPECT_EQ(bool(files.GetSessionSpec()), named);
            }));
        });
    }
}

TEST_F(EditorGameModuleTest, ARouteThatDoesNotLoadGoesBackToTheMainMenuWithItsReason)
{
    const KUID missing(-1, 990099, 0);
    Start(missing);
    // The menu says what could not open (the test's texts are their keys).
    const std::string reason =
        "$gamewindow_menu_edit_failed the route " + std::string(missing.ToString().Text()) + " does not load";
    GameFrame frame;
    ASSERT_TRUE(owner->WaitForFrame(0, [&](const GameFrame& f) { return HasLine(f, reason); }, frame)) << reason;
    OnWorld(*world, [](GameSessionWorld& w) {
        EXPECT_NE(dynamic_cast<GameMainMenu*>(w.GetModule()), nullptr);
        EXPECT_EQ(Editor(w), nullptr);
    });
    EXPECT_TRUE(owner->Posted().empty()) << "the window stays open";
}

// The edited world's view is the picture's, as the active module sets it:
// its focus at the camera's eye, its orientation the picture's, so its rays
// and projections (the track picks', the labels') agree with the picture's
// pixels; its view target is the point looked at, from which its frames
// cull their reach.
TEST_F(EditorGameModuleTest, TheEditedWorldsFocusAndOrientationAreThePicturesCamera)
{
    Start(KUID::Null());
    NextPicture(0);
    for (int round = 0; round < 2; ++round) {
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            const drive::DriveView view = editor.GetView();
            // A pixel off the middle and the ground it shows.
            const float px = kWidth * 0.3f, py = kHeight * 0.7f;
            WorldCoordinate shown;
            ASSERT_TRUE(editor.PickGround(px, py, shown));
            ASSERT_TRUE(editor.GetSession().Run([&] {
                W2WorldState& edited = *editor.GetSession().GetWorld();
                EXPECT_TRUE(edited.GetFocusCoordinate().Equals(view.eye));
                ASSERT_TRUE(edited.HasEditorFocus());
                edited.UpdateViewTarget();
                EXPECT_TRUE(edited.GetViewTarget().Equals(view.target));
                W2ScreenPoint middle, point;
                ASSERT_TRUE(edited.ProjectToScreen(view.target, middle, true, 0.0f, true));
                EXPECT_NEAR(middle.u, 0.5f, 0.002f);
                EXPECT_NEAR(middle.v, 0.5f, 0.002f);
                ASSERT_TRUE(edited.ProjectToScreen(shown, point, true, 0.0f, true));
                EXPECT_NEAR(point.u * kWidth, px + 0.5f, 1.5f);
                EXPECT_NEAR(point.v * kHeight, py + 0.5f, 1.5f);
                // The ray through that point runs from the eye to the ground shown.
                const W2Ray ray = edited.ScreenPointToRay((px + 0.5f) / kWidth, (py + 0.5f) / kHeight);
                const WorldCoordinate::Vector d = shown.Difference(view.eye);
                const float length = std::hypot(d.x, d.y, d.z);
                ASSERT_GT(length, 1.0f);
                EXPECT_NEAR(ray.direction.x, d.x / length, 0.005f);
                EXPECT_NEAR(ray.direction.y, d.y / length, 0.005f);
                EXPECT_NEAR(ray.direction.z, d.z / length, 0.005f);
            }));
        });
        if (round > 0)
            break;
        // The camera turns and zooms: the world's view follows at the next step.
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            presented = owner->Presented();
            w.GetModule()->OnKey(VK_NEXT, true, 0);
            w.GetModule()->OnKey(VK_LEFT, true, 0);
        });
        NextPicture(presented);
        OnWorld(*world, [&](GameSessionWorld& w) {
            presented = owner->Presented();
            w.GetModule()->OnKey(VK_NEXT, false, 0);
            w.GetModule()->OnKey(VK_LEFT, false, 0);
        });
        NextPicture(presented);
    }
}

TEST_F(EditorGameModuleTest, ThePointerPicksTheGroundItLooksAtAndTheCameraKeysMoveTheView)
{
    Start(KUID::Null());
    const GameFrame first = NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr);
        const drive::DriveView view = editor->GetView();
        // The picture's middle looks at the camera's focus, on the ground.
        WorldCoordinate middle, above, below;
        ASSERT_TRUE(editor->PickGround(kWidth / 2.0f - 0.5f, kHeight / 2.0f - 0.5f, middle));
        const WorldCoordinate::Vector off = middle.Difference(view.target);
        EXPECT_LT(std::hypot(off.x, off.y, off.z), 1.0f);
        EXPECT_NEAR(middle.z, HeightAt(*editor, middle), 0.05f);
        // Higher in the picture is farther away, lower nearer.
        ASSERT_TRUE(editor->PickGround(kWidth / 2.0f, kHeight * 0.4f, above));
        ASSERT_TRUE(editor->PickGround(kWidth / 2.0f, kHeight * 0.9f, below));
        const auto distance = [&](const WorldCoordinate& at) {
            const WorldCoordinate::Vector d = at.Difference(view.eye);
            return std::hypot(d.x, d.y, d.z);
        };
        EXPECT_GT(distance(above), distance(middle));
        EXPECT_LT(distance(below), distance(middle));
        // Over the sky there is no ground.
        WorldCoordinate sky;
        EXPECT_FALSE(editor->PickGround(kWidth / 2.0f, 0.0f, sky));
    });

    // Page Down held zooms out: the eye moves away from the focus and a new picture follows.
    float before = 0.0f;
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        const drive::DriveView view = Editor(w)->GetView();
        const WorldCoordinate::Vector d = view.eye.Difference(view.target);
        before = std::hypot(d.x, d.y, d.z);
        w.GetModule()->OnKey(VK_NEXT, true, 0);
        for (int i = 0; i < 15; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
        w.GetModule()->OnKey(VK_NEXT, false, 0);
        presented = owner->Presented();
    });
    const GameFrame zoomed = NextPicture(presented);
    OnWorld(*world, [&](GameSessionWorld& w) {
        const drive::DriveView view = Editor(w)->GetView();
        const WorldCoordinate::Vector d = view.eye.Difference(view.target);
        EXPECT_GT(std::hypot(d.x, d.y, d.z), before + 10.0f);
    });
    EXPECT_GT(DifferingPixels(first.picture, zoomed.picture), kWidth * kHeight / 200);

    // The wheel away from the user zooms in again.
    OnWorld(*world, [&](GameSessionWorld& w) {
        const auto distance = [&] {
            const drive::DriveView view = Editor(w)->GetView();
            const WorldCoordinate::Vector d = view.eye.Difference(view.target);
            return std::hypot(d.x, d.y, d.z);
        };
        const float out = distance();
        w.GetModule()->OnWheel(2.0f);
        for (int i = 0; i < 30; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
        EXPECT_LT(distance(), out - 10.0f);
    });
}

TEST_F(EditorGameModuleTest, ARaiseStrokeThroughThePointerChangesTheGroundAndCtrlZRestoresIt)
{
    Start(KUID::Null());
    NextPicture(0);
    WorldCoordinate middle;
    float height = NAN;
    int32_t chosen = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->PickGround(kWidth / 2.0f, kHeight / 2.0f, middle));
        height = HeightAt(*editor, middle);
        editor->OnKey('R', true, 0);
        EXPECT_TRUE(editor->GetSession().Run([&] {
            EXPECT_EQ(editor->GetSession().GetEditor()->GetActiveToolID(-1), EditorToolIds::kRaiseGround);
        }));
        chosen = owner->Presented();
    });
    // The picture before the stroke, with the tool tabs showing the chosen tool.
    const GameFrame first = NextPicture(chosen);
    // A press and a drag in the picture's middle, then the release: one
    // stroke; the frames counted in the same job, so the next is drawn after it.
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f + 1.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f + 1.0f, 0);
        EXPECT_GT(HeightAt(editor, middle), height + 0.5f) << "the ground under the pointer rose";
        presented = owner->Presented();
    });
    const GameFrame raised = NextPicture(presented);
    EXPECT_GT(DifferingPixels(first.picture, raised.picture), 0) << "the raised ground is drawn";

    OnWorld(*world, [&](GameSessionWorld& w) {
        Editor(w)->OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_EQ(HeightAt(*Editor(w), middle), height) << "undone to the height it had";
        presented = owner->Presented();
    });
    const GameFrame undone = NextPicture(presented);
    // The window's keys reach it through the world: Ctrl+Y makes the stroke again.
    world->PostKey('Y', true, KeyboardMap::kControl);
    OnWorld(*world, [&](GameSessionWorld& w) { EXPECT_GT(HeightAt(*Editor(w), middle), height + 0.5f); });
    EXPECT_LT(DifferingPixels(first.picture, undone.picture), kWidth * kHeight / 200);
}

TEST_F(EditorGameModuleTest, CtrlSSavesTheRaisedGroundAsANewRouteWithThePicturesThumbnail)
{
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8200, 0)));
    Start(KUID::Null());
    NextPicture(0);
    WorldCoordinate middle;
    float raised = NAN;
    std::string notice;
    KUID saved = KUID::Null();
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        ASSERT_TRUE(editor.PickGround(kWidth / 2.0f, kHeight / 2.0f, middle));
        const float before = HeightAt(editor, middle);
        editor.OnKey('R', true, 0);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
        raised = HeightAt(editor, middle);
        ASSERT_GT(raised, before + 0.5f);

        editor.OnKey('S', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgSaveRouteWindow*>(editor.GetSaveWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(editor.OpenSave()) << "one save window at a time";
        bool inSystem = false;
        for (IElement* child = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); child;
             child = child->NextSibling())
            inSystem = inSystem || child == window;
        EXPECT_TRUE(inSystem) << "the game window's window system shows it";
        // As a new route under a typed name, accepted by the frame's button.
        IElement* asNew = window->Find("SNEW");
        ASSERT_NE(asNew, nullptr);
        asNew->OnChildEvent(asNew, 1);
    });
    // The name is typed into the window's focused box through the world as the
    // window's keys come (down, character, up); the editor's own keys (R, F, X)
    // stay the box's meanwhile.
    for (const char c : std::string("Raised Fox Hill")) {
        const int32_t key = std::toupper(uint8_t(c));
        const uint32_t shift = std::isupper(uint8_t(c)) ? KeyboardMap::kShift : 0;
        ASSERT_TRUE(world->PostKey(key, true, shift));
        ASSERT_TRUE(world->PostChar(uint32_t(uint8_t(c))));
        ASSERT_TRUE(world->PostKey(key, false, shift));
    }
    OnWorld(*world, [&](GameSessionWorld& w) {
        EXPECT_TRUE(Editor(w)->GetSession().Run([&] {
            EXPECT_EQ(Editor(w)->GetSession().GetEditor()->GetActiveToolID(-1), EditorToolIds::kRaiseGround);
        }));
    });
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        auto* window = dynamic_cast<DlgSaveRouteWindow*>(editor.GetSaveWindow());
        ASSERT_NE(window, nullptr);
        auto* name = dynamic_cast<IEditBox*>(window->Find("LROU"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), "Raised Fox Hill") << "typing replaced the route's name";
        IElement* accept = window->Find("VW_L");
        ASSERT_NE(accept, nullptr);
        accept->OnChildEvent(accept, 1);
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetSaveWindow(), nullptr);
        editor.Step(GameSessionWorld::kTickSeconds);
        notice = editor.GetNotice();
        EXPECT_TRUE(editor.GetSession().Run([&] { saved = editor.GetSession().GetLastSavedRoute(); }));
    });
    ASSERT_FALSE(saved.IsNull());
    EXPECT_EQ(std::string(KOBGetAssetName(saved).View()), "Raised Fox Hill");
    EXPECT_EQ(notice, "$gamewindow_editor_saved " + std::string(saved.ToString().Text()));

    // The saved route holds the raised ground and a thumbnail of the view: grass, mostly.
    EditorRouteSession reopened;
    std::string error;
    ASSERT_TRUE(reopened.Open(saved, KUID::Null(), error)) << error;
    ASSERT_TRUE(reopened.Run([&] {
        W2WorldState& edited = *reopened.GetWorld();
        EXPECT_EQ(GroundWorldMember::FindGround(edited)->GetHeightAtZ(middle, NAN), raised);
        const RouteInfo* info = edited.GetLoadSave()->GetRouteInfo(false);
        ASSERT_NE(info, nullptr);
        ASSERT_GT(info->thumbnailWidth, 0);
        ASSERT_EQ(info->thumbnailPixels.size(), size_t(info->thumbnailWidth) * size_t(info->thumbnailHeight));
        int32_t greener = 0;
        for (const uint32_t pixel : info->thumbnailPixels)
            greener += ((pixel >> 8) & 0xFF) > ((pixel >> 16) & 0xFF) && ((pixel >> 8) & 0xFF) > (pixel & 0xFF);
        EXPECT_GT(greener, int32_t(info->thumbnailPixels.size() / 3));
    }));
}

TEST_F(EditorGameModuleTest, PUnderThePointerOpensThePlacedObjectsPropertiesWhoseWindowRenamesAndMovesIt)
{
    Start(KUID::Null());
    NextPicture(0);
    uint32_t placed = 0;
    uint8_t before = 0, chosen = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // A second route layer to move it to, and a hut placed where the pointer is, in the picture's middle.
        size_t objects = 0;
        ASSERT_TRUE(session.Run([&] {
            uint8_t second = 0;
            ASSERT_TRUE(session.GetEditor()->GetLayerTable()->AddLayer("Second", 1, second));
            ASSERT_TRUE(session.GetEditor()->SelectTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd));
            session.GetEditor()->SetTabAsset(EditorToolIds::kObjectsTab, editortest::kHut);
            objects = Objects::Find(session.GetWorld())->GetList().CountItems();
        }));
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
        ASSERT_TRUE(session.Run([&] {
            ASSERT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objects + 1);
            placed = dynamic_cast<ObjectAddTool*>(session.GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd))
                         ->GetLastPlaced();
        }));

        editor.OnKey('P', true, 0);
        auto* window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
        ASSERT_NE(window, nullptr) << editor.GetNotice();
        auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        auto* layers = dynamic_cast<IDropList*>(window->Find("LYRS"));
        ASSERT_TRUE(name && layers);
        MapKindBase* hut = nullptr;
        ASSERT_TRUE(session.Run([&] {
            hut = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(placed));
            ASSERT_NE(hut, nullptr);
            EXPECT_EQ(name->GetText(), hut->GetName()) << "the window edits the object under the pointer";
            before = hut->GetLayer();
        }));
        // Another layer of the list, chosen there, and a typed name; accepted.
        int32_t other = -1;
        for (int32_t value : {0, 1, 2, 3, 128, 129, 130})
            if (value != before && layers->SelectValue(value)) {
                other = value;
                break;
            }
        ASSERT_GE(other, 0) << "the layer list offers another layer";
        chosen = uint8_t(other);
        window->OnChildEvent(layers, UIEvent::kValueChanged);
        name->SetText("Signal Hut", false);
        window->OnChildEvent(name, IEditBox::kTextChanged);
        IElement* accept = window->Find("VW_L");
        ASSERT_NE(accept, nullptr);
        accept->OnChildEvent(accept, 1);
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetPropertiesWindow(), nullptr);
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(hut->GetName(), "Signal Hut");
            EXPECT_EQ(hut->GetLayer(), chosen);
        }));

        // Over bare ground far from any object there is nothing to open.
        WorldCoordinate far = editor.GetView().target;
        far.TranslateXYZ(5000.0f, 5000.0f, 0.0f);
        far.Normalise();
        EXPECT_FALSE(editor.OpenProperties(far));
        EXPECT_EQ(editor.GetNotice(), "nothing stands there");
        EXPECT_EQ(editor.GetPropertiesWindow(), nullptr);
    });
}

TEST_F(EditorGameModuleTest, TheNameOfAnotherObjectIsAskedAboutInAMessageBoxWhoseYesTakesItAndAFreeOneIsAccepted)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // Two named huts whose names are their script names, routed by a router of the test's.
        GSRuntime::GSContext context;
        session.SetScriptRouterSource([&](W2WorldState&) { return context.router; });
        MapObject* huts[2] = {nullptr, nullptr};
        ASSERT_TRUE(session.Run([&] {
            const SpecReference spec = W2AssetServices::Get().GetSpec(editortest::kHut, nullptr);
            ASSERT_TRUE(spec);
            const char* names[2] = {"Signal Box", "Water Tower"};
            WorldCoordinate at = editor.GetView().target;
            for (int i = 0; i < 2; ++i) {
                huts[i] = new MapObject(MapKindWorld::Find(session.GetWorld()), spec);
                huts[i]->SetLayer(session.GetEditor()->GetActiveLayer(), 0);
                at.TranslateXYZ(60.0f, 0.0f, 0.0f);
                at.Normalise();
                huts[i]->StorePosition(at);
                huts[i]->PlaceFromOwnPosition();
                ASSERT_NE(Objects::Find(session.GetWorld())->AddObject(huts[i]), kWorldNoId);
                huts[i]->SetName(names[i]);
                huts[i]->SetScriptName(names[i]);
                ASSERT_TRUE(context.router->AddNode(huts[i]));
            }
        }));
        ASSERT_TRUE(huts[0] && huts[1]);
        WorldCoordinate second;
        ASSERT_TRUE(session.Run([&] { second = huts[1]->GetPosition(); }));
        ASSERT_TRUE(editor.OpenProperties(second)) << editor.GetNotice();
        auto* window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
        ASSERT_NE(window, nullptr);
        auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        IElement* accept = window->Find("VW_L");
        ASSERT_TRUE(name && accept);
        EXPECT_EQ(name->GetText(), "Water Tower");

        const auto messageBox = [&]() -> DlgMsgBoxWindow* {
            for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
                if (auto* box = dynamic_cast<DlgMsgBoxWindow*>(c); box && !box->IsWindowClosed())
                    return box;
            return nullptr;
        };
        // The first hut's name: the window stays open and asks in a message box
        // (opened by the module's next step); No leaves the hut its name.
        const size_t messages = session.GetMessages().size();
        name->SetText("Signal Box", false);
        window->OnChildEvent(name, IEditBox::kTextChanged);
        accept->OnChildEvent(accept, 1);
        EXPECT_FALSE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetPropertiesWindow(), window);
        const std::vector<std::string> shown = session.GetMessages();
        ASSERT_EQ(shown.size(), messages + 1);
        EXPECT_EQ(shown.back(), "$plnr_warn_dup_object_name");
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(huts[1]->GetName(), "Water Tower"); }));
        editor.Step(0.0f);
        DlgMsgBoxWindow* question = messageBox();
        ASSERT_NE(question, nullptr) << "the question is asked in the game window";
        const auto press = [](IElement* button) {
            ASSERT_NE(button, nullptr);
            button->OnChildEvent(button, 1);
        };
        press(question->Find("BTN1"));
        EXPECT_EQ(messageBox(), nullptr);
        EXPECT_FALSE(window->IsWindowClosed()) << "No: the properties window stays";
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(huts[1]->GetName(), "Water Tower"); }));
        editor.Step(0.0f);
        EXPECT_EQ(messageBox(), nullptr) << "an answered question is not asked again";

        // Asked again and confirmed: the hut takes the other's name, and the window closes.
        accept->OnChildEvent(accept, 1);
        editor.Step(0.0f);
        question = messageBox();
        ASSERT_NE(question, nullptr);
        press(question->Find("BTN0"));
        EXPECT_EQ(messageBox(), nullptr);
        EXPECT_TRUE(window->IsWindowClosed()) << "Yes applies the changes and closes the window";
        EXPECT_EQ(editor.GetPropertiesWindow(), nullptr);
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(huts[1]->GetName(), "Signal Box"); }));

        // A free name is taken, by the hut and its script node.
        ASSERT_TRUE(editor.OpenProperties(second)) << editor.GetNotice();
        window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
        ASSERT_NE(window, nullptr);
        name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        accept = window->Find("VW_L");
        ASSERT_TRUE(name && accept);
        name->SetText("Engine Shed", false);
        window->OnChildEvent(name, IEditBox::kTextChanged);
        accept->OnChildEvent(accept, 1);
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetPropertiesWindow(), nullptr);
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(huts[1]->GetName(), "Engine Shed");
            EXPECT_EQ(context.router->FindNodeByName("Engine Shed"), huts[1]);
            EXPECT_EQ(context.router->FindNodeByName("Water Tower"), nullptr);
            EXPECT_EQ(context.router->FindNodeByName("Signal Box"), huts[0]) << "the duplicate kept the first hut's node";
            // The huts leave the router before it goes.
            for (MapObject* hut : huts)
                context.router->RemoveNode(hut);
        }));
        session.SetScriptRouterSource(nullptr);
    });
}

TEST_F(EditorGameModuleTest, ThePropertiesWindowOpensOnTheTrackVertexOrStretchNearestThePoint)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // A long stretch of the route, named, its middle and its start vertex.
        WorldCoordinate middle, end;
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            TrackStretch* stretch = nullptr;
            for (uint32_t id = 0; !stretch && id < cel.GetTrackStretchIdLimit(); ++id)
                if (TrackStretch* s = cel.GetTrackStretch(id); s && s->GetLength() > 60.0f)
                    stretch = s;
            ASSERT_NE(stretch, nullptr);
            stretch->SetName("Main line");
            middle = stretch->PointAtDistanceFromStart(stretch->GetLength() / 2.0f);
            ASSERT_NE(stretch->GetStartVertex(), nullptr);
            end = stretch->GetStartVertex()->GetPosition();
        }));
        // Each row: the point, the name the window shows.
        struct Case
        {
            const char* name;
            WorldCoordinate at;
            const char* shown;
        };
        const Case cases[] = {{"the stretch's middle", middle, "Main line"}, {"its vertex", end, ""}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(editor.OpenProperties(c.at)) << editor.GetNotice();
            auto* window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
            ASSERT_NE(window, nullptr);
            auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->GetText(), c.shown);
            window->Close();
            EXPECT_TRUE(window->IsWindowClosed());
        }
    });
}

// Far off, a pixel spans metres of ground: P a few pixels from a distant
// vertex's point opens that vertex, although the ground under the pointer
// lies farther from it than the track's pick radius.
TEST_F(EditorGameModuleTest, PAFewPixelsFromADistantVertexOpensThatVertex)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // Every stretch and object named, so that only a vertex's window shows no name.
        std::vector<WorldCoordinate> vertices;
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (TrackStretch* s = cel.GetTrackStretch(id))
                    s->SetName("Line");
            Objects::Find(session.GetWorld())->GetList().ForEach([](WorldListItem* item) {
                if (auto* object = dynamic_cast<MapKindBase*>(item))
                    object->SetName("Thing");
            });
            cel.Vertices().ForEach(
                [&](WorldListItem* item) { vertices.push_back(static_cast<TrackVertex*>(item)->GetPosition()); });
        }));
        // The farthest vertex the picture shows well inside its edges, and a
        // pixel beside its point whose ground lies metres from it.
        const WorldCoordinate eye = editor.GetView().eye;
        constexpr float kMetresOfGround = 4.0f;
        float farthest = 0.0f, pointerX = 0.0f, pointerY = 0.0f, groundOff = 0.0f;
        for (const WorldCoordinate& v : vertices) {
            float x = 0.0f, y = 0.0f;
            if (!editor.ProjectToPicture(v, x, y) || x < 20.0f || y < 20.0f || x > kWidth - 20.0f ||
                y > kHeight - 20.0f)
                continue;
            const WorldCoordinate::Vector d = v.Difference(eye);
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (distance <= farthest)
                continue;
            for (const float dy : {-5.0f, 5.0f}) {
                WorldCoordinate ground;
                if (!editor.PickGround(x, y + dy, ground))
                    continue;
                const WorldCoordinate::Vector g = ground.Difference(v);
                const float off = std::hypot(g.x, g.y);
                if (off > kMetresOfGround) {
                    farthest = distance;
                    pointerX = x;
                    pointerY = y + dy;
                    groundOff = off;
                    break;
                }
            }
        }
        ASSERT_GT(farthest, 100.0f) << "a distant vertex with metres of ground a few pixels from it";
        SCOPED_TRACE("the ground under the pointer lies " + std::to_string(groundOff) + " m from the vertex");
        editor.OnPointer(pointerX, pointerY, 0);
        editor.OnKey('P', true, 0);
        auto* window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
        ASSERT_NE(window, nullptr) << editor.GetNotice();
        auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), "") << "the vertex's window, not a stretch's or an object's";
        window->Close();

        // Well away from every vertex's point the ground pick decides, as before.
        EXPECT_FALSE(editor.OpenVertexPropertiesAt(-100.0f, -100.0f));
    });
}

TEST_F(EditorGameModuleTest, OpeningAPropertiesWindowMakesEveryScriptObjectStillWaitingReady)
{
    // As the program: the edited world has a script context of its own.
    InstallWorldScripts();
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        HolvarScriptContext* context = nullptr;
        WorldCoordinate at;
        ASSERT_TRUE(session.Run([&] {
            context = GSOWorldScriptMembers::GetScriptContext(*session.GetWorld());
            Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                if (auto* object = dynamic_cast<MapKindBase*>(item))
                    at = object->GetPosition();
            });
        }));
        ASSERT_NE(context, nullptr) << "the edited world runs scripts";
        // Queued and the dialog opened in one job: no frame of the world runs between.
        ASSERT_TRUE(session.Run([&] {
            DelayedInitClient waiting;
            context->AddClient(&waiting);
            EXPECT_FALSE(waiting.IsStageDone(DelayedInitClient::kStage1Done));
            std::string error;
            DlgProperties* dialog = session.OpenPropertiesNearest(at, error);
            EXPECT_EQ(waiting.initFlags & DelayedInitClient::kAllStagesDone, DelayedInitClient::kAllStagesDone)
                << "made ready as the dialog opened";
            context->RemoveClient(&waiting);
            ASSERT_NE(dialog, nullptr) << error;
            dialog->OnChildEvent("VW_R", 1);
        }));
    });
}

// The edited world's current camera, which its scripts' camera natives
// read and turn, is the editor's free camera: the picture's eye is its
// place, and a turn through it is the next picture's view.
TEST_F(EditorGameModuleTest, TheEditedWorldsCurrentCameraIsTheEditorsFreeCamera)
{
    InstallWorldScripts();
    Start(KUID::Null());
    NextPicture(0);
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        presented = owner->Presented();
        WorldCoordinate eye = editor.GetView().eye;
        eye.Normalise();
        ASSERT_TRUE(editor.GetSession().Run([&] {
            GSOWorldStateHost host(*editor.GetSession().GetWorld());
            GSOWorldActiveCamera* camera = host.GetActiveCamera();
            ASSERT_NE(camera, nullptr) << "the editor's camera is the world's";
            EXPECT_TRUE(camera->IsRoaming());
            const GSOWorldActiveCamera::Position at = camera->GetPosition();
            EXPECT_NEAR(at.x, eye.x, 0.01f);
            EXPECT_NEAR(at.y, eye.y, 0.01f);
            EXPECT_NEAR(at.z, eye.z, 0.01f);
            camera->SetRoamingView(0.5f, -1.0f, 1.0f, 80.0f);
            EXPECT_FLOAT_EQ(camera->GetAngles().pitch, 0.5f);
            EXPECT_FLOAT_EQ(camera->GetAngles().yaw, 1.0f);
            EXPECT_FLOAT_EQ(camera->GetAngles().zoom, 80.0f);
        }));
    });
    NextPicture(presented);
    OnWorld(*world, [&](GameSessionWorld& w) {
        const drive::DriveView view = Editor(w)->GetView();
        const WorldCoordinate::Vector d = view.eye.Difference(view.target);
        EXPECT_NEAR(std::hypot(d.x, d.y, d.z), 80.0f, 1.0f) << "the picture is seen from the turned camera";
    });
}

// The edited world's script errors show the notice's icon in the editor's
// window at the next step, as the drive's HUD shows a drive's; its click
// hides it and opens their dialog, listing the log and holding the log's
// notices back while open; closed, the log takes errors again, and only a
// changed log shows the icon again.
TEST_F(EditorGameModuleTest, TheEditedWorldsScriptErrorsShowTheNoticeWhoseClickOpensTheirDialog)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    InstallWorldScripts();
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const auto report = [&](const char* title, const char* details) {
            ASSERT_TRUE(session.Run([&] { GSOWorldScriptMembers::ReportError(*session.GetWorld(), title, details); }));
        };
        editor.Step(0.0f);
        EditorScriptExceptions* exceptions = editor.GetScriptExceptions();
        ASSERT_NE(exceptions, nullptr);
        EXPECT_FALSE(exceptions->IsNoticeVisible()) << "an empty log";
        EXPECT_FALSE(exceptions->OpenDialog()) << "an empty log has no dialog";

        report("Script failed", "in Init, line 3");
        report("Script failed", "in Init, line 3");
        EXPECT_FALSE(exceptions->IsNoticeVisible()) << "not before the next step";
        editor.Step(0.0f);
        ASSERT_TRUE(exceptions->IsNoticeVisible());
        DlgExceptionNotify* notice = exceptions->GetNotice();
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        EXPECT_EQ((std::vector<float>{notice->left, notice->top, notice->right, notice->bottom}),
                  (std::vector<float>{system.Width() - 38.0f, system.Height() - 220.0f, system.Width() - 6.0f,
                                      system.Height() - 188.0f}));

        notice->OnChildEvent(notice->GetButton(), 1);
        EXPECT_FALSE(exceptions->IsNoticeVisible());
        DlgExceptionWindow* window = exceptions->GetWindow();
        ASSERT_NE(window, nullptr);
        std::vector<std::string> rows;
        for (const DlgException::Row& row : window->GetDialog().GetRows())
            rows.push_back(row.label);
        EXPECT_EQ(rows, (std::vector<std::string>{"Script failed (2)"}));
        EXPECT_FALSE(exceptions->OpenDialog()) << "one at a time";
        // Held back while the dialog is open.
        report("Bad index", "line 9");
        editor.Step(0.0f);
        EXPECT_FALSE(exceptions->IsNoticeVisible()) << "the log did not change";
        IElement* close = window->Find("CLOS");
        ASSERT_NE(close, nullptr);
        close->OnChildEvent(close, 1);
        w.GetInterfaceLayer()->Update();
        EXPECT_EQ(exceptions->GetWindow(), nullptr);
        editor.Step(0.0f);
        EXPECT_FALSE(exceptions->IsNoticeVisible()) << "the log did not change";
        report("Bad index", "line 9");
        editor.Step(0.0f);
        EXPECT_TRUE(exceptions->IsNoticeVisible()) << "the log takes errors again once the dialog closed";
        std::vector<ScriptExceptionRecord> records = exceptions->GetExceptionRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].message + "|" + records[1].message, "Bad index|Script failed");
    });
}

// The edited world has no windows of its own: its scripts' help pop-ups
// show in the editor's window at the next step, one window each.
TEST_F(EditorGameModuleTest, TheEditedWorldsHelpPopUpsShowInTheEditorsWindowAtTheNextStep)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    InstallInterfaceParts();
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        const auto popups = [&system] {
            std::vector<DlgHelpPopupWindow*> found;
            for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
                if (auto* popup = dynamic_cast<DlgHelpPopupWindow*>(child); popup && !popup->IsWindowClosed())
                    found.push_back(popup);
            return found;
        };
        editor.Step(0.0f);
        ASSERT_TRUE(popups().empty());
        ASSERT_TRUE(session.Run([&] {
            ASSERT_EQ(session.GetWorld()->GetWindowSystem(), nullptr);
            GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get();
            ASSERT_NE(parts, nullptr);
            parts->ShowHelpPopup(*session.GetWorld(), "Lay the track here.", KUID(400, 8413, 0), "first", 300.0f,
                                 200.0f);
            parts->ShowHelpPopup(*session.GetWorld(), "Then the signals.", KUID(400, 8414, 0), "second", 300.0f,
                                 200.0f);
        }));
        EXPECT_TRUE(popups().empty()) << "not before the next step";
        editor.Step(0.0f);
        EXPECT_EQ(popups().size(), 2u);
        editor.Step(0.0f);
        EXPECT_EQ(popups().size(), 2u) << "each shown once";
        for (DlgHelpPopupWindow* popup : popups())
            popup->Close();
        w.GetInterfaceLayer()->Update();
    });
}

TEST_F(EditorGameModuleTest, AClosedPropertiesWindowLeavesTheObjectAsItWas)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // The route's first placed object.
        MapKindBase* object = nullptr;
        std::string name;
        ASSERT_TRUE(session.Run([&] {
            Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                if (!object)
                    object = dynamic_cast<MapKindBase*>(item);
            });
            ASSERT_NE(object, nullptr);
            name = object->GetName();
        }));
        WorldCoordinate at;
        ASSERT_TRUE(session.Run([&] { at = object->GetPosition(); }));
        ASSERT_TRUE(editor.OpenProperties(at));
        auto* window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
        ASSERT_NE(window, nullptr);
        auto* box = dynamic_cast<IEditBox*>(window->Find("NAME"));
        ASSERT_NE(box, nullptr);
        box->SetText("Not Kept", false);
        window->OnChildEvent(box, IEditBox::kTextChanged);
        window->Close();
        EXPECT_TRUE(window->IsWindowClosed());
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(object->GetName(), name); }));
    });
}

TEST_F(EditorGameModuleTest, LOpensTheNewLayerWindowWhoseTypedNameBecomesTheCurrentLayerUndoneByCtrlZ)
{
    Start(KUID::Null());
    NextPicture(0);
    int32_t routeLayers = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        ASSERT_TRUE(editor.GetSession().Run(
            [&] { routeLayers = editor.GetSession().GetEditor()->GetLayerTable()->CountLayers(1); }));
        editor.OnKey('L', true, 0);
        auto* window = dynamic_cast<DlgAddLayerWindow*>(editor.GetAddLayerWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->GetOverlay(0), nullptr);
        EXPECT_FALSE(window->GetOverlay(0)->IsEnabled()) << "no name yet";
    });
    // Typed into the focused name through the world, then Enter.
    for (const char c : std::string("yard")) {
        ASSERT_TRUE(world->PostKey(std::toupper(uint8_t(c)), true, 0));
        ASSERT_TRUE(world->PostChar(uint32_t(uint8_t(c))));
        ASSERT_TRUE(world->PostKey(std::toupper(uint8_t(c)), false, 0));
    }
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgAddLayerWindow*>(Editor(w)->GetAddLayerWindow());
        ASSERT_NE(window, nullptr);
        auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), "yard");
        EXPECT_TRUE(window->GetOverlay(0)->IsEnabled());
    });
    ASSERT_TRUE(world->PostKey(VK_RETURN, true, 0));
    uint8_t added = 255;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EXPECT_EQ(editor.GetAddLayerWindow(), nullptr) << "Enter added the layer and closed the window";
        ASSERT_TRUE(editor.GetSession().Run([&] {
            Planner& planner = *editor.GetSession().GetEditor();
            ASSERT_TRUE(planner.GetLayerTable()->FindLayerByName("yard", added));
            EXPECT_EQ(planner.GetLayerTable()->CountLayers(1), routeLayers + 1) << "in the route's container";
            EXPECT_EQ(planner.GetActiveLayer(), added);
        }));
        editor.OnKey('Z', true, KeyboardMap::kControl);
        ASSERT_TRUE(editor.GetSession().Run([&] {
            EXPECT_FALSE(editor.GetSession().GetEditor()->GetLayerTable()->HasLayer(added)) << "undone";
        }));
    });
}

TEST_F(EditorGameModuleTest, DraggingALayerToTheTopOfThePanelsRouteListMovesItThere)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        uint8_t yard = 0;
        ASSERT_TRUE(session.Run([&] { ASSERT_TRUE(session.GetEditor()->GetLayerTable()->AddLayer("Yard", 1, yard)); }));
        ASSERT_GT(yard, 0);
        ASSERT_TRUE(editor.OpenLayerPanel());
        auto* panel = dynamic_cast<LayerPanelWindow*>(editor.GetLayerPanelWindow());
        ASSERT_NE(panel, nullptr);
        ILayerList& route = *panel->GetRouteList();
        ASSERT_EQ(route.rows.back()->name.TextOrEmpty(), std::string("Yard"));
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        // Rows are 32 high below a 5-pixel header; a drop over a row goes before it.
        const auto at = [&](int32_t row) {
            return route.ToScreen(UIPoint{route.left + 100.0f, route.top + 5.0f + 32.0f * float(row) + 16.0f});
        };
        const int32_t last = int32_t(route.rows.size()) - 1;
        const UIPoint from = at(last), to = at(0);
        system.OnMouseButton(0, from.x, from.y, UIMouse::kLeftDown);
        system.OnMouseButton(0, from.x, from.y + 3.0f, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        for (int i = 0; i < 3; ++i)
            system.OnMouseButton(0, to.x, to.y, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        system.OnMouseButton(0, to.x, to.y, UIMouse::kLeftWasDown);
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(session.GetEditor()->GetLayerTable()->GetLayerName(0), "Yard"); }));
        ASSERT_FALSE(panel->GetRouteList()->rows.empty());
        EXPECT_EQ(panel->GetRouteList()->rows.front()->name.TextOrEmpty(), std::string("Yard")) << "the list read again";
    });
}

// A route layer "Yard" made current, a hut placed on it in the picture's
// middle through the add tool; the hut's id. Game world thread.
uint32_t PlaceHutOnYard(EditorGameModule& editor, uint8_t& yard)
{
    EditorRouteSession& session = editor.GetSession();
    uint32_t placed = 0;
    EXPECT_TRUE(session.Run([&] {
        Planner& planner = *session.GetEditor();
        ASSERT_TRUE(planner.GetLayerTable()->AddLayer("Yard", 1, yard));
        planner.SetActiveLayer(yard);
        ASSERT_TRUE(planner.SelectTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd));
        planner.SetTabAsset(EditorToolIds::kObjectsTab, editortest::kHut);
    }));
    editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
    editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
    EXPECT_TRUE(session.Run([&] {
        placed = dynamic_cast<ObjectAddTool*>(session.GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd))
                     ->GetLastPlaced();
        auto* hut = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(placed));
        ASSERT_NE(hut, nullptr);
        EXPECT_EQ(hut->GetLayer(), yard);
    }));
    return placed;
}

int32_t HutsDrawn(const EditorGameModule& editor)
{
    int32_t huts = 0;
    for (const drive::DriveSceneryView& view : editor.GetScenery())
        huts += view.kuid == editortest::kHut ? 1 : 0;
    return huts;
}

bool HasObject(EditorGameModule& editor, uint32_t id)
{
    bool there = false;
    EXPECT_TRUE(editor.GetSession().Run(
        [&] { there = Objects::Find(editor.GetSession().GetWorld())->GetList().GetItem(id) != nullptr; }));
    return there;
}

LayerEntry* RowOf(ILayerList& list, const std::string& name)
{
    for (LayerEntry* row : list.rows)
        if (name == row->name.TextOrEmpty())
            return row;
    return nullptr;
}

void Click(IElement* button)
{
    ASSERT_NE(button, nullptr);
    button->OnChildEvent(button, 1);
}

// The main menu's N makes a new route: the editor opens on one flat section of
// grass with the new-route window for its name (typed, then accepted), a raise
// stroke edits it, and Ctrl+S saves it as a new route asset under that name,
// which opens again with the raised ground; after the save, I shows the
// route's properties, no longer the new-route window.
TEST_F(EditorGameModuleTest, TheMainMenusNMakesANewRouteNamedInItsWindowEditedAndSavedAsANewAsset)
{
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8300, 0)));
    Start(KUID::Null(), true);
    GameFrame menu;
    ASSERT_TRUE(owner->WaitForFrame(0, [](const GameFrame& f) { return HasLine(f, "$gamewindow_menu_keys"); }, menu));
    ASSERT_TRUE(world->PostKey('N', true, 0));
    GameFrame opened;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [](const GameFrame& f) { return HasPicture(f) && HasLine(f, "$gamewindow_editor_keys"); }, opened));
    const std::string name = "Cutting Creek";
    WorldCoordinate middle;
    float raised = NAN;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr) << w.GetLastFailure();
        EditorRouteSession& session = editor->GetSession();
        ASSERT_TRUE(session.Run([&] {
            W2WorldState& edited = *session.GetWorld();
            EXPECT_TRUE(edited.GetLoadSave()->GetRouteKUID().IsNull()) << "no route asset yet";
            ASSERT_NE(session.GetEditor(), nullptr);
            EXPECT_TRUE(session.GetEditor()->IsNewMap()) << "the editor is told its route is new";
            Ground* ground = GroundWorldMember::FindGround(edited);
            ASSERT_NE(ground, nullptr);
            EXPECT_EQ(ground->CountSections(), 1);
            EXPECT_EQ(TrackWorldMembers::GetLayerTable(edited)->CountLayers(1), 1) << "the route's layer";
        }));
        auto* window = dynamic_cast<DlgNewMapWindow*>(editor->GetRoutePropertiesWindow());
        ASSERT_NE(window, nullptr) << "the new route is named first";
        EXPECT_EQ(window->Find("THMB"), nullptr) << "the new-route layout";
    });
    // The name typed as the window's keys come (its box has the focus), then Enter.
    const auto type = [&](const std::string& text) {
        for (const char c : text) {
            const int32_t key = std::toupper(uint8_t(c));
            const uint32_t shift = std::isupper(uint8_t(c)) ? KeyboardMap::kShift : 0;
            ASSERT_TRUE(world->PostKey(key, true, shift));
            ASSERT_TRUE(world->PostChar(uint32_t(uint8_t(c))));
            ASSERT_TRUE(world->PostKey(key, false, shift));
        }
    };
    type(name);
    ASSERT_TRUE(world->PostKey(VK_RETURN, true, 0));
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        EditorRouteSession& session = editor->GetSession();
        EXPECT_EQ(editor->GetRoutePropertiesWindow(), nullptr) << "Enter accepted the name";
        ASSERT_TRUE(session.Run([&] {
            const RouteInfo* info = session.GetWorld()->GetLoadSave()->GetRouteInfo(false);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(std::string(info->name.Text()), name);
        }));

        // The new ground is the installation's grass, flat, and takes a stroke.
        ASSERT_TRUE(editor->PickGround(kWidth / 2.0f, kHeight / 2.0f, middle));
        const float before = HeightAt(*editor, middle);
        EXPECT_EQ(before, 0.0f);
        ASSERT_TRUE(session.Run([&] {
            KUID texture;
            int32_t rotation = 0, scale = 0;
            ASSERT_TRUE(GroundWorldMember::FindGround(*session.GetWorld())->PickTexture(middle, texture, rotation, scale));
            EXPECT_EQ(texture, EditorRouteSession::kNewRouteGround);
        }));
        editor->OnKey('R', true, 0);
        editor->OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor->OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
        raised = HeightAt(*editor, middle);
        ASSERT_GT(raised, before + 0.5f);

        editor->OnKey('S', true, KeyboardMap::kControl);
        auto* save = dynamic_cast<DlgSaveRouteWindow*>(editor->GetSaveWindow());
        ASSERT_NE(save, nullptr);
        auto* routeName = dynamic_cast<IEditBox*>(save->Find("LROU"));
        ASSERT_NE(routeName, nullptr);
        EXPECT_EQ(routeName->GetText(), name) << "saved under the name it was given";
        Click(save->Find("VW_L"));
        EXPECT_TRUE(save->IsWindowClosed());
        editor->Step(GameSessionWorld::kTickSeconds);
    });
    KUID saved = KUID::Null();
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        ASSERT_TRUE(editor.GetSession().Run([&] {
            saved = editor.GetSession().GetLastSavedRoute();
            EXPECT_EQ(editor.GetSession().GetWorld()->GetLoadSave()->GetRouteKUID(), saved);
        }));
        ASSERT_FALSE(saved.IsNull()) << editor.GetNotice();
    });
    // Saved, I shows the route's properties in the edit-mode window, the
    // name as it was (the I that opened it typed into nothing).
    type("I");
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* properties = dynamic_cast<DlgNewMapWindow*>(Editor(w)->GetRoutePropertiesWindow());
        ASSERT_NE(properties, nullptr);
        EXPECT_NE(properties->Find("THMB"), nullptr) << "the edit-mode layout, with the thumbnail";
        auto* box = dynamic_cast<IEditBox*>(properties->Find("NAME"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetText(), name);
        properties->Close();
    });
    EXPECT_EQ(saved.userId, 400);
    EXPECT_EQ(std::string(KOBGetAssetName(saved).View()), name);
    EditorRouteSession reopened;
    std::string error;
    ASSERT_TRUE(reopened.Open(saved, KUID::Null(), error)) << error;
    ASSERT_TRUE(reopened.Run([&] {
        Ground* ground = GroundWorldMember::FindGround(*reopened.GetWorld());
        EXPECT_EQ(ground->CountSections(), 1);
        EXPECT_EQ(ground->GetHeightAtZ(middle, NAN), raised);
        EXPECT_EQ(std::string(reopened.GetWorld()->GetLoadSave()->GetRouteInfo(false)->name.Text()), name);
    }));
}

// B chooses the area tool; a drag over the picture marks the area between
// the ground under its ends, which the replace dialog's custom area replaces
// in (and nowhere else), its area button choosing the same tool; a click
// clears the marked area, the dialog's button lets go and the custom area
// then replaces nothing.
TEST_F(EditorGameModuleTest, BMarksADraggedAreaWhereTheReplaceDialogsCustomAreaReplacesAndAClickClearsIt)
{
    Start(KUID::Null());
    NextPicture(0);
    // Corners below the tool tabs' window, so the presses are the ground's.
    const float x0 = kWidth / 2.0f - 80.0f, y0 = kHeight / 2.0f + 20.0f;
    const float x1 = kWidth / 2.0f + 80.0f, y1 = kHeight / 2.0f + 120.0f;
    WorldCoordinate a, b, middle, outside;
    // Pixels of the marks' colour in a picture.
    const auto marks = [](const GameFrame& f) {
        int32_t n = 0;
        for (size_t i = 0; i + 2 < f.picture.rgb.size(); i += 3)
            n += f.picture.rgb[i] == 0xFF && f.picture.rgb[i + 1] == 0xD2 && f.picture.rgb[i + 2] == 0x1E;
        return n;
    };
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        ASSERT_TRUE(editor.PickGround(x0, y0, a));
        ASSERT_TRUE(editor.PickGround(x1, y1, b));
        ASSERT_TRUE(editor.PickGround(kWidth / 2.0f, kHeight / 2.0f + 70.0f, middle));
        ASSERT_FALSE(editor.IsOverWindow(x0, y0));
        ASSERT_TRUE(editor.PickGround(kWidth / 2.0f, kHeight - 10.0f, outside));
        const auto texture = [&](const WorldCoordinate& at) {
            KUID kuid;
            int32_t rotation = 0, scale = 0;
            EXPECT_TRUE(session.Run([&] {
                EXPECT_TRUE(GroundWorldMember::FindGround(*session.GetWorld())->PickTexture(at, kuid, rotation, scale));
            }));
            return kuid;
        };
        ASSERT_EQ(texture(middle), editortest::kGrass);
        ASSERT_EQ(texture(outside), editortest::kGrass);

        editor.OnKey('B', true, 0);
        editor.OnPointer(x0, y0, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f + 70.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x1, y1, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x1, y1, 0);
        ASSERT_TRUE(session.Run([&] {
            Planner& planner = *session.GetEditor();
            EXPECT_EQ(planner.GetActiveToolID(-1), EditorToolIds::kAreaSelect);
            ASSERT_TRUE(planner.HasSelectedArea());
            const WorldBox& area = planner.GetSelectedArea();
            // The corners' own points may round either way across the box's edges.
            WorldBox inner = area;
            inner.Inflate(0.01f);
            for (WorldCoordinate at : {a, b, middle})
                EXPECT_TRUE(inner.ContainsXY(at));
            EXPECT_FALSE(area.ContainsXY(outside));
        }));
        // The picture's projection puts the corner's ground back under the press.
        float px = 0.0f, py = 0.0f;
        ASSERT_TRUE(editor.ProjectToPicture(a, px, py));
        EXPECT_NEAR(px, x0, 2.0f);
        EXPECT_NEAR(py, y0, 2.0f);
        presented = owner->Presented();
    });
    // The marked area's edges are drawn over the picture.
    GameFrame marked;
    ASSERT_TRUE(owner->WaitForFrame(presented, [&](const GameFrame& f) { return HasPicture(f) && marks(f) > 100; },
                                    marked))
        << "the marked area is drawn";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const auto texture = [&](const WorldCoordinate& at) {
            KUID kuid;
            int32_t rotation = 0, scale = 0;
            EXPECT_TRUE(session.Run([&] {
                EXPECT_TRUE(GroundWorldMember::FindGround(*session.GetWorld())->PickTexture(at, kuid, rotation, scale));
            }));
            return kuid;
        };

        // The replace dialog's custom area: its button chooses the area tool,
        // and the gravel takes the grass's place inside the marked area alone.
        std::unique_ptr<DlgReplace> replace;
        ASSERT_TRUE(session.Run([&] {
            Planner& planner = *session.GetEditor();
            ASSERT_TRUE(planner.SelectTool(EditorToolIds::kTopologyTab, EditorToolIds::kRaiseGround));
            replace = std::make_unique<DlgReplace>(*session.GetReplaceServices());
            planner.SetAreaClearedWatcher([&replace] { replace->ReleaseAreaSelection(); });
            replace->SetSource(editortest::kGravel);
            replace->AddTarget(editortest::kGrass);
            replace->SelectArea(DlgReplace::kAreaCustom - 1);
            ASSERT_TRUE(replace->IsAreaToolShown());
            replace->OnChildEvent("SELA", 1);
            EXPECT_TRUE(replace->IsAreaToolPressed());
            EXPECT_EQ(planner.GetActiveToolID(-1), EditorToolIds::kAreaSelect);
            EXPECT_TRUE(planner.HasSelectedArea()) << "choosing the tool keeps the marked area";
            replace->Go();
        }));
        EXPECT_EQ(texture(middle), editortest::kGravel);
        EXPECT_EQ(texture(outside), editortest::kGrass);

        // A click clears the marked area; the dialog's button lets go.
        editor.OnPointer(x0, y0, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x0, y0, 0);
        ASSERT_TRUE(session.Run([&] {
            EXPECT_FALSE(session.GetEditor()->HasSelectedArea());
            EXPECT_FALSE(replace->IsAreaToolPressed());
            replace->ClearSource();
            replace->ClearTargets();
            replace->SetSource(editortest::kGrass);
            replace->AddTarget(editortest::kGravel);
            replace->SelectArea(DlgReplace::kAreaCustom - 1);
            replace->Go();
            session.GetEditor()->SetAreaClearedWatcher(nullptr);
            replace.reset();
        }));
        EXPECT_EQ(texture(middle), editortest::kGravel) << "no marked area: nothing replaced";
        presented = owner->Presented();
    });
    GameFrame cleared;
    ASSERT_TRUE(owner->WaitForFrame(presented, [&](const GameFrame& f) { return HasPicture(f) && marks(f) == 0; },
                                    cleared))
        << "the cleared area's marks are gone";
}

// Ctrl+E opens the replace window preloaded as the replace-texture command
// does (the paint tab's texture for the one under the pointer, in the section
// there); the marked area chosen in its list shows the area button, which
// chooses the area tool; a drag marks the area and Replace lays the gravel
// there alone, in one undo step; a click clearing the area lets the button go.
TEST_F(EditorGameModuleTest, CtrlEOpensTheReplaceWindowWhoseMarkedAreaReplacesTheTextureUnderThePointerThere)
{
    Start(KUID::Null());
    NextPicture(0);
    constexpr int32_t kWide = 1024, kTall = 768;
    ASSERT_TRUE(world->Post([](GameWorld& w) { w.SetScreenSize(kWide, kTall); }));
    GameFrame resized;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [](const GameFrame& f) { return f.picture.width == kWide && f.picture.height == kTall; }, resized));
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // Below and right of the windows, so the presses are the ground's.
        const float x0 = 600.0f, y0 = 450.0f, x1 = 900.0f, y1 = 650.0f;
        WorldCoordinate middle, outside;
        ASSERT_TRUE(editor.PickGround(750.0f, 550.0f, middle));
        ASSERT_TRUE(editor.PickGround(300.0f, 700.0f, outside));
        const auto texture = [&](const WorldCoordinate& at) {
            KUID kuid;
            int32_t rotation = 0, scale = 0;
            EXPECT_TRUE(session.Run([&] {
                EXPECT_TRUE(GroundWorldMember::FindGround(*session.GetWorld())->PickTexture(at, kuid, rotation, scale));
            }));
            return kuid;
        };
        ASSERT_EQ(texture(middle), editortest::kGrass);
        std::string gravel, grass;
        ASSERT_TRUE(session.Run([&] {
            session.GetEditor()->SetTabAsset(EditorToolIds::kPaintTab, editortest::kGravel);
            gravel = session.GetReplaceServices()->Describe(editortest::kGravel).name;
            grass = session.GetReplaceServices()->Describe(editortest::kGrass).name;
        }));
        ASSERT_FALSE(gravel.empty());
        editor.OnPointer(750.0f, 550.0f, 0);
        editor.OnKey('E', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgReplaceWindow*>(editor.GetReplaceWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->left, DlgReplaceWindow::kLeft);
        auto* source = dynamic_cast<ReplaceAssetList*>(window->Find("SRCE"));
        auto* targets = dynamic_cast<ReplaceAssetList*>(window->Find("TRGT"));
        ASSERT_TRUE(source && targets);
        ASSERT_EQ(source->RowCount(), 1);
        EXPECT_EQ(source->RowAt(0)->name.TextOrEmpty(), gravel);
        EXPECT_EQ(source->RowAt(0)->asset, editortest::kGravel);
        ASSERT_EQ(targets->RowCount(), 1);
        EXPECT_EQ(targets->RowAt(0)->name.TextOrEmpty(), grass);
        EXPECT_TRUE(window->Find("PRVT")->IsVisible()) << "a texture source shows its picture";
        EXPECT_EQ(window->Find("PRVT")->GetAssetImageKUID(), editortest::kGravel);
        EXPECT_FALSE(window->Find("PRVO")->IsVisible());
        auto* area = dynamic_cast<IDropList*>(window->Find("AREA"));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->GetSelectedValue(-1), 1) << "the section under the pointer";
        EXPECT_FALSE(window->Find("SELA")->IsVisible());
        EXPECT_TRUE(window->Find("_GO_")->IsEnabled());

        ASSERT_TRUE(area->SelectValue(2));
        window->OnChildEvent(area, UIEvent::kValueChanged);
        auto* select = dynamic_cast<IRadio*>(window->Find("SELA"));
        ASSERT_NE(select, nullptr);
        EXPECT_TRUE(select->IsVisible()) << "the marked area shows the area button";
        Click(select);
        EXPECT_TRUE(select->IsChecked());
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(session.GetEditor()->GetActiveToolID(-1), EditorToolIds::kAreaSelect);
        }));
        ASSERT_FALSE(editor.IsOverWindow(x0, y0));
        editor.OnPointer(x0, y0, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x1, y1, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x1, y1, 0);
        size_t steps = 0;
        const auto undoSteps = [&] {
            return session.GetEditor()->GetUndo().WorldStepCount() + session.GetEditor()->GetUndo().GroundStepCount();
        };
        ASSERT_TRUE(session.Run([&] { steps = undoSteps(); }));
        Click(window->Find("_GO_"));
        EXPECT_EQ(texture(middle), editortest::kGravel);
        EXPECT_EQ(texture(outside), editortest::kGrass) << "outside the marked area";
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(undoSteps(), steps + 1); }));
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_EQ(texture(middle), editortest::kGrass) << "undone in one step";

        // A click of the area tool clears the area; the button lets go.
        editor.OnPointer(x0, y0, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x0, y0, 0);
        ASSERT_TRUE(session.Run([&] { EXPECT_FALSE(session.GetEditor()->HasSelectedArea()); }));
        EXPECT_FALSE(select->IsChecked());
        window->Close();
    });
}

TEST_F(EditorGameModuleTest, ShiftLOpensTheLayerPanelWhoseHiddenLayerIsNeitherDrawnNorPickedUntilUndone)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        uint8_t yard = 0;
        const uint32_t hut = PlaceHutOnYard(editor, yard);
        const int32_t huts = HutsDrawn(editor);
        ASSERT_GE(huts, 1);

        editor.OnKey('L', true, KeyboardMap::kShift);
        auto* panel = dynamic_cast<LayerPanelWindow*>(editor.GetLayerPanelWindow());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(editor.GetAddLayerWindow(), nullptr) << "Shift+L is the panel, not a new layer";
        ILayerList* route = panel->GetRouteList();
        ILayerList* sessionList = panel->GetSessionList();
        ASSERT_TRUE(route && sessionList);
        // Both lists show the table's layers; the current one is selected.
        std::vector<std::string> names, expected;
        for (const LayerEntry* row : route->rows)
            names.push_back(row->name.TextOrEmpty());
        ASSERT_TRUE(session.Run([&] {
            const LayerTable& table = *session.GetEditor()->GetLayerTable();
            for (int i = 0; i < 64; ++i)
                if (table.HasLayer(uint8_t(i)))
                    expected.push_back(table.GetLayerName(uint8_t(i)));
            EXPECT_EQ(int32_t(sessionList->rows.size()), table.CountLayers(2));
        }));
        EXPECT_EQ(names, expected);
        uint8_t selected = 255;
        ASSERT_TRUE(route->GetSelectedLayerId(selected));
        EXPECT_EQ(selected, yard);

        // The visibility icon hides the yard: its hut leaves the picture and
        // the delete tool no longer finds it.
        LayerEntry* row = RowOf(*route, "Yard");
        ASSERT_NE(row, nullptr);
        row->flags |= LayerEntry::kHidden;
        route->OnChildEvent(route, UIEvent::kValueChanged);
        ASSERT_TRUE(session.Run([&] { EXPECT_FALSE(session.GetEditor()->GetLayerTable()->IsVisible(yard)); }));
        EXPECT_EQ(HutsDrawn(editor), huts - 1);
        editor.OnKey('X', true, 0);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
        EXPECT_TRUE(HasObject(editor, hut)) << "a hidden layer's object is not picked";

        // Undone, the panel shows it again and so does the picture.
        editor.OnKey('Z', true, KeyboardMap::kControl);
        row = RowOf(*route, "Yard");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->flags & LayerEntry::kHidden, 0) << "the panel read the table again";
        EXPECT_EQ(HutsDrawn(editor), huts);

        // The lock icon locks it: the table says so, and the tools pass the hut by.
        row->flags |= LayerEntry::kLocked;
        route->OnChildEvent(route, UIEvent::kValueChanged);
        ASSERT_TRUE(session.Run([&] { EXPECT_TRUE(session.GetEditor()->GetLayerTable()->IsLocked(yard)); }));
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
        EXPECT_TRUE(HasObject(editor, hut)) << "a locked layer's object stays";

        // Selecting another layer in the panel makes it current.
        ASSERT_FALSE(route->rows.empty());
        const uint8_t first = route->rows.front()->id;
        route->SelectLayer(first);
        ASSERT_TRUE(session.Run([&] { EXPECT_EQ(session.GetEditor()->GetActiveLayer(), first); }));
        // Its add button opens the new-layer window.
        EXPECT_EQ(editor.GetAddLayerWindow(), nullptr);
        Click(panel->Find("LADD"));
        EXPECT_NE(editor.GetAddLayerWindow(), nullptr);
    });
}

TEST_F(EditorGameModuleTest, TheLayerPanelsDeleteAsksFirstAndRemovesTheLayerWithItsObjectsUndoneByCtrlZ)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        uint8_t yard = 0;
        const uint32_t hut = PlaceHutOnYard(editor, yard);
        ASSERT_TRUE(editor.OpenLayerPanel());
        auto* panel = dynamic_cast<LayerPanelWindow*>(editor.GetLayerPanelWindow());
        ASSERT_NE(panel, nullptr);

        // Cancelled, nothing goes.
        Click(panel->Find("LDEL"));
        auto* question = dynamic_cast<DlgDeleteLayerWindow*>(panel->GetDeleteWindow());
        ASSERT_NE(question, nullptr);
        // The yard holds the hut: merge or delete, not a plain yes.
        for (const auto& [button, shown] : {std::pair{"MRGE", true}, {"DELT", true}, {"_YES", false}, {"CNCL", true}}) {
            IElement* element = question->Find(button);
            ASSERT_NE(element, nullptr) << button;
            EXPECT_EQ(element->IsVisible(), shown) << button;
        }
        Click(question->Find("CNCL"));
        EXPECT_TRUE(question->IsWindowClosed());
        EXPECT_EQ(panel->GetDeleteWindow(), nullptr);
        EXPECT_TRUE(HasObject(editor, hut));
        ASSERT_NE(RowOf(*panel->GetRouteList(), "Yard"), nullptr);

        // Deleted, the layer and its hut go and the panel no longer lists it.
        Click(panel->Find("LDEL"));
        question = dynamic_cast<DlgDeleteLayerWindow*>(panel->GetDeleteWindow());
        ASSERT_NE(question, nullptr);
        Click(question->Find("DELT"));
        EXPECT_EQ(panel->GetDeleteWindow(), nullptr);
        EXPECT_FALSE(HasObject(editor, hut));
        EXPECT_EQ(RowOf(*panel->GetRouteList(), "Yard"), nullptr);
        ASSERT_TRUE(session.Run([&] {
            uint8_t id = 0;
            EXPECT_FALSE(session.GetEditor()->GetLayerTable()->FindLayerByName("Yard", id));
            EXPECT_NE(session.GetEditor()->GetActiveLayer(), yard) << "the current layer left the deleted one";
        }));

        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_TRUE(HasObject(editor, hut)) << "undone";
        EXPECT_NE(RowOf(*panel->GetRouteList(), "Yard"), nullptr);
    });
}

// The delete question's merge: at the next step a prompt of the other layers
// opens; the chosen one takes the yard's hut and the yard goes, in one undo
// step that Ctrl+Z takes back.
TEST_F(EditorGameModuleTest, TheDeleteQuestionsMergeMovesTheLayersObjectsToTheChosenLayer)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        uint8_t yard = 0;
        const uint32_t hut = PlaceHutOnYard(editor, yard);
        const auto hutLayer = [&] {
            int32_t layer = -1;
            EXPECT_TRUE(session.Run([&] {
                if (auto* o = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(hut)))
                    layer = o->GetLayer();
            }));
            return layer;
        };
        ASSERT_EQ(hutLayer(), yard);
        std::string first;
        ASSERT_TRUE(session.Run([&] { first = session.GetEditor()->GetLayerTable()->GetLayerName(0); }));
        ASSERT_NE(yard, 0);
        ASSERT_TRUE(editor.OpenLayerPanel());
        auto* panel = dynamic_cast<LayerPanelWindow*>(editor.GetLayerPanelWindow());
        ASSERT_NE(panel, nullptr);
        Click(panel->Find("LDEL"));
        auto* question = dynamic_cast<DlgDeleteLayerWindow*>(panel->GetDeleteWindow());
        ASSERT_NE(question, nullptr);
        Click(question->Find("MRGE"));
        editor.Step(0.0f);
        auto* prompt = dynamic_cast<DlgPropEditWindow*>(editor.GetMergeLayerPrompt());
        ASSERT_NE(prompt, nullptr) << "the prompt for the layer that takes the contents";
        prompt->GetPrompt().SetListText(first);
        Click(prompt->GetOverlay(0));
        EXPECT_EQ(editor.GetMergeLayerPrompt(), nullptr);
        EXPECT_TRUE(HasObject(editor, hut));
        EXPECT_EQ(hutLayer(), 0) << "the hut is on the chosen layer";
        EXPECT_EQ(RowOf(*panel->GetRouteList(), "Yard"), nullptr) << "the yard went";

        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_NE(RowOf(*panel->GetRouteList(), "Yard"), nullptr) << "undone";
        EXPECT_EQ(hutLayer(), yard);
    });
}

TEST_F(EditorGameModuleTest, TheLayerPanelMovesALayerWithItsObjectsAndRefusesAMoveTheTableWouldNot)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        uint8_t yard = 0;
        const uint32_t hut = PlaceHutOnYard(editor, yard);
        ASSERT_GT(yard, 0) << "the sample route has a layer before the yard";
        ASSERT_TRUE(editor.OpenLayerPanel());
        auto* panel = dynamic_cast<LayerPanelWindow*>(editor.GetLayerPanelWindow());
        ASSERT_NE(panel, nullptr);
        // What a drop at the route list's top asks of the panel (the list
        // reads its owner again after a move).
        ASSERT_TRUE(panel->ValidateMove(yard, 0));
        ASSERT_TRUE(panel->MoveLayer(yard, 0));
        panel->Refresh();
        EXPECT_EQ(panel->GetRouteList()->rows.front()->name.TextOrEmpty(), std::string("Yard"));
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(session.GetEditor()->GetLayerTable()->GetLayerName(0), "Yard");
            EXPECT_EQ(session.GetEditor()->GetActiveLayer(), 0);
            auto* object = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(hut));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetLayer(), 0) << "the hut moved with its layer";
        }));
        // Beyond the route's packed layers there is no place to move to.
        EXPECT_FALSE(panel->ValidateMove(0, 63));
        EXPECT_EQ(session.GetMessages().back(), "$grps_layers_move_error");
        editor.OnKey('Z', true, KeyboardMap::kControl);
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(session.GetEditor()->GetLayerTable()->GetLayerName(yard), "Yard") << "undone";
            auto* object = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(hut));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetLayer(), yard);
        }));
        EXPECT_EQ(panel->GetRouteList()->rows.back()->name.TextOrEmpty(), std::string("Yard"));
    });
}

// The weight of a ground texture at the vertex nearest the point. Edited world's thread.
float TextureWeightAt(Ground& ground, const WorldCoordinate& at, const KUID& texture)
{
    GroundVertexAccessorRef v = ground.GetVertexAccessorAt(at);
    float weight = 0.0f;
    for (int l = 0; v && l < v->GetLayerCount(); ++l)
        if (v->GetLayerTexture(l) == texture)
            weight += v->GetLayerWeight(l);
    return weight;
}

// In the open search panel: only assets named with the text, then Enter in
// the keywords box (the current tab, having no asset, takes the first result).
void SearchByName(EditedWorldSearchPanelWindow& window, const std::string& name)
{
    DlgSearchPanel& panel = window.GetPanel();
    while (!panel.Filter().rows.empty())
        panel.RemoveFilterRow(0);
    panel.AddFilterRow();
    constexpr int32_t kAssetName = 19;
    panel.OnFilterTypeChanged(0, kAssetName);
    panel.OnFilterValueChanged(0, name);
    IElement* keywords = window.Find("KEYW");
    ASSERT_NE(keywords, nullptr);
    keywords->OnChildEvent(keywords, IEditBox::kEnter);
}

TEST_F(EditorGameModuleTest, AnAssetChosenInTheSearchPanelIsPlacedByOAndPaintedByTUnderThePointerAndUndone)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        Planner* planner = session.GetEditor();
        size_t objects = 0;
        ASSERT_TRUE(session.Run([&] { objects = Objects::Find(session.GetWorld())->GetList().CountItems(); }));

        editor.OnKey('O', true, 0);
        editor.OnKey('A', true, 0);
        auto* search = dynamic_cast<EditedWorldSearchPanelWindow*>(editor.GetSearchWindow());
        ASSERT_NE(search, nullptr);
        SearchByName(*search, "Platelayers");
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(planner->GetMode(), EditorToolIds::kObjectsTab);
            EXPECT_EQ(planner->GetActiveToolID(-1), EditorToolIds::kObjectAdd);
            EXPECT_EQ(session.GetSearchPanelServices()->GetCurrentTabAsset(), editortest::kHut);
        }));
        // A click on the panel is the panel's: nothing is placed under it.
        const float panelX = (search->left + search->right) / 2.0f, panelY = (search->top + search->bottom) / 2.0f;
        ASSERT_TRUE(editor.IsOverWindow(panelX, panelY));
        editor.OnPointer(panelX, panelY, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(panelX, panelY, 0);
        ASSERT_TRUE(session.Run(
            [&] { EXPECT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objects) << "nothing placed"; }));
        // A click on the ground beside the panel places the hut there; Ctrl+Z takes it away.
        const float x = kWidth * 0.75f, y = kHeight / 2.0f;
        ASSERT_FALSE(editor.IsOverWindow(x, y));
        WorldCoordinate middle;
        ASSERT_TRUE(editor.PickGround(x, y, middle));
        editor.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x, y, 0);
        ASSERT_TRUE(session.Run([&] {
            ASSERT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objects + 1);
            const uint32_t placed =
                dynamic_cast<ObjectAddTool*>(session.GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd))
                    ->GetLastPlaced();
            auto* hut = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(placed));
            ASSERT_NE(hut, nullptr);
            EXPECT_EQ(hut->GetAssetKUID(), editortest::kHut);
            const WorldCoordinate::Vector off = hut->GetPosition().Difference(middle);
            EXPECT_LT(std::hypot(off.x, off.y), 1.0f) << "placed under the pointer";
        }));
        editor.OnKey('Z', true, KeyboardMap::kControl);
        ASSERT_TRUE(session.Run(
            [&] { EXPECT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objects) << "undone"; }));

        // T with gravel chosen paints it under the pointer; Ctrl+Z takes it off.
        editor.OnKey('T', true, 0);
        SearchByName(*search, "Gravel");
        Ground* ground = nullptr;
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(planner->GetActiveToolID(-1), EditorToolIds::kPaintDraw);
            EXPECT_EQ(session.GetSearchPanelServices()->GetCurrentTabAsset(), editortest::kGravel);
            ground = GroundWorldMember::FindGround(*session.GetWorld());
            ASSERT_NE(ground, nullptr);
            EXPECT_FLOAT_EQ(TextureWeightAt(*ground, middle, editortest::kGravel), 0.0f);
        }));
        editor.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x, y, 0);
        // The brush falls off from its centre; the nearest vertex is painted well.
        ASSERT_TRUE(session.Run([&] { EXPECT_GT(TextureWeightAt(*ground, middle, editortest::kGravel), 0.25f); }));
        editor.OnKey('Z', true, KeyboardMap::kControl);
        ASSERT_TRUE(session.Run([&] { EXPECT_FLOAT_EQ(TextureWeightAt(*ground, middle, editortest::kGravel), 0.0f); }));

        // A closes the panel again.
        editor.OnKey('A', true, 0);
        EXPECT_EQ(editor.GetSearchWindow(), nullptr);
    });
}

// The A that opens the panel arrives as a typed "a" too: the keywords box
// leaves that one out and takes what is typed after it.
TEST_F(EditorGameModuleTest, TheKeyThatOpensTheSearchPanelTypesNoKeyword)
{
    Start(KUID::Null());
    NextPicture(0);
    ASSERT_TRUE(world->PostKey('A', true, 0));
    ASSERT_TRUE(world->PostChar('a'));
    ASSERT_TRUE(world->PostKey('A', false, 0));
    for (const char c : std::string("ab"))
        ASSERT_TRUE(world->PostChar(uint32_t(c)));
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* search = dynamic_cast<EditedWorldSearchPanelWindow*>(Editor(w)->GetSearchWindow());
        ASSERT_NE(search, nullptr);
        auto* keywords = dynamic_cast<IEditBox*>(search->Find("KEYW"));
        ASSERT_NE(keywords, nullptr);
        EXPECT_EQ(keywords->GetText(), "ab");
    });
}

// Escape in the search panel's search mode runs the editor's search toggle
// ("com_menu_search_panel") through the session's named commands: the panel
// closes, as the toggle's key closes it; a name the editor does not offer is
// only logged.
TEST_F(EditorGameModuleTest, EscapeInTheSearchPanelRunsTheEditorsSearchToggleWhichClosesIt)
{
    Start(KUID::Null());
    NextPicture(0);
    ASSERT_TRUE(world->PostKey('A', true, 0));
    ASSERT_TRUE(world->PostKey('A', false, 0));
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* search = dynamic_cast<EditedWorldSearchPanelWindow*>(Editor(w)->GetSearchWindow());
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(search->GetPanel().IsSearchMode());
    });
    ASSERT_TRUE(world->PostKey(27, true, 0));
    ASSERT_TRUE(world->PostKey(27, false, 0));
    bool closed = false;
    for (int frame = 0; frame < 20 && !closed; ++frame) {
        NextPicture(owner->Presented());
        OnWorld(*world, [&](GameSessionWorld& w) { closed = Editor(w)->GetSearchWindow() == nullptr; });
    }
    EXPECT_TRUE(closed) << "the search toggle did not close the panel";
    // Offered by the editor, by name; another name is not run.
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EXPECT_EQ(EditorGameModule::EditorCommandNames(), std::vector<std::string>{DlgSearchPanel::kSearchCommand});
        ASSERT_TRUE(editor.GetSession().Run([&] {
            editor.GetSession().GetSearchPanelServices()->RunEditorCommand("com_no_such_command");
        }));
        const std::vector<std::string> kept = editor.GetSession().GetMessages();
        EXPECT_EQ(std::count(kept.begin(), kept.end(),
                             std::string("EditorRouteSession::RunEditorCommand> not offered: com_no_such_command")),
                  1);
        EXPECT_EQ(editor.GetSearchWindow(), nullptr);
        // The toggle run by name opens the panel again at the next step.
        ASSERT_TRUE(editor.GetSession().Run([&] {
            editor.GetSession().GetSearchPanelServices()->RunEditorCommand(DlgSearchPanel::kSearchCommand);
        }));
    });
    bool opened = false;
    for (int frame = 0; frame < 20 && !opened; ++frame) {
        NextPicture(owner->Presented());
        OnWorld(*world, [&](GameSessionWorld& w) { opened = Editor(w)->GetSearchWindow() != nullptr; });
    }
    EXPECT_TRUE(opened);
}

// The panel's messages are message boxes in the game window: a name a saved
// filter has asks before it is replaced, and Yes replaces it and closes the
// name prompt.
TEST_F(EditorGameModuleTest, TheSearchPanelAsksInAMessageBoxBeforeASavedFilterIsReplaced)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('A', true, 0);
        auto* search = dynamic_cast<EditedWorldSearchPanelWindow*>(editor.GetSearchWindow());
        ASSERT_NE(search, nullptr);
        DlgSearchPanel& panel = search->GetPanel();
        SearchByName(*search, "Platelayers");
        const auto saveAs = [&](const std::string& name) {
            Click(search->Find("SAVF"));
            auto* prompt = dynamic_cast<DlgPropEditWindow*>(search->GetSavePrompt());
            ASSERT_NE(prompt, nullptr);
            auto* box = dynamic_cast<IEditBox*>(prompt->Find("EDIT"));
            ASSERT_NE(box, nullptr);
            box->SetText(name, false);
            box->OnChildEvent(box, IEditBox::kTextChanged);
            Click(prompt->GetOverlay(0));
        };
        const auto messageBox = [&]() -> DlgMsgBoxWindow* {
            for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
                if (auto* box = dynamic_cast<DlgMsgBoxWindow*>(c); box && !box->IsWindowClosed())
                    return box;
            return nullptr;
        };
        saveAs("Huts");
        ASSERT_TRUE(panel.Store().HasSaved("Huts"));
        EXPECT_EQ(messageBox(), nullptr);
        EXPECT_EQ(search->GetSavePrompt(), nullptr);

        saveAs("Huts");
        DlgMsgBoxWindow* question = messageBox();
        ASSERT_NE(question, nullptr) << "asked before the saved filter is replaced";
        EXPECT_NE(search->GetSavePrompt(), nullptr) << "the prompt stays while the question is open";
        Click(question->Find("BTN0"));
        EXPECT_EQ(messageBox(), nullptr);
        EXPECT_TRUE(panel.Store().HasSaved("Huts"));
        EXPECT_FALSE(panel.IsSavePromptOpen());
        EXPECT_EQ(search->GetSavePrompt(), nullptr) << "replaced: the prompt closed";
    });
}

// Ctrl+D asks before it deletes missing assets: No keeps the track of a
// missing asset, Yes deletes it.
TEST_F(EditorGameModuleTest, CtrlDAsksAndThenDeletesTheTrackOfAMissingAsset)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        uint32_t lost = kWorldNoId;
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 10.0f, 10.0f, 0.0f, true));
            const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 10.0f, 70.0f, 0.0f, true));
            lost = cel.Connect(a, b);
            ASSERT_NE(lost, kWorldNoId);
            cel.GetTrackStretch(lost)->SetTrackAsset(KUID(-7, 424242, 127));
        }));
        const auto messageBox = [&]() -> DlgMsgBoxWindow* {
            for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
                if (auto* box = dynamic_cast<DlgMsgBoxWindow*>(c); box && !box->IsWindowClosed())
                    return box;
            return nullptr;
        };
        const auto there = [&] {
            bool found = false;
            EXPECT_TRUE(session.Run([&] {
                found = TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackStretch(lost) != nullptr;
            }));
            return found;
        };
        for (const char* answer : {"BTN1", "BTN0"}) {
            editor.OnKey('D', true, KeyboardMap::kControl);
            DlgMsgBoxWindow* question = messageBox();
            ASSERT_NE(question, nullptr) << answer;
            EXPECT_TRUE(there()) << "asked first";
            Click(question->Find(answer));
            EXPECT_EQ(messageBox(), nullptr);
            EXPECT_EQ(there(), std::string(answer) == "BTN1") << answer;
        }
    });
}

TEST_F(EditorGameModuleTest, HLaysTheRaisedGroundUnderTheNearestTrackToItsHeightInOneUndoStep)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        Planner& planner = *session.GetEditor();
        // The middle of the route's first stretch, the ground there raised 3 m.
        WorldCoordinate middle;
        float track = NAN, laid = NAN, raised = NAN;
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            TrackStretch* stretch = nullptr;
            for (uint32_t id = 0; !stretch && id < cel.GetTrackStretchIdLimit(); ++id)
                stretch = cel.GetTrackStretch(id);
            ASSERT_NE(stretch, nullptr);
            middle = stretch->PointAtDistanceFromStart(stretch->GetLength() / 2.0f);
            middle.NormaliseIfNeeded();
            track = middle.z;
            // A plain stretch's ends follow raised ground; one of fixed height
            // keeps its height, and the ground rises over it.
            stretch->SetFixedHeight();
            ASSERT_TRUE(planner.SelectTool(EditorToolIds::kTopologyTab, EditorToolIds::kRaiseGround));
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(planner.PressTool(middle));
                planner.ReleaseTool();
            }
        }));
        raised = HeightAt(editor, middle);
        ASSERT_GT(raised, track + 1.0f) << "the ground stands above the track";

        editor.OnKey('H', true, 0);
        ASSERT_TRUE(session.Run([&] {
            ASSERT_EQ(planner.GetActiveToolID(-1), EditorToolIds::kTrackFlatten);
            ASSERT_TRUE(planner.PressTool(middle));
            planner.ReleaseTool();
            auto* tool = dynamic_cast<TrackFlattenTool*>(session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackFlatten));
            ASSERT_NE(tool, nullptr);
            EXPECT_GT(tool->GetLastSamples(), 0);
        }));
        laid = HeightAt(editor, middle);
        EXPECT_NEAR(laid, track, 0.3f) << "laid to the fixed track's height";
        // One Ctrl+Z takes the whole flatten back.
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_NEAR(HeightAt(editor, middle), raised, 1e-3f);
    });
}

// The ground H lays under the track carries the objects on it: a hut placed
// on the raised ground beside the track stands on the laid ground after.
TEST_F(EditorGameModuleTest, AHutBesideTheTrackStandsOnTheGroundHLays)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        Planner& planner = *session.GetEditor();
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            TrackStretch* stretch = nullptr;
            for (uint32_t id = 0; !stretch && id < cel.GetTrackStretchIdLimit(); ++id)
                stretch = cel.GetTrackStretch(id);
            ASSERT_NE(stretch, nullptr);
            WorldCoordinate middle = stretch->PointAtDistanceFromStart(stretch->GetLength() / 2.0f);
            middle.NormaliseIfNeeded();
            ASSERT_TRUE(planner.SelectTool(EditorToolIds::kTopologyTab, EditorToolIds::kRaiseGround));
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(planner.PressTool(middle));
                planner.ReleaseTool();
            }
            WorldCoordinate beside = middle;
            beside.TranslateXYZ(0.5f, 0.5f, 0.0f);
            beside.NormaliseIfNeeded();
            Ground& ground = *GroundWorldMember::FindGround(*session.GetWorld());
            beside.z = ground.GetHeightAt(beside);
            ASSERT_TRUE(planner.SelectTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd));
            planner.SetTabAsset(EditorToolIds::kObjectsTab, editortest::kHut);
            ASSERT_TRUE(planner.PressTool(beside));
            planner.ReleaseTool();
            const uint32_t placed =
                dynamic_cast<ObjectAddTool*>(session.GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectAdd))
                    ->GetLastPlaced();
            auto* hut = dynamic_cast<MapKindBase*>(Objects::Find(session.GetWorld())->GetList().GetItem(placed));
            ASSERT_NE(hut, nullptr);
            const float before = hut->GetPosition().z;

            ASSERT_TRUE(planner.SelectTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackFlatten));
            ASSERT_TRUE(planner.PressTool(middle));
            planner.ReleaseTool();
            const float laid = ground.GetHeightAt(hut->GetPosition());
            EXPECT_LT(laid, before - 1.0f) << "the ground under the hut was laid lower";
            EXPECT_NEAR(hut->GetPosition().z, laid + hut->GetHeightOffset(), 1e-3f);
        }));
    });
}

TEST_F(EditorGameModuleTest, AnEditOfTheLockedRouteAsksToUnlockItInAWindowWhoseAnswerDecides)
{
    DlgUnlockRoute::ResetSuppressed();
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        Planner& planner = *session.GetEditor();
        WorldCoordinate middle;
        ASSERT_TRUE(editor.PickGround(kWidth / 2.0f, kHeight / 2.0f, middle));
        const float before = HeightAt(editor, middle);
        const auto raise = [&] {
            editor.OnKey('R', true, 0);
            editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
            editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
            editor.Step(0.0f);
        };
        struct Case
        {
            const char* what;
            int32_t user; // the KUID generator's user: the sample route's author is -1
            const char* button;
            bool unlockOffered, lockedAfter;
        };
        const Case cases[] = {
            {"another author's route: cancelled", 400, "CNCL", false, true},
            {"another author's route: unlock is greyed", 400, "UNLK", false, true},
            {"the user's own route: unlocked", -1, "UNLK", true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(KUIDGenerator::SetBase(KUID(c.user, 8500, 0)));
            ASSERT_TRUE(session.Run([&] { planner.SetRouteLocked(true); }));
            raise();
            EXPECT_FLOAT_EQ(HeightAt(editor, middle), before) << "the locked route's ground stays";
            auto* window = dynamic_cast<DlgUnlockRouteWindow*>(editor.GetUnlockWindow());
            ASSERT_NE(window, nullptr);
            auto* unlock = dynamic_cast<IButton*>(window->Find("UNLK"));
            ASSERT_NE(unlock, nullptr);
            EXPECT_EQ(unlock->IsEnabled(), c.unlockOffered);
            Click(window->Find(c.button));
            EXPECT_EQ(window->IsWindowClosed(), c.unlockOffered || std::string(c.button) == "CNCL");
            if (!window->IsWindowClosed())
                window->Close();
            EXPECT_EQ(editor.GetUnlockWindow(), nullptr);
            bool locked = false;
            ASSERT_TRUE(session.Run([&] { locked = planner.GetLayerTable()->IsKindLocked(1); }));
            EXPECT_EQ(locked, c.lockedAfter);
        }
        // Unlocked, the same stroke raises the ground.
        raise();
        EXPECT_GT(HeightAt(editor, middle), before + 0.5f);
        EXPECT_EQ(editor.GetUnlockWindow(), nullptr);
    });
}

TEST_F(EditorGameModuleTest, IOpensTheRoutesPropertiesWhoseTypedNameIsKeptByAcceptAndPutBackByClose)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const auto routeName = [&] {
            std::string name;
            EXPECT_TRUE(session.Run([&] {
                const RouteInfo* info = session.GetWorld()->GetLoadSave()->GetRouteInfo(false);
                name = info && info->name.Text() ? info->name.Text() : "";
            }));
            return name;
        };
        const auto modified = [&] {
            bool on = false;
            EXPECT_TRUE(session.Run([&] { on = session.GetWorld()->GetUndoHistory()->IsRouteModified(); }));
            return on;
        };
        const std::string original = routeName();
        ASSERT_FALSE(modified());
        struct Case
        {
            const char* what;
            const char* button;
            const char* typed;
            bool kept;
        };
        const Case cases[] = {
            {"closed: put back", "VW_R", "Harbour Branch", false},
            {"accepted: kept", "VW_L", "Valley Line", true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string before = routeName();
            editor.OnKey('I', true, 0);
            auto* window = dynamic_cast<DlgNewMapWindow*>(editor.GetRoutePropertiesWindow());
            ASSERT_NE(window, nullptr);
            auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->GetText(), before) << "the box shows the route's name";
            name->SetText(c.typed, false);
            window->OnChildEvent(name, IEditBox::kTextChanged);
            EXPECT_EQ(routeName(), c.typed) << "the name reaches the route as it is typed";
            Click(window->Find(c.button));
            EXPECT_TRUE(window->IsWindowClosed());
            EXPECT_EQ(editor.GetRoutePropertiesWindow(), nullptr);
            EXPECT_EQ(routeName(), c.kept ? std::string(c.typed) : before);
            EXPECT_EQ(modified(), c.kept);
        }
        EXPECT_NE(routeName(), original);
    });
}

// The origin window shows the route's origin as degrees, minutes and
// hemispheres; what is typed and clicked reaches the world only on accept,
// which marks the route modified. 180 degrees of longitude clears its
// minutes, and a route without a region resets to 0 N 0 E at 0 m.
TEST_F(EditorGameModuleTest, TheOriginWindowShowsTheRoutesOriginAndWritesWhatWasTypedOnlyOnAccept)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        struct Origin
        {
            double latitude = 0.0, longitude = 0.0;
            float altitude = 0.0f;
            bool modified = false;
        };
        const auto origin = [&] {
            Origin o;
            EXPECT_TRUE(session.Run([&] {
                const GlobalCoordinates& g = GroundWorldMember::Find(*session.GetWorld())->WorldOrigin();
                o = Origin{g.Latitude(), g.Longitude(), g.Altitude(),
                           session.GetWorld()->GetUndoHistory()->IsRouteModified()};
            }));
            return o;
        };
        ASSERT_TRUE(session.Run([&] {
            GlobalCoordinates& g = GroundWorldMember::Find(*session.GetWorld())->WorldOrigin();
            g.SetLatitude(33, 30.0f, false);
            g.SetLongitude(151, 15.0f, true);
            const float up[3] = {0.0f, 0.0f, 42.0f - g.Altitude()};
            g.Offset(up, g.Latitude());
        }));
        ASSERT_FALSE(origin().modified);
        DlgOriginWindow* window = nullptr;
        const auto open = [&] {
            ASSERT_TRUE(editor.OpenOrigin());
            window = dynamic_cast<DlgOriginWindow*>(editor.GetOriginWindow());
            ASSERT_NE(window, nullptr);
        };
        // The boxes' texts and the checked radios, in the layout's order.
        const auto shown = [&] {
            std::string text;
            for (const char* id : {"LATD", "LATM", "LNGD", "LNGM", "ALTD"}) {
                auto* box = dynamic_cast<IEditBox*>(window->Find(id));
                text += (box ? box->GetText() : std::string("?")) + " ";
            }
            for (const char* id : {"NRTH", "SOTH", "EAST", "WEST"}) {
                auto* radio = dynamic_cast<IRadio*>(window->Find(id));
                if (radio && radio->IsChecked())
                    text += id;
            }
            return text;
        };
        const auto type = [&](const char* id, const char* text) {
            auto* box = dynamic_cast<IEditBox*>(window->Find(id));
            ASSERT_NE(box, nullptr) << id;
            box->SetText(text, false);
            window->OnChildEvent(box, IEditBox::kTextChanged);
        };

        open();
        EXPECT_EQ(shown(), "33 30.000 151 15.000 42.000 SOTHEAST");
        type("LATD", "45");
        type("LATM", "15");
        Click(window->Find("NRTH"));
        type("LNGD", "179");
        EXPECT_EQ(shown(), "45 15.000 179 15.000 42.000 NRTHEAST") << "179 degrees keep their minutes";
        type("LNGD", "180");
        EXPECT_EQ(shown(), "45 15.000 180 0.000 42.000 NRTHEAST") << "180 degrees clear them";
        Click(window->Find("WEST"));
        type("ALTD", "120");
        Click(window->Find("VW_R"));
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetOriginWindow(), nullptr);
        Origin after = origin();
        EXPECT_DOUBLE_EQ(after.latitude, -33.5) << "close writes nothing";
        EXPECT_DOUBLE_EQ(after.longitude, 151.25);
        EXPECT_FLOAT_EQ(after.altitude, 42.0f);
        EXPECT_FALSE(after.modified);

        open();
        EXPECT_EQ(shown(), "33 30.000 151 15.000 42.000 SOTHEAST") << "the edits went with the closed window";
        type("LATD", "45");
        type("LATM", "15");
        Click(window->Find("NRTH"));
        type("LNGD", "180");
        Click(window->Find("WEST"));
        type("ALTD", "120");
        Click(window->Find("VW_L"));
        EXPECT_TRUE(window->IsWindowClosed());
        after = origin();
        EXPECT_DOUBLE_EQ(after.latitude, 45.25);
        EXPECT_DOUBLE_EQ(after.longitude, -180.0);
        EXPECT_FLOAT_EQ(after.altitude, 120.0f);
        EXPECT_TRUE(after.modified);

        open();
        EXPECT_EQ(shown(), "45 15.000 180 0.000 120.000 NRTHWEST");
        Click(window->Find("RSET"));
        EXPECT_EQ(shown(), "0 0.000 0 0.000 0.000 NRTHEAST") << "no region: the reset's zeros";
        Click(window->Find("VW_R"));
        after = origin();
        EXPECT_DOUBLE_EQ(after.latitude, 45.25);
        EXPECT_FLOAT_EQ(after.altitude, 120.0f);
    });
}

// Ctrl+W opens the edit world window on its time panel; its controls change
// the edited world's environment at once (date, day cycle, snow line, wind),
// mark the session changed, and turn road traffic off through the route's
// "holdcarz" tag. The colour reset asks in a message box whose Yes resets the
// environment, and the origin button opens the origin window.
// An environment asset and a water asset of the user's own, installed once.
const KUID kTestEnvironment{400, 9911, 0}, kTestWater{400, 9912, 0};
bool EnvironmentAssetsInstalled()
{
    static const bool installed = [] {
        vosktest::TempFolder folder("vosk-editworld");
        const struct
        {
            const char* name;
            const char* config;
        } assets[] = {
            {"sky", "kuid <kuid2:400:9911:0>\nkind \"environment\"\nusername \"Grey Sky\"\nholvar-build 3.5\n"},
            {"pond", "kuid <kuid2:400:9912:0>\nkind \"water2\"\nusername \"Pond Water\"\nholvar-build 3.5\n"},
        };
        bool all = true;
        for (const auto& asset : assets) {
            const std::string path = folder.Path() + "/" + asset.name;
            std::filesystem::create_directories(path);
            std::ofstream(path + "/config.txt") << asset.config;
            all = all && !vosktest::InstallFixtureFolder(path).IsNull();
        }
        return all;
    }();
    return installed;
}

// The colour toggles choose the editor's colour tools, with which a press on
// the clock's rim adds a keyframe sampled from the day cycle (the move tool
// taking over), a drag moves it past its neighbour (the keyframes in order
// again, the moved one still picked), and a press on a marker deletes that
// keyframe (the delete tool letting go). Each edit is the route's.
TEST_F(EditorGameModuleTest, TheEditWorldWindowsColourToolsAddMoveAndDeleteTheDayCyclesKeyframesOnTheClock)
{
    InstallWorldEnvironment();
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        editor.OnKey('W', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        auto* clock = dynamic_cast<IClock*>(window->Find("TIME"));
        ASSERT_NE(clock, nullptr);
        struct Day
        {
            std::vector<std::array<float, EnvironmentKeyframe::kValues>> keyframes;
            std::vector<float> times;
            int32_t mode = 0, tool = 0;
            bool routeModified = false;
        };
        const auto day = [&] {
            Day d;
            EXPECT_TRUE(session.Run([&] {
                const FXEnvironmental* fx = FindWorldEnvironment(*session.GetWorld());
                ASSERT_NE(fx, nullptr);
                for (int32_t i = 0; i < fx->keyframeCount; ++i) {
                    std::array<float, EnvironmentKeyframe::kValues> values{};
                    std::copy(fx->keyframes[i].v, fx->keyframes[i].v + EnvironmentKeyframe::kValues, values.begin());
                    d.keyframes.push_back(values);
                    d.times.push_back(values[EnvironmentKeyframe::kTime]);
                }
                d.mode = session.GetEditor()->GetMode();
                d.tool = session.GetEditor()->GetActiveToolID(EditorToolIds::kColourTab);
                d.routeModified = session.GetWorld()->GetUndoHistory()->IsRouteModified();
            }));
            return d;
        };
        const auto sampled = [&](float time) {
            EnvironmentKeyframe k;
            EXPECT_TRUE(session.Run([&] { FindWorldEnvironment(*session.GetWorld())->EvaluateKeyframes(time, k); }));
            return k;
        };
        const auto pressed = [&] {
            std::string ids;
            for (const char* id : {"CL_A", "CL_M", "CL_D"})
                if (auto* radio = dynamic_cast<IRadio*>(window->Find(id)); radio && radio->IsChecked())
                    ids += id;
            return ids;
        };
        const float cx = (clock->left + clock->right) / 2.0f, cy = (clock->top + clock->bottom) / 2.0f;
        const auto rim = [&](float time) {
            return UIPoint{cx - 60.0f * std::sin(time * 6.28f), cy + 60.0f * std::cos(time * 6.28f)};
        };
        const auto indexOf = [](const std::vector<float>& times, float time) {
            for (size_t i = 0; i < times.size(); ++i)
                if (std::abs(times[i] - time) < 1e-3f)
                    return int32_t(i);
            return -1;
        };
        const Day before = day();
        ASSERT_GE(before.times.size(), 4u);
        ASSERT_TRUE(std::is_sorted(before.times.begin(), before.times.end()));
        ASSERT_FALSE(before.routeModified);
        // The widest gap between neighbours, to add into, and the next one, to move into.
        size_t gap = 0;
        for (size_t i = 0; i + 2 < before.times.size(); ++i)
            if (before.times[i + 1] - before.times[i] > before.times[gap + 1] - before.times[gap])
                gap = i;
        const float added = (before.times[gap] + before.times[gap + 1]) / 2.0f;
        const float movedTo = (before.times[gap + 1] + before.times[gap + 2]) / 2.0f;

        // A keyframe picked enables the toggles; the add toggle chooses the add tool.
        clock->OnMouseButton(0, rim(before.times[0]), UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim(before.times[0]), 0);
        ASSERT_EQ(clock->GetSelectedKeyframe(), 0);
        ASSERT_TRUE(window->Find("CL_A")->IsEnabled());
        window->Find("CL_A")->ActivatePrimary();
        EXPECT_EQ(day().mode, EditorToolIds::kColourTab);
        EXPECT_EQ(day().tool, EditorToolIds::kKeyframeAdd);
        EXPECT_EQ(pressed(), "CL_A");

        // A press on the rim between two markers adds one there, with the day's
        // colours at that time (the clock's reading of the point's direction).
        const UIPoint press = rim(added);
        float pointed = std::atan2(cx - press.x, press.y - cy) / 6.28f;
        pointed += pointed < 0.0f ? 1.0f : 0.0f;
        const EnvironmentKeyframe expected = sampled(pointed);
        clock->OnMouseButton(0, rim(added), UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim(added), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        const Day withAdded = day();
        ASSERT_EQ(withAdded.times.size(), before.times.size() + 1);
        EXPECT_TRUE(std::is_sorted(withAdded.times.begin(), withAdded.times.end()));
        const int32_t at = indexOf(withAdded.times, added);
        ASSERT_EQ(at, int32_t(gap) + 1);
        EXPECT_EQ(clock->GetSelectedKeyframe(), at);
        EXPECT_NEAR(withAdded.times[size_t(at)], pointed, 1e-5f);
        for (int32_t v = 1; v < EnvironmentKeyframe::kValues; ++v)
            EXPECT_NEAR(withAdded.keyframes[size_t(at)][size_t(v)], expected.v[v], 1e-5f) << "value " << v;
        EXPECT_TRUE(withAdded.routeModified);
        EXPECT_EQ(withAdded.tool, EditorToolIds::kKeyframeMove) << "the move tool takes over";
        EXPECT_EQ(pressed(), "CL_M");

        // Dragged on past its neighbour, it is still the picked one, in its new place.
        clock->OnMouseButton(0, rim(movedTo), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        clock->OnMouseButton(0, rim(movedTo), UIMouse::kLeftWasDown);
        window->OnChildEvent(clock, 1);
        const Day withMoved = day();
        ASSERT_EQ(withMoved.times.size(), withAdded.times.size());
        EXPECT_TRUE(std::is_sorted(withMoved.times.begin(), withMoved.times.end()));
        EXPECT_EQ(indexOf(withMoved.times, added), -1);
        const int32_t movedAt = indexOf(withMoved.times, movedTo);
        ASSERT_EQ(movedAt, int32_t(gap) + 2);
        EXPECT_EQ(clock->GetSelectedKeyframe(), movedAt);
        EXPECT_EQ(withMoved.keyframes[size_t(movedAt)][EnvironmentKeyframe::kSun],
                  withAdded.keyframes[size_t(at)][EnvironmentKeyframe::kSun])
            << "the moved keyframe keeps its colours";

        // The delete tool: a press on its marker deletes it, and the tool lets go.
        window->Find("CL_D")->ActivatePrimary();
        EXPECT_EQ(day().tool, EditorToolIds::kKeyframeDelete);
        EXPECT_EQ(pressed(), "CL_D");
        clock->OnMouseButton(0, rim(movedTo), UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim(movedTo), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        clock->OnMouseButton(0, rim(movedTo), UIMouse::kLeftWasDown);
        const Day after = day();
        EXPECT_EQ(after.times, before.times) << "the day as it was before the add";
        EXPECT_EQ(clock->GetSelectedKeyframe(), -1);
        EXPECT_EQ(after.tool, EditorToolIds::kNoColourTool);
        EXPECT_EQ(pressed(), "");
        EXPECT_FALSE(window->Find("CL_D")->IsEnabled());
        Click(window->Find("VW_R"));
    });
}

// The clock draws the day's colour keyframes as markers on its rim from the
// installed clock skin, the picked one in the selected marker's white.
TEST_F(EditorGameModuleTest, TheEditWorldWindowsClockDrawsTheKeyframesMarkersThePickedOneWhite)
{
    static const bool installed =
        !vosktest::InstallFixtureFolder(VOSK_SOURCE_DIR "/data/skins/clock").IsNull();
    ASSERT_TRUE(installed);
    // The program's resolver for the clock's skin alone: the other skins' textures
    // would stay cached with this test's texture handles for the tests after it.
    IElement::SetAssetImageResolver([](IElement& element, const KUID& kuid) {
        if (kuid == KUID(-1, 990105, 127))
            ElementAssetImages::Resolve(element, kuid);
    });
    struct Unset
    {
        ~Unset() { IElement::SetAssetImageResolver(nullptr); }
    } unset;
    InstallWorldEnvironment();
    Start(KUID::Null());
    NextPicture(0);
    std::vector<UIPoint> markers;
    int32_t presented = 0;
    IClock* clock = nullptr;
    const auto markerAt = [&](float time) {
        const float cx = (clock->left + clock->right) / 2.0f, cy = (clock->top + clock->bottom) / 2.0f;
        return clock->ToScreen(UIPoint{cx - 60.0f * std::sin(time * 6.28f), cy + 60.0f * std::cos(time * 6.28f)});
    };
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('W', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        clock = dynamic_cast<IClock*>(window->Find("TIME"));
        ASSERT_NE(clock, nullptr);
        ASSERT_TRUE(editor.GetSession().Run([&] {
            const FXEnvironmental* fx = FindWorldEnvironment(*editor.GetSession().GetWorld());
            ASSERT_NE(fx, nullptr);
            for (int32_t i = 0; i < fx->keyframeCount; ++i)
                markers.push_back(markerAt(fx->keyframes[i].v[EnvironmentKeyframe::kTime]));
        }));
        presented = owner->Presented();
    });
    ASSERT_GE(markers.size(), 2u);
    // A marker's middle texel, as drawn.
    const auto colourAt = [](const drive::DrivePicture& p, UIPoint at) {
        const size_t i = (size_t(int32_t(at.y)) * size_t(p.width) + size_t(int32_t(at.x))) * 3;
        return std::array<int, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
    };
    const auto near = [](const std::array<int, 3>& c, int r, int g, int b) {
        return std::abs(c[0] - r) <= 24 && std::abs(c[1] - g) <= 24 && std::abs(c[2] - b) <= 24;
    };
    const drive::DrivePicture shown = NextPicture(presented).picture;
    for (size_t i = 0; i < markers.size(); ++i)
        EXPECT_TRUE(near(colourAt(shown, markers[i]), 226, 178, 64)) << "marker " << i;
    OnWorld(*world, [&](GameSessionWorld& w) {
        const float cx = (clock->left + clock->right) / 2.0f, cy = (clock->top + clock->bottom) / 2.0f;
        const std::vector<float> times = [&] {
            std::vector<float> t;
            EXPECT_TRUE(Editor(w)->GetSession().Run([&] {
                const FXEnvironmental* fx = FindWorldEnvironment(*Editor(w)->GetSession().GetWorld());
                t.push_back(fx->keyframes[1].v[EnvironmentKeyframe::kTime]);
            }));
            return t;
        }();
        const UIPoint rim{cx - 60.0f * std::sin(times[0] * 6.28f), cy + 60.0f * std::cos(times[0] * 6.28f)};
        clock->OnMouseButton(0, rim, UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim, 0);
        ASSERT_EQ(clock->GetSelectedKeyframe(), 1);
        presented = owner->Presented();
        Editor(w)->OnKey('H', true, 0);
    });
    const drive::DrivePicture picked = NextPicture(presented).picture;
    EXPECT_TRUE(near(colourAt(picked, markers[1]), 255, 255, 255)) << "the picked keyframe's marker";
    EXPECT_TRUE(near(colourAt(picked, markers[0]), 226, 178, 64)) << "another's";
}

// Behind its panels the edit world window draws its frame from the installed
// standard dialog textures: the atlas strip's dark edge, its lighter rim and
// its fill, nine-slice into the frame's rectangle of the layer; the pixels
// just outside it are the picture's as it was before the window opened.
TEST_F(EditorGameModuleTest, TheEditWorldWindowDrawsItsFrameFromTheStandardDialogTexturesBehindItsPanels)
{
    static const bool installed =
        !vosktest::InstallFixtureFolder(VOSK_SOURCE_DIR "/data/skins/dialog-textures").IsNull();
    ASSERT_TRUE(installed);
    // The program's resolver for these textures alone (as the clock's test does).
    IElement::SetAssetImageResolver([](IElement& element, const KUID& kuid) {
        if (kuid == IElement::kStandardDialogTextures)
            ElementAssetImages::Resolve(element, kuid);
    });
    struct Unset
    {
        ~Unset() { IElement::SetAssetImageResolver(nullptr); }
    } unset;
    InstallWorldEnvironment();
    Start(KUID::Null());
    const drive::DrivePicture before = NextPicture(0).picture;
    const UIClipRect frame = DlgEditWorldWindow::kFrameRect;
    // Layer points: the middle row's ends, inside and just outside, and the
    // middle column's top and bottom; the location panel has nothing there.
    const int32_t midX = (frame.x0 + frame.x1) / 2, midY = 300;
    struct Probe
    {
        int32_t x, y;
        int kind; // 0 edge, 1 rim, 2 fill, 3 outside
    };
    const Probe probes[] = {{frame.x0, midY, 0},     {frame.x0 + 1, midY, 1},    {frame.x0 + 2, midY, 2},
                            {midX, midY, 2},         {frame.x1 - 1, midY, 0},    {frame.x1 - 2, midY, 1},
                            {midX, frame.y0, 0},     {midX, frame.y1 - 1, 0},    {midX, frame.y1 - 2, 1},
                            {frame.x0 - 1, midY, 3}, {frame.x1, midY, 3},        {midX, frame.y1, 3}};
    std::vector<UIPoint> at;
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('W', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        Click(window->Find("TABL"));
        ASSERT_TRUE(window->Find("GRPL")->IsVisible());
        for (const Probe& p : probes)
            at.push_back(window->GetLayer().ToScreen(UIPoint{float(p.x) + 0.5f, float(p.y) + 0.5f}));
        presented = owner->Presented();
    });
    ASSERT_EQ(at.size(), std::size(probes));
    const drive::DrivePicture shown = NextPicture(presented).picture;
    const auto colourAt = [](const drive::DrivePicture& p, UIPoint point) {
        const size_t i = (size_t(int32_t(point.y)) * size_t(p.width) + size_t(int32_t(point.x))) * 3;
        return std::array<int, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
    };
    // The strip's colours as the installation's skin paints them.
    const std::array<int, 3> kinds[3] = {{28, 32, 40}, {58, 74, 86}, {24, 36, 46}};
    for (size_t i = 0; i < at.size(); ++i) {
        const Probe& p = probes[i];
        SCOPED_TRACE(testing::Message() << "layer point " << p.x << "," << p.y);
        const std::array<int, 3> got = colourAt(shown, at[i]);
        if (p.kind < 3) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[size_t(c)], kinds[p.kind][size_t(c)], 2);
        } else {
            const std::array<int, 3> was = colourAt(before, at[i]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[size_t(c)], was[size_t(c)], 6) << "outside the frame";
        }
    }
}

// With no keyframe chosen the colour panels' water swatch is still picked
// (while the route may be edited): the component sliders are bound to the
// ground's water colour and stay so through the window's draws and its other
// changes, until the clock's next event or a panel change lets the pick go.
TEST_F(EditorGameModuleTest, TheEditWorldWindowsWaterSwatchIsEditedWithoutAKeyframe)
{
    ASSERT_TRUE(EnvironmentAssetsInstalled());
    InstallWorldEnvironment();
    Start(KUID::Null());
    NextPicture(0);
    DlgEditWorldWindow* window = nullptr;
    IColors* panel = nullptr;
    IScrollBar* red = nullptr;
    int32_t presented = 0;
    const auto waterColour = [&](EditorRouteSession& session) {
        std::pair<std::array<float, 4>, bool> shown{};
        EXPECT_TRUE(session.Run([&] {
            float colour[4];
            GroundWorldMember::FindGround(*session.GetWorld())->GetWaterColour(colour);
            std::copy(colour, colour + 4, shown.first.begin());
            shown.second = session.GetWorld()->GetUndoHistory()->IsRouteModified();
        }));
        return shown;
    };
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('W', true, KeyboardMap::kControl);
        window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        auto* clock = dynamic_cast<IClock*>(window->Find("TIME"));
        panel = dynamic_cast<IColors*>(window->Find("ESKY"));
        red = dynamic_cast<IScrollBar*>(window->Find("FRED"));
        ASSERT_TRUE(clock && panel && red);
        ASSERT_EQ(clock->GetSelectedKeyframe(), -1);
        EXPECT_FALSE(red->IsEnabled());
        // The second panel's water swatch pressed.
        const UIPoint inPanel{panel->left + 130.0f, panel->top + 78.0f};
        panel->OnMouseButton(0, inPanel, UIMouse::kLeftDown);
        panel->OnMouseButton(0, inPanel, 0);
        panel->OnPointerUp(0);
        ASSERT_EQ(panel->GetEditItem(), IColors::kWater);
        EXPECT_TRUE(red->IsEnabled());
        presented = owner->Presented();
    });
    NextPicture(presented); // both panels drawn
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        EXPECT_EQ(panel->GetEditItem(), IColors::kWater) << "kept through the draw";
        ASSERT_TRUE(red->IsEnabled());
        ASSERT_TRUE(session.Run([&] { session.GetWorld()->GetUndoHistory()->SetRouteModified(false); }));
        const std::array<float, 4> waterBefore = waterColour(session).first;
        red->SetValue(0.8f, true);
        const std::pair<std::array<float, 4>, bool> after = waterColour(session);
        EXPECT_FLOAT_EQ(after.first[0], 0.8f);
        EXPECT_FLOAT_EQ(after.first[2], waterBefore[2]);
        EXPECT_TRUE(after.second) << "the route is modified";
        // The day cycle run and stopped: the pick stays.
        auto* cycle = dynamic_cast<IRadio*>(window->Find("DIUR"));
        ASSERT_NE(cycle, nullptr);
        for (int i = 0; i < 2; ++i) {
            cycle->SetChecked(!cycle->IsChecked());
            window->OnChildEvent(cycle, IRadio::kCheckedChanged);
        }
        EXPECT_EQ(panel->GetEditItem(), IColors::kWater) << "kept through the window's other changes";
        EXPECT_TRUE(red->IsEnabled());
        red->SetValue(0.3f, true);
        EXPECT_FLOAT_EQ(waterColour(session).first[0], 0.3f);
        // The clock's event refreshes the colour controls: the pick goes.
        window->OnChildEvent(window->Find("TIME"), 1);
        EXPECT_EQ(panel->GetEditItem(), IColors::kNone);
        EXPECT_FALSE(red->IsEnabled());
        Click(window->Find("VW_R"));
    });
}

TEST_F(EditorGameModuleTest, CtrlWOpensTheEditWorldWindowWhoseControlsChangeTheWorldsEnvironmentAtOnce)
{
    ASSERT_TRUE(EnvironmentAssetsInstalled());
    InstallWorldEnvironment();
    roadTraffic.emplace();
    Start(KUID::Null());
    NextPicture(0);
    struct Environment
    {
        int64_t date = 0;
        float rate = 0.0f, snow = 0.0f, wind = 0.0f;
        KUID asset;
        bool sessionChanged = false, hold = false;
        float rain = 0.0f;
    };
    const auto environment = [](EditorRouteSession& session) {
        Environment e;
        EXPECT_TRUE(session.Run([&] {
            const FXEnvironmental* fx = FindWorldEnvironment(*session.GetWorld());
            ASSERT_NE(fx, nullptr);
            e = Environment{fx->date, fx->timeRate, fx->snowLineHeight, fx->windStrength, fx->environment,
                            session.GetWorld()->GetLoadSave()->IsSessionChanged(), false};
            const RouteInfo* info = session.GetWorld()->GetLoadSave()->GetRouteInfo(false);
            e.hold = info && info->config.HasTag(TagContainer::MakeTagName("holdcarz"));
            e.rain = fx->rain.position;
        }));
        return e;
    };
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        ASSERT_TRUE(session.Run([&] {
            FXEnvironmental* fx = FindWorldEnvironment(*session.GetWorld());
            ASSERT_NE(fx, nullptr);
            fx->ResetToDefaults();
            fx->snowLineHeight = 1250.0f;
            fx->timeRate = 0.0f;
            fx->environment = KUID(523, 777, 0);
            session.GetWorld()->GetLoadSave()->SetSessionChanged(false);
        }));
        editor.OnKey('W', true, KeyboardMap::kControl);
        ASSERT_NE(dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow()), nullptr);
    });
    // The window is drawn with the next frame.
    NextPicture(owner->Presented());
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        auto* window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        const auto shownPanel = [&] {
            std::string shown;
            for (const char* id : {"GRPT", "GRPL", "GRPE"})
                if (IElement* pane = window->Find(id); pane && pane->IsVisible())
                    shown += id;
            return shown;
        };
        EXPECT_EQ(shownPanel(), "GRPT");
        ASSERT_NE(window->Find("FRED"), nullptr);
        EXPECT_FALSE(window->Find("FRED")->IsEnabled()) << "no keyframe chosen: no colour editing";
        EXPECT_TRUE(window->Find("RDIU")->IsEnabled());

        // A keyframe picked on the clock's rim enables the colour and fog
        // controls, whose edits reach that keyframe of the environment.
        auto* clock = dynamic_cast<IClock*>(window->Find("TIME"));
        ASSERT_NE(clock, nullptr);
        const auto keyframe = [&](int32_t index) {
            std::array<float, EnvironmentKeyframe::kValues> values{};
            EXPECT_TRUE(session.Run([&] {
                const FXEnvironmental* fx = FindWorldEnvironment(*session.GetWorld());
                std::copy(fx->keyframes[index].v, fx->keyframes[index].v + EnvironmentKeyframe::kValues,
                          values.begin());
            }));
            return values;
        };
        const int32_t picked = 2;
        const std::array<float, EnvironmentKeyframe::kValues> original = keyframe(picked);
        const std::array<float, EnvironmentKeyframe::kValues> neighbour = keyframe(picked + 1);
        const float cx = (clock->left + clock->right) / 2.0f, cy = (clock->top + clock->bottom) / 2.0f;
        const float turn = original[EnvironmentKeyframe::kTime] * 6.28f;
        const UIPoint rim{cx - 60.0f * std::sin(turn), cy + 60.0f * std::cos(turn)};
        // The fog slider's captions, drawn at full opacity only while a keyframe is picked.
        const auto captionAlphas = [&] {
            std::vector<float> alphas;
            for (const char* id : {"FGDL", "FGDN", "FGDT"}) {
                auto* label = dynamic_cast<IStatic*>(window->Find(id));
                alphas.push_back(label ? label->GetTextColour()[3] : -1.0f);
            }
            return alphas;
        };
        EXPECT_EQ(captionAlphas(), std::vector<float>(3, 0.4f));
        clock->OnMouseButton(0, rim, UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim, 0);
        ASSERT_EQ(clock->GetSelectedKeyframe(), picked);
        EXPECT_EQ(captionAlphas(), std::vector<float>(3, 1.0f));
        EXPECT_TRUE(window->Find("FOGD")->IsEnabled());
        auto* fog = dynamic_cast<IScrollBar*>(window->Find("FOGD"));
        ASSERT_NE(fog, nullptr);
        EXPECT_FLOAT_EQ(fog->GetValue(), original[EnvironmentKeyframe::kFogDensity]) << "the keyframe's own fog";
        fog->SetValue(0.7f, true);
        EXPECT_FLOAT_EQ(keyframe(picked)[EnvironmentKeyframe::kFogDensity], 0.7f);
        // The sky's bottom stop (the fog colour) picked, its red set.
        auto* sky = dynamic_cast<IColors*>(window->Find("COLS"));
        ASSERT_NE(sky, nullptr);
        sky->SelectDefault();
        auto* red = dynamic_cast<IScrollBar*>(window->Find("FRED"));
        ASSERT_NE(red, nullptr);
        EXPECT_TRUE(red->IsEnabled());
        red->SetValue(0.25f, true);
        const std::array<float, EnvironmentKeyframe::kValues> edited = keyframe(picked);
        EXPECT_FLOAT_EQ(edited[EnvironmentKeyframe::kFog], 0.25f);
        EXPECT_FLOAT_EQ(edited[EnvironmentKeyframe::kTime], original[EnvironmentKeyframe::kTime]);
        EXPECT_EQ(keyframe(picked + 1), neighbour) << "the other keyframes stay";
        // The water swatch picked: its red is the ground's water colour's,
        // which the route keeps, and the keyframe stays as it was.
        const auto waterColour = [&] {
            std::pair<std::array<float, 4>, bool> shown{};
            EXPECT_TRUE(session.Run([&] {
                float colour[4];
                GroundWorldMember::FindGround(*session.GetWorld())->GetWaterColour(colour);
                std::copy(colour, colour + 4, shown.first.begin());
                shown.second = session.GetWorld()->GetUndoHistory()->IsRouteModified();
            }));
            return shown;
        };
        ASSERT_TRUE(session.Run([&] { session.GetWorld()->GetUndoHistory()->SetRouteModified(false); }));
        const std::array<float, 4> waterBefore = waterColour().first;
        const UIPoint inSky{sky->left + 130.0f, sky->top + 78.0f};
        ASSERT_EQ(IColors::ItemAt(UIPoint{130.0f, 78.0f}), IColors::kWater);
        sky->OnMouseButton(0, inSky, UIMouse::kLeftDown);
        sky->OnMouseButton(0, inSky, 0);
        sky->OnPointerUp(0);
        ASSERT_EQ(sky->GetEditItem(), IColors::kWater);
        window->OnChildEvent(sky, 1);
        red->SetValue(0.9f, true);
        const std::pair<std::array<float, 4>, bool> waterAfter = waterColour();
        EXPECT_FLOAT_EQ(waterAfter.first[0], 0.9f);
        EXPECT_FLOAT_EQ(waterAfter.first[1], waterBefore[1]);
        EXPECT_TRUE(waterAfter.second) << "the route is modified";
        EXPECT_EQ(keyframe(picked), edited) << "the keyframe stays";
        sky->SelectDefault();
        ASSERT_TRUE(session.Run([&] { session.GetWorld()->GetUndoHistory()->SetRouteModified(false); }));
        // The clock's hand away from the rim lets the keyframe go: the controls are off again.
        const UIPoint hand{cx, cy + 20.0f};
        clock->OnMouseButton(0, hand, UIMouse::kLeftDown);
        clock->OnMouseButton(0, hand, UIMouse::kLeftDown);
        clock->OnMouseButton(0, hand, 0);
        window->OnChildEvent(clock, 1);
        EXPECT_EQ(clock->GetSelectedKeyframe(), -1);
        EXPECT_FALSE(window->Find("FOGD")->IsEnabled());
        EXPECT_FALSE(red->IsEnabled());
        EXPECT_EQ(captionAlphas(), std::vector<float>(3, 0.4f));

        // The date, at local midnight.
        auto* date = dynamic_cast<IDatePicker*>(window->Find("DATE"));
        ASSERT_NE(date, nullptr);
        date->SetDate(2024, 3, 15);
        window->OnChildEvent(date, IDatePicker::kCommitted);
        TTimeDate midnight;
        midnight.SetDate(2024, 3, 15);
        EXPECT_EQ(environment(session).date, midnight.DateToTime64());
        EXPECT_TRUE(environment(session).sessionChanged);

        // The day cycle runs and stops.
        auto* cycle = dynamic_cast<IRadio*>(window->Find("DIUR"));
        ASSERT_NE(cycle, nullptr);
        for (const float rate : {0.03f, 0.0f}) {
            cycle->SetChecked(!cycle->IsChecked());
            window->OnChildEvent(cycle, IRadio::kCheckedChanged);
            EXPECT_FLOAT_EQ(environment(session).rate, rate);
            EXPECT_EQ(cycle->IsChecked(), rate != 0.0f);
        }

        Click(window->Find("TABE"));
        EXPECT_EQ(shownPanel(), "GRPE");
        // The search buttons open the asset search panel.
        ASSERT_NE(window->Find("SKYF"), nullptr);
        EXPECT_TRUE(window->Find("SKYF")->IsVisible());
        EXPECT_EQ(editor.GetSearchWindow(), nullptr);
        Click(window->Find("WATF"));
        EXPECT_NE(editor.GetSearchWindow(), nullptr);
        Click(window->Find("SKYF"));
        EXPECT_NE(editor.GetSearchWindow(), nullptr) << "a second press leaves it open";
        // The lists offer the installed assets of their kinds, the other's not.
        auto* skies = dynamic_cast<IDropList*>(window->Find("ENVI"));
        auto* waters = dynamic_cast<IDropList*>(window->Find("WTER"));
        ASSERT_TRUE(skies && waters);
        EXPECT_TRUE(skies->SelectKUID(kTestEnvironment));
        EXPECT_FALSE(skies->SelectKUID(kTestWater));
        EXPECT_FALSE(waters->SelectKUID(kTestEnvironment));
        ASSERT_TRUE(skies->SelectKUID(kTestEnvironment));
        window->OnChildEvent(skies, UIEvent::kValueChanged);
        EXPECT_EQ(environment(session).asset, kTestEnvironment);
        // The water is the route's: the ground shows only the installation's
        // default water, so a choice of another leaves the ground, the list
        // and the route as they were.
        const auto water = [&] {
            std::pair<KUID, bool> shown;
            EXPECT_TRUE(session.Run([&] {
                shown = {GroundWorldMember::FindGround(*session.GetWorld())->ActiveWaterKUID(),
                         session.GetWorld()->GetUndoHistory()->IsRouteModified()};
            }));
            return shown;
        };
        const std::pair<KUID, bool> before = water();
        ASSERT_FALSE(before.second);
        ASSERT_TRUE(waters->SelectKUID(kTestWater));
        window->OnChildEvent(waters, UIEvent::kValueChanged);
        EXPECT_EQ(water(), before);
        EXPECT_FALSE(waters->GetSelectedKUID() == kTestWater);
        auto* snow = dynamic_cast<IEditBox*>(window->Find("SLHT"));
        ASSERT_NE(snow, nullptr);
        EXPECT_EQ(snow->GetText(), "1250.00");
        struct Typed
        {
            const char* text;
            float metres;
        };
        for (const Typed& t : {Typed{"150.5", 150.5f}, Typed{"", 0.0f}}) {
            SCOPED_TRACE(t.text);
            snow->SetText(t.text, false);
            window->OnChildEvent(snow, IEditBox::kTextChanged);
            EXPECT_FLOAT_EQ(environment(session).snow, t.metres);
        }
        auto* wind = dynamic_cast<IScrollBar*>(window->Find("WIND"));
        ASSERT_NE(wind, nullptr);
        ASSERT_TRUE(session.Run([&] { session.GetWorld()->GetLoadSave()->SetSessionChanged(false); }));
        wind->SetValue(0.8f, true);
        EXPECT_FLOAT_EQ(environment(session).wind, 0.8f);
        EXPECT_TRUE(environment(session).sessionChanged);
        // The rain slider sets the world's rain level, which the route's
        // environment keeps; it marks nothing modified.
        auto* rain = dynamic_cast<IScrollBar*>(window->Find("RAIN"));
        ASSERT_NE(rain, nullptr);
        EXPECT_TRUE(rain->IsEnabled());
        ASSERT_TRUE(session.Run([&] { session.GetWorld()->GetLoadSave()->SetSessionChanged(false); }));
        rain->SetValue(0.6f, true);
        EXPECT_FLOAT_EQ(environment(session).rain, 0.6f);
        EXPECT_FALSE(environment(session).sessionChanged);

        // Road traffic off: the cars leave the roads, the route holds them and
        // the caption says so; on again, they are back.
        const auto cars = [&] {
            size_t count = 0;
            EXPECT_TRUE(session.Run([&] {
                RoadTrafficManager* manager = AppRoadTrafficMember::Find(*session.GetWorld());
                ASSERT_NE(manager, nullptr);
                count = manager->Cars().size();
            }));
            return count;
        };
        ASSERT_GT(cars(), 0u);
        auto* traffic = dynamic_cast<IRadio*>(window->Find("CART"));
        ASSERT_NE(traffic, nullptr);
        EXPECT_TRUE(traffic->IsChecked());
        EXPECT_FALSE(environment(session).hold);
        auto* caption = dynamic_cast<IStatic*>(window->Find("CARD"));
        ASSERT_NE(caption, nullptr);
        struct Turned
        {
            bool on;
            const char* caption;
        };
        for (const Turned& t : {Turned{false, "$grps_world_traffic_disabled"}, Turned{true, "$grps_world_traffic_enabled"}}) {
            SCOPED_TRACE(t.caption);
            traffic->SetChecked(t.on);
            window->OnChildEvent(traffic, IRadio::kCheckedChanged);
            EXPECT_EQ(environment(session).hold, !t.on);
            EXPECT_EQ(cars() > 0, t.on);
            EXPECT_STREQ(caption->GetText().TextOrEmpty(), t.caption);
        }

        // The colour reset asks first: No keeps the environment, Yes resets it.
        const auto messageBox = [&]() -> DlgMsgBoxWindow* {
            for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
                if (auto* box = dynamic_cast<DlgMsgBoxWindow*>(c); box && !box->IsWindowClosed())
                    return box;
            return nullptr;
        };
        Click(window->Find("TABT"));
        for (const char* answer : {"BTN1", "BTN0"}) {
            SCOPED_TRACE(answer);
            Click(window->Find("RDIU"));
            editor.Step(0.0f);
            DlgMsgBoxWindow* question = messageBox();
            ASSERT_NE(question, nullptr);
            Click(question->Find(answer));
            EXPECT_EQ(messageBox(), nullptr);
            const bool reset = std::string(answer) == "BTN0";
            EXPECT_EQ(environment(session).asset, reset ? KUID(-1, 110014, 127) : kTestEnvironment);
            EXPECT_EQ(environment(session).date, reset ? 0 : midnight.DateToTime64());
        }
        // The clock shows the reset keyframes: the one edited above has its own fog again.
        clock->OnMouseButton(0, rim, UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim, 0);
        ASSERT_EQ(clock->GetSelectedKeyframe(), picked);
        EXPECT_FLOAT_EQ(fog->GetValue(), original[EnvironmentKeyframe::kFogDensity]);
        EXPECT_FLOAT_EQ(keyframe(picked)[EnvironmentKeyframe::kFogDensity], original[EnvironmentKeyframe::kFogDensity]);

        Click(window->Find("TABL"));
        EXPECT_EQ(shownPanel(), "GRPL");
        EXPECT_EQ(editor.GetOriginWindow(), nullptr);
        Click(window->Find("WOED"));
        editor.Step(0.0f);
        EXPECT_NE(dynamic_cast<DlgOriginWindow*>(editor.GetOriginWindow()), nullptr)
            << "the origin button opens the origin window";

        Click(window->Find("VW_R"));
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetEditWorldWindow(), nullptr);
    });
}

// The sample route's world-origin marker (the installed asset the world
// keeps as its origin object): the edit world window's go-to button brings
// the camera 10 m west of it, where the ground lies, looking at it from 30 m.
TEST_F(EditorGameModuleTest, TheEditWorldWindowsGoToOriginBringsTheCameraBesideTheRoutesOriginMarker)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        WorldCoordinate marker;
        KUID asset;
        ASSERT_TRUE(session.Run([&] {
            const int32_t id = W2ObjectFiles::Get().GetOriginObjectId(*session.GetWorld());
            ASSERT_GE(id, 0) << "the route has no world-origin object";
            Objects* objects = Objects::Find(session.GetWorld());
            ASSERT_NE(objects, nullptr);
            const auto* origin = dynamic_cast<const MapKindBase*>(objects->GetList().GetItem(uint32_t(id)));
            ASSERT_NE(origin, nullptr);
            marker = origin->GetPosition();
            asset = origin->GetAssetKUID();
        }));
        EXPECT_EQ(asset, KUID(44179, 60014, 0));
        // Where the generator put it: 620 m east, 30 m south of the southern straight.
        const float cell = WorldCoordinate::kCellSize;
        EXPECT_NEAR(float(marker.cellX) * cell + marker.x, 620.0f, 0.01f);
        EXPECT_NEAR(float(marker.cellY) * cell + marker.y, 100.0f, 0.01f);
        const WorldCoordinate::Vector before = editor.GetView().target.Difference(marker);
        ASSERT_GT(std::hypot(before.x, before.y), 50.0f) << "the camera starts away from the marker";

        editor.OnKey('W', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        Click(window->Find("TABL"));
        Click(window->Find("WOFD"));
        editor.Step(0.0f);
        const drive::DriveView view = editor.GetView();
        const WorldCoordinate::Vector off = view.target.Difference(marker);
        EXPECT_NEAR(off.x, -10.0f, 0.05f);
        EXPECT_NEAR(off.y, 0.0f, 0.05f);
        const WorldCoordinate::Vector eye = view.eye.Difference(view.target);
        EXPECT_NEAR(std::hypot(eye.x, eye.y, eye.z), 30.0f, 0.5f);
        Click(window->Find("VW_R"));
    });
}

// The location panel's place button chooses the world-origin tool: a click in
// the view puts the route's origin marker there (the same object, moved), and
// Ctrl+Z puts it back.
TEST_F(EditorGameModuleTest, TheEditWorldWindowsPlaceOriginButtonLetsAClickMoveTheRoutesOriginMarkerThere)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const auto marker = [&] {
            std::pair<int32_t, WorldCoordinate> found{-1, {}};
            EXPECT_TRUE(session.Run([&] {
                found.first = W2ObjectFiles::Get().GetOriginObjectId(*session.GetWorld());
                const auto* origin = dynamic_cast<const MapKindBase*>(
                    Objects::Find(session.GetWorld())->GetList().GetItem(uint32_t(found.first)));
                if (origin)
                    found.second = origin->GetPosition();
            }));
            return found;
        };
        const auto before = marker();
        ASSERT_GE(before.first, 0);
        editor.OnKey('W', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgEditWorldWindow*>(editor.GetEditWorldWindow());
        ASSERT_NE(window, nullptr);
        Click(window->Find("TABL"));
        Click(window->Find("WOAD"));
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(session.GetEditor()->GetMode(), EditorToolIds::kColourTab);
            EXPECT_EQ(session.GetEditor()->GetActiveToolID(-1), EditorToolIds::kWorldOriginAdd);
        }));
        // A point of the ground that no window covers.
        float x = -1.0f, y = -1.0f;
        WorldCoordinate ground;
        for (const auto& p : {std::pair{0.08f, 0.9f}, std::pair{0.92f, 0.9f}, std::pair{0.08f, 0.6f}})
            if (x < 0.0f && !editor.IsOverWindow(kWidth * p.first, kHeight * p.second) &&
                editor.PickGround(kWidth * p.first, kHeight * p.second, ground))
                x = kWidth * p.first, y = kHeight * p.second;
        ASSERT_GE(x, 0.0f) << "no ground clear of the windows";
        ASSERT_GT(std::hypot(ground.Difference(before.second).x, ground.Difference(before.second).y), 20.0f);
        editor.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x, y, 0);
        const auto moved = marker();
        EXPECT_EQ(moved.first, before.first) << "the same marker";
        const WorldCoordinate::Vector off = moved.second.Difference(ground);
        EXPECT_LT(std::hypot(off.x, off.y), 0.5f) << "the marker stands where the click was";
        editor.OnKey('Z', true, KeyboardMap::kControl);
        const WorldCoordinate::Vector back = marker().second.Difference(before.second);
        EXPECT_LT(std::hypot(back.x, back.y), 0.01f) << "undone";
        Click(window->Find("VW_R"));
    });
}

TEST_F(EditorGameModuleTest, TheToolTabsChooseATabsToolsByButtonAndFollowTheToolKeys)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        auto* tabs = dynamic_cast<EditorToolTabsWindow*>(editor.GetToolTabsWindow());
        ASSERT_NE(tabs, nullptr) << "the tabs open with the editor";
        const auto current = [&] {
            std::pair<int32_t, int32_t> at;
            EXPECT_TRUE(session.Run([&] {
                at = {session.GetEditor()->GetMode(), session.GetEditor()->GetActiveToolID(-1)};
            }));
            return at;
        };
        using namespace EditorToolIds;
        // Each tab chooses its first tool and shows its tools' buttons; each
        // tool button chooses its tool, which the window greys.
        for (const EditorToolTabsWindow::Tab& tab : EditorToolTabsWindow::Tabs()) {
            SCOPED_TRACE(tab.id);
            Click(tabs->Find(tab.id));
            EXPECT_EQ(current(), std::make_pair(tab.tab, tab.tools.front().id));
            EXPECT_EQ(tabs->GetShownTab(), tab.tab);
            EXPECT_FALSE(tabs->Find(tab.id)->IsEnabled()) << "the current tab is greyed";
            for (size_t i = 0; i < EditorToolTabsWindow::kToolButtons; ++i) {
                IElement* button = tabs->Find(("TO_" + std::to_string(i)).c_str());
                ASSERT_NE(button, nullptr);
                ASSERT_EQ(button->IsVisible(), i < tab.tools.size());
                if (i >= tab.tools.size())
                    continue;
                Click(button);
                EXPECT_EQ(current(), std::make_pair(tab.tab, tab.tools[i].id));
                EXPECT_FALSE(button->IsEnabled());
            }
        }
        // A tool key moves the tabs along; the layers tab opens the layer panel.
        editor.OnKey('W', true, 0);
        EXPECT_EQ(tabs->GetShownTab(), kTopologyTab);
        EXPECT_FALSE(tabs->Find("TO_3")->IsEnabled()) << "the water brush is the current tool";
        EXPECT_EQ(editor.GetLayerPanelWindow(), nullptr);
        Click(tabs->Find("M_LY"));
        EXPECT_NE(editor.GetLayerPanelWindow(), nullptr);
        editor.GetLayerPanelWindow()->Close();
    });
    // With the tabs focused the keys that reach the world stay the editor's.
    OnWorld(*world, [&](GameSessionWorld& w) {
        IElement* tabs = Editor(w)->GetToolTabsWindow();
        ASSERT_NE(tabs, nullptr);
        tabs->TakeFocus();
    });
    ASSERT_TRUE(world->PostKey('X', true, 0));
    OnWorld(*world, [&](GameSessionWorld& w) {
        EXPECT_TRUE(Editor(w)->GetSession().Run([&] {
            EXPECT_EQ(Editor(w)->GetSession().GetEditor()->GetActiveToolID(-1), EditorToolIds::kObjectDelete);
        }));
    });
}

// The camera and section tools are reached by their buttons on the trackside
// and topology tabs, and then act under the pointer: the camera stands over
// the clicked ground (Ctrl+Z takes it away), the section under the click goes.
TEST_F(EditorGameModuleTest, TheCameraAndSectionButtonsChooseTheirToolsWhichThenActUnderThePointer)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        using namespace EditorToolIds;
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        auto* tabs = dynamic_cast<EditorToolTabsWindow*>(editor.GetToolTabsWindow());
        ASSERT_NE(tabs, nullptr);
        const auto current = [&] {
            std::pair<int32_t, int32_t> at;
            EXPECT_TRUE(session.Run([&] {
                at = {session.GetEditor()->GetMode(), session.GetEditor()->GetActiveToolID(-1)};
            }));
            return at;
        };
        // The tab's button of the tool: "TO_" and its place among the tab's tools.
        const auto buttonOf = [&](int32_t tabId, int32_t tool) -> IElement* {
            for (const EditorToolTabsWindow::Tab& tab : EditorToolTabsWindow::Tabs())
                for (size_t i = 0; tab.tab == tabId && i < tab.tools.size(); ++i)
                    if (tab.tools[i].id == tool)
                        return tabs->Find(("TO_" + std::to_string(i)).c_str());
            return nullptr;
        };
        // Ground under the pointer, clear of the windows.
        float x = -1.0f, y = -1.0f;
        WorldCoordinate pressed;
        for (const auto& p : {std::pair{0.5f, 0.7f}, std::pair{0.3f, 0.8f}, std::pair{0.7f, 0.8f}})
            if (x < 0.0f && !editor.IsOverWindow(kWidth * p.first, kHeight * p.second) &&
                editor.PickGround(kWidth * p.first, kHeight * p.second, pressed))
                x = kWidth * p.first, y = kHeight * p.second;
        ASSERT_GE(x, 0.0f) << "no ground clear of the windows";
        pressed.Normalise();
        const auto cameras = [&] {
            std::vector<MOCamera*> placed;
            EXPECT_TRUE(session.Run([&] {
                Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                    if (auto* camera = dynamic_cast<MOCamera*>(item))
                        placed.push_back(camera);
                });
            }));
            return placed;
        };

        Click(tabs->Find("M_TS"));
        IElement* cameraButton = buttonOf(kTracksideTab, kCameraAdd);
        ASSERT_NE(cameraButton, nullptr) << "the trackside tab offers the camera tool";
        ASSERT_TRUE(cameraButton->IsVisible());
        Click(cameraButton);
        EXPECT_EQ(current(), std::make_pair(kTracksideTab, kCameraAdd));
        EXPECT_FALSE(cameraButton->IsEnabled()) << "the current tool is greyed";
        const std::vector<MOCamera*> before = cameras();
        editor.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x, y, 0);
        const std::vector<MOCamera*> after = cameras();
        ASSERT_EQ(after.size(), before.size() + 1) << "a camera stands where the click was";
        EXPECT_TRUE(session.Run([&] {
            MOCamera* placed = after.back();
            for (MOCamera* camera : after)
                if (std::find(before.begin(), before.end(), camera) == before.end())
                    placed = camera;
            EXPECT_TRUE(placed->HasFlagBit(MOCamera::kBitPlacedCamera));
            const WorldCoordinate::Vector off = placed->GetPosition().Difference(pressed);
            EXPECT_LT(std::hypot(off.x, off.y), 0.5f);
            EXPECT_NEAR(off.z, 5.0f, 0.5f) << "over the ground";
        }));
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_EQ(cameras().size(), before.size()) << "undone";

        // A second section beside the pressed one, so it is not the ground's last.
        int32_t sections = 0;
        ASSERT_TRUE(session.Run([&] {
            session.GetEditor()->SetRouteLocked(false);
            Ground& ground = *GroundWorldMember::FindGround(*session.GetWorld());
            ASSERT_NE(ground.FindSection(pressed, true), nullptr);
            const WorldCoordinate beside(int16_t(pressed.cellX + 1), pressed.cellY, 300.0f, 300.0f, 0.0f, true);
            if (!ground.FindSection(beside, true)) {
                ASSERT_NE(ground.AddSection(PackedCellKey(beside.cellX, beside.cellY), GSECTION::kTagClassic), nullptr);
            }
            sections = ground.CountSections();
        }));
        Click(tabs->Find("M_TL"));
        IElement* sectionButton = buttonOf(kTopologyTab, kSectionDelete);
        ASSERT_NE(sectionButton, nullptr) << "the topology tab offers the section tool";
        ASSERT_TRUE(sectionButton->IsVisible());
        Click(sectionButton);
        EXPECT_EQ(current(), std::make_pair(kTopologyTab, kSectionDelete));
        EXPECT_FALSE(sectionButton->IsEnabled());
        editor.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x, y, 0);
        EXPECT_TRUE(session.Run([&] {
            Ground& ground = *GroundWorldMember::FindGround(*session.GetWorld());
            EXPECT_EQ(ground.FindSection(pressed, true), nullptr) << "the section under the click went";
            EXPECT_EQ(ground.CountSections(), sections - 1);
        }));
    });
}

// The tabs as the program's window shows them: at the screen's top right,
// each tab's label drawn inside its button, and a real click through the
// window system on a tab choosing it (the ground tool under it stays still).
TEST_F(EditorGameModuleTest, TheToolTabsDrawTheirLabelsInsideTheirWindowAndTakeARealClick)
{
    Start(KUID::Null());
    NextPicture(0);
    constexpr int32_t kWide = 1024, kTall = 768;
    ASSERT_TRUE(world->Post([](GameWorld& w) { w.SetScreenSize(kWide, kTall); }));
    GameFrame frame;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [](const GameFrame& f) { return f.picture.width == kWide && f.picture.height == kTall; }, frame));
    struct Box
    {
        int32_t x0, y0, x1, y1;
    };
    Box window{};
    std::vector<std::pair<std::string, Box>> tabs;
    OnWorld(*world, [&](GameSessionWorld& w) {
        DialogRect* rect = Editor(w)->GetToolTabsWindow();
        ASSERT_NE(rect, nullptr);
        window = {int32_t(rect->left), int32_t(rect->top), int32_t(rect->right), int32_t(rect->bottom)};
        EXPECT_EQ(window.x1, kWide - int32_t(EditorToolTabsWindow::kMargin)) << "at the screen's right";
        EXPECT_EQ(window.y0, int32_t(EditorToolTabsWindow::kTop));
        auto& tabsWindow = dynamic_cast<EditorToolTabsWindow&>(*rect);
        for (const EditorToolTabsWindow::Tab& tab : EditorToolTabsWindow::Tabs()) {
            IElement* button = tabsWindow.Find(tab.id);
            ASSERT_NE(button, nullptr);
            const UIPoint a = button->ToScreen(UIPoint{button->left, button->top});
            const UIPoint b = button->ToScreen(UIPoint{button->right, button->bottom});
            tabs.emplace_back(tab.id, Box{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)});
        }
    });
    ASSERT_EQ(tabs.size(), EditorToolTabsWindow::Tabs().size());
    const drive::DrivePicture& p = frame.picture;
    for (const auto& [id, box] : tabs) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(box.x0 >= window.x0 && box.x1 <= window.x1 && box.y0 >= window.y0 && box.y1 <= window.y1)
            << "inside the window: " << box.x0 << "," << box.y0 << " " << box.x1 << "," << box.y1;
        // The label's light glyphs (the sky behind is blue, the ground green).
        int32_t light = 0;
        for (int32_t y = std::max(box.y0, 0); y < std::min(box.y1, kTall); ++y)
            for (int32_t x = std::max(box.x0, 0); x < std::min(box.x1, kWide); ++x) {
                const uint8_t* px = &p.rgb[(size_t(y) * kWide + size_t(x)) * 3];
                light += (px[0] >= 200 && px[1] >= 200 && px[2] >= 200) ? 1 : 0;
            }
        EXPECT_GT(light, 20) << "the label is drawn";
    }

    // A press and release on the paint tab through the window system.
    const Box paint = tabs[1].second;
    ASSERT_EQ(tabs[1].first, "M_PT");
    const int32_t cx = (paint.x0 + paint.x1) / 2, cy = (paint.y0 + paint.y1) / 2;
    ASSERT_TRUE(world->PostPointer(cx, cy, GameInterfaceLayer::kLeftButton));
    ASSERT_TRUE(world->PostPointer(cx, cy, 0));
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EXPECT_TRUE(editor.IsOverWindow(float(cx), float(cy)));
        EXPECT_TRUE(editor.GetSession().Run([&] {
            EXPECT_EQ(editor.GetSession().GetEditor()->GetMode(), EditorToolIds::kPaintTab);
            EXPECT_EQ(editor.GetSession().GetEditor()->GetActiveToolID(-1), EditorToolIds::kPaintDraw);
        }));
    });
}

// The tool buttons' pictures: the installed texture group of each tool, read
// from its file, against the picture's texels where the tool's sign differs
// from the plain face (each row's face is the picture's colour near its
// right end), at the button's place in the drawn frame.
struct ToolPicture
{
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;
};

ToolPicture ReadToolPicture(int32_t icon)
{
    ToolPicture picture;
    for (const auto& entry : std::filesystem::directory_iterator(VOSK_SOURCE_DIR "/data/skins")) {
        std::ifstream config(entry.path() / "config.txt");
        std::string first;
        std::getline(config, first);
        if (first != "kuid <kuid:-1:" + std::to_string(icon) + ">")
            continue;
        std::ifstream in(entry.path() / "normal.texture", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(texturefile::DecodeFullLevel(bytes, picture.width, picture.height, picture.texels)) << icon;
    }
    return picture;
}

// Of the sign's texels, how many the frame shows at the button's place (each
// channel within a tolerance), and how many there are.
std::pair<int32_t, int32_t> SignTexelsShown(const drive::DrivePicture& frame, const ToolPicture& picture, float x0,
                                            float y0, float x1, float y1)
{
    int32_t shown = 0, sign = 0;
    const auto channel = [](uint32_t c, int shift) { return int32_t((c >> shift) & 0xFF); };
    for (uint32_t ty = 2; ty + 2 < picture.height; ++ty) {
        const uint32_t face = picture.texels[size_t(ty) * picture.width + picture.width - 8];
        for (uint32_t tx = 2; tx + 2 < picture.width; ++tx) {
            const uint32_t t = picture.texels[size_t(ty) * picture.width + tx];
            int32_t apart = 0;
            for (int shift : {0, 8, 16})
                apart = std::max(apart, std::abs(channel(t, shift) - channel(face, shift)));
            if (apart < 48)
                continue;
            ++sign;
            const int32_t sx = int32_t(x0 + (float(tx) + 0.5f) * (x1 - x0) / float(picture.width));
            const int32_t sy = int32_t(y0 + (float(ty) + 0.5f) * (y1 - y0) / float(picture.height));
            if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height)
                continue;
            const uint8_t* px = &frame.rgb[(size_t(sy) * size_t(frame.width) + size_t(sx)) * 3];
            const bool near = std::abs(px[0] - channel(t, 16)) <= 40 && std::abs(px[1] - channel(t, 8)) <= 40 &&
                              std::abs(px[2] - channel(t, 0)) <= 40;
            shown += near ? 1 : 0;
        }
    }
    return {shown, sign};
}

// Each tab's tool buttons draw their tools' pictures from the installed
// texture groups (a tool's own sign, not another's), chosen by real clicks
// through the window system; the current tool's is greyed, so each tab is
// drawn twice, with its first and with its second tool current.
TEST_F(EditorGameModuleTest, EachToolButtonDrawsItsToolsInstalledPicture)
{
    static const bool installed = [] {
        bool all = true;
        for (const auto& entry : std::filesystem::directory_iterator(VOSK_SOURCE_DIR "/data/skins"))
            if (entry.path().filename().string().rfind("editor-tool-", 0) == 0)
                all = all && !vosktest::InstallFixtureFolder(entry.path().string()).IsNull();
        return all;
    }();
    ASSERT_TRUE(installed);
    constexpr int32_t kWide = 1024, kTall = 768;
    GameFrame resized;
    const auto images = StartWithImagesAt(kWide, kTall, resized);
    ASSERT_EQ(resized.picture.width, kWide);
    struct Box
    {
        float x0, y0, x1, y1;
        float cx() const { return (x0 + x1) / 2.0f; }
        float cy() const { return (y0 + y1) / 2.0f; }
    };
    const auto screenBox = [](IElement* e) {
        const UIPoint a = e->ToScreen(UIPoint{e->left, e->top});
        const UIPoint b = e->ToScreen(UIPoint{e->right, e->bottom});
        return Box{a.x, a.y, b.x, b.y};
    };
    std::map<std::string, Box> boxes;
    Box window{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* tabs = dynamic_cast<EditorToolTabsWindow*>(Editor(w)->GetToolTabsWindow());
        ASSERT_NE(tabs, nullptr);
        window = Box{tabs->left, tabs->top, tabs->right, tabs->bottom};
        for (const EditorToolTabsWindow::Tab& tab : EditorToolTabsWindow::Tabs())
            boxes[tab.id] = screenBox(tabs->Find(tab.id));
        for (size_t i = 0; i < EditorToolTabsWindow::kToolButtons; ++i) {
            const std::string id = "TO_" + std::to_string(i);
            boxes[id] = screenBox(tabs->Find(id.c_str()));
        }
    });
    const auto click = [&](const Box& b) {
        ASSERT_TRUE(world->PostPointer(int32_t(b.cx()), int32_t(b.cy()), GameInterfaceLayer::kLeftButton));
        ASSERT_TRUE(world->PostPointer(int32_t(b.cx()), int32_t(b.cy()), 0));
    };
    size_t checked = 0;
    for (const EditorToolTabsWindow::Tab& tab : EditorToolTabsWindow::Tabs()) {
        ASSERT_GE(tab.tools.size(), 1u);
        for (size_t current : {size_t(0), size_t(1)}) {
            if (current >= tab.tools.size())
                continue;
            SCOPED_TRACE(std::string(tab.id) + " with tool " + std::to_string(current));
            const int32_t after = owner->Presented();
            click(boxes[tab.id]);
            if (current)
                click(boxes["TO_1"]);
            // The pointer rests on the window, clear of its buttons.
            ASSERT_TRUE(world->PostPointer(int32_t(window.x0) + 3, int32_t(window.y1) - 3, 0));
            std::vector<size_t> shownTools;
            OnWorld(*world, [&](GameSessionWorld& w) {
                EditorGameModule& editor = *Editor(w);
                EXPECT_TRUE(editor.GetSession().Run([&] {
                    EXPECT_EQ(editor.GetSession().GetEditor()->GetActiveToolID(-1), tab.tools[current].id);
                }));
                auto* tabs = dynamic_cast<EditorToolTabsWindow*>(editor.GetToolTabsWindow());
                ASSERT_NE(tabs, nullptr);
                for (size_t i = 0; i < tab.tools.size(); ++i) {
                    IElement* button = tabs->Find(("TO_" + std::to_string(i)).c_str());
                    ASSERT_NE(button, nullptr);
                    EXPECT_EQ(button->GetAssetImageKUID(), tab.tools[i].Icon());
                    if (i != current)
                        shownTools.push_back(i);
                }
            });
            if (tab.tools.size() == 1) {
                // The tab's one tool is the current one: its greyed button names its installed picture.
                EXPECT_TRUE(shownTools.empty());
                EXPECT_GT(ReadToolPicture(tab.tools[0].icon).texels.size(), 0u) << "no picture of tool " << tab.tools[0].id;
                continue;
            }
            ASSERT_FALSE(shownTools.empty());
            std::vector<ToolPicture> pictures;
            for (size_t i : shownTools) {
                pictures.push_back(ReadToolPicture(tab.tools[i].icon));
                ASSERT_GT(pictures.back().texels.size(), 0u) << "no picture of tool " << tab.tools[i].id;
            }
            // own: each button against its own tool's picture, else against the next one's.
            const auto allShown = [&](const GameFrame& f, bool own) {
                if (f.picture.width != kWide || f.picture.height != kTall)
                    return false;
                for (size_t k = 0; k < shownTools.size(); ++k) {
                    const ToolPicture& picture = pictures[own ? k : (k + 1) % pictures.size()];
                    const Box& b = boxes["TO_" + std::to_string(shownTools[k])];
                    const auto [shown, sign] = SignTexelsShown(f.picture, picture, b.x0, b.y0, b.x1, b.y1);
                    if (sign < 20 || shown * 10 < sign * 7)
                        return false;
                }
                return true;
            };
            GameFrame frame;
            ASSERT_TRUE(owner->WaitForFrame(after, [&](const GameFrame& f) { return allShown(f, true); }, frame))
                << "the tools' signs are not drawn on their buttons";
            if (shownTools.size() > 1) {
                EXPECT_FALSE(allShown(frame, false)) << "a button shows another tool's sign";
            }
            checked += shownTools.size();
        }
    }
    EXPECT_GT(checked, 13u);
}

// A drag record of a list's rows, its carried copies deleted with it.
template <typename T>
struct CarriedRows
{
    explicit CarriedRows(DisplayListX<T>* list) : drag(list) {}
    ~CarriedRows()
    {
        for (T* item : drag.items)
            delete item;
    }
    DLDragData<T> drag;
};

// Assets dragged from another list and let go over the replace window's
// lists become its source and targets, the source previewed beside them (a
// ground texture's picture drawn from the installed asset, an object in its
// view); an entry dragged out of a list and let go outside it leaves it.
TEST_F(EditorGameModuleTest, AssetsDroppedOntoTheReplaceWindowsListsAreItsSourceAndTargetsAndTheSourceIsPreviewed)
{
    constexpr int32_t kWide = 1024, kTall = 768;
    GameFrame before;
    const auto images = StartWithImagesAt(kWide, kTall, before);
    ASSERT_EQ(before.picture.width, kWide);
    struct Box
    {
        int32_t x0, y0, x1, y1;
    };
    const auto screenBox = [](IElement* e) {
        const UIPoint a = e->ToScreen(UIPoint{e->left, e->top});
        const UIPoint b = e->ToScreen(UIPoint{e->right, e->bottom});
        return Box{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)};
    };
    Box picture{};
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('E', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgReplaceWindow*>(editor.GetReplaceWindow());
        ASSERT_NE(window, nullptr);
        auto* source = dynamic_cast<ReplaceAssetList*>(window->Find("SRCE"));
        auto* targets = dynamic_cast<ReplaceAssetList*>(window->Find("TRGT"));
        auto* view = dynamic_cast<IView3D*>(window->Find("PRVO"));
        IElement* texture = window->Find("PRVT");
        ASSERT_TRUE(source && targets && view && texture);
        EXPECT_EQ(source->RowCount(), 0) << "no paint texture: nothing preloaded";
        EXPECT_FALSE(view->IsVisible());
        EXPECT_FALSE(texture->IsVisible());
        UIWindowSystem* system = window->GetWindowSystem();
        ASSERT_NE(system, nullptr);
        const auto centre = [&](IElement* e) {
            const Box b = screenBox(e);
            return UIPoint{float(b.x0 + b.x1) / 2.0f, float(b.y0 + b.y1) / 2.0f};
        };
        // Another asset list's entry let go over "TRGT", then a texture list's item over "SRCE"
        // (the records alone: their lists only draw the dragged rows).
        {
            CarriedRows<DLEntry> carried(nullptr);
            DLDragData<DLEntry>& drag = carried.drag;
            drag.items.push_back(new DLEntry);
            drag.items.back()->asset = editortest::kHut;
            ASSERT_TRUE(DisplayListBase::WalkDragTargets(system, centre(targets), &drag));
            ASSERT_EQ(drag.target, targets) << "the list under the pointer takes the drag";
            drag.target->AcceptDrop(&drag);
        }
        ASSERT_EQ(targets->RowCount(), 1);
        EXPECT_EQ(targets->RowAt(0)->asset, editortest::kHut);
        EXPECT_TRUE(window->Find("CLRT")->IsEnabled());
        EXPECT_FALSE(window->Find("_GO_")->IsEnabled()) << "no source yet";
        {
            CarriedRows<DLTexturesItem> carried(nullptr);
            DLDragData<DLTexturesItem>& drag = carried.drag;
            drag.items.push_back(new DLTexturesItem);
            drag.items.back()->kuid = editortest::kGravel;
            ASSERT_TRUE(DisplayListBase::WalkDragTargets(system, centre(source), &drag));
            ASSERT_EQ(drag.target, source);
            drag.target->AcceptDrop(&drag);
        }
        ASSERT_EQ(source->RowCount(), 1);
        EXPECT_EQ(source->RowAt(0)->asset, editortest::kGravel);
        EXPECT_TRUE(window->Find("_GO_")->IsEnabled());
        EXPECT_TRUE(window->Find("TRSC")->IsEnabled()) << "a texture source";
        EXPECT_TRUE(texture->IsVisible());
        EXPECT_FALSE(view->IsVisible());
        EXPECT_EQ(texture->GetAssetImageKUID(), editortest::kGravel);
        EXPECT_GT(texture->GetSkin().GetEntryCount(), 0u) << "the installed ground texture is the picture";
        picture = screenBox(texture);
        presented = owner->Presented();
    });
    // The picture is drawn where the preview stands: most of its pixels differ from before.
    const auto changed = [&](const GameFrame& f) {
        if (f.picture.width != kWide || f.picture.height != kTall)
            return false;
        int32_t differ = 0, all = 0;
        for (int32_t y = picture.y0 + 2; y < picture.y1 - 2; ++y)
            for (int32_t x = picture.x0 + 2; x < picture.x1 - 2; ++x) {
                const size_t at = (size_t(y) * kWide + size_t(x)) * 3;
                int32_t apart = 0;
                for (int k = 0; k < 3; ++k)
                    apart = std::max(apart, std::abs(int32_t(f.picture.rgb[at + k]) - int32_t(before.picture.rgb[at + k])));
                differ += apart > 24 ? 1 : 0;
                ++all;
            }
        return all > 100 && differ * 10 > all * 7;
    };
    GameFrame shown;
    EXPECT_TRUE(owner->WaitForFrame(presented, changed, shown)) << "the texture's picture is not drawn";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        auto* window = dynamic_cast<DlgReplaceWindow*>(editor.GetReplaceWindow());
        ASSERT_NE(window, nullptr);
        auto* source = dynamic_cast<ReplaceAssetList*>(window->Find("SRCE"));
        auto* targets = dynamic_cast<ReplaceAssetList*>(window->Find("TRGT"));
        auto* view = dynamic_cast<IView3D*>(window->Find("PRVO"));
        ASSERT_TRUE(source && targets && view);
        // An object over "SRCE" takes the texture's place: its view shows it.
        {
            CarriedRows<DLEntry> carried(nullptr);
            DLDragData<DLEntry>& drag = carried.drag;
            drag.items.push_back(new DLEntry);
            drag.items.back()->asset = editortest::kTree;
            const Box b = screenBox(source);
            ASSERT_TRUE(DisplayListBase::WalkDragTargets(window->GetWindowSystem(), UIPoint{float(b.x0 + 4), float(b.y0 + 4)}, &drag));
            ASSERT_EQ(drag.target, source);
            drag.target->AcceptDrop(&drag);
        }
        ASSERT_EQ(source->RowCount(), 1);
        EXPECT_EQ(source->RowAt(0)->asset, editortest::kTree);
        EXPECT_TRUE(view->IsVisible());
        EXPECT_EQ(view->GetCurrentAsset(), editortest::kTree);
        EXPECT_FALSE(window->Find("PRVT")->IsVisible());
        EXPECT_FALSE(window->Find("TRSC")->IsEnabled()) << "an object source";
        // The target dragged out of "TRGT" and let go below the window leaves it.
        ASSERT_EQ(targets->RowCount(), 1);
        targets->selectedEntry = targets->RowAt(0);
        targets->pressState = DLEntryList::kDragging;
        targets->EndDrag(0, targets->FromScreenToChild(UIPoint{float(window->left) + 5.0f, float(window->bottom) + 40.0f}), 0);
        EXPECT_EQ(targets->RowCount(), 0);
        EXPECT_FALSE(window->Find("CLRT")->IsEnabled());
        EXPECT_FALSE(window->Find("_GO_")->IsEnabled());
        // Clearing the source hides its view.
        Click(window->Find("CLRS"));
        EXPECT_EQ(source->RowCount(), 0);
        EXPECT_FALSE(view->IsVisible());
        window->Close();
    });
}
// The value of the find window's row of that name (0 for none).
int32_t RowValueOf(IDropList& list, const std::string& name)
{
    int32_t value = 0;
    for (int32_t row = 0; row < list.GetEntryList().RowCount(); ++row)
        if (name == list.GetEntryList().RowAt(row)->name.TextOrEmpty())
            value = list.GetEntryList().RowAt(row)->value;
    return value;
}

TEST_F(EditorGameModuleTest, CtrlFFindsAPlacedObjectByNameWhoseRowBringsTheViewThereAndCancelBack)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // The route's first placed object given a name, and where it stands.
        const std::string name = "Ganger's Hut";
        WorldCoordinate where;
        bool named = false;
        ASSERT_TRUE(session.Run([&] {
            Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                auto* object = dynamic_cast<MapKindBase*>(item);
                if (object && !named) {
                    object->SetName(name);
                    where = object->GetPosition();
                    named = true;
                }
            });
        }));
        ASSERT_TRUE(named);
        editor.Step(0.0f);
        const drive::DriveView before = editor.GetView();

        editor.OnKey('F', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgFindObjectWindow*>(editor.GetFindWindow());
        ASSERT_NE(window, nullptr);
        auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
        auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
        ASSERT_TRUE(type && list);
        EXPECT_EQ(type->GetEntryList().RowCount(), 6);
        ASSERT_GT(list->GetEntryList().RowCount(), 0);
        EXPECT_FALSE(window->GetOverlay(0)->IsEnabled()) << "nothing selected yet";
        // The named object's row: a click views it and keeps the window.
        const int32_t value = RowValueOf(*list, name);
        ASSERT_NE(value, 0) << name;
        ASSERT_TRUE(list->SelectValue(value));
        window->OnChildEvent(list, UIEvent::kClicked);
        EXPECT_FALSE(window->IsWindowClosed());
        EXPECT_TRUE(window->GetOverlay(0)->IsEnabled());
        editor.Step(0.0f);
        WorldCoordinate::Vector off = editor.GetView().target.Difference(where);
        EXPECT_LT(std::hypot(off.x, off.y), 1.0f) << "the view looks at the object";
        // Cancel puts the view back.
        Click(window->Find("VW_R"));
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(editor.GetFindWindow(), nullptr);
        editor.Step(0.0f);
        off = editor.GetView().target.Difference(before.target);
        EXPECT_LT(std::hypot(off.x, off.y, off.z), 0.5f);
    });
}

// The editor keeps the sample route's objects on the track (a save writes
// what the world holds): the signals, whose asset the test database holds,
// and the platform, the mark and the trigger, whose assets it does not, in
// their places on the track. The find window lists the signals by their
// kind's names.
TEST_F(EditorGameModuleTest, TheSampleRoutesObjectsOnTheTrackAreEditedAndFindListsItsSignalsByName)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        std::map<uint32_t, int> byClass;
        std::set<std::string> names, signalNames;
        ASSERT_TRUE(session.Run([&] {
            Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                ++byClass[item->GetClassId()];
                auto* object = dynamic_cast<MapKindBase*>(item);
                if (!object || object->GetDisplayName().empty())
                    return;
                names.insert(object->GetDisplayName());
                if (item->GetClassId() == MOSignal::kClassId)
                    signalNames.insert(object->GetDisplayName());
            });
        }));
        EXPECT_EQ(byClass[MOSignal::kClassId], 3);
        EXPECT_EQ(byClass[MOTrackside::kClassId], 3);
        EXPECT_EQ(byClass[MOJunction::kClassId], 2);
        EXPECT_EQ(byClass[MOCrossing::kClassId], 1);
        EXPECT_EQ(byClass[MOTurntable::kClassId], 1);
        ASSERT_EQ(signalNames.size(), 3u);
        for (const std::string& name : signalNames)
            EXPECT_EQ(name.rfind("Signal ", 0), 0u) << name;
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& name) { return name.rfind("Junction ", 0) == 0; }),
                  2)
            << "the two junction levers";

        editor.OnKey('F', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgFindObjectWindow*>(editor.GetFindWindow());
        ASSERT_NE(window, nullptr);
        auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
        ASSERT_NE(list, nullptr);
        // The names stand open in the window, a row each, not folded into one drop-down row.
        EXPECT_TRUE(list->listAlways);
        EXPECT_GE(list->GetListHeight(), 150.0f);
        std::set<std::string> listed;
        for (int32_t row = 0; row < list->GetEntryList().RowCount(); ++row)
            listed.insert(list->GetEntryList().RowAt(row)->name.TextOrEmpty());
        EXPECT_EQ(listed, names);
        Click(window->Find("VW_R"));
    });
}

// The editor names the sample route's junction levers over its picture:
// viewed through the find window, a lever's name stands in white over it,
// centred on the point 3 m above it as the picture projects it, while the
// world's switch for junction labels is on, and goes once every switch is off.
TEST_F(EditorGameModuleTest, TheJunctionLeversNameStandsOverItInTheEditorsPictureWhileTheSwitchIsOn)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        std::string name;
        WorldCoordinate where;
        ASSERT_TRUE(session.Run([&] {
            Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                auto* lever = dynamic_cast<MOJunction*>(item);
                if (lever && name.empty() && lever->TakesPartInNameLabels()) {
                    name = lever->GetDisplayName();
                    where = lever->GetPosition();
                }
            });
        }));
        ASSERT_FALSE(name.empty()) << "a lever of the route takes part in the labels";
        // Its row in the find window views it.
        editor.OnKey('F', true, KeyboardMap::kControl);
        auto* window = dynamic_cast<DlgFindObjectWindow*>(editor.GetFindWindow());
        ASSERT_NE(window, nullptr);
        auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
        ASSERT_NE(list, nullptr);
        const int32_t value = RowValueOf(*list, name);
        ASSERT_NE(value, 0) << name;
        ASSERT_TRUE(list->SelectValue(value));
        window->OnChildEvent(list, UIEvent::kClicked);
        Click(window->Find("VW_L"));
        // Zoomed in from the find window's 300 m, a few steps' glide.
        editor.OnWheel(10.0f);
        for (int i = 0; i < 20; ++i)
            editor.Step(0.1f);
        // Pictures with the label fully faded in (switch on) and out (off).
        auto picture = [&](bool on) {
            // A lever is a trigger too: the junctions' switch alone names it.
            session.Run([&] { MapKindWorld::Find(session.GetWorld())->SetLabelOptions({false, on, false}); });
            for (int i = 0; i < 4; ++i)
                editor.Step(0.25f);
            GameFrame frame;
            bool shown = false;
            session.Run([&] {
                Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                    auto* lever = dynamic_cast<MOJunction*>(item);
                    if (lever && lever->GetDisplayName() == name)
                        shown = lever->IsNameLabelShown();
                });
            });
            EXPECT_EQ(shown, on) << "the label's state follows the switch";
            EXPECT_TRUE(editor.Draw(frame)) << "a label that fades is drawn again";
            return frame.picture;
        };
        const drive::DrivePicture off = picture(false);
        const drive::DrivePicture on = picture(true);
        ASSERT_TRUE(!on.rgb.empty() && on.rgb.size() == off.rgb.size()) << editor.GetDrawFailure();
        const WorldCoordinate::Vector away = editor.GetView().eye.Difference(where);
        ASSERT_LT(std::hypot(away.x, away.y, away.z), 120.0f) << "the view stands well within the label's reach";
        WorldCoordinate raised = where;
        raised.z += 3.0f;
        float px = 0.0f, py = 0.0f;
        ASSERT_TRUE(editor.ProjectToPicture(raised, px, py));
        // The white ink the label added round that point (the other lever's
        // label may stand elsewhere in the picture).
        int32_t count = 0, left = kWidth, right = -1, bottom = -1;
        for (int32_t y = std::max(0, int32_t(py) - 40); y < std::min(kHeight, int32_t(py) + 40); ++y)
            for (int32_t x = std::max(0, int32_t(px) - 150); x < std::min(kWidth, int32_t(px) + 150); ++x) {
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
                const uint8_t* c = &on.rgb[i];
                if (std::min({c[0], c[1], c[2]}) < 250 || std::equal(c, c + 3, &off.rgb[i]))
                    continue;
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        ASSERT_GT(count, 20) << "the name's white text";
        EXPECT_GT(right - left, 30) << "a name's width";
        EXPECT_NEAR((left + right) / 2.0f, px, 6.0f) << "centred on the raised point";
        EXPECT_NEAR(float(bottom), py, 6.0f) << "its baseline there";
    });
}

// Saves the edited route as a new route of the name, on the edited world's
// thread; the saved route's KUID (null when it was not saved).
KUID SaveAsNewRoute(EditorRouteSession& session, const char* name)
{
    DlgSaveRoute* dialog = session.OpenSaveRoute();
    if (!dialog)
        return KUID::Null();
    dialog->OnChildEvent("SNEW", 1);
    dialog->TypeName("LROU", name);
    dialog->OnEnter();
    return session.GetLastSavedRoute();
}

// The names the find window (Ctrl+F) lists, a row each; the window is closed again.
std::set<std::string> FindWindowNames(EditorGameModule& editor)
{
    std::set<std::string> listed;
    editor.OnKey('F', true, KeyboardMap::kControl);
    auto* window = dynamic_cast<DlgFindObjectWindow*>(editor.GetFindWindow());
    EXPECT_NE(window, nullptr);
    auto* list = window ? dynamic_cast<IDropList*>(window->Find("LIST")) : nullptr;
    EXPECT_NE(list, nullptr);
    for (int32_t row = 0; list && row < list->GetEntryList().RowCount(); ++row)
        listed.insert(list->GetEntryList().RowAt(row)->name.TextOrEmpty());
    if (window)
        Click(window->Find("VW_R"));
    return listed;
}

// The object of the class that shows the name, on the edited world's thread
// (null when none does).
MapKindBase* ObjectShowing(EditorRouteSession& session, uint32_t classId, const std::string& name)
{
    MapKindBase* found = nullptr;
    Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (object && item->GetClassId() == classId && object->GetDisplayName() == name)
            found = object;
    });
    return found;
}

// A name typed in the properties window of an object on the track, or of a
// scenery object with track (the level crossing, the turntable), is its
// script name too, and the route's object file keeps it: the route saved and
// opened again shows the names in the find window and the properties window,
// and scripts find the objects by them.
TEST_F(EditorGameModuleTest, ObjectsOnTheTrackRenamedInThePropertiesWindowKeepTheirNamesThroughASavedRoute)
{
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8310, 0)));
    Start(KUID::Null());
    NextPicture(0);
    struct Renamed
    {
        uint32_t classId;
        const char* name;
        WorldCoordinate at;
    };
    Renamed renamed[] = {{MOTrackside::kClassId, "Goods shed board", {}},
                         {MOSignal::kClassId, "Up home", {}},
                         {MOCrossing::kClassId, "Mill lane crossing", {}},
                         {MOTurntable::kClassId, "Shed turntable", {}}};
    KUID saved = KUID::Null();
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            Objects* objects = Objects::Find(session.GetWorld());
            for (Renamed& r : renamed) {
                MapKindBase* object = nullptr;
                objects->GetList().ForEach([&](WorldListItem* item) {
                    if (!object && item->GetClassId() == r.classId)
                        object = dynamic_cast<MapKindBase*>(item);
                });
                ASSERT_NE(object, nullptr) << r.name;
                r.at = object->GetPosition();
                std::string error;
                DlgProperties* dialog = session.OpenProperties(r.at, 1.0f, error);
                ASSERT_NE(dialog, nullptr) << error;
                dialog->SetNameText(r.name);
                dialog->OnChildEvent("VW_L", 1);
                EXPECT_TRUE(dialog->IsClosed()) << r.name;
                EXPECT_EQ(object->GetName(), r.name);
                EXPECT_EQ(object->GetScriptName(), r.name);
            }
            saved = SaveAsNewRoute(session, "Renamed Signals Route");
        }));
    });
    ASSERT_FALSE(saved.IsNull());

    Start(saved);
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr) << w.GetLastFailure();
        EditorRouteSession& session = editor->GetSession();
        ASSERT_TRUE(session.Run([&] {
            for (const Renamed& r : renamed) {
                SCOPED_TRACE(r.name);
                MapKindBase* found = ObjectShowing(session, r.classId, r.name);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->GetScriptName(), r.name);
                const WorldCoordinate::Vector off = found->GetPosition().Difference(r.at);
                EXPECT_LT(std::hypot(off.x, off.y, off.z), 0.01f) << "where it stood";
                std::string error;
                DlgProperties* dialog = session.OpenProperties(r.at, 1.0f, error);
                ASSERT_NE(dialog, nullptr) << error;
                EXPECT_EQ(dialog->GetNameText(), r.name);
                dialog->OnChildEvent("VW_R", 1);
            }
        }));
        const std::set<std::string> listed = FindWindowNames(*editor);
        for (const Renamed& r : renamed)
            EXPECT_EQ(listed.count(r.name), 1u) << r.name;
    });
}

// A route's string table can give an object a shown name other than its
// script name (a route whose names were put into another language): the
// route opens showing that name, a rename in the properties window keeps the
// script name (scripts still find the object by it) and the saved route
// keeps the new shown name under the script name's key.
TEST_F(EditorGameModuleTest, AShownNameOtherThanTheScriptNameComesFromTheRoutesStringTableAndARenameKeepsIt)
{
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8320, 0)));
    Start(KUID::Null());
    NextPicture(0);
    KUID first = KUID::Null();
    WorldCoordinate at;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            MapKindBase* board = nullptr;
            Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                if (!board && item->GetClassId() == MOTrackside::kClassId)
                    board = dynamic_cast<MapKindBase*>(item);
            });
            ASSERT_NE(board, nullptr);
            at = board->GetPosition();
            std::string error;
            DlgProperties* dialog = session.OpenProperties(at, 1.0f, error);
            ASSERT_NE(dialog, nullptr) << error;
            dialog->SetNameText("Goods shed board");
            dialog->OnChildEvent("VW_L", 1);
            first = SaveAsNewRoute(session, "String Table Route");
        }));
    });
    ASSERT_FALSE(first.IsNull());

    // The saved route's files (out of its archive), its string table's entry
    // given another text, installed as a route of its own.
    vosktest::TempFolder scratch("vosk-editor-names");
    const std::string copy = scratch.Path() + "/translated";
    std::filesystem::create_directories(copy);
    Start(first);
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            const SpecReference& route = session.GetWorld()->GetLoadSave()->GetRouteSpec();
            ASSERT_TRUE(route && route->GetAccessor());
            // The configuration as the spec read it, in its text form.
            CXStreamDynamicBuffer text;
            ASSERT_TRUE(route->GetConfig().SaveTextToStream(text));
            std::string bytes(size_t(text.GetSize()), '\0');
            text.Seek(0, 0);
            bytes.resize(size_t(text.ReadBytes(bytes.data(), bytes.size())));
            std::ofstream(copy + "/config.txt", std::ios::binary) << bytes;
            for (const char* name :
                 {"mapfile.gnd", "mapfile.lyr", "mapfile.obs", "mapfile.rlr", "mapfile.trk", "mapfile.trc"}) {
                CXAutoReference<CXStreamHolvarAsset> file;
                if (!route->GetAccessor()->OpenAssetFileForReading(file, CXString(name), 0) || !file)
                    continue;
                std::string bytes(size_t(file->GetSize()), '\0');
                bytes.resize(size_t(file->ReadBytes(bytes.data(), bytes.size())));
                std::ofstream(copy + "/" + name, std::ios::binary) << bytes;
            }
        }));
    });
    std::ifstream in(copy + "/config.txt");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    char kuidText[64] = {};
    first.FormatText(kuidText, sizeof kuidText);
    const std::string firstText = kuidText;
    ASSERT_NE(config.find(firstText), std::string::npos) << config;
    // A KUID of its own in each round of the program (an installed one is not installed again).
    static int32_t round = 0;
    const KUID translatedKUID(400, 8340 + round++, 0);
    char translatedText[64] = {};
    translatedKUID.FormatText(translatedText, sizeof translatedText);
    config.replace(config.find(firstText), firstText.size(), translatedText);
    const size_t table = config.find("string-table");
    ASSERT_NE(table, std::string::npos) << config;
    const size_t entry = config.find("\"Goods shed board\"", table);
    ASSERT_NE(entry, std::string::npos) << "the script name's key gives the shown name\n" << config;
    config.replace(entry, 18, "\"Goods Shed Board (Up)\"");
    std::ofstream(copy + "/config.txt", std::ios::trunc) << config;
    const KUID translated = vosktest::InstallFixtureFolder(copy);
    ASSERT_EQ(translated, translatedKUID);
    KOBInvalidateSpecResolution();

    KUID renamed = KUID::Null();
    Start(translated);
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            MapKindBase* board = ObjectShowing(session, MOTrackside::kClassId, "Goods Shed Board (Up)");
            ASSERT_NE(board, nullptr) << "the route's string table gives the shown name";
            EXPECT_EQ(board->GetScriptName(), "Goods shed board");
            std::string error;
            DlgProperties* dialog = session.OpenProperties(at, 1.0f, error);
            ASSERT_NE(dialog, nullptr) << error;
            EXPECT_EQ(dialog->GetNameText(), "Goods Shed Board (Up)");
            dialog->SetNameText("Old shed board");
            dialog->OnChildEvent("VW_L", 1);
            EXPECT_EQ(board->GetName(), "Old shed board");
            EXPECT_EQ(board->GetScriptName(), "Goods shed board") << "its names differed: the script name stays";
            renamed = SaveAsNewRoute(session, "Renamed String Table Route");
        }));
    });
    ASSERT_FALSE(renamed.IsNull());

    Start(renamed);
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr) << w.GetLastFailure();
        EditorRouteSession& session = editor->GetSession();
        ASSERT_TRUE(session.Run([&] {
            MapKindBase* board = ObjectShowing(session, MOTrackside::kClassId, "Old shed board");
            ASSERT_NE(board, nullptr) << "the saved route keeps the rename";
            EXPECT_EQ(board->GetScriptName(), "Goods shed board");
        }));
        EXPECT_EQ(FindWindowNames(*editor).count("Old shed board"), 1u);
    });
}

// How far apart two views are (eyes and targets), in metres.
float ViewDistance(const drive::DriveView& a, const drive::DriveView& b)
{
    const WorldCoordinate::Vector e = a.eye.Difference(b.eye), t = a.target.Difference(b.target);
    return std::max(std::hypot(e.x, e.y, e.z), std::hypot(t.x, t.y, t.z));
}

TEST_F(EditorGameModuleTest, CtrlDigitSetsABookmarkTheDigitGoesBackToAndTheSavedRouteKeepsIt)
{
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8300, 0)));
    Start(KUID::Null());
    NextPicture(0);
    drive::DriveView marked;
    KUID saved = KUID::Null();
    const auto zoomOut = [](GameSessionWorld& w) {
        w.GetModule()->OnKey(VK_NEXT, true, 0);
        for (int i = 0; i < 15; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
        w.GetModule()->OnKey(VK_NEXT, false, 0);
        // The distance glides to the one asked for: settled after some seconds.
        for (int i = 0; i < 150; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
    };
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        marked = editor.GetView();
        editor.OnKey('3', true, KeyboardMap::kControl);
        bool three = false, four = true;
        ASSERT_TRUE(session.Run([&] {
            three = session.GetSearchPanelServices()->IsBookmarkSet(3);
            four = session.GetSearchPanelServices()->IsBookmarkSet(4);
        }));
        EXPECT_TRUE(three);
        EXPECT_FALSE(four);

        zoomOut(w);
        const drive::DriveView away = editor.GetView();
        ASSERT_GT(ViewDistance(away, marked), 10.0f);
        editor.OnKey('4', true, 0); // not set: the view stays
        editor.Step(GameSessionWorld::kTickSeconds);
        EXPECT_LT(ViewDistance(editor.GetView(), away), 0.01f);
        editor.OnKey('3', true, 0);
        editor.Step(GameSessionWorld::kTickSeconds);
        EXPECT_LT(ViewDistance(editor.GetView(), marked), 0.05f) << "back at the bookmark";

        // Saved as a new route with the view zoomed out again.
        zoomOut(w);
        ASSERT_TRUE(session.Run([&] {
            saved = SaveAsNewRoute(session, "Bookmarked Route");
        }));
    });
    ASSERT_FALSE(saved.IsNull());

    // The saved route opens where the editor last looked, with bookmark 3 to go back to.
    Start(saved);
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule* editor = Editor(w);
        ASSERT_NE(editor, nullptr) << w.GetLastFailure();
        EXPECT_GT(ViewDistance(editor->GetView(), marked), 10.0f) << "the camera the bookmark file kept";
        editor->OnKey('3', true, 0);
        editor->Step(GameSessionWorld::kTickSeconds);
        EXPECT_LT(ViewDistance(editor->GetView(), marked), 0.05f);
    });
}

TEST_F(EditorGameModuleTest, AResizedWindowGetsPicturesOfItsNewSizeAndPicksInThem)
{
    Start(KUID::Null());
    NextPicture(0);
    constexpr int32_t kWide = 400, kTall = 200;
    ASSERT_TRUE(world->Post([](GameWorld& w) { w.SetScreenSize(kWide, kTall); }));
    GameFrame frame;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [](const GameFrame& f) { return f.picture.width == kWide && f.picture.height == kTall; }, frame));
    EXPECT_EQ(frame.picture.rgb.size(), size_t(kWide) * kTall * 3);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        // The new picture's middle still looks at the camera's focus.
        WorldCoordinate middle;
        ASSERT_TRUE(editor.PickGround(kWide / 2.0f - 0.5f, kTall / 2.0f - 0.5f, middle));
        const WorldCoordinate::Vector off = middle.Difference(editor.GetView().target);
        EXPECT_LT(std::hypot(off.x, off.y, off.z), 1.0f);
    });
}

TEST_F(EditorGameModuleTest, EachToolKeyChoosesItsToolAndTheWaterBrushPaintsWaterUnderThePointer)
{
    Start(KUID::Null());
    NextPicture(0);
    struct Case
    {
        int32_t key, tab, id;
    };
    using namespace EditorToolIds;
    const Case cases[] = {{'R', kTopologyTab, kRaiseGround}, {'F', kTopologyTab, kLowerGround},
                          {'G', kTopologyTab, kSetHeight},   {'W', kTopologyTab, kPaintWater},
                          {'D', kTopologyTab, kClearWater},  {'Q', kTopologyTab, kFloodWater},
                          {'X', kObjectsTab, kObjectDelete}, {'M', kObjectsTab, kObjectMove},
                          {'O', kObjectsTab, kObjectAdd},    {'T', kPaintTab, kPaintDraw},
                          {'H', kTrackTab, kTrackFlatten},   {'K', kTrackTab, kTrackAdd},
                          {'B', kTopologyTab, kAreaSelect}};
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        for (const Case& c : cases) {
            editor.OnKey(c.key, true, 0);
            EXPECT_TRUE(session.Run([&] {
                EXPECT_EQ(session.GetEditor()->GetMode(), c.tab) << char(c.key);
                EXPECT_EQ(session.GetEditor()->GetActiveToolID(-1), c.id) << char(c.key);
            }));
        }
        // Water painted where the pointer presses, none before.
        WorldCoordinate middle;
        ASSERT_TRUE(editor.PickGround(kWidth / 2.0f, kHeight / 2.0f, middle));
        const auto water = [&] {
            float level = NAN;
            bool wet = false;
            EXPECT_TRUE(session.Run([&] {
                wet = GroundWorldMember::FindGround(*session.GetWorld())->GetWaterHeightAt(middle, level);
            }));
            return wet;
        };
        ASSERT_FALSE(water());
        editor.OnKey('W', true, 0);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
        EXPECT_TRUE(water());
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_FALSE(water()) << "undone";
    });
}

// K chooses the track tool with the route's own track asset: a click on the
// ground starts the chain, the next lays a stretch there, drawn in the next
// picture; Ctrl+Z takes it away.
TEST_F(EditorGameModuleTest, KLaysTrackOfTheRoutesAssetBetweenTwoClicksUndoneByCtrlZ)
{
    Start(KUID::Null());
    NextPicture(0);
    int32_t presented = 0;
    // The reference picture with the tool tabs showing the chosen tool.
    OnWorld(*world, [&](GameSessionWorld& w) {
        Editor(w)->OnKey('K', true, 0);
        presented = owner->Presented();
    });
    const GameFrame first = NextPicture(presented);
    uint32_t before = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        ASSERT_TRUE(session.Run([&] { before = TrackWorldMembers::GetWorldCel(*session.GetWorld())->CountStretches(); }));
        const float points[2][2] = {{kWidth * 0.3f, kHeight * 0.7f}, {kWidth * 0.7f, kHeight * 0.8f}};
        for (const auto& p : points) {
            ASSERT_FALSE(editor.IsOverWindow(p[0], p[1]));
            editor.OnPointer(p[0], p[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(p[0], p[1], 0);
        }
        ASSERT_TRUE(session.Run([&] {
            Planner& planner = *session.GetEditor();
            EXPECT_EQ(planner.GetActiveToolID(-1), EditorToolIds::kTrackAdd);
            const KUID asset = planner.GetTabAsset(EditorToolIds::kTrackTab);
            EXPECT_EQ(asset.contentId, editortest::kTrack.contentId) << "the route's own track";
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            ASSERT_EQ(cel.CountStretches(), before + 1);
            const auto* tool = dynamic_cast<SplineAddTool*>(session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackAdd));
            ASSERT_NE(tool, nullptr);
            const TrackStretch* laid = cel.GetTrackStretch(tool->GetLastStretch());
            ASSERT_NE(laid, nullptr);
            EXPECT_EQ(laid->GetTrackKUID(), asset);
        }));
        presented = owner->Presented();
    });
    const GameFrame laid = NextPicture(presented);
    EXPECT_GT(DifferingPixels(first.picture, laid.picture), 0) << "the new stretch is drawn";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_TRUE(editor.GetSession().Run([&] {
            EXPECT_EQ(TrackWorldMembers::GetWorldCel(*editor.GetSession().GetWorld())->CountStretches(), before);
        }));
    });
}

// E chooses the track point delete tool: a click on the middle point of a
// chain K laid makes its two stretches one, a click on the chain's end takes
// the last stretch with it; each Ctrl+Z takes one of them back.
TEST_F(EditorGameModuleTest, EJoinsTheStretchesAtAMiddlePointAndDeletesAnEndsStretchEachUndoneByCtrlZ)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const auto count = [&] {
            uint32_t n = 0;
            EXPECT_TRUE(session.Run([&] { n = TrackWorldMembers::GetWorldCel(*session.GetWorld())->CountStretches(); }));
            return n;
        };
        const auto click = [&](const float p[2]) {
            ASSERT_FALSE(editor.IsOverWindow(p[0], p[1]));
            editor.OnPointer(p[0], p[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(p[0], p[1], 0);
        };
        const uint32_t before = count();
        const float points[3][2] = {{kWidth * 0.3f, kHeight * 0.7f}, {kWidth * 0.5f, kHeight * 0.75f}, {kWidth * 0.7f, kHeight * 0.8f}};
        editor.OnKey('K', true, 0);
        for (const auto& p : points)
            click(p);
        ASSERT_EQ(count(), before + 2);

        const auto* tool = dynamic_cast<TrackVertexDeleteTool*>(
            session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexDelete));
        ASSERT_NE(tool, nullptr);
        editor.OnKey('E', true, 0);
        click(points[1]);
        EXPECT_EQ(count(), before + 1) << "the two stretches are one";
        int32_t middle = -1;
        EXPECT_TRUE(session.Run([&] {
            EXPECT_TRUE(tool->LastJoined());
            EXPECT_EQ(session.GetEditor()->GetActiveToolID(-1), EditorToolIds::kTrackVertexDelete);
            middle = tool->GetLastDeleted();
            EXPECT_EQ(TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackVertex(uint32_t(middle)), nullptr);
        }));
        ASSERT_GE(middle, 0);

        click(points[2]);
        EXPECT_EQ(count(), before) << "the end took its stretch along";
        EXPECT_TRUE(session.Run([&] { EXPECT_FALSE(tool->LastJoined()); }));

        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_EQ(count(), before + 1);
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_EQ(count(), before + 2);
        EXPECT_TRUE(session.Run([&] {
            EXPECT_NE(TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackVertex(uint32_t(middle)), nullptr)
                << "the middle point is back";
        }));
    });
}

// U drags a chain's end onto another chain's end: the two chains meet in one
// point where the other end stood, in the drag's one undo step; Ctrl+Z puts
// the end back where it was, apart. An end let go away from any other end,
// or on its own chain's far end, joins nothing.
TEST_F(EditorGameModuleTest, UDragsAChainsEndOntoAnotherChainsEndAndTheyJoinCtrlZPartsThem)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const auto click = [&](const float p[2]) {
            ASSERT_FALSE(editor.IsOverWindow(p[0], p[1]));
            editor.OnPointer(p[0], p[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(p[0], p[1], 0);
        };
        const auto drag = [&](const float from[2], const float to[2]) {
            editor.OnPointer(from[0], from[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(to[0], to[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(to[0], to[1], 0);
        };
        // Two chains of one stretch each, laid by K (a second click on a chain's
        // last point ends it).
        const float first[2][2] = {{kWidth * 0.25f, kHeight * 0.8f}, {kWidth * 0.45f, kHeight * 0.75f}};
        const float second[2][2] = {{kWidth * 0.55f, kHeight * 0.75f}, {kWidth * 0.75f, kHeight * 0.8f}};
        editor.OnKey('K', true, 0);
        for (const auto* chain : {first, second}) {
            click(chain[0]);
            click(chain[1]);
            click(chain[1]);
        }
        // The chains' vertices, by the point each was laid at.
        int32_t ends[4] = {-1, -1, -1, -1};
        WorldCoordinate placed[4];
        const float* points[4] = {first[0], first[1], second[0], second[1]};
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(editor.PickGround(points[i][0], points[i][1], placed[i]));
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            for (int i = 0; i < 4; ++i) {
                ends[i] = cel.FindNearestVertex(placed[i], 1.0f, false);
                ASSERT_GE(ends[i], 0) << i;
                EXPECT_EQ(cel.GetTrackVertex(uint32_t(ends[i]))->CountLinks(), 1) << "a chain's end";
            }
        }));
        const auto* tool = dynamic_cast<TrackVertexMoveTool*>(
            session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexMove));
        ASSERT_NE(tool, nullptr);
        const auto state = [&](int32_t& joined, int linksAtSecond, bool& firstEndThere) {
            EXPECT_TRUE(session.Run([&] {
                WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
                joined = tool->GetLastJoined();
                TrackVertex* moved = cel.GetTrackVertex(uint32_t(ends[1]));
                ASSERT_NE(moved, nullptr);
                EXPECT_EQ(moved->CountLinks(), linksAtSecond);
                firstEndThere = cel.GetTrackVertex(uint32_t(ends[2])) != nullptr;
            }));
        };

        editor.OnKey('U', true, 0);
        // Let go on its own chain's far end: no join (that would leave a loop on one point).
        const float besideOwn[2] = {first[0][0], first[0][1]};
        drag(first[1], besideOwn);
        int32_t joined = 0;
        bool there = false;
        state(joined, 1, there);
        EXPECT_EQ(joined, -1);
        editor.OnKey('Z', true, KeyboardMap::kControl);

        // Let go on the second chain's first end: one point of two links, where that end stood.
        drag(first[1], second[0]);
        state(joined, 2, there);
        EXPECT_EQ(joined, ends[1]);
        EXPECT_FALSE(there) << "the end it joined went";
        EXPECT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            const WorldCoordinate::Vector off =
                cel.GetTrackVertex(uint32_t(ends[1]))->GetPosition().Difference(placed[2]);
            EXPECT_LT(std::hypot(off.x, off.y), 0.01f) << "where the other end stood";
            EXPECT_TRUE(cel.HasStretchBetween(uint32_t(ends[0]), uint32_t(ends[1])));
            EXPECT_TRUE(cel.HasStretchBetween(uint32_t(ends[1]), uint32_t(ends[3])));
        }));

        editor.OnKey('Z', true, KeyboardMap::kControl);
        state(joined, 1, there);
        EXPECT_TRUE(there) << "the other end is back";
        EXPECT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            const WorldCoordinate::Vector off =
                cel.GetTrackVertex(uint32_t(ends[1]))->GetPosition().Difference(placed[1]);
            EXPECT_LT(std::hypot(off.x, off.y), 0.01f) << "the dragged end is back where it was";
            EXPECT_EQ(cel.GetTrackVertex(uint32_t(ends[2]))->CountLinks(), 1);
            EXPECT_TRUE(cel.HasStretchBetween(uint32_t(ends[2]), uint32_t(ends[3])));
        }));
    });
}

// The pixels within 3 of the sample track's ballast (its texture's centre
// texel, on level ground in full sun).
int32_t BallastPixels(const drive::DrivePicture& p)
{
    constexpr int32_t kBallast[3] = {90, 75, 60};
    int32_t n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
        n += std::abs(p.rgb[at] - kBallast[0]) <= 3 && std::abs(p.rgb[at + 1] - kBallast[1]) <= 3 &&
             std::abs(p.rgb[at + 2] - kBallast[2]) <= 3;
    return n;
}

// The edited track is drawn as the drive's is, from its stretches' meshes
// (built with the world's track-mesh services as the frame shows the point
// the camera looks at): the route's ballast shows, and once the stretches'
// meshes go, so does the ballast (the frame paints no track of its own). A
// stretch K lays builds its mesh, and its ballast is drawn.
TEST_F(EditorGameModuleTest, TheEditedTrackIsDrawnFromItsStretchesMeshesAndALaidStretchBuildsOne)
{
    Start(KUID::Null());
    NextPicture(0);
    // The markers over the track's points would cover some of its ballast.
    int32_t first = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        ASSERT_TRUE(Editor(w)->GetSession().Run([&] { Editor(w)->GetSession().GetEditor()->ShowWorldMarkers(false); }));
        first = owner->Presented();
    });
    const int32_t route = BallastPixels(NextPicture(first).picture);
    EXPECT_GT(route, kWidth * kHeight / 1000) << "the route's ballast";
    int32_t presented = 0, meshes = 0, stretches = 0;
    uint32_t laidId = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id)) {
                    ++stretches;
                    meshes += stretch->GetMesh() ? 1 : 0;
                }
        }));
        // A short stretch laid near the camera, clear of the route's track.
        editor.OnKey('K', true, 0);
        const float points[2][2] = {{kWidth * 0.05f, kHeight * 0.92f}, {kWidth * 0.35f, kHeight * 0.95f}};
        for (const auto& p : points) {
            editor.OnPointer(p[0], p[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(p[0], p[1], 0);
        }
        ASSERT_TRUE(session.Run([&] {
            const auto* tool = dynamic_cast<SplineAddTool*>(session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackAdd));
            ASSERT_NE(tool, nullptr);
            laidId = tool->GetLastStretch();
            const TrackStretch* laid = TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackStretch(laidId);
            // Its mesh is built as the world's next frame or the picture's
            // show passes reach it (the world's frames cull from the point
            // looked at too).
            ASSERT_NE(laid, nullptr);
        }));
        presented = owner->Presented();
    });
    EXPECT_GT(stretches, 0);
    EXPECT_EQ(meshes, stretches) << "every stretch of the route has its mesh";
    const int32_t withLaid = BallastPixels(NextPicture(presented).picture);
    EXPECT_GT(withLaid, route + kWidth * kHeight / 200) << "the laid stretch's ballast";
    // Each step on the edited world, then the next picture's ballast.
    auto ballastAfter = [&](const std::function<void(EditorRouteSession&, WorldCel&)>& step) {
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorRouteSession& session = Editor(w)->GetSession();
            ASSERT_TRUE(session.Run([&] { step(session, *TrackWorldMembers::GetWorldCel(*session.GetWorld())); }));
            presented = owner->Presented();
            // Choosing a tool draws the next frame.
            Editor(w)->OnKey('H', true, 0);
        });
        return BallastPixels(NextPicture(presented).picture);
    };
    // The track's layers hidden, then shown again.
    std::set<uint8_t> layers;
    auto showLayers = [&](bool visible) {
        return [&, visible](EditorRouteSession& session, WorldCel& cel) {
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id))
                    layers.insert(stretch->GetLayer());
            for (uint8_t layer : layers)
                ASSERT_TRUE(session.GetEditor()->GetLayerTable()->SetVisible(layer, visible));
            session.RefreshLayerStates();
        };
    };
    EXPECT_LT(ballastAfter(showLayers(false)), route / 100) << "a hidden layer's track is not drawn";
    EXPECT_GT(ballastAfter(showLayers(true)), withLaid * 9 / 10) << "shown again, it is drawn again";
    EXPECT_LT(ballastAfter([&](EditorRouteSession&, WorldCel& cel) {
                  const TrackStretch* laid = cel.GetTrackStretch(laidId);
                  ASSERT_NE(laid, nullptr);
                  EXPECT_NE(laid->GetMesh(), nullptr);
                  cel.SetMeshServices(nullptr);
              }),
              route / 100)
        << "no stretch has a mesh";
}

// The pixels within 3 of the default track's ballast, a shade lighter than
// the sample track's (its own texture's centre texel, level ground, full sun).
int32_t DefaultTrackBallastPixels(const drive::DrivePicture& p)
{
    constexpr int32_t kBallast[3] = {95, 80, 62};
    int32_t n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
        n += std::abs(p.rgb[at] - kBallast[0]) <= 3 && std::abs(p.rgb[at + 1] - kBallast[1]) <= 3 &&
             std::abs(p.rgb[at + 2] - kBallast[2]) <= 3;
    return n;
}

// A track asset the route does not use, chosen after the editor's first
// frame (as the search panel chooses one): a stretch K lays of it loads the
// asset's meshes on the world's thread as the next frame shows it, builds its
// mesh and is drawn with that asset's own ballast. The background mesh loader
// is held off meanwhile (as a busy machine's may be): the frame never waits
// on it.
TEST_F(EditorGameModuleTest, AStretchOfAnotherTrackAssetLaidAfterTheFirstFrameIsDrawnWithItsOwnTexture)
{
    Start(KUID::Null());
    const int32_t before = DefaultTrackBallastPixels(NextPicture(0).picture);
    struct HeldLoader
    {
        HeldLoader() { MeshResource::SetLoadingSuspended(true); }
        ~HeldLoader() { MeshResource::SetLoadingSuspended(false); }
    } held;
    EXPECT_LT(before, kWidth * kHeight / 1000) << "the route has no stretch of the default track";
    int32_t presented = 0;
    uint32_t laidId = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        editor.OnKey('K', true, 0);
        ASSERT_TRUE(session.Run([&] {
            session.GetEditor()->SetTabAsset(EditorToolIds::kTrackTab, editortest::kDefaultTrack);
        }));
        const float points[2][2] = {{kWidth * 0.05f, kHeight * 0.92f}, {kWidth * 0.35f, kHeight * 0.95f}};
        for (const auto& p : points) {
            editor.OnPointer(p[0], p[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(p[0], p[1], 0);
        }
        ASSERT_TRUE(session.Run([&] {
            const auto* tool =
                dynamic_cast<SplineAddTool*>(session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackAdd));
            ASSERT_NE(tool, nullptr);
            laidId = tool->GetLastStretch();
            const TrackStretch* laid = TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackStretch(laidId);
            ASSERT_NE(laid, nullptr);
            EXPECT_EQ(laid->GetTrackKUID(), editortest::kDefaultTrack);
        }));
        presented = owner->Presented();
    });
    const int32_t after = DefaultTrackBallastPixels(NextPicture(presented).picture);
    EXPECT_GT(after, before + kWidth * kHeight / 400) << "the laid stretch's own ballast";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            const TrackStretch* laid = TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackStretch(laidId);
            ASSERT_NE(laid, nullptr);
            EXPECT_NE(laid->GetMesh(), nullptr) << "the stretch built its mesh";
        }));
    });
}

// The pixels within 3 of the hut's colour in full sun (the bridge of huts'
// deck; the route's huts show it too).
int32_t HutPixels(const drive::DrivePicture& p)
{
    constexpr int32_t kHut[3] = {165, 95, 70};
    int32_t n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
        n += std::abs(p.rgb[at] - kHut[0]) <= 3 && std::abs(p.rgb[at + 1] - kHut[1]) <= 3 &&
             std::abs(p.rgb[at + 2] - kHut[2]) <= 3;
    return n;
}

// K with a bridge asset chosen lays a bridge between two clicks: the next
// picture draws its deck and the track it carries; Ctrl+Z takes both away.
TEST_F(EditorGameModuleTest, KLaysABridgeBetweenTwoClicksDrawnWithItsDeckAndTrackUndoneByCtrlZ)
{
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Start(KUID::Null());
    NextPicture(0);
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('K', true, 0);
        ASSERT_TRUE(editor.GetSession().Run([&] {
            Planner& planner = *editor.GetSession().GetEditor();
            planner.ShowWorldMarkers(false);
            planner.SetTabAsset(EditorToolIds::kTrackTab, viaduct);
        }));
        presented = owner->Presented();
    });
    const drive::DrivePicture before = NextPicture(presented).picture;
    uint32_t stretches = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        ASSERT_TRUE(session.Run([&] { stretches = TrackWorldMembers::GetWorldCel(*session.GetWorld())->CountStretches(); }));
        const float points[2][2] = {{kWidth * 0.1f, kHeight * 0.85f}, {kWidth * 0.9f, kHeight * 0.85f}};
        for (const auto& p : points) {
            ASSERT_FALSE(editor.IsOverWindow(p[0], p[1]));
            editor.OnPointer(p[0], p[1], GameInterfaceLayer::kLeftButton);
            editor.OnPointer(p[0], p[1], 0);
        }
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            const auto* tool = dynamic_cast<SplineAddTool*>(session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackAdd));
            ASSERT_NE(tool, nullptr);
            const auto* bridge = dynamic_cast<const TrackBridge*>(cel.GetTrackStretch(tool->GetLastStretch()));
            ASSERT_NE(bridge, nullptr) << "a bridge was laid";
            EXPECT_EQ(bridge->GetTrackEntries().size(), 1u);
            EXPECT_EQ(cel.CountStretches(), stretches + 2);
        }));
        presented = owner->Presented();
    });
    const drive::DrivePicture laid = NextPicture(presented).picture;
    EXPECT_GT(HutPixels(laid), HutPixels(before) + kWidth * kHeight / 400) << "the bridge's deck";
    EXPECT_GT(DefaultTrackBallastPixels(laid), DefaultTrackBallastPixels(before) + kWidth * kHeight / 1000)
        << "the track it carries";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        editor.OnKey('Z', true, KeyboardMap::kControl);
        EXPECT_TRUE(editor.GetSession().Run([&] {
            EXPECT_EQ(TrackWorldMembers::GetWorldCel(*editor.GetSession().GetWorld())->CountStretches(), stretches);
        }));
        presented = owner->Presented();
        editor.OnKey('H', true, 0);
    });
    const drive::DrivePicture undone = NextPicture(presented).picture;
    EXPECT_LT(HutPixels(undone), HutPixels(before) + kWidth * kHeight / 4000) << "the deck went";
    EXPECT_LT(DefaultTrackBallastPixels(undone), DefaultTrackBallastPixels(before) + kWidth * kHeight / 4000)
        << "and its track";
}

// A bridge added to the edited route after the editor's first frame loads
// its deck's meshes on the world's thread as the next frame shows it, builds
// its mesh and is drawn, and so is the track it carries; the background mesh
// loader is held off meanwhile, so the frame never waits on it.
TEST_F(EditorGameModuleTest, ABridgeAddedToTheRouteIsDrawnWithItsDeckAndTheTrackItCarries)
{
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Start(KUID::Null());
    const auto deckPixels = HutPixels;
    int32_t first = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        ASSERT_TRUE(Editor(w)->GetSession().Run([&] { Editor(w)->GetSession().GetEditor()->ShowWorldMarkers(false); }));
        first = owner->Presented();
    });
    const drive::DrivePicture before = NextPicture(first).picture;
    struct HeldLoader
    {
        HeldLoader() { MeshResource::SetLoadingSuspended(true); }
        ~HeldLoader() { MeshResource::SetLoadingSuspended(false); }
    } held;
    int32_t presented = 0;
    uint32_t bridgeId = kWorldNoId;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // Across the near part of the picture, 4 m over the ground.
        WorldCoordinate a, b;
        ASSERT_TRUE(editor.PickGround(kWidth * 0.1f, kHeight * 0.85f, a));
        ASSERT_TRUE(editor.PickGround(kWidth * 0.9f, kHeight * 0.85f, b));
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            // The route's own track's layer, which the frame shows.
            uint8_t layer = 0;
            for (uint32_t id = cel.GetTrackStretchIdLimit(); id-- > 0;)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id))
                    layer = stretch->GetLayer();
            a.z += 4.0f;
            b.z += 4.0f;
            const uint32_t va = cel.NewTrackVertex(a), vb = cel.NewTrackVertex(b);
            bridgeId = cel.NewTrackBridge(layer);
            auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridgeId));
            ASSERT_NE(bridge, nullptr);
            bridge->SetTrackAsset(viaduct);
            ASSERT_EQ(cel.GetTrackVertex(va)->AddLink(int32_t(bridgeId)), 0);
            ASSERT_EQ(cel.GetTrackVertex(vb)->AddLink(int32_t(bridgeId)), 0);
            ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, layer, nullptr));
            ASSERT_EQ(bridge->GetTrackEntries().size(), 1u);
        }));
        presented = owner->Presented();
        // Choosing a tool draws the next frame.
        editor.OnKey('H', true, 0);
    });
    const drive::DrivePicture after = NextPicture(presented).picture;
    EXPECT_GT(deckPixels(after), deckPixels(before) + kWidth * kHeight / 400) << "the bridge's deck";
    EXPECT_GT(DefaultTrackBallastPixels(after), DefaultTrackBallastPixels(before) + kWidth * kHeight / 1000)
        << "the track it carries";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridgeId));
            ASSERT_NE(bridge, nullptr);
            EXPECT_NE(bridge->GetMesh(), nullptr) << "the bridge built its mesh";
        }));
    });
}

// J chooses the track tab's split tool: a click by a bridge splits it where
// the click was into two bridges sharing a new vertex there, each carrying
// its half of the track; Ctrl+Z makes it one bridge again.
TEST_F(EditorGameModuleTest, JSplitsABridgeWithItsTrackWhereClickedAndCtrlZJoinsItAgain)
{
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        WorldCoordinate a, b;
        ASSERT_TRUE(editor.PickGround(kWidth * 0.1f, kHeight * 0.85f, a));
        ASSERT_TRUE(editor.PickGround(kWidth * 0.9f, kHeight * 0.85f, b));
        uint32_t stretches = 0;
        // The bridges in the cell, each with its carried tracks' stretches, by id.
        const auto bridges = [&] {
            std::map<uint32_t, std::vector<int32_t>> found;
            EXPECT_TRUE(session.Run([&] {
                WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
                for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                    if (auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id)))
                        for (const auto& entry : bridge->GetTrackEntries())
                            found[id].push_back(cel.GetTrackStretch(uint32_t(entry.stretch)) ? entry.stretch : -1);
            }));
            return found;
        };
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            uint8_t layer = 0;
            for (uint32_t id = cel.GetTrackStretchIdLimit(); id-- > 0;)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id))
                    layer = stretch->GetLayer();
            a.z += 4.0f;
            b.z += 4.0f;
            const uint32_t va = cel.NewTrackVertex(a), vb = cel.NewTrackVertex(b);
            const uint32_t made = cel.NewTrackBridge(layer);
            auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(made));
            ASSERT_NE(bridge, nullptr);
            bridge->SetTrackAsset(viaduct);
            ASSERT_EQ(cel.GetTrackVertex(va)->AddLink(int32_t(made)), 0);
            ASSERT_EQ(cel.GetTrackVertex(vb)->AddLink(int32_t(made)), 0);
            ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, layer, nullptr));
            stretches = cel.CountStretches();
        }));
        const auto one = bridges();
        ASSERT_EQ(one.size(), 1u);
        ASSERT_EQ(one.begin()->second.size(), 1u);

        editor.OnKey('J', true, 0);
        const float middle[2] = {kWidth * 0.5f, kHeight * 0.85f};
        WorldCoordinate clicked;
        ASSERT_TRUE(editor.PickGround(middle[0], middle[1], clicked));
        ASSERT_FALSE(editor.IsOverWindow(middle[0], middle[1]));
        editor.OnPointer(middle[0], middle[1], GameInterfaceLayer::kLeftButton);
        editor.OnPointer(middle[0], middle[1], 0);
        const auto two = bridges();
        ASSERT_EQ(two.size(), 2u) << "the bridge is split in two";
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            const auto* tool =
                dynamic_cast<TrackSplitTool*>(session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackSplit));
            ASSERT_NE(tool, nullptr);
            const uint32_t centre = tool->GetLastSplitVertex();
            ASSERT_NE(cel.GetTrackVertex(centre), nullptr);
            for (const auto& [id, carried] : two) {
                const TrackStretch* half = cel.GetTrackStretch(id);
                EXPECT_TRUE(half->GetStartVertexId() == int32_t(centre) || half->GetEndVertexId() == int32_t(centre))
                    << "bridge " << id << " ends at the split";
                ASSERT_EQ(carried.size(), 1u);
                EXPECT_NE(carried[0], -1) << "bridge " << id << " carries its half of the track";
            }
            // Where the click was, along the bridge.
            WorldCoordinate split = cel.GetTrackVertex(centre)->GetPosition();
            EXPECT_LT(std::abs(split.x + CellDifferenceMetres(split.cellX, clicked.cellX) - clicked.x) +
                          std::abs(split.y + CellDifferenceMetres(split.cellY, clicked.cellY) - clicked.y),
                      8.0f);
            EXPECT_EQ(cel.CountStretches(), stretches + 2);
        }));

        editor.OnKey('Z', true, KeyboardMap::kControl);
        const auto joined = bridges();
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_EQ(joined.begin()->second.size(), 1u);
        EXPECT_NE(joined.begin()->second[0], -1);
        EXPECT_TRUE(session.Run([&] {
            EXPECT_EQ(TrackWorldMembers::GetWorldCel(*session.GetWorld())->CountStretches(), stretches);
        }));
    });
}

// U chooses the track tab's vertex move tool: a drag from a bridge's end
// moves that end with the pointer, and the end of the track it carries stays
// beside it; Ctrl+Z puts both back.
TEST_F(EditorGameModuleTest, UDragsABridgesEndAndTheTrackItCarriesFollowsCtrlZPutsThemBack)
{
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const float from[2] = {kWidth * 0.5f, kHeight * 0.85f}, to[2] = {kWidth * 0.6f, kHeight * 0.8f};
        WorldCoordinate a, b, dropped;
        ASSERT_TRUE(editor.PickGround(kWidth * 0.1f, kHeight * 0.85f, a));
        ASSERT_TRUE(editor.PickGround(from[0], from[1], b));
        ASSERT_TRUE(editor.PickGround(to[0], to[1], dropped));
        uint32_t end = kWorldNoId, bridgeId = kWorldNoId;
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            uint8_t layer = 0;
            for (uint32_t id = cel.GetTrackStretchIdLimit(); id-- > 0;)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id))
                    layer = stretch->GetLayer();
            a.z += 4.0f;
            b.z += 4.0f;
            const uint32_t va = cel.NewTrackVertex(a);
            end = cel.NewTrackVertex(b);
            bridgeId = cel.NewTrackBridge(layer);
            auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridgeId));
            ASSERT_NE(bridge, nullptr);
            bridge->SetTrackAsset(viaduct);
            ASSERT_EQ(cel.GetTrackVertex(va)->AddLink(int32_t(bridgeId)), 0);
            ASSERT_EQ(cel.GetTrackVertex(end)->AddLink(int32_t(bridgeId)), 0);
            ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, layer, nullptr));
        }));
        // The bridge's end and, beside it, the end of its carried track.
        struct Ends
        {
            WorldCoordinate bridge, carried;
        };
        const auto ends = [&] {
            Ends e;
            EXPECT_TRUE(session.Run([&] {
                WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
                auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridgeId));
                ASSERT_NE(bridge, nullptr);
                ASSERT_EQ(bridge->GetTrackEntries().size(), 1u);
                e.bridge = cel.GetTrackVertex(end)->GetPosition();
                const TrackBridge::TrackEntry entry = bridge->GetTrackEntries()[0];
                // The carried end nearer the bridge's moved end.
                WorldCoordinate best;
                float nearest = 1e9f;
                for (const int32_t v : {entry.startVertex, entry.endVertex}) {
                    const WorldCoordinate p = cel.GetTrackVertex(uint32_t(v))->GetPosition();
                    const WorldCoordinate::Vector d = p.Difference(e.bridge);
                    if (std::hypot(d.x, d.y) < nearest)
                        nearest = std::hypot(d.x, d.y), best = p;
                }
                e.carried = best;
            }));
            return e;
        };
        const auto apart = [](const WorldCoordinate& p, const WorldCoordinate& q) {
            const WorldCoordinate::Vector d = p.Difference(q);
            return std::hypot(d.x, d.y);
        };
        const Ends before = ends();
        EXPECT_NEAR(apart(before.bridge, before.carried), 6.0f, 0.1f) << "the carried track 6 m to the side";

        editor.OnKey('U', true, 0);
        ASSERT_FALSE(editor.IsOverWindow(from[0], from[1]));
        editor.OnPointer(from[0], from[1], GameInterfaceLayer::kLeftButton);
        editor.OnPointer(to[0], to[1], GameInterfaceLayer::kLeftButton);
        editor.OnPointer(to[0], to[1], 0);
        const Ends moved = ends();
        EXPECT_LT(apart(moved.bridge, dropped), 0.5f) << "the end is where the pointer let go";
        EXPECT_NEAR(moved.bridge.z, before.bridge.z, 0.01f) << "a bridge's end keeps its height";
        EXPECT_GT(apart(moved.carried, before.carried), 5.0f) << "the carried track's end went along";
        EXPECT_NEAR(apart(moved.bridge, moved.carried), 6.0f, 0.1f) << "and stays beside the bridge";

        editor.OnKey('Z', true, KeyboardMap::kControl);
        const Ends undone = ends();
        EXPECT_LT(apart(undone.bridge, before.bridge), 0.01f);
        EXPECT_LT(apart(undone.carried, before.carried), 0.01f);
    });
}

// C chooses the track tab's separate tool: a drag that starts by the joint of
// two bridges, on the second's side, pulls the second's end off the joint
// with the end of the track it carries, leaving the first and its carried
// track where they were; Ctrl+Z joins them again.
TEST_F(EditorGameModuleTest, CPullsABridgesEndOffTheJointItSharesWithAnotherAndCtrlZJoinsThemAgain)
{
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        const float y = kHeight * 0.85f;
        const float press[2] = {kWidth * 0.415f, y}, to[2] = {kWidth * 0.5f, kHeight * 0.7f};
        WorldCoordinate a, mid, c, pressed, dropped;
        ASSERT_TRUE(editor.PickGround(kWidth * 0.1f, y, a));
        ASSERT_TRUE(editor.PickGround(kWidth * 0.4f, y, mid));
        ASSERT_TRUE(editor.PickGround(kWidth * 0.75f, y, c));
        ASSERT_TRUE(editor.PickGround(press[0], press[1], pressed));
        ASSERT_TRUE(editor.PickGround(to[0], to[1], dropped));
        const auto apart = [](const WorldCoordinate& p, const WorldCoordinate& q) {
            const WorldCoordinate::Vector d = p.Difference(q);
            return std::hypot(d.x, d.y);
        };
        ASSERT_LT(apart(pressed, mid), 9.0f) << "the press is by the joint";
        ASSERT_GT(apart(pressed, mid), 3.0f) << "on the second bridge's side";
        uint32_t joint = kWorldNoId, ids[2] = {kWorldNoId, kWorldNoId};
        ASSERT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            uint8_t layer = 0;
            for (uint32_t id = cel.GetTrackStretchIdLimit(); id-- > 0;)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id))
                    layer = stretch->GetLayer();
            for (WorldCoordinate* p : {&a, &mid, &c})
                p->z += 4.0f;
            const uint32_t va = cel.NewTrackVertex(a), vc = cel.NewTrackVertex(c);
            joint = cel.NewTrackVertex(mid);
            const uint32_t ends[2][2] = {{va, joint}, {joint, vc}};
            for (int i = 0; i < 2; ++i) {
                ids[i] = cel.NewTrackBridge(layer);
                auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(ids[i]));
                ASSERT_NE(bridge, nullptr);
                bridge->SetTrackAsset(viaduct);
                ASSERT_EQ(cel.GetTrackVertex(ends[i][0])->AddLink(int32_t(ids[i])), 0);
                ASSERT_EQ(cel.GetTrackVertex(ends[i][1])->AddLink(int32_t(ids[i])), 0);
                ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, layer, nullptr));
            }
        }));
        // Each bridge's vertex at the joint side and its carried track's vertex there.
        struct Side
        {
            int32_t own[2], carried[2];
            int carriedLinks[2];
            WorldCoordinate second;
        };
        const auto side = [&] {
            Side s{};
            EXPECT_TRUE(session.Run([&] {
                WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
                auto* first = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(ids[0]));
                auto* second = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(ids[1]));
                ASSERT_TRUE(first && second);
                ASSERT_EQ(first->GetTrackEntries().size(), 1u);
                ASSERT_EQ(second->GetTrackEntries().size(), 1u);
                s.own[0] = first->GetEndVertexId();
                s.own[1] = second->GetStartVertexId();
                s.carried[0] = first->GetTrackEntries()[0].endVertex;
                s.carried[1] = second->GetTrackEntries()[0].startVertex;
                for (int i = 0; i < 2; ++i) {
                    TrackVertex* v = cel.GetTrackVertex(uint32_t(s.carried[i]));
                    ASSERT_NE(v, nullptr);
                    s.carriedLinks[i] = v->CountLinks();
                }
                s.second = cel.GetTrackVertex(uint32_t(s.own[1]))->GetPosition();
            }));
            return s;
        };
        const Side before = side();
        ASSERT_EQ(before.own[0], int32_t(joint));
        ASSERT_EQ(before.own[1], int32_t(joint));
        ASSERT_EQ(before.carried[0], before.carried[1]) << "their carried tracks meet in one vertex";
        ASSERT_EQ(before.carriedLinks[0], 2);

        editor.OnKey('C', true, 0);
        const auto* tool = dynamic_cast<TrackVertexSeparateTool*>(
            session.GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexSeparate));
        ASSERT_NE(tool, nullptr);
        ASSERT_FALSE(editor.IsOverWindow(press[0], press[1]));
        editor.OnPointer(press[0], press[1], GameInterfaceLayer::kLeftButton);
        editor.OnPointer(to[0], to[1], GameInterfaceLayer::kLeftButton);
        editor.OnPointer(to[0], to[1], 0);
        EXPECT_TRUE(session.Run([&] { EXPECT_EQ(tool->GetLastSeparated(), int32_t(ids[1])); }));
        const Side pulled = side();
        EXPECT_EQ(pulled.own[0], int32_t(joint)) << "the first bridge stays at the joint";
        EXPECT_NE(pulled.own[1], int32_t(joint)) << "the second has an end of its own";
        EXPECT_NE(pulled.carried[0], pulled.carried[1]) << "and so has the track it carries";
        EXPECT_EQ(pulled.carriedLinks[0], 1);
        EXPECT_EQ(pulled.carriedLinks[1], 1);
        EXPECT_GT(apart(pulled.second, mid), 5.0f) << "the pulled end went with the pointer";
        EXPECT_TRUE(session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            EXPECT_LT(apart(cel.GetTrackVertex(joint)->GetPosition(), mid), 0.01f) << "the joint stays";
        }));

        editor.OnKey('Z', true, KeyboardMap::kControl);
        const Side undone = side();
        EXPECT_EQ(undone.own[1], int32_t(joint));
        EXPECT_EQ(undone.carried[0], undone.carried[1]);
        EXPECT_EQ(undone.carriedLinks[0], 2);
    });
}

std::string GetLayerNameOf(const ILayerList& list, uint8_t id)
{
    for (const LayerEntry* entry : list.rows)
        if (entry->id == id)
            return entry->name.TextOrEmpty();
    return std::string();
}

// Ctrl+M: the route chooser lists the installed routes with the open one
// selected; a route it accepts opens the merge window, whose move buttons
// shift it clear of the open route's ground before accept merges it (its
// track joins the edited route's). Cancel in the chooser merges nothing.
TEST_F(EditorGameModuleTest, CtrlMMergesARouteChosenInTheRouteChooserOnceTheMergeWindowMovedItClear)
{
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8300, 0)));
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        // The source: the sample route saved as a new route, which the editor then has open.
        // The chooser selects the open route by its name, and a later round of the program
        // (--gtest_repeat) finds this round's route installed: each round names its own.
        static int round = 0;
        const std::string routeName = ++round == 1 ? "Route To Merge" : "Route To Merge " + std::to_string(round);
        KUID source;
        uint32_t stretches = 0;
        std::set<std::string> routeLayers;
        ASSERT_TRUE(session.Run([&] {
            ResultsLog log;
            source = session.GetRouteSave()->SaveRouteAsNew(routeName, log);
            stretches = TrackWorldMembers::GetWorldCel(*session.GetWorld())->CountStretches();
            const LayerTable& layers = *session.GetEditor()->GetLayerTable();
            for (int id = 0; id < 64; ++id)
                if (layers.HasLayer(uint8_t(id)))
                    routeLayers.insert(layers.GetLayerName(uint8_t(id)));
        }));
        ASSERT_FALSE(source.IsNull());
        const auto sourceRow = [&](DlgMapWindow& chooser) {
            auto* list = dynamic_cast<IDropList*>(chooser.Find("MAPN"));
            EXPECT_NE(list, nullptr);
            int32_t row = -1, loaded = -1;
            for (const DLEntry* entry : list ? list->GetEntryList().rows : std::vector<DLEntry*>()) {
                const std::string name = entry->name.TextOrEmpty();
                if (entry->asset == source) {
                    EXPECT_EQ(name, routeName);
                    row = entry->value;
                }
                if (name == "Sample Route")
                    loaded = entry->value;
            }
            EXPECT_GE(loaded, 0) << "the sample route is listed";
            // Saved as a new route, the open route is the saved one.
            EXPECT_EQ(list ? list->GetSelectedValue(-1) : -2, row) << "the open route is selected";
            return std::make_pair(list, row);
        };

        // A locked route asks to unlock first and opens no chooser.
        ASSERT_TRUE(session.Run([&] { session.GetEditor()->SetRouteLocked(true); }));
        EXPECT_FALSE(editor.OpenMerge());
        EXPECT_EQ(editor.GetRouteChooserWindow(), nullptr);
        editor.Step(0.0f);
        ASSERT_NE(editor.GetUnlockWindow(), nullptr) << "the unlock question";
        editor.GetUnlockWindow()->Close();
        ASSERT_TRUE(session.Run([&] { session.GetEditor()->SetRouteLocked(false); }));

        // Cancel merges nothing.
        ASSERT_TRUE(editor.OpenMerge());
        auto* chooser = dynamic_cast<DlgMapWindow*>(editor.GetRouteChooserWindow());
        ASSERT_NE(chooser, nullptr);
        EXPECT_FALSE(editor.OpenMerge()) << "one chooser at a time";
        sourceRow(*chooser);
        Click(chooser->GetOverlay(1));
        EXPECT_EQ(editor.GetRouteChooserWindow(), nullptr);
        editor.Step(0.0f);
        EXPECT_EQ(editor.GetMergeWindow(), nullptr);

        // The source chosen and accepted: the merge window opens at the next step.
        editor.OnKey('M', true, KeyboardMap::kControl);
        chooser = dynamic_cast<DlgMapWindow*>(editor.GetRouteChooserWindow());
        ASSERT_NE(chooser, nullptr);
        const auto [list, row] = sourceRow(*chooser);
        ASSERT_GE(row, 0) << "the saved route is listed";
        list->SelectValue(row);
        list->OnChildEvent(list, UIEvent::kValueChanged);
        ASSERT_TRUE(chooser->GetOverlay(0)->IsEnabled());
        Click(chooser->GetOverlay(0));
        EXPECT_EQ(editor.GetRouteChooserWindow(), nullptr);
        editor.Step(0.0f);
        auto* merge = dynamic_cast<DlgMergeRouteWindow*>(editor.GetMergeWindow());
        ASSERT_NE(merge, nullptr) << editor.GetNotice();
        EXPECT_FALSE(merge->GetShownError().empty()) << "the two routes' ground overlaps";
        EXPECT_FALSE(merge->GetOverlay(0)->IsEnabled());
        int32_t moves = 0;
        for (; moves < 40 && merge->GetShownError() == merge->Localise("$plnr_merge_overlap"); ++moves)
            Click(merge->Find("MOVD"));
        // The other route's map follows the moves, over the open route's.
        ASSERT_NE(merge->GetSourceMap(), nullptr);
        ASSERT_NE(merge->GetDestinationMap(), nullptr);
        EXPECT_EQ(merge->GetSourceMap()->GetMergeOffsetX(), moves);
        EXPECT_EQ(merge->GetSourceMap()->GetMergeOffsetY(), 0);
        EXPECT_TRUE(merge->GetSourceMap()->IsVisible());
        EXPECT_FALSE(merge->GetSourceMap()->GetWorld()->GetSections().empty()) << "the other route's ground";
        // Both routes name their layers alike: the layers page says so, and the
        // other route's layers renamed in place clear it.
        EXPECT_FALSE(merge->GetShownError().empty()) << "two layers share a name";
        EXPECT_FALSE(merge->GetOverlay(0)->IsEnabled());
        Click(merge->Find("TABL"));
        EXPECT_TRUE(merge->IsLayerPageShown());
        EXPECT_TRUE(merge->Find("RLYR")->IsVisible());
        EXPECT_FALSE(merge->Find("MOVD")->IsVisible());
        EXPECT_FALSE(merge->GetSourceMap()->IsVisible()) << "the maps are the terrain page's";
        EXPECT_TRUE(merge->Find("LERR")->IsVisible());
        auto* routeList = dynamic_cast<ILayerList*>(merge->Find("RLYR"));
        ASSERT_NE(routeList, nullptr);
        ASSERT_EQ(routeList->rows.size(), routeLayers.size() * 2) << "both routes' route layers";
        EXPECT_TRUE(merge->IsLayerNameUsed(Zel::PString(routeLayers.begin()->c_str())));
        for (LayerEntry* entry : routeList->rows)
            if (entry->id >= 64)
                entry->name = Zel::PString((std::string(entry->name.TextOrEmpty()) + " (merged)").c_str());
        routeList->OnChildEvent(routeList, UIEvent::kValueChanged);
        EXPECT_FALSE(merge->Find("LERR")->IsVisible());
        // The other route's first layer merged into the open route's first one.
        uint8_t mergedAway = 0;
        for (const LayerEntry* entry : routeList->rows)
            if (entry->id >= 64) {
                mergedAway = entry->id;
                break;
            }
        ASSERT_GE(mergedAway, 64);
        const std::string mergedName = GetLayerNameOf(*routeList, mergedAway);
        merge->SelectLayer(mergedAway);
        // Its delete is asked first, about the other route's own layer: cancel
        // keeps it; the question's merge asks which layer takes its contents.
        for (const char* answer : {"CNCL", "MRGE"}) {
            SCOPED_TRACE(answer);
            Click(merge->Find("LDEL"));
            auto* question = dynamic_cast<DlgDeleteLayerWindow*>(merge->GetDeleteQuestion());
            ASSERT_NE(question, nullptr) << "the delete question";
            ASSERT_NE(question->Find("MRGE"), nullptr);
            EXPECT_TRUE(question->Find("MRGE")->IsVisible()) << "the layer holds the other route's track";
            Click(question->Find(answer));
            EXPECT_EQ(merge->GetDeleteQuestion(), nullptr);
            EXPECT_EQ(routeList->rows.size(), routeLayers.size() * 2) << "nothing deleted";
        }
        ASSERT_NE(merge->GetMergePrompt(), nullptr) << "the question's merge asks for the layer";
        merge->GetMergePrompt()->Close();
        EXPECT_EQ(merge->GetMergePrompt(), nullptr);
        Click(merge->Find("LMRG"));
        auto* into = dynamic_cast<DlgPropEditWindow*>(merge->GetMergePrompt());
        ASSERT_NE(into, nullptr) << "the prompt for the layer that takes its contents";
        into->GetPrompt().SetListText(*routeLayers.begin());
        Click(into->GetOverlay(0));
        EXPECT_EQ(merge->GetMergePrompt(), nullptr);
        EXPECT_EQ(routeList->rows.size(), routeLayers.size() * 2 - 1) << "the merged layer left the list";
        Click(merge->Find("TABT"));
        EXPECT_FALSE(merge->IsLayerPageShown());
        EXPECT_EQ(merge->GetShownError(), "");
        const std::string offset = " " + std::to_string(moves) + ", 0";
        ASSERT_GE(merge->GetShownOffset().size(), offset.size());
        EXPECT_EQ(merge->GetShownOffset().substr(merge->GetShownOffset().size() - offset.size()), offset)
            << merge->GetShownOffset();
        ASSERT_TRUE(merge->GetOverlay(0)->IsEnabled());
        Click(merge->GetOverlay(0));
        EXPECT_EQ(editor.GetMergeWindow(), nullptr) << "the merge closes its window";
        editor.Step(0.0f);
        EXPECT_EQ(session.GetMerge(), nullptr) << "the merge's world goes with its window";
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(TrackWorldMembers::GetWorldCel(*session.GetWorld())->CountStretches(), stretches * 2);
            EXPECT_TRUE(session.GetWorld()->GetUndoHistory()->IsRouteModified());
            uint8_t id = 0;
            for (const std::string& name : routeLayers)
                EXPECT_EQ(session.GetEditor()->GetLayerTable()->FindLayerByName(name + " (merged)", id),
                          name + " (merged)" != mergedName)
                    << name << ": the merged route's layers under their new names, but the one merged away";
        }));
    });
}

TEST_F(EditorGameModuleTest, EscapeLeavesAnUnchangedRouteAtOnceAndAChangedOneOnlyWhenPressedAgain)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        // Start drops the last round's world; the fixture's render client stays
        // installed, or the markers' textures would be made with no server's handles.
        Start(KUID::Null());
        NextPicture(0);
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule* editor = Editor(w);
            ASSERT_NE(editor, nullptr);
            if (changed) {
                editor->OnKey('F', true, 0);
                editor->OnPointer(kWidth / 2.0f, kHeight / 2.0f, GameInterfaceLayer::kLeftButton);
                editor->OnPointer(kWidth / 2.0f, kHeight / 2.0f, 0);
            }
            editor->OnKey(VK_ESCAPE, true, 0);
            EXPECT_EQ(editor->IsLeaveAsked(), changed);
        });
        if (changed) {
            EXPECT_TRUE(owner->Posted().empty()) << "the first Escape only asks";
            GameFrame asked;
            EXPECT_TRUE(owner->WaitForFrame(
                0, [](const GameFrame& f) { return HasLine(f, "$gamewindow_editor_leave_unsaved"); }, asked));
            world->PostKey(VK_ESCAPE, true, 0);
        }
        world->PostKey(VK_ESCAPE, true, 0); // leaving already: posts nothing more
        OnWorld(*world, [](GameSessionWorld&) {});
        EXPECT_EQ(owner->Posted(), std::vector<std::string>{"close-holvar-interface-module planner"});
    }
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{

// The session rules the window edits: a list of the test's own, made and
// dropped on the edited world's thread, whose rule assets are any KUID (each
// named by its content id) with scripts that keep the properties they get.
class TestRules
{
public:
    struct Script final : BehaviorScript
    {
        TagContainer properties = TagContainer::MakeNew();
        bool GetProperties(TagContainer& out) override
        {
            out = properties;
            return true;
        }
        bool SetProperties(const TagContainer& in) override
        {
            properties = in;
            return true;
        }
    };
    struct Host final : BehaviorHost
    {
        bool GetBehaviorSpec(const KUID& asset, std::string& name) override
        {
            name = "Rule " + std::to_string(asset.contentId);
            return true;
        }
        std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
    };

    // Over the host given (none: the test's own).
    explicit TestRules(EditorRouteSession& session, BehaviorHost* host = nullptr) : m_session(session)
    {
        EXPECT_TRUE(m_session.Run([&] { m_list = std::make_unique<BehaviorList>(host ? *host : m_host); }));
        m_session.SetSessionRulesSource([this](W2WorldState&) { return m_list.get(); });
    }
    ~TestRules()
    {
        m_session.SetSessionRulesSource(nullptr);
        m_session.Run([&] { m_list.reset(); });
    }
    // The rules' assets and nesting levels in their order, read on the world's thread.
    std::vector<std::pair<KUID, int32_t>> Read()
    {
        std::vector<std::pair<KUID, int32_t>> rules;
        EXPECT_TRUE(m_session.Run([&] {
            for (const ScenarioBehavior* rule : m_list->GetRulesInOrder())
                rules.emplace_back(rule->GetAssetKUID(), rule->GetIndent());
        }));
        return rules;
    }
    // Runs the body with the list on the world's thread.
    void With(const std::function<void(BehaviorList&)>& body)
    {
        EXPECT_TRUE(m_session.Run([&] { body(*m_list); }));
    }

private:
    EditorRouteSession& m_session;
    Host m_host;
    std::unique_ptr<BehaviorList> m_list;
};

std::string SessionName(W2WorldStateLoadSave& files)
{
    const SessionData* data = files.GetSessionData(false);
    return data && data->name.Text() ? data->name.Text() : "";
}

// Where an element's middle is on the screen.
UIPoint MiddleOf(const IElement& element)
{
    return element.ToScreen(UIPoint{(element.left + element.right) / 2.0f, (element.top + element.bottom) / 2.0f});
}

// Where the rule list's row is on the screen (its rows from the top, unscrolled).
UIPoint RowMiddle(const IRuleList& list, int32_t row)
{
    return list.ToScreen(
        UIPoint{(list.left + list.right) / 2.0f, list.top + list.headerLength + list.rowHeight * (float(row) + 0.5f)});
}

// The first open warning window of the window system (null when none).
DlgWarningWindow* OpenWarning(UIWindowSystem& system)
{
    for (IElement* child = system.LastChild(); child; child = child->PreviousSibling())
        if (auto* warning = dynamic_cast<DlgWarningWindow*>(child); warning && !warning->IsWindowClosed())
            return warning;
    return nullptr;
}

// The properties window's preparation as it opens: a session without rules
// gets the default ones (a rule of its own is kept alone), and the window
// shows the vertex's page over that session.
TEST_F(EditorGameModuleTest, OpeningThePropertiesWindowGivesASessionWithoutRulesTheDefaultOnes)
{
    const KUID own(400, 8412, 0);
    std::vector<std::pair<KUID, int32_t>> defaults;
    for (const KUID& k : BehaviorList::DefaultRules(0))
        defaults.emplace_back(k, 0);
    ASSERT_FALSE(defaults.empty());
    struct Case
    {
        const char* name;
        bool withOwnRule;
        std::vector<std::pair<KUID, int32_t>> after;
    };
    const Case cases[] = {{"no rules", false, defaults}, {"a rule of its own", true, {{own, 0}}}};
    Start(KUID::Null());
    NextPicture(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TestRules> rules;
        OnWorld(*world, [&](GameSessionWorld& w) { rules = std::make_unique<TestRules>(Editor(w)->GetSession()); });
        if (c.withOwnRule)
            rules->With([&](BehaviorList& list) { ASSERT_NE(list.AddBehavior(own), nullptr); });
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            EditorRouteSession& session = editor.GetSession();
            WorldCoordinate vertex;
            ASSERT_TRUE(session.Run([&] {
                WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
                bool found = false;
                cel.Vertices().ForEach([&](WorldListItem* item) {
                    if (!found)
                        vertex = static_cast<TrackVertex*>(item)->GetPosition();
                    found = true;
                });
                ASSERT_TRUE(found);
            }));
            ASSERT_TRUE(editor.OpenProperties(vertex)) << editor.GetNotice();
            auto* window = dynamic_cast<DlgPropertiesWindow*>(editor.GetPropertiesWindow());
            ASSERT_NE(window, nullptr);
            window->Close();
        });
        EXPECT_EQ(rules->Read(), c.after);
        OnWorld(*world, [&](GameSessionWorld&) { rules.reset(); });
    }
}

// S opens the session rules window over an empty session, which gets the
// default rules at once; real clicks select a rule (the move buttons wake),
// move it down and add a rule after it (picked in the picker's window), and
// Escape closes the window, which puts every rule back as it was and keeps the
// session's name; opened again, a typed name and a deleted rule (asked first,
// answered by the question's accept) are kept by Enter in the name, which
// accepts and marks the session changed.
TEST_F(EditorGameModuleTest, SOpensTheSessionRulesWhoseClicksEditTheRulesCloseThenPutsThemBackAndAcceptKeepsThem)
{
    RegisterRuleListLayoutElements();
    // The installed rule the picker offers.
    const KUID timetable(400, 8411, 0);
    {
        AssetRecordLock record = AssetIndex::Global().CreateRecord(timetable, "Timetable");
        ASSERT_TRUE(record);
        record->kindCodes = CXString("RU");
    }
    Start(KUID::Null());
    NextPicture(0);
    std::unique_ptr<TestRules> rules;
    OnWorld(*world, [&](GameSessionWorld& w) { rules = std::make_unique<TestRules>(Editor(w)->GetSession()); });
    ASSERT_TRUE(rules->Read().empty());
    std::vector<std::pair<KUID, int32_t>> defaults;
    for (const KUID& k : BehaviorList::DefaultRules(0))
        defaults.emplace_back(k, 0);

    // A real press and release at a point of the screen, handled before it returns.
    const auto click = [&](UIPoint at) {
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), GameInterfaceLayer::kLeftButton));
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), 0));
        OnWorld(*world, [](GameSessionWorld&) {});
    };
    const auto type = [&](const std::string& text) {
        for (const char c : text) {
            const int32_t key = std::toupper(uint8_t(c));
            const uint32_t shift = std::isupper(uint8_t(c)) ? KeyboardMap::kShift : 0;
            ASSERT_TRUE(world->PostKey(key, true, shift));
            ASSERT_TRUE(world->PostChar(uint32_t(uint8_t(c))));
            ASSERT_TRUE(world->PostKey(key, false, shift));
        }
    };
    // The open window's element's middle, read on the game world's thread.
    const auto where = [&](const char* id) {
        UIPoint at{-1.0f, -1.0f};
        OnWorld(*world, [&](GameSessionWorld& w) {
            auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
            ASSERT_NE(window, nullptr);
            IElement* element = std::string(id) == "VW_L"   ? window->GetOverlay(0)
                                : std::string(id) == "VW_R" ? window->GetOverlay(1)
                                                            : window->Find(id);
            ASSERT_NE(element, nullptr) << id;
            at = MiddleOf(*element);
        });
        return at;
    };
    const auto disabled = [&](GameSessionWorld& w) {
        std::map<std::string, bool> states;
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        for (const char* id : {"BADD", "BDEL", "BEDT", "BMUP", "BMDN", "BMLT", "BMRT"})
            states[id] = window && window->Find(id) && !window->Find(id)->IsEnabled();
        return states;
    };

    // The session's name as the window opens it (the session is made then, with its default name).
    std::string named;
    const auto nameShown = [&] {
        std::string text;
        OnWorld(*world, [&](GameSessionWorld& w) {
            auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
            auto* name = window ? dynamic_cast<IEditBox*>(window->Find("NAME")) : nullptr;
            ASSERT_NE(name, nullptr);
            text = name->GetText();
        });
        return text;
    };
    const auto sessionName = [&] {
        std::string text;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorRouteSession& session = Editor(w)->GetSession();
            ASSERT_TRUE(session.Run([&] { text = SessionName(*session.GetWorld()->GetLoadSave()); }));
        });
        return text;
    };

    type("S");
    // Made as the window opened, with the name the session has.
    const std::string initialName = sessionName();
    EXPECT_EQ(nameShown(), initialName) << "the S that opened it typed nothing";
    UIPoint secondRow{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->GetRuleList(), nullptr);
        EXPECT_EQ(window->GetRuleList()->RowCount(), int32_t(defaults.size()));
        const std::map<std::string, bool> states = disabled(w);
        EXPECT_FALSE(states.at("BADD"));
        EXPECT_FALSE(states.at("BEDT"));
        for (const char* id : {"BMUP", "BMDN", "BMLT", "BMRT"})
            EXPECT_TRUE(states.at(id)) << id << " with nothing selected";
        secondRow = RowMiddle(*window->GetRuleList(), 1);
    });
    EXPECT_EQ(rules->Read(), defaults) << "an empty session gets the default rules";

    click(secondRow);
    OnWorld(*world, [&](GameSessionWorld& w) {
        const std::map<std::string, bool> states = disabled(w);
        for (const char* id : {"BMUP", "BMDN", "BMLT", "BMRT", "BADD", "BEDT"})
            EXPECT_FALSE(states.at(id)) << id << " with one rule selected";
    });
    click(where("BMDN"));
    std::vector<std::pair<KUID, int32_t>> moved = defaults;
    std::swap(moved[1], moved[2]);
    EXPECT_EQ(rules->Read(), moved);

    click(where("BADD"));
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        DlgPropEditWindow* picker = window->GetPickers().GetOpenPicker();
        ASSERT_NE(picker, nullptr) << "the behaviour picker";
        auto* list = dynamic_cast<IDropList*>(picker->Find("EDIT"));
        ASSERT_NE(list, nullptr);
        int32_t value = -1;
        for (int32_t row = 0; row < list->GetEntryList().RowCount(); ++row)
            if (std::string("Timetable") == list->GetEntryList().RowAt(row)->name.TextOrEmpty())
                value = list->GetEntryList().RowAt(row)->value;
        ASSERT_GE(value, 0) << "the installed rule is offered";
    });
    UIPoint pickerAccept{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        DlgPropEditWindow* picker = window->GetPickers().GetOpenPicker();
        ASSERT_NE(picker, nullptr);
        pickerAccept = MiddleOf(*picker->GetOverlay(0));
    });
    // The rule its text names wakes accept at once, whether or not a frame was drawn since the picker opened.
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        DlgPropEditWindow* picker = window->GetPickers().GetOpenPicker();
        ASSERT_NE(picker, nullptr);
        picker->SetListText("Timetable");
        EXPECT_TRUE(picker->GetOverlay(0)->IsEnabled());
    });
    click(pickerAccept);
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetPickers().GetOpenPicker(), nullptr) << "the picker answered";
    });
    std::vector<std::pair<KUID, int32_t>> added = moved;
    added.insert(added.begin() + 3, {timetable, 0});
    EXPECT_EQ(rules->Read(), added) << "after the selected rule";

    click(where("NAME"));
    type("Night Goods");
    EXPECT_NE(nameShown().find("Night Goods"), std::string::npos);
    // Escape in the window is its frame's close.
    ASSERT_TRUE(world->PostKey(VK_ESCAPE, true, 0));
    ASSERT_TRUE(world->PostKey(VK_ESCAPE, false, 0));
    OnWorld(*world, [&](GameSessionWorld& w) {
        EXPECT_EQ(Editor(w)->GetSessionRulesWindow(), nullptr);
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            W2WorldStateLoadSave& files = *session.GetWorld()->GetLoadSave();
            EXPECT_FALSE(files.IsSessionChanged());
            EXPECT_EQ(SessionName(files), initialName) << "the name is not applied";
        }));
    });
    EXPECT_EQ(rules->Read(), defaults) << "the close put every rule back";

    // Again: a name, a deletion asked first, kept by accept.
    type("S");
    UIPoint firstRow{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        firstRow = RowMiddle(*window->GetRuleList(), 0);
    });
    click(where("NAME"));
    type("Night Goods");
    named = nameShown();
    EXPECT_NE(named.find("Night Goods"), std::string::npos);
    click(firstRow);
    click(where("BDEL"));
    DlgWarningWindow* question = nullptr;
    OnWorld(*world, [&](GameSessionWorld& w) { question = OpenWarning(w.GetInterfaceLayer()->GetWindowSystem()); });
    ASSERT_NE(question, nullptr) << "a deletion is asked first";
    EXPECT_EQ(rules->Read(), defaults) << "nothing deleted unanswered";
    UIPoint yes{};
    OnWorld(*world, [&](GameSessionWorld&) { yes = MiddleOf(*question->GetOverlay(0)); });
    click(yes);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EXPECT_EQ(OpenWarning(w.GetInterfaceLayer()->GetWindowSystem()), nullptr) << "answered";
        // The next frame sweeps the closed question.
        w.GetInterfaceLayer()->GetWindowSystem().Update();
    });
    std::vector<std::pair<KUID, int32_t>> deleted(defaults.begin() + 1, defaults.end());
    EXPECT_EQ(rules->Read(), deleted);
    // Enter in the name box is the frame's accept.
    click(where("NAME"));
    ASSERT_TRUE(world->PostKey(VK_RETURN, true, 0));
    ASSERT_TRUE(world->PostKey(VK_RETURN, false, 0));
    OnWorld(*world, [&](GameSessionWorld& w) {
        EXPECT_EQ(Editor(w)->GetSessionRulesWindow(), nullptr);
        EditorRouteSession& session = Editor(w)->GetSession();
        ASSERT_TRUE(session.Run([&] {
            W2WorldStateLoadSave& files = *session.GetWorld()->GetLoadSave();
            EXPECT_TRUE(files.IsSessionChanged());
            EXPECT_EQ(SessionName(files), named);
        }));
    });
    EXPECT_EQ(rules->Read(), deleted);
    OnWorld(*world, [&](GameSessionWorld&) { rules.reset(); });
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{

// A rule made from a template: selected and edited with real clicks, its
// properties open in their window, whose typed value Enter accepts into the
// template and its bound rules.
TEST_F(EditorGameModuleTest, EditingATemplateRuleInTheSessionRulesOpensItsPropertiesWhoseValueEnterKeeps)
{
    RegisterRuleListLayoutElements();
    Start(KUID::Null());
    NextPicture(0);
    templatetest::Host host;
    host.propertyTypes = {{"20.trains", "int, 0, 10"}, {"21.trains", "int, 5, 20"}};
    host.templates[50] = templatetest::TemplateAsset(
        "Run $(count) trains", {{"count", "int", "Trains", "7"}},
        {{20, 0, {{"trains", "count"}}}, {21, 0, {{"trains", "count"}}}});
    std::unique_ptr<TestRules> rules;
    OnWorld(*world, [&](GameSessionWorld& w) { rules = std::make_unique<TestRules>(Editor(w)->GetSession(), &host); });
    ScenarioBehaviorTemplate* made = nullptr;
    rules->With([&](BehaviorList& list) {
        made = new ScenarioBehaviorTemplate(list, templatetest::Rule(50));
        made->SetOrderIndex(0);
        ASSERT_NE(list.Add(made, WorldList::kModeEven), kWorldNoId);
        made->InitialiseScript();
        made->ExpandRules();
    });
    ASSERT_NE(made, nullptr);

    const auto click = [&](UIPoint at) {
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), GameInterfaceLayer::kLeftButton));
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), 0));
        OnWorld(*world, [](GameSessionWorld&) {});
    };
    const auto press = [&](int32_t key, uint32_t character) {
        ASSERT_TRUE(world->PostKey(key, true, 0));
        if (character) {
            ASSERT_TRUE(world->PostChar(character));
        }
        ASSERT_TRUE(world->PostKey(key, false, 0));
    };
    press('S', 's');
    UIPoint row{}, edit{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_GE(window->GetRuleList()->RowCount(), 1);
        EXPECT_EQ(window->GetRuleList()->RuleAtRow(0), made);
        row = RowMiddle(*window->GetRuleList(), 0);
        edit = MiddleOf(*window->Find("BEDT"));
    });
    click(row);
    click(edit);
    UIPoint value{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        auto* properties = dynamic_cast<DlgTemplatePropertiesWindow*>(window->GetTemplatePropertiesWindow());
        ASSERT_NE(properties, nullptr) << "the template's properties, not a plain rule's";
        EXPECT_EQ(window->GetPropertiesWindows().GetWindow(), nullptr);
        auto* count = dynamic_cast<IEditBox*>(properties->GetValueElement(0));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->GetText(), "7");
        value = MiddleOf(*count);
    });
    // The value's box taken, its last figure rubbed out and another typed; Enter accepts.
    click(value);
    press(VK_END, 0);
    press(VK_BACK, 0);
    press('9', '9');
    press(VK_RETURN, 0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        auto* window = dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetTemplatePropertiesWindow(), nullptr) << "Enter accepted";
    });
    std::string kept;
    rules->With([&](BehaviorList&) { kept = made->GetTemplatePropertyValue("count"); });
    EXPECT_EQ(kept, "9");
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "20.trains=9"), host.log.end()) << "into the bound rules";
    OnWorld(*world, [&](GameSessionWorld& w) {
        if (DialogRect* window = Editor(w)->GetSessionRulesWindow())
            window->Close();
        rules.reset();
    });
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{

// The centre of an open menu's row on the screen (its list in the menu
// window's own coordinates, its rows between bands of equal height).
UIPoint MenuRowCentre(const ContextualMenu& menu, int32_t row)
{
    const IMenuList& list = *menu.GetList();
    float y = menu.top + list.top + ((list.bottom - list.top) - list.GetTotalHeight()) / 2.0f;
    for (int32_t i = 0; i < row; ++i)
        y += list.GetRowHeight(i);
    return UIPoint{menu.left + (list.left + list.right) / 2.0f, y + list.GetRowHeight(row) / 2.0f};
}

// A right click on a template rule in the session rules window opens its
// menu, whose edit entry follows what the asset database knows of the
// template: an own template's "Edit Template" opens the template window on
// it (mode 1); a built-in one's "New Template Version" first copies the asset
// as its new version, which for this asset without files fails and says so.
TEST_F(EditorGameModuleTest, ATemplateRulesMenuEditsAnOwnTemplateAndMakesANewVersionOfABuiltInOne)
{
    RegisterRuleListLayoutElements();
    Start(KUID::Null());
    NextPicture(0);
    templatetest::Host host;
    host.propertyTypes = {{"20.trains", "int, 0, 10"}};
    for (int32_t asset : {50, 51})
        host.templates[asset] =
            templatetest::TemplateAsset("Run $(count) trains", {{"count", "int", "Trains", "7"}}, {{20, 0, {{"trains", "count"}}}});
    {
        AssetRecordLock own = AssetIndex::Global().CreateRecord(templatetest::Rule(50), "Own template");
        ASSERT_TRUE(own);
        AssetRecordLock builtIn = AssetIndex::Global().CreateRecord(templatetest::Rule(51), "Built-in template");
        ASSERT_TRUE(builtIn);
        builtIn->status1.Set(AssetIndexRec::kBuiltIn, true);
    }
    std::unique_ptr<TestRules> rules;
    OnWorld(*world, [&](GameSessionWorld& w) { rules = std::make_unique<TestRules>(Editor(w)->GetSession(), &host); });
    std::map<int32_t, ScenarioBehaviorTemplate*> made;
    rules->With([&](BehaviorList& list) {
        for (int32_t asset : {50, 51}) {
            auto* rule = new ScenarioBehaviorTemplate(list, templatetest::Rule(asset));
            rule->SetOrderIndex(uint32_t(list.GetRulesInOrder().size()));
            ASSERT_NE(list.Add(rule, WorldList::kModeEven), kWorldNoId);
            rule->InitialiseScript();
            rule->ExpandRules();
            made[asset] = rule;
        }
    });
    const auto post = [&](UIPoint at, uint32_t buttons) {
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), buttons));
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), 0));
        OnWorld(*world, [](GameSessionWorld&) {});
    };
    const auto rulesWindow = [&](GameSessionWorld& w) {
        return dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
    };
    ASSERT_TRUE(world->PostKey('S', true, 0));
    ASSERT_TRUE(world->PostChar('s'));
    ASSERT_TRUE(world->PostKey('S', false, 0));

    struct Case
    {
        int32_t asset;
        const char* item;
        int32_t mode; // the template window left open in, -1 none
        const char* warning;
    };
    const Case cases[] = {{50, "edit_template", 1, nullptr},
                          {51, "new_template_vers", -1, "The template could not be copied."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        UIPoint row{};
        OnWorld(*world, [&](GameSessionWorld& w) {
            ASSERT_NE(rulesWindow(w), nullptr);
            IRuleList& list = *rulesWindow(w)->GetRuleList();
            const int32_t at = list.RowOfRule(made[c.asset]);
            ASSERT_GE(at, 0);
            // Rows of a collapsed template's members take no height.
            float top = list.top + list.headerLength;
            for (int32_t r = 0; r < at; ++r)
                top += list.GetRowHeight(r);
            row = list.ToScreen(UIPoint{(list.left + list.right) / 2.0f, top + list.GetRowHeight(at) / 2.0f});
        });
        post(row, GameInterfaceLayer::kRightButton);
        UIPoint item{};
        std::vector<std::string> ids;
        OnWorld(*world, [&](GameSessionWorld& w) {
            ContextualMenu* menu = nullptr;
            for (IElement* child = w.GetInterfaceLayer()->GetWindowSystem().LastChild(); child && !menu;
                 child = child->PreviousSibling())
                if (auto* open = dynamic_cast<ContextualMenu*>(child); open && !open->IsClosed())
                    menu = open;
            ASSERT_NE(menu, nullptr) << "the right click's menu";
            const TagContainer& soup = menu->GetList()->GetSoup();
            for (int32_t i = 0; i < MenuSoup::CountItems(soup); ++i) {
                ids.push_back(MenuSoup::GetID(MenuSoup::GetItemAt(soup, i)));
                if (ids.back() == c.item)
                    item = MenuRowCentre(*menu, i);
            }
        });
        ASSERT_NE(std::find(ids.begin(), ids.end(), c.item), ids.end()) << testing::PrintToString(ids);
        EXPECT_EQ(std::count_if(ids.begin(), ids.end(),
                                [](const std::string& id) { return id == "edit_template" || id == "new_template_vers"; }),
                  1);
        // Past the menu's guard against the press that opened it.
        AppClock::Advance(1.0);
        post(item, GameInterfaceLayer::kLeftButton);
        OnWorld(*world, [&](GameSessionWorld& w) {
            DlgProfileEditWindow* window = rulesWindow(w);
            ASSERT_NE(window, nullptr);
            DlgTemplateCreateWindow* created = window->GetTemplateCreateWindow();
            DlgWarningWindow* warning = OpenWarning(w.GetInterfaceLayer()->GetWindowSystem());
            if (c.mode >= 0) {
                ASSERT_NE(created, nullptr) << "the template window";
                EXPECT_EQ(created->GetDialog().GetMode(), c.mode);
                EXPECT_EQ(warning, nullptr);
                created->Close();
            } else {
                EXPECT_EQ(created, nullptr);
                ASSERT_NE(warning, nullptr) << "the failed copy is announced";
                auto* text = dynamic_cast<IStatic*>(warning->Find("MESS"));
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(std::string(text->GetText().TextOrEmpty()), c.warning);
                warning->Close();
            }
            w.GetInterfaceLayer()->GetWindowSystem().Update();
        });
    }
    OnWorld(*world, [&](GameSessionWorld& w) {
        if (DialogRect* window = Editor(w)->GetSessionRulesWindow())
            window->Close();
        rules.reset();
    });
    for (int32_t asset : {50, 51})
        EXPECT_TRUE(AssetIndex::Global().RemoveRecordByKUID(templatetest::Rule(asset)));
}

// The picker's "new blank template" in the session rules window opens the
// template creation window, where real clicks add property rows; Escape
// gives the template up, and the session keeps the rules it had.
TEST_F(EditorGameModuleTest, TheSessionRulesNewBlankTemplateOpensTheTemplateWindowWhoseEscapeChangesNothing)
{
    RegisterRuleListLayoutElements();
    Start(KUID::Null());
    NextPicture(0);
    std::unique_ptr<TestRules> rules;
    OnWorld(*world, [&](GameSessionWorld& w) { rules = std::make_unique<TestRules>(Editor(w)->GetSession()); });
    const auto click = [&](UIPoint at) {
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), GameInterfaceLayer::kLeftButton));
        ASSERT_TRUE(world->PostPointer(int32_t(at.x), int32_t(at.y), 0));
        OnWorld(*world, [](GameSessionWorld&) {});
    };
    const auto press = [&](int32_t key, uint32_t character) {
        ASSERT_TRUE(world->PostKey(key, true, 0));
        if (character) {
            ASSERT_TRUE(world->PostChar(character));
        }
        ASSERT_TRUE(world->PostKey(key, false, 0));
    };
    const auto rulesWindow = [&](GameSessionWorld& w) {
        return dynamic_cast<DlgProfileEditWindow*>(Editor(w)->GetSessionRulesWindow());
    };
    press('S', 's');
    std::vector<std::pair<KUID, int32_t>> opened;
    UIPoint add{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        ASSERT_NE(rulesWindow(w), nullptr);
        add = MiddleOf(*rulesWindow(w)->Find("BADD"));
    });
    opened = rules->Read();
    ASSERT_FALSE(opened.empty()) << "the default rules";
    click(add);
    UIPoint pickerAccept{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        DlgPropEditWindow* picker = rulesWindow(w)->GetPickers().GetOpenPicker();
        ASSERT_NE(picker, nullptr);
        pickerAccept = MiddleOf(*picker->GetOverlay(0));
    });
    // The blank template named wakes accept at once, whether or not a frame was drawn since the picker opened.
    OnWorld(*world, [&](GameSessionWorld& w) {
        DlgPropEditWindow* picker = rulesWindow(w)->GetPickers().GetOpenPicker();
        ASSERT_NE(picker, nullptr);
        picker->SetListText("New blank template");
        EXPECT_TRUE(picker->GetOverlay(0)->IsEnabled());
    });
    click(pickerAccept);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EXPECT_EQ(rulesWindow(w)->GetPickers().GetOpenPicker(), nullptr) << "the picker answered";
    });
    // Where "ADDP" is now.
    const auto addAt = [&] {
        UIPoint at{};
        OnWorld(*world, [&](GameSessionWorld& w) {
            DlgTemplateCreateWindow* made = rulesWindow(w)->GetTemplateCreateWindow();
            ASSERT_NE(made, nullptr);
            at = MiddleOf(*made->Find("ADDP"));
        });
        return at;
    };
    UIPoint addRow{};
    OnWorld(*world, [&](GameSessionWorld& w) {
        DlgTemplateCreateWindow* made = rulesWindow(w)->GetTemplateCreateWindow();
        ASSERT_NE(made, nullptr) << "the template creation window";
        EXPECT_EQ(made->GetRowCount(), 0u) << "a blank template";
    });
    addRow = addAt();
    click(addRow);
    // The button moved down below the new row.
    OnWorld(*world, [&](GameSessionWorld& w) {
        DlgTemplateCreateWindow* made = rulesWindow(w)->GetTemplateCreateWindow();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetRowCount(), 1u);
    });
    const UIPoint moved = addAt();
    EXPECT_FLOAT_EQ(moved.y, addRow.y + 32.0f);
    addRow = moved;
    click(addRow);
    OnWorld(*world, [&](GameSessionWorld& w) {
        DlgTemplateCreateWindow* made = rulesWindow(w)->GetTemplateCreateWindow();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetRowCount(), 2u);
        auto* second = dynamic_cast<IEditBox*>(made->GetRowElement(1, DlgTemplateCreateWindow::kIdBox));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetText(), "prop1");
    });
    press(VK_ESCAPE, 0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        ASSERT_NE(rulesWindow(w), nullptr) << "only the template window closed";
        EXPECT_EQ(rulesWindow(w)->GetTemplateCreateWindow(), nullptr);
    });
    EXPECT_EQ(rules->Read(), opened) << "a template given up changes no rule";
    OnWorld(*world, [&](GameSessionWorld& w) {
        if (DialogRect* window = Editor(w)->GetSessionRulesWindow())
            window->Close();
        rules.reset();
    });
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{

// The sample signal chosen in the search panel takes the trackside tab and
// its tool, which V chooses again after another: a click beside the route's
// track places the signal on the nearest stretch (attached there, on the
// current layer, near the click); a click far from any track places nothing;
// Ctrl+Z takes the signal off the track again.
TEST_F(EditorGameModuleTest, VPlacesTheTracksideAssetOnTheTrackNearestTheClickUndoneByCtrlZ)
{
    Start(KUID::Null());
    NextPicture(0);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        EditorRouteSession& session = editor.GetSession();
        editor.Step(0.0f);
        // A point of the route's track the picture shows well below the menu bar, and 3 m beside it.
        WorldCoordinate onTrack, beside;
        uint32_t stretchId = kWorldNoId;
        size_t objectsBefore = 0;
        float x = 0.0f, y = 0.0f;
        const auto findTrack = [&] {
          return session.Run([&] {
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            Ground& ground = *GroundWorldMember::FindGround(*session.GetWorld());
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit() && stretchId == kWorldNoId; ++id) {
                TrackStretch* s = cel.GetTrackStretch(id);
                for (float d = 0.0f; s && d <= s->GetLength(); d += 5.0f) {
                    onTrack = Trackpos(&cel, id, d, 1).GetSplineCoordinate();
                    beside = onTrack;
                    beside.TranslateXYZ(0.0f, 3.0f, 0.0f);
                    beside.Normalise();
                    beside.z = ground.GetHeightAtZ(beside, onTrack.z);
                    if (editor.ProjectToPicture(beside, x, y) && x > kWidth * 0.1f && x < kWidth * 0.9f &&
                        y > kHeight * 0.4f && y < kHeight * 0.9f && !editor.IsOverWindow(x, y)) {
                        stretchId = id;
                        break;
                    }
                }
            }
            objectsBefore = Objects::Find(session.GetWorld())->GetList().CountItems();
          });
        };
        // Zoomed out a step at a time until the picture shows the track.
        for (int32_t step = 0; step < 12; ++step) {
            ASSERT_TRUE(findTrack());
            if (stretchId != kWorldNoId)
                break;
            editor.OnKey(VK_NEXT, true, 0);
            editor.Step(0.25f);
            editor.OnKey(VK_NEXT, false, 0);
            editor.Step(0.0f);
        }
        ASSERT_NE(stretchId, kWorldNoId) << "the track is in the picture";
        ASSERT_FALSE(editor.IsOverWindow(x, y));

        // The signal chosen in the search panel takes the trackside tab and its tool.
        editor.OnKey('A', true, 0);
        auto* search = dynamic_cast<EditedWorldSearchPanelWindow*>(editor.GetSearchWindow());
        ASSERT_NE(search, nullptr);
        SearchByName(*search, "Sample Signal");
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(session.GetEditor()->GetMode(), EditorToolIds::kTracksideTab);
            EXPECT_EQ(session.GetEditor()->GetActiveToolID(-1), EditorToolIds::kTracksideAdd);
            EXPECT_EQ(session.GetEditor()->GetTabAsset(EditorToolIds::kTracksideTab), editortest::kSignal);
        }));
        editor.OnKey('A', true, 0);
        ASSERT_EQ(editor.GetSearchWindow(), nullptr);
        editor.OnKey('X', true, 0);
        editor.OnKey('V', true, 0);
        editor.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
        editor.OnPointer(x, y, 0);
        uint32_t placed = kWorldNoId;
        ASSERT_TRUE(session.Run([&] {
            Planner& planner = *session.GetEditor();
            EXPECT_EQ(planner.GetActiveToolID(-1), EditorToolIds::kTracksideAdd);
            const auto* tool = dynamic_cast<TracksideAddTool*>(
                session.GetTool(EditorToolIds::kTracksideTab, EditorToolIds::kTracksideAdd));
            ASSERT_NE(tool, nullptr);
            placed = tool->GetLastPlaced();
            auto* signal = dynamic_cast<MOTrackside*>(Objects::Find(session.GetWorld())->GetList().GetItem(placed));
            ASSERT_NE(signal, nullptr) << "a trackside object";
            EXPECT_EQ(signal->GetAssetKUID(), editortest::kSignal);
            EXPECT_EQ(signal->GetLayer(), planner.GetActiveLayer());
            WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
            const TrackStretch* stretch = signal->GetAttachedStretch();
            ASSERT_NE(stretch, nullptr) << "on the track";
            EXPECT_EQ(stretch, cel.GetTrackStretch(stretchId)) << "the stretch beside the click";
            bool attached = false;
            for (const TrackStretch::Attached& a : stretch->GetAttached())
                attached = attached || a.object == signal;
            EXPECT_TRUE(attached);
            const WorldCoordinate::Vector off = signal->GetTrackpos().GetSplineCoordinate().Difference(onTrack);
            EXPECT_LT(std::hypot(off.x, off.y), 4.0f) << "where the click was";
            EXPECT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objectsBefore + 1);
        }));

        // Far from the track: nothing.
        float fx = 0.0f, fy = 0.0f;
        WorldCoordinate far = beside;
        far.TranslateXYZ(0.0f, 60.0f, 0.0f);
        far.Normalise();
        if (editor.ProjectToPicture(far, fx, fy) && fx >= 0.0f && fy >= 0.0f && fx < kWidth && fy < kHeight &&
            !editor.IsOverWindow(fx, fy)) {
            editor.OnPointer(fx, fy, GameInterfaceLayer::kLeftButton);
            editor.OnPointer(fx, fy, 0);
            ASSERT_TRUE(session.Run([&] {
                EXPECT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objectsBefore + 1)
                    << "no track near";
            }));
        }

        editor.OnKey('Z', true, KeyboardMap::kControl);
        ASSERT_TRUE(session.Run([&] {
            EXPECT_EQ(Objects::Find(session.GetWorld())->GetList().GetItem(placed), nullptr);
            EXPECT_EQ(Objects::Find(session.GetWorld())->GetList().CountItems(), objectsBefore);
            for (const TrackStretch::Attached& a :
                 TrackWorldMembers::GetWorldCel(*session.GetWorld())->GetTrackStretch(stretchId)->GetAttached())
                EXPECT_NE(a.object, nullptr);
        }));
    });
}


// A pixel of a picture as (r, g, b); black outside it.
std::array<int32_t, 3> PixelAt(const drive::DrivePicture& p, float x, float y)
{
    const int32_t column = int32_t(std::lround(x)), row = int32_t(std::lround(y));
    if (column < 0 || row < 0 || column >= p.width || row >= p.height)
        return {0, 0, 0};
    const uint8_t* at = &p.rgb[(size_t(row) * size_t(p.width) + size_t(column)) * 3];
    return {at[0], at[1], at[2]};
}

int32_t Distance(const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The editor's frame shows the compass lying on the ground at the point the
// camera looks at (its north point red, its east point white) and a yellow
// disc over each shown point of the track round it. The editor's switch
// hides both and shows them again; with its spline-point switches off the
// discs go and the compass stays.
TEST_F(EditorGameModuleTest, TheFrameShowsTheCompassAtTheFocusAndTheTrackPointsMarkersAsTheSwitchesSay)
{
    Start(KUID::Null());
    NextPicture(0);
    struct Spot
    {
        float x = -1.0f, y = -1.0f;
        bool inside = false;
    };
    Spot north, east;
    std::vector<Spot> discs;
    // Changes the editor's switches on its world; the next picture is drawn with them.
    auto pictureWith = [&](bool shown, uint32_t switches) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] {
                editor.GetSession().GetEditor()->ShowWorldMarkers(shown);
                editor.GetSession().GetEditor()->SetSplinePointSwitches(switches);
            }));
            presented = owner->Presented();
            // Choosing a tool draws the next frame.
            editor.OnKey('H', true, 0);
        });
        return NextPicture(presented).picture;
    };
    const drive::DrivePicture hidden = pictureWith(false, 3);
    const drive::DrivePicture withMarkers = pictureWith(true, 3);
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        auto project = [&](const WorldCoordinate& at) {
            Spot spot;
            spot.inside = editor.ProjectToPicture(at, spot.x, spot.y) && spot.x >= 0.0f && spot.y >= kHeight / 5 &&
                          spot.x < kWidth && spot.y < kHeight && !editor.IsOverWindow(spot.x, spot.y);
            return spot;
        };
        std::vector<WorldCoordinate> centres;
        WorldCoordinate focus;
        ASSERT_TRUE(editor.GetSession().Run([&] {
            EditorWorldMarkers* markers = editor.GetMarkers();
            ASSERT_NE(markers, nullptr);
            EXPECT_NE(markers->GetSceneHandle(), 0u);
            ASSERT_NE(markers->GetCompass(), nullptr);
            const Clickables* clickables = markers->GetClickables();
            ASSERT_NE(clickables, nullptr);
            for (uint32_t i = 0; i < clickables->GetCircleCount(); ++i) {
                const Clickables::Circle& c = clickables->GetCircles()[i];
                WorldCoordinate at(0, 0, c.x, c.y, c.z, true);
                at.Normalise();
                centres.push_back(at);
            }
        }));
        focus = editor.GetView().target;
        WorldCoordinate tip = focus;
        tip.TranslateXYZ(0.0f, 3.0f, 0.05f);
        tip.Normalise();
        north = project(tip);
        tip = focus;
        tip.TranslateXYZ(3.0f, 0.0f, 0.05f);
        tip.Normalise();
        east = project(tip);
        for (const WorldCoordinate& centre : centres)
            if (const Spot spot = project(centre); spot.inside)
                discs.push_back(spot);
    });
    ASSERT_TRUE(north.inside && east.inside) << "the focus is in the picture";
    ASSERT_FALSE(discs.empty()) << "no track point round the focus in the picture";

    const auto red = [](const std::array<int32_t, 3>& c) { return c[0] > 120 && c[0] > c[1] + 60 && c[0] > c[2] + 60; };
    const auto white = [](const std::array<int32_t, 3>& c) { return std::min({c[0], c[1], c[2]}) > 150; };
    const auto yellow = [](const std::array<int32_t, 3>& c) { return c[0] > c[2] + 80 && c[1] > c[2] + 50; };
    EXPECT_TRUE(red(PixelAt(withMarkers, north.x, north.y))) << "the compass's north point";
    EXPECT_FALSE(red(PixelAt(hidden, north.x, north.y)));
    EXPECT_TRUE(white(PixelAt(withMarkers, east.x, east.y)))
        << "its east point: " << ::testing::PrintToString(PixelAt(withMarkers, east.x, east.y));
    EXPECT_GT(Distance(PixelAt(withMarkers, east.x, east.y), PixelAt(hidden, east.x, east.y)), 40);
    size_t drawn = 0;
    for (const Spot& disc : discs)
        drawn += yellow(PixelAt(withMarkers, disc.x, disc.y)) &&
                 Distance(PixelAt(withMarkers, disc.x, disc.y), PixelAt(hidden, disc.x, disc.y)) > 40;
    EXPECT_GE(drawn * 2, discs.size()) << drawn << " of " << discs.size() << " discs drawn";
    const int32_t differ = DifferingPixels(withMarkers, hidden);
    EXPECT_GT(differ, 0);
    EXPECT_LT(differ, kWidth * kHeight / 20) << "only the markers differ";

    // The spline-point switches off: no disc, the compass still there.
    const drive::DrivePicture compassOnly = pictureWith(true, 0);
    EXPECT_TRUE(red(PixelAt(compassOnly, north.x, north.y)));
    for (const Spot& disc : discs)
        EXPECT_LE(Distance(PixelAt(compassOnly, disc.x, disc.y), PixelAt(hidden, disc.x, disc.y)), 8)
            << disc.x << ", " << disc.y;
}

// The save window takes the route's thumbnail from the last picture: the
// route as drawn, without the compass and markers the frame still shows.
TEST_F(EditorGameModuleTest, TheSavedRoutesThumbnailLeavesOutTheCompassAndMarkersTheFrameShows)
{
    Start(KUID::Null());
    NextPicture(0);
    auto pictureWith = [&](bool shown, bool save) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { editor.GetSession().GetEditor()->ShowWorldMarkers(shown); }));
            presented = owner->Presented();
            if (save)
                ASSERT_TRUE(editor.OpenSave());
            else
                // (The paint tab's two buttons keep the tool tabs within the top band.)
                editor.OnKey('T', true, 0);
        });
        return NextPicture(presented).picture;
    };
    // The thumbnail and the frame the editor's last step presented, read in one
    // go on the world's thread: steps go on between calls, and the route's
    // lamps fading in change the picture from one step to the next.
    const auto thumbnailAndNewest = [&](drive::DrivePicture& thumbnail, drive::DrivePicture& newest) {
        OnWorld(*world, [&](GameSessionWorld& w) {
            thumbnail = Editor(w)->GetThumbnailPicture();
            newest = owner->Newest().picture;
        });
    };
    // The picture without markers once it has settled: the route's signal
    // lamps fade in over the editor's first steps, and each step of a fade
    // is drawn. Frames are asked for until two in a row show the same world
    // byte for byte (under the tool tabs' band).
    auto settled = [&] {
        const size_t band = size_t(kWidth) * (kHeight / 5) * 3;
        auto same = [&](const drive::DrivePicture& a, const drive::DrivePicture& b) {
            return a.rgb.size() == b.rgb.size() && a.rgb.size() > band &&
                   std::equal(a.rgb.begin() + std::ptrdiff_t(band), a.rgb.end(), b.rgb.begin() + std::ptrdiff_t(band));
        };
        drive::DrivePicture last = pictureWith(false, false);
        for (int i = 0; i < 300; ++i) {
            drive::DrivePicture next = pictureWith(false, false);
            if (same(next, last))
                return next;
            last = std::move(next);
        }
        ADD_FAILURE() << "the picture did not settle";
        return last;
    };
    const drive::DrivePicture hidden = settled();
    drive::DrivePicture thumbnail, newest;
    thumbnailAndNewest(thumbnail, newest);
    EXPECT_EQ(DifferingPixels(thumbnail, newest), 0) << "without markers the thumbnail is the picture";

    // The lamps settled, the pictures below differ from that one by the
    // markers and the save window alone.
    const drive::DrivePicture shown = pictureWith(true, false);
    ASSERT_GT(DifferingPixels(shown, hidden), 0) << "the frame shows the markers";
    thumbnailAndNewest(thumbnail, newest);
    ASSERT_GT(DifferingPixels(newest, hidden), 0) << "the newest frame still shows them";
    EXPECT_EQ(DifferingPixels(thumbnail, newest), 0) << "no window takes a thumbnail: the picture as drawn";

    const drive::DrivePicture behindSave = pictureWith(true, true);
    EXPECT_GT(DifferingPixels(behindSave, hidden), 0) << "the frame behind the save window keeps its markers";
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        ASSERT_NE(editor.GetSaveWindow(), nullptr);
        thumbnail = editor.GetThumbnailPicture();
    });
    ASSERT_EQ(thumbnail.width, hidden.width);
    EXPECT_LT(DifferingPixels(thumbnail, hidden), kWidth * kHeight / 2000) << "the thumbnail leaves them out";
}

// A resized window's pictures come from a new server of the editor's own:
// the markers are made again on it, so the compass still lies at the focus.
// With the installation's marker textures installed (as the game window
// installs them), the compass draws its face from them: each point lit on
// one side of its spine and shaded on the other, where the same picture
// without them would be one colour across the point.
TEST_F(EditorGameModuleTest, TheCompassDrawsItsFaceFromTheInstalledMarkerTextures)
{
    // Installed for this test only: the other compass tests see the markers
    // drawn without them, in any order and round.
    struct Installed
    {
        const KUID kuid = vosktest::InstallFixtureFolder(VOSK_SOURCE_DIR "/data/skins/world-markers");
        ~Installed()
        {
            if (kuid.IsNull())
                return;
            EXPECT_TRUE(KOBDeleteAsset(kuid, true, nullptr));
            // The spec cache keeps a deleted asset's spec for its holders.
            if (SpecsManager* specs = SpecsManager::Get())
                specs->UncacheKUID(kuid);
            KOBInvalidateSpecResolution();
        }
    } installed;
    ASSERT_EQ(installed.kuid, KUID(-1, 6258, 127));
    // Earlier editors looked for it: their answer is forgotten, as a database change does.
    KOBInvalidateSpecResolution();
    Start(KUID::Null());
    NextPicture(0);
    // Page Up held brings the eye down towards the compass (from some 300 m to 90).
    int32_t presented = 0;
    OnWorld(*world, [&](GameSessionWorld& w) {
        w.GetModule()->OnKey(VK_PRIOR, true, 0);
        for (int i = 0; i < 250; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
        w.GetModule()->OnKey(VK_PRIOR, false, 0);
        // The distance glides to the one asked for.
        for (int i = 0; i < 150; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
        presented = owner->Presented();
    });
    const drive::DrivePicture frame = NextPicture(presented).picture;
    struct Side
    {
        const char* name;
        float along[2], across[2];
    };
    // Out along each spine (of 7 m) and to either side of it, inside the
    // point; the east and west points, seen edge on, a little wider.
    const Side points[] = {
        {"north", {0.0f, 3.0f}, {0.5f, 0.0f}},
        {"east", {2.5f, 0.0f}, {0.0f, -0.9f}},
        {"south", {0.0f, -3.0f}, {-0.5f, 0.0f}},
        {"west", {-2.5f, 0.0f}, {0.0f, 0.9f}},
    };
    for (const Side& point : points) {
        float cx = -1.0f, cy = -1.0f, ax = -1.0f, ay = -1.0f;
        bool inside = true;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            auto place = [&](float sign, float& x, float& y) {
                WorldCoordinate at = editor.GetView().target;
                at.TranslateXYZ(point.along[0] + sign * point.across[0], point.along[1] + sign * point.across[1], 0.05f);
                at.Normalise();
                inside = editor.ProjectToPicture(at, x, y) && !editor.IsOverWindow(x, y) && inside;
            };
            place(1.0f, cx, cy);  // clockwise of the spine: lit
            place(-1.0f, ax, ay); // anticlockwise: shaded
        });
        ASSERT_TRUE(inside) << point.name;
        const std::array<int32_t, 3> lit = PixelAt(frame, cx, cy), shaded = PixelAt(frame, ax, ay);
        // The shade is 0x9C of 0xFF; the north point red, the others white
        // (the outline's ink and the ground blend in at the edges).
        const int32_t channel = point.name == std::string("north") ? 0 : 1;
        EXPECT_GT(lit[channel], 150) << point.name;
        EXPECT_LT(shaded[channel], lit[channel] * 4 / 5) << point.name << ": " << shaded[channel] << " against "
                                                          << lit[channel];
        EXPECT_GT(shaded[channel], lit[channel] * 2 / 5) << point.name;
    }
}

TEST_F(EditorGameModuleTest, AfterAResizeTheCompassIsDrawnAtTheFocusOnTheNewServer)
{
    Start(KUID::Null());
    NextPicture(0);
    bool own = false;
    OnWorld(*world, [&](GameSessionWorld& w) { own = Editor(w)->DrawsOnItsOwnServer(); });
    ASSERT_TRUE(own) << "no server of the editor's own to replace";
    constexpr int32_t kWide = 800, kTall = 600;
    ASSERT_TRUE(world->Post([](GameWorld& w) { w.SetScreenSize(kWide, kTall); }));
    GameFrame frame;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [](const GameFrame& f) { return f.picture.width == kWide && f.picture.height == kTall; }, frame));
    float x = 0.0f, y = 0.0f;
    bool inside = false;
    OnWorld(*world, [&](GameSessionWorld& w) {
        EditorGameModule& editor = *Editor(w);
        WorldCoordinate tip = editor.GetView().target;
        tip.TranslateXYZ(0.0f, 3.0f, 0.05f);
        tip.Normalise();
        inside = editor.ProjectToPicture(tip, x, y);
        ASSERT_TRUE(editor.GetSession().Run([&] {
            ASSERT_NE(editor.GetMarkers(), nullptr);
            EXPECT_NE(editor.GetMarkers()->GetSceneHandle(), 0u);
            EXPECT_NE(editor.GetMarkers()->GetCompass(), nullptr);
        }));
    });
    ASSERT_TRUE(inside);
    const std::array<int32_t, 3> c = PixelAt(frame.picture, x, y);
    EXPECT_TRUE(c[0] > 120 && c[0] > c[1] + 60 && c[0] > c[2] + 60)
        << "the compass's north point: " << c[0] << ", " << c[1] << ", " << c[2];
}

// The editor's screenshot button on the bar drops the screenshot menu as
// the drive's does: Capture writes the next drawn picture of the route into
// the user's screenshots folder as a JPEG tagged with the route's name and
// "editor", and with "always-review" the review opens after it. The key
// file's review key opens the review; its capture key captures on release.
TEST_F(EditorGameModuleTest, CaptureWritesTheEditorsPictureAsAScreenshotAndTheReviewKeyShowsIt)
{
    Start(KUID::Null());
    NextPicture(0);
    ASSERT_TRUE(AssetIndex::Global().AreSettingsLoaded());
    const std::filesystem::path shots(std::string(KOBGetScreenshotsFolder().View()));
    ASSERT_FALSE(shots.empty());
    auto files = [&shots] {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(shots, error))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = files();
    ASSERT_TRUE(KOBSetSettingBool("screenshot", "always-review", true));
    // Written files go when the test ends, as the setting does.
    struct Tidy
    {
        std::vector<std::filesystem::path> written;
        ~Tidy()
        {
            KOBSetSettingBool("screenshot", "always-review", false);
            for (const auto& file : written)
                std::filesystem::remove(file);
        }
    } tidy;
    auto lastWritten = [&](const std::string& other) {
        std::string written;
        for (int i = 0; i < 500 && written.empty(); ++i) {
            OnWorld(*world, [&](GameSessionWorld& w) {
                const ScreenshotCapture::Result& last = Editor(w)->GetScreenshots().Last();
                if (last.written && last.file != other)
                    written = last.file;
            });
            if (written.empty())
                std::this_thread::sleep_for(10ms);
        }
        if (!written.empty())
            tidy.written.push_back(shots / written);
        return written;
    };

    OnWorld(*world, [&](GameSessionWorld& w) {
        const std::vector<KeyboardMap::KeyBinding>& keys = Editor(w)->GetKeyBindings();
        ASSERT_EQ(keys.size(), 3u) << "the installation's key file";
        EXPECT_EQ(keys[0].command, "screenshot_capture");
        EXPECT_EQ(keys[1].command, "screenshot_review");
        EXPECT_EQ(keys[1].modifiers, KeyboardMap::kShift);
        EXPECT_EQ(keys[1].key, keys[0].key);
    });
    gametest::ScreenshotMenu menu(*world);
    EXPECT_TRUE(menu.Reviews().empty());
    menu.PickRow(0);
    const std::string written = lastWritten("");
    ASSERT_FALSE(written.empty()) << "the next frame takes the picture";
    std::set<std::string> expected = before;
    expected.insert(written);
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(written.substr(written.size() - 4), ".jpg");

    // The JPEG is the route's picture as the editor drew it.
    {
        std::ifstream in(shots / written, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Zel::MemoryBuffer buffer;
        ASSERT_TRUE(buffer.Wrap(bytes.data(), uint32_t(bytes.size())));
        Zel::Bitmap picture;
        ASSERT_TRUE(picture.LoadFromMemory(buffer, written.c_str()));
        ASSERT_EQ(picture.Width(), kWidth);
        ASSERT_EQ(picture.Height(), kHeight);
        const GameFrame frame = NextPicture(0);
        // The sky at the top and the ground low down, as in the frame.
        for (int32_t y : {kHeight / 6, kHeight * 3 / 4, kHeight - 10}) {
            uint32_t colour = 0;
            picture.RowToARGB()(&colour, picture.Row(y) + (kWidth / 2) * 4, 1);
            const std::array<int32_t, 3> jpeg{int32_t((colour >> 16) & 0xFF), int32_t((colour >> 8) & 0xFF),
                                              int32_t(colour & 0xFF)};
            EXPECT_LE(Distance(jpeg, PixelAt(frame.picture, kWidth / 2, float(y))), 12) << y;
        }
    }

    const TagContainer section = KOBGetSettingsSection("screenshots");
    ASSERT_EQ(section.GetTagKind(Zel::PString(written.c_str())), BCSKindSoup);
    const Zel::PString tags =
        section.GetSoup(Zel::PString(written.c_str())).GetString(TagContainer::MakeTagName("tags"));
    ASSERT_NE(tags.Text(), nullptr);
    const std::string routeName(KOBGetAssetName(kSampleRoute).View());
    ASSERT_FALSE(routeName.empty());
    EXPECT_NE(std::string(tags.Text()).find(routeName), std::string::npos) << tags.Text();
    EXPECT_NE(std::string(tags.Text()).find("editor"), std::string::npos) << tags.Text();

    OnWorld(*world, [](GameSessionWorld& w) { w.GetInterfaceLayer()->Update(); });
    const std::vector<IElement*> reviews = menu.Reviews();
    ASSERT_EQ(reviews.size(), 1u) << "always-review opens the review";

    // The keys: the review key brings the review back once closed; the
    // capture key captures on its release, not its press.
    KeyboardMap::KeyBinding review, capture;
    OnWorld(*world, [&](GameSessionWorld& w) {
        reviews[0]->Close();
        w.GetInterfaceLayer()->Update();
        review = Editor(w)->GetKeyBindings()[1];
        capture = Editor(w)->GetKeyBindings()[0];
    });
    EXPECT_TRUE(menu.Reviews().empty());
    ASSERT_TRUE(KOBSetSettingBool("screenshot", "always-review", false));
    OnWorld(*world, [&](GameSessionWorld& w) {
        Editor(w)->OnKey(review.key, true, review.modifiers);
        Editor(w)->OnKey(review.key, false, review.modifiers);
        w.GetInterfaceLayer()->Update();
    });
    EXPECT_EQ(menu.Reviews().size(), 1u) << "the review key";
    OnWorld(*world, [&](GameSessionWorld& w) {
        Editor(w)->OnKey(capture.key, true, capture.modifiers);
        EXPECT_FALSE(Editor(w)->GetScreenshots().IsWanted()) << "not on the press";
        Editor(w)->OnKey(capture.key, false, capture.modifiers);
        EXPECT_TRUE(Editor(w)->GetScreenshots().IsWanted()) << "on the release";
    });
    const std::string second = lastWritten(written);
    EXPECT_FALSE(second.empty()) << "the capture key's screenshot";
    EXPECT_NE(second, written);
}

// Once the uploads the editor heard of have all finished, a notice slides
// out from under the game window's bar, 400 wide and centred, and the
// result is written into the screenshot's entry of the "screenshots"
// section; a click on the notice opens the screenshot review.
TEST_F(EditorGameModuleTest, FinishedUploadsSlideANoticeOutFromUnderTheBarWhoseClickOpensTheReview)
{
    Start(KUID::Null());
    NextPicture(0);
    ASSERT_TRUE(AssetIndex::Global().AreSettingsLoaded());
    const std::string shot = "2027-01-01 024512.jpg";
    const TagContainer before = KOBGetSettingsSection("screenshots");
    const auto copy = [&before] {
        TagContainer section = TagContainer::MakeNew();
        if (before.IsAssigned())
            section.CopyFrom(before);
        return section;
    };
    struct Restore
    {
        TagContainer section;
        ~Restore()
        {
            if (section.IsAssigned())
                KOBSetSettingsSection("screenshots", section);
            else
                KOBDeleteSettingsSection("screenshots");
        }
    } restore{before.IsAssigned() ? copy() : TagContainer()};
    {
        TagContainer section = copy();
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(Zel::PString("tags"), Zel::PString("Sample Route, editor"));
        section.SetSoup(Zel::PString(shot.c_str()), entry);
        KOBSetSettingsSection("screenshots", section);
    }
    gametest::ScreenshotMenu menu(*world);
    OnWorld(*world, [&](GameSessionWorld& w) {
        ScreenshotUploadNotice* notice = Editor(w)->GetUploadNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->GetNotice(), nullptr);
        // As the upload thread tells its listeners.
        notice->OnUploadResult(shot, 0);
    });
    // It shows, and once it has slid out (half a second) it holds below the bar.
    float x = 0.0f, y = 0.0f, width = 0.0f, barBottom = -1.0f;
    bool holding = false;
    for (int i = 0; i < 300 && !holding; ++i) {
        OnWorld(*world, [&](GameSessionWorld& w) {
            DlgNotification* shown = Editor(w)->GetUploadNotice()->GetNotice();
            if (!shown)
                return;
            holding = shown->GetMotion().GetPhase() == NotificationMotion::kHolding;
            UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
            EXPECT_EQ(shown->GetWindowSystem(), &system);
            EXPECT_STREQ(shown->GetTextElement()->GetText().TextOrEmpty(),
                         "All screenshot uploads have finished. Click here to review them.");
            barBottom = system.GetHelpHost() ? system.GetHelpHost()->GetReservedHeight() : 0.0f;
            width = shown->right - shown->left;
            EXPECT_NEAR((shown->left + shown->right) / 2.0f, system.Width() / 2.0f, 0.5f);
            EXPECT_GE(shown->top, barBottom - ScreenshotUploadNotice::kHeight - 0.01f);
            EXPECT_LE(shown->top, barBottom + 0.01f);
            x = (shown->left + shown->right) / 2.0f;
            y = shown->bottom - 4.0f;
        });
        if (!holding)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(holding) << "the notice shows";
    EXPECT_GE(y, barBottom) << "below the bar";
    EXPECT_GT(barBottom, 0.0f) << "the game window has its bar";
    EXPECT_FLOAT_EQ(width, ScreenshotUploadNotice::kWidth);
    const TagContainer recorded = KOBGetSettingsSection("screenshots").GetSoup(Zel::PString(shot.c_str()));
    EXPECT_EQ(recorded.GetInt(Zel::PString("upload-result"), -7), 0);
    EXPECT_STREQ(recorded.GetString(Zel::PString("tags")).TextOrEmpty(), "Sample Route, editor");

    EXPECT_TRUE(menu.Reviews().empty());
    world->PostPointer(int32_t(x), int32_t(y), game::GameInterfaceLayer::kLeftButton);
    world->PostPointer(int32_t(x), int32_t(y), 0);
    menu.Settle();
    OnWorld(*world, [](GameSessionWorld& w) { w.GetInterfaceLayer()->Update(); });
    EXPECT_EQ(menu.Reviews().size(), 1u) << "the click opens the review";
    OnWorld(*world, [](GameSessionWorld& w) { EXPECT_EQ(Editor(w)->GetUploadNotice()->GetNotice(), nullptr); });
}

// The screenshot menu's Settings opens the in-game settings window; the key
// file's settings key brings the same one back while it is open and opens
// a new one after it closed.
TEST_F(EditorGameModuleTest, TheScreenshotMenusSettingsAndTheSettingsKeyOpenTheSettingsWindow)
{
    RegisterLayoutElement("htmlbox", [](const LayoutElementRequest&) -> IElement* { return new IBrowser(); });
    Start(KUID::Null());
    NextPicture(0);
    ASSERT_TRUE(AssetIndex::Global().AreSettingsLoaded());
    gametest::ScreenshotMenu menu(*world);
    auto settings = [&] {
        DialogRect* open = nullptr;
        OnWorld(*world, [&](GameSessionWorld& w) {
            w.GetInterfaceLayer()->Update();
            open = w.GetInterfaceLayer()->GetSettingsWindow();
        });
        return open;
    };
    ASSERT_EQ(settings(), nullptr);
    menu.PickRow(2);
    DialogRect* const opened = settings();
    ASSERT_NE(opened, nullptr) << "the menu's Settings";
    auto settingsKey = [&] {
        OnWorld(*world, [&](GameSessionWorld& w) {
            const std::vector<KeyboardMap::KeyBinding>& keys = Editor(w)->GetKeyBindings();
            ASSERT_EQ(keys.size(), 3u);
            EXPECT_EQ(keys[2].command, "screenshot_settings");
            Editor(w)->OnKey(keys[2].key, true, keys[2].modifiers);
            Editor(w)->OnKey(keys[2].key, false, keys[2].modifiers);
        });
    };
    settingsKey();
    EXPECT_EQ(settings(), opened) << "one window";
    OnWorld(*world, [&](GameSessionWorld& w) {
        opened->Close();
        w.GetInterfaceLayer()->Update();
    });
    ASSERT_EQ(settings(), nullptr);
    settingsKey();
    EXPECT_NE(settings(), nullptr) << "the settings key";
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{


// The pixels whose colour differs by more than `by` in any channel.
size_t DifferingPixels(const drive::DrivePicture& a, const drive::DrivePicture& b, int by)
{
    size_t n = 0;
    for (size_t at = 0; at + 2 < a.rgb.size() && a.rgb.size() == b.rgb.size(); at += 3) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])));
        n += most > by ? 1 : 0;
    }
    return n;
}

// The editor's picture once it stops changing by itself (the route's
// signals' lamps fade in over the first steps): pictures after steps that
// change nothing, from `first`, until two in a row are alike (at most 10 s).
template <typename PictureAfter>
drive::DrivePicture SettledPicture(PictureAfter& pictureAfter, drive::DrivePicture first)
{
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        drive::DrivePicture next = pictureAfter([](EditorGameModule&) {});
        if (DifferingPixels(next, first, 3) == 0)
            break;
        first = std::move(next);
    }
    return first;
}

// The test plug-in, a mesh asset it draws (its upright triangle with 20 m
// legs, seen from the editor's camera) and a scenery asset of that mesh
// (<kuid:400:9931>), installed once for the program.
bool PluginAssetsInstalled()
{
    static const bool installed = [] {
        static vosktest::TempFolder scratch("vosk-editor-plugin");
        bool all = true;
        for (const char* folder : {"renderplugin", "pluginmesh"}) {
            const std::string copy = scratch.Path() + "/" + folder;
            std::filesystem::copy(std::string(VOSK_WIRING_FIXTURES) + "/" + folder, copy,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
            if (std::string(folder) == "pluginmesh")
                std::ofstream(copy + "/trees/oak.im", std::ios::binary | std::ios::trunc) << "triangle 20";
            all = all && !vosktest::InstallFixtureFolder(copy).IsNull();
        }
        // A scenery object of the same mesh, to be placed.
        const std::string scenery = scratch.Path() + "/pluginscenery";
        std::filesystem::copy(scratch.Path() + "/pluginmesh", scenery, std::filesystem::copy_options::recursive);
        std::ifstream in(scenery + "/config.txt");
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        config.replace(config.find("<kuid:400:991>"), 14, "<kuid:400:9931>");
        config.replace(config.find("kind \"mesh\""), 11, "kind \"scenery\"");
        std::ofstream(scenery + "/config.txt", std::ios::trunc) << config;
        all = all && !vosktest::InstallFixtureFolder(scenery).IsNull();
        // And one whose plug-in mesh hangs from the tip of the sample level
        // crossing's first barrier arm (its skinned, animated mesh).
        const std::string arm =
            WritePluginLampOnArmAsset(scratch.Path() + "/pluginmesh", scratch.Path() + "/pluginsceneryarm");
        all = all && !vosktest::InstallFixtureFolder(arm).IsNull();
        // And one whose mesh stands 3 m ahead of it and 2 m up.
        const std::string lifted = scratch.Path() + "/pluginscenerylifted";
        std::filesystem::copy(scenery, lifted, std::filesystem::copy_options::recursive);
        config.replace(config.find("<kuid:400:9931>"), 15, "<kuid:400:9932>");
        config.replace(config.find("mesh \"trees/oak.im\""), 19, "mesh \"trees/oak.im\"\n    position 3,0,2");
        std::ofstream(lifted + "/config.txt", std::ios::trunc) << config;
        all = all && !vosktest::InstallFixtureFolder(lifted).IsNull();
        KOBInvalidateSpecResolution();
        return all;
    }();
    return installed;
}

// The edited world has the drive's render side for its render plug-ins: a
// plug-in library made in the side's context is the side's render world's,
// and the instance of its mesh it makes where the camera looks is drawn in
// the editor's frame (the scene the frame joins); once the instance goes,
// the frame is the editor's own again.
TEST_F(EditorGameModuleTest, ARenderPluginsMeshInTheEditedWorldIsDrawnInTheEditorsFrame)
{
    ASSERT_TRUE(PluginAssetsInstalled());
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;

    Start(KUID::Null());
    NextPicture(0);
    // Each picture after a step on the edited world (choosing a tool draws the next frame).
    auto pictureAfter = [&](const std::function<void(EditorGameModule&)>& step) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { step(editor); }));
            presented = owner->Presented();
            editor.OnKey('H', true, 0);
        });
        return NextPicture(presented).picture;
    };
    const drive::DrivePicture first = pictureAfter([](EditorGameModule& editor) {
        // The markers would be drawn over the spot.
        editor.GetSession().GetEditor()->ShowWorldMarkers(false);
    });
    const drive::DrivePicture own = SettledPicture(pictureAfter, first);
    WorldCoordinate spot;
    OnWorld(*world, [&](GameSessionWorld& w) { spot = Editor(w)->GetView().target; });
    const float height = [&] {
        float h = NAN;
        OnWorld(*world, [&](GameSessionWorld& w) { h = HeightAt(*Editor(w), spot); });
        return h;
    }();
    ASSERT_TRUE(std::isfinite(height));

    std::unique_ptr<HolvarScriptLibrary> made;
    GSOLibraryRenderPlugin* library = nullptr;
    OnEditedWorld([&](EditorGameModule& editor) {
        AppWorldRenderPlugins* side = editor.GetRenderPlugins();
        ASSERT_NE(side, nullptr);
        ASSERT_NE(side->Context(), nullptr);
        made.reset(HolvarScriptLibrary::GetMaker()(side->Context(), plugin.pluginSpec));
        library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
        ASSERT_NE(library, nullptr);
        EXPECT_TRUE(library->HasPluginThread());
        EXPECT_EQ(library->GetWorld(), &side->World());
        EXPECT_FALSE(library->LoadMeshResource(plugin.mesh, 0, plugin.holder, plugin.file));
    });
    ASSERT_NE(library, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!plugin.table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(plugin.table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady));
    // The plug-in's triangle (0, 0, 0), (20, 0, 0), (0, 0, 20) standing on the
    // spot, facing the camera (which looks north).
    constexpr uint32_t kInstance = 11;
    OnEditedWorld([&](EditorGameModule&) {
        EXPECT_TRUE(library->LoadMeshResource(plugin.mesh, 0, plugin.holder, plugin.file));
        EXPECT_TRUE(library->CreateMeshInstance(plugin.mesh, 0, kInstance, spot.cellX, spot.cellY, spot.x, spot.y,
                                                height, 0.0f, 0.0f));
    });
    // Where a point inside the triangle is in the picture.
    WorldCoordinate inside = spot;
    inside.x += 5.0f;
    inside.z = height + 5.0f;
    inside.Normalise();
    float cx = 0.0f, cy = 0.0f;
    OnWorld(*world, [&](GameSessionWorld& w) { ASSERT_TRUE(Editor(w)->ProjectToPicture(inside, cx, cy)); });
    const size_t centre = (size_t(cy) * kWidth + size_t(cx)) * 3;
    auto changedAtCentre = [&](const drive::DrivePicture& p) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(p.rgb[centre + c]) - int(own.rgb[centre + c])));
        return most > 12;
    };
    // With a plug-in running the editor draws every step: the triangle
    // comes to the frame with no input.
    drive::DrivePicture withTriangle;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        withTriangle = NextPicture(owner->Presented()).picture;
        if (withTriangle.rgb.empty() || changedAtCentre(withTriangle))
            break;
    }
    ASSERT_FALSE(withTriangle.rgb.empty()) << "no frame was drawn without input while the plug-in ran";
    EXPECT_TRUE(changedAtCentre(withTriangle)) << "the plug-in's triangle never reached the editor's frame at " << cx
                                               << ", " << cy;
    const size_t shown = DifferingPixels(withTriangle, own, 12);
    EXPECT_GT(shown, 100u) << "the triangle's pixels";
    EXPECT_LT(shown, size_t(kWidth * kHeight / 10)) << "only the triangle (and its shadow) changed";

    OnEditedWorld([&](EditorGameModule&) {
        library->DestroyMeshInstance(plugin.mesh, 0, kInstance);
        made.reset();
    });
    size_t left = 1;
    for (auto until = std::chrono::steady_clock::now() + 20s; left > 0 && std::chrono::steady_clock::now() < until;)
        left = DifferingPixels(pictureAfter([](EditorGameModule&) {}), own, 3);
    EXPECT_EQ(left, 0u) << "the triangle stayed in the editor's frame";
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{

// A placed object whose mesh is a render plug-in's is drawn by that plug-in
// in the editor's frame where it stands, and once it is deleted its
// instance goes and the frame is the editor's own again.
TEST_F(EditorGameModuleTest, APlacedObjectsRenderPluginMeshIsDrawnInTheEditorsFrameUntilItIsDeleted)
{
    ASSERT_TRUE(PluginAssetsInstalled());
    // Allowed before the scenery's spec reads which meshes a plug-in draws.
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    const SpecReference scenery = TestPluginAssets::Find(KUID(400, 9931, 0));
    ASSERT_NE(scenery.Get(), nullptr);
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;
    Start(KUID::Null());
    NextPicture(0);
    auto pictureAfter = [&](const std::function<void(EditorGameModule&)>& step) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { step(editor); }));
            presented = owner->Presented();
            editor.OnKey('H', true, 0);
        });
        return NextPicture(presented).picture;
    };
    std::unique_ptr<HolvarScriptLibrary> made;
    const drive::DrivePicture first = pictureAfter([&](EditorGameModule& editor) {
        editor.GetSession().GetEditor()->ShowWorldMarkers(false);
        // The side's plug-in library, as the world's scripts would make it.
        AppWorldRenderPlugins* side = editor.GetRenderPlugins();
        ASSERT_NE(side, nullptr);
        made.reset(HolvarScriptLibrary::GetMaker()(side->Context(), plugin.pluginSpec));
        ASSERT_NE(dynamic_cast<GSOLibraryRenderPlugin*>(made.get()), nullptr);
        side->SetLibraryFinder([&](const KUID& kuid) { return kuid == kTestPluginAsset ? made.get() : nullptr; });
    });
    const drive::DrivePicture own = SettledPicture(pictureAfter, first);
    WorldCoordinate spot;
    OnWorld(*world, [&](GameSessionWorld& w) { spot = Editor(w)->GetView().target; });
    MapKindBase* placed = nullptr;
    pictureAfter([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        const uint8_t layer = PlacedObjectsLayer(*objects);
        placed = objects->CreateObject(scenery, spot, 0.0f, 0.0f, layer);
        ASSERT_NE(placed, nullptr);
    });
    ASSERT_NE(placed, nullptr);
    WorldCoordinate inside = spot;
    inside.x += 5.0f;
    inside.z = HeightAt(*[&] {
        EditorGameModule* e = nullptr;
        OnWorld(*world, [&](GameSessionWorld& w) { e = Editor(w); });
        return e;
    }(), spot) + 5.0f;
    inside.Normalise();
    float cx = 0.0f, cy = 0.0f;
    OnWorld(*world, [&](GameSessionWorld& w) { ASSERT_TRUE(Editor(w)->ProjectToPicture(inside, cx, cy)); });
    const size_t centre = (size_t(cy) * kWidth + size_t(cx)) * 3;
    auto changedAtCentre = [&](const drive::DrivePicture& p) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(p.rgb[centre + c]) - int(own.rgb[centre + c])));
        return most > 12;
    };
    size_t instances = 0;
    drive::DrivePicture shown;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        shown = pictureAfter([](EditorGameModule&) {});
        if (changedAtCentre(shown))
            break;
    }
    auto countInstances = [&] {
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { instances = editor.GetRenderPlugins()->CountObjectInstances(); }));
        });
        return instances;
    };
    EXPECT_EQ(countInstances(), 1u) << "the placed object's one plug-in mesh";
    EXPECT_TRUE(changedAtCentre(shown)) << "the object's triangle never reached the editor's frame at " << cx << ", "
                                        << cy;
    EXPECT_LT(DifferingPixels(shown, own, 12), size_t(kWidth * kHeight / 10)) << "only the triangle changed";

    pictureAfter([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        const uint32_t before = objects->GetList().CountItems();
        objects->DeleteNear(spot.cellX, spot.cellY, spot.x, spot.y, 0.5f);
        EXPECT_EQ(objects->GetList().CountItems(), before - 1) << "the placed object is deleted";
    });
    size_t left = 1;
    for (auto until = std::chrono::steady_clock::now() + 20s; left > 0 && std::chrono::steady_clock::now() < until;)
        left = DifferingPixels(pictureAfter([](EditorGameModule&) {}), own, 3);
    EXPECT_EQ(countInstances(), 0u) << "the deleted object's instance went";
    EXPECT_EQ(left, 0u) << "the deleted object's triangle stayed in the editor's frame";
    OnWorld(*world, [&](GameSessionWorld& w) {
        ASSERT_TRUE(Editor(w)->GetSession().Run([&] { made.reset(); }));
    });
}

} // namespace editorgamemoduletests

namespace editorgamemoduletests
{

// Of the route's many placed objects only those a plug-in draws are followed
// by the editor's render side, found again as objects join or leave the
// list: two placed plug-in objects each get their instance, and once one is
// deleted only the other is followed and keeps its instance.
TEST_F(EditorGameModuleTest, OnlyThePlacedObjectsARenderPluginDrawsAreFollowedAsTheyComeAndGo)
{
    ASSERT_TRUE(PluginAssetsInstalled());
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    const SpecReference scenery = TestPluginAssets::Find(KUID(400, 9931, 0));
    ASSERT_NE(scenery.Get(), nullptr);
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;
    Start(KUID::Null());
    NextPicture(0);
    struct Counts
    {
        uint32_t objects = 0;
        size_t followed = 0, instances = 0;
    };
    // A step on the edited world, a frame, and what the side holds after it.
    auto after = [&](const std::function<void(EditorGameModule&)>& step) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { step(editor); }));
            presented = owner->Presented();
            editor.OnKey('H', true, 0);
        });
        NextPicture(presented);
        Counts counts;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] {
                counts.objects = Objects::Find(editor.GetSession().GetWorld())->GetList().CountItems();
                counts.followed = editor.GetRenderPlugins()->CountFollowedObjects();
                counts.instances = editor.GetRenderPlugins()->CountObjectInstances();
            }));
        });
        return counts;
    };
    std::unique_ptr<HolvarScriptLibrary> made;
    const Counts route = after([&](EditorGameModule& editor) {
        AppWorldRenderPlugins* side = editor.GetRenderPlugins();
        ASSERT_NE(side, nullptr);
        made.reset(HolvarScriptLibrary::GetMaker()(side->Context(), plugin.pluginSpec));
        ASSERT_NE(dynamic_cast<GSOLibraryRenderPlugin*>(made.get()), nullptr);
        side->SetLibraryFinder([&](const KUID& kuid) { return kuid == kTestPluginAsset ? made.get() : nullptr; });
    });
    EXPECT_GT(route.objects, 5u) << "the sample route's placed objects";
    EXPECT_EQ(route.followed, 0u) << "none of them is drawn by a plug-in";

    WorldCoordinate spot;
    OnWorld(*world, [&](GameSessionWorld& w) { spot = Editor(w)->GetView().target; });
    WorldCoordinate beside = spot;
    beside.x += 30.0f;
    beside.Normalise();
    Counts placed = after([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        const uint8_t layer = PlacedObjectsLayer(*objects);
        for (const WorldCoordinate& at : {spot, beside})
            ASSERT_NE(objects->CreateObject(scenery, at, 0.0f, 0.0f, layer), nullptr);
    });
    EXPECT_EQ(placed.objects, route.objects + 2);
    EXPECT_EQ(placed.followed, 2u);
    // The library loads the mesh on its own thread before instances stand.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         placed.instances < 2 && std::chrono::steady_clock::now() < until;)
        placed = after([](EditorGameModule&) {});
    EXPECT_EQ(placed.instances, 2u) << "one instance for each placed object";

    const Counts left = after([&](EditorGameModule& editor) {
        Objects::Find(editor.GetSession().GetWorld())->DeleteNear(spot.cellX, spot.cellY, spot.x, spot.y, 0.5f);
    });
    EXPECT_EQ(left.objects, route.objects + 1);
    EXPECT_EQ(left.followed, 1u) << "the deleted object is no longer followed";
    EXPECT_EQ(left.instances, 1u) << "the other keeps its instance";
    const Counts none = after([&](EditorGameModule& editor) {
        Objects::Find(editor.GetSession().GetWorld())->DeleteNear(beside.cellX, beside.cellY, beside.x, beside.y, 0.5f);
    });
    EXPECT_EQ(none.objects, route.objects);
    EXPECT_EQ(none.followed, 0u);
    EXPECT_EQ(none.instances, 0u);
    // The library goes once no instance of it stands.
    OnWorld(*world, [&](GameSessionWorld& w) {
        ASSERT_TRUE(Editor(w)->GetSession().Run([&] { made.reset(); }));
    });
}

// The editor's side puts a plug-in's mesh where the object's table does, 3 m
// along the object's heading and 2 m above the ground there, as the drive
// would, not at the object itself.
TEST_F(EditorGameModuleTest, APlacedObjectsRenderPluginMeshStandsWhereItsTablePutsItInTheObject)
{
    ASSERT_TRUE(PluginAssetsInstalled());
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    const SpecReference lifted = TestPluginAssets::Find(KUID(400, 9932, 0));
    ASSERT_NE(lifted.Get(), nullptr);
    TestPluginAssets plugin;
    std::unique_ptr<HolvarScriptLibrary> made;
    WorldCoordinate spot;
    MapKindBase* placed = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithPluginObject(lifted, plugin, made, spot, placed));
    WorldCoordinate ahead = spot;
    ahead.x += 3.0f;
    ahead.Normalise();
    float ground = NAN;
    OnWorld(*world, [&](GameSessionWorld& w) { ground = HeightAt(*Editor(w), ahead); });
    ASSERT_TRUE(std::isfinite(ground));
    // The library loads the mesh on its own thread before the instance stands.
    std::string calls;
    const auto created = [&] { return calls.find("CreateMeshInstance ") != std::string::npos; };
    for (auto until = std::chrono::steady_clock::now() + 20s; !created() && std::chrono::steady_clock::now() < until;)
        calls += StepAndTakePluginCalls(plugin);
    ASSERT_TRUE(created()) << calls;
    const InstancePlace place = ReadInstancePlace(calls, calls.find("CreateMeshInstance "));
    EXPECT_EQ(place.cellX, ahead.cellX);
    EXPECT_EQ(place.cellY, ahead.cellY);
    EXPECT_NEAR(place.x, ahead.x, 1.0) << calls;
    EXPECT_NEAR(place.y, ahead.y, 1.0) << calls;
    EXPECT_NEAR(place.z, ground + 2.0f, 1.0) << calls;
    // Its value is the mesh's scale there, 1 for a table without a range.
    EXPECT_NE(calls.find("CreateMeshInstanceValue " + std::to_string(place.instance) + " 1000\n"), std::string::npos)
        << calls;
    RemovePluginObject(spot, made);
}

// A plug-in's mesh hung from a point on a skinned parent takes the point
// where the editor's mesh object poses it: hung from the tip of a barrier
// arm, it stands 1.3 m above the ground with the arm down, and as the arm's
// animation swings the arm up in the edited world its instance is moved up
// with the tip, to about 10 m (its file gives the point as the arm lies down).
TEST_F(EditorGameModuleTest, APluginMeshHungFromASkinnedParentTakesItsPosedPointInTheEditor)
{
    ASSERT_TRUE(PluginAssetsInstalled());
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    const SpecReference onArm = TestPluginAssets::Find(KUID(400, 9933, 0));
    ASSERT_NE(onArm.Get(), nullptr);
    TestPluginAssets plugin;
    std::unique_ptr<HolvarScriptLibrary> made;
    WorldCoordinate spot;
    MapKindBase* placed = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithPluginObject(onArm, plugin, made, spot, placed));
    float ground = NAN;
    OnWorld(*world, [&](GameSessionWorld& w) { ground = HeightAt(*Editor(w), spot); });
    ASSERT_TRUE(std::isfinite(ground));
    // Each step's calls; the height above the ground of the newest place
    // the instance was given ("... cellX cellY x y z", whole metres).
    std::string calls;
    auto step = [&] { calls += StepAndTakePluginCalls(plugin); };
    auto height = [&]() -> float {
        const size_t created = calls.rfind("CreateMeshInstance ");
        const size_t moved = calls.rfind("SetMeshInstancePosition ");
        const size_t last = moved != std::string::npos && (created == std::string::npos || moved > created) ? moved : created;
        if (last == std::string::npos)
            return NAN;
        return float(ReadInstancePlace(calls, last).z) - ground;
    };
    // Until its arms are posed in the picture (their animation bound). The
    // waits are bounded generously: each step is a whole picture, slow on a
    // loaded machine, and they end as soon as the instance is where it should be.
    bool shown = false;
    for (auto until = std::chrono::steady_clock::now() + 120s;
         (!shown || std::isnan(height())) && std::chrono::steady_clock::now() < until;) {
        step();
        OnWorld(*world, [&](GameSessionWorld& w) {
            const std::vector<drive::DriveMeshView> meshes = Editor(w)->GetWorldMeshes();
            shown = std::any_of(meshes.begin(), meshes.end(), [&](const drive::DriveMeshView& view) {
                return view.kuid == KUID(400, 9933, 0) && !view.skinning.empty();
            });
        });
    }
    ASSERT_TRUE(shown) << "its mesh object's meshes exist, posed";
    ASSERT_FALSE(std::isnan(height())) << calls;
    EXPECT_NEAR(height(), 1.3f, 1.0f) << "the arm down: " << calls;
    // The arm's animation looping (the world's animation pass advances it):
    // the arm swings up, the lamp's instance with its tip.
    OnEditedWorld([&](EditorGameModule&) {
        ASSERT_NE(placed->GetMeshObject(), nullptr);
        placed->GetMeshObject()->SetMeshAnimationSpeed(0, 1.0f);
        placed->GetMeshObject()->StartMeshAnimationLoop(0);
    });
    float highest = height();
    for (auto until = std::chrono::steady_clock::now() + 120s;
         highest < 9.0f && std::chrono::steady_clock::now() < until;) {
        step();
        highest = std::max(highest, height());
    }
    EXPECT_GE(highest, 9.0f) << "raised with the arm's tip: " << calls;
    EXPECT_LT(highest, 11.5f) << calls;
    RemovePluginObject(spot, made);
}

// The edited world's script context outlives the editor's render side: a
// resize replaces the frame's server and the side with it, and the world's
// plug-in library made before follows the new side, so a placed object's
// plug-in mesh is drawn on the new server as it was on the old one (until
// the object goes).
TEST_F(EditorGameModuleTest, AfterAResizeAPlacedObjectsRenderPluginMeshIsStillDrawnOnTheNewServer)
{
    ASSERT_TRUE(PluginAssetsInstalled());
    // As the program: the edited world has a script context of its own.
    InstallWorldScripts();
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    const SpecReference scenery = TestPluginAssets::Find(KUID(400, 9931, 0));
    ASSERT_NE(scenery.Get(), nullptr);
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;
    Start(KUID::Null());
    NextPicture(0);
    int32_t width = kWidth, height = kHeight;
    auto pictureAfter = [&](const std::function<void(EditorGameModule&)>& step) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorGameModule& editor = *Editor(w);
            ASSERT_TRUE(editor.GetSession().Run([&] { step(editor); }));
            presented = owner->Presented();
            editor.OnKey('H', true, 0);
        });
        GameFrame frame;
        EXPECT_TRUE(owner->WaitForFrame(
            presented, [&](const GameFrame& f) { return f.picture.width == width && f.picture.height == height; },
            frame));
        return frame.picture;
    };
    // The world's plug-in library, as its scripts would make it; each side
    // of the world finds it as the context's (its script is not compiled here).
    std::unique_ptr<HolvarScriptLibrary> made;
    auto findMade = [&](EditorGameModule& editor) {
        editor.GetRenderPlugins()->SetLibraryFinder(
            [&](const KUID& kuid) { return kuid == kTestPluginAsset ? made.get() : nullptr; });
    };
    OnEditedWorld([&](EditorGameModule& editor) {
        editor.GetSession().GetEditor()->ShowWorldMarkers(false);
        ASSERT_NE(editor.GetRenderPlugins(), nullptr);
        HolvarScriptContext* context = editor.GetRenderPlugins()->Context();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context, GSOWorldScriptMembers::GetScriptContext(*editor.GetSession().GetWorld()));
        made.reset(HolvarScriptLibrary::GetMaker()(context, plugin.pluginSpec));
        ASSERT_NE(dynamic_cast<GSOLibraryRenderPlugin*>(made.get()), nullptr);
        findMade(editor);
    });
    WorldCoordinate spot;
    OnWorld(*world, [&](GameSessionWorld& w) { spot = Editor(w)->GetView().target; });
    float ground = NAN;
    OnWorld(*world, [&](GameSessionWorld& w) { ground = HeightAt(*Editor(w), spot); });
    ASSERT_TRUE(std::isfinite(ground));
    const drive::DrivePicture own = pictureAfter([](EditorGameModule&) {});
    pictureAfter([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        const uint8_t layer = PlacedObjectsLayer(*objects);
        ASSERT_NE(objects->CreateObject(scenery, spot, 0.0f, 0.0f, layer), nullptr);
    });
    WorldCoordinate inside = spot;
    inside.x += 5.0f;
    inside.z = ground + 5.0f;
    inside.Normalise();
    // The colour where the triangle stands, in a picture of the current size.
    auto colourThere = [&](const drive::DrivePicture& p) {
        float cx = 0.0f, cy = 0.0f;
        bool seen = false;
        OnWorld(*world, [&](GameSessionWorld& w) { seen = Editor(w)->ProjectToPicture(inside, cx, cy); });
        std::array<int, 3> c{-1000, -1000, -1000};
        const size_t at = (size_t(cy) * size_t(width) + size_t(cx)) * 3;
        if (seen && p.width == width && at + 2 < p.rgb.size())
            for (size_t i = 0; i < 3; ++i)
                c[i] = p.rgb[at + i];
        return c;
    };
    auto alike = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        int most = 0;
        for (size_t i = 0; i < 3; ++i)
            most = std::max(most, std::abs(a[i] - b[i]));
        return most <= 12;
    };
    auto countInstances = [&] {
        size_t instances = 0;
        OnEditedWorld([&](EditorGameModule& editor) { instances = editor.GetRenderPlugins()->CountObjectInstances(); });
        return instances;
    };
    // Pictures until one shows the colour there (or 20 s passed).
    auto untilColour = [&](const std::function<bool(const std::array<int, 3>&)>& wanted) {
        std::array<int, 3> c{};
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;)
            if (wanted(c = colourThere(pictureAfter([](EditorGameModule&) {}))))
                break;
        return c;
    };
    const std::array<int, 3> groundColour = colourThere(own);
    const std::array<int, 3> triangle = untilColour([&](const std::array<int, 3>& c) { return !alike(c, groundColour); });
    ASSERT_FALSE(alike(triangle, groundColour)) << "the object's triangle never reached the editor's frame";
    ASSERT_EQ(countInstances(), 1u);
    // Placed and deleted through the edited world's object list.
    auto place = [&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        const uint8_t layer = PlacedObjectsLayer(*objects);
        EXPECT_NE(objects->CreateObject(scenery, spot, 0.0f, 0.0f, layer), nullptr);
    };
    auto remove = [&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        const uint32_t before = objects->GetList().CountItems();
        objects->DeleteNear(spot.cellX, spot.cellY, spot.x, spot.y, 0.5f);
        EXPECT_EQ(objects->GetList().CountItems(), before - 1) << "the placed object is deleted";
    };
    // Gone before the resize, so the new side asks no library of the
    // context's list for it (this asset's script does not start there).
    pictureAfter(remove);
    EXPECT_TRUE(alike(untilColour([&](const std::array<int, 3>& c) { return alike(c, groundColour); }), groundColour));
    EXPECT_EQ(countInstances(), 0u);

    bool ownServer = false;
    OnWorld(*world, [&](GameSessionWorld& w) { ownServer = Editor(w)->DrawsOnItsOwnServer(); });
    ASSERT_TRUE(ownServer) << "no server of the editor's own to replace";
    width = 800;
    height = 600;
    ASSERT_TRUE(world->Post([&](GameWorld& w) { w.SetScreenSize(800, 600); }));
    // The editor's side is made again with the first picture of the new size.
    GameFrame first;
    ASSERT_TRUE(owner->WaitForFrame(
        0, [&](const GameFrame& f) { return f.picture.width == width && f.picture.height == height; }, first));
    OnEditedWorld([&](EditorGameModule& editor) {
        auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
        EXPECT_TRUE(library->HasPluginThread()) << "the world's library runs its plug-in again";
        EXPECT_EQ(library->GetWorld(), &editor.GetRenderPlugins()->World());
        findMade(editor);
    });
    pictureAfter(place);
    const std::array<int, 3> resized = untilColour([&](const std::array<int, 3>& c) { return alike(c, triangle); });
    EXPECT_TRUE(alike(resized, triangle)) << "the triangle is not drawn on the new server: " << resized[0] << ", "
                                          << resized[1] << ", " << resized[2];
    EXPECT_EQ(countInstances(), 1u) << "the new side shows the placed object's plug-in mesh";
    // Deleted, the object's triangle leaves the new server's picture.
    pictureAfter(remove);
    const std::array<int, 3> after = untilColour([&](const std::array<int, 3>& c) { return alike(c, groundColour); });
    EXPECT_TRUE(alike(after, groundColour)) << "the deleted object's triangle stayed on the new server";
    EXPECT_EQ(countInstances(), 0u);
    OnEditedWorld([&](EditorGameModule&) { made.reset(); });
}

// Opening a properties window gives a session without rules the default
// ones, once: opened again it adds nothing, and a session with a rule of its
// own keeps just that rule.
// A scenery asset of the sample hut's mesh whose sound script hums (an
// entry without a trigger or a delay: it loops while the meshes exist).
// Installed once for the program.
KUID HummingHut()
{
    static const KUID kuid = [] {
        static vosktest::TempFolder temp("vosk-humming-hut");
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "humming-hut";
        editortest::CopySampleHutMesh(folder);
        std::filesystem::copy_file(VOSK_SOURCE_DIR "/data/sample/steam-whistle/horn_loop.wav", folder / "hum.wav");
        std::ofstream(folder / "config.txt") << "kuid <kuid:-1:990951>\n"
                                                "kind \"scenery\"\n"
                                                "username \"Humming Hut\"\n"
                                                "holvar-build 3.5\n"
                                                "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n"
                                                "    auto-create 1\n  }\n}\n"
                                                "soundscript\n{\n  hum\n  {\n"
                                                "    sound\n    {\n      0 \"hum.wav\"\n    }\n  }\n}\n";
        return vosktest::InstallFixtureFolder(folder.string());
    }();
    return kuid;
}

// A placed object whose asset has a sound script plays it in the route
// editor's world: its mesh object is embedded there, and while it lies
// within reach of the point the camera looks at its meshes exist and its
// sound script's hum plays on the world's sound manager, steadily from step
// to step (the world's own frames cull nothing of it away); one placed far
// off has its mesh object but stays silent. Every placed object of the
// sample route with meshes embeds its own (none has a sound script).
// Deleted, an object's mesh object goes with it.
TEST_F(EditorGameModuleTest, APlacedObjectsSoundScriptPlaysInTheEditorsWorldWhileItIsWithinReach)
{
    const KUID humming = HummingHut();
    ASSERT_FALSE(humming.IsNull());
    InstallWorldEnvironment();
    Start(KUID::Null());
    NextPicture(0);
    size_t embeddedBefore = 1;
    MapObject* near = nullptr;
    MapObject* away = nullptr;
    OnEditedWorld([&](EditorGameModule& editor) {
        ASSERT_NE(editor.GetWorldMeshObjects(), nullptr);
        embeddedBefore = editor.GetWorldMeshObjects()->CountEmbedded();
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        size_t withMeshes = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            if (object && drive::PlacedMeshObjects::Wants(*object) &&
                KOBGetAssetConfig(object->GetAssetKUID()).GetSoup(Zel::PString("mesh-table")).GetTagCount() > 0)
                ++withMeshes;
        });
        EXPECT_EQ(embeddedBefore, withMeshes) << "every placed object with meshes";
        SpecReference spec;
        KUID asset = humming;
        KOBGetSpecFromAsset(spec, nullptr, asset, nullptr, false, false);
        ASSERT_NE(spec.Get(), nullptr);
        const uint8_t layer = PlacedObjectsLayer(*objects);
        const WorldCoordinate spot = editor.GetView().target;
        WorldCoordinate far = spot;
        far.cellX = int16_t(far.cellX + 40);
        near = dynamic_cast<MapObject*>(objects->CreateObject(spec, spot, 0.0f, 0.0f, layer));
        away = dynamic_cast<MapObject*>(objects->CreateObject(spec, far, 0.0f, 0.0f, layer));
    });
    EXPECT_GT(embeddedBefore, 2u) << "more than the sample route's level crossing and turntable";
    ASSERT_TRUE(near && away);
    bool playing = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !playing && std::chrono::steady_clock::now() < until;) {
        StepToNextPicture();
        OnEditedWorld([&](EditorGameModule&) { playing = near->GetSoundScript() != nullptr; });
    }
    ASSERT_TRUE(playing) << "the near object's sound script plays";
    // It stays so over the steps and the world's frames between them.
    for (int i = 0; i < 3; ++i) {
        StepToNextPicture();
        OnEditedWorld([&](EditorGameModule& editor) {
            const drive::PlacedMeshObjects& meshes = *editor.GetWorldMeshObjects();
            EXPECT_EQ(meshes.CountEmbedded(), embeddedBefore + 2);
            ASSERT_NE(near->GetSpatialNode(), nullptr);
            EXPECT_TRUE(near->GetSpatialNode()->IsShown());
            ASSERT_NE(away->GetMeshObject(), nullptr);
            ASSERT_NE(away->GetSpatialNode(), nullptr);
            EXPECT_FALSE(away->GetSpatialNode()->IsShown());
            EXPECT_EQ(away->GetSoundScript(), nullptr) << "far off: silent";
            const SoundScriptObject* sounds = near->GetSoundScript();
            ASSERT_NE(sounds, nullptr) << "step " << i;
            EXPECT_TRUE(sounds->IsBound());
            ASSERT_EQ(sounds->GetStates().size(), 1u);
            EXPECT_NE(sounds->GetStates()[0].sound.Get(), nullptr) << "the hum plays";
            EXPECT_EQ(near->GetAttachmentPoint(), static_cast<W2AttachmentPoint*>(near->GetMeshObject()));
            EXPECT_NE(GetWorldSoundManager(*editor.GetSession().GetWorld()), nullptr);
        });
    }
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects::Find(editor.GetSession().GetWorld())->GetList().Remove(near);
        delete near;
        near = nullptr;
        EXPECT_EQ(editor.GetWorldMeshObjects()->CountEmbedded(), embeddedBefore + 1);
    });
}

// A scenery object with track placed in the route editor lays its track
// there: its mesh object is embedded in the edited world, and once its
// meshes exist (it lies within reach of the point looked at) a stretch runs
// between the points of each of its attached tracks. The sample route's own
// level crossing and turntable embed theirs too and keep the track they
// loaded with.
TEST_F(EditorGameModuleTest, ASceneryObjectWithTrackPlacedInTheEditorLaysItsTrackThere)
{
    Start(KUID::Null());
    NextPicture(0);
    auto stretchesOf = [](EditorGameModule& editor, const MOSceneryWithTrack& object) {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*editor.GetSession().GetWorld());
        std::vector<int32_t> ids;
        for (size_t i = 0; i < object.CountStretches(); ++i)
            if (object.GetStretchId(i) >= 0 && cel.GetTrackStretch(uint32_t(object.GetStretchId(i))))
                ids.push_back(object.GetStretchId(i));
        return ids;
    };
    std::map<const MOSceneryWithTrack*, std::vector<int32_t>> loaded;
    MOSceneryWithTrack* placed = nullptr;
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        uint8_t layer = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* object = dynamic_cast<MOSceneryWithTrack*>(item)) {
                EXPECT_NE(object->GetMeshObject(), nullptr) << "the route's own is embedded";
                EXPECT_TRUE(drive::PlacedMeshObjects::Wants(*object));
                loaded[object] = stretchesOf(editor, *object);
                EXPECT_FALSE(loaded[object].empty()) << "it kept its loaded track";
                layer = object->GetLayer();
            }
        });
        EXPECT_EQ(loaded.size(), 2u);
        // Another of the route's level crossing, whose points hang from the
        // bones of its skinned mesh.
        SpecReference spec;
        for (const auto& [object, ids] : loaded)
            if (dynamic_cast<const MOCrossing*>(object))
                spec = object->GetSpecReference();
        ASSERT_NE(spec.Get(), nullptr);
        // Beside the point looked at, clear of the route's track.
        WorldCoordinate spot = editor.GetView().target;
        spot.TranslateXYZ(60.0f, 60.0f, 0.0f);
        spot.Normalise();
        placed = dynamic_cast<MOSceneryWithTrack*>(objects->CreateObject(spec, spot, 0.0f, 0.0f, layer));
        ASSERT_NE(placed, nullptr);
        EXPECT_TRUE(stretchesOf(editor, *placed).empty()) << "no meshes yet, no track";
    });
    ASSERT_NE(placed, nullptr);
    std::vector<int32_t> laid;
    for (auto until = std::chrono::steady_clock::now() + 20s; laid.empty() && std::chrono::steady_clock::now() < until;) {
        StepToNextPicture();
        OnEditedWorld([&](EditorGameModule& editor) { laid = stretchesOf(editor, *placed); });
    }
    EXPECT_FALSE(laid.empty()) << "the placed crossing laid its track";
    OnEditedWorld([&](EditorGameModule& editor) {
        ASSERT_NE(placed->GetMeshObject(), nullptr);
        for (const auto& [object, ids] : loaded)
            EXPECT_EQ(stretchesOf(editor, *object), ids) << "the loaded track stays as it was";
    });
}

// A scenery object with track moved with the route editor's move tool takes
// its track with it: once a placed level crossing has laid its track, a drag
// moves each of its vertices as far as the object, its stretches stay its
// own, and the move is one undo step. The undo puts the object and its
// track back where they were; the redo moves both again.
TEST_F(EditorGameModuleTest, ASceneryObjectWithTrackMovedInTheEditorTakesItsTrackAndTheUndoBringsItBack)
{
    Start(KUID::Null());
    NextPicture(0);
    // Each vertex of the object's track by id, in metres from the spot.
    using Track = std::map<int32_t, std::pair<float, float>>;
    WorldCoordinate spot;
    uint32_t id = kWorldNoId;
    const auto objectOf = [&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        return objects ? dynamic_cast<MOSceneryWithTrack*>(objects->GetList().GetItem(id)) : nullptr;
    };
    const auto trackOf = [&](EditorGameModule& editor, const MOSceneryWithTrack& object) {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*editor.GetSession().GetWorld());
        Track track;
        for (size_t i = 0; i < object.CountStretches(); ++i) {
            const TrackStretch* stretch =
                object.GetStretchId(i) < 0 ? nullptr : cel.GetTrackStretch(uint32_t(object.GetStretchId(i)));
            if (!stretch)
                continue;
            const MapKindWorld* kinds = MapKindWorld::Find(editor.GetSession().GetWorld());
            EXPECT_TRUE(kinds && kinds->GetStretchOwner(uint32_t(object.GetStretchId(i))) == &object)
                << "stretch " << object.GetStretchId(i) << " is the object's own";
            for (const TrackVertex* vertex : {stretch->GetStartVertex(), stretch->GetEndVertex()})
                if (vertex) {
                    const WorldCoordinate::Vector d = vertex->GetPosition().Difference(spot);
                    track[int32_t(vertex->GetId())] = {d.x, d.y};
                }
        }
        return track;
    };
    const auto expectMoved = [](const Track& track, const Track& from, float dx, float dy, const char* what) {
        ASSERT_EQ(track.size(), from.size()) << what;
        for (const auto& [vertex, at] : from) {
            ASSERT_EQ(track.count(vertex), 1u) << what << ": vertex " << vertex;
            EXPECT_NEAR(track.at(vertex).first, at.first + dx, 1e-2f) << what << ": vertex " << vertex;
            EXPECT_NEAR(track.at(vertex).second, at.second + dy, 1e-2f) << what << ": vertex " << vertex;
        }
    };
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        SpecReference spec;
        uint8_t layer = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* crossing = dynamic_cast<MOCrossing*>(item)) {
                spec = crossing->GetSpecReference();
                layer = crossing->GetLayer();
            }
        });
        ASSERT_NE(spec.Get(), nullptr);
        // Beside the point looked at, clear of the route's track.
        spot = editor.GetView().target;
        spot.TranslateXYZ(60.0f, 60.0f, 0.0f);
        spot.Normalise();
        MapKindBase* placed = objects->CreateObject(spec, spot, 0.0f, 0.0f, layer);
        ASSERT_NE(placed, nullptr);
        id = placed->GetId();
    });
    ASSERT_NE(id, kWorldNoId);
    Track laid;
    for (auto until = std::chrono::steady_clock::now() + 60s; laid.empty() && std::chrono::steady_clock::now() < until;) {
        StepToNextPicture();
        OnEditedWorld([&](EditorGameModule& editor) {
            if (const MOSceneryWithTrack* object = objectOf(editor))
                laid = trackOf(editor, *object);
        });
    }
    ASSERT_FALSE(laid.empty()) << "the placed crossing laid its track";
    const auto at = [&](float dx, float dy) {
        WorldCoordinate p = spot;
        p.TranslateXYZ(dx, dy, 0.0f);
        p.Normalise();
        return p;
    };
    const auto objectAt = [&](EditorGameModule& editor) {
        const WorldCoordinate::Vector d = objectOf(editor)->GetPosition().Difference(spot);
        return std::pair{d.x, d.y};
    };
    OnEditedWorld([&](EditorGameModule& editor) {
        Planner& planner = *editor.GetSession().GetEditor();
        const size_t steps = planner.GetUndo().WorldStepCount();
        ASSERT_TRUE(planner.SelectTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove));
        auto* move =
            dynamic_cast<ObjectMoveTool*>(editor.GetSession().GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove));
        ASSERT_NE(move, nullptr);
        // Grabbed a metre off its centre and dragged 20 m east, 5 m north.
        planner.PressTool(at(1.0f, 0.0f));
        ASSERT_EQ(move->GetMoving(), id);
        planner.DragTool(at(11.0f, 2.0f));
        planner.DragTool(at(21.0f, 5.0f));
        planner.ReleaseTool();
        EXPECT_EQ(planner.GetUndo().WorldStepCount(), steps + 1) << "the drags make one step";
        ASSERT_NE(objectOf(editor), nullptr);
        EXPECT_NEAR(objectAt(editor).first, 20.0f, 1e-2f);
        EXPECT_NEAR(objectAt(editor).second, 5.0f, 1e-2f);
        expectMoved(trackOf(editor, *objectOf(editor)), laid, 20.0f, 5.0f, "moved");

        ASSERT_TRUE(planner.Undo());
        ASSERT_NE(objectOf(editor), nullptr) << "the object is back";
        EXPECT_NEAR(objectAt(editor).first, 0.0f, 1e-2f);
        EXPECT_NEAR(objectAt(editor).second, 0.0f, 1e-2f);
        expectMoved(trackOf(editor, *objectOf(editor)), laid, 0.0f, 0.0f, "undone");
    });
    // The object the undo brought back embeds its mesh object again; its
    // track stays where the undo left it.
    for (int i = 0; i < 3; ++i)
        StepToNextPicture();
    OnEditedWorld([&](EditorGameModule& editor) {
        ASSERT_NE(objectOf(editor), nullptr);
        EXPECT_NE(objectOf(editor)->GetMeshObject(), nullptr);
        expectMoved(trackOf(editor, *objectOf(editor)), laid, 0.0f, 0.0f, "undone, stepped");
        ASSERT_TRUE(editor.GetSession().GetEditor()->Redo());
        ASSERT_NE(objectOf(editor), nullptr);
        EXPECT_NEAR(objectAt(editor).first, 20.0f, 1e-2f);
        expectMoved(trackOf(editor, *objectOf(editor)), laid, 20.0f, 5.0f, "redone");
    });
}

// The route's own level crossing, whose ends join the route's track, moved
// with the move tool lets go of that track: the joints stay where they are
// with the route's stretches, the crossing's track goes with it on vertices
// of its own. Moved back, its ends join the joints again on the release;
// the undos part them and then join them as they were.
TEST_F(EditorGameModuleTest, TheRoutesCrossingMovedInTheEditorLetsGoOfTheRoutesTrackAndMovedBackJoinsItAgain)
{
    Start(KUID::Null());
    NextPicture(0);
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*editor.GetSession().GetWorld());
        MOCrossing* crossing = nullptr;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* c = dynamic_cast<MOCrossing*>(item))
                crossing = c;
        });
        ASSERT_NE(crossing, nullptr);
        const uint32_t id = crossing->GetId();
        // Its ends the route's track shares: each joint's links and place.
        struct Joint
        {
            uint32_t vertex;
            int links;
            WorldCoordinate at;
        };
        std::vector<Joint> joints;
        std::vector<TrackVertex*> ends;
        crossing->CollectEndVertices(ends, true, true);
        for (TrackVertex* v : ends)
            if (v->CountLinks() > 1)
                joints.push_back({v->GetId(), v->CountLinks(), v->GetPosition()});
        ASSERT_FALSE(joints.empty()) << "the route's crossing joins the route's track";
        const auto holds = [&](const TrackVertex& v) {
            for (int i = 0; const TrackObject* o = v.GetSceneryObject(i); ++i)
                if (o == static_cast<const TrackObject*>(dynamic_cast<MOSceneryWithTrack*>(objects->GetList().GetItem(id))))
                    return true;
            return false;
        };
        const WorldCoordinate from = crossing->GetPosition();
        const auto at = [&](float dx) {
            WorldCoordinate p = from;
            p.TranslateXYZ(dx, 0.0f, 0.0f);
            p.Normalise();
            return p;
        };
        Planner& planner = *editor.GetSession().GetEditor();
        ASSERT_TRUE(planner.SelectTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove));
        planner.PressTool(at(0.5f));
        ASSERT_EQ(dynamic_cast<ObjectMoveTool*>(
                      editor.GetSession().GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove))
                      ->GetMoving(),
                  id);
        planner.DragTool(at(10.5f));
        planner.DragTool(at(20.5f));
        planner.ReleaseTool();
        auto* moved = dynamic_cast<MOSceneryWithTrack*>(objects->GetList().GetItem(id));
        ASSERT_NE(moved, nullptr);
        EXPECT_NEAR(moved->GetPosition().Difference(from).x, 20.0f, 1e-2f);
        for (const Joint& j : joints) {
            const TrackVertex* v = cel.GetTrackVertex(j.vertex);
            ASSERT_NE(v, nullptr) << "joint " << j.vertex << " stays with the route's track";
            EXPECT_EQ(v->CountLinks(), j.links - 1) << "joint " << j.vertex;
            EXPECT_FALSE(holds(*v)) << "joint " << j.vertex;
            const WorldCoordinate::Vector d = v->GetPosition().Difference(j.at);
            EXPECT_NEAR(std::hypot(d.x, d.y), 0.0f, 1e-3f) << "joint " << j.vertex << " does not move";
        }
        std::vector<TrackVertex*> own;
        moved->CollectEndVertices(own, true, true);
        EXPECT_EQ(own.size(), ends.size());
        for (const TrackVertex* v : own) {
            EXPECT_TRUE(std::none_of(joints.begin(), joints.end(), [&](const Joint& j) { return j.vertex == v->GetId(); }))
                << "its ends are its own";
            EXPECT_LT(v->CountLinks(), 2);
        }

        // Moved back onto the joints, its ends join them again on the release.
        planner.PressTool(at(20.5f));
        planner.DragTool(at(10.5f));
        planner.DragTool(at(0.5f));
        planner.ReleaseTool();
        EXPECT_EQ(dynamic_cast<ObjectMoveTool*>(
                      editor.GetSession().GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove))
                      ->GetLastJoined(),
                  int32_t(joints.size()));
        for (const Joint& j : joints) {
            const TrackVertex* v = cel.GetTrackVertex(j.vertex);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->CountLinks(), j.links) << "joint " << j.vertex << " joined on the release";
            EXPECT_TRUE(holds(*v)) << "joint " << j.vertex;
        }
        ASSERT_TRUE(planner.Undo());
        for (const Joint& j : joints)
            EXPECT_EQ(cel.GetTrackVertex(j.vertex)->CountLinks(), j.links - 1) << "joint " << j.vertex << ": apart again";

        ASSERT_TRUE(planner.Undo());
        auto* back = dynamic_cast<MOSceneryWithTrack*>(objects->GetList().GetItem(id));
        ASSERT_NE(back, nullptr);
        const WorldCoordinate::Vector d = back->GetPosition().Difference(from);
        EXPECT_NEAR(std::hypot(d.x, d.y), 0.0f, 1e-2f);
        for (const Joint& j : joints) {
            const TrackVertex* v = cel.GetTrackVertex(j.vertex);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->CountLinks(), j.links) << "joint " << j.vertex << " joined again";
            EXPECT_TRUE(holds(*v)) << "joint " << j.vertex;
        }
    });
}

// A scenery object with track dropped with one of its ends by the end of
// other track joins it on the move tool's release, within a metre: a
// level crossing whose end is dropped 1.5 m from a plain track's end stays
// apart, one dropped 0.6 m from it joins it in the move's own undo step (the
// plain end takes the crossing's stretch and the crossing, the crossing's own
// end vertex goes). The undo parts them and puts the crossing back, the redo
// joins them again, and moving the crossing away again lets the plain
// track go; so does the track tab's separate tool at the joint, leaving the
// crossing's end where it stands.
TEST_F(EditorGameModuleTest, ASceneryObjectsEndDroppedWithinAMetreOfOtherTrackJoinsItAndTheUndoPartsThem)
{
    Start(KUID::Null());
    NextPicture(0);
    WorldCoordinate spot;
    uint32_t id = kWorldNoId;
    const auto objectOf = [&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        return objects ? dynamic_cast<MOSceneryWithTrack*>(objects->GetList().GetItem(id)) : nullptr;
    };
    const auto celOf = [](EditorGameModule& editor) -> WorldCel& {
        return *TrackWorldMembers::GetWorldCel(*editor.GetSession().GetWorld());
    };
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        SpecReference spec;
        uint8_t layer = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* crossing = dynamic_cast<MOCrossing*>(item)) {
                spec = crossing->GetSpecReference();
                layer = crossing->GetLayer();
            }
        });
        ASSERT_NE(spec.Get(), nullptr);
        spot = editor.GetView().target;
        spot.TranslateXYZ(60.0f, -60.0f, 0.0f);
        spot.Normalise();
        // On the ground, as the add tool places it.
        spot.z = GroundWorldMember::FindGround(*editor.GetSession().GetWorld())->GetHeightAtZ(spot, spot.z);
        MapKindBase* placed = objects->CreateObject(spec, spot, 0.0f, 0.0f, layer);
        ASSERT_NE(placed, nullptr);
        id = placed->GetId();
    });
    ASSERT_NE(id, kWorldNoId);
    // One free end of the crossing's track, where it stands from the spot.
    int32_t end = -1;
    WorldCoordinate::Vector endAt{};
    for (auto until = std::chrono::steady_clock::now() + 60s; end < 0 && std::chrono::steady_clock::now() < until;) {
        StepToNextPicture();
        OnEditedWorld([&](EditorGameModule& editor) {
            std::vector<TrackVertex*> ends;
            if (const MOSceneryWithTrack* object = objectOf(editor))
                object->CollectEndVertices(ends, false, true);
            if (!ends.empty()) {
                end = int32_t(ends.front()->GetId());
                endAt = ends.front()->GetPosition().Difference(spot);
            }
        });
    }
    ASSERT_GE(end, 0) << "the placed crossing laid its track";
    const auto at = [&](float dx, float dy) {
        WorldCoordinate p = spot;
        p.TranslateXYZ(dx, dy, 0.0f);
        p.Normalise();
        return p;
    };
    // The crossing is moved 20 m east; its end then stands at endAt + (20, 0).
    // The plain track runs on outward from its end beside that place.
    const float outward = std::hypot(endAt.x, endAt.y);
    ASSERT_GT(outward, 1.0f);
    const float ux = endAt.x / outward, uy = endAt.y / outward;
    const auto plainTrack = [&](EditorGameModule& editor, float gap, uint8_t layer, uint32_t& plainEnd) {
        WorldCel& cel = celOf(editor);
        const float x = endAt.x + 20.0f + ux * gap, y = endAt.y + uy * gap;
        WorldCoordinate near = at(x, y), far = at(x + ux * 30.0f, y + uy * 30.0f);
        near.z = far.z = spot.z + endAt.z;
        plainEnd = cel.NewTrackVertex(near);
        const uint32_t other = cel.NewTrackVertex(far);
        ASSERT_NE(cel.Connect(plainEnd, other, layer), kWorldNoId);
    };
    const auto drop = [&](EditorGameModule& editor, float east) {
        Planner& planner = *editor.GetSession().GetEditor();
        EXPECT_TRUE(planner.SelectTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove));
        auto* move =
            dynamic_cast<ObjectMoveTool*>(editor.GetSession().GetTool(EditorToolIds::kObjectsTab, EditorToolIds::kObjectMove));
        const WorldCoordinate::Vector from = objectOf(editor)->GetPosition().Difference(spot);
        planner.PressTool(at(from.x + 1.0f, from.y));
        EXPECT_EQ(move->GetMoving(), id);
        planner.DragTool(at(from.x + 1.0f + east / 2.0f, from.y));
        planner.DragTool(at(from.x + 1.0f + east, from.y));
        planner.ReleaseTool();
        return move->GetLastJoined();
    };
    uint32_t separated = kWorldNoId;
    // The plain end holds the crossing's end: both its stretches, the crossing.
    const auto expectJoined = [&](EditorGameModule& editor, uint32_t plainEnd, const char* what) {
        WorldCel& cel = celOf(editor);
        const MOSceneryWithTrack* object = objectOf(editor);
        ASSERT_NE(object, nullptr) << what;
        TrackVertex* plain = cel.GetTrackVertex(plainEnd);
        ASSERT_NE(plain, nullptr) << what;
        EXPECT_EQ(plain->CountLinks(), 2) << what;
        EXPECT_EQ(plain->GetSceneryObject(0), static_cast<const TrackObject*>(object)) << what;
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(end)), nullptr) << what << ": the crossing's own end went";
        const auto& entries = object->GetVertexList();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const MOSceneryWithTrack::VertexEntry& e) { return e.id == int32_t(plainEnd); }))
            << what;
    };
    const auto expectApart = [&](EditorGameModule& editor, uint32_t plainEnd, const char* what) {
        WorldCel& cel = celOf(editor);
        const MOSceneryWithTrack* object = objectOf(editor);
        ASSERT_NE(object, nullptr) << what;
        TrackVertex* plain = cel.GetTrackVertex(plainEnd);
        ASSERT_NE(plain, nullptr) << what;
        EXPECT_EQ(plain->CountLinks(), 1) << what;
        EXPECT_FALSE(plain->HasSceneryObjects()) << what;
        const auto& entries = object->GetVertexList();
        EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                                 [&](const MOSceneryWithTrack::VertexEntry& e) { return e.id == int32_t(plainEnd); }))
            << what;
    };
    OnEditedWorld([&](EditorGameModule& editor) {
        Planner& planner = *editor.GetSession().GetEditor();
        // 1.5 m off: no join.
        uint32_t farEnd = kWorldNoId;
        plainTrack(editor, 1.5f, objectOf(editor)->GetLayer(), farEnd);
        EXPECT_EQ(drop(editor, 20.0f), 0);
        expectApart(editor, farEnd, "1.5 m off");
        ASSERT_NE(celOf(editor).GetTrackVertex(uint32_t(end)), nullptr) << "its own end stays";
        ASSERT_TRUE(planner.Undo());
        // That track goes (the picks on the screen would meet it beside the next).
        celOf(editor).GetTrackVertex(farEnd)->DeleteWithStretches();

        // 0.6 m off: joined in the move's step. The plain track is the
        // session's: the join changes it, so the session counts as changed.
        uint8_t sessionLayer = 0;
        ASSERT_TRUE(planner.GetLayerTable()->AddLayer("Joined track", 2, sessionLayer));
        uint32_t plainEnd = kWorldNoId;
        plainTrack(editor, 0.6f, sessionLayer, plainEnd);
        W2WorldStateLoadSave* files = editor.GetSession().GetWorld()->GetLoadSave();
        ASSERT_NE(files, nullptr);
        files->SetSessionChanged(false);
        const size_t steps = planner.GetUndo().WorldStepCount();
        EXPECT_EQ(drop(editor, 20.0f), 1);
        EXPECT_EQ(planner.GetUndo().WorldStepCount(), steps + 1) << "the move and the join are one step";
        expectJoined(editor, plainEnd, "dropped");
        EXPECT_TRUE(files->IsSessionChanged()) << "the session's joined track was recorded";

        ASSERT_TRUE(planner.Undo());
        expectApart(editor, plainEnd, "undone");
        const WorldCoordinate::Vector back = objectOf(editor)->GetPosition().Difference(spot);
        EXPECT_NEAR(back.x, 0.0f, 1e-2f);
        TrackVertex* own = celOf(editor).GetTrackVertex(uint32_t(end));
        ASSERT_NE(own, nullptr) << "the crossing's own end is back";
        EXPECT_EQ(own->CountLinks(), 1);
        EXPECT_EQ(own->GetSceneryObject(0), static_cast<const TrackObject*>(objectOf(editor)));
        EXPECT_NEAR(own->GetPosition().Difference(spot).x, endAt.x, 1e-2f);

        ASSERT_TRUE(planner.Redo());
        expectJoined(editor, plainEnd, "redone");

        // Moved away again, the crossing lets the plain track go.
        EXPECT_EQ(drop(editor, 10.0f), 0);
        expectApart(editor, plainEnd, "moved away");
        ASSERT_TRUE(planner.Undo());
        expectJoined(editor, plainEnd, "moving away undone");

        // The track tab's separate tool at the joint gives the crossing's
        // track a vertex of its own there, in one step; the plain track stays.
        ASSERT_TRUE(planner.SelectTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexSeparate));
        auto* separate = dynamic_cast<TrackVertexSeparateTool*>(
            editor.GetSession().GetTool(EditorToolIds::kTrackTab, EditorToolIds::kTrackVertexSeparate));
        ASSERT_NE(separate, nullptr);
        const WorldCoordinate joint = celOf(editor).GetTrackVertex(plainEnd)->GetPosition();
        // The pointer's target lies on the ground under the joint.
        WorldCoordinate pointer = joint;
        pointer.z = GroundWorldMember::FindGround(*editor.GetSession().GetWorld())->GetHeightAtZ(joint, NAN);
        ASSERT_FALSE(std::isnan(pointer.z));
        const size_t before = planner.GetUndo().WorldStepCount();
        planner.PressTool(pointer);
        planner.DragTool(at(0.0f, 0.0f));
        planner.ReleaseTool();
        EXPECT_EQ(planner.GetUndo().WorldStepCount(), before + 1);
        expectApart(editor, plainEnd, "separated");
        ASSERT_GE(separate->GetNewEnd(), 0);
        const TrackVertex* fresh = celOf(editor).GetTrackVertex(uint32_t(separate->GetNewEnd()));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->GetSceneryObject(0), static_cast<const TrackObject*>(objectOf(editor)));
        EXPECT_EQ(fresh->CountLinks(), 1);
        EXPECT_TRUE(fresh->HasLink(separate->GetLastSeparated())) << "the crossing's stretch left the joint";
        const WorldCoordinate::Vector stays = fresh->GetPosition().Difference(joint);
        EXPECT_NEAR(std::hypot(stays.x, stays.y), 0.0f, 1e-3f) << "not dragged off the crossing's point";
        separated = plainEnd;
    });
    // They stay apart over the steps.
    for (int i = 0; i < 3; ++i)
        StepToNextPicture();
    OnEditedWorld([&](EditorGameModule& editor) {
        expectApart(editor, separated, "separated, stepped");
        ASSERT_TRUE(editor.GetSession().GetEditor()->Undo());
        expectJoined(editor, separated, "separation undone");
    });
}

// The route editor's picture draws a placed object from its mesh object
// while its meshes exist: a level crossing placed by the point looked at is
// drawn from its mesh object's meshes where they stand (not from its mesh
// file), its barriers posed by their animation; turning its barriers the
// other way plays their animation there, and the steps draw pictures of
// their own while the pose moves, with no input, until the arms have moved
// in the picture. One placed far beyond the reach is drawn from its mesh
// file meanwhile, and one hidden with its layer gives no meshes.
TEST_F(EditorGameModuleTest, APlacedObjectIsDrawnFromItsMeshObjectAndItsPosePlaysInTheEditorsPicture)
{
    Start(KUID::Null());
    NextPicture(0);
    MOCrossing* near = nullptr;
    MOCrossing* away = nullptr;
    KUID kuid;
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        SpecReference spec;
        uint8_t layer = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* crossing = dynamic_cast<MOCrossing*>(item)) {
                spec = crossing->GetSpecReference();
                kuid = crossing->GetAssetKUID();
                layer = crossing->GetLayer();
            }
        });
        ASSERT_NE(spec.Get(), nullptr);
        WorldCoordinate spot = editor.GetView().target;
        spot.TranslateXYZ(30.0f, 30.0f, 0.0f);
        spot.Normalise();
        WorldCoordinate far = spot;
        far.cellX = int16_t(far.cellX + 40);
        near = dynamic_cast<MOCrossing*>(objects->CreateObject(spec, spot, 0.0f, 0.0f, layer));
        away = dynamic_cast<MOCrossing*>(objects->CreateObject(spec, far, 0.0f, 0.0f, layer));
        ASSERT_TRUE(near && away);
        // Its barriers move only when told here.
        near->SetAutomatic(false);
    });
    ASSERT_TRUE(near && away);
    WorldCoordinate nearAt, awayAt;
    OnEditedWorld([&](EditorGameModule&) {
        nearAt = near->GetPosition();
        awayAt = away->GetPosition();
    });
    // The near crossing's skinned meshes in the picture's list (asked on the
    // game world's thread, as the frame asks).
    auto skinned = [&] {
        std::vector<drive::DriveMeshView> found;
        OnWorld(*world, [&](GameSessionWorld& w) {
            for (drive::DriveMeshView& view : Editor(w)->GetWorldMeshes()) {
                const WorldCoordinate::Vector d =
                    WorldCoordinate(0, 0, view.position[0], view.position[1], view.position[2], true).Difference(nearAt);
                if (view.kuid == kuid && std::hypot(d.x, d.y) < 30.0f && !view.skinning.empty())
                    found.push_back(std::move(view));
            }
        });
        return found;
    };
    std::vector<drive::DriveMeshView> posed;
    for (auto until = std::chrono::steady_clock::now() + 20s; posed.empty() && std::chrono::steady_clock::now() < until;) {
        StepToNextPicture();
        posed = skinned();
    }
    ASSERT_FALSE(posed.empty()) << "the crossing's posed meshes are drawn from its mesh object";
    EXPECT_TRUE(posed.front().geometry) << "its client mesh, not its file";
    OnEditedWorld([&](EditorGameModule& editor) {
        ASSERT_NE(editor.GetWorldMeshObjects(), nullptr);
        EXPECT_TRUE(editor.GetWorldMeshObjects()->Draws(*near));
        EXPECT_FALSE(editor.GetWorldMeshObjects()->Draws(*away));
    });
    OnWorld(*world, [&](GameSessionWorld& w) {
        int32_t drawnFromMeshes = -1, drawnFromFile = -1;
        for (const drive::DriveSceneryView& view : Editor(w)->GetScenery()) {
            const WorldCoordinate::Vector dn = view.position.Difference(nearAt);
            const WorldCoordinate::Vector da = view.position.Difference(awayAt);
            if (view.kuid == kuid && std::hypot(dn.x, dn.y) < 0.5f)
                drawnFromMeshes = view.worldMeshes ? 1 : 0;
            if (view.kuid == kuid && std::hypot(da.x, da.y) < 0.5f)
                drawnFromFile = view.worldMeshes ? 0 : 1;
        }
        EXPECT_EQ(drawnFromMeshes, 1) << "the near one from its mesh object";
        EXPECT_EQ(drawnFromFile, 1) << "the far one from its file";
    });
    // Once the pose has come to rest, the barriers turn the other way.
    drive::DrivePicture before;
    std::vector<Zel::Matrix4> rest;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        before = NextPicture(0).picture;
        std::vector<Zel::Matrix4> now;
        if (const std::vector<drive::DriveMeshView> views = skinned(); !views.empty())
            now = views.front().skinning;
        const bool same = !now.empty() && now.size() == rest.size() &&
                          std::memcmp(now.data(), rest.data(), now.size() * sizeof(Zel::Matrix4)) == 0;
        rest = now;
        if (same)
            break;
        StepToNextPicture();
    }
    ASSERT_FALSE(rest.empty());
    int32_t presented = 0;
    OnEditedWorld([&](EditorGameModule&) {
        presented = owner->Presented();
        near->SetCrossingState(near->IsAnimatingTowardLast() ? 2 : 0);
    });
    // No input from here: the moving pose draws the next picture.
    NextPicture(presented);
    bool moved = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !moved && std::chrono::steady_clock::now() < until;) {
        const std::vector<drive::DriveMeshView> views = skinned();
        moved = !views.empty() && views.front().skinning.size() == rest.size() &&
                std::memcmp(views.front().skinning.data(), rest.data(), rest.size() * sizeof(Zel::Matrix4)) != 0;
        if (!moved)
            NextPicture(owner->Presented());
    }
    EXPECT_TRUE(moved) << "the barriers' pose plays in the editor";
    // Once it rests again, the newest picture (drawn at or after the step
    // that saw its last move) shows the arms elsewhere.
    std::vector<Zel::Matrix4> last;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        StepToNextPicture();
        std::vector<Zel::Matrix4> now;
        if (const std::vector<drive::DriveMeshView> views = skinned(); !views.empty())
            now = views.front().skinning;
        const bool same = !now.empty() && now.size() == last.size() &&
                          std::memcmp(now.data(), last.data(), now.size() * sizeof(Zel::Matrix4)) == 0;
        last = now;
        if (same)
            break;
    }
    EXPECT_GT(DifferingPixels(before, NextPicture(0).picture), 0) << "the moved arms are drawn";
    // Hidden with its layer, it gives the picture no meshes.
    OnEditedWorld([&](EditorGameModule& editor) {
        LayerTable* layers = editor.GetSession().GetEditor()->GetLayerTable();
        ASSERT_NE(layers, nullptr);
        ASSERT_TRUE(layers->SetVisible(near->GetLayer(), false));
    });
    EXPECT_TRUE(skinned().empty());
    OnEditedWorld([&](EditorGameModule& editor) {
        ASSERT_TRUE(editor.GetSession().GetEditor()->GetLayerTable()->SetVisible(near->GetLayer(), true));
    });
    EXPECT_FALSE(skinned().empty());
}

// A scenery asset of the sample hut's mesh that smokes: its "smoke0" effect
// (at a point its mesh lacks, so at its own) puffs magenta discs that rise
// by the effect's acceleration, wide enough to be seen from the editor's
// camera. Installed once for the program.
KUID SmokingHut()
{
    static const KUID kuid = [] {
        static vosktest::TempFolder temp("vosk-smoking-hut");
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "smoking-hut";
        editortest::CopySampleHutMesh(folder);
        std::ofstream(folder / "config.txt") << "kuid <kuid:-1:990952>\n"
                                                "kind \"scenery\"\n"
                                                "username \"Smoking Hut\"\n"
                                                "holvar-build 3.5\n"
                                                "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n"
                                                "    auto-create 1\n  }\n}\n"
                                                "smoke0\n{\n  attachment \"a.chimney\"\n  color 255,0,255,255\n"
                                                "  endcolor 255,0,255,255\n  rate 20\n  velocity 0.3\n"
                                                "  lifetime 5\n  minsize 6\n  maxsize 9\n  accel 8\n}\n";
        return vosktest::InstallFixtureFolder(folder.string());
    }();
    return kuid;
}

// Pixels of the smoke's magenta in a picture, below the menu bar's band.
int32_t MagentaPixels(const drive::DrivePicture& picture)
{
    int32_t count = 0;
    for (size_t i = size_t(kWidth) * (kHeight / 5) * 3; i + 2 < picture.rgb.size(); i += 3)
        count += picture.rgb[i] > 200 && picture.rgb[i + 1] < 60 && picture.rgb[i + 2] > 200 ? 1 : 0;
    return count;
}

// A placed object's particle effect plays in the route editor's world and
// its picture: a smoking hut placed at the point looked at emits in the
// world's particle manager once its meshes exist, and its puffs rise over it
// in their colour, none of a vehicle; the steps draw pictures of their own
// while the smoke moves, with no input, and the picture shows the smoke.
// Hidden with its layer it gives the picture no particles; deleted, its
// emitter goes with it.
TEST_F(EditorGameModuleTest, APlacedObjectsSmokeRisesOverItInTheEditorsPicture)
{
    const KUID smoking = SmokingHut();
    ASSERT_FALSE(smoking.IsNull());
    Start(KUID::Null());
    const GameFrame first = NextPicture(0);
    EXPECT_EQ(MagentaPixels(first.picture), 0) << "no smoke before the hut";
    MapObject* hut = nullptr;
    WorldCoordinate at;
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        SpecReference spec;
        KUID asset = smoking;
        KOBGetSpecFromAsset(spec, nullptr, asset, nullptr, false, false);
        ASSERT_NE(spec.Get(), nullptr);
        const uint8_t layer = PlacedObjectsLayer(*objects);
        hut = dynamic_cast<MapObject*>(objects->CreateObject(spec, editor.GetView().target, 0.0f, 0.0f, layer));
        ASSERT_NE(hut, nullptr);
        at = hut->GetPosition();
        at.Normalise();
    });
    ASSERT_NE(hut, nullptr);
    const float atMetres[3] = {float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                               float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    auto particles = [&] {
        std::vector<drive::DriveParticleView> out;
        OnWorld(*world, [&](GameSessionWorld& w) { out = Editor(w)->GetSceneryParticles(); });
        return out;
    };
    // One step embeds it; then no input: the smoke's own pictures follow.
    StepToNextPicture();
    std::vector<drive::DriveParticleView> smoke;
    float high = 0.0f;
    GameFrame smoky;
    for (auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;) {
        smoky = NextPicture(owner->Presented());
        smoke = particles();
        high = 0.0f;
        for (const drive::DriveParticleView& p : smoke)
            high = std::max(high, p.position[2] - atMetres[2]);
        if (smoke.size() >= 8 && high > 1.5f && MagentaPixels(smoky.picture) > 40)
            break;
    }
    OnEditedWorld([&](EditorGameModule&) {
        EXPECT_EQ(hut->GetEmitters().GetKeys().size(), 1u) << "its meshes made, its emitter with them";
    });
    ASSERT_GE(smoke.size(), 8u) << "the hut smokes in the editor's world";
    EXPECT_GT(high, 1.5f) << "its puffs rise over it";
    float middle[2] = {0, 0};
    for (const drive::DriveParticleView& p : smoke) {
        EXPECT_EQ(p.vehicle, -1);
        EXPECT_LT(std::hypot(p.position[0] - atMetres[0], p.position[1] - atMetres[1]), 15.0f) << "by the hut";
        EXPECT_GT(p.position[2], atMetres[2] - 1.0f);
        EXPECT_NEAR(p.colour[0], 1.0f, 0.01f);
        EXPECT_NEAR(p.colour[1], 0.0f, 0.01f);
        middle[0] += p.position[0] / float(smoke.size());
        middle[1] += p.position[1] / float(smoke.size());
    }
    EXPECT_LT(std::hypot(middle[0] - atMetres[0], middle[1] - atMetres[1]), 3.0f) << "over the hut";
    EXPECT_GT(MagentaPixels(smoky.picture), 40) << "the editor's picture shows the smoke";

    // Hidden with its layer: no particles in the picture.
    uint8_t layer = 0;
    OnEditedWorld([&](EditorGameModule& editor) {
        layer = hut->GetLayer();
        ASSERT_TRUE(editor.GetSession().GetEditor()->GetLayerTable()->SetVisible(layer, false));
    });
    EXPECT_TRUE(particles().empty());
    StepToNextPicture();
    EXPECT_EQ(MagentaPixels(NextPicture(owner->Presented()).picture), 0) << "hidden, its smoke is not drawn";
    OnEditedWorld([&](EditorGameModule& editor) {
        ASSERT_TRUE(editor.GetSession().GetEditor()->GetLayerTable()->SetVisible(layer, true));
    });
    EXPECT_FALSE(particles().empty());

    // Deleted, its emitter and its puffs go with it.
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects::Find(editor.GetSession().GetWorld())->GetList().Remove(hut);
        delete hut;
        hut = nullptr;
    });
    StepToNextPicture();
    EXPECT_TRUE(particles().empty());
}

TEST_F(EditorGameModuleTest, OpeningAPropertiesWindowGivesASessionWithoutRulesTheDefaultOnesOnce)
{
    Start(KUID::Null());
    NextPicture(0);
    std::vector<std::pair<KUID, int32_t>> defaults;
    for (const KUID& k : BehaviorList::DefaultRules(0))
        defaults.emplace_back(k, 0);
    ASSERT_FALSE(defaults.empty());
    const KUID own(400, 8412, 0);
    const struct
    {
        bool ownRule;
        std::vector<std::pair<KUID, int32_t>> after;
    } cases[] = {{false, defaults}, {true, {{own, 0}}}};
    for (const auto& c : cases) {
        OnWorld(*world, [&](GameSessionWorld& w) {
            EditorRouteSession& session = Editor(w)->GetSession();
            TestRules rules(session);
            if (c.ownRule)
                rules.With([&](BehaviorList& list) { ASSERT_NE(list.AddBehavior(own), nullptr); });
            WorldCoordinate at;
            ASSERT_TRUE(session.Run([&] {
                Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
                    if (auto* object = dynamic_cast<MapKindBase*>(item))
                        at = object->GetPosition();
                });
            }));
            for (int opening = 0; opening < 2; ++opening) {
                ASSERT_TRUE(session.Run([&] {
                    std::string error;
                    DlgProperties* dialog = session.OpenPropertiesNearest(at, error);
                    ASSERT_NE(dialog, nullptr) << error;
                    dialog->OnChildEvent("VW_R", 1);
                }));
                EXPECT_EQ(rules.Read(), c.after) << "own rule " << c.ownRule << ", opening " << opening;
            }
        });
    }
}

// A signal the route editor shows from its mesh objects has its lit lamp
// drawn in the editor's picture: placed where the camera looks, lit at
// danger, its red lamp's corona comes once the steps' corona pass (run from
// the editor's camera) has faded it in, and the picture shows its red glow
// over the signal put out; put out, the lamp is dark at once and the red is
// gone. (The fade's times are
// the lamps' own test's: a step here may be long enough to fade it in whole.)
TEST_F(EditorGameModuleTest, ASignalsLitLampIsDrawnInTheEditorsPictureAndGoesWhenPutOut)
{
    Start(KUID::Null());
    NextPicture(0);
    MOSignal* placed = nullptr;
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects* objects = Objects::Find(editor.GetSession().GetWorld());
        ASSERT_NE(objects, nullptr);
        SpecReference spec;
        uint8_t layer = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* signal = dynamic_cast<MOSignal*>(item); signal && !spec.Get()) {
                spec = signal->GetSpecReference();
                layer = signal->GetLayer();
            }
        });
        ASSERT_NE(spec.Get(), nullptr) << "the sample route has signals";
        // Beside the point looked at, clear of the compass drawn there.
        WorldCoordinate spot = editor.GetView().target;
        spot.TranslateXYZ(40.0f, -40.0f, 0.0f);
        spot.Normalise();
        placed = dynamic_cast<MOSignal*>(objects->CreateObject(spec, spot, 0.0f, 0.0f, layer));
        ASSERT_NE(placed, nullptr);
        placed->SetSignalState(0, "");
        placed->LightSignal(true);
    });
    ASSERT_NE(placed, nullptr);
    // Its shown lamps, the brightest one's brightness as the last pass left
    // it, and where that lamp falls on the picture.
    float at[2] = {0, 0};
    auto lamps = [&](size_t& shown, float& brightest) {
        shown = 0;
        brightest = 0.0f;
        OnEditedWorld([&](EditorGameModule& editor) {
            const drive::PlacedMeshObjects& meshes = *editor.GetWorldMeshObjects();
            const drive::DriveView& view = editor.GetView();
            for (size_t light = 0; light < placed->CountLights(); ++light) {
                drive::DriveCoronaView lamp;
                if (!meshes.Lamps().View(placed->GetLightCoronaId(light), meshes.World().renderOriginX,
                                         meshes.World().renderOriginY, lamp))
                    continue;
                ++shown;
                brightest = std::max(brightest, lamp.brightness);
                const float toward[3] = {
                    lamp.position[0] - (float(view.eye.cellX) * WorldCoordinate::kCellSize + view.eye.x),
                    lamp.position[1] - (float(view.eye.cellY) * WorldCoordinate::kCellSize + view.eye.y),
                    lamp.position[2] - view.eye.z};
                EXPECT_TRUE(drive::DriveScreenPointOfDirection(&view, kWidth, kHeight, toward, at[0], at[1]));
            }
        });
    };
    auto picture = [&] {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            presented = owner->Presented();
            Editor(w)->OnKey('H', true, 0);
        });
        return NextPicture(presented).picture;
    };
    // The lamp's red glow about where it falls, over the other picture: red
    // risen by more than 20, and more than green or blue rose.
    auto reds = [&](const drive::DrivePicture& p, const drive::DrivePicture& over) {
        size_t n = 0;
        if (p.rgb.size() != over.rgb.size())
            return n;
        for (int32_t y = std::max(0, int32_t(at[1]) - 8); y < std::min(kHeight, int32_t(at[1]) + 8); ++y)
            for (int32_t x = std::max(0, int32_t(at[0]) - 8); x < std::min(kWidth, int32_t(at[0]) + 8); ++x) {
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
                const int r = p.rgb[i] - over.rgb[i], g = p.rgb[i + 1] - over.rgb[i + 1],
                          b = p.rgb[i + 2] - over.rgb[i + 2];
                n += r > 20 && r > g && r > b ? 1 : 0;
            }
        return n;
    };
    size_t shown = 0;
    float brightness = 0.0f, last = -1.0f;
    drive::DrivePicture lit;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        lit = picture();
        lamps(shown, brightness);
        if (shown == 1 && last == brightness && brightness > 0.0f)
            break;
        last = brightness;
    }
    ASSERT_EQ(shown, 1u) << "danger: the red lamp alone";
    EXPECT_GT(brightness, 0.3f) << "seen from above, as its point faces";
    OnEditedWorld([&](EditorGameModule&) { placed->LightSignal(false); });
    picture();
    const drive::DrivePicture dark = picture();
    lamps(shown, brightness);
    EXPECT_EQ(shown, 0u) << "put out: dark at once";
    EXPECT_GE(reds(lit, dark), 4u) << "the lit lamp's glow in the picture";
    // Put out, nothing about it is a lamp's red (strong red, little green or blue).
    size_t darkReds = 0;
    for (int32_t y = std::max(0, int32_t(at[1]) - 8); y < std::min(kHeight, int32_t(at[1]) + 8); ++y)
        for (int32_t x = std::max(0, int32_t(at[0]) - 8); x < std::min(kWidth, int32_t(at[0]) + 8); ++x) {
            const uint8_t* c = &dark.rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            darkReds += c[0] > 100 && c[0] > 3 * c[1] && c[0] > 3 * c[2] ? 1 : 0;
        }
    EXPECT_EQ(darkReds, 0u) << "and none put out";
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects::Find(editor.GetSession().GetWorld())->GetList().Remove(placed);
        delete placed;
    });
}

// The edited world's junction levers show their overlays in the editor's
// picture: the arrow of a lever's set direction (its record's pure green)
// stands where its record puts it, over the lever; with the levers off the
// overlays' registry the picture shows none there.
TEST_F(EditorGameModuleTest, AJunctionLeversArrowIsDrawnOverItInTheEditorsPicture)
{
    Start(KUID::Null());
    NextPicture(0);
    // The green arrows of the last picture's records, in cell (0, 0)'s frame.
    auto greenArrows = [&] {
        std::vector<std::array<float, 3>> arrows;
        OnEditedWorld([&](EditorGameModule& editor) {
            W2WorldState& world = *editor.GetSession().GetWorld();
            JunctionOverlayManager* overlays = world.GetJunctionOverlays();
            ASSERT_NE(overlays, nullptr);
            const MapKindWorld* kinds = MapKindWorld::Find(&world);
            ASSERT_NE(kinds, nullptr);
            const float shift[2] = {float(kinds->renderOrigin.x) * WorldCoordinate::kCellSize,
                                    float(kinds->renderOrigin.y) * WorldCoordinate::kCellSize};
            const float* records = overlays->GetRecords(JunctionOverlayManager::kArrows);
            for (uint32_t i = 0; i < overlays->GetRecordCount(JunctionOverlayManager::kArrows); ++i) {
                const float* w = records + i * JunctionOverlayManager::RecordWords(JunctionOverlayManager::kArrows);
                if (w[0] == 0.0f && w[1] == 1.0f && w[2] == 0.0f)
                    arrows.push_back({w[4] + shift[0], w[5] + shift[1], w[6]});
            }
        });
        return arrows;
    };
    // The pure green pixels within 30 of where the point falls.
    auto greenNear = [&](const drive::DrivePicture& picture, const drive::DriveView& view,
                         const std::array<float, 3>& at) {
        const float eye[3] = {float(view.eye.cellX) * WorldCoordinate::kCellSize + view.eye.x,
                              float(view.eye.cellY) * WorldCoordinate::kCellSize + view.eye.y, view.eye.z};
        const float towards[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
        float px = 0.0f, py = 0.0f;
        if (!drive::DriveScreenPointOfDirection(&view, kWidth, kHeight, towards, px, py))
            return -1;
        return picturetest::PixelsNear(picture.rgb, picture.width, picture.height, px, py, 30.0f,
                                       picturetest::PureGreen);
    };
    // The first picture's levers stand outside it: the one east of the start.
    std::array<float, 3> lever{};
    OnEditedWorld([&](EditorGameModule& editor) {
        float nearest = 1e30f;
        Objects::Find(editor.GetSession().GetWorld())->GetList().ForEach([&](WorldListItem* item) {
            if (auto* junction = dynamic_cast<MOJunction*>(item)) {
                WorldCoordinate at = junction->GetPosition();
                at.Normalise();
                const float p[3] = {float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                                    float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
                const drive::DriveView& from = editor.GetView();
                const float tx = float(from.target.cellX) * WorldCoordinate::kCellSize + from.target.x;
                if (const float d = std::abs(p[0] - tx - 92.0f); d < nearest) {
                    nearest = d;
                    lever = {p[0], p[1], p[2]};
                }
            }
        });
        ASSERT_LT(nearest, 1e30f) << "the sample route has levers";
    });
    // The edit-world window's camera jump: over the lever from 60 m (its
    // icons fade out as the camera comes within 100 m).
    WorldCoordinate leverAt(0, 0, lever[0], lever[1], lever[2]);
    leverAt.Normalise();
    OnWorld(*world, [&](GameSessionWorld& w) { ASSERT_TRUE(Editor(w)->OpenEditWorld()); });
    OnEditedWorld([&](EditorGameModule& editor) {
        WorldEditWorldServices* services = editor.GetSession().GetEditWorldServices();
        ASSERT_NE(services, nullptr);
        services->CameraJumpTo(leverAt, EditorGameModule::kStartPitch, 0.0f, 60.0f);
        // The compass at the focus would stand over it.
        editor.GetSession().GetEditor()->ShowWorldMarkers(false);
    });
    int32_t presented = 0;
    drive::DriveView view;
    OnWorld(*world, [&](GameSessionWorld& w) {
        for (int i = 0; i < 5; ++i)
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
        presented = owner->Presented();
        Editor(w)->OnKey('T', true, 0);
    });
    const drive::DrivePicture shown = NextPicture(presented).picture;
    OnWorld(*world, [&](GameSessionWorld& w) { view = Editor(w)->GetView(); });
    const std::vector<std::array<float, 3>> arrows = greenArrows();
    ASSERT_FALSE(arrows.empty()) << "the sample route's levers show their set directions";
    int32_t best = -1;
    std::array<float, 3> drawn{};
    for (const std::array<float, 3>& at : arrows)
        if (const int32_t n = greenNear(shown, view, at); n > best) {
            best = n;
            drawn = at;
        }
    EXPECT_GT(best, 10) << "the picture shows an arrow where its record stands";
    EXPECT_LT(std::hypot(drawn[0] - lever[0], drawn[1] - lever[1]), 1.0f) << "the focused lever's";
    EXPECT_NEAR(drawn[2], lever[2] + 1.4f, 0.5f) << "over it";

    std::set<JunctionOverlayLever*> registered;
    OnEditedWorld([&](EditorGameModule& editor) {
        JunctionOverlayManager& overlays = *editor.GetSession().GetWorld()->GetJunctionOverlays();
        registered = overlays.Levers();
        overlays.Levers().clear();
    });
    OnWorld(*world, [&](GameSessionWorld& w) {
        presented = owner->Presented();
        Editor(w)->OnKey('T', true, 0);
    });
    const drive::DrivePicture without = NextPicture(presented).picture;
    OnWorld(*world, [&](GameSessionWorld& w) { EXPECT_TRUE(Editor(w)->GetView().eye.Equals(view.eye)); });
    OnEditedWorld([&](EditorGameModule& editor) {
        editor.GetSession().GetWorld()->GetJunctionOverlays()->Levers() = registered;
    });
    EXPECT_EQ(greenNear(without, view, drawn), 0) << "no levers, no arrows";
}

// A trackside trigger of the edited route stands in the overlays' trigger
// registry; the trackside tab shows its area along the track, green, a
// track mark's red, centred half a metre over it and as wide as its radius;
// another tab shows none, and an object that is no longer a trigger leaves
// the registry.
TEST_F(EditorGameModuleTest, TheTracksideTabShowsATriggersAreaAlongTheTrack)
{
    Start(KUID::Null());
    NextPicture(0);
    MOTrackside* object = nullptr;
    OnEditedWorld([&](EditorGameModule& editor) {
        Objects::Find(editor.GetSession().GetWorld())->GetList().ForEach([&](WorldListItem* item) {
            auto* trackside = dynamic_cast<MOTrackside*>(item);
            if (!object && trackside && !dynamic_cast<MOJunction*>(item) && trackside->GetTrackpos().GetStretch())
                object = trackside;
        });
        ASSERT_NE(object, nullptr) << "the sample route has trackside objects on its track";
        object->SetIsTrigger(true);
        object->SetTriggerRadii(20.0f, 0.0f);
        EXPECT_EQ(editor.GetSession().GetWorld()->GetJunctionOverlays()->Triggers().count(object), 1u);
    });
    ASSERT_NE(object, nullptr);
    // The trigger records the editor's view collects: centre, colour, half axes' lengths.
    struct Area
    {
        Zel::Vector3 centre;
        float colour[4];
        float first, second;
    };
    const auto areas = [&](int32_t key) {
        std::vector<Area> found;
        OnWorld(*world, [&](GameSessionWorld& w) { Editor(w)->OnKey(key, true, 0); });
        OnEditedWorld([&](EditorGameModule& editor) {
            JunctionOverlayManager& overlays = *editor.GetSession().GetWorld()->GetJunctionOverlays();
            JunctionOverlayManager::CollectView view;
            view.editor = true;
            overlays.Collect(view);
            const float* records = overlays.GetRecords(JunctionOverlayManager::kTriggers);
            const uint32_t words = JunctionOverlayManager::RecordWords(JunctionOverlayManager::kTriggers);
            for (uint32_t i = 0; i < overlays.GetRecordCount(JunctionOverlayManager::kTriggers); ++i) {
                const float* r = records + i * words;
                found.push_back({{r[0], r[1], r[2]},
                                 {r[12], r[13], r[14], r[15]},
                                 std::sqrt(r[4] * r[4] + r[5] * r[5] + r[6] * r[6]),
                                 std::sqrt(r[8] * r[8] + r[9] * r[9] + r[10] * r[10])});
            }
        });
        return found;
    };
    const auto ofObject = [&](const std::vector<Area>& found) -> std::optional<Area> {
        const float* at = object->GetRenderPosition();
        for (const Area& a : found)
            if (std::hypot(a.centre.x - at[0], a.centre.y - at[1]) < 0.01f && std::abs(a.centre.z - at[2] - 0.5f) < 0.01f)
                return a;
        return std::nullopt;
    };

    std::optional<Area> area = ofObject(areas('V'));
    ASSERT_TRUE(area.has_value()) << "the trackside tab shows the trigger's area over it";
    EXPECT_FLOAT_EQ(area->colour[0], 0.2f);
    EXPECT_FLOAT_EQ(area->colour[1], 1.0f);
    EXPECT_FLOAT_EQ(area->colour[2], 0.0f);
    EXPECT_FLOAT_EQ(area->colour[3], 0.4f);
    EXPECT_NEAR(area->second, 20.0f, 1e-3f) << "across the track, the radius";
    EXPECT_GE(area->first, 20.0f - 1e-3f) << "along the track, the radius and the slope";
    EXPECT_LT(area->first, 20.0f * 1.5f);

    // The editor's picture paints it: seen from 60 m, the area's green about its centre.
    WorldCoordinate centre;
    OnEditedWorld([&](EditorGameModule& editor) {
        centre = object->GetPosition();
        centre.z += 0.5f;
        centre.Normalise();
        editor.GetSession().GetEditor()->ShowWorldMarkers(false);
    });
    OnWorld(*world, [&](GameSessionWorld& w) { ASSERT_TRUE(Editor(w)->OpenEditWorld()); });
    OnEditedWorld([&](EditorGameModule& editor) {
        WorldEditWorldServices* services = editor.GetSession().GetEditWorldServices();
        ASSERT_NE(services, nullptr);
        services->CameraJumpTo(centre, EditorGameModule::kStartPitch, 0.0f, 60.0f);
    });
    const auto picture = [&](int32_t key, drive::DriveView& view) {
        int32_t presented = 0;
        OnWorld(*world, [&](GameSessionWorld& w) {
            w.GetModule()->Step(GameSessionWorld::kTickSeconds);
            presented = owner->Presented();
            Editor(w)->OnKey(key, true, 0);
        });
        const drive::DrivePicture shown = NextPicture(presented).picture;
        OnWorld(*world, [&](GameSessionWorld& w) { view = Editor(w)->GetView(); });
        return shown;
    };
    const auto areaGreen = [&](const drive::DrivePicture& shown, const drive::DriveView& view) {
        const WorldCoordinate::Vector towards = centre.Difference(view.eye);
        const float direction[3] = {towards.x, towards.y, towards.z};
        float px = 0.0f, py = 0.0f;
        if (!drive::DriveScreenPointOfDirection(&view, kWidth, kHeight, direction, px, py))
            return -1;
        return picturetest::PixelsNear(shown.rgb, shown.width, shown.height, px, py, 40.0f,
                                       [](uint8_t r, uint8_t g, uint8_t b) { return r >= 40 && r <= 62 && g >= 245 && b <= 10; });
    };
    drive::DriveView view;
    const drive::DrivePicture onTab = picture('V', view);
    EXPECT_GT(areaGreen(onTab, view), 100) << "the trackside tab's picture shows the area";
    const drive::DrivePicture offTab = picture('K', view);
    EXPECT_EQ(areaGreen(offTab, view), 0) << "the track tab's shows none";

    EXPECT_FALSE(ofObject(areas('K')).has_value()) << "the track tab shows no trigger areas";

    OnEditedWorld([&](EditorGameModule&) { object->SetFlagBit(MapKindBase::kBitTrackMark, true); });
    area = ofObject(areas('V'));
    ASSERT_TRUE(area.has_value());
    EXPECT_FLOAT_EQ(area->colour[0], 0.8f) << "a track mark's area is red";
    EXPECT_FLOAT_EQ(area->colour[1], 0.0f);

    OnEditedWorld([&](EditorGameModule& editor) {
        object->SetFlagBit(MapKindBase::kBitTrackMark, false);
        object->SetIsTrigger(false);
        EXPECT_EQ(editor.GetSession().GetWorld()->GetJunctionOverlays()->Triggers().count(object), 0u);
    });
    EXPECT_FALSE(ofObject(areas('V')).has_value()) << "no trigger, no area";
}

} // namespace editorgamemoduletests

