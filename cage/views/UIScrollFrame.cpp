/*
 * Arranges a scrolled content element, its header and two bars, and sizes the view inside the
 * content. Layout is the centre: size changes, range changes, row changes and new system metrics
 * lead to it. It tries a layout without bars, reads from the linked ranges which bars that needs,
 * and repeats with their thickness taken off until the answer holds; SizeView then stretches the
 * view over the canvas. SetContent and SetView store the parts and have to come before a Layout
 * that is to place them.
 */
#include "views/UIScrollFrame.h"

#include <algorithm>
#include <cmath>

#include "draw/CageGraf.h"
#include "scroll/Scrollable.h"
#include "views/UIColumnView.h"
#include "views/UITreeView.h"

namespace {

constexpr int32_t kLayoutPasses = 3;

int32_t ToPixels(double value)
{
    // Clamped first because casting a double outside the int32_t range is undefined; a fraction is
    // cut, so 12.7 gives 12.
    return static_cast<int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
}

} // namespace

UIScrollFrame::UIScrollFrame() : horizontalRange(this), verticalRange(this)
{
    SetDrawingMode(kTransparent);
}

UIScrollFrame::~UIScrollFrame()
{
    horizontalRange.Unlink();
    verticalRange.Unlink();
}

void UIScrollFrame::SetContent(UIElement* content, UIScrollBase* horizontalBar, UIScrollBase* verticalBar)
{
    m_content = content;
    m_horizontalBar = horizontalBar;
    m_verticalBar = verticalBar;
    // Old links go first, so a bar replaced by this call no longer drives the frame. A null bar
    // leaves its axis detached.
    horizontalRange.Detach();
    verticalRange.Detach();
    if (horizontalBar)
        CXLinkedRange::Link(&horizontalRange, &horizontalBar->range);
    if (verticalBar)
        CXLinkedRange::Link(&verticalRange, &verticalBar->range);
}

void UIScrollFrame::SetView(UITreeView* view, UIColumnView* header)
{
    m_view = view;
    m_header = header;
}

void UIScrollFrame::SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Stored without a layout; Paint reads the borders directly, but the content moves only at the
    // next Layout.
    m_leftBorder = left;
    m_topBorder = top;
    m_rightBorder = right;
    m_bottomBorder = bottom;
}

bool UIScrollFrame::IsHorizontalBarShown() const
{
    return m_horizontalBar && m_horizontalBar->GetElement()->IsVisible();
}

bool UIScrollFrame::IsVerticalBarShown() const
{
    return m_verticalBar && m_verticalBar->GetElement()->IsVisible();
}

void UIScrollFrame::Paint(CageGraf& graf)
{
    UICustomControl::Paint(graf);
    const CXColor grey{0.5f, 0.5f, 0.5f, 1.0f};
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    if (m_topBorder > 0)
        graf.FillRect(CageRect::Make(0, 0, w, m_topBorder), grey);
    if (m_bottomBorder > 0)
        graf.FillRect(CageRect::Make(0, h - m_bottomBorder, w, h), grey);
    // The side borders run between the top and bottom ones, which already cover the corners.
    if (m_leftBorder > 0)
        graf.FillRect(CageRect::Make(0, m_topBorder, m_leftBorder, h - m_bottomBorder), grey);
    if (m_rightBorder > 0)
        graf.FillRect(CageRect::Make(w - m_rightBorder, m_topBorder, w, h - m_bottomBorder), grey);
}

void UIScrollFrame::GetPreferredSize(int32_t& width, int32_t& height)
{
    if (!m_content) {
        width = GetWidth();
        height = GetHeight();
        return;
    }
    m_content->GetPreferredSize(width, height);
    if (m_header)
        height += kHeaderGap;
}

void UIScrollFrame::Close()
{
    // Cleared before the base closes, so a Layout called during the close finds no part to place.
    m_content = nullptr;
    m_horizontalBar = nullptr;
    m_verticalBar = nullptr;
    m_view = nullptr;
    m_header = nullptr;
    horizontalRange.Detach();
    verticalRange.Detach();
    UICustomControl::Close();
}

void UIScrollFrame::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("tree-view-updated")) {
        // The message still goes on to the base afterwards, which also sets the result.
        if (UITreeViewUpdate::FlagsOf(message) & UITreeView::kRowsChanged)
            FrameChanged();
        UICustomControl::HandleMessage(result, message);
        return;
    }
    if (message.Is("UIScrollBarCocoa::SystemMetricsChanged")) {
        FrameChanged();
        result = CXResultOK;
        return;
    }
    UICustomControl::HandleMessage(result, message);
}

void UIScrollFrame::FrameChanged()
{
    UICustomControl::FrameChanged();
    Layout();
}

