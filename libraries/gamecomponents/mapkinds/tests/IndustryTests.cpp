/*
 * Drives an industry object through its production runs and checks each step from outside. The
 * protocol is a conversation: the engine starts a run and calls the object's script, the script
 * takes the inputs and confirms, the timer runs down, and a second call lets the script add the
 * outputs and finish. The world class here plays the script's part itself, stays silent, or passes
 * the call on to a compiled script class, so the same engine code is seen under three kinds of
 * partner. Later tests cover the saved record and the script natives that read and change a
 * process's inputs and outputs. A process's phase is the shared thread: 0 waiting, 1 started, 2
 * running, 3 over and waiting for the script to finish it.
 */
#include "KindsDatabaseFixture.h"

#include "ScriptCompileSupport.h"
#include "asset/GSOAsset.h"
#include "context/GSContext.h"
#include "context/HolvarScriptContext.h"
#include "values/GSString.h"
#include "products/ProductAssetSpec.h"
#include "router/GSRouter.h"
#include "scenery/MOIndustry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

using namespace kindstest;

namespace {

// A product queue that is also a script object, as the world's script layer
// makes them.
class ScriptQueue final : public GSRuntime::GSObject, public ProductQueue
{
public:
    // As a script queue is while a queue it conflicts with holds units.
    bool IsBlockedByConflict() const override { return blocked; }
    // Set by hand in a test: while true, CanRun refuses a process whose outputs go to this queue,
    // whatever room the queue has.
    bool blocked = false;
};

// A world whose script layer runs the industry's side of the protocol: on
// "started" it consumes the inputs and runs (or gives up), on "finished" it
// produces the outputs and finishes.
class IndustryWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    // Stands where the engine calls the object's script. The return value tells whether a script
    // answered; the Perform calls made in here change the industry's phase before this returns, so
    // a start can pass from phase 0 to 2 within one frame.
    bool CallScriptWithText(MapKindBase& object, const char* signature, const std::string& text) override
    {
        // Recorded before either switch is looked at, so a call that gets no answer is listed too.
        calls.push_back(std::string(signature) + " " + text);
        if (installedScript)
            return TestKindWorld::CallScriptWithText(object, signature, text);
        // Nothing is performed for the run, which therefore stays in phase 1 until a test makes
        // the Perform calls itself.
        if (!script)
            return false;
        // The cast is unchecked; it holds because the tests build only industries in this world.
        auto& industry = static_cast<MOIndustry&>(object);
        bool had = false;
        if (std::string(signature) == "$void@Industry::NotifyProcessStarted(string)") {
            // A Perform call returns null on success and a text on refusal. Whether the inputs
            // were really taken comes back separately in had, which picks between starting and
            // cancelling on the next line.
            EXPECT_EQ(industry.PerformProcessInput(text, had), nullptr);
            EXPECT_EQ(had ? industry.PerformProcessStarted(text) : industry.PerformProcessCancelled(text), nullptr);
        } else if (std::string(signature) == "$void@Industry::NotifyProcessFinished(string)") {
            // The outputs go in before the finish, as the run must still be in its finishing phase
            // to accept them.
            EXPECT_EQ(industry.PerformProcessOutput(text), nullptr);
            EXPECT_EQ(industry.PerformProcessFinished(text), nullptr);
        }
        return true;
    }
    // Builds the queues the plain way first, to learn how many there are and how big, then hands
    // out ScriptQueue objects in the same order. Tests depend on that type: they cast a queue back
    // to ScriptQueue to block it or to give it a script class.
    std::vector<std::unique_ptr<ProductQueue>> CreateProductQueues(const TagContainer& queues) override
    {
        std::vector<std::unique_ptr<ProductQueue>> made;
        for (std::unique_ptr<ProductQueue>& plain : CreatePlainProductQueues(queues)) {
            auto queue = std::make_unique<ScriptQueue>();
            // The size is the one property carried over from the plain queue, which is dropped
            // when the loop ends.
            queue->SetSize(plain->GetSize());
            made.push_back(std::move(queue));
        }
        return made;
    }
    bool script = true;
    // The object's own running script answers, as in every world by default.
    bool installedScript = false;
    // One entry per call, the signature and the process name with a space between, in the order
    // the engine made them. Comparing the whole vector also proves that no further call was made.
    std::vector<std::string> calls;
};

// Three coal make one gravel in 2 s.
const char* kWorks = "kind \"industry\"\n"
                     "queues {\nin {\nsize 10\nproduct-kuid <kuid:400:511>\n}\nout {\nsize 2\n}\n}\n"
                     "processes {\nmake {\nstart-enabled 1\nduration 2\n"
                     "inputs {\n0 {\namount 3\nqueue \"in\"\n}\n}\n"
                     "outputs {\n0 {\namount 1\nqueue \"out\"\nproducts <kuid:400:512>\n}\n}\n}\n"
                     "idle {\nduration 1\n}\n}\n";

