#pragma once

#include "coronas/FXCorona.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "ui/ResourceHandle.h"

#include <cstdint>
#include <memory>
#include <vector>

class EnvironmentWorld;
class MOVehicle;
class W2AttachmentPoint;

// A vehicle's light coronas: a headlight at each point "a.light0",
// "a.light1", ... and a ditch light at each "a.ditch0", "a.ditch1", ...
// below its body (each up to the first missing number), all sharing one
// texture. A light pointing forward along the body's length (the body's -y:
// a vehicle's mesh faces its front that way) by more than 0.2 burns while
// the headlight is lit towards the front end, one pointing backward (the
// body's +y) by more than 0.2 while it is lit towards the back end; the
// others never burn. Every frame the lights take
// their brightness from the night level and the beam values of the spec,
// ditch lights flashing in opposite phase when the vehicle flashes them.
// While it has ditch lights the vehicle says so to its train; while it has
// lights it knows the directions they burn in (MOVehicle::SetCoronaMarks)
// and the lights themselves (MOVehicle::AttachLights).
//
// World thread only; the vehicle outlives its lights. The coronas hang from
// the body's points: stop the lights before the body goes (a point deletes
// the children it still has).
class VehicleLights
{
public:
    // The shared corona texture: entry 6 of this texture group.
    static constexpr KUID kCoronaTextureGroup{570470, 100004, 0};
    static constexpr int32_t kCoronaTextureEntry = 6;

    // Marks: which headlight direction lights a corona.
    static constexpr uint8_t kUnmarked = 0;
    static constexpr uint8_t kForward = 1;
    static constexpr uint8_t kBackward = 2;

    struct Light
    {
        CXAutoReference<FXCorona> corona;
        W2AttachmentPoint* point = nullptr;
        uint8_t mark = kUnmarked;
    };

    explicit VehicleLights(MOVehicle& vehicle);
    ~VehicleLights();
    VehicleLights(const VehicleLights&) = delete;
    VehicleLights& operator=(const VehicleLights&) = delete;

    // The corona texture, loaded once a process; empty when the group is not
    // installed.
    static ResourceHandle SharedCoronaTexture();
    // The same texture looked up now, for an owner that keeps it no longer
    // than it lives (a process-wide copy outlives the asset database).
    static ResourceHandle FindCoronaTexture();

    // Makes the coronas (after stopping any before); none without a texture.
    // The number made.
    size_t Start(EnvironmentWorld& world, W2AttachmentPoint& body, const ResourceHandle& texture);
    // Takes the coronas off their points and unregisters them.
    void Stop();
    // The vehicle may be gone (it left its train, whose owner deleted it):
    // from now on the lights never touch it, and only stop.
    void ForgetVehicle() { m_vehicleGone = true; }
    // After the vehicle's own light update: switches the lights to its
    // headlight mode (none while seen from its cab) and sets their brightness.
    void Update(double now, float nightLevel, bool viewedFromCab);
    // Every marked light's brightness times the factor (the vehicle's change
    // of high beams, until the next update).
    void ScaleMarkedIntensities(float factor);

    const std::vector<Light>& GetLights() const { return m_lights; }
    size_t GetHeadlightCount() const { return m_headlights; }
    bool HasDitchLights() const { return m_lights.size() > m_headlights; }
    // The mode the lights burn in: 0 none, 1 towards the front, 2 the back.
    int32_t GetMode() const { return m_mode; }

private:
    MOVehicle& m_vehicle;
    std::vector<Light> m_lights;
    size_t m_headlights = 0;
    int32_t m_mode = -1;
    bool m_fromCab = false;
    bool m_vehicleGone = false;
    // The vehicle's handle of the started lights.
    std::shared_ptr<VehicleLights*> m_handle;
};
