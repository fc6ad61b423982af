// Render plug-in libraries as the program's script start-up makes them.

#include "AppRenderPlugins.h"

#include "ORUPluginModule.h"
#include "PrecacheManager.h"
#include "RecordingServerInterface.h"
#include "RenderPluginTestSetUp.h"
#include "ScriptedFrameClock.h"
#include "SpecAssetDatabase.h"
#include "TestRenderWorld.h"
#include "TestSupport.h"
#include "context/HolvarScriptContext.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "pluginthread/ORURenderPluginThread.h"
#include "spec/MeshObjectAssetSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "table/MeshTableSpecMixin.h"
#include "library/GSOLibrary.h"
#include "library/GSOLibraryRenderPlugin.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamStaticBuffer.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "nodes/ClientScene.h"
#include "server/ServerInterfaceMain.h"
#include "state/W2WorldState.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "client/ClientDrawing.h"
#include "textures/TextureExtractor.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

TEST(AppRenderPlugins, APluginAssetsLibraryIsAPluginLibraryAndOthersStayPlain)
{
    vosktest::TempFolder folder("vosk-plugins");
    auto files = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
    // The script classes' start-up installs the plain maker first.
    const HolvarScriptLibrary::Maker before = HolvarScriptLibrary::GetMaker();
    GSOLibrary::InstallMaker();
    InstallRenderPluginLibraries();
    InstallRenderPluginLibraries();

    GSOLibraryRenderPluginSpec plugin(KUID(400, 910, 0), files.Get(),
                                      Config("kind \"oru-render-plugin\"\noru-library-name \"noplugin\"\n"));
    GSOLibrarySpec plain(KUID(400, 911, 0), files.Get(), Config("kind \"library\"\n"));
    std::unique_ptr<HolvarScriptLibrary> made(HolvarScriptLibrary::GetMaker()(nullptr, SpecReference(&plugin)));
    std::unique_ptr<HolvarScriptLibrary> other(HolvarScriptLibrary::GetMaker()(nullptr, SpecReference(&plain)));
    HolvarScriptLibrary::SetMaker(before);

    auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->HasPluginThread()) << "no plug-in of that name is installed";
    // Precaches ask the world's plug-in libraries; outside a world there are none.
    const MeshObjectSpecMixin::PluginMeshSource source = MeshObjectSpecMixin::GetPluginMeshSource();
    ASSERT_TRUE(source);
    EXPECT_FALSE(source(nullptr, SpecReference(&plain), KUID(400, 910, 0), 0));
    MeshObjectSpecMixin::SetPluginMeshSource(nullptr);
    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<GSOLibraryRenderPlugin*>(other.get()), nullptr);
    EXPECT_NE(dynamic_cast<GSOLibrary*>(other.get()), nullptr);
}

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

// Installed assets: a render plug-in library and a mesh whose table entry it draws.
class AppRenderPluginWorlds : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
            VOSK_WIRING_FIXTURES, {"renderplugin", "pluginmesh"}, [](SpecsManager& manager) {
                RegisterMeshObjectSpecFactories(manager);
                RegisterSpecFactories(manager);
            });
        ASSERT_TRUE(database.Ready());
    }
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
};

