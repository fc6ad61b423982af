/*
 * Tests the path of a plug-in-drawn mesh from its mesh-table entry to the plug-in and back to the
 * entry's ready flag. The first tests drive the mesh entries against a recording host and loader,
 * where nothing happens by itself; the later ones run the real plug-in thread with the test
 * plug-in and read that plug-in's own log. Since that thread works on its own time, its results
 * are polled for rather than read at once. The world finder, plug-in folder, library maker and
 * allow list are process-wide, so a test that sets one puts it back before its locals go.
 */
#include "library/GSOLibraryRenderPlugin.h"
#include "library/GSOLibraryRenderPluginMeshes.h"
#include "library/RenderPluginMeshRenderer.h"

#include "MeshObject.h"
#include "spec/MeshObjectAssetSpec.h"

#include "ORUPluginModule.h"
#include "pluginthread/ORURenderPluginThread.h"

#include "LogContextCapture.h"
#include "RecordingServerInterface.h"
#include "ScriptNativeCall.h"
#include "ScriptedFrameClock.h"
#include "TestRenderWorld.h"

#include "context/HolvarScriptContext.h"
#include "kinds/SpecKinds.h"
#include "values/GSArray.h"
#include "values/GSString.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamStaticBuffer.h"
#include "table/MeshTableSpecMixin.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Descriptor = ORURenderPluginHost::MeshDescriptor;

// Serves every file as the same bytes ("tree": the test plug-in's triangle).
class MeshFiles : public HolvarAssetAccessor
{
public:
    std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t) override
    {
        // This one path does not open, which gives the loader test its failing file. The null
        // check comes first because a std::string must not be built from a null pointer.
        if (std::string(path.Text() ? path.Text() : "") == "missing.im")
            return nullptr;
        auto stream = std::make_unique<CXStreamStaticBuffer>();
        stream->AttachString(CXString("tree"));
        return stream;
    }
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }
};

TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// A spec with a two-mesh table, as the map objects that use plug-in meshes have.
class MeshSpec : public HolvarBaseSpec, public MeshTableSpecMixin
{
public:
    // The base spec is built first, so its config exists when the body parses the table from it.
    // Entry a (oak) becomes index 0 and b (ash) index 1, and the KUID equals the fixture's asset,
    // so descriptors made from either match.
    explicit MeshSpec(HolvarAssetAccessor* files)
        : HolvarBaseSpec(KUID(500, 1, 0), files,
                         Config("kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\na\n{\n  mesh \"trees/oak.im\"\n}\nb\n{\n  mesh "
                                "\"trees/ash.im\"\n}\n}\n")),
          MeshTableSpecMixin(this)
    {
        ParseMeshTable(GetConfig().GetSoup(TagContainer::MakeTagName("mesh-table")));
    }
    // Reads the flag a loader sets on the entry once nobody needs to wait for the mesh. An index
    // past the table gives false, as GetEntry's null is tested first.
    bool Marked(uint32_t index) { return GetEntry(index) && GetEntry(index)->HasFlag(MeshTableEntry::kPluginReady); }
};

// The plug-in thread as its owners see it, recording what they post.
class RecordingPlugin : public ORURenderPluginHost
{
public:
    bool IsOffline() const override { return false; }
    // Answers from a set the tests fill by hand: queueing a load does not make a mesh ready here.
    bool IsMeshReady(const MeshDescriptor& mesh, bool) override
    {
        std::lock_guard<std::mutex> hold(lock);
        return ready.count(mesh) != 0;
    }
    // Add takes the lock itself, so the methods that call it must not hold it already; a
    // std::mutex cannot be locked twice by one thread.
    void MarkMeshFailed(const MeshDescriptor& mesh) override { Add("failed " + Name(mesh)); }
    bool QueueLoadAssetMesh(const MeshDescriptor& mesh, const CXString& folder, ORUHandle buffer) override
    {
        // The buffer's length stands in the record in place of its bytes, which keeps the lines
        // comparable as text.
        Add("load " + Name(mesh) + " " + folder.Text() + " " + std::to_string(ORUBufferGetByteLength(buffer)));
        return true;
    }
    bool QueueUnloadAssetMesh(const MeshDescriptor& mesh) override
    {
        Add("unload " + Name(mesh));
        return true;
    }
    bool QueueCreateMeshInstance(const MeshDescriptor& mesh, uint32_t instance, int16_t, int16_t, float, float, float,
                                 float, float) override
    {
        // Cells, position, angle and value are left out of the record, so these tests compare
        // which instance is made, not where.
        Add("create " + Name(mesh) + " " + std::to_string(instance));
        return true;
    }
    bool QueueSetMeshInstancePosition(const MeshDescriptor&, uint32_t, int16_t, int16_t, float, float, float, float,
                                      float) override
    {
        return true;
    }
    bool QueueDestroyMeshInstance(const MeshDescriptor& mesh, uint32_t instance) override
    {
        Add("destroy " + Name(mesh) + " " + std::to_string(instance));
        return true;
    }
    // Counted instead of recorded: the wind goes out with each update of the mesh entries and
    // would otherwise fill the lists the tests compare.
    bool QueueSetWindData(float, float, float, float) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++winds;
        return true;
    }
    bool QueueCallLibraryFunction(const std::string&, const std::vector<std::string>&) override { return true; }

    // Hands over the calls since the last Take and leaves the list empty, so a test compares just
    // what its latest steps caused.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    static std::string Name(const MeshDescriptor& mesh) { return mesh.name.TextOrEmpty(); }

    std::mutex lock;
    std::vector<std::string> calls;
    std::set<MeshDescriptor> ready;
    int winds = 0;
};

// The loader as the mesh entries see it.
class RecordingLoader : public GSMeshLoader
{
public:
    // Notes the request and does nothing else: no file is read and no entry gets marked. The first
    // word tells a load left to the loader (tracked) from one wanted at once (now).
    void LoadAssetMesh(SpecWeakReference, uint32_t meshIndex, KUID, CXString path, bool tracked) override
    {
        calls.push_back(std::string(tracked ? "tracked " : "now ") + path.Text() + " " + std::to_string(meshIndex));
    }
    std::vector<std::string> calls;
};

