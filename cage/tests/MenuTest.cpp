// The one menu type: its items and states, the labels it shows, the
// accelerator search over the menu-bar menus, and the native menus and bars
// built from it, chosen from with the mouse and the keyboard.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CageTestSupport.h"
#include "shell/CXMenu.h"
#include "shell/CageText.h"

namespace {

// What an Owner keeps of one message. A message without a menu record gets index -100 and a null
// menu; -100 cannot be mixed up with -1, which a real menu message carries when position 0 is
// selected.
struct Sent
{
    std::string message;
    int32_t index;
    const CXMenu* menu;
};

class Owner final : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        const CXMenuMessage* record = CXMenuMessage::From(message);
        sent.push_back({std::string(message.Name().View()), record ? record->index : -100,
                        record ? record->menu : nullptr});
        result = handled ? CXResultOK : CXResultNotHandled;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const Sent& s : sent)
            out.push_back(s.message);
        return out;
    }
    // When false, the owner still records the message but answers that it did not handle it, which
    // the sender sees as a failed selection.
    bool handled = true;
    std::vector<Sent> sent;
};

std::string Text(const CXString& s)
{
    return std::string(s.View());
}

// Reads a label by position. The buffer starts zeroed, so a failed call gives an empty string, and
// labels longer than 127 characters would come back cut.
std::u16string NativeText(HMENU menu, int position)
{
    char16_t text[128] = {};
    GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
    return text;
}

