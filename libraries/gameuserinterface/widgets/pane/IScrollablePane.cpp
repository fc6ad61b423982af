/*
 * Scrolls child elements by moving them. The content size less the pane's size gives each bar its
 * range, and a bar's value, cut to whole pixels, gives the scroll position. The last applied
 * positions are kept per axis, and children move by the difference from them, so applying the same
 * value twice does nothing. Range updates and value-changed events both end in the same two apply
 * methods.
 */
#include "pane/IScrollablePane.h"

#include "scroll/IScrollBar.h"

#include <cmath>

IScrollablePane::IScrollablePane() = default;

IScrollablePane::~IScrollablePane()
{
    // The search restarts from the first child after each deletion, so no pointer into the changed
    // list is kept. It ends because a deleted child leaves the list; embedded children are passed
    // over.
    for (;;) {
        IElement* child = FirstChild();
        while (child && child->IsEmbedded())
            child = child->NextSibling();
        if (!child)
            break;
        if (child == m_vertical)
            m_vertical = nullptr;
        if (child == m_horizontal)
            m_horizontal = nullptr;
        delete child;
    }
}

void IScrollablePane::SetContentSize(UIPoint size, UIPoint step, bool autoHide)
{
    m_content = size;
    // The whole content size becomes the step only if both axes are zero; a step of (0, 5) is kept
    // as given.
    m_step = (step.x == 0.0f && step.y == 0.0f) ? size : step;
    UpdateScrollBars();
    if (!autoHide)
        return;
    if (m_vertical)
        m_vertical->SetVisible(m_content.y > Height());
    if (m_horizontal)
        m_horizontal->SetVisible(m_content.x > Width());
}

void IScrollablePane::SetContentSizeDefaultStep(UIPoint size, bool autoHide)
{
    SetContentSize(size, UIPoint{size.x / 5.0f, size.y / 5.0f}, autoHide);
}

void IScrollablePane::UpdateScrollBars()
{
    // The range's meaning is set before the range: SetRange clamps by it.
    if (m_vertical) {
        if (m_content.y > 0.0f && m_content.y > Height()) {
            m_vertical->SetRangeIncludesPage(true);
            // Content 500 high in a pane 200 high scrolls from 0 to 300, which brings the last row
            // to the bottom edge.
            m_vertical->SetRange(0.0f, m_content.y - Height(), m_step.y);
        } else {
            m_vertical->SetRangeIncludesPage(false);
            m_vertical->SetRange(0.0f, 0.0f, 0.0f);
        }
        // Applied directly, so children follow a value the new range has clamped; if an event
        // already did it, the difference is zero.
        ApplyVerticalScroll();
    }
    if (m_horizontal) {
        if (m_content.x > 0.0f && m_content.x > Width()) {
            m_horizontal->SetRangeIncludesPage(true);
            m_horizontal->SetRange(0.0f, m_content.x - Width(), m_step.x);
        } else {
            m_horizontal->SetRangeIncludesPage(false);
            m_horizontal->SetRange(0.0f, 0.0f, 0.0f);
        }
        ApplyHorizontalScroll();
    }
}

void IScrollablePane::AlignScrollBars()
{
    // Bars follow the pane along their own axis only; their position across it is left alone.
    if (m_vertical) {
        m_vertical->top = top;
        m_vertical->bottom = bottom;
    }
    if (m_horizontal) {
        m_horizontal->left = left;
        m_horizontal->right = right;
    }
}

void IScrollablePane::SetScrollBar(IElement* element)
{
    auto* bar = dynamic_cast<IScrollBar*>(element);
    if (!bar)
        return;
    if (bar->IsHorizontal()) {
        m_horizontal = bar;
        bar->SetRange(0.0f, 0.0f, 0.0f);
        m_lastHorizontal = int32_t(std::trunc(bar->GetValue()));
    } else {
        m_vertical = bar;
        bar->SetRange(0.0f, 0.0f, 0.0f);
        // Counting the bar's present value as already applied makes later scrolling start from
        // here.
        m_lastVertical = int32_t(std::trunc(bar->GetValue()));
    }
    UpdateScrollBars();
}

void IScrollablePane::ApplyVerticalScroll()
{
    if (!m_vertical)
        return;
    const int32_t now = int32_t(std::trunc(m_vertical->GetValue()));
    // With 10 applied and a bar at 25.7, now is 25 and the children move by -15, that is up. The
    // bars are children too and must stay put.
    const int32_t delta = m_lastVertical - now;
    if (delta != 0)
        for (IElement* child = FirstChild(); child; child = child->NextSibling())
            if (child != m_vertical && child != m_horizontal)
                child->MoveBy(0.0f, float(delta));
    m_lastVertical = now;
}

void IScrollablePane::ApplyHorizontalScroll()
{
    if (!m_horizontal)
        return;
    const int32_t now = int32_t(std::trunc(m_horizontal->GetValue()));
    const int32_t delta = m_lastHorizontal - now;
    if (delta != 0)
        for (IElement* child = FirstChild(); child; child = child->NextSibling())
            if (child != m_vertical && child != m_horizontal)
                child->MoveBy(float(delta), 0.0f);
    m_lastHorizontal = now;
}

void IScrollablePane::OnChildEvent(IElement* source, int32_t code)
{
    if (code == UIEvent::kValueChanged) {
        if (source && source == m_vertical)
            ApplyVerticalScroll();
        else if (source && source == m_horizontal)
            ApplyHorizontalScroll();
    }
    IElement::OnChildEvent(source, code);
}

bool IScrollablePane::OnMouseWheel(float amount)
{
    if (IElement::OnMouseWheel(amount))
        return true;
    // The horizontal bar gets the wheel only when there is no vertical one, even if the vertical
    // bar declines it.
    if (m_vertical)
        return m_vertical->OnMouseWheel(amount);
    if (m_horizontal)
        return m_horizontal->OnMouseWheel(amount);
    return false;
}

void IScrollablePane::Draw(DisplayInterface& display)
{
    display.PushState();
    display.ClipToRect(left, top, right, bottom);
    // The inner state takes whatever the children change, the outer one holds the clip.
    display.PushState();
    IElement::Draw(display);
    display.PopState();
    display.PopState();
}
