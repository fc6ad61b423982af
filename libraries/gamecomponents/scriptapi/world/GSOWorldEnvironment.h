#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <string>

namespace GSRuntime {
class GSGameObject;
}

// The world's environment as the World natives read and set it: the time of
// day (fraction of a day from midnight), the date (seconds since 1970 read as
// local time), the season the environment derives from it, the time rate (a
// fraction of a day per second) and the rain and snow ramps, each a level
// that the environment moves at its rate.
//
// Called on the world thread only.
class GSOWorldEnvironment
{
public:
    struct Ramp
    {
        float level = 0.0f;
        float rate = 0.0f;
    };

    virtual ~GSOWorldEnvironment() = default;
    virtual float GetTimeOfDay() const = 0;
    virtual void SetTimeOfDay(float time) = 0;
    virtual int64_t GetDate() const = 0;
    // Recomputes what follows from the date (the season).
    virtual void SetDate(int64_t date) = 0;
    virtual float GetSeason() const = 0;
    virtual void SetTimeRate(float rate) = 0;
    virtual Ramp GetRain() const = 0;
    virtual Ramp GetSnow() const = 0;
    // The levels take effect at once.
    virtual void SetWeather(const Ramp& rain, const Ramp& snow) = 0;
};

// What PlaySound needs of the content database, the objects a sound is
// attached to and the sound manager.
//
// Called on the world thread only.
class GSOWorldSounds
{
public:
    enum class TargetKind
    {
        Mesh,                 // a mesh object, or a map object with its mesh part
        MapObjectWithoutMesh, // a map object that has no mesh part
        NotMesh,              // anything else
    };

    // One sound to start: a file of an asset's folder (a canonical relative
    // path), placed at an attachment point of the target (empty: the
    // target's own point) when there is a target, else not positional.
    struct Sound
    {
        KUID asset;
        std::string path;
        GSRuntime::GSGameObject* target = nullptr;
        std::string attachment;
        float referenceDistance = 1.0f; // at least 1
        float volume = 1.0f;            // 0 to 1
    };

    virtual ~GSOWorldSounds() = default;
    virtual bool IsInstalled(const KUID& asset) = 0;
    virtual TargetKind ClassifyTarget(GSRuntime::GSGameObject& target) = 0;
    virtual bool HasAttachmentPoint(GSRuntime::GSGameObject& target, const char* name) = 0;
    // The asset of the target as named in log lines.
    virtual std::string DescribeTarget(GSRuntime::GSGameObject& target) = 0;
    virtual bool HasFile(const KUID& asset, const std::string& path) = 0;
    // Starts the sound, which plays to its end; false when the sound manager
    // gives none.
    virtual bool Play(const Sound& sound) = 0;
};
