#pragma once

#include "world/DlgEditWorld.h"

#include <functional>
#include <string>

class AssetIndex;
class Planner;
class W2WorldState;

// The edit world dialog's services over the edited world: the world's
// environment (its date, time of day and day cycle, snow line, wind and
// environment asset, its built-in defaults), the ground's water asset, the
// route's "holdcarz" tag for road traffic, the editor's route lock, tools and
// modified flags, the world-origin object, and the installed assets by
// category from the asset index. A world without an environment shows and
// changes none of its values.
//
// What only the game window can do waits for its next step: the origin
// window (TakeOriginRequest) and the reset question (TakeQuestion), whose
// answer goes back through the callback on the world's thread.
//
// World thread only: every call runs inside a job of the world.
class WorldEditWorldServices final : public EditWorldServices
{
public:
    using Localiser = std::function<std::string(const std::string& key)>;
    using CameraJump = std::function<void(const WorldCoordinate& at, float pitch, float heading, float distance)>;

    WorldEditWorldServices(W2WorldState& world, Planner& editor, AssetIndex& index, Localiser localise);

    // Where the camera goes to the origin (none: it does not move).
    void SetCameraJump(CameraJump jump) { m_jump = std::move(jump); }

    std::string Localise(const std::string& key) const override;
    KUID GetEnvironmentAsset() const override;
    void SetEnvironmentAsset(const KUID& kuid) override;
    void SetDateAtLocalMidnight(int32_t year, int32_t month, int32_t day) override;
    void SetSnowLine(float metres) override;
    float GetDayCycleRate() const override;
    void SetDayCycleRate(float rate) override;
    void ResetEnvironmentDefaults() override;
    KUID GetWaterAsset() const override;
    void SetWaterAsset(const KUID& kuid) override;
    bool IsRouteLocked() const override;
    void MarkRouteModified() override;
    void MarkSessionModified() override;
    bool GetTraffic() const override;
    void SetTraffic(bool on) override;
    int32_t GetActiveToolTab() const override;
    void LeaveToolTab() override;
    void SelectTool(int32_t tab, int32_t tool) override;
    void OpenOriginDialog() override { m_originWanted = true; }
    bool GetWorldOrigin(WorldCoordinate& at) const override;
    bool HasGroundSectionAt(const WorldCoordinate& at) const override;
    void CameraJumpTo(const WorldCoordinate& at, float pitch, float heading, float distance) override;
    void Warn(const std::string& text, std::function<void(bool)> onAnswer) override;
    void CloseWindow() override {}
    int64_t GetDate() const override;
    float GetTimeOfDay() const override;
    void SetTimeOfDay(float time) override;
    float GetSnowLine() const override;
    float GetWind() const override;
    void SetWind(float strength) override;
    float GetRain() const override;
    bool GetWaterColour(float (&colour)[4]) const override;
    void SetWaterColour(const float (&colour)[4]) override;
    // Held where it is set: the drift starts from rest at the level.
    void SetRain(float level) override;
    std::vector<Asset> ListAssets(const char* categories) const override;
    std::vector<KeyframeValues> GetKeyframes() const override;
    void SetKeyframe(int32_t index, const KeyframeValues& values) override;
    int32_t AddKeyframe(float time) override;
    bool RemoveKeyframe(int32_t index) override;
    int32_t MoveKeyframe(int32_t index, float time) override;
    int32_t GetColourTool() const override;

    // True once after the dialog asked for the origin window.
    bool TakeOriginRequest();
    // The reset question waiting to be asked; false when none waits.
    struct Question
    {
        std::string text;
        std::function<void(bool accepted)> answer;
    };
    bool TakeQuestion(Question& out);

private:
    W2WorldState& m_world;
    Planner& m_editor;
    AssetIndex& m_index;
    Localiser m_localise;
    CameraJump m_jump;
    bool m_originWanted = false;
    bool m_asked = false;
    Question m_question;
};
