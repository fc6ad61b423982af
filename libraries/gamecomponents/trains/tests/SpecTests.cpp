/*
 * Checks how configuration text turns into the fields of an engine spec or a steam engine spec:
 * defaults for what is absent, scaling, limits and conversions that depend on the build number.
 * Each test hands Spec a text, a content number and sometimes a build, then compares the fields of
 * the spec it gets back. A spec can be found again in a cache under a KUID that holds its content
 * number, so the tests use different numbers to keep clear of one another's specs.
 */
#include <gtest/gtest.h>

#include "TrainsTestSupport.h"

#include <limits>

using trains_test::Spec;

namespace {

TEST(EngineSpec, MissingContainersReadAsDefaults)
{
    const auto spec = Spec("kuid <kuid:1:1>\n", 10);
    EXPECT_EQ(spec->flow.trainbrakepipe, 0.0f);
    EXPECT_EQ(spec->volume.mainreservoir, 0.0f);
    EXPECT_EQ(spec->motor.brakeratio, 20420.0f);
    EXPECT_EQ(spec->motor.maxAccel, 1000000.0f);
    EXPECT_EQ(spec->motor.throttleNotches, 8.0f);
    EXPECT_EQ(spec->motor.axleCount, 4.0);
    EXPECT_EQ(spec->fullLoadForce, 120000.0f);
    EXPECT_EQ(spec->throttlePower.Evaluate(5.0f, 8.0f), 0.0f);
    EXPECT_EQ(spec->autopilotCrawlDistance, 20.0f);
    EXPECT_FALSE(spec->IsSteam());
}

// The factor reaches only the container it stands in: mainreservoir gives 0.25 x 2 = 0.5 and fuel
// 100 x 3 = 300, while the motor's maxspeed ignores its factor and stays 10.
TEST(EngineSpec, ScaleAppliesPerContainer)
{
    const auto spec = Spec("volume { scale 2 trainbrakepipe 0.5 mainreservoir 0.25 }\n"
                           "motor { scale 2 maxspeed 10 }\n"
                           "mass { scale 3 fuel 100 }\n",
                           11);
    EXPECT_EQ(spec->volume.trainbrakepipe, 1.0f);
    EXPECT_EQ(spec->volume.mainreservoir, 0.5f);
    EXPECT_EQ(spec->motor.maxspeed, 10.0f);
    EXPECT_EQ(spec->fuel, 300.0f);
}

// The first row lies outside the limits and lands on them. In the second, 7, 30 and 0.2 pass
// unchanged and only the caution multiplier moves, from 0.05 up to 0.1, so that one is bounded on
// both sides.
TEST(EngineSpec, DrivingAidsAreLimited)
{
    struct Case
    {
        const char* text;
        float stop, crawl, caution, rate;
    } cases[] = {
        {"autopilot-stop-distance 0.2\nautopilot-crawl-distance 0.5\nautopilot-caution-speed-multiplier 3\n"
         "throttle-adjustment-rate 0\n",
         0.5f, 1.0f, 1.0f, 0.01f},
        {"autopilot-stop-distance 7\nautopilot-crawl-distance 30\nautopilot-caution-speed-multiplier 0.05\n"
         "throttle-adjustment-rate 0.2\n",
         7.0f, 30.0f, 0.1f, 0.2f},
    };
    int content = 20;
    for (const Case& c : cases) {
        const auto spec = Spec(c.text, content++);
        EXPECT_EQ(spec->autopilotStopDistance, c.stop) << c.text;
        EXPECT_EQ(spec->autopilotCrawlDistance, c.crawl) << c.text;
        EXPECT_EQ(spec->autopilotCautionSpeedMultiplier, c.caution) << c.text;
        EXPECT_EQ(spec->throttleAdjustmentRate, c.rate) << c.text;
    }
}

// For build 2.5 a limit of 1000 is multiplied by 4.5 to give 4500, but 7000 is large enough to
// stay. Build 2.8 leaves even 1000 alone.
TEST(EngineSpec, OldBuildsScaleSmallAccelerationLimits)
{
    EXPECT_EQ(Spec("motor { max-accel 1000 max-decel 2000 }\n", 30, 2.5f)->motor.maxAccel, 4500.0f);
    EXPECT_EQ(Spec("motor { max-accel 1000 max-decel 2000 }\n", 31, 2.5f)->motor.maxDecel, 9000.0f);
    EXPECT_EQ(Spec("motor { max-accel 7000 }\n", 32, 2.5f)->motor.maxAccel, 7000.0f);
    EXPECT_EQ(Spec("motor { max-accel 1000 }\n", 33, 2.8f)->motor.maxAccel, 1000.0f);
}

// Builds compare in 64-bit hundredths: past 2.1e7 they still order by value; a
// build from outside past any range orders at its end, one not a number as 0.
TEST(EngineSpec, BuildsOfAnyNumberCompareWithinTheirRange)
{
    struct Case
    {
        float build;
        float other;
        bool below;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t content = 900;
    // In hundredths 3e7 and 4e7 become 3e9 and 4e9, more than a signed 32-bit integer holds.
    // Infinity and 1e30 meet at the same end of the range, so neither is below the other.
    for (const Case& c : {Case{2.59f, 2.6f, true}, Case{3.5f, 3.5f, false}, Case{4.6f, 4.61f, true},
                          Case{1.0f, 0.0f, false}, Case{0.0f, 1.0f, true}, Case{3e7f, 4e7f, true},
                          Case{8.19855e20f, inf, false}, Case{inf, 1e30f, false}, Case{-inf, -1e30f, false},
                          Case{nan, 0.01f, true}, Case{nan, 0.0f, false}, Case{2.8f, nan, false}}) {
        EXPECT_EQ(Spec("kuid <kuid:1:1>\n", content++, c.build)->IsBuildBelow(c.other), c.below)
            << c.build << " below " << c.other;
    }
}

TEST(EngineSpec, PowerTablesInterpolateBetweenNotches)
{
    const auto spec = Spec("throttle-power { 0 { 0 0 20 0 } 8 { 0 200 20 100 } }\n", 34);
    // The arguments are speed, then notch. At notch 8, speed 10 is halfway from 200 to 100, hence
    // 150; notch 4 is halfway between the rows for 0 and 8, hence 100.
    EXPECT_FLOAT_EQ(spec->throttlePower.Evaluate(0.0f, 8.0f), 200.0f);
    EXPECT_FLOAT_EQ(spec->throttlePower.Evaluate(10.0f, 8.0f), 150.0f);
    EXPECT_FLOAT_EQ(spec->throttlePower.Evaluate(0.0f, 4.0f), 100.0f);
}

TEST(SteamEngineSpec, LegacyBuildsConvertAndDeriveTheirDefaults)
{
    const auto base = Spec("steam { boiler-volume 8000 }\n", 40, 2.5f);
    ASSERT_TRUE(base->IsSteam());
    // The cast is unchecked, so the fatal assertion on IsSteam has to come first.
    const auto& s = static_cast<SteamEngineSpec&>(*base);
    EXPECT_DOUBLE_EQ(s.steam.boilerVolume, 8.0);
    // The volume is divided by 1000, but the water figures derive from the 8000 as written: 0.8
    // and 0.9 of it, with the start midway at 6800.
    EXPECT_DOUBLE_EQ(s.steam.minimumVolume, 6400.0);
    EXPECT_DOUBLE_EQ(s.steam.maximumVolume, 7200.0);
    EXPECT_DOUBLE_EQ(s.steam.startingWater, 6800.0);
    EXPECT_EQ(s.steam.numberPowerStrokes, 1);
    EXPECT_DOUBLE_EQ(s.steam.initialBoilerTemperature, 450.0);
    EXPECT_DOUBLE_EQ(s.steam.safetyValveLowFlow, 0.5);
}

TEST(SteamEngineSpec, PistonOffsetsGiveCylindersAndCoincidentStrokes)
{
    const auto given = Spec("steam { piston-angular-offsets 0,1.5708,0 number-power-strokes 2 }\n", 41);
    const auto& a = static_cast<SteamEngineSpec&>(*given);
    EXPECT_EQ(a.pistonOffsets.size(), 3u);
    // Two of the three cranks share the offset 0, so two strokes fall together. The constant comes
    // to 0.4 for each cylinder: 1.2 for three here, 0.8 for the default pair below.
    EXPECT_EQ(a.coincidentStrokes, 2);
    EXPECT_NEAR(a.steam.tractiveEffortConstant, 1.2, 1e-6);

    const auto none = Spec("steam { }\n", 42);
    const auto& b = static_cast<SteamEngineSpec&>(*none);
    ASSERT_EQ(b.pistonOffsets.size(), 2u);
    EXPECT_EQ(b.pistonOffsets[0], 0.0f);
    EXPECT_EQ(b.pistonOffsets[1], 3.1415927f);
    EXPECT_NEAR(b.steam.tractiveEffortConstant, 0.8, 1e-6);
    // A piston without area has no stroke (rather than NaN).
    EXPECT_EQ(b.pistonStroke, 0.0);
}

TEST(EngineSpec, ReplacingTheConfigurationReadsItAgain)
{
    const auto spec = Spec("motor { maxspeed 10 }\n", 43);
    spec->ReplaceConfig(trains_test::Config("motor { maxspeed 25 }\n"));
    EXPECT_EQ(spec->motor.maxspeed, 25.0f);
    EXPECT_TRUE(spec->IsChanged());
    // The replacement works in place: the cache still returns the same object, so holders of the
    // pointer see the new values.
    EXPECT_EQ(EngineSpecCache::Find(KUID(900001, 43, 0)), spec);
}

} // namespace
