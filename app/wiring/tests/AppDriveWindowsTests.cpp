// The drive's world's window system: a drive made with it gives its world's
// scripts the windows their browsers open in, on the world's own thread; the
// windows are drawn over the drive's picture, take the pointer over them and
// the keys and typed text while one holds the focus, close by their close box
// or Esc and close with the world. The drive's steps run the world's scripts.

#include "AppDriveWindows.h"
#include "ConstructorsScriptsSupport.h"
#include "AppWorldScripts.h"

#include "DrivePng.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "ScriptCompileSupport.h"
#include "ThreeAssetFixture.h"
#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "products/GSOProductFilter.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptClasses.h"
#include "box/IHTMLBox.h"
#include "browser/IBrowser.h"
#include "window/HTMLWindow.h"
#include "menubar/DlgMenuBar.h"
#include "world/GSOConstructors.h"
#include "WorldScriptProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace appdrivewindows {

// The game objects' natives the probe calls, with Sniff, which it needs to
// hear its browser's messages.
constexpr const char* kGameObject = R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void SendMessage(GameObject dst, string major, string minor);
  public native void Sniff(GameObject target, string major, string minor, bool state);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)";

const std::vector<vosktest::ScriptLibraries::Source> kSources = {
    {"gs.gs", kGameObject},
    {"kuid.gs", "include \"gs.gs\"\nclass KUID isclass GSObject {};\n"},
    {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
    {"soup.gs", "include \"gs.gs\"\nclass Soup isclass GSObject {};\n"},
    {"stringtable.gs", "include \"gs.gs\"\nclass StringTable isclass GSObject {};\n"},
    {"kuidlist.gs", "include \"gs.gs\"\nclass KUIDList isclass GSObject {};\n"},
    {"image.gs", "include \"gs.gs\"\nclass Image isclass GSObject {};\n"},
    {"menu.gs", "include \"gs.gs\"\nclass Menu isclass GSObject {};\n"},
    {"drivercharacter.gs", R"(
include "gs.gs"
include "soup.gs"
game class DriverCharacter isclass GameObject {};
class DriverScheduleCommand isclass GSObject {};
)"},
    {"drivercommand.gs", R"(
include "drivercharacter.gs"
game class DriverCommand isclass GameObject {};
)"},
    // A script that opens its window one way or the other, fills and places it.
    {"windowprobe.gs", R"(
include "constructors.gs"
game class WindowProbe isclass GameObject {
  Browser m_window;
  public bool Open(int how) {
    if (how == 0) m_window = Constructors.NewBrowser();
    else m_window = BrowserInterface.CreateBrowser();
    m_window.SetWindowRect(40, 60, 240, 200);
    m_window.LoadHTMLString("<html><body></body></html>");
    return m_window.GetWindowVisible();
  }
  public bool Shown() { return m_window and m_window.GetWindowVisible(); }
  // A page with an edit box the user types into.
  public bool OpenForm() {
    m_window = Constructors.NewBrowser();
    m_window.SetWindowRect(40, 60, 240, 200);
    m_window.LoadHTMLString("<html><body><holvar-object style=edit-box id=name width=120 height=20></holvar-object></body></html>");
    return m_window.GetWindowVisible();
  }
  // A page with a live link; the script counts the links it hears followed.
  int m_heard;
  thread void Listen() {
    Message msg;
    wait() {
      on "Browser-URL", "", msg: { if (msg.minor == "live://go/now") m_heard = m_heard + 1; }
    }
  }
  public bool OpenLink() {
    m_window = Constructors.NewBrowser();
    m_window.SetWindowRect(40, 60, 240, 200);
    m_window.LoadHTMLString("<html><body><a href=live://go/now>go now, go now</a></body></html>");
    Sniff(m_window, "Browser-URL", "", true);
    Listen();
    return m_window.GetWindowVisible();
  }
  public int Heard() { return m_heard; }
  public void Minimise() { m_window.MinimiseWindow("Probe", "The probe's window"); }
  public bool Minimised() { return m_window.IsWindowMinimised(); }
  public void Restore() { m_window.RestoreWindow(); }
  public void Attention() { m_window.GetAttention(); }
  // A page longer than its window: it scrolls.
  public bool OpenLong() {
    m_window = Constructors.NewBrowser();
    m_window.SetWindowRect(40, 60, 240, 200);
    m_window.LoadHTMLString("<html><body>line 0<br>line 1<br>line 2<br>line 3<br>line 4<br>line 5<br>line 6<br>line 7<br>line 8<br>line 9<br>line 10<br>line 11<br>line 12<br>line 13<br>line 14<br>line 15<br>line 16<br>line 17<br>line 18<br>line 19<br>line 20<br>line 21<br>line 22<br>line 23<br>line 24<br>line 25<br>line 26<br>line 27<br>line 28<br>line 29<br>line 30<br>line 31<br>line 32<br>line 33<br>line 34<br>line 35<br>line 36<br>line 37<br>line 38<br>line 39<br></body></html>");
    return m_window.GetWindowVisible();
  }
  int m_woken;
  thread void Doze(float seconds) { Sleep(seconds); m_woken = m_woken + 1; }
  public void StartDozing(float seconds) { Doze(seconds); }
  public int Woken() { return m_woken; }
};
)"},
};

class AppDriveWindows_ : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scripts = wiringtest::StartConstructorsScripts("drive-windows", kSources, {"windowprobe"});
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        ASSERT_NO_FATAL_FAILURE(wiringtest::LoadConstructorsClasses());
        ASSERT_TRUE(GameBrowser::LoadScriptClasses());
        ASSERT_TRUE(GameBrowserInterface::LoadScriptClasses());
        m_probe.cls = vosktest::ScriptLibraries::Find("windowprobe.gsl", "WindowProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // The sample drive, its world with the drive's window system.
    void Load(drive::DriveSession& session)
    {
        drive::DriveRequest request;
        request.windows = &AppDriveWindows::Make;
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
        // As the game window's drive does: its frames' size.
        ASSERT_TRUE(session.WithWorld([](W2WorldState& world, WorldList*) {
            if (AppDriveWindows* windows = AppDriveWindows::Of(world))
                windows->SetScreenSize(320.0f, 240.0f);
        }));
    }
    // The probe's window opened one way or the other, on the world's thread.
    bool Open(drive::DriveSession& session, int32_t how)
    {
        bool shown = false;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::Open(int)", &shown, how));
        }));
        return shown;
    }
    // The probe leaves the world's router and goes, on the world's thread,
    // before the drive ends (its browser with it).
    void Finish(drive::DriveSession& session)
    {
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            m_probe.Stop();
            m_probe.object.reset();
        }));
    }
    static HTMLWindowBase* OnlyWindow(AppDriveWindows& windows)
    {
        HTMLWindowBase* found = nullptr;
        int count = 0;
        for (IElement* child = windows.FirstChild(); child; child = child->NextSibling())
            if (auto* window = dynamic_cast<HTMLWindowBase*>(child)) {
                found = window;
                ++count;
            }
        return count == 1 ? found : nullptr;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppDriveWindows_::s_scripts = nullptr;

// The game window's virtual-key codes.
constexpr int32_t kEscape = 27, kBackspace = 8;

// A drive made without the window system keeps the world without one; with
// it, the world's window system is the drive's, made on the world's thread,
// whose scripts' menus and driving windows are its own: the thread that
// asked for the drive has none of them.
TEST_F(AppDriveWindows_, TheDrivesWorldHasItsWindowSystemOnlyWhenTheRequestMakesOne)
{
    {
        drive::DriveSession plain;
        std::string error;
        ASSERT_TRUE(plain.Load(drive::DriveRequest(), error)) << error;
        bool none = false;
        ASSERT_TRUE(plain.WithWorld([&](W2WorldState& world, WorldList*) {
            none = world.GetWindowSystem() == nullptr && AppDriveWindows::Of(world) == nullptr;
        }));
        EXPECT_TRUE(none);
    }
    drive::DriveSession session;
    Load(session);
    bool own = false, onThread = false;
    std::thread::id worldThread;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        own = windows && windows == world.GetWindowSystem() && windows->GetWorld() == &world;
        onThread = windows && ScriptDriverWindows::Get() == &windows->GetScriptWindows() &&
                   ScriptMenuPosition::Get() != nullptr;
        worldThread = std::this_thread::get_id();
    }));
    EXPECT_TRUE(own);
    EXPECT_TRUE(onThread);
    EXPECT_NE(worldThread, std::this_thread::get_id());
    EXPECT_EQ(ScriptDriverWindows::Get(), nullptr);
    EXPECT_EQ(ScriptMenuPosition::Get(), nullptr);
}

