/*
 * Follows a changing value through a table of thresholds and plays the sounds of the level it
 * falls in. The base class finds the files, turns the value into a target level and a fraction,
 * and runs the timers; Update then hands over to Step, where each kind moves its current level
 * toward the target. The discrete kind plays ramp sounds between idle loops, while the
 * interpolated kind crossfades two neighbouring loops. Init must come before Start, and thresholds
 * must be set before Start for it to find the right level. Stop clears the thresholds, so they are
 * needed again before a restart.
 */
#include "RampingSound.h"

#include "files/HolvarAssetAccessor.h"
#include "system/CXRandomGenerator.h"
#include "text/CXString.h"

#include <algorithm>

RampingSound::RampingSound(SoundManager* manager, W2RenderWorld* world) : m_manager(manager), m_world(world) {}

RampingSound::~RampingSound()
{
    // The kind's own sounds are dropped with its members; the shared ones here.
    RampingSound::Stop();
    m_accessor = CXAutoReference<HolvarAssetAccessor>();
}

// Stops first, while the sounds' source is still held, then forgets the folder. Start does nothing
// after this until Init supplies an accessor again.
void RampingSound::Unbind()
{
    Stop();
    m_accessor = CXAutoReference<HolvarAssetAccessor>();
    m_folder.clear();
    m_idleCount = 0;
}

// Keeps the accessor, folder and idle count, so a new Start needs no Init. The value returns to 0
// as well.
void RampingSound::Stop()
{
    if (!m_started)
        return;
    for (SoundHandle<SoundManager::Sound>* slot : {&m_idle, &m_up, &m_down}) {
        if (*slot)
            (*slot)->Stop();
        slot->Reset();
    }
    m_idleName.clear();
    m_hold = -1.0f;
    m_transitionTimer = -1.0f;
    m_idleStopDelay = 0.0f;
    m_thresholdCount = 0;
    m_thresholds = nullptr;
    m_currentLevel = m_targetLevel = 0;
    m_value = 0.0f;
    m_fraction = 0.0f;
    m_point = nullptr;
    m_pointName.clear();
    m_started = false;
}

// Counts idle files from 1 up to the first gap: with files 1, 2 and 4 present the count is 2, and
// level 4 stays silent. A null accessor leaves the count at 0 and makes Start return early.
void RampingSound::Init(HolvarAssetAccessor* accessor, const char* folder)
{
    m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    m_folder = folder ? folder : "";
    m_idleCount = 0;
    if (!accessor)
        return;
    for (int32_t n = 1; n <= kMaxIdleFiles; ++n) {
        const std::string path = m_folder.empty() ? CXString::Format("idle %d.wav", n).Text()
                                                  : m_folder + "/" + CXString::Format("idle %d.wav", n).Text();
        if (!accessor->FileExists(CXString(path.c_str())))
            break;
        m_idleCount = n;
    }
}

// The table must end with an entry of -100 or less, which is not counted. Only the pointer is
// kept, so the table has to outlive its use here.
void RampingSound::SetThresholds(const float* table)
{
    m_thresholds = table;
    m_thresholdCount = 0;
    if (table)
        while (table[m_thresholdCount] > -100.0f)
            ++m_thresholdCount;
}

void RampingSound::SetDistance(float reference, float maximum)
{
    m_reference = reference;
    m_maximum = maximum;
}

void RampingSound::Start(W2AttachmentPoint* point, const char* name)
{
    if (!m_accessor)
        return;
    m_point = point;
    m_pointName = name ? name : "";
    m_started = true;
    ComputeLevel();
    // Starting with a high value goes straight to its level instead of ramping up from 0.
    m_currentLevel = m_targetLevel;
}

// The level is the number of thresholds reached, and the fraction is the way to the next one. For
// 10, 20, 40 and a value of 25, the level is 2 and the fraction (25 - 20) / (40 - 20) = 0.25. At
// the top level there is no next threshold, so the fraction is 0.
void RampingSound::ComputeLevel()
{
    int32_t target = 0;
    float previous = 0.0f;
    while (target < m_thresholdCount && m_value >= m_thresholds[target]) {
        previous = m_thresholds[target];
        ++target;
    }
    m_targetLevel = target;
    if (target < m_thresholdCount) {
        const float span = m_thresholds[target] - previous;
        m_fraction = span != 0.0f ? std::clamp((m_value - previous) / span, 0.0f, 1.0f) : 0.0f;
    } else {
        m_fraction = 0.0f;
    }
}

