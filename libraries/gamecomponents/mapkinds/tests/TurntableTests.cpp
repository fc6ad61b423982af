/*
 * Exercises the turntable kind: how it turns between stops, joins its deck to radial tracks,
 * answers commands from scripts, clicks and peers, and shows arrows and a name label. A stub world
 * supplies attachment points, authority, time and overlays, and the tests change its fields to set
 * up a case. A command sets a target stop, stepping the world's turntables brings the deck there,
 * and the joining of tracks is checked once it rests. Without authority a command becomes a
 * message to the server instead. The overlays are entered and left through membership of a world
 * list.
 */
#include "MapKindsTestSupport.h"

#include "ScriptNativeCall.h"
#include "geometry/ZelGeometry.h"
#include "graph/TrackVertex.h"
#include "items/WorldList.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "scenery/MOTurntable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <cstring>
#include <string>

using namespace kindstest;

namespace {

// A pit with radial tracks at 0 and 90 degrees (their inner ends 10 m from
// the centre, the second a little further when asked) and a deck of 20 m
// whose ends turn with the deck (by -position about z).
class PitWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool AreMeshesReady(const MapKindBase&) const override { return meshes; }
    // The deck points follow the position, so joining can be tested by geometry. At stop 1 the
    // position is about 1.5708, so a.deck1 at 10 m turns to (0, -10), which is where a.r1a lies
    // when radialGap is 0; at position 0 it lies on a.r0a at (10, 0). Unknown names give false.
    bool FindAttachmentPoint(const MapKindBase& object, const std::string& name, float local[3]) const override
    {
        const std::map<std::string, std::array<float, 2>> pit = {
            {"a.r0a", {10, 0}}, {"a.r0b", {30, 0}}, {"a.r1a", {0, -10.0f - radialGap}}, {"a.r1b", {0, -30}}};
        const auto p = pit.find(name);
        if (p != pit.end()) {
            local[0] = p->second[0], local[1] = p->second[1], local[2] = 0;
            return true;
        }
        if (name != "a.deck0" && name != "a.deck1")
            return false;
        const float x = name == "a.deck0" ? -10.0f : 10.0f;
        const float a = -static_cast<const MOTurntable&>(object).GetPosition();
        local[0] = x * std::cos(a), local[1] = x * std::sin(a), local[2] = 0;
        return true;
    }
    // Points whose name starts with "a.deck" belong to mesh 1, others give -1; rfind from position
    // 0 is a prefix test.
    int32_t GetAttachmentPointMesh(const MapKindBase&, const std::string& name) const override
    {
        return name.rfind("a.deck", 0) == 0 ? 1 : -1;
    }
    bool HasAuthority() const override { return authority; }
    void SendToServer(MapKindBase&, const char* major, const char* minor, int32_t value) override
    {
        sent.push_back(std::string(major) + " " + minor + " " + std::to_string(value));
    }
    double GetGlobalTime() const override { return now; }
    double GetReplicationLatency() const override { return latency; }
    float GetInterfaceScale() const override { return interfaceScale; }
    JunctionOverlayManager* GetJunctionOverlays() const override { return overlays.get(); }
    LabelOverlay* GetLabelOverlay() const override { return labels.get(); }
    bool FocusDriverCamera(MapKindBase&) override
    {
        ++focused;
        return true;
    }
    int focused = 0;
    bool meshes = true;
    bool authority = true;
    float radialGap = 0.0f;
    std::vector<std::string> sent;
    double now = 0.0;
    double latency = 0.0;
    float interfaceScale = 1.0f;
    // The world owns both overlays, so it has to outlive a turntable that is still entered in
    // them; the fixture declares it before the table.
    std::unique_ptr<JunctionOverlayManager> overlays = std::make_unique<JunctionOverlayManager>(nullptr, nullptr);
    std::unique_ptr<LabelOverlay> labels = std::make_unique<LabelOverlay>(nullptr);
};