// Both ways a script opens a browser put its window in the drive's world's
// window system, placed where the script said and on the drive's own list
// of driving windows; drawn over a grey picture, the window's frame and close
// box stand around the page where the script put it, and nothing outside
// the window changes.
TEST_F(AppDriveWindows_, AScriptsBrowserOpensInTheDrivesWorldAndIsDrawnOverItsPicture)
{
    for (int32_t how : {0, 1}) {
        drive::DriveSession session;
        Load(session);
        EXPECT_TRUE(Open(session, how)) << how;
        drive::DrivePicture picture;
        picture.width = 320;
        picture.height = 240;
        picture.rgb.assign(size_t(320 * 240 * 3), 100);
        bool drawn = false, listed = false;
        IRect2 client{}, outer{}, closeBox{};
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            AppDriveWindows* windows = AppDriveWindows::Of(world);
            ASSERT_NE(windows, nullptr);
            HTMLWindowBase* window = OnlyWindow(*windows);
            ASSERT_NE(window, nullptr) << how;
            listed = window->GetModuleList() == &windows->GetScriptWindows();
            outer = IRect2(window->left, window->top, window->right, window->bottom);
            client = window->OuterToClient(outer);
            closeBox = window->CloseBox();
            drawn = windows->DrawOver(picture);
        }));
        Finish(session);
        EXPECT_TRUE(listed) << how;
        EXPECT_TRUE(drawn) << how;
        EXPECT_EQ((std::vector<float>{client.left, client.top, client.right, client.bottom}),
                  (std::vector<float>{40, 60, 240, 200}))
            << how << ": the page where the script put it";
        EXPECT_LT(outer.left, client.left) << how << ": inside the window's frame";
        auto pixel = [&picture](int32_t x, int32_t y) {
            const uint8_t* p = picture.rgb.data() + (size_t(y) * 320 + size_t(x)) * 3;
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // The frame's bands around the page, in the frame's colour.
        for (const auto& band : {std::pair{20, 100}, std::pair{140, 40}, std::pair{140, 220}, std::pair{260, 150}})
            EXPECT_EQ(pixel(band.first, band.second), (std::vector<int>{27, 28, 34}))
                << how << ": the frame at " << band.first << ", " << band.second;
        // Its close box, in red.
        EXPECT_EQ(pixel(int32_t(outer.left + (closeBox.left + closeBox.right) / 2),
                        int32_t(outer.top + (closeBox.top + closeBox.bottom) / 2)),
                  (std::vector<int>{191, 76, 63}))
            << how;
        // An empty page has no background of its own: the picture shows through it.
        for (const auto& inside : {std::pair{140, 130}, std::pair{60, 180}})
            EXPECT_EQ(pixel(inside.first, inside.second), (std::vector<int>{100, 100, 100}))
                << how << ": the page at " << inside.first << ", " << inside.second;
        for (const auto& outside : {std::pair{2, 2}, std::pair{300, 230}, std::pair{2, 100}, std::pair{300, 100}})
            EXPECT_EQ(pixel(outside.first, outside.second), (std::vector<int>{100, 100, 100}))
                << how << " at " << outside.first << ", " << outside.second;
    }
}

