/*
 * Exercises the renumbering that follows when layers are deleted, moved or merged. LayerTable
 * changes its own list first and fills a LayerChange with where the old ids went;
 * WorldCel::ApplyLayerChange then brings the track into line, and until then the stretches keep
 * their old layers. Kind 1 holds route layers, with ids from 0, and kind 2 session layers, with
 * ids from 128. Stretch ids follow the kind, even for route and odd for session, so crossing kinds
 * gives a stretch a new id. The last tests look at the table alone.
 */
#include "TrackTestSupport.h"

#include "graph/LayerTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Route layers "L0".."L{n-1}", one stretch on each, as their track.
struct Layered
{
    LayerTable table;
    WorldCel cel;
    // Ids as first handed out, indexed by the layer each stretch was made for. They are not
    // updated, so after a move across kinds the old entry finds nothing.
    std::vector<uint32_t> stretch;
    // Each stretch has two vertices of its own, so removing one strands exactly two. EXPECT is
    // used because gtest's fatal ASSERT macros cannot return from a constructor.
    explicit Layered(int n)
    {
        for (int i = 0; i < n; ++i) {
            uint8_t id = 0;
            EXPECT_TRUE(table.AddLayer("L" + std::to_string(i), 1, id));
            const uint32_t a = cel.NewTrackVertex(At(float(i) * 100.0f, 0));
            const uint32_t b = cel.NewTrackVertex(At(float(i) * 100.0f + 50.0f, 0));
            stretch.push_back(cel.Connect(a, b, id));
        }
    }
    // Each name carries its id, so a wrong order and a hole in the numbering both show. The scan
    // stops at 63 and leaves out session layers.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < 64; ++i)
            if (table.HasLayer(uint8_t(i)))
                names.push_back(std::to_string(i) + ":" + table.GetLayerName(uint8_t(i)));
        return names;
    }
    // Takes the number the layer started with, not its current one, and gives -1 once no stretch
    // has the old id.
    int LayerOf(size_t i) const
    {
        TrackStretch* s = cel.GetTrackStretch(stretch[i]);
        return s ? s->GetLayer() : -1;
    }
};

TEST(LayerOperationTests, DeletingALayerTakesItsTrackAndPacksTheRest)
{
    Layered l(4);
    LayerChange change;
    ASSERT_TRUE(l.table.DeleteLayer(2, change));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"0:L0", "1:L1", "2:L3"}));
    EXPECT_EQ(change.deleted, 2);
    EXPECT_EQ(change.map[3], 2);
    EXPECT_EQ(change.map[2], LayerChange::kNoLayer);
    // Counted before the change is applied, since that step removes the stretch and its two
    // vertices.
    const uint32_t vertices = l.cel.CountVertices();
    l.cel.ApplyLayerChange(change);
    EXPECT_EQ(l.LayerOf(0), 0);
    EXPECT_EQ(l.LayerOf(1), 1);
    EXPECT_EQ(l.LayerOf(2), -1) << "the deleted layer's track goes";
    EXPECT_EQ(l.LayerOf(3), 2);
    EXPECT_EQ(l.cel.CountVertices(), vertices - 2) << "with the vertices it left alone";
    LayerChange none;
    EXPECT_FALSE(l.table.DeleteLayer(9, none));
}

