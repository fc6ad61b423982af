/*
 * Checks layer planning and route merging with small in-memory worlds, without files or real
 * scenery. A test sets up two layer tables and two item sets, fills a plan from the tables, edits
 * it and hands everything to the merge. The item sets do the real work on a plain map: they
 * delete, renumber, shift and re-id objects, and pass them from source to destination through a
 * stream. They can also be told to fail, which lets the tests show that a refused merge leaves the
 * destination untouched.
 */
#include "merge/RouteMerge.h"

#include "coordinates/WorldCoordinate.h"
#include "graph/LayerTable.h"
#include "streams/CXStream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace routemergetests
{

// Writes exactly four bytes, so T must be four bytes wide. Callers widen layers and cell numbers
// to 32 bits first; a narrower type would be read past its end.
template <typename T>
void Put4(CXStream& s, T v)
{
    s.Write(&v, 4);
}
// Counterpart of Put4 with the same width rule. The value starts at zero, so it is defined even if
// the read delivers nothing.
template <typename T>
T Get4(CXStream& s)
{
    T v{};
    s.ReadBytes(&v, 4);
    return v;
}

// A world's items: objects by id with a layer and a position; lists are
// written as (id, layer, cell x, cell y, x, y) records.
struct Items : MergeWorldItems
{
    struct Object
    {
        uint8_t layer;
        WorldCoordinate position;
    };
    std::map<uint32_t, Object> objects;
    // For the objects this is one more than the highest id, not a count: a single object with id 3
    // gives 4. The other lists stay at zero unless a test sets them.
    uint32_t sizes[kListCount] = {0, 0, 0, 0};
    std::vector<std::string> log;
    // Holds the list whose write or read is to fail; -1 matches no list, so by default nothing
    // fails.
    int failWrite = -1, failRead = -1;
    bool keepsTrains = true;

    bool KeepsList(List l) const override { return l != kTrains || keepsTrains; }

    // Each call is logged, even if no object is on the layer, so an empty log proves that the
    // merge never got as far as deleting.
    void DeleteLayerItems(uint8_t layer) override
    {
        log.push_back("delete " + std::to_string(layer));
        for (auto it = objects.begin(); it != objects.end();)
            it = it->second.layer == layer ? objects.erase(it) : std::next(it);
    }
    // A negative entry leaves the object on its layer. Each object is looked up once by its old
    // layer, so a table that swaps 0 and 1 works without one step undoing the other.
    void RenumberLayers(const MergeLayerPlan::Table& ids) override
    {
        for (auto& [id, o] : objects)
            if (ids[o.layer] >= 0)
                o.layer = uint8_t(ids[o.layer]);
    }
    // Normalising carries whole cells out of the offset: x 10 moved by 1440 becomes cell 2 with x
    // 10 again.
    void Translate(float dx, float dy) override
    {
        for (auto& [id, o] : objects)
        {
            o.position.TranslateXYZ(dx, dy, 0.0f);
            o.position.Normalise();
        }
    }
    uint32_t GetListSize(List l) const override { return sizes[l]; }
    void OffsetIds(List l, uint32_t offset) override
    {
        if (l != kObjects)
            return;
        // The ids are moved into a new map, because changing them in place could hit one not yet
        // moved: with an offset of 1, object 1 would overwrite object 2.
        std::map<uint32_t, Object> moved;
        for (auto& [id, o] : objects)
            moved[id + offset] = o;
        objects = moved;
    }
    bool WriteList(List l, CXStream& s) override
    {
        if (failWrite == l)
            return false;
        // The other lists succeed without writing a byte, and ReadList in turn reads none for
        // them, so the stream stays in step.
        if (l != kObjects)
            return true;
        Put4(s, uint32_t(objects.size()));
        for (auto& [id, o] : objects)
        {
            Put4(s, id);
            Put4(s, uint32_t(o.layer));
            Put4(s, int32_t(o.position.cellX));
            Put4(s, int32_t(o.position.cellY));
            Put4(s, o.position.x);
            Put4(s, o.position.y);
        }
        return true;
    }
    // Reads the fields in the order WriteList puts them. Objects are added to those already there,
    // and an equal id would replace its holder, so the merge must have moved the incoming ids
    // clear beforehand.
    bool ReadList(List l, CXStream& s) override
    {
        if (failRead == l)
            return false;
        if (l != kObjects)
            return true;
        const uint32_t n = Get4<uint32_t>(s);
        for (uint32_t i = 0; i < n; ++i)
        {
            Object o;
            const uint32_t id = Get4<uint32_t>(s);
            o.layer = uint8_t(Get4<uint32_t>(s));
            o.position.cellX = int16_t(Get4<int32_t>(s));
            o.position.cellY = int16_t(Get4<int32_t>(s));
            o.position.x = Get4<float>(s);
            o.position.y = Get4<float>(s);
            objects[id] = o;
        }
        return true;
    }
    // Places an object in cell (0, 0) and keeps the id bound up to date, which the merge reads
    // through GetListSize.
    void Put(uint32_t id, uint8_t layer, float x = 0.0f, float y = 0.0f)
    {
        Object o;
        o.layer = layer;
        o.position = WorldCoordinate(0, 0, x, y, 0.0f, false);
        objects[id] = o;
        sizes[kObjects] = std::max(sizes[kObjects], id + 1);
    }
};

// In the table an entry equal to its own id is a layer that stays, another id means merged into
// that layer, and -1 means deleted or absent.
TEST(MergeLayerPlan, NewLayerIdsFollowChainsSkipDeletionsAndLeaveNoGaps)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> table; // merge id -> entry
        std::vector<std::pair<int, int>> destination, source; // own id -> new id
    };
    // Ids 0 to 63 are the destination's route layers, 64 to 127 the source's, and sessions start
    // at 128. In the chain case 0 leads to 1 and on to 64, so 2 and 64 survive. They are numbered
    // 0 and 1 in that order, and destination layers 0 and 1 and source layer 0 all end at 1.
    // Session layers are numbered separately from 128, so 129 becomes 128 once 128 is merged into
    // it.
    const Case cases[] = {
        {"identity", {{0, 0}, {1, 1}, {64, 64}, {128, 128}}, {{0, 0}, {1, 1}, {128, 128}}, {{0, 2}}},
        {"chain 0 -> 1 -> 64", {{0, 1}, {1, 64}, {2, 2}, {64, 64}}, {{0, 1}, {1, 1}, {2, 0}}, {{0, 1}}},
        {"deleted leave no gap", {{0, 0}, {1, -1}, {2, 2}, {65, 65}}, {{0, 0}, {1, -1}, {2, 1}}, {{1, 2}}},
        {"source into destination", {{0, 0}, {64, 0}, {65, 65}}, {{0, 0}}, {{0, 0}, {1, 1}}},
        {"into a deleted layer", {{0, 1}, {1, -1}, {2, 2}}, {{0, -1}, {1, -1}, {2, 0}}, {}},
        {"sessions apart", {{128, 129}, {129, 129}, {130, 130}}, {{128, 128}, {129, 128}, {130, 129}}, {}},
        {"a loop has no end", {{0, 1}, {1, 0}, {2, 2}}, {{0, -1}, {1, -1}, {2, 0}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MergeLayerPlan::Table t;
        // Ids a case doesn't mention must count as absent; otherwise they would take up numbers
        // and shift the expected ones.
        t.fill(-1);
        for (auto [id, v] : c.table)
            t[size_t(id)] = int16_t(v);
        const MergeLayerPlan::NewIds ids = MergeLayerPlan::ComputeNewLayerIds(t);
        for (auto [id, v] : c.destination)
            EXPECT_EQ(ids.destination[size_t(id)], v) << "destination " << id;
        for (auto [id, v] : c.source)
            EXPECT_EQ(ids.source[size_t(id)], v) << "source " << id;
    }
}

// Two routes with two route layers each, plus a session layer in the destination only.
struct Routes
{
    LayerTable d, m;
    Items di, mi;
    MergeLayerPlan plan;
    Routes()
    {
        uint8_t id = 0;
        d.AddLayer("Scenery", 1, id); // 0
        d.AddLayer("Track", 1, id);   // 1
        d.AddLayer("Session", 2, id); // 128
        m.AddLayer("Hills", 1, id);   // 0 (merge id 64)
        m.AddLayer("Rails", 1, id);   // 1 (merge id 65)
        // The lock gives the merge test a flag that it can look for on the layer after it has
        // moved.
        m.SetLocked(1, true);
    }
    // Lists the route layers by rising id, so comparing the result checks both names and
    // numbering. Session layers are not included.
    std::vector<std::string> RouteNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < 64; ++i)
            if (d.HasLayer(uint8_t(i)))
                names.push_back(d.GetLayerName(uint8_t(i)));
        return names;
    }
};

