#pragma once

#include <cstdint>
#include <set>

class W2WorldState;

// The world's time: game time runs only while nobody pauses the world (or
// while the override is set), real time always. Pausers are any parties that
// register an address of their own (loading jobs, modal dialogs, scripts, the
// test track). World thread only.
class WorldClock
{
public:
    explicit WorldClock(W2WorldState* world) : m_world(world) {}

    void AddPauser(const void* pauser)
    {
        m_pausers.insert(pauser);
        m_paused = 1;
    }
    bool HasPauser(const void* pauser) const { return m_pausers.count(pauser) != 0; }
    // The new paused state.
    bool RemovePauser(const void* pauser)
    {
        m_pausers.erase(pauser);
        m_paused = m_pausers.empty() ? 0 : 1;
        return m_paused != 0;
    }
    // Returns real time.
    double Advance(float step);

    // The step the world's simulation runs on: 0 while paused without the
    // override, otherwise the elapsed step times the speed factor.
    float ScaledStep(float step) const { return IsPaused() && !m_override ? 0.0f : step * m_speedFactor; }
    bool IsPaused() const { return m_paused != 0; }
    // Whether game time and the world's simulation advance this frame.
    bool IsRunning() const { return !IsPaused() || m_override; }

    void SetOverride(bool on) { m_override = on ? 1 : 0; }
    bool GetOverride() const { return m_override != 0; }
    void SetSpeedFactor(float factor) { m_speedFactor = factor; }
    float GetSpeedFactor() const { return m_speedFactor; }
    double GetGameTime() const { return m_gameTime; }
    void ResetGameTime() { m_gameTime = 0.0; }
    void SetGameTime(double seconds) { m_gameTime = seconds; }
    double GetRealTime() const { return m_realTime; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    float GetLastStep() const { return m_lastStep; }
    W2WorldState* GetWorld() const { return m_world; }

private:
    W2WorldState* m_world;
    double m_gameTime = 0.0;
    uint32_t m_frameCount = 0;
    double m_realTime = 0.0;
    std::set<const void*> m_pausers;
    uint8_t m_paused = 0;
    uint8_t m_override = 0;
    float m_speedFactor = 1.0f;
    float m_lastStep = 0.0f;
};
