/*
 * Turns the time of day and the drifting weather into light, fog, sky, sun and sound, and carries
 * that state through route, session and replication streams. Update moves the clock, blends the
 * keyframe table into current and then lays rain and snow over the result, so its steps build on
 * each other. UpdateInFence places the sun's corona from the sunPosition that Update left behind.
 * The saving methods write raw fields in the very order the loading methods take them, so a change
 * on one side needs the same change on the other. Scene, corona, sky box and sounds may be absent
 * and are tested before use.
 */
#include "environment/FXEnvironmental.h"

#include "coronas/FXCorona.h"
#include "coronas/FXCoronaManager.h"
#include "nodes/ClientScene.h"
#include "sky/FXSkybox.h"
#include "streams/CXStream.h"

#include <cmath>
#include <ctime>

namespace fxenvironmental {

constexpr float kPi = 3.14159265358979f;
// Distance of the sun from the camera; Update divides by it again to get a unit direction for the
// light.
constexpr float kSunDistance = 6000.0f;
constexpr float kReplicationPeriod = 10.0f;

// time, sun rgb, ambient rgb, fog density, sky top rgb, sky middle rgb, fog rgb.
constexpr float kDefaults[9][17] = {
    {0.20f, 1.00f, 0.65f, 0.45f, 0.63f, 0.41f, 0.25f, 0.25f, 0.45f, 0.45f, 0.45f, 0.79f, 0.65f, 0.30f, 0.78f, 0.60f,
     0.28f},
    {0.25f, 0.70f, 0.46f, 0.52f, 0.53f, 0.30f, 0.20f, 0.25f, 0.00f, 0.16f, 0.22f, 0.66f, 0.32f, 0.13f, 0.13f, 0.14f,
     0.09f},
    {0.29f, 0.09f, 0.09f, 0.09f, 0.25f, 0.19f, 0.22f, 0.31f, 0.04f, 0.06f, 0.07f, 0.17f, 0.07f, 0.13f, 0.00f, 0.00f,
     0.00f},
    {0.49f, 0.00f, 0.00f, 0.00f, 0.15f, 0.16f, 0.14f, 1.00f, 0.00f, 0.00f, 0.00f, 0.22f, 0.17f, 0.19f, 0.00f, 0.00f,
     0.00f},
    {0.70f, 0.47f, 0.41f, 0.46f, 0.41f, 0.30f, 0.33f, 0.63f, 0.85f, 0.87f, 0.91f, 0.87f, 0.72f, 0.43f, 0.24f, 0.27f,
     0.23f},
    {0.75f, 0.78f, 0.74f, 0.33f, 0.72f, 0.51f, 0.27f, 0.25f, 0.39f, 0.36f, 0.47f, 0.69f, 0.51f, 0.15f, 0.63f, 0.43f,
     0.20f},
    {0.79f, 0.76f, 0.66f, 0.39f, 0.72f, 0.59f, 0.37f, 0.42f, 0.55f, 0.70f, 0.65f, 0.94f, 0.67f, 0.34f, 0.64f, 0.53f,
     0.46f},
    {0.81f, 0.70f, 0.65f, 0.65f, 0.60f, 0.60f, 0.55f, 0.28f, 1.00f, 1.00f, 1.00f, 0.86f, 0.73f, 0.55f, 1.00f, 1.00f,
     1.00f},
    {0.99f, 0.80f, 0.80f, 0.80f, 0.75f, 0.75f, 0.75f, 0.20f, 0.81f, 0.80f, 1.00f, 0.70f, 0.70f, 1.00f, 0.80f, 0.80f,
     0.90f},
};

// The interpolated values: sun, ambient, density, sky top, sky middle, fog.
constexpr int kInputs[] = {1, 2, 3, 5, 6, 7, 13, 15, 16, 17, 19, 20, 21, 23, 24, 25};

// The two ramps are tested first, so the later limits 0.29 and 0.71 only sort times outside them
// into day or night. At 0.29 the result is 0.03 / 0.06 = 0.5, at 0.70 it is 1 - 0.02 / 0.06 =
// 0.67.
float NightFactor(float t)
{
    if (t > 0.26f && t < 0.32f)
        return (t - 0.26f) / 0.06f;
    if (t > 0.68f && t < 0.73999995f)
        return 1.0f - (t - 0.68f) / 0.06f;
    if (t < 0.29f || t > 0.71f)
        return 0.0f;
    return 1.0f;
}

// NaN fails both comparisons and comes back unchanged, which is why ReadData tests for finite
// values before it clamps.
float Clamp(float v, float low, float high)
{
    return v < low ? low : v > high ? high : v;
}

// Factor 0 leaves x alone and 1 makes it the target. The factor is not limited here, so callers
// keep it between 0 and 1.
void Blend(float* x, const float* target, float factor, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] += (target[i] - x[i]) * factor;
}