bool UIScrollFrame::GetRange(CXLinkedRange* member, double& min, double& max, double& page)
{
    min = 0;
    // The frame has no extent of its own: it reports an empty range with its size as the page, so
    // what there is to scroll has to come from the ranges linked to it.
    max = 0;
    page = member == &horizontalRange ? GetWidth() : GetHeight();
    return true;
}

void UIScrollFrame::RangeChanged(CXLinkedRange* /*member*/)
{
    Layout();
}

void UIScrollFrame::Layout()
{
    // Placing the parts changes their ranges, which calls RangeChanged and so Layout again; the
    // flag ends that recursion, and the loop below reads the new ranges itself.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    const int32_t s = m_barThickness;
    const int32_t gap = m_header && m_header->IsVisible() ? kHeaderGap : 0;
    const int32_t top = m_topBorder + gap;
    const int32_t bottomLimit = h - m_bottomBorder;
    const int32_t rightLimit = w - m_rightBorder;
    bool horizontalShown = false;
    bool verticalShown = false;
    int32_t u = rightLimit;
    int32_t b = bottomLimit;
    // One bar can make the other necessary: in a frame 300 wide with bars of 16, a vertical bar
    // leaves 284, which may be too narrow for the columns, and the horizontal bar then takes 16
    // off the height. The limit ends the loop even if the answers keep changing.
    for (int32_t pass = 0; pass < kLayoutPasses; ++pass) {
        u = rightLimit - (verticalShown ? s : 0);
        b = bottomLimit - (horizontalShown ? s : 0);
        // When the content is the view itself, it is placed by the sizing below instead.
        if (m_content && m_content != static_cast<UIElement*>(m_view)) {
            const CageRect frame = m_content->GetFrame();
            if (frame.left != m_leftBorder || frame.top != top || frame.right != u || frame.bottom != b) {
                // The header runs to the right limit, not to u, so it also covers the strip above
                // the vertical bar.
                if (m_header)
                    m_header->SetAnchors(m_leftBorder, m_topBorder, rightLimit, top, 0, 0);
                m_content->SetAnchors(m_leftBorder, top, u, b, 0, 0);
            }
        }
        if (m_content && m_view) {
            const int32_t viewWidth = std::max(m_header ? m_header->GetTotalWidth() : 0,
                                               (u - m_leftBorder) + ToPixels(horizontalRange.Value()));
            // Just the rows and footer here: a height stretched for a canvas of 200 would look
            // like something to scroll once a bar cuts the canvas to 184.
            const int32_t viewHeight = ToPixels(m_view->GetContentHeight(true));
            if (m_view->GetWidth() != viewWidth || m_view->GetHeight() != viewHeight)
                m_view->SetAnchors(0, 0, viewWidth, viewHeight, 0, 0);
        }
        const bool horizontal = m_horizontalBar && horizontalRange.Upper() > horizontalRange.Lower() && !m_hideBars;
        const bool vertical = m_verticalBar && verticalRange.Upper() > verticalRange.Lower() && !m_hideBars;
        if (m_horizontalBar)
            m_horizontalBar->GetElement()->SetVisible(horizontal);
        if (m_verticalBar)
            m_verticalBar->GetElement()->SetVisible(vertical);
        const bool changed = horizontal != horizontalShown || vertical != verticalShown;
        horizontalShown = horizontal;
        verticalShown = vertical;
        if (!changed)
            break;
    }
    // With the bars settled, the view may now fill the canvas below its last row.
    SizeView(u - m_leftBorder, b - top, true);
    // Each bar reaches one pixel past its limit, with a limit of 200 and thickness 16 from 184 to
    // 201. Ending at u and b keeps the two from overlapping in the corner.
    if (horizontalShown)
        m_horizontalBar->GetElement()->SetAnchors(m_leftBorder, bottomLimit - s, u, bottomLimit + 1, 0, 0);
    if (verticalShown)
        m_verticalBar->GetElement()->SetAnchors(rightLimit - s, top, rightLimit + 1, b, 0, 0);
    m_inLayout = false;
}

void UIScrollFrame::SizeView(int32_t width, int32_t height, bool withHeight)
{
    if (!m_content || !m_view)
        return;
    const int32_t viewWidth =
        std::max(m_header ? m_header->GetTotalWidth() : 0, width + ToPixels(horizontalRange.Value()));
    const int32_t contentHeight = ToPixels(m_view->GetContentHeight(true));
    // Rows 120 high in a canvas of 200 at value 0 give 200; rows 900 high give 900. Adding the
    // value keeps the canvas covered at the current position.
    const int32_t viewHeight =
        withHeight ? std::max(contentHeight, height + ToPixels(verticalRange.Value())) : contentHeight;
    if (m_view->GetWidth() != viewWidth || m_view->GetHeight() != viewHeight)
        m_view->SetAnchors(0, 0, viewWidth, viewHeight, 0, 0);
}
