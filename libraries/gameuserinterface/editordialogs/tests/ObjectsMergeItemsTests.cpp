// The object list's part of a route merge over the sample route's own
// objects file: a route merged into a copy of itself gets every object again,
// shifted and above every id it had, and the merged list saves and reloads
// the same.

#include "merge/ObjectsMergeItems.h"

#include "MapObjectItemServices.h"
#include "Objects.h"
#include "coordinates/WorldCoordinate.h"
#include "graph/LayerTable.h"
#include "objects/MapKindBase.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace objectsmergetests
{

const char* const kSampleRoute = VOSK_SOURCE_DIR "/data/sample/sample-route";

// Installs the item services for as long as the object lives and clears the global pointer at its
// end. It has to exist before an object list is loaded and must outlive that list, so the tests
// declare it first.
struct Services
{
    MapObjectItemServices services;
    Services()
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
    }
    ~Services() { WorldItemKindServices::Install(nullptr); }
};

// What the test compares of an object.
struct Seen
{
    KUID kuid;
    uint8_t layer;
    int16_t cellX, cellY;
    float x, y, z;
    // Floats are compared exactly. That suits objects that were not moved and a list read back
    // from its file; shifted objects are compared field by field with a tolerance instead.
    bool operator==(const Seen& o) const
    {
        return std::tie(kuid, layer, cellX, cellY, x, y, z) == std::tie(o.kuid, o.layer, o.cellX, o.cellY, o.x, o.y, o.z);
    }
};

// Takes a snapshot keyed by object id, so two lists compare equal whatever order they hold their
// items in. Items that are not map objects are left out.
std::map<uint32_t, Seen> Contents(Objects& objects)
{
    std::map<uint32_t, Seen> seen;
    objects.GetList().ForEach([&](WorldListItem* item) {
        auto* o = dynamic_cast<MapKindBase*>(item);
        if (!o)
            return;
        // The position is normalised first, so that one place has one form of cell and offset,
        // however it was stored.
        WorldCoordinate at = o->GetPosition();
        at.Normalise();
        seen[o->GetId()] = Seen{o->GetAssetKUID(), o->GetLayer(), at.cellX, at.cellY, at.x, at.y, at.z};
    });
    return seen;
}

// Returns false when the route folder gives no accessor or the file doesn't load. The 8 passed
// here is also what the save and reload below pass.
bool LoadSample(Objects& objects)
{
    CXAutoReference<HolvarAssetAccessor> route = HolvarAssetAccessorFolder::Make(CXString(kSampleRoute), CXString("route"));
    return route && objects.LoadFile(*route, CXString("mapfile.obs"), 8);
}

// Two worlds holding the sample route, each with its route layers.
struct Worlds
{
    // Declared first, so the services are installed before the lists are built and removed only
    // after they are gone.
    Services services;
    Objects d{nullptr}, m{nullptr};
    LayerTable dLayers, mLayers;
    ObjectsMergeItems dItems{d}, mItems{m};
    MergeLayerPlan plan;

    // Fills the plan last, since it is drawn from both layer tables. The source's layers appear in
    // it at 64 plus their own id: Scenery is 64 and Extra is 65.
    Worlds()
    {
        EXPECT_TRUE(LoadSample(d));
        EXPECT_TRUE(LoadSample(m));
        uint8_t id = 0;
        EXPECT_TRUE(dLayers.AddLayer("Scenery", 1, id));
        EXPECT_TRUE(mLayers.AddLayer("Scenery", 1, id));
        EXPECT_TRUE(mLayers.AddLayer("Extra", 1, id));
        plan.Fill(dLayers, mLayers);
    }
};

