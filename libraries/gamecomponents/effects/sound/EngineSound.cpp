/*
 * Turns the state of a steam vehicle's wheels and boiler into exhaust sound. Init has to run
 * first: it binds the manager, without which Update returns at once, and fills the loop list that
 * Update picks from. Update derives wheel speed and exhaust volume, then either fires a single
 * stroke as the wheels enter a new beat or keeps one loop running, tuned to the speed. Wheel
 * angle, stroke counter and loop index carry over from one call to the next.
 */
#include "EngineSound.h"

#include "files/HolvarAssetAccessor.h"
#include "kinds/SoundSpecs.h"
#include "renderables/W2AttachmentPoint.h"
#include "text/CXString.h"

#include <algorithm>
#include <cmath>

namespace enginesound {

constexpr float kTwoPi = 6.2831853f;

// The recorded loops looked for, by wheel speed.
constexpr int32_t kLoopSpeeds[] = {30,  35,  40,  50,  60,  75,  90,   100,  125,  150,  175,  200, 250,
                                   300, 350, 400, 500, 600, 700, 800, 1000, 1200, 1400, 1600, 2000};

} // namespace enginesound

EngineSound::EngineSound(SpecReference spec) : m_spec(std::move(spec)) {}

EngineSound::~EngineSound()
{
    m_loop.Reset();
    m_spec.Release();
}

void EngineSound::Init(SoundManager* manager)
{
    m_manager = manager;
}

const EngineSoundSpec* EngineSound::GetSpec() const
{
    return m_spec.As<EngineSoundSpec>();
}

SteamEngineSound::SteamEngineSound(SpecReference spec) : EngineSound(std::move(spec)) {}

// Afterwards m_loops holds at least one entry, in rising rpm, which the stepping in Update relies
// on. m_loopCount stays 0 when the list holds just the fallback, and that is how Update tells the
// two cases apart.
void SteamEngineSound::Init(SoundManager* manager)
{
    EngineSound::Init(manager);
    m_loops.clear();
    m_loopCount = 0;
    HolvarAssetAccessor* accessor = m_spec ? m_spec->GetAccessor() : nullptr;
    for (int32_t rpm : enginesound::kLoopSpeeds) {
        const std::string file = CXString::Format("steam_loop_%dRPM.wav", rpm).Text();
        if (accessor && accessor->FileExists(HolvarBaseSpec::MakeFilePath(file.c_str()))) {
            m_loops.push_back(Loop{rpm, file});
            ++m_loopCount;
        }
    }
    if (m_loops.empty())
        m_loops.push_back(Loop{50, "steam_loop.wav"});
}

// The sound comes back queued and placed but not playing, so the caller can set volume and looping
// before Play.
SoundHandle<SoundManager::Sound> SteamEngineSound::MakeExhaust(const std::string& file,
                                                               const SteamExhaustState& vehicle, float reference,
                                                               float maximum)
{
    SoundHandle<SoundManager::Sound> sound = m_manager->CreateSound(true, VOSK_SOUND_HERE);
    HolvarAssetAccessor* accessor = m_spec ? m_spec->GetAccessor() : nullptr;
    sound->QueueSample(m_manager->GetSample(accessor, HolvarBaseSpec::MakeFilePath(file.c_str()).Text()));
    sound->SetPriority(9);
    sound->SetDistance(reference, maximum);
    sound->SetPosition(vehicle.world, vehicle.point, "a.limfront", Zel::Vector3{0, 0, 0});
    return sound;
}

// Replaces the handle in m_loop, so a caller that wants the previous loop faded must do it first.
void SteamEngineSound::StartLoop(const SteamExhaustState& vehicle, float reference, float maximum, float volume)
{
    m_loop = MakeExhaust(m_loops[size_t(m_loopIndex)].file, vehicle, reference, maximum);
    m_loop->SetVolume(volume);
    m_loop->SetLooping(true);
    m_baseFrequency = 22050.0f;
    m_loop->Play();
}