// Shared ground of the tests: a file source, the recording host and loader, and the asset and path
// of the first entry of MeshSpec. The specs are given the bare pointer of files; they are locals
// of a test body and so go before the fixture's reference does.
struct MeshesFixture : testing::Test
{
    // Each test meets the test plug-in as new: handles from 1, its first
    // frame logged, no log left by an earlier test.
    void SetUp() override
    {
        // The reset function is looked up by name in the test plug-in itself. Expected log lines
        // such as \"CreateMeshInstance 1 5\" hold the mesh handle 1, so they depend on the count
        // starting afresh here.
        ORUPluginModule module;
        std::string refusal;
        ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal)) << refusal;
        auto reset = reinterpret_cast<void (*)()>(module.GetSymbol("ORUTestPluginReset"));
        // A fatal failure in SetUp ends it and skips the test body, so a null function is not
        // called and no test runs on the state of an earlier one.
        ASSERT_NE(reset, nullptr);
        reset();
    }
    CXAutoReference<MeshFiles> files = CXAutoReference<MeshFiles>::Adopt(new MeshFiles);
    RecordingPlugin plugin;
    RecordingLoader loader;
    const KUID asset{500, 1, 0};
    const CXString oak{"trees/oak.im"};
};

// Follows one mesh from its first instance to its unloading while its spec lives on, so that the
// idle time alone decides. The clock is moved by hand for the two minutes, and the seconds passed
// to Update run the separate timer between checks.
TEST_F(MeshesFixture, AnIdleMeshIsUnloadedOnceItsSpecsAreGoneOrAfterTwoMinutes)
{
    // Installed before the mesh entries are made, so that the times they note come from the clock
    // this test moves.
    CXTestClock clock;
    clock.Install();
    auto spec = std::make_unique<MeshSpec>(files.Get());
    GSOLibraryRenderPluginMeshes meshes(&plugin, &loader);
    {
        // The strong reference ends with this block; the spec itself stays alive in its
        // unique_ptr, which is what keeps the mesh from being unloaded at the first check.
        SpecReference use(spec.get());
        // A new mesh for an instance loads at once and answers true.
        EXPECT_TRUE(meshes.CreateMeshInstance(use, 0, asset, oak, 42, 0, 0, 1, 2, 3, 0, 1));
    }
    // The instance forces an immediate load, hence \"now\" and not \"tracked\". The host hears of
    // the create alone, since the recording loader passes nothing on to it.
    EXPECT_EQ(loader.calls, (std::vector<std::string>{"now trees/oak.im 0"}));
    EXPECT_EQ(plugin.Take(), (std::vector<std::string>{"create trees/oak.im 42"}));

    meshes.DestroyMeshInstance(asset, oak, 42);
    meshes.DestroyMeshInstance(asset, oak, 42); // not held any more: nothing
    EXPECT_EQ(plugin.Take(), (std::vector<std::string>{"destroy trees/oak.im 42"}));
    // Losing its last instance arms the cleanup; the entry itself is still there until an update
    // checks it.
    EXPECT_TRUE(meshes.IsCleanupArmed());

    // The next step checks: the spec still exists, so it checks again every 5 s.
    meshes.Update(0.1f, 1, 0, 0, 0.5f);
    EXPECT_EQ(meshes.GetEntryCount(), 1u);
    EXPECT_FLOAT_EQ(meshes.GetCleanupTimer(), 5.0f);
    // Four steps of 1 s bring the timer from 5 to 1, and the next step of 1.1 s takes it past zero
    // and causes the second check.
    for (int i = 0; i < 4; ++i)
        meshes.Update(1.0f, 1, 0, 0, 0.5f);
    meshes.Update(1.1f, 1, 0, 0, 0.5f); // the re-check: still within two minutes
    EXPECT_EQ(meshes.GetEntryCount(), 1u);
    EXPECT_TRUE(plugin.Take().empty());

    // One millisecond more than two minutes (120000 ms). Moving the clock alone unloads nothing:
    // an update still has to run the timer out.
    clock.AdvanceMillis(120001);
    // Five steps of 1.1 s make 5.5 s, more than the 5 s between checks, so one check falls within
    // the loop.
    for (int i = 0; i < 5; ++i)
        meshes.Update(1.1f, 1, 0, 0, 0.5f);
    EXPECT_EQ(meshes.GetEntryCount(), 0u);
    EXPECT_EQ(plugin.Take(), (std::vector<std::string>{"unload trees/oak.im"}));
    // One wind command for each Update: 1 + 4 + 1 + 5 = 11, whether or not a check was due.
    EXPECT_EQ(plugin.winds, 11);
}

// The counterpart of the idle test: the clock is installed but not moved, so the unloading at the
// end can come only from the spec having gone.
TEST_F(MeshesFixture, AMeshWhoseSpecsAreGoneIsUnloadedAtTheNextStep)
{
    CXTestClock clock;
    clock.Install();
    auto spec = std::make_unique<MeshSpec>(files.Get());
    GSOLibraryRenderPluginMeshes meshes(&plugin, &loader);
    {
        SpecReference use(spec.get());
        EXPECT_TRUE(meshes.CreateMeshInstance(use, 0, asset, oak, 7, 0, 0, 0, 0, 0, 0, 1));
        // A second instance of a mesh the plug-in has ready marks the spec's entry loaded.
        plugin.ready.insert(Descriptor{asset, Zel::PString("trees/oak.im")});
        EXPECT_TRUE(meshes.CreateMeshInstance(use, 0, asset, oak, 8, 0, 0, 0, 0, 0, 0, 1));
        EXPECT_TRUE(spec->Marked(0));
    }
    // With instance 8 left, the mesh is in use and the update must keep it, whatever the state of
    // its specs.
    meshes.DestroyMeshInstance(asset, oak, 7);
    meshes.Update(0.1f, 1, 0, 0, 0.5f);
    EXPECT_EQ(meshes.GetEntryCount(), 1u); // instance 8 still uses it
    meshes.DestroyMeshInstance(asset, oak, 8);
    // The reference of the block above has ended, so nothing holds the spec when it is deleted;
    // the mesh entries are left with a reference that no longer leads to one.
    spec.reset();
    // Throws away the creates and destroys recorded so far, so that the last comparison sees the
    // unload and nothing more.
    plugin.Take();
    meshes.Update(0.1f, 1, 0, 0, 0.5f);
    EXPECT_EQ(meshes.GetEntryCount(), 0u);
    EXPECT_EQ(plugin.Take(), (std::vector<std::string>{"unload trees/oak.im"}));
}

