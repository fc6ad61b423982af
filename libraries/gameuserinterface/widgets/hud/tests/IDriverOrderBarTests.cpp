/*
 * Tests the order bar: hit testing, dragging orders to move or delete them, edit rights, the order
 * menu, scrolling and drawing. The fixture binds a bar to one driver's queue of a, b and c, and
 * the tests send it mouse events at fixed points, then read the queue, the bar's state and the
 * messages its parent heard. The bar spans x 100 to 500 with its centre line at y 532. Its cells
 * are 64 wide and start at 140, and the expected zones and positions follow from that.
 */
#include "orders/IDriverOrderBar.h"
#include "orders/IDriverOrderMenu.h"

#include "HUDFakes.h"

#include "bus/NuMessageData.h"
#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "menu/ContextualMenu.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace orderbartest {

using namespace hudtest;

// What the bar sends up to its parent.
class Parent : public NuMessageRecipient
{
public:
    int HandleMessage(NuMessageData& message) override
    {
        // Messages are kept by name in arrival order, so a test can compare the whole conversation
        // and not just the last message.
        heard.push_back(message.name.TextOrEmpty());
        return 0;
    }
    std::vector<std::string> heard;
};

constexpr uint32_t kPress = UIMouse::kLeftDown;
constexpr uint32_t kHeld = UIMouse::kLeftDown | UIMouse::kLeftWasDown;

class OrderBarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        AppClock::Set(100.0);
        system.SetScreenSize(800, 600);
        driver = std::make_unique<DriverScript>(driverWorld, kDriverAsset, "Driver");
        // Lets the fake world trace the queue back to its driver, which edit rights depend on when
        // the bar has no driver of its own.
        hud.drivers.push_back(driver.get());
        for (const char* name : {"a", "b", "c"})
            driver->GetCommands().AddCommand(Entry(name, 1));
        bar = new IDriverOrderBar(hud);
        bar->left = 100;
        bar->top = 500;
        bar->right = 500;
        bar->bottom = 564; // mid 532
        IElement::AttachChild(&system, bar);
        bar->SetParentRecipient(&parent);
        bar->SetDriver(driver.get());
        bar->SetCommands(driver->GetDriverCommandsRef());
    }
    void TearDown() override
    {
        // The bar goes first, while the system, the world and the parent it points to are all
        // still alive.
        bar->DetachFromParent();
        delete bar;
        system.Update();
        FontManager::Get().ResetForTests();
    }
    int32_t Zone(float x, float y)
    {
        // Starts at -1 so that a hit test which sets nothing cannot pass for a real zone.
        int32_t zone = -1;
        DriverCommandsPosition hover;
        bar->HitZone(UIPoint{x, y}, zone, hover);
        // The command index is a side result: read hoverIndex after the call. It is -1 both when
        // no command is involved and for the gap after the last one.
        hoverIndex = hover.IsValid() ? hover.GetIndex() : -1;
        return zone;
    }
    // A press on an icon, a move to a point, the release.
    void Drag(UIPoint from, UIPoint to)
    {
        bar->OnMouseButton(0, from, kPress);
        // The release carries no position, so this move is what tells the bar where the drop
        // happens.
        bar->OnMouseButton(0, to, kHeld);
        bar->OnPointerUp(0);
    }

    UIWindowSystem system;
    FakeDriverWorld driverWorld;
    FakeHUDWorld hud;
    std::unique_ptr<DriverScript> driver;
    IDriverOrderBar* bar = nullptr;
    Parent parent;
    int32_t hoverIndex = -1;
};

