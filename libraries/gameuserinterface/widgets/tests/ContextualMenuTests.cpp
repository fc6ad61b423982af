/*
 * Drives context menus built from tag containers on an 800 by 600 window system, using pointer
 * events, keys and direct messages. MenuFixture holds the system, the test fonts and a three-entry
 * soup, while Listener records what a menu sends down its pipe. Outcomes are read from those
 * messages, from the icons written back into the items and from IsClosed. Tests set AppClock by
 * hand, because a menu ignores clicks for half a second after it opens. A menu counts as closed at
 * once, but its close message and the open count are checked after the next Update.
 */
#include "menu/ContextualMenu.h"
#include "menu/IMenuList.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "tests/ElementTestSupport.h"

#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace contextualmenutest {

// A listener on a menu's pipe: the names it hears, with the item's name.
class Listener : public NuMessageRecipient
{
public:
    explicit Listener(ContextualMenu* menu)
    {
        pipe.localEnd = this;
        pipe.ConnectTo(menu);
    }
    int HandleMessage(NuMessageData& message) override
    {
        // A selection message also carries the chosen item, so its name is appended: choosing
        // "Copy" is stored as "menu-item-selected Copy". Other messages are stored by name alone.
        std::string heard = message.name.TextOrEmpty();
        if (auto* selection = dynamic_cast<MenuSelectMessageData*>(&message))
            heard += " " + std::string(selection->item.GetString(Zel::PString(".name")).TextOrEmpty());
        messages.push_back(heard);
        return 0;
    }
    NuMessagePipe pipe;
    std::vector<std::string> messages;
};

// Returns the container as stored under the parent, not the local one. Tests rely on that handle
// staying connected to the tree: they add sub-items through it and later read back the icon that
// the menu wrote. Without an icon argument the ".icon" tag stays unset.
TagContainer Item(TagContainer& parent, const char* key, const char* name, const char* icon = nullptr)
{
    TagContainer item = TagContainer::MakeNew();
    item.SetString(Zel::PString(".name"), Zel::PString(name));
    if (icon)
        item.SetString(Zel::PString(".icon"), Zel::PString(icon));
    parent.SetSoup(Zel::PString(key), item);
    return parent.GetSoup(Zel::PString(key));
}

// An element the opening press lands on.
class Opener : public IElement
{
public:
    // Returns true for button events, so the opener takes the press that falls on it.
    bool OnMouseButton(uint64_t, UIPoint, uint32_t) override { return true; }
};

class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        system.SetScreenSize(800, 600);
        AppClock::Set(100.0);
        soup = TagContainer::MakeNew();
        Item(soup, "0", "Cut");
        Item(soup, "1", "-");
        Item(soup, "2", "Copy");
    }
    void TearDown() override
    {
        // Lets menus closed by the test finish. The open count is static, so a menu left over
        // would still be counted in the next test.
        system.Update();
        FontManager::Get().ResetForTests();
    }
    // A press, then its release, at a screen point.
    void Click(UIPoint point)
    {
        system.SetPointerPosition(point);
        // The flags describe the button now and before: down alone is a fresh press, was-down
        // alone is a release.
        system.OnMouseButton(0, point, UIMouse::kLeftDown);
        system.OnMouseButton(0, point, UIMouse::kLeftWasDown);
    }

    // Declared before the system so that it is built first and destroyed last.
    uitest::FixedFaces faces;
    UIWindowSystem system;
    TagContainer soup;
};