// A load without an instance (the last argument 0) is a preload. It answers whether the entry is
// ready and leaves the work to the loader instead of forcing it.
TEST_F(MeshesFixture, APreloadOfANewMeshAnswersFalseAndIsLeftToTheLoader)
{
    auto spec = std::make_unique<MeshSpec>(files.Get());
    GSOLibraryRenderPluginMeshes meshes(&plugin, &loader);
    SpecReference use(spec.get());
    EXPECT_FALSE(meshes.LoadMeshResource(use, 1, asset, CXString("trees/ash.im"), false, 0));
    EXPECT_FALSE(meshes.LoadMeshResource(use, 1, asset, CXString("trees/ash.im"), false, 0));
    // Two asks, one request: the entry made by the first ask is found by the second, which must
    // not load the file again.
    EXPECT_EQ(loader.calls, (std::vector<std::string>{"tracked trees/ash.im 1"}));
    // Without a spec there is no entry to mark or read from, so the answer is false.
    EXPECT_FALSE(meshes.LoadMeshResource(SpecReference(), 1, asset, CXString("trees/ash.im"), false, 0));
    // Once the loader has marked the entry, a later ask answers true.
    spec->MarkRenderPluginMeshReady(1);
    EXPECT_TRUE(meshes.LoadMeshResource(use, 1, asset, CXString("trees/ash.im"), false, 0));
}

// Polls a condition that another thread brings about, about once a millisecond and for at most 20
// seconds. The condition is tried before the deadline is looked at, so one that already holds
// passes without a wait. It may run many times, so a condition that reads a log has to add up what
// it reads.
bool Eventually(const std::function<bool()>& done)
{
    // A steady clock, so that a change of the system's time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The same preload with the real loader and plug-in thread, up to the mark on the entry. The
// failing cases follow, where the entry still has to be marked so that an object waiting for its
// meshes can go on.
TEST_F(MeshesFixture, TheLoaderReadsTheFileForThePluginAndMarksTheEntryWhenTheMeshIsReady)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    // Set before LoadPlugin, which looks for the named plug-in there.
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    // Held by a plain pointer and ended by Shutdown below, not by a delete.
    auto* thread = new ORURenderPluginThread(&world, CXString("orutestplugin"), nullptr);
    ASSERT_TRUE(thread->LoadPlugin());
    auto spec = std::make_unique<MeshSpec>(files.Get());
    {
        // The loader and the mesh entries keep the thread's pointer, so this block ends them
        // before Shutdown takes the thread away. The finder has no spec for any KUID, which is the
        // case the load for KUID 9:9 relies on; the other loads are given their spec directly.
        GSOLibraryRenderPluginLoader realLoader(thread, [](const KUID&) { return SpecReference(); });
        GSOLibraryRenderPluginMeshes meshes(thread, &realLoader);
        SpecReference use(spec.get());
        // False although the load is now under way: the mark comes later, from another thread, and
        // is waited for on the next line.
        EXPECT_FALSE(meshes.LoadMeshResource(use, 0, asset, oak, false, 0));
        ASSERT_TRUE(Eventually([&] { return spec->Marked(0); }));
        EXPECT_EQ(realLoader.GetPendingCount(), 0u);
        EXPECT_TRUE(thread->IsMeshReady(Descriptor{asset, Zel::PString("trees/oak.im")}, false));

        // A file that does not open, or an asset without a spec, is marked
        // loaded and failed: nobody waits for it.
        realLoader.LoadAssetMesh(SpecWeakReference(use), 1, asset, CXString("missing.im"), false);
        EXPECT_TRUE(spec->Marked(1));
        EXPECT_TRUE(thread->IsMeshReady(Descriptor{asset, Zel::PString("missing.im")}, false));
        realLoader.LoadAssetMesh(SpecWeakReference(use), 1, KUID(9, 9, 0), CXString("x.im"), false);
        // Entry 1 is already marked by the load before, so this case is checked through the
        // plug-in thread's own answer for the descriptor.
        EXPECT_TRUE(thread->IsMeshReady(Descriptor{KUID(9, 9, 0), Zel::PString("x.im")}, false));
    }
    ORURenderPluginThread::Shutdown(thread);
    ORURenderPluginThread::SetPluginFolder(CXString());
}

// Plays the maker that was there before the plug-in's. Its null tells the test that a spec was
// passed on, as a plug-in spec gives a library instead.
HolvarScriptLibrary* PlainLibrary(HolvarScriptContext*, const SpecReference&)
{
    return nullptr;
}