TEST_F(OrderBarFixture, TheHitTestFindsArrowsIconsGapsAndTheStrip)
{
    struct Row
    {
        float x, y;
        int32_t zone, hover;
    };
    // Offsets are taken from 140 and split into cell and remainder: 130 = 2 * 64 + 2 and 100 = 64
    // + 36. A gap lies on both sides of a cell edge, so remainder 60 already belongs to the next
    // gap; likewise 190 = 2 * 64 + 62 is the gap before 3, where no command stands. Icons reach 24
    // from their centre at remainder 32, so 36 is a hit.
    const Row rows[] = {
        {101, 532, IDriverOrderBar::kLeftArrow, -1},     {499, 532, IDriverOrderBar::kRightArrow, -1},
        {140 + 130, 532, IDriverOrderBar::kGap, 2},      // cell 2, remainder 2: the gap before 2
        {140 + 130, 552, IDriverOrderBar::kNothing, -1}, // off the line
        {140 + 100, 510, IDriverOrderBar::kCommand, 1},  // cell 1, remainder 36, anywhere within 24
        {140 + 100, 560, IDriverOrderBar::kThumb, -1},   // the strip (thumb over the whole track)
        {140 + 60, 532, IDriverOrderBar::kGap, 1},       // remainder 60 of cell 0: before 1
        {140 + 190, 532, IDriverOrderBar::kGap, -1},     // cell 3 = n: the gap after the last
        {140 + 260, 532, IDriverOrderBar::kNothing, -1}, // beyond it
        {600, 532, IDriverOrderBar::kNothing, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(Zone(row.x, row.y), row.zone);
        EXPECT_EQ(hoverIndex, row.hover);
    }
}

TEST_F(OrderBarFixture, DraggingCommandZeroToTheEndGapMovesIt)
{
    // Icon 0 is centred at 100 + 32 + 8 + 32 = 172; the gap after the last at 140 + 192 + 4.
    Drag(UIPoint{172, 532}, UIPoint{336, 532});
    EXPECT_EQ(Names(driver->GetCommands()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(bar->GetDrag(), nullptr);
    EXPECT_EQ(system.GetCurrentDrag(), nullptr);
    // The comparison is with the complete list, so a single message is expected and no separate
    // edit notice.
    EXPECT_EQ(parent.heard, std::vector<std::string>{"drag-accepted"});
}

TEST_F(OrderBarFixture, DroppingACommandOnItselfKeepsTheOrderAndOffTheBarDeletesIt)
{
    // Only 3 pixels from the start, still on icon 0, so the drop is accepted and changes nothing.
    Drag(UIPoint{172, 532}, UIPoint{175, 530});
    EXPECT_EQ(Names(driver->GetCommands()), (std::vector<std::string>{"a", "b", "c"}));
    // Well above the bar. The parent hears a rejection, yet the drop has an effect: it takes the
    // order out of the queue.
    Drag(UIPoint{172, 532}, UIPoint{300, 300});
    EXPECT_EQ(Names(driver->GetCommands()), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(parent.heard, (std::vector<std::string>{"drag-accepted", "drag-rejected"}));
}

TEST_F(OrderBarFixture, AQueueChangeDuringADragCancelsItWithoutADrop)
{
    bar->OnMouseButton(0, UIPoint{172, 532}, kPress);
    ASSERT_NE(bar->GetDrag(), nullptr);
    EXPECT_EQ(system.GetCurrentDrag(), bar->GetDrag());
    // The bar hears of the change during this call: the drag is gone from both the bar and the
    // window system before any further mouse event. The position it carried belonged to the old
    // queue.
    driver->GetCommands().AddCommand(Entry("d", 2));
    EXPECT_EQ(bar->GetDrag(), nullptr);
    EXPECT_EQ(system.GetCurrentDrag(), nullptr);
    // The late release finds no drag, so nothing is moved or deleted and d stays at the end.
    bar->OnPointerUp(0);
    EXPECT_EQ(Names(driver->GetCommands()), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(OrderBarFixture, InMultiplayerOnlyTheQueuesOwnerMayEditIt)
{
    hud.connected = true;
    EXPECT_TRUE(bar->MayEdit());
    hud.notOwned.insert(driver.get());
    EXPECT_FALSE(bar->MayEdit());
    // Neither way of editing may begin: a press on an icon starts no drag, and a press on the gap
    // opens no menu.
    bar->OnMouseButton(0, UIPoint{172, 532}, kPress);
    EXPECT_EQ(bar->GetDrag(), nullptr);
    bar->OnMouseButton(0, UIPoint{336, 532}, kPress);
    EXPECT_EQ(bar->GetOrderMenu(), nullptr);

    // Bound by script to another player's queue with no driver of its own: the queue's driver decides.
    bar->SetDriver(nullptr);
    EXPECT_FALSE(bar->MayEdit());
    // A queue of nobody is not editable in a multiplayer game.
    auto loose = std::make_shared<DriverCommands>();
    bar->SetCommands(loose);
    EXPECT_FALSE(bar->MayEdit());

    // An owned driver on a machine without authority: the edit goes to the server.
    hud.notOwned.clear();
    hud.noAuthority.insert(driver.get());
    bar->SetCommands(driver->GetDriverCommandsRef());
    // The bar still has no driver of its own, so the right to edit comes from the queue's driver.
    // Dropping off the bar deletes a, and that one edit is reported once to the world.
    Drag(UIPoint{172, 532}, UIPoint{300, 300});
    ASSERT_EQ(hud.edited.size(), 1u);
    EXPECT_EQ(hud.edited[0], &driver->GetCommands());
}

TEST_F(OrderBarFixture, AMenuWithNothingToOfferEndsAtOnceAndTheBarMayOpenAnother)
{
    hud.driving = true;
    bar->SetDriver(nullptr);
    hud.connected = false;
    // Driving, no driver: only the repeat item and the driver commands, which the fake always adds.
    bar->OnMouseButton(0, UIPoint{336, 532}, kPress);
    ASSERT_NE(bar->GetOrderMenu(), nullptr);
    bar->SetCommands(nullptr); // releases (closes) it
    EXPECT_EQ(bar->GetOrderMenu(), nullptr);

    // A world offering nothing: no menu is left behind, and the next press may open one.
    struct Empty : FakeHUDWorld
    {
        void AddDriverCommandItems(DriverScript*, TagContainer&) override {}
    } empty;
    // Declared before the bar that uses it, so it is destroyed after it.
    empty.driving = true;
    IDriverOrderBar other(empty);
    other.left = 100;
    other.top = 500;
    other.right = 500;
    other.bottom = 564;
    auto q = std::make_shared<DriverCommands>();
    other.SetCommands(q);
    other.OnMouseButton(0, UIPoint{150, 532}, kPress);
    EXPECT_EQ(other.GetOrderMenu(), nullptr);
    q->AddCommand(Entry("a", 1));
    // 136 is 4 left of the first cell, which is still the gap before command 0. With an order in
    // the queue the repeat item alone is enough to keep a menu open, while the empty queue above
    // left none.
    other.OnMouseButton(0, UIPoint{136, 532}, kPress); // the gap before command 0
    EXPECT_NE(other.GetOrderMenu(), nullptr);          // the repeat item
    // Unbinds the bar, which closes the menu before the local queue and world go away.
    other.SetCommands(nullptr);
}

TEST_F(OrderBarFixture, AnEditingMenuSendsCommandEditWhenItEnds)
{
    hud.drivesOwn.insert(driver.get());
    bar->OnMouseButton(0, UIPoint{336, 532}, UIMouse::kRightDown);
    IDriverOrderMenu* menu = bar->GetOrderMenu();
    ASSERT_NE(menu, nullptr);
    const TagContainer items = menu->BuildItems();
    TagContainer toggle;
    // The item is looked up by id, so the test does not depend on its place in the menu.
    for (int32_t i = 0; i < MenuSoup::CountItems(items); ++i)
        if (MenuSoup::GetID(MenuSoup::GetItemAt(items, i)) == "toggle-repeat")
            toggle = MenuSoup::GetItemAt(items, i);
    ASSERT_TRUE(toggle.IsAssigned());
    MenuSelectMessageData chosen(NuMessageNames::MenuItemSelected(), menu->GetContextMenu(), toggle);
    // Plays the part of the context menu reporting a choice. The order menu ends during this call
    // and the bar lets go of it, so the menu pointer must not be used afterwards.
    menu->HandleMessage(chosen);
    EXPECT_EQ(bar->GetOrderMenu(), nullptr);
    EXPECT_EQ(parent.heard, std::vector<std::string>{"CommandEdit"});
    EXPECT_TRUE(driver->GetCommands().GetRepeat());
}

TEST_F(OrderBarFixture, ArrowsStepOncePerFrameAndTheScrollClamps)
{
    // The bar is now 160 wide, and 64 of that lies outside the track, which leaves 96. The largest
    // offset is 264 - 96 = 168.
    bar->right = 260; // track 96, content 264: max offset 168
    bar->OnMouseButton(0, UIPoint{258, 532}, kPress);
    // If it were accepted, 128 would be pending; the check for 64 shows that repeated presses do
    // not pile up.
    bar->OnMouseButton(0, UIPoint{258, 532}, kPress); // refused: more than 16 still pending
    EXPECT_FLOAT_EQ(bar->GetPending(), 64.0f);
    bar->AnimateScroll();
    EXPECT_FLOAT_EQ(bar->GetOffset(), 2.5f);
    for (int i = 0; i < 400; ++i)
        bar->AnimateScroll();
    EXPECT_FLOAT_EQ(bar->GetOffset(), 64.0f);
    // A page is one track width, so the offset goes from 64 to 64 + 96 = 160.
    bar->OnMouseButton(0, UIPoint{200, 560}, kPress); // right of the thumb: a page
    for (int i = 0; i < 400; ++i)
        bar->AnimateScroll();
    EXPECT_FLOAT_EQ(bar->GetOffset(), 160.0f);
    // Another page would reach 256, beyond the end, so the scroll stops at 168.
    bar->OnMouseButton(0, UIPoint{227, 560}, kPress);
    for (int i = 0; i < 400; ++i)
        bar->AnimateScroll();
    EXPECT_FLOAT_EQ(bar->GetOffset(), 168.0f); // clamped
}

TEST_F(OrderBarFixture, AThumbDragOnABarWithoutATrackStaysFinite)
{
    bar->right = 160; // 60 wide: the track is -4
    // Left unset on purpose of the call below, which must fill both even when there is no room for
    // a thumb.
    float from, to;
    bar->ThumbSpan(from, to);
    EXPECT_TRUE(std::isfinite(from) && std::isfinite(to));
    bar->right = 500;
    bar->OnMouseButton(0, UIPoint{140, 560}, kPress); // the thumb, over the whole track
    // The bar shrinks in the middle of the drag, so the next move is worked out against a track of
    // -4 although the thumb was grabbed on a normal one.
    bar->right = 160;
    bar->OnMouseButton(0, UIPoint{150, 560}, kHeld);
    EXPECT_TRUE(std::isfinite(bar->GetOffset()));
    bar->OnPointerUp(0);
}

TEST_F(OrderBarFixture, FlashesFadeAndDrawingShowsTheIconsAndTheStrip)
{
    bar->OnMouseButton(0, UIPoint{140 + 130, 532}, 0); // hover over the gap before 2
    EXPECT_FLOAT_EQ(bar->FlashOpacity(2), 1.0f);
    // Flashes run on the world's time, not on AppClock, so this line alone ages the flash.
    hud.now += 0.4;
    EXPECT_NEAR(bar->FlashOpacity(2), 0.5f, 1e-5);
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    bar->Draw(*display);
    ASSERT_EQ(hud.icons.size(), 3u);
    // Icon 1 starts one cell after 140 and 8 further in, which centres a 48 wide icon in its 64
    // wide cell. Its top is 532 - 24 = 508.
    EXPECT_FLOAT_EQ(hud.icons[1].rect.left, 140.0f + 64.0f + 8.0f);
    EXPECT_FLOAT_EQ(hud.icons[1].rect.top, 508.0f);
    EXPECT_EQ(bar->FlashCount(), 1u);
    // That makes 0.7 s in all. An expired flash stays in the count until a draw removes it, hence
    // the draw before the check.
    hud.now += 0.3; // past 0.65 s: the flash goes when drawn
    bar->Draw(*display);
    display->End();
    EXPECT_EQ(bar->FlashCount(), 0u);
    EXPECT_GE(target.TriangleCount(), 4u); // the strip and the thumb, each frame

    // The queue as containers.
    const TagContainer soup = bar->GetCommandsSoup();
    ASSERT_TRUE(soup.IsAssigned());
    // Orders are keyed by their position written as text, so "1" is the second one, b.
    const TagContainer second = soup.GetSoup(Zel::PString("1"));
    EXPECT_EQ(second.GetAsKUID(Zel::PString("kuid"), KUID::Null()), kOrderAsset);
    EXPECT_EQ(std::string(second.GetSoup(Zel::PString("properties")).GetString(Zel::PString("name")).TextOrEmpty()),
              "b");
    bar->SetCommands(std::make_shared<DriverCommands>());
    // An empty queue gives an unassigned container, not an assigned one without entries.
    EXPECT_FALSE(bar->GetCommandsSoup().IsAssigned());
}

TEST_F(OrderBarFixture, ADestroyedQueueLeavesTheBarUnbound)
{
    auto q = std::make_shared<DriverCommands>();
    q->AddCommand(Entry("x", 1));
    bar->SetCommands(q);
    // Drops the last owner held by the test. Being bound to the bar does not keep a queue alive,
    // so the bar has to notice the loss and refuse the press.
    q.reset();
    EXPECT_FALSE(bar->OnMouseButton(0, UIPoint{172, 532}, kPress));
    bar->SetCommands(driver->GetDriverCommandsRef());
    EXPECT_TRUE(bar->OnMouseButton(0, UIPoint{172, 532}, 0));
}

TEST_F(OrderBarFixture, TheDraggedIconFollowsThePointerAtHalfOpacityInTheBarsSpace)
{
    bar->OnMouseButton(0, UIPoint{180, 530}, kPress); // icon 0, grabbed 8 right and 2 above its centre
    DragData_IDriverOrderBar* drag = bar->GetDrag();
    ASSERT_NE(drag, nullptr);
    // The grab offset is pointer minus icon centre: 180 - 172 = 8 and 530 - 532 = -2. Keeping it
    // stops the icon from jumping to centre itself under the pointer.
    EXPECT_FLOAT_EQ(drag->grab.x, 8.0f);
    EXPECT_FLOAT_EQ(drag->grab.y, -2.0f);
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    drag->Draw(*display); // before the bar drew: nothing
    EXPECT_TRUE(hud.icons.empty());
    bar->Draw(*display);
    // Removes the three icons from the bar's own draw, so the one recorded next can only be the
    // dragged one.
    hud.icons.clear();
    bar->OnMouseButton(0, UIPoint{300, 400}, kHeld);
    drag->Draw(*display);
    display->End();
    ASSERT_EQ(hud.icons.size(), 1u);
    EXPECT_EQ(hud.icons[0].name, "a");
    EXPECT_FLOAT_EQ(hud.icons[0].alpha, 0.5f);
    // Pointer minus grab offset gives the centre, and another 24 gives the corner: 268 across and
    // 378 down.
    EXPECT_FLOAT_EQ(hud.icons[0].rect.left, 300.0f - 8.0f - 24.0f);
    EXPECT_FLOAT_EQ(hud.icons[0].rect.top, 400.0f + 2.0f - 24.0f);
    // Ends the drag; the drag pointer is not used after this.
    bar->OnPointerUp(0);
}

} // namespace orderbartest