void RampingSound::Update(float dt)
{
    if (!m_started || m_thresholdCount == 0)
        return;
    // Counted before the hold check, so the old idle loop can fade out while Step is held back.
    if (m_idleStopDelay > 0.0f) {
        m_idleStopDelay -= dt;
        if (m_idleStopDelay <= 0.0f && m_idle)
            FadeOutAndDrop(m_idle, 500);
    }
    // During a hold neither the level nor Step's transition timer advances. The frame in which the
    // hold runs out carries on into Step.
    if (m_hold > 0.0f) {
        m_hold -= dt;
        if (m_hold > 0.0f)
            return;
    }
    if (m_accessor) {
        ComputeLevel();
        Step(dt);
    }
}

// Without a manager the handle is empty, which callers must allow for. Without an attachment point
// the sound is unpositioned and keeps its default volume, distance and priority.
SoundHandle<SoundManager::Sound> RampingSound::MakeSound(const std::string& file)
{
    if (!m_manager)
        return {};
    const bool positioned = m_point != nullptr;
    SoundHandle<SoundManager::Sound> sound = m_manager->CreateSound(positioned, VOSK_SOUND_HERE);
    const std::string path = m_folder.empty() ? file : m_folder + "/" + file;
    sound->QueueSample(m_manager->GetSample(m_accessor.Get(), path.c_str()));
    if (positioned) {
        sound->SetPosition(m_world, m_point, m_pointName.c_str(), Zel::Vector3{0, 0, 0});
        sound->SetDistance(m_reference, m_maximum);
        sound->SetVolume(1.0f);
        sound->SetPriority(m_priority);
    }
    return sound;
}

// Returns an empty handle for level 0 or a level beyond the files found, and then leaves the path
// untouched, so callers clear it beforehand.
SoundHandle<SoundManager::Sound> RampingSound::MakeIdleSound(int32_t level, std::string* path)
{
    if (m_idleCount < level || level <= 0)
        return {};
    const std::string file = CXString::Format("idle %d.wav", level).Text();
    if (path)
        *path = m_folder.empty() ? file : m_folder + "/" + file;
    return MakeSound(file);
}

// Leaving level 0 has its own file; from 1 to 2 the name is "up 1 - 2.wav".
SoundHandle<SoundManager::Sound> RampingSound::MakeUpSound(int32_t from, int32_t to)
{
    return MakeSound(from == 0 ? std::string("start.wav") : CXString::Format("up %d - %d.wav", from, to).Text());
}

SoundHandle<SoundManager::Sound> RampingSound::MakeDownSound(int32_t from, int32_t to)
{
    return MakeSound(to == 0 ? std::string("stop.wav") : CXString::Format("down %d - %d.wav", from, to).Text());
}

void RampingSound::PlayLooping(SoundManager::Sound* sound, bool looping)
{
    if (!sound)
        return;
    sound->SetLooping(looping);
    sound->Play();
}

// The slot is empty on return, so a successor can be stored in it at once.
void RampingSound::FadeOutAndDrop(SoundHandle<SoundManager::Sound>& slot, int32_t milliseconds)
{
    if (slot)
        slot->FadeOut(milliseconds);
    slot.Reset();
}

// An index outside the list gets the default length. Both length lists are indexed by the lower
// level of the pair, so going from 3 down to 2 reads entry 2.
float RampingSound::UpLength(int32_t index) const
{
    return index >= 0 && size_t(index) < m_upLengths.size() ? m_upLengths[size_t(index)] : m_defaultLength;
}

float RampingSound::DownLength(int32_t index) const
{
    return index >= 0 && size_t(index) < m_downLengths.size() ? m_downLengths[size_t(index)] : m_defaultLength;
}

