/*
 * Checks the menus that scripts build, from the stored items up to a message arriving at a game
 * object. Items go in through GSOMenu, directly or through its registered natives, and are read
 * back from the menu's soup with MenuSoup. Outline flattens a soup into one line of text, so that
 * order and nesting can be compared at once. The last test follows a whole pick: the browser opens
 * a popup from the soup, the popup handles a selection message, and the router delivers the item's
 * message at its next update.
 */
#include "browser/GameBrowser.h"
#include "bus/NuMessageData.h"
#include "context/GSContext.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "library/GSMachine.h"
#include "menu/ContextualMenu.h"
#include "menu/GSOMenu.h"
#include "menu/MenuSoup.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "window/HTMLWindow.h"

#include "ScriptNativeCall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The labels of one level, submenus as "label[children]".
std::string Outline(const TagContainer& menu)
{
    // Calls itself for submenus, so nesting of any depth shows as nested brackets. The comma is
    // added only once there is text before it, which gives "Orders[Go,Stop,-]" for one submenu of
    // three entries.
    std::string out;
    for (int32_t i = 0; i < MenuSoup::CountItems(menu); ++i) {
        const TagContainer item = MenuSoup::GetItemAt(menu, i);
        if (!out.empty())
            out += ",";
        out += MenuSoup::GetName(item);
        if (MenuSoup::IsDir(item))
            out += "[" + Outline(item) + "]";
    }
    return out;
}

// Runs a native as a script would, found by its exact signature text. Arguments are raw 64-bit
// slots, so a string must be passed as a stack slot and a bool as 0 or 1. The lookup uses EXPECT
// because gtest's ASSERT macros need a function that returns void.
vosktest::NativeCallOutcome CallMenu(GSOMenu* menu, const char* signature, const std::vector<uint64_t>& args = {})
{
    GSOMenu::RegisterNatives();
    GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Menu", signature);
    EXPECT_NE(native, nullptr) << signature;
    return vosktest::RunNative(native, menu, args);
}

TEST(ScriptMenuTest, ItemsNameTheirMessageAndReceiverAndSubmenusAreCopies)
{
    GSOMenu::RegisterNatives();
    EXPECT_EQ(GSOMenu::CountRegistered(), GSOMenu::kNativeCount);
    auto* menu = new GSOMenu();
    EXPECT_FALSE(menu->GetSoup().IsAssigned()) << "an empty menu has no soup";
    const KUID icon(77, 3, 0);
    menu->AddItem("Go", 42, "Order", "", nullptr);
    menu->AddItem("Stop", 43, "Order", "stop", &icon);
    // The separator counts as an item of its own, so the count becomes 3 and its index is 2.
    CallMenu(menu, "$void@Menu::AddSeperator()");
    EXPECT_EQ(CallMenu(menu, "$int@Menu::CountItems()").value, 3u);
    // A label is needed: nothing is added.
    GSRuntime::GSStack strings(8);
    strings.PushString(nullptr, "");
    // The first slot holds the empty label pushed above; the zeros are the object, major and minor
    // arguments.
    CallMenu(menu, "$void@Menu::AddItem(string,GameObject,string,string)", {*strings.top, 0, 0, 0});
    EXPECT_EQ(menu->CountItems(), 3);

    const TagContainer go = MenuSoup::GetItemAt(menu->GetSoup(), 0), stop = MenuSoup::GetItemAt(menu->GetSoup(), 1);
    EXPECT_EQ(MenuSoup::GetID(go), "native-command");
    EXPECT_STREQ(go.GetString(Zel::PString("major")).TextOrEmpty(), "Order");
    EXPECT_STREQ(go.GetString(Zel::PString("minor")).TextOrEmpty(), "");
    EXPECT_EQ(go.GetInt(Zel::PString("game-object"), 0), 42);
    EXPECT_EQ(MenuSoup::GetIcon(go), "");
    EXPECT_EQ(MenuSoup::GetIcon(stop), KUID(77, 3, 0).ToString().TextOrEmpty());
    // The separator has an empty id. The popup test below relies on this: a picked entry without
    // an id posts no message.
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(menu->GetSoup(), 2)), "");

    auto* outer = new GSOMenu();
    outer->AddSubmenu("Orders", menu->GetSoup());
    // Added after the submenu was made from the soup. "Later" must not show up in outer, which
    // proves that the submenu holds its own copy.
    menu->AddItem("Later", 44, "Order", "later", nullptr);
    EXPECT_EQ(Outline(outer->GetSoup()), "Orders[Go,Stop,-]");
    delete outer;
    delete menu;
}

