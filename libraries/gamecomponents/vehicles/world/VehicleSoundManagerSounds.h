#pragma once

#include "memory/CXAutoReference.h"
#include "world/VehicleWorld.h"

#include <functional>

class HolvarAssetAccessor;
class SoundManager;
class W2AttachmentPoint;
class W2RenderWorld;

// The vehicles' sounds on the world's sound manager. A positional sound
// hangs on the vehicle's render attachment (its named points below it: of
// a mesh object, the points of its meshes); a
// vehicle that has none yet makes no positional sound, as a sound on no
// attachment would play at the listener. Sounds at the listener need none.
// A sample's file is read through the accessor of its asset; a file of an
// asset that is not installed queues nothing.
//
// A ramping sound (engine, air brakes, bell, wheelslip, three-part horn)
// is the manager's discrete ramping sound over its folder, made only when
// the folder holds "idle 1.wav" and first sounding (its manager asked for)
// once its target leaves level 0, so that a wagon's brakes that never
// exhaust open no device. It sounds from its point on the vehicle's
// attachment, and starts afresh (without a transition) on the attachment
// the vehicle has after its meshes were made again; it is quiet while the
// vehicle has none.
//
// A steam locomotive's exhaust is the manager's steam engine sound, first
// asking for the manager as the vehicle has its attachment.
//
// The manager outlives the vehicles' sounds. A world that starts its
// manager only for a first sound gives a lookup, asked as each sound is
// made; without a manager nothing is made.
//
// World thread only, as the vehicles and the manager's world pass.
class VehicleSoundManagerSounds final : public VehicleSoundServices
{
public:
    // The vehicle's render attachment, null while it has none.
    using AttachmentLookup = std::function<W2AttachmentPoint*(MOVehicle&)>;
    // The accessor of an installed asset, null when it is not installed.
    using AccessorLookup = std::function<CXAutoReference<HolvarAssetAccessor>(const KUID&)>;

    // The world's sound manager, started when asked; null when there is none.
    using ManagerLookup = std::function<SoundManager*()>;

    // Without an accessor lookup the asset database's spec of the asset gives it.
    VehicleSoundManagerSounds(SoundManager& manager, W2RenderWorld* world, AttachmentLookup attachments,
                              AccessorLookup accessors = nullptr);
    VehicleSoundManagerSounds(ManagerLookup manager, W2RenderWorld* world, AttachmentLookup attachments,
                              AccessorLookup accessors = nullptr);

    std::unique_ptr<VehicleSound> CreateSound(MOVehicle& vehicle, bool positional, const char* tag) override;
    std::unique_ptr<VehicleRampingSound> CreateRampingSound(MOVehicle& vehicle,
                                                            const VehicleRampSetup& setup) override;
    // The installed asset holds the file.
    bool HasFile(const KUID& asset, const char* file) override;
    // On the vehicle's attachment, moved to another vehicle's when the
    // train asks; none of a file the asset lacks.
    std::unique_ptr<TrainSound> CreateTrainSound(const TrainSoundRequest& request, MOVehicle& at) override;
    // The manager's steam engine sound of the asset, sounding from the
    // vehicle's "a.limfront"; made afresh (its loop stopped) on the
    // attachment the vehicle has after its meshes were made again, quiet
    // while it has none. Null for an asset that is no engine sound.
    std::unique_ptr<VehicleSteamExhaust> CreateSteamExhaust(MOVehicle& vehicle,
                                                            const SpecReference& engineSound) override;

    // The installed asset's accessor through its spec.
    static CXAutoReference<HolvarAssetAccessor> FindAssetAccessor(const KUID& asset);

private:
    ManagerLookup m_manager;
    W2RenderWorld* m_world;
    AttachmentLookup m_attachments;
    AccessorLookup m_accessors;
};
