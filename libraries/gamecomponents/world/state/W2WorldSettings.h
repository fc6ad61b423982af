#pragma once

#include <cstdint>

class W2WorldState;

// The world's user-visible options and its origin. World thread only.
class W2WorldSettings
{
public:
    explicit W2WorldSettings(W2WorldState* world) : m_world(world) {}

    // Sets the volume of the world's fourth sound group to 0.5 or 1.0.
    void SetHalfVolume(bool on);
    void SetOnScreenHelp(bool on) { m_onScreenHelp = on ? 1 : 0; }
    void SetOnScreenVehicleHelp(bool on) { m_onScreenVehicleHelp = on ? 1 : 0; }
    void SetAutopilot(bool on) { m_autopilot = on ? 1 : 0; }
    void SetDerailLevel(int32_t level) { m_derailLevel = level; }
    void SetLegacyAllowDriverlessTrains(bool on) { m_legacyDriverless = on ? 1 : 0; }

    bool GetHalfVolume() const { return m_halfVolume != 0; }
    bool GetOnScreenHelp() const { return m_onScreenHelp != 0; }
    bool GetOnScreenVehicleHelp() const { return m_onScreenVehicleHelp != 0; }
    bool GetAutopilot() const { return m_autopilot != 0; }
    int32_t GetDerailLevel() const { return m_derailLevel; }
    bool GetLegacyAllowDriverlessTrains() const { return m_legacyDriverless != 0; }

    // Index of the sound group the half-volume flag acts on.
    static constexpr int32_t kHalfVolumeGroup = 3;

private:
    W2WorldState* m_world;
    uint8_t m_autopilot = 0;
    uint8_t m_halfVolume = 0;
    [[maybe_unused]] int32_t m_unused = 0;
    int32_t m_derailLevel = 0;
    uint8_t m_legacyDriverless = 0;
    [[maybe_unused]] uint8_t m_unread = 0;
    uint8_t m_onScreenVehicleHelp = 0;
    uint8_t m_onScreenHelp = 1;
    [[maybe_unused]] float m_factor = 1.0f;
};