// Values the readers take whole or as 0.
int32_t ReadI32(CXStream& stream)
{
    int32_t v = 0;
    // A short read may have filled part of v, so the byte count decides whether v counts.
    return stream.ReadBytes(&v, 4) == 4 ? v : 0;
}

int64_t ReadI64(CXStream& stream)
{
    int64_t v = 0;
    return stream.ReadBytes(&v, 8) == 8 ? v : 0;
}

float ReadF32(CXStream& stream)
{
    float v = 0.0f;
    return stream.ReadBytes(&v, 4) == 4 ? v : 0.0f;
}

void ReadColour(CXStream& stream, float* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = ReadF32(stream);
}

// Writes the bytes of the value as they lie in memory, so the argument's type sets the size on the
// stream. Literals are therefore cast, as in int32_t(-1), to keep each field at the width its
// reader expects.
template <typename T>
void Put(CXStream& stream, const T& value)
{
    stream.Write(&value, sizeof value);
}

bool Finite(float v)
{
    return std::isfinite(v);
}

} // namespace fxenvironmental

float FXEnvironmental::NightFactorAt(float timeOfDay)
{
    return fxenvironmental::NightFactor(timeOfDay);
}

FXEnvironmental::FXEnvironmental(EnvironmentWorld& world) : m_world(&world)
{
    // The sky box receives this object while keyframeCount is still 0, so its constructor cannot
    // count on the default table.
    m_skybox = std::make_unique<FXSkybox>(*this);
    windDirection.Reset();
    windSpeed.Reset();
    rain.Reset();
    snow.Reset();
    windDirection.rate = 0.01f;
    windDirection.wrap = true;
    windSpeed.rate = 0.5f;
    ResetToDefaults();
    // The clock stands still until a rate is set; the unit is days per second.
    timeRate = 0.0f;
    CreateSunCorona();
    // Joins replication last, once the fields hold their starting values.
    m_world->AddReplicationNode();
}

// The world is still called here to leave replication and to unregister the corona, so it must
// outlive this object.
FXEnvironmental::~FXEnvironmental()
{
    m_world->RemoveReplicationNode();
    if (m_rainSound)
        m_rainSound->Stop();
    m_rainSound.reset();
    RemoveSunCorona();
    m_skybox.reset();
    m_underwaterSound.reset();
}

// Restores the keyframe table, its environment asset, the time and the date. Weather, wind and
// time rate are left as they are.
void FXEnvironmental::ResetToDefaults()
{
    keyframeCount = 9;
    for (int i = 0; i < 9; ++i) {
        const float* d = fxenvironmental::kDefaults[i];
        EnvironmentKeyframe& k = keyframes[i];
        // Clearing the whole keyframe leaves the dimmed fog and night factor at 0. That does no
        // harm, because EvaluateKeyframes works both out anew and does not read them from the
        // table.
        k = EnvironmentKeyframe();
        k.v[EnvironmentKeyframe::kTime] = d[0];
        const int colours[] = {EnvironmentKeyframe::kSun, EnvironmentKeyframe::kAmbient, EnvironmentKeyframe::kSkyTop,
                               EnvironmentKeyframe::kSkyMiddle, EnvironmentKeyframe::kFog};
        // Columns of kDefaults where each colour begins. Column 7 is the fog density, which lies
        // between ambient and sky top and is copied separately below.
        const int sources[] = {1, 4, 8, 11, 14};
        for (int c = 0; c < 5; ++c) {
            for (int j = 0; j < 3; ++j)
                k.v[colours[c] + j] = d[sources[c] + j];
            k.v[colours[c] + 3] = 1.0f;
        }
        k.v[EnvironmentKeyframe::kFogDensity] = d[7];
    }
    environment = KUID(-1, 110014, 127);
    // 22 hours after noon, which is 10:00 in the morning.
    timeOfDay = 0.9166667f;
    date = 0;
}