// A script of a bound world asks for the plug-in's library: the library's
// plug-in gets that world, its clock and the shadow quality of the user's
// settings, and loads the installed mesh asset's file for its table entry.
TEST_F(AppRenderPluginWorlds, ALibraryAScriptLoadsGetsItsWorldAndLoadsAnInstalledAssetsMesh)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    const int32_t shadows = KOBGetSettingInt("render", "shadow_quality", 0);
    KOBSetSettingInt("render", "shadow_quality", 3);
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kPluginAsset});
    const SpecReference pluginSpec = TestPluginAssets::Find(kPluginAsset);
    ASSERT_TRUE(pluginSpec);
    {
        HolvarScriptContext context;
        HolvarScriptContext other;
        GSOLibraryRenderPlugin::World bound(&world);
        bound.frames.worldTime = [] { return 12.5; };
        BindRenderPluginWorld(&context, bound);

        // As the context makes a script library (its script is not compiled here).
        std::unique_ptr<HolvarScriptLibrary> made(HolvarScriptLibrary::GetMaker()(&context, pluginSpec));
        auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(library->HasPluginThread());
        EXPECT_EQ(library->GetWorld(), &world);
        EXPECT_TRUE(world.HasTimeUpdater(library->GetTimeUpdater()));
        EXPECT_TRUE(library->GetPluginThread()->GetShadowQuality());
        const SpecReference mesh = TestPluginAssets::Find(kMeshAsset);
        auto* table = dynamic_cast<MeshTableSpecMixin*>(mesh.Get());
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetRenderPluginKUID(0), kPluginAsset);
        KUID holder;
        const CXString file = table->GetMeshFile(0, holder);
        EXPECT_EQ(holder, kMeshAsset);
        EXPECT_FALSE(library->LoadMeshResource(mesh, 0, holder, file));

        ORUPluginModule module;
        std::string refusal;
        ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
        auto take = reinterpret_cast<size_t (*)(char*, size_t)>(module.GetSymbol("ORUTestPluginTakeLog"));
        ASSERT_NE(take, nullptr);
        std::string calls;
        const std::string wanted = "LoadAssetMesh 400:991:0 trees tree\n";
        EXPECT_TRUE(Eventually([&] {
            std::vector<char> chunk(1 << 16);
            take(chunk.data(), chunk.size());
            calls += chunk.data();
            return calls.find(wanted) != std::string::npos && calls.find(" 12.5 ") != std::string::npos;
        })) << calls;
        ASSERT_TRUE(Eventually([&] { return table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady); }));
        EXPECT_TRUE(library->LoadMeshResource(mesh, 0, holder, file));
        const W2TimeUpdater* stepper = library->GetTimeUpdater();
        made.reset();
        EXPECT_FALSE(world.HasTimeUpdater(stepper));

        // (The test plug-in serves one thread at a time.)
        // An unbound context's library has no world; a lower shadow quality
        // reaches the libraries made after the change.
        KOBSetSettingInt("render", "shadow_quality", 2);
        std::unique_ptr<HolvarScriptLibrary> elsewhere(HolvarScriptLibrary::GetMaker()(&other, pluginSpec));
        KOBSetSettingInt("render", "shadow_quality", shadows);
        auto* unbound = dynamic_cast<GSOLibraryRenderPlugin*>(elsewhere.get());
        ASSERT_NE(unbound, nullptr);
        EXPECT_EQ(unbound->GetWorld(), nullptr);
        ASSERT_TRUE(unbound->HasPluginThread());
        EXPECT_FALSE(unbound->GetPluginThread()->GetShadowQuality());

        elsewhere.reset();
        UnbindRenderPluginWorld(&context);
    }
}

// A headless OpenGL render server with the installation's material programs.
struct DrawingServer
{
    DrawingServer()
    {
        ::unsetenv("DISPLAY");
        settings.Set("RenderWindowWidth", "64");
        settings.Set("RenderWindowHeight", "64");
        settings.Set("ShaderCacheDir", (folder.Path() + "/cache").c_str());
        E2::RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        up = server.Initialize(&settings, load) && server.WaitForLoad(60000) &&
             server.GetLoadState() == E2::RenderServerManager::kLoadReady;
    }
    ~DrawingServer()
    {
        if (up)
            server.Shutdown();
        Zel::EventThreadManager::DeleteExisting();
    }

