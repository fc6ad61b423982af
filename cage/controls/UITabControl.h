#pragma once

#include <cstdint>
#include <vector>

#include "native/UIControl.h"

// "SysTabControl32": a row of tabs over pages of its own. Each page is a
// panorama that lives beside the control, as a child of the control's parent
// (so the parent closes it), laid over the control's display area; the
// control only lists them and shows the one whose tab is selected. Add the
// control to its parent before adding pages.
class UITabControl : public UIControl
{
public:
    void CreateControlWindow() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void ApplyLayout() override;

    // A new page with a tab of that title, shown only while it is the first.
    UIElement* AddPage(const CXString& title);
    // Selects the tab and shows only its page; an index the control has no
    // tab for changes nothing.
    void SelectPage(int32_t index);
    // The selected tab, -1 without a window.
    int32_t GetSelectedPage() const;
    int32_t GetPageCount() const { return static_cast<int32_t>(m_pages.size()); }
    UIElement* GetPage(int32_t index) const;

private:
    void ShowOnly(int32_t index);
    std::vector<UIElement*> m_pages;
};