// Takes a library through its life: made from its spec by the installed maker, drawing an
// instance, moving it, passing on calls from code and from a script, and ending with its thread.
// What reached the plug-in is read from the plug-in's own log at the end.
TEST_F(MeshesFixture, ARenderPluginLibraryStartsItsPluginFromTheSpecAndDrawsItsInstances)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    // The finder holds a reference to the local world, so it is taken out again before this test
    // returns.
    GSOLibraryRenderPlugin::SetWorldFinder([&](HolvarScriptContext*) -> W2RenderWorld* { return &world; });
    GSOLibraryRenderPluginSpec pluginSpec(KUID(400, 900, 0), files.Get(),
                                          Config("kind \"oru-render-plugin\"\noru-library-name \"orutestplugin\"\n"));
    // A library name with a path in it: the library built from this spec below gets no plug-in
    // thread.
    GSOLibraryRenderPluginSpec badSpec(KUID(400, 901, 0), files.Get(),
                                       Config("kind \"oru-render-plugin\"\noru-library-name \"../orutestplugin\"\n"));

    // The maker gives plug-in specs this class and leaves the rest to the earlier maker.
    const HolvarScriptLibrary::Maker before = HolvarScriptLibrary::SetMaker(&PlainLibrary);
    GSOLibraryRenderPlugin::InstallMaker();
    // A second install must leave the chain as it was: the mesh spec two lines on still has to
    // reach PlainLibrary and come back as null.
    GSOLibraryRenderPlugin::InstallMaker();
    auto mesh = std::make_unique<MeshSpec>(files.Get());
    EXPECT_EQ(HolvarScriptLibrary::GetMaker()(nullptr, SpecReference(mesh.get())), nullptr);
    std::unique_ptr<HolvarScriptLibrary> made(HolvarScriptLibrary::GetMaker()(nullptr, SpecReference(&pluginSpec)));
    // Only a view into what made owns; it ends, with the thread it gives out, when made is reset
    // below.
    auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
    ASSERT_NE(library, nullptr);
    HolvarScriptLibrary::SetMaker(before);
    ASSERT_TRUE(library->HasPluginThread());
    // Asked for its own KUID, the library gives the cache of its plug-in thread, the same object
    // and not a copy of it.
    EXPECT_EQ(library->GetResourceCache(KUID(400, 900, 0)).get(), &library->GetPluginThread()->GetCache());

    {
        SpecReference use(mesh.get());
        EXPECT_TRUE(library->CreateMeshInstance(use, 0, 5, 0, 0, 1, 2, 3, 0, 1));
        EXPECT_FALSE(library->CreateMeshInstance(use, 9, 6, 0, 0, 1, 2, 3, 0, 1)); // no such entry
        library->GetPluginThread()->SetPrecacheLimit(std::chrono::seconds(30));
        // Entry 1 has no instance, so this shows that a mesh's definition can be had without
        // drawing it. The single chunk is the test plug-in's triangle.
        CXAutoReference<ClientLOD> lod = library->GetMeshDefinitionForPrecache(use, 1);
        ASSERT_TRUE(lod);
        EXPECT_EQ(lod->GetChunkCount(), 1u);
        EXPECT_FALSE(library->GetMeshDefinitionForPrecache(SpecReference(), 1));
    }
    ORURenderPluginThread* thread = library->GetPluginThread();
    // The 1 is the handle of the first mesh the plug-in loaded, here the oak; its one node is
    // instance 5. The refused instance 6 must not add a second.
    ASSERT_TRUE(Eventually([&] { return thread->GetNodeCount(1) == 1; }));
    // No world coordinate is set, so the placement keeps cells 0 and takes the position as it
    // stands: the plug-in is to hear \"0 0 7 8 9\".
    RenderPluginPlacementSource moved;
    moved.position = {7, 8, 9};
    moved.variation = 1.0f;
    library->SetMeshInstancePosition(SpecReference(mesh.get()), 0, 5, PlaceRenderPluginMesh(moved));
    // Two are waited for because the instance's creation can already have sent one; the last is
    // then compared with the new place.
    ASSERT_TRUE(Eventually([&] { return server.Count("SetNodePosition") >= 2; }));
    EXPECT_NE(server.Matching("SetNodePosition").back().find("(7, 8, 9)"), std::string::npos);
    EXPECT_TRUE(library->LibraryCall("SetSeason", {"winter"}));
    library->UpdateWorldStep(0.1f, 0, 2, 0, 0.7f);

    // From a script: the name, then the array's strings (null ones left out).
    {
        using namespace GSRuntime;
        HolvarScriptContext context;
        // The array holds \"summer\", null and \"dry\". The null is dropped and not sent as an
        // empty argument, so the plug-in logs \"SetWeather summer dry\".
        auto* array = new GSArray(&context, true);
        array->SetReference(0, (new GSString(&context, "summer"))->GetInstance(), false, nullptr);
        array->SetReference(1, 0, false, nullptr);
        array->SetReference(2, (new GSString(&context, "dry"))->GetInstance(), false, nullptr);
        const uint64_t name = (new GSString(&context, "SetWeather"))->GetInstance();
        const uint64_t list = array->GetInstance();
        // The native function is a lambda without captures, as it has to turn into a plain
        // function pointer. Statics are what it can still reach, and both are set anew before the
        // call.
        static GSOLibraryRenderPlugin* probed;
        static bool handled;
        probed = library;
        handled = false;
        GSCNativeFunction native("Probe", "$string@Probe::Call(string,string[])",
                                 [](GSContext*, GSStack* stack) { handled = probed->HandleLibraryCall(stack); });
        const vosktest::NativeCallOutcome outcome = vosktest::RunNative(&native, GSOwnerOf(name), {name, list});
        EXPECT_TRUE(outcome.called);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(outcome.pushed);
        // The test still holds its own references to the name and the array after the call and
        // gives them back here, before the context ends with this block.
        GSReleaseReference(name);
        GSReleaseReference(list);
    }
    ORUPluginModule module;
    std::string refusal;
    ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
    // The plug-in offers its log through this exported function, which copies text into the
    // caller's buffer.
    auto take = reinterpret_cast<size_t (*)(char*, size_t)>(module.GetSymbol("ORUTestPluginTakeLog"));
    ASSERT_NE(take, nullptr);
    std::string calls;
    ASSERT_TRUE(Eventually([&] {
        // The buffer starts as zeros, so a read that finds nothing new adds an empty string. The
        // pieces are joined in calls because the lines can arrive over several reads.
        std::vector<char> text(1 << 16);
        take(text.data(), text.size());
        calls += text.data();
        // SetWeather was the last call made, and the thread works its queue in order; once its
        // line is there, the lines checked below must be there too.
        return calls.find("SetWeather summer dry\n") != std::string::npos;
    })) << calls;
    EXPECT_NE(calls.find("SetSeason winter\n"), std::string::npos) << calls;
    // Mesh handle 1, instance 5, cells 0 and 0, then the position. In the load line below, trees
    // is the file's folder and tree the bytes that MeshFiles serves.
    EXPECT_NE(calls.find("CreateMeshInstance 1 5 0 0 1 2 3\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("LoadAssetMesh 500:1:0 trees tree\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("SetMeshInstancePosition 1 5 0 0 7 8 9\n"), std::string::npos) << calls;
    library->DestroyMeshInstance(SpecReference(mesh.get()), 0, 5);
    ASSERT_TRUE(Eventually([&] { return thread->GetNodeCount(1) == 0; }));

    // Without a plug-in thread the library still has to stand being used: its calls answer false
    // and a world step does nothing.
    GSOLibraryRenderPlugin refused(nullptr, SpecReference(&badSpec));
    EXPECT_FALSE(refused.HasPluginThread());
    EXPECT_FALSE(refused.LibraryCall("SetSeason", {"winter"}));
    refused.UpdateWorldStep(0.1f, 1, 0, 0, 0.5f);

    // The library goes first, while the world its thread draws in and the finder are still there.
    made.reset();
    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    ORURenderPluginThread::SetPluginFolder(CXString());
}

