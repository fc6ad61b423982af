/*
 * Puts junction levers on a small switch track and checks how they find their vertex, show and
 * change its direction, and tell others about it. A lever attaches to the nearer end of its
 * stretch when it is created, so the fixture sets its track position first. From then on the
 * vertex holds the direction, and the lever translates it into a mesh, overlay arrows and hints.
 * Changes travel outwards as a posted message, a sound and a wake-up for the signals that watch
 * the lever. The permit test adds a lock that remembers the direction and restores it. In each
 * test the levers must be deleted before the local world and track they point to.
 */
#include "MapKindsTestSupport.h"

#include "context/GSContext.h"
#include "geometry/ZelGeometry.h"
#include "graph/TrackSearch.h"
#include "graph/TrackVertex.h"
#include "items/WorldList.h"
#include "junctions/MOJunction.h"
#include "junctions/MOJunctionAssetSpec.h"
#include "permits/GameMutex.h"
#include "router/GSRouter.h"
#include "signals/MOSignal.h"
#include "signals/MOSignalBlockLogic.h"

#include <functional>
#include <memory>

using namespace kindstest;

namespace {

// A switch at B: the trunk A -> B, the branches B -> C and B -> D (or D -> B
// when the branch runs against the trunk).
struct SwitchTrack
{
    WorldCel cel;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t trunk = 0, straight = 0, branch = 0;
    // Lays the trunk along x from 0 to 100, the straight on to 250, and the branch to a point 30
    // to the side, which makes it about 153 long. The tests choose their positions from these
    // lengths to land near a given vertex.
    explicit SwitchTrack(bool branchAgainst = false)
    {
        a = cel.NewTrackVertex(At(0, 0));
        b = cel.NewTrackVertex(At(100, 0));
        c = cel.NewTrackVertex(At(250, 0));
        d = cel.NewTrackVertex(At(250, 30));
        trunk = cel.Connect(a, b);
        straight = cel.Connect(b, c);
        // Turned round, the branch ends at B instead of starting there, so a place close to B lies
        // near its far end, not near 0.
        branch = branchAgainst ? cel.Connect(d, b) : cel.Connect(b, d);
    }
};

// A world that records the sounds, lets a test supply the signals' logic as a function, and owns
// the overlay manager with which levers register.
class LeverWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    void PlaySoundEvent(MapKindBase&, const char* event) override { sounds.push_back(event); }
    // Without a function set there is no answer, and the result stays as the caller passed it. The
    // signature is ignored, as the tests tell callers apart by the object.
    bool CallScriptSoup(MapKindBase& object, const char*, TagContainer& result) override
    {
        return logic && logic(object, result);
    }
    JunctionOverlayManager* GetJunctionOverlays() const override { return overlays.get(); }
    std::function<bool(MapKindBase&, TagContainer&)> logic;
    std::vector<std::string> sounds;
    // It belongs to the world and holds plain pointers to the levers, one more reason for them to
    // go first.
    std::unique_ptr<JunctionOverlayManager> overlays = std::make_unique<JunctionOverlayManager>(nullptr, nullptr);
};

const char* kLever = "kind \"mojunction\"\n";

class JunctionLeverTest : public ::testing::Test
{
protected:
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::vector<std::unique_ptr<MapKindBase>> objects;

    // Builds an object of any kind and places it on the track. The cast to T is unchecked, so the
    // config's kind must match. The fixture owns the object; the returned pointer is only good
    // until objects is cleared.
    template <typename T>
    T* Make(MapKindWorld& world, WorldCel& cel, const char* config, uint32_t stretch, float at, uint8_t forward = 1)
    {
        SpecReference spec = specs.Make(config);
        auto* made = static_cast<T*>(MapKindSpec::Of(spec)->ConstructObject(&world));
        objects.emplace_back(made);
        // The position comes before OnCreated, which is where the lever looks for its vertex.
        made->SetTrackpos(Trackpos(&cel, stretch, at, forward));
        made->OnCreated();
        return made;
    }
    // A backstop only: the worlds are locals of the tests and are gone by now, so a test that has
    // one must clear its objects itself, with the guard below.
    void TearDown() override { objects.clear(); }
    // Declared after a test's world: its objects go first.
    struct ObjectsFirst
    {
        std::vector<std::unique_ptr<MapKindBase>>& objects;
        ~ObjectsFirst() { objects.clear(); }
    };
};

} // namespace

TEST_F(JunctionLeverTest, ALeverTakesTheNearerEndOfItsStretch)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    // The trunk is 100 long: at 30 the ends are 30 and 70 away, so A is taken; at 60 they are 60
    // and 40 away, so B is.
    const struct
    {
        float at;
        uint32_t vertex;
    } cases[] = {{30.0f, track.a}, {60.0f, track.b}};
    for (const auto& c : cases) {
        MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, c.at);
        ASSERT_NE(lever->GetVertex(), nullptr) << c.at;
        EXPECT_EQ(lever->GetVertex(), track.cel.GetTrackVertex(c.vertex)) << c.at;
        EXPECT_TRUE(lever->HasFlagBit(MOTrackside::kBitLeverAttached));
        EXPECT_TRUE(lever->HasFlagBit(MapKindBase::kBitTrigger)) << "a lever with its vertex is a trigger";
        // The link goes both ways: the vertex names its lever too, and that is how a search
        // passing the vertex comes to know the lever.
        EXPECT_EQ(track.cel.GetTrackVertex(c.vertex)->GetJunctionObject(), lever) << "searches report it";
        objects.clear();
    }
}

