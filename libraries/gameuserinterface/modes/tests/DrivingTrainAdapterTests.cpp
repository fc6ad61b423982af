/*
 * Checks the adapters that present a consist of the trains subsystem to the driving module as a
 * DrivingTrain with DrivingVehicles. HarnessTrain builds a locomotive with two wagons and wraps
 * their train. The first test calls the adapter directly and compares it with the consist; the
 * second sends key presses through the module's key map and steps the physics, so a command has to
 * pass through module, adapter and controls before the train moves.
 */
#include "DriverFakes.h"

#include "HarnessConsist.h"
#include "driver/DrivingTrainAdapters.h"
#include "train/TrainControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace drivingtrainadaptertests {
using namespace driverfakes;

// The harness's train is in no world list, so it has no id of its own.
struct ListedTrain : DrivingTrainOverTrainControls
{
    using DrivingTrainOverTrainControls::DrivingTrainOverTrainControls;
    // An arbitrary fixed id, enough for the module to tell the train apart.
    uint32_t GetId() const override { return 12; }
};

// A diesel locomotive and two wagons of the trains subsystem's harness, on
// level track, with a cab physics model.
struct HarnessTrain
{
    // Declared before the adapter, which refers to the consist's train and so must be destroyed
    // first.
    HarnessConsist consist;
    std::unique_ptr<DrivingTrainOverTrainControls> train;

    HarnessTrain()
    {
        std::string error;
        // The path starts from a macro that the build must define, so the data files are found
        // whatever the working directory is.
        const std::string dir = std::string(VOSK_SOURCE_DIR) + "/libraries/gamecomponents/trains/tests/data/";
        auto diesel = LoadEngineSpec(dir + "diesel-config.txt", error);
        auto wagon = LoadEngineSpec(dir + "wagon-config.txt", error);
        // An ASSERT cannot be used in a constructor because it returns from the function. A failed
        // load is therefore reported here, but the setup still carries on with the null spec.
        EXPECT_TRUE(diesel && wagon) << error;
        HarnessVehicle& loco = consist.AddVehicle("loco", 80000.0, diesel, true, 20.0f);
        loco.SetMaximumTractiveEffort(200000.0);
        consist.AddVehicle("wagon 1", 20000.0, wagon, false, 12.0f);
        consist.AddVehicle("wagon 2", 20000.0, wagon, false, 12.0f);
        // On level track the grade adds no force, so movement in the driving test has to come from
        // the controls.
        consist.SetGradient(0.0);
        consist.Assemble(2);
        train = std::make_unique<ListedTrain>(consist.Train());
    }
};

