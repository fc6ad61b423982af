/*
 * Drives the steam parts one at a time, without a whole engine: boiler, running gear, cylinder,
 * firebox, relief valve and the blocks they are saved in. The physics tests set public fields by
 * hand, call a single step or query, and compare the result with a figure worked out from gas or
 * mechanics formulas. The running gear tests share a rig that links two cylinders to one gear. The
 * block tests write to a memory stream, seek back to its start and load into a fresh object,
 * because reading begins wherever the stream stands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "steam/SteamComponents.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace {

// No water mass is set, so there is nothing to hold the heat and a single step takes the
// temperature from 400 straight to its floor of 290. An empty steam space reads as one atmosphere
// rather than as a vacuum.
TEST(SteamBoiler, WithoutWaterItCoolsTo290AndReadsAtmosphericOnceTheSteamIsGone)
{
    SteamBoiler b;
    b.volume = 8.0;
    b.waterTemperature = 400.0;
    b.previousTemperature = 400.0;
    b.steamMass = 0.0;
    b.Heat(1.0, 0.0, 0.0, 1.0);
    EXPECT_EQ(b.waterTemperature, 290.0);
    EXPECT_DOUBLE_EQ(b.GetPressure(), Steam::kAtmosphere);
    EXPECT_GT(b.steamMass, 0.0); // refilled to exactly atmospheric
}

// A few grams of water losing heat at the boiler's rate: one step would carry them
// far below the air around them, and the steam chest's temperature with them.
TEST(SteamBoiler, LittleWaterCoolsToTheAirAndNoFurther)
{
    // The masses run from next to nothing to one kilogram, because the temperature change is heat
    // divided by mass and grows without bound as the mass shrinks. The checks want some cooling,
    // but never below 290.
    for (double water : {1e-30, 1e-3, 1.0}) {
        SteamBoiler b;
        b.volume = 8.0;
        b.waterMass = water;
        b.waterTemperature = 400.0;
        b.previousTemperature = 400.0;
        b.heatLoss = 2.0;
        b.Heat(0.3, 0.0, 0.0, 1.0);
        EXPECT_GE(b.waterTemperature, 290.0) << water;
        EXPECT_LT(b.waterTemperature, 400.0) << water;
    }
    // Plenty of water cools by the rate, nowhere near all the way.
    SteamBoiler b;
    b.volume = 8.0;
    // With 6000 kg the same loss over the same 0.3 s is spread so widely that the floor plays no
    // part; this shows that the floor does not replace the normal rate.
    b.waterMass = 6000.0;
    b.waterTemperature = b.previousTemperature = 400.0;
    b.heatLoss = 2.0;
    b.Heat(0.3, 0.0, 0.0, 1.0);
    EXPECT_GT(b.waterTemperature, 390.0);
}

// Drag and friction bring turning wheels to rest; they never turn them the other way.
TEST(SteamRunningGear, DragStopsTheWheelsAndNeverReversesThem)
{
    // Both directions and a very fast wheel are tried. The drag is so strong for a mass of 1000
    // that an unclamped step would carry the speed through zero and out the other side.
    for (double w : {5.0, -5.0, 300.0}) {
        SteamRunningGear gear;
        gear.wheelDiameter = 1.0;
        gear.SetCarMass(1000.0);
        gear.resistance.airDrag = 10.0;
        gear.resistance.surfaceArea = 100.0;
        // The adhesion limit is set far beyond any force in the test, so that it does not shape
        // the result.
        gear.resistance.maxAdhesionForce = 1e12;
        gear.angularVelocity = w;
        gear.Step(0.3);
        EXPECT_EQ(gear.angularVelocity, 0.0) << w;
        // Momentum must be cleared together with the wheel speed, or the two would disagree about
        // whether the car is moving.
        EXPECT_EQ(gear.momentum, 0.0) << w;
    }
    // A light drag only slows them.
    SteamRunningGear gear;
    gear.wheelDiameter = 1.0;
    gear.SetCarMass(80000.0);
    gear.resistance.maxAdhesionForce = 1e12;
    gear.angularVelocity = 20.0;
    gear.Step(0.1);
    // This guards the opposite mistake, a clamp that stops the wheels whenever there is any drag
    // at all.
    EXPECT_GT(gear.angularVelocity, 19.0);
    EXPECT_LT(gear.angularVelocity, 20.0);
}

// Two cylinders on cranks a quarter turn apart, with steam in the chest.
struct SteamGearRig
{
    SteamGearRig(double crankAngle, double chest, double cutoff)
    {
        for (SteamCylinder& c : cylinders) {
            c.pistonArea = 0.16;
            c.minVolume = 0.01;
            c.maxVolume = 0.12;
            // The stroke follows from the swept volume and the piston area: (0.12 - 0.01) / 0.16 =
            // 0.6875, the figure the cylinder test further down writes out directly.
            c.stroke = (c.maxVolume - c.minVolume) / c.pistonArea;
        }
        gear.wheelDiameter = 1.6;
        gear.SetCarMass(100000.0);
        gear.resistance.maxAdhesionForce = 1e12;
        gear.AddCrank(&cylinders[0], 0.0);
        gear.AddCrank(&cylinders[1], 1.5708);
        gear.crankAngle = crankAngle;
        gear.chestPressure = chest;
        gear.cutoff = cutoff;
    }
    // Declared ahead of the gear so that they are built before it and destroyed after it; the gear
    // is handed their addresses.
    SteamCylinder cylinders[2];
    SteamRunningGear gear;
};

// An engine at rest with steam in the chest starts from any crank position,
// dead centres included, and its reverser decides the way.
TEST(SteamRunningGear, SteamInTheChestStartsTheWheelsFromAnyCrankPosition)
{
    // The reference is the speed reached in 10 ms from crank angle 0, which is a dead centre for
    // the first cylinder.
    const double atRest0 = [] {
        SteamGearRig rig(0.0, 590000.0, 0.45);
        rig.gear.Step(0.01);
        return rig.gear.angularVelocity;
    }();
    EXPECT_GT(atRest0, 0.0);
    // The quarter turns put one cylinder or the other at a dead centre, and 0.7 and 6.0 lie
    // between. Equal speeds from all of them mean that the starting torque does not depend on the
    // crank angle; a torque taken from the momentary piston position would fail here.
    for (double angle : {0.0, 1.5708, 0.7, 3.14159, 4.71239, 6.0}) {
        SteamGearRig rig(angle, 590000.0, 0.45);
        rig.gear.Step(0.01);
        EXPECT_DOUBLE_EQ(rig.gear.angularVelocity, atRest0) << angle;
        EXPECT_GT(rig.gear.momentum, 0.0) << angle;
    }
    // The sign of the cut-off is the direction: -0.45 gives the same speed as 0.45, turned round.
    SteamGearRig back(0.0, 590000.0, -0.45);
    back.gear.Step(0.01);
    EXPECT_DOUBLE_EQ(back.gear.angularVelocity, -atRest0);
    // No steam above the air, or the valve gear in mid-gear, gives no torque.
    for (auto [chest, cutoff] : {std::pair{Steam::kAtmosphere, 0.45}, std::pair{590000.0, 0.0}}) {
        SteamGearRig idle(0.0, chest, cutoff);
        idle.gear.Step(0.01);
        EXPECT_EQ(idle.gear.angularVelocity, 0.0) << chest << " " << cutoff;
    }
}

// Each force is integrated once over the step: one step of a second moves the
// wheels as much as a thousand steps of a millisecond.
TEST(SteamRunningGear, ForcesAreIntegratedOncePerStep)
{
    struct Case
    {
        const char* what;
        double chest, gradient, initial;
    };
    // A negative gradient runs downhill in the forward direction. The cases cover steam alone, the
    // grade alone, and both working against each other.
    const Case cases[] = {
        {"steam on the level", 590000.0, 0.0, 1.0},
        {"rolling down a grade", Steam::kAtmosphere, -2.0, 1.0},
        {"steam up a grade", 590000.0, 1.0, 5.0},
    };
    for (const Case& c : cases) {
        SteamGearRig once(0.0, c.chest, 0.45), often(0.0, c.chest, 0.45);
        for (SteamGearRig* rig : {&once, &often}) {
            rig->gear.resistance.gradient = c.gradient;
            // Drag that grows with speed would make one long step differ from many short ones for
            // a good reason, so those terms are taken out to leave a nearly constant force.
            rig->gear.resistance.axleCount = 0;
            rig->gear.resistance.movingFriction = rig->gear.resistance.airDrag = 0.0;
            rig->gear.angularVelocity = c.initial;
        }
        // Only the drag that does not depend on the speed is left.
        once.gear.Step(1.0);
        for (int i = 0; i < 1000; ++i)
            often.gear.Step(0.001);
        // Without this check a gear that never moved would pass the next one, as both rigs would
        // still agree.
        EXPECT_NE(once.gear.angularVelocity, c.initial) << c.what;
        // The tolerance is one per cent of the change in speed, not of the speed itself. A force
        // applied twice in a step would show up as a far larger gap.
        EXPECT_NEAR(often.gear.angularVelocity, once.gear.angularVelocity,
                    std::fabs(once.gear.angularVelocity - c.initial) * 0.01)
            << c.what;
    }
    // A grade pulls the car at g times the grade (20 lbf a long ton for each per cent).
    SteamGearRig grade(0.0, Steam::kAtmosphere, 0.45);
    grade.gear.resistance.gradient = -1.0;
    grade.gear.resistance.axleCount = 0;
    grade.gear.Step(1.0);
    // The rig starts at rest and runs for one second, so the rim speed, angular velocity times the
    // 0.8 m radius, is numerically the acceleration: about 0.0875 m/s2 for a one per cent grade.
    const double rimAcceleration = grade.gear.angularVelocity * 0.8;
    EXPECT_NEAR(rimAcceleration, 20.0 * 4.448 * 2.204 / 2240.0, 1e-9);
}

TEST(SteamCylinder, TheMeanTorqueIsTheIndicatorWorkOfATurn)
{
    SteamCylinder c;
    c.pistonArea = 0.16;
    c.minVolume = 0.01;
    c.maxVolume = 0.12;
    c.stroke = 0.6875;
    // Admission to 45 %, expansion from 0.0595 to 0.12 m3, exhaust at one atmosphere.
    const double stroke = 0.11 * (590000.0 * (0.45 + 0.0595 / 0.11 * std::log(0.12 / 0.0595)) - Steam::kAtmosphere);
    // The cylinder works on both faces, so a turn holds two strokes, and work divided by the 2 pi
    // radians of a turn gives the mean torque. The cut-off volume 0.0595 is 0.01 + 0.45 x 0.11.
    EXPECT_NEAR(c.GetMeanTorque(590000.0, 0.45), 2.0 * stroke / (2.0 * M_PI), 1e-6);
    EXPECT_NEAR(c.GetMeanTorque(590000.0, -0.45), -2.0 * stroke / (2.0 * M_PI), 1e-6);
    // A longer cut-off works harder and uses more steam.
    EXPECT_GT(c.GetMeanTorque(590000.0, 0.75), c.GetMeanTorque(590000.0, 0.45));
    EXPECT_GT(c.GetSteamPerTurn(590000.0, 530.0, 0.75), c.GetSteamPerTurn(590000.0, 530.0, 0.45));
    // Each face fills to the cut-off volume at chest pressure, less what the clearance volume
    // already holds at one atmosphere. The gas law is used here without the kMolPerKg factor that
    // the boiler's steam needs, so the amount is in moles and not in kilograms.
    EXPECT_NEAR(c.GetSteamPerTurn(590000.0, 530.0, 0.45),
                2.0 * (590000.0 * 0.0595 - Steam::kAtmosphere * 0.01) / (Steam::kGas * 530.0), 1e-9);
    // Chest pressure too low to beat the exhaust, or not a number, does nothing.
    for (double p : {Steam::kAtmosphere, 120000.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(c.GetMeanTorque(p, 0.45), 0.0) << p;
    }
    EXPECT_EQ(c.GetSteamPerTurn(std::numeric_limits<double>::quiet_NaN(), 530.0, 0.45), 0.0);
}

TEST(SteamFirebox, CoalMixesTheFireDownButNotBelowItsMinimum)
{
    SteamFirebox f;
    f.coalMass = 100.0;
    f.fireTemperature = 1000.0;
    f.minFireTemperature = 500.0;
    f.maxCoalMass = 1000.0;
    f.AddCoal(100.0);
    // New coal comes in at 273 and mixes by mass: 100 at 1000 with 100 at 273 gives 636.5.
    EXPECT_DOUBLE_EQ(f.fireTemperature, (100.0 * 1000.0 + 100.0 * 273.0) / 200.0);
    // The second load would cool the mix to roughly 300 and bring the mass to 2200, so both limits
    // act: the temperature stops at its minimum of 500 and the mass at 1000.
    f.AddCoal(2000.0);
    EXPECT_EQ(f.fireTemperature, 500.0);
    EXPECT_EQ(f.coalMass, 1000.0);
}

TEST(SteamFirebox, DraughtAboveOneThrowsCoal)
{
    struct Case
    {
        double blower;
        double expectedLossPerSecond;
    } cases[] = {{2.0, 0.0}, {3.0, 0.005}};
    // A draught of exactly 1 throws nothing. At 1.5 the fire loses 0.5 per cent of its coal in a
    // second, so 1000 becomes 995.
    for (const Case& c : cases) {
        SteamFirebox f;
        f.coalMass = 1000.0;
        f.idealCoalMass = 1000.0;
        f.blowerEffect = 1.0;
        f.blowerSetting = c.blower;
        f.ratedPressure = 2.0;
        f.referenceCutoff = f.referenceSpeed = 1.0;
        f.burnRate = f.burnRateIdle = 0.0; // nothing burns: only the draught takes coal
        f.minFireTemperature = f.maxFireTemperature = 500.0;
        // blower x effect x (boiler / rated) = 1 and 1.5
        f.Burn(1.0, 0.0, 0.0, 0.0, 1.0, 300.0);
        EXPECT_NEAR(f.coalMass, 1000.0 * (1.0 - c.expectedLossPerSecond), 1e-9) << c.blower;
    }
}

TEST(SteamFirebox, NoDraughtBurnsNothingAndMakesNoCoal)
{
    SteamFirebox f;
    f.coalMass = 500.0;
    f.idealCoalMass = 500.0;
    f.burnRate = 0.5;
    f.burnRateIdle = 0.01;
    f.ratedPressure = 1e6;
    f.referenceCutoff = 0.4;
    f.referenceSpeed = 10.0;
    f.minFireTemperature = 500.0;
    f.maxFireTemperature = 1300.0;
    f.fireTemperature = 900.0;
    f.Burn(1.0, 0.0, 0.0, 0.0, 0.0, 400.0);
    // Only an upper bound is checked: a burn rate that came out negative would show as coal
    // gained.
    EXPECT_LE(f.coalMass, 500.0);
}

TEST(SteamReliefValve, OpensAboveItsSetPressureAndClosesBelowTheBlowdown)
{
    SteamBoiler b;
    b.volume = 1.0;
    b.previousTemperature = 450.0;
    // Solves the gas law for the steam mass that gives a wanted pressure. Its 450 has to match the
    // boiler temperature set just above, or the pressures in the table would be off.
    auto steamFor = [&](double p) { return p * b.GetFreeVolume() / (Steam::kMolPerKg * Steam::kGas * 450.0); };
    SteamReliefValve valve(&b, 1.8e6, 34473.0, 0.5);
    struct Case
    {
        double pressure;
        bool open;
    } cases[] = {{1.79e6, false}, {1.81e6, true}, {1.78e6, true}, {1.8e6 - 34473.0 - 10.0, false}};
    for (const Case& c : cases) {
        b.steamMass = steamFor(c.pressure);
        // A step of no time updates the open state without letting steam out.
        valve.Step(0.0);
        EXPECT_EQ(valve.open != 0, c.open) << c.pressure;
    }
    // With its set pressure at one atmosphere and no blowdown, this valve is open at 1e6 and
    // passes its full flow: 30 x 0.1 s = 3.
    SteamReliefValve plug(&b, 101325.0, 0.0, 30.0);
    b.steamMass = steamFor(1e6);
    const double before = b.steamMass;
    plug.Step(0.1);
    EXPECT_NEAR(before - b.steamMass, 3.0, 1e-9);
}

TEST(SteamCylinder, ASideBelowAtmosphericIsRefilledToExactlyAtmospheric)
{
    SteamCylinder c;
    c.minVolume = 0.01;
    c.maxVolume = 0.1;
    c.frontTemperature = 400.0;
    c.frontSteam = 0.0;
    // Asking for the pressure also changes the cylinder: it fills the empty side, and the next
    // check relies on that, so the two cannot change places.
    EXPECT_DOUBLE_EQ(c.GetSidePressure(true), Steam::kAtmosphere);
    EXPECT_NEAR(c.frontSteam * Steam::kGas * 400.0 / c.FrontVolume(), Steam::kAtmosphere, 1e-6);
}

TEST(SteamValveGear, AnEleventhCylinderOrCrankIsIgnored)
{
    SteamCylinder cylinders[11];
    SteamCylinderSet set;
    SteamRunningGear gear;
    for (SteamCylinder& c : cylinders) {
        // One more than fits is offered to both holders. The eleventh has to be dropped quietly,
        // with the count staying at ten.
        set.AddCylinder(&c);
        gear.AddCrank(&c, 0.0);
    }
    EXPECT_EQ(set.cylinderCount, 10);
    EXPECT_EQ(gear.crankCount, 10);
}

TEST(SteamBlocks, AFireboxBlockRoundTripsAllItsFields)
{
    SteamFirebox f;
    double* fields[] = {&f.coalMass,        &f.reserveFactor,      &f.blowerSetting,      &f.blowerEffect,
                        &f.burnRateIdle,    &f.burnRate,           &f.idealCoalMass,      &f.fuelSpecificHeat,
                        &f.ratedPressure,   &f.minFireTemperature, &f.maxFireTemperature, &f.fireTemperature,
                        &f.maxCoalMass,     &f.heatOutput,         &f.fuelEnergy,         &f.referenceSpeed,
                        &f.referenceCutoff, &f.fireboxEfficiency,  &f.heatingSurfaceArea, &f.thermalConductivity,
                        &f.plateThickness};
    double value = 1.5;
    // The values run from 2.5 to 22.5, all different, so two fields swapped between saving and
    // loading would be noticed. A float holds each of them exactly.
    for (double* field : fields)
        *field = value += 1.0;
    CXStreamDynamicBuffer stream;
    f.Save(stream);
    // Two header words, the tag and the version, come before 21 fields. The fields are doubles in
    // memory but take four bytes each in the stream, 92 bytes in all.
    EXPECT_EQ(stream.GetPosition(), 8 + 21 * 4);
    stream.Seek(0, 0);
    SteamFirebox back;
    back.Load(stream);
    // This list must keep the order of the first one, as the loop below compares them by index.
    const double* again[] = {&back.coalMass,           &back.reserveFactor,       &back.blowerSetting,
                             &back.blowerEffect,       &back.burnRateIdle,        &back.burnRate,
                             &back.idealCoalMass,      &back.fuelSpecificHeat,    &back.ratedPressure,
                             &back.minFireTemperature, &back.maxFireTemperature,  &back.fireTemperature,
                             &back.maxCoalMass,        &back.heatOutput,          &back.fuelEnergy,
                             &back.referenceSpeed,     &back.referenceCutoff,     &back.fireboxEfficiency,
                             &back.heatingSurfaceArea, &back.thermalConductivity, &back.plateThickness};
    for (size_t i = 0; i < 21; ++i)
        EXPECT_FLOAT_EQ(float(*again[i]), float(*fields[i])) << i;
}

TEST(SteamBlocks, AVersionOneFireboxIgnoresWordsSevenToNine)
{
    CXStreamDynamicBuffer stream;
    const uint32_t header[2] = {Steam::kBlockTag, 1};
    stream.Write(header, 8);
    // A version 1 block has 18 words. 111, 222 and 333 stand in the ignored places; the 600 after
    // them must still reach the minimum temperature, which proves that they are read past and not
    // left in the stream.
    const float words[18] = {10,  0.8f, 0.5f, 0.4f, 0.02f, 0.6f, 111, 222,   333,
                             600, 1400, 900,  1200, 0,     2e7f, 12,  0.35f, 0.7f};
    stream.Write(words, sizeof words);
    stream.Seek(0, 0);
    SteamFirebox f;
    // A marker value: if one of the ignored words were stored as the ideal mass, 77 would be lost.
    f.idealCoalMass = 77.0;
    f.Load(stream);
    EXPECT_EQ(stream.GetPosition(), 8 + 18 * 4);
    EXPECT_FLOAT_EQ(float(f.coalMass), 10.0f);
    EXPECT_FLOAT_EQ(float(f.minFireTemperature), 600.0f);
    EXPECT_FLOAT_EQ(float(f.fireboxEfficiency), 0.7f);
    EXPECT_EQ(f.idealCoalMass, 77.0);
}

TEST(SteamBlocks, AnUntaggedBlockConsumesOneWordAndKeepsTheValues)
{
    CXStreamDynamicBuffer stream;
    const uint32_t notTag = 12345;
    stream.Write(&notTag, 4);
    const float more = 99.0f;
    stream.Write(&more, 4);
    stream.Seek(0, 0);
    SteamBoiler b;
    b.waterMass = 5000.0;
    b.volume = 8.0;
    b.Load(stream);
    // Only the word tested as a tag is used up, so the 99 after it is left for whatever reads the
    // stream next.
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(b.waterMass, 5000.0);
    EXPECT_EQ(b.volume, 8.0);
}

TEST(SteamBlocks, ReplacementRulesMendInvalidFields)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SteamCylinder c;
    c.pistonPosition = -0.5;
    c.pistonArea = 0.0;
    c.frontTemperature = nan;
    c.maxVolume = 0.1;
    CXStreamDynamicBuffer stream;
    c.Save(stream);
    stream.Seek(0, 0);
    SteamCylinder back;
    back.Load(stream);
    // Each bad field gets its own replacement after the round trip: a negative position becomes 0,
    // a zero area 0.2441 and a temperature that is not a number 273.
    EXPECT_EQ(back.pistonPosition, 0.0);
    EXPECT_DOUBLE_EQ(back.pistonArea, double(0.2441));
    EXPECT_EQ(back.frontTemperature, 273.0);

    SteamCylinderSet set;
    // The count claims three cylinders though none was added. It comes back as 0, so a loaded set
    // does not claim cylinders it lacks, while the direction survives.
    set.cylinderCount = 3;
    set.direction = 1;
    CXStreamDynamicBuffer setStream;
    set.Save(setStream);
    setStream.Seek(0, 0);
    SteamCylinderSet setBack;
    setBack.Load(setStream);
    EXPECT_EQ(setBack.cylinderCount, 0);
    EXPECT_EQ(setBack.direction, 1);
}

TEST(SteamBlocks, AFireboxSavedEmptyLoadsEmpty)
{
    struct Case
    {
        double saved;
        double loaded;
    } cases[] = {{0.0, 0.0}, {-3.0, 500.0}, {std::numeric_limits<double>::quiet_NaN(), 500.0}, {42.0, 42.0}};
    for (const Case& c : cases) {
        SteamFirebox f;
        f.coalMass = c.saved;
        CXStreamDynamicBuffer stream;
        f.Save(stream);
        stream.Seek(0, 0);
        SteamFirebox back;
        back.Load(stream);
        EXPECT_EQ(back.coalMass, c.loaded) << c.saved;
    }
}

TEST(SteamBlocks, AStreamThatEndsEarlyGivesTheReplacementValues)
{
    CXStreamDynamicBuffer stream;
    const uint32_t header[2] = {Steam::kBlockTag, 1};
    // The stream holds a valid tag and version but no fields, so every field read runs past the
    // end.
    stream.Write(header, 8);
    stream.Seek(0, 0);
    SteamChest chest;
    chest.Load(stream);
    EXPECT_EQ(chest.volume, 0.0); // 0 is a valid number: only NaN is replaced here
    SteamRunningGear gear;
    CXStreamDynamicBuffer gearStream;
    gearStream.Write(header, 8);
    gearStream.Seek(0, 0);
    gear.Load(gearStream);
    // A crank count taken from missing data must not be left undefined, since it says how many
    // cranks the gear has.
    EXPECT_EQ(gear.crankCount, 0);
    EXPECT_TRUE(std::isfinite(gear.momentum));
}

} // namespace
