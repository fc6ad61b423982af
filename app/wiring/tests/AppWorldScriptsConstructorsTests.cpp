/*
 * Runs a small script class, CtorProbe, whose methods each wrap a call to Constructors, and checks
 * from C++ what those calls made. Each test opens a world of its own and posts a job to it; within
 * the job the probe is started, its methods are called by signature, and it is stopped before the
 * job ends. Objects that come back are held by an Answer, which owns one reference count, so the
 * length of its scope decides when an object may go. Results are copied into locals of the test
 * and mostly checked after the world has ended. Assets are installed into one database shared by
 * the process, so what a test adds there outlives its world.
 */
#include "AppWorldScripts.h"
#include "ConstructorsScriptsSupport.h"

#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "asset/GSOAsset.h"
#include "assetapi/KOBAssetEdits.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "manager/KOBSpecLookup.h"
#include "products/GSOProductFilter.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptClasses.h"
#include "state/W2WorldState.h"
#include "stringtable/GSOStringTable.h"
#include "values/GSScriptInstance.h"
#include "world/GSOConstructors.h"
#include "world/GSODriverCommand.h"
#include "world/GSODriverQueueObject.h"
#include "commands/DriverCommands.h"
#include "commands/DriverCommandList.h"
#include "world/GSOWorldDriverLists.h"
#include "frame/GSORaise.h"
#include "script/DriverScriptNatives.h"
#include "WorldScriptProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace appworldscriptsconstructors {

// The installed Constructors class over the least of what it includes.
const std::vector<vosktest::ScriptLibraries::Source> kSources = {
    {"gs.gs", vosktest::kGameObjectStandIn},
    {"kuid.gs", "include \"gs.gs\"\nclass KUID isclass GSObject {};\n"},
    {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
    {"soup.gs", "include \"gs.gs\"\nclass Soup isclass GSObject {};\n"},
    {"stringtable.gs", "include \"gs.gs\"\nclass StringTable isclass GSObject {};\n"},
    {"kuidlist.gs", "include \"gs.gs\"\nclass KUIDList isclass GSObject {};\n"},
    {"image.gs", "include \"gs.gs\"\nclass Image isclass GSObject {};\n"},
    {"menu.gs", "include \"gs.gs\"\nclass Menu isclass GSObject {};\n"},
    {"drivercharacter.gs", R"(
include "gs.gs"
include "soup.gs"
game class DriverCharacter isclass GameObject {};
class DriverScheduleCommand isclass GSObject {
  public Soup GetProperties() { return null; }
};
)"},
    {"drivercommand.gs", R"(
include "drivercharacter.gs"
include "asset.gs"
include "menu.gs"
game class DriverCommand isclass GameObject {
  public void Init(Asset asset) {}
  public void AddCommandMenuItem(DriverCharacter driver, Menu menu) {}
  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup) { return null; }
};
)"},
    {"ctorcommand.gs", R"(
include "drivercommand.gs"
class CtorOrder isclass DriverScheduleCommand {};
game class CtorCommand isclass DriverCommand {
  int m_inits = 0;
  public void Init(Asset asset) { m_inits = m_inits + 1; }
  public int Inits() { return m_inits; }
};
)"},
    {"ctorprobe.gs", R"(
include "constructors.gs"
game class CtorProbe isclass GameObject {
  public ProductFilter Filter() { return Constructors.NewProductFilter(); }
  public bool TwoFilters() { return Constructors.NewProductFilter() != Constructors.NewProductFilter(); }
  public bool FilterUnlocked() { ProductFilter f = Constructors.NewProductFilter(); return f and !f.IsLocked(); }
  public StringTable Strings() { return Constructors.GetHolvarStrings(); }
  public Asset Core() { return Constructors.GetHolvarAsset(); }
  public bool SameCore() { Asset a = Constructors.GetHolvarAsset(); return a and a == Constructors.GetHolvarAsset(); }
  public bool NoPathDisplay() { return Constructors.NewTrackPathDisplay() == null; }
  public bool SoupThroughConstructors() { return Constructors.NewSoup() != null; }
  public bool NoImage() { return Constructors.NewImage() == null; }
  public DriverCommand kept;
  public DriverCommand Command(Asset asset) { return Constructors.NewDriverCommand(asset); }
  public void Keep(Asset asset) { kept = Constructors.NewDriverCommand(asset); }
  public void Drop() { kept = null; }
  public DriverCommands Queue() { return Constructors.NewDriverCommands(); }
  public int QueueRepeatAndSize() {
    DriverCommands queue = Constructors.NewDriverCommands();
    queue.SetDriverScheduleRepeat(true);
    DriverScheduleCommand[] orders = queue.GetDriverScheduleCommands();
    int count = orders.size();
    if (queue.GetDriverScheduleRepeat()) return 100 + count;
    return count;
  }
  public int CountOrders(DriverCommands queue) { DriverScheduleCommand[] orders = queue.GetDriverScheduleCommands(); return orders.size(); }
  public bool TwoQueues() { return Constructors.NewDriverCommands() != Constructors.NewDriverCommands(); }
};
)"},
};