// Four stops a quarter turn apart. The attached tracks are listed deck, radial 0, radial 1 with
// two vertices each, and the index arithmetic in DeckEnd and RadialEnd relies on that order.
const char* kFourStops = "kind \"turntable\"\n"
                         "angle 0,90,180,270\n"
                         "attached-track {\ndeck {\nvertices {\n0 \"a.deck0\"\n1 \"a.deck1\"\n}\n}\n"
                         "radial0 {\nvertices {\n0 \"a.r0a\"\n1 \"a.r0b\"\n}\n}\n"
                         "radial1 {\nvertices {\n0 \"a.r1a\"\n1 \"a.r1b\"\n}\n}\n}\n";

class TurntableTest : public ::testing::Test
{
protected:
    WorldCel cel;
    PitWorld world{&cel};
    SpecMaker specs;
    std::unique_ptr<MOTurntable> table;

    // The new turntable is built before reset deletes the old one, so in tests that call Make
    // repeatedly two exist for a moment in the same world.
    void Make(const char* config)
    {
        SpecReference spec = specs.Make(config);
        table.reset(static_cast<MOTurntable*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        table->OnCreated();
    }
    void TearDown() override { table.reset(); }
    // World steps of 0.1 s until the deck rests (at most n).
    int RunToRest(int n = 10000)
    {
        // Comparing with exactly 0 ends the loop because the deck lands on its stop precisely; n
        // bounds it should the deck not settle.
        int steps = 0;
        while (table->GetRemainingTravel() != 0.0f && steps < n) {
            world.UpdateTurntables(0.1f);
            ++steps;
        }
        return steps;
    }
    int32_t DeckEnd() const { return table->GetAttachedVertexId(1); }
    // Vertices 0 and 1 are the deck's, so radial 1's inner end is number 4. Two ends are joined
    // when they report the same vertex id, which is what the tests compare.
    int32_t RadialEnd(int radial) const { return table->GetAttachedVertexId(size_t(2 + 2 * radial)); }
};

} // namespace

TEST_F(TurntableTest, AFourStopRingTakesTheShorterWayLandsOnTheStopAndJoinsTheRadialTrack)
{
    Make(kFourStops);
    ASSERT_EQ(table->CountStops(), 4u);
    EXPECT_TRUE(table->GetParams().looping);
    EXPECT_EQ(DeckEnd(), RadialEnd(0)) << "at rest at stop 0 the deck meets radial 0";

    // To stop 3 (270 degrees) from stop 0: backwards by a quarter turn.
    table->MoveToStop(3);
    // Forward would be three quarters of a turn, 4.712; going back, 4.712 - 6.283 = -1.571 is
    // shorter, and the sign gives the direction.
    EXPECT_NEAR(table->GetRemainingTravel(), -1.5707964f, 1e-5);
    const int steps = RunToRest();
    // 1.5708 rad at 0.01 rad a step takes 158 steps, the last one cut short, so 15.8 s; the
    // tolerance leaves room for that one step.
    EXPECT_NEAR(steps * 0.1, 15.7, 0.11) << "0.1 rad/s";
    // Compared exactly: the position is the stop's own value, with no rounding left over from the
    // steps.
    EXPECT_EQ(table->GetPosition(), 4.712389f) << "exactly the stop";
    EXPECT_EQ(table->GetTargetStop(), 3);

    // From stop 3 "next" goes forward by a quarter turn to stop 0.
    table->MoveToNextStop();
    EXPECT_EQ(table->GetTargetStop(), 0);
    EXPECT_NEAR(table->GetRemainingTravel(), 1.5707964f, 1e-5);
    RunToRest();
    // The wrap at a full turn brings the position back to 0, not to 6.283.
    EXPECT_EQ(table->GetPosition(), 0.0f);

    // Stop 1 (90 degrees) puts the deck's end on radial 1's inner end.
    table->MoveToStop(1);
    RunToRest();
    EXPECT_EQ(table->GetPosition(), 1.5707964f);
    ASSERT_GE(RadialEnd(1), 0);
    EXPECT_EQ(DeckEnd(), RadialEnd(1)) << "joined";
    EXPECT_NE(DeckEnd(), RadialEnd(0));
    // One link is the radial's own track to its outer end, the second the deck; radial 0 is back
    // to one since the deck's end left it.
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(RadialEnd(1)))->CountLinks(), 2);
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(RadialEnd(0)))->CountLinks(), 1) << "radial 0 lets go";
}