// The plug-in test log's lines so far, read until one holds the text.
bool PluginLogHas(ORUPluginModule& module, std::string& calls, const std::string& text, size_t chunkBytes = 1 << 16)
{
    // Text read is kept in the caller's string, so a later search also finds lines that an earlier
    // one took. A caller that wants only new lines clears the string first. If the plug-in lacks
    // the function the answer is false at once, without waiting.
    auto take = reinterpret_cast<size_t (*)(char*, size_t)>(module.GetSymbol("ORUTestPluginTakeLog"));
    return take && Eventually([&] {
        std::vector<char> chunk(chunkBytes);
        take(chunk.data(), chunk.size());
        calls += chunk.data();
        return calls.find(text) != std::string::npos;
    });
}

// Covers what a library takes from its world beyond the drawing: shadow quality, frame time,
// detail and wind. It also checks that the library enters the world's list of time updaters when
// made and leaves it when it ends.
TEST_F(MeshesFixture, ALibraryLoadsMeshResourcesForItsWorldAndStepsWithIt)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    GSOLibraryRenderPlugin::SetWorldFinder([&](HolvarScriptContext*) {
        GSOLibraryRenderPlugin::World found(&world);
        found.shadowQuality = true;
        // The world's time and the detail setting; together they make the \" 42.5 3\" at the end
        // of a frame's log line further down.
        found.frames = {[] { return 42.5; }, [] { return 3; }};
        // The direction has length 3, so the test can tell a normalised wind from one passed on as
        // it is: the plug-in must get (0, 1, 0) with the strength 0.6 unchanged.
        found.wind = [](float (&direction)[3], float& strength) {
            direction[0] = 0.0f;
            direction[1] = 3.0f;
            direction[2] = 0.0f;
            strength = 0.6f;
        };
        return found;
    });
    GSOLibraryRenderPluginSpec pluginSpec(KUID(400, 902, 0), files.Get(),
                                          Config("kind \"oru-render-plugin\"\noru-library-name \"orutestplugin\"\n"));
    auto mesh = std::make_unique<MeshSpec>(files.Get());
    const W2TimeUpdater* gone = nullptr;
    {
        GSOLibraryRenderPlugin library(nullptr, SpecReference(&pluginSpec));
        // Kept to look for in the world's list after the library has ended; from then on it is a
        // value to compare and must not be followed.
        gone = library.GetTimeUpdater();
        ASSERT_TRUE(library.HasPluginThread());
        ORURenderPluginThread* thread = library.GetPluginThread();
        EXPECT_EQ(library.GetWorld(), &world);
        EXPECT_EQ(thread->GetWorld(), &world);
        EXPECT_TRUE(thread->GetShadowQuality());
        EXPECT_TRUE(world.HasTimeUpdater(library.GetTimeUpdater()));

        SpecReference use(mesh.get());
        const CXString ash("trees/ash.im");
        // A mesh met for the first time without an instance is left to the
        // loader thread, which marks the entry once the plug-in has it.
        EXPECT_FALSE(library.LoadMeshResource(use, 1, asset, ash));
        ASSERT_TRUE(Eventually([&] { return mesh->Marked(1); }));
        EXPECT_TRUE(library.LoadMeshResource(use, 1, asset, ash));
        EXPECT_TRUE(thread->IsMeshReady(Descriptor{asset, Zel::PString("trees/ash.im")}, false));
        // For an instance a new mesh loads at once.
        EXPECT_TRUE(library.LoadMeshResource(use, 0, asset, oak, 77));
        EXPECT_TRUE(library.GetMeshes()->HasEntry(asset, oak));
        {
            vosktest::LogContextCapture log;
            // A null spec is refused before anything is loaded, and the log names the method.
            EXPECT_FALSE(library.LoadMeshResource(SpecReference(), 0, asset, oak));
            EXPECT_TRUE(log.Has("0 GSOLibraryRenderPlugin::LoadMeshResource> null spec"));
        }

        // The world's step reaches the plug-in with the environment's wind, normalised.
        world.RunTimeUpdaters(0.1f);
        ASSERT_TRUE(Eventually([&] {
            float values[4] = {};
            ORUGraphicsGetWindData(thread->GetGraphics(), values);
            return values[0] == 0.0f && values[1] == 1.0f && values[2] == 0.0f && values[3] == 0.6f;
        }));
        ORUPluginModule module;
        std::string refusal;
        ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
        std::string calls;
        ASSERT_TRUE(PluginLogHas(module, calls, "LoadAssetMesh 500:1:0 trees tree\n")) << calls;
        // Each frame tells the plug-in the world's time and the detail setting.
        ASSERT_TRUE(PluginLogHas(module, calls, " 42.5 3\n")) << calls;
        EXPECT_NE(calls.find("RenderORUGraphics "), std::string::npos) << calls;
    }
    EXPECT_FALSE(world.HasTimeUpdater(gone));
    // An updater still listed here would be called after its library had ended.
    world.RunTimeUpdaters(0.1f); // the library has left the world's list

    // Without a plug-in thread nothing loads.
    GSOLibraryRenderPluginSpec noPlugin(KUID(400, 903, 0), files.Get(),
                                        Config("kind \"oru-render-plugin\"\noru-library-name \"noplugin\"\n"));
    // The name is well formed but the folder has no such plug-in. The library then answers false
    // even for an instance, and it does not join the world's list either.
    GSOLibraryRenderPlugin refused(nullptr, SpecReference(&noPlugin));
    EXPECT_FALSE(refused.LoadMeshResource(SpecReference(mesh.get()), 0, asset, oak, 1));
    EXPECT_FALSE(world.HasTimeUpdater(refused.GetTimeUpdater()));

    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    ORURenderPluginThread::SetPluginFolder(CXString());
}

