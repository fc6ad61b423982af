#pragma once

#include <cstdint>

#include "math/CXColor.h"
#include "owner/UICustomControl.h"
#include "scroll/Scrollable.h"

// The viewport of a scrolling view: a canvas whose children are moved by its
// two scroll values and whose content size is the extent of its children
// (at least the visible area moved by the values, while include-visible-area
// is on). Each axis is a linked range whose page is the canvas's size and
// whose maximum is content minus page; link it with the bars and the view of
// the same axis. A new value scrolls the window contents (native children
// move with them) and re-lays out the children. Keep-at-end makes a growing
// log keep showing its newest lines while the view was at the end. Dragging
// past an edge with the button held scrolls by 5 per mouse event; the wheel
// scrolls one pixel per line. Main thread only.
class UIPanorama : public UICustomControl, public Scrollable
{
public:
    static constexpr int32_t kAutoScrollStep = 5;

    UIPanorama();
    ~UIPanorama() override;

    CagePoint GetContentOrigin() const override;
    void PrepareDC(HDC dc) override;
    void Paint(CageGraf& graf) override;
    void RevealRect(const CageRect& rect) override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;
    void Scroll(CagePoint lines) override;
    void FrameChanged() override;
    void ChildrenChanged() override;
    void ChildLayoutChanged() override;

    bool GetRange(CXLinkedRange* member, double& min, double& max, double& page) override;
    void ValueChanged(CXLinkedRange* member) override;
    void RangeChanged(CXLinkedRange* /*member*/) override {}

    virtual int32_t GetContentHeight() { return m_contentHeight; }
    virtual int32_t GetContentWidth() { return m_contentWidth; }
    // Recomputes the content size, then both ranges.
    void RecomputeContentSize(bool keepAtEndAllowed);

    void SetBackground(const CXColor& colour) { m_background = colour; }
    void SetIncludeVisibleArea(bool on) { m_includeVisibleArea = on; }
    void SetHorizontalScrolling(bool on) { m_horizontalScrolling = on; }
    void SetVerticalScrolling(bool on) { m_verticalScrolling = on; }
    void SetKeepAtEnd(bool on) { m_keepAtEnd = on; }
    CagePoint GetAppliedOrigin() const { return m_appliedOrigin; }

    CXLinkedRange horizontalRange;
    CXLinkedRange verticalRange;

private:
    CXColor m_background{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_includeVisibleArea = true;
    bool m_horizontalScrolling = true;
    bool m_verticalScrolling = true;
    int32_t m_contentWidth = 0;
    int32_t m_contentHeight = 0;
    bool m_keepAtEnd = false;
    CagePoint m_appliedOrigin;
};