TEST_F(JunctionLeverTest, ASecondLeverAtTheSameVertexGetsNone)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    // This one stands 20 from B and the second only 5. The first to be created keeps the vertex,
    // so order decides and not distance.
    MOJunction* first = Make<MOJunction>(world, track.cel, kLever, track.trunk, 80.0f);
    MOJunction* second = Make<MOJunction>(world, track.cel, kLever, track.straight, 5.0f);
    EXPECT_NE(first->GetVertex(), nullptr);
    EXPECT_EQ(second->GetVertex(), nullptr);
    // Without a vertex a lever has no direction to show, so it falls back to the last of its two
    // meshes, and with no ways it cannot be a trigger.
    EXPECT_EQ(second->GetLeverDirection(), kDirectionNone);
    EXPECT_EQ(second->GetShownMesh(), 1);
    EXPECT_FALSE(second->HasFlagBit(MapKindBase::kBitTrigger));
    EXPECT_FALSE(second->HasFlagBit(MOTrackside::kBitLeverAttached));
    EXPECT_EQ(second->GetWayCount(), 0);
}

TEST_F(JunctionLeverTest, TheLeverShowsTheDirectionFromItsStretchOrTheTrunk)
{
    // A lever is reversed only when it stands on the branch and that branch runs towards B. On the
    // trunk, or on a branch leading away from B, it shows the direction as it is.
    const struct
    {
        bool branchAgainst;
        bool onBranch;
        bool reversed;
    } cases[] = {{false, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        SwitchTrack track(c.branchAgainst);
        LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
        // Each position is within about 10 of B: 145 on the turned branch of about 153, 5 on the
        // normal one, 90 on the trunk.
        MOJunction* lever = c.onBranch ? Make<MOJunction>(world, track.cel, kLever, track.branch,
                                                          c.branchAgainst ? 145.0f : 5.0f)
                                       : Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
        ASSERT_EQ(lever->GetVertex(), track.cel.GetTrackVertex(track.b));
        EXPECT_EQ(lever->IsLeverReversed(), c.reversed) << c.branchAgainst << c.onBranch;
        EXPECT_EQ(lever->GetWayCount(), 2);
        TrackVertex* v = track.cel.GetTrackVertex(track.b);
        for (int direction : {0, 2}) {
            ASSERT_TRUE(lever->SetDirection(direction));
            // Left is 0 and right is 2, so 2 - direction swaps them: 0 becomes 2 and 2 becomes 0.
            // The vertex itself keeps the direction that was set; only the lever's picture of it
            // is turned.
            const int shown = c.reversed ? 2 - direction : direction;
            EXPECT_EQ(v->GetDirection(), direction);
            EXPECT_EQ(lever->GetLeverDirection(), shown) << "left and right swap only when reversed";
            EXPECT_EQ(lever->GetShownMesh(), shown == 0 ? 0 : 1) << "two meshes: left 0, right the last";
        }
        objects.clear();
    }
}

TEST_F(JunctionLeverTest, TogglingPostsItsMessagePlaysItsSoundAndWakesTheSignalsWatchingIt)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    MOSignal* signal = Make<MOSignal>(world, track.cel, "kind \"mosignal\"\n", track.trunk, 20.0f);
    // The node gives the lever the script node number that begins its posted message.
    ASSERT_TRUE(context.router->AddNode(lever));
    int runs = 0;
    // Stands in for a signal's script. It answers for this signal alone, counts its runs, and
    // searches 300 forward, which takes it from 20 past B at 100.
    world.logic = [&](MapKindBase& object, TagContainer& result) {
        if (&object != signal)
            return false;
        ++runs;
        TrackSearch search;
        search.Init(signal, signal->GetTrackpos(), 1, 300.0f);
        // The loop body is empty on purpose: walking the track on the signal's behalf is what
        // makes the signal an observer of the lever.
        while (search.SearchNext()) {
        }
        result = TagContainer::MakeNew();
        result.SetInt(TagContainer::MakeTagName("state"), 8);
        return true;
    };
    // Six updates of 0.1 s give the signal time for its first run of logic.
    for (int i = 0; i < 6; ++i)
        world.UpdateSignals(0.1f);
    ASSERT_EQ(runs, 1);
    EXPECT_TRUE(signal->IsObserving(lever)) << "the search passed the lever";
    // Another 2 s without a change on the track: the logic must not run again by itself, or the
    // later count would prove nothing.
    for (int i = 0; i < 20; ++i)
        world.UpdateSignals(0.1f);
    EXPECT_EQ(runs, 1);

    // Emptied so that the exact comparison below sees nothing but the message of this throw.
    world.router.posted.clear();
    ASSERT_TRUE(lever->OnUserActivate());
    EXPECT_EQ(world.router.posted, (std::vector<std::string>{std::to_string(lever->GetScriptNode()) +
                                                              ">0 Junction Toggled"}));
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"toggle"}));
    for (int i = 0; i < 6; ++i)
        world.UpdateSignals(0.1f);
    EXPECT_EQ(runs, 2) << "the toggled junction woke the signal";
}