// Finds the neighbouring pair of keyframes around t and interpolates between them. Neighbours in
// the table must be neighbours in time, so the table has to be sorted. If no pair holds t, only
// the night factor and the time, set to 0, are written and the rest of out keeps its former
// values.
void FXEnvironmental::EvaluateKeyframes(float t, EnvironmentKeyframe& out) const
{
    const float night = fxenvironmental::NightFactor(t);
    out.v[EnvironmentKeyframe::kNight] = night;
    for (int i = 0; i < keyframeCount; ++i) {
        const int j = (i + 1) % keyframeCount;
        float a = keyframes[i].v[0];
        float b = keyframes[j].v[0];
        // The last keyframe pairs with the first across noon, so one end is moved by a whole day.
        // With 0.99 and 0.20, t = 0.10 turns a into -0.01 and gives f = 0.11 / 0.21 = 0.52, while
        // t = 0.995 turns b into 1.20 and gives f = 0.005 / 0.21 = 0.02.
        if (a > b) {
            if (t > b)
                b += 1.0f;
            else
                a -= 1.0f;
        }
        if (!(a <= t && t <= b))
            continue;
        // One keyframe pairs with itself: its own values, no interpolation.
        const float f = b > a ? (t - a) / (b - a) : 0.0f;
        out.v[0] = t;
        for (int index : fxenvironmental::kInputs)
            out.v[index] = keyframes[i].v[index] + (keyframes[j].v[index] - keyframes[i].v[index]) * f;
        for (int colour : {EnvironmentKeyframe::kSun, EnvironmentKeyframe::kAmbient, EnvironmentKeyframe::kSkyTop,
                           EnvironmentKeyframe::kSkyMiddle, EnvironmentKeyframe::kFog})
            out.v[colour + 3] = 1.0f;
        for (int c = 0; c < 3; ++c)
            out.v[EnvironmentKeyframe::kDimmedFog + c] = (1.0f - night) * out.v[EnvironmentKeyframe::kFog + c];
        out.v[EnvironmentKeyframe::kDimmedFog + 3] = 0.0f;
        return;
    }
    out.v[0] = 0.0f;
}

void FXEnvironmental::SortKeyframes(int32_t& selected)
{
    if (keyframeCount < 2)
        return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < keyframeCount; ++i) {
            // Only a strictly later time is swapped. Keyframes with equal times keep their order,
            // and the outer loop is sure to end.
            if (keyframes[i].v[0] > keyframes[i + 1].v[0]) {
                std::swap(keyframes[i], keyframes[i + 1]);
                if (selected == i)
                    selected = i + 1;
                else if (selected == i + 1)
                    selected = i;
                swapped = true;
            }
        }
    }
}

void FXEnvironmental::SetTimeOfDay(float t)
{
    // Always in [0, 1): a negative time would fall outside every pair.
    timeOfDay = std::isfinite(t) ? t - std::floor(t) : 0.0f;
    // A tiny negative t, such as -1e-9, rounds to exactly 1.0 after the subtraction, so it is
    // folded back to 0.
    if (timeOfDay >= 1.0f)
        timeOfDay = 0.0f;
}

void FXEnvironmental::SetDate(int64_t value)
{
    date = value;
    UpdateSeason();
}

