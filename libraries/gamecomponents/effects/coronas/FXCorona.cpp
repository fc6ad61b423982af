/*
 * Builds light coronas and works out each step whether and how strongly they show. A factory sets
 * the texture source, Setup copies the parameters and posts the corona to the world's manager, and
 * Init turns the source into a texture instance. Update then moves a running intensity toward its
 * maximum or toward 0 and scales it by wave, distance and angle into the alpha that is drawn. The
 * flags field links these steps: Setup and SetEnabled set what Update obeys, and Update reports
 * visibility in it.
 */
#include "coronas/FXCorona.h"

#include "coronas/FXCoronaManager.h"
#include "environment/EnvironmentWorld.h"
#include "kinds/SpecKinds.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "system/VoskLog.h"
#include "textures/HolvarTextureResource.h"

#include <cmath>
#include <functional>

namespace fxcorona {

// Change of intensity per unit of dt: a step of 0.1 moves it by 0.5.
constexpr float kFadeRate = 5.0f;

float Clamp(float v, float low, float high)
{
    return v < low ? low : v > high ? high : v;
}

ResourceHandle OwnedTexture(HolvarAssetAccessor* accessor, const CXString& file, bool legacy)
{
    auto* resource = new HolvarTextureResource();
    resource->SetSource(accessor, file, legacy);
    return ResourceHandle(SpecHandle(), resource, true);
}

} // namespace fxcorona

bool FXCoronaOrder::operator()(const CXAutoReference<FXCorona>& a, const CXAutoReference<FXCorona>& b) const
{
    // std::less gives a total order even for unrelated pointers, which the plain operator does not
    // promise. The order follows addresses, so it can differ from run to run.
    return std::less<FXCorona*>()(a.Get(), b.Get());
}

CXAutoReference<FXCorona> FXCorona::Create(EnvironmentWorld& world)
{
    return CXAutoReference<FXCorona>::Adopt(new FXCorona(world));
}

CXAutoReference<FXCorona> FXCorona::CreateFromFile(HolvarAssetAccessor* accessor, const CXString& file,
                                                   EnvironmentWorld& world, int32_t build)
{
    auto corona = Create(world);
    // An empty name still gives a corona, but one without a texture: Init returns null and Update
    // keeps it hidden.
    if (!file.IsEmpty())
        corona->m_texture = fxcorona::OwnedTexture(accessor, file, build < 390);
    return corona;
}

CXAutoReference<FXCorona> FXCorona::CreateSharing(const ResourceHandle& texture, EnvironmentWorld& world)
{
    auto corona = Create(world);
    corona->m_texture.Assign(texture);
    return corona;
}

CXAutoReference<FXCorona> FXCorona::CreateFromTextureKUID(const KUID& texture, EnvironmentWorld& world)
{
    auto corona = Create(world);
    // Only the id is stored here; Init looks up the texture on its first call.
    corona->m_textureKUID = texture;
    return corona;
}

CXAutoReference<FXCorona> FXCorona::CreateFromTextureGroup(const KUID& group, int32_t index, EnvironmentWorld& world)
{
    SpecReference spec;
    GetSpecOfType<TextureGroupSpec>(spec, group, 0);
    // An unknown group gives a null reference, so the caller must test the result.
    if (!spec)
        return CXAutoReference<FXCorona>();
    auto corona = Create(world);
    corona->m_texture = GetSpecTextureEntry(spec, index, true);
    return corona;
}

FXCorona::~FXCorona()
{
    ReleaseTextureInstance();
}

void FXCorona::Setup(const FXCoronaParams& p)
{
    maximumIntensity = p.maximumIntensity;
    // Limits are kept squared so that Update needs no root: 50 becomes 2500. A negative limit
    // becomes -1, and since Update tests for above 0, a limit of 0 is off as well.
    maximumDistanceSquared = p.maximumDistance >= 0.0f ? p.maximumDistance * p.maximumDistance : -1.0f;
    minimumDistanceSquared = p.minimumDistance >= 0.0f ? p.minimumDistance * p.minimumDistance : -1.0f;
    frequency = p.frequency;
    waveShift = p.waveShift;
    gain = p.gain;
    std::copy(p.colour, p.colour + 4, colour);
    std::copy(p.direction, p.direction + 3, direction);
    objectSize = p.objectSize;
    maximumSizeMultiplier = p.maximumSizeMultiplier;
    multiplyDistance = p.multiplyDistance;
    std::copy(colour, colour + 4, currentColour);
    twoSided = (p.flags & FXCoronaParams::kTwoSided) ? 1 : 0;
    // A NaN component counts as not 0.
    const bool pointed = !(direction[0] == 0.0f) || !(direction[1] == 0.0f) || !(direction[2] == 0.0f);
    // Clears only the two bits set below, so a repeated Setup keeps the enabled and visible bits.
    flags = uint8_t(flags & ~(kDirectional | kDistanceFade));
    if ((p.flags & FXCoronaParams::kDirectional) || pointed)
        flags |= kDirectional;
    if (p.flags & FXCoronaParams::kDistanceFade)
        flags |= kDistanceFade;
    // Posted last, when all the parameters are in place. The manager receives a counted reference,
    // so the corona must already be held by one, as the factories ensure.
    if (FXCoronaManager* manager = m_world->GetCoronaManager())
        manager->PostRegister(CXAutoReference<FXCorona>::Share(this));
}

