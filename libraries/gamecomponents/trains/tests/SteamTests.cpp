/*
 * Drives a steam plant inside a harness vehicle and checks its numbers: starting from rest at
 * several step lengths, cutoff, injectors, firing, tractive effort, safety valves, and saving and
 * loading. Loco ties a world, a train and a vehicle together, and Plant hands out the vehicle's
 * controls; most tests set masses or settings on the plant directly, run Update once and read the
 * plant, the vehicle's loads or the train's brakes. The start tests build a whole consist from
 * fixture files instead. Some load tests write records by hand, so they depend on the exact order
 * and size of the fields in the stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HarnessConsist.h"
#include "TrainsTestSupport.h"
#include "channels/ValueLink.h"
#include "physics/TrainCarPhysicsCore.h"
#include "steam/SteamEngineControls.h"

using trains_test::FixturePath;
using trains_test::Spec;

namespace {

// Valve pressures are written in kilopascals and held in pascals, so 1300 reads back as 1300000.
// The fire starts at half of max-coal-mass, 500 of the 1000 here.
const char* const kSteam = R"(
motor { maxspeed 25 axle-count 6 }
steam { boiler-volume 8 safety-valve-low-pressure 1200 safety-valve-high-pressure 1300 speed 10 cutoff 0.4
  piston-area 0.16 piston-volume-min 0.01 piston-volume-max 0.12 max-coal-mass 1000 water-injector-rate 3 }
)";

struct Loco
{
    // Model 1 is the simple steam model and model 2 the realistic one. The engine spec goes in
    // before the vehicle joins the train.
    explicit Loco(int32_t content, int32_t model = 2, const char* text = kSteam) : train(world, 0)
    {
        vehicle.SetWheelDiameter(1.5f);
        vehicle.SetEngineSpec(Spec(text, content));
        vehicle.SetTrain(&train);
        train.SetTrainPhysicsModel(model);
    }
    // Valid only when the spec text has a steam block, because the result of the cast is used
    // without a check.
    SteamEngineControls& Plant() { return *dynamic_cast<SteamEngineControls*>(vehicle.GetControls()); }

    // The order of these members matters: the train is built on the world, and the vehicle,
    // declared last, is destroyed first while its train still exists.
    HarnessWorld world;
    TrainControls train;
    HarnessVehicle vehicle{"loco", 90000.0, true, 10.0f, 10.0f};
};

// A locomotive of the fixture's spec with four wagons, standing with its boiler
// at about 600 kPa and its chest at 590 kPa; regulator and reverser at 0.6 set
// it going. Returns the metres covered in the given time.
double SteamStartDistance(float dt, double grade, double seconds)
{
    std::string error;
    const auto steam = LoadEngineSpec(FixturePath("steam-config.txt"), error);
    const auto wagon = LoadEngineSpec(FixturePath("wagon-config.txt"), error);
    if (!steam || !wagon) {
        // The function returns a value, so the fatal ASSERT macros cannot be used here; it records
        // the failure and returns 0, which then also fails the caller's minimum distance.
        ADD_FAILURE() << error;
        return 0.0;
    }
    HarnessConsist consist;
    HarnessVehicle& engine = consist.AddVehicle("loco", 100000.0, steam, true, 20.0f);
    engine.SetMaximumTractiveEffort(250000.0);
    engine.SetWheelDiameter(1.6f);
    for (int i = 1; i <= 4; ++i)
        consist.AddVehicle("car" + std::to_string(i), 60000.0, wagon, false, 15.0f);
    consist.SetGradient(grade);
    consist.Assemble(2);
    auto* plant = dynamic_cast<SteamEngineControls*>(engine.GetControls());
    if (!plant) {
        ADD_FAILURE() << "no steam controls";
        return 0.0;
    }
    SteamBoiler& boiler = *plant->boiler;
    // Both temperatures are set together so that the first step does not start from a difference
    // between them.
    boiler.waterTemperature = boiler.previousTemperature = 430.0;
    // Ideal gas law solved for mass: pressure times volume over R times temperature gives moles,
    // and dividing by the moles in a kilogram gives kilograms.
    boiler.steamMass = 600000.0 * boiler.GetFreeVolume() / (Steam::kMolPerKg * Steam::kGas * 430.0);
    SteamChest& chest = *plant->steamChest;
    chest.temperature = 530.0;
    // The chest counts its steam in moles, so the same law is used here without the division by
    // moles per kilogram that the boiler needs.
    chest.steamAmount = 590000.0 * chest.volume / (Steam::kGas * chest.temperature);
    // Both brakes are released before the regulator opens, so that only the load and the gradient
    // resist the start.
    consist.Train().SetTrainBrakes(0.0f);
    consist.Train().locoBrakeSetting = 0.0f;
    plant->SetEngineSetting("reverser", 0.6f);
    plant->SetEngineSetting("regulator", 0.6f);
    // Rounded, not truncated: 0.1f is slightly more than 0.1 as a double, so 120 seconds divide
    // into just under 1200 steps and a plain cast would run 1199.
    const int steps = int(std::lround(seconds / double(dt)));
    for (int n = 0; n < steps; ++n)
        consist.Step(dt);
    return consist.Distance();
}

// A standing locomotive with steam in its chest starts at any step length, and
// covers the same ground in the same time whatever the step.
void ExpectSteamStartsAlikeAtEveryStep(double grade, double atLeast)
{
    // The finest step, 80000 of them for the 120 seconds, serves as the reference for the coarser
    // ones.
    const double reference = SteamStartDistance(0.0015f, grade, 120.0);
    // Without this lower bound, a locomotive that never moved would agree with itself at every
    // step length and pass.
    EXPECT_GT(reference, atLeast) << grade;
    for (float dt : {0.005f, 0.01f, 0.02f, 0.05f, 0.1f}) {
        const double d = SteamStartDistance(dt, grade, 120.0);
        // The tolerance is two percent of the reference, so a run of 500 m may differ by 10 m.
        EXPECT_NEAR(d, reference, reference * 0.02) << "grade " << grade << " step " << dt;
    }
}

TEST(SteamEngineControls, AStandingLocomotiveStartsOnTheLevelAlikeAtEveryStep)
{
    ExpectSteamStartsAlikeAtEveryStep(0.0, 500.0);
}

TEST(SteamEngineControls, AStandingLocomotiveStartsUpAGradeAlikeAtEveryStep)
{
    ExpectSteamStartsAlikeAtEveryStep(0.01, 200.0);
}

TEST(SteamEngineControls, ASteamSpecBuildsThePlantAndMarksTheCar)
{
    Loco loco(300);
    SteamEngineControls& p = loco.Plant();
    EXPECT_TRUE(loco.vehicle.IsSteam());
    // The spec gives no cylinder count, so two is the default. The count is held in three places,
    // the cylinder list, the cylinder set and the running gear, and they have to agree.
    EXPECT_EQ(p.cylinders.size(), 2u);
    EXPECT_EQ(p.cylinderSet->cylinderCount, 2);
    EXPECT_EQ(p.runningGear->crankCount, 2);
    // A new plant stands in full forward gear at 0.75; the spec's cutoff of 0.4 is not the
    // starting setting.
    EXPECT_EQ(p.cylinderSet->cutoff, 0.75f);
    EXPECT_DOUBLE_EQ(p.boiler->volume, 8.0);
    EXPECT_DOUBLE_EQ(p.firebox->coalMass, 500.0);
    EXPECT_DOUBLE_EQ(p.runningGear->wheelDiameter, double(1.5f));
    EXPECT_DOUBLE_EQ(p.highSafetyValve->setPressure, 1300000.0);
    // Controls refuse a spec without a steam plant.
    EXPECT_FALSE(p.SetSpec(Spec("motor { maxspeed 10 }\n", 301)));
}

TEST(SteamEngineControls, SimpleModelCutoffShortensWithSpeed)
{
    struct Case
    {
        // Just under the spec's speed of 10 the cutoff is the spec's 0.4; at rest it is the full
        // 0.75, and at 60 it is down to 0.1.
        float speed;
        double cutoff;
    } cases[] = {{9.9f, 0.4}, {0.0f, 0.75}, {60.0f, 0.1}};
    for (const Case& c : cases) {
        Loco loco(302, 1);
        loco.vehicle.SetVelocity(c.speed);
        // A step of zero length is enough to work out the cutoff from the speed, and nothing else
        // has time to change.
        loco.Plant().Update(0.0f);
        EXPECT_NEAR(loco.Plant().cutoff, c.cutoff, 1e-6) << c.speed;
    }
}

TEST(SteamEngineControls, TheReverserSettingIsTheCutoffInHundredths)
{
    Loco loco(303);
    struct Case
    {
        float set;
        float cutoff;
        // The setting is scaled by 0.75 and cut down to whole hundredths: 0.333 gives 0.24975,
        // which is kept as 0.24, not 0.25. Reading divides by 0.75 again, so 0.32 comes back
        // instead of 0.333. The sign survives for reverse.
        float readBack;
    } cases[] = {{1.0f, 0.75f, 1.0f}, {0.333f, 0.24f, 0.32f}, {-1.0f, -0.75f, -1.0f}};
    for (const Case& c : cases) {
        EXPECT_TRUE(loco.Plant().SetEngineSetting("reverser", c.set));
        EXPECT_FLOAT_EQ(loco.Plant().cylinderSet->cutoff, c.cutoff);
        float value = 0.0f;
        EXPECT_TRUE(loco.Plant().GetEngineSetting("reverser", value));
        EXPECT_NEAR(value, c.readBack, 1e-6f);
    }
    // A name that is not a setting of the plant is answered with false.
    EXPECT_FALSE(loco.Plant().SetEngineSetting("script-brake-pressure", 1.0f));
}

TEST(SteamEngineControls, TheAutomaticFiremanRunsTheInjectorsByTheWaterLevel)
{
    // Level 0.6 runs the first injector only, 0.4 both (rates 3 and 2 units a second).
    const char* text = R"(
steam { boiler-volume 8 minimum-volume 0 maximum-volume 8000 water-injector-rate 3 water-injector-rate2 2 }
)";
    struct Case
    {
        double level;
        int64_t taken;
    } cases[] = {{0.6, 3}, {0.4, 5}};
    int content = 304;
    for (const Case& c : cases) {
        Loco loco(content++, 2, text);
        loco.vehicle.SetAutomaticFireman(true);
        loco.vehicle.SetLoad("load-water", 100);
        SteamBoiler& b = *loco.Plant().boiler;
        // The level is a share of the 8000 units of volume, and hot water takes more room than
        // cold, so the mass is the wanted volume divided by the expansion at the boiler's
        // temperature and pressure.
        b.waterMass = c.level * 8000.0 / Steam::WaterExpansion(b.waterTemperature, b.pressure);
        // With a step of one second the units taken equal the rates: 3 for the first injector, 3 +
        // 2 = 5 for both.
        loco.Plant().Update(1.0f);
        EXPECT_EQ(100 - loco.vehicle.GetLoad("load-water"), c.taken) << c.level;
    }
}

TEST(SteamEngineControls, InjectorWaterIsTakenInWholeKilograms)
{
    Loco loco(306);
    loco.vehicle.SetLoad("load-water", 10);
    loco.Plant().injector = 1.0;
    loco.Plant().boiler->waterMass = 100.0; // far below full
    loco.Plant().Update(0.5f);
    // A rate of 3 for half a second makes 1.5 units due: one whole unit leaves the load and the
    // other 0.5 waits in waterDue for a later step.
    EXPECT_EQ(loco.vehicle.GetLoad("load-water"), 9);
    EXPECT_NEAR(loco.Plant().waterDue, 0.5, 1e-9);
}

TEST(SteamEngineControls, AnInjectorFasterThanTheTenderTakesWhatItHasAndStops)
{
    // A rate far past the tender's water (3e38 is past what one unit less
    // changes): the step takes the tender dry and keeps only the fraction of a
    // unit still due, instead of paying the rest one unit at a time.
    const struct Case
    {
        const char* rate;
        int64_t water;
        // The fraction of rate times 0.5 s that is left: 2.5 gives 1.25 and leaves 0.25 even with
        // no water to take, and 3 gives 1.5, which takes the one unit and leaves 0.5.
        double due;
    } cases[] = {{"1000000000000", 7, 0.0}, {"300000000000000000000000000000000000000", 7, 0.0}, {"2.5", 0, 0.25}, {"3", 1, 0.5}};
    int content = 340;
    for (const Case& c : cases) {
        const std::string text =
            std::string("steam { boiler-volume 8 minimum-volume 0 maximum-volume 8000 water-injector-rate ") + c.rate + " }";
        Loco loco(content++, 2, text.c_str());
        loco.vehicle.SetLoad("load-water", c.water);
        loco.Plant().injector = 1.0;
        loco.Plant().boiler->waterMass = 100.0;
        loco.Plant().Update(0.5f);
        EXPECT_EQ(loco.vehicle.GetLoad("load-water"), 0) << c.rate;
        EXPECT_NEAR(loco.Plant().waterDue, c.due, 1e-9) << c.rate;
    }
}

TEST(SteamEngineControls, TheFiremanShovelsFromTheTrainsCoal)
{
    Loco loco(307);
    loco.vehicle.SetAutomaticFireman(true);
    loco.vehicle.SetLoad("load-coal", 100);
    loco.Plant().firebox->coalMass = 100.0; // below the ideal 500
    const double before = loco.Plant().firebox->coalMass;
    loco.Plant().Update(0.1f);
    // 5 kg asks for 5.814 units: 5 are taken and give 4.3 kg.
    EXPECT_EQ(loco.vehicle.GetLoad("load-coal"), 95);
    // The step may burn some coal as well as add it, so the check only asks that the fire has not
    // fallen below 99.
    EXPECT_GT(loco.Plant().firebox->coalMass, before - 1.0);
    // Shovelling sets the timer to 15.
    EXPECT_DOUBLE_EQ(loco.Plant().shovelTimer, 15.0);
}

TEST(SteamEngineControls, ADerailedLocomotiveShutsItsRegulatorAndBrakes)
{
    Loco loco(308);
    loco.Plant().SetEngineSetting("regulator", 0.8f);
    // Released first, so that the 2.0 checked below can only come from the derailment.
    loco.train.SetTrainBrakes(0.0f);
    loco.vehicle.SetDerailed(true);
    loco.Plant().boiler->steamMass = 200.0;
    const double steam = loco.Plant().boiler->steamMass;
    loco.Plant().Update(0.1f);
    EXPECT_EQ(loco.Plant().regulator, 0.0);
    // The plant and its chest each hold a regulator value, and both have to close.
    EXPECT_EQ(loco.Plant().steamChest->regulator, 0.0);
    EXPECT_EQ(loco.train.trainBrakeSetting, 2.0f);
    // 30 kg/s over 0.1 s is 3 kg, and the bound of 2 leaves room for other changes in the step.
    EXPECT_LT(loco.Plant().boiler->steamMass, steam - 2.0); // the plug vents 30 kg/s
}

TEST(SteamEngineControls, TractiveEffortDemandFollowsTheModel)
{
    // k = area / pi x 4 x stroke x constant; stroke (0.12 - 0.01) / 0.16, constant 0.4 x 2 cylinders.
    const double k = 0.16 / double(3.1415927f) * 4.0 * ((double(0.12f) - double(0.01f)) / double(0.16f)) * 0.8;
    Loco simple(314, 1);
    // The simple model works from the low safety valve's 1200 kPa, whatever the boiler holds: k is
    // about 0.112, so the demand is about 89600.
    EXPECT_NEAR(simple.Plant().GetTractiveEffortDemand(0.1f, nullptr), k * 1200.0 * 1000.0 / 1.5, 1.0);
    Loco realistic(315, 2);
    const double boiler = realistic.Plant().boiler->GetPressure();
    // The realistic model puts the boiler's present pressure in the same formula.
    EXPECT_NEAR(realistic.Plant().GetTractiveEffortDemand(0.1f, nullptr), boiler * k / 1.5, 1.0);
    // The wheel diameter is the divisor, so zero has to give no effort instead of an infinite one.
    realistic.vehicle.SetWheelDiameter(0.0f);
    EXPECT_EQ(realistic.Plant().GetTractiveEffortDemand(0.1f, nullptr), 0.0);
}

TEST(SteamEngineControls, CoalValuesOfAnEmptyFireboxAreNumbers)
{
    Loco loco(309);
    loco.Plant().firebox->coalMass = 0.0;
    // Starts at a value neither query should give, so a call that wrote nothing would show.
    float value = -1.0f;
    EXPECT_TRUE(loco.Plant().GetEngineParam("max-coal-mass", value));
    // The ideal fire of 500 is reported here, not the 1000 in the spec.
    EXPECT_EQ(value, 500.0f);
    EXPECT_TRUE(loco.Plant().GetEngineParam("coal-level", value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(loco.Plant().GetEngineParam("no-such-value", value));
}

TEST(SteamEngineControls, SavedPlantsReadBackAndOldLayoutsAreSkipped)
{
    Loco loco(310);
    SteamEngineControls& p = loco.Plant();
    p.regulator = 0.4;
    p.injector2 = 0.7;
    p.firebox->coalMass = 321.0;
    p.boiler->waterMass = 4321.0;
    p.runningGear->angularVelocity = 3.5;
    // Set on the second cylinder only, so that a load which mixed up the cylinders would be
    // noticed.
    p.cylinders[1]->frontSteam = 12.5;
    struct Case
    {
        uint32_t version;
        bool secondInjector;
    } cases[] = {{4, true}, {3, true}};
    for (const Case& c : cases) {
        CXStreamDynamicBuffer stream;
        p.Save(stream, 15);
        const int64_t size = stream.GetPosition();
        if (c.version == 3) {
            // A version-3 record holds two more floats before the regulator.
            uint32_t v = 3;
            // Skips the four-byte block tag to overwrite the version behind it.
            stream.Seek(4, 0);
            stream.Write(&v, 4);
            // The saved record ends in six floats, 24 bytes. Eight floats written from there
            // replace them and make the record 8 bytes longer; the two nines come first, and if
            // they were not skipped the regulator would read 9 instead of 0.4.
            stream.Seek(size - 24, 0);
            const float extra[8] = {9.0f, 9.0f, 0.4f, 0.0f, 0.7f, 0.0f, 0.0f, 0.0f};
            stream.Write(extra, sizeof extra);
        }
        stream.Seek(0, 0);
        Loco back(310);
        back.Plant().Load(stream, 15);
        EXPECT_FALSE(stream.HasFailed()) << c.version;
        EXPECT_FLOAT_EQ(float(back.Plant().regulator), 0.4f) << c.version;
        EXPECT_FLOAT_EQ(float(back.Plant().injector2), 0.7f) << c.version;
        EXPECT_DOUBLE_EQ(back.Plant().firebox->coalMass, 321.0);
        EXPECT_DOUBLE_EQ(back.Plant().boiler->waterMass, 4321.0);
        EXPECT_DOUBLE_EQ(back.Plant().runningGear->angularVelocity, 3.5);
        EXPECT_DOUBLE_EQ(back.Plant().cylinders[1]->frontSteam, 12.5);
        EXPECT_EQ(back.Plant().cylinderSet->cylinderCount, 2);
        EXPECT_EQ(back.Plant().runningGear->crankCount, 2);
        // After loading, the chest has to draw from this plant's own boiler.
        EXPECT_EQ(back.Plant().steamChest->boiler, back.Plant().boiler.get());
    }
}

TEST(SteamEngineControls, AVersionOneRecordReadsItsTanksAndHasNoSecondInjector)
{
    Loco loco(313);
    CXStreamDynamicBuffer stream;
    const uint32_t header[2] = {Steam::kBlockTag, 1};
    stream.Write(header, 8);
    // The qualified call writes the base class's part alone, without the steam plant's own record.
    loco.Plant().EngineControls::Save(stream, 15);
    auto tank = [&stream](float air, float water) {
        const uint32_t version = 1;
        const float fields[4] = {air, water, 0.5f, 350.0f};
        stream.Write(&version, 4);
        stream.Write(fields, sizeof fields);
    };
    auto twoValues = [&stream]() {
        const uint32_t version = 1;
        const float fields[2] = {1.0f, 2.0f};
        stream.Write(&version, 4);
        stream.Write(fields, sizeof fields);
    };
    tank(1.0f, 2.0f); // tank A
    tank(3.0f, 4.0f); // tank B
    tank(0, 0);
    tank(0, 0);
    twoValues();
    for (int i = 0; i < 2; ++i) { // one record and one tank per legacy piston
        twoValues();
        tank(0, 0);
    }
    const uint32_t words[2] = {7, 8};
    stream.Write(words, 8);
    // Regulator, injector and blower come first here; there is no value for a second injector.
    const float tail[5] = {0.3f, 0.6f, 0.9f, 0.0f, 0.0f};
    stream.Write(tail, sizeof tail);
    const int64_t size = stream.GetPosition();
    stream.Seek(0, 0);
    Loco back(313);
    // Given a value before loading, which must survive because the record has none to replace it.
    back.Plant().injector2 = 0.25;
    back.Plant().Load(stream, 15);
    EXPECT_FALSE(stream.HasFailed());
    // Ending exactly at the record's end shows that the old parts with no use today were read past
    // at their right sizes.
    EXPECT_EQ(stream.GetPosition(), size);
    EXPECT_FLOAT_EQ(float(back.Plant().tankA.airMass), 1.0f);
    EXPECT_FLOAT_EQ(float(back.Plant().tankB.waterVolume), 4.0f);
    EXPECT_FLOAT_EQ(float(back.Plant().regulator), 0.3f);
    EXPECT_FLOAT_EQ(float(back.Plant().injector), 0.6f);
    EXPECT_FLOAT_EQ(float(back.Plant().blower), 0.9f);
    EXPECT_EQ(back.Plant().injector2, 0.25);
}

TEST(SteamEngineControls, DamagedRecordsAreRefusedAndKeepTheBuiltPlant)
{
    Loco loco(311);
    CXStreamDynamicBuffer good;
    loco.Plant().Save(good, 15);
    struct Case
    {
        const char* what;
        uint32_t version;
        uint32_t cylinders;
        // Whether the stream must end in a bad-format error. A count of three is not one: its
        // records are read, but the plant keeps the two cylinders its spec built.
        bool bad;
    } cases[] = {
        {"unknown version", 9, 2, true}, {"too many cylinders", 4, 65, true}, {"other piston count", 4, 3, false}};
    for (const Case& c : cases) {
        CXStreamDynamicBuffer stream;
        const uint32_t header[2] = {Steam::kBlockTag, c.version};
        stream.Write(header, 8);
        loco.Plant().EngineControls::Save(stream, 15);
        loco.Plant().firebox->Save(stream);
        loco.Plant().boiler->Save(stream);
        loco.Plant().steamChest->Save(stream);
        loco.Plant().cylinderSet->Save(stream);
        loco.Plant().runningGear->Save(stream);
        stream.Write(&c.cylinders, 4);
        // At most eight cylinder records are written, so the case with 65 claims far more than the
        // stream holds.
        for (uint32_t i = 0; i < c.cylinders && i < 8; ++i)
            loco.Plant().cylinders[0]->Save(stream);
        for (int i = 0; i < 6; ++i) {
            const float zero = 0.0f;
            stream.Write(&zero, 4);
        }
        stream.Seek(0, 0);
        Loco back(311);
        back.Plant().Load(stream, 15);
        EXPECT_EQ(stream.GetError() == CXResultBadFormat, c.bad) << c.what;
        EXPECT_EQ(back.Plant().cylinders.size(), 2u) << c.what;
        EXPECT_EQ(back.Plant().cylinderSet->cylinderCount, 2) << c.what;
        EXPECT_EQ(back.Plant().runningGear->crankCount, 2) << c.what;
    }
}

TEST(SteamEngineControls, ThePlantPublishesItsExhaustAndValveFlows)
{
    Loco loco(312);
    ValueLink consumer;
    loco.vehicle.GetValueChannels()->Bind(consumer, "lowpressurevalve", 0);
    loco.Plant().boiler->steamMass = 2000.0; // far above the 1.2 MPa valve
    loco.Plant().Update(0.1f);
    EXPECT_TRUE(loco.Plant().lowSafetyValve->open);
    // The link was bound before the step and reads the flow that the step published.
    EXPECT_FLOAT_EQ(consumer.GetValue(), 0.5f);
    loco.Plant().UpdateRunningGear(loco.vehicle);
    EXPECT_EQ(loco.vehicle.GetSafetyValveOpenings(), 1);
}

} // namespace