// The pointer: over the window it is the window's (its press, held drag and
// release too), elsewhere not, and a press that began below the windows
// stays below them when it is released over one. A click on the close box
// closes the window as the user does, and the script's browser sees it shut.
TEST_F(AppDriveWindows_, TheWindowsTakeThePointerOverThemAndTheirCloseBoxClosesThem)
{
    drive::DriveSession session;
    Load(session);
    ASSERT_TRUE(Open(session, 0));
    struct Case
    {
        float x, y;
        uint32_t buttons;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        {100, 120, 0, true, "hovering over the window"},
        {10, 10, 0, false, "hovering elsewhere"},
        {10, 10, AppDriveWindows::kLeftButton, false, "a press elsewhere"},
        {100, 120, AppDriveWindows::kLeftButton, false, "held from elsewhere over the window"},
        {100, 120, 0, false, "released over the window, pressed elsewhere"},
        {100, 120, AppDriveWindows::kLeftButton, true, "a press on the window"},
        {300, 230, AppDriveWindows::kLeftButton, true, "held from the window to elsewhere"},
        {300, 230, 0, true, "released elsewhere, pressed on the window"},
        {300, 230, 0, false, "hovering elsewhere again"},
    };
    bool closeBox = false, stillShown = false, goneAfterClick = false;
    bool scriptSeesItShut = false;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        ASSERT_NE(windows, nullptr);
        for (const Case& c : cases)
            EXPECT_EQ(windows->OnPointer(c.x, c.y, c.buttons), c.taken) << c.why;
        HTMLWindowBase* window = OnlyWindow(*windows);
        ASSERT_NE(window, nullptr);
        const IRect2 box = window->CloseBox();
        closeBox = box.right > box.left && box.bottom > box.top;
        stillShown = windows->CountShown() == 1;
        const float x = window->left + (box.left + box.right) / 2, y = window->top + (box.top + box.bottom) / 2;
        EXPECT_TRUE(windows->OnPointer(x, y, 0));
        EXPECT_TRUE(windows->OnPointer(x, y, AppDriveWindows::kLeftButton));
        EXPECT_TRUE(windows->OnPointer(x, y, 0));
        goneAfterClick = windows->CountShown() == 0 && windows->FirstChild() == nullptr;
        bool shown = true;
        EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::Shown()", &shown));
        scriptSeesItShut = !shown;
    }));
    Finish(session);
    EXPECT_TRUE(closeBox) << "the browser's window frame has its close box";
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(goneAfterClick);
    EXPECT_TRUE(scriptSeesItShut);
}

