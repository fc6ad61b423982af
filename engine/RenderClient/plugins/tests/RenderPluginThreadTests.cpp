#include "ORUInterface.h"
#include "ORUPluginModule.h"
#include "pluginthread/ORURenderPluginThread.h"

#include "EngineLogCapture.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "TestRenderWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Descriptor = ORURenderPluginThread::MeshDescriptor;

// True once the condition holds (checked between short waits), false after 20 s.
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

// The test plug-in's own record of its calls, opened beside the thread's copy.
class PluginLog
{
public:
    PluginLog()
    {
        std::string refusal;
        m_module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal);
        m_take = reinterpret_cast<size_t (*)(char*, size_t)>(m_module.GetSymbol("ORUTestPluginTakeLog"));
        m_frames = reinterpret_cast<int64_t (*)()>(m_module.GetSymbol("ORUTestPluginFrameCount"));
        m_reset = reinterpret_cast<void (*)()>(m_module.GetSymbol("ORUTestPluginReset"));
        if (m_reset)
            m_reset();
    }
    ~PluginLog()
    {
        if (m_reset)
            m_reset();
    }
    bool IsOpen() const { return m_take && m_frames && m_reset; }
    std::vector<std::string> Take()
    {
        // One call: the plug-in forgets what it hands out.
        std::vector<char> text(1 << 16);
        m_take(text.data(), text.size());
        std::vector<std::string> lines;
        std::string line;
        for (char c : std::string(text.data())) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
    // The calls so far that start with the prefix (kept for later Takes).
    size_t Count(const std::string& prefix)
    {
        for (const std::string& line : Take())
            m_seen.push_back(line);
        size_t n = 0;
        for (const std::string& line : m_seen)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> Seen()
    {
        Count("");
        return m_seen;
    }
    int64_t Frames() { return m_frames(); }

private:
    ORUPluginModule m_module;
    size_t (*m_take)(char*, size_t) = nullptr;
    int64_t (*m_frames)() = nullptr;
    void (*m_reset)() = nullptr;
    std::vector<std::string> m_seen;
};

class RenderPluginThreadTest : public testing::Test
{
protected:
    RenderPluginThreadTest()
    {
        server.SetAutoFinish(true);
        ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    }
    ~RenderPluginThreadTest() override { ORURenderPluginThread::SetPluginFolder(CXString()); }

    // A started thread for the named plug-in, or null.
    ORURenderPluginThread* Start(const char* name)
    {
        auto* thread = new ORURenderPluginThread(&world, CXString(name), cache);
        thread->SetFrameSources({[] { return 12.5; }, [] { return 2; }});
        if (thread->LoadPlugin())
            return thread;
        ORURenderPluginThread::Shutdown(thread);
        return nullptr;
    }
    // The mesh file's bytes.
    static ORUHandle File(const char* text) { return ORUAllocBuffer(text, std::strlen(text)); }
    bool Load(ORURenderPluginThread* thread, const Descriptor& mesh, const char* content)
    {
        ORUHandle file = File(content);
        const bool posted = thread->QueueLoadAssetMesh(mesh, CXString("meshes/trees"), file);
        ORURelease(file);
        return posted;
    }

    ScriptedFrameClock clock;
    RecordingServerInterface server;
    EngineLogCapture engineLog;
    TestRenderWorld world; // no command thread: the plug-in thread runs unfenced
    std::shared_ptr<ORUGraphicsResourceCache> cache = std::make_shared<ORUGraphicsResourceCache>();
    PluginLog plugin;
    const Descriptor tree{KUID(400, 807, 1), Zel::PString("tree.im")};
};

TEST_F(RenderPluginThreadTest, ThePluginLoadsAMeshIntoClientObjectsAndItsInstancesIntoTheScene)
{
    ASSERT_TRUE(plugin.IsOpen());
    ORURenderPluginThread* thread = Start("orutestplugin");
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->IsOffline());
    EXPECT_FALSE(thread->IsFenced());
    EXPECT_FALSE(thread->IsMeshReady(tree, false));

    ASSERT_TRUE(Load(thread, tree, "tree"));
    ASSERT_TRUE(Eventually([&] { return thread->IsMeshReady(tree, false); }));
    EXPECT_EQ(thread->GetMeshHandle(tree), 1);
    EXPECT_EQ(thread->GetMeshCount(), 1u);
    EXPECT_EQ(cache->GetVertexBufferCount(), 1u);
    EXPECT_EQ(cache->GetIndexBufferCount(), 1u);
    EXPECT_EQ(cache->GetMaterialCount(), 1u);
    // Offline, the vertex proxy keeps its block.
    ASSERT_EQ(server.Matching("LoadBufferData").size(), 2u);
    EXPECT_NE(server.Matching("LoadBufferData")[0].find("3 x 20 static=1 owned=0"), std::string::npos);

    ASSERT_TRUE(thread->QueueCreateMeshInstance(tree, 77, 0, 0, 1, 2, 3, 0.5f, 1.0f));
    ASSERT_TRUE(Eventually([&] { return thread->GetNodeCount(1) == 1; }));
    EXPECT_EQ(server.Matching("AddNodeToScene").size(), 1u);
    ASSERT_TRUE(thread->QueueDestroyMeshInstance(tree, 77));
    ASSERT_TRUE(Eventually([&] { return thread->GetNodeCount(1) == 0; }));
    EXPECT_EQ(server.Matching("RemoveNodeFromScene").size(), 1u);

    ASSERT_TRUE(Eventually([&] { return plugin.Frames() > 2; }));
    ORURenderPluginThread::Shutdown(thread);
    const std::vector<std::string> calls = plugin.Seen();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "ORUEntryPoint 7");
    EXPECT_EQ(calls[1], "ORURenderPluginInit 4");
    EXPECT_EQ(plugin.Count("LoadAssetMesh 400:807:1 meshes/trees tree"), 1u);
    EXPECT_EQ(plugin.Count("CreateMeshInstance 1 77 0 0 1 2 3"), 1u);
    EXPECT_EQ(plugin.Count("DestroyMeshInstance 1 77"), 1u);
    // Unfenced: every turn draws a frame of 0.01 s, with the world's time and detail.
    EXPECT_EQ(plugin.Count("RenderORUGraphics 0.01 12.5 2"), 1u);
    EXPECT_EQ(plugin.Count("Finish"), 1u);
    EXPECT_EQ(engineLog.Count("test plug-in loaded"), 1u);
}

