/*
 * Drives the control with a real window and the real desktop mode, and checks what reaches the
 * world, the render view and the window style. The fixture stores the current desktop mode as the
 * full-screen mode, so entering full screen finds a match without changing the resolution.
 * RecordingWorld plays both the job queue and the input receiver: events pile up as jobs, and
 * RunJobs turns them into lines of text that the tests compare. Tests attach the world and view
 * themselves, since the fixture leaves both detached.
 */
#include "UIGLControlHolvarGame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "LogCapture.h"
#include "index/AssetIndex.h"
#include "owner/UIActionEvent.h"
#include "settings/AppSettings.h"
#include "settings/DisplayList.h"
#include "toplevel/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Jobs wait in the queue until the test runs them, as the world-state thread would.
class RecordingWorld final : public GameControlWorld, public GameInputReceiver
{
public:
    // Only stores the job, which lets a test look at the state between posting and running.
    bool Post(std::function<void()> job) override
    {
        jobs.push_back(std::move(job));
        return true;
    }
    // Clearing hasReceiver imitates a world whose receiver has gone while jobs are still queued.
    GameInputReceiver* GetInputReceiver() override { return hasReceiver ? this : nullptr; }
    void Resize(int32_t width, int32_t height) override
    {
        heard.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void Key(int32_t keyCode, bool down, int32_t modifiers) override
    {
        heard.push_back("key " + std::to_string(keyCode) + (down ? " down" : " up") + " m" + std::to_string(modifiers));
    }
    void Button(int32_t button, bool down) override
    {
        heard.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
    }
    void Wheel(int32_t axis, int64_t delta) override
    {
        heard.push_back("wheel " + std::to_string(axis) + " " + std::to_string(delta));
    }
    void Text(const CXString& utf8) override { heard.push_back(std::string("text ") + utf8.Text()); }
    void Pointer(int64_t position, int32_t modifiers, int32_t code) override
    {
        // Undoes the control's packing. The low half is cast back to int32_t, so 0xFFFFFFFB prints
        // as -5 and not as 4294967291.
        heard.push_back("pointer " + std::to_string(static_cast<int32_t>(position & 0xFFFFFFFF)) + "," +
                        std::to_string(static_cast<int32_t>(position >> 32)) + " m" + std::to_string(modifiers) +
                        " code " + std::to_string(code));
    }
    void RunJobs()
    {
        // The queue is swapped out before running, so a job that posts another cannot disturb this
        // loop; the new job waits for the next call.
        std::vector<std::function<void()>> run;
        run.swap(jobs);
        for (auto& job : run)
            job();
    }

    std::vector<std::function<void()>> jobs;
    std::vector<std::string> heard;
    bool hasReceiver = true;
};

class RecordingView final : public GameRenderView
{
public:
    // Recorded at once, because the control calls the view directly and not through the queue.
    void SetSize(int32_t width, int32_t height) override { sizes.push_back(std::to_string(width) + "x" + std::to_string(height)); }
    std::vector<std::string> sizes;
};

class GameRenderControlTest : public win32test::Win32Test
{
protected:
    // Settings and window state are reset before the window is made, so nothing carries over from
    // an earlier test. The control is opened and then added to a visible window of 400 by 300 (500
    // - 100 by 400 - 100).
    void SetUp() override
    {
        Win32Test::SetUp();
        UIWindow::ResetApplicationState();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AppSettings::ResetCachesForTests();
        DisplayList::InstallSource(nullptr);
        DEVMODEW current{};
        current.dmSize = sizeof(current);
        // The desktop's own mode is needed for the stored settings below, so without it the test
        // stops here.
        ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current));
        screenWidth = static_cast<int32_t>(current.dmPelsWidth);
        screenHeight = static_cast<int32_t>(current.dmPelsHeight);
        screenRate = static_cast<int32_t>(current.dmDisplayFrequency);
        AppSettings::SetFullScreenDisplay(0);
        AppSettings::SetFullScreenMode(screenWidth, screenHeight, false, screenRate);