// The windows go with the drive's world's interface: when it goes (as it
// does first when the world ends) the script's window is deleted on the
// world's thread and the script's browser sees it shut; the drive then ends
// without it.
TEST_F(AppDriveWindows_, TheScriptsWindowClosesWithTheDrivesWorldsInterface)
{
    drive::DriveSession session;
    Load(session);
    ASSERT_TRUE(Open(session, 1));
    CXSafePointer<HTMLWindowBase> kept;
    bool keptWhileOpen = false, goneWithTheInterface = false, scriptSeesItShut = false;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        ASSERT_NE(windows, nullptr);
        kept = OnlyWindow(*windows);
        keptWhileOpen = kept.Get() != nullptr;
        world.SetInterfaceModule(nullptr);
        goneWithTheInterface = kept.Get() == nullptr && world.GetWindowSystem() == nullptr;
        bool shown = true;
        EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::Shown()", &shown));
        scriptSeesItShut = !shown;
    }));
    Finish(session);
    EXPECT_TRUE(keptWhileOpen);
    EXPECT_TRUE(goneWithTheInterface);
    EXPECT_TRUE(scriptSeesItShut);
}

// Each report of the game window's buttons is read against the one before:
// the element tree's bits say what is down now and what was down then, one
// button apart from the other.
TEST(AppPointerButtons, EachReportIsReadAgainstTheOneBefore)
{
    constexpr uint32_t L = AppPointerButtons::kLeft, R = AppPointerButtons::kRight;
    struct Case
    {
        uint32_t buttons;
        uint32_t flags;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "nothing held"},
        {L, UIMouse::kLeftDown, "the left pressed"},
        {L, UIMouse::kLeftDown | UIMouse::kLeftWasDown, "the left held"},
        {L | R, UIMouse::kLeftDown | UIMouse::kLeftWasDown | UIMouse::kRightDown, "the right pressed as well"},
        {R, UIMouse::kLeftWasDown | UIMouse::kRightDown | UIMouse::kRightWasDown, "the left released"},
        {0, UIMouse::kRightWasDown, "the right released"},
        {0, 0, "nothing held again"},
        {R, UIMouse::kRightDown, "the right alone"},
    };
    AppPointerButtons buttons;
    EXPECT_EQ(buttons.Held(), 0u);
    for (const Case& c : cases) {
        EXPECT_EQ(buttons.Report(c.buttons), c.flags) << c.why;
        EXPECT_EQ(buttons.Held(), c.buttons) << c.why;
    }
}