// The core strings asset as a fixture: one text in its string table.
void InstallCoreStrings()
{
    // The program's database of the wiring suites.
    vehicletest::EnsureVehicleAssets();
    // Not guarded by a static, unlike the command assets: the core strings test deletes the asset
    // at its end, so every round has to install it anew.
    vosktest::TempFolder copy("wiring-corestrings");
    const std::filesystem::path folder = std::filesystem::path(copy.Path()) / "corestrings";
    std::filesystem::create_directories(folder);
    // The temporary stream closes with the statement, so the config is complete on disk before the
    // folder is installed.
    std::ofstream(folder / "config.txt")
        << "kuid " << GSOConstructors::kCoreStringsAsset.ToStringWithPrefix("").Text() << "\n"
        << "kind \"drivercharacter\"\nusername \"Core strings\"\nholvar-build 3.5\n"
        << "string-table\n{\n  greeting \"Hello from the core\"\n}\n";
    // The install answers with the id it read from the config, so equality shows both that it
    // succeeded and that the asset has the id Constructors looks for. A failure leaves only this
    // function.
    ASSERT_EQ(vosktest::InstallFixtureFolder(folder.string()), GSOConstructors::kCoreStringsAsset);
    // Needed because the test has already asked for this asset while it was absent; an answer
    // remembered from then must not be used again.
    KOBInvalidateSpecResolution();
}

// Both ids are free for this suite alone. The second belongs to a drivercharacter and serves to
// show how a wrong kind is turned down.
constexpr KUID kCommand{570470, 100301, 0};
constexpr KUID kNotACommand{570470, 100302, 0};

// A driver command asset of the probe's command class, and an asset of
// another kind.
void InstallCommandAssets()
{
    vehicletest::EnsureVehicleAssets();
    // Runs once per process and keeps its result, so later rounds find both assets installed, and
    // a failed install keeps failing the assertion below.
    static const bool installed = [] {
        vosktest::TempFolder copy("wiring-ctorcommands");
        // Each row holds only the lines that differ by kind; the loop adds the id, username and
        // build number that every config needs.
        const struct
        {
            KUID kuid;
            const char* folder;
            const char* config;
        } assets[] = {
            {kCommand, "command", "kind \"drivercommand\"\nscript \"/ctorcommand\"\nclass \"CtorCommand\"\n"},
            {kNotACommand, "driver", "kind \"drivercharacter\"\n"},
        };
        bool ok = true;
        for (const auto& a : assets) {
            const std::filesystem::path folder = std::filesystem::path(copy.Path()) / a.folder;
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "config.txt") << "kuid " << a.kuid.ToStringWithPrefix("").Text() << "\n"
                                                 << a.config << "username \"Ctor " << a.folder
                                                 << "\"\nholvar-build 3.5\n";
            // Installing on the left of the && keeps the second asset from being skipped when the
            // first fails.
            ok = vosktest::InstallFixtureFolder(folder.string()) == a.kuid && ok;
        }
        KOBInvalidateSpecResolution();
        return ok;
    }();
    ASSERT_TRUE(installed);
}

// Turns an asset id into a script argument carrying a count of its own. The tests never release it
// after a call, so a fresh argument is made for each call instead of reusing one. With no asset
// the result is 0, a null argument, and the failure is recorded without stopping the job.
uint64_t AssetArg(GSRuntime::GSContext* context, const KUID& kuid)
{
    GSOAsset* asset = GSOAsset::GetOrCreate(context, kuid);
    EXPECT_NE(asset, nullptr);
    const uint64_t reference = asset ? asset->GetInstance(nullptr) : 0;
    if (reference)
        GSRuntime::GSAddReference(reference);
    return reference;
}

