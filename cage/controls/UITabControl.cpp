/*
 * Runs a native tab strip with one panorama for each tab added. A page's place in m_pages is its
 * tab's index, and both a user's click and SelectPage end in ShowOnly with that index. The pages
 * are children of the strip's parent, so the window and the parent should exist before AddPage is
 * called.
 */
#include "controls/UITabControl.h"

#include "Win32Controls.h"
#include "shell/CageText.h"
#include "views/UIPanorama.h"

void UITabControl::CreateControlWindow()
{
    static const bool initialised = [] {
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)initialised;
    // Its pages are siblings lying over it: a repaint of the tabs must not paint over them.
    CreateSystemWindow(WC_TABCONTROLW, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, u"");
}

LRESULT UITabControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && m_hwnd && header->hwndFrom == m_hwnd && header->code == TCN_SELCHANGE) {
            ShowOnly(static_cast<int32_t>(SendMessageW(m_hwnd, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
    }
    return UIControl::WndProc(msg, wParam, lParam);
}

void UITabControl::ApplyLayout()
{
    UIControl::ApplyLayout();
    const CageRect frame = GetFrame();
    RECT area{frame.left, frame.top, frame.right, frame.bottom};
    // TCM_ADJUSTRECT with FALSE shrinks the rectangle in place to the area below the tabs. Without
    // a window the pages get the whole frame.
    if (m_hwnd)
        SendMessageW(m_hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (UIElement* page : m_pages)
        page->SetAnchors(area.left, area.top, area.right, area.bottom, 0, 0);
}

UIElement* UITabControl::AddPage(const CXString& title)
{
    std::u16string text = CageWide(title);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    // The size is read before the push_back below, so the third page gets tab index 2 and the same
    // place in m_pages.
    if (m_hwnd)
        SendMessageW(m_hwnd, TCM_INSERTITEMW, m_pages.size(), reinterpret_cast<LPARAM>(&item));
    auto* page = new UIPanorama();
    page->Open();
    if (GetParent())
        GetParent()->AddChild(page);
    m_pages.push_back(page);
    // The first page stays visible because the native control selects the first tab inserted.
    if (m_pages.size() > 1)
        page->SetVisible(false);
    ApplyLayout();
    return page;
}

void UITabControl::SelectPage(int32_t index)
{
    if (!m_hwnd || SendMessageW(m_hwnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0) == -1)
        return;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages are switched here.
    ShowOnly(index);
}

int32_t UITabControl::GetSelectedPage() const
{
    return m_hwnd ? static_cast<int32_t>(SendMessageW(m_hwnd, TCM_GETCURSEL, 0, 0)) : -1;
}

UIElement* UITabControl::GetPage(int32_t index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void UITabControl::ShowOnly(int32_t index)
{
    // An index that matches no page, such as -1, hides them all.
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->SetVisible(static_cast<int32_t>(i) == index);
}