TEST(ObjectsMergeItems, TheSampleRouteMergedIntoItselfGetsItsObjectsAgainShiftedAndAboveEveryId)
{
    Worlds w;
    const std::map<uint32_t, Seen> before = Contents(w.d);
    ASSERT_GE(before.size(), 3u) << "the sample route's objects file holds its scenery";
    for (const auto& [id, seen] : before)
        ASSERT_EQ(seen.layer, 0) << "the sample's objects are on its first layer";
    // Read before the merge, because the arriving objects raise the bound.
    const uint32_t bound = w.d.GetList().GetIdBound();
    // Folding 64 into layer 0 and dropping the unused 65 leaves the destination with its single
    // layer, which is why the moved objects are expected on layer 0.
    ASSERT_TRUE(w.plan.MergeLayer(64, 0));
    ASSERT_TRUE(w.plan.DeleteLayer(65));
    RouteMerge merge(w.dLayers, w.mLayers, w.dItems, w.mItems);
    ASSERT_TRUE(merge.Run(w.plan, 2, -1)) << merge.GetError();

    const std::map<uint32_t, Seen> after = Contents(w.d);
    ASSERT_EQ(after.size(), 2 * before.size());
    // The bound is rounded up to an even number, so adding it never changes whether an id is odd
    // or even. A bound of 7 gives 8, and object 3 becomes 11.
    const uint32_t offset = bound + (bound & 1u);
    for (const auto& [id, seen] : before)
    {
        ASSERT_TRUE(after.count(id));
        EXPECT_TRUE(after.at(id) == seen) << "the destination's own object " << id << " stays";
        ASSERT_TRUE(after.count(id + offset)) << "object " << id << " arrives above every destination id";
        const Seen& moved = after.at(id + offset);
        EXPECT_EQ(moved.kuid, seen.kuid);
        EXPECT_EQ(moved.layer, 0);
        EXPECT_EQ(moved.cellX, seen.cellX + 2);
        EXPECT_EQ(moved.cellY, seen.cellY - 1);
        EXPECT_NEAR(moved.x, seen.x, 1e-3f);
        EXPECT_NEAR(moved.y, seen.y, 1e-3f);
        EXPECT_FLOAT_EQ(moved.z, seen.z);
        EXPECT_EQ((id + offset) % 2, id % 2) << "a route object stays in the route's half";
    }
}

TEST(ObjectsMergeItems, ADeletedSourceLayerBringsNothingAndAMergedListSavesAndReloadsTheSame)
{
    Worlds w;
    const size_t count = Contents(w.d).size();
    ASSERT_GT(count, 0u);
    // With its layer deleted in the plan, the source gives up its objects too: its own list is
    // empty after the merge.
    ASSERT_TRUE(w.plan.DeleteLayer(64));
    RouteMerge merge(w.dLayers, w.mLayers, w.dItems, w.mItems);
    ASSERT_TRUE(merge.Run(w.plan, 0, 0)) << merge.GetError();
    EXPECT_EQ(Contents(w.d).size(), count) << "the deleted layer's objects stayed behind";
    EXPECT_EQ(Contents(w.m).size(), 0u);

    // A second merge of a fresh copy, saved and read back.
    Objects again(nullptr);
    // The first merge emptied the source, so the second needs a newly loaded copy.
    ASSERT_TRUE(LoadSample(again));
    LayerTable againLayers;
    uint8_t id = 0;
    ASSERT_TRUE(againLayers.AddLayer("Scenery", 1, id));
    ObjectsMergeItems againItems(again);
    MergeLayerPlan plan;
    // The plan is filled from the destination's table as the first merge left it, not from its
    // starting state.
    plan.Fill(w.dLayers, againLayers);
    ASSERT_TRUE(plan.MergeLayer(64, 0));
    RouteMerge second(w.dLayers, againLayers, w.dItems, againItems);
    ASSERT_TRUE(second.Run(plan, 1, 1)) << second.GetError();
    const std::map<uint32_t, Seen> merged = Contents(w.d);
    ASSERT_EQ(merged.size(), 2 * count);

    // The process id in the name keeps test processes that run side by side out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("objects-merge-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CXAutoReference<HolvarAssetAccessor> out = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("route"));
    ASSERT_TRUE(out);
    ASSERT_TRUE(w.d.SaveFile(*out, CXString("mapfile.obs"), 8));
    Objects reloaded(nullptr);
    ASSERT_TRUE(reloaded.LoadFile(*out, CXString("mapfile.obs"), 8));
    // Ids, assets, layers and positions must all match exactly, so this catches any rounding on
    // the way through the file.
    EXPECT_TRUE(Contents(reloaded) == merged);
    std::filesystem::remove_all(folder);
}

TEST(ObjectsMergeItems, AStreamWithoutItsCountOrWithTooFewObjectsIsRefused)
{
    Services services;
    Objects objects(nullptr);
    ObjectsMergeItems items(objects);
    // With no bytes in the stream not even the count can be read.
    CXStreamDynamicBuffer empty;
    EXPECT_FALSE(items.ReadList(MergeWorldItems::kObjects, empty));

    CXStreamDynamicBuffer claimsMore;
    // The stream promises three objects but goes straight to the end marker. The read must fail
    // and leave the list empty.
    const uint32_t three = 3;
    claimsMore.Write(&three, sizeof three);
    const uint32_t end = WorldList::kEndMarker;
    claimsMore.Write(&end, sizeof end);
    // Writing leaves the stream at its end; without going back, the read would fail for lack of
    // bytes instead of for the wrong count.
    claimsMore.Seek(0, 0);
    EXPECT_FALSE(items.ReadList(MergeWorldItems::kObjects, claimsMore));
    EXPECT_EQ(objects.GetList().CountItems(), 0u);
    // The object list answers for the kind it holds; stretches report size zero here.
    EXPECT_EQ(items.GetListSize(MergeWorldItems::kStretches), 0u);
}

} // namespace objectsmergetests
