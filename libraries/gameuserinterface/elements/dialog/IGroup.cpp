#include "dialog/IGroup.h"

#include "draw/DrawTarget2D.h"

#include "ui/TextureGroup.h"

namespace IGroupDetail {

// One skin image over a rectangle with the given texture window, white.
void SkinQuad(DisplayInterface& display, TextureGroup& skin, int32_t slot, float x0, float y0, float x1, float y1,
              float u0, float v0, float u1, float v1)
{
    DrawTarget2D* target = display.GetTarget();
    if (!target || !target->BindSkin(skin, slot))
        return;
    display.AddVertex(x0, y0, u0, v0, 1, 1, 1, 1);
    display.AddVertex(x1, y0, u1, v0, 1, 1, 1, 1);
    display.AddVertex(x1, y1, u1, v1, 1, 1, 1, 1);
    display.AddVertex(x0, y1, u0, v1, 1, 1, 1, 1);
    display.FlushPolygon(true);
    target->ResetSkin(skin);
}

} // namespace IGroupDetail

using IGroupDetail::SkinQuad;

bool IGroup::HitTest(UIPoint point) const
{
    // A group that opens upwards shows only where its parent is.
    if (parentGroup && flip && !parentGroup->HitTest(point))
        return false;
    return IRect2::HitTest(point);
}

void IGroup::MoveBy(float dx, float dy)
{
    if (tabButton)
        tabButton->MoveBy(dx, dy);
    IElement::MoveBy(dx, dy);
}

void IGroup::BringToFront()
{
    if (tabButton)
        tabButton->BringToFront();
    IElement::BringToFront();
}

void IGroup::SendToBack()
{
    if (tabButton)
        tabButton->SendToBack();
    IElement::SendToBack();
}

bool IGroup::HasBorderImages()
{
    TextureGroup& skin = GetSkin();
    for (int32_t i = 0; i <= 5; ++i)
        if (!skin.IsTextureLoaded(i))
            return false;
    return true;
}

void IGroup::Draw(DisplayInterface& display)
{
    display.ClipToRect(left, top, right, bottom);
    if (flipPending)
        expanded = false;
    bool pushed = false;
    if (parentGroup && flip) {
        display.ClipToRect(parentGroup->left, parentGroup->top, parentGroup->right, parentGroup->bottom - 8);
        display.PushState();
        pushed = true;
    }
    if (HasBorderImages()) {
        TextureGroup& skin = GetSkin();
        const float w = Width(), h = Height(), s = textureScale;
        SkinQuad(display, skin, 1, left, top, left + 8, top + 8, 0, 0, 0.5f, 0.5f);
        SkinQuad(display, skin, 1, right - 8, top, right, top + 8, 0.5f, 0, 1, 0.5f);
        SkinQuad(display, skin, 1, left, bottom - 8, left + 8, bottom, 0, 0.5f, 0.5f, 1);
        SkinQuad(display, skin, 1, right - 8, bottom - 8, right, bottom, 0.5f, 0.5f, 1, 1);
        SkinQuad(display, skin, 2, left + 8, top, right - 8, top + 8, 0, 0, w * s, 1);
        SkinQuad(display, skin, 3, left + 8, bottom - 8, right - 8, bottom, 0, 0, w * s, 1);
        SkinQuad(display, skin, 4, left, top + 8, left + 8, bottom - 8, 0, 0, 1, h * s);
        SkinQuad(display, skin, 5, right - 8, top + 8, right, bottom - 8, 0, 0, 1, h * s);
        SkinQuad(display, skin, 0, left + 7, top + 7, right - 7, bottom - 7, 0, 0, w * s, h * s);
        if (titleBar) {
            static const float bar[4] = {0.09019608f, 0.15686275f, 0.19607843f, 1.0f};
            display.SetTextureMode(false);
            display.AddVertex(left + 8, top + 8, 0, 0, bar[0], bar[1], bar[2], bar[3]);
            display.AddVertex(right - 8, top + 8, 1, 0, bar[0], bar[1], bar[2], bar[3]);
            display.AddVertex(right - 8, top + 24, 1, 1, bar[0], bar[1], bar[2], bar[3]);
            display.AddVertex(left + 8, top + 24, 0, 1, bar[0], bar[1], bar[2], bar[3]);
            display.FlushPolygon(true);
            display.SetTextureMode(true);
        }
    }
    display.RevertState();
    IElement::Draw(display);
    if (pushed)
        display.PopState();
}

void IGroup::AttachBelow(IGroup* parent, float width, float height)
{
    if (!parent) {
        left = 0;
        top = 0;
        right = width;
        bottom = height;
        return;
    }
    parentGroup = parent;
    parent->childGroups.insert(parent->childGroups.begin(), this);
    left = parent->left;
    top = parent->bottom;
    right = left + width;
    bottom = top + height;
}
