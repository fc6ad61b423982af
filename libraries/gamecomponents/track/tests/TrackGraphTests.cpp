/*
 * Checks the track graph from single vertices up to whole saved files. Tests build a WorldCel,
 * link vertices with stretches, then put queries to the vertices, to Trackpos positions and to
 * TrackSearch walks, or send the cel through Save and Load and compare bytes. Nearly every
 * expectation follows from the coordinates chosen at the top of its test, so moving a vertex
 * changes the expected sides, directions and lengths. Cels are local to each test. The item
 * services are shared by the whole process, so a test that takes them away has to put them back.
 */
#include "TrackTestSupport.h"

#include "LogCapture.h"
#include "graph/LayerTable.h"
#include "graph/TrackSearch.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>
#include <string>
#include <vector>

namespace {

// Registered during static initialisation, before the tests run. GoogleTest owns the object from
// then on, and the pointer is kept only so that the call has somewhere to stand at namespace
// scope.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new TrackServicesEnvironment);

// A Y: trunk from the west into J at (0,0), branches to the north-east and
// the south-east. Plus a dead end beyond the trunk's far vertex and a loop.
struct Network
{
    WorldCel cel;
    uint32_t west = 0, junction = 0, northEast = 0, southEast = 0;
    uint32_t trunk = 0, left = 0, right = 0;

    // Each branch lies atan(30/100), about 17 degrees, off the trunk's line. The branches are thus
    // about 33 degrees apart and each about 163 degrees from the trunk, which is what makes the
    // trunk stand out as the lone link on its side.
    Network()
    {
        west = cel.NewTrackVertex(At(-100, 0));
        junction = cel.NewTrackVertex(At(0, 0));
        northEast = cel.NewTrackVertex(At(100, 30));
        southEast = cel.NewTrackVertex(At(100, -30));
        trunk = cel.Connect(west, junction);
        left = cel.Connect(junction, northEast);
        right = cel.Connect(junction, southEast);
    }
    TrackVertex& J() { return *cel.GetTrackVertex(junction); }
};

// Takes the cel by non-const reference because a save can change it: a route save gives odd vertex
// ids new even ones. The bytes are copied out before the stream that holds them goes.
std::vector<uint8_t> Saved(WorldCel& cel, uint32_t mask)
{
    CXStreamDynamicBuffer stream;
    cel.Save(stream, mask);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// The vector comes by value so that the stream is attached to a private, writable copy. A caller
// can load the same bytes again, and the copy lives until Load has returned.
bool LoadBytes(WorldCel& cel, std::vector<uint8_t> bytes, uint32_t mask)
{
    CXStreamStaticBuffer stream;
    stream.Attach(bytes.data(), bytes.size(), bytes.size());
    return cel.Load(stream, mask);
}

TEST(TrackVertexTests, TwoLinksHaveSidesInSlotOrderAndPassThrough)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(50, 0)), c = cel.NewTrackVertex(At(90, 0));
    // The vertex b gets s1 first and s2 second, so s1 is in slot 0 and s2 in slot 1. With one link
    // on each side, the sides follow the slots.
    const uint32_t s1 = cel.Connect(a, b), s2 = cel.Connect(b, c);
    TrackVertex& mid = *cel.GetTrackVertex(b);
    ASSERT_NE(s1, kWorldNoId);
    ASSERT_NE(s2, kWorldNoId);
    EXPECT_EQ(mid.GetLinkSide(int32_t(s1)), 0);
    EXPECT_EQ(mid.GetLinkSide(int32_t(s2)), 1);
    // Two links make no junction: there is no branch side, hence no direction either, and the next
    // link is simply the other one.
    EXPECT_EQ(mid.GetBranchSide(), -1);
    EXPECT_EQ(mid.GetNextLink(int32_t(s1)), int32_t(s2));
    EXPECT_EQ(mid.GetNextLink(int32_t(s2)), int32_t(s1));
    EXPECT_EQ(mid.GetDirection(), kDirectionNone);
    // The first vertex passed to Connect becomes the stretch's start, the second its end. Later
    // tests rely on this to know which way distances run.
    EXPECT_EQ(cel.GetTrackStretch(s1)->GetStartVertexId(), int32_t(a));
    EXPECT_EQ(cel.GetTrackStretch(s1)->GetEndVertexId(), int32_t(b));
}

TEST(TrackVertexTests, YJunctionTrunkBranchOrderAndDirections)
{
    Network n;
    TrackVertex& j = n.J();
    EXPECT_EQ(j.GetTrunk(), int32_t(n.trunk));
    EXPECT_EQ(j.GetBranchSide(), 1);
    EXPECT_EQ(j.GetBranchCount(), 2);
    // Direction 0 is the branch furthest left arriving over the trunk (north-east here).
    EXPECT_EQ(j.GetStretchInDirection(kDirectionTrunk), int32_t(n.trunk));
    EXPECT_EQ(j.GetStretchInDirection(0), int32_t(n.left));
    EXPECT_EQ(j.GetStretchInDirection(2), int32_t(n.right));
    // Direction 1 is the middle branch, which exists only when there are three.
    EXPECT_EQ(j.GetStretchInDirection(1), -1);
    EXPECT_EQ(j.GetDirectionOfStretch(int32_t(n.trunk)), kDirectionTrunk);
    EXPECT_EQ(j.GetDirectionOfStretch(int32_t(n.left)), 0);
    EXPECT_EQ(j.GetDirectionOfStretch(int32_t(n.right)), 2);
    EXPECT_EQ(j.GetDirectionOfStretch(12345), kDirectionNone);

    struct Case
    {
        int8_t setting;
        int direction;
        bool toLeft;
    };
    // A setting counts the branches from the left, while a direction names left (0), middle (1) or
    // right (2). With two branches setting 1 is therefore direction 2. Settings 2 and 5 lie beyond
    // the last branch: they have no direction, yet a train from the trunk still gets the right
    // branch.
    const Case cases[] = {{0, 0, true}, {1, 2, false}, {2, kDirectionNone, false}, {5, kDirectionNone, false}};
    for (const Case& c : cases) {
        j.SetSetting(c.setting);
        // The cast makes a failure print a number, since an int8_t streams as a character.
        EXPECT_EQ(j.GetDirection(), c.direction) << int(c.setting);
        EXPECT_EQ(j.GetNextLink(int32_t(n.trunk)), int32_t(c.toLeft ? n.left : n.right)) << int(c.setting);
        // Either branch leads back to the trunk whatever the setting.
        EXPECT_EQ(j.GetNextLink(int32_t(n.left)), int32_t(n.trunk));
        EXPECT_EQ(j.GetNextLink(int32_t(n.right)), int32_t(n.trunk));
    }
}

