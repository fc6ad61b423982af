#pragma once

#include <cstdint>

#include "owner/UICustomControl.h"
#include "scroll/Scrollable.h"

class UIColumnView;
class UIScrollBase;
class UITreeView;

// The frame of a scrolling view. It places its content (a UIPanorama), an
// optional column header above it and the two bars, shows a bar only while
// its axis has something to scroll, and sizes the view (a UITreeView inside
// the content) to its rows and the header's width, never smaller than the
// canvas at the current scroll position. Usual wiring:
//
//   frame: panorama, horizontal bar, vertical bar (children), header (beside or in it)
//   panorama: tree view (child)
//   SetContent(panorama, hbar, vbar); SetView(tree, header);
//   Link per axis: panorama <-> bar, bar <-> tree view (and header horizontally)
//
// The frame re-lays out when its size changes, when a ring's range changes and
// when the view reports rows changed ("tree-view-updated" with flag 2); the
// layout settles the two bars in at most three passes. It owns none of the
// parts: the element tree does. Main thread only.
class UIScrollFrame : public UICustomControl, public Scrollable
{
public:
    static constexpr int32_t kHeaderGap = 24;

    UIScrollFrame();
    ~UIScrollFrame() override;

    void SetContent(UIElement* content, UIScrollBase* horizontalBar, UIScrollBase* verticalBar);
    void SetView(UITreeView* view, UIColumnView* header);

    void Paint(CageGraf& graf) override;
    void GetPreferredSize(int32_t& width, int32_t& height) override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void FrameChanged() override;

    bool GetRange(CXLinkedRange* member, double& min, double& max, double& page) override;
    void RangeChanged(CXLinkedRange* member) override;
    void ValueChanged(CXLinkedRange* /*member*/) override {}

    void Layout();
    void SizeView(int32_t width, int32_t height, bool withHeight);

    void SetBarThickness(int32_t thickness) { m_barThickness = thickness; }
    void SetHideBars(bool hide) { m_hideBars = hide; }
    void SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom);
    UIElement* GetContent() const { return m_content; }
    UITreeView* GetView() const { return m_view; }
    UIColumnView* GetHeader() const { return m_header; }
    bool IsHorizontalBarShown() const;
    bool IsVerticalBarShown() const;

    CXLinkedRange horizontalRange;
    CXLinkedRange verticalRange;

private:
    UIElement* m_content = nullptr;
    UIScrollBase* m_horizontalBar = nullptr;
    UIScrollBase* m_verticalBar = nullptr;
    UITreeView* m_view = nullptr;
    UIColumnView* m_header = nullptr;
    int32_t m_barThickness = 16;
    bool m_inLayout = false;
    bool m_hideBars = false;
    int32_t m_leftBorder = 0;
    int32_t m_topBorder = 0;
    int32_t m_rightBorder = 0;
    int32_t m_bottomBorder = 0;
};