TEST_F(JunctionLeverTest, DirectionDataReadsOnlyWhatItsCodeSays)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    // With code 100 the next byte is the direction: 4 + 1 = 5 bytes read. With 101 a byte is
    // passed over first: 4 + 2 = 6. An unknown code reads its own 4 bytes and leaves the direction
    // alone. The 0xAA at the end must stay unread each time.
    const struct
    {
        int32_t code;
        std::vector<uint8_t> rest;
        size_t read;
        int direction;
    } cases[] = {
        {100, {2, 0xAA}, 5, 2},
        {101, {0, 2, 0xAA}, 6, 2},
        {7, {2, 0xAA}, 4, 0},
    };
    for (const auto& c : cases) {
        // Starts from 0, so a direction of 2 afterwards can only come from the data.
        lever->SetDirection(0);
        std::vector<uint8_t> bytes;
        PutU32(bytes, uint32_t(c.code));
        bytes.insert(bytes.end(), c.rest.begin(), c.rest.end());
        ReadStream in(bytes);
        lever->LoadJunctionDirectionData(in.stream);
        EXPECT_EQ(size_t(in.stream.GetPosition()), c.read) << c.code;
        EXPECT_EQ(lever->GetDirection(), c.direction) << c.code;
    }

    lever->SetDirection(2);
    CXStreamDynamicBuffer out;
    lever->SaveJunctionDirectionData(out);
    std::vector<uint8_t> saved = Bytes(out);
    // 4 bytes of code plus the 8 of the state.
    ASSERT_EQ(saved.size(), 12u) << "code 102 and the 8-byte state";
    EXPECT_EQ(saved[0], 102);
    // Thrown the other way before loading, so that the load has something to change.
    lever->SetDirection(0);
    ReadStream back(saved);
    lever->LoadJunctionDirectionData(back.stream);
    EXPECT_EQ(lever->GetDirection(), 2);
    EXPECT_EQ(lever->GetLeverDirection(), 2);

    MOJunction* without = Make<MOJunction>(world, track.cel, kLever, track.straight, 5.0f);
    ASSERT_EQ(without->GetVertex(), nullptr);
    CXStreamDynamicBuffer none;
    without->SaveJunctionDirectionData(none);
    // Nothing at all is written, not even a code, so whoever stores this data must allow for an
    // empty block.
    EXPECT_EQ(none.GetSize(), 0u) << "a lever without a vertex saves no direction";
}

TEST_F(JunctionLeverTest, OverlayArrowsNamesAndHints)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    lever->SetDirection(2);
    // The third argument, 0.8, shows up halved in the arrows' alpha of 0.4 below.
    std::vector<MOJunction::Arrow> arrows = lever->GetOverlayArrows(1.0f, 1.0f, 0.8f, 1.0f, false, 0.0, 0.0);
    ASSERT_EQ(arrows.size(), 2u) << "left and right; no straight arrow for two ways";
    for (const MOJunction::Arrow& a : arrows) {
        // The way that is set is green and the other red; the direction was set to 2 above.
        const bool current = a.direction == 2;
        EXPECT_EQ(a.colour[0], current ? 0.0f : 1.0f) << a.direction;
        EXPECT_EQ(a.colour[1], current ? 1.0f : 0.0f) << a.direction;
        EXPECT_FLOAT_EQ(a.alpha, 0.4f);
        EXPECT_FLOAT_EQ(a.size, 1.75f);
    }

    // At 10 the nearer end is A, where only the trunk begins, so there is one way and nothing to
    // choose.
    MOJunction* end = Make<MOJunction>(world, track.cel, kLever, track.trunk, 10.0f);
    ASSERT_EQ(end->GetWayCount(), 1);
    EXPECT_TRUE(end->GetOverlayArrows(1.0f, 1.0f, 1.0f, 1.0f, false, 0.0, 0.0).empty()) << "one way, driving";
    world.SetEditing(true);
    EXPECT_EQ(end->GetOverlayArrows(1.0f, 1.0f, 1.0f, 1.0f, false, 0.0, 0.0).size(), 2u) << "the editor shows them";

    // The list's key 3 and the id 12 given on adding make up the lever's replication id, and its
    // default name is built from the same id.
    WorldList list(nullptr, 9, 3);
    ASSERT_TRUE(list.AddWithId(lever, 12));
    EXPECT_EQ(lever->GetDefaultName(), "Junction 12");
    EXPECT_EQ(lever->GetReplicationId().objectId, 12);
    EXPECT_EQ(lever->GetReplicationId().listKey, 3);
    list.Remove(lever);
    // The hints have an order: none by default, then one for manual control switched off, and one
    // for a permit holder, which is tried with manual control on again.
    EXPECT_EQ(lever->GetHintKey(), "");
    lever->SetManualControl(false);
    EXPECT_EQ(lever->GetHintKey(), "$junction_tooltip_no_manual_control");
    lever->SetManualControl(true);
    lever->SetHeld(true);
    EXPECT_EQ(lever->GetHintKey(), "$junction_tooltip_has_ai_permit");
    EXPECT_EQ(lever->GetCategoryMask() & MOJunction::kCategoryJunction, MOJunction::kCategoryJunction);
}