// Works out season as a fraction of a year that starts with December. It uses the latitude of the
// moment and Update does not call it, so it must run again after each change of date.
void FXEnvironmental::UpdateSeason()
{
    time_t when = time_t(date);
    // A date of 0 or less stands for today, taken from local midnight.
    if (date <= 0) {
        const time_t now = std::time(nullptr);
        struct tm today = {};
        localtime_r(&now, &today);
        today.tm_hour = today.tm_min = today.tm_sec = 0;
        when = std::mktime(&today);
    }
    struct tm calendar = {};
    if (!localtime_r(&when, &calendar)) {
        season = 0.0f;
        return;
    }
    // Months count from 0 and 372 is 12 times 31, so a day adds at most one month's share. 15
    // January gives 0 + 0.040 + 0.083 = 0.124; north of the equator half a year is added, giving
    // 0.624. The equator itself counts as south.
    float s = float(calendar.tm_mon) / 12.0f + float(calendar.tm_mday) / 372.0f + 0.08333334f;
    if (m_world->GetLatitude() > 0.0f)
        s += 0.5f;
    // Late December passes 1: the 31st gives 0.917 + 0.083 + 0.083 = 1.083, which wraps to 0.083.
    season = std::fmod(s + 1.0f, 1.0f);
}

void FXEnvironmental::Update(float dt, uint32_t frame)
{
    using fxenvironmental::Clamp;
    // A pause holds the clock, rain and snow. Wind, snow sway and the replication timer below go
    // on.
    if (!m_world->IsPaused()) {
        timeOfDay = std::fmod(dt * timeRate + timeOfDay, 1.0f);
        rain.Step(dt);
        snow.Step(dt);
    }
    replicationTimer += dt;
    if (replicationTimer > fxenvironmental::kReplicationPeriod) {
        replicationTimer = 0.0f;
        m_world->MarkReplicationDirty();
    }
    const float latitude = m_world->GetLatitude();
    const float a = 2.0f * fxenvironmental::kPi * timeOfDay;
    // Half the latitude in radians, since the divisor is 360 and not 180. On the equator the noon
    // sun stands straight overhead at (0, 0, 1000) before scaling; at time 0.25 its height is 0 at
    // every latitude.
    const float b = latitude * fxenvironmental::kPi / 360.0f;
    const float v[3] = {1000.0f * std::cos(a) * std::sin(b) + 10.0f * latitude, -1000.0f * std::sin(a),
                        1000.0f * std::cos(a) * std::cos(b)};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        sunPosition[i] = fxenvironmental::kSunDistance * v[i] / length;
    // Must follow the clock step and come before all that reads current. The weather code below
    // changes current in place, so it has to be filled afresh on each call.
    EvaluateKeyframes(timeOfDay, current);

    for (int i = 0; i < 4; ++i)
        sunLightColour[i] = current.v[EnvironmentKeyframe::kSun + i];
    if (ClientScene* scene = m_world->GetClientScene()) {
        // Direction in which the light travels, from the sun to the ground, so a negative z means
        // the sun is above the horizon.
        const Zel::Vector3 d{-sunPosition[0] / fxenvironmental::kSunDistance,
                             -sunPosition[1] / fxenvironmental::kSunDistance,
                             -sunPosition[2] / fxenvironmental::kSunDistance};
        if (d.z >= 0.0f) {
            sunLightColour[0] = sunLightColour[1] = sunLightColour[2] = 0.0f;
            sunLightColour[3] = 1.0f;
        } else if (d.z >= -0.05f) {
            // Fades the light over the last stretch above the horizon, so that it does not jump to
            // black. At d.z = -0.05 the factor is 1, at -0.02 it is 1 - 0.03 / 0.05 = 0.4, and it
            // nears 0 at the horizon.
            const float fade = 1.0f - (d.z + 0.05f) / 0.05f;
            for (int i = 0; i < 3; ++i)
                sunLightColour[i] *= fade;
        }
        scene->SetLight(d, sunLightColour, &current.v[EnvironmentKeyframe::kAmbient]);
    }

    const float r = rain.position, s = snow.position, m = std::max(r, s);
    // h is the strength of visible rain, 0 up to a level of 0.2 and then rising to 1. w is the
    // clearness, 1 when dry and 0 from a level of 0.7. A level of 0.6 gives h = 0.5 and w = 0.14.
    const float h = r > 0.2f ? (r - 0.2f) / 0.8f : 0.0f;
    const float w = r < 0.7f ? 1.0f - r / 0.7f : 0.0f;
    rainEmissionRate.store(500.0f / 3.0f * h);
    const float grey = 1.0f - 0.7f * h;
    const float greyColour[4] = {grey, grey, grey, 1.0f};
    for (int colour : {EnvironmentKeyframe::kSkyTop, EnvironmentKeyframe::kSkyMiddle, EnvironmentKeyframe::kFog}) {
        // The blend factor below works out to 2h, so it reaches 1 just where this branch takes
        // over and the colour does not jump. Only three channels are blended, as alpha is 1
        // already.
        if (h > 0.5f)
            std::copy(greyColour, greyColour + 4, &current.v[colour]);
        else if (r > 0.0f)
            fxenvironmental::Blend(&current.v[colour], greyColour, (h + 0.2f) * 2.0f - 0.4f, 3);
    }
    float sway = snowSway.load();
    // The sway moves 0.001 a call, whatever dt is, and turns once it passes the snow level on
    // either side. If the snow thins out, a sway now beyond the limit is led back step by step.
    if (!swayFalling) {
        sway += 0.001f;
        if (sway > s)
            swayFalling = true;
    } else {
        sway -= 0.001f;
        if (sway < -s)
            swayFalling = false;
    }
    snowSway.store(sway);
    snowEmissionRate.store(1100.0f / 9.0f * s);
    lightLevel = 0.8f * w + 0.3f;

    windDirection.Step(dt);
    windSpeed.Step(dt);
    // The drift position is a fraction of a full turn.
    const float angle = windDirection.position * 2.0f * fxenvironmental::kPi;
    const float speed = windSpeed.position * 3.0f + 1.0f;
    wind[0] = std::sin(angle) * speed;
    wind[1] = std::cos(angle) * speed;
    wind[2] = 0.0f;

    // The dimmed fog was worked out in EvaluateKeyframes, before the rain greyed the sky colours,
    // so the fog takes its weather tint only from the two blends here.
    std::copy(&current.v[EnvironmentKeyframe::kDimmedFog], &current.v[EnvironmentKeyframe::kDimmedFog] + 4, fogColour);
    const float rainFog[4] = {0.4f, 0.5f, 0.6f, 1.0f}, snowFog[4] = {0.95f, 0.95f, 0.95f, 1.0f};
    fxenvironmental::Blend(fogColour, rainFog, r, 4);
    fxenvironmental::Blend(fogColour, snowFog, s, 4);
    const float night = current.v[EnvironmentKeyframe::kNight];
    // The keyframe fog was already dimmed once. This second factor also darkens the rain and snow
    // tints, so at night factor 0.5 a dry fog keeps a quarter of its keyframe colour.
    for (int i = 0; i < 3; ++i)
        fogColour[i] *= 1.0f - night;
    // The dimmed fog has alpha 0 and the blends shift it, so alpha is set outright.
    fogColour[3] = 1.0f;
    const float e = current.v[EnvironmentKeyframe::kFogDensity];
    // Goes from 0.005 of the keyframe density in clear weather to 0.1 of it in the heaviest. A
    // density of 0.4 gives 0.002 at m = 0, 0.021 at 0.5 and 0.04 at 1.
    fogDensity = e * 0.005f + (e * 0.1f - e * 0.005f) * m;
    publishedTimeOfDay.store(timeOfDay);

    if (m_skybox) {
        m_skybox->SetCloudFactor(m);
        m_skybox->SetNightFactor(night);
        m_skybox->UpdateTextures(dt, frame);
        m_skybox->SetSkyColours(&current.v[EnvironmentKeyframe::kSkyTop], &current.v[EnvironmentKeyframe::kSkyMiddle]);
    }
    if (m_sunCorona) {
        // The corona vanishes at full night and also once rain reaches 0.7, where w becomes 0.
        const float q = (1.0f - night) * w;
        m_sunCorona->objectSize = w * 100.0f;
        m_sunCorona->maximumIntensity = q;
        const float colour[4] = {current.v[EnvironmentKeyframe::kSun], current.v[EnvironmentKeyframe::kSun + 1],
                                 current.v[EnvironmentKeyframe::kSun + 2], q};
        std::copy(colour, colour + 4, m_sunCorona->colour);
        std::copy(colour, colour + 4, m_sunCorona->currentColour);
    }
    // Separate limits for start and stop keep the sound from flapping. It starts above a rain
    // level of 0.28 and ends just above 0.2; in between, a playing sound goes on at its last
    // volume.
    if (h > 0.1f) {
        StartRainSound();
        if (m_rainSound)
            m_rainSound->SetVolume(h);
    } else if (h < 0.001f && m_rainSound) {
        m_rainSound->Stop();
        m_rainSound.reset();
    }
    (void)Clamp;
}

