// A world's render plug-ins in the drive's picture: the drive's world gets a
// render side over a scene that the drive's frame joins, so the in-tree test
// plug-in's mesh, placed in the world, is drawn in the drive's frame where
// it stands.

#include "AppMapObjects.h"
#include "AppRenderPlugins.h"

#include "DriveRenderer.h"
#include "DriveRun.h"
#include "DriveSession.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectFiles.h"
#include "ORUPluginModule.h"
#include "Objects.h"
#include "RenderPluginTestSetUp.h"
#include "SampleContentDatabase.h"
#include "ScriptedFrameClock.h"
#include "TestSupport.h"
#include "context/HolvarScriptContext.h"
#include "kinds/SpecKinds.h"
#include "library/GSOLibrary.h"
#include "library/GSOLibraryRenderPlugin.h"
#include "manager/KOBSpecLookup.h"
#include "nodes/ClientScene.h"
#include "objects/MapKindSpecFactories.h"
#include "pluginthread/ORURenderPluginThread.h"
#include "precache/PrecacheManager.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectAssetSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/TrackMeshSpecs.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "table/MeshTableSpecMixin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace apprenderpluginsdrive {

constexpr KUID kPluginAsset{400, 990, 0};
constexpr KUID kMeshAsset{400, 991, 0};

bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Pixel
{
    int x, y;
};

// The pixels whose colour differs by more than `by` in any channel.
std::vector<Pixel> Differing(const drive::DrivePicture& a, const drive::DrivePicture& b, int by)
{
    std::vector<Pixel> out;
    if (a.rgb.size() != b.rgb.size())
        return out;
    for (size_t at = 0; at + 2 < a.rgb.size(); at += 3) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])));
        if (most > by)
            out.push_back({int(at / 3) % a.width, int(at / 3) / a.width});
    }
    return out;
}

