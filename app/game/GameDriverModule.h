#pragma once

#include "GameModule.h"
#include "keymap/KeyboardMap.h"

#include <memory>

namespace game {

// The driving interface over a drive: the driver's key map moves the
// throttle, the reverser and the brake of the player's train; each tick
// steps the drive and draws its frame with the driver's read-out (speed,
// throttle, reverser, brake, distance) over it. Escape goes back to the main
// menu. Commands, by the names the key map binds:
//
//   cabin_throttle_up / _down   the throttle a tenth up or down (0 .. 1)
//   cabin_throttle_0            the throttle shut
//   cabin_rev_forward / _backward / _neutral / _toggle
//                               the reverser, only while the throttle is shut
//   cabin_brake_application / cabin_brake_release
//                               the train brake on or off
class GameDriverModule final : public GameModule
{
public:
    // The key map's context of the driving commands.
    static constexpr uint32_t kContextCab = 0x400;
    static constexpr float kThrottleStep = 0.1f;
    // Ticks between the drive's progress lines in the log.
    static constexpr int32_t kReportTicks = 30;

    GameDriverModule(GameSessionWorld& world, std::unique_ptr<GameDrive> drive,
                     const std::vector<KeyboardMap::KeyBinding>& keys);
    ~GameDriverModule() override;

    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    void Step(float seconds) override;
    bool Draw(GameFrame& frame) override;

    float GetThrottle() const { return m_throttle; }
    int32_t GetReverser() const { return m_reverser; }
    bool GetBrake() const { return m_brake; }
    const KeyboardMap& GetKeyMap() const { return m_keys; }
    GameDrive& GetDrive() { return *m_drive; }

private:
    void Command(const std::string& name);
    void SetReverser(int32_t reverser);
    void Apply();

    std::unique_ptr<GameDrive> m_drive;
    KeyboardMap m_keys;
    float m_throttle = 0.0f;
    int32_t m_reverser = 2;
    bool m_brake = false;
    int32_t m_ticks = 0;
    bool m_leaving = false;
    std::string m_drawFailure;
};

} // namespace game
