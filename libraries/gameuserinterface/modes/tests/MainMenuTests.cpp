/*
 * Drives the main menu module, HolvarMenuInterface, against fakes that record what it asks for.
 * Services stands in for everything around the module and makes a Tile for each gameplay menu the
 * module creates; the tests set its switches beforehand and read its logs afterwards. They cover
 * paging and tile layout, opening one menu, failed instances, the music fade, closing, refreshes
 * and the forwarding of keys. Services has to outlive the menu, whose destructor still calls it.
 */
#include "menu/HolvarMenuInterface.h"

#include "LogCapture.h"
#include "keymap/KeyboardMap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace mainmenutests {

// A menu instance that does nothing but count calls and keep the last mode and rectangle it was
// given.
struct Tile : GameplayMenu
{
    bool script = true;
    int32_t mode = 0;
    MenuRect rect;
    int32_t fills = 0, fronts = 0, overlaysDropped = 0, refreshes = 0;
    std::vector<std::string> views;
    std::vector<int32_t>* modeLog = nullptr;
    bool HasScript() const override { return script; }
    void SetMode(int32_t m) override
    {
        mode = m;
        if (modeLog)
            modeLog->push_back(m);
    }
    int32_t GetMode() const override { return mode; }
    void MoveTile(const MenuRect& r) override { rect = r; }
    void FillLayer() override { ++fills; }
    void BringToFront() override { ++fronts; }
    void DropOverlay() override { ++overlaysDropped; }
    void PostViewAsset(const std::string& kuid) override { views.push_back(kuid); }
    void RequestRefresh() override { ++refreshes; }
};

// The module's surroundings under the test's control. Ids in the sets choose which menus exist and
// which of them fail, and the vectors and counters keep calls in the order or number they came.
struct Services : MenuServices
{
    std::set<int32_t> menus;    // content ids of gameplay-menu assets
    std::set<int32_t> noScript; // ... whose instance has no script
    std::set<int32_t> noInstance;
    // These pointers do not own their tiles; the module does. An entry may be used just as long as
    // the module keeps that instance.
    std::map<int32_t, Tile*> tiles;
    // Keyed as group/name; a missing key yields the caller's fallback.
    std::map<std::string, bool> settings;
    std::vector<float> volumes;
    std::vector<std::string> sounds, opened;
    std::vector<std::pair<std::string, std::string>> posted;
    float width = 1280.0f, reserved = 40.0f;
    bool windowsClose = true, menuBarClosing = false;
    int32_t menuBarCloses = 0, itemsRemoved = 0;
    // Milliseconds, moved by hand, so no test depends on real time.
    int64_t now = 1000;
    struct ScriptKey
    {
        int32_t key;
        bool pressed;
        uint32_t modifiers;
        // Lets a test compare the whole vector of recorded keys in one check.
        bool operator==(const ScriptKey&) const = default;
    };
    std::vector<ScriptKey> scriptKeys;

    // The version takes no part in the match, just the user id and the content id.
    bool HasGameplayMenuSpec(const KUID& k) const override { return k.userId == 447264 && menus.count(k.contentId); }
    std::unique_ptr<GameplayMenu> CreateGameplayMenu(const KUID& k) override
    {
        // The failure comes before a tile is entered, so tiles lists just the menus that got an
        // instance.
        if (noInstance.count(k.contentId))
            return nullptr;
        auto tile = std::make_unique<Tile>();
        // An instance without a script is still created; it is up to the module to turn it down.
        tile->script = noScript.count(k.contentId) == 0;
        tiles[k.contentId] = tile.get();
        return tile;
    }
    bool GetSetting(const std::string& g, const std::string& n, bool fallback) const override
    {
        auto f = settings.find(g + "/" + n);
        return f == settings.end() ? fallback : f->second;
    }
    void SetMusicVolume(float v) override { volumes.push_back(v); }
    bool TriggerThemeSound(const std::string& e) override
    {
        sounds.push_back(e);
        return true;
    }
    float GetLayerWidth() const override { return width; }
    float GetMenuBarReservedHeight() const override { return reserved; }
    void ShellOpen(const std::string& a) override { opened.push_back(a); }
    bool CloseTopWindows() override { return windowsClose; }
    bool IsMenuBarClosing() const override { return menuBarClosing; }
    void StartMenuBarClose() override { ++menuBarCloses; }
    void RemoveMenuBarItems() override { ++itemsRemoved; }
    void PostToMainThread(const std::string& m, const std::string& a) override { posted.emplace_back(m, a); }
    int64_t NowMillis() const override { return now; }
    bool HandleScriptKeys(int32_t key, bool pressed, uint32_t modifiers) override
    {
        scriptKeys.push_back({key, pressed, modifiers});
        // False reports the key as not taken by a script, while the call is recorded all the same.
        return false;
    }
};