class AppRenderPluginDrive : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The route's objects go into the world's own list, as the program makes it.
        // Once for the program: a later suite's check would put these back over
        // the services installed since, which wrap them (the drive's own).
        static const bool installed = [] {
            static AppMapObjectMemberServices members(W2WorldMemberServices::Get());
            static MapObjectFiles files;
            W2WorldMemberServices::Install(&members);
            W2ObjectFiles::Install(&files);
            return true;
        }();
        (void)installed;
        s_ready = vosktest::SampleContentInstalled([](SpecsManager& m) {
            RegisterVehicleSpecFactories(m);
            RegisterMapObjectSpecFactories(m);
            RegisterMeshObjectSpecFactories(m);
            RegisterTrackMeshSpecFactories(m);
            RegisterMapKindSpecFactories(m);
            RegisterSpecFactories(m);
        });
        // The plug-in and its mesh beside the sample content, once for the
        // program: the database keeps them for its later rounds, where a
        // second install of the same asset is refused.
        static const bool plugin = [] {
            vosktest::TempFolder scratch("vosk-plugin-drive");
            bool installed = true;
            for (const char* folder : {"renderplugin", "pluginmesh"}) {
                const std::string copy = scratch.Path() + "/" + folder;
                std::filesystem::copy(std::string(VOSK_WIRING_FIXTURES) + "/" + folder, copy,
                                      std::filesystem::copy_options::recursive |
                                          std::filesystem::copy_options::overwrite_existing);
                installed = installed && !vosktest::InstallFixtureFolder(copy).IsNull();
            }
            return installed;
        }();
        s_ready = s_ready && plugin;
        KOBInvalidateSpecResolution();
        SignalScriptSystemReady(true);
    }
    static void TearDownTestSuite() { PrecacheManager::Shutdown(); }

    // Where a point of the world is in the drive's picture seen from the
    // view (column, row from the top), as the drive's camera projects it.
    static Pixel Project(const drive::DriveView& view, const WorldCoordinate& point)
    {
        using V = std::array<float, 3>;
        auto metres = [](const WorldCoordinate& c) {
            return V{float(c.cellX) * WorldCoordinate::kCellSize + c.x,
                     float(c.cellY) * WorldCoordinate::kCellSize + c.y, c.z};
        };
        auto sub = [](V a, V b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        auto dot = [](V a, V b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        auto cross = [](V a, V b) {
            return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        };
        auto unit = [&](V a) {
            const float n = std::sqrt(dot(a, a));
            return V{a[0] / n, a[1] / n, a[2] / n};
        };
        const V eye = metres(view.eye);
        const V forward = unit(sub(metres(view.target), eye));
        const V right = unit(cross(forward, V{0, 0, 1}));
        const V up = cross(right, forward);
        const V d = sub(metres(point), eye);
        const float depth = dot(d, forward);
        const float half = std::tan(drive::kDriveVerticalFov / 2.0f);
        const float ndcX = dot(d, right) / depth / (half * float(kWidth) / float(kHeight));
        const float ndcY = dot(d, up) / depth / half;
        return {int((ndcX + 1.0f) * 0.5f * float(kWidth)), int((1.0f - ndcY) * 0.5f * float(kHeight))};
    }

    static constexpr int32_t kWidth = 320, kHeight = 240;
    static inline bool s_ready = false;
};

// A frame that joins a caller's scene with nothing in it is the drive's own
// picture; once the test plug-in's mesh instance stands in the world below
// the camera, the next frames show its triangle there and nowhere else, and
// after the instance goes the picture is the drive's own again.
TEST_F(AppRenderPluginDrive, APluginMeshInTheDrivesWorldIsDrawnInTheDrivesFrameWhereItStands)
{
    ASSERT_TRUE(s_ready);
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest{}, error)) << error;
    drive::DriveRenderer renderer;
    ASSERT_TRUE(renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    ASSERT_FALSE(session.Scenery().empty());

    // Looking down steeply at open ground 20 m east of the route's first
    // placed object, from 15 m up.
    WorldCoordinate spot = session.Scenery().front().position;
    spot.x += 20.0f;
    spot.Normalise();
    drive::DriveView view;
    view.target = spot;
    view.eye = spot;
    view.eye.y -= 4.0f;
    view.eye.z += 15.0f;
    view.eye.Normalise();
    view.nearest = 1.0f;

    ScriptedFrameClock frames; // the program's frame clock: the renderer is up
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kPluginAsset});
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kPluginAsset, kMeshAsset, refusal)) << refusal;
    const SpecReference& pluginSpec = plugin.pluginSpec;
    const SpecReference& mesh = plugin.mesh;
    MeshTableSpecMixin* const table = plugin.table;
    KUID& holder = plugin.holder;
    const CXString& file = plugin.file;

    auto scene = std::make_unique<ClientScene>();
    ASSERT_NE(scene->GetServerHandle(), 0u);
    HolvarScriptContext context;
    std::unique_ptr<AppRenderPluginWorld> render;
    std::unique_ptr<HolvarScriptLibrary> made;
    GSOLibraryRenderPlugin* library = nullptr;
    // The drive's world's render side and its plug-in library, made on the
    // world's thread.
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        render = std::make_unique<AppRenderPluginWorld>(world, scene.get(), &context);
        made.reset(HolvarScriptLibrary::GetMaker()(&context, pluginSpec));
        library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
    }));
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->HasPluginThread());
    EXPECT_EQ(library->GetWorld(), render.get());
    auto step = [&] { return session.WithWorld([&](W2WorldState&, WorldList*) { render->Step(1.0f / 30.0f); }); };
    auto draw = [&](uint64_t into) {
        drive::DriveView with = view;
        with.scene = into;
        drive::DrivePicture picture;
        std::string why;
        EXPECT_TRUE(renderer.Draw(session, picture, why, &with)) << why;
        return picture;
    };

    const drive::DrivePicture own = draw(0);
    ASSERT_EQ(own.rgb.size(), size_t(kWidth * kHeight * 3));
    {
        SCOPED_TRACE("joining an empty scene");
        const std::vector<Pixel> moved = Differing(draw(scene->GetServerHandle()), own, 3);
        EXPECT_LE(moved.size(), size_t(kWidth * kHeight / 500)) << "the scene's own picture moved";
    }

    // The instance: the triangle (0, 0), (1, 0), (0, 1) of the plug-in's
    // mesh, laid flat 3 m above the spot (clear of the ground about it).
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        EXPECT_FALSE(library->LoadMeshResource(mesh, 0, holder, file));
    }));
    ASSERT_TRUE(Eventually([&] { return table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady); }));
    constexpr uint32_t kInstance = 11;
    const float height = spot.z + 3.0f;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        EXPECT_TRUE(library->LoadMeshResource(mesh, 0, holder, file));
        EXPECT_TRUE(library->CreateMeshInstance(mesh, 0, kInstance, spot.cellX, spot.cellY, spot.x, spot.y, height,
                                                0.0f, 0.0f));
    }));
    WorldCoordinate inside = spot;
    inside.x += 0.3f;
    inside.y += 0.3f;
    inside.z = height;
    const Pixel centre = Project(view, inside);
    ASSERT_TRUE(centre.x > 0 && centre.x < kWidth && centre.y > 0 && centre.y < kHeight);
    std::vector<Pixel> shown;
    drive::DrivePicture withTriangle;
    EXPECT_TRUE(Eventually([&] {
        if (!step())
            return false;
        withTriangle = draw(scene->GetServerHandle());
        shown = Differing(withTriangle, own, 12);
        return std::any_of(shown.begin(), shown.end(),
                           [&](const Pixel& p) { return p.x == centre.x && p.y == centre.y; });
    })) << "the plug-in's triangle never reached the drive's frame at " << centre.x << ", " << centre.y << " ("
        << shown.size() << " pixels changed)";
    // Only around the triangle: every changed pixel within its corners'
    // box, a little beyond.
    WorldCoordinate corners[3] = {spot, spot, spot};
    corners[1].x += 1.0f;
    corners[2].y += 1.0f;
    int left = kWidth, right = 0, top = kHeight, bottom = 0;
    for (WorldCoordinate& c : corners) {
        c.z = height;
        const Pixel p = Project(view, c);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The triangle covers half its box; beside it only its shadow on the
    // ground (the view casts the sun's shadows) changes the picture, darker.
    const auto within = std::count_if(shown.begin(), shown.end(), [&](const Pixel& p) {
        return p.x >= left - 1 && p.x <= right + 1 && p.y >= top - 1 && p.y <= bottom + 1;
    });
    EXPECT_GT(within, (right - left) * (bottom - top) / 3) << "box " << left << ".." << right << " x " << top << ".."
                                                            << bottom;
    const auto outside = std::count_if(shown.begin(), shown.end(), [&](const Pixel& p) {
        const size_t at = size_t(p.y * kWidth + p.x) * 3;
        const bool darker = withTriangle.rgb[at] <= own.rgb[at] && withTriangle.rgb[at + 1] <= own.rgb[at + 1] &&
                            withTriangle.rgb[at + 2] <= own.rgb[at + 2];
        return !darker && (p.x < left - 2 || p.x > right + 2 || p.y < top - 2 || p.y > bottom + 2);
    });
    EXPECT_EQ(outside, 0) << "box " << left << ".." << right << " x " << top << ".." << bottom;

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        library->DestroyMeshInstance(mesh, 0, kInstance);
        made.reset();
        render.reset();
    }));
    PrecacheManager::ResetForTests();
    EXPECT_TRUE(Eventually([&] {
        return Differing(draw(scene->GetServerHandle()), own, 3).size() <= size_t(kWidth * kHeight / 500);
    })) << "the triangle stayed in the drive's frame";
    scene.reset();
    draw(0);
}