TEST(TrackVertexTests, ToggleSettingAlternatesOnTwoBranchesAndCyclesOnThree)
{
    Network n;
    TrackVertex& j = n.J();
    j.SetSetting(0);
    const int8_t expectTwo[] = {1, 0, 1, 0};
    for (int8_t e : expectTwo) {
        j.ToggleSetting();
        EXPECT_EQ(j.GetSetting(), e);
    }
    // Setting 2 is already out of range for two branches. Toggling wraps it to 0 instead of
    // counting on to 3.
    j.SetSetting(2);
    j.ToggleSetting();
    EXPECT_EQ(j.GetSetting(), 0);

    // The new vertex lies between the two branches as seen from the trunk, so its stretch becomes
    // the middle one although it was linked last.
    const uint32_t east = n.cel.NewTrackVertex(At(100, 0));
    const uint32_t middle = n.cel.Connect(n.junction, east);
    ASSERT_NE(middle, kWorldNoId);
    EXPECT_EQ(j.GetBranchSide(), 1);
    EXPECT_EQ(j.GetBranchCount(), 3);
    j.SetSetting(0);
    const int8_t expectThree[] = {1, 2, 0, 1};
    for (int8_t e : expectThree) {
        j.ToggleSetting();
        EXPECT_EQ(j.GetSetting(), e);
    }
    // The same setting now means another branch: 1 was the right branch with two and is the middle
    // one with three.
    j.SetSetting(1);
    EXPECT_EQ(j.GetStretchInDirection(1), int32_t(middle));
    EXPECT_EQ(j.GetNextLink(int32_t(n.trunk)), int32_t(middle));
    // A setting beyond the branches takes the last one and has no direction.
    j.SetSetting(5);
    EXPECT_EQ(j.GetDirection(), kDirectionNone);
    EXPECT_EQ(j.GetNextLink(int32_t(n.trunk)), int32_t(n.right));
}

TEST(TrackVertexTests, TrunkOnEqualChordSumsIsTheSmallerId)
{
    // A cross: every chord sum is 2 pi. The links are made in an order that
    // leaves the smallest id in the last slot.
    WorldCel cel;
    const uint32_t c = cel.NewTrackVertex(At(0, 0));
    const float at[4][2] = {{50, 0}, {0, 50}, {-50, 0}, {0, -50}};
    std::vector<uint32_t> vertices, ids;
    for (const auto& p : at)
        vertices.push_back(cel.NewTrackVertex(At(p[0], p[1])));
    // Asks for the ids 10, 8, 6 and 4 in turn and insists on getting them, as the tie below is
    // decided by id.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(cel.NewTrackStretch(0, 10 - 2 * i), uint32_t(10 - 2 * i));
    // Linking in the same order puts 10 in slot 0 and 4 in slot 3 of the centre. Every link has
    // neighbours at 90, 90 and 180 degrees, so the angles add up to 360 for each and only the ids
    // can decide.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cel.GetTrackVertex(c)->AddLink(10 - 2 * i), 0);
        ASSERT_EQ(cel.GetTrackVertex(vertices[size_t(i)])->AddLink(10 - 2 * i), 0);
    }
    TrackVertex& v = *cel.GetTrackVertex(c);
    EXPECT_EQ(v.GetSlot(3), 4);
    // Called for its effect, not its result: working out the branch side also reorders the slots.
    // Slot numbers read before such a query may not hold after it.
    v.GetBranchSide();
    // The trunk moves to slot 0.
    EXPECT_EQ(v.GetSlot(0), 4);
}

// AddLink gives 0 on success, -2 for the id -1 and -1 for the other refusals tried here. A refusal
// must leave both the vertex and the stretch as they were.
TEST(TrackVertexTests, AddLinkRefusalsChangeNothing)
{
    WorldCel cel;
    const uint32_t hub = cel.NewTrackVertex(At(0, 0));
    std::vector<uint32_t> stretches;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = cel.NewTrackVertex(At(float(i * 10 + 10), float(i)));
        stretches.push_back(cel.Connect(hub, v));
    }
    TrackVertex& h = *cel.GetTrackVertex(hub);
    EXPECT_EQ(h.CountLinks(), 4);
    // A fifth stretch: no free slot, and the stretch keeps its ends.
    const uint32_t fifth = cel.NewTrackStretch(0);
    // The asset is set so that a refused link that touched the stretch would show up in its KUID
    // as well as in its ends.
    cel.GetTrackStretch(fifth)->SetTrackAsset(KUID(1, 2, 0));
    EXPECT_EQ(h.AddLink(int32_t(fifth)), -1);
    EXPECT_EQ(cel.GetTrackStretch(fifth)->GetStartVertexId(), -1);
    EXPECT_EQ(cel.GetTrackStretch(fifth)->GetTrackKUID(), KUID(1, 2, 0));
    EXPECT_EQ(h.AddLink(-1), -2);
    EXPECT_EQ(h.AddLink(999999), -1);
    EXPECT_EQ(h.AddLink(int32_t(stretches[0])), -1); // already ends here
    EXPECT_EQ(h.RemoveLink(int32_t(fifth)), -1);
    EXPECT_EQ(h.RemoveLink(int32_t(stretches[1])), 0);
    // Removing a link works on both sides. The hub was the first vertex given to Connect, so it is
    // the stretch's start that becomes -1.
    EXPECT_EQ(cel.GetTrackStretch(stretches[1])->GetStartVertexId(), -1);
    EXPECT_EQ(h.CountLinks(), 3);
}

