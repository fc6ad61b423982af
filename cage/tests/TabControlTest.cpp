/*
 * Checks on a native tab control that choosing a tab shows its page and hides the others, whether
 * code or the user makes the choice. The pages are siblings of the control laid over its display
 * area.
 */
#include <gtest/gtest.h>

#include "CageTestSupport.h"
#include "Win32Controls.h"
#include "controls/UITabControl.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

TEST_F(CageTest, ATabControlShowsOnlyTheChosenPageOverItsDisplayArea)
{
    auto* window = OpenWindow(100, 100, 400, 400);
    auto* tabs = new UITabControl();
    tabs->SetAnchors(0, 86, 400, 300, 0, 0);
    tabs->Open();
    window->AddChild(tabs);
    ASSERT_NE(tabs->GetHWND(), nullptr);
    UIElement* first = tabs->AddPage(CXString("General"));
    UIElement* second = tabs->AddPage(CXString("Installation"));
    UIElement* third = tabs->AddPage(CXString("Performance"));
    Pump();
    ASSERT_EQ(tabs->GetPageCount(), 3);
    EXPECT_EQ(SendMessageW(tabs->GetHWND(), TCM_GETITEMCOUNT, 0, 0), 3);
    // Pages are the parent's children, not the control's.
    EXPECT_EQ(first->GetParent(), window);
    EXPECT_EQ(third->GetParent(), window);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_FALSE(third->IsVisible());

    // The expected frame comes from the control itself: TCM_ADJUSTRECT with FALSE turns its window
    // rectangle into the area left for a page. The page compared is a hidden one, so pages must be
    // laid out even while they are not shown.
    RECT area{0, 86, 400, 300};
    SendMessageW(tabs->GetHWND(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const CageRect frame = second->GetFrame();
    EXPECT_EQ(frame.left, area.left);
    EXPECT_EQ(frame.top, area.top);
    EXPECT_EQ(frame.right, area.right);
    EXPECT_EQ(frame.bottom, area.bottom);
    EXPECT_GT(frame.top, 86);

    tabs->SelectPage(2);
    EXPECT_EQ(tabs->GetSelectedPage(), 2);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_TRUE(third->IsVisible());
    // Past the last tab: nothing changes.
    tabs->SelectPage(3);
    EXPECT_EQ(tabs->GetSelectedPage(), 2);
    EXPECT_TRUE(third->IsVisible());

    // The user's pick arrives as a selection change.
    SendMessageW(tabs->GetHWND(), TCM_SETCURSEL, 1, 0);
    NMHDR header{tabs->GetHWND(), 0, TCN_SELCHANGE};
    SendMessageW(window->GetHWND(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(third->IsVisible());
    EXPECT_FALSE(first->IsVisible());
}

} // namespace