// Follows one press from opening to choosing. The clock stands at 100.0 when the menu opens, so
// the release at that same time is ignored, and the click at 100.6 is past the half second and
// counts.
TEST_F(MenuFixture, AClickInsideTheGuardSelectsNothingAndALaterOneSelects)
{
    Opener opener;
    opener.left = 0;
    opener.top = 0;
    opener.right = 50;
    opener.bottom = 50;
    IElement::AttachChild(&system, &opener);
    // The press that opens the menu is still held when it opens.
    system.OnMouseButton(0, UIPoint{20, 20}, UIMouse::kLeftDown);
    // The only test here that passes true for the sixth argument, and the one that checks the
    // icons a selection leaves: "tick" on the chosen item and "none" on the other named one.
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, true, false);
    Listener listener(menu);
    EXPECT_EQ(menu->GetZLevel(), 2000);
    // Two named rows and one separator, plus 8 pixels that belong to no row.
    EXPECT_EQ(menu->Height(), 2 * IMenuList::kRowHeight + IMenuList::kSeparatorHeight + 8);
    // Released over "Copy" at once: straight to the list, inside the half second.
    const UIPoint copy{110, 100 + IMenuList::kRowHeight + IMenuList::kSeparatorHeight + 5};
    system.SetPointerPosition(copy);
    system.OnMouseButton(0, copy, UIMouse::kLeftWasDown);
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_FALSE(menu->IsClosed());
    // Once the half second is over a click chooses the item and closes the menu.
    AppClock::Set(100.6);
    // The guard drops early clicks without closing the menu, so the same menu can still be used
    // here.
    Click(copy);
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"menu-item-selected Copy"}));
    EXPECT_TRUE(menu->IsClosed());
    EXPECT_STREQ(soup.GetSoup(Zel::PString("2")).GetString(Zel::PString(".icon")).TextOrEmpty(), "tick");
    EXPECT_STREQ(soup.GetSoup(Zel::PString("0")).GetString(Zel::PString(".icon")).TextOrEmpty(), "none");
    // Update completes the closing. Before it the listener held just the selection; afterwards
    // "close" is the last message and no menu is open.
    system.Update();
    EXPECT_EQ(ContextualMenu::GetOpenCount(), 0);
    EXPECT_EQ(listener.messages.back(), "close");
    // The opener is a local while the system is a fixture member that outlives it, so it has to
    // leave the tree before the scope ends.
    opener.DetachFromParent();
}

TEST_F(MenuFixture, AButtonEventWithNothingDownEndsTheGuard)
{
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, false, false);
    Listener listener(menu);
    const UIPoint cut{110, 105};
    // Pointer moves reach the menu as button events with no button down.
    system.IElement::OnMouseButton(0, cut, 0);
    Click(cut);
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"menu-item-selected Cut"}));
    // A separator is never chosen.
    EXPECT_TRUE(menu->IsClosed());
}

TEST_F(MenuFixture, WidthAndPlacement)
{
    struct Case
    {
        const char* name;
        float x;
        bool rightAlign;
        float left, width;
    };
    const std::string wide(80, 'w'); // 80 characters of 5 pixels
    // Widths stay within 160 to 250, and menus keep 10 pixels from the screen edges. A
    // right-aligned menu ends at x: 300 - 160 = 140, while 50 - 160 is off screen and becomes 10.
    // At x 790 the left edge is pulled back to 800 - 10 - 160 = 630.
    const Case cases[] = {
        {"Cut", 100, false, 100, 160}, {wide.c_str(), 100, false, 100, 250}, {"Cut", 5, false, 10, 160},
        {"Cut", 50, true, 10, 160},    {"Cut", 300, true, 140, 160},         {"Cut", 790, false, 630, 160},
    };
    for (const Case& c : cases) {
        TagContainer items = TagContainer::MakeNew();
        Item(items, "0", c.name);
        // Opening at y 590 leaves no room below, so the menu's bottom must land on 590, 10 pixels
        // above the screen's lower edge.
        ContextualMenu* menu = ContextualMenu::Create(&system, c.x, 590, items, nullptr, false, c.rightAlign);
        EXPECT_EQ(menu->left, c.left) << c.name << " " << c.x;
        EXPECT_EQ(menu->Width(), c.width) << c.name << " " << c.x;
        EXPECT_EQ(menu->bottom, 590.0f) << "moved up onto the screen";
        menu->Close();
        EXPECT_TRUE(menu->IsClosed());
    }
}

// The large interface starts menus at 200 and lets them grow to 400.
TEST_F(MenuFixture, TheLargeInterfaceWidensMenus)
{
    const std::string wide(70, 'w'); // 350 pixels of name
    const std::string wider(120, 'w');
    struct Case
    {
        int32_t mode;
        const char* name;
        float width;
    };
    // A menu is as wide as its longest name plus 26, held within the limits of the mode. The
    // 70-character name needs 376: that fits under 400 in mode 2 but is cut to 250 in mode 0. The
    // 120-character name needs 626 and is cut to 400.
    const Case cases[] = {
        {2, "Cut", 200}, {2, wide.c_str(), 350 + 26}, {2, wider.c_str(), 400}, {0, wide.c_str(), 250}, {0, "Cut", 160},
    };
    for (const Case& c : cases) {
        UIScaleMode::Set(c.mode);
        TagContainer items = TagContainer::MakeNew();
        Item(items, "0", c.name);
        ContextualMenu* menu = ContextualMenu::Create(&system, 20, 20, items, nullptr, false, false);
        EXPECT_EQ(menu->Width(), c.width) << c.mode << " " << c.name;
        menu->Close();
    }
    // The scale mode is global, so it is put back for the tests that follow. The checks above are
    // EXPECTs, which do not leave the function, so a failed width still reaches this line.
    UIScaleMode::Set(0);
}