// The program's drive: the render side the drive makes (the maker the
// program installs) leaves the drive's picture exactly its own while no
// plug-in library is made in its world; a plug-in library made in the
// side's context then draws its mesh into the drive's frame, stepped with
// the drive's steps.
TEST_F(AppRenderPluginDrive, TheProgramsDriveDrawsItsWorldsPluginMeshesAndIsItsOwnPictureWithoutAny)
{
    ASSERT_TRUE(s_ready);
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest{}, error)) << error;
    drive::DriveRenderer renderer;
    ASSERT_TRUE(renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;

    drive::SetDriveRenderSideMaker(nullptr);
    EXPECT_EQ(drive::MakeDriveRenderSide(session), nullptr) << "a side without a maker";
    InstallDriveRenderPlugins();
    // The program takes its own plug-in only; this test's is the test plug-in.
    ORUPluginModule::SetAllowList({});
    std::unique_ptr<drive::DriveRenderSide> side = drive::MakeDriveRenderSide(session);
    auto* plugins = dynamic_cast<AppDriveRenderPlugins*>(side.get());
    ASSERT_NE(plugins, nullptr);
    ASSERT_NE(plugins->World(), nullptr);
    // The headless drive's world has no script context: the side binds its own.
    ASSERT_NE(plugins->Context(), nullptr);
    EXPECT_EQ(plugins->World()->GetBoundContext(), plugins->Context());
    EXPECT_EQ(side->DrawnScene(), 0u);

    auto draw = [&](drive::DriveRenderSide* with) {
        drive::DrivePicture picture;
        std::string why;
        EXPECT_TRUE(drive::DrawDrive(renderer, session, with, picture, why)) << why;
        return picture;
    };
    // A first step runs the lamps' corona pass, as every later one does: the
    // pictures compared below show the lamps as the pass leaves them.
    drive::StepDrive(session, nullptr, 0.0f);
    const drive::DrivePicture own = draw(nullptr);
    ASSERT_EQ(own.rgb.size(), size_t(kWidth * kHeight * 3));
    {
        drive::DrivePicture plain;
        ASSERT_TRUE(renderer.Draw(session, plain, error)) << error;
        EXPECT_TRUE(plain.rgb == own.rgb) << "a frame without a side is not the drive's own";
    }
    for (int i = 0; i < 3; ++i)
        drive::StepDrive(session, side.get(), 0.0f); // the train stays: the picture must not move
    EXPECT_TRUE(draw(side.get()).rgb == own.rgb) << "a side without plug-in libraries changed the picture";
    EXPECT_DOUBLE_EQ(plugins->World()->GetWorldTime(), 0.0);
    drive::StepDrive(session, side.get(), 0.5f);
    EXPECT_DOUBLE_EQ(plugins->World()->GetWorldTime(), 0.5) << "the side steps with the drive";

    ScriptedFrameClock frames;
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kPluginAsset});
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kPluginAsset, kMeshAsset, refusal)) << refusal;
    const SpecReference& pluginSpec = plugin.pluginSpec;
    const SpecReference& mesh = plugin.mesh;
    MeshTableSpecMixin* const table = plugin.table;
    KUID& holder = plugin.holder;
    const CXString& file = plugin.file;

    // The library a world's script asks for, made in the side's context.
    std::unique_ptr<HolvarScriptLibrary> made;
    GSOLibraryRenderPlugin* library = nullptr;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        made.reset(HolvarScriptLibrary::GetMaker()(plugins->Context(), pluginSpec));
        library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
    }));
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetWorld(), plugins->World());
    EXPECT_NE(side->DrawnScene(), 0u) << "the frame does not join the side's scene";

    // The triangle (0, 0), (1, 0), (0, 1), laid flat 20 m before the drive's
    // own camera, along its line of sight.
    const drive::DriveView view = drive::DriveOwnView();
    WorldCoordinate at = view.eye;
    {
        const float dy = float(view.target.cellY - view.eye.cellY) * WorldCoordinate::kCellSize + view.target.y -
                         view.eye.y;
        const float dz = view.target.z - view.eye.z;
        const float length = std::sqrt(dy * dy + dz * dz);
        ASSERT_GT(length, 1.0f);
        ASSERT_NEAR(view.target.x + float(view.target.cellX) * WorldCoordinate::kCellSize,
                    view.eye.x + float(view.eye.cellX) * WorldCoordinate::kCellSize, 1e-3f);
        at.y += 20.0f * dy / length;
        at.z += 20.0f * dz / length;
        at.Normalise();
    }
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        EXPECT_FALSE(library->LoadMeshResource(mesh, 0, holder, file));
    }));
    ASSERT_TRUE(Eventually([&] { return table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady); }));
    constexpr uint32_t kInstance = 12;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        EXPECT_TRUE(library->LoadMeshResource(mesh, 0, holder, file));
        EXPECT_TRUE(library->CreateMeshInstance(mesh, 0, kInstance, at.cellX, at.cellY, at.x, at.y, at.z, 0.0f,
                                                0.0f));
    }));
    WorldCoordinate inside = at;
    inside.x += 0.3f;
    inside.y += 0.3f;
    inside.Normalise();
    const Pixel centre = Project(view, inside);
    ASSERT_TRUE(centre.x > 0 && centre.x < kWidth && centre.y > 0 && centre.y < kHeight);
    std::vector<Pixel> shown;
    EXPECT_TRUE(Eventually([&] {
        drive::StepDrive(session, side.get(), 0.0f);
        shown = Differing(draw(side.get()), own, 12);
        return std::any_of(shown.begin(), shown.end(),
                           [&](const Pixel& p) { return p.x == centre.x && p.y == centre.y; });
    })) << "the plug-in's triangle never reached the drive's frame at " << centre.x << ", " << centre.y << " ("
        << shown.size() << " pixels changed)";
    // Little else moved: the triangle's few pixels and its shadow.
    EXPECT_LT(shown.size(), size_t(kWidth * kHeight / 20));
    {
        // A caller's view (the game window's camera) joins the same scene.
        drive::DrivePicture seen;
        ASSERT_TRUE(drive::DrawDrive(renderer, session, side.get(), seen, error, &view)) << error;
        const std::vector<Pixel> viewed = Differing(seen, own, 12);
        EXPECT_TRUE(std::any_of(viewed.begin(), viewed.end(),
                                [&](const Pixel& p) { return p.x == centre.x && p.y == centre.y; }))
            << "the triangle is not drawn from a caller's view";
    }

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        library->DestroyMeshInstance(mesh, 0, kInstance);
        made.reset();
    }));
    side.reset();
    drive::SetDriveRenderSideMaker(nullptr);
    PrecacheManager::ResetForTests();
    draw(nullptr);
}