void FXEnvironmental::UpdateInFence(float dt, uint32_t frame)
{
    if (m_skybox)
        m_skybox->UpdateInFence(dt, frame);
    if (m_sunCorona) {
        const WorldCoordinate camera = m_world->GetCameraCoordinate();
        const WorldCoordinate::CellPair origin = m_world->GetRenderOriginCell();
        // Puts the sun at a fixed offset from the camera, so travelling does not bring it closer.
        // The cells are subtracted before the change to float, which keeps the numbers small near
        // the render origin.
        m_sunCorona->SetLocalPosition(Zel::Vector3{
            float(int32_t(camera.cellX) - origin.x) * WorldCoordinate::kCellSize + camera.x + sunPosition[0],
            float(int32_t(camera.cellY) - origin.y) * WorldCoordinate::kCellSize + camera.y + sunPosition[1],
            camera.z + sunPosition[2]});
    }
}

// May be called repeatedly with the same state, as the held sound shows whether anything has to
// change. If no sound could be made, the next call under water tries again.
void FXEnvironmental::SetUnderwater(bool under)
{
    if (!m_world->HasSoundAsset())
        return;
    if (under && !m_underwaterSound) {
        m_underwaterSound = m_world->PlayAmbient("sounds/water/ambience_underwater.wav", 1.0f, 500);
    } else if (!under && m_underwaterSound) {
        m_underwaterSound->FadeOut(200);
        m_underwaterSound.reset();
    }
}