TEST(LayerOperationTests, MovingALayerShiftsTheOnesBetween)
{
    // Moving 3 to 1 puts L3 at 1 and pushes L1 to 2 and L2 to 3, hence 0, 2, 3, 1 by stretch.
    // Target 4 is past the end of four layers, source 7 does not exist, and 130 is refused while
    // there are no session layers.
    const struct
    {
        uint8_t from, to;
        bool ok;
        std::vector<std::string> names;
        std::vector<int> layers; // of the stretches of L0..L3 afterwards
    } cases[] = {
        {3, 1, true, {"0:L0", "1:L3", "2:L1", "3:L2"}, {0, 2, 3, 1}},
        {0, 3, true, {"0:L1", "1:L2", "2:L3", "3:L0"}, {3, 0, 1, 2}},
        {2, 2, true, {"0:L0", "1:L1", "2:L2", "3:L3"}, {0, 1, 2, 3}},
        {3, 4, false, {"0:L0", "1:L1", "2:L2", "3:L3"}, {0, 1, 2, 3}},
        {7, 1, false, {"0:L0", "1:L1", "2:L2", "3:L3"}, {0, 1, 2, 3}},
        {1, 130, false, {"0:L0", "1:L1", "2:L2", "3:L3"}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        Layered l(4);
        LayerChange change;
        EXPECT_EQ(l.table.MoveLayer(c.from, c.to, change), c.ok) << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(l.Names(), c.names) << int(c.from) << "->" << int(c.to);
        // Applied after refusals too: the change must then move nothing.
        l.cel.ApplyLayerChange(change);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(l.LayerOf(i), c.layers[i]) << int(c.from) << "->" << int(c.to) << " L" << i;
    }
}

TEST(LayerOperationTests, MergingMovesTheTrackIntoTheOtherLayer)
{
    Layered l(4);
    LayerChange change;
    // Merging a layer into itself succeeds and leaves the table as it was.
    EXPECT_TRUE(l.table.MergeLayer(1, 1, change));
    EXPECT_FALSE(change.Moves());
    ASSERT_TRUE(l.table.MergeLayer(1, 3, change));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"0:L0", "1:L2", "2:L3"}));
    l.cel.ApplyLayerChange(change);
    // With L1's layer gone, L2 drops from 2 to 1 and L3 from 3 to 2. The stretch of L1 follows its
    // target to 2.
    const std::vector<int> layers = {0, 2, 1, 2};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(l.LayerOf(i), layers[i]) << "L" << i;
    // Across kinds: the session layer's track joins route layer 0 with a route (even) id.
    LayerChange other;
    uint8_t session = 0;
    ASSERT_TRUE(l.table.AddLayer("S", 2, session));
    const uint32_t a = l.cel.NewTrackVertex(At(0, 500)), b = l.cel.NewTrackVertex(At(50, 500));
    const uint32_t odd = l.cel.Connect(a, b, session);
    ASSERT_EQ(odd & 1, 1u);
    ASSERT_TRUE(l.table.MergeLayer(session, 0, other));
    l.cel.ApplyLayerChange(other);
    EXPECT_EQ(l.cel.GetTrackStretch(odd), nullptr);
    // The stretch has a new id, so it is found through its vertex, whose own id has not changed.
    const int32_t now = l.cel.GetTrackVertex(a)->GetLink(0);
    ASSERT_NE(now, -1);
    EXPECT_EQ(now & 1, 0);
    EXPECT_EQ(l.cel.GetTrackStretch(uint32_t(now))->GetLayer(), 0);
    EXPECT_TRUE(l.cel.GetTrackVertex(b)->HasLink(now));
}

TEST(LayerOperationTests, MovingALayerAcrossKindsRenumbersItsTrack)
{
    Layered l(3);
    uint8_t session = 0;
    ASSERT_TRUE(l.table.AddLayer("S", 2, session));
    auto sessionNames = [&] {
        std::vector<std::string> names;
        for (int i = 128; i < 192; ++i)
            if (l.table.HasLayer(uint8_t(i)))
                names.push_back(std::to_string(i) + ":" + l.table.GetLayerName(uint8_t(i)));
        return names;
    };
    // Beyond the session layers' end: refused, nothing changes.
    LayerChange refused;
    // With one session layer, 129 is the first free place; 140 would leave a hole.
    EXPECT_FALSE(l.table.MoveLayer(1, 140, refused));
    EXPECT_FALSE(refused.Moves());

    const uint32_t oldId = l.stretch[1];
    TrackStretch* moved = l.cel.GetTrackStretch(oldId);
    // Copied before the change, because the stretch under the old id will be gone and its vertices
    // lead to the new one.
    const int32_t start = moved->GetStartVertexId(), end = moved->GetEndVertexId();
    LayerChange change;
    // One past the last layer is allowed here because the session list grows by one. Within a kind
    // the list keeps its length, so moving 3 to 4 among four layers is refused.
    ASSERT_TRUE(l.table.MoveLayer(1, 129, change));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"0:L0", "1:L2"}));
    EXPECT_EQ(sessionNames(), (std::vector<std::string>{"128:S", "129:L1"}));
    l.cel.ApplyLayerChange(change);
    // The stretch of L1 is a session item now: an odd id, its vertices linking it.
    EXPECT_EQ(l.cel.GetTrackStretch(oldId), nullptr);
    const int32_t newId = l.cel.GetTrackVertex(uint32_t(start))->GetLink(0);
    ASSERT_NE(newId, -1);
    EXPECT_EQ(newId & 1, 1);
    TrackStretch& s = *l.cel.GetTrackStretch(uint32_t(newId));
    EXPECT_EQ(s.GetLayer(), 129);
    EXPECT_EQ(s.GetStartVertexId(), start);
    EXPECT_EQ(s.GetEndVertexId(), end);
    // The geometry must survive the renumbering: still 50 long, from x = 100 to x = 150.
    EXPECT_NEAR(s.GetLength(), 50.0f, 1e-3f);
    EXPECT_TRUE(l.cel.GetTrackVertex(uint32_t(end))->HasLink(newId));
    EXPECT_NE(s.EnsureGraphLine(), nullptr);
    EXPECT_EQ(l.LayerOf(0), 0);
    EXPECT_EQ(l.LayerOf(2), 1);
    // The route file leaves it out now; the session file holds it.
    EXPECT_EQ(l.cel.GetTrackStretch(l.stretch[2])->GetCategoryMask() & WorldCel::kMaskRoute, WorldCel::kMaskRoute);
    EXPECT_EQ(s.GetCategoryMask() & WorldCel::kMaskSession, WorldCel::kMaskSession);

    // And back to the front of the route layers: an even id again.
    LayerChange back;
    // Entering at the front pushes L0 from 0 to 1 and L2 from 1 to 2.
    ASSERT_TRUE(l.table.MoveLayer(129, 0, back));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"0:L1", "1:L0", "2:L2"}));
    EXPECT_EQ(sessionNames(), (std::vector<std::string>{"128:S"}));
    l.cel.ApplyLayerChange(back);
    const int32_t again = l.cel.GetTrackVertex(uint32_t(start))->GetLink(0);
    ASSERT_NE(again, -1);
    EXPECT_EQ(again & 1, 0);
    EXPECT_EQ(l.cel.GetTrackStretch(uint32_t(again))->GetLayer(), 0);
    EXPECT_EQ(l.LayerOf(0), 1);
    EXPECT_EQ(l.LayerOf(2), 2);
}

