/*
 * Hangs a corona on each numbered light point of a vehicle's body and then keeps its switching and
 * brightness in step with the vehicle. Start makes the coronas, headlights first and ditch lights
 * after them in one list, so an index at or past m_headlights means a ditch light. Update switches
 * lights only on a change of mode or view, but sets their brightness on every call that finds
 * lights and a vehicle. Stop undoes Start, and runs at the head of each Start and from the
 * destructor.
 */
#include "world/VehicleLights.h"

#include "coronas/FXCoronaManager.h"
#include "environment/EnvironmentWorld.h"
#include "kinds/SpecKinds.h"
#include "renderables/W2AttachmentPoint.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "vehicle/MOVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace VehicleLightsLocal {

constexpr float kPi = 3.14159265358979f;

// The corona set-ups of the two kinds of light.
FXCoronaParams Params(float maximumDistance, float objectSize, float multiplyDistance, const float colour[4])
{
    FXCoronaParams p;
    p.maximumIntensity = 1.0f;
    p.maximumDistance = maximumDistance;
    p.objectSize = objectSize;
    p.multiplyDistance = multiplyDistance;
    for (int i = 0; i < 4; ++i)
        p.colour[i] = colour[i];
    return p;
}

// Which way a point's own +y axis points along the body's length: a
// vehicle's mesh faces its front along its -y, so a light pointing along
// the body's +y faces its back end.
uint8_t MarkOf(const W2AttachmentPoint& point)
{
    // An unturned point gives 1 here and is marked backward; one turned a quarter about z gives 0
    // and stays unmarked. The 0.2 limit is about 11.5 degrees away from square to the body.
    const float along = point.GetLocalOrientation().RotateVector(Zel::Vector3{0, 1, 0}).y;
    if (along > 0.2f)
        return VehicleLights::kBackward;
    if (along < -0.2f)
        return VehicleLights::kForward;
    return VehicleLights::kUnmarked;
}

} // namespace VehicleLightsLocal

using namespace VehicleLightsLocal;

VehicleLights::VehicleLights(MOVehicle& vehicle) : m_vehicle(vehicle) {}

VehicleLights::~VehicleLights()
{
    Stop();
}

ResourceHandle VehicleLights::SharedCoronaTexture()
{
    static std::mutex lock;
    static ResourceHandle texture;
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    // A failed lookup leaves the flag unset, so the next call tries again; after a success the
    // stored handle is returned without a search. The lock is held throughout, so two threads
    // cannot both search.
    if (!loaded) {
        texture = FindCoronaTexture();
        loaded = texture.GetResource() != nullptr;
    }
    return texture;
}

ResourceHandle VehicleLights::FindCoronaTexture()
{
    SpecReference group;
    GetSpecOfType<TextureGroupSpec>(group, kCoronaTextureGroup, 0);
    return group ? GetSpecTextureEntry(group, kCoronaTextureEntry, true) : ResourceHandle();
}

size_t VehicleLights::Start(EnvironmentWorld& world, W2AttachmentPoint& body, const ResourceHandle& texture)
{
    Stop();
    if (!texture.GetResource())
        return 0;
    const MOVehicleAssetSpec& spec = m_vehicle.Spec();
    const struct
    {
        const char* format;
        FXCoronaParams params;
    } kinds[2] = {{"a.light%d", Params(1000.0f, 40.2f, 60.0f, spec.GetLightColor())},
                  {"a.ditch%d", Params(200.0f, 0.08f, 100.0f, spec.GetDitchLightColor())}};
    for (const auto& kind : kinds) {
        for (int n = 0;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, kind.format, n);
            W2AttachmentPoint* point = body.FindChild(Zel::PString(name));
            if (!point)
                break;
            Light light{FXCorona::CreateSharing(texture, world), point, MarkOf(*point)};
            point->AddChild(light.corona.Get());
            light.corona->Setup(kind.params);
            m_lights.push_back(std::move(light));
        }
        if (kind.format == kinds[0].format)
            m_headlights = m_lights.size();
    }
    m_mode = -1; // the next update switches the lights
    m_vehicle.SetHasDitchLights(HasDitchLights());
    int32_t marks = 0;
    // One bit for each direction in use: forward (1) sets bit 0 and backward (2) sets bit 1, so a
    // vehicle with both passes 3 and one with only unmarked lights passes 0.
    for (const Light& light : m_lights)
        if (light.mark != kUnmarked)
            marks |= 1 << (light.mark - 1);
    m_vehicle.SetCoronaMarks(marks);
    if (!m_lights.empty()) {
        m_handle = std::make_shared<VehicleLights*>(this);
        m_vehicle.AttachLights(m_handle);
    }
    return m_lights.size();
}

void VehicleLights::Stop()
{
    m_handle.reset();
    for (Light& light : m_lights) {
        light.point->RemoveChild(light.corona.Get());
        if (FXCoronaManager* manager = light.corona->GetWorld().GetCoronaManager())
            manager->PostUnregister(light.corona);
    }
    m_lights.clear();
    m_headlights = 0;
    m_mode = -1;
    if (!m_vehicleGone) {
        m_vehicle.SetHasDitchLights(false);
        m_vehicle.SetCoronaMarks(-1);
    }
}

void VehicleLights::ScaleMarkedIntensities(float factor)
{
    for (Light& light : m_lights)
        if (light.mark != kUnmarked) {
            const float t = light.corona->maximumIntensity * factor;
            light.corona->maximumIntensity = std::isfinite(t) ? t : 0.0f;
        }
}

void VehicleLights::Update(double now, float nightLevel, bool viewedFromCab)
{
    if (m_lights.empty() || m_vehicleGone)
        return;
    int32_t mode = m_vehicle.GetHeadlightMode();
    if (mode < 0)
        mode = 0;
    if (mode != m_mode || viewedFromCab != m_fromCab) {
        bool any = false;
        for (Light& light : m_lights) {
            if (light.mark == kUnmarked)
                continue;
            // In mode 0 no light matches, as the unmarked ones were skipped above.
            const bool lit = light.mark == mode;
            any |= lit;
            light.corona->SetEnabled(lit && !viewedFromCab);
        }
        // The cab view hides the coronas without changing the mode kept here; 0 is kept when no
        // light burns in the wanted direction.
        m_mode = any ? mode : 0;
        m_fromCab = viewedFromCab;
    }
    const MOVehicleAssetSpec& spec = m_vehicle.Spec();
    const float m = nightLevel * 0.2f + 0.8f;
    for (size_t i = 0; i < m_lights.size(); ++i) {
        // A beam value of zero makes this infinite, which the check below turns into a dark light.
        float t = m / spec.GetBeamValue(uint32_t(i), m_vehicle.GetHighBeams());
        if (m_vehicle.IsDitchFlashing() && i >= m_headlights) {
            // Adding pi for each index puts neighbours half a cycle apart. The wave runs from
            // -0.15 to 1.15 and is then clamped, so a light rests a while at full and at dark: a
            // cosine of 1 gives 1.15, cut to 1, while its neighbour's -1 gives -0.15, raised to 0.
            const float wave =
                std::cos(spec.GetFlashScale() * float(now) * 4.0f + float(i) * kPi) * 0.65f + 0.5f;
            t = m * std::clamp(wave, 0.0f, 1.0f);
        }
        m_lights[i].corona->maximumIntensity = std::isfinite(t) ? t : 0.0f;
    }
}