TEST(MergeLayerPlan, ListsAreCheckedForLengthAndDuplicateNames)
{
    Routes r;
    r.plan.Fill(r.d, r.m);
    // Two route layers from each side; the destination's session layer is not among them.
    EXPECT_EQ(r.plan.GetRouteEntries().size(), 4u);
    EXPECT_EQ(r.plan.Check(), "");
    EXPECT_FALSE(r.plan.Rename(64, "Track")) << "taken";
    uint8_t id = 0;
    // The source's new layer has own id 2 and so merge id 66. Its name clashes with the
    // destination's Track until it is merged into that very layer, after which only one entry of
    // the name is left.
    r.m.AddLayer("Track", 1, id);
    r.plan.Fill(r.d, r.m);
    EXPECT_EQ(r.plan.Check(), "$plnr_merge_lyrlist_dupe_err");
    EXPECT_TRUE(r.plan.MergeLayer(66, 1));
    EXPECT_EQ(r.plan.Check(), "");

    LayerTable many, other;
    // 40 and 23 layers make 63, which the check accepts. One more makes 64 and is refused.
    for (int i = 0; i < 40; ++i)
        many.AddLayer("A" + std::to_string(i), 1, id);
    for (int i = 0; i < 23; ++i)
        other.AddLayer("B" + std::to_string(i), 1, id);
    MergeLayerPlan plan;
    plan.Fill(many, other);
    EXPECT_EQ(plan.Check(), "") << "63 route layers";
    other.AddLayer("B23", 1, id);
    plan.Fill(many, other);
    EXPECT_EQ(plan.Check(), "$plnr_merge_lyrlist_toomany_err");
}