TEST_F(JunctionLeverTest, OlderLeversTakeTheirTwoMeshesFromTheModesWithinTheAsset)
{
    // The names are put in lower case and doubled into folder and file: "Left" gives left/left.im.
    // One leading slash is dropped, but two, a drive letter or any ".." give an empty name. The
    // row of build 3.1 gets no default files.
    const struct
    {
        const char* tags;
        std::vector<std::string> files;
    } cases[] = {
        {"holvar-build 2.5\nmode0 \"Left\"\nmode1 \"right\"\n", {"left/left.im", "right/right.im"}},
        {"holvar-build 2.5\nmode0 \"/left\"\n", {"left/left.im", ""}},
        {"holvar-build 2.5\nmode0 \"../left\"\nmode1 \"d:right\"\n", {"", ""}},
        {"holvar-build 2.5\nmode0 \"a/../../b\"\nmode1 \"//right\"\n", {"", ""}},
        {"holvar-build 3.1\nmode0 \"left\"\n", {}},
    };
    for (const auto& c : cases) {
        SpecReference spec = specs.Make(std::string("kind \"mojunction\"\n") + c.tags);
        const auto* s = dynamic_cast<const MOJunctionAssetSpec*>(spec.Get());
        ASSERT_NE(s, nullptr) << c.tags;
        EXPECT_EQ(s->GetDefaultMeshFiles(), c.files) << c.tags;
        // The count stays at 2 even when names are refused or absent, since a lever needs a place
        // for left and one for right.
        EXPECT_EQ(s->CountMeshes(), 2) << c.tags;
    }
}

// An old lever's table is its two modes, both named "default": thrown left it
// shows the "mode0" mesh, thrown right the "mode1" mesh.
TEST_F(JunctionLeverTest, AnOlderLeverThrownLeftShowsItsFirstModeAndThrownRightItsSecond)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    const char* old = "kind \"mojunction\"\nholvar-build 2.5\nmode0 \"Left\"\nmode1 \"right\"\n";
    MOJunction* lever = Make<MOJunction>(world, track.cel, old, track.trunk, 90.0f);
    ASSERT_EQ(lever->GetVertex(), track.cel.GetTrackVertex(track.b));
    const auto* spec = dynamic_cast<const MOJunctionAssetSpec*>(lever->GetSpecReference().Get());
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->GetMeshCount(), 2u);
    // Both entries have the same name, so a mesh can only be chosen by its index and never by
    // looking up the name.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(spec->GetEntry(i)->name, Zel::PString("default")) << i;
    // The third row goes back to left, so the mesh must follow each throw and not only the first.
    const struct
    {
        int direction;
        int shown;
        const char* file;
    } cases[] = {{0, 0, "left/left.im"}, {2, 1, "right/right.im"}, {0, 0, "left/left.im"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(lever->SetDirection(c.direction)) << c.direction;
        ASSERT_EQ(lever->GetShownMesh(), c.shown) << c.direction;
        EXPECT_STREQ(spec->GetEntry(uint32_t(c.shown))->meshFile.Text(), c.file) << c.direction;
    }

    // Only one mode that is a file of the asset: the table keeps two places.
    CapturedLog log;
    // The log is already being captured when the spec is made, because the refusal is reported
    // while the meshes are loaded.
    SpecReference half = specs.Make("kind \"mojunction\"\nholvar-build 2.5\nmode0 \"left\"\nmode1 \"../right\"\n");
    const auto* s = dynamic_cast<const MOJunctionAssetSpec*>(half.Get());
    ASSERT_NE(s, nullptr);
    // The refused mode keeps its empty place. If it were dropped instead, index 1 would no longer
    // mean right.
    ASSERT_EQ(s->GetMeshCount(), 2u);
    EXPECT_STREQ(s->GetEntry(0)->meshFile.Text(), "left/left.im");
    EXPECT_TRUE(s->GetEntry(1)->meshFile.IsEmpty()) << "no file outside the asset";
    EXPECT_TRUE(log.Has("MOJunctionSpec::LoadDefaultMeshes> not a file of the asset"));
}