        window = new UIWindow();
        window->SetHasMenuBar(false);
        window->Open();
        window->SetAnchors(100, 100, 500, 400, 0, 0);
        window->SetVisible(true);
        control = new UIGLControlHolvarGame();
        // With these anchors the control follows the window's size, which the layout test relies
        // on.
        control->SetAnchors(0, 0, 0, 0, 2, 2);
        control->Open();
        window->AddChild(control);
        win32test::Pump();
    }
    void TearDown() override
    {
        // Closes windows from the front until none is left. The limit of 100 keeps a window that
        // refuses to close from hanging the run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        win32test::Pump();
        // Puts the desktop mode and the cursor back even if a test stopped while in full screen.
        ChangeDisplaySettingsW(nullptr, 0);
        ClipCursor(nullptr);
        AppSettings::ResetCachesForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        UIWindow::ResetApplicationState();
        Win32Test::TearDown();
    }

    // Hands the event straight to HandleMessage, so no native input or focus is involved. The
    // result is not checked.
    void Raise(int32_t kind, int32_t code, int32_t modifiers = 0, double wheel = 0.0)
    {
        UIActionEvent event(control);
        event.kind = kind;
        event.code = code;
        event.modifiers = modifiers;
        event.wheel = wheel;
        CXResult result = CXResultOK;
        control->HandleMessage(result, event);
    }

    UIWindow* window = nullptr;
    UIGLControlHolvarGame* control = nullptr;
    RecordingWorld world;
    RecordingView view;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t screenRate = 0;
};

// Posts one event of each sort, then runs them together to check both their order and their
// contents. The first key is raised before the world is attached and must not appear in the list.
TEST_F(GameRenderControlTest, InputBecomesJobsThatReachTheReceiverOnTheWorldThread)
{
    EXPECT_EQ(control->GetDrawingMode(), UICustomControl::kNoPaint);
    EXPECT_TRUE(control->TracksHover());
    // No world: dropped.
    Raise(UIActionEvent::kKeyPressed, 65);
    control->SetWorldState(&world);
    Raise(UIActionEvent::kWheel, 1, 0, -240.0);
    Raise(UIActionEvent::kButtonPressed, 1);
    Raise(UIActionEvent::kButtonReleased, 1);
    // Shift is 2 and Control 16, so the modifiers are heard as m18.
    Raise(UIActionEvent::kKeyPressed, 65, UIActionEvent::kShift | UIActionEvent::kControl);
    Raise(UIActionEvent::kKeyReleased, 65, UIActionEvent::kShift);
    // One UTF-16 unit is 2 bytes; it arrives as the two UTF-8 bytes C3 A9.
    control->TextInput(u"\u00e9", 2, 0);
    control->MouseEvent(CagePoint{12, 34}, 0, UICustomControl::kHover);
    // The negative x checks that its sign bits do not spill into y.
    control->MouseEvent(CagePoint{-5, 7}, 1, UICustomControl::kDrag);
    // Nothing runs until the world thread takes the jobs.
    EXPECT_TRUE(world.heard.empty());
    world.RunJobs();
    const std::vector<std::string> expected = {
        "wheel 1 -240", "button 1 down", "button 1 up", "key 65 down m18", "key 65 up m2", "text \xC3\xA9",
        "pointer 12,34 m0 code 6", "pointer -5,7 m1 code 2"};
    EXPECT_EQ(world.heard, expected);

    // A receiver gone by the time the job runs hears nothing.
    Raise(UIActionEvent::kKeyPressed, 66);
    // Cleared after the key was posted, which shows that the receiver is looked up when the job
    // runs and not when it is queued.
    world.hasReceiver = false;
    world.RunJobs();
    EXPECT_EQ(world.heard.size(), expected.size());
}

// The second frame has equal top and bottom, so its height of 0 must be raised to 1 while the
// width stays 400.
TEST_F(GameRenderControlTest, TheViewAndTheWorldHearTheSizeAtLeastOneByOne)
{
    control->SetWorldState(&world);
    control->SetRenderView(&view);
    window->SetAnchors(100, 100, 500, 400, 0, 0);
    control->UpdateLayout();
    window->SetAnchors(100, 100, 500, 100, 0, 0);
    control->UpdateLayout();
    world.RunJobs();
    // Layout may run more often than the two explicit calls, so only a minimum count and the first
    // and last sizes are checked.
    ASSERT_GE(view.sizes.size(), 2u);
    EXPECT_EQ(view.sizes.front(), "400x300");
    EXPECT_EQ(view.sizes.back(), "400x1");
    ASSERT_GE(world.heard.size(), 2u);
    EXPECT_EQ(world.heard.front(), "resize 400x300");
    EXPECT_EQ(world.heard.back(), "resize 400x1");
}

