/*
 * Tests the junctions that a scenery object with its own track carries: their binding to track
 * vertices, clicks and levers, train detection, script access and permits. A fixture builds one
 * yard from a configuration text and a world that answers with fixed attachment points, and each
 * test then drives the yard or its junctions directly. Effects are read back from the vertex
 * setting, the lever state and the messages recorded in world.router.posted, which tests clear
 * just before the action they measure. Objects local to a test, such as script libraries, lists
 * and permit hosts, end before the yard does, so tests detach them first.
 */
#include "MapKindsTestSupport.h"

#include "context/GSContext.h"
#include "graph/TrackGraphObserver.h"
#include "graph/TrackVertex.h"
#include "items/WorldList.h"
#include "permits/GameMutex.h"
#include "router/GSRouter.h"
#include "ScriptNativeCall.h"
#include "natives/GSNativeFunction.h"
#include "script/TrackScriptNatives.h"
#include "scenery/MOFixedTrackAssetSpec.h"
#include "scenery/MOSWTAttachedJunction.h"
#include "ScriptCompileSupport.h"
#include "library/GSMachine.h"
#include "values/GSArray.h"

#include <array>
#include <map>
#include <memory>

using namespace kindstest;

namespace {

// A Y of the object's own track: main a.v0 - a.v1 - a.v2 and a branch
// a.v1 - a.v3, with the junction at a.v1 (its lever mesh "lever") and five
// more junction entries whose points the meshes do not have.
class YardWorld : public TestKindWorld
{
public:
    YardWorld(WorldCel* cel, GSRuntime::GSContext& context) : TestKindWorld(cel), context(context) {}
    bool AreMeshesReady(const MapKindBase&) const override { return true; }
    bool FindAttachmentPoint(const MapKindBase&, const std::string& name, float local[3]) const override
    {
        // Coordinates are x and y, with z set to 0 below. Names outside this table report failure,
        // which is how the yard gets junctions without a vertex.
        static const std::map<std::string, std::array<float, 2>> points = {
            {"a.v0", {0, 0}}, {"a.v1", {50, 0}}, {"a.v2", {150, 0}}, {"a.v3", {150, 20}}};
        const auto it = points.find(name);
        if (it == points.end())
            return false;
        local[0] = it->second[0], local[1] = it->second[1], local[2] = 0;
        return true;
    }
    // Script nodes go to the router of the fixture's script context, not to the recording router
    // that the tests inspect.
    void AttachScriptNode(GSRuntime::GSGameObject& object) override { context.router->AddNode(&object); }
    GSRuntime::GSContext& context;
};

std::string YardConfig()
{
    // Both tracks name a.v1, which makes it the shared vertex where the branch leaves the main
    // line. Only entry 0 names a lever mesh.
    std::string c = "kind \"fixedtrack\"\nholvar-build 3.5\n"
                    "mesh-table {\ndefault {\n}\nlever {\n}\n}\n"
                    "attached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v1\"\n2 \"a.v2\"\n}\n}\n"
                    "branch {\nvertices {\n0 \"a.v1\"\n1 \"a.v3\"\n}\n}\n}\n"
                    "junction-vertices {\n0 {\njunction-vertex \"a.v1\"\njunction-lever-mesh \"lever\"\n}\n";
    // Gives a.none1 to a.none5, none of them in the world's point table.
    for (int i = 1; i < 6; ++i)
        c += std::to_string(i) + " {\njunction-vertex \"a.none" + std::to_string(i) + "\"\n}\n";
    return c + "}\n";
}

class AttachedJunctionTest : public ::testing::Test
{
protected:
    WorldCel cel;
    GSRuntime::GSContext context;
    YardWorld world{&cel, context};
    SpecMaker specs;
    // Declared last because members are destroyed in reverse order: even without TearDown the yard
    // would go before the specs, world, context and cel it was built with.
    std::unique_ptr<MOSceneryWithTrack> yard;