TEST_F(TurntableTest, ARadialEndBeyondTheThresholdStaysApart)
{
    // Puts radial 1's inner end at (0, -10.5), half a metre from where the deck's end stops at (0,
    // -10).
    world.radialGap = 0.5f;
    Make(kFourStops);
    table->MoveToStop(1);
    RunToRest();
    EXPECT_NE(DeckEnd(), RadialEnd(1));
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(RadialEnd(1)))->CountLinks(), 1);
}

TEST_F(TurntableTest, StopsAtTheEndsOfALineAndCommandsWithoutStopsOrMeshes)
{
    // Without a ring the first and last stops are dead ends: the queries say so and a command past
    // them changes nothing.
    Make("kind \"turntable\"\nangle 0,90\nlooping 0\n");
    EXPECT_FALSE(table->CanMoveToPrevStop());
    table->MoveToPrevStop();
    EXPECT_EQ(table->GetRemainingTravel(), 0.0f);
    EXPECT_TRUE(table->CanMoveToNextStop());
    table->MoveToNextStop();
    RunToRest();
    EXPECT_EQ(table->GetTargetStop(), 1);
    EXPECT_FALSE(table->CanMoveToNextStop());
    table->MoveToNextStop();
    EXPECT_EQ(table->GetRemainingTravel(), 0.0f);
    table->MoveToStop(1);
    EXPECT_EQ(table->GetRemainingTravel(), 0.0f) << "already there";

    Make("kind \"turntable\"\n");
    EXPECT_EQ(table->CountStops(), 0u);
    table->MoveToNextStop();
    table->MoveToStop(0);
    EXPECT_EQ(table->GetRemainingTravel(), 0.0f);

    world.meshes = false;
    Make(kFourStops);
    table->MoveToStop(2);
    EXPECT_EQ(table->GetRemainingTravel(), 0.0f) << "no meshes: no commands";
    EXPECT_FALSE(table->CanMoveToNextStop());
}

TEST_F(TurntableTest, KeyframeRingsNeedALength)
{
    // Set up before Make, since the message about the missing length is expected to come out of
    // that call.
    CapturedLog log;
    Make("kind \"turntable\"\nkeyframes 0,10,20\n");
    EXPECT_EQ(table->GetParams().stopMode, MOTurntableParams::kKeyframeStops);
    EXPECT_FALSE(table->GetParams().looping) << "no keyframes-limit: no ring";
    EXPECT_TRUE(log.Has("keyframes-limit"));
    table->MoveToStop(2);
    RunToRest();
    EXPECT_EQ(table->GetPosition(), 20.0f);
    EXPECT_TRUE(std::isfinite(table->GetPosition()));

    Make("kind \"turntable\"\nkeyframes 0,10,20\nkeyframes-limit 30\nframe-rate 5\n");
    EXPECT_TRUE(table->GetParams().looping);
    EXPECT_FLOAT_EQ(table->GetParams().wrap, 30.0f);
    EXPECT_FLOAT_EQ(table->GetParams().speed, 5.0f);
    // On a ring of 30, stop 2 at 20 is 20 forward or 10 backward from 0, so it goes backward.
    table->MoveToStop(2);
    EXPECT_FLOAT_EQ(table->GetRemainingTravel(), -10.0f) << "round the ring";
}