TEST(TrackVertexTests, TrainPathSetWinsOverTheSides)
{
    Network n;
    // Both branches are on the same side of the junction, so the path from the left to the right
    // one is no ordinary way through. It is taken only because the path set names the right
    // branch.
    std::set<uint32_t> path{n.right};
    n.cel.SetTrainPathSet(&path);
    EXPECT_EQ(n.J().GetNextLink(int32_t(n.left)), int32_t(n.right));
    // Without a set the rule of the sides is back, and the left branch leads to the trunk.
    n.cel.SetTrainPathSet(nullptr);
    EXPECT_EQ(n.J().GetNextLink(int32_t(n.left)), int32_t(n.trunk));
}

TEST(TrackVertexTests, FindLinkTowardsFollowsTheSettings)
{
    Network n;
    // Extends the left branch by one more stretch, so that there is a target that does not itself
    // end at the junction.
    const uint32_t far = n.cel.NewTrackVertex(At(200, 30));
    const uint32_t beyond = n.cel.Connect(n.northEast, far);
    n.J().SetSetting(1); // set for the right branch
    // The left branch is found from the trunk even though the junction is set for the right one.
    EXPECT_EQ(n.J().FindLinkTowards(int32_t(n.left), int32_t(n.trunk)), int32_t(n.left));
    // The answer is the link to leave the junction by, not the target: the way to the far stretch
    // starts with the left branch.
    EXPECT_EQ(n.J().FindLinkTowards(int32_t(beyond), int32_t(n.trunk)), int32_t(n.left));
    EXPECT_EQ(n.J().FindLinkTowards(int32_t(n.trunk), int32_t(n.left)), int32_t(n.trunk));
    EXPECT_EQ(n.J().FindLinkTowards(-1, -1), -1);
}

TEST(TrackStretchTests, LengthsOfKnownCurves)
{
    struct Case
    {
        WorldCoordinate a, b;
        float length;
    };
    // A cell is 720 m wide. From 700 to the border is 20 m and 20 m more makes 40. Twenty cells
    // are 14400 m, so 599.9 m more gives 14999.9, just under the cut, while 600.1 gives 15000.1.
    // The stretch beyond the cut can still be looked up, but its length is 0.
    const Case cases[] = {
        {At(0, 0), At(100, 0), 100.0f},
        {At(0, 0), At(30, 40), 50.0f},
        {At(0, 0, 0), At(0, 0, 12), 12.0f},
        // Across a cell border: 700 in cell 0 to 20 in cell 1 is 40 m.
        {At(700, 0), WorldCoordinate(1, 0, 20, 0, 0, false), 40.0f},
        // The 15000 m cut: 20 cells and 599.9 m is a stretch, 600.1 m is none.
        {At(0, 0), WorldCoordinate(20, 0, 599.9f, 0, 0, false), 14999.9f},
        {At(0, 0), WorldCoordinate(20, 0, 600.1f, 0, 0, false), 0.0f},
    };
    for (const Case& c : cases) {
        WorldCel cel;
        // C++ leaves open which of the two vertices is made first, so their ids may come either
        // way round. The start is c.a in both cases, because that goes by the parameter.
        const uint32_t s = cel.Connect(cel.NewTrackVertex(c.a), cel.NewTrackVertex(c.b));
        EXPECT_NEAR(cel.GetTrackStretch(s)->GetLength(), c.length, 1e-2f);
    }
}