// A signal on the straight branch, facing back over the switch towards the
// trunk, reads the junction's direction through its block logic: set for the
// straight, its line runs on to the next signal on the trunk (red, the track
// ends behind it) and it shows orange; thrown to the other branch, the switch
// is set against it and it shows red; thrown back, orange again. Each throw
// wakes it.
TEST_F(JunctionLeverTest, ASignalsBlockLogicFollowsTheJunctionsDirection)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    ASSERT_EQ(lever->FindVertex(), int32_t(track.b));
    // Both signals are placed with forward 0, so they face towards A: home looks over the switch
    // from 60 up the straight, and next stands beyond it at 50 on the trunk.
    MOSignal* home = Make<MOSignal>(world, track.cel, "kind \"mosignal\"\n", track.straight, 60.0f, 0);
    MOSignal* next = Make<MOSignal>(world, track.cel, "kind \"mosignal\"\n", track.trunk, 50.0f, 0);
    // Here the real block logic answers for both signals, in place of a counting function.
    world.logic = [](MapKindBase& object, TagContainer& result) {
        MOSignalBlockLogic::Answer(static_cast<MOSignal&>(object), result);
        return true;
    };
    TrackVertex* b = track.cel.GetTrackVertex(track.b);
    ASSERT_NE(b, nullptr);
    // Toggles until the way from the trunk leads onto the wanted stretch. With two ways one toggle
    // is enough; the limit of 3 keeps the loop from running on, and the assertion then reports the
    // failure.
    auto setFor = [&](uint32_t stretch) {
        for (int i = 0; i < 3 && b->GetNextLink(int32_t(track.trunk)) != int32_t(stretch); ++i)
            lever->ToggleJunction();
        ASSERT_EQ(b->GetNextLink(int32_t(track.trunk)), int32_t(stretch));
    };
    auto frames = [&] {
        for (int i = 0; i < 6; ++i)
            world.UpdateSignals(0.1f);
    };
    setFor(track.straight);
    frames();
    EXPECT_EQ(next->GetSignalState(), MOSignal::kRed);
    EXPECT_EQ(home->GetSignalState(), MOSignal::kOrange);
    EXPECT_EQ(home->GetReason(), "the next signal is at danger");

    // The switch now joins the trunk to the branch, so a train from the straight would meet it set
    // against itself. Nothing but the lever has changed, so home must have been woken by the
    // throw.
    setFor(track.branch);
    frames();
    EXPECT_EQ(home->GetSignalState(), MOSignal::kRed);
    EXPECT_EQ(home->GetReason(), "the way ahead is not set");

    setFor(track.straight);
    frames();
    EXPECT_EQ(home->GetSignalState(), MOSignal::kOrange);
}

namespace {

// Numbers permits and records the grants.
class LeverPermitHost : public GamePermitHost
{
public:
    // Numbers start at 1 and go up by one; the argument is ignored.
    uint32_t IssuePermitNumber(uint32_t) override { return next++; }
    // Keeps who was granted a permit, not which permit it was.
    void PostPermitGranted(uint32_t recipient, uint32_t) override { granted.push_back(recipient); }
    uint32_t next = 1;
    std::vector<uint32_t> granted;
};

} // namespace