TEST_F(GameRenderControlTest, AltReturnTogglesFullScreenAndStillReachesTheGame)
{
    control->SetWorldState(&world);
    // Taken before any toggle, to compare with the style after leaving.
    const LONG style = GetWindowLongW(window->GetHWND(), GWL_STYLE);
    ASSERT_NE(style & WS_CAPTION, 0);
    // Return without Alt must reach the game but leave the window as it is.
    Raise(UIActionEvent::kKeyPressed, 13);
    EXPECT_FALSE(control->IsFullScreen());
    Raise(UIActionEvent::kKeyPressed, 13, UIActionEvent::kAlt);
    ASSERT_TRUE(control->IsFullScreen());
    EXPECT_EQ(GetWindowLongW(window->GetHWND(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU), 0);
    const CageRect full = window->GetFrame();
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.right, screenWidth);
    EXPECT_EQ(full.bottom, screenHeight);
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, screenWidth);

    // Switching to another program leaves full screen: style and frame come back.
    control->ActivationChanged(false);
    EXPECT_FALSE(control->IsFullScreen());
    // WS_VISIBLE is masked out on both sides, so only the rest of the style has to match.
    EXPECT_EQ(GetWindowLongW(window->GetHWND(), GWL_STYLE) & ~WS_VISIBLE, style & ~WS_VISIBLE);
    const CageRect back = window->GetFrame();
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.top, 100);
    EXPECT_EQ(back.right, 500);
    EXPECT_EQ(back.bottom, 400);
    world.RunJobs();
    std::vector<std::string> keys;
    // Resize lines share the same list, so the key lines are picked out first.
    for (const std::string& line : world.heard)
        if (line.rfind("key", 0) == 0)
            keys.push_back(line);
    // Both presses are heard, the second with Alt as m8: toggling does not swallow the key.
    EXPECT_EQ(keys, (std::vector<std::string>{"key 13 down m0", "key 13 down m8"}));
    // The world heard the full-screen size, then the window's own again.
    EXPECT_NE(std::find(world.heard.begin(), world.heard.end(),
                        "resize " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight)),
              world.heard.end());
    EXPECT_EQ(world.heard.back(), "resize 400x300");
}

// Covers the two refusals from windowed state, each with its own log line, and then the case where
// a missing mode must not trap the user in full screen.
TEST_F(GameRenderControlTest, AModeTheDisplayDoesNotOfferOrAMissingDisplayLeavesTheWindowAlone)
{
    LogCapture log;
    auto errors = [&log](const std::string& text) {
        size_t n = 0;
        // The conditional binds more loosely than &&, so a line adds 1 only if both level and text
        // match.
        for (const LogCapture::Line& line : log.Take())
            n += line.level == 3 && line.text == text ? 1 : 0;
        return n;
    };
    // The size is valid and only the rate is off, so the refusal depends on the refresh rate being
    // compared too.
    AppSettings::SetFullScreenMode(screenWidth, screenHeight, false, screenRate + 15);
    control->ToggleFullScreen();
    EXPECT_FALSE(control->IsFullScreen());
    EXPECT_EQ(1u, errors("UIGLControlHolvarGame::ToggleFullScreen> can't find the requested mode"));
    EXPECT_NE(GetWindowLongW(window->GetHWND(), GWL_STYLE) & WS_CAPTION, 0);

    AppSettings::SetFullScreenMode(screenWidth, screenHeight, false, screenRate);
    // Index 3 stands for a missing display, so this expects fewer than four to be listed.
    AppSettings::SetFullScreenDisplay(3);
    control->ToggleFullScreen();
    EXPECT_FALSE(control->IsFullScreen());
    EXPECT_EQ(1u, errors("UIGLControlHolvarGame::ToggleFullScreen> can't find the requested display"));

    // Full screen whose mode has gone from the settings: the toggle leaves it.
    AppSettings::SetFullScreenDisplay(0);
    control->ToggleFullScreen();
    ASSERT_TRUE(control->IsFullScreen());
    // Whether or not the display offers this mode, the toggle leaves, because full screen is
    // already on.
    AppSettings::SetFullScreenMode(640, 480, false, 60);
    control->ToggleFullScreen();
    EXPECT_FALSE(control->IsFullScreen());
    EXPECT_NE(GetWindowLongW(window->GetHWND(), GWL_STYLE) & WS_CAPTION, 0);
}

// No deactivation is sent, so leaving full screen here is the work of Close alone. The window
// itself stays open, which is why its style and frame can still be read.
TEST_F(GameRenderControlTest, ClosingWhileFullScreenPutsTheDesktopBack)
{
    control->ToggleFullScreen();
    ASSERT_TRUE(control->IsFullScreen());
    control->Close();
    EXPECT_NE(GetWindowLongW(window->GetHWND(), GWL_STYLE) & WS_CAPTION, 0);
    const CageRect back = window->GetFrame();
    // The restored width is the fixture's 500 - 100.
    EXPECT_EQ(back.right - back.left, 400);
}

} // namespace
