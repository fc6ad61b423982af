// Road cars as trackside objects of a world.

#include "MapKindsTestSupport.h"

#include "graph/TrackStretch.h"
#include "objects/MapKindSpec.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "traffic/Carz.h"
#include "traffic/TrackRoadNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace roadcartests {

inline constexpr KUID kRoad{400, 945, 0};
constexpr float kGrounded = 0.3f;

// Metres from cell (0, 0)'s corner.
float X(const WorldCoordinate& c)
{
    return float(c.cellX) * WorldCoordinate::kCellSize + c.x;
}
float Y(const WorldCoordinate& c)
{
    return float(c.cellY) * WorldCoordinate::kCellSize + c.y;
}

size_t Count(const WorldList& list)
{
    size_t n = 0;
    list.ForEach([&](WorldListItem*) { ++n; });
    return n;
}

bool Specs(const KUID& kuid, RoadStretchInfo& out)
{
    if (kuid != kRoad)
        return false;
    out.carRate = 5.0f;
    out.speed = 12.0f;
    out.grounded = kGrounded;
    return true;
}

// The world's object list as the traffic's cars join it.
class ListWorld : public RoadCarWorld
{
public:
    explicit ListWorld(MapKindWorld& kinds) : m_kinds(kinds) {}
    MapKindWorld* GetKindWorld() const override { return &m_kinds; }
    bool AddCar(CarObject& car) override
    {
        car.OnCreated();
        return list.Add(&car, 0) != kWorldNoId;
    }
    WorldList list{nullptr, 9, 9};

private:
    MapKindWorld& m_kinds;
};

// One road along x from (0, 0) to (400, 0) with both ends open.
class RoadCarObjectTest : public ::testing::Test
{
protected:
    WorldCel cel;
    uint32_t road = 0;
    kindstest::TestKindWorld kinds{&cel};
    kindstest::SpecMaker specs;
    ListWorld world{kinds};
    std::unique_ptr<TrackRoadNetwork> network;
    std::unique_ptr<RoadTrafficManager> traffic;
    SpecReference carSpec;

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(kindstest::At(0, 0)), b = cel.NewTrackVertex(kindstest::At(400, 0));
        road = cel.Connect(a, b);
        cel.GetTrackStretch(road)->SetTrackAsset(kRoad);
        network = std::make_unique<TrackRoadNetwork>(cel, &Specs);
        carSpec = specs.Make("kind \"scenery\"\ntrackside 0\n");
    }
    void TearDown() override
    {
        traffic.reset();
        world.list.RemoveAll();
    }
    void Make(bool onTheRight, bool inWorld = true)
    {
        traffic = std::make_unique<RoadTrafficManager>(*network, nullptr, nullptr, 3);
        if (inWorld)
            traffic->SetCarWorld(&world);
        traffic->ReadRouteSettings(onTheRight, {RoadCarSpec{"<kuid:400:946>", 2.5f, carSpec}});
    }
    std::vector<uint8_t> Saved(WorldList& list)
    {
        CXStreamDynamicBuffer out;
        list.SaveItems(out, 1, 1);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }
};