// ---------------------------------------------------------------- discrete

void DiscreetRampingSound::Stop()
{
    RampingSound::Stop();
    m_state = kIdle;
}

// Enters a state and starts its sounds. Level a is the current level for the two ramps and the
// lower level of the pair for the two reversals; it becomes m_currentLevel, so a ramp up still
// counts as level a until idle is entered at a + 1.
void DiscreetRampingSound::Transition(int32_t kind, int32_t a)
{
    auto start = [&](SoundHandle<SoundManager::Sound>& slot, SoundHandle<SoundManager::Sound> sound, int32_t fadeIn,
                     float length) {
        slot = std::move(sound);
        if (slot) {
            slot->SetFadeIn(fadeIn);
            PlayLooping(slot.Get(), false);
            // The timer stands still during the hold, so half a second is taken off: a 2 second
            // ramp gets 1.5 here plus a hold of 0.5.
            m_transitionTimer = length - 0.5f;
        } else {
            // With no sound to wait for, the timer is already expired.
            m_transitionTimer = -0.5f;
        }
    };
    switch (kind) {
    case kRampingUp:
        start(m_up, MakeUpSound(a, a + 1), 500, UpLength(a));
        m_idleStopDelay = 0.5f;
        m_hold = 0.5f;
        break;
    case kRampingDown:
        start(m_down, MakeDownSound(a, a - 1), 500, DownLength(a - 1));
        m_idleStopDelay = 0.7f;
        m_hold = 0.5f;
        break;
    case kBackDown:
        FadeOutAndDrop(m_up, 500);
        start(m_down, MakeDownSound(a + 1, a), 250, DownLength(a));
        m_idleStopDelay = 0.5f;
        m_hold = 0.3f;
        break;
    case kBackUp:
        FadeOutAndDrop(m_down, 500);
        start(m_up, MakeUpSound(a, a + 1), 250, UpLength(a));
        m_idleStopDelay = 0.5f;
        m_hold = 0.3f;
        break;
    default: // idle at level a
        FadeOutAndDrop(m_idle, 250);
        m_idleName.clear();
        // Level 0 has no idle loop, so a stop sound in m_down is left to play out.
        if (a > 0) {
            m_idle = MakeIdleSound(a, &m_idleName);
            PlayLooping(m_idle.Get(), true);
            if (m_up && UpLength(a - 1) > 0.01f)
                FadeOutAndDrop(m_up, int32_t(UpLength(a - 1) * 1000.0f));
            if (m_down && DownLength(a) > 0.01f)
                FadeOutAndDrop(m_down, int32_t(DownLength(a) * 1000.0f));
            m_hold = 0.5f;
        }
        break;
    }
    m_state = kind;
    m_currentLevel = a;
}