// A script's permit on the lever is made on the lever's own mutex once the
// lever is in a list. The first grant captures the junction's direction, so
// a junction thrown while held goes back to it when the last permit goes;
// the capture and its application both wake the signals watching the lever.
TEST_F(JunctionLeverTest, APermitKeepsTheDirectionItFoundAndItsEndBringsItBackAndWakesTheSignals)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    LeverPermitHost host;
    WorldList mutexes(nullptr, 1, 0);
    // The cel keeps plain pointers to the list and the host. Both are declared after it and die
    // before it, which is why they are taken away again at the end of the test.
    track.cel.SetPermitServices(&mutexes, &host);
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    MOSignal* signal = Make<MOSignal>(world, track.cel, "kind \"mosignal\"\n", track.trunk, 20.0f);
    ASSERT_TRUE(context.router->AddNode(lever));
    int runs = 0;
    world.logic = [&](MapKindBase& object, TagContainer& result) {
        if (&object != signal)
            return false;
        ++runs;
        TrackSearch search;
        search.Init(signal, signal->GetTrackpos(), 1, 300.0f);
        while (search.SearchNext()) {
        }
        result = TagContainer::MakeNew();
        result.SetInt(TagContainer::MakeTagName("state"), 8);
        return true;
    };
    auto frames = [&] {
        // 0.6 s in all, the same span that gave the signal its first run before.
        for (int i = 0; i < 6; ++i)
            world.UpdateSignals(0.1f);
    };
    frames();
    ASSERT_EQ(runs, 1);
    ASSERT_TRUE(signal->IsObserving(lever));
    TrackVertex* b = track.cel.GetTrackVertex(track.b);
    // The direction before any permit, to which each release below is expected to return.
    const int8_t found = b->GetSetting();

    // Outside a list the lever has no key: no mutex, no permit.
    EXPECT_EQ(lever->MakeScriptPermit(70, 0), nullptr);
    EXPECT_EQ(lever->GetPermitMutex(), nullptr);
    WorldList list(nullptr, 9, 3);
    ASSERT_TRUE(list.AddWithId(lever, 12));
    const MapKindReplicationId own = lever->GetReplicationId();
    ASSERT_FALSE(own.IsNull());

    // The first permit finds the mutex free and is granted at once, within the call that makes it.
    std::unique_ptr<GamePermit> permit(lever->MakeScriptPermit(70, 0));
    ASSERT_TRUE(permit);
    EXPECT_TRUE(permit->IsGranted());
    ASSERT_NE(lever->GetPermitMutex(), nullptr);
    EXPECT_EQ(lever->GetPermitMutex()->GetKey(), (GameMutexKey{own.listKey, 12, MOJunction::kPermitSub}))
        << "apart from the lever's own node (sub 0)";
    EXPECT_EQ(host.granted, (std::vector<uint32_t>{70}));
    EXPECT_EQ(lever->GetDefaultSetting(), found) << "the first grant captures the direction";
    EXPECT_EQ(lever->GetHintKey(), "$junction_tooltip_has_ai_permit");
    // A click is refused while the permit is held, and the vertex must not have moved.
    EXPECT_FALSE(lever->OnUserActivate()) << "held: no user's throw";
    EXPECT_EQ(b->GetSetting(), found);
    frames();
    EXPECT_EQ(runs, 2) << "the capture woke the signal";

    // The holder throws it; a second permit queues and changes nothing kept.
    lever->ToggleJunction();
    const int8_t thrown = b->GetSetting();
    ASSERT_NE(thrown, found);
    std::unique_ptr<GamePermit> queued(lever->MakeScriptPermit(71, 0));
    ASSERT_TRUE(queued);
    EXPECT_FALSE(queued->IsGranted());
    // Only the grant that takes a free lever captures the direction. If the queued permit did so
    // as well, the junction would later return to the thrown setting.
    EXPECT_EQ(lever->GetDefaultSetting(), found);
    // A save while held keeps where it returns to.
    CXStreamDynamicBuffer out;
    lever->SaveJunctionDirectionData(out);
    const std::vector<uint8_t> saved = Bytes(out);
    ASSERT_EQ(saved.size(), 12u);
    // The state begins at byte 4; its bytes 4 and 5, here 8 and 9, hold the setting to return to
    // and the present one.
    EXPECT_EQ(int8_t(saved[8]), found);
    EXPECT_EQ(saved[9], uint8_t(thrown));
    frames();
    EXPECT_EQ(runs, 3) << "the throw woke the signal";

    // The last permit gone, the junction is back where the first found it.
    permit.reset();
    EXPECT_TRUE(queued->IsGranted());
    EXPECT_EQ(b->GetSetting(), thrown) << "still held by the second";
    // Emptied first, so that the message and the sound below belong to the junction's return and
    // not to the holder's throw.
    world.router.posted.clear();
    world.sounds.clear();
    queued.reset();
    EXPECT_EQ(b->GetSetting(), found);
    // The captured direction is used up, so the next grant has to capture anew.
    EXPECT_EQ(lever->GetDefaultSetting(), JunctionStateRecord::kNoDefault);
    EXPECT_EQ(lever->GetHintKey(), "");
    EXPECT_EQ(world.router.posted, (std::vector<std::string>{std::to_string(lever->GetScriptNode()) +
                                                              ">0 Junction Toggled"}));
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"toggle"}));
    frames();
    EXPECT_EQ(runs, 4);

    // Held and freed without a throw: nothing moves, the signal still hears both.
    permit.reset(lever->MakeScriptPermit(72, 0));
    ASSERT_TRUE(permit && permit->IsGranted());
    frames();
    EXPECT_EQ(runs, 5);
    world.router.posted.clear();
    permit.reset();
    EXPECT_EQ(b->GetSetting(), found);
    EXPECT_TRUE(world.router.posted.empty());
    frames();
    EXPECT_EQ(runs, 6);

    // Out of its list the lever's mutex goes, revoking what it granted: the
    // junction is free and back where the permit found it.
    permit.reset(lever->MakeScriptPermit(73, 0));
    ASSERT_TRUE(permit && permit->IsGranted());
    lever->ToggleJunction();
    ASSERT_EQ(b->GetSetting(), thrown);
    // Counted while the lever's mutex is in the list, so that its going shows as one less.
    const size_t listed = mutexes.CountItems();
    // Leaving the list takes away the id the mutex's key is made from, so the mutex cannot stay.
    // The permit object lives on, owned by the test, but is revoked.
    list.Remove(lever);
    EXPECT_TRUE(permit->IsRevoked());
    EXPECT_EQ(lever->GetPermitMutex(), nullptr);
    EXPECT_EQ(mutexes.CountItems(), listed - 1);
    EXPECT_FALSE(lever->JunctionBase::IsLockedForUser());
    EXPECT_EQ(lever->GetDefaultSetting(), JunctionStateRecord::kNoDefault);
    EXPECT_EQ(b->GetSetting(), found);
    // Taken down from the outside in: the permit, the lever, and then the services the cel points
    // to.
    permit.reset();
    objects.clear();
    track.cel.SetPermitServices(nullptr, nullptr);
}