// The plug-in's calls after it last started (its init line left out), with
// the frames left out: frames come whenever the thread turns.
std::vector<std::string> CallsSinceTheLastStart(const std::string& calls)
{
    // Searches from the end, since the text can hold more than one start and just the last one
    // counts.
    const size_t init = calls.rfind("ORURenderPluginInit ");
    std::vector<std::string> lines;
    if (init == std::string::npos)
        return lines;
    size_t at = calls.find('\n', init);
    // A line runs from the character after one line end to the next. The second condition stops at
    // a line end that closes the text, so no empty last line is added: an init line followed by
    // \"SetSeason winter\" and \"Marker\" gives two entries.
    while (at != std::string::npos && at + 1 < calls.size()) {
        const size_t end = calls.find('\n', at + 1);
        const std::string line = calls.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        // Searching backwards from position 0 can match just at the start, so this asks whether
        // the line begins with the frame's name.
        if (line.rfind("RenderORUGraphics ", 0) != 0)
            lines.push_back(line);
        at = end;
    }
    return lines;
}

// A library that leaves its world and joins it again starts a fresh plug-in:
// that plug-in is told what the scripts asked of the one before, in order,
// with what they asked while the library was out of any world.
TEST_F(MeshesFixture, APluginStartedAgainIsGivenTheScriptsLibraryCallsAgainInTheirOrder)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    GSOLibraryRenderPlugin::SetWorldFinder([&](HolvarScriptContext*) -> W2RenderWorld* { return &world; });
    GSOLibraryRenderPluginSpec pluginSpec(KUID(400, 904, 0), files.Get(),
                                          Config("kind \"oru-render-plugin\"\noru-library-name \"orutestplugin\"\n"));
    ORUPluginModule module;
    std::string refusal;
    ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
    // Either large argument is remembered alone, but not both together. The second is one
    // character shorter, which lets the test tell which of the two was kept.
    const std::string big(600 * 1024, 'x');
    constexpr size_t kLogBytes = 4 << 20; // room for the large calls' lines
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> before; // while in the world
        std::vector<std::pair<std::string, std::vector<std::string>>> outside; // while out of it
        std::vector<std::string> again; // what the plug-in started again hears
    } cases[] = {
        {"a few calls, one made while out of the world",
         {{"SetSeason", {"winter"}}, {"SetWeather", {"rain", "", "cold"}}, {"SetSeason", {"winter"}}},
         {{"SetSeason", {"spring"}}},
         {"SetSeason winter", "SetWeather rain (null) cold", "SetSeason winter", "SetSeason spring"}},
        {"no call at all", {}, {}, {}},
        {"two calls too large to keep both: the later one",
         {{"SetBark", {big}}, {"SetBark", {big.substr(1)}}},
         {},
         {"SetBark " + big.substr(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string calls;
        GSOLibraryRenderPlugin library(nullptr, SpecReference(&pluginSpec));
        ASSERT_TRUE(library.HasPluginThread());
        for (const auto& [name, arguments] : c.before)
            EXPECT_TRUE(library.LibraryCall(name, arguments));
        // Waits until the plug-in has really started; the case without calls has nothing else that
        // would show it.
        ASSERT_TRUE(PluginLogHas(module, calls, "ORURenderPluginInit ", kLogBytes));
        if (!c.before.empty()) {
            ASSERT_TRUE(PluginLogHas(module, calls, c.before.back().first + " ", kLogBytes)) << calls.substr(0, 400);
        }

        library.LeaveWorld();
        ASSERT_FALSE(library.HasPluginThread());
        // Out of the world there is no plug-in to hear the call, yet the answer is true because
        // the call is remembered. This differs from a library whose plug-in was refused, which
        // answers false.
        for (const auto& [name, arguments] : c.outside)
            EXPECT_TRUE(library.LibraryCall(name, arguments)) << "kept for the plug-in the library starts next";
        // The old plug-in has to be finished before the text is cleared, or its last lines would
        // be read as the new one's.
        ASSERT_TRUE(PluginLogHas(module, calls, "Finish\n", kLogBytes));
        calls.clear();
        ASSERT_TRUE(library.JoinWorld());
        ASSERT_TRUE(library.HasPluginThread());
        // A marker call after the replay shows the thread has run it all.
        EXPECT_TRUE(library.LibraryCall("Marker", {}));
        ASSERT_TRUE(PluginLogHas(module, calls, "Marker\n", kLogBytes)) << calls.substr(0, 400);
        std::vector<std::string> expected = c.again;
        expected.push_back("Marker");
        const std::vector<std::string> heard = CallsSinceTheLastStart(calls);
        EXPECT_EQ(heard.size(), expected.size());
        // Compared as one bool, and with the text cut to 400 characters, so that a failure does
        // not print arguments of 600 KB; the sizes above give the first hint.
        EXPECT_TRUE(heard == expected) << calls.substr(0, 400);
    }

    // Only the latest calls are kept: a plug-in started again hears the
    // last ones a script made, in their order.
    {
        std::string calls;
        GSOLibraryRenderPlugin library(nullptr, SpecReference(&pluginSpec));
        ASSERT_TRUE(library.HasPluginThread());
        // Five more than are remembered, numbered from 0: the calls 0 to 4 must be dropped, and
        // the first one heard again is \"Count 5\".
        const size_t made = GSOLibraryRenderPlugin::kRememberedCalls + 5;
        for (size_t i = 0; i < made; ++i)
            EXPECT_TRUE(library.LibraryCall("Count", {std::to_string(i)}));
        EXPECT_EQ(library.GetRememberedCallCount(), GSOLibraryRenderPlugin::kRememberedCalls);
        ASSERT_TRUE(PluginLogHas(module, calls, "Count " + std::to_string(made - 1) + "\n"));
        library.LeaveWorld();
        ASSERT_TRUE(PluginLogHas(module, calls, "Finish\n"));
        calls.clear();
        ASSERT_TRUE(library.JoinWorld());
        // The highest number is the last one replayed, so it ends the wait in the way Marker does
        // above.
        ASSERT_TRUE(PluginLogHas(module, calls, "Count " + std::to_string(made - 1) + "\n"));
        const std::vector<std::string> heard = CallsSinceTheLastStart(calls);
        // Fatal, since the loop below takes its length from what was heard and would pass over an
        // empty list.
        ASSERT_EQ(heard.size(), GSOLibraryRenderPlugin::kRememberedCalls);
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], "Count " + std::to_string(i + 5));
    }

    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    ORURenderPluginThread::SetPluginFolder(CXString());
}