KUID Menu(int32_t n)
{
    return KUID(447264, n, 0);
}

// A canvas of 1280 by 720 that draws nothing and keeps just the names of textured fills.
struct NoCanvas : HUDCanvas
{
    std::vector<std::string> textured;
    float GetWidth() const override { return 1280; }
    float GetHeight() const override { return 720; }
    void FillScreen(const Colour&) override {}
    void FillScreenTextured(const std::string& group) override { textured.push_back(group); }
    void DrawText(const std::string&, const std::string&, float, float, float, const Colour&, float) override {}
    float MeasureText(const std::string&, const std::string&) override { return 0; }
};

TEST(MainMenu, TenMenusMakeTwoPages)
{
    Services s;
    for (int i = 1; i <= 10; ++i)
        s.menus.insert(i);
    HolvarMenuInterface menu(s);
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(menu.AddGameplayMenu(Menu(i)));
    menu.ShowPage(0);
    // Instances are made when their page is first shown, so the tenth menu has a record but no
    // tile yet.
    EXPECT_EQ(s.tiles.size(), 9u) << "nine tiles on page 0";
    EXPECT_EQ(s.tiles.count(10), 0u);
    EXPECT_TRUE(menu.GetPreviousButton().disabled);
    EXPECT_FALSE(menu.GetNextButton().disabled);
    EXPECT_TRUE(menu.GetNextButton().shown);

    menu.OnChildEvent("next", 1);
    EXPECT_EQ(menu.GetCurrentPage(), 1);
    ASSERT_EQ(s.tiles.count(10), 1u) << "the tenth is made on page 1";
    EXPECT_TRUE(menu.GetNextButton().disabled);
    EXPECT_FALSE(menu.GetPreviousButton().disabled);
    // A further step on the last page changes nothing; the page number does not run past the end.
    menu.OnChildEvent("next", 1);
    EXPECT_EQ(menu.GetCurrentPage(), 1);

    // The page shown is on screen; the other page lies fully beside it.
    const MenuRect tenth = s.tiles[10]->rect;
    EXPECT_FLOAT_EQ(tenth.x0, 150.0f);
    EXPECT_FLOAT_EQ(tenth.y0, 64.0f);
    EXPECT_FLOAT_EQ(tenth.x1, 375.0f);
    // Page 0 now lies to the left, so even the right edge of each of its tiles must be at or below
    // 0.
    for (int i = 1; i <= 9; ++i)
        EXPECT_LE(s.tiles[i]->rect.x1, 0.0f) << "tile " << i << " overlaps the page shown";
    menu.OnChildEvent("prev", 1);
    EXPECT_EQ(menu.GetCurrentPage(), 0);
    // Back on page 0, page 1 lies to the right and starts no earlier than the layer's width of
    // 1280.
    EXPECT_GE(s.tiles[10]->rect.x0, s.width);
}

TEST(MainMenu, TileGeometry)
{
    struct Case
    {
        float width, reserved;
        int32_t index;
        MenuRect rect;
    };
    // Three columns, filled row by row. At width 1280 a tile is 225 by 160 with gaps of 20, so
    // columns are 245 apart and rows 180: index 4 is column 1, row 1, and index 8 is column 2, row
    // 2. The top is 64 until the menu bar reserves more, as with 100. At width 960 tiles are 245
    // wide and 265 apart.
    const Case cases[] = {
        {1280, 40, 0, {150, 64, 375, 224}},
        {1280, 40, 4, {150 + 245, 64 + 180, 375 + 245, 224 + 180}},
        {1280, 100, 8, {150 + 490, 100 + 360, 375 + 490, 260 + 360}},
        {960, 0, 1, {150 + 265, 64, 150 + 265 + 245, 224}}, // narrow layers get wider tiles
    };
    for (const Case& c : cases) {
        Services s;
        s.width = c.width;
        s.reserved = c.reserved;
        HolvarMenuInterface menu(s);
        EXPECT_EQ(menu.TileRect(c.index), c.rect) << c.index;
    }
}