TEST(TrackposTests, SanitiseClampsAndLogs)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(50, 0)));
    struct Case
    {
        float in, out;
        const char* log;
    };
    const Case cases[] = {
        {-3.0f, 0.0f, "Trackpos::Sanitise> sanitising displacement of -3 to 0"},
        {52.5f, 50.0f, "Trackpos::Sanitise> sanitising displacement of 52.5 to 50"},
        {20.0f, 20.0f, nullptr},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that the lines taken below come from this one Sanitise call.
        LogCapture capture;
        Trackpos p(&cel, s, c.in, 1);
        p.Sanitise();
        // The length is the spline's sampled arc length: 50 within float rounding.
        EXPECT_NEAR(p.distance, c.out, 1e-3f);
        const auto lines = capture.Take();
        if (c.log) {
            // Has to be an ASSERT: it leaves the test before lines[0] is read from an empty list.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.log);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(TrackposTests, BackwardPositionMeasuresFromTheEnd)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(50, 0)));
    Trackpos back(&cel, s, 10.0f, 0);
    // With forward 0 the distance counts from the stretch's end: 10 m back from 50 is 40 m from
    // the start, the same place as 40 m with forward 1.
    EXPECT_NEAR(back.GetDistanceFromStart(), 40.0f, 1e-3f);
    Trackpos ahead(&cel, s, 40.0f, 1);
    EXPECT_NEAR(back.GetSplineCoordinate().x, ahead.GetSplineCoordinate().x, 1e-3f);
    // Turning round keeps the place and restates the distance for the new direction: 50 - 10 = 40.
    back.Reverse();
    EXPECT_EQ(back.forward, 1);
    EXPECT_NEAR(back.distance, 40.0f, 1e-3f);
}

TEST(TrackposTests, StreamFormRoundTripsAndNullFlagReadsUnbound)
{
    WorldCel first, second;
    second.Connect(second.NewTrackVertex(At(0, 0)), second.NewTrackVertex(At(5, 0)));
    CXStreamDynamicBuffer out;
    // The first cel has no stretch 7. Writing stores the id, distance and direction as they are,
    // and reading binds them to the cel passed in without asking whether the stretch exists there.
    Trackpos(&first, 7, 12.5f, 0).Write(out);
    ASSERT_EQ(out.GetSize(), 16u);
    // Writing leaves the stream at its end, so it is set back to the start before the read.
    out.Seek(0, 0);
    Trackpos back;
    back.Read(out, &second);
    EXPECT_EQ(back.cel, &second);
    EXPECT_EQ(back.stretchId, 7);
    EXPECT_FLOAT_EQ(back.distance, 12.5f);
    EXPECT_EQ(back.forward, 0);

    // A record with its null flag set names no stretch, even when stretch 0 exists.
    uint8_t record[16] = {1, 0, 0, 0, 9, 0, 0, 0};
    CXStreamStaticBuffer in;
    in.Attach(record, sizeof record, sizeof record);
    Trackpos unset;
    unset.Read(in, &second);
    EXPECT_EQ(unset.stretchId, -1);
    EXPECT_FALSE(unset.IsValid());
    // Only the four-byte flag word is read. The other twelve bytes of the record, the 9 among
    // them, are left in the stream.
    EXPECT_EQ(in.GetPosition(), 4);
    // Confirms the premise of this case: stretch 0 does exist, so a reader that ignored the flag
    // could have bound to it.
    ASSERT_NE(second.GetTrackStretch(0), nullptr);
}

TEST(TrackposTests, ValidityBounds)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(5000, 0)));
    // The stretch is 5000 m long, and a position may lie up to 1000 m outside either end and still
    // count as valid. That gives -1000 to 6000, with -1000 itself allowed. NaN must fail as well.
    const struct
    {
        float d;
        bool valid;
    } cases[] = {{-1000.0f, true}, {-1000.5f, false}, {5999.9f, true}, {6000.5f, false}, {NAN, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Trackpos(&cel, s, c.d, 1).IsValid(), c.valid) << c.d;
    // A good distance is not enough: the stretch must exist in the cel, and a default position
    // names none.
    EXPECT_FALSE(Trackpos(&cel, 77, 0.0f, 1).IsValid());
    EXPECT_FALSE(Trackpos().IsValid());
}

TEST(TrackposTests, AdvanceCrossesStretchesAndStopsAtTheEnd)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0)), c = cel.NewTrackVertex(At(150, 0));
    const uint32_t s1 = cel.Connect(a, b);
    const uint32_t s2 = cel.Connect(c, b); // head to head at b
    Trackpos p(&cel, s1, 90.0f, 1);
    // From 90 m there are 10 m left to b, so 10 of the 20 m fall on s2. That one runs from c to b
    // and is entered at its end, which leaves the position 50 - 10 = 40 m from its start.
    EXPECT_TRUE(p.Advance(20.0f));
    EXPECT_EQ(uint32_t(p.stretchId), s2);
    EXPECT_NEAR(p.GetDistanceFromStart(), 40.0f, 1e-3f);
    // Only 40 m of track remain. The position goes to the very end of the line, the start of s2,
    // and the false result says that the full distance was not covered.
    EXPECT_FALSE(p.Advance(100.0f));
    EXPECT_EQ(uint32_t(p.stretchId), s2);
    EXPECT_NEAR(p.GetDistanceFromStart(), 0.0f, 1e-3f);
    Trackpos q(&cel, s1, 0.0f, 1);
    // A step this long is refused outright. Unlike the case above, where the position moved as far
    // as it could, it stays where it was.
    EXPECT_FALSE(q.Advance(20001.0f));
    EXPECT_EQ(uint32_t(q.stretchId), s1);
    EXPECT_FLOAT_EQ(q.distance, 0.0f);
}

TEST(TrackSearchTests, ReportsObjectsInOrderAndSkipsTheStarter)
{
    Network n;
    TrackStretch& trunk = *n.cel.GetTrackStretch(n.trunk);
    // The last object carries both the reported and the pass-over flag, and pass-over wins: the
    // search never hands it back.
    FakeTrackObject self(kTrackObjectReported | kTrackObjectVehicle), at30(kTrackObjectReported),
        at60(kTrackObjectReported), passed(kTrackObjectPassOver | kTrackObjectReported);
    // Attached out of order on purpose, at 0, 60, 45 and 30 m. The search has to return them by
    // distance along the track.
    trunk.Attach(&self, 0.0f, 1);
    trunk.Attach(&at60, 60.0f, 1);
    trunk.Attach(&passed, 45.0f, 1);
    trunk.Attach(&at30, 30.0f, 1);
    TrackSearch search;
    search.Init(&self, Trackpos(&n.cel, n.trunk, 0.0f, 1), 1, 25000.0f);
    EXPECT_EQ(search.SearchNext(), &at30);
    EXPECT_NEAR(search.GetTravelled(), 30.0f, 1e-3f);
    EXPECT_EQ(search.SearchNext(), &at60);
    // Passed-over objects add no metre twice.
    EXPECT_NEAR(search.GetTravelled(), 60.0f, 1e-3f);
}