// A caller that draws one frame waits for what it asked: once Settle is
// back, the load and the instance posted before it are in the scene.
TEST_F(RenderPluginThreadTest, SettleReturnsOnceTheCommandsPostedBeforeHaveMadeTheirNodes)
{
    ORURenderPluginThread* thread = Start("orutestplugin");
    ASSERT_NE(thread, nullptr);
    for (uint32_t instance : {5u, 6u}) {
        if (instance == 5u) {
            ASSERT_TRUE(Load(thread, tree, "triangle 30"));
        }
        ASSERT_TRUE(thread->QueueCreateMeshInstance(tree, instance, 0, 0, 1, 2, 3, 0.0f, 1.0f));
        // Bounded only against a thread that does not turn.
        ASSERT_TRUE(thread->Settle(std::chrono::seconds(30)));
        EXPECT_EQ(thread->GetMeshHandle(tree), 1);
        EXPECT_EQ(thread->GetNodeCount(1), instance - 4u) << "instance " << instance;
        EXPECT_EQ(server.Matching("AddNodeToScene").size(), instance - 4u) << "instance " << instance;
    }
    EXPECT_EQ(plugin.Count("LoadAssetMesh 400:807:1 meshes/trees triangle 30"), 1u);
    // Never on the plug-in's own thread: it would wait for itself.
    std::promise<bool> own;
    ASSERT_TRUE(thread->Post([&] { own.set_value(thread->Settle(std::chrono::seconds(30))); }));
    EXPECT_FALSE(own.get_future().get());
    ORURenderPluginThread::Shutdown(thread);
}

TEST_F(RenderPluginThreadTest, ARefusedMeshIsReadyAsFailedAndIsNotAskedForAgain)
{
    ORURenderPluginThread* thread = Start("orutestplugin");
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(Load(thread, tree, "refuse"));
    ASSERT_TRUE(Eventually([&] { return thread->IsMeshReady(tree, false); }));
    EXPECT_EQ(thread->GetMeshHandle(tree), -1);
    ASSERT_TRUE(Load(thread, tree, "refuse"));
    // An unload of a failed mesh leaves it failed.
    ASSERT_TRUE(thread->QueueUnloadAssetMesh(tree));
    const Descriptor other{KUID(400, 808, 1), Zel::PString("bush.im")};
    ASSERT_TRUE(Load(thread, other, "tree"));
    ASSERT_TRUE(Eventually([&] { return thread->IsMeshReady(other, false); }));
    EXPECT_TRUE(thread->IsMeshReady(tree, true));
    ORURenderPluginThread::Shutdown(thread);
    EXPECT_EQ(plugin.Count("LoadAssetMesh 400:807:1"), 1u);
    EXPECT_EQ(plugin.Count("UnloadAssetMesh"), 0u);
}