TEST(ScriptMenuTest, SubdividingSortsAndGroupsLongMenusByFirstLetter)
{
    auto* menu = new GSOMenu();
    for (const char* label : {"pear", "Apple", "fig"})
        menu->AddItem(label, 1, "m", "", nullptr);
    menu->SubdivideItems(false); // short and unsorted: unchanged
    EXPECT_EQ(Outline(menu->GetSoup()), "pear,Apple,fig");
    // The slot value 1 is the bool true and asks for sorting. Three entries are too few to be
    // grouped, so the outline stays flat and only the order changes.
    CallMenu(menu, "$void@Menu::SubdivideItems(bool)", {1});
    EXPECT_EQ(Outline(menu->GetSoup()), "Apple,fig,pear");
    delete menu;

    // 30 plain entries: two groups of 15, the cut moved back to a change of letter.
    menu = new GSOMenu();
    // Ten letters with three entries each, a0 to j2. The first 15 entries are 5 letters times 3,
    // so the first group ends at e2 and the second starts at f0.
    for (char c = 'a'; c < 'a' + 10; ++c)
        for (int i = 0; i < 3; ++i)
            menu->AddItem((std::string(1, c) + std::to_string(i)).c_str(), 1, "m", "", nullptr);
    menu->SubdivideItems(false);
    const TagContainer& soup = menu->GetSoup();
    ASSERT_EQ(MenuSoup::CountItems(soup), 2) << Outline(soup);
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(soup, 0)), "a - e >");
    EXPECT_EQ(MenuSoup::CountItems(MenuSoup::GetItemAt(soup, 0)), 15);
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(soup, 1)), "f - j >");
    EXPECT_EQ(MenuSoup::CountItems(MenuSoup::GetItemAt(soup, 1)), 15);
    delete menu;

    // A submenu stays on top; runs of one letter keep together in a group of their own.
    menu = new GSOMenu();
    auto* sub = new GSOMenu();
    sub->AddItem("x", 1, "m", "", nullptr);
    menu->AddSubmenu("Zoo", sub->GetSoup());
    // The labels run from "ba" to "bz", so all 26 share a first letter and no change of letter
    // offers a cut. They are split 14 and 12, which with "Zoo" makes three entries at the top
    // level.
    for (int i = 0; i < 26; ++i)
        menu->AddItem((std::string("b") + char('a' + i)).c_str(), 1, "m", "", nullptr);
    menu->SubdivideItems(false);
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(menu->GetSoup(), 0)), "Zoo");
    ASSERT_EQ(MenuSoup::CountItems(menu->GetSoup()), 3) << Outline(menu->GetSoup());
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(menu->GetSoup(), 1)), "b >");
    EXPECT_EQ(MenuSoup::CountItems(MenuSoup::GetItemAt(menu->GetSoup(), 1)), 14);
    EXPECT_EQ(MenuSoup::CountItems(MenuSoup::GetItemAt(menu->GetSoup(), 2)), 12);
    delete sub;
    delete menu;
}

class Receiver : public GSRuntime::GSNode
{
public:
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        // The message carries numeric ids; the router turns them back into names, so the test can
        // compare plain text.
        seen.emplace_back(router->GetMessageName(message->major).Text(), router->GetMessageName(message->minor).Text());
        return GSNode::HandleMessage(message);
    }
    std::vector<std::pair<std::string, std::string>> seen;
};

// Supplies a fixed popup position for as long as the object lives. The destructor installs null,
// so no pointer to a dead object is left behind.
struct FixedPosition : ScriptMenuPosition
{
    FixedPosition() { Install(this); }
    ~FixedPosition() override { Install(nullptr); }
    bool GetStoredPosition(float& x, float& y) override
    {
        x = 100.0f;
        y = 90.0f;
        return true;
    }
};

TEST(ScriptMenuTest, APickedItemOfABrowsersPopupMenuReachesItsGameObject)
{
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    UIWindowSystem system;
    system.SetScreenSize(1280, 800);
    GSRuntime::GSContext context;
    Receiver receiver;
    ASSERT_TRUE(context.router->AddNode(&receiver));
    receiver.SubscribeByName("Greeting");
    {
        // The inner scope ends the lives of the browser, the menu and the stored position before
        // the open menus are counted below.
        GameBrowser browser;
        ASSERT_TRUE(context.router->AddNode(&browser));
        GSOMenu menu;
        menu.AddItem("Hello", receiver.nodeId, "Greeting", "hello", nullptr);
        menu.AddSeparator();
        browser.PopupMenu(menu.GetSoup());
        EXPECT_EQ(browser.GetPopupMenu(), nullptr) << "no window, no menu";

        auto* window = new HTMLWindow(&system);
        IElement::AttachChild(&system, window);
        browser.AttachWindow(window);
        browser.PopupMenu(menu.GetSoup());
        auto* popup = dynamic_cast<ContextualMenu*>(browser.GetPopupMenu());
        ASSERT_NE(popup, nullptr);
        // Half of the 1280 wide screen is 640, so the popup's left edge must lie between 320 and
        // 960.
        EXPECT_LT(std::abs(popup->left - 640.0f), 320.0f) << "near the screen centre without a stored position";

        // A picked separator (no id) sends nothing; the command item posts its message.
        MenuSelectMessageData separator(NuMessageNames::MenuItemSelected(), popup,
                                        MenuSoup::GetItemAt(menu.GetSoup(), 1));
        popup->HandleMessage(separator);
        MenuSelectMessageData hello(NuMessageNames::MenuItemSelected(), popup, MenuSoup::GetItemAt(menu.GetSoup(), 0));
        popup->HandleMessage(hello);
        EXPECT_TRUE(receiver.seen.empty()) << "posted, not sent";
        // Posted messages wait in the router until its update; a step of zero seconds is enough to
        // deliver them.
        context.router->Update(0.0f);
        // Exactly one message also shows that the separator handled before it posted nothing.
        ASSERT_EQ(receiver.seen.size(), 1u);
        EXPECT_EQ(receiver.seen[0], std::make_pair(std::string("Greeting"), std::string("hello")));

        FixedPosition stored;
        // A second popup replaces the first. The old pointer is compared by value afterwards and
        // not followed.
        browser.PopupMenu(menu.GetSoup());
        auto* second = dynamic_cast<ContextualMenu*>(browser.GetPopupMenu());
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, popup);
        EXPECT_FLOAT_EQ(second->left, 100.0f);

        // The menu goes with the browser.
        browser.CloseWindow();
        // The browser leaves the router before the end of the scope destroys it, so the router
        // keeps no pointer to it.
        context.router->RemoveNode(&browser);
    }
    system.Update();
    EXPECT_EQ(ContextualMenu::GetOpenCount(), 0);
    context.router->RemoveNode(&receiver);
    AssetIndex::Global().Reset();
}

} // namespace
