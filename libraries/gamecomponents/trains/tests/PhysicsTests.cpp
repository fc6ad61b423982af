/*
 * Checks the momentum models behind a car: how a core is swapped, driven, slowed and saved. Model
 * 1 gives the DCC core, model 2 the realistic one and model 0 none at all. Tests set momentum,
 * mass or throttle directly, take one or more steps and compare with a formula written out beside
 * the check. Drive works from the throttle already applied to the controls, so a test that skips
 * Update sets appliedThrottle itself. Momentum is the stored state, and velocity follows from it
 * and the mass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HarnessConsist.h"
#include "TrainsTestSupport.h"
#include "controls/BrakeUnits.h"
#include "controls/EngineControls.h"
#include "physics/TrainCarPhysicsCore.h"

using trains_test::BrakeConfig;
using trains_test::Spec;

namespace {

struct PhysicsCar
{
    // The extra text is added to the brake configuration, and the default motor block is the one
    // the DCC tests take their limits from.
    PhysicsCar(int32_t content, int32_t model, const char* extra = "motor { maxspeed 20 max-accel 50000 max-decel 50000 }\n")
        : train(world, 0)
    {
        vehicle.SetEngineSpec(Spec(BrakeConfig(extra), content));
        vehicle.SetTrain(&train);
        train.SetTrainPhysicsModel(model);
    }
    EngineControls& Controls() { return *dynamic_cast<EngineControls*>(vehicle.GetControls()); }
    // Not to be called after the model is set to 0, because the vehicle then has no core to
    // return.
    TrainCarPhysicsCore& Core() { return *vehicle.GetCore(); }

    HarnessWorld world;
    TrainControls train;
    HarnessVehicle vehicle{"car", 40000.0, true, 8.0f, 8.0f};
};

TEST(TrainCarPhysics, ModelsSwapCoresAndKeepTheMomentum)
{
    PhysicsCar car(200, 2);
    EXPECT_FALSE(car.Core().IsDCC());
    car.Core().momentum = 1234.0;
    car.vehicle.SetPhysicsModel(1);
    EXPECT_TRUE(car.Core().IsDCC());
    EXPECT_EQ(car.Core().momentum, 1234.0);
    EXPECT_EQ(car.Core().mass, 40000.0);
    car.vehicle.SetPhysicsModel(0);
    EXPECT_EQ(car.vehicle.GetCore(), nullptr);
}

TEST(TrainCarPhysics, MassChangesKeepTheVelocity)
{
    PhysicsCar car(201, 2);
    car.vehicle.SetVelocity(3.0f);
    car.vehicle.SetMass(80000.0);
    // 3 m/s * 80000 = 240000: momentum is rescaled so that a change of mass does not change the
    // speed.
    EXPECT_DOUBLE_EQ(car.Core().momentum, 240000.0);
    EXPECT_DOUBLE_EQ(car.Core().GetVelocity(), 3.0);
    // Zero, negative and NaN masses are ignored and the previous mass stays. Velocity is momentum
    // over mass, so a zero would break it.
    for (double bad : {0.0, -5.0, std::nan("")}) {
        car.vehicle.SetMass(bad);
        EXPECT_EQ(car.vehicle.GetMass(), 80000.0);
    }
}

TEST(TrainCarPhysicsDCC, AStoppedTrainWithALocomotiveIsHeldOnTheGrade)
{
    PhysicsCar car(202, 1);
    car.train.SetStopped(true);
    car.Core().ApplyGravity(1.0f, 0.02);
    EXPECT_EQ(car.Core().momentum, 0.0);
    car.train.SetStopped(false);
    car.Core().ApplyGravity(1.0f, 0.02);
    // A positive grade pulls backwards: 0.02 * 40000 * 9.8 over one second is 7840.
    EXPECT_DOUBLE_EQ(car.Core().momentum, -0.02 * 40000.0 * 9.8);
}

TEST(TrainCarPhysicsDCC, ClosedThrottleBringsACarDownAtTheDecelerationLimit)
{
    PhysicsCar car(203, 1);
    car.train.reverser = 2;
    auto& core = static_cast<TrainCarPhysicsDCC&>(car.Core());
    // Both momenta start equal, so the core sees a car running steadily at 10 m/s.
    core.momentum = core.lastMomentum = 10.0 * 40000.0;
    core.Drive(0.1f);
    // The mass cancels, leaving 50000 * 4.448 * 0.1, about 22240. One step therefore takes the
    // momentum from 400000 to about 377760.
    const double limit = 50000.0 / 40000.0 * 4.448 * double(0.1f) * 40000.0;
    EXPECT_NEAR(core.momentum, 10.0 * 40000.0 - limit, 1e-6);
    // Creeping backwards in forward gear stops at once.
    core.momentum = core.lastMomentum = -0.5 * 40000.0;
    core.Drive(0.1f);
    EXPECT_EQ(core.momentum, 0.0);
}

TEST(TrainCarPhysicsDCC, TheThrottleSetsTheSpeedItApproaches)
{
    PhysicsCar car(204, 1);
    car.train.reverser = 2;
    car.train.throttle = 0.5f;
    for (int i = 0; i < 2000; ++i) {
        car.Controls().Update(0.1f);
        // The test keeps the stopped flag current by hand, since a flag left on would hold the
        // car.
        car.train.SetStopped(std::fabs(car.Core().GetVelocity()) < 0.1);
    }
    // Half throttle aims at a quarter of the top speed of 20, so 5 and not 10.
    EXPECT_NEAR(car.Core().GetVelocity(), 0.25 * 20.0, 0.3);
}

TEST(TrainCarPhysicsDCC, AStepOfNoTimeOrACarWithoutMassLeavesItAlone)
{
    PhysicsCar car(205, 1);
    car.train.reverser = 2;
    car.Controls().appliedThrottle = 1.0f;
    auto& core = static_cast<TrainCarPhysicsDCC&>(car.Core());
    core.momentum = 5.0;
    // Differs from momentum on purpose, so a step that wrongly ran would show up as a change.
    core.lastMomentum = 1.0;
    core.Drive(0.0f);
    EXPECT_EQ(core.momentum, 5.0);
    core.mass = 0.0;
    core.Drive(0.1f);
    EXPECT_EQ(core.momentum, 5.0);
    EXPECT_EQ(core.ComputeRollingResistance(), 0.0);
    EXPECT_EQ(core.ComputeTotalResistance(), 0.0);
}

TEST(TrainCarPhysicsCore, DavisResistanceUsesTheExactMilesPerHourFactor)
{
    PhysicsCar car(206, 2,
            "motor { maxspeed 20 axle-count 4 surface-area 10 moving-friction-coefficient 0.03 "
            "air-drag-coefficient 0.002 }\n");
    car.vehicle.SetGradient(0.01);
    car.vehicle.SetVelocity(10.0f);
    // About 44.1 short tons and 22.37 mph.
    const double W = 40000.0 / 907.2, V = 10.0 * 2.237;
    // The gradient of 0.01 enters as 1.0 percent and costs 20 per ton, by far the largest term
    // here.
    const double R = (29.0 / (W / 4.0) + 1.3 + 0.03 * V + 20.0 * 1.0 + 0.8 * 0.0) * W + 0.002 * 10.0 * V * V;
    EXPECT_NEAR(car.Core().ComputeTotalResistance(), R / W / 91.2 * 0.44704 * 40000.0, 1e-6);
    SetLegacyMphConversion(true);
    // The switch changes only the last conversion, from 0.44704 to 0.474. The speed going into the
    // formula stays the same.
    EXPECT_NEAR(car.Core().ComputeTotalResistance(), R / W / 91.2 * 0.474 * 40000.0, 1e-6);
    SetLegacyMphConversion(false);
}

TEST(TrainCarPhysicsRealistic, TractionBeyondAdhesionSlipsAndIsCounted)
{
    PhysicsCar car(207, 2, "motor { maxspeed 20 resistance 1 }\nthrottle-power { 8 { 0 300 } }\n");
    car.vehicle.SetMaximumTractiveEffort(100000.0);
    car.train.reverser = 2;
    car.train.throttle = 1.0f;
    car.Controls().appliedThrottle = 1.0f;
    car.Core().Drive(0.1f); // the first step asks for 300 kN and sets the slip
    // The slip found in the first step shapes the force in this one, so a single step would not
    // show the reduced value.
    car.Core().Drive(0.1f);
    EXPECT_EQ(car.Core().slipping, 1);
    EXPECT_GT(car.train.wheelSlipTally, 0.0f);
    // While slipping only the slip multiplier's share of the adhesion reaches the rail.
    EXPECT_NEAR(car.Core().appliedForce, 100000.0 * 0.6, 1.0);
    EXPECT_GT(car.Core().excessForce, 0.0);
}

TEST(TrainCarPhysicsRealistic, BrakeCylinderPressureAddsDrag)
{
    PhysicsCar car(208, 2);
    car.vehicle.SetVelocity(5.0f);
    // Taken while the brake cylinder still holds its starting air, as the baseline for the braked
    // value.
    const double free = car.Core().ComputeRollingResistance();
    car.Controls().brakeCylinder.SetPressure(GaugePsiToPressure(50.0));
    const double braked = car.Core().ComputeRollingResistance();
    // At 50 psi gauge this comes to 20420 * 0.3 = 6126.
    EXPECT_NEAR(car.Core().brakeDragLbf, 20420.0 / 50.0 * 50.0 * 0.3, 1e-6);
    EXPECT_GT(braked, free);
}

// Resistance holds a car only against pushes smaller than its own impulse over
// the step, so short steps do not trap a train that a long step would start.
TEST(TrainCarPhysicsRealistic, ResistanceStopsACarAndHoldsItOnlyForTheStep)
{
    struct Case
    {
        double momentum, dt, after;
    };
    // Resistance can take away 2500 * dt. At 0.0015 that is 3.75, so 10 drops to 6.25 while 3
    // stops at zero and does not turn negative. At 0.1 it is 250, so 200 stops and 300 keeps 50.
    const Case cases[] = {
        {10.0, 0.0015, 10.0 - 0.0015 * 2500.0}, {-10.0, 0.0015, -10.0 + 0.0015 * 2500.0},
        {3.0, 0.0015, 0.0},  {-3.0, 0.0015, 0.0},
        {200.0, 0.1, 0.0},   {300.0, 0.1, 50.0},
    };
    for (const Case& c : cases) {
        TrainCarPhysicsRealistic core(c.momentum);
        core.resistanceForce = 2500.0;
        core.ApplyRollingResistance(c.dt);
        EXPECT_DOUBLE_EQ(core.momentum, c.after) << c.momentum << " " << c.dt;
    }
}

TEST(TrainCarPhysicsCore, CoreBlocksBeforeVersionElevenCarryNoMass)
{
    for (uint32_t version : {10u, 11u}) {
        PhysicsCar car(209, 2);
        car.Core().momentum = 77.0;
        // Set on the core alone and unlike the 40000 every new car starts with, so the loaded mass
        // shows whether the block carried it.
        car.Core().mass = 55000.0;
        CXStreamDynamicBuffer stream;
        car.vehicle.SaveCore(stream, version);
        stream.Seek(0, 0);
        PhysicsCar back(209, 2);
        back.vehicle.LoadCore(stream, version);
        EXPECT_EQ(back.Core().momentum, 77.0);
        EXPECT_EQ(back.vehicle.GetMass(), version >= 11 ? 55000.0 : 40000.0) << version;
    }
}

} // namespace
