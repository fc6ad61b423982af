/*
 * Paints an analogue clock from stored hand values and turns mouse input into a click. Draw lays
 * the face over the element's rectangle and then the visible hands, so later hands cover earlier
 * ones. OnMouseButton, OnPointerUp and ReleasePointer share the over and pressed bits of the
 * flags, and a click is raised only if the over bit is still set at release.
 */
#include "controls/IHTMLClock.h"

#include "controls/IHTMLButton.h"
#include "draw/DisplayInterface.h"

#include <numbers>

void IHTMLClock::Draw(DisplayInterface& display)
{
    DrawSkinSlot(display, GetSkin(), 0, left, top, right, bottom, 1, 1, 1);
    const float w = Width(), h = Height();
    const struct
    {
        bool visible;
        int32_t slot;
        // Radians: 30 seconds gives pi, half a turn, and 10 hours gives 10 * pi / 6, or 300
        // degrees.
        float angle;
    } hands[] = {
        {m_secondsVisible, 1, m_seconds * std::numbers::pi_v<float> / 30.0f},
        {m_minutesVisible, 2, m_minutes * std::numbers::pi_v<float> / 30.0f},
        {m_hoursVisible, 3, m_hours * std::numbers::pi_v<float> / 6.0f},
    };
    for (const auto& hand : hands) {
        if (!hand.visible)
            continue;
        display.PushState();
        // The origin moves to the centre first, so the quad from -w/2 to w/2 turns about it.
        display.Translate(left + w / 2, top + h / 2);
        display.Rotate(hand.angle);
        DrawSkinSlot(display, GetSkin(), hand.slot, -w / 2, -h / 2, w / 2, h / 2, 1, 1, 1);
        display.PopState();
    }
}

bool IHTMLClock::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (!IsEnabled() || (flags & UIMouse::kOutsideMoved)) {
        SetFlag(IHTMLButton::kOver | IHTMLButton::kPressed, false);
        return true;
    }
    SetFlag(IHTMLButton::kOver, HitTest(point));
    if (flags & (UIMouse::kLeftDown | UIMouse::kRightDown))
        SetFlag(IHTMLButton::kPressed, true);
    return true;
}

void IHTMLClock::OnPointerUp(uint64_t pointer)
{
    IElement::OnPointerUp(pointer);
    if (GetFlags() & IHTMLButton::kOver)
        OnChildEvent(this, UIEvent::kClicked);
    SetFlag(IHTMLButton::kPressed, false);
}

void IHTMLClock::ReleasePointer(uint64_t pointer)
{
    IElement::ReleasePointer(pointer);
    SetFlag(IHTMLButton::kOver, false);
}

void IHTMLClock::ListProperties(HolvarPropertyList& list)
{
    AddProperty(list,
                new AccessorProperty(
                    Zel::PString("value"),
                    [this](HolvarPropertyText& t) { t.value = (GetFlags() & IHTMLButton::kOn) ? "1" : "0"; },
                    [this](HolvarPropertyText& t) { SetFlag(IHTMLButton::kOn, BoolProperty::ReadsTrue(t.value)); }));
}
