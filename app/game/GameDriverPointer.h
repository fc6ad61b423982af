#pragma once

#include "AppPointerButtons.h"
#include "interface/IDriverInterface.h"

class DrivingCameraRig;

#include <cstdint>
#include <functional>
#include <memory>

namespace game {

// A driving module's pointer over the picture in the game window (the
// drive's and the test track's): the driver interface element
// (IDriverInterface) over the module's cameras and cab. A right
// press held on the picture and moved turns the camera (mouse look: yaw and
// pitch go down by kLookRadiansPerPixel a pixel of motion, the orbit
// cameras round their target, the roaming camera round its focus, the cab
// camera from its eye); with the left button held as well the motion's y
// changes the camera's distance instead. Releasing the right button ends
// it. In the cab the left button hovers, presses, drags and releases the
// cab's controls. A left click elsewhere goes to the object the picture
// shows there (Click); no object takes a right click, so a right press
// always starts mouse look.
//
// The pointer's reports are read against the one before (Report), as the
// element takes them: button bits with their last state, motion in whole
// pixels.
//
// World thread, as its module; no lock.
class GameDriverPointer final : public DriverInterfaceModule
{
public:
    static constexpr float kLookRadiansPerPixel = 0.001f;
    static constexpr float kDistancePerPixel = 0.1f;

    // The cab the module looks through, if any: whether one is viewed, its
    // controls pointed at (pressed when press) at a pixel, dragged and let go.
    struct Cab
    {
        std::function<bool()> viewed;
        std::function<void(float x, float y, bool press)> point;
        std::function<void(int32_t dx, int32_t dy)> drag;
        std::function<void()> release;
    };
    // A left click at a pixel of the picture for the object it shows; true when one took it.
    using Click = std::function<bool(float x, float y)>;
    // cameras: the module's camera rig at the time of a report (null: none).
    GameDriverPointer(std::function<DrivingCameraRig*()> cameras, Cab cab, Click click = {});
    ~GameDriverPointer() override;
    GameDriverPointer(const GameDriverPointer&) = delete;
    GameDriverPointer& operator=(const GameDriverPointer&) = delete;

    // buttons: GameInterfaceLayer's kLeftButton and kRightButton held now.
    void Report(float x, float y, uint32_t buttons);
    void SetWindowSize(int32_t width, int32_t height);
    bool IsMouseLook() const;

    // DriverInterfaceModule
    float GetWindowWidth() const override { return float(m_width); }
    float GetWindowHeight() const override { return float(m_height); }
    uint32_t GetMouseFlags() const override { return m_mouseFlags; }
    void SetMouseFlags(uint32_t flags) override { m_mouseFlags = flags; }
    // What lies under the pointer is found only when it is clicked: the
    // picture stands for it, clickable, wanting no right click.
    DriverPickObject* Pick(UIPoint, uint32_t) override { return m_click ? &m_picture : nullptr; }
    bool IsCabInteriorMode() const override;
    // In the cab a click is the cab's controls', not the world's outside.
    bool IsInteriorViewOfInterior() const override { return IsCabInteriorMode(); }
    void CabPress(UIPoint normalised) override;
    void CabHover(UIPoint normalised) override;
    void CabDrag(float dx, float dy) override;
    void CabRelease() override;
    void StartMouseLook(uint64_t) override { m_looking = true; }
    void EndMouseLook(uint64_t) override { m_looking = false; }
    bool HasMouseLookEnded(uint64_t) const override { return !m_looking; }
    // Every camera turns under the pointer (the look-target style is not offered here).
    int32_t GetCompassMovementStyle() const override { return 1; }
    void ChangeCameraDistance(float dy) override;
    void TurnCamera(float dx, float dy) override;

private:
    // The cab's controls under the pixel of the normalised point; pressed when press.
    void PointCab(UIPoint normalised, bool press);

    class Picture final : public DriverPickObject
    {
    public:
        explicit Picture(GameDriverPointer& owner) : m_owner(owner) {}
        uint64_t GetFlags() const override { return kClickable; }
        void OnClick(UIPoint normalised) override;
        void ShowContextMenuHint(UIPoint) override {}
        void BuildContextMenu(float, float) override {}
        bool BuildDriverMenu() override { return false; }

    private:
        GameDriverPointer& m_owner;
    };

    std::function<DrivingCameraRig*()> m_cameras;
    Cab m_cab;
    Click m_click;
    Picture m_picture{*this};
    std::unique_ptr<IDriverInterface> m_element;
    int32_t m_width = 1024, m_height = 768;
    uint32_t m_mouseFlags = 0;
    AppPointerButtons m_buttons;
    float m_x = 0.0f, m_y = 0.0f;
    bool m_looking = false;
};

} // namespace game
