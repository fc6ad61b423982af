/*
 * Checks the order menu of a driver against fake worlds: which items it builds, what a chosen item
 * does, and how the menu ends. The fixture supplies three drivers and a recording HUD world. A
 * test creates a menu with Menu, shows it, and passes a built item to Choose, which sends the
 * selection message that the contextual menu would send. Results are then read from the HUD fake,
 * the driver's queue and the Listener. A menu that was only built is released by the test; one
 * that ends by a selection, by closing or inside Show is not touched again.
 */
#include "orders/IDriverOrderMenu.h"

#include "HUDFakes.h"

#include "bus/NuMessageData.h"
#include "clock/AppClock.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "menu/ContextualMenu.h"

#include <gtest/gtest.h>

namespace ordermenutest {

using namespace hudtest;

// Hears the menu's "pipe-closed".
class Listener : public NuMessageRecipient
{
public:
    // The edited flag is read while the message is being delivered, because the tests do not use
    // the menu pointer once the menu has ended. A source that is not an order menu leaves the flag
    // as it was.
    int HandleMessage(NuMessageData& message) override
    {
        heard.push_back(message.name.TextOrEmpty());
        if (auto* menu = dynamic_cast<IDriverOrderMenu*>(message.source))
            editedAtClose = menu->IsEdited();
        return 0;
    }
    std::vector<std::string> heard;
    bool editedAtClose = false;
};

class OrderMenuFixture : public ::testing::Test
{
protected:
    // Driver 0 gets the queue a, b, c and the other two stay empty, so a test picks its case by
    // the driver's index. The clock is set to a fixed value, which keeps time out of the results.
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        AppClock::Set(100.0);
        system.SetScreenSize(800, 600);
        for (int i = 0; i < 3; ++i) {
            drivers.push_back(std::make_unique<DriverScript>(driverWorld, kDriverAsset, "Driver " + std::to_string(i)));
            hud.drivers.push_back(drivers.back().get());
        }
        for (const char* name : {"a", "b", "c"})
            drivers[0]->GetCommands().AddCommand(Entry(name, 1));
    }
    // The update comes first so that contextual menus closed by the test are deleted before the
    // fonts are reset.
    void TearDown() override
    {
        system.Update();
        FontManager::Get().ResetForTests();
    }
    // The default insert position of -1 is for tests that do not care where an order lands; 2
    // means the gap before the third command.
    IDriverOrderMenu* Menu(DriverScript* driver, int32_t insertAt = -1)
    {
        std::shared_ptr<DriverCommands> q = driver->GetDriverCommandsRef();
        IDriverOrderMenu* menu = IDriverOrderMenu::Create(&system, hud, q, DriverCommandsPosition(*q, insertAt));
        menu->SetDriver(driver);
        return menu;
    }
    // Selects the first item of an id (looked for one level down too).
    void Choose(IDriverOrderMenu* menu, const TagContainer& items, const std::string& id, const char* name = nullptr)
    {
        // An item is tested before its sub-items and both loops stop at the first match. The
        // optional name is needed for player entries, which share one id and differ only by name.
        TagContainer found;
        for (int32_t i = 0; i < MenuSoup::CountItems(items) && !found.IsAssigned(); ++i) {
            const TagContainer item = MenuSoup::GetItemAt(items, i);
            if (MenuSoup::GetID(item) == id && (!name || MenuSoup::GetName(item) == name))
                found = item;
            for (int32_t j = 0; j < MenuSoup::CountItems(item) && !found.IsAssigned(); ++j) {
                const TagContainer sub = MenuSoup::GetItemAt(item, j);
                if (MenuSoup::GetID(sub) == id && (!name || MenuSoup::GetName(sub) == name))
                    found = sub;
            }
        }
        // A failed assertion returns from this helper only, not from the calling test, so the
        // test's own checks still run afterwards.
        ASSERT_TRUE(found.IsAssigned()) << id;
        MenuSelectMessageData message(NuMessageNames::MenuItemSelected(), menu->GetContextMenu(), found);
        menu->HandleMessage(message);
    }

