#include "dialog/IFrame.h"

#include "dialog/IAdvanced.h"
#include "dialog/IGroup.h"
#include "dialog/ITabButton.h"
#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"
#include "text/TTFontPath.h"

#include "ui/TextureGroup.h"

namespace IFrameDetail {

// One quad, its top and bottom corners in their own colours, over the bound skin or untextured.
void Quad(DisplayInterface& display, float x0, float y0, float x1, float y1, float u1, float v1, const float* topColour,
          const float* bottomColour)
{
    const float* t = topColour;
    const float* b = bottomColour;
    display.AddVertex(x0, y0, 0, 0, t[0], t[1], t[2], t[3]);
    display.AddVertex(x1, y0, u1, 0, t[0], t[1], t[2], t[3]);
    display.AddVertex(x1, y1, u1, v1, b[0], b[1], b[2], b[3]);
    display.AddVertex(x0, y1, 0, v1, b[0], b[1], b[2], b[3]);
    display.FlushPolygon(true);
}

bool BindSkin(DisplayInterface& display, TextureGroup& skin, int32_t slot)
{
    DrawTarget2D* target = display.GetTarget();
    return skin.IsTextureLoaded(slot) && target && target->BindSkin(skin, slot);
}

void ResetSkin(DisplayInterface& display, TextureGroup& skin)
{
    if (DrawTarget2D* target = display.GetTarget())
        target->ResetSkin(skin);
}

} // namespace IFrameDetail

using namespace IFrameDetail;

