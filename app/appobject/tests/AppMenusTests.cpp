#include "menus/AppMenus.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Sent
{
    std::string message;
    int32_t index;
};

class AppMenusTest : public ::testing::Test
{
protected:
    void TearDown() override { AppDeveloperSwitches::ResetForTests(); }

    AppMenuBar MakeBar(bool developerTools, bool handled = true)
    {
        AppMenuBar bar([this, handled](const std::string& message, int32_t index) {
            sent.push_back({message, index});
            return handled;
        });
        for (AppMenu& menu : AppBuildApplicationMenus(developerTools))
            bar.AddMenu(std::move(menu));
        return bar;
    }
    std::vector<Sent> sent;
};

TEST_F(AppMenusTest, CtrlKeysReachTheirCommands)
{
    AppMenuBar bar = MakeBar(false);
    struct Case
    {
        AppKeyPress key;
        bool taken;
        const char* message;
    };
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
        sent.clear();
        EXPECT_EQ(bar.TranslateAccelerator(c.key, false), c.taken) << c.key.keyCode;
        if (c.message) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].message, c.message);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    // A front window without menu bar routes no accelerator.
    sent.clear();
    EXPECT_FALSE(bar.TranslateAccelerator({true, 'N', true, false, false}, true));
    EXPECT_TRUE(sent.empty());
}

TEST_F(AppMenusTest, TheFirstEnabledMatchWinsAndHiddenOnesNeverDo)
{
    AppMenuBar bar([this](const std::string& message, int32_t index) {
        sent.push_back({message, index});
        return true;
    });
    bar.AddMenu({"older", {{"One", "one", 'K'}, {"Hidden", "hidden", kAccelHidden | 'H'}}});
    bar.AddMenu({"newer", {{"Two", "two", 'K'}, {"Three", "three", 'H'}}});
    ASSERT_TRUE(bar.TranslateAccelerator({true, 'K', true, false, false}, false));
    EXPECT_EQ(sent.back().message, "one");
    ASSERT_TRUE(bar.TranslateAccelerator({true, 'H', true, false, false}, false));
    EXPECT_EQ(sent.back().message, "three");
    bar.FindMenu("older")->items[0].enabled = false;
    ASSERT_TRUE(bar.TranslateAccelerator({true, 'K', true, false, false}, false));
    EXPECT_EQ(sent.back().message, "two");
    EXPECT_EQ(sent.back().index, 0);
}

TEST_F(AppMenusTest, AnUnhandledCommandLeavesTheKeyToTheLoop)
{
    AppMenuBar bar = MakeBar(false, false);
    EXPECT_FALSE(bar.TranslateAccelerator({true, 'N', true, false, false}, false));
    ASSERT_EQ(sent.size(), 1u);
}

TEST_F(AppMenusTest, ItemsWithoutMessageSendMenuSelect)
{
    AppMenuBar bar = MakeBar(false);
    const AppMenu& file = bar.Menus()[0];
    EXPECT_TRUE(bar.SelectItem(file, 2));
    EXPECT_EQ(sent.back().message, "new-content-window");
    EXPECT_EQ(sent.back().index, 1);
    EXPECT_TRUE(bar.SelectItem(file, 4)); // the separator
    EXPECT_EQ(sent.back().message, "menu-select");
    EXPECT_EQ(sent.back().index, 3);
    EXPECT_TRUE(bar.SelectItem(file, 99));
    EXPECT_EQ(sent.back().message, "menu-select");
    EXPECT_EQ(sent.back().index, 98);
}

TEST_F(AppMenusTest, DisplayTextShowsAmpersandsLiterallyAndTheAccelerator)
{
    const std::vector<std::tuple<std::string, uint32_t, std::string>> cases = {
        {"Save & Close", 0, "Save & Close"},
        {"A && B", 0, "A && B"},
        {"tab\there\nline", 0, "tab here line"},
        {"New", 78, "New\tCtrl+N"},
        {"New content", 0x1004E, "New content\tCtrl+Shift+N"},
        {"Both", kAccelShift | kAccelAlt | 'X', "Both\tCtrl+Shift+Alt+X"},
        {"Hidden", kAccelHidden | 'N', "Hidden"},
        {"Caf\xC3\xA9", 0, "Caf\xC3\xA9"},
        {"-", 0, "-"},
    };
    for (const auto& [text, accelerator, shown] : cases)
        EXPECT_EQ(AppMenuDisplayText(text, accelerator), shown) << text;
    EXPECT_TRUE(AppMenuIsSeparator({"-", "", 0}));
    EXPECT_FALSE(AppMenuIsSeparator({"-", "", 'N'}));
}

TEST_F(AppMenusTest, TheDeveloperMenuGrowsWithTheTools)
{
    for (const auto& [tools, items, separators] : std::vector<std::tuple<bool, size_t, size_t>>{{false, 10, 3}, {true, 17, 4}}) {
        const std::vector<AppMenu> menus = AppBuildApplicationMenus(tools);
        ASSERT_EQ(menus.size(), 3u);
        const AppMenu& developer = menus[2];
        EXPECT_EQ(developer.title, "$gamemain_developer_title");
        EXPECT_EQ(developer.items.size(), items) << tools;
        size_t counted = 0;
        for (const AppMenuItem& item : developer.items)
            counted += AppMenuIsSeparator(item) ? 1 : 0;
        EXPECT_EQ(counted, separators) << tools;
    }
    const std::vector<AppMenu> localised =
        AppBuildApplicationMenus(false, [](const std::string& key) { return "T(" + key + ")"; });
    EXPECT_EQ(localised[0].title, "T($lnch_file_menu)");
    EXPECT_EQ(localised[0].items[1].text, "T($lnch_launch_content)");
    EXPECT_EQ(localised[0].items[3].text, "-");
}

TEST_F(AppMenusTest, DeveloperSwitchesToggleAndCheckTheirItems)
{
    AppMenuBar bar = MakeBar(true);
    auto checked = [&](const std::string& message) {
        for (const AppMenuItem& item : bar.Menus()[2].items)
            if (item.message == message)
                return item.checked;
        return false;
    };
    EXPECT_TRUE(AppDeveloperSwitches::Toggle("developer-suspend-loading", bar));
    EXPECT_TRUE(AppDeveloperSwitches::IsSuspendLoading());
    EXPECT_TRUE(checked("developer-suspend-loading"));
    EXPECT_TRUE(AppDeveloperSwitches::Toggle("developer-suspend-loading", bar));
    EXPECT_FALSE(AppDeveloperSwitches::IsSuspendLoading());
    EXPECT_FALSE(checked("developer-suspend-loading"));
    EXPECT_TRUE(AppDeveloperSwitches::Toggle("developer-hide-ingame-ui", bar));
    EXPECT_TRUE(AppDeveloperSwitches::IsHideInGameUI());
    EXPECT_TRUE(checked("developer-hide-ingame-ui"));
    EXPECT_FALSE(AppDeveloperSwitches::Toggle("edit-copy", bar));
}

} // namespace
