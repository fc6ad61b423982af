/*
 * Exercises TrainControls, TrainFocusPoint and CameraTarget with harness vehicles and a harness
 * world in place of the running game. Vehicles are first coupled by end number and then put on a
 * train with SetTrain, which settles their order and facing; the tests read the result back
 * through lengths, focus points, flags, tail lights and velocity. World settings such as
 * multiplayer, server, hidden and locked are plain fields that a test switches between calls. Many
 * tests take their vehicles off again with SetTrain(nullptr) before the fixture goes out of scope.
 * The last tests need no train and check how camera targets share a view and let go of cameras and
 * parents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "HarnessConsist.h"
#include "TrainsTestSupport.h"
#include "camera/CameraTarget.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "physics/TrainCarPhysicsCore.h"
#include "services/TrainsText.h"

namespace {

// Serves as the text source for the display name test. One key yields a template whose
// $(CONSIST_ID) the train fills in; any other key comes back unchanged, so a lookup of the wrong
// key would show up in the result.
std::string ConsistText(const char* key)
{
    return std::string(key) == "$mmap_fmt_consist" ? "Train no. $(CONSIST_ID)" : key;
}

// Three vehicles coupled front to back: a (20 m, engine), b (15 m), c (10 m).
struct ThreeCars
{
    // Coupling alone puts nothing on the train. The tests call SetTrain themselves, so they can
    // pick the order of joining and leave vehicles out.
    ThreeCars()
    {
        HarnessVehicle::Couple(a, 2, b, 1);
        HarnessVehicle::Couple(b, 2, c, 1);
    }
    // The declaration order matters: the train is built on the world, so the world has to be
    // constructed before it and destroyed after it.
    HarnessWorld world;
    TrainControls train{world, 0};
    // The last two numbers add up to the vehicle's length: 10 + 10 gives a its 20 m, 7.5 + 7.5
    // gives b 15 m. The distances expected in later tests rest on these sums.
    HarnessVehicle a{"a", 1000, true, 10, 10};
    HarnessVehicle b{"b", 1000, false, 7.5f, 7.5f};
    HarnessVehicle c{"c", 1000, false, 5, 5};
};

TEST(TrainControls, VehiclesJoinAtTheEndTheyAreCoupledToAndFaceTheirNeighbour)
{
    ThreeCars t;
    // The middle vehicle joins first, so the final order a, b, c can come only from the couplings
    // and not from the order of the calls.
    t.b.SetTrain(&t.train);
    t.c.SetTrain(&t.train); // c is b's rear neighbour: appended
    t.a.SetTrain(&t.train); // a is coupled to the front vehicle: put in front
    ASSERT_EQ(t.train.GetVehicles().size(), 3u);
    EXPECT_EQ(t.train.GetVehicles()[0], &t.a);
    EXPECT_EQ(t.train.GetVehicles()[2], &t.c);
    EXPECT_EQ(t.train.GetLocomotiveCount(), 1);
    EXPECT_EQ(t.train.GetFrontLocomotive(), &t.a);
    EXPECT_EQ(t.train.GetSettleTimer(), 2.0f);
    for (TrainVehicle* v : t.train.GetVehicles())
        EXPECT_FALSE(v->IsReversedInTrain());

    // A fourth car coupled front to front with c faces the other way.
    HarnessVehicle d{"d", 1000, false, 5, 5};
    HarnessVehicle::Couple(t.c, 2, d, 2);
    d.SetTrain(&t.train);
    EXPECT_EQ(t.train.GetVehicles().back(), &d);
    EXPECT_TRUE(d.IsReversedInTrain());
    EXPECT_EQ(d.GetControls(), nullptr);

    // With one vehicle the rear neighbour of a reversed vehicle goes in front.
    HarnessWorld world;
    // x is marked as reversed, so its end 2 points to the front of the train. y hangs on that end
    // and must therefore go before x. y's own end 1 faces back towards x, which makes y reversed
    // too.
    TrainControls lone(world, 0);
    HarnessVehicle x{"x", 1000, false, 5, 5}, y{"y", 1000, false, 5, 5};
    HarnessVehicle::Couple(x, 2, y, 1);
    x.SetTrain(&lone);
    x.SetReversedInTrain(true);
    y.SetTrain(&lone);
    EXPECT_EQ(lone.GetVehicles().front(), &y);
    EXPECT_TRUE(y.IsReversedInTrain());

    // Taking the engine off the front must update the locomotive count as well as the order,
    // leaving b in front.
    t.a.SetTrain(nullptr);
    EXPECT_EQ(t.train.GetLocomotiveCount(), 0);
    EXPECT_EQ(t.train.GetVehicles().front(), &t.b);
    EXPECT_EQ(t.a.GetTrain(), nullptr);
    d.SetTrain(nullptr);
}

TEST(TrainControls, RemovingTheLastVehicleLeavesEveryTrackLine)
{
    ThreeCars t;
    WorldCel cel;
    const uint32_t v0 = cel.NewTrackVertex(WorldCoordinate(0, 0, 0, 0, 0)),
                   v1 = cel.NewTrackVertex(WorldCoordinate(0, 0, 100, 0, 0)),
                   v2 = cel.NewTrackVertex(WorldCoordinate(0, 0, 100, 100, 0)),
                   v3 = cel.NewTrackVertex(WorldCoordinate(0, 0, 100, -100, 0));
    // s0 leads into the junction and s1 leads out of it, so the two stretches belong to different
    // lines. Noting both therefore gives a count of 2 after UpdateTrackLines.
    const uint32_t s0 = cel.Connect(v0, v1), s1 = cel.Connect(v1, v2);
    cel.Connect(v1, v3); // a junction at v1: two lines
    t.a.SetTrain(&t.train);
    t.train.NoteTrackLine(4.0f, cel.GetTrackStretch(s0));
    t.train.NoteTrackLine(90.0f, cel.GetTrackStretch(s1));
    t.train.UpdateTrackLines();
    EXPECT_EQ(t.train.CountTrackLines(), 2u);
    t.a.SetTrain(nullptr);
    EXPECT_EQ(t.train.CountTrackLines(), 0u);
    // With no vehicles left the flags come to 5, the same value the flag table further down
    // expects for a train with a hidden layer or stretch.
    t.train.UpdateStateFlags();
    EXPECT_EQ(t.train.GetStateFlags(), 5);
}

TEST(TrainControls, ClientsCannotChangeAConsist)
{
    ThreeCars t;
    // Multiplayer without the server role makes SetTrain leave the consist as it is. The same call
    // takes effect once server is set, so the refusal depends on the role and not on the vehicle.
    t.world.multiplayer = true;
    t.a.SetTrain(&t.train);
    EXPECT_TRUE(t.train.GetVehicles().empty());
    t.world.server = true;
    t.a.SetTrain(&t.train);
    EXPECT_EQ(t.train.GetVehicles().size(), 1u);
    t.a.SetTrain(nullptr);
}

// Logs list callbacks in order. The id is read inside the callback, so a matching "enter" entry
// also shows that the train had its id before the world was told.
struct ListWorld : HarnessWorld
{
    void OnTrainEntersList(TrainControls& train) override
    {
        events.push_back("enter " + std::to_string(train.GetId()));
    }
    void OnTrainLeavesList(TrainControls& train) override
    {
        events.push_back("leave " + std::to_string(train.GetId()));
    }
    std::vector<std::string> events;
};

TEST(TrainControls, TrainsAreWorldListItemsOfTheirOwnClass)
{
    ListWorld world;
    // The list is declared outside the inner block so that it outlives the train and can be asked
    // afterwards whether the train's destructor took it out.
    WorldList trains(nullptr, 4, 0);
    {
        TrainControls train(world, 0);
        EXPECT_EQ(train.GetClassId(), 0x74724374u);
        EXPECT_TRUE(train.GetAssetKUID().IsNull());
        const uint32_t id = trains.Add(&train, 0);
        EXPECT_EQ(train.GetId(), id);
        EXPECT_EQ(trains.GetItem(id), static_cast<WorldListItem*>(&train));
        ASSERT_EQ(world.events.size(), 1u);
        EXPECT_EQ(world.events[0], "enter " + std::to_string(id));
    } // a destroyed train leaves its list
    ASSERT_EQ(world.events.size(), 2u);
    // Compares the start of the text alone, so the test does not fix which id the train reports
    // while it is leaving.
    EXPECT_EQ(world.events[1].rfind("leave ", 0), 0u);
    EXPECT_EQ(trains.CountItems(), 0u);
}

TEST(TrainControls, CategoryMaskFollowsTheLayer)
{
    HarnessWorld world;
    // Bit 1 is set in every row. Layers up to 63 add 8, giving 9, and layers 128 to 191 add 16,
    // giving 17. The rows sit on both sides of the steps at 63/64 and 191/192, where an off-by-one
    // in a range check would show.
    struct Case
    {
        uint8_t layer;
        uint32_t mask;
    } cases[] = {{5, 9}, {0, 9}, {63, 9}, {64, 1}, {100, 1}, {128, 17}, {130, 17}, {191, 17}, {192, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TrainControls(world, c.layer).GetCategoryMask(), c.mask) << int(c.layer);
}

// Counts its activations, so a test can tell a driver who was told once from one told twice or not
// at all.
struct NamedDriver : TrainDriver
{
    std::string GetName() const override { return "Anna"; }
    std::string GetOwnerName() const override { return "player2"; }
    void OnBecameActiveDriver(TrainControls&) override { ++activations; }
    int activations = 0;
};

TEST(TrainControls, TheDisplayNameIsTheDriversOrTheConsistNumber)
{
    // Install returns the source it replaces. That one is put back at the end because the
    // installed source is shared with the other tests in the process.
    const TrainsText::Source old = TrainsText::Install(&ConsistText);
    HarnessWorld world;
    WorldList trains(nullptr, 4, 0);
    TrainControls train(world, 0);
    // A chosen id makes the expected name predictable: 12 goes into the template and gives "Train
    // no. 12".
    ASSERT_TRUE(trains.AddWithId(&train, 12));
    EXPECT_EQ(train.GetId(), 12u);
    EXPECT_EQ(train.GetDisplayName(), "Train no. 12");
    NamedDriver anna, bert;
    train.AddDriver(&anna, true);
    train.AddDriver(&bert, false);
    EXPECT_EQ(train.GetDisplayName(), "Anna");
    world.multiplayer = true;
    EXPECT_EQ(train.GetDisplayName(), "Anna (player2)");
    // One driver is active and one is not: false counts 1 of them, true counts both.
    EXPECT_EQ(train.GetDriverCount(false), 1);
    EXPECT_EQ(train.GetDriverCount(true), 2);
    NamedDriver carl;
    // carl boards as active while anna still is. His count is read after she leaves, so boarding
    // and handover together must tell him exactly once.
    train.AddDriver(&carl, true);
    train.RemoveDriver(&anna);
    EXPECT_EQ(carl.activations, 1);
    trains.Remove(&train);
    EXPECT_EQ(train.GetId(), kWorldNoId);
    TrainsText::Install(old);
}

// With the tail light state automatic, a train shows a tail light on its
// last vehicle exactly while it has an active driver: boarding and leaving
// drivers switch it. Off (1) or on (2), drivers change nothing.
TEST(TrainControls, ADriverBoardingOrLeavingSwitchesTheLastVehiclesTailLight)
{
    const struct
    {
        int32_t state;
        bool withDriver, withoutDriver;
    } cases[] = {{0, true, false}, {1, false, false}, {2, true, true}};
    for (const auto& c : cases) {
        ThreeCars t;
        for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
            v->SetTrain(&t.train);
        ASSERT_EQ(t.train.GetVehicles().back(), &t.c);
        t.train.SetTailLightState(c.state);
        // This is the one explicit update in the loop. The later expectations hold only if
        // AddDriver and RemoveDriver refresh the tail light themselves.
        t.train.UpdateTailLights();
        EXPECT_EQ(t.c.tailLight, c.withoutDriver) << c.state;
        NamedDriver anna, bert;
        t.train.AddDriver(&bert, false);
        EXPECT_EQ(t.c.tailLight, c.withoutDriver) << c.state << ": another driver is no active one";
        t.train.AddDriver(&anna, true);
        EXPECT_EQ(t.c.tailLight, c.withDriver) << c.state;
        EXPECT_FALSE(t.a.tailLight || t.b.tailLight) << c.state << ": only the last vehicle";
        // bert is not the active driver, so his leaving must not change the light while anna is
        // still aboard.
        t.train.RemoveDriver(&bert);
        EXPECT_EQ(t.c.tailLight, c.withDriver) << c.state;
        t.train.RemoveDriver(&anna);
        EXPECT_EQ(t.c.tailLight, c.withoutDriver) << c.state;
    }
}

TEST(TrainControls, StateFlagsFollowHiddenAndLockedLayers)
{
    // The flags are a sum: 1 in every row, 2 for a locked layer and 4 for something hidden. The
    // last row hides and locks at once and gives 1 + 2 + 4 = 7. A hidden layer and a hidden
    // stretch lead to the same bit.
    struct Case
    {
        bool hideFrontLayer, hideStretch, lockFrontLayer;
        uint8_t flags;
    } cases[] = {{false, false, false, 1},
                 {true, false, false, 5},
                 {false, true, false, 5},
                 {false, false, true, 3},
                 {true, false, true, 7}};
    for (const Case& c : cases) {
        ThreeCars t;
        // Layer 3 belongs to the front vehicle alone, while the hidden stretch is set on b. The
        // hidden bit must thus be found on either vehicle, not just on the first.
        t.a.SetLayers(0, 3);
        t.b.SetLayers(0, 0);
        t.a.SetTrain(&t.train);
        t.b.SetTrain(&t.train);
        t.world.hidden[3] = c.hideFrontLayer;
        t.world.locked[3] = c.lockFrontLayer;
        t.b.SetOnHiddenStretch(c.hideStretch);
        // Taken after the vehicles have joined, so the check below counts just the refresh caused
        // by UpdateStateFlags.
        const int refreshes = t.a.GetDisplayRefreshes();
        t.train.UpdateStateFlags();
        EXPECT_EQ(t.train.GetStateFlags(), c.flags);
        EXPECT_EQ(t.a.GetDisplayRefreshes(), refreshes + 1); // the value changed from 0
        t.a.SetTrain(nullptr);
        t.b.SetTrain(nullptr);
    }
}

TEST(TrainControls, ScriptQueriesCallTheirSignaturesAndDefaultToFalse)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    EXPECT_FALSE(train.IsTrainBusy());
    EXPECT_FALSE(train.HasTrainTimetable());
    world.scriptAnswers["$bool@Train::IsBusy()"] = true;
    world.scriptAnswers["$bool@Train::HasTimetable()"] = true;
    EXPECT_TRUE(train.IsTrainBusy());
    EXPECT_TRUE(train.HasTrainTimetable());
    // The two queries made before an answer existed are logged too: a missing answer turns into
    // false after the call and does not prevent it. Index 1 is the second query of that first
    // pair.
    ASSERT_EQ(world.scriptCalls.size(), 4u);
    EXPECT_EQ(world.scriptCalls[1], "$bool@Train::HasTimetable()");
}

TEST(TrainControls, VelocityAndLengthsOverTheConsist)
{
    ThreeCars t;
    for (HarnessVehicle* v : {&t.a, &t.b, &t.c}) {
        v->SetCouplerGap(1.0f);
        v->SetTrain(&t.train);
    }
    // Three vehicles have two couplings between them, so the gap counts twice: 20 + 15 + 10 + 2 =
    // 47 m.
    EXPECT_FLOAT_EQ(t.train.GetTrainLength(), 45.0f + 2.0f);
    // Both flags false: the 35 m of a and b ahead of c plus half of the 1 m gap. Both true: the
    // whole gap plus half of c's 10 m, 41 m in all. The call for b takes the 20 m of a, a whole
    // gap and all 15 m of b, which makes 36 m.
    EXPECT_FLOAT_EQ(t.train.GetDistanceToVehicle(&t.c, false, false), 20.0f + 15.0f + 0.5f);
    EXPECT_FLOAT_EQ(t.train.GetDistanceToVehicle(&t.c, true, true), 35.0f + 1.0f + 5.0f);
    EXPECT_FLOAT_EQ(t.train.GetDistanceToVehicle(&t.b, true, false, TrainControls::GapTerm::CouplingToPrevious),
                    20.0f + 1.0f + 15.0f);
    EXPECT_EQ(t.train.CountNonEngineVehicles(false), 2);
    EXPECT_EQ(t.train.CountNonEngineVehicles(true), 0);
    // The vehicles have no controls, so no core: no momentum, but mass.
    EXPECT_EQ(t.train.GetTrainVelocity(), 0.0);
    HarnessWorld world;
    // An empty train has no mass to divide by and no vehicle to measure. The velocity must still
    // be 0, and the crawl distance comes to 20.
    TrainControls empty(world, 0);
    EXPECT_EQ(empty.GetTrainVelocity(), 0.0);
    EXPECT_FLOAT_EQ(empty.GetAutopilotCrawlDistance(), 20.0f);
    for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
        v->SetTrain(nullptr);
}

TEST(TrainFocusPoint, DistancesAndMovesAlongTheConsist)
{
    ThreeCars t;
    for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
        v->SetTrain(&t.train);
    TrainFocusPoint p;
    p.SetToVehicle(&t.b);
    // The offset counts from the vehicle's front end, so 3 m into b lies behind the 20 m of a: 23
    // m from the front of the train.
    p.offset = 3.0f;
    EXPECT_FLOAT_EQ(p.DistanceFromFront(), 23.0f);
    // 30 m forward from the middle of the first vehicle stops at its front end.
    p.SetToVehicle(&t.a);
    p.MoveAlong(30.0f);
    EXPECT_EQ(p.vehicle, &t.a);
    EXPECT_EQ(p.offset, 0.0f);
    // Across a coupling into a reversed neighbour the offset is measured from its other end.
    HarnessVehicle d{"d", 1000, false, 5, 5};
    HarnessVehicle::Couple(t.c, 2, d, 2);
    d.SetTrain(&t.train);
    p.SetToVehicle(&t.c);
    // At 8 m into the 10 m long c, 2 m remain to its rear. Moving back 5 m thus enters d by 3 m. d
    // is reversed, so the same point is 10 - 3 = 7 m from the end its offset is measured from,
    // while the distance from the front of the train is 45 + 3 = 48 m.
    p.offset = 8.0f;
    p.MoveAlong(-5.0f);
    EXPECT_EQ(p.vehicle, &d);
    EXPECT_FALSE(p.forward);
    EXPECT_FLOAT_EQ(p.offset, 7.0f);
    EXPECT_FLOAT_EQ(p.DistanceFromFront(), 45.0f + 3.0f);
    d.SetTrain(nullptr);
    for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
        v->SetTrain(nullptr);
}

TEST(TrainFocusPoint, OrientationBlendsTowardsTheFrontNeighbour)
{
    ThreeCars t;
    for (HarnessVehicle* v : {&t.a, &t.b})
        v->SetTrain(&t.train);
    Zel::Quaternion turned;
    turned.FromEuler(0.0f, 0.0f, 0.5f);
    t.a.SetOrientation(turned);
    TrainFocusPoint p;
    p.SetToVehicle(&t.b);
    // The blend runs over the vehicle's length. At offset 0 the result is the front neighbour's
    // orientation, and at the full length it is b's own, the unturned one with w = 1.
    p.offset = 0.0f;
    const Zel::Quaternion front = p.GetOrientation();
    EXPECT_FLOAT_EQ(front.z, turned.z);
    EXPECT_FLOAT_EQ(front.w, turned.w);
    p.offset = p.length;
    const Zel::Quaternion rear = p.GetOrientation();
    EXPECT_FLOAT_EQ(rear.w, 1.0f);
    p.lookBack = true;
    const Zel::Quaternion back = p.GetOrientation();
    // Looking back adds a half turn about the vertical axis, which puts the whole quaternion into
    // z. The sign is dropped because q and -q describe the same rotation.
    EXPECT_NEAR(std::fabs(back.z), 1.0f, 1e-6f);
    for (HarnessVehicle* v : {&t.a, &t.b})
        v->SetTrain(nullptr);
}

TEST(TrainControls, TheCameraFocusGlidesTowardsTheActiveVehicle)
{
    ThreeCars t;
    for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
        v->SetTrain(&t.train);
    // With false the camera focus jumps straight to the vehicle; with true it stays behind and
    // glides. So the active focus is already at the middle of c, 20 + 15 + 5 = 40 m, while the
    // camera is still at the middle of a, 10 m.
    t.train.SetActiveVehicle(&t.a, false);
    t.train.SetActiveVehicle(&t.c, true);
    EXPECT_FLOAT_EQ(t.train.GetActiveFocus().DistanceFromFront(), 40.0f);
    EXPECT_FLOAT_EQ(t.train.GetCameraFocus().DistanceFromFront(), 10.0f);
    float last = 10.0f;
    // Simulates 200 steps of 0.05 s, ten seconds in all. The focus may neither move back nor pass
    // its goal in any step, and it must end within 1 m of it.
    for (int i = 0; i < 200; ++i) {
        t.train.UpdateCameraFocus(0.05f);
        const float now = t.train.GetCameraFocus().DistanceFromFront();
        EXPECT_GE(now, last - 1e-4f);
        EXPECT_LE(now, 40.0f + 1e-4f);
        last = now;
    }
    EXPECT_NEAR(last, 40.0f, 1.0f);
    EXPECT_EQ(t.train.GetFocusObject(), &t.c);
    const WorldCoordinate p = t.train.GetPosition();
    EXPECT_FLOAT_EQ(p.z, t.train.GetCameraFocus().GetPosition().z + 2.0f);
    // Removing the vehicle under both points moves them to its neighbour.
    t.c.SetTrain(nullptr);
    EXPECT_EQ(t.train.GetActiveFocus().vehicle, &t.b);
    t.a.SetTrain(nullptr);
    t.b.SetTrain(nullptr);
    EXPECT_EQ(t.train.GetCameraFocus().vehicle, nullptr);
}

TEST(TrainControls, DestroyingATrainDeletesOrDetachesItsVehicles)
{
    // With true the vehicles only receive a delete request, so they are still on the train
    // afterwards and one cleanup message is posted. With false they are detached at once, the
    // train is empty and no message goes out.
    for (bool deleteVehicles : {true, false}) {
        ThreeCars t;
        for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
            v->SetTrain(&t.train);
        t.train.DestroyTrain(deleteVehicles);
        for (HarnessVehicle* v : {&t.a, &t.b, &t.c}) {
            EXPECT_EQ(v->deleteRequests, deleteVehicles ? 1 : 0);
            EXPECT_EQ(v->destroyed, deleteVehicles ? 0 : 1);
            EXPECT_EQ(v->GetTrain(), deleteVehicles ? &t.train : nullptr);
        }
        EXPECT_EQ(t.train.GetVehicles().empty(), !deleteVehicles);
        EXPECT_EQ(t.world.messages.size(), deleteVehicles ? 1u : 0u);
        if (deleteVehicles) {
            EXPECT_EQ(t.world.messages[0], "Train/Cleanup");
        }
    }
}

TEST(TrainControls, TrainVelocityIsTheMomentumOverTheMassAlongTheTrain)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    const auto spec = trains_test::Spec(trains_test::BrakeConfig(), 600);
    HarnessVehicle a{"a", 1000, true, 5, 5}, b{"b", 3000, false, 5, 5};
    HarnessVehicle::Couple(a, 2, b, 2); // b faces the other way
    for (HarnessVehicle* v : {&a, &b}) {
        v->SetEngineSpec(spec);
        v->SetTrain(&train);
    }
    ASSERT_TRUE(b.IsReversedInTrain());
    // b faces the other way, so its momentum changes sign before it is added: 4000 + 12000 =
    // 16000. Divided by the total mass of 1000 + 3000 this gives 4. Without the sign change the
    // sum would be -8000.
    a.GetCore()->momentum = 4000.0;
    b.GetCore()->momentum = -12000.0; // moving the same way as a, seen from its own end
    EXPECT_DOUBLE_EQ(train.GetTrainVelocity(), 16000.0 / 4000.0);
    // Momentum without mass must give 0 and not the result of a division by zero.
    HarnessVehicle light{"light", 0.0, false, 5, 5};
    HarnessWorld other;
    TrainControls massless(other, 0);
    light.SetEngineSpec(spec);
    light.SetTrain(&massless);
    light.GetCore()->momentum = 10.0;
    EXPECT_EQ(massless.GetTrainVelocity(), 0.0);
}

TEST(TrainControls, TheActiveVehicleDefaultsToTheCameraFocus)
{
    ThreeCars t;
    for (HarnessVehicle* v : {&t.a, &t.b, &t.c})
        v->SetTrain(&t.train);
    EXPECT_EQ(t.train.GetActiveVehicle(), &t.a);
    // The look-back flag is set first to show that an immediate change of vehicle leaves the
    // camera focus looking forward.
    t.train.GetActiveFocus().lookBack = true;
    t.train.SetActiveVehicle(&t.b, false);
    EXPECT_EQ(t.train.GetCameraFocus().vehicle, &t.b);
    EXPECT_FALSE(t.train.GetCameraFocus().lookBack);
    TrainFocusPoint stray;
    HarnessVehicle loose{"loose", 1000, false, 5, 5};
    // The loose vehicle has no train, so its point counts as being on the null train. Rehome then
    // moves the point onto a vehicle of the given train.
    stray.SetToVehicle(&loose);
    EXPECT_FALSE(stray.IsOnTrain(&t.train));
    EXPECT_TRUE(stray.IsOnTrain(nullptr));
    stray.Rehome(t.train);
    EXPECT_EQ(stray.vehicle, &t.a); // the front locomotive
}

struct StubbornCamera : TargetCamera
{
    void OnTargetDestroyed(CameraTarget&) override { ++told; } // never removes itself
    int told = 0;
};

// Leaves from inside the callback, so the target's list of cameras changes while the target is
// still working through its cameras.
struct PoliteCamera : TargetCamera
{
    void OnTargetDestroyed(CameraTarget& target) override
    {
        target.RemoveCamera(this);
        ++told;
    }
    int told = 0;
};

TEST(CameraTarget, DestructionLetsGoOfEveryCameraEvenOneThatDoesNotLeave)
{
    StubbornCamera stubborn;
    PoliteCamera polite;
    CXSafePointer<CameraTarget> watch;
    {
        auto target = std::make_unique<CameraTarget>();
        target->AddCamera(&stubborn);
        target->AddCamera(&polite);
        // Adding the same camera again has no effect: the count stays at 2 and the camera is told
        // once.
        target->AddCamera(&polite);
        EXPECT_EQ(target->GetCameraCount(), 2u);
        watch = target.get();
    }
    EXPECT_EQ(stubborn.told, 1);
    EXPECT_EQ(polite.told, 1);
    EXPECT_EQ(watch.Get(), nullptr);
}

TEST(CameraTarget, ChainsShareOneViewAndKeepItWhenTheyLeave)
{
    CameraTarget train, vehicle;
    float h, p, d;
    vehicle.GetView(h, p, d);
    EXPECT_FLOAT_EQ(h, -1.5707964f);
    EXPECT_FLOAT_EQ(p, -0.31415927f);
    EXPECT_FLOAT_EQ(d, 25.0f);
    // From here on, a view set on either target is read back from the other, in both directions.
    vehicle.SetParentTarget(&train);
    train.SetView(1.0f, -0.2f, 40.0f);
    vehicle.GetView(h, p, d);
    EXPECT_FLOAT_EQ(d, 40.0f);
    vehicle.SetView(2.0f, -0.1f, 12.0f);
    train.GetView(h, p, d);
    EXPECT_FLOAT_EQ(h, 2.0f);
    vehicle.SetParentTarget(nullptr);
    // Set after the split, so the 99 must not reach the vehicle, which keeps the 12 it last
    // shared.
    train.SetView(0.0f, 0.0f, 99.0f);
    vehicle.GetView(h, p, d);
    EXPECT_FLOAT_EQ(d, 12.0f);
}

// A train may go before a vehicle's target that names it (a consist the
// replication rebuilds moves vehicles without telling them): the target
// forgets it and keeps the view it last shared.
TEST(CameraTarget, AParentThatGoesLeavesItsChildWithTheLastSharedView)
{
    CameraTarget vehicle;
    {
        CameraTarget train;
        vehicle.SetParentTarget(&train);
        train.SetView(0.5f, -0.25f, 60.0f);
        float h, p, d;
        vehicle.GetView(h, p, d);
        EXPECT_FLOAT_EQ(d, 60.0f);
    }
    EXPECT_EQ(vehicle.GetParentTarget(), nullptr);
    // With the parent gone the target has to store and return the view on its own. Reaching
    // through a stale parent pointer would fail here.
    vehicle.SetView(1.0f, -0.5f, 30.0f);
    float h, p, d;
    vehicle.GetView(h, p, d);
    EXPECT_FLOAT_EQ(h, 1.0f);
    EXPECT_FLOAT_EQ(p, -0.5f);
    EXPECT_FLOAT_EQ(d, 30.0f);
}

} // namespace