void IFrame::Draw(DisplayInterface& display)
{
    TextureGroup& skin = GetSkin();
    const float w = Width(), h = Height();
    if (BindSkin(display, skin, 0)) {
        static const float light[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        static const float top[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        static const float bottom[4] = {0.4f, 0.48f, 0.55f, 1.0f};
        Quad(display, left, this->top, right, this->bottom, w * 0.005f, h * 0.005f, light, light);
        Quad(display, left + 1, this->top + 1, right - 1, this->bottom - 1, w * 0.005f, h * 0.005f, top, bottom);
        ResetSkin(display, skin);
    } else if (BindSkin(display, skin, 1)) {
        Quad(display, left, this->top, right, this->bottom, 0.99f, 0.99f, fill, fill);
        ResetSkin(display, skin);
    } else {
        display.SetTextureMode(false);
        Quad(display, left, this->top, right, this->bottom, 1, 1, fill, fill);
        display.SetTextureMode(true);
    }
    IElement::Draw(display);
}

bool IFrame::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (absorbClicks)
        return true;
    return IElement::OnMouseButton(pointer, point, flags);
}

bool IAdvanced::HitTest(UIPoint point) const
{
    return point.x >= left && point.x < left + 80 && point.y >= top && point.y < bottom;
}

void IAdvanced::SetJustify(int32_t mode)
{
    justify = mode;
    justifyLeft = left;
    justifyWidth = Width();
}

bool IAdvanced::OnMouseButton(uint64_t, UIPoint, uint32_t flags)
{
    const bool down = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    if (down) {
        if (!(GetFlags() & 2))
            OnChildEvent(this, UIEvent::kMouseDown);
    } else if (!(GetFlags() & 1)) {
        OnChildEvent(this, UIEvent::kMouseEnter);
    }
    SetFlag(1, true);
    if (down) {
        SetFlag(2, true);
        lastMouseFlags = flags;
    }
    return true;
}

void IAdvanced::OnPointerUp(uint64_t pointer)
{
    if ((toggledGroup && toggledGroup->flipPending) || !IsEnabled())
        return;
    OnChildEvent(this, UIEvent::kMouseUp);
    IElement* target = notifyTarget ? notifyTarget : this;
    target->OnChildEvent(this, (lastMouseFlags & 0xC) ? UIEvent::kRightClicked : UIEvent::kClicked);
    if (toggledGroup) {
        if (toggledGroup->expanded)
            toggledGroup->expanded = false;
        else
            toggledGroup->pending = true;
    }
    SetFlag(2, false);
    IElement::OnPointerUp(pointer);
}

void IAdvanced::Draw(DisplayInterface& display)
{
    if (!hostGroup || (onlyIfTooBig && !hostGroup->flip))
        return;
    // The strip along the host's bottom edge (or, opening upwards, where the slide has it).
    left = hostGroup->left;
    right = hostGroup->right;
    if (hostGroup->flip) {
        top = hostGroup->top - 17 + hostGroup->Height() * hostGroup->slideOffset;
        bottom = top + 16;
    } else {
        top = hostGroup->bottom - 17;
        bottom = hostGroup->bottom - 1;
    }
    if (!IsEnabled() && toggledGroup)
        toggledGroup->expanded = false;
    TextureGroup& skin = GetSkin();
    if (skin.GetEntryCount() == 0)
        return;
    static const float white[4] = {1, 1, 1, 1};
    static const float shade[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    if (BindSkin(display, skin, 1)) {
        Quad(display, left, top, right, bottom, 3, 1, white, shade);
        ResetSkin(display, skin);
    }
    if (!IsEnabled())
        return;
    const int32_t arrow = toggledGroup && toggledGroup->expanded ? 3 : 2;
    if (BindSkin(display, skin, arrow)) {
        Quad(display, left, top, left + 16, top + 16, 1, 1, white, shade);
        ResetSkin(display, skin);
    }
    if (label.Length() == 0)
        return;
    if (BindSkin(display, skin, 0)) {
        Quad(display, left + 16, top, left + 80, bottom, 1, 1, white, shade);
        ResetSkin(display, skin);
    }
    TTFontPath text(&display, GetFont());
    const float* c = GetFlags() ? highlightColour : normalColour;
    text.SetColour(c[0], c[1], c[2], c[3]);
    display.PushState();
    display.Translate(left + 16, (top + bottom) / 2);
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    text.DrawString(0, 0, label.TextOrEmpty(), true);
    display.PopState();
}

void ITabButton::Draw(DisplayInterface& display)
{
    static const float white[4] = {1, 1, 1, 1};
    static const float grey[4] = {0.65f, 0.65f, 0.65f, 1};
    const float* colour = (GetFlags() & (kHovered | kHeld)) ? grey : white;
    display.DrawSkinQuad(GetSkin(), m_group && m_group->expanded ? 1 : 0, left, top, right, bottom, colour);
    IElement::Draw(display);
}

bool ITabButton::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (flags & UIMouse::kOutsideMoved)
        return true;
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    const bool down = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    if (down) {
        if (!(GetFlags() & kHeld))
            OnChildEvent(this, UIEvent::kMouseDown);
    } else if (!(GetFlags() & kHovered)) {
        OnChildEvent(this, UIEvent::kMouseEnter);
    }
    SetFlag(kHovered, true);
    if (down) {
        SetFlag(kHeld, true);
        m_pressFlags = flags;
    }
    return true;
}

void ITabButton::OnPointerUp(uint64_t pointer)
{
    if (IsEnabled()) {
        if ((m_pressFlags & (UIMouse::kLeftDown | UIMouse::kLeftWasDown)) && m_group) {
            if (m_group->pending)
                m_group->pending = false;
            else if (m_group->expanded)
                m_group->expanded = false;
            else
                m_group->pending = true;
        }
        OnChildEvent(this, UIEvent::kMouseUp);
        OnChildEvent(this, (m_pressFlags & (UIMouse::kRightDown | UIMouse::kRightWasDown)) ? UIEvent::kRightClicked
                                                                                           : UIEvent::kClicked);
    }
    m_pressFlags = 0;
    SetFlag(kHeld, false);
    IElement::OnPointerUp(pointer);
}

void ITabButton::ReleasePointer(uint64_t pointer)
{
    OnChildEvent(this, UIEvent::kMouseLeave);
    SetFlag(kHovered | kHeld, false);
    IElement::ReleasePointer(pointer);
}