// Holds one cel, world and industry per test. The members stand in order of need, since the world
// keeps a pointer to the cel and the industry one to the world; the industry is last and so is
// never outlived by what it uses.
class IndustryTest : public KindsDatabaseTest
{
protected:
    WorldCel cel;
    IndustryWorld world{&cel};
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::unique_ptr<MOIndustry> works;

    // Builds an industry from config text the way the engine does: spec, object, router node, then
    // OnCreated. An ASSERT that fails in here leaves only this method, not the test that called
    // it.
    void Make(const char* config)
    {
        SpecReference spec = specs.Make(config);
        works.reset(static_cast<MOIndustry*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        // The node is added before OnCreated, so that the object is already known to the router
        // when it starts working and posting.
        ASSERT_TRUE(context.router->AddNode(works.get()));
        works->OnCreated();
    }
    // Runs n updates of half a second by default: the 2 s run of kWorks needs four of them, and
    // the tests look one frame before and one after that.
    void Frames(int n, float step = 0.5f)
    {
        for (int i = 0; i < n; ++i)
            world.RunTimeUpdates(step);
    }
    // Counts posted messages that contain the given text. It is a substring match, so
    // "Process-Start" counts starts of any process and "Process-Start make" those of one.
    size_t Posted(const std::string& what) const
    {
        size_t n = 0;
        for (const std::string& p : world.router.posted)
            n += p.find(what) != std::string::npos;
        return n;
    }
    // Queue 0 is "in", which holds 10 units. What AddProduct really took is not checked here, so a
    // test must stay within that room.
    void AddCoal(uint32_t n) { works->GetQueue(0)->AddProduct(FindProductSpec(kCoal), n, nullptr, true); }
    void TearDown() override { works.reset(); }
};

} // namespace

TEST_F(IndustryTest, TheProcessRunsItsProtocolWithTheScript)
{
    Make(kWorks);
    // Indexes follow the config's order: process 0 is make and 1 is idle, queue 0 is "in" and 1 is
    // "out".
    ASSERT_EQ(works->CountProcesses(), 2u);
    ASSERT_EQ(works->CountQueues(), 2u);
    EXPECT_EQ(works->GetBuildState(), 2) << "no potential mesh: built";
    const MOIndustry::Process* make = works->GetProcess("make");
    ASSERT_NE(make, nullptr);
    ASSERT_EQ(make->inputs.size(), 1u);
    // The config's input entry names only an amount and a queue, no product, so the product must
    // come from the queue's own product-kuid tag.
    EXPECT_EQ(make->inputs[0].productKUID, kCoal) << "the queue's product";

    AddCoal(2);
    // Four frames are 2 s, enough for several chances to start, yet 2 units never meet the
    // required 3.
    Frames(4);
    EXPECT_EQ(make->phase, 0) << "two of three";
    EXPECT_EQ(Posted("Process-Start"), 0u);
    AddCoal(1);
    // A single frame is enough: the engine starts the run, the world answers inside that call, and
    // the phase read afterwards is already 2.
    Frames(1);
    EXPECT_EQ(make->phase, 2) << "started, inputs taken, running";
    EXPECT_EQ(works->GetQueue(0)->GetCount(), 0);
    EXPECT_EQ(Posted("Process-Start make"), 1u);
    // 3 x 0.5 s = 1.5 s, still short of the 2 s duration.
    Frames(3);
    EXPECT_EQ(make->phase, 2);
    // Two more frames bring it to 2.5 s. The run ends, the world adds the output and finishes, and
    // the phase is back to 0 with one gravel in the "out" queue.
    Frames(2);
    EXPECT_EQ(make->phase, 0) << "finished after its duration";
    EXPECT_EQ(works->GetQueue(1)->GetCount(), 1);
    EXPECT_EQ(works->GetQueue(1)->GetEntryProduct(0).Get(), FindProductSpec(kGravel).Get());
    // The stop message is looked for one frame after the finish, when the process has had its
    // chance to start again and found no coal.
    Frames(1);
    EXPECT_EQ(Posted("Process-Stop make"), 1u) << "no coal left";
    Frames(3);
    EXPECT_EQ(Posted("Process-Stop make"), 1u) << "once";
    EXPECT_EQ(works->GetProcess("idle")->phase, 0) << "not enabled";
    // Exactly one start and one finish: neither a second run of make nor a run of idle called the
    // script.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"$void@Industry::NotifyProcessStarted(string) make",
                                                      "$void@Industry::NotifyProcessFinished(string) make"}));
}

