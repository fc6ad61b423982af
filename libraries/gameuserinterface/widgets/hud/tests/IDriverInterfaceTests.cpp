/*
 * Tests how the driver interface turns raw mouse states over the 3D view into clicks, context
 * menus, mouse look and hover. The module fake supplies the picked object, the mode flags and the
 * window size, and counts what the element asks for; the object fake counts clicks, hints and
 * menus. A right press stays undecided until time, movement or release settles it, so most tests
 * are a sequence of clock settings and mouse events whose order matters.
 */
#include "interface/IDriverInterface.h"

#include "clock/AppClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driverinterfacetest {

struct Object : DriverPickObject
{
    uint64_t GetFlags() const override { return flags; }
    void OnClick(UIPoint) override { ++clicks; }
    void ShowContextMenuHint(UIPoint) override { ++hints; }
    void BuildContextMenu(float, float) override
    {
        // Counts each menu and, when linked to the module's flag, makes the module report an open
        // menu from this moment on, within the same mouse event.
        ++menus;
        if (menuOpen)
            *menuOpen = true;
    }
    // Decides whether a right press over the object may wait to become a right click. With false
    // the press goes straight to mouse look.
    bool BuildDriverMenu() override { return wantsRightClick; }
    uint64_t flags = kClickable;
    bool wantsRightClick = true;
    int clicks = 0, hints = 0, menus = 0;
    // Set when its right click opens a menu.
    bool* menuOpen = nullptr;
};

struct Module : DriverInterfaceModule
{
    float GetWindowWidth() const override { return 800; }
    float GetWindowHeight() const override { return 600; }
    uint32_t GetMouseFlags() const override { return flags; }
    void SetMouseFlags(uint32_t f) override { flags = f; }
    // Answers only for this exact mask, so an element that picked with another one would find
    // nothing even with an object set.
    DriverPickObject* Pick(UIPoint, uint32_t mask) override { return mask == 0x800 ? object : nullptr; }
    bool IsTrainSelectionMode() const override { return selecting; }
    void SendTargetSelected(DriverPickObject& o) override { selected = &o; }
    // Really ends the mode instead of counting, so the next click in a test is handled as an
    // ordinary one.
    void LeaveTrainSelectionMode() override { selecting = false; }
    void SetCurrentTrain(DriverPickObject& o) override { train = &o; }
    void StartMouseLook(uint64_t) override { ++looks; }
    void EndMouseLook(uint64_t) override { ++lookEnds; }
    // Keeps each turn separately, so a test can check both how many there were and their size.
    void TurnCamera(float dx, float dy) override { turns.push_back({dx, dy}); }
    bool IsContextMenuOpen() const override { return menuOpen; }
    bool IsCabInteriorMode() const override { return cab; }
    void CabHover(UIPoint) override { ++cabHovers; }

    uint32_t flags = 0;
    bool menuOpen = false, cab = false;
    int cabHovers = 0;
    DriverPickObject* object = nullptr;
    bool selecting = false;
    DriverPickObject* selected = nullptr;
    DriverPickObject* train = nullptr;
    int looks = 0, lookEnds = 0;
    std::vector<UIPoint> turns;
};

// Button states come in pairs of now and before: down alone is a fresh press, down with was-down
// is a hold, was-down alone is the release, and 0 is plain hovering.
constexpr uint32_t kRightPress = UIMouse::kRightDown;
constexpr uint32_t kRightHeld = UIMouse::kRightDown | UIMouse::kRightWasDown;

class DriverInterfaceFixture : public ::testing::Test
{
protected:
    // The clock is global, so each test starts it again at 50 s and the times in the tests are
    // offsets from that.
    void SetUp() override { AppClock::Set(50.0); }
    Module module;
    Object object;
    // Built from module, which therefore has to be declared above it.
    IDriverInterface element{module};
};

TEST_F(DriverInterfaceFixture, ARightPressHeldStillOverAnArmedObjectRightClicksItOnce)
{
    module.object = &object;
    module.flags = DriverInterfaceModule::kArmed;
    element.OnMouseButton(0, UIPoint{400, 300}, kRightPress);
    EXPECT_TRUE(element.IsRightPressPending());
    EXPECT_EQ(module.looks, 0);
    AppClock::Set(50.5);
    // Half a second and one pixel in, neither the 0.75 s hold nor the movement limit is reached,
    // so the press stays undecided.
    element.OnMouseButton(0, UIPoint{401, 300}, kRightHeld);
    EXPECT_EQ(object.menus, 0);
    AppClock::Set(50.8);
    // At 0.8 s the hold counts as a right click while the button is still down. The drift of 1 and
    // 2 pixels does not spoil it.
    element.OnMouseButton(0, UIPoint{401, 302}, kRightHeld);
    EXPECT_EQ(object.menus, 1);
    EXPECT_FALSE(module.flags & DriverInterfaceModule::kArmed); // disarmed by the click
    AppClock::Set(51.5);
    element.OnMouseButton(0, UIPoint{401, 302}, kRightHeld);
    // The release after a click made by holding must not click a second time, nor may the longer
    // hold turn into mouse look.
    element.OnMouseButton(0, UIPoint{401, 302}, UIMouse::kRightWasDown);
    EXPECT_EQ(object.menus, 1);
    EXPECT_EQ(module.looks, 0);
}

