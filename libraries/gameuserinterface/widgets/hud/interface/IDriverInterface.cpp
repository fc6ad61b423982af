/*
 * Routes pointer events on the 3-D view to the driving module. OnMouseButton first refreshes the
 * module's button flags and m_normalised, on which the picks and clicks depend, then decides
 * between a left click, a right click, mouse look and hovering. A right press stays pending until
 * movement, time or release settles it; once mouse look runs, OnDrag steers the camera and
 * OnPointerUp ends it.
 */
#include "interface/IDriverInterface.h"

#include "clock/AppClock.h"
#include "element/UIWindowSystem.h"

#include <cmath>

// The fixed 10000-pixel rectangle does not take part in normalising; OnMouseButton divides by the
// module's window size.
IDriverInterface::IDriverInterface(DriverInterfaceModule& module) : m_module(module)
{
    left = 0.0f;
    top = 0.0f;
    right = 10000.0f;
    bottom = 10000.0f;
}

// Tries train vehicles and clickable objects together (0x40000 | 0x800), then clickable ones
// alone. It reads m_normalised, so the pointer position must be stored first.
DriverPickObject* IDriverInterface::PickAtPointer()
{
    if (DriverPickObject* o = m_module.Pick(m_normalised, 0x40800))
        return o;
    return m_module.Pick(m_normalised, 0x800);
}

bool IDriverInterface::WantsRightClick()
{
    DriverPickObject* o = PickAtPointer();
    return o && o->BuildDriverMenu();
}

bool IDriverInterface::CouplingMode() const
{
    return m_module.IsDecouplingOn() || m_module.GetActiveTool() == DriverInterfaceModule::kDecoupleTool;
}

void IDriverInterface::ReleasePointer(uint64_t pointer)
{
    m_hovered = nullptr;
    IElement::ReleasePointer(pointer);
}

bool IDriverInterface::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // Only the two button bits are rewritten; the others, kArmed among them, keep their value.
    uint32_t mouse = m_module.GetMouseFlags() & ~(DriverInterfaceModule::kLeftDown | DriverInterfaceModule::kRightDown);
    if (flags & UIMouse::kLeftDown)
        mouse |= DriverInterfaceModule::kLeftDown;
    if (flags & UIMouse::kRightDown)
        mouse |= DriverInterfaceModule::kRightDown;
    m_module.SetMouseFlags(mouse);
    const float w = m_module.GetWindowWidth(), h = m_module.GetWindowHeight();
    // A window size of zero gives 0 instead of a division by zero.
    m_normalised = UIPoint{w > 0.0f ? point.x / w : 0.0f, h > 0.0f ? point.y / h : 0.0f};
    // Cleared on each event and set again only by Hover, so no object counts as hovered while a
    // button is down.
    m_hovered = nullptr;

    // Either button held before counts, so pressing the second button during a hold starts no new
    // click.
    const bool wasDown = flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown);
    if ((flags & UIMouse::kLeftDown) && !wasDown && m_module.GetInputBlockCount() == 0 && m_leftClicks) {
        LeftPress();
        LeftClick();
    }
    if (flags & UIMouse::kRightDown) {
        if (!wasDown) {
            m_rightPending = true;
            m_rightTime = AppClock::Get();
            m_rightPoint = point;
            if (!WantsRightClick())
                BeginMouseLook(pointer);
        } else if (m_rightPending) {
            // The limit applies to each axis: from (100, 100), a move to (103, 103) keeps the
            // press pending, while (104, 100) turns it into mouse look.
            if (std::fabs(point.x - m_rightPoint.x) > 3.0f || std::fabs(point.y - m_rightPoint.y) > 3.0f) {
                BeginMouseLook(pointer);
            } else if (AppClock::Get() > m_rightTime + 0.75) {
                // Cleared before the attempt, so a long hold tries the right click once and falls
                // back to mouse look if it is refused.
                m_rightPending = false;
                if (!RightClick())
                    BeginMouseLook(pointer);
            }
        }
    } else if (m_rightPending) {
        const bool armed = m_module.GetMouseFlags() & DriverInterfaceModule::kArmed;
        m_rightPending = false;
        if (WantsRightClick() && armed)
            RightClick();
    }
    if (!(flags & (UIMouse::kLeftDown | UIMouse::kRightDown)))
        Hover();
    return true;
}

void IDriverInterface::LeftPress()
{
    if (m_module.IsCabInteriorMode())
        m_module.CabPress(m_normalised);
    if (m_module.GetMouseFlags() & DriverInterfaceModule::kArmed) {
        DriverPickObject* o = m_module.Pick(m_normalised, 0x800);
        if (o && o->IsClickable())
            o->OnClick(m_normalised);
    }
}

