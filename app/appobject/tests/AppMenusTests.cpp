/*
 * Checks the application's menus against a recording target. AppBuildApplicationMenus makes them
 * for an owner; a key press or a selected item then becomes a message to that owner, whose answer
 * decides whether the key counts as taken. The developer switches are static and keep their state
 * apart from the menus, while their check marks live in the menu list passed to Toggle.
 */
#include "menus/AppMenus.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Sent
{
    std::string message;
    int32_t index;
};

// The menus' owner: notes every message with the index its menu gave.
class Recorder final : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        const CXMenuMessage* menu = CXMenuMessage::From(message);
        // A message that carries no menu data is noted with -100, which no expected index uses.
        sent.push_back({std::string(message.Name().View()), menu ? menu->index : -100});
        result = handled ? CXResultOK : CXResultNotHandled;
    }
    // The answer given to every message; false plays an owner that does not know the command.
    bool handled = true;
    std::vector<Sent> sent;
};

class AppMenusTest : public ::testing::Test
{
protected:
    // The switches outlive the menus, so one left on would carry over into the next test.
    void TearDown() override { AppDeveloperSwitches::ResetForTests(); }
    Recorder owner;
};

TEST_F(AppMenusTest, CtrlKeysReachTheirCommands)
{
    // CXMenuTranslateKey is not given this list and finds the menus by itself; the local holds
    // them for the length of the test.
    const AppMenuList menus = AppBuildApplicationMenus(&owner, false);
    struct Case
    {
        AppKeyPress key;
        bool taken;
        const char* message;
    };
    // The flags are key down, then after the key code Ctrl, Shift and Alt. Ctrl+N opens the
    // content window, while Shift added to it selects create-new-content; Ctrl+Shift+W matches
    // nothing, so an extra Shift is not ignored.
    const std::vector<Case> cases = {
        {{true, 'N', true, true, false}, true, "create-new-content"},
        {{true, 'N', true, false, false}, true, "new-content-window"},
        {{true, 'W', true, false, false}, true, "close-window"},
        {{true, 'R', true, false, false}, true, "launch-game"},
        {{true, 'Z', true, false, false}, true, "edit-undo"},
        {{true, 'A', true, false, false}, true, "edit-select-all"},
        // Without Ctrl, with Alt added, on key-up or an unknown key: not taken.
        {{true, 'N', false, false, false}, false, nullptr},
        {{true, 'N', true, false, true}, false, nullptr},
        {{false, 'N', true, false, false}, false, nullptr},
        {{true, 'Q', true, false, false}, false, nullptr},
        {{true, 'W', true, true, false}, false, nullptr},
    };
    for (const Case& c : cases) {
        owner.sent.clear();
        EXPECT_EQ(CXMenuTranslateKey(c.key, false), c.taken) << c.key.keyCode;
        if (c.message) {
            ASSERT_EQ(owner.sent.size(), 1u);
            EXPECT_EQ(owner.sent[0].message, c.message);
        } else {
            EXPECT_TRUE(owner.sent.empty());
        }
    }
    // A front window without menu bar routes no accelerator.
    owner.sent.clear();
    EXPECT_FALSE(CXMenuTranslateKey({true, 'N', true, false, false}, true));
    EXPECT_TRUE(owner.sent.empty());
}

TEST_F(AppMenusTest, AnUnhandledCommandLeavesTheKeyToTheLoop)
{
    const AppMenuList menus = AppBuildApplicationMenus(&owner, false);
    owner.handled = false;
    // The command is still sent once, but the key is reported as not taken, so the caller can go
    // on with it.
    EXPECT_FALSE(CXMenuTranslateKey({true, 'N', true, false, false}, false));
    ASSERT_EQ(owner.sent.size(), 1u);
}

TEST_F(AppMenusTest, ItemsWithoutMessageSendMenuSelect)
{
    const AppMenuList menus = AppBuildApplicationMenus(&owner, false);
    CXMenu& file = *menus[0];
    // SelectItem counts from 1 and the message's index from 0, so item 2 arrives as index 1. A
    // number past the end, such as 99, is not refused: it sends menu-select with index 98.
    EXPECT_TRUE(file.SelectItem(2));
    EXPECT_EQ(owner.sent.back().message, "new-content-window");
    EXPECT_EQ(owner.sent.back().index, 1);
    EXPECT_TRUE(file.SelectItem(4)); // the separator
    EXPECT_EQ(owner.sent.back().message, "menu-select");
    EXPECT_EQ(owner.sent.back().index, 3);
    EXPECT_TRUE(file.SelectItem(99));
    EXPECT_EQ(owner.sent.back().message, "menu-select");
    EXPECT_EQ(owner.sent.back().index, 98);
}

