/*
 * Runs trains through their update passes and compares the messages, sounds, log lines and state
 * that result with expected values. The line tests build a LineTrain on a StraightTrack and call
 * its Step, which drives the three train passes and then moves the world's clock. The others make
 * a bare TrainControls with a few cars and call single methods on it. The harness world is the
 * shared record: messages, sounds and server requests gather there, and its flags stand for
 * authority, ownership, the camera and the physics hold. Track objects are taken off the track,
 * and self-built consists are taken apart, before a test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HarnessConsist.h"
#include "LogCapture.h"
#include "TrainTrackFixture.h"
#include "TrainsTestSupport.h"
#include "containers/TagContainer.h"
#include "controls/CarControls.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "physics/TrainCarPhysicsCore.h"
#include "train/TrainControls.h"

using trains_test::FixturePath;
using trains_test::StraightTrack;

namespace {

// A failed load marks the test as failed with the loader's message but does not end it, so the
// caller still receives the null spec.
std::shared_ptr<EngineSpec> FixtureSpec(const char* name)
{
    std::string error;
    auto spec = LoadEngineSpec(FixturePath(name), error);
    EXPECT_TRUE(spec) << error;
    return spec;
}

// A locomotive and a wagon on the straight track, front end up the line.
struct LineTrain
{
    // With frontX at 100 the 20 m locomotive has its middle at 90, and the 15 m wagon stands
    // behind it, so the train's rear is about 35 m behind its front.
    explicit LineTrain(float frontX, StraightTrack& track) : track(track), train(world, 0)
    {
        loco.SetEngineSpec(FixtureSpec("diesel-config.txt"));
        wagon.SetEngineSpec(FixtureSpec("wagon-config.txt"));
        // End 2 of the locomotive meets end 1 of the wagon, so both vehicles face the same way in
        // the train.
        HarnessVehicle::Couple(loco, 2, wagon, 1);
        loco.PlaceFrontAt(track.At(frontX));
        // The wagon is placed relative to the locomotive, so the locomotive must have its place on
        // the track first.
        wagon.PlaceAgainst(loco, 1, 2);
        loco.SetTrain(&train);
        wagon.SetTrain(&train);
        // Setting 2 drives this train up the line, towards greater x.
        train.SetReverser(2);
    }
    // One frame of dt seconds. The clock moves last, so what the three passes post is still posted
    // at the time the frame began.
    void Step(float dt)
    {
        train.Update(dt);
        train.UpdatePhysics(dt);
        train.PostUpdate(dt);
        world.now += dt;
    }
    // Gives -1 when the train has no front end position, and XOf gives the same for a place that
    // is not on this line.
    float FrontX()
    {
        Trackpos p;
        return train.GetFrontEndPosition(p) ? track.XOf(p) : -1.0f;
    }
    // The sign is dropped so that the limits in the tests compare with the size of the speed.
    float Speed() { return std::fabs(loco.GetVelocity()); }

    StraightTrack& track;
    // The order of the members matters: the train is built on the world, so the world comes first,
    // and the vehicles come last so that they are destroyed before the train they belong to.
    HarnessWorld world;
    TrainControls train;
    // The last two numbers are the lengths in front of and behind the vehicle's middle.
    HarnessVehicle loco{"loco", 80000.0, true, 10.0f, 10.0f};
    HarnessVehicle wagon{"wagon", 30000.0, false, 7.5f, 7.5f};
};

TEST(TrainStep, PassingALowerBoardReportsOverTheLimitOnlyBeyondItsMargin)
{
    StraightTrack track;
    HarnessTrackObject board(TrainKind::kSpeedBoard);
    board.speedLimit = 10.0f;
    track.Put(board, 120.0f);
    HarnessTrackObject downBoard(TrainKind::kSpeedBoard); // for trains coming the other way
    downBoard.speedLimit = 2.0f;
    track.Put(downBoard, 150.0f, false);
    LineTrain t(100.0f, track);
    t.world.simplePhysics = true;
    t.train.throttle = 0.8f;
    float overAt = -1.0f;
    // Ends at the first report, or after 600 steps of 0.05 s, which is 30 s of running.
    for (int i = 0; i < 600 && overAt < 0.0f; ++i) {
        t.Step(0.05f);
        if (t.world.Count("Over speed limit"))
            overAt = t.Speed();
    }
    // A value of 2 here would mean that the board facing the other way had been heeded.
    EXPECT_FLOAT_EQ(t.train.GetSpeedLimit(), 10.0f);
    // Without a report overAt is still -1 and the bounds below would say nothing, so the test ends
    // here.
    ASSERT_GT(overAt, 0.0f) << "never over the limit";
    // The limit is 10 m/s: the lower bound shows that the report waits for a margin above it, the
    // upper one that it follows soon after.
    EXPECT_GT(overAt, 10.2f);
    EXPECT_LT(overAt, 10.6f);
    EXPECT_TRUE(t.train.IsOverSpeedLimit());
    // The loop stopped at the step of the first report, so a count of 1 also shows that this step
    // posted it once.
    EXPECT_EQ(t.world.Count("Over speed limit"), 1u);
    EXPECT_EQ(t.world.Count("StartedMoving"), 1u);
    // The boards were attached by address and are destroyed before the track, so they come off it
    // first.
    track.Remove(board, 120.0f);
    track.Remove(downBoard, 150.0f);
}

// The autopilot drives at the limit and stops its stop distance short of a red
// signal, and 20 m more short of another train's near end.
TEST(TrainStep, TheAutopilotStopsBeforeARedSignalAndBehindAnotherTrain)
{
    struct Case
    {
        const char* what;
        bool signal;
    };
    for (const Case c : {Case{"red signal", true}, Case{"train ahead", false}}) {
        StraightTrack track;
        HarnessTrackObject signal(TrainKind::kSignal);
        signal.state = 0;
        HarnessWorld otherWorld;
        // The parked vehicle's train has a world of its own, so nothing it posts mixes with the
        // messages counted for the train under test.
        TrainControls other(otherWorld, 0);
        HarnessVehicle parked{"parked", 30000.0, false, 7.5f, 7.5f};
        constexpr float kObstacle = 700.0f;
        if (c.signal) {
            track.Put(signal, kObstacle);
        } else {
            // Its rear stands at 700 m, so that is the end an approaching train meets first, and
            // both cases measure to the same x.
            parked.PlaceRearAt(track.At(kObstacle));
            parked.SetTrain(&other);
        }
        LineTrain t(100.0f, track);
        t.train.SetAutopilotMode(2);
        t.train.SetSpeedLimit(15.0f);
        float top = 0.0f;
        // The train is at rest before its first step, so a stop counts only once it has moved. The
        // cap is 4000 steps of 0.1 s, 400 s in all.
        for (int i = 0; i < 4000 && !(t.train.IsStopped() && t.train.HasMoved()); ++i) {
            t.Step(0.1f);
            // The highest speed of the whole run is kept, because the train stands still by the
            // time it is checked.
            top = std::max(top, t.Speed());
        }
        EXPECT_TRUE(t.train.IsAutopilotInControl()) << c.what;
        EXPECT_EQ(t.train.physicsModel, 1) << c.what;
        EXPECT_TRUE(t.train.HasMoved()) << c.what;
        EXPECT_TRUE(t.train.IsStopped()) << c.what;
        // A red signal ahead holds the train to its caution speed (10 m/s here).
        EXPECT_GT(top, c.signal ? 8.0f : 12.0f) << c.what;
        // The train may go 0.2 m/s above the speed it is held to: 10 m/s before the signal, 15 m/s
        // before the parked train.
        EXPECT_LE(top, c.signal ? 10.2f : 15.2f) << c.what;
        const float shortBy = kObstacle - t.FrontX();
        // The stop distance is read from the train, so the check follows its setting instead of
        // repeating a number.
        const float expected = t.train.GetAutopilotStopDistance() + (c.signal ? 0.0f : 20.0f);
        // The stop may come up to 1 m too near or 2 m too far back.
        EXPECT_GT(shortBy, expected - 1.0f) << c.what;
        EXPECT_LT(shortBy, expected + 2.0f) << c.what;
        if (c.signal) {
            EXPECT_EQ(t.train.GetAspectAhead(), 0);
            // The front end stays short of the signal, so the aspect ahead is still read as red
            // while no entry is posted.
            EXPECT_EQ(t.world.Count("Entered red signal"), 0u) << "it stopped before reaching it";
            track.Remove(signal, kObstacle);
        }
        parked.SetTrain(nullptr);
    }
}

// The signal at 140 m is red and the train starts with its front at 100 m under a fixed throttle,
// with no autopilot to stop it.
TEST(TrainStep, PassingARedSignalIsReportedOnceByTheSignalAndTheTrain)
{
    StraightTrack track;
    HarnessTrackObject signal(TrainKind::kSignal);
    signal.state = 0;
    track.Put(signal, 140.0f);
    LineTrain t(100.0f, track);
    t.world.simplePhysics = true;
    t.train.throttle = 0.5f;
    // With the front at 200 m the rear, some 35 m back, is past the signal too, so a second report
    // caused by the wagon would show in the counts.
    for (int i = 0; i < 400 && t.FrontX() < 200.0f; ++i)
        t.Step(0.05f);
    // The second message's name begins with the first one's, yet each count is 1, so Count matches
    // whole names.
    EXPECT_EQ(t.world.Count("Entered red signal"), 1u);
    EXPECT_EQ(t.world.Count("Entered red signal notify"), 1u);
    EXPECT_EQ(t.world.Count("Passed Signal"), 1u);
    // The message must name the signal as its source and be addressed to this train; the two
    // pointers are compared by identity.
    for (const TrainMessage& m : t.world.posted)
        if (m.minor == "Entered red signal") {
            EXPECT_EQ(m.source, &signal);
            EXPECT_EQ(m.toTrain, &t.train);
        }
    track.Remove(signal, 140.0f);
}

// After its scans the train gives each vehicle the marks beyond its couplers
// as travel limits: the front vehicle stops 1.2 m short of a stop object
// ahead below the object's stop speed; a vehicle without a mark has none,
// and a mark gone takes its limit with it.
TEST(TrainStep, TheStopMarksBecomeTheVehiclesTravelLimits)
{
    StraightTrack track;
    HarnessTrackObject stop(TrainKind::kStopObject);
    stop.stopSpeed = 3.0f;
    track.Put(stop, 120.0f);
    LineTrain t(100.0f, track);
    t.world.simplePhysics = true;
    t.Step(0.05f);
    // Entry 0 is the vehicle's front end and entry 1 its rear. The wagon's entry 0 faces the
    // locomotive, so the object ahead must not show there.
    const HarnessVehicle::TravelLimit& ahead = t.loco.travelLimits[0];
    EXPECT_TRUE(ahead.active);
    // The object is at 120 m and the front at 100 m, which leaves 20 m, less the 1.2 m kept clear:
    // 18.8 m.
    EXPECT_NEAR(ahead.remaining, 20.0 - 1.2, 0.05);
    EXPECT_FLOAT_EQ(ahead.threshold, 3.0f);
    EXPECT_FALSE(t.loco.travelLimits[1].active) << "nothing behind";
    EXPECT_FALSE(t.wagon.travelLimits[0].active) << "only the end vehicle";
    EXPECT_FALSE(t.wagon.travelLimits[1].active);
    track.Remove(stop, 120.0f);
    // Detaching the object does not touch the vehicle's limits; it takes another step with its
    // scan to clear them.
    t.Step(0.05f);
    EXPECT_FALSE(t.loco.travelLimits[0].active) << "the mark went with the object";
}

// Stretched couplers do not break for kBreakHoldOff seconds of physics after
// a vehicle joins the train or the train's physics is enabled again; each
// physics pass counts it down, and counts the passes since a vehicle moved.
TEST(TrainStep, TheBreakHoldOffRunsOutWithThePhysicsPassesAfterAConsistChange)
{
    StraightTrack track;
    LineTrain t(100.0f, track);
    t.world.simplePhysics = true;
    // Joining the two vehicles in the LineTrain constructor has already set the full time, before
    // any step.
    EXPECT_FLOAT_EQ(t.train.GetBreakHoldOff(), TrainControls::kBreakHoldOff) << "vehicles joined";
    t.Step(0.5f);
    EXPECT_FLOAT_EQ(t.train.GetBreakHoldOff(), TrainControls::kBreakHoldOff - 0.5f);
    // The value is kept because the check after the next step needs the difference, not an exact
    // starting count.
    const int32_t passes = t.train.GetStepContact();
    EXPECT_GE(passes, 1);
    t.Step(0.5f);
    EXPECT_EQ(t.train.GetStepContact(), passes + 1) << "nothing moves the harness vehicles";
    // These four steps bring the physics time to 3 s in all, enough to run the hold-off out, and
    // the value then stays at 0 instead of going negative.
    for (int i = 0; i < 4; ++i)
        t.Step(0.5f);
    EXPECT_FLOAT_EQ(t.train.GetBreakHoldOff(), 0.0f) << "run out, and no lower";
    t.train.SetPhysicsDisabled(true);
    t.Step(0.5f);
    EXPECT_FLOAT_EQ(t.train.GetBreakHoldOff(), 0.0f) << "no physics, no count";
    // Enabling the physics again restores the full time at once, without a step.
    t.train.SetPhysicsDisabled(false);
    EXPECT_FLOAT_EQ(t.train.GetBreakHoldOff(), TrainControls::kBreakHoldOff) << "released";
    t.train.ResetStepContact();
    EXPECT_EQ(t.train.GetStepContact(), 0);
}

// A train slowing to a crawl reports it has stopped on the eleventh slow step, once.
TEST(TrainStep, StoppedMovingComesOnTheEleventhSlowStepOnly)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle car{"car", 1000.0, false, 5.0f, 5.0f};
    car.SetTrain(&train);
    train.SetTrainPhysicsModel(2);
    train.SetTrainVelocity(5.0f);
    // At 5 m/s the first update already counts as a start, which the later stop report needs.
    train.Update(0.1f);
    EXPECT_EQ(world.Count("StartedMoving"), 1u);
    // Steps 1 to 10 must stay silent, step 11 reports, and step 12 shows that the report is not
    // repeated.
    for (int step = 1; step <= 12; ++step) {
        // The speed is set again before every update so that each one sees the same slow value.
        train.SetTrainVelocity(0.05f);
        train.Update(0.1f);
        EXPECT_EQ(world.Count("StoppedMoving"), step >= 11 ? 1u : 0u) << step;
    }
    // Between 0.1 and 0.13 m/s nothing changes either way.
    for (int step = 0; step < 30; ++step) {
        train.SetTrainVelocity(step % 2 ? 0.11f : 0.12f);
        train.Update(0.1f);
    }
    EXPECT_EQ(world.Count("StartedMoving"), 1u);
    EXPECT_EQ(world.Count("StoppedMoving"), 1u);
    car.SetTrain(nullptr);
}

// Sets the world's clock by hand, since the interval is measured on it and not on the dt given to
// Update.
TEST(TrainStep, ThrottleAndBrakeLightReportsWaitOutTheirInterval)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle car{"car", 1000.0, false, 5.0f, 5.0f};
    car.SetTrain(&train);
    world.now = 1.0;
    train.throttle = 0.3f;
    train.Update(0.1f);
    train.throttle = 0.5f;
    // Only 0.1 s after the first report the new throttle is held back, so the count stays at 1.
    world.now = 1.1;
    train.Update(0.1f);
    EXPECT_EQ(world.Count("ThrottleChanged"), 1u);
    // At 0.4 s after the first report the change that was held back goes out, although the
    // throttle has not moved since.
    world.now = 1.4;
    train.Update(0.1f);
    EXPECT_EQ(world.Count("ThrottleChanged"), 2u);
    // The throttle is the same as in the last report, so nothing is posted.
    world.now = 1.5;
    train.Update(0.1f);
    EXPECT_EQ(world.Count("ThrottleChanged"), 2u);
    // The physics hold stops everything.
    world.physicsHeld = true;
    train.throttle = 0.9f;
    // The throttle has changed and the interval is long over, so the hold alone keeps this report
    // back.
    world.now = 3.0;
    train.Update(0.1f);
    EXPECT_EQ(world.Count("ThrottleChanged"), 2u);
    car.SetTrain(nullptr);
}

// Mode 3 shares the train between driver and autopilot, and a change of the request takes effect
// after the same hold in both directions.
TEST(TrainStep, InSharedModeTheRequestTakesOverOnlyAfterItsHold)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle car{"car", 1000.0, true, 5.0f, 5.0f};
    car.SetTrain(&train);
    train.SetAutopilotMode(3);
    train.SetAutopilotRequested(true);
    int steps = 0;
    // The cap of 100 steps ends the loop if the autopilot never takes over; the step count below
    // then fails.
    while (!train.IsAutopilotInControl() && steps < 100) {
        train.Update(0.5f);
        ++steps;
    }
    EXPECT_EQ(steps, 9); // 4 s of hold counted down in 0.5 s steps, then it follows
    EXPECT_TRUE(train.GetHeadlight());
    // While the autopilot is in control the driver's input is refused, and the headlight has come
    // on with it.
    EXPECT_FALSE(train.AllowsUserControl(false));
    train.SetAutopilotRequested(false);
    // Eight steps of 0.5 s use up the 4 s, and the autopilot keeps control through all of them;
    // the ninth update hands it back.
    for (int i = 0; i < 8; ++i) {
        train.Update(0.5f);
        EXPECT_TRUE(train.IsAutopilotInControl()) << i;
    }
    train.Update(0.5f);
    EXPECT_FALSE(train.IsAutopilotInControl());
    car.SetTrain(nullptr);
}

TEST(TrainStep, LimitMonitorsReportCrossingsToTheirObject)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    // The two integers serve only as addresses, giving each monitor an object to be known by.
    int watcher = 0, gone = 0;
    train.SetLimitMonitor(&watcher, 10.0f, 0.0f, 0.0f, 0.0f, "Monitor");
    train.SetLimitMonitor(&gone, 10.0f, 0.0f, 0.0f, 0.0f, "Other");
    // A monitor whose object is gone is dropped by the next update, which leaves one of the two.
    world.goneObjects.insert(&gone);
    train.RecordMotionExtremes(121.0f, 0.0f, 0.0f, 0.0f);
    train.UpdateLimitMonitors();
    EXPECT_EQ(train.CountLimitMonitors(), 1u);
    // No new extremes are recorded before this second update, and it reports the way back under
    // the limit.
    train.UpdateLimitMonitors();
    // The entries are read by index below, so a wrong number of them must end the test here.
    ASSERT_EQ(world.Minors("Monitor").size(), 2u);
    EXPECT_EQ(world.Minors("Monitor")[0], "over-limit");
    EXPECT_EQ(world.Minors("Monitor")[1], "under-limit");
    EXPECT_EQ(world.posted[0].toObject, &watcher);
    const std::string major = "Monitor";
    // With a null object the monitor is found by its major name alone.
    train.ClearLimitMonitors(nullptr, &major);
    EXPECT_EQ(train.CountLimitMonitors(), 0u);
}

// A target the train's vehicles cannot find is not reached: the autopilot
// keeps it and says nothing.
TEST(TrainAutopilot, ATargetIsReachedOnlyWhenFoundWithinItsDistance)
{
    // Stands in for a world object with a named point. The flag named decides whether the point is
    // found; the position is written either way.
    struct Place : WorldTargetObject
    {
        WorldCoordinate at;
        bool named = true;
        WorldCoordinate GetTargetPosition() const override { return at; }
        bool GetNamedPoint(const CXString&, WorldCoordinate& p) const override
        {
            p = at;
            return named;
        }
    };
    struct Case
    {
        const char* what;
        float x;
        bool findable;
        bool reached;
    };
    const Case cases[] = {
        {"far ahead", 400.0f, true, false},
        {"at the minimum distance", 92.5f, true, true}, // the locomotive stands at 90 m
        {"not found", 100.0f, false, false},
    };
    for (const Case& c : cases) {
        StraightTrack track;
        LineTrain t(100.0f, track);
        Place place;
        // The third value is the place along the line, as in StraightTrack's own vertices.
        place.at = WorldCoordinate(0, 0, c.x, 0, 0);
        place.named = c.findable;
        TrainTarget target;
        target.object = &place;
        target.name = CXString("point");
        t.train.SetAutopilotTarget(target, 3.0f, 2.0f);
        // The speed it returns is not used: this call itself tests for arrival and posts the
        // message, so no step is needed.
        t.train.GetAutopilotTargetSpeed(0.0f);
        EXPECT_EQ(t.world.Count("ReachedTarget"), c.reached ? 1u : 0u) << c.what;
        // Reaching the target also clears it, so the same target is not reported again.
        EXPECT_EQ(t.train.GetAutopilotTarget().IsSet(), !c.reached) << c.what;
    }
}

TEST(TrainAutopilot, BrakingCurveAndCautionSpeeds)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    // Of the 100 m, 20 are kept as a margin, and braking at 0.5 m/s² over the other 80 gives the
    // square root of 80, about 8.9 m/s.
    EXPECT_NEAR(train.GetBrakingCurveSpeed(100.0f, 0.0f), std::sqrt(2.0f * 0.5f * 80.0f), 1e-4f);
    // 15 m lies inside the 20 m margin, so at most a crawl is left.
    EXPECT_LE(train.GetBrakingCurveSpeed(15.0f, 0.0f), 1.0f);
    // With a negative distance the speed wanted at the end comes back unchanged.
    EXPECT_FLOAT_EQ(train.GetBrakingCurveSpeed(-1.0f, 7.0f), 7.0f);
    // Half the limit, but at least 10 m/s and never above the limit: 30 gives 15, 12 gives 10
    // instead of 6, and 8 stays 8.
    EXPECT_FLOAT_EQ(train.GetCautionSpeed(30.0f), 15.0f);
    EXPECT_FLOAT_EQ(train.GetCautionSpeed(12.0f), 10.0f);
    EXPECT_FLOAT_EQ(train.GetCautionSpeed(8.0f), 8.0f);
}

// Four cars: reversing twice restores the order and every car's facing; the
// reverser swaps unless it is kept.
TEST(TrainConsist, ReversingTwiceRestoresOrderAndFlags)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle a{"a", 1000, true, 5, 5}, b{"b", 1000, false, 5, 5}, c{"c", 1000, false, 5, 5};
    HarnessVehicle::Couple(a, 2, b, 1);
    HarnessVehicle::Couple(b, 2, c, 2); // c is turned
    a.SetTrain(&train);
    b.SetTrain(&train);
    c.SetTrain(&train);
    // This must be a copy, since the train's own list is turned round by Reverse.
    const std::vector<TrainVehicle*> order = train.GetVehicles();
    const std::vector<bool> flags = {a.IsReversedInTrain(), b.IsReversedInTrain(), c.IsReversedInTrain()};
    // The turned car is joined by its own end 2, so it runs backwards in this train.
    EXPECT_TRUE(flags[2]);
    train.reverser = 2;
    train.Reverse(false);
    EXPECT_EQ(train.GetVehicles().front(), &c);
    // Reversing the order swaps 2 and 0, so the train keeps its direction over the ground; setting
    // 1 is its own opposite and stays, as checked further down.
    EXPECT_EQ(train.reverser, 0);
    EXPECT_FALSE(c.IsReversedInTrain());
    EXPECT_TRUE(a.IsReversedInTrain());
    train.Reverse(false);
    EXPECT_EQ(train.GetVehicles(), order);
    EXPECT_EQ((std::vector<bool>{a.IsReversedInTrain(), b.IsReversedInTrain(), c.IsReversedInTrain()}), flags);
    EXPECT_EQ(train.reverser, 2);
    train.Reverse(true);
    EXPECT_EQ(train.reverser, 2);
    train.reverser = 1;
    train.Reverse(false);
    EXPECT_EQ(train.reverser, 1);
    // One message for each of the four reversals so far, including the one that kept the reverser.
    EXPECT_EQ(world.Count("TurnAround"), 4u);
    // Without authority a client only asks the server.
    world.authority = false;
    train.Reverse(false);
    ASSERT_EQ(world.serverRequests.size(), 1u);
    EXPECT_EQ(world.serverRequests[0], "ReverseTrain");
    // The count has not grown, so the request to the server was all the client did.
    EXPECT_EQ(world.Count("TurnAround"), 4u);
    for (HarnessVehicle* v : {&a, &b, &c})
        v->SetTrain(nullptr);
}

TEST(TrainConsist, RenumberingFollowsMultipleUnitIncrementsAndTenders)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle lead{"lead", 1000, true, 5, 5}, unit{"unit", 1000, true, 5, 5}, tender{"tender", 1000, false, 5, 5};
    for (HarnessVehicle* v : {&lead, &unit, &tender})
        v->carriesNumber = true;
    lead.runningNumber = "4021";
    lead.specIntegers["multiple-unit-increment-rear"] = 1;
    unit.specIntegers["multiple-unit-increment-front"] = 1;
    // The number to fall back on when none can be computed.
    unit.pickNumber = "777";
    tender.tender = true;
    HarnessVehicle::Couple(lead, 2, unit, 1);
    HarnessVehicle::Couple(unit, 2, tender, 1);
    lead.SetTrain(&train);
    unit.SetTrain(&train);
    tender.SetTrain(&train);
    train.RenumberVehicles(false);
    // Both facing ends carry an increment of 1, yet the number rises by one and not by two.
    EXPECT_EQ(unit.runningNumber, "4022");
    EXPECT_EQ(tender.runningNumber, "4022"); // a tender behind its engine takes its number
    // Behind a car numbered 0 with an increment of -1 nothing is computed: it keeps its own.
    lead.runningNumber = "0";
    unit.specIntegers["multiple-unit-increment-front"] = -1;
    // Emptied first, so the 777 below can only have come from pickNumber and not from the earlier
    // run.
    unit.runningNumber = "";
    train.RenumberVehicles(false);
    EXPECT_EQ(unit.runningNumber, "777");
    // While driving, renumbering waits unless forced.
    world.drivingModule = true;
    lead.runningNumber = "100";
    unit.specIntegers["multiple-unit-increment-front"] = 1;
    // The new inputs would give 101, so an unchanged 777 proves that the call was put off.
    train.RenumberVehicles(false);
    EXPECT_EQ(unit.runningNumber, "777");
    train.RenumberVehicles(true);
    EXPECT_EQ(unit.runningNumber, "101");
    for (HarnessVehicle* v : {&lead, &unit, &tender})
        v->SetTrain(nullptr);
}

// Peers' consist commands act on the host only, and only for the sender's own
// train or one the server drives.
TEST(TrainConsist, RemoteCommandsNeedTheHostAndTheTrainsOwner)
{
    struct Case
    {
        const char* what;
        bool authority, serverControlled;
        const char* sender;
        bool acts;
    };
    const Case cases[] = {
        {"owner on the host", true, false, "alice", true},
        {"another player", true, false, "mallory", false},
        {"server's own train", true, true, "mallory", true},
        {"on a client", false, true, "alice", false},
    };
    for (const Case& c : cases) {
        HarnessWorld world;
        world.authority = c.authority;
        world.serverControlled = c.serverControlled;
        world.owner = "alice";
        TrainControls train(world, 0);
        HarnessVehicle a{"a", 1000, true, 5, 5}, b{"b", 1000, false, 5, 5};
        // The commands name a car by its id, so both cars need known ones.
        a.id = 11;
        b.id = 12;
        HarnessVehicle::Couple(a, 2, b, 1);
        a.SetTrain(&train);
        b.SetTrain(&train);
        TagContainer data = TagContainer::MakeNew();
        data.SetInt("id", 12);
        data.SetInt("dir", 1);
        train.HandleRemoteCommand("Vehicle", "Uncouple", data, c.sender);
        // SetInt replaces the earlier value, so the container now names the right car with a wrong
        // end.
        data.SetInt("dir", 7);
        train.HandleRemoteCommand("Vehicle", "Uncouple", data, c.sender); // no such end
        data.SetInt("id", 99);
        data.SetInt("dir", 1);
        train.HandleRemoteCommand("Vehicle", "Uncouple", data, c.sender); // not in this train
        train.HandleRemoteCommand("ReverseTrain", "", data, c.sender);
        // Three uncouple commands were sent, so a count of 1 shows that the wrong end and the
        // unknown id were dropped.
        EXPECT_EQ(b.couplerCalls.size(), c.acts ? 1u : 0u) << c.what;
        EXPECT_EQ(world.Count("TurnAround"), c.acts ? 1u : 0u) << c.what;
        a.SetTrain(nullptr);
        b.SetTrain(nullptr);
    }
}

TEST(TrainConsist, HandBrakesCouplingsAndOrphans)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle a{"a", 1000, false, 5, 5}, b{"b", 1000, false, 5, 5};
    HarnessVehicle::Couple(a, 2, b, 1);
    a.SetTrain(&train);
    b.SetTrain(&train);
    train.SetTrainPhysicsModel(2);
    train.ResetVehicleCouplings();
    // A car without controls has no handbrake to read and counts as a match here.
    EXPECT_EQ(a.GetControls() ? a.GetControls()->handBrake : 1, 1);
    EXPECT_EQ(a.couplingMask, 3);
    train.SetTrainVelocity(0.2f);
    // At 0.2 m/s the train is still rolling, so the brakes are refused and the call returns false.
    EXPECT_FALSE(train.SetHandBrakes(true));

    // A vehicle the replicated order leaves out gets a dummy train of its own.
    b.id = 5;
    std::vector<LogCapture::Line> lines;
    {
        LogCapture log;
        // The order names the first car alone, which leaves the second without a train until the
        // dummy one is made.
        train.ApplyConsist({&a}, {1u});
        lines = log.Take();
    }
    ASSERT_NE(b.GetTrain(), nullptr);
    EXPECT_NE(b.GetTrain(), &train);
    EXPECT_TRUE(b.GetTrain()->IsNotReplicated());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    // A match at position 0 means that the line starts with this text; whatever follows it is
    // free. The 5 is the id given above.
    EXPECT_EQ(lines[0].text.rfind("TrainControls::ValidateRemovedVehicles> MOVehicle 5 was without a TrainControls, "
                             "placed in dummy TrainControls",
                             0),
              0u);
    a.SetTrain(nullptr);
    b.SetTrain(nullptr);
}

// Sends the messages a locomotive understands and follows each into the train's or the vehicle's
// state.
TEST(TrainLoco, LocoMessagesHornAndPantographs)
{
    HarnessWorld world;
    TrainControls train(world, 0);
    HarnessVehicle a{"a", 1000, true, 5, 5};
    a.hasBell = true;
    a.SetTrain(&train);
    train.SetPantographState(2);
    train.OnLocoMessage("loco", "pant");
    // The message steps the state according to where it stands: 2 goes to 0, while 3 goes to 2.
    EXPECT_EQ(train.GetPantographState(), 0);
    train.SetPantographState(3);
    train.OnLocoMessage("loco", "pant");
    EXPECT_EQ(train.GetPantographState(), 2);
    train.OnLocoMessage("loco", "bell");
    EXPECT_TRUE(a.bellRinging);
    train.OnLocoMessage("loco", "light on");
    EXPECT_TRUE(a.headlight);
    train.OnLocoMessage("other", "light off");
    // The message went to another major name, so the light stays on.
    EXPECT_TRUE(a.headlight);
    train.OnLocoMessage("loco", "horn");
    EXPECT_TRUE(train.IsHornSounding());
    // The message gives a short blast of 0.3 s; SoundHorn(true) then lengthens the time left to 1
    // s.
    EXPECT_FLOAT_EQ(train.GetHornTimeLeft(), 0.3f);
    train.SoundHorn(true);
    EXPECT_FLOAT_EQ(train.GetHornTimeLeft(), 1.0f);
    EXPECT_EQ(world.Count("NotifyHorn"), 0u); // it was already sounding
    train.SoundHorn(false);
    // Letting go shortens the time left to 0.1 s instead of cutting the sound off.
    EXPECT_FLOAT_EQ(train.GetHornTimeLeft(), 0.1f);
    train.PostUpdate(0.1f);
    // This pass uses up the last 0.1 s, and the horn falls silent on the next one.
    EXPECT_TRUE(train.IsHornSounding());
    train.PostUpdate(0.1f);
    EXPECT_FALSE(train.IsHornSounding());
    train.Update(0.1f);
    // The state set by the earlier message reaches the vehicle with the train's Update.
    EXPECT_EQ(a.pantographs, 2);
    a.SetTrain(nullptr);
}

// The clang slots seen through the sound manager's calls: at 45 km/h slot A
// plays at (45 - 40) / 10 x 0.4 and the one-shots at 0.35 x 0.5; at 70 km/h
// slot A fades out over its last 20 km/h, slot B fades in, and no one-shot plays.
TEST(TrainLoco, WheelClangVolumesFollowTheSpeed)
{
    HarnessWorld world;
    world.hasCamera = true;
    TrainControls train(world, 0);
    HarnessVehicle car{"car", 1000, false, 5, 5};
    car.SetTrain(&train);
    train.SetTrainPhysicsModel(2);
    // Gives the last volume set for a sample, counting the one its loop was created with, or -1 if
    // it was never heard.
    auto lastVolume = [&world](const char* sample) {
        float v = -1.0f;
        for (const HarnessSoundEvent& e : world.sounds)
            if (e.sample == sample && (e.what == "volume" || e.what == "create loop"))
                v = e.value;
        return v;
    };
    auto count = [&world](const char* sample, const char* what) {
        return std::count_if(world.sounds.begin(), world.sounds.end(), [&](const HarnessSoundEvent& e) {
            return e.sample == sample && e.what == what;
        });
    };
    const char* slotA = "sounds/track/wheel_clang_slow.wav";
    const char* slotB = "sounds/track/wheel_clang_slow_med.wav";
    // Speeds are given in m/s, so 45 km/h is 12.5.
    train.SetTrainVelocity(45.0f / 3.6f);
    train.PostUpdate(0.1f);
    // The loop starts at the slot's full 0.4; the passes that follow bring it to 0.2, the share
    // for 45 km/h.
    EXPECT_FLOAT_EQ(lastVolume(slotA), 0.4f);
    for (int i = 0; i < 10; ++i)
        train.PostUpdate(0.1f);
    EXPECT_NEAR(lastVolume(slotA), 0.2f, 1e-5f);
    EXPECT_EQ(count(slotB, "create loop"), 0);
    // One-shots are told from loops by their event: "create" against "create loop".
    std::vector<float> once;
    for (const HarnessSoundEvent& e : world.sounds)
        if (e.what == "create" && e.sample.find("wheel_clang") != std::string::npos)
            once.push_back(e.value);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(once.empty());
    for (float v : once)
        EXPECT_NEAR(v, 0.35f * 0.5f, 1e-5f);

    // Marks where the events at the new speed begin, so the one-shots heard at 45 km/h are left
    // out of the last check.
    const size_t before = world.sounds.size();
    train.SetTrainVelocity(70.0f / 3.6f);
    for (int i = 0; i < 5; ++i)
        train.PostUpdate(0.1f);
    // Halfway through the last 20 km/h slot A is down to half of 0.4.
    EXPECT_NEAR(lastVolume(slotA), 0.2f, 1e-5f);
    EXPECT_NEAR(lastVolume(slotB), 0.2f, 1e-5f);
    EXPECT_EQ(count(slotB, "create loop"), 1);
    EXPECT_TRUE(std::none_of(world.sounds.begin() + long(before), world.sounds.end(),
                             [](const HarnessSoundEvent& e) { return e.what == "create"; }));
    // Far from the camera both slots fade out and go.
    world.camera = WorldCoordinate(0, 0, 500.0f, 0, 0);
    train.PostUpdate(0.1f);
    EXPECT_EQ(count(slotA, "fade"), 1);
    EXPECT_EQ(count(slotB, "fade"), 1);
    EXPECT_EQ(count(slotB, "release"), 1);
    car.SetTrain(nullptr);
}

TEST(TrainTrack, LinesNearAndUnderTheTrainAreEnteredAndLeftInOrder)
{
    StraightTrack track;
    LineTrain t(100.0f, track);
    t.train.Update(0.1f);
    // The whole list is compared, so any other message in the first update would fail the test
    // too.
    EXPECT_EQ(t.world.Minors(), (std::vector<std::string>{"EnterTrack", "InnerEnterTrack"}));
    EXPECT_EQ(t.train.CountTrackLines(), 1u);
    for (const TrainMessage& m : t.world.posted)
        EXPECT_EQ(m.from, TrainMessage::From::TrackLine);
    // A train that leaves the track leaves the line.
    t.loco.SetDerailed(true);
    t.wagon.SetDerailed(true);
    t.world.posted.clear();
    t.train.Update(0.1f);
    std::vector<std::string> minors = t.world.Minors();
    // Throttle reports may fall among these messages; taking them out keeps the order of the rest,
    // which is what counts here.
    minors.erase(std::remove(minors.begin(), minors.end(), "ThrottleChanged"), minors.end());
    EXPECT_EQ(minors, (std::vector<std::string>{"InnerLeaveTrack", "LeaveTrack"}));
    EXPECT_EQ(t.train.CountTrackLines(), 0u);
}

} // namespace