TEST_F(RenderPluginThreadTest, AStreamWithAnUnknownCommandIsCutAndItsMeshNeverBecomesReady)
{
    ORURenderPluginThread* thread = Start("orutestplugin");
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(Load(thread, tree, "unknown"));
    ASSERT_TRUE(Eventually([&] {
        return engineLog.Count("ORUGraphicsRenderer::Render> Unknown Graphics command or command failure! (current=263, last=257)") == 1;
    }));
    // The end marker after the unknown command was discarded: the load stays open.
    EXPECT_EQ(thread->GetCurrentLoad(), 1);
    EXPECT_FALSE(thread->IsMeshReady(tree, true));
    EXPECT_EQ(cache->GetVertexBufferCount(), 1u);
    ORURenderPluginThread::Shutdown(thread);
}

TEST_F(RenderPluginThreadTest, AMeshLoadedTwiceIsAskedForOnceAndUnloadedAfterTheSecondUnload)
{
    ORURenderPluginThread* thread = Start("orutestplugin");
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(Load(thread, tree, "tree"));
    ASSERT_TRUE(Load(thread, tree, "tree"));
    ASSERT_TRUE(Eventually([&] { return thread->IsMeshReady(tree, false); }));
    ASSERT_TRUE(thread->QueueUnloadAssetMesh(tree));
    ASSERT_TRUE(thread->QueueCallLibraryFunction("Marker", {"one"}));
    ASSERT_TRUE(Eventually([&] { return plugin.Count("Marker one") == 1; }));
    EXPECT_EQ(plugin.Count("UnloadAssetMesh"), 0u);
    EXPECT_TRUE(thread->IsMeshReady(tree, false));

    ASSERT_TRUE(thread->QueueUnloadAssetMesh(tree));
    ASSERT_TRUE(Eventually([&] { return plugin.Count("UnloadAssetMesh 1") == 1; }));
    // Its mesh and objects go through the plug-in's deletion stream.
    ASSERT_TRUE(Eventually([&] { return thread->GetMeshCount() == 0 && cache->GetVertexBufferCount() == 0; }));
    EXPECT_FALSE(thread->IsMeshReady(tree, false));
    EXPECT_TRUE(thread->GetLoadRecord(1).empty());
    // Library calls pass their strings; an empty one is a string of null text.
    ASSERT_TRUE(thread->QueueCallLibraryFunction("SetSeason", {"winter", ""}));
    ASSERT_TRUE(Eventually([&] { return plugin.Count("SetSeason winter (null)") == 1; }));
    ORURenderPluginThread::Shutdown(thread);
    EXPECT_EQ(plugin.Count("LoadAssetMesh"), 1u);
}

TEST_F(RenderPluginThreadTest, PrecacheGeometryComesBackAtOnceFromTheWorldThreadOnly)
{
    ORURenderPluginThread* thread = Start("orutestplugin");
    ASSERT_NE(thread, nullptr);
    ORUHandle file = File("tree");
    CXAutoReference<ClientLOD> elsewhere;
    std::thread other([&] { elsewhere = thread->SynchronouslyGetMeshGeometryForPrecache(KUID(1, 2, 0), CXString("m"), 3, file); });
    other.join();
    EXPECT_FALSE(elsewhere);

    // The bound only stops a wait on a thread that does not turn; a loaded
    // machine must not reach it.
    thread->SetPrecacheLimit(std::chrono::seconds(30));
    CXAutoReference<ClientLOD> lod = thread->SynchronouslyGetMeshGeometryForPrecache(KUID(1, 2, 0), CXString("m"), 3, file);
    ORURelease(file);
    ASSERT_TRUE(lod);
    EXPECT_EQ(lod->GetChunkCount(), 1u);
    // The precache mesh is let go again.
    const Descriptor precache{KUID(1, 2, 0), Zel::PString("3")};
    EXPECT_EQ(thread->GetMeshHandle(precache), -1);
    ORURenderPluginThread::Shutdown(thread);
    EXPECT_EQ(plugin.Count("LoadAssetMesh 1:2:0 m tree"), 1u);
    EXPECT_EQ(plugin.Count("UnloadAssetMesh"), 1u);
}