TEST(TrackSearchTests, EndsAtAJunctionSetAgainstIt)
{
    Network n;
    FakeTrackObject lever(kTrackObjectJunction);
    n.J().SetJunctionObject(&lever);
    n.J().SetSetting(0); // the left branch
    TrackSearch search;
    // From the right branch's far end towards the junction.
    search.Init(nullptr, Trackpos(&n.cel, n.right, 0.0f, 0), 0, 25000.0f);
    // A position at distance 0 with forward 0 is at the south-east vertex, and the walk runs from
    // there to the junction. The junction's object is reported before the setting ends the walk.
    EXPECT_EQ(search.SearchNext(), &lever);
    EXPECT_TRUE(search.HasEnded());
    EXPECT_EQ(search.GetCurrentVertex(), &n.J());
    // An ended search stays ended and returns null.
    EXPECT_EQ(search.SearchNext(), nullptr);

    // Set for it, the walk goes through onto the trunk and on to its far end.
    n.J().SetSetting(1);
    FakeTrackObject onTrunk(kTrackObjectReported);
    n.cel.GetTrackStretch(n.trunk)->Attach(&onTrunk, 10.0f, 1);
    // Init starts the same search object afresh and clears the ended state left by the first walk.
    search.Init(nullptr, Trackpos(&n.cel, n.right, 0.0f, 0), 0, 25000.0f);
    EXPECT_EQ(search.SearchNext(), &lever);
    EXPECT_FALSE(search.HasEnded());
    EXPECT_EQ(search.SearchNext(), &onTrunk);
    // The branch whole, then the trunk from the junction back to 10 m from its start.
    const float branch = n.cel.GetTrackStretch(n.right)->GetLength();
    const float trunk = n.cel.GetTrackStretch(n.trunk)->GetLength();
    EXPECT_GT(branch, std::hypot(100.0f, 30.0f)); // the branch curves away from the trunk's line
    // The object is 10 m from the trunk's start, but the walk enters the trunk at its end, so it
    // covers the trunk's length less those 10 m.
    EXPECT_NEAR(search.GetTravelled(), branch + trunk - 10.0f, 1e-2f);
}

TEST(TrackSearchTests, LimitAndStopFlag)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(20, 0)), c = cel.NewTrackVertex(At(100, 0));
    const uint32_t s1 = cel.Connect(a, b), s2 = cel.Connect(b, c);
    FakeTrackObject five(kTrackObjectReported);
    cel.GetTrackStretch(s2)->Attach(&five, 5.0f, 1);
    TrackSearch search;
    // The object lies 25 m from the start of s1, and a limit of 19.9 m does not even reach the end
    // of that stretch.
    search.Init(nullptr, Trackpos(&cel, s1, 0.0f, 1), 1, 19.9f);
    EXPECT_EQ(search.SearchNext(), nullptr);
    // The limit counts from where the search starts, not from the start of the stretch: from 10 m
    // on, the object is 10 + 5 = 15 m away and within the 20.
    search.Init(nullptr, Trackpos(&cel, s1, 10.0f, 1), 1, 20.0f);
    EXPECT_EQ(search.SearchNext(), &five);

    search.Init(nullptr, Trackpos(&cel, s1, 0.0f, 1), 1, 25000.0f);
    // With the flag on, null does not mean that nothing lies ahead. The search pauses at the start
    // of the next stretch, and the next call goes on from there with the flag still set.
    search.SetStopAtStretchEnd(true);
    EXPECT_EQ(search.SearchNext(), nullptr);
    EXPECT_EQ(uint32_t(search.GetPosition().stretchId), s2);
    EXPECT_FLOAT_EQ(search.GetPosition().distance, 0.0f);
    EXPECT_EQ(search.SearchNext(), &five);
}

TEST(TrackSearchTests, LoopEndsWithinTheStepBound)
{
    WorldCel cel;
    std::vector<uint32_t> v;
    // The corners are (0,0), (1,0), (1,1) and (0,1). The modulo below joins the last corner back
    // to the first, which closes the ring.
    for (int i = 0; i < 4; ++i)
        v.push_back(cel.NewTrackVertex(At(i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f)));
    uint32_t first = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t s = cel.Connect(v[size_t(i)], v[size_t((i + 1) % 4)]);
        if (i == 0)
            first = s;
    }
    TrackSearch search;
    // A ring a few metres round would need hundreds of millions of laps to use up this limit, so
    // it is the bound on steps that has to stop the walk.
    search.Init(nullptr, Trackpos(&cel, first, 0.0f, 1), 1, 1e9f);
    EXPECT_EQ(search.SearchNext(), nullptr);
    // Giving up on the step bound is not reported as the end of the track.
    EXPECT_FALSE(search.HasEnded());
}

TEST(TrackSearchTests, SearchNextVehiclePassesOtherObjects)
{
    Network n;
    FakeTrackObject sign(kTrackObjectReported), car(kTrackObjectReported | kTrackObjectVehicle);
    n.cel.GetTrackStretch(n.trunk)->Attach(&sign, 10.0f, 1);
    n.cel.GetTrackStretch(n.trunk)->Attach(&car, 20.0f, 1);
    TrackSearch search;
    search.Init(nullptr, Trackpos(&n.cel, n.trunk, 0.0f, 1), 1, 25000.0f);
    // The sign is nearer and would be the answer of SearchNext. It is passed because it lacks the
    // vehicle flag.
    EXPECT_EQ(search.SearchNextVehicle(), &car);
}

