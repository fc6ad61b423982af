#pragma once

#include "element/IElement.h"

#include <cstdint>

// A map object under the pointer as the driver interface sees it: its flag
// word (0x800 clickable, 0x40000 a train vehicle, bits 35 and 36 the kind
// that refers to another object) and its pointer operations.
class DriverPickObject
{
public:
    static constexpr uint64_t kClickable = 0x800;
    static constexpr uint64_t kTrainVehicle = 0x40000;

    virtual ~DriverPickObject() = default;
    virtual uint64_t GetFlags() const = 0;
    virtual void OnClick(UIPoint normalised) = 0;
    virtual void ShowContextMenuHint(UIPoint normalised) = 0;
    virtual void BuildContextMenu(float x, float y) = 0;
    // True when the object wants a right click.
    virtual bool BuildDriverMenu() = 0;
    // The object a kind-3 object refers to; null when none.
    virtual DriverPickObject* GetReferredObject() { return nullptr; }

    bool IsClickable() const { return (GetFlags() & kClickable) != 0; }
};

// What the driver interface element needs of its driving module and world:
// the module's window, input blocking, mouse flags, cab interior handler,
// train selection, the interface's left-click listener, couplings, the
// active tool, picking, cameras and mouse look. The driving module adapts
// itself to it; tests use a recording fake.
class DriverInterfaceModule
{
public:
    // Module mouse flags.
    static constexpr uint32_t kLeftDown = 0x40;
    static constexpr uint32_t kRightDown = 0x80;
    static constexpr uint32_t kArmed = 0x400;
    static constexpr int32_t kDecoupleTool = 101;

    virtual ~DriverInterfaceModule() = default;
    virtual float GetWindowWidth() const = 0;
    virtual float GetWindowHeight() const = 0;
    virtual int32_t GetInputBlockCount() const { return 0; }
    virtual uint32_t GetMouseFlags() const = 0;
    virtual void SetMouseFlags(uint32_t flags) = 0;
    // The world's input lock is engaged (lock set, override clear).
    virtual bool IsInputLocked() const { return false; }
    // A pop-up menu is open over the view: it stands over everything the
    // pointer might hover, so nothing under it hovers or hints.
    virtual bool IsContextMenuOpen() const { return false; }

    // The first object of the world's list hit by the ray through a
    // normalised point among the object kinds of a mask; null when none.
    virtual DriverPickObject* Pick(UIPoint normalised, uint32_t mask) = 0;

    virtual bool IsCabInteriorMode() const { return false; }
    virtual void CabPress(UIPoint /*normalised*/) {}
    virtual void CabHover(UIPoint /*normalised*/) {}
    virtual void CabDrag(float /*dx*/, float /*dy*/) {}
    virtual void CabRelease() {}
    // The current camera is an active interior camera and the cab-view
    // target is an interior object.
    virtual bool IsInteriorViewOfInterior() const { return false; }

    virtual bool IsTrainSelectionMode() const { return false; }
    // "target-selected" with the object to the mode's listener.
    virtual void SendTargetSelected(DriverPickObject& /*object*/) {}
    virtual void LeaveTrainSelectionMode() {}

    virtual bool HasLeftClickListener() const { return false; }
    // "Interface-Event" / "Left-Click" posted from the object to the listener.
    virtual void PostLeftClick(DriverPickObject& /*object*/) {}
    // The ground point under the pointer searched on the track: kept as the
    // world's last clicked track and reported as "Track" / "LeftClick" to a
    // listener; false when no track position is found. Asked with a
    // listener, and without one for a click on nothing that takes clicks.
    virtual bool ReportTrackLeftClick(UIPoint /*normalised*/) { return false; }

    virtual bool IsDecouplingOn() const { return false; }
    virtual void SetDecoupling(bool /*on*/) {}
    virtual int32_t GetActiveTool() const { return 0; }
    // A coupling actor hit by the ray; Uncouple answers whether it did.
    virtual bool HitsCoupling(UIPoint /*normalised*/) { return false; }
    virtual bool Uncouple(UIPoint /*normalised*/) { return false; }
    virtual void HighlightCoupling(UIPoint /*normalised*/) {}

    virtual void SetCurrentTrain(DriverPickObject& /*vehicle*/) {}
    virtual void FocusOn(DriverPickObject& /*object*/) {}

    // Mouse look and cameras.
    virtual void StartMouseLook(uint64_t /*pointer*/) {}
    virtual void EndMouseLook(uint64_t /*pointer*/) {}
    virtual bool HasMouseLookEnded(uint64_t /*pointer*/) const { return false; }
    virtual bool IsCameraLocked() const { return false; }
    // The current camera moves over the ground.
    virtual bool IsGroundCamera() const { return false; }
    // The user setting "compass_movement_style" of "interface".
    virtual int32_t GetCompassMovementStyle() const { return 1; }
    virtual void ChangeCameraDistance(float /*dy*/) {}
    // Turns the camera by (dx, dy); its angles decrease by 0.001 a pixel and
    // the driver camera's view follows.
    virtual void TurnCamera(float /*dx*/, float /*dy*/) {}
    virtual void SetLookTarget(UIPoint /*normalised*/) {}
};

// The invisible, screen-sized element of the driving module that turns
// pointer input on the 3-D view into actions: clicks on objects and
// vehicles, train selection, decoupling, cab controls, right clicks on armed
// objects (a press released within 0.75 s and 3 pixels, or held still past
// 0.75 s) and mouse look (any other right press, or a move of more than 3
// pixels while held). It draws nothing.
//
// Interface thread only; no lock.
class IDriverInterface : public IElement
{
public:
    explicit IDriverInterface(DriverInterfaceModule& module);

    void UpdateLookTarget();
    DriverPickObject* GetHoveredObject() const { return m_hovered; }
    bool IsMouseLook() const { return m_mouseLook; }
    bool IsRightPressPending() const { return m_rightPending; }
    bool IsLookTargetRequested() const { return m_lookTargetRequest; }
    void SetLeftClicksEnabled(bool on) { m_leftClicks = on; }
    UIPoint GetNormalisedPointer() const { return m_normalised; }

    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    // Pointer motion in whole pixels with the button bits.
    void OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags) override;
    void Draw(DisplayInterface&) override {}

private:
    DriverPickObject* PickAtPointer();
    bool WantsRightClick();
    void LeftPress();
    void LeftClick();
    void Hover();
    bool RightClick();
    void BeginMouseLook(uint64_t pointer);
    bool CouplingMode() const;

    DriverInterfaceModule& m_module;
    DriverPickObject* m_hovered = nullptr;
    bool m_lookTargetRequest = false;
    bool m_leftClicks = true;
    bool m_rightPending = false;
    double m_rightTime = -1.0;
    UIPoint m_rightPoint{-1.0f, -1.0f};
    bool m_mouseLook = false;
    UIPoint m_normalised{-1.0f, -1.0f};
};
