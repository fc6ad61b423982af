#pragma once

#include "PFXObjectEffects.h"
#include "math/ZelQuaternion.h"
#include "variables/SPVariable.h"

#include <cstdint>
#include <memory>
#include <vector>

class MOVehicle;
class PFXEmitterSmokeSpec;
class PFXManager;
struct VehicleExhaustSmoke;
class W2AttachmentPoint;
class W2RenderWorld;

// A vehicle's particle effects in its world: an emitter for each effect its
// spec registered, made once the vehicle has a render attachment, at the
// named point below it that the effect asks for (a name it does not have:
// the attachment itself), and its spec's exhaust smoke at each of the points
// "a.exhaust0", "a.exhaust1", ... up to the first missing one. The effects
// read the vehicle's published values:
// "velocity" (its speed, m/s, whatever its direction), and "load", "cycle",
// "cyclespeed" and "cyclespeed2" of the vehicle's controllers, each update
// (the exhaust's rate follows the load, a wheel-driven puff the cycle).
//
// Each exhaust point is first turned to face the exhaust smoke's direction
// (the built-in smoke's is straight up) when that is longer than
// kFacingLength: a smoke emitter blows along its point's y axis, and the
// modeller's points lean as the chimney does, so without the turn the smoke
// would leave a tilted point sideways. The turn replaces the point's own
// orientation under the vehicle's body, so the smoke rises along the body's
// up, as it leans on a grade or a cant.
//
// The exhaust's emitters read a group of their own, whose "load" is the
// controller's times kExhaustLoadScale: the controller is a share of the
// vehicle's tractive effort (0 to 1), and the exhaust's key rates (0.2 and
// 0.1) times a share never reach its least rate of 1, so no smoke would
// ever rise. Scaled, full power reaches its greatest rate (10) on the slow
// key, and a tenth of it the least.
//
// The effects hung at the body's drain-cock points (names beginning
// "a.drain" of at most 8 characters, the first 10 such points the effects
// name) are the drain cocks': they burn exactly while the vehicle's drain
// cocks are open (MOVehicle::SetDrainCocks), switched as the effects start
// and at each update after a change.
//
// World thread only, as the vehicle; the particle manager outlives it.
class VehicleEffects
{
public:
    explicit VehicleEffects(MOVehicle& vehicle);
    ~VehicleEffects();
    VehicleEffects(const VehicleEffects&) = delete;
    VehicleEffects& operator=(const VehicleEffects&) = delete;

    // Posts the emitters (stopping any before); the number posted.
    size_t Start(PFXManager& manager, W2RenderWorld* world, W2AttachmentPoint& attachment);
    // Posts their destruction; the vehicle may go at once.
    void Stop();
    // The vehicle's speed and controllers to its effects.
    void Update();

    // The effects of its spec's configuration, then its exhaust's.
    const PFXObjectEmitters& GetEmitters() const { return m_emitters; }
    // The drain cocks' effects among GetEmitters, by their numbers there.
    const std::vector<size_t>& GetDrainCockEmitters() const { return m_drainCocks; }
    static constexpr size_t kMaxDrainCocks = 10;
    // A point name of a drain cock.
    static bool IsDrainCockPoint(const char* name);
    const PFXObjectEmitters& GetExhaust() const { return m_exhaust; }

    static constexpr float kExhaustLoadScale = 50.0f;

    // The exhaust smoke of a vehicle's "smoke_*" values: a speed-and-load
    // smoke colliding with everything, slow and fast keys apart by the
    // fast speed.
    static CXAutoReference<PFXEmitterSmokeSpec> MakeExhaustSpec(const VehicleExhaustSmoke& smoke);

    static constexpr float kFacingLength = 0.1f;
    // The turn that points y along a direction longer than kFacingLength,
    // its up taken from z unless the direction's z part is 0.6 or more in
    // size (then from x); false (out untouched) for a shorter direction.
    static bool FacingOf(const float direction[3], Zel::Quaternion& out);

private:
    MOVehicle& m_vehicle;
    SPVariable m_velocity;
    SPVariable m_load;
    SPVariable m_cycle;
    SPVariable m_cycleSpeed;
    SPVariable m_cycleSpeed2;
    SPVariable m_exhaustVelocity;
    SPVariable m_exhaustLoad;
    std::vector<size_t> m_drainCocks;
    // The drain cocks' state the emitters were last switched to (-1: none yet).
    int32_t m_drainCocksShown = -1;
    void ShowDrainCocks();
    // Last: stopped before the values above leave their lists.
    PFXObjectEmitters m_emitters;
    PFXObjectEmitters m_exhaust;
};