// The window a script opened last holds the focus, and so does the one the
// user clicked last, until a press lands outside the windows. While it does,
// Esc closes it as the user does (the script's browser sees it shut) and a
// key it has no use for stays the driver's; without the focus every key is
// the driver's and the window stays.
TEST_F(AppDriveWindows_, TheWindowOpenedOrClickedLastTakesTheKeysAndEscClosesIt)
{
    drive::DriveSession session;
    Load(session);
    ASSERT_TRUE(Open(session, 1));
    bool scriptSeesItShut = false;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        ASSERT_NE(windows, nullptr);
        EXPECT_TRUE(windows->HasFocus()) << "opened last";
        EXPECT_FALSE(windows->TakeKey('W', true, 0)) << "a key the window has no use for";
        EXPECT_FALSE(windows->TakeKey('W', false, 0));
        // A click on the picture below takes the focus away.
        EXPECT_FALSE(windows->OnPointer(10, 10, AppDriveWindows::kLeftButton));
        EXPECT_FALSE(windows->OnPointer(10, 10, 0));
        EXPECT_FALSE(windows->HasFocus());
        EXPECT_FALSE(windows->TakeKey(kEscape, true, 0));
        EXPECT_FALSE(windows->TakeChar('a'));
        EXPECT_EQ(windows->CountShown(), 1u) << "Esc without the focus";
        // A click on the window gives it back.
        EXPECT_TRUE(windows->OnPointer(100, 120, AppDriveWindows::kLeftButton));
        EXPECT_TRUE(windows->OnPointer(100, 120, 0));
        EXPECT_TRUE(windows->HasFocus());
        EXPECT_TRUE(windows->TakeKey(kEscape, true, 0));
        EXPECT_EQ(windows->CountShown(), 0u);
        EXPECT_EQ(windows->FirstChild(), nullptr);
        EXPECT_FALSE(windows->HasFocus());
        EXPECT_FALSE(windows->TakeKey(kEscape, true, 0)) << "the next Esc is the driver's";
        bool shown = true;
        EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::Shown()", &shown));
        scriptSeesItShut = !shown;
    }));
    Finish(session);
    EXPECT_TRUE(scriptSeesItShut);
}

