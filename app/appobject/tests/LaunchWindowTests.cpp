/*
 * Drives the launch window from the test thread and checks what it asks of its host, a recorder
 * that turns commands into short strings. Input goes in through RaiseMessage and HandleMessage,
 * and the strings are read back with Calls and Count. A queued launch also runs a pass on another
 * thread, which the host can hold shut so that a test can look at the window meanwhile. What that
 * pass posts arrives when the test thread steps the post task and pumps Win32 messages. Window
 * state is static and outlives one test, so the fixture resets it before and after.
 */
#include "launch/LaunchWindow.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "Win32TestSupport.h"
#include "gdi/Screenshot.h"
#include "labels/UICageStaticText.h"
#include "labels/UIIconControl.h"
#include "labels/UITransparentButton.h"
#include "native/NativeUIElement.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include <gtest/gtest.h>

namespace {

// Notes what the window asks for; its first wait can be held shut.
class RecordingLaunchHost final : public LaunchHost
{
public:
    void WaitForDatabaseLoad() override
    {
        // Noted before the lock is taken, because Note locks the same non-recursive mutex. It also
        // tells a waiting test that the pass has begun while the pass is still held.
        Note("pass");
        std::unique_lock<std::mutex> hold(m_mutex);
        // Ends when the host is opened or after five seconds, whichever comes first, so a test
        // that leaves it shut is slowed and not hung. With m_open already true the predicate lets
        // the pass straight through.
        m_changed.wait_for(hold, std::chrono::seconds(5), [this] { return m_open; });
    }
    void CreateGameWindow(int32_t mode, const KUID& asset) override
    {
        // A null asset leaves the mode alone, as in "game 4"; otherwise the KUID's text follows
        // after a space, as in "game 3 " and the id.
        Note("game " + std::to_string(mode) + (asset.IsNull() ? "" : " " + std::string(asset.ToString().TextOrEmpty())));
    }
    void OpenContentManager() override { Note("content"); }
    void OpenSettings(UIWindow* owner) override { Note(owner ? "settings" : "settings without owner"); }
    void OpenPurchaseContent() override { Note("purchase"); }
    void CheckPatch() override { Note("patch"); }
    void OpenHelpPage(bool rendererHelp) override { Note(rendererHelp ? "renderer help" : "help"); }
    CXString ResourcePath(const char* relative) override
    {
        return CXString((resources + "/" + relative).c_str());
    }
    std::string resources = "/nonexistent";
    std::string Localise(const char* key) override
    {
        const std::string k = key;
        // The placeholder stands twice so that a test can see both replaced: the label is expected
        // to read "Build 76401 (76401)".
        return k == "$launchwindow_build" ? "Build $(BUILD) ($(BUILD))" : "T" + k;
    }

    void Open(bool open)
    {
        {
            // The inner scope releases the mutex before the notify, so the woken pass can take it
            // at once.
            std::lock_guard<std::mutex> hold(m_mutex);
            m_open = open;
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Calls()
    {
        // Returns a copy made under the lock, so a test can walk the list while the pass goes on
        // adding to it.
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls;
    }
    size_t Count(const std::string& prefix)
    {
        size_t n = 0;
        // Matches by prefix: "game" counts both "game 4" and "game 3 ...". Calls takes the lock
        // itself, so it must not be held here.
        for (const std::string& c : Calls())
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    void Note(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    std::vector<std::string> m_calls;
};

class LaunchWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        UIWindow::ResetApplicationState();
        LaunchWindow::ResetForTests();
        // Installed last, once leftover state is cleared. The host is a member of the fixture, so
        // TearDown has to take this pointer out again before the fixture dies.
        LaunchHost::Install(&host);
    }
    void TearDown() override
    {
        // Lets go a pass that a test left held, before its window is closed; otherwise it could
        // sit out the rest of its five seconds.
        host.Open(true);
        // The bound keeps a window that stays in front despite ForceClose from looping the
        // teardown for good.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        // Messages left by the closing windows are delivered while the host is still installed,
        // and do not leak into the next test.
        win32test::Pump();
        CXMessagePostTask::Get().Step();
        LaunchHost::Install(nullptr);
        LaunchWindow::ResetForTests();
        UIWindow::ResetApplicationState();
        Win32Test::TearDown();
    }
    // Delivers posted messages until the condition holds (a minute at most).
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before anything is delivered, so one that already holds returns
        // at once. On timeout the result is false, which fails the caller's expectation instead of
        // hanging the run.
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            // Two queues need serving: posts made through CXMessagePostTask and the thread's own
            // Win32 messages. Both are handled here on the test thread, so window state changes
            // between two checks of the condition and not during one.
            CXMessagePostTask::Get().Step();
            win32test::Pump();
            std::this_thread::yield();
        }
        return true;
    }
    size_t ShownWindows()
    {
        size_t n = 0;
        // Counts visible windows of this thread for which GetParent gives nothing. The callback
        // captures nothing, as a Win32 callback must, so the counter travels through the LPARAM;
        // returning TRUE keeps the enumeration going.
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM count) {
                if (IsWindowVisible(hwnd) && !GetParent(hwnd))
                    ++*reinterpret_cast<size_t*>(count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&n));
        return n;
    }
    RecordingLaunchHost host;
};