void FXEnvironmental::StartRainSound()
{
    if (!m_world->HasSoundAsset() || m_rainSound)
        return;
    // Begins silent; Update sets the real volume right after this call.
    m_rainSound = m_world->PlayAmbient("sounds/rain/idle 2.wav", 0.0f, 500);
}

// Does nothing in a world that is not rendered, so m_sunCorona can stay null. Size and intensity
// set here are starting values that Update overwrites.
void FXEnvironmental::CreateSunCorona()
{
    if (!m_world->GetClientScene())
        return;
    CXAutoReference<FXCorona> corona = FXCorona::CreateFromTextureGroup(KUID(570470, 100004, 0), 2, *m_world);
    if (!corona)
        return;
    m_sunCorona = corona;
    FXCoronaParams params;
    params.maximumIntensity = 1.0f;
    params.maximumDistance = -1.0f;
    params.minimumDistance = -1.0f;
    params.objectSize = 100.0f;
    params.maximumSizeMultiplier = 2.0f;
    params.multiplyDistance = 60.0f;
    params.frequency = 0.0f;
    params.waveShift = 0.0f;
    params.gain = 1.0f;
    params.flags = FXCoronaParams::kTwoSided;
    m_sunCorona->Setup(params);
    const int32_t plain = m_world->PlainCoronasWanted();
    // A negative answer means there is no controller, and the flag kept in sunCoronaEnabled then
    // stands.
    if (plain >= 0)
        sunCoronaEnabled = plain != 0;
    m_sunCorona->SetEnabled(sunCoronaEnabled);
}

