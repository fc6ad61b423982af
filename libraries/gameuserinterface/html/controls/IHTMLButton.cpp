/*
 * Draws a skinned button and turns pointer input into click events. Mouse handling sets the over
 * and pressed flags, and Draw uses the low three flag bits as the skin slot, unless a blink
 * overrides them. A normal button clicks on release, a repeating one while it is held, so each
 * press uses one of the two paths.
 */
#include "controls/IHTMLButton.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

void DrawSkinSlot(DisplayInterface& display, TextureGroup& skin, int32_t slot, float x0, float y0, float x1, float y1,
                  float u, float v, float alpha)
{
    DrawTarget2D* target = display.GetTarget();
    const bool bound = skin.IsTextureLoaded(slot) && target && target->BindSkin(skin, slot);
    // Without a bound texture the quad is drawn plain white, and texture mode is switched back on
    // afterwards for later drawing.
    if (!bound)
        display.SetTextureMode(false);
    display.AddVertex(x0, y0, 0, 0, 1, 1, 1, alpha);
    display.AddVertex(x1, y0, u, 0, 1, 1, 1, alpha);
    display.AddVertex(x1, y1, u, v, 1, 1, 1, alpha);
    display.AddVertex(x0, y1, 0, v, 1, 1, 1, alpha);
    display.FlushPolygon(true);
    if (bound)
        target->ResetSkin(skin);
    else
        display.SetTextureMode(true);
}

void IHTMLButton::SetTextureExtent(float u, float v)
{
    m_customExtent = true;
    m_u = u;
    m_v = v;
}

void IHTMLButton::Draw(DisplayInterface& display)
{
    const double now = AppClock::Get();
    int32_t state = int32_t(GetFlags() & 7u);
    if (m_blink != 0) {
        // A negative blink runs without end, marked by an end time of -1. A positive one counts
        // seconds: 5 set at time 100 ends at 105, and m_blink shrinks along with the time left.
        // Writing a larger number than remains starts the countdown again.
        if ((m_blink < 0 && m_blinkEnd >= 0.0) || (m_blink > 0 && std::trunc(m_blinkEnd - now) + 1 < m_blink))
            m_blinkEnd = m_blink < 0 ? -1.0 : now + m_blink;
        if (m_blinkEnd < 0.0 || m_blinkEnd > now) {
            // Slot 4 is added in every other half second: time 10.0 gives 20, even, and 10.5 gives
            // 21, odd. The over bit still counts.
            state = int32_t(GetFlags() & kOver) + ((int64_t(std::trunc(now * 2.0)) & 1) ? 4 : 0);
            if (m_blink > 0)
                m_blink = std::max(1, int32_t(std::trunc(m_blinkEnd - now)));
        } else {
            m_blink = 0;
            m_blinkEnd = 0.0;
            state = 0;
        }
    } else {
        m_blinkEnd = 0.0;
    }
    m_lastState = state;
    const float u = m_customExtent ? m_u : 1.0f, v = m_customExtent ? m_v : 1.0f;
    DrawSkinSlot(display, GetSkin(), state, left, top, right, bottom, u, v, IsEnabled() ? 1.0f : 0.5f);
}

bool IHTMLButton::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (IsEnabled() && !(flags & UIMouse::kOutsideMoved)) {
        SetFlag(kOver, HitTest(point));
        if (UIWindowSystem* system = GetWindowSystem(); system && GetToolTip().Length() > 0)
            system->ShowToolTip(GetToolTip(), point, this);
        if (!(flags & (UIMouse::kLeftDown | UIMouse::kRightDown)))
            return true;
        SetFlag(kPressed, true);
        const double now = AppClock::Get();
        m_pressTime = now;
        // While held, clicks are at least 0.2 seconds apart.
        if (m_repeat && now - m_lastRepeat > 0.2) {
            m_lastRepeat = now;
            OnChildEvent(this, UIEvent::kClicked);
        }
        return true;
    }
    // Reached when the pointer has moved outside; clearing the over flag keeps a later release
    // from clicking.
    if (IsEnabled()) {
        SetFlag(kOver | kPressed, false);
        return true;
    }
    if ((flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) &&
        !(flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown)))
        OnChildEvent(this, 5);
    SetFlag(kOver | kPressed, false);
    return true;
}

void IHTMLButton::OnPointerUp(uint64_t pointer)
{
    IElement::OnPointerUp(pointer);
    // Releasing off the button cancels the click and leaves a blink running.
    if (GetFlags() & kOver) {
        if (!m_repeat)
            OnChildEvent(this, UIEvent::kClicked);
        m_blink = 0;
        m_blinkEnd = 0.0;
    }
    SetFlag(kPressed, false);
}

void IHTMLButton::ReleasePointer(uint64_t pointer)
{
    IElement::ReleasePointer(pointer);
    SetFlag(kOver, false);
}

void IHTMLButton::ListProperties(HolvarPropertyList& list)
{
    AddProperty(list,
                new AccessorProperty(
                    Zel::PString("value"), [this](HolvarPropertyText& t) { t.value = (GetFlags() & kOn) ? "1" : "0"; },
                    [this](HolvarPropertyText& t) { SetFlag(kOn, BoolProperty::ReadsTrue(t.value)); }));
    AddProperty(list, new IntProperty(Zel::PString("blink"), &m_blink));
}