TEST_F(LaunchWindowTest, OpensWithItsLayoutAndTheBuildNumber)
{
    LaunchWindow* window = LaunchWindow::OpenOrRaise();
    ASSERT_EQ(LaunchWindow::Current(), window);
    EXPECT_EQ(LaunchWindow::OpenOrRaise(), window) << "a second ask brings the same one up";
    RECT client{};
    GetClientRect(window->GetHWND(), &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 307);
    EXPECT_EQ(std::string(window->GetText().View()), "T$launchwindow_title");
    EXPECT_EQ(window->BuildText()->LayOutLines().at(0).text, "Build 76401 (76401)");
    const char* const texts[] = {"T$launchwindow_start_game",       "T$launchwindow_manage_content",
                                 "T$launchwindow_settings",         "T$launchwindow_purchase_content",
                                 "T$launchwindow_patch_available", "T$launchwindow_help"};
    // The index order fixed here is what other tests rely on: 0 starts the game, 1 to 5 are
    // content, settings, purchase, patch and help. Index 6 is past the end and gives null.
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_NE(window->Button(i), nullptr) << i;
        EXPECT_EQ(std::string(window->Button(i)->GetText().View()), texts[i]) << i;
    }
    EXPECT_EQ(window->Button(6), nullptr);
    // The restart notice waits for its message.
    EXPECT_FALSE(window->NoticeText()->IsVisible());
    window->RaiseMessage("requires-restart-for-settings");
    EXPECT_TRUE(window->NoticeText()->IsVisible());
}

TEST_F(LaunchWindowTest, ThePicturesComeFromTheResourcesOrTheWindowOpensWithout)
{
    for (const bool installed : {true, false}) {
        host.resources = installed ? VOSK_RESOURCES_DIR : "/nonexistent";
        LaunchWindow* window = LaunchWindow::OpenOrRaise();
        ASSERT_NE(window, nullptr) << installed;
        EXPECT_EQ(window->Background()->GetBitmap() != nullptr, installed);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(window->Button(i)->CurrentImage() != nullptr, installed) << i << " " << installed;
        if (installed) {
            // Pumped first so that pending paint messages are handled before the window is
            // captured.
            win32test::Pump();
            EXPECT_TRUE(win32::Screenshot::SaveWindow(window->GetHWND(), vosktest::ArtefactsFolder() + "/launch-window.png"));
        }
        // Without this close the second round's OpenOrRaise would bring up the same window again,
        // still holding the pictures of the first.
        window->RaiseMessage("ForceClose");
        win32test::Pump();
    }
}

