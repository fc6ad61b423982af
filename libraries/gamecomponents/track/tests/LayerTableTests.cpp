#include "graph/LayerTable.h"

#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Saved(const LayerTable& table, int kind)
{
    CXStreamDynamicBuffer out;
    table.Save(out, kind);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

bool LoadBytes(LayerTable& table, std::vector<uint8_t> bytes, int kind)
{
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    return table.Load(in, kind);
}

TEST(LayerTableTests, KindsOfIds)
{
    const struct
    {
        int id;
        int kind;
    } cases[] = {{0, 1}, {63, 1}, {64, 0}, {127, 0}, {128, 2}, {191, 2}, {192, 0}, {255, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetLayerKind(uint8_t(c.id)), c.kind) << c.id;
}

TEST(LayerTableTests, RouteFileRoundTripsByteExact)
{
    LayerTable table;
    uint8_t a = 0, b = 0;
    ASSERT_TRUE(table.AddLayer("Track", 1, a));
    ASSERT_TRUE(table.AddLayer("Scenery", 1, b));
    EXPECT_FALSE(table.AddLayer("Track", 1, b));
    EXPECT_FALSE(table.AddLayer("", 1, b));
    table.SetVisible(b, false);
    const std::vector<uint8_t> bytes = Saved(table, 1);
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 2, 0, 6, 0, 0, 0, 'T', 'r', 'a', 'c', 'k', 0, 1,
                                           1, 8, 0, 0, 0, 'S', 'c', 'e', 'n', 'e', 'r', 'y', 0, 5};
    EXPECT_EQ(bytes, expected);
    LayerTable back;
    ASSERT_TRUE(LoadBytes(back, bytes, 1));
    EXPECT_EQ(back.GetLayerName(1), "Scenery");
    EXPECT_FALSE(back.IsVisible(1));
    EXPECT_EQ(Saved(back, 1), bytes);
}

// A file with gaps between its ids (written elsewhere) loads packed, and says
// where each id went.
TEST(LayerTableTests, LoadedLayersArePackedFromTheFirstId)
{
    const std::vector<uint8_t> gaps = {2, 0, 0, 0, 2, 3, 6, 0, 0, 0, 'T', 'r', 'a', 'c', 'k', 0, 1,
                                       9, 8, 0, 0, 0, 'S', 'c', 'e', 'n', 'e', 'r', 'y', 0, 5};
    LayerTable table;
    CXStreamStaticBuffer in;
    std::vector<uint8_t> bytes = gaps;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    LayerChange moved;
    ASSERT_TRUE(table.Load(in, 1, &moved));
    EXPECT_EQ(table.GetLayerName(0), "Track");
    EXPECT_EQ(table.GetLayerName(1), "Scenery");
    EXPECT_FALSE(table.IsVisible(1));
    EXPECT_EQ(table.CountLayers(1), 2);
    EXPECT_EQ(moved.map[3], 0);
    EXPECT_EQ(moved.map[9], 1);
    EXPECT_EQ(moved.map[5], LayerChange::kNoLayer);
    const std::vector<uint8_t> packed = {2, 0, 0, 0, 2, 0, 6, 0, 0, 0, 'T', 'r', 'a', 'c', 'k', 0, 1,
                                         1, 8, 0, 0, 0, 'S', 'c', 'e', 'n', 'e', 'r', 'y', 0, 5};
    EXPECT_EQ(Saved(table, 1), packed);
}

TEST(LayerTableTests, DamagedFilesLeaveOneDefaultLayer)
{
    LayerTable table;
    uint8_t id = 0;
    ASSERT_TRUE(table.AddLayer("Kept", 1, id));
    const std::vector<uint8_t> good = Saved(table, 1);
    std::vector<std::vector<uint8_t>> damaged = {
        {},                                                     // empty
        {9, 0, 0, 0, 0},                                        // unknown version
        {2, 0, 0, 0, 1, 130, 2, 0, 0, 0, 'X', 0, 1},            // a session id in a route file
        {2, 0, 0, 0, 2, 0, 2, 0, 0, 0, 'A', 0, 1, 0, 2, 0, 0, 0, 'B', 0, 1}, // one slot twice
        {2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1},                   // an empty name
        {2, 0, 0, 0, 3, 0, 5, 0, 0, 0, 'A'},                    // cut short
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        LayerTable t;
        EXPECT_FALSE(LoadBytes(t, damaged[i], 1)) << i;
        EXPECT_EQ(t.CountLayers(1), 1) << i;
        EXPECT_TRUE(t.HasLayer(0)) << i;
        EXPECT_FALSE(t.GetLayerName(0).empty()) << i;
    }
    // A file with no layers still leaves a default one, and is not an error.
    LayerTable none;
    EXPECT_TRUE(LoadBytes(none, {2, 0, 0, 0, 0}, 1));
    EXPECT_EQ(none.CountLayers(1), 1);
}

TEST(LayerTableTests, SessionFileCarriesRouteVisibility)
{
    LayerTable table;
    uint8_t route = 0, session = 0;
    ASSERT_TRUE(table.AddLayer("Route", 1, route));
    ASSERT_TRUE(table.AddLayer("Session", 2, session));
    EXPECT_EQ(session, 128);
    table.SetVisible(route, false);
    const std::vector<uint8_t> bytes = Saved(table, 2);
    LayerTable back;
    uint8_t id = 0;
    ASSERT_TRUE(back.AddLayer("Route", 1, id));
    ASSERT_TRUE(LoadBytes(back, bytes, 2));
    EXPECT_FALSE(back.IsVisible(0));
    EXPECT_EQ(back.GetLayerName(128), "Session");
    EXPECT_EQ(Saved(back, 2), bytes);
}

// Clearing one half of the table leaves the other half, its flags and its
// kind's lock as they were; every id of the cleared half answers locked (no
// layer is there), and a kind that is no half changes nothing.
TEST(LayerTableTests, ClearingOneHalfLeavesTheOther)
{
    for (int kind : {0, 1, 2, 3}) {
        LayerTable t;
        uint8_t id = 0;
        for (const char* name : {"R0", "R1"})
            ASSERT_TRUE(t.AddLayer(name, 1, id));
        for (const char* name : {"S0", "S1"})
            ASSERT_TRUE(t.AddLayer(name, 2, id));
        ASSERT_TRUE(t.SetLocked(129, true));
        ASSERT_TRUE(t.SetVisible(1, false));
        t.SetRouteLocked(true);
        t.ClearKind(kind);
        for (int half : {1, 2}) {
            const int base = half == 1 ? 0 : 128;
            if (half == kind) {
                EXPECT_EQ(t.CountLayers(half), 0) << kind;
                for (int i = 0; i < 64; ++i)
                    EXPECT_TRUE(t.IsLocked(uint8_t(base + i))) << kind << " " << base + i;
            } else {
                EXPECT_EQ(t.CountLayers(half), 2) << kind;
                EXPECT_EQ(t.GetLayerName(uint8_t(base + 1)), half == 1 ? "R1" : "S1") << kind;
            }
        }
        EXPECT_EQ(t.IsKindLocked(1), kind != 1) << kind;
        EXPECT_EQ(t.IsVisible(1), false) << kind;
        EXPECT_EQ(t.GetLayerFlags(129) & LayerTable::kFlagLocked, kind == 2 ? 0 : LayerTable::kFlagLocked) << kind;
    }
}

} // namespace