// Where the first vertex record's x lies in a saved track file (0: none).
size_t FirstVertexPositionOffset(const std::vector<uint8_t>& file)
{
    // The file opens with one four-byte word. Two lists follow, stretches and then vertices, each
    // with a format and a version word, its records, an end marker in place of an id, and a sized
    // profile block.
    size_t at = 4;
    auto word = [&](uint32_t& v) {
        if (file.size() - at < 4)
            return false;
        // Copied with memcpy because a word may lie at any byte offset, where reading through a
        // cast pointer is not allowed.
        std::memcpy(&v, file.data() + at, 4);
        at += 4;
        return true;
    };
    for (int list = 0; list < 2; ++list) {
        uint32_t format = 0, version = 0, id = 0;
        if (!word(format) || !word(version))
            return 0;
        while (word(id) && id != WorldList::kEndMarker) {
            uint32_t classId = 0, content = 0, packed = 0, n = 0;
            if (!word(classId) || !word(content) || !word(packed) || !word(n))
                return 0;
            // The first record of the second list is the one looked for. Its data opens with its
            // own version word, and from version 3 on another word comes before x, so x is 4 or 8
            // bytes into the data.
            if (list == 1) {
                uint32_t recordVersion = 0;
                std::memcpy(&recordVersion, file.data() + at, 4);
                return at + 4 + (recordVersion >= 3 ? 4 : 0);
            }
            // In the first list only the size matters: the record's data is stepped over to reach
            // the next id.
            at += n;
        }
        uint32_t profile = 0;
        if (!word(profile))
            return 0;
        at += profile;
    }
    return 0;
}

// Gives each test a new directory of its own, so that files left by one test cannot be seen by
// another.
class TrackFileTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This must be a writable array, since mkdtemp puts the actual name in place of the six X
        // characters.
        char pattern[] = "/tmp/trackfileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    CXString PathOf(const char* name) const { return CXString((m_dir + "/" + name).c_str()); }
    std::string m_dir;
};

TEST_F(TrackFileTests, YLoopAndDeadEndReloadAndResaveByteIdentical)
{
    Network n;
    // A loop hanging off the north-east end and a dead end to the west.
    const uint32_t p = n.cel.NewTrackVertex(At(150, 60)), q = n.cel.NewTrackVertex(At(150, 100)),
                   r = n.cel.NewTrackVertex(At(200, 60));
    // Three links now meet at p, so it is a second junction with the loop on it. With the new
    // western end the network comes to 8 stretches and 8 vertices.
    n.cel.Connect(n.northEast, p);
    n.cel.Connect(p, q);
    n.cel.Connect(q, r);
    n.cel.Connect(r, p);
    n.cel.Connect(n.cel.NewTrackVertex(At(-200, 0)), n.west);
    // Set to the right branch so that the check on the reloaded junction below shows that the
    // setting went through the file.
    n.J().SetSetting(1);
    n.cel.GetTrackStretch(n.left)->SetName("Up main");
    n.cel.GetTrackStretch(n.left)->SetTrackAsset(KUID(77, 1234, 3));
    n.cel.GetTrackStretch(n.left)->SetTrackCondition(0.25f);

    ASSERT_TRUE(n.cel.SaveFile(PathOf("mapfile.trk"), WorldCel::kMaskRoute));
    LayerTable layers;
    uint8_t layer = 0;
    ASSERT_TRUE(layers.AddLayer("Main line", 1, layer));
    ASSERT_TRUE(layers.SaveFile(PathOf("mapfile.lyr"), 1));
    LayerTable layersBack;
    ASSERT_TRUE(layersBack.LoadFile(PathOf("mapfile.lyr"), 1));
    ASSERT_TRUE(layersBack.SaveFile(PathOf("again.lyr"), 1));
    std::ifstream l1(m_dir + "/mapfile.lyr", std::ios::binary), l2(m_dir + "/again.lyr", std::ios::binary);
    const std::string lb1((std::istreambuf_iterator<char>(l1)), {}), lb2((std::istreambuf_iterator<char>(l2)), {});
    // Files that could not be read would both come out empty and compare equal, so this check
    // gives the next one its meaning. The track files below get the same treatment.
    EXPECT_FALSE(lb1.empty());
    EXPECT_EQ(lb1, lb2);
    EXPECT_EQ(layersBack.GetLayerName(0), "Main line");
    WorldCel back;
    ASSERT_TRUE(back.LoadFile(PathOf("mapfile.trk"), WorldCel::kMaskRoute));
    ASSERT_TRUE(back.SaveFile(PathOf("again.trk"), WorldCel::kMaskRoute));
    EXPECT_EQ(back.CountStretches(), n.cel.CountStretches());
    EXPECT_EQ(back.CountVertices(), n.cel.CountVertices());
    EXPECT_EQ(back.GetTrackStretch(n.left)->GetName(), "Up main");
    EXPECT_EQ(back.GetTrackStretch(n.left)->GetTrackKUID(), KUID(77, 1234, 3));
    EXPECT_FLOAT_EQ(back.GetTrackStretch(n.left)->GetTrackCondition(), 0.25f);
    EXPECT_EQ(back.GetTrackVertex(n.junction)->GetNextLink(int32_t(n.trunk)), int32_t(n.right));
    std::ifstream f1(m_dir + "/mapfile.trk", std::ios::binary), f2(m_dir + "/again.trk", std::ios::binary);
    const std::string b1((std::istreambuf_iterator<char>(f1)), {}), b2((std::istreambuf_iterator<char>(f2)), {});
    EXPECT_FALSE(b1.empty());
    EXPECT_EQ(b1, b2);
}

