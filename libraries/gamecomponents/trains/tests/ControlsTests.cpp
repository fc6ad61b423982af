/*
 * Runs the air brakes, traction and saved state of a single car through its EngineControls. A test
 * builds a car from a brake configuration, sets handles and pressures by hand, then steps Update
 * for the air or ApplyTraction for the momentum. Handles live on the train while volumes and the
 * applied throttle live on the car's controls, so most tests touch both. The save and replication
 * tests write one car to a stream, rewind it and read it into a second car. Tests that depend on
 * the time replace the global clock and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "HarnessConsist.h"
#include "TrainsTestSupport.h"
#include "controls/BrakeUnits.h"
#include "controls/EngineControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "services/TrainsClock.h"

using trains_test::BrakeConfig;
using trains_test::Spec;

namespace {

// One car in a train of its own.
struct Car
{
    // The train is built from world, so world must stay declared before it. The vehicle comes last
    // and is destroyed first, while the train it points to still exists.
    explicit Car(const std::shared_ptr<EngineSpec>& spec, int32_t model = 2) : train(world, 0)
    {
        vehicle.SetEngineSpec(spec);
        vehicle.SetTrain(&train);
        train.SetTrainPhysicsModel(model);
    }
    // Looks the controls up on each call and dereferences the cast unchecked, so it may be used
    // only while the vehicle has EngineControls.
    EngineControls& Controls() { return *dynamic_cast<EngineControls*>(vehicle.GetControls()); }

    HarnessWorld world;
    TrainControls train;
    HarnessVehicle vehicle{"car", 50000.0, true, 10.0f, 10.0f};
};

TEST(EngineControls, TheSpecSizesAndChargesEveryVolume)
{
    Car car(Spec(BrakeConfig(), 100));
    EngineControls& c = car.Controls();
    // The expected value is 0.06f widened to double; a plain 0.06 would not compare equal.
    EXPECT_DOUBLE_EQ(c.brakePipe.GetVolume(), double(0.06f));
    EXPECT_NEAR(c.brakePipe.GetPressure(), 0.0073604, 1e-9);
    EXPECT_NEAR(c.mainReservoir.GetPressure(), 0.0094695, 1e-9);
    EXPECT_FALSE(c.epReservoirPipe.IsPresent());
    EXPECT_TRUE(c.no4Pipe.IsPresent());
    EXPECT_EQ(c.compressor.GetPressure(), double(0.011578f));
}

TEST(EngineControls, GraduatedServiceVentsTheEqualiserDownToItsTarget)
{
    // Setting 1.5 between "brakeinitial" 0.004 and "brakefull" 0.006 aims at 0.005.
    Car car(Spec(BrakeConfig(), 101));
    EngineControls& c = car.Controls();
    car.train.SetTrainBrakes(1.5f);
    // 300 seconds in steps of 0.1. Flow falls with the square of the pressure difference, so the
    // last part of the approach is slow and the check allows 0.0001 either side.
    for (int i = 0; i < 3000; ++i)
        c.Update(0.1f);
    EXPECT_LT(c.equaliser.GetPressure(), 0.0051);
    EXPECT_GT(c.equaliser.GetPressure(), 0.0049);
    // Below the target it is left alone.
    c.equaliser.SetPressure(0.0045);
    // Service only lets air out: at 0.0045 the equaliser is already under the 0.005 target and
    // must not be refilled.
    c.Update(0.1f);
    EXPECT_DOUBLE_EQ(c.equaliser.GetPressure(), 0.0045);
}

TEST(EngineControls, ReleaseChargesTheEqualiserOnlyUpToTheBrakePipePressure)
{
    Car car(Spec(BrakeConfig(), 102));
    EngineControls& c = car.Controls();
    car.train.SetTrainBrakes(0.0f);
    // Well below the 0.0073604 the brake pipe starts with, so release must add air.
    c.equaliser.SetPressure(0.005);
    c.Update(0.1f);
    EXPECT_GT(c.equaliser.GetPressure(), 0.005);
    // Just above the brake pipe's starting pressure. Release must neither add to it nor bleed it
    // back.
    c.equaliser.SetPressure(0.0074);
    const double before = c.equaliser.GetPressure();
    c.Update(0.1f);
    EXPECT_DOUBLE_EQ(c.equaliser.GetPressure(), before);
}

TEST(EngineControls, AHandleAtFiveMovesNoAirInTheBrakeValve)
{
    Car car(Spec(BrakeConfig(), 103));
    EngineControls& c = car.Controls();
    // The test rests on the handle starting at 5, so it stops here if that default changes.
    ASSERT_EQ(car.train.trainBrakeSetting, 5.0f);
    const double eq = c.equaliser.GetPressure();
    c.Update(0.1f);
    EXPECT_DOUBLE_EQ(c.equaliser.GetPressure(), eq);
    EXPECT_LT(c.brakeValveActivity, 0.01f);
}

TEST(EngineControls, AnIndependentSettingBelowOneCountsAsOff)
{
    Car car(Spec(BrakeConfig(), 104));
    EngineControls& c = car.Controls();
    c.no3Pipe.SetPressure(0.004);
    // Off means the pipe is vented, so the 0.004 set above has to drain to atmospheric. The
    // tolerance of 5e-5 covers the slow end of the flow.
    car.train.locoBrakeSetting = 0.5f;
    for (int i = 0; i < 4000; ++i)
        c.Update(0.1f);
    EXPECT_NEAR(c.no3Pipe.GetPressure(), AtmosphericPressure(), 5e-5);
    car.train.locoBrakeSetting = 32.0f;
    for (int i = 0; i < 2000; ++i)
        c.Update(0.1f);
    EXPECT_GT(c.independentBrakeCylinder.GetPressure(), 0.004);
}

TEST(EngineControls, TheCompressorCutsInBelow130AndOutAbove140PsiGauge)
{
    Car car(Spec(BrakeConfig(), 105));
    EngineControls& c = car.Controls();
    // 131 lies between the two thresholds, where a compressor that is off stays off. The gap keeps
    // it from switching on and off around a single pressure.
    c.mainReservoir.SetPressure(GaugePsiToPressure(131.0));
    c.Update(0.1f);
    EXPECT_EQ(c.compressorRunning, 0);
    c.mainReservoir.SetPressure(GaugePsiToPressure(129.0));
    c.Update(0.1f);
    EXPECT_EQ(c.compressorRunning, 1);
    int steps = 0;
    // The step count ends the loop if the compressor never cuts out, and the check after it then
    // fails. The compressor's 0.011578 is about 150 psi gauge, so the reservoir is able to pass
    // 140.
    while (c.compressorRunning && steps < 100000) {
        c.Update(0.1f);
        ++steps;
    }
    EXPECT_EQ(c.compressorRunning, 0);
    EXPECT_GT(PressureToGaugePsi(c.mainReservoir.GetPressure()), 140.0);

    Car idle(Spec(BrakeConfig(), 106));
    EngineControls& d = idle.Controls();
    // At 100 psi the compressor is called for, but with no efficiency it must add nothing. Other
    // volumes may still draw air, hence the check for no more than the starting pressure.
    d.compressorEfficiency = 0.0f;
    d.mainReservoir.SetPressure(GaugePsiToPressure(100.0));
    for (int i = 0; i < 1000; ++i)
        d.Update(0.1f);
    EXPECT_LE(d.mainReservoir.GetPressure(), GaugePsiToPressure(100.0));
}

TEST(CarControls, CarsWithoutBrakePipePressureExchangeNoAir)
{
    Car a(Spec(BrakeConfig(), 107));
    Car b(Spec(BrakeConfig(), 108));
    // This spec gives the pipe a volume but no pressure setting, which is what shuts the car out
    // of the exchange.
    Car none(Spec("volume { trainbrakepipe 0.06 }\n", 109));
    a.Controls().brakePipe.SetPressure(0.0059);
    none.Controls().brakePipe.SetPressure(0.0050);
    a.Controls().ExchangeAirWithNeighbour(0.1f, none.Controls());
    EXPECT_DOUBLE_EQ(a.Controls().brakePipe.GetPressure(), 0.0059);
    EXPECT_DOUBLE_EQ(none.Controls().brakePipe.GetPressure(), 0.0050);
    // The same two pressures as before, now between fully configured cars, show that the
    // difference itself is enough to move air.
    b.Controls().brakePipe.SetPressure(0.0050);
    a.Controls().ExchangeAirWithNeighbour(0.1f, b.Controls());
    EXPECT_LT(a.Controls().brakePipe.GetPressure(), 0.0059);
    EXPECT_GT(b.Controls().brakePipe.GetPressure(), 0.0050);
}

TEST(CarControls, HandBrakeAndReverserAsTheCarSeesThem)
{
    Car car(Spec(BrakeConfig("motor { resistance 1 maxspeed 30 }\nthrottle-power { 8 { 0 100 } }\n"), 110));
    EngineControls& c = car.Controls();
    // A car turned round in the train sees 0 and 2 swapped, while neutral stays 1.
    struct Case
    {
        int32_t reverser;
        bool reversed;
        int32_t seen;
    } cases[] = {{2, false, 2}, {2, true, 0}, {0, false, 0}, {0, true, 2}, {1, false, 1}, {1, true, 1}};
    for (const Case& k : cases) {
        car.train.reverser = k.reverser;
        car.vehicle.SetReversedInTrain(k.reversed);
        EXPECT_EQ(GetEffectiveReverser(c), k.seen);
    }
    car.vehicle.SetReversedInTrain(false);
    car.train.reverser = 2;
    // The hand brake makes the car see neutral, so full throttle must add neither momentum nor
    // force.
    c.handBrake = 1;
    EXPECT_EQ(GetEffectiveReverser(c), 1);
    c.appliedThrottle = 1.0f;
    TrainCarPhysicsCore& core = *car.vehicle.GetCore();
    core.momentum = 0.0;
    c.ApplyTraction(0.1f, core);
    EXPECT_EQ(core.momentum, 0.0);
    EXPECT_EQ(core.currentForce, 0.0);
    c.handBrake = 0;
    // Raised far beyond the demand so that adhesion does not cap the result.
    car.vehicle.SetMaximumTractiveEffort(1e9);
    c.ApplyTraction(0.1f, core);
    // The table's 100 counts as kilonewtons: 100 * 1000 * 0.1 s = 10000.
    EXPECT_NEAR(core.momentum, 100.0 * 0.1 * 1000.0, 1e-3);
}

TEST(CarControls, ScriptBrakePressureReadsBackInKilopascals)
{
    Car car(Spec(BrakeConfig(), 111));
    EngineControls& c = car.Controls();
    EXPECT_TRUE(c.SetEngineSetting("script-brake-pressure", 100.0f));
    float kpa = 0.0f;
    EXPECT_TRUE(c.GetEngineSetting("script-brake-pressure", kpa));
    // The setting goes in as kilopascals, is kept as a pressure and is converted back on reading,
    // so the expected value takes the same round trip.
    EXPECT_NEAR(kpa, float(PressureToKPa(KPaToPressure(100.0))), 1e-3f);
    EXPECT_GE(GetBrakeCylinderPressure(c), KPaToPressure(100.0));
    // An unknown name is reported by the return value.
    EXPECT_FALSE(c.SetEngineSetting("no-such-setting", 1.0f));
    EXPECT_TRUE(c.SetEngineSetting("reverser", 2.0f));
    float reverser = 0.0f;
    EXPECT_TRUE(c.GetEngineSetting("reverser", reverser));
    EXPECT_EQ(reverser, 2.0f);
}

TEST(EngineControls, DynamicBrakeOnACarAtRestAppliesNoImpulse)
{
    Car car(Spec(BrakeConfig("motor { resistance 1 maxspeed 30 }\ndynamic-brake { 8 { 0 150 } }\n"), 112));
    EngineControls& c = car.Controls();
    car.train.reverser = 2;
    car.train.dynamicBrakeMode = 2;
    car.vehicle.SetMaximumTractiveEffort(1e9);
    c.appliedThrottle = 1.0f;
    TrainCarPhysicsCore& core = *car.vehicle.GetCore();
    core.momentum = 0.0;
    c.ApplyTraction(0.1f, core);
    EXPECT_EQ(core.momentum, 0.0);
    // A full step of braking would take far more than 50, so the impulse is cut to what is left
    // and the car ends exactly at rest.
    core.momentum = 50.0;
    c.ApplyTraction(0.1f, core);
    EXPECT_EQ(core.momentum, 0.0); // capped by the momentum, never reversing the car
}

TEST(EngineControls, AMotorWithoutRatedVoltageOrTimeDrawsNoCurrent)
{
    Car car(Spec(BrakeConfig("motor { resistance 1 maxspeed 30 }\nthrottle-power { 8 { 0 100 } }\n"), 113));
    EngineControls& c = car.Controls();
    car.train.reverser = 2;
    c.appliedThrottle = 1.0f;
    car.vehicle.SetMaximumTractiveEffort(1e9);
    TrainCarPhysicsCore& core = *car.vehicle.GetCore();
    // The motor block gives a resistance and a top speed but no rated voltage or time. The step of
    // zero length checks that the force also stays finite when there is no time to divide by.
    for (float dt : {0.1f, 0.0f}) {
        c.ApplyTraction(dt, core);
        EXPECT_EQ(c.tractionCurrent, 0.0) << dt;
        EXPECT_TRUE(std::isfinite(core.currentForce)) << dt;
    }
}

// Holds the clock at 100.0, so the bail times in the test below are fixed distances from now.
double OneSecondAgo()
{
    return 100.0;
}

TEST(EngineControls, BailOffChargesTheNumberFourPipeForOneSecond)
{
    Car car(Spec(BrakeConfig(), 114));
    EngineControls& c = car.Controls();
    const TrainsClock::Source old = TrainsClock::Install(&OneSecondAgo);
    // Half a second before the clock's 100.0, inside the one-second window, so the pipe charges.
    car.train.bailTime = 99.5;
    c.Update(0.1f);
    EXPECT_GT(c.no4Pipe.GetPressure(), AtmosphericPressure());
    // Two seconds before, so the window is over and the pipe must vent. The 200 seconds of steps
    // give it time to come within tolerance.
    car.train.bailTime = 98.0;
    for (int i = 0; i < 2000; ++i)
        c.Update(0.1f);
    EXPECT_NEAR(c.no4Pipe.GetPressure(), AtmosphericPressure(), 5e-5);
    TrainsClock::Install(old);
}

TEST(EngineControls, ResistanceAtTopSpeedUsesTheDavisTermsInLongTons)
{
    Car car(Spec(BrakeConfig("motor { maxspeed 30 axle-count 6 surface-area 12 moving-friction-coefficient 0.03 "
                             "air-drag-coefficient 0.002 }\n"),
                 120));
    // W is about 49.2 long tons and V about 67.1 mph. The axle, weight, speed and drag terms come
    // to roughly 174 + 64 + 99 + 108 = 445.
    const double W = 50000.0 * 2.204 / 2240.0, V = double(30.0f) * 2.237;
    EXPECT_NEAR(car.Controls().GetResistanceAtMaxSpeed(),
                6 * 29.0 + W * 1.3 + W * double(0.03f) * V + double(0.002f) * 12.0 * V * V, 1e-6);
}

TEST(EngineControls, RecordsOfOlderVersionsLeaveOutTheirLaterFields)
{
    // The sizes add up to 97, 101 and 109 bytes. The script brake pressure adds 4 bytes from
    // version 10 on, and version 15 puts the 8-byte id of the spec in front.
    struct Case
    {
        uint32_t version;
        int64_t bytes;
    } cases[] = {{9, 10 * 4 + 4 + 1 + 4 + 8 + 20 + 8 + 4 + 4 + 4},
                 {14, 10 * 4 + 4 + 1 + 4 + 8 + 20 + 8 + 4 + 4 + 4 + 4},
                 {15, 8 + 10 * 4 + 4 + 1 + 4 + 8 + 20 + 8 + 4 + 4 + 4 + 4}};
    for (const Case& k : cases) {
        Car car(Spec(BrakeConfig(), 115));
        EngineControls& c = car.Controls();
        c.scriptBrakePressure = 0.004;
        c.appliedThrottle = 0.25f;
        CXStreamDynamicBuffer stream;
        c.Save(stream, k.version);
        EXPECT_EQ(stream.GetPosition(), k.bytes) << k.version;
        stream.Seek(0, 0);
        // Built with another spec id, so the last check can tell an id that was loaded from one
        // that was merely kept.
        Car back(Spec(BrakeConfig(), 116));
        back.Controls().Load(stream, k.version);
        // Reading must use exactly the bytes that were written, or whatever follows in a larger
        // save would be misread.
        EXPECT_EQ(stream.GetPosition(), k.bytes) << k.version;
        EXPECT_EQ(back.Controls().appliedThrottle, 0.25f);
        // The value is stored as a float, so the expected one is narrowed and widened the same
        // way. Version 9 has no such field and leaves it at zero.
        EXPECT_EQ(back.Controls().scriptBrakePressure, k.version >= 10 ? double(float(0.004)) : 0.0);
        // Version 15 names the spec the air was saved with.
        EXPECT_EQ(back.Controls().GetSpec()->GetKUID().contentId, k.version >= 15 ? 115 : 116);
    }
}

TEST(EngineControls, ShortRecordsReadAsZero)
{
    Car car(Spec(BrakeConfig(), 117));
    CXStreamDynamicBuffer stream;
    const float amount = 0.0005f;
    // Supplies just the first field, the brake pipe amount, out of the 97 bytes a version 9 record
    // holds. Fields after it must become zero and not keep the values the spec gave them.
    stream.Write(&amount, 4);
    stream.Seek(0, 0);
    car.Controls().Load(stream, 9);
    EXPECT_EQ(car.Controls().brakePipe.GetAmount(), double(amount));
    EXPECT_EQ(car.Controls().mainReservoir.GetAmount(), 0.0);
    EXPECT_EQ(car.Controls().compressorEfficiency, 0.0f);
}

TEST(CarControls, ReplicationLevelsCarryTheirFields)
{
    Car car(Spec(BrakeConfig(), 118));
    EngineControls& c = car.Controls();
    c.handBrake = 1;
    c.brakePipeEfficiency = 0.75f;
    car.vehicle.SetReversedInTrain(true);
    car.vehicle.GetCore()->momentum = 10.0;
    // Pairs of record kind and level. Of the fields checked, level 7 brings the direction and the
    // hand brake, while the other two bring the pipe efficiency, the hand brake and the air.
    struct Case
    {
        uint32_t kind;
        int32_t level;
    } cases[] = {{0x310, 2}, {0x1001, 3}, {0x1001, 7}};
    for (const Case& k : cases) {
        CXStreamDynamicBuffer stream;
        c.WriteReplicationData(k.kind, k.level, stream);
        stream.Seek(0, 0);
        Car back(Spec(BrakeConfig(), 119));
        EXPECT_TRUE(back.Controls().ReadReplicationData(k.kind, k.level, stream));
        if (k.level == 7) {
            EXPECT_EQ(back.Controls().reversed, 1);
            EXPECT_EQ(back.Controls().handBrake, 1);
        } else {
            EXPECT_EQ(back.Controls().brakePipeEfficiency, 0.75f);
            EXPECT_EQ(back.Controls().handBrake, 1);
            EXPECT_FLOAT_EQ(float(back.Controls().brakePipe.GetAmount()), float(c.brakePipe.GetAmount()));
        }
    }
    // Level 5 on an empty stream must be refused through the return value.
    CXStreamDynamicBuffer empty;
    EXPECT_FALSE(c.ReadReplicationData(0x1001, 5, empty));
}

} // namespace
