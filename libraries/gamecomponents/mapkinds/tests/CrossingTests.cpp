/*
 * Checks a level crossing: the cycle that closes its road for a train and opens it afterwards,
 * control by script, its saved record and the mesh lookup of older assets. The fixture's world has
 * a clock moved by hand and fixed attachment points, so the crossing lays a road stretch and a
 * track stretch in a real cell and can be stepped frame by frame. In the crossing state 0 is open,
 * 1 closing, 2 closed and 3 opening. The road's blocked flag lives on the stretch in the cell, not
 * in the crossing alone.
 */
#include "MapKindsTestSupport.h"

#include "context/GSContext.h"
#include "ScriptNativeCall.h"
#include "graph/TrackSpecLookup.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "graph/TrackStretch.h"
#include "router/GSRouter.h"
#include "scenery/MOCrossing.h"

#include <map>
#include <memory>

using namespace kindstest;

namespace {

// Road is <kuid:400:1>; everything else is plain track.
class RoadLookup : public TrackSpecLookup
{
public:
    // Sets exactly one of the two marks, so a stretch changes between road and track by its
    // asset's kuid alone.
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        marks.isRoad = kuid == KUID(400, 1, 0);
        marks.isTrack = !marks.isRoad;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// Answers what the crossing asks about meshes, attachment points and time without loading any
// mesh.
class CrossingWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool AreMeshesReady(const MapKindBase&) const override { return true; }
    // The map holds a single coordinate for each name and the name picks the axis: road points lie
    // at y -10 and 10, track points at x -20 and 20, so the two cross at the origin. An unknown
    // name returns false and leaves local untouched.
    bool FindAttachmentPoint(const MapKindBase&, const std::string& name, float local[3]) const override
    {
        static const std::map<std::string, float> x = {
            {"a.road0a", -10}, {"a.road0b", 10}, {"a.track0a", -20}, {"a.track0b", 20}};
        const auto it = x.find(name);
        if (it == x.end())
            return false;
        const bool road = name.find("road") != std::string::npos;
        local[0] = road ? 0.0f : it->second;
        local[1] = road ? it->second : 0.0f;
        local[2] = 0.0f;
        return true;
    }
    double GetGlobalTime() const override { return now; }
    // Moved on by the fixture's Frames only, in step with the time passed to the updates.
    double now = 0.0;
};

const char* kCrossing = "kind \"mocrossing\"\n"
                        "track-bump-angles 2,3\n"
                        "attached-track {\nroad1 {\nvertices {\n0 \"a.road0a\"\n1 \"a.road0b\"\n}\ntrack <kuid:400:1>\n}\n"
                        "track1 {\nvertices {\n0 \"a.track0a\"\n1 \"a.track0b\"\n}\ntrack <kuid:400:2>\n}\n}\n";

class CrossingTest : public ::testing::Test
{
protected:
    RoadLookup lookup;
    WorldCel cel;
    CrossingWorld world{&cel};
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::unique_ptr<MOCrossing> crossing;

