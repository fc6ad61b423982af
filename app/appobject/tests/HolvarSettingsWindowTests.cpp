/*
 * Drives the settings window through its controls and checks what reaches the settings store, the
 * host, the display list and the render server. Tests set a control's value and, where a handler
 * must run, raise the message a user's action would send; closing the window then writes the
 * values. The fixture swaps in two invented displays and a host that records its calls, so no
 * folder dialog, browser or password store is touched. Nearly everything involved is process-wide,
 * so it is reset before and after each test. Closing the last shown window asks the program to
 * quit, which is why most tests open a second one first.
 */
#include "settings/HolvarSettingsWindow.h"

#include <set>
#include <string>
#include <vector>

#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "controls/UITabControl.h"
#include "index/AssetIndex.h"
#include "index/HolvarSettings.h"
#include "labels/UICageStaticText.h"
#include "launch/LaunchWindow.h"
#include "options/RenderOptionsState.h"
#include "settings/DisplayList.h"
#include "sheets/UIWindowSheet.h"
#include "shell/CXMenu.h"

#include <gtest/gtest.h>

namespace {

// Two attached displays, the first of them primary: DISPLAY1 with three modes and DISPLAY2 with
// one. Tests pick modes by their position in these tables.
class SettingsTwoDisplays final : public DisplayList::Source
{
public:
    bool EnumDevice(uint32_t index, DISPLAY_DEVICEW& device) override
    {
        if (index > 1)
            return false;
        const std::u16string name = index == 0 ? u"\\\\.\\DISPLAY1" : u"\\\\.\\DISPLAY2";
        const std::u16string adapter = index == 0 ? u"Main" : u"Side";
        std::copy(name.begin(), name.end(), device.DeviceName);
        std::copy(adapter.begin(), adapter.end(), device.DeviceString);
        device.StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        return true;
    }
    bool EnumMode(const char16_t* deviceName, uint32_t index, DEVMODEW& mode) override
    {
        const bool main = std::u16string(deviceName) == u"\\\\.\\DISPLAY1";
        static const int kMain[][3] = {{1024, 768, 60}, {1920, 1080, 60}, {1920, 1080, 75}};
        static const int kSide[][3] = {{1280, 1024, 60}};
        const int(*modes)[3] = main ? kMain : kSide;
        const uint32_t count = main ? 3 : 1;
        // The current mode is the first row, so it leads the list without adding an entry, and
        // popup positions match the rows: 1 is 1920 x 1080 at 60 Hz, 2 the same size at 75 Hz.
        const uint32_t at = index == ENUM_CURRENT_SETTINGS ? 0 : index;
        if (at >= count)
            return false;
        mode.dmPelsWidth = static_cast<DWORD>(modes[at][0]);
        mode.dmPelsHeight = static_cast<DWORD>(modes[at][1]);
        mode.dmDisplayFrequency = static_cast<DWORD>(modes[at][2]);
        mode.dmBitsPerPel = 32;
        return true;
    }
};

// Stands in for the system behind the window. Requests are noted in the order they come, so a test
// can compare the whole list and also notice a call that should not have happened.
class SettingsRecordingHost final : public SettingsWindowHost
{
public:
    int32_t PickFolder(UIWindow*, CXString& folder) override
    {
        calls.push_back("pick");
        // Only a result of 1 counts as a choice; otherwise the caller's folder is left as it was,
        // as when a dialog is cancelled.
        if (pickResult == 1)
            folder = CXString(picked.c_str());
        return pickResult;
    }
    void OpenURL(const CXString& url) override { calls.push_back(std::string("open ") + url.Text()); }
    CXString GetUserDataRedirect() override { return CXString(folder.c_str()); }
    bool SetUserDataRedirect(const CXString& f) override
    {
        // The text may be null, and building a std::string from a null pointer is undefined.
        const std::string wanted = f.Text() ? f.Text() : "";
        calls.push_back("data folder " + wanted);
        // Searching backwards from position 0 tests the prefix: "/data/third" is accepted,
        // "/nowhere" is refused. The call has been noted by then, so refused folders show up in
        // the list too.
        if (wanted.rfind("/data/", 0) != 0)
            return false;
        folder = wanted;
        return true;
    }
    void CheckPatch() override { calls.push_back("patch"); }
    // Gives the password only for the user it was stored under, and an empty one for anyone else.
    std::string LoadPassword(const std::string& user) override { return user == secretUser ? secret : std::string(); }
    bool StoreCredentials(const std::string& user, const std::string& password) override
    {
        calls.push_back("account " + user + " " + password);
        secretUser = user;
        secret = password;
        return true;
    }
    const InterfaceTextDB::Language* GetLanguageTable() override
    {
        // Without a table of its own the host falls back on the base class's, so only the test
        // that needs another language list sets one.
        return languages ? languages : SettingsWindowHost::GetLanguageTable();
    }
    CXString ResourcePath(const char* relative) override
    {
        return CXString((std::string(VOSK_RESOURCES_DIR) + "/" + relative).c_str());
    }