TEST_F(LaunchWindowTest, ThePatchButtonAppearsOnceTheFlagIsSet)
{
    LaunchWindow* window = LaunchWindow::OpenOrRaise();
    EXPECT_FALSE(window->PatchButton()->IsVisible());
    LaunchWindow::ShowPatchAvailable();
    EXPECT_TRUE(LaunchWindow::IsPatchAvailable());
    EXPECT_TRUE(window->PatchButton()->IsVisible());
    // A second notice changes nothing, even a button hidden since.
    window->PatchButton()->SetVisible(false);
    LaunchWindow::ShowPatchAvailable();
    EXPECT_FALSE(window->PatchButton()->IsVisible());
    // A window opened later shows it from the start; the restart notice too when set before.
    window->RaiseMessage("ForceClose");
    // Set while no launch window is open, so the next one has to pick the notice up from the
    // stored state, as it does the patch flag.
    LaunchWindow::SetSettingsNeedRestart();
    LaunchWindow* next = LaunchWindow::OpenOrRaise();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->PatchButton()->IsVisible());
    EXPECT_TRUE(next->NoticeText()->IsVisible());
}

TEST_F(LaunchWindowTest, ButtonsReachTheirCommands)
{
    LaunchWindow* window = LaunchWindow::OpenOrRaise();
    const std::vector<std::string> expected = {"content", "settings", "purchase", "patch", "help"};
    // Starts at 1 because these five commands reach the host inside RaiseMessage, with no
    // stepping. Button 0 queues a launch and is checked further down.
    for (int32_t i = 1; i < 6; ++i)
        window->Button(i)->RaiseMessage("click");
    std::vector<std::string> calls = host.Calls();
    EXPECT_EQ(calls, expected);
    // Preset to not handled, so the OK expected below must have been written by the window.
    CXResult result = CXResultNotHandled;
    window->HandleMessage(result, CXMessage("engine-load-failure-help", window));
    EXPECT_EQ(result, CXResultOK);
    EXPECT_EQ(host.Calls().back(), "renderer help");
    // Nothing queued: a game-window request does nothing.
    result = CXResultNotHandled;
    window->HandleMessage(result, CXMessage("create-game-window", window));
    EXPECT_EQ(result, CXResultOK);
    EXPECT_EQ(host.Count("game"), 0u);
    // Start game queues a launch of mode 4, prepared and then asked for.
    window->Button(0)->RaiseMessage("click");
    EXPECT_TRUE(StepUntil([&] { return host.Count("game") == 1; }));
    EXPECT_EQ(host.Calls().back(), "game 4");
}

TEST_F(LaunchWindowTest, EveryQueuedRequestGetsItsOwnPassInOrder)
{
    host.Open(false); // the first pass waits until both are queued
    LaunchWindow::QueueLaunch(4, KUID::Null());
    LaunchWindow* window = LaunchWindow::Current();
    ASSERT_NE(window, nullptr) << "a request with no launch window makes one";
    EXPECT_TRUE(window->IsShown());
    LaunchWindow::QueueLaunch(3, KUID{447264, 1007, 0});
    // Both still count as queued, the one whose pass is being held included.
    EXPECT_EQ(window->QueuedCount(), 2u);
    // The progress window is up while the pass waits.
    EXPECT_TRUE(StepUntil([&] { return ShownWindows() == 2; }));
    host.Open(true);
    EXPECT_TRUE(StepUntil([&] { return host.Count("game") == 2; }));
    const std::vector<std::string> calls = host.Calls();
    // Two requests give two pass and game pairs. The order shows that the second pass starts after
    // the first game was asked for, so requests are not merged or prepared together.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "pass");
    EXPECT_EQ(calls[1], "game 4");
    EXPECT_EQ(calls[2], "pass");
    EXPECT_EQ(calls[3].rfind("game 3 ", 0), 0u) << calls[3];
    EXPECT_EQ(window->QueuedCount(), 0u);
    EXPECT_TRUE(StepUntil([&] { return ShownWindows() == 1; })) << "the progress window went";
    EXPECT_FALSE(window->IsRunning());
}

