/*
 * Tests the driver bar's column layout, scrolling, selection and mouse handling on an 800 by 600
 * screen. Each test adds drivers to the fake world, sends presses straight to the bar and draws
 * frames, because the column and the list move a step per draw. Results are read from the bar
 * itself, from the scroll buttons and order bar that FakeHUD hands it, and from the order menus
 * that MenuDriverWorld records.
 */
#include "driverbar/IDriverBar.h"
#include "orders/IDriverOrderBar.h"

#include "HUDFakes.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

namespace driverbartest {

using namespace hudtest;

// Owns real widgets instead of fakes, so a test can see the bar move or hide the scroll buttons
// and bind the order bar.
struct FakeHUD : DriverBarHUD
{
    explicit FakeHUD(DriverHUDWorld& world) : orderBar(world) {}
    IDriverOrderBar* GetOrderBar() override { return &orderBar; }
    IElement* GetScrollUpButton() override { return &up; }
    IElement* GetScrollDownButton() override { return &down; }
    bool IsShown() const override { return shown; }
    IDriverOrderBar orderBar;
    IElement up, down;
    bool shown = true;
};

// Records the order menus drivers open.
struct MenuDriverWorld : FakeDriverWorld
{
    const void* OpenOrderMenu(DriverScript& d, TrainVehicle*, int32_t x, int32_t y) override
    {
        // Returning null means no menu object exists afterwards; the recorded driver and point are
        // the whole result.
        opened.push_back({&d, x, y});
        return nullptr;
    }
    struct Open
    {
        DriverScript* driver;
        int32_t x, y;
    };
    std::vector<Open> opened;
};

class DriverBarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppClock::Set(100.0);
        system.SetScreenSize(800, 600);
        bar = new IDriverBar(hudElements, hud);
        IElement::AttachChild(&system, bar);
    }
    void TearDown() override
    {
        // The bar is detached before it is deleted so that the window system is not left holding a
        // dead child.
        bar->DetachFromParent();
        delete bar;
        system.Update();
    }
    void AddDrivers(int n)
    {
        // Drivers are named D0, D1 and so on by position within this call, so a second call in the
        // same test would repeat the names. The fixture owns them, and the fake world gets raw
        // pointers in the same order, which is the order the bar indexes.
        for (int i = 0; i < n; ++i) {
            drivers.push_back(std::make_unique<DriverScript>(driverWorld, kDriverAsset, "D" + std::to_string(i)));
            hud.drivers.push_back(drivers.back().get());
        }
    }
    // Frames of 1/60 s, drawn.
    void Frames(int n)
    {
        uitest::RecordingDrawTarget target;
        auto display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
        // The number of draws matters as well as the time: 600 frames advance hud.now by 10 s and
        // also give the bar 600 animation steps.
        for (int i = 0; i < n; ++i) {
            hud.now += 1.0 / 60.0;
            bar->Draw(*display);
        }
        display->End();
    }

    UIWindowSystem system;
    MenuDriverWorld driverWorld;
    // Declared before hudElements, whose order bar is constructed with a reference to it.
    FakeHUDWorld hud;
    FakeHUD hudElements{hud};
    IDriverBar* bar = nullptr;
    std::vector<std::unique_ptr<DriverScript>> drivers;
};

TEST_F(DriverBarFixture, TenDriversOnA600HighScreenSettleAt52AndScroll)
{
    AddDrivers(10);
    bar->SetExpanded(true);
    // Ten rows would put the top at 600 - 10 * 64 - 100 = -140, so the column stops at 52 and the
    // rest is reached by scrolling.
    EXPECT_FLOAT_EQ(bar->GetTarget(), 52.0f);
    Frames(600);
    EXPECT_FLOAT_EQ(bar->GetColumnTop(), 52.0f);
    EXPECT_TRUE(hudElements.up.IsVisible());
    EXPECT_TRUE(hudElements.down.IsVisible());
    EXPECT_FLOAT_EQ(hudElements.down.top, 52.0f + 24.0f);
    bar->ScrollBy(10);
    Frames(200);
    EXPECT_FLOAT_EQ(bar->GetListIndex(), 4.0f); // 10 - (7 - 1)
    bar->ScrollBy(-1);
    // Three draws move the index from 4 towards 3 by 3 * 0.15 = 0.45, which catches it halfway at
    // 3.55.
    Frames(3);
    EXPECT_NEAR(bar->GetListIndex(), 3.55f, 1e-4); // 0.15 a draw
}

