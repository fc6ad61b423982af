// A world's road traffic, as the program makes it.

#include "AppRoadTraffic.h"

#include "PostedJobSupport.h"
#include "graph/TrackStretch.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "persistence/RouteInfo.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

namespace {

inline constexpr KUID kRoad{400, 950, 0};

bool RoadSpecs(const KUID& kuid, RoadStretchInfo& out)
{
    if (kuid != kRoad)
        return false;
    out.carRate = 5.0f;
    out.speed = 12.0f;
    return true;
}

// A world with a track cell gets road traffic over it: the roads laid in the
// cell get spawn points at their open ends and cars of the route's road
// vehicles, the route's "holdcarz" sits in its details record, a deleted road
// loses its cars and the world's clearing empties the roads.
TEST(AppStartUpWiring, AWorldsRoadTrafficDrivesTheRoadsOfItsTrackCell)
{
    static TrackWorldMembers track(W2WorldMemberServices::Get(), nullptr);
    W2WorldMemberServices::Install(&track);
    InstallRoadTrafficServices();
    // The program's services make the part; these read the roads' specs of the test.
    static AppRoadTrafficMemberServices roads(W2WorldMemberServices::Get(), &RoadSpecs);
    W2WorldMemberServices::Install(&roads);

    W2WorldState world(nullptr, nullptr, nullptr, CXString("TrafficWorld"));
    bool ran = false;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        auto* member = dynamic_cast<AppRoadTrafficMember*>(world.GetMember(W2WorldMemberKind::RoadTraffic));
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        ASSERT_NE(member, nullptr);
        ASSERT_NE(cel, nullptr);

        RouteInfo* info = world.GetLoadSave()->GetRouteInfo(true);
        info->config.SetKUID(TagContainer::MakeTagName("car0"), KUID(400, 951, 0));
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
}

} // namespace