    // The lookup must be in the cell before the crossing is made, because it decides which of the
    // stretches is a road.
    void SetUp() override
    {
        cel.SetTrackSpecLookup(&lookup);
        SpecReference spec = specs.Make(kCrossing);
        crossing.reset(static_cast<MOCrossing*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        ASSERT_TRUE(context.router->AddNode(crossing.get()));
        crossing->OnCreated();
    }
    void TearDown() override { crossing.reset(); }
    // Frames of 0.25 s; a train is seen in each when near is set.
    void Frames(int n, bool near)
    {
        for (int i = 0; i < n; ++i) {
            // The train is reported before the clock moves, so it is 0.25 s old when the update
            // runs, which still counts as near. One frame without a report makes it 0.5 s, and
            // then it is gone.
            if (near)
                crossing->OnTrainNear();
            world.now += 0.25;
            world.RunTimeUpdates(0.25f);
        }
    }
    bool RoadBlocked() const
    {
        const std::vector<uint32_t>& roads = crossing->GetRoadStretches();
        EXPECT_EQ(roads.size(), 1u);
        // EXPECT_EQ does not stop on a failure, so an empty list must be caught before roads[0] is
        // read.
        return !roads.empty() && (cel.GetTrackStretch(roads[0])->GetStateFlags() & MOCrossing::kRoadBlocked) != 0;
    }
};

} // namespace

TEST_F(CrossingTest, AnAutomaticCrossingOpensWithoutATrainAndClosesForOne)
{
    EXPECT_TRUE(crossing->HasFlagBit(MOCrossingAssetSpec::kBitCrossing));
    EXPECT_FLOAT_EQ(crossing->GetTriggerDistance(), 200.0f);
    // "track-bump-angles 2,3" is in degrees, pitch first; the pitch changes sign, and both are
    // kept in radians.
    EXPECT_NEAR(crossing->GetBumpPitch(), -2.0f * 3.1415927f / 180.0f, 1e-6);
    EXPECT_NEAR(crossing->GetBumpRoll(), 3.0f * 3.1415927f / 180.0f, 1e-6);
    ASSERT_EQ(crossing->CountStretches(), 2u);
    // A new crossing starts closed and automatic, which is why the first step below opens it.
    EXPECT_EQ(crossing->GetCrossingState(), 2);

    // The sequence of states each frame, and whether the road is blocked.
    const struct
    {
        bool near;
        int frames;
        int state;
        bool blocked;
    } steps[] = {
        {false, 1, 3, true},  // no train: opening at once
        {false, 6, 3, true},  // 1.5 s is not yet past
        {false, 1, 0, false}, // open
        {true, 1, 1, false},  // a train: closing, the road still open
        {true, 4, 1, false},  // 1 s is not yet past
        {true, 1, 2, true},   // closed
        {true, 8, 2, true},
        {false, 1, 3, true},  // last seen 0.5 s ago: gone, opening
        {false, 6, 3, true},
        {false, 1, 0, false},
    };
    int step = 0;
    // The road is blocked on arrival in state 2 and freed on arrival in state 0, so it is still
    // open while closing and still blocked while opening. Opening lasts until the seventh frame
    // after it begins, 1.75 s, and closing until the fifth, 1.25 s.
    for (const auto& s : steps) {
        Frames(s.frames, s.near);
        EXPECT_EQ(crossing->GetCrossingState(), s.state) << "step " << step;
        EXPECT_EQ(RoadBlocked(), s.blocked) << "step " << step;
        ++step;
    }
    const std::string self = std::to_string(crossing->GetScriptNode());
    std::vector<std::string> told;
    // Keeps the "Object" messages alone. Enter has to come first: the opening at the start, with
    // no train before it, posts no Leave.
    for (const std::string& p : world.router.posted)
        if (p.find(" Object ") != std::string::npos)
            told.push_back(p);
    EXPECT_EQ(told, (std::vector<std::string>{self + ">" + self + " Object Enter", self + ">" + self + " Object Leave"}));
}

TEST_F(CrossingTest, ATrainReturningWhileItOpensWaitsForTheOpening)
{
    Frames(1, false);
    ASSERT_EQ(crossing->GetCrossingState(), 3);
    Frames(4, true);
    EXPECT_EQ(crossing->GetCrossingState(), 3) << "opening goes on";
    // Four frames and these three are the seven an opening takes. The train does not cut it short,
    // and closing starts one frame after the crossing is open.
    Frames(3, true);
    EXPECT_EQ(crossing->GetCrossingState(), 0);
    Frames(1, true);
    EXPECT_EQ(crossing->GetCrossingState(), 1) << "and closes again";
}

TEST_F(CrossingTest, ScriptedStatesAndTheRecord)
{
    crossing->SetAutomatic(false);
    crossing->SetCrossingState(2);
    // Twenty frames are 5 s without a train, far longer than an automatic crossing needs to open.
    Frames(20, false);
    EXPECT_EQ(crossing->GetCrossingState(), 2) << "manual: stays closed";
    EXPECT_TRUE(RoadBlocked());
    EXPECT_STREQ(MOCrossing::RefuseCrossingState(4), "Crossing.SetCrossingState> Invalid crossing state");
    EXPECT_EQ(MOCrossing::RefuseCrossingState(3), nullptr);
    crossing->SetCrossingState(0);
    EXPECT_FALSE(RoadBlocked());

    CXStreamDynamicBuffer out;
    crossing->Save(out);
    std::vector<uint8_t> saved = Bytes(out);
    ASSERT_GE(saved.size(), 4u);
    // The record ends in -1 as a 32-bit word, all four bytes 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 4, saved.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // Extra words before the terminator are read past.
    saved.insert(saved.end() - 4, {7, 0, 0, 0, 9, 0, 0, 0});
    // One byte beyond the record, to show that Load stops right after the terminator and leaves
    // data that follows.
    saved.push_back(0x5A);
    // The loaded crossing uses the stretches named in the record, so destroying the first one must
    // not delete them from the cell.
    crossing->deleteTrackOnDestruction = false;
    SpecReference spec = specs.Make(kCrossing);
    std::unique_ptr<MOCrossing> back(static_cast<MOCrossing*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    ReadStream in(saved);
    back->Load(in.stream);
    EXPECT_EQ(in.stream.GetBytesLeft(), 1u) << "stops after the -1";
    // The saved crossing was open and manual; neither is restored, and the new one starts closed
    // and automatic.
    EXPECT_EQ(back->GetCrossingState(), 2) << "a loaded crossing starts closed";
    EXPECT_TRUE(back->IsAutomatic());
    crossing.reset();
    back.reset();
    // Nine bytes come off the end: the extra 0x5A, the terminator and the second added word. The
    // list of words then just runs out.
    ReadStream cut(std::vector<uint8_t>(saved.begin(), saved.end() - 9));
    std::unique_ptr<MOCrossing> shortened(static_cast<MOCrossing*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    shortened->Load(cut.stream); // ends before its terminator: stops there
    EXPECT_EQ(cut.stream.GetBytesLeft(), 0u);
}

TEST_F(CrossingTest, TheCrossingNatives)
{
    MOCrossing::RegisterNatives();
    // Returns the whole result of the native, so callers take value themselves. A failed lookup is
    // only reported here, as the lambda returns a value and cannot use ASSERT_NE.
    const auto call = [&](const char* signature, std::vector<uint64_t> args = {}) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Crossing", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, crossing.get(), args);
    };
    EXPECT_EQ(call("$int@Crossing::GetCrossingState()").value, 2u);
    call("$void@Crossing::SetCrossingState(int)", {4});
    EXPECT_EQ(crossing->GetCrossingState(), 2) << "refused";
    call("$void@Crossing::SetCrossingState(int)", {0});
    EXPECT_EQ(crossing->GetCrossingState(), 0);
    EXPECT_TRUE(crossing->IsAutomatic()) << "setting a state leaves the mode";
    call("$void@Crossing::SetCrossingAutomatic(bool)", {0});
    EXPECT_EQ(call("$bool@Crossing::GetCrossingAutomatic()").value, 0u);
    EXPECT_EQ(call("$bool@Crossing::GetCrossingHasNearbyTrain()").value, 0u);
    // No time passes between this report and the query, so the train counts as near.
    crossing->OnTrainNear();
    EXPECT_EQ(call("$bool@Crossing::GetCrossingHasNearbyTrain()").value, 1u);
}

TEST_F(CrossingTest, AStretchThatIsNoLongerTheRoadIsOpened)
{
    // In manual mode the state stays 2, so the blocked flag can only go because the stretch is
    // dropped.
    crossing->SetAutomatic(false);
    crossing->SetCrossingState(2);
    ASSERT_TRUE(RoadBlocked());
    const uint32_t road = crossing->GetRoadStretches()[0];
    TrackStretch* s = cel.GetTrackStretch(road);
    ASSERT_NE(s, nullptr);
    // The road stretch becomes plain track: the crossing no longer closes it,
    // and the mark it set goes with it.
    s->SetTrackAsset(KUID(400, 2, 0));
    // Sorts the stretches again by their present asset. Kuid 400:2 is plain track in the lookup,
    // so the stretch leaves the road list and loses its flag.
    crossing->UpdateTrackAttachments();
    EXPECT_EQ(crossing->GetCrossingState(), 2);
    for (uint32_t id : crossing->GetRoadStretches())
        EXPECT_NE(id, road);
    ASSERT_EQ(cel.GetTrackStretch(road), s) << "the stretch stays, as plain track";
    EXPECT_EQ(s->GetStateFlags() & MOCrossing::kRoadBlocked, 0u) << "a road left closed by nobody";
}

TEST_F(CrossingTest, OlderCrossingsTakeTheirMeshFromModeZeroWithinTheAsset)
{
    const struct
    {
        const char* tags;
        const char* mesh;
        const char* animation;
    } cases[] = {
        {"holvar-build 2.6\nmode0 \"Gate\"\n", "gate/gate.im", "gate/anim.kin"},
        {"holvar-build 2.6\nmode0 \"/gate\"\n", "gate/gate.im", "gate/anim.kin"},
        {"holvar-build 2.6\nmode0 \"../gate\"\n", "", ""},
        {"holvar-build 2.6\nmode0 \"c:gate\"\n", "", ""},
        {"holvar-build 2.6\n", "", ""},
        {"holvar-build 3.0\nmode0 \"gate\"\n", "", ""},
        {"holvar-build 2.6\nmode0 \"gate\"\nmesh-table {\ndefault {\nmesh \"a.im\"\n}\n}\n", "", ""},
    };
    // Has to exist before the specs are made, because the message checked at the end is logged
    // while they load.
    CapturedLog log;
    for (const auto& c : cases) {
        // With build 2.6, mode0 names a folder in the asset: "Gate" gives "gate/gate.im" and
        // "gate/anim.kin" in lower case, and a leading slash is dropped. A path that climbs out
        // with ".." or names a drive is refused and logged.
        SpecReference spec = specs.Make(std::string("kind \"mocrossing\"\n") + c.tags);
        const auto* s = dynamic_cast<const MOCrossingAssetSpec*>(spec.Get());
        ASSERT_NE(s, nullptr) << c.tags;
        EXPECT_EQ(s->GetDefaultMeshFile(), c.mesh) << c.tags;
        EXPECT_EQ(s->GetDefaultAnimationFile(), c.animation) << c.tags;
        // The legacy mesh is the mesh table's, shown and animated.
        if (*c.mesh) {
            ASSERT_EQ(s->GetMeshCount(), 1u) << c.tags;
            const MeshTableEntry& entry = *s->GetEntry(0);
            EXPECT_STREQ(entry.name.TextOrEmpty(), "default") << c.tags;
            EXPECT_STREQ(entry.meshFile.Text(), c.mesh) << c.tags;
            EXPECT_STREQ(entry.config.GetString(TagContainer::MakeTagName("anim")).TextOrEmpty(), c.animation);
            EXPECT_TRUE(entry.HasFlag(MeshTableEntry::kAutoCreate)) << c.tags;
        }
    }
    EXPECT_TRUE(log.Has("MOCrossingSpec::LoadDefaultMeshes> not a file of the asset"));
}