// Edited, an industry's processes stand and it leaves the update list; when
// the world is driven again, its editor-mode refresh puts it back, so a
// process whose inputs are there starts. A refresh into editing does not.
TEST_F(IndustryTest, DrivenAgainAfterEditingTheProcessesGoOn)
{
    // Set before the industry is made, so that it is created in an edited world and not merely
    // switched over later.
    world.SetEditing(true);
    Make(kWorks);
    const MOIndustry::Process* make = works->GetProcess("make");
    ASSERT_NE(make, nullptr);
    AddCoal(3);
    Frames(2);
    EXPECT_EQ(make->phase, 0) << "nothing runs while edited";
    EXPECT_FALSE(world.HasTimeUpdates(works.get())) << "off the list while edited";

    // Only the world's flag changes here. The industry is not told until OnEditorModeChanged, and
    // the two frames in between prove that the flag alone does not bring it back.
    world.SetEditing(false);
    Frames(2);
    EXPECT_EQ(make->phase, 0) << "not back on the list by itself";
    works->OnEditorModeChanged();
    EXPECT_TRUE(world.HasTimeUpdates(works.get()));
    Frames(1);
    EXPECT_EQ(make->phase, 2) << "started once driven";
    EXPECT_EQ(Posted("Process-Start make"), 1u);

    // Now the other way round, with a run in progress: phase 2 and the input queue empty, as the
    // three coal were taken at the start.
    world.SetEditing(true);
    works->OnEditorModeChanged();
    Frames(1);
    EXPECT_FALSE(world.HasTimeUpdates(works.get()));
    // Fresh coal and eight frames, 4 s, are twice what the run needs. If time still passed for the
    // industry, the run would have ended and a second start would have been posted.
    AddCoal(3);
    Frames(8);
    EXPECT_EQ(make->phase, 2) << "the run stands while edited";
    EXPECT_EQ(Posted("Process-Start make"), 1u);
}

// A run needs room in its outputs' queues, and none of them blocked by a
// conflicting queue that holds units: with its inputs there, the process
// waits while its output is blocked or full and starts once it is neither.
TEST_F(IndustryTest, AProcessWaitsWhileItsOutputsQueueIsBlockedByAConflictOrFull)
{
    Make(kWorks);
    const MOIndustry::Process* make = works->GetProcess("make");
    ASSERT_NE(make, nullptr);
    // The cast works because IndustryWorld made the queue; the pointer gives access to the blocked
    // flag beside the normal queue methods.
    auto* out = dynamic_cast<ScriptQueue*>(works->GetQueue(1));
    ASSERT_NE(out, nullptr);
    AddCoal(3);
    out->blocked = true;
    // CanRun is asked directly as well as through frames: index 0 is make, and the answer shows
    // the reason lies in the output queue, as the three coal are there.
    EXPECT_FALSE(works->CanRun(0));
    Frames(4);
    EXPECT_EQ(make->phase, 0) << "blocked by a conflict";
    EXPECT_EQ(works->GetQueue(0)->GetCount(), 3) << "its inputs kept";
    out->blocked = false;
    // Fills the "out" queue to its size of 2, so that the lack of room is tested apart from the
    // block just lifted.
    ASSERT_EQ(out->AddProduct(FindProductSpec(kGravel), 2, nullptr, true), 2u);
    EXPECT_FALSE(works->CanRun(0)) << "full";
    // One unit out leaves 1 + 1 = 2, exactly the queue's size, which must count as room enough.
    ASSERT_EQ(out->RemoveProduct(0, 1), 1u);
    EXPECT_TRUE(works->CanRun(0));
    Frames(1);
    EXPECT_EQ(make->phase, 2) << "started once there was room and no conflict";
}

