#pragma once

#include "GameWorldParts.h"
#include "driverbar/IDriverBar.h"
#include "hud/DrivingHUDPanels.h"
#include "world/DriverHUDWorld.h"
#include "world/MiniMapWorld.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IButton;
class IDriverOrderBar;
class IMiniMap;
class UIWindowSystem;

namespace game {

// The driving HUD's world as this program's drive has it: a driving module
// and no drivers (the drive runs the player's train alone), the interface's
// texts and the module's clock.
class GameDriverHUDWorld final : public DriverHUDWorld
{
public:
    GameDriverHUDWorld(GameLocaliser localise, std::function<double()> clock)
        : m_localise(std::move(localise)), m_clock(std::move(clock))
    {
    }
    bool HasDrivingModule() const override { return true; }
    std::string GetText(const char* key) const override { return m_localise(key ? key : ""); }
    double Now() const override { return m_clock(); }

private:
    GameLocaliser m_localise;
    std::function<double()> m_clock;
};

// One vehicle of the drive's train on the mini map: its middle and facing
// from the ends the drive's last step left.
class GameMiniMapVehicle final : public MiniMapVehicle
{
public:
    void Set(const drive::DriveVehicleView& view, bool engine, const void* train);
    MiniMapPoint GetPosition() const override { return m_middle; }
    MiniMapPoint GetFacing() const override { return m_facing; }
    float GetFrontExtent() const override { return m_half; }
    float GetBackExtent() const override { return m_half; }
    bool IsEngine() const override { return m_engine; }
    const void* GetTrain() const override { return m_train; }

private:
    MiniMapPoint m_middle;
    MiniMapPoint m_facing{1.0, 0.0, 0.0};
    float m_half = 0.0f;
    bool m_engine = false;
    const void* m_train = nullptr;
};

// The mini map's world over the drive: the route's track stretches (read
// once), the ground as the box round them, the train's vehicles as the last
// step left them, the camera over the train's middle, the module's clock
// and the height of the window system's menu bar. Points are metres from
// the corner of cell (0, 0).
class GameMiniMapWorld final : public MiniMapWorld
{
public:
    // Metres of ground round the track.
    static constexpr double kGroundMargin = 200.0;

    GameMiniMapWorld(GameDrive& drive, GameLocaliser localise, std::function<double()> clock,
                     std::function<float()> menuBarHeight);

    // Once a tick: the vehicles where the drive's last step left them.
    void Refresh();

    double GetClock() const override { return m_clock(); }
    MiniMapBox GetGroundBounds() const override;
    MiniMapPoint GetStartPosition() const override { return m_trainMiddle; }
    std::vector<MiniMapStretch> GetStretches() const override { return m_stretches; }
    bool HasObjects() const override { return false; }
    std::vector<MiniMapVehicle*> GetVehicles() override;
    std::vector<MiniMapTrain> GetTrains() override;
    MiniMapPoint GetCameraPosition() const override { return m_trainMiddle; }
    bool HasDriverInterface() const override { return true; }
    std::string GetText(const char* key) const override { return m_localise(key ? key : ""); }
    int32_t GetMenuBarHeight() const override { return int32_t(m_menuBarHeight()); }

    // The front vehicle (null without a train).
    MiniMapVehicle* GetFrontVehicle() { return m_vehicles.empty() ? nullptr : m_vehicles.front().get(); }
    static MiniMapPoint ToMap(const WorldCoordinate& at);

private:
    GameDrive& m_drive;
    GameLocaliser m_localise;
    std::function<double()> m_clock;
    std::function<float()> m_menuBarHeight;
    std::vector<MiniMapStretch> m_stretches;
    MiniMapBox m_trackBounds;
    std::vector<std::unique_ptr<GameMiniMapVehicle>> m_vehicles;
    MiniMapPoint m_trainMiddle;
};

// The HUD's panels as real widgets in the world's window system: the
// driver bar with its scroll buttons, the driver order bar and the mini map
// in its driving form (hidden until map view, then over the whole view and
// following the train). They leave the window system when the panels go.
class GameHUDPanels final : public DrivingHUDPanels, public DriverBarHUD
{
public:
    static constexpr float kScaleFactor = 4.8694687f;

    GameHUDPanels(UIWindowSystem& system, DriverHUDWorld& hudWorld, GameMiniMapWorld& mapWorld);
    ~GameHUDPanels() override;
    GameHUDPanels(const GameHUDPanels&) = delete;
    GameHUDPanels& operator=(const GameHUDPanels&) = delete;

    // DrivingHUDPanels.
    void SetBarsVisible(bool on) override;
    bool GetBarsVisible() const override { return m_barsVisible; }
    void SelectDriverId(int32_t id) override;
    int32_t GetSelectedDriverId() const override { return m_selectedDriver; }
    void ScrollDriverBar(float delta) override;
    float GetDriverBarScroll() const override;
    void Layout(float width, float height) override;
    bool HasMiniMap() const override { return true; }
    float GetMapScale() const override;
    void SetMapScale(float scale) override;
    float ConvertScale(float value) const override;
    void SetMapHeading(float radians) override;
    bool MapTurnsWithView() const override;
    void SetMapVisible(bool on) override;
    bool IsMapVisible() const override;
    float GetMapOpacity() const override { return IsMapVisible() ? 1.0f : 0.0f; }
    void FocusMap() override;
    void SetMapFollowTarget(DrivingTrain* train) override;

    // DriverBarHUD.
    IDriverOrderBar* GetOrderBar() override { return m_orderBar; }
    IElement* GetScrollUpButton() override;
    IElement* GetScrollDownButton() override;
    bool IsShown() const override { return m_barsVisible; }

    IDriverBar* GetDriverBar() const { return m_driverBar; }
    IMiniMap* GetMiniMap() const { return m_map; }

private:
    UIWindowSystem& m_system;
    GameMiniMapWorld& m_mapWorld;
    IMiniMap* m_map = nullptr;
    IDriverOrderBar* m_orderBar = nullptr;
    IDriverBar* m_driverBar = nullptr;
    IButton* m_scrollUp = nullptr;
    IButton* m_scrollDown = nullptr;
    bool m_barsVisible = true;
    int32_t m_selectedDriver = -1;
};

} // namespace game