// The flag is stored even without a corona, so one created later can take it up.
void FXEnvironmental::SetSunCoronaEnabled(bool enabled)
{
    sunCoronaEnabled = enabled;
    if (m_sunCorona)
        m_sunCorona->SetEnabled(enabled);
}

void FXEnvironmental::RemoveSunCorona()
{
    // Makes a second call harmless, for instance from the destructor after an earlier removal.
    if (!m_sunCorona)
        return;
    // Detaching and unregistering both need the corona, so the member's reference is dropped last.
    if (W2AttachmentPoint* parent = m_sunCorona->GetParent())
        parent->RemoveChild(m_sunCorona.Get());
    if (FXCoronaManager* manager = m_world->GetCoronaManager())
        manager->PostUnregister(m_sunCorona);
    m_sunCorona = CXAutoReference<FXCorona>();
}

void FXEnvironmental::SaveRouteData(CXStream& stream) const
{
    using fxenvironmental::Put;
    // The marker cannot be mistaken for a keyframe count, which lets the loader tell this layout
    // from the one that begins with the count.
    Put(stream, int32_t(-1));
    Put(stream, int32_t(2));
    Put(stream, keyframeCount);
    WriteKUIDToStream(stream, environment);
    Put(stream, rain.position);
    Put(stream, timeOfDay);
    for (int i = 0; i < keyframeCount; ++i)
        stream.Write(keyframes[i].v, sizeof keyframes[i].v);
    Put(stream, date);
    Put(stream, windStrength);
    Put(stream, snowLineHeight);
}

void FXEnvironmental::LoadRouteData(CXStream& stream)
{
    using namespace fxenvironmental;
    int32_t version = -1;
    int32_t count = ReadI32(stream);
    if (count == -1) {
        version = ReadI32(stream);
        if (version != -1)
            count = ReadI32(stream);
    }
    // The stored count is kept beside the limited one. With 40 keyframes, 32 go into the table and
    // 8 are read and dropped.
    const int32_t stored = count;
    keyframeCount = count < 0 ? 0 : count > kMaxKeyframes ? kMaxKeyframes : count;
    environment = ReadKUIDFromStream(stream);
    rain.position = ReadF32(stream);
    timeOfDay = ReadF32(stream);
    // A block without marker has version -1, which as unsigned is the largest value. It therefore
    // counts as having a density, as version 2 does, while 0 and 1 do not.
    const bool density = uint32_t(version) > 1;
    const auto readKeyframe = [&](EnvironmentKeyframe& k) {
        k.v[EnvironmentKeyframe::kTime] = ReadF32(stream);
        ReadColour(stream, &k.v[EnvironmentKeyframe::kSun]);
        ReadColour(stream, &k.v[EnvironmentKeyframe::kAmbient]);
        ReadColour(stream, &k.v[EnvironmentKeyframe::kDimmedFog]);
        k.v[EnvironmentKeyframe::kFogDensity] = density ? ReadF32(stream) : 0.2f;
        k.v[EnvironmentKeyframe::kNight] = ReadF32(stream);
        ReadColour(stream, &k.v[EnvironmentKeyframe::kSkyTop]);
        ReadColour(stream, &k.v[EnvironmentKeyframe::kSkyMiddle]);
        ReadColour(stream, &k.v[EnvironmentKeyframe::kFog]);
    };
    for (int i = 0; i < keyframeCount; ++i)
        readKeyframe(keyframes[i]);
    // Keyframes beyond the table are skipped whole, so what follows them is
    // read from its own place.
    EnvironmentKeyframe extra;
    for (int32_t i = keyframeCount; i < stored; ++i) {
        readKeyframe(extra);
        // Ends the loop on a broken stream, where a damaged count could otherwise keep it running
        // for billions of rounds.
        if (stream.HasFailed())
            break;
    }
    // Infinity minus its floor would be NaN, so this test has to come before the wrap.
    if (!std::isfinite(timeOfDay))
        timeOfDay = 0.0f;
    timeOfDay -= std::floor(timeOfDay);
    // A block without marker ends here; date, wind strength and snow line keep their present
    // values.
    if (version == -1)
        return;
    date = ReadI64(stream);
    UpdateSeason();
    if (version != 0) {
        windStrength = ReadF32(stream);
        snowLineHeight = ReadF32(stream);
    }
}