    // Members are destroyed in reverse order: the drivers go before the worlds that refer to them
    // or that they were built with, and the window system goes last.
    UIWindowSystem system;
    FakeDriverWorld driverWorld;
    FakeHUDWorld hud;
    std::vector<std::unique_ptr<DriverScript>> drivers;
};

// Each row sets the world's answers and lists the exact top-level ids expected, order and
// separator included. Comparing rows shows the rules: running inside a schedule hides "drive",
// while running a command outside one keeps "drive" and adds "reverse" and "stop".
TEST_F(OrderMenuFixture, TheMenuItemsFollowTheDriversState)
{
    struct Row
    {
        const char* what;
        bool driving, owned, drivesOwn, running, executing;
        int driver; // driver 0 has three orders, driver 1 none
        std::vector<std::string> players;
        std::vector<std::string> ids;
    };
    const std::vector<Row> rows = {
        {"idle with orders",
         true,
         true,
         true,
         false,
         false,
         0,
         {},
         {"drive", "stop-schedule", "toggle-repeat", "move-to-train", "-", "native-command"}},
        {"idle without orders",
         true,
         true,
         true,
         false,
         false,
         1,
         {},
         {"drive", "move-to-train", "-", "native-command"}},
        {"running its schedule",
         true,
         true,
         true,
         true,
         true,
         0,
         {},
         {"reverse", "stop", "stop-schedule", "toggle-repeat", "move-to-train", "-", "native-command"}},
        {"running a command outside a schedule",
         true,
         true,
         true,
         true,
         false,
         0,
         {},
         {"drive", "reverse", "stop", "stop-schedule", "toggle-repeat", "move-to-train", "-", "native-command"}},
        {"no train of its own, no orders, no players",
         true,
         true,
         false,
         false,
         false,
         1,
         {},
         {"move-to-train", "-", "native-command"}},
        {"another player's driver", true, false, true, false, false, 0, {}, {}},
        {"with players",
         true,
         true,
         false,
         false,
         false,
         1,
         {"zed", "amy"},
         {"move-to-train", "$drvr_vehicle_menu_assign_to_player", "-", "native-command"}},
        {"not driving", false, false, false, false, false, 0, {}, {"toggle-repeat", "-", "native-command"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DriverScript* d = drivers[size_t(row.driver)].get();
        hud.driving = row.driving;
        // The fake world is shared by all rows, so its sets are emptied first; otherwise a driver
        // marked in one row would still be marked in the next.
        hud.notOwned.clear();
        hud.drivesOwn.clear();
        hud.running.clear();
        if (!row.owned)
            hud.notOwned.insert(d);
        if (row.drivesOwn)
            hud.drivesOwn.insert(d);
        if (row.running)
            hud.running.insert(d);
        d->SetExecuting(row.executing);
        hud.players = row.players;
        IDriverOrderMenu* menu = Menu(d);
        EXPECT_EQ(Ids(menu->BuildItems()), row.ids);
        // The menu was never shown, so nothing else ends it.
        menu->Release();
    }
}

// Items the world does not offer are left out, whatever the driver's state;
// the rest stay in their order.
TEST_F(OrderMenuFixture, ItemsTheWorldDoesNotOfferAreLeftOut)
{
    hud.driving = true;
    hud.drivesOwn.insert(drivers[0].get());
    hud.running.insert(drivers[0].get());
    drivers[0]->SetExecuting(true);
    // The same state without refusals gives reverse, stop, stop-schedule, toggle-repeat,
    // move-to-train, separator, native-command. Taking out these three ids leaves the four entries
    // expected below.
    hud.refusedItems = {"reverse", "toggle-repeat", "move-to-train"};
    IDriverOrderMenu* menu = Menu(drivers[0].get());
    EXPECT_EQ(Ids(menu->BuildItems()), (std::vector<std::string>{"stop", "stop-schedule", "-", "native-command"}));
    menu->Release();
}

// The players are given as zed, amy to prove the sorting: amy comes first with a cross, and the
// owner zed second with a tick. The entry for nobody follows them, which makes three sub-items.
TEST_F(OrderMenuFixture, PlayersAreSortedAndMarkedAndNobodyHasItsOwnId)
{
    hud.players = {"zed", "amy"};
    hud.owners[drivers[1].get()] = "zed";
    IDriverOrderMenu* menu = Menu(drivers[1].get());
    const TagContainer items = menu->BuildItems();
    // Driver 1 has no orders and does not drive its own train, so "move-to-train" is item 0 and
    // the player submenu is item 1.
    const TagContainer assign = MenuSoup::GetItemAt(items, 1);
    ASSERT_EQ(MenuSoup::CountItems(assign), 3);
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(assign, 0)), "amy");
    EXPECT_EQ(MenuSoup::GetIcon(MenuSoup::GetItemAt(assign, 0)), "cross");
    EXPECT_EQ(MenuSoup::GetIcon(MenuSoup::GetItemAt(assign, 1)), "tick");
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(assign, 2)), "assign-driver-to-nobody");
    menu->Release();
}