TEST(LayerOperationTests, TheLastLayerOfAKindIsReplacedByADefaultOne)
{
    LayerTable table;
    uint8_t id = 0;
    ASSERT_TRUE(table.AddLayer("Only", 2, id));
    ASSERT_EQ(id, 128);
    LayerChange change;
    // Deleting the only session layer succeeds, yet 128 exists again afterwards under another
    // name. Layer 0 appears although no route layer was ever added.
    ASSERT_TRUE(table.DeleteLayer(128, change));
    EXPECT_TRUE(table.HasLayer(128));
    EXPECT_EQ(table.CountLayers(2), 1);
    EXPECT_NE(table.GetLayerName(128), "Only");
    EXPECT_TRUE(table.HasLayer(0)) << "and the route kind gets one too";
}

TEST(LayerOperationTests, LocksAndNames)
{
    Layered l(2);
    EXPECT_TRUE(l.table.IsLocked(40)) << "a missing layer counts as locked";
    EXPECT_FALSE(l.table.IsLocked(0));
    EXPECT_TRUE(l.table.SetLocked(0, true));
    EXPECT_TRUE(l.table.IsLocked(0));
    EXPECT_FALSE(l.table.SetLocked(40, true));
    EXPECT_TRUE(l.table.RenameLayer(1, "L1"));
    EXPECT_FALSE(l.table.RenameLayer(1, "L0")) << "names stay unique";
    EXPECT_FALSE(l.table.RenameLayer(1, ""));
    EXPECT_TRUE(l.table.RenameLayer(1, "Yard"));
    EXPECT_EQ(l.table.GetLayerName(1), "Yard");

    // The route lock covers layer 1 although its own lock was never set.
    l.table.SetRouteLocked(true);
    EXPECT_TRUE(l.table.IsLocked(1));
    // Shared by the three refused calls, so one check at the end shows that none of them wrote a
    // move into it.
    LayerChange change;
    uint8_t id = 0;
    EXPECT_FALSE(l.table.AddLayer("More", 1, id));
    EXPECT_FALSE(l.table.DeleteLayer(1, change));
    EXPECT_FALSE(l.table.MergeLayer(1, 0, change));
    EXPECT_FALSE(l.table.MoveLayer(1, 0, change));
    EXPECT_FALSE(l.table.RenameLayer(1, "Other"));
    // Refused because layer 1's own lock is off and would have to change, even though IsLocked
    // already reports true for it.
    EXPECT_FALSE(l.table.SetLocked(1, true));
    EXPECT_TRUE(l.table.SetLocked(0, true)) << "already so";
    EXPECT_FALSE(change.Moves());
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"0:L0", "1:Yard"}));
    // Session layers are not held by the route lock; clearing a kind frees it.
    EXPECT_TRUE(l.table.AddLayer("Session", 2, id));
    l.table.ClearKind(1);
    EXPECT_TRUE(l.table.AddLayer("Fresh", 1, id));
}

} // namespace
