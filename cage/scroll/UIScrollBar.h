#pragma once

#include "native/UIControl.h"
#include "scroll/Scrollable.h"

// A native scroll bar ("SCROLLBAR", SB_CTL) on a linked range: the ring's range
// and value drive the native bar, and the user's scroll codes set the ring's
// value, which the ring clamps and hands to every member, this bar included.
// Orientation 0 is vertical, anything else horizontal. The page is not given to
// the native bar; its thumb keeps the default size.
class UIScrollBar : public UIControl, public UIScrollBase
{
public:
    explicit UIScrollBar(int32_t orientation);
    ~UIScrollBar() override;

    UIElement* GetElement() override { return this; }
    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void RangeChanged(CXLinkedRange* member) override;
    void ValueChanged(CXLinkedRange* member) override;

    // One scroll code (SB_LINEUP ... SB_BOTTOM) applied to the ring's value.
    void HandleScroll(int32_t code);
    int32_t GetOrientation() const { return m_orientation; }

private:
    int32_t m_orientation;
};
