// A world's road traffic, as the program makes it.

#include "AppMapObjects.h"
#include "AppRoadTraffic.h"

#include "MapKindsTestSupport.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "objects/MapKindSpec.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "graph/TrackStretch.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "persistence/RouteInfo.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

inline constexpr KUID kRoad{400, 950, 0};
inline constexpr KUID kCar{400, 951, 0};

// The road car's trackside spec while a test holds one.
SpecReference g_carSpec;

SpecReference CarSpecs(const KUID& kuid)
{
    return kuid == kCar ? g_carSpec : SpecReference();
}

bool RoadSpecs(const KUID& kuid, RoadStretchInfo& out)
{
    if (kuid != kRoad)
        return false;
    out.carRate = 5.0f;
    out.speed = 12.0f;
    return true;
}

// A test's own member services over those in place, which are put back as it
// ends: a later test, or this one in a later round, finds the services it
// found (a drive's set-up made once found its ground gone).
class TestTrafficServices
{
public:
    TestTrafficServices()
        : m_before(W2WorldMemberServices::Get()), m_track(m_before, nullptr), m_roads(&m_track, &RoadSpecs, &CarSpecs)
    {
        W2WorldMemberServices::Install(&m_roads);
    }
    ~TestTrafficServices() { W2WorldMemberServices::Install(m_before); }
    TestTrafficServices(const TestTrafficServices&) = delete;
    TestTrafficServices& operator=(const TestTrafficServices&) = delete;

private:
    W2WorldMemberServices* m_before;
    TrackWorldMembers m_track;
    AppRoadTrafficMemberServices m_roads;
};

// A world with a track cell gets road traffic over it: the roads laid in the
// cell get spawn points at their open ends and cars of the route's road
// vehicles, the route's "holdcarz" sits in its details record, a deleted road
// loses its cars and the world's clearing empties the roads.
TEST(AppStartUpWiring, AWorldsRoadTrafficDrivesTheRoadsOfItsTrackCell)
{
    InstallRoadTrafficServices();
    // The program's services make the part; these read the roads' specs of the test.
    const TestTrafficServices services;
    kindstest::SpecMaker specs;
    g_carSpec = specs.Make("kind \"scenery\"\ntrackside 0\n");

    W2WorldState world(nullptr, nullptr, nullptr, CXString("TrafficWorld"));
    bool ran = false;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        auto* member = dynamic_cast<AppRoadTrafficMember*>(world.GetMember(W2WorldMemberKind::RoadTraffic));
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        ASSERT_NE(member, nullptr);
        ASSERT_NE(cel, nullptr);

        RouteInfo* info = world.GetLoadSave()->GetRouteInfo(true);
        info->config.SetKUID(TagContainer::MakeTagName("car0"), kCar);
        AppRouteTrafficHold hold(world);
        hold.SetHoldCars(true);
        EXPECT_TRUE(hold.GetHoldCars());
        EXPECT_FLOAT_EQ(info->config.GetFloat(TagContainer::MakeTagName("holdcarz"), 0.0f), 1.0f);
        hold.SetHoldCars(false);
        EXPECT_FALSE(hold.GetHoldCars());
        EXPECT_FALSE(info->config.HasTag(TagContainer::MakeTagName("holdcarz")));

        const uint32_t a = cel->NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f));
        const uint32_t b = cel->NewTrackVertex(WorldCoordinate(0, 0, 400.0f, 0.0f, 0.0f));
        const uint32_t road = cel->Connect(a, b);
        cel->GetTrackStretch(road)->SetTrackAsset(kRoad);
        member->Call(W2MemberCall::Update, 0.1f, 0);
        RoadTrafficManager* traffic = AppRoadTrafficMember::Find(world);
        ASSERT_NE(traffic, nullptr);
        EXPECT_EQ(traffic, member->GetTraffic());
        EXPECT_TRUE(traffic->IsEnabled());
        EXPECT_EQ(traffic->SpawnPointCount(), 2u);
        EXPECT_FALSE(traffic->Cars().empty());
        for (int frame = 0; frame < 600; ++frame) {
            member->Call(W2MemberCall::Update, 0.1f, 0);
            ASSERT_LE(traffic->Cars().size(), 51u);
            for (const CarObject* car : traffic->Cars())
                EXPECT_EQ(car->pos.stretch, int32_t(road));
        }
        EXPECT_FALSE(traffic->Cars().empty());

        cel->DeleteTrackStretch(road);
        member->Call(W2MemberCall::Update, 0.1f, 0);
        EXPECT_TRUE(traffic->Cars().empty());
        EXPECT_EQ(traffic->SpawnPointCount(), 0u);

        const uint32_t again = cel->Connect(a, b);
        cel->GetTrackStretch(again)->SetTrackAsset(kRoad);
        member->Call(W2MemberCall::Update, 0.1f, 0);
        EXPECT_FALSE(traffic->Cars().empty());
        member->Call(W2MemberCall::Clear, 0.0f, 0);
        EXPECT_TRUE(traffic->Cars().empty());
        ran = true;
    }));
    EXPECT_TRUE(ran);
    g_carSpec = SpecReference();
}