    // Reading the password or the data folder leaves no entry here; only requests that act on
    // something do.
    std::vector<std::string> calls;
    std::string folder = "/data/first";
    std::string picked;
    // 0 stands for a cancelled dialog, 1 for a chosen folder.
    int32_t pickResult = 0;
    std::string secretUser;
    std::string secret;
    // Not owned: the table must outlive every window opened with it.
    const InterfaceTextDB::Language* languages = nullptr;
};

class SettingsWindowTest : public win32test::Win32Test
{
protected:
    // The store is emptied before the cached settings are dropped, and the displays and host are
    // in place before a test can open the window, which reads from all of them.
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AppSettings::ResetCachesForTests();
        HolvarSettings::ResetForTests();
        HolvarSettingsWindow::ResetForTests();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        DisplayList::InstallSource(&displays);
        SettingsWindowHost::Install(&host);
        E2::ResetRenderOptions();
    }
    void TearDown() override
    {
        // Windows are closed while the host and displays they use are still installed. The limit
        // of 100 ends the loop even if a window ignores the message.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        // The holder window goes after the others, and the pump handles the messages left over
        // before the pieces behind the windows are taken away.
        DestroyHolderWindow();
        win32test::Pump();
        SettingsWindowHost::Install(nullptr);
        E2::ResetRenderOptions();
        DisplayList::InstallSource(nullptr);
        HolvarSettingsWindow::ResetForTests();
        LaunchWindow::ResetForTests();
        HolvarSettings::ResetForTests();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        AppSettings::ResetCachesForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        UIWindow::ResetApplicationState();
        Win32Test::TearDown();
    }

    // Another shown window, so closing the settings does not end the program.
    UIWindow* OpenOtherWindow()
    {
        // The test does not close this window itself; the loop in TearDown does.
        auto* other = new UIWindow();
        other->SetHasMenuBar(false);
        other->Open();
        other->SetAnchors(10, 10, 110, 110, 0, 0);
        other->SetVisible(true);
        return other;
    }

    // Every "section/key" the settings hold.
    static std::set<std::string> StoredKeys()
    {
        std::set<std::string> keys;
        // Walks a copy of the settings, two levels deep: the outer tags are sections and the inner
        // ones keys, giving entries such as "render/shadow_size".
        const TagContainer all = AssetIndex::Global().CopySettings();
        for (uint64_t i = 0; i < all.GetTagCount(); ++i) {
            const Zel::PString section = all.GetTagName(i);
            const TagContainer inner = all.GetSoupAt(i);
            for (uint64_t k = 0; k < inner.GetTagCount(); ++k)
                keys.insert(std::string(section.Text()) + "/" + inner.GetTagName(k).Text());
        }
        return keys;
    }

    // Counts the prompt sheets lying in front of the other windows and closes each as it goes,
    // since only then does the next come to the front. A second call therefore starts from
    // nothing, which lets a test count the sheets of each closing separately.
    static int VisibleSheets()
    {
        int n = 0;
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(false);
            // The first window that is no prompt sheet ends the count.
            if (!w || !dynamic_cast<TextPromptSheet*>(w))
                break;
            ++n;
            w->RaiseMessage("ForceClose");
        }
        return n;
    }

    SettingsTwoDisplays displays;
    SettingsRecordingHost host;
};

