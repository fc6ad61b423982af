// The trains of a route merge: the other route's trains arrive in the
// destination's train list with ids above every id it had, each vehicle on
// the new id of the stretch it stood on, in its order and facing; the
// arrived train's record is the one the other route wrote after the
// renumbering, byte for byte.

#include "merge/RouteMerge.h"
#include "merge/WorldMergeItems.h"

#include "HarnessVehicle.h"
#include "factories/WorldItemKinds.h"
#include "graph/LayerTable.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "services/TrainsClock.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"
#include "train/TrainItemServices.h"
#include "train/TrainList.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace worldmergetrainstests
{

constexpr KUID kLoco{700001, 500, 0};
constexpr KUID kWagon{700001, 501, 0};

// The records carry times against the trains' clock: one that stands still.
struct StillClock
{
    static double Now() { return 100.0; }
    StillClock() : before(TrainsClock::Install(&Now)) {}
    ~StillClock() { TrainsClock::Install(before); }
    TrainsClock::Source before;
};

// A harness world: a straight line of track in stretches of 500 m and a
// train list, whose vehicles the world makes.
struct TrainWorldParts
{
    explicit TrainWorldParts(int stretches)
    {
        world.cel = &cel;
        world.trainList = &list;
        world.vehicleKinds.push_back({kLoco, "loco", 80000.0, true, 10.0f, 10.0f, nullptr});
        world.vehicleKinds.push_back({kWagon, "wagon", 30000.0, false, 7.5f, 7.5f, nullptr});
        uint32_t previous = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f));
        for (int i = 1; i <= stretches; ++i)
        {
            const uint32_t next = cel.NewTrackVertex(WorldCoordinate(0, 0, float(i) * 500.0f, 0.0f, 0.0f));
            ids.push_back(cel.Connect(previous, next));
            previous = next;
        }
    }
    // The vehicles leave the track before it goes.
    ~TrainWorldParts()
    {
        list.RemoveAll();
        world.objects.clear();
        world.made.clear();
        cel.Clear();
    }
    TrainControls* MakeTrain(int stretch, float distance, std::vector<TrainConsistEntry> entries)
    {
        return list.CreateTrain(entries, Trackpos(&cel, ids[size_t(stretch)], distance, 1), 0, false);
    }
    std::vector<uint8_t> Record(TrainControls& train)
    {
        CXStreamDynamicBuffer bytes;
        list.SaveSingleItem(bytes, &train);
        return std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
    }

    WorldCel cel{nullptr};
    HarnessWorld world;
    TrainList list{world};
    std::vector<uint32_t> ids;
};

// The source's lists written after its ids moved up, read into the
// destination in the merge's order (the track first); false when a list
// would not go.
bool Transfer(WorldMergeItems& destination, WorldMergeItems& source, TrainItemServices& services)
{
    LayerTable dLayers, mLayers;
    RouteMerge merge(dLayers, mLayers, destination, source);
    source.OffsetAllIds(merge.ComputeIdOffsets());
    std::array<CXStreamDynamicBuffer, MergeWorldItems::kListCount> streams;
    for (int32_t l = 0; l < MergeWorldItems::kListCount; ++l)
        if (!source.WriteList(MergeWorldItems::List(l), streams[size_t(l)]))
            return false;
    WorldLinkItemFactories();
    WorldItemKindServices::Install(&services);
    bool read = true;
    for (int32_t l = 0; read && l < MergeWorldItems::kListCount; ++l)
    {
        streams[size_t(l)].Seek(0, 0);
        read = destination.ReadList(MergeWorldItems::List(l), streams[size_t(l)]);
    }
    WorldItemKindServices::Install(nullptr);
    return read;
}

