/*
 * Checks the driver's control values without any cars or physics: setters are called on a bare
 * TrainControlsBase and the stored fields are read back. Brake positions are clamped and paired
 * with a state, the reverser and dynamic brake depend on the throttle, and the decoder lever joins
 * reverser and throttle into one signed number. The bail test replaces the global clock and must
 * restore it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controls/TrainControlsBase.h"
#include "services/TrainsClock.h"

namespace {

TEST(TrainControlsBase, TrainBrakeHandleBandsAndLapStates)
{
    TrainControlsBase base;
    EXPECT_EQ(base.trainBrakeSetting, 5.0f);
    EXPECT_EQ(base.trainBrakeState, 1);
    struct Case
    {
        float x;
        float setting;
        int32_t state;
    } cases[] = {{0.5f, 0.5f, 0}, {1.5f, 1.5f, 2}, {2.0f, 2.0f, 2},  {2.5f, 2.5f, 4},
                 {3.5f, 3.5f, 3}, {9.0f, 5.0f, 3}, {-1.0f, 0.0f, 0}, {std::nanf(""), 0.0f, 0}};
    // The bands are 0 below 1, 2 up to and including 2.0, then 4, then 3. Out-of-range input is
    // clamped to 0..5, and NaN ends up at 0.
    for (const Case& c : cases) {
        base.SetTrainBrakes(c.x);
        EXPECT_EQ(base.trainBrakeSetting, c.setting) << c.x;
        EXPECT_EQ(base.trainBrakeState, c.state) << c.x;
    }
    TrainControlsBase fresh;
    // Moving the handle from 4 to 5 gives state 3, while a new object pairs the same setting with
    // state 1.
    fresh.trainBrakeSetting = 4.0f;
    fresh.SetTrainBrakes(5.0f);
    EXPECT_EQ(fresh.trainBrakeState, 3);

    // The handle setting for each state, indexed by state; 3 and 4 map to 4.0 and 3.0, so the
    // order is not rising.
    const float lap[5] = {0.0f, 5.0f, 2.0f, 4.0f, 3.0f};
    for (int32_t s = -1; s <= 5; ++s) {
        base.SetTrainLapBrake(s);
        const int32_t clamped = s < 0 ? 0 : (s > 4 ? 4 : s);
        EXPECT_EQ(base.trainBrakeState, clamped);
        EXPECT_EQ(base.trainBrakeSetting, lap[clamped]);
    }
}

TEST(TrainControlsBase, ReverserAndDynamicBrakeWaitForTheThrottle)
{
    TrainControlsBase base;
    base.reverser = 2;
    base.throttle = 0.5f;
    // With the throttle open a change of direction is refused, but going to neutral is allowed.
    base.SetReverser(0);
    EXPECT_EQ(base.reverser, 2);
    base.SetReverser(1);
    EXPECT_EQ(base.reverser, 1);
    base.SetDynamicBrakeMode(2);
    EXPECT_EQ(base.dynamicBrakeMode, 0);
    base.throttle = 0.0f;
    base.SetDynamicBrakeMode(7);
    EXPECT_EQ(base.dynamicBrakeMode, 2);
    base.SetReverser(-3);
    EXPECT_EQ(base.reverser, 0);
}

TEST(TrainControlsBase, TheDecoderLeverCrossesThroughZero)
{
    TrainControlsBase base;
    base.reverser = 2;
    base.throttle = 0.1f;
    // Reverser 2 counts as positive and 0 as negative: 0.1 - 0.3 = -0.2, stored as reverser 0 and
    // throttle 0.2.
    base.AdjustDCCThrottle(-0.3f);
    EXPECT_EQ(base.reverser, 0);
    EXPECT_NEAR(base.throttle, 0.2f, 1e-6f);
    EXPECT_NEAR(base.GetDCCThrottle(), -0.2f, 1e-6f);
    base.AdjustDCCThrottle(-5.0f);
    EXPECT_EQ(base.throttle, 1.0f);
    TrainControlsBase neutral;
    // In neutral the lever reads as zero whatever the throttle holds, so the result is 0.25 and
    // not 0.95.
    neutral.throttle = 0.7f;
    neutral.AdjustDCCThrottle(0.25f);
    EXPECT_EQ(neutral.reverser, 2);
    EXPECT_EQ(neutral.throttle, 0.25f);
    EXPECT_EQ(neutral.GetDCCThrottle(), 0.25f);
}

double FixedNow()
{
    return 1234.5;
}

TEST(TrainControlsBase, BailStampsTheGlobalClock)
{
    const TrainsClock::Source old = TrainsClock::Install(&FixedNow);
    TrainControlsBase base;
    EXPECT_EQ(base.bailTime, -1.0);
    base.SetBail();
    EXPECT_EQ(base.bailTime, 1234.5);
    TrainsClock::Install(old);
}

} // namespace