    void SetUp() override
    {
        SpecReference spec = specs.Make(YardConfig());
        yard.reset(static_cast<MOSceneryWithTrack*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        // A refused node ends SetUp here, before OnCreated runs on the yard.
        ASSERT_TRUE(context.router->AddNode(yard.get()));
        yard->OnCreated();
    }
    void TearDown() override { yard.reset(); }
};

} // namespace

TEST_F(AttachedJunctionTest, TheOwnerBindsItsJunctionsToItsVertices)
{
    // All six entries count as junctions, though only the first finds its vertex.
    ASSERT_EQ(yard->CountAttachedJunctions(), 6u);
    EXPECT_TRUE(yard->HasFlagBit(MapKindBase::kBitReceivesClicks));
    MOSWTAttachedJunction* junction = yard->GetAttachedJunction(0);
    ASSERT_NE(junction->GetVertex(), nullptr);
    // Index 1 is a.v1, the second vertex of the main track.
    EXPECT_EQ(int32_t(junction->GetVertex()->GetId()), yard->GetAttachedVertexId(1));
    // The three links lead to a.v0, a.v2 and a.v3.
    EXPECT_EQ(junction->GetVertex()->CountLinks(), 3);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(yard->GetAttachedJunction(i)->GetVertex(), nullptr) << "its point is missing: " << i;
    EXPECT_EQ(yard->GetJunctionLeverState(1), -1) << "no lever mesh";

    // The yard needs an id in a list before its junctions can report ids derived from it.
    WorldList list(nullptr, 9, 4);
    ASSERT_TRUE(list.AddWithId(yard.get(), 30));
    const struct
    {
        size_t index;
        uint8_t id;
        uint8_t permit;
    } ids[] = {{0, 1, 2}, {5, 11, 12}};
    // Junction i uses 2i + 1 for replication and 2i + 2 for permits, so the two never collide
    // within one owner: index 5 gives 11 and 12. Both ends of the range are checked.
    for (const auto& c : ids) {
        EXPECT_EQ(yard->GetAttachedJunction(c.index)->GetReplicationId().sub, c.id);
        EXPECT_EQ(yard->GetAttachedJunction(c.index)->GetPermitKey().sub, c.permit);
        EXPECT_EQ(yard->GetAttachedJunction(c.index)->GetReplicationId().objectId, 30);
    }
    // The list is local while the yard lives until TearDown, so the yard is taken out first.
    list.Remove(yard.get());
}

TEST_F(AttachedJunctionTest, AClickTogglesTheFirstJunctionAndItsLever)
{
    MOSWTAttachedJunction* junction = yard->GetAttachedJunction(0);
    const int before = junction->GetDirection();
    // Drops what setting up posted, so that the single message expected below is the toggle's.
    world.router.posted.clear();
    ASSERT_TRUE(yard->OnUserClick());
    EXPECT_NE(junction->GetDirection(), before);
    ASSERT_EQ(world.router.posted.size(), 1u);
    EXPECT_NE(world.router.posted[0].find(" Junction Toggled"), std::string::npos);
    // The lever shows 1 for any setting other than 0.
    EXPECT_EQ(yard->GetJunctionLeverState(0), junction->GetVertex()->GetSetting() != 0 ? 1 : 0);

    CXStreamDynamicBuffer out;
    yard->SaveJunctionDirectionData(out);
    const std::vector<uint8_t> saved = Bytes(out);
    // That is 4 + 4 + 54 = 62 bytes; junctions without a vertex are saved too.
    EXPECT_EQ(saved.size(), 8u + 6u * 9u) << "version, count and six present states";
    // Throws the junction back to its starting direction. Loading must then bring back the toggled
    // one, so the check would fail if the load did nothing.
    yard->OnUserClick();
    ReadStream in(saved);
    yard->LoadJunctionDirectionData(in.stream);
    EXPECT_NE(junction->GetDirection(), before) << "the saved direction is back";
}

TEST_F(AttachedJunctionTest, TrainsNearTheVertexReachTheJunctionsDetector)
{
    MOSceneryWithTrack::TrainAtObject train;
    train.node = 700;
    // The vehicle stands at x = 55, 5 m from the junction at x = 50.
    train.vehicles = {{701, At(55, 0)}};
    world.router.posted.clear();
    yard->UpdateTriggersForTrain(train, nullptr);
    // Reporting the train only records it; the enter message is looked for after this update.
    world.UpdateTriggers(0.4f);
    size_t enters = 0;
    // Both parts must be in the same message. The number sought is the train's node 700, not its
    // vehicle 701, and a total of 1 also shows that the five unbound junctions stay silent.
    for (const std::string& p : world.router.posted)
        enters += p.find(" Junction InnerEnter") != std::string::npos && p.find("700") != std::string::npos;
    EXPECT_EQ(enters, 1u) << "within 10 m of the junction, reported by its train";
}

TEST_F(AttachedJunctionTest, ScriptsGetTheJunctionsByIndex)
{
    vosktest::ScriptLibraries scripts{"yard-junctions",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"yardthings.gs", "include \"gs.gs\"\nclass Thing isclass GameObject {};\n"}},
                                      {},
                                      {"gs", "yardthings"}};
    GSRuntime::GSClass* thing = vosktest::ScriptLibraries::Find("yardthings.gsl", "Thing");
    ASSERT_NE(thing, nullptr);
    // Junctions 0 and 3 have their script objects; the others none yet.
    for (size_t i : {0u, 3u})
        ASSERT_TRUE(yard->GetAttachedJunction(i)->SetScriptClass(thing, &scripts.context));

    MOSceneryWithTrack::RegisterNatives();
    // The native is looked up by its full signature text, return type included, so a change to the
    // declaration has to be repeated here.
    GSRuntime::GSNativeFunction* native =
        GSMachine::Get().FindNative("SceneryWithTrack", "$JunctionBase[]@SceneryWithTrack::GetAttachedJunctions()");
    ASSERT_NE(native, nullptr);
    const vosktest::NativeCallOutcome got = vosktest::RunNative(native, yard.get());
    ASSERT_TRUE(got.called);
    ASSERT_NE(got.value, 0u);
    // The outcome carries a raw script reference; the header in front of it leads to the owning
    // object, which the cast then proves to be an array.
    auto* array = dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSHeaderOf(got.value)->owner);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->length, 6);
    for (int i = 0; i < 6; ++i) {
        // The array keeps one slot per junction, with 0 where there is no script object, so an
        // index in the script matches the index in the yard.
        const uint64_t expected = i == 0 || i == 3 ? yard->GetAttachedJunction(size_t(i))->GetInstance(nullptr) : 0;
        EXPECT_EQ(array->items[i], expected) << i;
    }
    // The test holds the returned reference and gives it up only after the last use of array,
    // which points into the same object.
    GSRuntime::GSReleaseReference(got.value);
    // The class belongs to scripts, which ends with this test while the junctions live on to
    // TearDown.
    for (size_t i : {0u, 3u})
        yard->GetAttachedJunction(i)->SetScriptClass(nullptr, &scripts.context);
}