TEST_F(SettingsWindowTest, ClosingWritesEveryValueOfTheWindowAndNothingElse)
{
    OpenOtherWindow();
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetText().Text(), "Vosk Settings");
    window->FullScreenBox()->SetChecked(true);
    window->BackupsBox()->SetText(CXString("12"));
    // Entry 2 is 1920 x 1080 at 75 Hz, the numbers expected in the store below.
    window->ModePopup()->SetSelection(2);
    window->RequestClose();

    // Compared as a whole set, so a missing key fails and so does an extra one. The antialiasing
    // level, for example, was not changed and must stay out.
    const std::set<std::string> expected = {
        "developer/enable_developer_tools",
        "developer/max_backup_folders",
        "holvarcontent/manage_content_as_thumbnails",
        "interface/language",
        "performance/physx_simulation",
        "performance/process_objects_behind_camera",
        "render/full_screen_display",
        "render/full_screen_height",
        "render/full_screen_refresh_rate",
        "render/full_screen_resolution_stretched",
        "render/full_screen_width",
        "render/multithreaded_mode",
        "render/shadow_size",
        "render/start_full_screen",
        "render/texture_streaming",
        "render/water_quality",
    };
    EXPECT_EQ(StoredKeys(), expected);
    EXPECT_EQ(KOBGetSettingInt("developer", "max_backup_folders", -1), 12);
    EXPECT_EQ(KOBGetSettingInt("render", "full_screen_width", -1), 1920);
    EXPECT_EQ(KOBGetSettingInt("render", "full_screen_refresh_rate", -1), 75);
    EXPECT_TRUE(KOBGetSettingBool("render", "start_full_screen", false));
    // No language was stored beforehand; closing writes the code of the item the popup had
    // selected.
    EXPECT_STREQ(KOBGetSettingString("interface", "language").Text(), "US");
    // An account nobody touched is not written again.
    EXPECT_EQ(host.calls, std::vector<std::string>{});
    // The render server took the shadow options of quality "off" and kept the rest of its record.
    RenderOptions record;
    E2::GetRenderOptions(record);
    // These are the numbers FillShadowOptions gives for quality 0: 3 splits, weight 0.95, size
    // 2048 and distance 500. The leading 0 alone switches the shadows off.
    EXPECT_EQ(record.flags1to3[0], 0);
    EXPECT_EQ(record.flags1to3[1], 1);
    EXPECT_EQ(record.option1, 3);
    EXPECT_FLOAT_EQ(record.option2, 0.95f);
    EXPECT_EQ(record.option4, 2048);
    EXPECT_FLOAT_EQ(record.option5, 500.0f);
    EXPECT_EQ(record.flags6to8[0], 0);
    EXPECT_EQ(record.flags6to8[2], 1);
    EXPECT_EQ(HolvarSettingsWindow::Current(), nullptr);
}

TEST_F(SettingsWindowTest, TheAccountPasswordGoesToTheProtectedStoreNeverIntoTheSettings)
{
    OpenOtherWindow();
    // The user name is an ordinary setting, while its password comes from the host. The window has
    // to bring the two together when it opens.
    KOBSetSettingString("internet", "username", Zel::PString("driver"));
    host.secretUser = "driver";
    host.secret = "old secret";
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "internet");
    EXPECT_EQ(window->Tabs()->GetSelectedPage(), HolvarSettingsWindow::kInternet);
    EXPECT_STREQ(window->UserNameBox()->GetText().Text(), "driver");
    EXPECT_STREQ(window->PasswordBox()->GetText().Text(), "old secret");
    window->PasswordBox()->SetText(CXString("new secret"));
    // Setting the text alone stores nothing; the message stands for the Enter key and makes the
    // window hand the account to the host.
    window->PasswordBox()->RaiseMessage("UIEditTextControl::enter");
    EXPECT_EQ(host.calls, std::vector<std::string>{"account driver new secret"});
    // Leaving the box again with nothing changed writes nothing more.
    window->UserNameBox()->RaiseMessage("UIEditTextControl::text-closed");
    window->RequestClose();
    // The list is still one entry long, so closing did not store the same account a second time.
    EXPECT_EQ(host.calls, std::vector<std::string>{"account driver new secret"});
    // The password must not turn up in the settings, not even as an empty key.
    EXPECT_EQ(StoredKeys().count("internet/password"), 0u);
}