// The order of the tests sets the priority: train selection, then the click listener, couplings,
// the ground, and last the object itself. Each earlier case ends the click.
void IDriverInterface::LeftClick()
{
    if (m_module.IsInteriorViewOfInterior() && !(m_module.GetMouseFlags() & DriverInterfaceModule::kArmed))
        return;
    DriverPickObject* o = PickAtPointer();
    const bool clickable = o && o->IsClickable();
    // A click on nothing clickable is swallowed and the selection mode stays on.
    if (m_module.IsTrainSelectionMode()) {
        if (clickable) {
            m_module.SendTargetSelected(*o);
            m_module.LeaveTrainSelectionMode();
        }
        return;
    }
    if (m_module.HasLeftClickListener()) {
        if (clickable)
            m_module.PostLeftClick(*o);
        else
            m_module.ReportTrackLeftClick(m_normalised);
        return;
    }
    // A click on a coupling ends here even if uncoupling fails; only success switches decoupling
    // off.
    if (m_module.HitsCoupling(m_normalised) && CouplingMode()) {
        if (m_module.Uncouple(m_normalised))
            m_module.SetDecoupling(false);
        return;
    }
    // A click on nothing that takes clicks is on the ground: the track there
    // is kept as the last clicked one, with no listener to tell.
    if (!clickable) {
        m_module.ReportTrackLeftClick(m_normalised);
        return;
    }
    const uint64_t flags = o->GetFlags();
    if (flags & DriverPickObject::kTrainVehicle) {
        // The vehicle bit wins over the kind in bits 35 and 36. That kind needs both bits set, and
        // does nothing when it refers to no object.
        m_module.SetCurrentTrain(*o);
    } else if (((flags >> 35) & 3) == 3) {
        if (DriverPickObject* referred = o->GetReferredObject())
            m_module.FocusOn(*referred);
    } else {
        o->OnClick(m_normalised);
    }
}

void IDriverInterface::Hover()
{
    if (m_module.IsContextMenuOpen())
        return;
    if (m_module.IsCabInteriorMode()) {
        m_module.CabHover(m_normalised);
        return;
    }
    if (CouplingMode()) {
        m_module.HighlightCoupling(m_normalised);
        return;
    }
    DriverPickObject* o = PickAtPointer();
    if (o && o->IsClickable()) {
        m_hovered = o;
        o->ShowContextMenuHint(m_normalised);
    }
}

// False tells the held-press caller to start mouse look instead. On success kArmed is cleared, so
// another menu needs the module armed again.
bool IDriverInterface::RightClick()
{
    if (m_module.IsInputLocked() || m_module.GetInputBlockCount() != 0)
        return false;
    DriverPickObject* o = PickAtPointer();
    if (!o || !o->IsClickable() || !(m_module.GetMouseFlags() & DriverInterfaceModule::kArmed))
        return false;
    o->BuildContextMenu(m_normalised.x, m_normalised.y);
    m_module.SetMouseFlags(m_module.GetMouseFlags() & ~DriverInterfaceModule::kArmed);
    return true;
}

void IDriverInterface::BeginMouseLook(uint64_t pointer)
{
    m_rightPending = false;
    // A contextual menu that opened this frame cancelled the captures.
    const UIWindowSystem* system = GetWindowSystem();
    if (IsRoutingFrozen() || (system && system->IsRoutingFrozen()))
        return;
    // In this case no mouse look starts; the request flag stays set until OnPointerUp, and
    // UpdateLookTarget passes on the pointer position meanwhile.
    if (m_module.IsGroundCamera() && m_module.GetCompassMovementStyle() == 0) {
        m_lookTargetRequest = true;
        return;
    }
    m_module.StartMouseLook(pointer);
    m_mouseLook = true;
}

void IDriverInterface::OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags)
{
    // The module can end mouse look by itself, so the local flag is brought into line before the
    // drag is interpreted.
    if (m_module.HasMouseLookEnded(pointer))
        m_mouseLook = false;
    if (m_mouseLook) {
        // A locked camera still uses up the drag, so it does not reach the cab controls.
        if (m_module.IsCameraLocked())
            return;
        if (flags & UIMouse::kLeftDown)
            m_module.ChangeCameraDistance(delta.y);
        else
            m_module.TurnCamera(delta.x, delta.y);
        return;
    }
    if ((flags & UIMouse::kLeftDown) && m_module.IsCabInteriorMode())
        m_module.CabDrag(delta.x, delta.y);
}

// Leaves m_rightPending alone, since OnMouseButton settles a pending right press when it sees the
// button up.
void IDriverInterface::OnPointerUp(uint64_t pointer)
{
    if (m_module.IsCabInteriorMode())
        m_module.CabRelease();
    if (m_mouseLook) {
        m_module.EndMouseLook(pointer);
        m_mouseLook = false;
    }
    m_lookTargetRequest = false;
    IElement::OnPointerUp(pointer);
}

// Sends the latest stored pointer position on each call while the request stands, so the target
// follows the pointer.
void IDriverInterface::UpdateLookTarget()
{
    if (m_lookTargetRequest)
        m_module.SetLookTarget(m_normalised);
}