// Scripts are compiled once for the suite; the probe is a member, so each test gets a new one and
// starts it in its own world.
class AppWorldScriptsConstructors : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scripts = wiringtest::StartConstructorsScripts("wiring-constructors", kSources, {"ctorcommand", "ctorprobe"});
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(GSOStringTable::LoadScriptClasses());
        // The helper's assertions could only leave the helper itself; the wrapper ends SetUp as
        // well, before a probe is looked up among classes that did not load.
        ASSERT_NO_FATAL_FAILURE(wiringtest::LoadConstructorsClasses());
        ASSERT_TRUE(GSODriverQueueObject::LoadScriptClasses());
        // The class must be set before Start, which takes only the world. It is looked up for
        // every test because gtest makes a new fixture object each time.
        m_probe.cls = vosktest::ScriptLibraries::Find("ctorprobe.gsl", "CtorProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // What a probe call answered, held (its count released when it goes).
    struct Answer
    {
        // Owns one count on the object a call answered, or is 0 for null. Hand it on by reference:
        // a copy would release the same count a second time.
        uint64_t reference = 0;
        ~Answer()
        {
            if (reference)
                GSRuntime::GSReleaseReference(reference);
        }
        // Borrowed from the count held here, so the pointer is good only as long as this Answer or
        // some other holder lives.
        GSRuntime::GSObjectReference* Owner() const { return reference ? GSRuntime::GSOwnerOf(reference) : nullptr; }
        int64_t Count() const { return reference ? GSRuntime::GSHeaderOf(reference)->referenceCount : 0; }
    };
    // The call writes straight over the reference, so the Answer has to be a fresh one; an older
    // count in it would be lost without a release.
    void Call(const char* signature, Answer& answer) { EXPECT_TRUE(m_probe.Run(signature, &answer.reference)) << signature; }
    // A call that fails gives false besides recording the failure, so a check that expects true
    // cannot pass by accident.
    bool Bool(const char* signature)
    {
        bool result = false;
        EXPECT_TRUE(m_probe.Run(signature, &result)) << signature;
        return result;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppWorldScriptsConstructors::s_scripts = nullptr;

// A world's scripts make empty product filters of their own through
// Constructors (one new filter a call, in the world's context, the script's
// only count); Constructors is also a ConstructorsBase, and its image and
// path display are null.
TEST_F(AppWorldScriptsConstructors, ScriptsMakeProductFiltersAndTheBaseObjects)
{
    bool isFilter = false, empty = false, inContext = false, two = false, unlocked = false;
    bool soup = false, noImage = false, noPath = false;
    int64_t count = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ConstructorsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            // Lives to the end of the job, past Stop, and so keeps the filter valid for the checks
            // in between. A count of 1 is this holder's own, which shows that Constructors keeps
            // none.
            Answer made;
            Call("$ProductFilter@CtorProbe::Filter()", made);
            count = made.Count();
            auto* filter = dynamic_cast<GSOProductFilter*>(made.Owner());
            isFilter = filter != nullptr;
            empty = filter && filter->Products().empty() && filter->Categories().empty();
            // Compared inside the job, while the world and its context still exist; only the
            // outcome is carried out.
            inContext = filter && filter->context == GSOWorldScriptMembers::GetScriptContext(world);
            // The script holds both new filters while it compares them, so they cannot seem
            // different or equal through a reused address.
            two = Bool("$bool@CtorProbe::TwoFilters()");
            // The script method also answers false for a null filter, so true means a filter was
            // made and is not locked.
            unlocked = Bool("$bool@CtorProbe::FilterUnlocked()");
            soup = Bool("$bool@CtorProbe::SoupThroughConstructors()");
            noImage = Bool("$bool@CtorProbe::NoImage()");
            noPath = Bool("$bool@CtorProbe::NoPathDisplay()");
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(isFilter);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(inContext);
    EXPECT_TRUE(two);
    EXPECT_TRUE(unlocked);
    EXPECT_TRUE(soup);
    EXPECT_TRUE(noImage);
    EXPECT_TRUE(noPath);
}

// Without the core strings asset its table and asset are null; once it is
// installed, the table holds its texts and the asset is one object, loaded
// once for the process.
TEST_F(AppWorldScriptsConstructors, TheCoreStringsAssetIsLoadedOnceAndGivesItsTable)
{
    // Lets go of a use that earlier code in the process may have left, which would otherwise hide
    // the state without the asset.
    GSOConstructors::ReleaseCoreStringsAsset();
    bool missingTable = false, missingAsset = false;
    std::string greeting;
    KUID assetKUID = KUID::Null();
    bool same = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CoreStringsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            {
                // These answers get a block of their own so that the second round starts with
                // empty ones. Asking again in the same world also shows that a null answer is not
                // remembered once the asset is there.
                Answer table, asset;
                Call("$StringTable@CtorProbe::Strings()", table);
                Call("$Asset@CtorProbe::Core()", asset);
                missingTable = table.reference == 0;
                missingAsset = asset.reference == 0;
            }
            InstallCoreStrings();
            Answer table, asset;
            Call("$StringTable@CtorProbe::Strings()", table);
            Call("$Asset@CtorProbe::Core()", asset);
            if (auto* strings = dynamic_cast<GSOStringTable*>(table.Owner()))
                greeting = strings->Lookup("greeting");
            if (auto* core = dynamic_cast<GSOAsset*>(asset.Owner()))
                assetKUID = core->GetKUID();
            // True needs a real asset and the same object from two calls; two nulls would be equal
            // but still give false.
            same = Bool("$bool@CtorProbe::SameCore()");
            m_probe.Stop();
        }));
    }
    // Taken after the world has ended, so a reference found here is held for the process and not
    // by the world's scripts.
    const SpecReference held = GSOConstructors::GetCoreStringsAsset();
    EXPECT_TRUE(missingTable);
    EXPECT_TRUE(missingAsset);
    EXPECT_EQ(greeting, "Hello from the core");
    EXPECT_EQ(assetKUID, GSOConstructors::kCoreStringsAsset);
    EXPECT_TRUE(same);
    // Fatal, since the next line calls Get through it and has nothing to compare if it is empty.
    ASSERT_TRUE(held);
    // The process keeps its use until shutdown lets it go.
    EXPECT_EQ(GSOConstructors::GetCoreStringsAsset().Get(), held.Get());
    // The process's use is let go before the asset is deleted. Resolution is invalidated last, so
    // that a later round starts by finding nothing.
    GSOConstructors::ReleaseCoreStringsAsset();
    // Missing again for the program's later rounds (--gtest_repeat).
    EXPECT_TRUE(KOBDeleteAsset(GSOConstructors::kCoreStringsAsset, true, nullptr));
    vosktest::SpecAssetDatabase::ForgetAsset(GSOConstructors::kCoreStringsAsset);
    KOBInvalidateSpecResolution();
}