TEST(WorldMergeTrains, TheOtherRoutesTrainsArriveAboveEveryIdOnTheirStretchesNewIds)
{
    StillClock clock;
    TrainWorldParts d(3), m(4);
    TrainControls* own = d.MakeTrain(0, 200.0f, {{kLoco, "11", true}});
    ASSERT_NE(own, nullptr);
    // The source's train: an engine and a turned wagon, on its third stretch.
    TrainControls* theirs = m.MakeTrain(2, 300.0f, {{kLoco, "21", true}, {kWagon, "22", false}});
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(theirs->GetVehicles().size(), 2u);
    const uint32_t theirStretch = m.ids[2];
    const uint32_t dTrainBound = d.list.GetIdBound(), mTrainBound = m.list.GetIdBound();
    const uint32_t dStretchBound = d.cel.Stretches().GetIdBound(), mStretchBound = m.cel.Stretches().GetIdBound();
    const uint32_t dTrainMax = own->GetId();
    const uint32_t theirId = theirs->GetId();

    WorldMergeItems dItems(&d.cel, nullptr, &d.list), mItems(&m.cel, nullptr, &m.list);
    EXPECT_EQ(mItems.GetListSize(MergeWorldItems::kTrains), mTrainBound);
    TrainItemServices services(d.world);
    ASSERT_TRUE(Transfer(dItems, mItems, services));

    // The source's train moved up by the larger list size, rounded to even,
    // and its vehicles onto the moved stretch.
    const uint32_t trainOffset = std::max(dTrainBound, mTrainBound) + (std::max(dTrainBound, mTrainBound) & 1u);
    const uint32_t stretchOffset =
        std::max(dStretchBound, mStretchBound) + (std::max(dStretchBound, mStretchBound) & 1u);
    const std::vector<TrainControls*> trains = d.list.GetTrains();
    ASSERT_EQ(trains.size(), 2u);
    EXPECT_EQ(trains[0], own);
    TrainControls& arrived = *trains[1];
    EXPECT_GT(arrived.GetId(), dTrainMax);
    EXPECT_EQ(arrived.GetId(), theirId + trainOffset);
    EXPECT_EQ(arrived.GetId() % 2u, 0u) << "still in the route's half";
    ASSERT_EQ(arrived.GetVehicles().size(), 2u);
    std::vector<std::string> numbers;
    std::vector<bool> reversed;
    for (TrainVehicle* v : arrived.GetVehicles())
    {
        numbers.push_back(static_cast<HarnessVehicle*>(v)->runningNumber);
        reversed.push_back(v->IsReversedInTrain());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"21", "22"}));
    EXPECT_EQ(reversed, (std::vector<bool>{false, true}));
    Trackpos front;
    ASSERT_TRUE(arrived.GetVehicles()[0]->GetTrackpos(front));
    EXPECT_EQ(uint32_t(front.stretchId), theirStretch + stretchOffset);
    EXPECT_NEAR(front.distance, 300.0f, 1e-3f);
    ASSERT_NE(d.cel.GetTrackStretch(uint32_t(front.stretchId)), nullptr) << "a stretch the destination now holds";
    EXPECT_EQ(d.Record(arrived), m.Record(*theirs)) << "the record the other route wrote";
}

// A destination without a train list refuses the source's trains (the merge
// does not pretend they came); a source without trains carries none and a
// destination without a list takes that.
TEST(WorldMergeTrains, TrainsGoOnlyWhereThereIsATrainList)
{
    struct Case
    {
        const char* what;
        bool sourceTrain;
        bool destinationList;
        bool read;
        size_t destinationTrains;
    };
    const Case cases[] = {
        {"a train into a list", true, true, true, 1},
        {"a train into no list", true, false, false, 0},
        {"no train into no list", false, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrainWorldParts d(2), m(2);
        if (c.sourceTrain)
        {
            ASSERT_NE(m.MakeTrain(1, 100.0f, {{kLoco, "31", true}}), nullptr);
        }
        WorldMergeItems dItems(&d.cel, nullptr, c.destinationList ? &d.list : nullptr), mItems(&m.cel, nullptr, &m.list);
        TrainItemServices services(d.world);
        EXPECT_EQ(Transfer(dItems, mItems, services), c.read);
        EXPECT_EQ(d.list.GetTrains().size(), c.destinationTrains);
    }
}

} // namespace worldmergetrainstests
