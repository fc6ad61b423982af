// A route merge of two real worlds, each holding the sample route (track,
// layers and objects loaded by the world's own files): the destination gets
// the other route's track and objects, shifted by whole cells, with ids above
// its own, every stretch still between its own ends; saved as a new route the
// merged world reloads the same.

#include "merge/WorldMergeItems.h"

#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "SampleRouteDatabase.h"
#include "coordinates/WorldCoordinate.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUIDGenerator.h"
#include "objects/MapKindItemServices.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "save/WorldRouteSave.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace worldmergetests
{

// Every touch of the world or its objects goes through Run, which executes the body as a job
// posted to that world. The members are declared so that the objects list would be destroyed
// before the world it was built on.
struct World
{
    std::unique_ptr<W2WorldState> world;
    std::unique_ptr<Objects> objects;
    bool loaded = false;
    // The objects list is built from the world ahead of LoadRoute, in the same job, so it is in
    // place when the route's objects are read. A failed load only leaves loaded false, which is
    // why the tests assert it before using the world.
    explicit World(const KUID& route)
    {
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("merge"));
        Run([&] {
            objects = std::make_unique<Objects>(world.get());
            loaded = world->GetLoadSave()->LoadRoute(W2AssetServices::Get().GetSpec(route, &SpecTypeTestFor<MapSpec>));
        });
    }
    // The route is cleared while the objects list still exists, and both steps run as a job on the
    // world; the world itself goes afterwards, with the members.
    ~World()
    {
        Run([&] {
            world->GetLoadSave()->ClearRoute(true);
            objects.reset();
        });
    }
    // ASSERT_TRUE needs a function returning void, so the constructor and destructor reach it
    // through here. A failure returns from Run alone, and the caller carries on. The tests read
    // variables captured by reference right after this call, so the job must have finished by
    // then.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    WorldCel& Cel() { return *TrackWorldMembers::GetWorldCel(*world); }
    LayerTable& Layers() { return *TrackWorldMembers::GetLayerTable(*world); }
    // On the world's thread: stretches, vertices and objects.
    std::tuple<uint32_t, uint32_t, uint32_t> Counts()
    {
        // The order matters to the std::get indices in the tests: 0 is stretches, 1 is vertices, 2
        // is objects.
        return {Cel().Stretches().CountItems(), Cel().Vertices().CountItems(), objects->GetList().CountItems()};
    }
};

// The other route's parts on their own, outside any world (no world thread
// of its own touches them): its track cell, objects and a route layer, read
// from the installed sample route's files.
struct Parts
{
    WorldCel cel{nullptr};
    Objects objects{nullptr};
    LayerTable layers;
    bool loaded = false;
    // Any early exit leaves loaded false, so the caller checks that one flag instead of each step.
    Parts()
    {
        KOBAssetHandle handle;
        if (!KOBAssetHandle::Open(handle, editortest::kSampleRoute, kKOBOpenQuiet, nullptr))
            return;
        CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
        // Without an accessor the stream stays null, and the chain below stops at its first
        // operand, before files is dereferenced.
        std::unique_ptr<CXStream> trackFile = files ? files->OpenForReading(CXString("mapfile.trk"), 0) : nullptr;
        uint8_t id = 0;
        loaded = trackFile && cel.Load(*trackFile, 8) && objects.LoadFile(*files, CXString("mapfile.obs"), 8) &&
                 layers.AddLayer("Scenery", 1, id);
    }
    // The body runs before any member is destroyed, so the cell is emptied while the objects are
    // still alive. Left to member order, the objects would go first and the cell last.
    ~Parts() { cel.Clear(); }
};

