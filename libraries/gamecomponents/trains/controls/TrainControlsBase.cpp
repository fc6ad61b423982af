/*
 * Keeps the driver's handle values consistent with one another: each setter clamps its input, and
 * the brake setting and state are updated together.
 */
#include "controls/TrainControlsBase.h"

#include "services/TrainsClock.h"

void TrainControlsBase::SetTrainBrakes(float x)
{
    // Also preserves state 1: after SetTrainLapBrake(1) a repeated 5 changes nothing, whereas 4.5
    // would give state 3.
    if (x == trainBrakeSetting)
        return;
    if (!(x > 0.0f))
        x = 0.0f;
    else if (x > 5.0f)
        x = 5.0f;
    trainBrakeSetting = x;
    if (x < 1.0f)
        trainBrakeState = 0;
    else if (x <= 2.0f)
        trainBrakeState = 2;
    else if (x <= 3.0f)
        trainBrakeState = 4;
    else
        trainBrakeState = 3;
}

void TrainControlsBase::SetTrainLapBrake(int32_t state)
{
    static constexpr float kSetting[5] = {0.0f, 5.0f, 2.0f, 4.0f, 3.0f};
    if (state < 0)
        state = 0;
    if (state > 4)
        state = 4;
    trainBrakeState = state;
    trainBrakeSetting = kSetting[state];
}

void TrainControlsBase::SetDynamicBrakeMode(int32_t mode)
{
    if (throttle > 0.0f)
        return;
    dynamicBrakeMode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
}

void TrainControlsBase::SetReverser(int32_t r)
{
    r = r < 0 ? 0 : (r > 2 ? 2 : r);
    if (r != reverser && (throttle < 0.03f || r == 1))
        reverser = r;
}

float TrainControlsBase::GetDCCThrottle() const
{
    if (reverser == 0)
        return -throttle;
    if (reverser == 2)
        return throttle;
    return 0.0f;
}

void TrainControlsBase::AdjustDCCThrottle(float d)
{
    if (reverser == 1) {
        reverser = 2;
        throttle = 0.0f;
    }
    if (reverser == 2)
        throttle += d;
    else
        throttle -= d;
    // Crossing zero flips the direction: reverser 2 at 0.2 with d = -0.5 reaches -0.3, which
    // becomes reverser 0 at 0.3.
    if (throttle < 0.0f) {
        throttle = -throttle;
        reverser = reverser == 2 ? 0 : 2;
    }
    stopGently = 0;
    if (throttle > 1.0f)
        throttle = 1.0f;
}

void TrainControlsBase::SetBail()
{
    // EngineControls::Update charges the No. 4 pipe while this stamp is less than a second old.
    bailTime = TrainsClock::Now();
}