// A car is a trackside object of the world's list under the trackside
// class id, with no category (never saved), flag bits 0 and 34, pick class
// 3 and its height above the road; it stands on the road's stretch.
TEST_F(RoadCarObjectTest, ACarIsATracksideObjectOfTheWorldsListThatIsNeverSaved)
{
    Make(false);
    CarObject* car = traffic->SpawnCar(int32_t(road), 1, false);
    ASSERT_NE(car, nullptr);
    MOTrackside* trackside = car;
    EXPECT_EQ(trackside->GetClassId(), 0x74734F32u);
    EXPECT_EQ(trackside->GetCategoryMask(), 0u);
    EXPECT_EQ(trackside->GetWorldCategoryMask(), 0u);
    EXPECT_TRUE(car->HasFlagBit(0));
    EXPECT_TRUE(car->HasFlagBit(CarObject::kBitRoadCar));
    EXPECT_EQ(car->GetPickClass(), MapKindBase::kPickClassNotPicked);
    EXPECT_EQ(car->GetSpecReference().Get(), carSpec.Get());
    EXPECT_EQ(car->GetMapKindWorld(), &kinds);
    EXPECT_EQ(car->GetList(), &world.list);
    EXPECT_EQ(world.list.GetItem(uint32_t(car->objectId)), car);
    EXPECT_EQ(car->GetAttachedStretch(), cel.GetTrackStretch(road));
    EXPECT_FLOAT_EQ(car->GetHeightOffset(), kGrounded + 0.22f);
    EXPECT_NEAR(car->GetPosition().z, kGrounded + 0.22f, 1e-4f);

    // A placed object saves; the car beside it adds nothing.
    auto* mark = static_cast<MOTrackside*>(
        MapKindSpec::Of(specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n"))->ConstructObject(&kinds));
    mark->SetTrackpos(Trackpos(&cel, road, 50.0f, 1));
    ASSERT_NE(world.list.Add(mark, 0), kWorldNoId);
    const std::vector<uint8_t> withCar = Saved(world.list);
    traffic->RemoveAllCars();
    EXPECT_EQ(world.list.GetItem(mark->GetId()), mark);
    const std::vector<uint8_t> markOnly = Saved(world.list);
    EXPECT_EQ(withCar, markOnly);
    EXPECT_GT(markOnly.size(), 8u) << "the mark itself is saved";
}

// The track position faces against the travel; the car keeps to its side of
// the road (left of its travel when traffic drives on the left), and its
// mesh stands 1 m along the facing, turned to look along it.
TEST_F(RoadCarObjectTest, ACarStandsInItsLaneFacingAgainstItsTravel)
{
    struct Case
    {
        bool onTheRight;
        uint8_t direction; // 0: from the start toward the end (+x)
        uint8_t facingForward;
        float laneY;
        float meshDx;
        float heading;
    };
    const float half = 1.5707963f;
    const Case cases[] = {
        {false, 0, 0, 1.7f, -1.0f, half},   // toward +x, on the left: +y
        {false, 1, 1, -1.7f, 1.0f, -half},  // toward -x, on the left: -y
        {true, 0, 0, -1.7f, -1.0f, half},   // toward +x, on the right: -y
        {true, 1, 1, 1.7f, 1.0f, -half},    // toward -x, on the right: +y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "right " << c.onTheRight << " direction " << int(c.direction));
        Make(c.onTheRight);
        CarObject* car = traffic->SpawnCar(int32_t(road), c.direction, true);
        ASSERT_NE(car, nullptr);
        const Trackpos& at = car->GetTrackpos();
        EXPECT_EQ(at.stretchId, int32_t(road));
        EXPECT_EQ(at.forward, c.facingForward);
        EXPECT_EQ(car->pos.travel, c.direction == 0 ? 1 : -1);
        // Spawned at the road's end it travels from.
        EXPECT_NEAR(X(car->GetPosition()), c.direction == 0 ? 0.0f : 400.0f, 1e-3f);
        EXPECT_NEAR(Y(car->GetPosition()), c.laneY, 1e-3f);
        const WorldCoordinate mesh = car->GetMeshPosition();
        EXPECT_NEAR(X(mesh) - X(car->GetPosition()), c.meshDx, 1e-3f);
        EXPECT_NEAR(Y(mesh), c.laneY, 1e-3f);
        EXPECT_NEAR(mesh.z, kGrounded + 0.22f, 1e-3f);
        EXPECT_NEAR(car->GetMeshHeading(), c.heading, 1e-3f);

        // Driven, the car and its track position go the way it travels.
        const float x0 = X(car->GetPosition());
        for (int i = 0; i < 20; ++i)
            traffic->Update(0.1f, 0.1 * i, false);
        ASSERT_EQ(traffic->Cars().size(), 1u);
        const float moved = X(car->GetPosition()) - x0;
        EXPECT_NEAR(std::fabs(moved), car->speed * 2.0f, 3.0f);
        EXPECT_EQ(moved > 0.0f, c.direction == 0);
        EXPECT_NEAR(car->GetTrackpos().GetDistanceFromStart(), car->pos.along, 1e-3f);
        EXPECT_NEAR(Y(car->GetPosition()), c.laneY, 1e-3f);
        traffic.reset();
        EXPECT_EQ(Count(world.list), 0u) << "the manager's cars leave the list with it";
    }
}

// The manager and the list each delete cars: whichever does, the car leaves
// both and nothing stays attached to the road.
TEST_F(RoadCarObjectTest, DeletedCarsLeaveTheListTheTrafficAndTheRoad)
{
    Make(false);
    traffic->AddRoad(int32_t(road));
    ASSERT_EQ(traffic->Cars().size(), 2u);
    EXPECT_EQ(Count(world.list), 2u);
    CarObject* first = traffic->Cars().front();
    CarObject* second = traffic->Cars().back();
    EXPECT_NE(first->objectId, second->objectId);
    // The list's own deletion (a world reloading its objects) tells the traffic.
    world.list.Remove(first);
    delete first;
    ASSERT_EQ(traffic->Cars().size(), 1u);
    EXPECT_EQ(traffic->Cars().front(), second);
    world.list.RemoveAll();
    EXPECT_TRUE(traffic->Cars().empty());
    // Respawned, then the road leaves the traffic: its cars leave the list.
    traffic->Respawn();
    ASSERT_EQ(traffic->Cars().size(), 2u);
    EXPECT_EQ(Count(world.list), 2u);
    traffic->RemoveStretch(int32_t(road));
    EXPECT_TRUE(traffic->Cars().empty());
    EXPECT_EQ(Count(world.list), 0u);
    EXPECT_FALSE(cel.GetTrackStretch(road)->HasAttachedObjects());

    // Without a world the cars are bare objects, still on the road.
    Make(true, false);
    CarObject* bare = traffic->SpawnCar(int32_t(road), 0, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetList(), nullptr);
    EXPECT_TRUE(bare->HasFlagBit(CarObject::kBitRoadCar));
    EXPECT_FLOAT_EQ(bare->GetTrackOffset(), -1.7f);
    EXPECT_EQ(bare->GetAttachedStretch(), cel.GetTrackStretch(road));
}

} // namespace roadcartests