// As the object's script starts its junctions run "JunctionBaseGameObject"
// (a game object and a "JunctionBase"): the junction natives called on
// each reach that junction, and a user's click runs the class's own
// UserRequestToggle, which here throws nothing.
TEST_F(AttachedJunctionTest, ItsJunctionsRunTheJunctionClassAndTheNativesReachThem)
{
    TrackScriptNatives::RegisterNatives();
    vosktest::ScriptLibraries scripts{
        "yard-junction-class",
        {{"gs.gs", vosktest::kGameObjectStandIn},
         {"junctionbase.gs", "class JunctionBase {\n  public native int GetDirection(void);\n"
                             "  public native void ToggleJunction(void);\n"
                             "  public void UserRequestToggle(void) { ToggleJunction(); }\n};\n"},
         {"junctionbasegameobject.gs", "include \"gs.gs\"\ninclude \"junctionbase.gs\"\n"
                                       "game class JunctionBaseGameObject isclass GameObject, JunctionBase {\n"
                                       "  // A click asks; this yard keeps its junctions as they are.\n"
                                       "  public void UserRequestToggle(void) { }\n};\n"}},
        {},
        {"gs", "junctionbase", "junctionbasegameobject"}};
    GSRuntime::GSClass* cls = vosktest::ScriptLibraries::Find("junctionbasegameobject.gsl", "JunctionBaseGameObject");
    ASSERT_NE(cls, nullptr);
    // Junctions without a vertex get their script object as well, hence 6 and not 1.
    EXPECT_EQ(yard->StartJunctionScripts(cls), 6u);
    MOSWTAttachedJunction* junction = yard->GetAttachedJunction(0);
    ASSERT_TRUE(junction->ScriptClass() && junction->ScriptClass()->IsA("JunctionBase"));
    // Natives receive a script object, so this step from the object to its JunctionBase part is
    // what lets them reach the right junction.
    EXPECT_EQ(TrackScriptNatives::JunctionOf(junction), static_cast<JunctionBase*>(junction));

    GSRuntime::GSNativeFunction* get = GSMachine::Get().FindNative("JunctionBase", "$int@JunctionBase::GetDirection()");
    GSRuntime::GSNativeFunction* toggle =
        GSMachine::Get().FindNative("JunctionBase", "$void@JunctionBase::ToggleJunction()");
    ASSERT_TRUE(get && toggle);
    const int first = junction->GetDirection();
    vosktest::NativeCallOutcome got = vosktest::RunNative(get, junction);
    ASSERT_TRUE(got.called && got.pushed);
    EXPECT_EQ(int32_t(got.value), first);
    // Calls the native directly and so bypasses UserRequestToggle, whose override in the derived
    // class is empty.
    ASSERT_TRUE(vosktest::RunNative(toggle, junction).called);
    EXPECT_NE(junction->GetDirection(), first) << "the native threw this junction";
    const int thrown = junction->GetDirection();

    // The click still counts as handled although nothing moves, because the script received it.
    EXPECT_TRUE(yard->OnUserClick());
    EXPECT_EQ(junction->GetDirection(), thrown) << "the click went to the script, which kept it";
    // Serves two ends: the class is let go before scripts ends, and the next click finds no script
    // and takes the junction's own path.
    for (size_t i = 0; i < yard->CountAttachedJunctions(); ++i)
        yard->GetAttachedJunction(i)->SetScriptClass(nullptr, &scripts.context);
    EXPECT_TRUE(yard->OnUserClick());
    EXPECT_NE(junction->GetDirection(), thrown) << "without the script the junction throws itself";
}