// A script makes driver commands of its own: each call a new command of the
// asset's class (its Init run once), in no list of the world's, kept while
// the script holds it and let go once it does not; an asset of another kind
// raises and gives null.
TEST_F(AppWorldScriptsConstructors, ScriptsMakeDriverCommandsOfTheirOwn)
{
    InstallCommandAssets();
    bool isCommand = false, distinct = false, wrongIsNull = false;
    int32_t inits = -1;
    KUID kuid = KUID::Null();
    // The starting values are wrong on purpose: 99 stays if the world has no command list or the
    // job ends early, and then fails against the expected count.
    size_t inWorldList = 99, keptWhileHeld = 0, keptAfterDrop = 99;
    std::vector<std::string> raised;
    // The observer is a lambda without captures, so it reaches the texts through a static pointer.
    // The pointer is set anew in each run because raised is a local that changes between rounds.
    static std::vector<std::string>* s_raised = nullptr;
    s_raised = &raised;
    GSOSetRaiseObserver([](const char* text) { s_raised->push_back(text); });
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CtorCommandWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            HolvarScriptContext* context = m_probe.context;
            // The static object of this world's context, the one the probe's scripts call, so the
            // number of kept commands read from it is theirs.
            auto* constructors = dynamic_cast<GSOConstructors*>(context->GetStaticObject(GSOConstructors::ScriptClass()));
            if (!constructors)
                return ADD_FAILURE() << "no Constructors object of the world's";
            {
                // Both commands are alive together while they are compared, so different addresses
                // mean different objects. Leaving the block releases both, which the counts
                // further down depend on.
                Answer first, second;
                EXPECT_TRUE(m_probe.Run("$DriverCommand@CtorProbe::Command(Asset)", &first.reference,
                                        AssetArg(context, kCommand)));
                EXPECT_TRUE(m_probe.Run("$DriverCommand@CtorProbe::Command(Asset)", &second.reference,
                                        AssetArg(context, kCommand)));
                auto* command = dynamic_cast<GSODriverCommand*>(first.Owner());
                isCommand = command != nullptr;
                distinct = first.Owner() && first.Owner() != second.Owner();
                if (command) {
                    kuid = command->GetKUID();
                    // Asks the new command's own script how often Init ran. The counter starts at
                    // 0 and goes up by one per run, so 1 rules out both a missed and a doubled
                    // Init; the local starts at -1 to show a call that wrote nothing.
                    EXPECT_TRUE(GSRuntime::GSCallScriptFunction(command->ScriptClass(), command->Header(), context,
                                                                "$int@CtorCommand::Inits()", &inits));
                }
            }
            if (DriverCommandList* list = GSOWorldDriverLists::GetCommandList(world))
                inWorldList = list->GetCommands().size();
            // The probe stores this command in a field, so it outlives the call. With the first
            // two released, the count read next is 0 + 1 = 1.
            EXPECT_TRUE(m_probe.Run("$void@CtorProbe::Keep(Asset)", AssetArg(context, kCommand)));
            // The two the test let go drop out as the next is made.
            keptWhileHeld = constructors->CountKeptCommands();
            EXPECT_TRUE(m_probe.Run("$void@CtorProbe::Drop()"));
            Answer another;
            EXPECT_TRUE(m_probe.Run("$DriverCommand@CtorProbe::Command(Asset)", &another.reference,
                                    AssetArg(context, kCommand)));
            // Still 1, but for another command: the one the probe dropped has gone and the one
            // just made is held by another. Had the dropped one stayed, this would be 2.
            keptAfterDrop = constructors->CountKeptCommands();

            // Calls the native directly instead of through the probe, because pushed tells a null
            // that was really returned from a call that returned nothing at all.
            vosktest::NativeFrameCall call;
            EXPECT_TRUE(call.Call(constructors, "Constructors", "$DriverCommand@Constructors::NewDriverCommand(Asset)",
                                  {AssetArg(context, kNotACommand)}));
            wrongIsNull = call.pushed && call.result == 0;
            m_probe.Stop();
        }));
    }
    // Must come before the test returns, as the observer writes into raised, which ends with the
    // test.
    GSOSetRaiseObserver(nullptr);
    EXPECT_TRUE(isCommand);
    EXPECT_TRUE(distinct);
    EXPECT_EQ(kuid, kCommand);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(inWorldList, 0u);
    EXPECT_EQ(keptWhileHeld, 1u);
    EXPECT_EQ(keptAfterDrop, 1u);
    EXPECT_TRUE(wrongIsNull);
    // The whole list is compared, so the valid commands made earlier must have raised nothing.
    EXPECT_EQ(raised, std::vector<std::string>{"Constructors.NewDriverCommand> incorrect asset type"});
}