TEST_F(TurntableTest, ClientsAskTheHostAndPeersStopsAreChecked)
{
    Make(kFourStops);
    world.authority = false;
    table->MoveToNextStop();
    EXPECT_EQ(world.sent, (std::vector<std::string>{"Turntable GoTo 1"}));
    EXPECT_EQ(table->GetRemainingTravel(), 0.0f) << "a client only asks";

    CapturedLog log;
    const struct
    {
        uint32_t source;
        int32_t stop;
        bool accepted;
    } records[] = {{0x310, 1, false}, {0x1003, -1, false}, {0x1003, 4, false}, {0x1001, 3, true}};
    // The first record names a valid stop and is refused for its source; the next two carry stops
    // just outside 0 to 3. The accepted one comes last, so the target of 3 seen afterwards shows
    // that it took effect.
    for (const auto& r : records) {
        std::vector<uint8_t> bytes;
        PutU32(bytes, uint32_t(r.stop));
        ReadStream in(bytes);
        EXPECT_EQ(table->SetReplicationData(r.source, 1, in.stream), r.accepted) << r.source << " " << r.stop;
    }
    EXPECT_TRUE(log.Has("MOTurntable::SetReplicationData> Source not authorised to set junctions"));
    EXPECT_EQ(table->GetTargetStop(), 3);
    // Replicated state moves the deck even without authority, here backward from stop 0 to stop 3,
    // the shorter way.
    EXPECT_LT(table->GetRemainingTravel(), 0.0f);

    world.authority = true;
    table->HandleReplicationMessage("Turntable", "GoTo", -1);
    table->HandleReplicationMessage("Turntable", "GoTo", 9);
    EXPECT_EQ(table->GetTargetStop(), 3) << "a peer's stop outside the stops moves nothing";
    table->HandleReplicationMessage("Turntable", "GoTo", 1);
    EXPECT_EQ(table->GetTargetStop(), 1);

    // The target stop goes out as four bytes, low byte first, so 1 becomes 1, 0, 0, 0; the deck
    // need not have arrived.
    CXStreamDynamicBuffer out;
    ASSERT_TRUE(table->WriteReplicationData(0x1001, 1, out));
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(TurntableTest, TheTurntableNatives)
{
    Make(kFourStops);
    MOTurntable::RegisterNatives();
    const auto call = [&](const char* signature, std::vector<uint64_t> args = {}) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Turntable", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, table.get(), args).value;
    };
    // Narrowing to 32 bits first leaves the slot's high half zero, so the native gets -1 as
    // 0xFFFFFFFF.
    call("$void@Turntable::MoveToStop(int)", {uint64_t(uint32_t(-1))});
    EXPECT_EQ(call("$bool@Turntable::IsMoving()"), 0u) << "refused";
    call("$void@Turntable::MoveToStop(int)", {2});
    EXPECT_EQ(call("$bool@Turntable::IsMoving()"), 1u);
    // The world has not been stepped, so 2 is the stop the deck is heading for and not one it has
    // reached.
    EXPECT_EQ(call("$int@Turntable::GetStopPosition()"), 2u);
    EXPECT_EQ(call("$bool@Turntable::CanMoveToNextStop()"), 1u);
}

TEST_F(TurntableTest, OlderAssetsWithoutAMeshTableTakeTheirMeshesFromTheModes)
{
    const auto meshesOf = [&](const std::string& tags) {
        SpecReference spec = specs.Make("kind \"turntable\"\nangle 0,180\n" + tags);
        const auto* s = dynamic_cast<const MOTurntableAssetSpec*>(spec.Get());
        EXPECT_NE(s, nullptr);
        return s ? s->GetDefaultMeshes() : std::vector<MOTurntableAssetSpec::DefaultMesh>();
    };
    const auto old = meshesOf("holvar-build 2.8\nmode0 \"Pit\"\nmode1 \"/deck\"\n");
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[0].name, "default");
    // The name "Pit" is put in lower case and used for both folder and file, giving pit/pit.im;
    // the slash before deck is dropped.
    EXPECT_EQ(old[0].file, "pit/pit.im");
    EXPECT_TRUE(old[0].autoShow);
    EXPECT_EQ(old[1].name, "turntable");
    EXPECT_EQ(old[1].file, "deck/deck.im");
    EXPECT_FALSE(old[1].autoShow);
    // They are the mesh table's, the deck not shown of itself.
    SpecReference spec = specs.Make("kind \"turntable\"\nangle 0,180\nholvar-build 2.8\nmode0 \"Pit\"\nmode1 \"/deck\"\n");
    const auto* table = dynamic_cast<const MOTurntableAssetSpec*>(spec.Get());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetMeshCount(), 2u);
    EXPECT_EQ(table->FindMeshIndex(Zel::PString("turntable")), 1u);
    EXPECT_STREQ(table->GetEntry(0)->meshFile.Text(), "pit/pit.im");
    EXPECT_STREQ(table->GetEntry(1)->meshFile.Text(), "deck/deck.im");
    EXPECT_TRUE(table->GetEntry(0)->HasFlag(MeshTableEntry::kAutoCreate));
    EXPECT_FALSE(table->GetEntry(1)->HasFlag(MeshTableEntry::kAutoCreate));

    CapturedLog log;
    const auto escaping = meshesOf("holvar-build 2.8\nmode0 \"../pit\"\nmode1 \"c:deck\"\n");
    // A rejected name keeps its entry with an empty file, so the count is still two.
    ASSERT_EQ(escaping.size(), 2u);
    EXPECT_EQ(escaping[0].file, "") << "no file outside the asset";
    EXPECT_EQ(escaping[1].file, "");
    EXPECT_TRUE(log.Has("MOTurntableSpec::LoadDefaultMeshes> not a file of the asset"));

    EXPECT_TRUE(meshesOf("holvar-build 3.0\nmode0 \"pit\"\n").empty()) << "newer assets name their meshes";
    EXPECT_TRUE(meshesOf("holvar-build 2.8\nmode0 \"pit\"\nmesh-table {\ndefault {\nmesh \"a.im\"\n}\n}\n").empty());
}