    // The scene through an orthographic camera at the origin looking down
    // -z, kSpan metres across, into a 64 x 64 view of its own target:
    // 0xAARRGGBB texels, bottom row first.
    static constexpr int32_t kSize = 64;
    static constexpr float kSpan = 8.0f;
    std::vector<uint8_t> Draw(ClientScene& scene)
    {
        std::vector<uint8_t> result;
        E2::ServerInterfaceMain* iface = server.GetInterface();
        uint64_t camera = iface->RegisterClientObject(E2::KindCamera, Zel::String());
        iface->SetCameraClipPlanes(camera, 1, 100);
        iface->SetCameraProjection(camera, 1, kSpan, 1.0f);
        uint64_t view = iface->RegisterClientObject(E2::KindViewport, Zel::String());
        iface->InitView(view, 8, 0, kSize, kSize, camera);
        E2::RenderTextureBuffer* target = server.CreateTextureBuffer();
        iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(target), E2::RenderView::kUpdateOnDemand, kSize,
                                kSize);
        const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        iface->SetViewClearColour(view, clear);
        iface->SetViewScene(view, scene.GetServerHandle());
        iface->SetViewCamera(view, camera);
        iface->SetViewEnabled(view, 1);
        E2::ExtractViewTexels(*iface, view, std::chrono::seconds(20), result);
        iface->ReleaseViewResources(view);
        iface->ReleaseServerObject(&view);
        iface->ReleaseServerObject(&camera);
        target->Release();
        return result;
    }
    // The texel at metres (x, y) of the view.
    static uint32_t At(const std::vector<uint8_t>& level, float x, float y)
    {
        const auto column = int32_t(std::floor((x / kSpan + 0.5f) * kSize));
        const auto row = int32_t(std::floor((y / kSpan + 0.5f) * kSize));
        uint32_t texel = 0;
        std::memcpy(&texel, level.data() + size_t(row * kSize + column) * 4, 4);
        return texel;
    }

    vosktest::TempFolder folder{"vosk-plugin-frame"};
    Zel::ParamList settings;
    E2::RenderServerManagerOpenGLWin32 server;
    bool up = false;
};