// A mesh object's plug-in meshes: made by the library its table names (not
// at all for a library the world's context does not have), moved with the
// object and destroyed with its meshes.
TEST_F(MeshesFixture, AMeshObjectsPluginMeshesAreDrawnMovedAndDestroyedByTheLibraryItsTableNames)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    GSOLibraryRenderPlugin::SetWorldFinder([&](HolvarScriptContext*) -> W2RenderWorld* { return &world; });
    const KUID pluginKUID(400, 930, 0);
    const KUID missingKUID(400, 931, 0);
    // Both KUIDs are on the list before the spec is read. The second mesh is therefore left
    // undrawn because the finder has no library for it, not because its entry was turned away.
    MeshTableSpecMixin::SetRenderPluginAllowList({pluginKUID, missingKUID});
    GSOLibraryRenderPluginSpec pluginSpec(pluginKUID, files.Get(),
                                          Config("kind \"oru-render-plugin\"\noru-library-name \"orutestplugin\"\n"));
    auto spec = std::make_unique<MeshObjectAssetSpec>(
        KUID(500, 2, 0), files.Get(),
        Config("kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\n"
               "  tree\n  {\n    mesh \"trees/oak.im\"\n    auto-create 1\n    custom-render-plugin <kuid:400:930>\n  }\n"
               "  other\n  {\n    mesh \"trees/ash.im\"\n    auto-create 1\n    custom-render-plugin <kuid:400:931>\n  }\n"
               "}\n"));
    spec->Init();
    ASSERT_EQ(spec->GetRenderPluginKUID(0), pluginKUID);
    {
        GSOLibraryRenderPlugin library(nullptr, SpecReference(&pluginSpec));
        ASSERT_TRUE(library.HasPluginThread());
        ORURenderPluginThread* thread = library.GetPluginThread();
        // With no inner renderer nothing but the plug-in can draw, and without a ground function
        // the height counts as 0. The finder plays the script context and knows one library.
        RenderPluginMeshRenderer renderer(
            nullptr, [&](const KUID& plugin) -> HolvarScriptLibrary* { return plugin == pluginKUID ? &library : nullptr; },
            nullptr);
        W2WorldStateCull cull(nullptr);
        MeshObjectWorld meshWorld;
        meshWorld.cull = &cull;
        meshWorld.renderer = &renderer;
        {
            // The object is in a block of its own and declared after the library, renderer and
            // mesh world it uses, so it goes before them.
            MeshObject object(SpecReference(spec.get()), &meshWorld, false);
            object.SetLocalPosition(Zel::Vector3{1, 2, 3});
            object.ShowAutoCreateMeshes();
            object.LockMeshes(1);
            EXPECT_TRUE(object.GetInstance(0)->Has(MeshInstance::kCreated));
            EXPECT_FALSE(object.GetInstance(1)->Has(MeshInstance::kCreated)) << "no such library in the world";
            // The library that serves each mesh: none for a missing one or past the table.
            EXPECT_EQ(object.GetRenderPlugin(0), &library);
            EXPECT_EQ(object.GetRenderPlugin(1), nullptr);
            EXPECT_EQ(object.GetRenderPlugin(2), nullptr);
            // The plug-in logs the id as its signed 32-bit value.
            const std::string instance = std::to_string(int32_t(RenderPluginMeshRenderer::InstanceOf(object, 0)));
            ASSERT_TRUE(Eventually([&] { return thread->GetNodeCount(1) == 1; }));

            object.SetLocalPosition(Zel::Vector3{4, 5, 6});
            object.UpdatePlacement();
            ORUPluginModule module;
            std::string refusal;
            ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
            std::string calls;
            // The move is the last of the three commands, so after this wait the load and create
            // lines can be checked without waiting. Without an owner the cells are 0 and 0.
            ASSERT_TRUE(PluginLogHas(module, calls, "SetMeshInstancePosition 1 " + instance + " 0 0 4 5 6\n")) << calls;
            EXPECT_NE(calls.find("LoadAssetMesh 500:2:0 trees tree\n"), std::string::npos) << calls;
            EXPECT_NE(calls.find("CreateMeshInstance 1 " + instance + " 0 0 1 2 3\n"), std::string::npos) << calls;

            // A placed object's meshes go by its owner's world coordinate.
            struct Owner : MeshObjectOwner
            {
                WorldCoordinate GetOwnerPlacement() override { return WorldCoordinate(2, 3, 10, 20, 5); }
            } owner;
            object.SetOwner(&owner);
            // Asks the renderer directly instead of going through the plug-in. The owner's
            // coordinate now replaces the local position (4, 5, 6), and as the mesh has no offset
            // its z of 5 is kept instead of the ground's height.
            const RenderPluginPlacement at = renderer.Place(object, 0);
            EXPECT_EQ(at.cellX, 2);
            EXPECT_EQ(at.cellY, 3);
            EXPECT_FLOAT_EQ(at.position.x, 10.0f);
            EXPECT_FLOAT_EQ(at.position.y, 20.0f);
            EXPECT_FLOAT_EQ(at.position.z, 5.0f);
            EXPECT_FLOAT_EQ(at.value, 1.0f);
            // The owner was declared after the object and so ends first; the object must not be
            // left pointing at it.
            object.SetOwner(nullptr);

            // Giving up the lock removes the mesh: the instance loses its created flag at once,
            // while its node goes when the plug-in thread gets to it.
            object.UnlockMeshes(1);
            EXPECT_FALSE(object.GetInstance(0)->Has(MeshInstance::kCreated));
            ASSERT_TRUE(Eventually([&] { return thread->GetNodeCount(1) == 0; }));
        }
    }
    // Put back to empty, as the list is shared by the specs of later tests.
    MeshTableSpecMixin::SetRenderPluginAllowList({});
    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    ORURenderPluginThread::SetPluginFolder(CXString());
}