TEST_F(JunctionLeverTest, ALeverInAListShowsInTheOverlaysAndAClickOnItThrowsTheJunction)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    MOJunction* end = Make<MOJunction>(world, track.cel, kLever, track.trunk, 10.0f);
    ASSERT_EQ(lever->GetWayCount(), 2);
    ASSERT_EQ(end->GetWayCount(), 1);
    // A reference to the live set, so each check below sees its present content without asking
    // again.
    std::set<JunctionOverlayLever*>& shown = world.overlays->Levers();
    EXPECT_TRUE(shown.empty()) << "not before it is in a list";

    WorldList list(nullptr, 9, 3);
    ASSERT_TRUE(list.AddWithId(lever, 12));
    ASSERT_TRUE(list.AddWithId(end, 13));
    EXPECT_EQ(shown, (std::set<JunctionOverlayLever*>{lever, end}));
    // Leaving the list takes one lever out of the overlays and must not touch the other.
    list.Remove(end);
    EXPECT_EQ(shown, (std::set<JunctionOverlayLever*>{lever}));

    // The view's pick hands the click to the object it found.
    const Zel::Ray ray(Zel::Vector3{0.0f, 0.0f, -1.0f}, Zel::Vector3{90.0f, 0.0f, 30.0f});
    // Held as the base type, because the view knows only that it hit some map object; the click
    // has to reach the lever through the virtual call.
    MapKindBase* picked = lever;
    const int32_t before = lever->GetDirection();
    EXPECT_TRUE(picked->OnUserClick(ray));
    EXPECT_NE(lever->GetDirection(), before);
    // One throw, one sound.
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"toggle"}));
    EXPECT_TRUE(picked->OnUserClick(ray));
    EXPECT_EQ(lever->GetDirection(), before) << "a second click throws it back";
    picked = end;
    const int32_t endBefore = end->GetDirection();
    EXPECT_FALSE(picked->OnUserClick(ray)) << "one way: nothing to throw";
    EXPECT_EQ(end->GetDirection(), endBefore);
    lever->SetManualControl(false);
    // Refused without any effect, just like the lever with one way: false and an unchanged
    // direction.
    EXPECT_FALSE(lever->OnUserClick(ray)) << "not under manual control";
    EXPECT_EQ(lever->GetDirection(), before);

    // The lever is still in its list here, so its deletion alone must take it out of the overlays;
    // a pointer left behind would dangle.
    objects.clear();
    EXPECT_TRUE(shown.empty()) << "a deleted lever leaves the overlays";
}

TEST_F(JunctionLeverTest, TheLeversOverlayArrowsFadeWithTheCamerasDistance)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    ObjectsFirst guard{objects};
    MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
    const float at[3] = {400.0f, 300.0f, 20.0f};
    // Places the lever at round coordinates of its own, so that the expected positions below do
    // not depend on the track.
    lever->StoreTransform(at, Zel::Quaternion());
    lever->SetDirection(2);
    ASSERT_EQ(lever->GetLeverDirection(), 2);
    ASSERT_EQ(lever->GetTrackpos().forward, 1);
    // With the pulse 0.5 passed to ArrowStep, an arrow's alpha is 0.5 x scale x opacity: at 50 it
    // is 0.5 x 0.6 x 0.5 = 0.15, at 150 it is 0.3, and at 250 it is 0.5 x 0.8 x 1.25 = 0.5.
    const struct
    {
        float distance;
        float opacity; // the lever's visibility
        float alphaFactor; // its scale, 0.6 to 0.8
    } cases[] = {
        {50.0f, 0.5f, 0.6f},    // near levers fade
        {150.0f, 1.0f, 0.6f},
        {250.0f, 1.25f, 0.8f},
        {400.0f, 0.0f, 0.6f},   // beyond about 333 m: nothing
    };
    for (const auto& c : cases) {
        JunctionOverlayData records[3];
        // The camera is moved along one axis only, so its distance from the lever is exactly the
        // row's number.
        const Zel::Vector3 camera{at[0], at[1] - c.distance, at[2]};
        const JunctionOverlayLever::Step step = lever->ArrowStep(0.5f, 0.75f, camera, records);
        EXPECT_NEAR(step.opacity, c.opacity, 1e-4) << c.distance;
        EXPECT_NEAR(step.iconAlpha, c.alphaFactor, 1e-4) << c.distance;
        // Too far away, only the size word is sure to say so: a size of 0 marks a record as having
        // no arrow. The other words are not compared.
        if (c.opacity == 0.0f) {
            EXPECT_EQ(step.iconSize, 0.0f);
            EXPECT_EQ(records[0].words[7], 0.0f) << "no arrow filled";
            continue;
        }
        EXPECT_NEAR(step.iconSize, c.alphaFactor * 0.75f, 1e-4) << c.distance;
        // Directions 0 and 2; the set one (2) green, the other red.
        const float alpha = 0.5f * c.alphaFactor * c.opacity;
        // The words are colour (0 to 2), alpha (3), position (4 to 6), size (7) and the side it
        // points to (8 to 10). The position is the lever's, raised by 1.4 to 21.4. The size is
        // 1.75 x 0.75 = 1.3125 at each distance, unlike the icon's, which follows the scale.
        const float expected[2][11] = {
            {1, 0, 0, alpha, 400.0f, 300.0f, 21.4f, 1.3125f, -1, 0, 0},
            {0, 1, 0, alpha, 400.0f, 300.0f, 21.4f, 1.3125f, 1, 0, 0},
        };
        for (int r = 0; r < 2; ++r)
            for (int w = 0; w < 11; ++w)
                EXPECT_NEAR(records[r].words[w], expected[r][w], 1e-4) << c.distance << " record " << r << " word " << w;
        EXPECT_EQ(records[2].words[7], 0.0f) << "no straight arrow for two ways";
    }
}