// A world's render side binds the world's script context: the plug-in
// library its script makes gets that render world and the world's time, and
// the test plug-in's mesh instance becomes a node of the render side's scene
// that the render server draws into the world's frame (the plug-in's triangle
// over the clear colour, nothing beside it). Once the render side goes, a
// library made in the context has no world.
TEST_F(AppRenderPluginWorlds, APluginOfABoundWorldDrawsItsMeshIntoTheWorldsFrame)
{
    auto server = std::make_unique<DrawingServer>();
    DrawingServer& drawing = *server;
    ASSERT_TRUE(drawing.up);
    ScriptedFrameClock frames; // the program's frame clock: the renderer is up
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kPluginAsset});
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kPluginAsset, kMeshAsset, refusal)) << refusal;
    const auto take = plugin.take;
    const SpecReference& pluginSpec = plugin.pluginSpec;
    const SpecReference& mesh = plugin.mesh;
    MeshTableSpecMixin* const table = plugin.table;
    KUID& holder = plugin.holder;
    const CXString& file = plugin.file;
    auto frameScene = std::make_unique<ClientScene>();
    ClientScene& scene = *frameScene;
    {
        HolvarScriptContext context;
        // As the program's worlds, one without a scene of its own: its
        // render side gives the plug-ins the frame's scene.
        W2WorldState world(nullptr, nullptr, nullptr, CXString("Plug-in frame"));
        {
            AppRenderPluginWorld render(world, &scene, &context);
            // Its libraries go before it.
            std::unique_ptr<HolvarScriptLibrary> made;
            EXPECT_EQ(render.GetBoundContext(), &context);
            EXPECT_EQ(render.GetRenderScene(), &scene);
            // Steps that are no steps leave the time as it is.
            for (float step : {0.5f, -1.0f, std::nanf(""), 1.0f})
                render.Step(step);
            EXPECT_DOUBLE_EQ(render.GetWorldTime(), 1.5);

            made.reset(HolvarScriptLibrary::GetMaker()(&context, pluginSpec));
            auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
            ASSERT_NE(library, nullptr);
            ASSERT_TRUE(library->HasPluginThread());
            EXPECT_EQ(library->GetWorld(), &render);
            EXPECT_TRUE(render.HasTimeUpdater(library->GetTimeUpdater()));
            std::string calls;
            EXPECT_TRUE(Eventually([&] {
                std::vector<char> chunk(1 << 16);
                take(chunk.data(), chunk.size());
                calls += chunk.data();
                return calls.find("RenderORUGraphics") != std::string::npos;
            })) << calls;
            EXPECT_NE(calls.find(" 1.5 "), std::string::npos) << "the plug-in reads the world's time: " << calls;

            // The wind given to the render side reaches the plug-in with the
            // world's next steps, its direction normalised.
            auto wind = reinterpret_cast<int32_t (*)(float*)>(plugin.module.GetSymbol("ORUTestPluginWind"));
            ASSERT_NE(wind, nullptr);
            render.SetWind(0.0f, 3.0f, 4.0f, 0.75f);
            float given[4] = {};
            EXPECT_TRUE(Eventually([&] {
                render.Step(0.1f);
                return wind(given) == 1 && std::fabs(given[3] - 0.75f) < 1e-6f;
            }));
            EXPECT_NEAR(given[0], 0.0f, 1e-6f);
            EXPECT_NEAR(given[1], 0.6f, 1e-6f);
            EXPECT_NEAR(given[2], 0.8f, 1e-6f);

            // The mesh loads, then an instance goes into the world's scene.
            EXPECT_FALSE(library->LoadMeshResource(mesh, 0, holder, file));
            ASSERT_TRUE(Eventually([&] { return table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady); }));
            ASSERT_TRUE(library->LoadMeshResource(mesh, 0, holder, file));
            constexpr uint32_t kInstance = 7;
            ASSERT_TRUE(library->CreateMeshInstance(mesh, 0, kInstance, 0, 0, 0.0f, 0.0f, -5.0f, 0.0f, 0.0f));
            ASSERT_TRUE(Eventually([&] { return library->GetPluginThread()->FindInstanceGeometry(kInstance).Get() != nullptr; }));

            // Frames until the node's mesh is on the server: the triangle
            // (0,0), (1,0), (0,1) at z -5 over the blue clear colour.
            constexpr uint32_t kBlue = 0xFF0000FFu;
            std::vector<uint8_t> frame;
            EXPECT_TRUE(Eventually([&] {
                render.Step(0.1f);
                frame = drawing.Draw(scene);
                return frame.size() == size_t(DrawingServer::kSize * DrawingServer::kSize * 4) &&
                       DrawingServer::At(frame, 0.25f, 0.25f) != kBlue;
            })) << "the plug-in's triangle never reached the world's frame";
            ASSERT_FALSE(frame.empty());
            const struct
            {
                const char* where;
                float x, y;
                bool triangle;
            } places[] = {
                {"inside the triangle", 0.25f, 0.25f, true},
                {"inside, near its right corner", 0.75f, 0.1f, true},
                {"beyond its long side", 0.8f, 0.8f, false},
                {"left of it", -1.0f, 0.25f, false},
                {"below it", 0.25f, -1.0f, false},
            };
            for (const auto& place : places) {
                const uint32_t texel = DrawingServer::At(frame, place.x, place.y);
                EXPECT_EQ(texel != kBlue, place.triangle) << place.where << ": " << std::hex << texel;
            }
            library->DestroyMeshInstance(mesh, 0, kInstance);
            made.reset();
            EXPECT_TRUE(render.GetQueuedRenderableCount() == 0);
        }
        // Unbound: a library made now has no world.
        std::unique_ptr<HolvarScriptLibrary> made(HolvarScriptLibrary::GetMaker()(&context, pluginSpec));
        auto* unbound = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
        ASSERT_NE(unbound, nullptr);
        EXPECT_EQ(unbound->GetWorld(), nullptr);
        made.reset();
    }
    // The precache's world (made while the mesh loaded) goes while the
    // server is there to take its objects back.
    PrecacheManager::ResetForTests();
    // The instance went with its library: the next frames show the clear
    // colour alone (and take the releases of what the plug-in and the
    // precache's world made before the server goes).
    EXPECT_TRUE(Eventually([&] {
        const std::vector<uint8_t> frame = drawing.Draw(scene);
        return frame.size() == size_t(DrawingServer::kSize * DrawingServer::kSize * 4) &&
               DrawingServer::At(frame, 0.25f, 0.25f) == 0xFF0000FFu;
    })) << "the plug-in's triangle stayed in the scene";
    drawing.Draw(scene);
    frameScene.reset();
    server.reset();
}