TEST_F(LaunchWindowTest, TheProgressSheetIsOneFixedKelvoLineOverTheWindowUntilItsHide)
{
    LaunchWindow* window = LaunchWindow::OpenOrRaise();
    ASSERT_NE(window, nullptr);
    // Hands the message straight to the window, so the sheet can be shown and hidden with no
    // queued launch and no pass.
    auto deliver = [&](const char* name) {
        CXResult result = CXResultNotHandled;
        window->HandleMessage(result, CXMessage(name, window));
    };
    deliver("loading-progress-show");
    UIWindowLaunchProgress* sheet = window->ProgressSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetOwnerElement(), window);
    EXPECT_EQ(std::string(sheet->GetText().View()), "Kelvo");
    RECT client{};
    GetClientRect(sheet->GetHWND(), &client);
    EXPECT_EQ(client.right - client.left, 300);
    EXPECT_EQ(client.bottom - client.top, 100);
    EXPECT_FALSE(IsWindowEnabled(window->GetHWND())) << "the launch window waits under its sheet";

    UICageStaticText* text = sheet->StatusText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetParent(), sheet);
    // In the 300 by 100 client area this leaves 13 at the left, top and right (300 - 13 = 287) and
    // runs down to the bottom edge.
    const CageRect frame = text->GetFrame();
    EXPECT_EQ(frame.left, 13);
    EXPECT_EQ(frame.top, 13);
    EXPECT_EQ(frame.right, 287);
    EXPECT_EQ(frame.bottom, 100);
    EXPECT_EQ(std::string(text->GetText().View()), "T$launchwindow_starting_game");
    const CXFontSpec& font = text->GetFont();
    EXPECT_EQ(font.GetSize(), 0);
    EXPECT_EQ(font.GetStyle(), 0);
    EXPECT_TRUE(font.GetFace().IsEmpty());
    EXPECT_EQ(font.GetAlignment(), 1);
    const CXColor& colour = font.GetColour();
    EXPECT_EQ(colour.r, 0.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_EQ(colour.b, 0.0f);
    EXPECT_EQ(colour.a, 1.0f);

    // A second show while one is up keeps the one sheet.
    deliver("loading-progress-show");
    EXPECT_EQ(window->ProgressSheet(), sheet);
    EXPECT_EQ(ShownWindows(), 2u);

    // Neither a close box nor a sizing frame, and the close of the front window is refused.
    const LONG style = GetWindowLongW(sheet->GetHWND(), GWL_STYLE);
    // WS_SYSMENU is what gives a caption its close box, and WS_THICKFRAME the sizing border, so
    // both bits must be clear.
    EXPECT_EQ(style & WS_SYSMENU, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_FALSE(sheet->IsClosable());
    EXPECT_EQ(UIWindow::GetFrontWindow(false), sheet);
    EXPECT_FALSE(UIWindow::CloseFrontWindow());
    EXPECT_EQ(window->ProgressSheet(), sheet);
    EXPECT_EQ(ShownWindows(), 2u);

    deliver("loading-progress-hide");
    EXPECT_EQ(window->ProgressSheet(), nullptr);
    EXPECT_EQ(ShownWindows(), 1u);
    EXPECT_TRUE(IsWindowEnabled(window->GetHWND()));
    // A later launch gets a sheet of its own.
    deliver("loading-progress-show");
    // Tested for null and not against the old pointer, since a new sheet could be given the same
    // address.
    EXPECT_NE(window->ProgressSheet(), nullptr);
    deliver("loading-progress-hide");
    EXPECT_EQ(window->ProgressSheet(), nullptr);
}

TEST_F(LaunchWindowTest, ClosingStopsThePassAndClearsTheCurrentWindow)
{
    host.Open(false);
    LaunchWindow::QueueLaunch(4, KUID::Null());
    LaunchWindow* window = LaunchWindow::Current();
    ASSERT_NE(window, nullptr);
    // "pass" is noted just before the wait, so from here the pass is known to have started.
    EXPECT_TRUE(StepUntil([&] { return host.Count("pass") == 1; }));
    // Nothing is stepped between this and the close, so whatever the pass posts in the gap is
    // still undelivered when the window goes.
    host.Open(true);
    window->RaiseMessage("ForceClose");
    EXPECT_EQ(LaunchWindow::Current(), nullptr);
    // What the ended pass posted finds no window.
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(host.Count("game"), 0u);
}

} // namespace
