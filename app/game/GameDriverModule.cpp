#include "GameDriverModule.h"

#include "GameSessionWorld.h"
#include "Win32.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

namespace {

constexpr const char* kCommands[] = {
    "cabin_throttle_up",  "cabin_throttle_down", "cabin_throttle_0",        "cabin_rev_forward",
    "cabin_rev_backward", "cabin_rev_neutral",   "cabin_rev_toggle",        "cabin_brake_application",
    "cabin_brake_release",
};

constexpr uint32_t kReadOutColour = 0xFFFFFF, kDriveFailureColour = 0xFF7060;

std::string Fixed(double value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

void Replace(std::string& text, const std::string& tag, const std::string& value)
{
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + value.size()))
        text.replace(at, tag.size(), value);
}

const char* ReverserKey(int32_t reverser)
{
    return reverser == 2 ? "$gamewindow_hud_forward" : reverser == 0 ? "$gamewindow_hud_backward"
                                                                     : "$gamewindow_hud_neutral";
}

} // namespace

GameDriverModule::GameDriverModule(GameSessionWorld& world, std::unique_ptr<GameDrive> drive,
                                   const std::vector<KeyboardMap::KeyBinding>& keys)
    : GameModule(world), m_drive(std::move(drive))
{
    m_keys.LoadBinding(kContextCab, keys);
    for (const char* name : kCommands)
        m_keys.RegisterCommand(
            name, kContextCab, [this](const std::string& command, uint64_t) { Command(command); }, 0,
            KeyboardMap::kTriggerPress);
    Apply();
}

GameDriverModule::~GameDriverModule() = default;

void GameDriverModule::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    if (m_leaving)
        return;
    if (key == VK_ESCAPE && down) {
        m_leaving = true;
        Zel::LogProgress("GameDriverModule::OnKey> back to the main menu after %.1f m", m_drive->TrackDistance());
        World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).ShowMainMenu(); });
        return;
    }
    m_keys.HandleKey(kContextCab, KeyboardMap::KeyEvent{key, down, modifiers});
}

void GameDriverModule::Command(const std::string& name)
{
    if (name == "cabin_throttle_up")
        m_throttle = std::min(1.0f, std::round((m_throttle + kThrottleStep) * 10.0f) / 10.0f);
    else if (name == "cabin_throttle_down")
        m_throttle = std::max(0.0f, std::round((m_throttle - kThrottleStep) * 10.0f) / 10.0f);
    else if (name == "cabin_throttle_0")
        m_throttle = 0.0f;
    else if (name == "cabin_rev_forward")
        SetReverser(2);
    else if (name == "cabin_rev_backward")
        SetReverser(0);
    else if (name == "cabin_rev_neutral")
        SetReverser(1);
    else if (name == "cabin_rev_toggle")
        SetReverser(m_reverser == 2 ? 0 : 2);
    else if (name == "cabin_brake_application")
        m_brake = true;
    else if (name == "cabin_brake_release")
        m_brake = false;
    else
        return;
    Apply();
}

void GameDriverModule::SetReverser(int32_t reverser)
{
    // The reverser moves only with the throttle shut.
    if (m_throttle > 0.0f) {
        Zel::LogProgress("GameDriverModule::SetReverser> refused with the throttle at %.1f", double(m_throttle));
        return;
    }
    m_reverser = reverser;
}

void GameDriverModule::Apply()
{
    m_drive->SetThrottle(m_throttle);
    m_drive->SetReverser(m_reverser);
    m_drive->SetBrake(m_brake);
    Zel::LogProgress("GameDriverModule> throttle %.1f, reverser %d, brake %s", double(m_throttle), m_reverser,
                     m_brake ? "on" : "off");
}

void GameDriverModule::Step(float seconds)
{
    if (m_leaving)
        return;
    m_drive->Step(seconds);
    if (++m_ticks % kReportTicks == 0)
        Zel::LogProgress("GameDriverModule::Step> frame %d, %.1f m along the track at %.1f m/s%s", m_ticks,
                         m_drive->TrackDistance(), double(m_drive->Speed()),
                         m_drive->Derailed() ? ", derailed" : "");
}

bool GameDriverModule::Draw(GameFrame& frame)
{
    if (m_leaving)
        return false;
    std::string error;
    if (!m_drive->Draw(frame.picture, error)) {
        // Said once, not every frame.
        if (error != m_drawFailure)
            Zel::LogError("GameDriverModule::Draw> %s", error.c_str());
        m_drawFailure = error;
        frame.picture = drive::DrivePicture{};
    }
    const GameLocaliser& localise = World().Localise();
    std::string line = localise("$gamewindow_hud_readout");
    Replace(line, "$(SPEED)", Fixed(double(m_drive->Speed()) * 3.6, 0));
    Replace(line, "$(THROTTLE)", Fixed(double(m_throttle) * 100.0, 0));
    Replace(line, "$(REVERSER)", localise(ReverserKey(m_reverser)));
    Replace(line, "$(BRAKE)", localise(m_brake ? "$gamewindow_hud_brake_on" : "$gamewindow_hud_brake_off"));
    Replace(line, "$(DISTANCE)", Fixed(m_drive->TrackDistance(), 1));
    frame.lines.push_back({line, 16, 12, 18, kReadOutColour});
    frame.lines.push_back({localise("$gamewindow_hud_keys"), 16, 40, 14, kReadOutColour});
    if (!m_drawFailure.empty())
        frame.lines.push_back({m_drawFailure, 16, 64, 14, kDriveFailureColour});
    return true;
}

} // namespace game
