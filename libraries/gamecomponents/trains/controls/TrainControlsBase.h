#pragma once

#include <cstdint>

// The driver's control values every train carries: the handles that all cars of
// the train read each step (train brake, reverser, throttle, dynamic and loco
// brake, the electro-pneumatic command), the physics model and the driving aids.
// The train object derives from it; car controls and physics cores read it
// through their train pointer.
class TrainControlsBase
{
public:
    virtual ~TrainControlsBase() = default;

    // The train also tells its listeners (see TrainControls).
    virtual void SetSanding(bool on) { sanding = on ? 1 : 0; }

    // Ignored when x equals the setting; kept within 0..5 (NaN gives 0); the state
    // follows the handle band.
    void SetTrainBrakes(float x);
    // States 0..4 and their handle positions 0, 5, 2, 4, 3.
    void SetTrainLapBrake(int32_t state);
    // Refused while the throttle is open.
    void SetDynamicBrakeMode(int32_t mode);
    // Changes only with the throttle (almost) closed, except to neutral.
    void SetReverser(int32_t r);
    float GetDCCThrottle() const;
    // Reverser and throttle as one signed lever.
    void AdjustDCCThrottle(float d);
    // Stamps the bail-off time with the global clock.
    void SetBail();

    float trainBrakeSetting = 5.0f;
    int32_t reverser = 1;
    int32_t dynamicBrakeMode = 0;
    float locoBrakeSetting = 0.0f;
    int32_t epBrakeMode = 0;
    int32_t epBrakeCommand = 1;
    int32_t trainBrakeModeWord = 1;
    int32_t trainBrakeState = 1;
    float throttle = 0.0f;
    float wheelSlipTally = 0.0f;
    float fireDraught = 0.0f;
    uint8_t sanding = 0;
    double bailTime = -1.0;
    int32_t physicsModel = 2;
    uint8_t stopGently = 0;
    float meanLocoMaxSpeed = 50.0f;
    float maxLocoMaxSpeed = 50.0f;
};