// A save killed part way leaves "<file>.part<pid>-<n>" beside the file: the
// next load or save of the file removes those of ended processes, never a
// running one's nor other files.
TEST_F(TrackFileTests, LoadsAndSavesRemoveWhatKilledSavesOfEndedProcessesLeft)
{
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    // The child leaves by _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it inherited from the test program.
    if (ended == 0)
        ::_exit(0);
    // The child must be reaped as well as finished: until then its process id still exists and
    // would not count as ended.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    Network n;
    for (const char* file : {"mapfile.trk", "mapfile.lyr"}) {
        const std::string base = std::string(file) + ".part";
        // A leftover goes only if a number follows ".part" and no process with that number is
        // running, with or without the "-n" tail. The running test's own id, the non-number "x1"
        // and the ".bak" file must all stay.
        const struct
        {
            std::string name;
            bool stays;
        } leftovers[] = {
            {base + dead + "-0", false},
            {base + dead, false},
            {base + alive + "-1", true},
            {base + "x1", true},
            {std::string(file) + ".bak", true},
        };
        // The save comes first because the load in the second round reads the file it wrote. The
        // leftovers are written again in each round, as the round before removed some of them.
        for (const bool viaLoad : {false, true}) {
            for (const auto& l : leftovers)
                std::ofstream(m_dir + "/" + l.name) << "left";
            LayerTable layers;
            uint8_t layer = 0;
            ASSERT_TRUE(layers.AddLayer("Main line", 1, layer));
            const bool track = std::string(file) == "mapfile.trk";
            if (viaLoad)
                EXPECT_TRUE(track ? WorldCel().LoadFile(PathOf(file), WorldCel::kMaskRoute)
                                  : LayerTable().LoadFile(PathOf(file), 1))
                    << file;
            else
                EXPECT_TRUE(track ? n.cel.SaveFile(PathOf(file), WorldCel::kMaskRoute) : layers.SaveFile(PathOf(file), 1))
                    << file;
            for (const auto& l : leftovers)
                EXPECT_EQ(std::filesystem::exists(m_dir + "/" + l.name), l.stays) << l.name << (viaLoad ? " load" : " save");
        }
    }
}

TEST_F(TrackFileTests, DamagedFilesAreRefusedAndTheCellIsKept)
{
    Network n;
    const std::vector<uint8_t> good = Saved(n.cel, WorldCel::kMaskRoute);
    std::vector<std::vector<uint8_t>> damaged;
    // The cuts give an empty file, one that ends inside the first word, one inside the first
    // list's version word, one halfway and one that lacks just its last byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(10), good.size() / 2, good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + long(cut));
    std::vector<uint8_t> bigRecord = good;
    // The offset is the opening word (4), two list words (8) and four record words (16), 28 in
    // all. With the two low bytes at 0xFF the record claims at least 65535 bytes.
    bigRecord[28] = 0xFF; // the first record's size word
    bigRecord[29] = 0xFF;
    damaged.push_back(bigRecord);
    std::vector<uint8_t> badVersion = good;
    badVersion[0] = 9;
    damaged.push_back(badVersion);
    std::vector<uint8_t> trailing = good;
    // A single byte after the end is enough for a refusal: a load must use up the whole stream.
    trailing.push_back(0);
    damaged.push_back(trailing);
    std::vector<uint8_t> badClass = good;
    // Byte 16 opens the first record's class id, after the opening word (4), the two list words
    // (8) and the record's id (4).
    badClass[16] = 'X';
    damaged.push_back(badClass);
    // A vertex at no place: its x is NaN, or its z infinite.
    const size_t position = FirstVertexPositionOffset(good);
    ASSERT_NE(position, 0u);
    // The offsets count from x in bytes, so 8 is z, two floats further on.
    for (const auto& [offset, value] : {std::pair<size_t, float>{0, std::nanf("")},
                                        std::pair<size_t, float>{8, std::numeric_limits<float>::infinity()}}) {
        std::vector<uint8_t> nowhere = good;
        std::memcpy(nowhere.data() + position + offset, &value, 4);
        damaged.push_back(nowhere);
    }

    for (size_t i = 0; i < damaged.size(); ++i) {
        WorldCel target;
        target.Connect(target.NewTrackVertex(At(0, 0)), target.NewTrackVertex(At(1, 0)));
        // Taken through a save, as the later state is, so that the comparison covers everything a
        // route save writes and not just the counts.
        const std::vector<uint8_t> before = Saved(target, WorldCel::kMaskRoute);
        LogCapture capture;
        EXPECT_FALSE(LoadBytes(target, damaged[i], WorldCel::kMaskRoute)) << i;
        EXPECT_EQ(Saved(target, WorldCel::kMaskRoute), before) << i;
        // A refusal has to explain itself: at least one logged line must begin with the loader's
        // name. Searching with rfind from position 0 matches only at the start of the line.
        bool named = false;
        for (const auto& line : capture.Take())
            named = named || line.text.rfind("WorldCel::Load> ", 0) == 0;
        EXPECT_TRUE(named) << i;
    }
    WorldCel none;
    EXPECT_FALSE(none.LoadFile(PathOf("missing.trk"), WorldCel::kMaskRoute));
}

TEST_F(TrackFileTests, WithoutItemServicesTheLoadFailsAndSaysWhy)
{
    Network n;
    const std::vector<uint8_t> good = Saved(n.cel, WorldCel::kMaskRoute);
    WorldItemKindServices* installed = WorldItemKindServices::Get();
    WorldItemKindServices::Install(nullptr);
    WorldCel target;
    LogCapture capture;
    const bool loaded = LoadBytes(target, good, WorldCel::kMaskRoute);
    // Put back before anything is checked, with the load's result kept in a variable, so that no
    // failed check can leave the rest of the program without services.
    WorldItemKindServices::Install(installed);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(target.CountStretches(), 0u);
    bool said = false;
    for (const auto& line : capture.Take())
        said = said || line.text.find("no item services") != std::string::npos;
    EXPECT_TRUE(said);
    // The very same bytes load once the services are back, which shows that the refusal came from
    // their absence and not from the data.
    EXPECT_TRUE(LoadBytes(target, good, WorldCel::kMaskRoute));
    EXPECT_EQ(target.CountStretches(), n.cel.CountStretches());
}

