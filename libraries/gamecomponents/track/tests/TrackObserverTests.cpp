#include "TrackTestSupport.h"

#include "coordinates/WorldBox.h"
#include "graph/JunctionBase.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackGraphObserver.h"
#include "graph/TrackSearch.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Remembers, in order, which vertices told it they went.
class RecordingVertexObserver : public TrackVertexObserver
{
public:
    RecordingVertexObserver(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnTrackVertexDeleted(TrackVertex*) override { m_log->push_back(m_name); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// w --trunk-- j, j --left-- l, j --right-- r.
struct Y
{
    WorldCel cel;
    uint32_t west = 0, junction = 0, leftEnd = 0, rightEnd = 0;
    uint32_t trunk = 0, left = 0, right = 0;
    Y()
    {
        west = cel.NewTrackVertex(At(-100, 0));
        junction = cel.NewTrackVertex(At(0, 0));
        leftEnd = cel.NewTrackVertex(At(100, 30));
        rightEnd = cel.NewTrackVertex(At(100, -30));
        trunk = cel.Connect(west, junction);
        left = cel.Connect(junction, leftEnd);
        right = cel.Connect(junction, rightEnd);
    }
    TrackStretch& S(uint32_t id) { return *cel.GetTrackStretch(id); }
};

} // namespace

TEST(TrackVertexIndexTests, NearestVertexFollowsMovesDeletionsAndHeight)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(100, 100, 0));
    const uint32_t b = cel.NewTrackVertex(At(106, 100, 50));
    const uint32_t c = cel.NewTrackVertex(WorldCoordinate(1, 0, 5, 100, 0, false)); // 725 m east
    struct Case
    {
        WorldCoordinate point;
        float radius;
        bool weighHeight;
        int32_t expected;
    };
    const Case cases[] = {
        {At(101, 100), 10.0f, false, int32_t(a)},
        {At(104, 100), 100.0f, false, int32_t(b)}, // 2 m from b, 4 m from a
        {At(104, 100), 100.0f, true, int32_t(a)},  // b is 50 m higher: 2² + 5² > 4²
        {At(104, 100), 10.0f, false, int32_t(a)},  // b lies above the query box
        {At(100, 100), 0.5f, false, int32_t(a)},   // at the point itself
        {At(150, 100), 10.0f, false, -1},          // nothing within the radius
        {At(719, 100), 10.0f, false, int32_t(c)},  // across a cell boundary
        {At(101, 100), -1.0f, false, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(cel.FindNearestVertex(k.point, k.radius, k.weighHeight), k.expected)
            << k.point.x << " r=" << k.radius << " h=" << k.weighHeight;

    // A moved vertex is found where it is now, not where it was.
    ASSERT_EQ(cel.GetTrackVertex(a)->SetPosition(At(400, 400)), 0);
    EXPECT_EQ(cel.FindNearestVertex(At(101, 100), 3.0f, false), -1);
    EXPECT_EQ(cel.FindNearestVertex(At(401, 400), 3.0f, false), int32_t(a));
    // A deleted one is gone from the index.
    cel.DeleteTrackVertex(b);
    EXPECT_EQ(cel.FindNearestVertex(At(106, 100), 3.0f, false), -1);
    // Two at the same distance: one answer, the same every time.
    const uint32_t d1 = cel.NewTrackVertex(At(300, 300));
    const uint32_t d2 = cel.NewTrackVertex(At(302, 300));
    const int32_t tie = cel.FindNearestVertex(At(301, 300), 5.0f, false);
    EXPECT_TRUE(tie == int32_t(d1) || tie == int32_t(d2));
    EXPECT_EQ(cel.FindNearestVertex(At(301, 300), 5.0f, false), tie);
}

TEST(TrackVertexIndexTests, LoadedAndClearedCellsKeepTheIndexInStep)
{
    Y y;
    CXStreamDynamicBuffer out;
    y.cel.Save(out, WorldCel::kMaskRoute);
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());

    WorldCel back;
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    ASSERT_TRUE(back.Load(in, WorldCel::kMaskRoute));
    // Vertices made by the load are found at the positions they read.
    for (uint32_t v : {y.west, y.junction, y.leftEnd, y.rightEnd}) {
        const WorldCoordinate at = y.cel.GetTrackVertex(v)->GetPosition();
        EXPECT_EQ(back.FindNearestVertex(at, 1.0f, false), int32_t(v));
    }
    back.Clear();
    EXPECT_EQ(back.FindNearestVertex(At(0, 0), 200.0f, false), -1);
    EXPECT_EQ(back.GetVertexIndex().CellCount(), 0u);
}

TEST(TrackVertexIndexTests, StretchesAtVerticesInABoxAndStretchBetween)
{
    Y y;
    WorldCoordinate lo = At(-10, -10), hi = At(10, 10);
    WorldBox box;
    box.InitSpanning(lo, hi);
    box.minZ = -WorldBox::kUnboundedZ;
    box.maxZ = WorldBox::kUnboundedZ;
    std::vector<TrackStretch*> found;
    y.cel.CollectStretchesAtVertices(box, found);
    // Only the junction lies in the box: its three stretches.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], &y.S(y.trunk));

    WorldCoordinate wide0 = At(-150, -50), wide1 = At(150, 50);
    box.InitSpanning(wide0, wide1);
    box.minZ = -WorldBox::kUnboundedZ;
    box.maxZ = WorldBox::kUnboundedZ;
    found.clear();
    y.cel.CollectStretchesAtVertices(box, found);
    EXPECT_EQ(found.size(), 6u); // every stretch has both ends inside: twice each

    const struct
    {
        uint32_t a, b;
        bool expected;
    } pairs[] = {{y.west, y.junction, true},      {y.junction, y.west, true},     {y.leftEnd, y.junction, true},
                 {y.leftEnd, y.rightEnd, false}, {y.west, y.west, false},         {y.west, 9999, false}};
    for (const auto& p : pairs)
        EXPECT_EQ(y.cel.HasStretchBetween(p.a, p.b), p.expected) << p.a << "-" << p.b;
}

TEST(TrackVertexObserverTests, FirstJunctionControlsAndHandsOverWhenItLeaves)
{
    Y y;
    TrackVertex& j = *y.cel.GetTrackVertex(y.junction);
    std::vector<std::string> log;
    RecordingVertexObserver plain(&log, "plain");
    j.AddObserver(&plain);
    EXPECT_EQ(j.GetControllingJunction(), nullptr); // not a junction
    JunctionBase first(&y.cel, nullptr), second(&y.cel, nullptr);
    ASSERT_TRUE(first.SetVertex(y.junction));
    EXPECT_EQ(j.GetControllingJunction(), &first);
    // At most one junction per vertex: the second is refused while the first binds.
    EXPECT_FALSE(second.SetVertex(y.junction));
    EXPECT_FALSE(second.IsBound());
    // An observer joins once.
    j.AddObserver(&plain);
    EXPECT_EQ(j.CountObservers(), 2u);

    // A junction observing without binding takes over when the first leaves.
    j.AddObserver(&second);
    EXPECT_EQ(j.GetControllingJunction(), &first);
    first.DetachFromVertex();
    EXPECT_EQ(j.GetControllingJunction(), &second);
    EXPECT_EQ(j.CountObservers(), 2u);
    j.RemoveObserver(&second);
    EXPECT_EQ(j.GetControllingJunction(), nullptr);
    j.RemoveObserver(&second); // not listed: nothing
    EXPECT_EQ(j.CountObservers(), 1u);
    j.RemoveObserver(&plain);
    EXPECT_EQ(j.CountObservers(), 0u);
}

TEST(TrackVertexObserverTests, DeletedVertexTellsObserversLastFirstAndJunctionsForgetIt)
{
    Y y;
    TrackVertex& j = *y.cel.GetTrackVertex(y.junction);
    std::vector<std::string> log;
    RecordingVertexObserver a(&log, "a"), b(&log, "b");
    JunctionBase junction(&y.cel, nullptr);
    j.AddObserver(&a);
    ASSERT_TRUE(junction.SetVertex(y.junction));
    j.AddObserver(&b);
    y.cel.DeleteTrackVertex(y.junction);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(junction.IsBound());
    EXPECT_EQ(junction.GetDirection(), kDirectionNone);
    // Its stretches were unlinked before the observers heard.
    EXPECT_EQ(y.S(y.trunk).GetEndVertexId(), -1);
    // The junction may bind elsewhere afterwards, and its own end leaves nothing behind.
    EXPECT_TRUE(junction.SetVertex(y.west));
}

TEST(TrackGraphObserverTests, ObserveNotifyStopAndDestroy)
{
    TrackGraphObserver watcher;
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kEvaluate);
    watcher.ClearFlags();
    auto* a = new FakeTrackObject(kTrackObjectReported);
    FakeTrackObject b(kTrackObjectReported);
    TrackGraphObserver::Observe(&watcher, a);
    TrackGraphObserver::Observe(&watcher, a);
    TrackGraphObserver::Observe(&watcher, &b);
    TrackGraphObserver::Observe(nullptr, &b);
    EXPECT_EQ(watcher.CountObserved(), 2u);
    EXPECT_EQ(a->CountTrackGraphObservers(), 1u);