// A script's own queue is empty, bound to the queue natives while the
// script holds it (each call a new one), and unbound once it goes.
TEST_F(AppWorldScriptsConstructors, ScriptsMakeEmptyQueuesOfTheirOwn)
{
    int32_t repeatAndSize = -1;
    bool two = false, bound = false, empty = false, unbound = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CtorQueueWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            // Two answers packed into one number: 100 when repeat reads back as set, plus the
            // number of orders. An empty queue that kept its flag gives 100 + 0; a lost flag would
            // give 0 and a stray order 101.
            repeatAndSize = m_probe.Int("$int@CtorProbe::QueueRepeatAndSize()");
            two = Bool("$bool@CtorProbe::TwoQueues()");
            // Declared outside the block so that the same address can be asked about after the
            // queue has been released.
            GSRuntime::GSObjectReference* owner = nullptr;
            {
                Answer queue;
                Call("$DriverCommands@CtorProbe::Queue()", queue);
                owner = queue.Owner();
                // This shared pointer keeps the queue alive as well, so it has to stay inside the
                // block. As the later local it goes first, then the Answer releases the script
                // object.
                const std::shared_ptr<DriverCommands> held = DriverScriptNatives::QueueOf(owner);
                // The static cast is reached only after the dynamic one succeeded, because &&
                // stops at the first false. The binding and the object must lead to the same
                // queue.
                bound = held && dynamic_cast<GSODriverQueueObject*>(owner) &&
                        held == static_cast<GSODriverQueueObject*>(owner)->Queue();
                empty = held && held->Count() == 0;
            }
            // The Answer's count is gone, so owner serves here only as the key of a lookup and
            // must not be used as an object any more.
            unbound = DriverScriptNatives::QueueOf(owner) == nullptr;
            m_probe.Stop();
        }));
    }
    EXPECT_EQ(repeatAndSize, 100);
    EXPECT_TRUE(two);
    EXPECT_TRUE(bound);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(unbound);
}