// A change of a whole kind is announced to the table's observers: the route
// lock (set or cleared), a kind cleared, a default layer made; a layer's own
// change, a kind that keeps its layers, a copy of the table and an observer
// that left are not told.
TEST(LayerTableTests, ChangesOfAWholeKindAreAnnouncedToTheTablesObservers)
{
    LayerTable t;
    std::vector<int> told, later;
    const uint32_t first = t.AddKindObserver([&](int kind) { told.push_back(kind); });
    t.AddKindObserver([&](int kind) { later.push_back(kind); });
    uint8_t id = 0;
    ASSERT_TRUE(t.AddLayer("Scenery", 1, id));
    ASSERT_TRUE(t.SetLocked(id, true));
    ASSERT_TRUE(t.SetVisible(id, false));
    EXPECT_TRUE(told.empty()) << "one layer's changes";
    t.EnsureDefaultLayer(1);
    EXPECT_TRUE(told.empty()) << "the route keeps its layer";

    t.SetRouteLocked(true);
    t.SetRouteLocked(false);
    EXPECT_EQ(told, (std::vector<int>{1, 1}));
    told.clear();
    t.EnsureDefaultLayer(2);
    EXPECT_EQ(told, std::vector<int>{2}) << "the session's default layer";
    ASSERT_EQ(t.CountLayers(2), 1);
    told.clear();
    t.ClearKind(2);
    EXPECT_EQ(told, std::vector<int>{2});
    told.clear();

    LayerTable trial = t;
    trial.SetRouteLocked(true);
    trial.ClearKind(1);
    EXPECT_TRUE(told.empty()) << "a copy tells nobody";
    EXPECT_FALSE(t.IsKindLocked(1));

    t.RemoveKindObserver(first);
    later.clear();
    t.SetRouteLocked(true);
    EXPECT_TRUE(told.empty()) << "removed";
    EXPECT_EQ(later, std::vector<int>{1}) << "the other stays";
}