    NotifyTrackGraphObservers(&b);
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);
    watcher.ClearFlags();
    delete a;
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kDestroyed);
    EXPECT_EQ(watcher.CountObserved(), 1u);
    watcher.SetFlags(TrackGraphObserver::kOwnerChanged);
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kDestroyed | TrackGraphObserver::kOwnerChanged);

    watcher.ClearFlags();
    watcher.StopObservingAll();
    EXPECT_EQ(b.CountTrackGraphObservers(), 0u);
    NotifyTrackGraphObservers(&b);
    EXPECT_EQ(watcher.GetFlags(), 0);
    {
        // An observer that goes first leaves no dangling entry behind.
        TrackGraphObserver brief;
        TrackGraphObserver::Observe(&brief, &b);
    }
    EXPECT_EQ(b.CountTrackGraphObservers(), 0u);
    NotifyTrackGraphObservers(&b);
}

TEST(TrackGraphObserverTests, LinesTellTheirObserversOfChangesAndTheirEnd)
{
    Y y;
    TrackGraphObserver watcher;
    TrackGraphLine* trunkLine = y.S(y.trunk).EnsureGraphLine();
    ASSERT_NE(trunkLine, nullptr);
    TrackGraphObserver::Observe(&watcher, trunkLine);
    watcher.ClearFlags();

    // An object coming onto or leaving a stretch of the line.
    FakeTrackObject signal(kTrackObjectReported);
    y.S(y.trunk).Attach(&signal, 20.0f, 1);
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);
    watcher.ClearFlags();
    y.S(y.trunk).Detach(&signal);
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);
    watcher.ClearFlags();
    y.S(y.trunk).Detach(&signal); // not there: nothing to tell
    EXPECT_EQ(watcher.GetFlags(), 0);

    // Cleared and rebuilt from the same stretch: the reference moves back, unannounced.
    trunkLine->Clear();
    EXPECT_EQ(watcher.GetFlags(), 0);
    EXPECT_EQ(y.S(y.trunk).EnsureGraphLine(), trunkLine);
    EXPECT_EQ(watcher.GetFlags(), 0);

    // A stretch taking another line in place of this one as previous: both told.
    TrackGraphObserver other;
    TrackGraphLine* leftLine = y.S(y.left).EnsureGraphLine();
    TrackGraphObserver::Observe(&other, leftLine);
    other.ClearFlags();
    // Lines live by their stretches' references: the stretch's deletion ends this one.
    auto* fresh = new TrackGraphLine(&y.cel);
    TrackGraphObserver::Observe(&watcher, fresh);
    leftLine->Clear();
    EXPECT_TRUE(fresh->AddStretch(&y.S(y.left), true));
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);
    // The left line lost its last reference: destroyed, and its observer hears it.
    EXPECT_EQ(other.GetFlags(), TrackGraphObserver::kChanged | TrackGraphObserver::kDestroyed);
    EXPECT_EQ(other.CountObserved(), 0u);
    fresh->Clear();
    watcher.ClearFlags();
    y.cel.DeleteTrackStretch(y.left);
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kDestroyed);
}