namespace {
// An order with nothing behind it, for a queue's count.
struct PlainOrder final : DriverScheduleCommand
{
    // The queue is only counted, so a null id, a fresh container per call and a setter that drops
    // its input are enough.
    KUID GetCommandKUID() const override { return KUID::Null(); }
    TagContainer GetProperties() const override { return TagContainer::MakeNew(); }
    void SetProperties(const TagContainer&) override {}
};
} // namespace

// A queue owned elsewhere (a driver's) has one script object per context,
// made and bound on first use, which scripts drive and which does not keep
// the queue; the context's end lets its objects go.
TEST_F(AppWorldScriptsConstructors, AQueueOwnedElsewhereHasOneObjectPerContext)
{
    bool same = false, other = false, bound = false, notOwned = false, goneUnbound = false;
    int32_t orders = -1;
    size_t cachedInWorld = 0;
    // Outlives the world as a bare address, kept only to ask afterwards how many objects are
    // cached under it.
    GSRuntime::GSContext* ended = nullptr;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CtorSharedQueueWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            ended = m_probe.context;
            // The test owns this queue, in the place of a driver. It must stay alive while the
            // script counts its orders, since the script object does not hold it.
            auto queue = std::make_shared<DriverCommands>();
            queue->QueueNew(std::make_shared<PlainOrder>());
            queue->QueueNew(std::make_shared<PlainOrder>());
            GSODriverQueueObject* object = GSODriverQueueObject::ForQueue(m_probe.context, queue);
            same = object && GSODriverQueueObject::ForQueue(m_probe.context, queue) == object;
            bound = object && DriverScriptNatives::QueueOf(object) == queue;
            // Tells the two sorts of queue object apart: one made by a script answers its queue
            // from Queue(), while one for a queue owned elsewhere has none there and is found
            // through its binding alone.
            notOwned = object && !object->Queue();
            if (object) {
                const uint64_t reference = object->GetInstance(nullptr);
                // Gives the argument a count of its own, as AssetArg does, so that the call does
                // not use up one belonging to the cached object.
                GSRuntime::GSAddReference(reference);
                EXPECT_TRUE(m_probe.Run("$int@CtorProbe::CountOrders(DriverCommands)", &orders, reference));
            }
            {
                auto another = std::make_shared<DriverCommands>();
                GSODriverQueueObject* second = GSODriverQueueObject::ForQueue(m_probe.context, another);
                other = second && second != object;
                // One object for each of the two queues, although the first was asked for twice.
                // Read before the second queue is dropped.
                cachedInWorld = GSODriverQueueObject::CountCached(m_probe.context);
                // Drops the last owner of the second queue. Its script object is still there, but
                // the binding must now find no queue, which shows that the object kept nothing
                // alive.
                another.reset();
                goneUnbound = second && !DriverScriptNatives::QueueOf(second);
            }
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(bound);
    EXPECT_TRUE(notOwned);
    EXPECT_EQ(orders, 2);
    EXPECT_TRUE(other);
    EXPECT_EQ(cachedInWorld, 2u);
    EXPECT_TRUE(goneUnbound);
    // Checked after the world's block, as it is the end of the context that empties the cache: 2
    // objects before, 0 now.
    EXPECT_EQ(GSODriverQueueObject::CountCached(ended), 0u);
}

} // namespace appworldscriptsconstructors