TEST_F(MenuFixture, ToggleAndThreeStateMarks)
{
    TagContainer items = TagContainer::MakeNew();
    TagContainer plain = Item(items, "0", "Plain", "none");
    TagContainer crossed = Item(items, "1", "Crossed", "cross");
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, items, nullptr, false, false);
    Listener listener(menu);
    menu->SetToggleMode(true);
    menu->GetList()->HighlightRow(0);
    NuMessageData clicked(NuMessageNames::Clicked(), menu->GetList());
    // The message is handed to the menu directly, with no pointer involved; the menu acts on the
    // row highlighted in its list. In toggle mode "none" becomes "tick".
    menu->HandleMessage(clicked);
    EXPECT_STREQ(plain.GetString(Zel::PString(".icon")).TextOrEmpty(), "tick");
    menu->SetToggleMode(false);
    menu->SetThreeStateMode(true);
    menu->GetList()->HighlightRow(1);
    // The same message now meets a different highlighted row and mode: in three-state mode "cross"
    // goes back to "none".
    menu->HandleMessage(clicked);
    EXPECT_STREQ(crossed.GetString(Zel::PString(".icon")).TextOrEmpty(), "none");
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"menu-item-toggled Plain", "menu-item-toggled Crossed"}));
    // Marks change without closing the menu; Esc closes it.
    EXPECT_FALSE(menu->IsClosed());
    UIKeyEvent esc;
    esc.keyCode = 27;
    EXPECT_TRUE(menu->OnKey(esc));
    EXPECT_TRUE(menu->IsClosed());
}

TEST_F(MenuFixture, ChoosingInASubMenuClosesTheChain)
{
    TagContainer items = TagContainer::MakeNew();
    TagContainer more = Item(items, "0", "More");
    Item(more, "0", "Deep");
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, items, nullptr, false, false);
    Listener listener(menu);
    // Highlighting a row whose item holds items opens its submenu at once, with no click needed.
    menu->GetList()->HighlightRow(0);
    ContextualMenu* sub = menu->GetList()->GetOpenSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParentMenu(), menu);
    EXPECT_EQ(sub->left, menu->right);
    // An item with items of its own is not chosen.
    AppClock::Set(101.0);
    // The clock is now a full second past the opening, so the silence checked below comes from the
    // item having children and not from the half-second guard.
    NuMessageData clicked(NuMessageNames::Clicked(), menu->GetList());
    menu->HandleMessage(clicked);
    EXPECT_TRUE(listener.messages.empty());
    sub->GetList()->HighlightRow(0);
    NuMessageData subClicked(NuMessageNames::Clicked(), sub->GetList());
    sub->HandleMessage(subClicked);
    // The listener is connected to the outer menu alone, so this shows that a choice in the
    // submenu is reported through its parent.
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"menu-item-selected Deep"}));
    EXPECT_TRUE(sub->IsClosed());
    EXPECT_TRUE(menu->IsClosed());
    system.Update();
    EXPECT_EQ(ContextualMenu::GetOpenCount(), 0);
}

TEST_F(MenuFixture, RowsDrawAndLetTheAtlasGo)
{
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, false, false);
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    system.IElement::Draw(display);
    display.End();
    // Two triangles make one rectangle, so a higher count shows that more than a bare background
    // was drawn.
    EXPECT_GT(target.TriangleCount(), 2u);
    EXPECT_FALSE(target.bound);
    menu->Close();
}

TEST_F(MenuFixture, AClickOutsideClosesTheFocusedMenu)
{
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, false, false);
    menu->TakeFocus();
    EXPECT_EQ(system.GetFocusChild(), menu);
    CloseOpenContextMenu(&system);
    EXPECT_TRUE(menu->IsClosed());
    // Focus is given up as part of closing, without waiting for an Update.
    EXPECT_EQ(system.GetFocusChild(), nullptr);
}

} // namespace contextualmenutest
