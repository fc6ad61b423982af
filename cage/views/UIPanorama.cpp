/*
 * Turns two scroll values into the origin at which a canvas's children are laid out and painted.
 * Frame and child changes go through RecomputeContentSize, which measures the children and then
 * recomputes both ranges, whose limits GetRange supplies. A changed value comes back through
 * ValueChanged, which scrolls the window and re-lays out the children; the wheel, edge drags and
 * RevealRect just move the ranges and leave the rest to that path. m_appliedOrigin holds the
 * origin the window contents stand at, so it has to change together with the scroll of the window.
 */
#include "views/UIPanorama.h"

#include <algorithm>

#include "Win32Gdi.h"
#include "draw/CageGraf.h"

UIPanorama::UIPanorama() : horizontalRange(this), verticalRange(this)
{
    SetTakesFocusOnClick(false);
    SetDrawingMode(kBuffered);
}

UIPanorama::~UIPanorama()
{
    // Done in the body, while a virtual call on this object still reaches this class's GetRange
    // and ValueChanged.
    horizontalRange.Unlink();
    verticalRange.Unlink();
}

CagePoint UIPanorama::GetContentOrigin() const
{
    return CagePoint{m_nativeOffset.x - static_cast<int32_t>(horizontalRange.Value()),
                     m_nativeOffset.y - static_cast<int32_t>(verticalRange.Value())};
}

void UIPanorama::PrepareDC(HDC dc)
{
    // On top of the control's own origin: the children are painted at their
    // frames moved twice by the content origin, which this shift brings back
    // to once.
    OffsetViewportOrgEx(dc, static_cast<int>(horizontalRange.Value()), static_cast<int>(verticalRange.Value()),
                        nullptr);
}

void UIPanorama::Paint(CageGraf& graf)
{
    const CagePoint o = GetContentOrigin();
    // The fill starts at the content origin because PrepareDC shifts the output by the scroll
    // values: at a vertical value of 40 and no native offset the rect starts at -40 and lands at
    // 0.
    const CageRect visible = CageRect::Make(o.x, o.y, o.x + GetWidth(), o.y + GetHeight());
    const int32_t mode = GetDrawingMode();
    if (mode == kDrawnByParent || mode == kTransparent) {
        if (m_background.a > 0.0f)
            graf.FillRect(visible, m_background);
    } else {
        graf.FillRect(visible, m_background.a > 0.0f ? m_background : CageGraf::GetStandardColour(0));
    }
    PaintChildren(graf);
}

void UIPanorama::RevealRect(const CageRect& rect)
{
    const CagePoint o = GetContentOrigin();
    const int32_t left = rect.left + o.x;
    const int32_t right = rect.right + o.x;
    const int32_t width = GetWidth();
    // Moves by just the part that sticks out: in a canvas 100 wide, a rect now at 90 to 130 moves
    // the value by 30. A rect that sticks out on both sides stays where it is.
    if (left < 0 && right < width)
        horizontalRange.MoveBy(left);
    else if (left > 0 && right > width)
        horizontalRange.MoveBy(right - width);
    const int32_t top = rect.top + o.y;
    const int32_t bottom = rect.bottom + o.y;
    const int32_t height = GetHeight();
    if (top < 0 && bottom < height)
        verticalRange.MoveBy(top);
    else if (top > 0 && bottom > height)
        verticalRange.MoveBy(bottom - height);
    UICustomControl::RevealRect(rect);
}

void UIPanorama::MouseEvent(CagePoint point, int32_t modifiers, int32_t kind)
{
    if (kind == kDrag) {
        if (point.x > GetWidth())
            horizontalRange.MoveBy(kAutoScrollStep);
        else if (point.x < 0)
            horizontalRange.MoveBy(-kAutoScrollStep);
        if (point.y > GetHeight())
            verticalRange.MoveBy(kAutoScrollStep);
        else if (point.y < 0)
            verticalRange.MoveBy(-kAutoScrollStep);
    }
    UICustomControl::MouseEvent(point, modifiers, kind);
}

void UIPanorama::Scroll(CagePoint lines)
{
    horizontalRange.SetValue(horizontalRange.Value() - lines.x);
    verticalRange.SetValue(verticalRange.Value() - lines.y);
}

void UIPanorama::FrameChanged()
{
    // Keep-at-end is allowed here only while the canvas is not shown, so resizing a shown one does
    // not jump to the end.
    RecomputeContentSize(!IsShown());
    UICustomControl::FrameChanged();
}

void UIPanorama::ChildrenChanged()
{
    UICustomControl::ChildrenChanged();
    RecomputeContentSize(true);
}

void UIPanorama::ChildLayoutChanged()
{
    UICustomControl::ChildLayoutChanged();
    RecomputeContentSize(true);
}

void UIPanorama::RecomputeContentSize(bool keepAtEndAllowed)
{
    // Read before the sizes change, since afterwards Upper already belongs to the new content and
    // the view would no longer count as being at the end.
    const bool keep = m_keepAtEnd && keepAtEndAllowed && verticalRange.Value() >= verticalRange.Upper();
    int64_t width = 0;
    int64_t height = 0;
    // Keeps the current position reachable when the children shrink: with height 200, value 300
    // and children 250 high the content is 500, so the maximum stays 300.
    if (m_includeVisibleArea && IsShown()) {
        width = GetWidth() + static_cast<int64_t>(horizontalRange.Value());
        height = GetHeight() + static_cast<int64_t>(verticalRange.Value());
    }
    for (UIElement* c = FirstChild(); c; c = c->NextSibling()) {
        int32_t w = 0;
        int32_t h = 0;
        c->GetRequiredParentSize(w, h);
        width = std::max<int64_t>(width, w);
        height = std::max<int64_t>(height, h);
    }
    m_contentWidth = m_horizontalScrolling ? static_cast<int32_t>(std::min<int64_t>(width, 2147483647)) : 0;
    m_contentHeight = m_verticalScrolling ? static_cast<int32_t>(std::min<int64_t>(height, 2147483647)) : 0;
    horizontalRange.Recompute();
    verticalRange.Recompute();
    if (keep && verticalRange.Upper() > verticalRange.Value())
        verticalRange.SetValue(verticalRange.Upper());
}

bool UIPanorama::GetRange(CXLinkedRange* member, double& min, double& max, double& page)
{
    min = 0;
    if (member == &horizontalRange) {
        page = GetWidth();
        // Content smaller than the canvas gives 0, not a negative maximum.
        max = std::max(0, GetContentWidth() - GetWidth());
        return true;
    }
    if (member == &verticalRange) {
        page = GetHeight();
        max = std::max(0, GetContentHeight() - GetHeight());
        return true;
    }
    return false;
}

void UIPanorama::ValueChanged(CXLinkedRange* /*member*/)
{
    const CagePoint origin = GetContentOrigin();
    // Both axes report here, and a value change under one pixel can leave the origin as it was;
    // then nothing has to move.
    if (origin.x == m_appliedOrigin.x && origin.y == m_appliedOrigin.y)
        return;
    const CagePoint old = m_appliedOrigin;
    m_appliedOrigin = origin;
    // The window moves by the difference: from value 10 to 30 the origin goes from -10 to -30, a
    // shift of -20.
    if (HWND hwnd = GetHWND())
        ScrollWindowEx(hwnd, origin.x - old.x, origin.y - old.y, nullptr, nullptr, nullptr, nullptr,
                       SW_INVALIDATE | SW_SCROLLCHILDREN);
    for (UIElement* c = FirstChild(); c; c = c->NextSibling())
        c->UpdateLayout();
}
