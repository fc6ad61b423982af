/*
 * Moves a fake clock and a fake pointer to check how a tab group, parked above the dialog's top
 * edge, slides in and goes away. Each step sets the pointer and the time first, then calls
 * UpdateDialog, which reads both. The clock outlives the test, so it is set back to 0 at the end.
 */
#include "clock/AppClock.h"
#include "dialog/IDialog.h"
#include "dialog/IGroup.h"
#include "element/UIWindowSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(IDialogGroups, TabGroupsRevealUnderThePointerAndSlide)
{
    UIWindowSystem system;
    system.SetScreenSize(1024, 768);
    auto* dialog = new IDialog();
    IElement::AttachChild(&system, dialog);
    dialog->left = 0;
    dialog->top = 0;
    dialog->right = 800;
    dialog->bottom = 600;
    auto* tab = new IGroup();
    tab->mode = IGroup::kTab;
    tab->left = 0;
    tab->right = 800;
    tab->top = -50;
    // The group is 40 high, so a pointer at y = 10 reveals it and one at 300 is well below it.
    tab->bottom = -10;
    IElement::AttachChild(dialog, tab);
    dialog->groups[0] = tab;

    AppClock::Set(100.0);
    system.SetPointerPosition(UIPoint{400, 500});
    dialog->UpdateDialog(nullptr); // the first update jumps: e = 1
    EXPECT_FALSE(tab->expanded);
    EXPECT_FALSE(tab->IsVisible());
    system.SetPointerPosition(UIPoint{400, 10}); // within the group's height from the top
    AppClock::Set(100.1);
    dialog->UpdateDialog(nullptr);
    EXPECT_TRUE(tab->expanded);
    EXPECT_TRUE(tab->IsVisible());
    // Half-way in 0.1 s: from -73 towards 0.
    EXPECT_NEAR(tab->slideOffset, -36.5f, 0.01f);
    // By now the slide has had more time than it needs: it must stop at 0 and not overshoot.
    AppClock::Set(100.5);
    dialog->UpdateDialog(nullptr);
    EXPECT_FLOAT_EQ(tab->slideOffset, 0.0f);
    EXPECT_FLOAT_EQ(tab->top, 0.0f);
    // The pointer leaves below the band: it collapses at once.
    system.SetPointerPosition(UIPoint{400, 300});
    AppClock::Set(100.6);
    dialog->UpdateDialog(nullptr);
    EXPECT_FALSE(tab->expanded);
    AppClock::Set(0.0);
    dialog->DetachFromParent();
    delete dialog;
}

} // namespace
