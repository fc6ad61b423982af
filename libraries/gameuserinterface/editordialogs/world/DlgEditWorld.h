#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the edit world dialog changes: the world's environment, the ground's
// water asset, the editor module's rain, traffic, tools and camera.
class EditWorldServices
{
public:
    virtual ~EditWorldServices() = default;
    virtual std::string Localise(const std::string& key) const = 0;
    // The environment (FXEnvironmental).
    virtual KUID GetEnvironmentAsset() const = 0;
    virtual void SetEnvironmentAsset(const KUID& kuid) = 0;
    virtual void SetDateAtLocalMidnight(int32_t year, int32_t month, int32_t day) = 0;
    virtual void SetSnowLine(float metres) = 0;
    virtual float GetDayCycleRate() const = 0;
    virtual void SetDayCycleRate(float rate) = 0;
    virtual void ResetEnvironmentDefaults() = 0;
    // The ground.
    virtual KUID GetWaterAsset() const = 0;
    virtual void SetWaterAsset(const KUID& kuid) = 0;
    // The editor module.
    virtual bool IsRouteLocked() const = 0; // asked without a warning
    virtual void MarkRouteModified() = 0;
    virtual void MarkSessionModified() = 0;
    virtual bool GetTraffic() const = 0;
    virtual void SetTraffic(bool on) = 0;
    virtual int32_t GetActiveToolTab() const = 0;
    virtual void LeaveToolTab() = 0;
    virtual void SelectTool(int32_t tab, int32_t tool) = 0;
    virtual void OpenOriginDialog() = 0;
    // The world-origin object's position; false without one.
    virtual bool GetWorldOrigin(WorldCoordinate& at) const = 0;
    virtual bool HasGroundSectionAt(const WorldCoordinate& at) const = 0;
    virtual void CameraJumpTo(const WorldCoordinate& at, float pitch, float heading, float distance) = 0;
    // A warning with confirmation; the callback gets whether the user accepted.
    virtual void Warn(const std::string& text, std::function<void(bool)> onAnswer) = 0;
    virtual void CloseWindow() = 0;
    // What the window shows and its bound controls write: the environment's
    // date (seconds, 0 for none), time of day (a fraction of the day), snow
    // line, wind strength, and the installed assets whose categories match a
    // pattern, by name.
    virtual int64_t GetDate() const { return 0; }
    virtual float GetTimeOfDay() const { return 0.0f; }
    virtual void SetTimeOfDay(float /*time*/) {}
    virtual float GetSnowLine() const { return 0.0f; }
    virtual float GetWind() const { return 0.0f; }
    virtual void SetWind(float /*strength*/) {}
    // The editor's rain: the edited world's rain level (0 dry to 1 heavy),
    // which the route's environment data keeps.
    virtual float GetRain() const { return 0.0f; }
    virtual void SetRain(float /*level*/) {}
    // The ground's water colour (red, green, blue, alpha), the route's; false
    // without a ground. Setting it marks the route modified.
    virtual bool GetWaterColour(float (&/*colour*/)[4]) const { return false; }
    virtual void SetWaterColour(const float (&/*colour*/)[4]) {}
    struct Asset
    {
        std::string name;
        KUID kuid;
    };
    virtual std::vector<Asset> ListAssets(const char* /*categories*/) const { return {}; }
    // The day cycle's colour keyframes, each as the environment keeps it
    // (time, sun, ambient, dimmed fog, fog density, night, sky top, sky
    // middle and fog colours), and one written back by its index.
    using KeyframeValues = std::array<float, 27>;
    virtual std::vector<KeyframeValues> GetKeyframes() const { return {}; }
    virtual void SetKeyframe(int32_t /*index*/, const KeyframeValues& /*values*/) {}
    // The colour tab's tools edit the keyframes: a keyframe sampled from the
    // day cycle at a time added (at most 31), one removed (the last takes its
    // place; never fewer than 2 left) or moved to another time, the keyframes
    // in order of time again after each; the index the added or moved one now
    // has (-1: none added).
    virtual int32_t AddKeyframe(float /*time*/) { return -1; }
    virtual bool RemoveKeyframe(int32_t /*index*/) { return false; }
    virtual int32_t MoveKeyframe(int32_t index, float /*time*/) { return index; }
    // The editor's tool of the colour tab while that tab is open (0: none).
    virtual int32_t GetColourTool() const { return 0; }
};

// The world-wide settings of the route being edited: date, time and the day
// cycle's colour keyframes with their fog, environment and water assets,
// rain, wind, snow line, traffic and the origin. Changes take effect at once
// and record no undo; water marks the route modified, date, snow line and
// wind the session.
class DlgEditWorld
{
public:
    enum Panel : int32_t
    {
        kTime = 0,
        kLocation = 1,
        kEnvironment = 2,
    };
    static constexpr int32_t kToolTab = 9;
    // The colour tab's tools: none picked, and adding, moving and deleting keyframes.
    static constexpr int32_t kNoColourTool = 86, kAddKeyframe = 87, kMoveKeyframe = 88, kDeleteKeyframe = 89;

    explicit DlgEditWorld(EditWorldServices& services);

    void ShowPanel(int32_t panel);
    void RefreshColourControls();
    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    // Values the controls report before their event.
    void SetSelectedKeyframe(int32_t keyframe) { m_keyframe = keyframe; }
    void SetDate(int32_t year, int32_t month, int32_t day)
    {
        m_year = year;
        m_month = month;
        m_day = day;
    }
    void SetSnowLineText(const std::string& text) { m_snowText = text; }
    void ChooseEnvironment(const KUID& kuid) { m_environment = kuid; }
    void ChooseWater(const KUID& kuid) { m_water = kuid; }
    void SetToggle(const std::string& id, bool pressed)
    {
        m_toggleId = id;
        m_toggle = pressed;
    }

    int32_t GetPanel() const { return m_panel; }
    const std::string& GetTitle() const { return m_title; }
    bool AreColourControlsEnabled() const { return m_coloursEnabled; }
    // Counts RefreshColourControls: the colour panels drop their picks only
    // when it has run (on the layout, a panel change and the clock's events).
    int32_t GetColourRefreshCount() const { return m_colourRefreshes; }
    bool IsResetEnabled() const { return m_resetEnabled; }
    float GetFogLabelOpacity() const { return m_fogOpacity; }
    const std::string& GetTrafficLabel() const { return m_trafficLabel; }
    const KUID& GetWaterChoice() const { return m_water; }
    const KUID& GetEnvironmentChoice() const { return m_environment; }
    EditWorldServices& GetServices() const { return m_services; }
    bool IsClosed() const { return m_closed; }

private:
    EditWorldServices& m_services;
    int32_t m_panel = kTime;
    std::string m_title;
    int32_t m_keyframe = -1;
    bool m_coloursEnabled = false;
    int32_t m_colourRefreshes = 0;
    bool m_resetEnabled = true;
    float m_fogOpacity = 0.4f;
    std::string m_trafficLabel;
    KUID m_environment;
    KUID m_water;
    int32_t m_year = 0, m_month = 0, m_day = 0;
    std::string m_snowText;
    bool m_toggle = false;
    std::string m_toggleId;
    bool m_warningOpen = false;
    bool m_closed = false;
};