// The program's drive over the sample route, where the installation's
// sample render plug-in cannot be loaded (no library in the plug-in folder):
// the route's plug-in object makes no plug-in library that started, so the
// single frame a headless drive draws is the drive's own picture, byte for
// byte. (The program's own run, AppRendererChoice, shows the plug-in's
// triangle: the script class every library needs is compiled there.)
TEST_F(AppRenderPluginDrive, WithoutItsPluginLibraryTheSampleRoutesPluginObjectLeavesTheDrivesFrameItsOwn)
{
    ASSERT_TRUE(s_ready);
    vosktest::TempFolder empty("vosk-no-plugins");
    const RenderPluginTestInstall install(CXString(empty.Path().c_str()), {});
    InstallDriveRenderPlugins(); // before the route's specs are made: its allow-lists
    EXPECT_TRUE(MeshTableSpecMixin::IsRenderPluginAllowed(kSampleRenderPluginAsset));
    EXPECT_FALSE(MeshTableSpecMixin::IsRenderPluginAllowed(kPluginAsset));
    EXPECT_TRUE(ORUPluginModule::IsAllowed(kSampleRenderPluginLibrary));
    EXPECT_FALSE(ORUPluginModule::IsAllowed("orutestplugin")) << "the program loads its own plug-in only";

    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest{}, error)) << error;
    const std::vector<drive::DriveSceneryView> placed = session.Scenery();
    const auto object = std::find_if(placed.begin(), placed.end(), [](const drive::DriveSceneryView& v) {
        return v.kuid == KUID(-1, 990081, 127);
    });
    ASSERT_NE(object, placed.end()) << "the sample route has no plug-in object";
    EXPECT_TRUE(object->worldMeshes);
    drive::DriveRenderer renderer;
    ASSERT_TRUE(renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    std::unique_ptr<drive::DriveRenderSide> side = drive::MakeDriveRenderSide(session);
    ASSERT_NE(side, nullptr);
    drive::StepDrive(session, side.get(), drive::kDriveStepSeconds);
    // One frame, as the headless drive draws it; then the drive's own.
    drive::DrivePicture drawn, own;
    ASSERT_TRUE(drive::DrawDrive(renderer, session, side.get(), drawn, error)) << error;
    ASSERT_TRUE(renderer.Draw(session, own, error)) << error;
    ASSERT_EQ(own.rgb.size(), size_t(kWidth * kHeight * 3));
    EXPECT_EQ(side->DrawnScene(), 0u) << "a plug-in that cannot load joined the frame";
    EXPECT_TRUE(drawn.rgb == own.rgb) << "without its plug-in the frame is not the drive's own";
    side.reset();

    drive::SetDriveRenderSideMaker(nullptr);
    PrecacheManager::ResetForTests();
    ORUPluginModule::SetAllowList({});
}

} // namespace apprenderpluginsdrive