// A context outlives its world's render side: its plug-in libraries leave
// the side's render world as it goes and start again in the next side made
// for the context, and in no other context's.
TEST_F(AppRenderPluginWorlds, ALibraryThatLeftARenderSideJoinsTheNextSideOfItsContext)
{
    ScriptedFrameClock frames;
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kPluginAsset});
    const SpecReference pluginSpec = TestPluginAssets::Find(kPluginAsset);
    ASSERT_TRUE(pluginSpec);
    ClientScene scene;
    HolvarScriptContext context, other;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("Plug-in sides"));
    W2WorldState otherWorld(nullptr, nullptr, nullptr, CXString("Other plug-in side"));
    std::unique_ptr<HolvarScriptLibrary> made, elsewhere;
    auto side = std::make_unique<AppRenderPluginWorld>(world, &scene, &context);
    auto otherSide = std::make_unique<AppRenderPluginWorld>(otherWorld, &scene, &other);
    made.reset(HolvarScriptLibrary::GetMaker()(&context, pluginSpec));
    elsewhere.reset(HolvarScriptLibrary::GetMaker()(&other, pluginSpec));
    auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
    auto* otherLibrary = dynamic_cast<GSOLibraryRenderPlugin*>(elsewhere.get());
    ASSERT_NE(library, nullptr);
    ASSERT_NE(otherLibrary, nullptr);
    ASSERT_TRUE(library->HasPluginThread());
    EXPECT_EQ(library->GetWorld(), side.get());
    EXPECT_FALSE(library->JoinWorld()) << "a library in its world has nothing to join";

    // Both sides go; their libraries leave them first.
    GSOLibraryRenderPlugin::LeaveWorld(&context, side.get());
    GSOLibraryRenderPlugin::LeaveWorld(&other, otherSide.get());
    side.reset();
    otherSide.reset();
    for (GSOLibraryRenderPlugin* left : {library, otherLibrary}) {
        EXPECT_TRUE(left->HasLeftWorld());
        EXPECT_FALSE(left->HasPluginThread());
        EXPECT_EQ(left->GetWorld(), nullptr);
    }
    EXPECT_FALSE(library->JoinWorld()) << "no side is bound to the context";
    EXPECT_TRUE(library->HasLeftWorld());

    // The next side of the context takes its library, and not the other's.
    side = std::make_unique<AppRenderPluginWorld>(world, &scene, &context);
    EXPECT_TRUE(library->HasPluginThread());
    EXPECT_FALSE(library->HasLeftWorld());
    EXPECT_EQ(library->GetWorld(), side.get());
    EXPECT_TRUE(side->HasTimeUpdater(library->GetTimeUpdater()));
    EXPECT_TRUE(side->HasPluginLibraries()) << "the side is told the plug-in started";
    EXPECT_FALSE(otherLibrary->HasPluginThread());
    EXPECT_TRUE(otherLibrary->HasLeftWorld());
    GSOLibraryRenderPlugin::LeaveWorld(&context, side.get());
    made.reset();
    elsewhere.reset();
    side.reset();
}

} // namespace