// The mesh table's request for a plug-in-drawn mesh of a mesh object goes
// to the library its table names as a preload: the plug-in loads the mesh
// and the entry is marked once it has it. An entry whose library the world
// does not have, or an object outside a world, is marked ready at once. An
// object asking whether its meshes are loaded requests them so.
TEST_F(MeshesFixture, AMeshObjectsRequestForAPluginMeshIsThePluginsPreload)
{
    ScriptedFrameClock frames;
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    TestRenderWorld world;
    ORURenderPluginThread::SetPluginFolder(CXString(VOSK_TEST_PLUGIN_FOLDER));
    GSOLibraryRenderPlugin::SetWorldFinder([&](HolvarScriptContext*) -> W2RenderWorld* { return &world; });
    const KUID pluginKUID(400, 940, 0);
    const KUID missingKUID(400, 941, 0);
    MeshTableSpecMixin::SetRenderPluginAllowList({pluginKUID, missingKUID});
    GSOLibraryRenderPluginSpec pluginSpec(pluginKUID, files.Get(),
                                          Config("kind \"oru-render-plugin\"\noru-library-name \"orutestplugin\"\n"));
    auto spec = std::make_unique<MeshObjectAssetSpec>(
        KUID(500, 3, 0), files.Get(),
        Config("kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\n"
               "  tree\n  {\n    mesh \"trees/elm.im\"\n    custom-render-plugin <kuid:400:940>\n  }\n"
               "  other\n  {\n    mesh \"trees/ash.im\"\n    custom-render-plugin <kuid:400:941>\n  }\n"
               "}\n"));
    spec->Init();
    ASSERT_EQ(spec->GetRenderPluginKUID(0), pluginKUID);
    // Reads the entry's flag anew at each call, so it can be used in a wait while the loader works
    // on the entry.
    auto ready = [&](uint32_t index) { return spec->GetEntry(index)->HasFlag(MeshTableEntry::kPluginReady); };
    {
        GSOLibraryRenderPlugin library(nullptr, SpecReference(&pluginSpec));
        ASSERT_TRUE(library.HasPluginThread());
        RenderPluginMeshRenderer renderer(
            nullptr, [&](const KUID& plugin) -> HolvarScriptLibrary* { return plugin == pluginKUID ? &library : nullptr; },
            nullptr);
        W2WorldStateCull cull(nullptr);
        MeshObjectWorld meshWorld;
        meshWorld.cull = &cull;
        meshWorld.renderer = &renderer;
        MeshObject object(SpecReference(spec.get()), &meshWorld, false);
        // Clears marks left from setting up, so that a true below can come only from a request
        // made after this line.
        spec->ClearRenderPluginMeshReady();

        // Nobody could ever load this mesh, so it is marked at once; otherwise an object waiting
        // for its meshes would wait for good.
        object.RequestRenderPluginMesh(1);
        EXPECT_TRUE(ready(1)) << "no such library in the world: marked at once";
        object.RequestRenderPluginMesh(0);
        object.RequestRenderPluginMesh(7); // out of range: nothing
        ORUPluginModule module;
        std::string refusal;
        ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
        std::string calls;
        // The first entry's request does reach the plug-in. Its mark is waited for separately on
        // the next line, as it follows only when the plug-in has the mesh.
        EXPECT_TRUE(PluginLogHas(module, calls, "LoadAssetMesh 500:3:0 trees tree\n")) << calls;
        EXPECT_TRUE(Eventually([&] { return ready(0); })) << "the loader marks the preloaded entry";

        // Asking whether the object's meshes are loaded requests the missing
        // ones: the library's entry once its plug-in has the mesh, the other
        // at once.
        spec->ClearRenderPluginMeshReady();
        // The first ask answers false although it starts the requests itself: the library's entry
        // cannot be ready yet, while the other is marked within the call.
        EXPECT_FALSE(object.AreMeshesLoaded());
        EXPECT_TRUE(ready(1));
        // Asking again and again is how an object waits: each try repeats the question until the
        // loader has marked the first entry.
        EXPECT_TRUE(Eventually([&] { return object.AreMeshesLoaded(); }));

        // Outside a world the object has no plug-in: marked at once.
        spec->ClearRenderPluginMeshReady();
        // A null world leaves no renderer to find a library with, so even the entry whose library
        // exists is marked at once. The other entry was not asked for and must stay unmarked.
        MeshObject alone(SpecReference(spec.get()), nullptr, false);
        alone.RequestRenderPluginMesh(0);
        EXPECT_TRUE(ready(0));
        EXPECT_FALSE(ready(1));
    }
    MeshTableSpecMixin::SetRenderPluginAllowList({});
    GSOLibraryRenderPlugin::SetWorldFinder(nullptr);
    ORURenderPluginThread::SetPluginFolder(CXString());
}

} // namespace