TEST_F(IndustryTest, TheScriptsSideIsCheckedAndAShortRunStillEnds)
{
    Make(kWorks);
    bool had = false;
    // With the process still in phase 0, neither the start nor the input call is due. The refusal
    // comes back as text, prefixed with the method's name, and the phase is not touched.
    EXPECT_STREQ(works->PerformProcessStarted("make"), "Industry.PerformProcessStarted> called at wrong time");
    EXPECT_STREQ(works->PerformProcessFinished("nope"), "Industry.PerformProcessFinished> unknown process name");
    EXPECT_STREQ(works->PerformProcessInput("make", had), "Industry.PerformProcessInput> called at wrong time");

    // Without the script the run waits in phase 1 for it.
    world.script = false;
    // Two runs' worth of coal, so that inputs taken twice would show: 6 - 3 = 3 must remain, not
    // 0.
    AddCoal(6);
    Frames(1);
    EXPECT_EQ(works->GetProcess("make")->phase, 1);
    EXPECT_EQ(works->PerformProcessInput("make", had), nullptr);
    EXPECT_TRUE(had);
    // The second call is still in the right phase, so it passes that check and is stopped by the
    // one that remembers the inputs were taken; hence the different prefix in its text.
    EXPECT_STREQ(works->PerformProcessInput("make", had), "Industry.ConsumeInputs> called twice");
    EXPECT_EQ(works->GetQueue(0)->GetCount(), 3) << "taken once";
    EXPECT_EQ(works->PerformProcessStarted("make"), nullptr);
    // Called right after the start, when hardly any of the 2 s has passed; this is the early
    // producing that the frame below reacts to.
    EXPECT_EQ(works->PerformProcessOutput("make"), nullptr);
    EXPECT_STREQ(works->PerformProcessOutput("make"), "Industry.ProduceOutputs> called twice");
    // Producing early zeroed the timer: the engine finishes the run instead of leaving it.
    Frames(1);
    // The phase stays 3 and does not go to 0, because the world's script is switched off and
    // nobody calls PerformProcessFinished.
    EXPECT_EQ(works->GetProcess("make")->phase, 3);

    // The arguments are process, input or output, queue index, product and amount. The same method
    // serves both directions, and the flag decides whether the text speaks of SetProcessInput or
    // SetProcessOutput.
    EXPECT_STREQ(works->SetProcessIO("none", true, 0, kCoal, 1), "Industry.SetProcessInput> named process not found");
    EXPECT_STREQ(works->SetProcessIO("idle", false, 5, kCoal, 1),
                 "Industry.SetProcessOutput> product queue not on this industry");
    EXPECT_STREQ(works->SetProcessIO("idle", true, 0, kRoute, 1), "Industry.SetProcessInput> asset is not product kind");
    // Amount 0 has two meanings, told apart by whether the entry exists: for a queue and product
    // not yet listed it adds an entry of 0, and for one already listed it removes the entry, as
    // the last call shows.
    EXPECT_EQ(works->SetProcessIO("idle", true, 0, kSand, 0), nullptr);
    ASSERT_EQ(works->GetProcess("idle")->inputs.size(), 1u) << "a new entry, even of 0";
    EXPECT_EQ(works->SetProcessIO("idle", true, 0, kSand, 4), nullptr);
    EXPECT_EQ(works->GetProcess("idle")->inputs[0].amount, 4);
    EXPECT_EQ(works->SetProcessIO("idle", true, 0, kSand, 0), nullptr);
    EXPECT_TRUE(works->GetProcess("idle")->inputs.empty()) << "0 removes it";
}

TEST_F(IndustryTest, TheSessionRecordRoundTripsAndRefusesWhatDoesNotFit)
{
    Make(kWorks);
    // Each of the three changes departs from the config, so a value read back correctly can only
    // come from the record and not from the asset's defaults.
    works->SetProcessEnabled("idle", true);
    works->SetProcessDuration("make", 7.5f);
    ASSERT_EQ(works->SetProcessIO("idle", false, 1, kSand, 2), nullptr);
    CXStreamDynamicBuffer out;
    works->SaveProfileData(out);
    const std::vector<uint8_t> saved = Bytes(out);
    ASSERT_GE(saved.size(), 8u);
    // The low byte of the version word, which stands first in the record.
    EXPECT_EQ(saved[0], 101);

    // A second industry from the same config text takes the record, so nothing is left over from
    // the first one.
    SpecReference spec = specs.Make(kWorks);
    std::unique_ptr<MOIndustry> back(static_cast<MOIndustry*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    back->OnCreated();
    ReadStream in(saved);
    ASSERT_TRUE(back->ReadProfileRecord(in.stream));
    EXPECT_TRUE(back->GetProcess("idle")->enabled);
    EXPECT_FLOAT_EQ(back->GetProcess("make")->duration, 7.5f);
    ASSERT_EQ(back->GetProcess("idle")->outputs.size(), 1u);
    EXPECT_EQ(back->GetProcess("idle")->outputs[0].productKUID, kSand);
    CXStreamDynamicBuffer again;
    back->SaveProfileData(again);
    // Saving the loaded object must give the same bytes again. This also covers the fields that
    // are not compared one by one above.
    EXPECT_EQ(Bytes(again), saved);

    // A record of three processes for an asset of two is passed over whole.
    std::vector<uint8_t> three;
    PutU32(three, 101);
    PutU32(three, 3);
    // A process with no entries takes 13 bytes here: one byte, two zero words and a float. The
    // record is 8 + 3 x 13 = 47 bytes long.
    for (int p = 0; p < 3; ++p) {
        three.push_back(1);
        PutU32(three, 0);
        PutU32(three, 0);
        PutF32(three, 1.0f);
    }
    // A 48th byte stands for the start of the next object's data; it must be the one left unread.
    three.push_back(0xEE);
    ReadStream mismatch(three);
    // False means the record was not applied, but the stream has still moved to the record's end.
    // Reading must therefore follow the saved count of 3, not the asset's own 2.
    EXPECT_FALSE(back->ReadProfileRecord(mismatch.stream));
    EXPECT_EQ(mismatch.stream.GetBytesLeft(), 1u) << "aligned for the next object";
    EXPECT_TRUE(log.Has("MOIndustry::LoadProfileData> Saved data doesn't match asset"));

    // Each row stops right after the word that is wrong: the version, the process count, and a
    // word inside the first process. The reader has to refuse on that word alone, since no bytes
    // follow it.
    const struct
    {
        std::vector<uint32_t> words;
        const char* line;
    } damaged[] = {
        {{102}, "MOIndustry::LoadProfileData> Unknown file format version."},
        {{101, 129}, "MOIndustry::LoadProfileData> damaged data (saved process count=129)"},
        {{101, 2, 0x40000001u}, "MOIndustry::LoadProfileData> damaged data"},
    };
    for (const auto& d : damaged) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < d.words.size(); ++i) {
            if (i == 2)
                bytes.push_back(1); // the first process's enabled byte
            PutU32(bytes, d.words[i]);
        }
        ReadStream bad(bytes);
        EXPECT_FALSE(back->ReadProfileRecord(bad.stream)) << d.line;
        EXPECT_TRUE(log.Has(d.line)) << d.line;
    }
    // Four refused records have gone by, and the duration is still the one loaded from the good
    // record.
    EXPECT_FLOAT_EQ(back->GetProcess("make")->duration, 7.5f) << "a refused record changes nothing";
}

