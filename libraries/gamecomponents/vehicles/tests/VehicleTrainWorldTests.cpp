#include "VehiclesTestSupport.h"

#include "MapKindsTestSupport.h"
#include "context/GSContext.h"
#include "router/GSRouter.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOSceneryWithTrack.h"
#include "signals/MOSignal.h"

#include "products/ProductAssetSpec.h"
#include "products/ProductQueue.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainList.h"
#include "world/VehicleTrainWorld.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace vehicletest::trainworldtests {

class VehicleTrainWorldTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        trains.SetVehicleWorld(&world);
    }
    void TearDown() override
    {
        // The vehicles go while their trains and world stand.
        trains.DeleteVehicles();
    }

    WorldCel cel;
    uint32_t straight = 0;
    VehicleTrainWorld trains;
    VehicleWorld world{nullptr, &cel, nullptr, &trains};
    TrainList list{trains, nullptr};
};

TEST_F(VehicleTrainWorldTest, AConsistBecomesCoupledVehiclesOfOneTrainInTheWorld)
{
    EXPECT_TRUE(trains.HasVehicleSpec(kWagon));
    EXPECT_FALSE(trains.HasVehicleSpec(kTrack)) << "a track asset";
    EXPECT_FALSE(trains.HasVehicleSpec(KUID{400, 999, 0})) << "not installed";
    const std::vector<TrainConsistEntry> consist = {
        {kLoco, "200", true}, {kWagon, "1003", true}, {kWagon, "", false}, {KUID{400, 999, 0}, "", true}};
    TrainControls* train = list.CreateTrain(consist, Trackpos(&cel, straight, 500.0f, 1), 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 3u) << "the missing asset is left out";
    EXPECT_EQ(trains.CountVehicles(), 3u);
    std::vector<MOVehicle*> cars;
    for (TrainVehicle* v : train->GetVehicles()) {
        auto* car = dynamic_cast<MOVehicle*>(v);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(trains.FindVehicle(car->GetId()), v) << "found by its id";
        EXPECT_EQ(car->GetTrain(), train);
        cars.push_back(car);
    }
    EXPECT_EQ(cars[0]->GetRunningNumber(), "200");
    EXPECT_EQ(cars[1]->GetRunningNumber(), "1003");
    for (size_t i = 0; i + 1 < cars.size(); ++i) {
        const int32_t end = cars[i]->EndOf(cars[i + 1]);
        ASSERT_NE(end, 0) << i;
        EXPECT_TRUE(cars[i]->End(end).coupled) << i;
        EXPECT_NEAR(cars[i]->End(end).gap, 0.0, 0.01) << "placed against each other";
    }
    EXPECT_TRUE(cars[2]->IsReversedInTrain());
    EXPECT_EQ(trains.FindVehicle(kWorldNoId), nullptr);
}

