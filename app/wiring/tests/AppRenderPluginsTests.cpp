// Render plug-in libraries as the program's script start-up makes them.

#include "AppRenderPlugins.h"

#include "ORUPluginModule.h"
#include "PrecacheManager.h"
#include "RecordingServerInterface.h"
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

#include <gtest/gtest.h>

#include <chrono>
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

constexpr KUID kPluginAsset{400, 920, 0};
constexpr KUID kMeshAsset{400, 921, 0};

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

protected:
    static SpecReference Find(const KUID& kuid)
    {
        SpecReference spec;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        return spec;
    }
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
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    MeshTableSpecMixin::SetRenderPluginAllowList({kPluginAsset});
    const int32_t shadows = KOBGetSettingInt("render", "shadow_quality", 0);
    KOBSetSettingInt("render", "shadow_quality", 3);
    const HolvarScriptLibrary::Maker before = HolvarScriptLibrary::GetMaker();
    GSOLibrary::InstallMaker();
    InstallRenderPluginLibraries();
    const SpecReference pluginSpec = Find(kPluginAsset);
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
        const SpecReference mesh = Find(kMeshAsset);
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
        const std::string wanted = "LoadAssetMesh 400:921:0 trees tree\n";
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
    HolvarScriptLibrary::SetMaker(before);
    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    MeshObjectSpecMixin::SetPluginMeshSource(nullptr);
    MeshTableSpecMixin::SetRenderPluginAllowList({});
    ORURenderPluginThread::SetPluginFolder(CXString());
}

} // namespace