TEST_F(SettingsWindowTest, ASecondShowRaisesTheFirstWindowAndSelectsTheNamedTab)
{
    OpenOtherWindow();
    HolvarSettingsWindow* first = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "performance");
    EXPECT_EQ(first->Tabs()->GetSelectedPage(), HolvarSettingsWindow::kPerformance);
    // The same pointer shows that no second window was made; the open one came to the front and
    // changed its page.
    EXPECT_EQ(HolvarSettingsWindow::ShowSettingsWindow(nullptr, "install"), first);
    EXPECT_EQ(first->Tabs()->GetSelectedPage(), HolvarSettingsWindow::kInstallation);
    EXPECT_EQ(UIWindow::GetFrontWindow(false), first);
    // The developer page cannot be chosen by name.
    EXPECT_EQ(HolvarSettingsWindow::ShowSettingsWindow(nullptr, "developer"), first);
    EXPECT_EQ(first->Tabs()->GetSelectedPage(), HolvarSettingsWindow::kInstallation);
    EXPECT_EQ(HolvarSettingsWindow::Current(), first);
}

TEST_F(SettingsWindowTest, ModesAreLabelledBySizeRateAndStretchAndTheStoredOneIsSelected)
{
    // A rate of 0 means unknown and is left out. The colon appears when a rate or the stretch mark
    // follows, and with both it is written once.
    const struct
    {
        int32_t w, h, rate;
        bool stretched;
        const char* label;
    } cases[] = {{1920, 1080, 60, false, "1920 x 1080 : 60 Hz"},
                 {1024, 768, 0, false, "1024 x 768"},
                 {1280, 720, 0, true, "1280 x 720 : stretched"},
                 {1280, 720, 50, true, "1280 x 720 : 50 Hz stretched"}};
    for (const auto& c : cases)
        EXPECT_STREQ(HolvarSettingsWindow::ModeLabel(c.w, c.h, c.rate, c.stretched).Text(), c.label);

    OpenOtherWindow();
    // The stored mode is the second in the list, not the current one, so selection 1 shows that
    // the popup is matched against the settings.
    AppSettings::SetFullScreenMode(1920, 1080, false, 60);
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    EXPECT_EQ(window->DisplayPopup()->GetMenu().GetItemCount(), 2);
    EXPECT_EQ(window->DisplayPopup()->GetSelection(), 0);
    EXPECT_EQ(window->ModePopup()->GetMenu().GetItemCount(), 3);
    EXPECT_EQ(window->ModePopup()->GetSelection(), 1);
    EXPECT_FALSE(window->ModePopup()->IsEnabled());
    window->FullScreenBox()->SetChecked(true);
    // SetChecked changes the box without running its handler; the click message is what enables
    // the mode popup.
    window->FullScreenBox()->RaiseMessage("click");
    EXPECT_TRUE(window->ModePopup()->IsEnabled());

    // Choosing the other display lists its modes; none matches, so the first is chosen.
    window->DisplayPopup()->SetSelection(1);
    window->DisplayPopup()->RaiseMessage("click");
    // The choice reaches DisplayList at once, before the window is closed, because the mode list
    // is built for its selected display.
    EXPECT_EQ(DisplayList::GetSelectedDisplay(), 1);
    ASSERT_EQ(window->ModePopup()->GetMenu().GetItemCount(), 1);
    EXPECT_EQ(window->ModePopup()->GetSelection(), 0);
    window->RequestClose();
    EXPECT_EQ(KOBGetSettingInt("render", "full_screen_display", -1), 1);
    // The mode written must belong to the display written: 1280 is the width of the second
    // display's only mode.
    EXPECT_EQ(KOBGetSettingInt("render", "full_screen_width", -1), 1280);
}