TEST_F(DriverBarFixture, ACollapsedBarSettlesShowingNoEntryAndHidesTheButtons)
{
    AddDrivers(3);
    Frames(600);
    EXPECT_FLOAT_EQ(bar->GetColumnTop(), 600.0f - 104.0f);
    EXPECT_FALSE(hudElements.up.IsVisible());
    // Nothing at all while the HUD is hidden or the module is in its state 1.
    hud.moduleState = 1;
    // Forced visible by hand so that the next draw has something to hide; otherwise the check
    // would pass on the earlier state.
    hudElements.up.SetVisible(true);
    Frames(1);
    EXPECT_FALSE(hudElements.up.IsVisible());
    hudElements.shown = false;
    EXPECT_FALSE(bar->OnMouseButton(0, UIPoint{10, 590}, UIMouse::kLeftDown));
}

TEST_F(DriverBarFixture, TheTabTogglesAndAPortraitSelectsAndBindsTheOrderBar)
{
    AddDrivers(3);
    EXPECT_TRUE(bar->OnMouseButton(0, UIPoint{10, 450}, UIMouse::kLeftDown)); // collapsed: y > 600 - 192
    EXPECT_TRUE(bar->IsExpanded());
    Frames(600);
    const float top = bar->GetColumnTop(); // 600 - 3 * 64 - 100 = 308; three rows at the top
    EXPECT_FLOAT_EQ(top, 308.0f);
    // Entry 1's portrait: rows start 60 apart.
    bar->OnMouseButton(0, UIPoint{20, top + 60 + 20}, UIMouse::kLeftDown);
    EXPECT_EQ(bar->GetSelectedDriver(), drivers[1].get());
    EXPECT_EQ(hudElements.orderBar.GetDriver(), drivers[1].get());
    EXPECT_EQ(hudElements.orderBar.GetCommands().get(), &drivers[1]->GetCommands());
    EXPECT_STREQ(system.GetShownToolTip().TextOrEmpty(), "D1");
    // A right press on a portrait opens that driver's order menu at the point.
    bar->OnMouseButton(0, UIPoint{20, top + 20}, UIMouse::kRightDown);
    ASSERT_EQ(driverWorld.opened.size(), 1u);
    // A right press leaves the selection alone: driver 1 is still selected, as the tab's menu
    // shows below.
    EXPECT_EQ(driverWorld.opened[0].driver, drivers[0].get());
    // The tab's right press opens the selected driver's.
    bar->OnMouseButton(0, UIPoint{20, 560}, UIMouse::kRightDown);
    ASSERT_EQ(driverWorld.opened.size(), 2u);
    EXPECT_EQ(driverWorld.opened[1].driver, drivers[1].get());

    // The driver object is still alive here; the call alone must make the bar and its order bar
    // let go of it.
    bar->OnDriverRemoved(drivers[1].get());
    EXPECT_EQ(bar->GetSelectedDriver(), nullptr);
    EXPECT_EQ(hudElements.orderBar.GetCommands(), nullptr);
}

TEST_F(DriverBarFixture, ARightClickOnTheTabWithoutASelectionIsTakenAndDoesNothing)
{
    AddDrivers(2);
    EXPECT_TRUE(bar->OnMouseButton(0, UIPoint{20, 560}, UIMouse::kRightDown));
    EXPECT_TRUE(driverWorld.opened.empty());
    bar->SelectDriverByIndex(1);
    EXPECT_EQ(bar->GetSelectedDriver(), drivers[1].get());
    // An index past the two drivers is ignored and does not clear the selection.
    bar->SelectDriverByIndex(5);
    EXPECT_EQ(bar->GetSelectedDriver(), drivers[1].get());
}

} // namespace driverbartest