class WorldMergeItemsTest : public ::testing::Test
{
protected:
    // A World loads its route in its constructor, so all these services have to be installed
    // before a test body makes one.
    void SetUp() override
    {
        ASSERT_TRUE(editortest::SampleInstalled());
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 9000, 0)));
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&items);
        // Has to be read before the next line replaces it; TearDown puts this pointer back.
        m_membersBefore = W2WorldMemberServices::Get();
        W2WorldMemberServices::Install(&members);
        W2TrackFiles::Install(&track);
        W2ObjectFiles::Install(&objectFiles);
    }
    // The worlds are locals of the test body, so they have already cleared their routes with the
    // services still installed. The services are members of this fixture, and the installed
    // pointers must not outlive it.
    void TearDown() override
    {
        W2ObjectFiles::Install(nullptr);
        W2TrackFiles::Install(nullptr);
        // The services in place before, not none: a later suite's set-up made once relies on them.
        W2WorldMemberServices::Install(m_membersBefore);
        WorldItemKindServices::Install(nullptr);
    }
    W2WorldMemberServices* m_membersBefore = nullptr;
    TrackItemServices trackItems;
    // Each service in this chain takes the address of the one declared above it, so the
    // declaration order has to follow the chain.
    MapKindItemServices kindItems{&trackItems};
    MapObjectItemServices items{&kindItems};
    TrackWorldMembers members{nullptr, nullptr};
    TrackWorldFiles track;
    MapObjectFiles objectFiles;
};

// Source and destination are both the sample route, which gives the expected result without a
// second fixture: twice the counts, and each arrived vertex comparable with the destination's own.
TEST_F(WorldMergeItemsTest, TheOtherRoutesTrackAndObjectsArriveShiftedAboveEveryIdAndTheMergedRouteReloadsTheSame)
{
    World d(editortest::kSampleRoute);
    ASSERT_TRUE(d.loaded);
    std::tuple<uint32_t, uint32_t, uint32_t> before, after;
    std::map<uint32_t, WorldCoordinate> vertices;
    uint32_t vertexOffset = 0;
    bool merged = false, endsFound = true, shifted = true;
    KUID saved;
    ResultsLog log;
    d.Run([&] {
        Parts m;
        // An ASSERT in here leaves only the lambda. The flag merged is then still false, and the
        // ASSERT_TRUE(merged) after the job stops the test.
        ASSERT_TRUE(m.loaded);
        before = d.Counts();
        // The destination's own positions, taken before the merge, stand in for the source's, as
        // both hold the same route. Normalising first makes cell and local offset comparable one
        // by one.
        d.Cel().Vertices().ForEach([&](WorldListItem* item) {
            WorldCoordinate at = static_cast<TrackVertex*>(item)->GetPosition();
            at.Normalise();
            vertices[item->GetId()] = at;
        });
        // The offset expected for arriving vertices is the larger id bound, rounded up to even: a
        // bound of 7 gives 8, so id 3 arrives as 11, while a bound of 6 stays 6. An even offset
        // keeps an id odd or even as it was. Both bounds must be read before the merge adds items.
        vertexOffset = std::max(d.Cel().Vertices().GetIdBound(), m.cel.Vertices().GetIdBound());
        vertexOffset += vertexOffset & 1u;
        WorldMergeItems dItems(&d.Cel(), d.objects.get()), mItems(&m.cel, &m.objects);
        MergeLayerPlan plan;
        plan.Fill(d.Layers(), m.layers);
        // Guards the front() call below, which is undefined on an empty list.
        ASSERT_FALSE(plan.GetRouteEntries().empty());
        const uint8_t into = plan.GetRouteEntries().front().id;
        for (const MergeLayerPlan::Entry& e : plan.GetRouteEntries())
        {
            // Ids 64 to 127 are the source's layers in the plan: its layer 1 appears as 65. Each
            // of them is merged into the first entry.
            if (e.id >= 64 && e.id < 128)
            {
                ASSERT_TRUE(plan.MergeLayer(e.id, into));
            }
        }
        RouteMerge merge(d.Layers(), m.layers, dItems, mItems);
        merged = merge.Run(plan, 2, -1);
        after = d.Counts();
        // The limit bounds the ids and is not a count, so ids without a stretch come back null and
        // are skipped.
        for (uint32_t id = 0; id < d.Cel().GetTrackStretchIdLimit(); ++id)
            if (const TrackStretch* s = d.Cel().GetTrackStretch(id))
                endsFound &= d.Cel().GetTrackVertex(uint32_t(s->GetStartVertexId())) &&
                             d.Cel().GetTrackVertex(uint32_t(s->GetEndVertexId()));
        for (const auto& [id, at] : vertices)
        {
            const TrackVertex* moved = d.Cel().GetTrackVertex(id + vertexOffset);
            // A missing vertex fails the check and is skipped, since its position could not be
            // read.
            if (!moved)
            {
                shifted = false;
                continue;
            }
            WorldCoordinate there = moved->GetPosition();
            there.Normalise();
            // A vertex in cell (0, 0) at x = 10 must now be in cell (2, -1), still at x = 10: the
            // shift moves whole cells and leaves the local offset alone.
            shifted &= there.cellX == at.cellX + 2 && there.cellY == at.cellY - 1 && std::abs(there.x - at.x) < 1e-3f &&
                       std::abs(there.y - at.y) < 1e-3f;
        }
        saved = WorldRouteSave(*d.world).SaveRouteAsNew("Merged Route", log);
    });
    ASSERT_TRUE(merged);
    // With nothing loaded, the doubling checks below would pass as 0 == 2 * 0.
    ASSERT_GT(std::get<0>(before), 1u) << "the sample route's track was loaded";
    ASSERT_GT(std::get<2>(before), 1u) << "and its objects";
    EXPECT_EQ(std::get<0>(after), 2 * std::get<0>(before));
    EXPECT_EQ(std::get<1>(after), 2 * std::get<1>(before));
    EXPECT_EQ(std::get<2>(after), 2 * std::get<2>(before));
    EXPECT_TRUE(endsFound) << "every stretch keeps both its ends";
    EXPECT_TRUE(shifted) << "each vertex of the other route arrived two cells east, one south, above every id";

    ASSERT_FALSE(saved.IsNull());
    World again(saved);
    ASSERT_TRUE(again.loaded);
    std::tuple<uint32_t, uint32_t, uint32_t> reloaded;
    again.Run([&] { reloaded = again.Counts(); });
    // Compares the three counts, not the items themselves.
    EXPECT_EQ(reloaded, after);
}