TEST(MainMenu, OneMenuOpensFullScreen)
{
    Services s;
    s.menus.insert(1007);
    HolvarMenuInterface menu(s);
    // No AddGameplayMenu comes first: showing a menu is enough to register it and make its
    // instance. The second KUID is the asset that the menu is told to view.
    menu.ShowGameplayMenu(Menu(1007), KUID(1, 2, 0), true);
    ASSERT_EQ(s.tiles.size(), 1u);
    Tile& tile = *s.tiles[1007];
    EXPECT_EQ(menu.GetActive(), &tile);
    EXPECT_EQ(tile.mode, 2);
    // The module may fill the layer more than once, so just a lower bound is checked.
    EXPECT_GE(tile.fills, 1);
    EXPECT_EQ(tile.views, std::vector<std::string>{"<kuid:1:2>"});
    EXPECT_FALSE(menu.GetPreviousButton().shown);
    EXPECT_FALSE(menu.GetNextButton().shown);
    NoCanvas canvas;
    // The pane's visibility is checked after a Draw, and the background is the one textured fill
    // that this Draw makes.
    menu.Draw(canvas);
    EXPECT_FALSE(menu.IsTilePaneVisible());
    EXPECT_EQ(canvas.textured, std::vector<std::string>{"HolvarMenuInterface::m_backTexture"});
}

TEST(MainMenu, MenusDifferingInVersionAreOne)
{
    Services s;
    s.menus.insert(5);
    HolvarMenuInterface menu(s);
    EXPECT_TRUE(menu.AddGameplayMenu(KUID(447264, 5, 1)));
    // Same user and content id with another version counts as a duplicate and adds no second
    // record.
    EXPECT_FALSE(menu.AddGameplayMenu(KUID(447264, 5, 3)));
    EXPECT_FALSE(menu.AddGameplayMenu(Menu(6))) << "not a gameplay menu";
    EXPECT_EQ(menu.GetRecords().size(), 1u);
    // Asking for something that is no gameplay menu leaves nothing active.
    menu.ShowGameplayMenu(Menu(6), KUID::Null(), true);
    EXPECT_EQ(menu.GetActive(), nullptr);
}

TEST(MainMenu, InitButtonFailuresAreLoggedEachTime)
{
    Services s;
    s.menus = {1, 2};
    s.noScript = {1};
    s.noInstance = {2};
    HolvarMenuInterface menu(s);
    menu.AddGameplayMenu(Menu(1));
    menu.AddGameplayMenu(Menu(2));
    // Capture starts after the menus are added, so the four lines come from the two ShowPage calls
    // alone, two from each.
    LogCapture log;
    menu.ShowPage(0);
    menu.ShowPage(0);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "HolvarMenuInterface::InitButton> unable to load instance script for <kuid:447264:1>");
    EXPECT_EQ(lines[1].text, "HolvarMenuInterface::InitButton> unable to create asset instance for <kuid:447264:2>");
    EXPECT_EQ(lines[2].text, lines[0].text);
    // A failed instance is not kept, not even the one that lacked just a script. The record stays
    // empty, which is why the next ShowPage tries again and logs again.
    for (const auto& r : menu.GetRecords())
        EXPECT_EQ(r.instance, nullptr);
}

TEST(MainMenu, MusicFadesOutOverThirtyFourFrames)
{
    Services s;
    HolvarMenuInterface menu(s);
    EXPECT_FLOAT_EQ(menu.GetMusicVolume(), 1.0f) << "starts at its target";
    EXPECT_EQ(s.sounds, std::vector<std::string>{"theme-music"});
    // Changed after the module was built, so the fade shows that the setting is read again while
    // the menu runs.
    s.settings["sound/menu_music_enabled"] = false;
    NoCanvas canvas;
    int frames = 0;
    // The bound of 100 ends the loop if the volume never reaches 0.
    while (menu.GetMusicVolume() > 0.0f && frames < 100) {
        menu.Draw(canvas);
        ++frames;
    }
    // A step of 0.03 a frame fits this count: 33 frames leave 0.01, and the 34th has to stop at 0
    // instead of going below it.
    EXPECT_EQ(frames, 34);
    EXPECT_FLOAT_EQ(s.volumes.back(), 0.0f);
    const size_t writes = s.volumes.size();
    menu.Draw(canvas);
    EXPECT_EQ(s.volumes.size(), writes) << "an unchanged volume is not applied again";
}