TEST_F(SettingsWindowTest, WithOneLanguageTheLanguageRowIsHiddenAndTheThumbnailsBoxMovesUp)
{
    // The row with "END" closes the table, so this one holds a single language. It is static
    // because the host keeps only a pointer to it.
    static const InterfaceTextDB::Language kOne[] = {{"core", "US", "$lnch_lang_en"}, {"END", "", ""}};
    OpenOtherWindow();
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    EXPECT_EQ(window->LanguagePopup()->GetMenu().GetItemCount(), 4);
    EXPECT_TRUE(window->LanguagePopup()->IsVisible());
    // 103 with the language row and 73 without it: the box moves up by 30 into the free space.
    EXPECT_EQ(window->ThumbnailsBox()->GetPosition().y, 103);
    window->RequestClose();

    // The table has to be in place before the window opens, as the popup is filled from it then.
    host.languages = kOne;
    KOBSetSettingString("interface", "language", Zel::PString("XX"));
    window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    EXPECT_FALSE(window->LanguagePopup()->IsVisible());
    EXPECT_FALSE(window->LanguageLabel()->IsVisible());
    EXPECT_EQ(window->ThumbnailsBox()->GetPosition().y, 73);
    // An unknown stored language selects the first item.
    EXPECT_EQ(window->LanguagePopup()->GetSelection(), 0);
}

TEST_F(SettingsWindowTest, TheDeveloperRowsSitLowerForTheFrenchTexts)
{
    OpenOtherWindow();
    // French moves both rows down by 17, from 43 to 60 and from 73 to 90. The code is compared
    // without regard to case, and German stays at the usual height, so the shift belongs to French
    // alone.
    const struct
    {
        const char* language;
        int32_t backupsTop;
        int32_t toolsTop;
    } cases[] = {{"US", 43, 73}, {"fr", 60, 90}, {"FR", 60, 90}, {"DE", 43, 73}};
    for (const auto& c : cases) {
        KOBSetSettingString("interface", "language", Zel::PString(c.language));
        // The positions are settled when the window is opened, so each language needs a window of
        // its own.
        HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
        EXPECT_EQ(window->BackupsBox()->GetPosition().y, c.backupsTop) << c.language;
        EXPECT_EQ(window->DeveloperToolsBox()->GetPosition().y, c.toolsTop) << c.language;
        // Closing writes the language item's code back, so the next case stores its own.
        window->RequestClose();
    }
}

TEST_F(SettingsWindowTest, TheRestartWarningComesOncePerProcessAndAnUnchangedLevelNeedsNoRestart)
{
    LaunchWindow::ResetForTests();
    // The launch window stays open throughout. It keeps closing the settings from ending the
    // program, and it is where the restart notice appears.
    LaunchWindow* launch = LaunchWindow::OpenOrRaise();
    ASSERT_NE(launch, nullptr);
    EXPECT_FALSE(launch->NoticeText()->IsVisible());
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    // The stored antialiasing level chosen again: no restart.
    window->AntialiasingPopup()->SetSelection(0);
    window->Apply();
    EXPECT_FALSE(window->NeedsRestart());
    window->RequestClose();
    EXPECT_EQ(VisibleSheets(), 0);
    // Still absent after Apply and closing: a level that did not change is not written, even as
    // its default.
    EXPECT_EQ(KOBGetSettingInt("render", "antialising_detail", -999), -999);

    window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    // Texture streaming is one of the settings that need a restart; flipping the box makes the
    // change certain whatever it showed.
    window->StreamingBox()->SetChecked(!window->StreamingBox()->IsChecked());
    window->RequestClose();
    // The count also closes the sheet, so the 0 further down speaks for the third closing only.
    EXPECT_EQ(VisibleSheets(), 1);
    // The launch window shows its restart notice.
    EXPECT_TRUE(launch->NoticeText()->IsVisible());

    window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    window->StreamingBox()->SetChecked(!window->StreamingBox()->IsChecked());
    window->RequestClose();
    // The change again needs a restart, but the user has already been told in this process.
    EXPECT_EQ(VisibleSheets(), 0);
}