namespace {

// A ray straight down makes its distance to a target purely horizontal, so the targets' height
// does not enter into the cases. The ray's first argument is the direction, the second its start
// 50 m up.
Zel::Ray DownAt(float x, float y)
{
    return Zel::Ray(Zel::Vector3{0.0f, 0.0f, -1.0f}, Zel::Vector3{x, y, 50.0f});
}

} // namespace

TEST_F(TurntableTest, AClickNearATargetBesideTheDeckSendsItToTheNextOrPreviousStop)
{
    // Targets 10 interface units left (previous) and right (next) of the
    // centre and 3 up; a ray within 3 m picks one, the nearer when both do.
    const struct
    {
        float scale, x, y;
        int32_t target; // -1: the click is not taken
    } cases[] = {
        {1.0f, 10.0f, 0.0f, 1},   {1.0f, -10.0f, 0.0f, 3},  {1.0f, 11.5f, 2.5f, 1}, {1.0f, 12.5f, 2.0f, -1},
        {1.0f, 0.0f, 0.0f, -1},   {0.1f, 0.5f, 0.0f, 1},    {0.1f, -0.5f, 0.0f, 3}, {0.1f, 0.0f, 0.0f, 1},
        {0.1f, 10.0f, 0.0f, -1},
    };
    // At scale 1 the click at (11.5, 2.5) lies 2.92 m from the target at (10, 0) and is taken;
    // (12.5, 2) lies 3.20 m away and is not. At scale 0.1 the targets stand 1 m out, so both are
    // within reach of x 0.5 and the nearer wins; at x 0 they tie and the next stop is chosen.
    for (const auto& c : cases) {
        world.interfaceScale = c.scale;
        Make(kFourStops);
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        table->StoreTransform(origin, Zel::Quaternion());
        MapKindBase* clicked = table.get();
        world.focused = 0;
        EXPECT_EQ(clicked->OnUserClick(DownAt(c.x, c.y)), c.target != -1) << c.scale << " " << c.x << " " << c.y;
        // The camera is asked for once even when the click hits neither target.
        EXPECT_EQ(world.focused, 1) << "the driver's camera goes to a turntable clicked";
        if (c.target == -1) {
            EXPECT_EQ(table->GetRemainingTravel(), 0.0f) << c.x;
            continue;
        }
        EXPECT_EQ(table->GetTargetStop(), c.target) << c.scale << " " << c.x;
        EXPECT_NEAR(table->GetRemainingTravel(), c.target == 1 ? 1.5707964f : -1.5707964f, 1e-5) << c.x;
    }

    // The targets turn with the turntable.
    world.interfaceScale = 1.0f;
    Make(kFourStops);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Zel::Quaternion quarter;
    quarter.FromEuler(0.0f, 0.0f, 1.5707964f);
    table->StoreTransform(origin, quarter);
    // Both targets now stand on the y axis, about 14 m from (10, 0), so the old spot no longer
    // hits.
    EXPECT_FALSE(table->OnUserClick(DownAt(10.0f, 0.0f)));
    // Taken from the rotation itself, so the test does not fix which way a positive turn goes; the
    // assertion makes sure the point really moved off the x axis.
    const Zel::Vector3 next = quarter.RotateVector({10.0f, 0.0f, 0.0f});
    ASSERT_GT(std::fabs(next.y), 9.0f) << "a quarter turn about the vertical";
    EXPECT_TRUE(table->OnUserClick(DownAt(next.x, next.y)));
    EXPECT_EQ(table->GetTargetStop(), 1);
}

