/*
 * Drives the screenshot button's menu by posted pointer reports and reads the resulting windows
 * back, for tests of a running game world. Construction finds the button's centre once; PickRow
 * clicks there, settles the world, finds the dropped menu and clicks a row in it. Every look at an
 * element goes through OnWorld, so it happens in a job of the world. The menu and review lists are
 * snapshots of bare pointers owned by the window system.
 */
#pragma once

#include "GameInterfaceLayer.h"
#include "GameSessionWorld.h"
#include "GameWorldThread.h"
#include "clock/AppClock.h"
#include "element/UIWindowSystem.h"
#include "menu/ContextualMenu.h"
#include "menu/IMenuList.h"
#include "menubar/DlgMenuBar.h"
#include "screenshots/DlgScreenshotReviewWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gametest {

// A module's screenshot button on the game window's bar and its menu (rows:
// Capture, Review, Settings), and the review windows open in the game, as
// the user reaches them with the pointer.
struct ScreenshotMenu
{
    game::GameSessionWorld& world;
    float buttonX = 0.0f, buttonY = 0.0f;

    // If the button is not found, the assertion leaves only the lambda: the test is marked failed
    // and the centre stays at (0, 0).
    explicit ScreenshotMenu(game::GameSessionWorld& w) : world(w)
    {
        OnWorld(world, [&](game::GameSessionWorld& s) {
            IElement* button = s.GetInterfaceLayer()->GetMenuBar()->Find("CPSC");
            ASSERT_NE(button, nullptr);
            EXPECT_GE(button->left, 128.0f) << "right of the Menu button";
            buttonX = (button->left + button->right) * 0.5f;
            buttonY = (button->top + button->bottom) * 0.5f;
        });
    }
    // Lets the jobs that jobs posted run: each round runs after what the one before queued.
    void Settle()
    {
        for (int round = 0; round < 3; ++round)
            OnWorld(world, [](game::GameSessionWorld&) {});
    }
    // Read the returned menus only inside OnWorld, as PickRow does.
    std::vector<ContextualMenu*> OpenMenus()
    {
        std::vector<ContextualMenu*> menus;
        OnWorld(world, [&menus](game::GameSessionWorld& w) {
            UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
            for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
                if (auto* menu = dynamic_cast<ContextualMenu*>(child); menu && menu->IsVisible())
                    menus.push_back(menu);
        });
        return menus;
    }
    std::vector<IElement*> Reviews()
    {
        std::vector<IElement*> found;
        OnWorld(world, [&found](game::GameSessionWorld& w) {
            UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
            for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
                if (dynamic_cast<DlgScreenshotReviewWindow*>(child) && child->IsVisible())
                    found.push_back(child);
            // The layer's current review window must be the last visible one in child order; with
            // none open, nothing is checked.
            if (!found.empty()) {
                EXPECT_EQ(w.GetInterfaceLayer()->GetScreenshotReviewWindow(), found.back());
            }
        });
        return found;
    }
    void PickRow(int32_t row)
    {
        world.PostPointer(int32_t(buttonX), int32_t(buttonY), game::GameInterfaceLayer::kLeftButton);
        world.PostPointer(int32_t(buttonX), int32_t(buttonY), 0);
        Settle();
        const std::vector<ContextualMenu*> menus = OpenMenus();
        // Leaves PickRow unless exactly one menu is open, so menus[0] below exists.
        ASSERT_EQ(menus.size(), 1u) << "the button drops its menu";
        float left = 0.0f, top = 0.0f;
        OnWorld(world, [&](game::GameSessionWorld&) { left = menus[0]->left, top = menus[0]->top; });
        EXPECT_GE(top, 30.0f) << "below the button";
        AppClock::Advance(1.0);
        // With the menu's top at 30, row 0 is clicked at y = 30 + 4 + 5 = 39; each further row
        // adds kRowHeight.
        const int32_t y = int32_t(top) + 4 + row * int32_t(IMenuList::kRowHeight) + 5;
        world.PostPointer(int32_t(left) + 30, y, game::GameInterfaceLayer::kLeftButton);
        world.PostPointer(int32_t(left) + 30, y, 0);
        Settle();
        EXPECT_TRUE(OpenMenus().empty()) << "a pick closes the menu";
    }
};

} // namespace gametest