void SteamEngineSound::Update(const SteamExhaustState& v)
{
    const EngineSoundSpec* spec = GetSpec();
    if (!m_manager || !spec || !v.hasSteamModel || !(v.engineState > 0.0f) || !v.hasWheel)
        return;
    // Frame 6 of 25 gives 6 / 24 = 0.25, a quarter turn. A single frame would divide by zero, so
    // it counts as phase 0.
    const float phase = v.wheelFrameCount > 1 ? v.wheelFrame / float(v.wheelFrameCount - 1) : 0.0f;
    const float angle = phase * enginesound::kTwoPi;
    const float speed = std::fabs(v.speedMetresPerSecond) * 3.6f;
    float rpm = std::fabs(v.wheelAngularSpeed) * 60.0f * 0.5f / 3.14159265f;
    if (v.wheelAnimationLength > 0.0f)
        rpm = std::fabs(v.wheelAnimationRate) * 60.0f / v.wheelAnimationLength;
    // With a maximum of 1000 the span is 750000, and regulator 0.2 at 1000000 Pa gives (600000 -
    // 250000) / 750000 = 0.47. A maximum of 250 or less leaves no span and the volume is 0.
    const float span = 1000.0f * v.maximumPressure - 250000.0f;
    m_exhaustVolume =
        span > 0.0f ? std::clamp((3.0f * std::fabs(v.regulator) * v.steamPressure - 250000.0f) / span, 0.0f, 1.0f)
                    : 0.0f;
    const int32_t beats = std::max(v.beatsPerTurn, 1);
    const float beatAngle = enginesound::kTwoPi / float(beats);
    const bool recorded = m_loopCount > 0;

    if (!m_loop || (rpm < 30.0f && recorded) || (speed < 15.0f && !recorded)) {
        // With four beats a beat spans 1.57 radians, so going from angle 1.5 to 1.6 moves from
        // beat 0 to beat 1. Testing for a difference works in both directions of rotation.
        if (int32_t(m_lastWheelAngle / beatAngle) != int32_t(angle / beatAngle)) {
            if (rpm < 30.0f || (!recorded && speed < 15.0f)) {
                if (m_loop) {
                    m_loop->Stop();
                    m_loop.Reset();
                }
                SoundHandle<SoundManager::Sound> stroke = MakeExhaust(
                    CXString::Format("piston_stroke%d.wav", m_strokeCounter + 1).Text(), v, 50.0f, 600.0f);
                stroke->SetVolume(m_exhaustVolume);
                stroke->Play();
                // A spec that lists no stroke files still rotates through one.
                m_strokeCounter = (m_strokeCounter + 1) % std::max(spec->slowSounds, 1);
            } else if (!m_loop) {
                // Begins at the slowest loop whatever the speed; later updates climb to the right
                // one.
                m_loopIndex = 0;
                StartLoop(v, 30.0f, 500.0f, m_exhaustVolume);
            }
        }
    } else {
        const float w = recorded ? rpm : speed;
        const float ratio = float(beats) / float(std::max(spec->cylinders * spec->powerStrokes, 1));
        // With a ratio of 1, 55 rpm on the 50 rpm loop gives 22050 * 55 / 50 = 24255. For the
        // fallback loop, km/h is measured against its nominal 50 instead.
        m_loop->SetFrequency(
            int32_t(ratio * m_baseFrequency * w / float(m_loops[size_t(m_loopIndex)].rpm)));
        // The added 0.1 keeps the loop audible when the exhaust volume is 0.
        const float volume = m_loopVolumeScale * m_exhaustVolume + 0.1f;
        while (size_t(m_loopIndex) + 1 < m_loops.size() && rpm >= float(m_loops[size_t(m_loopIndex) + 1].rpm)) {
            m_loop->FadeOut(1000);
            ++m_loopIndex;
            StartLoop(v, 50.0f, 600.0f, volume);
        }
        // The 3 rpm margin stops flutter at a boundary: the 60 rpm loop is entered at 60 but left
        // only below 57.
        while (m_loopIndex > 0 && rpm + 3.0f < float(m_loops[size_t(m_loopIndex)].rpm)) {
            m_loop->FadeOut(1000);
            --m_loopIndex;
            StartLoop(v, 50.0f, 600.0f, volume);
        }
        m_loop->SetVolume(volume);
    }
    m_lastWheelAngle = angle;
}