TEST_F(TurntableTest, ItsArrowsShowTheWayItMovesOrWasAskedAndItShowsInTheOverlaysWhileInAList)
{
    Make(kFourStops);
    const float origin[3] = {100.0f, 200.0f, 10.0f};
    table->StoreTransform(origin, Zel::Quaternion());
    // Colours of the previous and the next arrow.
    const auto colours = [&](float x = 1.0f) {
        JunctionOverlayData records[2];
        EXPECT_TRUE(table->BuildArrowOverlays(x, 1.0f, records));
        std::vector<std::array<float, 3>> out;
        for (const JunctionOverlayData& r : records)
            out.push_back({r.words[0], r.words[1], r.words[2]});
        return out;
    };
    using C = std::vector<std::array<float, 3>>;
    const std::array<float, 3> red{1, 0, 0}, green{0, 1, 0}, amber{1, 0.8f, 0};
    EXPECT_EQ(colours(), (C{red, red})) << "at rest";

    JunctionOverlayData records[2];
    ASSERT_TRUE(table->BuildArrowOverlays(2.0f, 0.5f, records));
    // At scale 2 the arrows stand 8 to either side of the origin's x of 100 and 10 above its z of
    // 10. Word 3 is the opacity handed in, and words 8 and 11 change sign with the side.
    const float expected[2][12] = {
        {1, 0, 0, 0.5f, 92.0f, 200.0f, 20.0f, 6.0f, -1, 0, 0, 1},
        {1, 0, 0, 0.5f, 108.0f, 200.0f, 20.0f, 6.0f, 1, 0, 0, -1},
    };
    for (int side = 0; side < 2; ++side)
        for (int w = 0; w < 12; ++w)
            EXPECT_FLOAT_EQ(records[side].words[w], expected[side][w]) << side << " word " << w;
    EXPECT_FALSE(table->BuildArrowOverlays(1.0f, 0.0009f, records)) << "faded out";

    table->MoveToStop(1);
    EXPECT_EQ(colours(), (C{red, green})) << "moving forward";
    RunToRest();
    table->MoveToStop(0);
    EXPECT_EQ(colours(), (C{green, red})) << "moving backward";
    RunToRest();

    // A client's request shows amber for 1.5 latencies, then red again.
    world.authority = false;
    world.latency = 0.2;
    world.now = 50.0;
    table->MoveToNextStop();
    EXPECT_EQ(colours(), (C{red, amber}));
    EXPECT_TRUE(table->IsForwardRequestPending());
    EXPECT_FALSE(table->IsBackwardRequestPending());
    // The request was made at 50.0 and 1.5 x 0.2 s is 0.3 s, so it lapses at 50.3: 50.29 is just
    // inside, 50.31 just past.
    world.now = 50.29;
    EXPECT_EQ(colours(), (C{red, amber}));
    world.now = 50.31;
    EXPECT_EQ(colours(), (C{red, red}));
    world.now = 60.0;
    table->MoveToPrevStop();
    EXPECT_EQ(colours(), (C{amber, red}));
    // Time stands still here, so the switch of authority alone turns the amber off.
    world.authority = true;
    EXPECT_EQ(colours(), (C{red, red})) << "the host has nothing pending";

    // The overlays' step fades the arrows out from 200 m to 333 m.
    const struct
    {
        float distance;
        bool shown;
        float opacity;
    } steps[] = {{50.0f, true, 1.0f}, {199.0f, true, 1.0f}, {250.0f, true, 0.5f}, {340.0f, false, 0.0f}};
    // At 250 m a fade linear in distance would give about 0.62. The expected 0.5 follows from the
    // inverse: 1/250 = 0.004 lies midway between 1/200 = 0.005 and 1/333 = 0.003.
    for (const auto& c : steps) {
        JunctionOverlayData r[2];
        const Zel::Vector3 camera{origin[0], origin[1] + c.distance, origin[2]};
        ASSERT_EQ(table->ArrowStep(camera, 1.0f, r), c.shown) << c.distance;
        if (c.shown) {
            EXPECT_NEAR(r[0].words[3], c.opacity, 1e-4) << c.distance;
        }
    }

    WorldList list(nullptr, 9, 3);
    // Entering the list puts the turntable in the overlays and removal takes it out, and it can be
    // added again under the same id or another.
    ASSERT_TRUE(list.AddWithId(table.get(), 5));
    EXPECT_EQ(world.overlays->Turntables().count(table.get()), 1u);
    list.Remove(table.get());
    EXPECT_TRUE(world.overlays->Turntables().empty());
    ASSERT_TRUE(list.AddWithId(table.get(), 5));
    list.Remove(table.get());
    ASSERT_TRUE(list.AddWithId(table.get(), 6));
    // Deleted while still in the list, so its own destruction has to take it out of the overlays.
    table.reset();
    EXPECT_TRUE(world.overlays->Turntables().empty()) << "a deleted turntable leaves the overlays";
}