// A click on the edit box of a window's page gives it the typing: the
// characters and the editing keys go into it (the script reads the text),
// until a click below the windows, after which they are the driver's.
TEST_F(AppDriveWindows_, TypedTextGoesIntoTheEditBoxOfTheWindowWithTheFocus)
{
    drive::DriveSession session;
    Load(session);
    bool opened = false;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_TRUE(m_probe.Start(world));
        EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::OpenForm()", &opened));
    }));
    ASSERT_TRUE(opened);
    drive::DrivePicture picture;
    picture.width = 320;
    picture.height = 240;
    picture.rgb.assign(size_t(320 * 240 * 3), 100);
    std::string typed, afterBackspace, kept;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        ASSERT_NE(windows, nullptr);
        // The page is laid out as it is drawn.
        EXPECT_TRUE(windows->DrawOver(picture));
        HTMLWindowBase* window = OnlyWindow(*windows);
        ASSERT_NE(window, nullptr);
        IBrowser* browser = window->GetBrowserElement();
        ASSERT_NE(browser, nullptr);
        IElement* edit = browser->GetBox().FindElement("name");
        ASSERT_NE(edit, nullptr);
        const UIPoint at = edit->ToScreen(UIPoint{(edit->left + edit->right) / 2, (edit->top + edit->bottom) / 2});
        EXPECT_TRUE(windows->OnPointer(at.x, at.y, AppDriveWindows::kLeftButton));
        EXPECT_TRUE(windows->OnPointer(at.x, at.y, 0));
        ASSERT_TRUE(windows->HasFocus());
        for (const char c : std::string("d7x"))
            EXPECT_TRUE(windows->TakeChar(uint32_t(c))) << c;
        typed = browser->GetElementProperty("name", "text").TextOrEmpty();
        EXPECT_TRUE(windows->TakeKey(kBackspace, true, 0));
        EXPECT_FALSE(windows->TakeKey(kBackspace, false, 0)) << "a key's release is nobody's";
        afterBackspace = browser->GetElementProperty("name", "text").TextOrEmpty();
        EXPECT_FALSE(windows->OnPointer(300, 230, AppDriveWindows::kLeftButton));
        EXPECT_FALSE(windows->OnPointer(300, 230, 0));
        EXPECT_FALSE(windows->TakeChar('y'));
        EXPECT_FALSE(windows->TakeKey(kBackspace, true, 0));
        kept = browser->GetElementProperty("name", "text").TextOrEmpty();
        EXPECT_EQ(windows->CountShown(), 1u);
    }));
    Finish(session);
    EXPECT_EQ(typed, "d7x");
    EXPECT_EQ(afterBackspace, "d7");
    EXPECT_EQ(kept, "d7");
}

// A live link the user follows in a window is a message for the window's
// script, which arrives as the drive steps, or, while the drive is paused, as
// its scripts alone step.
TEST_F(AppDriveWindows_, AFollowedLiveLinksMessageReachesTheScriptAsTheDriveSteps)
{
    for (const bool paused : {false, true}) {
        drive::DriveSession session;
        Load(session);
        bool opened = false;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            ASSERT_TRUE(m_probe.Start(world));
            EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::OpenLink()", &opened));
        }));
        ASSERT_TRUE(opened);
        drive::DrivePicture picture;
        picture.width = 320;
        picture.height = 240;
        picture.rgb.assign(size_t(320 * 240 * 3), 100);
        auto heard = [&] {
            int32_t count = -1;
            EXPECT_TRUE(
                session.WithWorld([&](W2WorldState&, WorldList*) { count = m_probe.Int("$int@WindowProbe::Heard()"); }));
            return count;
        };
        // Over the link's words at the top left of the page, then pressed and released there.
        const float x = 60, y = 66;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            AppDriveWindows* windows = AppDriveWindows::Of(world);
            ASSERT_NE(windows, nullptr);
            EXPECT_TRUE(windows->DrawOver(picture));
            EXPECT_TRUE(windows->OnPointer(x, y, 0));
            EXPECT_TRUE(windows->DrawOver(picture));
            EXPECT_TRUE(windows->OnPointer(x, y, AppDriveWindows::kLeftButton));
            EXPECT_TRUE(windows->OnPointer(x, y, 0));
        }));
        EXPECT_EQ(heard(), 0) << paused << ": posted, not yet delivered";
        for (int i = 0; i < 2; ++i)
            paused ? session.StepScripts(0.0f) : session.Step(1.0f / 30.0f);
        EXPECT_EQ(heard(), 1) << paused;
        Finish(session);
    }
}

// The drive's steps run its world's scripts: a script thread asleep for
// half a second of the world's time sleeps through the steps before it (and
// through a paused drive's steps of its scripts alone) and wakes, once, in
// the steps after.
TEST_F(AppDriveWindows_, ASleepingScriptThreadWakesAsTheDriveSteps)
{
    drive::DriveSession session;
    Load(session);
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_TRUE(m_probe.Start(world));
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::StartDozing(float)", 0.5));
    }));
    auto woken = [&] {
        int32_t count = -1;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { count = m_probe.Int("$int@WindowProbe::Woken()"); }));
        return count;
    };
    constexpr float kStep = 1.0f / 30.0f;
    for (int i = 0; i < 12; ++i)
        session.Step(kStep);
    EXPECT_EQ(woken(), 0) << "0.4 s into its sleep";
    // Paused, the scripts run with their clock standing.
    for (int i = 0; i < 30; ++i)
        session.StepScripts(0.0f);
    EXPECT_EQ(woken(), 0) << "still 0.4 s into its sleep";
    for (int i = 0; i < 6; ++i)
        session.Step(kStep);
    EXPECT_EQ(woken(), 1) << "0.6 s after it fell asleep";
    for (int i = 0; i < 30; ++i)
        session.Step(kStep);
    EXPECT_EQ(woken(), 1) << "it woke once";
    Finish(session);
}

} // namespace appdrivewindows