// A fenced world whose frames the server reaches: the plug-in's streams run
// in its fenced updates, and a mesh becomes ready once its buffers have loaded.
TEST_F(RenderPluginThreadTest, AFencedThreadRunsTheStreamsInItsFencedUpdates)
{
    server.SetAutoFences(true);
    server.SetAutoFinish(false);
    HolvarRenderCommandThread worldThread(CXString("World"));
    TestRenderWorld fencedWorld(&worldThread);
    auto* thread = new ORURenderPluginThread(&fencedWorld, CXString("orutestplugin"), cache);
    ASSERT_TRUE(thread->LoadPlugin());
    EXPECT_TRUE(thread->IsFenced());
    ASSERT_TRUE(Load(thread, tree, "tree"));
    ASSERT_TRUE(Eventually([&] { return thread->GetMeshCount() == 1; }));
    // Online, vertices go to the server as a block it frees itself, and the
    // mesh waits for its buffers.
    EXPECT_FALSE(thread->IsMeshReady(tree, false));
    const std::vector<std::string> loads = server.Matching("LoadBufferData");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NE(loads[0].find("3 x 20 static=1 owned=1"), std::string::npos) << loads[0];
    server.FinishAllLoads();
    ASSERT_TRUE(Eventually([&] { return thread->IsMeshReady(tree, false); }));
    ASSERT_TRUE(Eventually([&] { return plugin.Frames() > 0; }));
    ORURenderPluginThread::Shutdown(thread);
}

// A fenced world whose frame the server never acknowledges: no fenced
// update runs, yet precache geometry still comes back from one command.
TEST_F(RenderPluginThreadTest, PrecacheDoesNotWaitForAFenceThatIsNotReached)
{
    clock.acknowledged = -1;
    HolvarRenderCommandThread worldThread(CXString("World"));
    TestRenderWorld fencedWorld(&worldThread);
    auto* thread = new ORURenderPluginThread(&fencedWorld, CXString("orutestplugin"), cache);
    ASSERT_TRUE(thread->LoadPlugin());
    EXPECT_TRUE(thread->IsFenced());
    EXPECT_FALSE(thread->IsOffline());

    // A plain load waits for the fenced update, which never comes.
    ASSERT_TRUE(Load(thread, tree, "tree"));
    ASSERT_TRUE(thread->QueueCallLibraryFunction("Marker", {"after-load"}));
    ASSERT_TRUE(Eventually([&] { return plugin.Count("Marker after-load") == 1; }));
    EXPECT_EQ(thread->GetMeshCount(), 0u);
    EXPECT_FALSE(thread->IsMeshReady(tree, false));

    ORUHandle file = File("tree");
    thread->SetPrecacheLimit(std::chrono::seconds(30));
    CXAutoReference<ClientLOD> lod = thread->SynchronouslyGetMeshGeometryForPrecache(KUID(1, 2, 0), CXString("m"), 0, file);
    ORURelease(file);
    // Built although no fenced update ever ran.
    ASSERT_TRUE(lod);
    EXPECT_EQ(lod->GetChunkCount(), 1u);
    EXPECT_EQ(plugin.Frames(), 0);
    ORURenderPluginThread::Shutdown(thread);
}

TEST_F(RenderPluginThreadTest, PluginsThatCannotStartAreNotStarted)
{
    struct Case
    {
        const char* name;
        bool logged; // a refused name is logged; a plug-in that does not start is not
    };
    const Case cases[] = {
        {"orunoentry", false},
        {"orurefusing", false},
        {"absent", false},
        {"../test-plugins/orutestplugin", true},
        {"", true},
    };
    for (const Case& c : cases) {
        engineLog.Take();
        EXPECT_EQ(Start(c.name), nullptr) << c.name;
        EXPECT_EQ(engineLog.Count("ORURenderPluginThread::LoadPlugin> Refused plug-in library name"), c.logged ? 1u : 0u)
            << c.name;
    }
    ORUPluginModule::SetAllowList({"trees"});
    EXPECT_EQ(Start("orutestplugin"), nullptr);
    ORUPluginModule::SetAllowList({});
}

} // namespace
