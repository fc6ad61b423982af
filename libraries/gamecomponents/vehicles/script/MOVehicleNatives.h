#pragma once

#include <cstddef>
#include <cstdint>

class GSOReplicationRoles;
class MOVehicle;
class oBogey;
class SpecReference;

namespace GSRuntime {
class GSContext;
class GSObjectReference;
class GSStack;
} // namespace GSRuntime

// What the vehicle natives need of the world beyond the vehicle: the
// replication manager's roles for the restricted-call check and the script
// objects of bogeys and assets. Without a host every call is allowed and
// those objects are null.
class VehicleScriptHost
{
public:
    virtual ~VehicleScriptHost() = default;
    virtual const GSOReplicationRoles* GetReplicationRoles() const = 0;
    // The bogey's script object ("Bogey"), or null; no count added.
    virtual GSRuntime::GSObjectReference* GetBogeyObject(oBogey& bogey) = 0;
    // A new count of the script asset of the spec in the context, 0 when none.
    virtual uint64_t MakeAssetObject(GSRuntime::GSContext* context, const SpecReference& spec) = 0;
};

// The natives of the script classes "Vehicle" (94) and "Locomotive" (6),
// registered once by signature; each runs only on a vehicle (a call on
// another object fails without running). Refused arguments raise script
// exceptions with the texts scripts have always seen; restricted natives
// change nothing on a multiplayer machine that neither runs the session nor
// owns the vehicle's train. GetMaximumCouplerExpansionStress answers the
// vehicle's own limit, the one coupler breakage uses.
//
// World thread; the host is set before scripts run.
struct MOVehicleNatives
{
    static constexpr size_t kVehicleNativeCount = 94;
    static constexpr size_t kLocomotiveNativeCount = 6;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void SetHost(VehicleScriptHost* host);
    static VehicleScriptHost* GetHost();
    // The restricted-call check for a change to the vehicle.
    static bool Allowed(MOVehicle& vehicle);

    // Running-number text as scripts set it: the first 8 characters, then
    // the digits among them.
    static void CleanRunningNumber(const char* text, char* out, size_t size);
};