TEST_F(VehicleTrainWorldTest, ATrainDestroyedWithoutItsVehiclesListDeletesThem)
{
    const std::vector<TrainConsistEntry> consist = {{kWagon, "", true}, {kWagon, "", true}};
    TrainControls* train = list.CreateTrain(consist, Trackpos(&cel, straight, 500.0f, 1), 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(trains.CountVehicles(), 2u);
    const size_t registered = world.Vehicles().Count();
    train->DestroyTrain(false);
    EXPECT_TRUE(train->GetVehicles().empty());
    EXPECT_EQ(trains.CountVehicles(), 0u);
    EXPECT_EQ(world.Vehicles().Count(), registered - 2);
}

TEST_F(VehicleTrainWorldTest, ATrainsRecordCarriesItsVehiclesRecords)
{
    const std::vector<TrainConsistEntry> consist = {{kLoco, "300", true}, {kWagon, "1004", false}};
    TrainControls* train = list.CreateTrain(consist, Trackpos(&cel, straight, 500.0f, 1), 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    CXStreamDynamicBuffer saved;
    train->Save(saved);
    saved.Seek(0, 0);
    TrainControls again(trains, 0);
    again.Load(saved);
    ASSERT_EQ(again.GetVehicles().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* was = dynamic_cast<MOVehicle*>(train->GetVehicles()[i]);
        auto* now = dynamic_cast<MOVehicle*>(again.GetVehicles()[i]);
        ASSERT_TRUE(was && now);
        EXPECT_NE(was, now);
        EXPECT_EQ(now->GetAssetKUID(), was->GetAssetKUID());
        EXPECT_EQ(now->GetRunningNumber(), was->GetRunningNumber());
        EXPECT_FLOAT_EQ(now->GetTrackpos().distance, was->GetTrackpos().distance);
        EXPECT_EQ(now->IsReversedInTrain(), was->IsReversedInTrain());
    }
    EXPECT_EQ(trains.CountVehicles(), 4u) << "the loaded vehicles joined the world";
    again.DestroyTrain(false);
    EXPECT_EQ(trains.CountVehicles(), 2u);
}

TEST_F(VehicleTrainWorldTest, AVehicleTakesTheIdItsRecordNamesOrIsDiscarded)
{
    TrainVehicle* a = trains.CreateVehicle(kWagon, 2);
    TrainVehicle* b = trains.CreateVehicle(kWagon, 2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(trains.CreateVehicle(kTrack, 2), nullptr);
    EXPECT_TRUE(trains.AddVehicleToWorldAtId(*a, 77));
    EXPECT_EQ(trains.FindVehicle(77), a);
    EXPECT_FALSE(trains.AddVehicleToWorldAtId(*b, 77)) << "taken";
    EXPECT_FALSE(trains.AddVehicleToWorldAtId(*a, 78)) << "already in the world";
    const size_t before = world.Vehicles().Count();
    trains.DiscardVehicle(b);
    EXPECT_EQ(world.Vehicles().Count(), before - 1);
    EXPECT_EQ(trains.CountVehicles(), 1u);
    VehicleTrainWorld none;
    EXPECT_EQ(none.CreateVehicle(kWagon, 2), nullptr) << "no vehicles' world";
}

// The trains of a vehicles' world read the kinds' objects through the kinds'
// answers: a level crossing is a crossing to them with its trigger distance
// as the radius, and a train's sighting holds it; a signal is none.
TEST_F(VehicleTrainWorldTest, ALevelCrossingIsHeldByTheTrainsThatComeWithinItsTriggerDistance)
{
    kindstest::SpecMaker specs;
    std::unique_ptr<MOCrossing> crossing(static_cast<MOCrossing*>(
        MapKindSpec::Of(specs.Make("kind \"mocrossing\"\ncrossing-trigger-distance 150\n"))->ConstructObject(&world)));
    std::unique_ptr<MOSignal> signal(static_cast<MOSignal*>(
        MapKindSpec::Of(specs.Make("kind \"mosignal\"\ntrackside 2\n"))->CreateObject(&world)));
    ASSERT_TRUE(crossing && signal);
    TrainTrackside& trackside = trains.GetTrackside();
    EXPECT_NE(trackside.GetKindFlags(*crossing) & TrainKind::kCrossing, 0u);
    EXPECT_FLOAT_EQ(trackside.GetCrossingRadius(*crossing), 150.0f);
    EXPECT_EQ(trackside.GetKindFlags(*signal) & TrainKind::kCrossing, 0u);
    EXPECT_NE(trackside.GetKindFlags(*signal) & TrainKind::kSignal, 0u) << "the kinds' own bits stay";
    EXPECT_FLOAT_EQ(trackside.GetCrossingRadius(*signal), 0.0f);

    EXPECT_FALSE(crossing->HasNearbyTrain());
    trackside.HoldCrossing(*crossing, 0.5);
    EXPECT_TRUE(crossing->HasNearbyTrain());
    trackside.HoldCrossing(*signal, 0.5); // not a crossing: nothing to hold
}

namespace {

// A world of the kinds whose scenery's meshes stand ready with the points
// the test gives.
class SceneryPointsWorld final : public kindstest::TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool AreMeshesReady(const MapKindBase&) const override { return true; }
    bool FindAttachmentPoint(const MapKindBase&, const std::string& name, float local[3]) const override
    {
        const auto it = points.find(name);
        if (it == points.end())
            return false;
        for (int i = 0; i < 3; ++i)
            local[i] = it->second[size_t(i)];
        return true;
    }
    std::map<std::string, std::array<float, 3>> points;
};

} // namespace

// Scenery with track is met by a train's search at its vertices: to the
// trains it is scenery with track, and met on its own named track its
// trigger hears of the train's vehicles near it ("SceneryTrigger" for each
// within 50 m); met at a vertex of other track, its trigger limited to its
// track hears of none.
TEST_F(VehicleTrainWorldTest, ATrainMeetingSceneryWithTrackReportsItsVehiclesToTheSceneryTriggers)
{
    SceneryPointsWorld kinds(&cel);
    // Its own track 10 m beside the straight, its trigger at the middle.
    kinds.points["a.v0"] = {450, 10, 0};
    kinds.points["a.v1"] = {500, 10, 0};
    kinds.points["a.v2"] = {550, 10, 0};
    kinds.points["a.t0"] = {500, 10, 0};
    kindstest::SpecMaker specs;
    SpecReference spec = specs.Make("kind \"fixedtrack\"\nholvar-build 3.5\nuse-named-track 1\n"
                                    "attached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v1\"\n2 \"a.v2\"\n}\n}\n}\n"
                                    "attached-trigger {\nplatform {\natt \"a.t0\"\ntrack \"main\"\nradius 5\n}\n}\n");
    std::unique_ptr<MOSceneryWithTrack> yard(
        static_cast<MOSceneryWithTrack*>(MapKindSpec::Of(spec)->ConstructObject(&kinds)));
    ASSERT_NE(yard, nullptr);
    GSRuntime::GSContext context;
    ASSERT_TRUE(context.router->AddNode(yard.get()));
    yard->OnCreated();
    ASSERT_EQ(yard->CountTriggerDetectors(), 1u);
    ASSERT_GE(yard->GetAttachedVertexId(1), 0);
    TrackVertex* middle = cel.GetTrackVertex(uint32_t(yard->GetAttachedVertexId(1)));

    TrainControls* train = list.CreateTrain({{kLoco, "200", true}, {kWagon, "", true}},
                                            Trackpos(&cel, straight, 500.0f, 1), 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    for (TrainVehicle* vehicle : train->GetVehicles())
        ASSERT_TRUE(context.router->AddNode(dynamic_cast<MOVehicle*>(vehicle)));
    TrainTrackside& trackside = trains.GetTrackside();
    EXPECT_NE(trackside.GetKindFlags(*yard) & TrainKind::kSceneryWithTrack, 0u);
    EXPECT_EQ(trackside.GetKindFlags(*dynamic_cast<MOVehicle*>(train->GetVehicles()[0])) & TrainKind::kSceneryWithTrack,
              0u);

    const auto enters = [&] {
        size_t n = 0;
        for (const std::string& p : kinds.router.posted)
            n += p.find(" SceneryTrigger Enter") != std::string::npos;
        return n;
    };
    // Met at a vertex of the straight: not on its track.
    trackside.OnSceneryApproach(*yard, *train, cel.GetTrackStretch(straight)->GetStartVertex());
    kinds.UpdateTriggers(0.4f);
    EXPECT_EQ(enters(), 0u) << "met on other track";
    trackside.OnSceneryApproach(*yard, *train, middle);
    kinds.UpdateTriggers(0.4f);
    EXPECT_EQ(enters(), 2u) << "both vehicles within 50 m";
    for (TrainVehicle* vehicle : train->GetVehicles())
        context.router->RemoveNode(dynamic_cast<MOVehicle*>(vehicle));
    context.router->RemoveNode(yard.get());
}

// A steam vehicle in a train feeds itself from the queue named as the load
// asked for: its own when it has one (empty: nothing), else the one of the
// vehicle at its back end (a tender); max(1, the amount's whole part) units,
// never more than there are. A vehicle that is not steam, an amount not
// above 0 and a name no queue has take none.
TEST_F(VehicleTrainWorldTest, ASteamVehicleTakesItsLoadFromItsOwnQueueElseFromTheVehicleBehind)
{
    const std::vector<TrainConsistEntry> consist = {
        {kWagon, "", true}, {kGoodsWagon, "", true}, {kGoodsWagon, "", true}};
    TrainControls* train = list.CreateTrain(consist, Trackpos(&cel, straight, 500.0f, 1), 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 3u);
    MOVehicle* cars[3];
    for (size_t i = 0; i < 3; ++i) {
        cars[i] = dynamic_cast<MOVehicle*>(train->GetVehicles()[i]);
        ASSERT_NE(cars[i], nullptr);
    }
    ASSERT_EQ(cars[0]->EndOf(cars[1]), 2) << "the next car stands at its back end";
    ASSERT_EQ(cars[1]->EndOf(cars[2]), 2);
    const SpecReference sand = FindProductSpec(kSand);
    ASSERT_TRUE(sand);
    ProductQueue& second = *cars[1]->GetQueue(size_t(cars[1]->FindQueue("sand")));
    ProductQueue& third = *cars[2]->GetQueue(size_t(cars[2]->FindQueue("sand")));
    ASSERT_EQ(second.AddProduct(sand, 3, nullptr, true), 3u);
    ASSERT_EQ(third.AddProduct(sand, 10, nullptr, true), 10u);

    EXPECT_EQ(cars[0]->TakeLoad("sand", 2.0f), 0.0f) << "not a steam vehicle";
    cars[0]->SetSteam(true);
    cars[1]->SetSteam(true);
    struct Case
    {
        int car;
        const char* product;
        float amount;
        float taken;
        int32_t secondLeft, thirdLeft;
    };
    const Case cases[] = {
        {0, "sand", 0.5f, 1.0f, 2, 10},  // from behind, at least one unit
        {0, "sand", 5.8f, 2.0f, 0, 10},  // no more than that queue holds
        {0, "sand", 3.0f, 0.0f, 0, 10},  // the queue behind is empty: the one beyond gives nothing
        {1, "sand", 4.0f, 0.0f, 0, 10},  // its own queue of the name is empty
        {1, "sand", 0.0f, 0.0f, 0, 10},  // nothing asked
        {2, "sand", 4.0f, 0.0f, 0, 10},  // not steam
        {0, "coal", 4.0f, 0.0f, 0, 10},  // no such queue here or behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.car) + " " + c.product + " " + std::to_string(c.amount));
        EXPECT_EQ(cars[c.car]->TakeLoad(c.product, c.amount), c.taken);
        EXPECT_EQ(second.GetCount(), c.secondLeft);
        EXPECT_EQ(third.GetCount(), c.thirdLeft);
    }
    EXPECT_EQ(cars[0]->TakeLoad("sand", -1.0f), 0.0f);
    EXPECT_EQ(cars[0]->TakeLoad("sand", std::nanf("")), 0.0f);
    cars[2]->SetSteam(true);
    EXPECT_EQ(cars[2]->TakeLoad("sand", 4.0f), 4.0f) << "its own";
    EXPECT_EQ(third.GetCount(), 6);
}

} // namespace vehicletest::trainworldtests