TEST(TrackGraphObserverTests, SearchCollectorWatchesTheLinesAndObjectsItPasses)
{
    // w --trunk-- j --left-- l (the junction set to the left), right unused.
    Y y;
    FakeTrackObject near(kTrackObjectReported), far(kTrackObjectReported), beside(kTrackObjectReported);
    y.S(y.trunk).Attach(&near, 50.0f, 1);
    y.S(y.left).Attach(&far, 40.0f, 1);
    y.S(y.right).Attach(&beside, 40.0f, 1);
    TrackGraphObserver collector;
    TrackSearch search;
    search.Init(nullptr, Trackpos(&y.cel, y.trunk, 0.0f, 1), 1, 25000.0f);
    search.SetCollector(&collector);
    EXPECT_EQ(search.SearchNext(), &near);
    TrackObject* next = search.SearchNext();
    ASSERT_TRUE(next == &far || next == &beside);
    TrackStretch& taken = next == &far ? y.S(y.left) : y.S(y.right);
    TrackStretch& untaken = next == &far ? y.S(y.right) : y.S(y.left);
    EXPECT_TRUE(collector.IsObserving(y.S(y.trunk).GetGraphLine()));
    EXPECT_TRUE(collector.IsObserving(taken.GetGraphLine()));
    EXPECT_TRUE(collector.IsObserving(&near));
    EXPECT_TRUE(collector.IsObserving(next));
    EXPECT_FALSE(collector.IsObserving(untaken.EnsureGraphLine()));
    EXPECT_EQ(collector.CountObserved(), 4u);

    // Init forgets the collector: a second walk registers nothing more.
    TrackGraphObserver unused;
    search.SetCollector(&unused);
    search.Init(nullptr, Trackpos(&y.cel, y.trunk, 0.0f, 1), 1, 25000.0f);
    while (search.SearchNext()) {
    }
    EXPECT_EQ(unused.CountObserved(), 0u);

    // The junction thrown: the watched line of the route is told.
    collector.ClearFlags();
    y.S(y.trunk).Detach(&near);
    EXPECT_EQ(collector.GetFlags(), TrackGraphObserver::kChanged);
}