TEST(RouteMerge, TwoRoutesMergeIntoTheListedLayersWithoutTemporaryOnes)
{
    Routes r;
    r.di.Put(1, 0);    // Scenery
    r.di.Put(2, 1);    // Track: deleted in the plan
    r.di.Put(3, 128);  // Session
    r.mi.Put(0, 0, 10.0f, 20.0f); // Hills: merged into Scenery
    r.mi.Put(1, 1, 5.0f, 5.0f);   // Rails
    r.plan.Fill(r.d, r.m);
    // Of the four route entries, 0 and 65 survive. They become layers 0 and 1, so the renamed
    // source layer takes the number of the deleted Track.
    ASSERT_TRUE(r.plan.DeleteLayer(1));
    ASSERT_TRUE(r.plan.MergeLayer(64, 0));
    ASSERT_TRUE(r.plan.Rename(65, "Main line"));
    RouteMerge merge(r.d, r.m, r.di, r.mi);
    ASSERT_TRUE(merge.Run(r.plan, 2, -1)) << merge.GetError();

    const std::vector<std::string> names = {"Scenery", "Main line"};
    EXPECT_EQ(r.RouteNames(), names);
    EXPECT_TRUE(r.d.IsLocked(1)) << "the source layer's flags come with it";
    EXPECT_EQ(r.d.GetLayerName(128), "Session");
    EXPECT_EQ(r.d.CountLayers(2), 1);
    uint8_t found = 0;
    for (int i = 1; i < 10; ++i)
        EXPECT_FALSE(r.d.FindLayerByName("__tmp_merge_layer_" + std::to_string(i), found));
    EXPECT_FALSE(r.di.objects.count(2)) << "the deleted layer's object went";
    // The source's objects: ids above every destination id, on their new
    // layers, shifted by whole cells.
    ASSERT_EQ(r.di.objects.size(), 4u);
    // The destination's highest id is 3, so its size is 4, while the source's is 2. The offset of
    // 4 turns source ids 0 and 1 into 4 and 5.
    const uint32_t offset = 4; // the larger of the two object lists' sizes
    ASSERT_TRUE(r.di.objects.count(0 + offset));
    // A shift of (2, -1) changes only the cell; the offset inside it stays (10, 20).
    const Items::Object& hill = r.di.objects.at(0 + offset);
    EXPECT_EQ(hill.layer, 0);
    EXPECT_EQ(hill.position.cellX, 2);
    EXPECT_EQ(hill.position.cellY, -1);
    EXPECT_FLOAT_EQ(hill.position.x, 10.0f);
    EXPECT_FLOAT_EQ(hill.position.y, 20.0f);
    EXPECT_EQ(r.di.objects.at(1 + offset).layer, 1);
    for (const auto& [id, o] : r.di.objects)
    {
        if (id >= offset)
        {
            EXPECT_GT(id, 3u);
        }
    }
    EXPECT_EQ(r.di.objects.at(3).layer, 128);
}