namespace {

// Numbers permits and records the grants.
class YardPermitHost : public GamePermitHost
{
public:
    // Numbers start at 1 and are shared by all mutexes that use this host.
    uint32_t IssuePermitNumber(uint32_t) override { return next++; }
    // The order of the entries is the order of the grants, which the tests compare as a whole.
    void PostPermitGranted(uint32_t recipient, uint32_t) override { granted.push_back(recipient); }
    uint32_t next = 1;
    std::vector<uint32_t> granted;
};

} // namespace

// Each attached junction takes permits on a mutex of its own, keyed by its
// owner and 2i + 2, once the owner has an id; the mutex goes with the owner.
TEST_F(AttachedJunctionTest, EachJunctionGrantsPermitsOnAMutexOfItsOwn)
{
    YardPermitHost host;
    WorldList mutexes(nullptr, 1, 0);
    cel.SetPermitServices(&mutexes, &host);
    MOSWTAttachedJunction* first = yard->GetAttachedJunction(0);
    MOSWTAttachedJunction* sixth = yard->GetAttachedJunction(5);
    // Without an id of the owner there is no key: no permit.
    EXPECT_EQ(first->MakeScriptPermit(70, 0), nullptr);
    // The refused request must not leave a mutex behind either.
    EXPECT_EQ(first->GetPermitMutex(), nullptr);

    WorldList list(nullptr, 9, 4);
    ASSERT_TRUE(list.AddWithId(yard.get(), 30));
    std::unique_ptr<GamePermit> a(first->MakeScriptPermit(70, 1));
    std::unique_ptr<GamePermit> b(first->MakeScriptPermit(71, 2));
    std::unique_ptr<GamePermit> c(sixth->MakeScriptPermit(72, 2));
    ASSERT_TRUE(a && b && c);
    ASSERT_NE(first->GetPermitMutex(), nullptr);
    const uint8_t listKey = first->GetPermitKey().listKey;
    EXPECT_EQ(first->GetPermitMutex()->GetKey(), (GameMutexKey{listKey, 30, 2}));
    EXPECT_EQ(sixth->GetPermitMutex()->GetKey(), (GameMutexKey{listKey, 30, 12}));
    // Two mutexes for three permits: the first junction's two requests share one.
    EXPECT_EQ(mutexes.CountItems(), 2u);
    // The junction's branches exclude each other; the other junction's mutex is apart.
    EXPECT_TRUE(a->IsGranted());
    EXPECT_FALSE(b->IsGranted());
    EXPECT_TRUE(c->IsGranted());
    // Recipient 71 is missing because its permit waits behind the one held by 70.
    EXPECT_EQ(host.granted, (std::vector<uint32_t>{70, 72}));
    // Ending the holder's permit passes the grant on to the waiting one within the same call.
    a.reset();
    EXPECT_TRUE(b->IsGranted());

    // The owner lets its junctions go: their mutexes and permits with them.
    first->ReleaseFromOwner();
    EXPECT_TRUE(b->IsRevoked());
    EXPECT_EQ(mutexes.CountItems(), 1u);
    list.Remove(yard.get());
    // The services point at locals of this test, while cel belongs to the fixture and lives
    // longer.
    cel.SetPermitServices(nullptr, nullptr);
}