TEST(Menu, LabelsShowAmpersandsLiterallyAndTheAccelerator)
{
    // text, accelerator, shown, handed to the window layer ("&" marks a mnemonic there)
    const std::vector<std::tuple<std::string, uint32_t, std::string, std::string>> cases = {
        {"Save & Close", 0, "Save & Close", "Save && Close"},
        {"A && B", 0, "A && B", "A &&&& B"},
        {"&", 0, "&", "&&"},
        {"tab\there\nline", 0, "tab here line", "tab here line"},
        {"New", 78, "New\tCtrl+N", "New\tCtrl+N"},
        {"New content", 0x1004E, "New content\tCtrl+Shift+N", "New content\tCtrl+Shift+N"},
        {"Both", kCXMenuAccelShift | kCXMenuAccelAlt | 'X', "Both\tCtrl+Shift+Alt+X", "Both\tCtrl+Shift+Alt+X"},
        {"Hidden", kCXMenuAccelHidden | 'N', "Hidden", "Hidden"},
        {"Caf\xC3\xA9", 0, "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"-", 0, "-", "-"},
    };
    // In the native label every ampersand is doubled so that it shows as a character: "A && B"
    // goes in with two and comes out with four. Tabs and line breaks in the text turn into spaces,
    // because a tab in a native label starts the accelerator column. The low part of an
    // accelerator is the key, so 0x1004E is 0x4E, or 'N', with a Shift bit, and Ctrl is implied.
    for (const auto& [text, accelerator, shown, native] : cases) {
        EXPECT_EQ(Text(CXMenuItemLabel(CXString(text.c_str()), accelerator)), shown) << text;
        EXPECT_EQ(Text(CXMenuNativeLabel(CXString(text.c_str()), accelerator)), native) << text;
    }
    // A dash is a separator only while no accelerator would show beside it, so a hidden
    // accelerator does not stop it from being one.
    EXPECT_TRUE(CXMenuIsSeparatorLabel(CXString("-"), 0));
    EXPECT_FALSE(CXMenuIsSeparatorLabel(CXString("-"), 'N'));
    EXPECT_TRUE(CXMenuIsSeparatorLabel(CXString("-"), kCXMenuAccelHidden | 'N'));
}

TEST(Menu, ItemsAnswerTheirStateAndIgnoreIndicesOutOfRange)
{
    Owner owner;
    CXMenu menu(&owner);
    EXPECT_EQ(menu.GetRole(), CXMenu::kRolePlain);
    EXPECT_EQ(menu.AddItem(CXString("Open"), CXString("open"), 'O'), 0);
    EXPECT_EQ(menu.AddItem(CXString("-"), CXString()), 1);
    // Shares its message with item 0, so that lookups and checks by message have a duplicate to
    // choose from.
    EXPECT_EQ(menu.AddItem(CXString("Twice"), CXString("open")), 2);
    EXPECT_EQ(menu.AddSubmenu(CXString("More"), std::make_unique<CXMenu>(&owner), CXString("more")), 3);
    EXPECT_EQ(menu.GetItemCount(), 4);
    EXPECT_TRUE(menu.IsItemEnabled(0));
    EXPECT_FALSE(menu.IsItemChecked(0));
    EXPECT_EQ(menu.GetItemAccelerator(0), uint32_t('O'));
    EXPECT_NE(menu.GetSubmenu(3), nullptr);
    EXPECT_EQ(menu.FindItemByMessage(CXString("open")), 0);
    // The separator was added with an empty message, so it is the first match for an empty name.
    EXPECT_EQ(menu.FindItemByMessage(CXString()), 1);
    EXPECT_EQ(menu.FindItemByMessage(CXString("Open")), -1);
    EXPECT_EQ(menu.FindItemByText(CXString("Twice")), 2);
    EXPECT_EQ(menu.FindItemByText(CXString("twice")), -1);
    // The first item sending the message is checked, and only it.
    menu.SetItemChecked(CXString("open"), true);
    EXPECT_TRUE(menu.IsItemChecked(0));
    EXPECT_FALSE(menu.IsItemChecked(2));
    menu.SetItemChecked(CXString("nothing"), true);
    // With four items, 4 is the first index past the end. -1 is also what the Find methods return
    // for no match, so their result can be passed on unchecked: getters then answer with an empty
    // text, false, 0 or null.
    for (const int32_t bad : {-1, 4, 1000}) {
        menu.SetItemEnabled(bad, false);
        menu.SetItemText(bad, CXString("x"));
        menu.SetItemCheckedAt(bad, true);
        EXPECT_EQ(Text(menu.GetItemText(bad)), "") << bad;
        EXPECT_EQ(Text(menu.GetItemMessageName(bad)), "") << bad;
        EXPECT_FALSE(menu.IsItemEnabled(bad)) << bad;
        EXPECT_EQ(menu.GetItemAccelerator(bad), 0u) << bad;
        EXPECT_EQ(menu.GetSubmenu(bad), nullptr) << bad;
    }
    menu.SetItemText(2, CXString("Again"));
    EXPECT_EQ(Text(menu.GetItemText(2)), "Again");
    menu.RemoveAllItems();
    EXPECT_EQ(menu.GetItemCount(), 0);
}

TEST(Menu, SelectingSendsTheItemsMessageOrMenuSelectAndNothingWhenDisabled)
{
    Owner owner;
    CXMenu menu(&owner);
    menu.SetTitle(CXString("Tools"));
    menu.AddItem(CXString("Open"), CXString("open"));
    menu.AddItem(CXString("Plain"), CXString());
    menu.AddItem(CXString("Off"), CXString("off"));
    menu.SetItemEnabled(2, false);
    struct Case
    {
        uint32_t position;
        bool answer;
        const char* message; // null: nothing is sent
        int32_t index;
    };
    // Positions count from 1 while the reported index counts from 0, so position 1 reports 0 and
    // position 0 reports -1. An item with an empty message sends "menu-select" instead, and so
    // does a position outside the three items, such as 9 with index 8. Only the disabled item
    // sends nothing.
    const Case cases[] = {
        {1, true, "open", 0},
        {2, true, "menu-select", 1},
        {3, false, nullptr, 0},
        {9, true, "menu-select", 8},
        {0, true, "menu-select", -1},
    };
    for (const Case& c : cases) {
        owner.sent.clear();
        EXPECT_EQ(menu.SelectItem(c.position), c.answer) << c.position;
        if (!c.message) {
            EXPECT_TRUE(owner.sent.empty()) << c.position;
            continue;
        }
        ASSERT_EQ(owner.sent.size(), 1u) << c.position;
        EXPECT_EQ(owner.sent[0].message, c.message);
        EXPECT_EQ(owner.sent[0].index, c.index);
        EXPECT_EQ(owner.sent[0].menu, &menu);
    }
    // An owner that does not take the message makes the selection fail.
    owner.handled = false;
    EXPECT_FALSE(menu.SelectItem(1));
    // Choose refuses what a user could not choose.
    owner.handled = true;
    owner.sent.clear();
    // Choose counts from 0, unlike SelectItem: 2 is the disabled "Off" and 0 is "Open".
    EXPECT_FALSE(menu.Choose(2));
    EXPECT_TRUE(menu.Choose(0));
    EXPECT_EQ(owner.Messages(), (std::vector<std::string>{"open"}));
}

TEST(Menu, TheFirstEnabledMatchOfTheOldestMenuWinsAndHiddenOnesNever)
{
    Owner owner;
    CXMenu older(&owner);
    older.AddItem(CXString("One"), CXString("one"), 'K');
    // Has the same key as "three" in the newer menu. The search must step over the hidden item and
    // go on to the next menu, not stop here.
    older.AddItem(CXString("Hidden"), CXString("hidden"), kCXMenuAccelHidden | 'H');
    older.SetMenuBarRole();
    CXMenu newer(&owner);
    newer.AddItem(CXString("Two"), CXString("two"), 'K');
    newer.AddItem(CXString("Three"), CXString("three"), 'H');
    newer.AddItem(CXString("Shifted"), CXString("shifted"), kCXMenuAccelShift | 'N');
    newer.SetMenuBarRole();
    // Not a menu-bar menu: never searched.
    CXMenu popup(&owner);
    popup.AddItem(CXString("Popup"), CXString("popup"), 'P');
    popup.SetPopupRole();
    // A submenu's accelerators are not searched either.
    auto sub = std::make_unique<CXMenu>(&owner);
    sub->AddItem(CXString("Deep"), CXString("deep"), 'D');
    // Joins a menu that already has the menu-bar role, so the 'D' case fails if the search ever
    // goes down into submenus.
    older.AddSubmenu(CXString("Sub"), std::move(sub));

    struct Case
    {
        CXMenuKeyPress key;
        const char* message;
    };
    // In each key the third value is Ctrl and the fourth is Shift. 'N' without Shift finds
    // nothing, because the modifiers must match exactly and not merely include the key. 'K'
    // matches in both menus, and the older one answers.
    const Case cases[] = {
        {{true, 'K', true, false, false}, "one"},
        {{true, 'H', true, false, false}, "three"},
        {{true, 'N', true, true, false}, "shifted"},
        {{true, 'N', true, false, false}, nullptr},
        {{true, 'P', true, false, false}, nullptr},
        {{true, 'D', true, false, false}, nullptr},
        {{true, 'K', false, false, false}, nullptr},
    };
    for (const Case& c : cases) {
        owner.sent.clear();
        EXPECT_EQ(CXMenuTranslateKey(c.key, false), c.message != nullptr) << c.key.keyCode;
        EXPECT_EQ(owner.Messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.key.keyCode;
    }
    // A disabled item is passed over.
    older.SetItemEnabled(0, false);
    owner.sent.clear();
    ASSERT_TRUE(CXMenuTranslateKey({true, 'K', true, false, false}, false));
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(owner.sent[0].message, "two");
    // The index belongs to the menu that answered: "two" is item 0 of the newer menu.
    EXPECT_EQ(owner.sent[0].index, 0);
    // The same key chose "three" above; only the second argument differs, and it turns the whole
    // search off.
    EXPECT_FALSE(CXMenuTranslateKey({true, 'H', true, false, false}, true)) << "the front window shows no bar";
}

class MenuWindowTest : public cagetest::CageTest
{
protected:
    void SetUp() override
    {
        CageTest::SetUp();
        tools = std::make_unique<CXMenu>(&owner);
        tools->AddItem(CXString("Copy & Paste"), CXString("copy-paste"), 'N');
        tools->AddItem(CXString("Off"), CXString("off"));
        tools->AddItem(CXString("-"), CXString());
        tools->AddItem(CXString("Marked"), CXString("marked"));
        tools->SetItemEnabled(1, false);
        tools->SetItemCheckedAt(3, true);
        tools->SetTitle(CXString("&Tools"));
        tools->SetMenuBarRole();
    }
    void TearDown() override
    {
        // The base fixture is torn down while the menu still exists, because the windows' bars
        // were built from it. Releasing the menu first would leave them without their source.
        CageTest::TearDown();
        tools.reset();
    }
    // Relies on SetUp having given a menu the menu-bar role, since a window gets no bar when there
    // is no such menu.
    UIWindow* OpenWithBar()
    {
        auto* window = new UIWindow();
        window->SetTitled(false);
        window->SetHasMenuBar(true);
        window->Open();
        window->SetAnchors(50, 60, 350, 260, 0, 0);
        window->SetVisible(true);
        win32test::Pump();
        return window;
    }
    // A point of the bar's first entry on the screen: just above the client area.
    POINT FirstEntry(UIWindow* window)
    {
        // The search starts 12 pixels right of the client area's corner and climbs a pixel at a
        // time until the window answers HTMENU, which makes it independent of the bar's height.
        // The result lies 4 pixels higher, to be inside the entry and not on its edge: with the
        // corner at y 100 and a hit at 99, it is 95.
        POINT origin{0, 0};
        ClientToScreen(window->GetHWND(), &origin);
        for (int up = 1; up < 40; ++up) {
            const POINT p{origin.x + 12, origin.y - up};
            if (SendMessageW(window->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTMENU)
                return POINT{p.x, p.y - 4};
        }
        ADD_FAILURE() << "no menu bar above the client area";
        // The failure is already recorded, so the caller carries on with a point that is not on a
        // bar.
        return origin;
    }
    // Declared before the menu, which holds a pointer to it, so that it is destroyed after the
    // menu.
    Owner owner;
    std::unique_ptr<CXMenu> tools;
};

TEST_F(MenuWindowTest, NativeMenusCarryTheItemsLabelsAndStates)
{
    HMENU native = CXMenuBuildNative(*tools);
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(GetMenuItemCount(native), 4);
    EXPECT_EQ(NativeText(native, 0), u"Copy && Paste\tCtrl+N");
    EXPECT_EQ(GetMenuState(native, 0, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED), 0u);
    EXPECT_NE(GetMenuState(native, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_NE(GetMenuState(native, 2, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_NE(GetMenuState(native, 2, MF_BYPOSITION) & MF_GRAYED, 0u) << "a separator is drawn disabled";
    EXPECT_NE(GetMenuState(native, 3, MF_BYPOSITION) & MF_CHECKED, 0u);
    // A change after the build reaches the native menu.
    tools->SetItemEnabled(1, true);
    tools->SetItemCheckedAt(3, false);
    tools->SetItemText(0, CXString("Cut"));
    EXPECT_EQ(GetMenuState(native, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(native, 3, MF_BYPOSITION) & MF_CHECKED, 0u);
    // Only the text was replaced; the accelerator stays with the item and is added to the new
    // label.
    EXPECT_EQ(NativeText(native, 0), u"Cut\tCtrl+N");
    // A command on the handle selects the item; a handle no menu built is not taken.
    EXPECT_TRUE(CXMenuHandleMenuCommand(native, 3));
    EXPECT_EQ(owner.Messages(), (std::vector<std::string>{"marked"}));
    HMENU stranger = CreatePopupMenu();
    EXPECT_FALSE(CXMenuHandleMenuCommand(stranger, 0));
    DestroyMenu(stranger);
    // Windows frees a menu along with the window it is attached to. This one was never attached,
    // so the test has to destroy it.
    DestroyMenu(native);
}

TEST_F(MenuWindowTest, EveryToolkitWindowGetsTheBarChosenFromByClickAndKeys)
{
    UIWindow* window = OpenWithBar();
    HWND hwnd = window->GetHWND();
    HMENU bar = GetMenu(hwnd);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(NativeText(bar, 0), u"&Tools") << "titles go to the bar as they stand";
    HMENU popup = GetSubMenu(bar, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(NativeText(popup, 0), u"Copy && Paste\tCtrl+N");

    // A pop-up opened by a click has nothing highlighted, so the first Down lands on item 0 and
    // the first Up on the last item, "Marked". Two Downs reach the disabled "Off", where Return
    // neither fires nor closes the menu, so that case needs an Escape to leave it.
    struct Case
    {
        const char* name;
        std::vector<BYTE> keys;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"down enter chooses the first", {VK_DOWN, VK_RETURN}, {"copy-paste"}},
        {"a disabled item does not fire", {VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, {}},
        {"the checked item past the separator", {VK_UP, VK_RETURN}, {"marked"}},
        {"escape closes", {VK_ESCAPE}, {}},
    };
    win32::ManualClock& clock = UseManualClock();
    for (const Case& c : cases) {
        owner.sent.clear();
        clock.Advance(5000); // no click makes a double click with the last case's
        const POINT p = FirstEntry(window);
        driver_->Click(p.x, p.y);
        for (const BYTE key : c.keys)
            driver_->TypeKey(key);
        win32test::Pump();
        EXPECT_EQ(owner.Messages(), c.messages) << c.name;
        // An open menu holds the mouse capture, so a null capture shows that the menu has really
        // closed and the next case starts clean.
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
    // Switched off, the bar goes and its pop-up's commands are no longer taken.
    window->SetHasMenuBar(false);
    EXPECT_EQ(GetMenu(hwnd), nullptr);
    // The handle comes from the bar just removed. A command that still arrives for it must not
    // choose an item.
    EXPECT_FALSE(CXMenuHandleMenuCommand(popup, 0));
    window->SetHasMenuBar(true);
    EXPECT_NE(GetMenu(hwnd), nullptr);
}

TEST_F(MenuWindowTest, AltAndTheTitlesMnemonicOpenTheMenuFromTheKeyboard)
{
    UIWindow* window = OpenWithBar();
    SetFocus(window->GetHWND());
    // 'T' is the mnemonic set by the ampersand in "&Tools", which works because titles reach the
    // bar without doubling. Alt is released before the arrow key, so Down and Return arrive as
    // plain keys inside the open menu.
    driver_->PressKey(VK_MENU);
    driver_->TypeKey('T');
    driver_->ReleaseKey(VK_MENU);
    driver_->TypeKey(VK_DOWN);
    driver_->TypeKey(VK_RETURN);
    win32test::Pump();
    EXPECT_EQ(owner.Messages(), (std::vector<std::string>{"copy-paste"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuWindowTest, CtrlAcceleratorsRouteOnlyWhileTheFrontWindowShowsItsBar)
{
    UIWindow* window = OpenWithBar();
    // Built by hand and passed straight to the translator. The message says nothing of Ctrl, which
    // is taken from the keyboard state; that is why the same message is refused now and accepted
    // once Ctrl is pressed.
    MSG key{};
    key.hwnd = window->GetHWND();
    key.message = WM_KEYDOWN;
    key.wParam = 'N';
    EXPECT_FALSE(CXMenuTranslateAccelerator(key)) << "Ctrl is not held";
    driver_->PressKey(VK_CONTROL);
    win32test::Pump();
    EXPECT_TRUE(CXMenuTranslateAccelerator(key));
    EXPECT_EQ(owner.Messages(), (std::vector<std::string>{"copy-paste"}));
    MSG up = key;
    up.message = WM_KEYUP;
    EXPECT_FALSE(CXMenuTranslateAccelerator(up));
    window->SetHasMenuBar(false);
    // Ctrl is still down and the message is unchanged, so the missing bar alone makes the
    // difference.
    EXPECT_FALSE(CXMenuTranslateAccelerator(key));
    driver_->ReleaseKey(VK_CONTROL);
    win32test::Pump();
    // Counts over the whole test: the one accepted key sent its message, and the refused calls
    // sent none.
    EXPECT_EQ(owner.sent.size(), 1u);
}

// The game window is a native top-level window of the program's own, not the
// toolkit's: with the launcher (a toolkit window with the bar) in front, its
// Ctrl keys stay its own until it shows a bar itself.
TEST_F(MenuWindowTest, ACtrlKeyForAnotherTopLevelWindowWithNoBarIsThatWindowsOwn)
{
    UIWindow* toolkit = OpenWithBar();
    HWND own = CreateWindowExW(0, plainClass_.c_str(), u"own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 200, 150,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    // A child control, since keys usually go to the focused child and not to the top-level window
    // itself. Whose key it is must be decided by the top-level window above it.
    HWND control = CreateWindowExW(0, plainClass_.c_str(), u"control", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, own,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    // The cases mean something only while the toolkit window with the bar is in front; otherwise a
    // refusal could come from the front window having no bar.
    ASSERT_EQ(UIWindow::GetFrontWindow(false), toolkit);
    driver_->PressKey(VK_CONTROL);
    win32test::Pump();
    const auto taken = [](HWND to) {
        MSG key{};
        key.hwnd = to;
        key.message = WM_KEYDOWN;
        key.wParam = 'N';
        return CXMenuTranslateAccelerator(key);
    };
    // The child and its top-level window are refused because that window has no menu. A message
    // with a null window has no such owner, so the front window's bar decides and the key is
    // taken.
    struct Case
    {
        const char* name;
        HWND to;
        bool taken;
    };
    for (const Case& c : std::vector<Case>{{"the other window's child", control, false},
                                           {"the other window", own, false},
                                           {"the toolkit window", toolkit->GetHWND(), true},
                                           {"a message for no window", nullptr, true}}) {
        owner.sent.clear();
        EXPECT_EQ(taken(c.to), c.taken) << c.name;
        EXPECT_EQ(owner.Messages(), c.taken ? std::vector<std::string>{"copy-paste"} : std::vector<std::string>{})
            << c.name;
    }
    // Given a bar of its own, the other window's keys reach the menus again.
    HMENU bar = CreateMenu();
    // The bar is empty and was not built from a CXMenu: it is enough that the window has a menu at
    // all. The item chosen still comes from the toolkit's own menu.
    ASSERT_TRUE(SetMenu(own, bar));
    EXPECT_TRUE(taken(control));
    // Detached before it is destroyed, so that the window is not left with a dead menu handle.
    SetMenu(own, nullptr);
    DestroyMenu(bar);
    driver_->ReleaseKey(VK_CONTROL);
    win32test::Pump();
}

using MenuNoBarTest = cagetest::CageTest;

TEST_F(MenuNoBarTest, AWindowGetsNoBarWithoutMenuBarMenus)
{
    Owner owner;
    CXMenu plain(&owner);
    plain.AddItem(CXString("Open"), CXString("open"));
    // The list is shared by the whole process. The plain menu never took the role, and menu-bar
    // menus from earlier tests must be gone by now.
    EXPECT_TRUE(CXMenu::MenuBarMenus().empty());
    auto* window = new UIWindow();
    window->SetTitled(false);
    window->SetHasMenuBar(true);
    window->Open();
    window->SetAnchors(10, 10, 110, 110, 0, 0);
    window->SetVisible(true);
    win32test::Pump();
    EXPECT_EQ(GetMenu(window->GetHWND()), nullptr);
    // There is no bar to remove here, and the call must cope with that.
    CXMenuRemoveMenuBar(window->GetHWND());
}

} // namespace