// The cars of a world's traffic are trackside objects of its object list,
// made of the road vehicle's spec: a road vehicle without a trackside spec
// makes none, a car that leaves the road leaves the list, the list saved
// while cars run holds only the placed objects, and objects read into the
// list never land on a car.
TEST(AppStartUpWiring, AWorldsRoadCarsStandInItsObjectListAndAreNeverSaved)
{
    InstallMapObjectServices();
    const TestTrafficServices services;
    kindstest::SpecMaker specs;
    g_carSpec = specs.Make("kind \"scenery\"\ntrackside 0\n");
    const SpecReference markSpec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");

    W2WorldState world(nullptr, nullptr, nullptr, CXString("TrafficObjectsWorld"));
    bool ran = false;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        auto* member = dynamic_cast<AppRoadTrafficMember*>(world.GetMember(W2WorldMemberKind::RoadTraffic));
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(member, nullptr);
        ASSERT_NE(cel, nullptr);
        ASSERT_NE(objects, nullptr);
        auto carsInList = [&] {
            std::vector<CarObject*> cars;
            objects->GetList().ForEach([&](WorldListItem* item) {
                if (auto* car = dynamic_cast<CarObject*>(item))
                    cars.push_back(car);
            });
            return cars;
        };
        auto saved = [&] {
            CXStreamDynamicBuffer out;
            objects->Save(out, 0);
            return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
        };

        const uint32_t a = cel->NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f));
        const uint32_t b = cel->NewTrackVertex(WorldCoordinate(0, 0, 400.0f, 0.0f, 0.0f));
        const uint32_t road = cel->Connect(a, b);
        cel->GetTrackStretch(road)->SetTrackAsset(kRoad);
        auto* mark = static_cast<MOTrackside*>(MapKindSpec::Of(markSpec)->ConstructObject(MapKindWorld::Find(&world)));
        // The mark stands on a railway beside the road.
        const uint32_t rail = cel->Connect(cel->NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 50.0f, 0.0f)),
                                           cel->NewTrackVertex(WorldCoordinate(0, 0, 400.0f, 50.0f, 0.0f)));
        mark->SetTrackpos(Trackpos(cel, rail, 200.0f, 1));
        ASSERT_NE(objects->AddObject(mark), kWorldNoId);
        const std::vector<uint8_t> markOnly = saved();

        // A road vehicle with no trackside spec makes no car.
        RouteInfo* info = world.GetLoadSave()->GetRouteInfo(true);
        info->config.SetKUID(TagContainer::MakeTagName("car0"), KUID(400, 952, 0));
        member->Call(W2MemberCall::Update, 0.1f, 0);
        RoadTrafficManager* traffic = member->GetTraffic();
        ASSERT_NE(traffic, nullptr);
        EXPECT_EQ(traffic->SpawnPointCount(), 2u);
        EXPECT_TRUE(traffic->Cars().empty());

        info->config.SetKUID(TagContainer::MakeTagName("car0"), kCar);
        for (int frame = 0; frame < 300; ++frame) {
            member->Call(W2MemberCall::Update, 0.1f, 0);
            const std::vector<CarObject*> listed = carsInList();
            ASSERT_EQ(listed.size(), traffic->Cars().size()) << frame;
            for (CarObject* car : listed) {
                ASSERT_EQ(car->GetSpecReference().Get(), g_carSpec.Get());
                ASSERT_EQ(car->GetAttachedStretch(), cel->GetTrackStretch(road));
                ASSERT_EQ(objects->GetList().GetItem(uint32_t(car->objectId)), car);
            }
        }
        ASSERT_FALSE(traffic->Cars().empty());
        EXPECT_EQ(saved(), markOnly) << "the cars running are not saved";
        // Cars that come and go (the road's ends) took ids of the list and gave them back.
        EXPECT_EQ(objects->GetList().GetItem(mark->GetId()), mark);

        // Objects read into the list (a session's, here none): the cars go
        // first, so no record read can land on one; the route's mark stays.
        Objects file(nullptr);
        CXStreamDynamicBuffer record;
        file.Save(record, 0);
        record.Seek(0, 0);
        objects->Load(record, 16);
        EXPECT_TRUE(traffic->Cars().empty()) << "the cars went before the load";
        EXPECT_TRUE(carsInList().empty());
        EXPECT_EQ(objects->GetList().GetItem(mark->GetId()), mark);
        for (int frame = 0; frame < 300 && traffic->Cars().empty(); ++frame)
            member->Call(W2MemberCall::Update, 0.1f, 0);
        EXPECT_FALSE(traffic->Cars().empty()) << "the road's ends spawn cars again";
        EXPECT_EQ(carsInList().size(), traffic->Cars().size());

        cel->DeleteTrackStretch(road);
        member->Call(W2MemberCall::Update, 0.1f, 0);
        EXPECT_TRUE(traffic->Cars().empty());
        EXPECT_TRUE(carsInList().empty());
        ran = true;
    }));
    EXPECT_TRUE(ran);
    g_carSpec = SpecReference();
}