TEST_F(AppMenusTest, TheMenusAreMenuBarMenusInTheirOrder)
{
    const AppMenuList menus = AppBuildApplicationMenus(&owner, false);
    const std::vector<CXMenu*> bar = CXMenu::MenuBarMenus();
    ASSERT_EQ(bar.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bar[i], menus[i].get());
        EXPECT_EQ(bar[i]->GetTarget(), &owner);
    }
    // 78 is 0x4E, the code of N. Ctrl has no bit of its own in the value; Shift adds 0x10000,
    // which makes 0x1004E for Ctrl+Shift+N.
    EXPECT_EQ(menus[0]->GetItemAccelerator(menus[0]->FindItemByMessage(CXString("new-content-window"))), 78u);
    EXPECT_EQ(menus[2]->GetItemAccelerator(0), 0x1004Eu);
}

TEST_F(AppMenusTest, TheDeveloperMenuGrowsWithTheTools)
{
    // Without the tools there are 10 items, 3 of them separators, so 7 commands. With them there
    // are 17 and 4, so 13 commands: the tools add six commands and one separator.
    for (const auto& [tools, items, separators] : std::vector<std::tuple<bool, int32_t, int32_t>>{{false, 10, 3}, {true, 17, 4}}) {
        const AppMenuList menus = AppBuildApplicationMenus(&owner, tools);
        ASSERT_EQ(menus.size(), 3u);
        const CXMenu& developer = *menus[2];
        EXPECT_EQ(std::string(developer.GetName().View()), "$gamemain_developer_title");
        EXPECT_EQ(developer.GetItemCount(), items) << tools;
        int32_t counted = 0;
        for (int32_t i = 0; i < developer.GetItemCount(); ++i)
            counted += CXMenuIsSeparatorLabel(developer.GetItemText(i), developer.GetItemAccelerator(i)) ? 1 : 0;
        EXPECT_EQ(counted, separators) << tools;
    }
    // The translator is applied to menu names and item labels but not to a separator, whose "-"
    // has to stay recognisable. Without a translator the keys themselves are the labels.
    const AppMenuList localised =
        AppBuildApplicationMenus(&owner, false, [](const std::string& key) { return "T(" + key + ")"; });
    EXPECT_EQ(std::string(localised[0]->GetName().View()), "T($lnch_file_menu)");
    EXPECT_EQ(std::string(localised[0]->GetItemText(1).View()), "T($lnch_launch_content)");
    EXPECT_EQ(std::string(localised[0]->GetItemText(3).View()), "-");
}

TEST_F(AppMenusTest, DeveloperSwitchesToggleAndCheckTheirItems)
{
    const AppMenuList menus = AppBuildApplicationMenus(&owner, true);
    // Finds the item by its message, so the checks do not depend on its position in the menu.
    auto checked = [&](const char* message) {
        const CXMenu& developer = *menus[2];
        return developer.IsItemChecked(developer.FindItemByMessage(CXString(message)));
    };
    EXPECT_TRUE(AppDeveloperSwitches::Toggle("developer-suspend-loading", menus));
    EXPECT_TRUE(AppDeveloperSwitches::IsSuspendLoading());
    EXPECT_TRUE(checked("developer-suspend-loading"));
    EXPECT_TRUE(AppDeveloperSwitches::Toggle("developer-suspend-loading", menus));
    EXPECT_FALSE(AppDeveloperSwitches::IsSuspendLoading());
    EXPECT_FALSE(checked("developer-suspend-loading"));
    EXPECT_TRUE(AppDeveloperSwitches::Toggle("developer-hide-ingame-ui", menus));
    EXPECT_TRUE(AppDeveloperSwitches::IsHideInGameUI());
    EXPECT_TRUE(checked("developer-hide-ingame-ui"));
    EXPECT_FALSE(checked("developer-suspend-loading"));
    // A message that is no developer switch is refused, which lets a caller try it elsewhere.
    EXPECT_FALSE(AppDeveloperSwitches::Toggle("edit-copy", menus));
}

} // namespace
