#pragma once

#include "element/IElement.h"

class IScrollBar;

// An element whose children form a content area larger than itself: a
// vertical and a horizontal scroll bar choose the part that shows, and the
// children move by whole pixels when a bar's value changes (fractions never
// accumulate). The pane draws its children clipped to itself and owns them.
class IScrollablePane : public IElement
{
public:
    IScrollablePane();
    ~IScrollablePane() override;

    void SetContentSize(UIPoint size, UIPoint step, bool autoHide);
    void SetContentSizeDefaultStep(UIPoint size, bool autoHide);
    void UpdateScrollBars();
    void AlignScrollBars();
    void SetScrollBar(IElement* bar) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    bool OnMouseWheel(float amount) override;
    void Draw(DisplayInterface& display) override;
    bool IsLayoutContainer() const override { return true; }
    void OnLayoutPlaced() override { UpdateScrollBars(); }

    IScrollBar* GetVerticalBar() const { return m_vertical; }
    // How far the children have been moved back (left, up) by the bars:
    // an owner that places its children again places them this much back.
    UIPoint GetScrolled() const { return UIPoint{float(m_lastHorizontal), float(m_lastVertical)}; }
    IScrollBar* GetHorizontalBar() const { return m_horizontal; }

private:
    void ApplyVerticalScroll();
    void ApplyHorizontalScroll();

    IScrollBar* m_vertical = nullptr;
    IScrollBar* m_horizontal = nullptr;
    UIPoint m_content{};
    UIPoint m_step{};
    int32_t m_lastHorizontal = 0;
    int32_t m_lastVertical = 0;
};