TEST_F(IndustryTest, ASavedQueueIndexOutsideTheQueuesNamesNone)
{
    Make(kWorks);
    // Amount 2 on queue 1 gives the record a pair of words that can be found by their bytes.
    ASSERT_EQ(works->SetProcessIO("idle", false, 1, kSand, 2), nullptr);
    CXStreamDynamicBuffer out;
    works->SaveProfileData(out);
    const std::vector<uint8_t> saved = Bytes(out);
    // The idle output's amount and queue words, as saved.
    const std::vector<uint8_t> pattern = {2, 0, 0, 0, 1, 0, 0, 0};
    // Finds the entry by its content, so the test does not depend on the offsets of the fields
    // before it.
    const auto at = std::search(saved.begin(), saved.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, saved.end());
    // The amount word comes first, so the queue word starts 4 bytes further on.
    const size_t queueAt = size_t(at - saved.begin()) + 4;

    // With two queues only 0 and 1 are valid. Anything below 0 or from 2 up is loaded as -1; the
    // lowest int is there because it must not wrap into the valid range.
    const struct
    {
        int32_t saved;
        int32_t loaded;
    } cases[] = {{1, 1}, {0, 0}, {-1, -1}, {-5, -1}, {2, -1}, {7, -1}, {INT32_MIN, -1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = saved;
        std::memcpy(&bytes[queueAt], &c.saved, 4);
        // A new industry for each case, so that an index loaded earlier cannot pass for the
        // result.
        SpecReference spec = specs.Make(kWorks);
        std::unique_ptr<MOIndustry> back(static_cast<MOIndustry*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        back->OnCreated();
        ReadStream in(bytes);
        // An index out of range does not make the record damaged: the read succeeds and the entry
        // is kept, only without a queue.
        ASSERT_TRUE(back->ReadProfileRecord(in.stream)) << c.saved;
        ASSERT_EQ(back->GetProcess("idle")->outputs.size(), 1u);
        EXPECT_EQ(back->GetProcess("idle")->outputs[0].queue, c.loaded) << c.saved;
    }
}

namespace {

// The industry's script: the installed class over stand-ins of its bases.
const char* const kProbe = R"(include "industry.gs"
class Probe isclass Industry
{
  public string Names(void)
  {
    string[] names = GetProcessNameList();
    string s = "";
    int i;
    for (i = 0; i < names.size(); i++)
      s = s + names[i] + ";";
    return s;
  }
  public ProductQueue Queue(string process, bool isInput, int n) { return GetProcessIOQueue(process, isInput, n); }
  public Asset Product(string process, bool isInput, int n) { return GetProcessIOProduct(process, isInput, n); }
  public int Amount(string process, bool isInput, int n) { return GetProcessIOAmount(process, isInput, n); }
  public int Get(string process, bool isInput, ProductQueue q, Asset a)
  {
    if (isInput)
      return GetProcessInput(process, q, a);
    return GetProcessOutput(process, q, a);
  }
  public void Set(string process, bool isInput, ProductQueue q, Asset a, int amount)
  {
    if (isInput)
      SetProcessInput(process, q, a, amount);
    else
      SetProcessOutput(process, q, a, amount);
  }
};
)";

// Script assets made by the asset class; exceptions kept.
class IndustryScriptContext final : public HolvarScriptContext, public GSRuntime::GSContext::ExceptionHandler
{
public:
    // The context is its own exception handler, so what a native raises in a script thread lands
    // in the list below, where the test can read it.
    IndustryScriptContext() { exceptionHandler = this; }
    ~IndustryScriptContext() override
    {
        // The handler pointer refers to this very object, so it is cleared before the destructor
        // goes on; the context's script assets are released while the context still exists.
        exceptionHandler = nullptr;
        GSOAsset::ReleaseContextAssets(this);
    }
    uint64_t GetScriptAsset(const KUID& kuid) override { return GSOAsset::ScriptAsset(this, kuid); }
    // Only the text is kept; the stack and the object are ignored.
    void LogException(const char* text, GSRuntime::GSStack*, GSRuntime::GSGameObject*, bool) override
    {
        exceptions.push_back(text);
    }
    std::vector<std::string> exceptions;
};

} // namespace

TEST_F(IndustryTest, ScriptsReadAndSetTheProcessesInputsAndOutputs)
{
    MOIndustry::RegisterNatives(); // before the libraries link
    // The list of libraries runs from the base outwards: gs before asset, asset before the classes
    // that include it, and industry before probe, which derives from it.
    vosktest::ScriptLibraries scripts{
        "industry-script",
        {{"gs.gs", vosktest::kGameObjectStandIn},
         {"asset.gs", "include \"gs.gs\"\nfinal class Asset isclass GSObject {};\n"},
         {"productqueue.gs", "include \"asset.gs\"\nclass ProductQueue isclass GSObject {};\n"},
         {"buildable.gs", "include \"asset.gs\"\ngame class Buildable isclass GameObject {};\n"},
         {"probe.gs", kProbe}},
        {"industry.gs"},
        {"gs", "asset", "productqueue", "buildable", "industry", "probe"}};
    // The refusals below end script threads, which the runtime logs: kept
    // here and checked at the end instead of failing the libraries.
    static std::vector<std::string> s_logged;
    // The list is static because the callback is a lambda without captures and can reach only such
    // storage. It outlives the test, so it is emptied first.
    s_logged.clear();
    GSSetLogCallback([](const char* line) { s_logged.push_back(line); });
    GSRuntime::GSClass* probe = vosktest::ScriptLibraries::Find("probe.gsl", "Probe");
    GSRuntime::GSClass* queueClass = vosktest::ScriptLibraries::Find("productqueue.gsl", "ProductQueue");
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(queueClass, nullptr);
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());

    IndustryScriptContext ctx;
    SpecReference spec = specs.Make(kWorks);
    // Built without Make, as this test needs no router node and gives the object a script context
    // of its own.
    works.reset(static_cast<MOIndustry*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    works->OnCreated();
    ASSERT_TRUE(works->SetScriptClass(probe, &ctx));
    ASSERT_EQ(works->CountQueues(), 2u);
    uint64_t queues[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        // Each queue gets the ProductQueue class and so an instance in the script world; the
        // references in queues[] are what the natives are expected to return and to accept.
        auto* q = dynamic_cast<ScriptQueue*>(works->GetQueue(i));
        ASSERT_NE(q, nullptr);
        ASSERT_TRUE(q->SetScriptClass(queueClass, &ctx));
        queues[i] = q->GetInstance(nullptr);
    }
    // A queue of another owner.
    ScriptQueue stranger;
    // It is a proper ProductQueue for the script, so the call's types match; what must get it
    // refused is only that the industry does not own it.
    ASSERT_TRUE(stranger.SetScriptClass(queueClass, &ctx));

    const auto text = [](const char* t) { return (new GSRuntime::GSString(nullptr, t))->GetInstance(); };
    // Adds a reference to a queue before it is handed to a script call, so the same queue can be
    // passed again and again. New strings and assets from ScriptAsset are passed as they come.
    const auto hold = [](uint64_t r) {
        GSRuntime::GSAddReference(r);
        return r;
    };
    // A null KUID becomes 0, the script's null, which the last refusal below relies on.
    const auto asset = [&](const KUID& kuid) { return kuid.IsNull() ? 0 : GSOAsset::ScriptAsset(&ctx, kuid); };
    // Calls a Probe method on the industry's own script object. A returned reference belongs to
    // the caller, which is why the results below are released.
    const auto call = [&](const char* signature, auto... args) {
        uint64_t result = 0;
        GSRuntime::GSCallScriptFunction(works->ScriptClass(), works->Header(), &ctx, signature, &result, args...);
        return result;
    };
    // Starts from -1, so a call that never delivers a result cannot be mistaken for the 0 of a
    // missing entry.
    const auto callInt = [&](const char* signature, auto... args) {
        int32_t result = -1;
        GSRuntime::GSCallScriptFunction(works->ScriptClass(), works->Header(), &ctx, signature, &result, args...);
        return result;
    };
    // Takes the first text and empties the list, so that each check sees only what its own call
    // raised; no exception gives an empty string.
    const auto lastException = [&] {
        // The native's text; the runtime's line for the ended thread follows.
        const std::string e = ctx.exceptions.empty() ? "" : ctx.exceptions.front();
        ctx.exceptions.clear();
        return e;
    };

    // The names, in the asset's order.
    const uint64_t names = call("$string@Probe::Names()");
    ASSERT_NE(GSRuntime::GSString::FromReference(names), nullptr);
    EXPECT_EQ(std::string(GSRuntime::GSString::FromReference(names)->text.Text()), "make;idle;");
    GSRuntime::GSReleaseReference(names);

    // Each entry's queue, product and amount; past the end null and 0.
    const uint64_t coal = asset(kCoal);
    const uint64_t gravel = asset(kGravel);
    ASSERT_NE(coal, 0u);
    // Indexes 1 and -1 lie on either side of make's single entry, and idle has no inputs at all.
    // These rows expect null, null and 0, with no exception raised.
    const struct
    {
        const char* process;
        int isInput;
        int n;
        uint64_t queue;
        uint64_t product;
        int32_t amount;
    } entries[] = {
        {"make", 1, 0, queues[0], coal, 3},
        {"make", 0, 0, queues[1], gravel, 1},
        {"make", 1, 1, 0, 0, 0},
        {"make", 0, -1, 0, 0, 0},
        {"idle", 1, 0, 0, 0, 0},
    };
    for (const auto& e : entries) {
        const uint64_t q = call("$ProductQueue@Probe::Queue(string,bool,int)", text(e.process), e.isInput, e.n);
        EXPECT_EQ(q, e.queue) << e.process << " " << e.isInput << " " << e.n;
        const uint64_t a = call("$Asset@Probe::Product(string,bool,int)", text(e.process), e.isInput, e.n);
        EXPECT_EQ(a, e.product) << e.process << " " << e.isInput << " " << e.n;
        EXPECT_EQ(callInt("$int@Probe::Amount(string,bool,int)", text(e.process), e.isInput, e.n), e.amount);
        GSRuntime::GSReleaseReference(q);
        GSRuntime::GSReleaseReference(a);
    }
    EXPECT_TRUE(ctx.exceptions.empty());

    // Setting and reading by queue and product: the script's own objects.
    const char* const kGet = "$int@Probe::Get(string,bool,ProductQueue,Asset)";
    const char* const kSet = "$void@Probe::Set(string,bool,ProductQueue,Asset,int)";
    // Returns the exception's text, so an empty string means that the change was accepted.
    const auto set = [&](const char* process, int isInput, uint64_t q, const KUID& product, int amount) {
        GSRuntime::GSCallScriptFunction(works->ScriptClass(), works->Header(), &ctx, kSet, text(process),
                                        isInput, hold(q), asset(product), amount);
        return lastException();
    };
    // Leaves any exception in the list; a test that expects one must fetch it afterwards.
    const auto get = [&](const char* process, int isInput, uint64_t q, const KUID& product) {
        return callInt(kGet, text(process), isInput, hold(q), asset(product));
    };
    EXPECT_EQ(get("make", 1, queues[0], kCoal), 3);
    EXPECT_EQ(get("make", 1, queues[0], kSand), 0) << "no such entry";
    // An entry is found by queue and product together: make does put out gravel, but into queue 1.
    EXPECT_EQ(get("make", 0, queues[0], kGravel), 0) << "another queue";
    EXPECT_EQ(set("idle", 1, queues[0], kSand, 4), "");
    EXPECT_EQ(set("idle", 0, queues[1], kGravel, 2), "");
    EXPECT_EQ(get("idle", 1, queues[0], kSand), 4);
    EXPECT_EQ(get("idle", 0, queues[1], kGravel), 2);
    EXPECT_EQ(set("idle", 1, queues[0], kSand, 6), "");
    EXPECT_EQ(get("idle", 1, queues[0], kSand), 6) << "replaced";
    ASSERT_EQ(works->GetProcess("idle")->inputs.size(), 1u);
    // The script's negative amount is treated as 0, and as the entry exists, 0 removes it.
    EXPECT_EQ(set("idle", 1, queues[0], kSand, -3), "");
    EXPECT_TRUE(works->GetProcess("idle")->inputs.empty()) << "a negative amount is 0: removed";
    EXPECT_EQ(works->GetProcess("make")->inputs[0].amount, 3) << "other processes untouched";

    // Refusals raise the row's text and change nothing.
    const struct
    {
        const char* process;
        int isInput;
        uint64_t queue;
        KUID product;
        const char* setText;
        const char* getText;
    } refused[] = {
        {"none", 1, queues[0], kCoal, "Industry.SetProcessInput> named process not found",
         "Industry.GetProcessInput> named process not found"},
        {"none", 0, queues[0], kCoal, "Industry.SetProcessOutput> named process not found",
         "Industry.GetProcessOutput> named process not found"},
        {"idle", 1, stranger.GetInstance(nullptr), kCoal, "Industry.SetProcessInput> product queue not on this industry",
         "Industry.GetProcessInput> product queue not on this industry"},
        {"idle", 0, 0, kCoal, "Industry.SetProcessOutput> product queue not on this industry",
         "Industry.GetProcessOutput> product queue not on this industry"},
        {"idle", 1, queues[0], kRoute, "Industry.SetProcessInput> asset is not product kind",
         "Industry.GetProcessInput> asset is not product kind"},
        {"idle", 0, queues[1], KUID::Null(), "Industry.SetProcessOutput> asset is not product kind",
         "Industry.GetProcessOutput> asset is not product kind"},
    };
    for (const auto& r : refused) {
        // A rfind from position 0 that returns 0 means "starts with", so text the runtime may
        // append does not matter.
        EXPECT_EQ(set(r.process, r.isInput, r.queue, r.product, 5).rfind(r.setText, 0), 0u) << r.setText;
        get(r.process, r.isInput, r.queue, r.product);
        EXPECT_EQ(lastException().rfind(r.getText, 0), 0u) << r.getText;
    }
    // The state left by the accepted calls above: the input was removed by the -3, and the gravel
    // output of 2 is still there.
    EXPECT_TRUE(works->GetProcess("idle")->inputs.empty());
    EXPECT_EQ(works->GetProcess("idle")->outputs.size(), 1u);

    // The entry natives name an unknown process too.
    for (const char* signature : {"$ProductQueue@Probe::Queue(string,bool,int)", "$Asset@Probe::Product(string,bool,int)"}) {
        GSRuntime::GSReleaseReference(call(signature, text("none"), 1, 0));
        EXPECT_EQ(lastException().rfind("Industry.GetProcessOutput> named process not found", 0), 0u) << signature;
    }

    GSRuntime::GSReleaseReference(coal);
    GSRuntime::GSReleaseReference(gravel);
    // The script classes are taken off while the context and the libraries still exist; both are
    // locals of this test, whereas the industry belongs to the fixture and would otherwise outlive
    // them.
    stranger.SetScriptClass(nullptr, &ctx);
    for (size_t i = 0; i < 2; ++i)
        dynamic_cast<ScriptQueue*>(works->GetQueue(i))->SetScriptClass(nullptr, &ctx);
    works->SetScriptClass(nullptr, &ctx);
    works.reset();
    // Goes through what the runtime logged: a line must either report an ended thread or be free
    // of error words. "rror" matches both spellings, with a capital or without.
    size_t ended = 0;
    for (const std::string& line : s_logged) {
        const bool exception = line.find("ER_Exception") != std::string::npos;
        ended += exception;
        EXPECT_TRUE(exception || (line.find("ER_") == std::string::npos && line.find("rror") == std::string::npos))
            << line;
    }
    // Six rows times two calls, plus the two entry natives, make 14 ended threads.
    EXPECT_EQ(ended, std::size(refused) * 2 + 2) << "one per refusal";
}

// In a world with scripts the industry's own script runs its side of the
// protocol: the installed Industry class, called by the world as every world
// calls an object's running script, takes the inputs when it hears a run
// start and adds the outputs when it hears it finish.
TEST_F(IndustryTest, TheInstalledIndustryClassRunsTheProtocolWhenItsWorldCallsIt)
{
    MOIndustry::RegisterNatives(); // before the libraries link
    vosktest::ScriptLibraries scripts{
        "industry-installed",
        {{"gs.gs", vosktest::kGameObjectStandIn},
         {"asset.gs", "include \"gs.gs\"\nfinal class Asset isclass GSObject {};\n"},
         {"productqueue.gs", "include \"asset.gs\"\nclass ProductQueue isclass GSObject {};\n"},
         {"buildable.gs", "include \"asset.gs\"\ngame class Buildable isclass GameObject {};\n"}},
        {"industry.gs"},
        {"gs", "asset", "productqueue", "buildable", "industry"}};
    GSRuntime::GSClass* industry = vosktest::ScriptLibraries::Find("industry.gsl", "Industry");
    ASSERT_NE(industry, nullptr);
    // Switched before the industry is made, so that from its first call on the world passes
    // everything to the real script.
    world.installedScript = true;
    Make(kWorks);
    // Uses the fixture's context, the one whose router already holds the industry's node.
    ASSERT_TRUE(works->SetScriptClass(industry, &context));
    const MOIndustry::Process* make = works->GetProcess("make");
    ASSERT_NE(make, nullptr);

    AddCoal(3);
    Frames(1);
    EXPECT_EQ(make->phase, 2) << "the script took the inputs and started the run";
    EXPECT_EQ(works->GetQueue(0)->GetCount(), 0);
    EXPECT_EQ(Posted("Process-Start make"), 1u);
    // After 1.5 of the 2 s the output queue must still be empty; two more frames carry the run
    // past its end.
    Frames(3);
    EXPECT_EQ(make->phase, 2);
    EXPECT_EQ(works->GetQueue(1)->GetCount(), 0);
    Frames(2);
    EXPECT_EQ(make->phase, 0) << "the script added the outputs and finished the run";
    ASSERT_EQ(works->GetQueue(1)->GetCount(), 1);
    EXPECT_EQ(works->GetQueue(1)->GetEntryProduct(0).Get(), FindProductSpec(kGravel).Get());
    EXPECT_EQ(world.calls, (std::vector<std::string>{"$void@Industry::NotifyProcessStarted(string) make",
                                                      "$void@Industry::NotifyProcessFinished(string) make"}));
    // The script libraries are local to this test and go before TearDown deletes the industry, so
    // the class is taken off here.
    works->SetScriptClass(nullptr, &context);
}
