#pragma once

#include "traffic/Carz.h"

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

#include <functional>

class HolvarAssetAccessor;
class SoundManager;

// The road cars' horns on a world's sound manager. Each honk is one
// positioned sound of the built-in sound asset's horn file, fixed at the
// car's place (the car may be gone before it ends), distances 20 and 80,
// in the world objects' volume category; it is started and let go, so it
// plays out in the manager's list. Without the asset installed the cars are
// silent and no manager is asked for (none is started for nothing); without
// a manager (the world stopped its sounds) they are silent too.
//
// World thread only, as the traffic that honks.
class RoadTrafficHorns final : public RoadTrafficSounds
{
public:
    static constexpr KUID kSoundAsset{570470, 100003, 0};
    static constexpr float kReferenceDistance = 20.0f;
    static constexpr float kMaximumDistance = 80.0f;

    // The world's sound manager, started when asked; null when there is none.
    using ManagerLookup = std::function<SoundManager*()>;
    // The files of an installed asset; null when it is not installed.
    using AccessorLookup = std::function<CXAutoReference<HolvarAssetAccessor>(const KUID&)>;

    // Without an accessor lookup the asset database's spec of the asset gives it.
    explicit RoadTrafficHorns(ManagerLookup manager, AccessorLookup accessors = nullptr);

    void Honk(const CarObject& car, const WorldCoordinate& at, const char* file) override;

private:
    ManagerLookup m_manager;
    AccessorLookup m_accessors;
};
