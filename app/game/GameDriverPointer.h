#pragma once

#include "AppPointerButtons.h"
#include "DrivePick.h"
#include "interface/IDriverInterface.h"

class DrivingCameraRig;

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace game {

// A driving module's pointer over the picture in the game window (the
// drive's and the test track's): the driver interface element
// (IDriverInterface) over the module's cameras, cab and world. A right
// press held on the picture and moved turns the camera (mouse look: yaw and
// pitch go down by kLookRadiansPerPixel a pixel of motion, the orbit
// cameras round their target, the roaming camera round its focus, the cab
// camera from its eye); with the left button held as well the motion's y
// changes the camera's distance instead. Releasing the right button ends
// it. In the cab the left button hovers, presses, drags and releases the
// cab's controls.
//
// With a world that tells what a pixel shows (World::point) the pointer
// hovers, clicks and right clicks the picture's things: a placed object
// hovered asks for its name label, and a signal shows its reason as a hint;
// a placed object with a menu (World::objectHasMenu) shows
// "$mapobject_contextual_menu_hint" (its own hint first, when it has one)
// and arms itself, so that a right click on it opens its menu there; a vehicle of the train that a driver sits in
// shows "$mapobject_contextual_menu_hint" and arms itself, so that a right
// press on it released within 0.75 s and 3 pixels (or held still past
// 0.75 s) opens the train's driver's order menu there, while any other right
// press starts mouse look; a left click on a vehicle makes its train the
// module's current one, and on a placed object goes to it (Click). What a
// hover shows is read at most once a tick (NewTick), as reading it traces
// the world's meshes; a button's report always reads it afresh. Without
// such a world a left click goes to Click unpicked and a right press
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
    static constexpr double kLookTargetPause = 0.15;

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
    // What a pixel of the picture shows: a vehicle of the train (its place,
    // front first), a vehicle of one of the drive's standing trains (its
    // train, 1 onwards, and place), a placed object that takes clicks
    // (picked), or none of them.
    struct Pointed
    {
        int32_t vehicle = -1;
        int32_t standingTrain = -1, standingPlace = -1;
        bool object = false;
        drive::DrivePicked picked;
    };
    // The module's world as the pointer reaches it. point: what a pixel
    // shows (false: the world cannot tell). selectVehicle: a left click on
    // a vehicle. vehicleHasMenu: a driver sits in the vehicle, so it offers
    // a menu. openVehicleMenu: the train's driver's order menu at a pixel;
    // false when none opened. hint: a text shown at the pointer (a "$" key
    // localised). debugMode: the user's "debug_mode" setting. menuOpen: a
    // pop-up menu (the order menu ...) stands over the picture, so nothing
    // under the pointer hovers or hints. compassStyle: the user's
    // "compass_movement_style" (none: 1). lookAt: with style 0 a right press
    // on the picture seen by the roaming camera does not turn it: the
    // camera's target goes to the ground under the pixel (lookAt's own rule
    // where there is none) at the first tick of the press, stays there for
    // kLookTargetPause seconds of the interface's clock (AppClock), and then
    // follows the pixel held each tick until the button is let go, so that a
    // short press moves the target once without dragging it on.
    // selectingTrain: the module is in its train-selection mode, where a
    // left click on anything that takes clicks is the mode's pick:
    // targetSelected gets the vehicle clicked (train 0 the player's, 1 on
    // the standing ones, and its place; -1 and -1 for a placed object), and
    // leaveSelection ends the mode. A click on nothing leaves the mode on.
    struct World
    {
        std::function<bool(float x, float y, Pointed& pointed)> point;
        std::function<void(int32_t vehicle)> selectVehicle;
        std::function<bool(int32_t vehicle)> vehicleHasMenu;
        std::function<bool(int32_t vehicle, float x, float y)> openVehicleMenu;
        std::function<void(const std::string& text)> hint;
        std::function<bool()> debugMode;
        std::function<bool()> menuOpen;
        std::function<int32_t()> compassStyle;
        std::function<void(float x, float y)> lookAt;
        std::function<bool()> selectingTrain;
        std::function<void(int32_t train, int32_t place)> targetSelected;
        std::function<void()> leaveSelection;
        // A placed object hovered asks for its name label (its id).
        std::function<void(uint32_t id)> nameLabel;
        // objectHasMenu: the placed object of the id offers a right-click
        // menu (MapKindBase::HasContextMenu). openObjectMenu: that menu at a
        // pixel; false when none opened.
        std::function<bool(uint32_t id)> objectHasMenu;
        std::function<bool(uint32_t id, float x, float y)> openObjectMenu;
        // clickListener: the drive world's scripts take the driver's left
        // clicks (World's target observer). Then a click on a vehicle of the
        // train (its place) or a placed object (-1 and its id) goes to them
        // (leftClick), and a click on nothing else is searched on the track
        // under the pixel (trackClick: false when no track is there).
        std::function<bool()> clickListener;
        std::function<void(int32_t vehicle, uint32_t id)> leftClick;
        std::function<bool(float x, float y)> trackClick;
    };
    static constexpr const char* kMenuHint = "$mapobject_contextual_menu_hint";

    // cameras: the module's camera rig at the time of a report (null: none).
    GameDriverPointer(std::function<DrivingCameraRig*()> cameras, Cab cab, Click click = {}, World world = {});
    ~GameDriverPointer() override;
    GameDriverPointer(const GameDriverPointer&) = delete;
    GameDriverPointer& operator=(const GameDriverPointer&) = delete;

    // buttons: GameInterfaceLayer's kLeftButton and kRightButton held now.
    void Report(float x, float y, uint32_t buttons);
    void SetWindowSize(int32_t width, int32_t height);
    bool IsMouseLook() const;
    // A new tick: the next hover reads what the pixel shows again, and a
    // right press held still is reported again, so that past 0.75 s it is
    // the armed object's right click.
    void NewTick();
    // What the last report's pixel showed (as last read).
    const Pointed& GetPointed() const { return m_pointed; }
    // What the element hovers now: a vehicle of the train (its place) or a
    // placed object (its id); neither (vehicle -1, object false) when it
    // hovers nothing or only the picture of a world that cannot tell.
    struct Hovered
    {
        int32_t vehicle = -1;
        bool object = false;
        uint32_t id = 0;
        bool Any() const { return vehicle >= 0 || object; }
        bool operator==(const Hovered&) const = default;
    };
    Hovered GetHovered() const;
    const IDriverInterface& GetElement() const { return *m_element; }

    // DriverInterfaceModule
    float GetWindowWidth() const override { return float(m_width); }
    float GetWindowHeight() const override { return float(m_height); }
    uint32_t GetMouseFlags() const override { return m_mouseFlags; }
    void SetMouseFlags(uint32_t flags) override { m_mouseFlags = flags; }
    // Without a world that tells, what lies under the pointer is found only
    // when it is clicked: the picture stands for it, clickable, wanting no
    // right click.
    DriverPickObject* Pick(UIPoint normalised, uint32_t mask) override;
    // A left click on a vehicle: the world selects it.
    void SetCurrentTrain(DriverPickObject& vehicle) override;
    bool IsTrainSelectionMode() const override { return m_world.selectingTrain && m_world.selectingTrain(); }
    void SendTargetSelected(DriverPickObject& object) override;
    void LeaveTrainSelectionMode() override
    {
        if (m_world.leaveSelection)
            m_world.leaveSelection();
    }
    bool IsCabInteriorMode() const override;
    bool HasLeftClickListener() const override { return m_world.clickListener && m_world.clickListener(); }
    void PostLeftClick(DriverPickObject& object) override;
    bool ReportTrackLeftClick(UIPoint normalised) override;
    bool IsContextMenuOpen() const override { return m_world.menuOpen && m_world.menuOpen(); }
    // In the cab a click is the cab's controls', not the world's outside.
    bool IsInteriorViewOfInterior() const override { return IsCabInteriorMode(); }
    void CabPress(UIPoint normalised) override;
    void CabHover(UIPoint normalised) override;
    void CabDrag(float dx, float dy) override;
    void CabRelease() override;
    void StartMouseLook(uint64_t) override { m_looking = true; }
    void EndMouseLook(uint64_t) override { m_looking = false; }
    bool HasMouseLookEnded(uint64_t) const override { return !m_looking; }
    // The roaming camera moves over the ground.
    bool IsGroundCamera() const override;
    int32_t GetCompassMovementStyle() const override { return m_world.compassStyle ? m_world.compassStyle() : 1; }
    void SetLookTarget(UIPoint normalised) override;
    // A tick's look-target step (IDriverInterface::UpdateLookTarget).
    void UpdateLookTarget() { m_element->UpdateLookTarget(); }
    void ChangeCameraDistance(float dy) override;
    void TurnCamera(float dx, float dy) override;

private:
    // The cab's controls under the pixel of the normalised point; pressed when press.
    void PointCab(UIPoint normalised, bool press);

    // What the pixel of the report shows, read once a report (a hover's once a tick).
    void ReadPointed();

    // The placed object at the pixel (or the whole picture, without a world that tells).
    class Picture final : public DriverPickObject
    {
    public:
        explicit Picture(GameDriverPointer& owner) : m_owner(owner) {}
        uint64_t GetFlags() const override { return kClickable; }
        void OnClick(UIPoint normalised) override;
        // A signal's reason (in debug mode with its extended state), else
        // the menu hint of an object with a menu.
        void ShowContextMenuHint(UIPoint) override;
        void BuildContextMenu(float x, float y) override;
        // It wants right clicks while the object has a menu.
        bool BuildDriverMenu() override;

    private:
        GameDriverPointer& m_owner;
    };
    // The vehicle at the pixel: it wants right clicks, and arms itself for
    // them while a driver sits in it.
    class Vehicle final : public DriverPickObject
    {
    public:
        explicit Vehicle(GameDriverPointer& owner) : m_owner(owner) {}
        uint64_t GetFlags() const override { return kClickable | kTrainVehicle; }
        void OnClick(UIPoint) override {}
        void ShowContextMenuHint(UIPoint) override;
        void BuildContextMenu(float x, float y) override;
        bool BuildDriverMenu() override { return true; }

    private:
        GameDriverPointer& m_owner;
    };

    // A vehicle of a standing train at the pixel: it takes clicks (the
    // train-selection pick) and offers no menu.
    class Standing final : public DriverPickObject
    {
    public:
        uint64_t GetFlags() const override { return kClickable | kTrainVehicle; }
        void OnClick(UIPoint) override {}
        void ShowContextMenuHint(UIPoint) override {}
        void BuildContextMenu(float, float) override {}
        bool BuildDriverMenu() override { return false; }
    };

    std::function<DrivingCameraRig*()> m_cameras;
    Cab m_cab;
    Click m_click;
    World m_world;
    Picture m_picture{*this};
    Vehicle m_vehicle{*this};
    Standing m_standing;
    Pointed m_pointed;
    // The world told what the report's pixel shows; read for this report; a hover read this tick.
    bool m_told = false, m_read = false, m_hoverRead = false;
    bool m_hovering = false;
    std::unique_ptr<IDriverInterface> m_element;
    int32_t m_width = 1024, m_height = 768;
    uint32_t m_mouseFlags = 0;
    AppPointerButtons m_buttons;
    float m_x = 0.0f, m_y = 0.0f;
    bool m_looking = false;
    // The look-target request of the press held: whether it was seen, when
    // it began, and whether the press's own tick has moved the target.
    bool m_lookRequested = false, m_lookMoved = false;
    double m_lookSince = 0.0;
};

} // namespace game