TEST(DrivingTrainAdapters, TheVehiclesFollowTheConsistAndKeepTheirAdapters)
{
    HarnessTrain h;
    DrivingTrain& train = *h.train;
    EXPECT_EQ(&train.GetControls(), static_cast<TrainControlsBase*>(&h.consist.Train()));
    EXPECT_EQ(train.GetControlMode(), 2);
    // This is a copy, not a reference: the order before the turn must still be at hand when the
    // train's own list has changed.
    const std::vector<DrivingVehicle*> before = train.GetVehicles();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_TRUE(before[0]->IsPoweredEngine());
    EXPECT_FALSE(before[1]->IsPoweredEngine());
    EXPECT_FALSE(before[0]->IsSteamLocomotive());
    EXPECT_EQ(train.GetActiveVehicle(), before[0]);
    EXPECT_EQ(before[0]->GetTrain(), &train);
    // Links: 0 the front, 1 the rear.
    EXPECT_EQ(before[0]->GetNeighbour(0), nullptr);
    EXPECT_EQ(before[0]->GetNeighbour(1), before[1]);
    EXPECT_EQ(before[1]->GetNeighbour(0), before[0]);
    EXPECT_EQ(before[2]->GetNeighbour(1), nullptr);

    // Turning round reverses the order; the adapters stay the same objects.
    train.TurnAround();
    // Loco, wagon 1, wagon 2 has become wagon 2, wagon 1, loco, so the first and last entries
    // trade places. Comparing pointers proves that the adapters were moved and not made anew,
    // which matters to whoever holds on to one.
    const std::vector<DrivingVehicle*>& after = train.GetVehicles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[2]);
    EXPECT_EQ(after[2], before[0]);
    EXPECT_TRUE(after[0]->IsReversed());

    // A vehicle that leaves the train answers as detached.
    h.consist.Train().RemoveVehicle(&h.consist.Vehicle(2));
    EXPECT_EQ(train.GetVehicles().size(), 2u);
    EXPECT_EQ(before[2]->GetTrain(), nullptr);
    EXPECT_EQ(before[2]->GetNeighbour(0), nullptr);
    EXPECT_TRUE(before[2]->CannotBeViewed());

    // Hand brakes at rest, lights and the throttle's notches are the train's own.
    train.SetHandbrakes(true);
    EXPECT_TRUE(train.AnyHandbrakeOn());
    train.SetHandbrakes(false);
    EXPECT_FALSE(train.AnyHandbrakeOn());
    train.SetHeadlights(true);
    EXPECT_TRUE(h.consist.Train().GetHeadlight());
    train.StepThrottle(+1);
    EXPECT_GT(h.consist.Train().throttle, 0.0f);
    // One notch down must undo one notch up exactly, back to 0.
    train.StepThrottle(-1);
    EXPECT_FLOAT_EQ(h.consist.Train().throttle, 0.0f);
    // Without a junction switch no junction is switched.
    EXPECT_FALSE(train.ToggleNextJunction(true));
}

TEST(DrivingTrainAdapters, KeyMapCommandsDriveARealConsist)
{
    HarnessTrain h;
    // Loading is put off because the bindings and the train have to be in the world before the
    // module starts.
    OneTrainWorld w(false);
    const char* names[] = {"cabin_rev_forward", "cabin_brake_release", "cabin_throttle_up", "cabin_throttle_0",
                           "headlight_toggle"};
    // The names get the keys 2000 to 2004 in turn; the map lets a test tap a key by its command
    // name.
    int32_t key = 2000;
    std::map<std::string, int32_t> keys;
    for (const char* name : names) {
        w.world.bindings.push_back({name, key, 0});
        keys[name] = key++;
    }
    w.world.otherTrains.push_back(h.train.get());
    w.Load();
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(h.train.get());
    ASSERT_EQ(m.GetFocusTrain(), h.train.get());
    const uint32_t contexts = HolvarDriverInterface::kContextDriver | HolvarDriverInterface::kContextCab;
    // Sends the press and then the release, so that repeated taps count as separate presses and
    // not as one key held down.
    auto tap = [&](const char* name) {
        m.GetKeyMap().HandleKey(contexts, {keys.at(name), true, 0});
        m.GetKeyMap().HandleKey(contexts, {keys.at(name), false, 0});
    };
    TrainControls& controls = h.consist.Train();
    // Reverser, brake and throttle all have to be set before the steps below, or the consist would
    // not pull away.
    tap("cabin_rev_forward");
    EXPECT_EQ(controls.reverser, 2);
    tap("cabin_brake_release");
    EXPECT_FLOAT_EQ(controls.trainBrakeSetting, 0.0f);
    // Eight taps are enough to bring the throttle from 0 to its full setting of 1.
    for (int i = 0; i < 8; ++i)
        tap("cabin_throttle_up");
    EXPECT_FLOAT_EQ(controls.throttle, 1.0f);
    tap("headlight_toggle");
    EXPECT_TRUE(controls.GetHeadlight());
    // A hundred steps of 0.1 make 10 units of simulated time, taken in small pieces as the physics
    // would see them in play.
    for (int step = 0; step < 100; ++step)
        h.consist.Step(0.1f);
    EXPECT_GT(h.consist.Distance(), 1.0) << "the consist moved under the driver's controls";
    EXPECT_GT(h.train->GetSpeed(), 0.1f);
    tap("cabin_throttle_0");
    EXPECT_FLOAT_EQ(controls.throttle, 0.0f);
}

} // namespace drivingtrainadaptertests