TEST_F(TrackFileTests, RouteLoadReplacesTheRouteSessionLoadAdds)
{
    Network first;
    WorldCel other;
    other.Connect(other.NewTrackVertex(At(0, 500)), other.NewTrackVertex(At(10, 500)));
    const std::vector<uint8_t> route = Saved(other, WorldCel::kMaskRoute);

    // The three stretches and four vertices of the Y must all go, leaving the one stretch and two
    // vertices of the loaded route.
    ASSERT_TRUE(LoadBytes(first.cel, route, WorldCel::kMaskRoute));
    EXPECT_EQ(first.cel.CountStretches(), 1u);
    EXPECT_EQ(first.cel.CountVertices(), 2u);

    // Session track (layer 128, odd ids) loads beside the route's.
    WorldCel session;
    const uint32_t a = session.NewTrackVertex(At(0, 900), 1001 * 2);
    const uint32_t b = session.NewTrackVertex(At(0, 950), 1002 * 2);
    ASSERT_NE(session.Connect(a, b, 128), kWorldNoId);
    const std::vector<uint8_t> profile = Saved(session, WorldCel::kMaskSession);
    ASSERT_TRUE(LoadBytes(first.cel, profile, WorldCel::kMaskSession));
    // One route stretch and one session stretch make 2, and two vertices of each make 4. A session
    // load that replaced the route would leave 1 and 2.
    EXPECT_EQ(first.cel.CountStretches(), 2u);
    EXPECT_EQ(first.cel.CountVertices(), 4u);
}

// A file that loaded once saves to bytes that load and save the same again,
// whatever was asked of the graph in between. (The first save may drop links
// to stretches the route does not hold, so the check starts from it.)
TEST(TrackFileRegressionTests, LoadedFilesResaveStably)
{
    for (const char* name : {"roundtrip_sides.trk", "roundtrip_2.trk"}) {
        const std::string path = std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/track/tests/data/" + name;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Without this a missing data file would only show up as a failed load.
        ASSERT_FALSE(bytes.empty()) << path;
        WorldCel first;
        ASSERT_TRUE(LoadBytes(first, bytes, WorldCel::kMaskRoute)) << name;
        WorldCel second;
        ASSERT_TRUE(LoadBytes(second, Saved(first, WorldCel::kMaskRoute), WorldCel::kMaskRoute)) << name;
        // Queries can reorder the slots of a vertex, as the cross test shows. Every link and
        // direction is asked for here so that any such reordering happens before the save, whose
        // bytes must then stay the same through another load and save.
        second.Vertices().ForEach([](WorldListItem* item) {
            TrackVertex* v = static_cast<TrackVertex*>(item);
            for (int i = 0; i < 4; ++i)
                v->GetNextLink(v->GetSlot(i));
            v->GetDirection();
        });
        const std::vector<uint8_t> saved = Saved(second, WorldCel::kMaskRoute);
        WorldCel third;
        ASSERT_TRUE(LoadBytes(third, saved, WorldCel::kMaskRoute)) << name;
        EXPECT_EQ(Saved(third, WorldCel::kMaskRoute), saved) << name;
    }
}

TEST(WorldCelTests, RouteSaveRenumbersOddVerticesAndTheirStretchesFollow)
{
    WorldCel cel;
    // An odd id is asked for by hand, while b gets whatever id the cel gives out.
    const uint32_t a = cel.NewTrackVertex(At(0, 0), 7);
    const uint32_t b = cel.NewTrackVertex(At(10, 0));
    const uint32_t s = cel.Connect(a, b);
    ASSERT_EQ(a, 7u);
    const std::vector<uint8_t> saved = Saved(cel, WorldCel::kMaskRoute);
    // The renumbering happens in the cel itself and not just in the saved bytes, so an id held
    // from before a route save may name nothing after it.
    EXPECT_EQ(cel.GetTrackVertex(7), nullptr);
    TrackStretch& st = *cel.GetTrackStretch(s);
    ASSERT_NE(st.GetStartVertex(), nullptr);
    EXPECT_EQ(st.GetStartVertexId() % 2, 0);
    // The link must hold in both directions: the stretch names the renumbered vertex, and that
    // vertex still lists the stretch.
    EXPECT_TRUE(st.GetStartVertex()->HasLink(int32_t(s)));
    EXPECT_NEAR(st.GetLength(), 10.0f, 1e-4f);
    WorldCel back;
    ASSERT_TRUE(LoadBytes(back, saved, WorldCel::kMaskRoute));
    EXPECT_EQ(back.CountStretches(), 1u);
    // The reloaded vertices already have even ids, so this save has nothing to renumber and gives
    // the same bytes.
    EXPECT_EQ(Saved(back, WorldCel::kMaskRoute), saved);
}

TEST(WorldCelTests, MergeCopiesTrackInMemory)
{
    WorldCel target, source;
    target.Connect(target.NewTrackVertex(At(0, 0)), target.NewTrackVertex(At(10, 0)));
    const uint32_t a = source.NewTrackVertex(At(0, 0), 100), b = source.NewTrackVertex(At(0, 10), 102);
    // The stretch is made and linked by hand instead of through Connect, because the test needs to
    // choose its id.
    ASSERT_EQ(source.NewTrackStretch(0, 200), 200u);
    ASSERT_EQ(source.GetTrackVertex(a)->AddLink(200), 0);
    ASSERT_EQ(source.GetTrackVertex(b)->AddLink(200), 0);
    // The source's stretch keeps id 200 at vertices 100 and 102.
    ASSERT_TRUE(target.Merge(source));
    EXPECT_EQ(target.CountStretches(), 2u);
    ASSERT_NE(target.GetTrackStretch(200), nullptr);
    // A length of 10 shows that both ends came along with the stretch, as the length is taken
    // between its two vertices.
    EXPECT_NEAR(target.GetTrackStretch(200)->GetLength(), 10.0f, 1e-4f);
}

} // namespace