// The two entries can read the same on screen, so only their ids tell them apart.
TEST_F(OrderMenuFixture, AssigningNobodyIsNotConfusedWithAPlayerOfThatName)
{
    // A player named as the "none" item reads is still a player.
    hud.players = {"$drvr_vehicle_menu_none"};
    DriverScript* d = drivers[1].get();
    IDriverOrderMenu* menu = Menu(d);
    menu->Show(UIPoint{100, 100}, nullptr);
    Choose(menu, menu->BuildItems(), "assign-driver-to-player", "$drvr_vehicle_menu_none");
    EXPECT_EQ(hud.owners[d], "$drvr_vehicle_menu_none");

    // A selection ends the menu, so the second choice needs a new one.
    menu = Menu(d);
    menu->Show(UIPoint{100, 100}, nullptr);
    Choose(menu, menu->BuildItems(), "assign-driver-to-nobody");
    // The owner was set to a name above, so an empty string here proves that the choice cleared it
    // and not merely that no owner was ever stored.
    EXPECT_EQ(hud.owners[d], "");
}

// The menu is opened on gap 2 of a, b, c, between b and c. Choosing the command posts a script
// message but adds no order itself; the test plays the script's part by queueing one afterwards.
TEST_F(OrderMenuFixture, ANativeCommandGoesBeforeTheGapItWasOpenedOn)
{
    DriverScript* d = drivers[0].get();
    Listener listener;
    IDriverOrderMenu* menu = Menu(d, 2);
    menu->Show(UIPoint{100, 100}, &listener);
    ASSERT_TRUE(menu->IsShown());
    Choose(menu, menu->BuildItems(), "native-command");
    ASSERT_EQ(hud.messages.size(), 1u);
    EXPECT_EQ(hud.messages[0].from, d);
    EXPECT_EQ(hud.messages[0].target, 77u);
    EXPECT_EQ(hud.messages[0].major, "DriverCommand");
    EXPECT_EQ(hud.messages[0].minor, "DriveTo");
    // The queue's insert point is set before the message goes, so the script's order lands before command 2.
    d->GetCommands().QueueNew(std::make_shared<Order>("new"));
    EXPECT_EQ(Names(d->GetCommands()), (std::vector<std::string>{"a", "b", "new", "c"}));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"pipe-closed"});
    // The menu already counts as edited when it closes, although the script's order had not been
    // queued at that moment.
    EXPECT_TRUE(listener.editedAtClose);
}