// Objects read into a world's list take its cars with them, and the traffic
// starts afresh at once: its next step puts a car in the middle part of the
// road for each of its open ends (at most one where the two would stand
// closer than 25 m), rather than leaving the road empty until a spawn
// point's timer runs out; a step without a read makes no such cars.
TEST(AppStartUpWiring, AWorldsRoadTrafficStartsAfreshAfterItsObjectListIsRead)
{
    InstallMapObjectServices();
    const TestTrafficServices services;
    kindstest::SpecMaker specs;
    g_carSpec = specs.Make("kind \"scenery\"\ntrackside 0\n");

    W2WorldState world(nullptr, nullptr, nullptr, CXString("TrafficRespawnWorld"));
    bool ran = false;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        auto* member = dynamic_cast<AppRoadTrafficMember*>(world.GetMember(W2WorldMemberKind::RoadTraffic));
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(member, nullptr);
        ASSERT_NE(cel, nullptr);
        ASSERT_NE(objects, nullptr);
        constexpr float kLength = 400.0f;
        const uint32_t road = cel->Connect(cel->NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f)),
                                           cel->NewTrackVertex(WorldCoordinate(0, 0, kLength, 0.0f, 0.0f)));
        cel->GetTrackStretch(road)->SetTrackAsset(kRoad);
        world.GetLoadSave()->GetRouteInfo(true)->config.SetKUID(TagContainer::MakeTagName("car0"), kCar);
        member->Call(W2MemberCall::Update, 0.1f, 0);
        RoadTrafficManager* traffic = member->GetTraffic();
        ASSERT_NE(traffic, nullptr);
        ASSERT_EQ(traffic->SpawnPointCount(), 2u);
        // A car near each end after the spawn points have fired a while.
        bool nearAnEnd = false;
        for (int frame = 0; frame < 600 && !nearAnEnd; ++frame) {
            member->Call(W2MemberCall::Update, 0.1f, 0);
            for (const CarObject* car : traffic->Cars())
                nearAnEnd = nearAnEnd || car->pos.along < 60.0f || car->pos.along > kLength - 60.0f;
        }
        ASSERT_TRUE(nearAnEnd);

        // A step without a read leaves the cars where they drive.
        member->Call(W2MemberCall::Update, 0.1f, 0);
        bool stillNearAnEnd = false;
        for (const CarObject* car : traffic->Cars())
            stillNearAnEnd = stillNearAnEnd || car->pos.along < 62.0f || car->pos.along > kLength - 62.0f;
        EXPECT_TRUE(stillNearAnEnd) << "no respawn without a read";

        Objects file(nullptr);
        CXStreamDynamicBuffer record;
        file.Save(record, 0);
        record.Seek(0, 0);
        objects->Load(record, 16);
        EXPECT_TRUE(traffic->Cars().empty()) << "the cars went with the read";
        member->Call(W2MemberCall::Update, 0.1f, 0);
        const std::list<CarObject*>& cars = traffic->Cars();
        EXPECT_GE(cars.size(), 1u) << "cars at once";
        EXPECT_LE(cars.size(), traffic->SpawnPointCount());
        for (const CarObject* car : cars) {
            // Spawned in [0.3, 0.7] of the road, then one step on at road speed.
            EXPECT_GE(car->pos.along, 0.3f * kLength - 2.0f);
            EXPECT_LE(car->pos.along, 0.7f * kLength + 2.0f);
            EXPECT_EQ(objects->GetList().GetItem(uint32_t(car->objectId)), car) << "in the list";
        }
        if (cars.size() == 2) {
            EXPECT_NE(cars.front()->pos.travel, cars.back()->pos.travel) << "one from each end";
        }
        ran = true;
    }));
    EXPECT_TRUE(ran);
    g_carSpec = SpecReference();
}

} // namespace
