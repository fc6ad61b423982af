#pragma once

#include "SoundManager.h"

#include "memory/CXAutoReference.h"

#include <cstdint>
#include <string>
#include <vector>

class HolvarAssetAccessor;
class W2AttachmentPoint;
class W2RenderWorld;

// A sound that follows a value through an ascending table of thresholds:
// the level is the number of thresholds the value has reached (0 silent),
// and each level N above 0 loops the file "idle N.wav" of the asset's
// folder. The discrete kind steps one level at a time through transition
// files ("start.wav", "up A - B.wav", "down A - B.wav", "stop.wav"); the
// interpolated kind cross-fades the idle loops of two neighbouring levels.
// World thread only; the sounds stream on the sound thread.
class RampingSound
{
public:
    static constexpr int32_t kMaxIdleFiles = 8;

    RampingSound(SoundManager* manager, W2RenderWorld* world);
    virtual ~RampingSound();
    RampingSound(const RampingSound&) = delete;
    RampingSound& operator=(const RampingSound&) = delete;

    // Stops, then forgets the files.
    virtual void Unbind();
    // Silences at once and forgets thresholds, level and attachment.
    virtual void Stop();
    // Every frame.
    virtual void Update(float dt);
    virtual bool ApplyVolumes() { return true; }

    // Counts "idle 1.wav" .. "idle 8.wav" up to the first gap.
    void Init(HolvarAssetAccessor* accessor, const char* folder);
    // The caller's table, ended by an entry of -100 or less.
    void SetThresholds(const float* table);
    void SetDistance(float reference, float maximum);
    void SetValue(float value) { m_value = value; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    void SetDefaultTransitionLength(float seconds) { m_defaultLength = seconds; }
    void SetUpLengths(std::vector<float> seconds) { m_upLengths = std::move(seconds); }
    void SetDownLengths(std::vector<float> seconds) { m_downLengths = std::move(seconds); }
    // Only with files bound: takes the level at once, without a transition.
    void Start(W2AttachmentPoint* point, const char* name);

    int32_t GetIdleCount() const { return m_idleCount; }
    int32_t GetThresholdCount() const { return m_thresholdCount; }
    int32_t GetCurrentLevel() const { return m_currentLevel; }
    int32_t GetTargetLevel() const { return m_targetLevel; }
    float GetFraction() const { return m_fraction; }
    bool IsStarted() const { return m_started; }
    const std::string& GetIdleName() const { return m_idleName; }
    SoundManager::Sound* GetIdleSound() const { return m_idle.Get(); }

    void ComputeLevel();

protected:
    virtual void Step(float dt) = 0;

    SoundHandle<SoundManager::Sound> MakeSound(const std::string& file);
    SoundHandle<SoundManager::Sound> MakeIdleSound(int32_t level, std::string* path);
    SoundHandle<SoundManager::Sound> MakeUpSound(int32_t from, int32_t to);
    SoundHandle<SoundManager::Sound> MakeDownSound(int32_t from, int32_t to);
    static void PlayLooping(SoundManager::Sound* sound, bool looping);
    static void FadeOutAndDrop(SoundHandle<SoundManager::Sound>& slot, int32_t milliseconds);
    float UpLength(int32_t index) const;
    float DownLength(int32_t index) const;

    SoundManager* m_manager;
    W2RenderWorld* m_world;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::string m_folder;
    int32_t m_idleCount = 0;
    const float* m_thresholds = nullptr;
    int32_t m_thresholdCount = 0;
    float m_value = 0.0f;
    int32_t m_targetLevel = 0;
    int32_t m_currentLevel = 0;
    float m_fraction = 0.0f;
    bool m_started = false;
    W2AttachmentPoint* m_point = nullptr;
    std::string m_pointName;
    int32_t m_priority = 1;
    float m_reference = 3.0f;
    float m_maximum = 1000.0f;
    SoundHandle<SoundManager::Sound> m_idle;
    SoundHandle<SoundManager::Sound> m_up;
    SoundHandle<SoundManager::Sound> m_down;
    std::string m_idleName;
    float m_hold = 0.5f;
    float m_transitionTimer = -1.0f;
    float m_idleStopDelay = -1.0f;
    float m_defaultLength = 1.5f;
    std::vector<float> m_upLengths;
    std::vector<float> m_downLengths;
};

// Steps one level at a time, playing the transition files between idle
// loops; without transitions the idle loops switch directly.
class DiscreetRampingSound : public RampingSound
{
public:
    enum State : int32_t
    {
        kIdle = 0,
        kRampingUp = 1,
        kRampingDown = 2,
        kBackDown = 3,
        kBackUp = 4,
    };

    using RampingSound::RampingSound;
    void Stop() override;
    void SetTransitions(bool on) { m_transitions = on; }
    int32_t GetState() const { return m_state; }

protected:
    void Step(float dt) override;

private:
    void Transition(int32_t kind, int32_t level);

    bool m_transitions = true;
    int32_t m_state = kIdle;
};

// Cross-fades the idle loops of the two levels around the value.
class InterpolatedRampingSound : public RampingSound
{
public:
    InterpolatedRampingSound(SoundManager* manager, W2RenderWorld* world, bool randomPhase);
    void Stop() override;
    bool ApplyVolumes() override;
    void Restart();

    float GetLowerGain() const { return m_lowerGain; }
    float GetUpperGain() const { return m_upperGain; }
    const std::string& GetLowerPath() const { return m_lowerPath; }
    const std::string& GetUpperPath() const { return m_upperPath; }

protected:
    void Step(float dt) override;

private:
    SoundHandle<SoundManager::Sound> m_lower;
    SoundHandle<SoundManager::Sound> m_upper;
    std::string m_lowerPath;
    std::string m_upperPath;
    float m_lowerGain = 0.0f;
    float m_upperGain = 0.0f;
    float m_phase = 0.0f;
};