// Runs four selections on one driver, each through a menu of its own. Repeat starts off, so the
// first toggle turns it on and the second turns it off again.
TEST_F(OrderMenuFixture, TwoRepeatTogglesRestoreTheFlagAndAbandonClearsTheQueue)
{
    DriverScript* d = drivers[0].get();
    hud.drivesOwn.insert(d);
    for (int i = 0; i < 2; ++i) {
        IDriverOrderMenu* menu = Menu(d);
        menu->Show(UIPoint{10, 10}, nullptr);
        Choose(menu, menu->BuildItems(), "toggle-repeat");
        EXPECT_EQ(d->GetCommands().GetRepeat(), i == 0);
    }
    IDriverOrderMenu* menu = Menu(d);
    menu->Show(UIPoint{10, 10}, nullptr);
    Choose(menu, menu->BuildItems(), "stop-schedule");
    EXPECT_TRUE(d->GetCommands().IsEmpty());
    menu = Menu(d);
    menu->Show(UIPoint{10, 10}, nullptr);
    // The queue is empty by now, and "move-to-train" is still offered because it does not depend
    // on orders.
    Choose(menu, menu->BuildItems(), "move-to-train");
    EXPECT_EQ(hud.selectingFor, d);
}

// For another player's driver the item list is empty, so Show has nothing to open. The pointer
// must not be used after Show returns, which is why the test neither asks IsShown nor calls
// Release.
TEST_F(OrderMenuFixture, AMenuWithNothingToOfferEndsAtOnceAndTheListenerHearsIt)
{
    hud.driving = true;
    hud.notOwned.insert(drivers[0].get());
    Listener listener;
    IDriverOrderMenu* menu = Menu(drivers[0].get());
    menu->Show(UIPoint{10, 10}, &listener); // ends inside Show
    EXPECT_EQ(listener.heard, std::vector<std::string>{"pipe-closed"});
    EXPECT_FALSE(listener.editedAtClose);
    EXPECT_EQ(ContextualMenu::GetOpenCount(), 0);
}

// The local pointer is the queue's only owner here, and resetting it must really destroy the
// queue. This relies on the menu not keeping the queue alive.
TEST_F(OrderMenuFixture, ASelectionAfterTheQueueIsGoneIsNotCarriedOut)
{
    auto queue = std::make_shared<DriverCommands>();
    queue->AddCommand(Entry("a", 1));
    hud.driving = false;
    IDriverOrderMenu* menu = IDriverOrderMenu::Create(&system, hud, queue, DriverCommandsPosition());
    Listener listener;
    menu->Show(UIPoint{10, 10}, &listener);
    // The items are built while the queue still exists. With the world not driving and one order
    // queued, item 0 is "toggle-repeat".
    const TagContainer items = menu->BuildItems();
    queue.reset();
    const TagContainer toggle = MenuSoup::GetItemAt(items, 0);
    MenuSelectMessageData message(NuMessageNames::MenuItemSelected(), menu->GetContextMenu(), toggle);
    EXPECT_EQ(menu->HandleMessage(message), 1); // forwarded: nobody takes it
    // The refused selection does not end the menu, so the listener hears the closing only after
    // the explicit Release.
    EXPECT_TRUE(listener.heard.empty());
    menu->Release();
    EXPECT_EQ(listener.heard, std::vector<std::string>{"pipe-closed"});
}

// Close alone does not end the order menu; the next Update does, when the contextual menu is
// deleted. The order menu then ends by itself, so no Release follows.
TEST_F(OrderMenuFixture, ClosingTheContextMenuEndsTheOrderMenu)
{
    Listener listener;
    IDriverOrderMenu* menu = Menu(drivers[0].get());
    menu->Show(UIPoint{10, 10}, &listener);
    ASSERT_TRUE(menu->IsShown());
    menu->GetContextMenu()->Close();
    system.Update(); // deletes the contextual menu, which says "close"
    EXPECT_EQ(listener.heard, std::vector<std::string>{"pipe-closed"});
}

} // namespace ordermenutest