TEST(RouteMerge, AFailedMergeLeavesTheDestinationAsItWas)
{
    struct Case
    {
        const char* name;
        int failWrite;
        bool lockD;
        bool takenNames;
        bool noTrainsInD = false;
    };
    // The three cases stop the merge for different reasons: a source list that fails to write, a
    // locked destination, and trains in the source that the destination has no list for.
    const Case cases[] = {
        {"a list cannot be written", MergeWorldItems::kTrains, false, false},
        {"the destination's route is locked", -1, true, false},
        {"the destination keeps no trains for the source's", -1, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Routes r;
        r.di.Put(1, 0);
        r.di.Put(2, 1);
        r.mi.Put(0, 0);
        r.mi.failWrite = c.failWrite;
        if (c.noTrainsInD)
        {
            r.di.keepsTrains = false;
            // A size of one is enough to make the source count as having trains, although no train
            // exists in this test world.
            r.mi.sizes[MergeWorldItems::kTrains] = 1;
        }
        if (c.lockD)
            r.d.SetRouteLocked(true);
        r.plan.Fill(r.d, r.m);
        // The plan asks for a deletion on purpose: without it the empty log below would prove
        // nothing.
        r.plan.DeleteLayer(1);
        const std::vector<std::string> before = r.RouteNames();
        RouteMerge merge(r.d, r.m, r.di, r.mi);
        EXPECT_FALSE(merge.Run(r.plan, 1, 0));
        EXPECT_FALSE(merge.GetError().empty());
        EXPECT_EQ(r.RouteNames(), before);
        EXPECT_EQ(r.di.objects.size(), 2u);
        EXPECT_TRUE(r.di.log.empty()) << "nothing of the destination was deleted";
    }
}

TEST(RouteMerge, TheFillUpPassesOverTakenTemporaryNamesAndEnds)
{
    Routes r;
    uint8_t id = 0;
    // Takes the first name the merge would pick for its temporary layers, so it has to pass over
    // it and must neither loop forever nor treat the user's layer as its own.
    r.d.AddLayer("__tmp_merge_layer_1", 1, id);
    // The five entries are three from the destination and two from the source. Each side has fewer
    // layers than that, so both need filling up.
    r.plan.Fill(r.d, r.m); // 5 route entries; D has 3, M 2
    RouteMerge merge(r.d, r.m, r.di, r.mi);
    ASSERT_TRUE(merge.MergeLayers(r.plan)) << merge.GetError();
    EXPECT_EQ(r.d.CountLayers(1), 5);
    const std::vector<std::string> names = {"Scenery", "Track", "__tmp_merge_layer_1", "Hills", "Rails"};
    EXPECT_EQ(r.RouteNames(), names) << "the entries' names, the user's own layer among them";

    // A full merge world cannot take the layers it needs: nothing changes.
    Routes full;
    // With the two layers already there this makes 64, which fills the source's route ids. The
    // plan then has 66 route entries, more than a table can hold.
    for (int i = 0; i < 62; ++i)
        full.m.AddLayer("M" + std::to_string(i), 1, id);
    full.plan.Fill(full.d, full.m);
    RouteMerge refused(full.d, full.m, full.di, full.mi);
    EXPECT_FALSE(refused.MergeLayers(full.plan));
    // The destination still has its two route layers, so the refusal came without leaving
    // temporary ones behind.
    EXPECT_EQ(full.d.CountLayers(1), 2);
}

// Cells go from (0, 0) to (2, -1) while x and y stay as they were, so a shift by whole cells costs
// no float precision in the offset.
TEST(RouteMerge, ShiftByCellsKeepsTheOffsetInTheCell)
{
    WorldCoordinate p(0, 0, 10.0f, 20.0f, 5.0f, false);
    ShiftByCells(p, 2, -1);
    EXPECT_EQ(p.cellX, 2);
    EXPECT_EQ(p.cellY, -1);
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f);
}

} // namespace routemergetests