CXAutoReference<ClientTexture> FXCorona::Init()
{
    // The pending id is used once and then cleared. Otherwise each later call would release the
    // instance and load the texture again.
    if (!m_textureKUID.IsNull()) {
        SetTexture(m_textureKUID);
        m_textureKUID = KUID::Null();
    }
    if (m_instance)
        return m_instance;
    HolvarTextureResource* resource = m_texture.GetTextureResource();
    if (resource)
        m_instance = resource->GetTexture(0);
    if (!m_instance && resource)
        VoskLog::LogToCurrent(3, CXString::Format("FXCorona::Init> unable to create texture instance for: \"%s\"",
                                                  resource->GetFileName().Text())
                                     .Text());
    return m_instance;
}

void FXCorona::SetTexture(const KUID& texture)
{
    // The old texture goes first, so if the id is not found or is not a texture asset, the corona
    // is left with none.
    ReleaseTextureInstance();
    SpecReference spec;
    GetSpecOfType<TextureSpec>(spec, texture, 0);
    if (auto* asset = spec.As<TextureAssetSpec>())
        m_texture = fxcorona::OwnedTexture(asset->HolvarTextureResource::GetAccessor(),
                                           asset->HolvarTextureResource::GetFileName(), false);
}

void FXCorona::ReleaseTextureInstance()
{
    // The instance is dropped before the handle to the resource that made it.
    m_instance = CXAutoReference<ClientTexture>();
    m_texture.Destroy();
}

void FXCorona::SetEnabled(bool enabled)
{
    flags = enabled ? uint8_t(flags | kEnabled) : uint8_t(flags & ~kEnabled);
}

void FXCorona::Update(float dt, const Zel::Vector3& camera, const Zel::Quaternion& cameraOrientation,
                      const Zel::Vector3& forward)
{
    if (!(flags & kEnabled))
        return;
    HolvarTextureResource* resource = m_texture.GetTextureResource();
    if (!resource || !resource->IsLoaded()) {
        flags &= uint8_t(~kVisible);
        return;
    }
    const Zel::Vector3& at = GetWorldPosition();
    const Zel::Vector3 d{at.x - camera.x, at.y - camera.y, at.z - camera.z};
    const float distance2 = d.x * d.x + d.y * d.y + d.z * d.z;
    Zel::Vector3 view;
    cameraOrientation.Rotate(view, d);
    // A positive z in camera space means behind the camera. The intensity is left as it was, so
    // the corona comes back without fading in.
    if (view.z > 0.0f) {
        flags &= uint8_t(~kVisible);
        return;
    }
    bool facing = true;
    float h = 0.0f;
    if (flags & kDirectional) {
        Zel::Vector3 w = LocalToWorldDirection(Zel::Vector3{direction[0], direction[1], direction[2]});
        const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        // A zero direction stays zero instead of becoming NaN through the division.
        if (length > 0.0f)
            w = Zel::Vector3{w.x / length, w.y / length, w.z / length};
        h = w.x * forward.x + w.y * forward.y + w.z * forward.z;
        // A positive h means the corona points the way the camera looks, so the viewer is behind
        // it. A one-sided corona then fades out.
        if (!twoSided && h > 0.0f)
            facing = false;
    }
    // Leaving the range lowers the intensity step by step, so the corona is still drawn until it
    // reaches 0. With dt 0.1, 0.8 drops to 0.3 and then to 0.
    if ((maximumDistanceSquared > 0.0f && distance2 > maximumDistanceSquared) ||
        (minimumDistanceSquared > 0.0f && distance2 < minimumDistanceSquared) || !facing)
        intensity = std::max(intensity - fxcorona::kFadeRate * dt, 0.0f);
    else
        intensity = std::min(intensity + fxcorona::kFadeRate * dt, maximumIntensity);
    if (intensity <= 0.0f) {
        flags &= uint8_t(~kVisible);
        return;
    }
    float o = intensity;
    if (frequency > 0.0f) {
        const float lo = fxcorona::Clamp(waveShift, 0.0f, 1.0f);
        const float hi = fxcorona::Clamp(waveShift + 1.0f, 0.0f, 1.0f);
        // The wave is rescaled from lo..hi to 0..1. With waveShift 0.25 and gain 1, lo is 0.25 and
        // hi 1; at a sine of 0, v is 0.75 and the factor 0.5 / 0.75, about 0.67. A shift of 1 or
        // more, or of -1 or less, makes lo equal hi; the other branch then avoids dividing by 0
        // and uses 1 or 0.
        if (lo < hi) {
            const double t = m_world->GetGlobalClock();
            const float v = fxcorona::Clamp(
                float(std::sin(t * 2.0 * 3.14159265358979 * frequency)) * 0.5f * gain + waveShift + 0.5f, 0.0f, 1.0f);
            o *= (v - lo) / (hi - lo);
        } else {
            o *= hi;
        }
    }
    // Without both limits (or with the far one not beyond the near one)
    // there is no range to fade over: the distance fade does nothing.
    if ((flags & kDistanceFade) && minimumDistanceSquared > 0.0f && maximumDistanceSquared > minimumDistanceSquared) {
        // The fade is linear in squared distance, not in distance. With limits 10 and 20, a
        // distance of 15 gives (225 - 100) / 300, about 0.42, leaving 0.58 of the strength and not
        // half.
        const float s = fxcorona::Clamp(
            (distance2 - minimumDistanceSquared) / (maximumDistanceSquared - minimumDistanceSquared), 0.0f, 1.0f);
        o *= 1.0f - s;
    }
    // Edge-on coronas dim toward 0 from either side. The test keeps a rounding result slightly
    // above 1 from brightening the corona.
    if ((flags & kDirectional) && std::fabs(h) < 1.0f)
        o *= std::fabs(h);
    // Only alpha changes from step to step; red, green and blue stay as Setup copied them.
    currentColour[3] = o * colour[3];
    drawnPosition[0] = at.x;
    drawnPosition[1] = at.y;
    drawnPosition[2] = at.z;
    flags |= kVisible;
}