namespace {

// What a label is drawn with, as calls.
class RecordingCanvas final : public LabelCanvas
{
public:
    void Setup(int32_t, int32_t, int32_t, int32_t, const float (&)[4]) override {}
    void BeginDraw() override {}
    void EndDraw() override {}
    void SetFont(const char*) override {}
    void MoveTo(float x, float y) override { at[0] = x, at[1] = y; }
    void Scale(float s) override { size = s; }
    void SetColour(const float (&c)[4]) override { std::copy(c, c + 4, colour); }
    // Eight units a character gives a width the offset check can work out: half of it is four per
    // character.
    float MeasureText(const char* t) override { return float(std::strlen(t)) * 8.0f; }
    void DrawText(const char* t, float x) override
    {
        text = t;
        offset = x;
        ++drawn;
    }
    int32_t GetGlyphItemCount() override { return 0; }
    float GetLineHeight() override { return 20.0f; }
    float at[2] = {0, 0};
    float size = 0.0f;
    float colour[4] = {0, 0, 0, 0};
    std::string text;
    float offset = 0.0f;
    int drawn = 0;
};

} // namespace

// The name label: its display name in white over the turntable, its size
// and height by the size factor of the distance ahead (a third from 100 to
// 200 m, larger nearer, smaller farther) times the interface scale, fading
// out from 200 m and gone past about 333 m, behind the camera or off the view.
TEST_F(TurntableTest, ItsNameLabelStandsOverItSizedAndFadedByItsDistanceAhead)
{
    Make(kFourStops);
    constexpr int32_t kWidth = 800, kHeight = 600;
    constexpr float kFov = 1.6f;
    const float* at = table->GetRenderPosition();
    // Looking along +y, z up.
    const W2Quaternion ahead = W2Quaternion::FromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    const W2Quaternion behind = W2Quaternion::FromAxes({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    struct Case
    {
        float distance;
        bool facing;
        float scale;
        float opacity;
        bool drawn;
        float factor; // f
        float alpha;
    };
    const Case cases[] = {
        {12.0f, true, 1.0f, 1.0f, true, 1.0f, 1.0f},                         // q 0.083: capped at 1
        {4.0f, true, 1.0f, 1.0f, false, 0.0f, 0.0f},                         // 8 m up: over the view's top
        {20.0f, true, 1.0f, 1.0f, true, 0.4f + 1.0f / 3.0f, 1.0f},           // q 0.05
        {150.0f, true, 1.0f, 1.0f, true, 1.0f / 3.0f, 1.0f},                 // between
        {150.0f, true, 2.0f, 0.5f, true, 1.0f / 3.0f, 0.5f},                 // scaled, the overlay half faded
        {250.0f, true, 1.0f, 1.0f, true, 0.004f / 0.005f / 3.0f, 0.5f},      // q 0.004: smaller, half faded
        {400.0f, true, 1.0f, 1.0f, false, 0.0f, 0.0f},                       // beyond 333 m
        {20.0f, false, 1.0f, 1.0f, false, 0.0f, 0.0f},                       // behind the camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " m, scale " << c.scale << (c.facing ? "" : ", behind"));
        world.interfaceScale = c.scale;
        // A fresh overlay and canvas for each case, so a case that draws nothing cannot pass on
        // what an earlier one recorded.
        LabelOverlay overlay(nullptr);
        overlay.SetProjection(kWidth, kHeight, 1.0f, kFov, {at[0], at[1] - c.distance, at[2]});
        RecordingCanvas canvas;
        EXPECT_EQ(table->DrawNameLabel(overlay, canvas, c.facing ? ahead : behind, c.opacity), c.drawn);
        EXPECT_EQ(canvas.drawn, c.drawn ? 1 : 0);
        if (!c.drawn)
            continue;
        EXPECT_EQ(canvas.text, table->GetDisplayName());
        EXPECT_EQ(canvas.text.rfind("Turntable ", 0), 0u) << canvas.text;
        EXPECT_NEAR(canvas.size, c.factor * c.scale, 1e-4f);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(canvas.colour[k], 1.0f);
        // The label's own fade times the opacity handed in: 250 m gives 0.5 x 1, 150 m at scale 2
        // gives 1 x 0.5.
        EXPECT_NEAR(canvas.colour[3], c.alpha, 1e-3f);
        // Centred across the view, raised 5 + 3 f s over the turntable.
        const float raised = 5.0f + 3.0f * c.factor * c.scale;
        // The view is 2 d tan(fov / 2) high at distance d, and screen y grows downward. For 150 m
        // at scale 2, raised is 5 + 3 x 1/3 x 2 = 7 of a view 308.9 high, giving 600 x (0.5 -
        // 0.0227) = 286.4.
        const float expectedY =
            float(kHeight) * (0.5f - raised / (c.distance * 2.0f * std::tan(kFov / 2.0f)));
        EXPECT_NEAR(canvas.at[0], kWidth / 2.0f, 0.01f);
        EXPECT_NEAR(canvas.at[1], expectedY, 0.05f);
        EXPECT_FLOAT_EQ(canvas.offset, -float(canvas.text.size()) * 4.0f) << "centred on its point";
    }
}

// In a world's list the turntable draws its name through the world's label
// overlay, with the camera the overlay is drawn from: seen from 50 m ahead
// it stands over it; from behind nothing. Out of the list (moved to another
// id, or deleted) it is no provider any more.
TEST_F(TurntableTest, InAListItsNameIsDrawnByTheWorldsLabelOverlayFromItsCamera)
{
    Make(kFourStops);
    const float* at = table->GetRenderPosition();
    const W2Vec3 eye{at[0], at[1] - 50.0f, at[2]};
    const W2Quaternion ahead = W2Quaternion::FromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    const W2Quaternion behind = W2Quaternion::FromAxes({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    auto draws = [&](const W2Quaternion& camera) {
        RecordingCanvas canvas;
        world.labels->DrawFrom(canvas, 800, 600, 1.0f, 1.6f, eye, camera);
        return canvas.drawn ? canvas.text : std::string();
    };
    EXPECT_EQ(draws(ahead), "") << "not in a list";
    WorldList list(nullptr, 9, 3);
    ASSERT_TRUE(list.AddWithId(table.get(), 5));
    EXPECT_EQ(world.labels->CountProviders(), 1u);
    EXPECT_EQ(draws(ahead), table->GetDisplayName());
    EXPECT_EQ(draws(behind), "");
    list.Remove(table.get());
    EXPECT_EQ(world.labels->CountProviders(), 0u);
    EXPECT_EQ(draws(ahead), "");
    // Back under another id it is a provider again, and stays one until its deletion below, which
    // happens while it is still listed.
    ASSERT_TRUE(list.AddWithId(table.get(), 6));
    EXPECT_EQ(draws(ahead), table->GetDisplayName());
    table.reset();
    EXPECT_EQ(world.labels->CountProviders(), 0u) << "a deleted turntable leaves the labels";
}
