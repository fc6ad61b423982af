#pragma once

#include <cstdint>

// What the post-processing controller reads of the world it serves: the
// environment effects (sun and weather; may be absent), whether the driver's
// camera is in the cab, and the user's "post_processing" setting of the
// group "render". The world state implements it.
class PostProcessingEnvironment
{
public:
    virtual ~PostProcessingEnvironment() = default;
    // The sun's point on the picture, as the installation's sun passes read
    // it: x and y across and up (0 to 1), z above 0 while the sun lies
    // before the eye.
    virtual void GetSunPosition(float out[3]) const = 0;
    // Red, green, blue and a fourth word the passes do not read.
    virtual void GetSunColour(float out[4]) const = 0;
    // 0 in clear weather.
    virtual float GetWeatherDimming() const = 0;
    // Whether the environment's own sun glows (post-processing draws none).
    virtual void SetSunGlowFlag(bool on) = 0;
};

class PostProcessingWorld
{
public:
    virtual ~PostProcessingWorld() = default;
    virtual PostProcessingEnvironment* GetEnvironment() = 0;
    // False without a driver interface.
    virtual bool IsInCabView() = 0;
    // The user setting "post_processing" (default 1, read once and cached).
    virtual int32_t GetPostProcessingSetting() = 0;
};
