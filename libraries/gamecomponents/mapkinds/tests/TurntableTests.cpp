#include "MapKindsTestSupport.h"

#include "ScriptNativeCall.h"
#include "graph/TrackVertex.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "scenery/MOTurntable.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>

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
    int32_t GetAttachmentPointMesh(const MapKindBase&, const std::string& name) const override
    {
        return name.rfind("a.deck", 0) == 0 ? 1 : -1;
    }
    bool HasAuthority() const override { return authority; }
    void SendToServer(MapKindBase&, const char* major, const char* minor, int32_t value) override
    {
        sent.push_back(std::string(major) + " " + minor + " " + std::to_string(value));
    }
    bool meshes = true;
    bool authority = true;
    float radialGap = 0.0f;
    std::vector<std::string> sent;
};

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
        int steps = 0;
        while (table->GetRemainingTravel() != 0.0f && steps < n) {
            world.UpdateTurntables(0.1f);
            ++steps;
        }
        return steps;
    }
    int32_t DeckEnd() const { return table->GetAttachedVertexId(1); }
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
    EXPECT_NEAR(table->GetRemainingTravel(), -1.5707964f, 1e-5);
    const int steps = RunToRest();
    EXPECT_NEAR(steps * 0.1, 15.7, 0.11) << "0.1 rad/s";
    EXPECT_EQ(table->GetPosition(), 4.712389f) << "exactly the stop";
    EXPECT_EQ(table->GetTargetStop(), 3);

    // From stop 3 "next" goes forward by a quarter turn to stop 0.
    table->MoveToNextStop();
    EXPECT_EQ(table->GetTargetStop(), 0);
    EXPECT_NEAR(table->GetRemainingTravel(), 1.5707964f, 1e-5);
    RunToRest();
    EXPECT_EQ(table->GetPosition(), 0.0f);

    // Stop 1 (90 degrees) puts the deck's end on radial 1's inner end.
    table->MoveToStop(1);
    RunToRest();
    EXPECT_EQ(table->GetPosition(), 1.5707964f);
    ASSERT_GE(RadialEnd(1), 0);
    EXPECT_EQ(DeckEnd(), RadialEnd(1)) << "joined";
    EXPECT_NE(DeckEnd(), RadialEnd(0));
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(RadialEnd(1)))->CountLinks(), 2);
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(RadialEnd(0)))->CountLinks(), 1) << "radial 0 lets go";
}

TEST_F(TurntableTest, ARadialEndBeyondTheThresholdStaysApart)
{
    world.radialGap = 0.5f;
    Make(kFourStops);
    table->MoveToStop(1);
    RunToRest();
    EXPECT_NE(DeckEnd(), RadialEnd(1));
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(RadialEnd(1)))->CountLinks(), 1);
}

TEST_F(TurntableTest, StopsAtTheEndsOfALineAndCommandsWithoutStopsOrMeshes)
{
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
    for (const auto& r : records) {
        std::vector<uint8_t> bytes;
        PutU32(bytes, uint32_t(r.stop));
        ReadStream in(bytes);
        EXPECT_EQ(table->SetReplicationData(r.source, 1, in.stream), r.accepted) << r.source << " " << r.stop;
    }
    EXPECT_TRUE(log.Has("MOTurntable::SetReplicationData> Source not authorised to set junctions"));
    EXPECT_EQ(table->GetTargetStop(), 3);
    EXPECT_LT(table->GetRemainingTravel(), 0.0f);

    world.authority = true;
    table->HandleReplicationMessage("Turntable", "GoTo", -1);
    table->HandleReplicationMessage("Turntable", "GoTo", 9);
    EXPECT_EQ(table->GetTargetStop(), 3) << "a peer's stop outside the stops moves nothing";
    table->HandleReplicationMessage("Turntable", "GoTo", 1);
    EXPECT_EQ(table->GetTargetStop(), 1);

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
    call("$void@Turntable::MoveToStop(int)", {uint64_t(uint32_t(-1))});
    EXPECT_EQ(call("$bool@Turntable::IsMoving()"), 0u) << "refused";
    call("$void@Turntable::MoveToStop(int)", {2});
    EXPECT_EQ(call("$bool@Turntable::IsMoving()"), 1u);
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
    ASSERT_EQ(escaping.size(), 2u);
    EXPECT_EQ(escaping[0].file, "") << "no file outside the asset";
    EXPECT_EQ(escaping[1].file, "");
    EXPECT_TRUE(log.Has("MOTurntableSpec::LoadDefaultMeshes> not a file of the asset"));

    EXPECT_TRUE(meshesOf("holvar-build 3.0\nmode0 \"pit\"\n").empty()) << "newer assets name their meshes";
    EXPECT_TRUE(meshesOf("holvar-build 2.8\nmode0 \"pit\"\nmesh-table {\ndefault {\nmesh \"a.im\"\n}\n}\n").empty());
}