TEST_F(SettingsWindowTest, TheBackupsBoxKeepsAtLeastOneAndIgnoresTextThatIsNoNumber)
{
    OpenOtherWindow();
    // The rows build on each other and their order matters: "" and "abc" keep the 12 stored by the
    // first row. A number below one is raised instead, so "0" gives 1 and not 12.
    const struct
    {
        const char* typed;
        int32_t stored;
    } cases[] = {{"12", 12}, {"", 12}, {"abc", 12}, {"0", 1}, {"-4", 1}, {"30", 30}};
    for (const auto& c : cases) {
        HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
        window->BackupsBox()->SetText(CXString(c.typed));
        window->RequestClose();
        EXPECT_EQ(KOBGetSettingInt("developer", "max_backup_folders", -1), c.stored) << "'" << c.typed << "'";
    }
}

TEST_F(SettingsWindowTest, TheButtonsPickTheDataFolderOpenThePagesAndAskForAPatch)
{
    OpenOtherWindow();
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "install");
    EXPECT_STREQ(window->DataPathBox()->GetText().Text(), "/data/first");
    // A cancelled dialog changes nothing and asks for no restart. It leaves only the first "pick"
    // in the list, with no data folder entry after it.
    host.pickResult = 0;
    window->BrowseButton()->RaiseMessage("click");
    EXPECT_FALSE(window->NeedsRestart());
    host.pickResult = 1;
    host.picked = "/data/second";
    window->BrowseButton()->RaiseMessage("click");
    EXPECT_TRUE(window->NeedsRestart());
    // The box shows the new folder once the host has accepted it.
    EXPECT_STREQ(window->DataPathBox()->GetText().Text(), "/data/second");
    window->DataPathBox()->SetText(CXString("/data/third"));
    // Leaving the box with a typed path records it just as the folder dialog does.
    window->DataPathBox()->RaiseMessage("UIEditTextControl::text-closed");
    // A folder that cannot be recorded: the box shows the configured one again.
    window->DataPathBox()->SetText(CXString("/nowhere"));
    window->DataPathBox()->RaiseMessage("UIEditTextControl::text-closed");
    EXPECT_STREQ(window->DataPathBox()->GetText().Text(), "/data/third");
    window->PerformanceHelpButton()->RaiseMessage("click");
    window->CreateAccountButton()->RaiseMessage("click");
    window->UpdatesButton()->RaiseMessage("click");
    // The order shows how a choice proceeds: first the dialog, then the request to record the
    // folder. "/nowhere" is listed although it was refused, because the host notes the request
    // before judging it.
    const std::vector<std::string> expected = {
        "pick",
        "pick",
        "data folder /data/second",
        "data folder /data/third",
        "data folder /nowhere",
        std::string("open ") + HolvarSettingsWindow::kHelpURL,
        std::string("open ") + HolvarSettingsWindow::kRegisterURL,
        "patch",
    };
    EXPECT_EQ(host.calls, expected);
    EXPECT_STREQ(window->UserIdBox()->GetText().Text(), "-2");
}

TEST_F(SettingsWindowTest, AFolderThatCannotBeRecordedNeedsNoRestart)
{
    OpenOtherWindow();
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "install");
    host.pickResult = 1;
    // The host takes only paths under "/data/", so the dialog succeeds and the recording fails.
    // The restart flag must follow the recording, and the box must return to the folder still in
    // force.
    host.picked = "/nowhere";
    window->BrowseButton()->RaiseMessage("click");
    EXPECT_FALSE(window->NeedsRestart());
    EXPECT_STREQ(window->DataPathBox()->GetText().Text(), "/data/first");
}

TEST_F(SettingsWindowTest, ClosingTheLastShownWindowEndsTheProgram)
{
    // No other window is opened here, unlike in most tests above, so the settings window is the
    // last one shown.
    HolvarSettingsWindow* window = HolvarSettingsWindow::ShowSettingsWindow(nullptr, "");
    // Checked before closing as well, so the request below is known to come from the close.
    EXPECT_FALSE(UIWindow::IsQuitRequested());
    window->RequestClose();
    EXPECT_TRUE(UIWindow::IsQuitRequested());
}

} // namespace