bool FXEnvironmental::SaveSessionData(CXStream* stream) const
{
    if (!stream)
        return false;
    fxenvironmental::Put(*stream, int32_t(0));
    fxenvironmental::Put(*stream, date);
    fxenvironmental::Put(*stream, windStrength);
    fxenvironmental::Put(*stream, snowLineHeight);
    return true;
}

// A leading -1 is refused before any field changes. Other values are accepted, including the 0
// that SaveSessionData writes.
bool FXEnvironmental::LoadSessionData(CXStream& stream)
{
    if (fxenvironmental::ReadI32(stream) == -1)
        return false;
    date = fxenvironmental::ReadI64(stream);
    UpdateSeason();
    windStrength = fxenvironmental::ReadF32(stream);
    snowLineHeight = fxenvironmental::ReadF32(stream);
    return true;
}

bool FXEnvironmental::HasData(uint32_t channel, int32_t kind) const
{
    return channel == kReplicationChannel && (kind == kSettingsRecord || kind == kWeatherRecord);
}

// Field order and widths must match ReadData. A foreign channel or unknown kind writes nothing and
// still returns true.
bool FXEnvironmental::WriteData(uint32_t channel, int32_t kind, CXStream& stream) const
{
    using fxenvironmental::Put;
    if (channel != kReplicationChannel)
        return true;
    if (kind == kSettingsRecord) {
        Put(stream, snowLineHeight);
        Put(stream, date);
        Put(stream, windStrength);
        Put(stream, timeRate);
    } else if (kind == kWeatherRecord) {
        Put(stream, timeOfDay);
        rain.Write(stream);
        snow.Write(stream);
    }
    return true;
}

bool FXEnvironmental::ReadData(uint32_t channel, int32_t kind, CXStream& stream, bool fromServer)
{
    using namespace fxenvironmental;
    if (channel != kReplicationChannel || !fromServer)
        return true;
    if (kind == kSettingsRecord) {
        const float line = ReadF32(stream);
        const int64_t day = ReadI64(stream);
        const float strength = ReadF32(stream);
        const float rate = ReadF32(stream);
        // All fields are read before the first is stored, so a bad record changes nothing. The
        // date is an integer and needs no such test.
        if (!Finite(line) || !Finite(strength) || !Finite(rate))
            return true;
        snowLineHeight = line;
        date = day;
        UpdateSeason();
        windStrength = Clamp(strength, 0.0f, 1.0f);
        // At most 1440 times real time, the fastest the scripts can ask for.
        timeRate = Clamp(rate, 0.0f, 1440.0f / 86400.0f);
    } else if (kind == kWeatherRecord) {
        const float time = ReadF32(stream);
        // Reads into copies, so the live drifts stay untouched until every value has passed. Only
        // drive, speed and position are then taken over.
        RandomDrift r = rain, s = snow;
        r.Read(stream);
        s.Read(stream);
        const float values[] = {time, r.drive, r.speed, r.position, s.drive, s.speed, s.position};
        for (float v : values)
            if (!Finite(v))
                return true;
        timeOfDay = time - std::floor(time);
        rain.drive = Clamp(r.drive, -1.0f, 1.0f);
        rain.speed = Clamp(r.speed, -1.0f, 1.0f);
        rain.position = Clamp(r.position, 0.0f, 1.0f);
        snow.drive = Clamp(s.drive, -1.0f, 1.0f);
        snow.speed = Clamp(s.speed, -1.0f, 1.0f);
        snow.position = Clamp(s.position, 0.0f, 1.0f);
    }
    return true;
}