TEST(MainMenu, CreditsOpenTheBrowserOnce)
{
    Services s;
    HolvarMenuInterface menu(s);
    EXPECT_TRUE(menu.HandleMessage("menu-item-selected", "cred"));
    // An unknown item of the right message still counts as handled but opens nothing; the right
    // item under another message is refused.
    EXPECT_TRUE(menu.HandleMessage("menu-item-selected", "other"));
    EXPECT_FALSE(menu.HandleMessage("Interface-Event", "cred"));
    EXPECT_EQ(s.opened, std::vector<std::string>{HolvarMenuInterface::kCreditsAddress});
}

TEST(MainMenu, ClosingAsksTheWindowsFirst)
{
    Services s;
    // The windows refuse at first, so the first two requests must not post anything.
    s.windowsClose = false;
    {
        HolvarMenuInterface menu(s);
        menu.OnCloseRequest();
        EXPECT_EQ(s.menuBarCloses, 1);
        EXPECT_TRUE(s.posted.empty());
        // With the menu bar already closing, a further request must not start that again. It still
        // posts nothing while the windows refuse.
        s.menuBarClosing = true;
        menu.OnCloseRequest();
        EXPECT_EQ(s.menuBarCloses, 1);
        s.windowsClose = true;
        menu.OnCloseRequest();
        // Exactly one post proves that the request before this one did not post either.
        ASSERT_EQ(s.posted.size(), 1u);
        EXPECT_EQ(s.posted[0].second, "close-window");
    }
    // The menu's scope has ended, so its destructor has run. The leading slash on the event name
    // is what stops the music.
    EXPECT_EQ(s.sounds.back(), "/theme-music") << "the music stops with the module";
    EXPECT_EQ(s.itemsRemoved, 1);
}

TEST(MainMenu, ChangeNotificationsRefreshTheOpenMenu)
{
    Services s;
    s.menus.insert(1);
    HolvarMenuInterface menu(s);
    menu.ShowGameplayMenu(Menu(1), KUID::Null(), true);
    Tile& tile = *s.tiles[1];
    menu.OnChangeNotification(0x1);
    EXPECT_EQ(tile.refreshes, 0) << "within 15 ms of the start";
    // The clock goes from 1000 to 1016, just past the 15 ms, so from here on the bits alone
    // decide.
    s.now += 16;
    menu.OnChangeNotification(0x4);
    EXPECT_EQ(tile.refreshes, 0) << "other bits";
    // Of the bits tried, 0x400 and 0x2 ask for a refresh and 0x4 does not; 0x1 was sent too early
    // to tell.
    menu.OnChangeNotification(0x400);
    EXPECT_EQ(tile.refreshes, 1);
    // The clock now lies before the start. Measuring again would give -1000 ms and hold the change
    // back, so the wait has to be over for good once it has passed.
    s.now = 0;
    menu.OnChangeNotification(0x2);
    EXPECT_EQ(tile.refreshes, 2) << "later ones always pass";
}

// Every key the module takes reaches the scripts' control sets with its
// phase and modifiers, pressed and released alike.
TEST(MainMenu, EveryKeyReachesTheScriptsControlSetsWithItsModifiers)
{
    // No gameplay menu is open here, so forwarding does not depend on one.
    Services s;
    HolvarMenuInterface menu(s);
    menu.OnKey('P', true, KeyboardMap::kControl);
    menu.OnKey('P', false, KeyboardMap::kControl);
    menu.OnKey(0x1B, true, 0);
    menu.OnKey('H', true, KeyboardMap::kShift | KeyboardMap::kAlt);
    using Key = Services::ScriptKey;
    // Comparing the whole vector also checks the order and that no key is sent twice, and the last
    // entry that combined modifiers arrive together.
    EXPECT_EQ(s.scriptKeys, (std::vector<Key>{{'P', true, KeyboardMap::kControl},
                                              {'P', false, KeyboardMap::kControl},
                                              {0x1B, true, 0},
                                              {'H', true, KeyboardMap::kShift | KeyboardMap::kAlt}}));
}

} // namespace mainmenutests