TEST_F(DriverInterfaceFixture, AQuickReleaseRightClicksAndHoldingWithNoTakerStartsMouseLook)
{
    module.object = &object;
    module.flags = DriverInterfaceModule::kArmed;
    element.OnMouseButton(0, UIPoint{400, 300}, kRightPress);
    AppClock::Set(50.3);
    // Released after 0.3 s, before the hold time, so the release itself makes the click. That
    // click also uses up the armed flag, which is why the second press below is unarmed.
    element.OnMouseButton(0, UIPoint{400, 300}, UIMouse::kRightWasDown);
    EXPECT_EQ(object.menus, 1);

    // Not armed: the hold past 0.75 s finds no target and looks instead.
    element.OnMouseButton(0, UIPoint{400, 300}, kRightPress);
    AppClock::Set(51.2);
    // This press began at 50.3, so at 51.2 it has been held for 0.9 s.
    element.OnMouseButton(0, UIPoint{400, 300}, kRightHeld);
    EXPECT_EQ(object.menus, 1);
    EXPECT_EQ(module.looks, 1);
    EXPECT_TRUE(element.IsMouseLook());
    // While looking, drag deltas go to the camera; the pointer's position no longer matters.
    element.OnDrag(0, UIPoint{5, -2}, kRightHeld);
    ASSERT_EQ(module.turns.size(), 1u);
    EXPECT_FLOAT_EQ(module.turns[0].x, 5.0f);
    element.OnPointerUp(0);
    EXPECT_FALSE(element.IsMouseLook());
    EXPECT_EQ(module.lookEnds, 1);
}

TEST_F(DriverInterfaceFixture, AFourPixelMoveOrAnUnarmedHoldStartsMouseLook)
{
    module.object = &object;
    module.flags = DriverInterfaceModule::kArmed;
    element.OnMouseButton(0, UIPoint{400, 300}, kRightPress);
    // The straight-line distance is already about 4.24 here, so the limit is not on that: 3 along
    // each axis is still a click, and 4 along x is not.
    element.OnMouseButton(0, UIPoint{403, 303}, kRightHeld); // 3 px: still a click
    EXPECT_EQ(module.looks, 0);
    element.OnMouseButton(0, UIPoint{404, 303}, kRightHeld);
    EXPECT_EQ(module.looks, 1);
    EXPECT_FALSE(element.IsRightPressPending());
    element.OnPointerUp(0);

    // Over nothing that wants a right click, the press looks at once.
    object.wantsRightClick = false;
    element.OnMouseButton(0, UIPoint{400, 300}, kRightPress);
    EXPECT_EQ(module.looks, 2);
}

TEST_F(DriverInterfaceFixture, TrainSelectionTakesOnlyClickableObjectsAndLeftClicksPickTrains)
{
    module.selecting = true;
    // Nothing is picked, so the mode must survive the click and leave the player able to try
    // again.
    element.OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown); // empty ground
    EXPECT_TRUE(module.selecting);
    module.object = &object;
    element.OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown);
    EXPECT_FALSE(module.selecting);
    EXPECT_EQ(module.selected, &object);

    // Selection mode is over by now, so the same click on a vehicle makes it the current train
    // instead of a target.
    object.flags = DriverPickObject::kClickable | DriverPickObject::kTrainVehicle;
    element.OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown);
    EXPECT_EQ(module.train, &object);
    // With the right button held it is no left press.
    module.train = nullptr;
    // The left button is newly down, yet the held right button rules the click out. The train is
    // cleared first because the earlier click had already set it.
    element.OnMouseButton(0, UIPoint{10, 10}, UIMouse::kLeftDown | UIMouse::kRightWasDown | UIMouse::kRightDown);
    EXPECT_EQ(module.train, nullptr);
    // Hovering a clickable object hints it.
    element.OnMouseButton(0, UIPoint{10, 10}, 0);
    EXPECT_EQ(element.GetHoveredObject(), &object);
    // Exactly one hint for the whole test: the presses before this hover gave none.
    EXPECT_EQ(object.hints, 1);
}

TEST_F(DriverInterfaceFixture, NothingHoversOrHintsWhileAPopUpMenuIsOpen)
{
    module.object = &object;
    // Links the object's menu to the module's flag, so the release that opens the menu is followed
    // by a hover check that already sees it open.
    object.menuOpen = &module.menuOpen;
    module.flags = DriverInterfaceModule::kArmed;
    // The quick right click opens the object's menu; the release's hover after it hints nothing.
    element.OnMouseButton(0, UIPoint{400, 300}, kRightPress);
    element.OnMouseButton(0, UIPoint{400, 300}, UIMouse::kRightWasDown);
    ASSERT_EQ(object.menus, 1);
    EXPECT_EQ(object.hints, 0);
    EXPECT_EQ(element.GetHoveredObject(), nullptr);

    struct Case
    {
        const char* name;
        bool cab;
    };
    // The second case starts with the object still hovered from the first, so it also proves that
    // an open menu clears an existing hover.
    for (const Case& c : {Case{"over the world", false}, Case{"in the cab", true}}) {
        module.cab = c.cab;
        module.menuOpen = true;
        element.OnMouseButton(0, UIPoint{420, 310}, 0);
        EXPECT_EQ(object.hints, 0) << c.name;
        EXPECT_EQ(module.cabHovers, 0) << c.name;
        EXPECT_EQ(element.GetHoveredObject(), nullptr) << c.name;
        // The menu gone, the same hover is the object's (or the cab's) again.
        module.menuOpen = false;
        element.OnMouseButton(0, UIPoint{420, 310}, 0);
        EXPECT_EQ(object.hints, c.cab ? 0 : 1) << c.name;
        EXPECT_EQ(module.cabHovers, c.cab ? 1 : 0) << c.name;
        EXPECT_EQ(element.GetHoveredObject(), c.cab ? nullptr : &object) << c.name;
        // The counters are reset because each case compares them with absolute values.
        object.hints = 0;
        module.cabHovers = 0;
    }
}

} // namespace driverinterfacetest