// A permit on an attached junction captures its direction, and the junction
// thrown while held goes back to it when the permit ends; both tell the
// observers of the owner, whose track the junction switches.
TEST_F(AttachedJunctionTest, APermitKeepsTheDirectionItFoundAndTellsTheOwnersObservers)
{
    YardPermitHost host;
    WorldList mutexes(nullptr, 1, 0);
    cel.SetPermitServices(&mutexes, &host);
    WorldList list(nullptr, 9, 4);
    ASSERT_TRUE(list.AddWithId(yard.get(), 30));
    MOSWTAttachedJunction* junction = yard->GetAttachedJunction(0);
    TrackVertex* v = junction->GetVertex();
    ASSERT_NE(v, nullptr);
    const int8_t found = v->GetSetting();
    TrackGraphObserver watcher;
    // Watches the yard and not the junction, because observers register with the object that owns
    // the track.
    TrackGraphObserver::Observe(&watcher, yard.get());
    watcher.ClearFlags();

    std::unique_ptr<GamePermit> permit(junction->MakeScriptPermit(70, 0));
    ASSERT_TRUE(permit && permit->IsGranted());
    // The default holds the setting found at the grant; it is what the junction returns to later.
    EXPECT_EQ(junction->GetDefaultSetting(), found);
    // The qualified name calls the base class's own version, bypassing any override.
    EXPECT_TRUE(junction->JunctionBase::IsLockedForUser());
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged) << "the capture told the owner's observers";
    watcher.ClearFlags();

    // The user lock does not stop a direct toggle, so the junction can be moved away from its
    // captured setting while the permit is held.
    junction->ToggleJunction();
    ASSERT_NE(v->GetSetting(), found);
    const int thrownLever = yard->GetJunctionLeverState(0);
    // Clears the toggle's own flags and messages, leaving only what the permit's end causes.
    watcher.ClearFlags();
    world.router.posted.clear();
    permit.reset();
    EXPECT_EQ(v->GetSetting(), found);
    // The captured value is used once and then dropped, so a later permit captures afresh.
    EXPECT_EQ(junction->GetDefaultSetting(), JunctionStateRecord::kNoDefault);
    EXPECT_FALSE(junction->JunctionBase::IsLockedForUser());
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged) << "and so did its application";
    ASSERT_EQ(world.router.posted.size(), 1u);
    EXPECT_NE(world.router.posted[0].find(" Junction Toggled"), std::string::npos);
    EXPECT_NE(yard->GetJunctionLeverState(0), thrownLever) << "the owner's lever follows";

    list.Remove(yard.get());
    cel.SetPermitServices(nullptr, nullptr);
}