namespace appdrivewindows {

// The wheel is the window's under the pointer: over a drive window it is
// taken (the camera under it does not zoom), over its page or its frame;
// it scrolls the page once the user has clicked it, as the element tree
// sends the wheel to the element last pressed on. Elsewhere, and once the
// window has closed, it is not taken and nothing scrolls.
TEST_F(AppDriveWindows_, TheWheelOverAWindowScrollsItsPageAndIsTakenThere)
{
    drive::DriveSession session;
    Load(session);
    bool shown = false;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_TRUE(m_probe.Start(world));
        EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::OpenLong()", &shown));
    }));
    ASSERT_TRUE(shown);
    drive::DrivePicture picture;
    picture.width = 320;
    picture.height = 240;
    picture.rgb.assign(size_t(320 * 240 * 3), 100);
    struct Case
    {
        float x, y;
        bool click;
        bool taken;
        bool scrolls;
        const char* why;
    };
    const Case cases[] = {
        {10, 10, false, false, false, "elsewhere"},
        {140, 130, false, true, false, "over the page, never clicked"},
        {140, 130, true, true, true, "over the page, clicked"},
        {300, 230, false, false, false, "elsewhere again"},
        {140, 130, false, true, true, "over the page again"},
        {41, 130, false, true, true, "over the window's frame, the page clicked"},
    };
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        ASSERT_NE(windows, nullptr);
        // Laid out once drawn.
        EXPECT_TRUE(windows->DrawOver(picture));
        HTMLWindowBase* window = OnlyWindow(*windows);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->GetBrowserElement(), nullptr);
        IHTMLBox& box = window->GetBrowserElement()->GetBox();
        ASSERT_TRUE(box.ScrollBarShown()) << "the page is longer than its window";
        // The frame band left of the page is the window's, not the page's.
        ASSERT_LT(window->left, 41.0f);
        for (const Case& c : cases) {
            if (c.click) {
                EXPECT_TRUE(windows->OnPointer(c.x, c.y, AppDriveWindows::kLeftButton)) << c.why;
                EXPECT_TRUE(windows->OnPointer(c.x, c.y, 0)) << c.why;
            }
            EXPECT_EQ(windows->OnPointer(c.x, c.y, 0), c.taken) << c.why;
            const float before = box.ScrollValue();
            EXPECT_EQ(windows->TakeWheel(-1.0f), c.taken) << c.why;
            EXPECT_EQ(box.ScrollValue() > before, c.scrolls) << c.why << ": " << before << " to " << box.ScrollValue();
        }
        windows->OnPointer(140, 130, 0);
        window->Close();
        EXPECT_FALSE(windows->TakeWheel(-1.0f)) << "a closed window takes no wheel";
    }));
    Finish(session);
}

} // namespace appdrivewindows