TEST(TrackLinkLineTests, AJointExtendsTheLineItJoinsAndAJunctionEndsIt)
{
    WorldCel cel;
    const uint32_t v0 = cel.NewTrackVertex(At(0, 0));
    const uint32_t v1 = cel.NewTrackVertex(At(100, 0));
    const uint32_t v2 = cel.NewTrackVertex(At(200, 0));
    const uint32_t first = cel.Connect(v0, v1);
    TrackGraphLine* line = cel.GetTrackStretch(first)->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    TrackGraphObserver watcher;
    TrackGraphObserver::Observe(&watcher, line);
    watcher.ClearFlags();

    // A stretch joining at the track end v1 is taken into the same line; its
    // far end linked last, the line is gathered again (the same line) when asked.
    const uint32_t second = cel.Connect(v1, v2);
    ASSERT_NE(second, kWorldNoId);
    TrackStretch& s2 = *cel.GetTrackStretch(second);
    EXPECT_EQ(s2.EnsureGraphLine(), line);
    EXPECT_TRUE(s2.RunsWithLine());
    EXPECT_EQ(line->GetStretches().size(), 2u);
    EXPECT_EQ(line->GetStartVertex(), v0);
    EXPECT_EQ(line->GetEndVertex(), v2);
    EXPECT_NEAR(line->GetLength(), 200.0f, 1e-3f);
    EXPECT_NE(watcher.GetFlags() & TrackGraphObserver::kChanged, 0);
    // Rebuilding finds the same line.
    line->Clear();
    EXPECT_EQ(s2.EnsureGraphLine(), line);
    EXPECT_EQ(line->GetStretches().size(), 2u);

    // A stretch joining head to head runs against the line.
    const uint32_t v3 = cel.NewTrackVertex(At(-100, 0));
    const uint32_t back = cel.NewTrackStretch(0);
    ASSERT_EQ(cel.GetTrackVertex(v3)->AddLink(int32_t(back)), 0);
    ASSERT_EQ(cel.GetTrackVertex(v0)->AddLink(int32_t(back)), 0);
    TrackStretch& s0 = *cel.GetTrackStretch(back);
    EXPECT_EQ(s0.GetGraphLine(), line);
    EXPECT_TRUE(s0.RunsWithLine()); // v3 -> v0 meets the line's start head to tail
    EXPECT_EQ(line->GetStartVertex(), v3);

    // A third stretch at v1 makes it a junction: no line runs through it.
    const uint32_t spur = cel.Connect(v1, cel.NewTrackVertex(At(180, 60)));
    ASSERT_NE(spur, kWorldNoId);
    EXPECT_EQ(cel.GetTrackStretch(first)->GetGraphLine(), nullptr);
    EXPECT_EQ(s2.GetGraphLine(), nullptr);
    EXPECT_EQ(cel.GetTrackStretch(spur)->GetGraphLine(), nullptr);
    TrackGraphLine* west = cel.GetTrackStretch(first)->EnsureGraphLine();
    ASSERT_NE(west, nullptr);
    EXPECT_EQ(west->GetStretches().size(), 2u); // back and first, up to the junction
    EXPECT_TRUE(west->TouchesVertex(v1));
    EXPECT_NE(s2.EnsureGraphLine(), west);
}

TEST(TrackVertexObserverTests, ARenumberedVertexKeepsItsJunction)
{
    WorldCel cel;
    const uint32_t odd = cel.NewTrackVertex(At(0, 0), 7);
    ASSERT_EQ(odd, 7u);
    const uint32_t a = cel.NewTrackVertex(At(-100, 0)), b = cel.NewTrackVertex(At(100, 30)),
                   c = cel.NewTrackVertex(At(100, -30));
    cel.Connect(a, odd);
    cel.Connect(odd, b);
    cel.Connect(odd, c);
    JunctionBase junction(&cel, nullptr);
    ASSERT_TRUE(junction.SetVertex(odd));
    // A route save gives the route vertex an even id; the junction goes with it.
    CXStreamDynamicBuffer out;
    cel.Save(out, WorldCel::kMaskRoute);
    EXPECT_EQ(cel.GetTrackVertex(7), nullptr);
    ASSERT_TRUE(junction.IsBound());
    EXPECT_EQ(junction.GetVertex()->GetId() & 1, 0u);
    EXPECT_EQ(junction.GetVertex()->CountLinks(), 3);
    EXPECT_EQ(junction.GetVertex()->GetControllingJunction(), &junction);
}