// The bare side has neither a track cell nor an objects list. Real lists must be refused by it,
// while the empty lists it writes must be accepted by a full world and change nothing.
TEST_F(WorldMergeItemsTest, AWorldWithoutTrackRefusesTrackAndCarriesNoneOfItsOwn)
{
    World m(editortest::kSampleRoute);
    ASSERT_TRUE(m.loaded);
    m.Run([&] {
        WorldMergeItems source(&m.Cel(), m.objects.get());
        WorldMergeItems bare(nullptr, nullptr);
        EXPECT_EQ(bare.GetListSize(MergeWorldItems::kStretches), 0u);
        EXPECT_EQ(bare.GetListSize(MergeWorldItems::kObjects), 0u);
        CXStreamDynamicBuffer track, objects;
        ASSERT_TRUE(source.WriteList(MergeWorldItems::kStretches, track));
        ASSERT_TRUE(source.WriteList(MergeWorldItems::kObjects, objects));
        // Writing leaves the position at the end, so each stream is rewound before it is read.
        track.Seek(0, 0);
        objects.Seek(0, 0);
        EXPECT_FALSE(bare.ReadList(MergeWorldItems::kStretches, track)) << "track with nowhere to go";
        EXPECT_FALSE(bare.ReadList(MergeWorldItems::kObjects, objects));
        // Both empty lists go into one stream, back to back, and are read in the same order. This
        // works only if the first read consumes exactly what the first write produced.
        CXStreamDynamicBuffer none;
        ASSERT_TRUE(bare.WriteList(MergeWorldItems::kStretches, none));
        ASSERT_TRUE(bare.WriteList(MergeWorldItems::kObjects, none));
        none.Seek(0, 0);
        const auto counts = m.Counts();
        EXPECT_TRUE(source.ReadList(MergeWorldItems::kStretches, none));
        EXPECT_TRUE(source.ReadList(MergeWorldItems::kObjects, none));
        EXPECT_EQ(m.Counts(), counts);
    });
}

} // namespace worldmergetests