namespace appdrivewindows {

// A script's window in the drive's world minimises to the game window's
// menu bar once the drive links the two: the window hides and the script
// sees it minimised; the button stands on the bar (reached as a later job
// on the bar's thread), with the script's caption starred by its call for
// attention; a click on it shows the window again in front. The script's
// own restore takes the button away without a click, and so does the
// window closing while minimised. Unlinked, nothing minimises.
TEST_F(AppDriveWindows_, AScriptsWindowMinimisesToTheGameWindowsBarAndItsButtonRestoresIt)
{
    drive::DriveSession session;
    Load(session);
    ASSERT_TRUE(Open(session, 0));
    // The game window's side, on this thread: its bar and the jobs the drive's world posts to it.
    UIWindowSystem system;
    system.SetScreenSize(1024.0f, 768.0f);
    auto* bar = new DlgMenuBar(&system, DlgMenuBar::Services{});
    std::vector<std::function<void(AppDriveWindowButtons&)>> posted;
    std::vector<uintptr_t> restored;
    auto buttons = std::make_unique<AppDriveWindowButtons>(*bar, [&restored](uintptr_t id) { restored.push_back(id); });
    auto runPosted = [&] {
        std::vector<std::function<void(AppDriveWindowButtons&)>> calls;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { calls.swap(posted); }));
        for (auto& call : calls)
            call(*buttons);
    };
    auto onWorld = [&](auto&& body) {
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            AppDriveWindows* windows = AppDriveWindows::Of(world);
            ASSERT_NE(windows, nullptr);
            body(*windows);
        }));
    };
    auto minimised = [&] {
        bool result = false;
        EXPECT_TRUE(m_probe.Run("$bool@WindowProbe::Minimised()", &result));
        return result;
    };
    uintptr_t id = 0;
    onWorld([&](AppDriveWindows& windows) {
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::Minimise()"));
        EXPECT_EQ(windows.CountShown(), 1u) << "unlinked: no bar to minimise to";
        EXPECT_FALSE(minimised());
        windows.LinkButtons([&posted](std::function<void(AppDriveWindowButtons&)> call) { posted.push_back(std::move(call)); });
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::Minimise()"));
        EXPECT_EQ(windows.CountShown(), 0u) << "hidden";
        EXPECT_TRUE(minimised());
        EXPECT_EQ(windows.CountMinimised(), 1u);
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::Attention()"));
        id = reinterpret_cast<uintptr_t>(OnlyWindow(windows));
    });
    ASSERT_NE(id, 0u);
    EXPECT_EQ(buttons->Count(), 0u) << "not before the bar's thread runs the jobs";
    runPosted();
    ASSERT_EQ(buttons->Count(), 1u);
    auto* button = dynamic_cast<MenuBarButton*>(buttons->FindButton(id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "*Probe");
    // The click on it, as the bar takes it: the button goes and the window's id is handed back.
    bar->RemoveWindowButton(button);
    EXPECT_EQ(restored, std::vector<uintptr_t>{id});
    EXPECT_EQ(buttons->Count(), 0u);
    onWorld([&](AppDriveWindows& windows) {
        EXPECT_TRUE(windows.RestoreMinimised(id));
        EXPECT_FALSE(windows.RestoreMinimised(id)) << "once";
        EXPECT_EQ(windows.CountShown(), 1u);
        EXPECT_FALSE(minimised());
        EXPECT_EQ(windows.GetFocusChild(), OnlyWindow(windows)) << "in front, with the focus";
        // Minimised again, then restored by the script itself.
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::Minimise()"));
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::Restore()"));
        EXPECT_EQ(windows.CountShown(), 1u);
    });
    runPosted();
    EXPECT_EQ(buttons->Count(), 0u) << "added, then taken away";
    EXPECT_EQ(restored.size(), 1u) << "no click, no restore";
    // Minimised, then closed: the next drawing takes its button away.
    drive::DrivePicture picture;
    picture.width = 320;
    picture.height = 240;
    picture.rgb.assign(size_t(320 * 240 * 3), 100);
    onWorld([&](AppDriveWindows& windows) {
        EXPECT_TRUE(m_probe.Run("$void@WindowProbe::Minimise()"));
        OnlyWindow(windows)->Close();
        windows.DrawOver(picture);
        EXPECT_EQ(windows.CountMinimised(), 0u);
    });
    runPosted();
    EXPECT_EQ(buttons->Count(), 0u);
    EXPECT_EQ(restored.size(), 1u);
    // The jobs' list goes before the drive: unlinked first.
    onWorld([&](AppDriveWindows& windows) { windows.LinkButtons(nullptr); });
    Finish(session);
    buttons.reset();
    system.TearDown();
}

} // namespace appdrivewindows