void DiscreetRampingSound::Step(float dt)
{
    if (m_transitionTimer > 0.0f)
        m_transitionTimer -= dt;
    switch (m_state) {
    case kIdle:
        if (m_targetLevel > m_currentLevel)
            m_transitions ? Transition(kRampingUp, m_currentLevel) : Transition(kIdle, m_currentLevel + 1);
        // Without transition sounds, each Step moves one level by swapping idle loops directly.
        if (m_targetLevel < m_currentLevel)
            m_transitions ? Transition(kRampingDown, m_currentLevel) : Transition(kIdle, m_currentLevel - 1);
        // Covers a Start that landed directly on a level above 0, where no transition has created
        // the loop.
        if (!m_idle && m_targetLevel == m_currentLevel && m_currentLevel > 0) {
            m_idle = MakeIdleSound(m_currentLevel, &m_idleName);
            PlayLooping(m_idle.Get(), true);
        }
        break;
    case kRampingUp:
    case kBackUp:
        // The target fell back during the climb, so the ramp is reversed rather than finished.
        if (m_targetLevel <= m_currentLevel)
            Transition(kBackDown, m_currentLevel);
        if (m_transitionTimer <= 0.0f)
            Transition(kIdle, m_currentLevel + 1);
        break;
    case kRampingDown:
        if (m_targetLevel > m_currentLevel)
            Transition(kBackUp, m_currentLevel - 1);
        if (m_transitionTimer <= 0.0f)
            Transition(kIdle, m_currentLevel - 1);
        break;
    case kBackDown:
        if (m_targetLevel > m_currentLevel)
            Transition(kBackUp, m_currentLevel);
        if (m_transitionTimer <= 0.0f)
            Transition(kIdle, m_currentLevel);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- interpolated

InterpolatedRampingSound::InterpolatedRampingSound(SoundManager* manager, W2RenderWorld* world, bool randomPhase)
    : RampingSound(manager, world), m_phase(randomPhase ? CXRandomFloat(0.0f, 1.0f) : 0.0f)
{
}

// The two crossfade loops belong to this kind, so they are stopped here before the base clears the
// shared state.
void InterpolatedRampingSound::Stop()
{
    for (SoundHandle<SoundManager::Sound>* slot : {&m_lower, &m_upper}) {
        if (*slot)
            (*slot)->Stop();
        slot->Reset();
    }
    m_lowerPath.clear();
    m_upperPath.clear();
    RampingSound::Stop();
}

bool InterpolatedRampingSound::ApplyVolumes()
{
    if (m_lower)
        m_lower->SetVolume(m_lowerGain);
    if (m_upper)
        m_upper->SetVolume(m_upperGain);
    return true;
}

// Drops to level 1 with its loop silent; the following Steps raise the volume and climb one level
// at a time.
void InterpolatedRampingSound::Restart()
{
    FadeOutAndDrop(m_lower, 250);
    FadeOutAndDrop(m_upper, 250);
    m_currentLevel = 1;
    m_lowerPath.clear();
    m_upperPath.clear();
    m_upper = MakeIdleSound(1, &m_upperPath);
    if (m_upper) {
        m_upper->SetVolume(0.0f);
        PlayLooping(m_upper.Get(), true);
    }
}

// At level n the lower slot holds idle n - 1 and the upper slot idle n. At level 2 with fraction
// 0.25, idle 1 plays at 0.75 and idle 2 at 0.25. A jump of three levels takes three calls.
void InterpolatedRampingSound::Step(float /*dt*/)
{
    // The phase is fixed at construction, so every loop started here by one object gets the same
    // delay, or none without a random phase.
    const int32_t delay = int32_t(m_phase * 3000.0f);
    if (m_currentLevel < m_targetLevel) {
        ++m_currentLevel;
        FadeOutAndDrop(m_lower, 250);
        // Moving the handle keeps the playing loop running in its new role. The moved-from path
        // has no guaranteed content, so it is cleared explicitly.
        m_lower = std::move(m_upper);
        m_lowerPath = std::move(m_upperPath);
        m_upperPath.clear();
        m_upper = MakeIdleSound(m_currentLevel, &m_upperPath);
        if (m_upper) {
            m_upper->SetStartDelay(delay);
            if (m_currentLevel == 1)
                m_upper->SetFadeIn(250);
            PlayLooping(m_upper.Get(), true);
        }
    } else if (m_currentLevel > m_targetLevel) {
        --m_currentLevel;
        FadeOutAndDrop(m_upper, 250);
        m_upper = std::move(m_lower);
        m_upperPath = std::move(m_lowerPath);
        m_lowerPath.clear();
        // At level 1 there is no idle 0 to blend with, so the lower slot stays empty.
        if (m_currentLevel > 1) {
            m_lower = MakeIdleSound(m_currentLevel - 1, &m_lowerPath);
            if (m_lower) {
                m_lower->SetStartDelay(delay);
                PlayLooping(m_lower.Get(), true);
            }
        }
    }
    m_lowerGain = 1.0f - m_fraction;
    m_upperGain = m_fraction;
    // Runs after the slots have shifted, so a loop started above gets its gain in the same call.
    ApplyVolumes();
    if (m_currentLevel == 0 && m_fraction == 0.0f) {
        FadeOutAndDrop(m_lower, 250);
        FadeOutAndDrop(m_upper, 250);
        m_lowerPath.clear();
        m_upperPath.clear();
    }
}