namespace {

// An interior camera target as the test says it stands; counts its makes and deletions.
struct FakeInteriorView final : MapKindInteriorView
{
    // Static, because the lever creates and owns the views: a test can set their answers without
    // holding one, and can still read the counts after the last is deleted.
    static inline int made = 0, gone = 0;
    static inline bool active = false, inUse = false, outside = false;
    FakeInteriorView() { ++made; }
    ~FakeInteriorView() override { ++gone; }
    bool IsActive() const override { return active; }
    bool IsInteriorInUse() const override { return inUse; }
    bool IsOutsideVisibleFromCabin() const override { return outside; }
    // The function a test installs as the maker; the object it is made for is not needed.
    static std::unique_ptr<MapKindInteriorView> Make(MapKindBase&) { return std::make_unique<FakeInteriorView>(); }
};

// The set way's arrow colour of a lever seen from 150 m at a pulse of 0.5.
std::vector<float> SetWayColour(MOJunction& lever)
{
    JunctionOverlayData records[3];
    const float at[3] = {400.0f, 300.0f, 20.0f};
    lever.StoreTransform(at, Zel::Quaternion());
    // At 150 the opacity is 1, so distance does not disturb the result.
    const JunctionOverlayLever::Step step = lever.ArrowStep(0.5f, 1.0f, Zel::Vector3{at[0], at[1] - 150.0f, at[2]}, records);
    EXPECT_GT(step.opacity, 0.0f);
    // Finds the set way by its green, which stays at 1 whether it pulses or not, while the other
    // way has none. If no record matches, the empty vector fails any comparison with a colour.
    for (const JunctionOverlayData& record : records)
        if (record.words[1] == 1.0f)
            return {record.words[0], record.words[1], record.words[2]};
    return {};
}

} // namespace

// A lever's interior camera target is made by the installed maker on first
// use, once, and deleted with the lever; without a maker there is none.
// While a camera follows it the set way's arrow pulses (0.3 p in red and
// blue), else it is plain green. The exterior point is hidden only while an
// interior camera uses the interior and the interior does not show the outside.
TEST_F(JunctionLeverTest, ItsInteriorCameraTargetComesFromTheMakerAndPulsesItsArrowWhileActive)
{
    SwitchTrack track;
    LeverWorld world{&track.cel};
    // The statics keep their values from one run to the next, so they are put back first.
    FakeInteriorView::made = FakeInteriorView::gone = 0;
    FakeInteriorView::active = FakeInteriorView::inUse = FakeInteriorView::outside = false;
    {
        // The inner block ends the levers' lives before the last check, which counts the deletion.
        ObjectsFirst guard{objects};
        // Near C, clear of B's junction, which the lever below takes.
        MOJunction* bare = Make<MOJunction>(world, track.cel, kLever, track.straight, 140.0f);
        EXPECT_EQ(bare->GetInteriorCameraTarget(), nullptr) << "no maker installed";
        EXPECT_FALSE(bare->IsCameraTargetActive());

        MapKindInteriorView::InstallMaker(&FakeInteriorView::Make);
        // Takes the maker away again however the block is left, also when an assertion returns
        // early, so that no later test finds it installed.
        struct Uninstall
        {
            ~Uninstall() { MapKindInteriorView::InstallMaker(nullptr); }
        } uninstall;
        MOJunction* lever = Make<MOJunction>(world, track.cel, kLever, track.trunk, 90.0f);
        lever->SetDirection(2);
        MapKindInteriorView* target = lever->GetInteriorCameraTarget();
        ASSERT_NE(target, nullptr);
        // The second request must give the same pointer; the count below shows that no spare was
        // made and thrown away.
        EXPECT_EQ(lever->GetInteriorCameraTarget(), target);
        EXPECT_EQ(FakeInteriorView::made, 1) << "made once";

        EXPECT_EQ(SetWayColour(*lever), (std::vector<float>{0.0f, 1.0f, 0.0f})) << "no camera follows it";
        FakeInteriorView::active = true;
        EXPECT_TRUE(lever->IsCameraTargetActive());
        const std::vector<float> pulsing = SetWayColour(*lever);
        ASSERT_EQ(pulsing.size(), 3u);
        // 0.3 times the pulse of 0.5 gives 0.15, in red and in blue alike.
        EXPECT_NEAR(pulsing[0], 0.15f, 1e-5f);
        EXPECT_NEAR(pulsing[2], 0.15f, 1e-5f);
        FakeInteriorView::active = false;
        EXPECT_EQ(SetWayColour(*lever), (std::vector<float>{0.0f, 1.0f, 0.0f})) << "plain again";

        // The four rows are the full table of the two flags: hidden is true only for in use and
        // not showing the outside.
        const struct
        {
            bool inUse, outside, hidden;
        } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
        for (const auto& c : cases) {
            FakeInteriorView::inUse = c.inUse;
            FakeInteriorView::outside = c.outside;
            EXPECT_EQ(lever->IsExteriorPointHidden(), c.hidden) << c.inUse << c.outside;
        }
    }
    // One made and one deleted: the lever that was asked without a maker never had a target.
    EXPECT_EQ(FakeInteriorView::gone, 1) << "deleted with the lever";
}
