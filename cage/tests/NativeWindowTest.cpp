/*
 * Drives real windows through the Win32 API and checks that the toolkit's elements and their
 * native windows stay in step. A typical test opens a window, opens and adds controls, places them
 * with SetAnchors and sends simulated input through driver_. Pump then works off the queued
 * messages, so input tests pump before they read the journal or the capture. The recording classes
 * write what reaches them to the shared journal, and several expectations depend on the order of
 * its lines. The Placement tests add a settings store in a temporary folder, which carries window
 * bounds from one window to the next.
 */
#include <gtest/gtest.h>

#include "CageTestSupport.h"
#include "Win32Gdi.h"
#include "draw/CageGraf.h"
#include "datanode/DNData.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"
#include "math/Box2i.h"
#include "settings/CXApplicationSettings.h"
#include "TestSupport.h"

#include <string>
#include <vector>

using cagetest::CageTest;
using cagetest::Journal;
using cagetest::RecordingControl;
using cagetest::RecordingWindow;
using cagetest::TestPushButton;
using win32test::Pump;

namespace {

TEST_F(CageTest, AButtonInsideAPanelReportsItsClickToItsOwnElement)
{
    auto* window = OpenWindow<RecordingWindow>(100, 100, 400, 300, &journal);
    auto* panel = new RecordingControl(&journal);
    panel->Open();
    window->AddChild(panel);
    // The last two arguments pick how each axis is anchored. With 0, 0 the four numbers are plain
    // edges inside the parent, so this panel is 300 by 200.
    panel->SetAnchors(10, 10, 310, 210, 0, 0);
    auto* button = new TestPushButton();
    button->Open();
    // Opened before it has a parent: its window waits under the holder.
    EXPECT_EQ(GetParent(button->GetHWND()), GetHolderWindow());
    panel->AddChild(button);
    EXPECT_EQ(GetParent(button->GetHWND()), panel->GetHWND());
    button->SetAnchors(20, 20, 120, 44, 0, 0);
    Pump();
    // The screen point is worked out after layout and pump, since it depends on where the button's
    // window has come to sit under the panel.
    const POINT p = ScreenOf(button, 5, 5);
    driver_->Click(p.x, p.y);
    Pump();
    // The panel consumes action events; the click climbs from the button.
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "window click from child"), 1);
    // Removed, the button's window lives on under the holder.
    HWND buttonWindow = button->GetHWND();
    // The handle was copied first because the checks go on after Close: removal moves the window
    // to another parent, and Close is what destroys it.
    button->RemoveFromParent();
    EXPECT_TRUE(IsWindow(buttonWindow));
    EXPECT_EQ(GetParent(buttonWindow), GetHolderWindow());
    button->Close();
    EXPECT_FALSE(IsWindow(buttonWindow));
}

TEST_F(CageTest, BindingRoutingAndTabOrder)
{
    auto* window = OpenWindow(100, 100, 300, 200);
    TestPushButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new TestPushButton();
        buttons[i]->Open();
        window->AddChild(buttons[i]);
        // Rows are 24 high and 30 apart, with tops at 10, 40 and 70, so the buttons do not
        // overlap.
        buttons[i]->SetAnchors(10, 10 + 30 * i, 90, 34 + 30 * i, 0, 0);
    }
    EXPECT_EQ(ElementFromWindow(buttons[1]->GetHWND()), buttons[1]);
    EXPECT_EQ(GetRootWindow(buttons[1]), window->GetHWND());
    HWND root = window->GetHWND();
    // The last added comes first.
    HWND first = GetNextDlgTabItem(root, nullptr, FALSE);
    EXPECT_EQ(first, buttons[2]->GetHWND());
    // Each result is the start of the next query, which walks the order 2, 1, 0: the reverse of
    // the AddChild calls.
    EXPECT_EQ(GetNextDlgTabItem(root, first, FALSE), buttons[1]->GetHWND());
    EXPECT_EQ(GetNextDlgTabItem(root, buttons[1]->GetHWND(), FALSE), buttons[0]->GetHWND());
    buttons[1]->Focus();
    EXPECT_EQ(GetFocusedElementWithin(window), buttons[1]);
    EXPECT_TRUE(buttons[1]->HasFocus());
    // Foreign windows are not the toolkit's.
    HWND foreign = TopLevel(0, 0, 50, 50, WS_POPUP);
    MSG m{foreign, WM_MOUSEWHEEL, 0, 0, 0, {}};
    EXPECT_FALSE(RouteNativeMessage(m));
    EXPECT_EQ(ElementFromWindow(foreign), nullptr);
    // A window of the program's own that keeps another object in its user
    // data (as the game windows do) is no element, focused or not.
    struct NotAnElement
    {
        int value = 7;
    } other;
    WNDCLASSW ownClass{};
    ownClass.lpfnWndProc = &DefWindowProcW;
    ownClass.hInstance = GetModuleHandleW(nullptr);
    ownClass.lpszClassName = u"cage.test.OwnWindow";
    RegisterClassW(&ownClass);
    HWND own = CreateWindowExW(0, ownClass.lpszClassName, u"own", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    // The user data is a valid pointer, but to a struct with one int. The lookup must find out
    // whose window this is before it treats the pointer as an element.
    SetWindowLongPtrW(own, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&other));
    EXPECT_EQ(ElementFromWindow(own), nullptr);
    // Button 1 had the focus until now. With the focus on a window outside the toolkit the answer
    // has to be null, neither the old button nor the stored pointer.
    SetFocus(own);
    EXPECT_EQ(GetFocusedElementWithin(window), nullptr);
    DestroyWindow(own);
    // A toolkit window that went reaches its element no more.
    HWND gone = buttons[0]->GetHWND();
    buttons[0]->Close();
    EXPECT_EQ(ElementFromWindow(gone), nullptr);
}

TEST_F(CageTest, ControlPlacementClampsToTheWindowSystemsRange)
{
    auto* window = OpenWindow(100, 100, 300, 200);
    auto* far = new TestPushButton();
    // Both states are set while there is no native window yet, so Open has to carry them into the
    // window it creates.
    far->SetEnabled(false);
    far->SetVisible(false);
    far->Open();
    EXPECT_FALSE(IsWindowEnabled(far->GetHWND()));
    EXPECT_FALSE(GetWindowLongW(far->GetHWND(), GWL_STYLE) & WS_VISIBLE);
    window->AddChild(far);
    far->SetAnchors(-20000, 0, -15000, 20, 0, 0);
    // The window cannot go to -20000, so it stops at -16384 and the element keeps the difference:
    // -16384 - (-20000) = 3616.
    EXPECT_EQ(far->GetNativeOffset().x, 3616);
    RECT r;
    GetWindowRect(far->GetHWND(), &r);
    POINT origin{0, 0};
    // GetWindowRect answers in screen coordinates. Subtracting the client origin turns them into
    // the parent's coordinates, the ones SetAnchors used.
    ClientToScreen(window->GetHWND(), &origin);
    EXPECT_EQ(r.left - origin.x, -16384);
    // Too far to the right is handled differently: the window is not held at the nearest allowed
    // place but parked at -32768, one pixel wide.
    far->SetAnchors(17000, 0, 17100, 20, 0, 0);
    GetWindowRect(far->GetHWND(), &r);
    EXPECT_EQ(r.left - origin.x, -32768);
    EXPECT_EQ(r.right - r.left, 1);
    far->SetText(CXString("Salt & Pepper && more"));
    // Each ampersand is doubled on its own, so one becomes two and two become four. A pair in the
    // text is not taken as already escaped.
    EXPECT_STREQ(far->GetMnemonicSafeText().Text(), "Salt && Pepper &&&& more");
}

TEST_F(CageTest, AControlKeepsOnlyItsLatestFontHandleAndDeletesItWhenClosed)
{
    auto* window = OpenWindow(100, 100, 300, 200);
    auto* button = new TestPushButton();
    button->Open();
    window->AddChild(button);
    button->SetFont(CXFontSpec(12, 0, CXString("DejaVu Sans")));
    HFONT first = button->GetFontHandle();
    ASSERT_NE(first, nullptr);
    // The native window must hold the same handle as the element, or it would go on drawing with a
    // font that the element later deletes.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(button->GetHWND(), WM_GETFONT, 0, 0)), first);
    button->SetFont(CXFontSpec(14, 1, CXString("DejaVu Sans")));
    HFONT second = button->GetFontHandle();
    EXPECT_NE(second, first);
    // GetObjectType returns 0 for a handle that is no longer a GDI object, which shows that the
    // replaced font was deleted and not just forgotten.
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_FONT));
    button->Close();
    EXPECT_EQ(GetObjectType(second), 0u);
}

TEST_F(CageTest, PressDragReleaseReachOneControlAndReleaseTheCapture)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    auto* control = new RecordingControl(&journal);
    control->Open();
    window->AddChild(control);
    control->SetAnchors(10, 10, 110, 110, 0, 0);
    Pump();
    const POINT p = ScreenOf(control, 20, 30);
    driver_->MoveMouse(p.x, p.y);
    driver_->PressButton();
    Pump();
    EXPECT_EQ(GetCapture(), control->GetHWND());
    // The pointer leaves the control, so further events reach it through the capture alone. From
    // 20,30 the move gives 520,-70; the negative y checks that coordinates are read as signed.
    driver_->MoveMouse(p.x + 500, p.y - 100);
    Pump();
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    // The move before the press leaves no line. Press and release each give a mouse line followed
    // by an action line, while the drag gives a mouse line alone.
    const std::vector<std::string> expected{"mouse 0 20,30 m0", "action 3 code 0 wheel 0.000000", "mouse 2 520,-70 m0",
                                            "mouse 4 520,-70 m0", "action 4 code 0 wheel 0.000000"};
    EXPECT_EQ(journal.lines, expected);
    // Wheel: 120 scrolls 16 lines; 7 scrolls none but is still reported.
    journal.lines.clear();
    // Wheel messages go to the window with the focus, so the control takes it before the wheel
    // turns.
    control->Focus();
    driver_->MoveMouse(p.x, p.y);
    driver_->Wheel(120);
    driver_->Wheel(7);
    Pump();
    // A notch of 120 makes 16 lines, so 7 makes 7 * 16 / 120 = 0.933333. The scroll call gets the
    // whole part, 0, and the action event keeps the fraction.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"scroll 0,16", "action 2 code 1 wheel 16.000000", "scroll 0,0",
                                                       "action 2 code 1 wheel 0.933333"}));
    // Arrows and Delete arrive as text codes beside their key events.
    journal.lines.clear();
    driver_->TypeKey(VK_LEFT);
    driver_->TypeKey(VK_DELETE);
    Pump();
    // The text line falls between key down (action 5) and key up (action 6). Left, key 37, arrives
    // as text 28, and Delete, key 46, as text 127.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{
                                 "action 5 code 37 wheel 0.000000", "text 28 2", "action 6 code 37 wheel 0.000000",
                                 "action 5 code 46 wheel 0.000000", "text 127 2", "action 6 code 46 wheel 0.000000"}));
    // 133 is 128 + 4 + 1: DLGC_WANTCHARS, DLGC_WANTALLKEYS and DLGC_WANTARROWS. With these a
    // dialog loop leaves the keys to the control instead of using them to move the focus.
    EXPECT_EQ(SendMessageW(control->GetHWND(), WM_GETDLGCODE, 0, 0), 133);
}

TEST_F(CageTest, DrawnByParentChildrenGetTheMouseFromTheirWindow)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    auto* label = new RecordingControl(&journal, UICustomControl::kDrawnByParent);
    label->Open();
    window->AddChild(label);
    label->SetAnchors(50, 60, 150, 80, 0, 0);
    // Its window stays under the holder.
    EXPECT_EQ(GetParent(label->GetHWND()), GetHolderWindow());
    // The point is taken from the window, because the label's own native window is not where the
    // label is drawn. Window point 55,65 less the label's corner 50,60 gives the 5,5 expected
    // below.
    const POINT p = ScreenOf(window, 55, 65);
    driver_->MoveMouse(p.x, p.y);
    driver_->PressButton();
    Pump();
    driver_->MoveMouse(p.x + 10, p.y);
    Pump();
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"mouse 0 5,5 m0", "mouse 2 15,5 m0", "mouse 4 15,5 m0"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CageTest, ResizingAWindowRelaysOutItsStretchedChild)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    auto* child = new TestPushButton();
    child->Open();
    window->AddChild(child);
    // Mode 2 stretches the horizontal axis: the right value counts from the parent's right edge.
    // At width 400 the child runs from 10 to 390, which is 380 wide.
    child->SetAnchors(10, 10, -10, 40, 2, 0);
    EXPECT_EQ(child->GetWidth(), 380);
    // The user resizes the window: WM_SIZE comes back into the anchors.
    RECT outer;
    GetWindowRect(window->GetHWND(), &outer);
    // The height is passed on unchanged, so the width alone drives the new layout: 600 - 10 - 10 =
    // 580 for the child, in the element and in its native window.
    MoveWindow(window->GetHWND(), outer.left, outer.top, 600, outer.bottom - outer.top, TRUE);
    Pump();
    EXPECT_EQ(window->GetWidth(), 600);
    EXPECT_EQ(child->GetFrame().left, 10);
    EXPECT_EQ(child->GetWidth(), 580);
    RECT r;
    GetClientRect(child->GetHWND(), &r);
    EXPECT_EQ(r.right, 580);
    // A size report while notifications are suppressed leaves the anchors alone.
    window->SuppressNotifications(1);
    MoveWindow(window->GetHWND(), outer.left, outer.top, 300, outer.bottom - outer.top, TRUE);
    // The suppression can end right after MoveWindow, without a pump, because the size report is
    // sent during that call. The 1 and -1 must balance, or later reports would stay suppressed.
    window->SuppressNotifications(-1);
    EXPECT_EQ(window->GetWidth(), 600);
}

TEST_F(CageTest, HidingTheLastShownWindowQuitsButStartUpWindowsDoNot)
{
    auto* hiddenEarly = new UIWindow();
    hiddenEarly->Open();
    // Nothing has been shown so far, so hiding this window does not count as the last one going
    // away.
    hiddenEarly->SetVisible(false);
    EXPECT_FALSE(UIWindow::IsQuitRequested());
    auto* a = OpenWindow(100, 100, 200, 100);
    auto* b = OpenWindow(400, 100, 200, 100);
    a->SetVisible(false);
    EXPECT_FALSE(UIWindow::IsQuitRequested());
    b->SetVisible(false);
    EXPECT_TRUE(UIWindow::IsQuitRequested());
    MSG m;
    bool quit = false;
    // PeekMessageW also returns true for WM_QUIT, unlike GetMessageW, so the loop empties the
    // queue and notes whether the message was among the rest.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        quit = quit || m.message == WM_QUIT;
    EXPECT_TRUE(quit);
    EXPECT_EQ(UIWindow::GetFrontWindow(false), nullptr);
    // The windows are hidden but still open: with true the search takes hidden windows into
    // account, with false it finds none.
    EXPECT_NE(UIWindow::GetFrontWindow(true), nullptr);
}

// The program's windows outside the toolkit (its game windows) count as
// shown: the program ends with whichever of all its windows goes last.
TEST_F(CageTest, TheProgramEndsWithTheLastOfAllItsWindowsTheToolkitsOrOthers)
{
    struct Step
    {
        const char* what; // "hide" the toolkit's window, or "others N"
        // Used by the "others" steps alone. A "hide" row carries 0 as filler, not as the current
        // number: in the first case one other window is still shown at that point.
        size_t others;
        bool quit; // the quit flag after the step
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a game window outlives the desktop window", {{"others", 1, false}, {"hide", 0, false}, {"others", 0, true}}},
        {"the desktop window outlives the game window", {{"others", 1, false}, {"others", 0, false}, {"hide", 0, true}}},
        {"one of two game windows closes", {{"others", 2, false}, {"hide", 0, false}, {"others", 1, false}, {"others", 0, true}}},
        {"no game window at all", {{"hide", 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quit flag and the number of other windows belong to the application, so they would
        // leak from one case into the next without this reset.
        UIWindow::ResetApplicationState();
        auto* window = OpenWindow(100, 100, 200, 100);
        for (const Step& step : c.steps) {
            if (std::string(step.what) == "hide")
                window->SetVisible(false);
            else
                UIWindow::SetOtherShownWindows(step.others);
            EXPECT_EQ(UIWindow::IsQuitRequested(), step.quit) << step.what << " " << step.others;
            // After each step the two answers must be opposites: quitting is requested exactly
            // when no window, of either kind, is shown.
            EXPECT_EQ(UIWindow::IsAnyWindowShown(), !step.quit) << step.what << " " << step.others;
        }
        window->RaiseMessage("ForceClose");
        MSG m;
        // Empties the queue so that a WM_QUIT posted by this case is not left for the next one.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Windows hidden before any was shown still do not end it when no other window is open.
    UIWindow::ResetApplicationState();
    auto* early = new UIWindow();
    early->Open();
    early->SetVisible(false);
    // Reporting zero other windows is not a last window going away when none was ever counted as
    // shown.
    UIWindow::SetOtherShownWindows(0);
    EXPECT_FALSE(UIWindow::IsQuitRequested());
}

TEST_F(CageTest, AModalWindowDisablesTheOthersUntilHidden)
{
    auto* a = OpenWindow(100, 100, 200, 100);
    auto* b = OpenWindow(400, 100, 200, 100);
    b->SetModal(true);
    EXPECT_FALSE(IsWindowEnabled(a->GetHWND()));
    EXPECT_TRUE(IsWindowEnabled(b->GetHWND()));
    // Hiding ends the modal state as well: the other window is enabled again and the flag is
    // cleared, so showing b later would not block a by itself.
    b->SetVisible(false);
    EXPECT_TRUE(IsWindowEnabled(a->GetHWND()));
    EXPECT_FALSE(b->IsModal());
}

TEST_F(CageTest, CloseAndForceCloseGoThroughTheMessagesAndSubclassesMayRefuse)
{
    // Answers "Close" with success but does not pass it to the base class, so the window stays
    // open. Other messages, "ForceClose" among them, still reach UIWindow.
    struct Stubborn : UIWindow
    {
        void HandleMessage(CXResult& result, const CXMessage& message) override
        {
            if (message.Is("Close")) {
                result = CXResultOK;
                return;
            }
            UIWindow::HandleMessage(result, message);
        }
    };
    auto* stubborn = OpenWindow<Stubborn>(100, 100, 200, 100);
    // The safe pointer turns null when its window is destroyed, so the test can ask about the
    // window without touching a dead object.
    CXSafePointer<UIWindow> watch(stubborn);
    SendMessageW(stubborn->GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_NE(watch.Get(), nullptr);
    stubborn->RaiseMessage("ForceClose");
    EXPECT_EQ(watch.Get(), nullptr);
    auto* plain = OpenWindow(100, 100, 200, 100);
    CXSafePointer<UIWindow> plainWatch(plain);
    // The stubborn window is gone by now, which leaves the plain one to be found as the front
    // window and closed.
    EXPECT_TRUE(UIWindow::CloseFrontWindow());
    EXPECT_EQ(plainWatch.Get(), nullptr);
}

class Placement : public CageTest
{
protected:
    void SetUp() override
    {
        CageTest::SetUp();
        settings = CXAutoReference<CXApplicationSettings>::Adopt(new CXApplicationSettings());
        settings->Load(CXString((folder / "settings.dat").c_str()));
    }
    // Declared before settings, so it is destroyed after it: members go in reverse order, and the
    // store is released while its folder still exists.
    vosktest::TempFolder folder{"cage-placement"};
    CXAutoReference<CXApplicationSettings> settings;
};

TEST_F(Placement, ClosingSavesThePlacementAndTwinsAreCascaded)
{
    auto* window = OpenWindow(200, 150, 320, 240);
    // No record exists under this name yet. The call still matters, since it ties the window to
    // the name under which closing saves it.
    window->RestorePlacement(CXString("TestWindow"), settings);
    window->SetAnchors(210, 160, 530, 400, 0, 0);
    window->RaiseMessage("Close");
    DNValueHandle record = settings->GetValue("TestWindow");
    // The fallback -1 differs from the expected 0, so a value that is not an integer cannot pass
    // for version 0.
    EXPECT_EQ(record->Find(DNData::FromText("version"))->GetValue()->GetInt(-1), 0);
    Box2i box;
    ASSERT_TRUE(DNData::GetBox2i(box, record->Find(DNData::FromText("bounds"))->GetValue()->GetData()));
    EXPECT_EQ(box.values[0], 210);
    EXPECT_EQ(box.values[1], 160);
    EXPECT_EQ(box.values[2], 530);
    EXPECT_EQ(box.values[3], 400);

    auto* first = OpenWindow(0, 0, 100, 100);
    first->RestorePlacement(CXString("TestWindow"), settings);
    EXPECT_EQ(first->GetFrame().left, 210);
    EXPECT_EQ(first->GetFrame().top, 160);
    EXPECT_EQ(first->GetWidth(), 320);
    auto* twin = OpenWindow(0, 0, 100, 100);
    twin->RestorePlacement(CXString("TestWindow"), settings);
    // The first window still sits at the saved place, so the twin moves by 50 on both axes: 210 +
    // 50 = 260 and 160 + 50 = 210.
    EXPECT_EQ(twin->GetFrame().left, 260);
    EXPECT_EQ(twin->GetFrame().top, 210);
    // A record of another version is ignored.
    DNValueHandle other = DNValueHandle::Adopt(new DNMemoryValue());
    other->SetChild(DNData::FromText("version"), DNData::FromInt(3));
    settings->SetValue("Other", other);
    auto* third = OpenWindow(700, 500, 100, 100);
    third->RestorePlacement(CXString("Other"), settings);
    EXPECT_EQ(third->GetFrame().left, 700);
}

} // namespace

namespace {

class CountingPaint : public UICustomControl
{
public:
    // The mode is set during construction, so it is known before Open creates the native window.
    explicit CountingPaint(int32_t mode) { SetDrawingMode(mode); }
    void Paint(CageGraf& graf) override
    {
        ++paints;
        UICustomControl::Paint(graf);
    }
    int paints = 0;
};

TEST_F(CageTest, ANoPaintControlNeverPaintsAndAHiddenDrawnChildRepaintsItsArea)
{
    auto* window = OpenWindow(100, 100, 300, 200);
    auto* view = new CountingPaint(UICustomControl::kNoPaint);
    view->Open();
    window->AddChild(view);
    view->SetAnchors(10, 10, 110, 110, 0, 0);
    auto* buffered = new CountingPaint(UICustomControl::kBuffered);
    buffered->Open();
    window->AddChild(buffered);
    buffered->SetAnchors(150, 10, 250, 110, 0, 0);
    auto* label = new CountingPaint(UICustomControl::kDrawnByParent);
    label->Open();
    window->AddChild(label);
    label->SetAnchors(20, 150, 120, 170, 0, 0);
    view->Invalidate();
    buffered->Invalidate();
    // UpdateWindow has a pending paint handled at once, so the counts below do not depend on when
    // the queue gets to it.
    UpdateWindow(view->GetHWND());
    UpdateWindow(buffered->GetHWND());
    UpdateWindow(window->GetHWND());
    Pump();
    EXPECT_EQ(view->paints, 0);
    EXPECT_GT(buffered->paints, 0);
    EXPECT_GT(label->paints, 0); // painted by its window
    RECT update;
    // The control skips Paint but must still validate its area. An update region left behind would
    // make Windows send WM_PAINT again and again.
    EXPECT_FALSE(GetUpdateRect(view->GetHWND(), &update, FALSE));
    // Hidden, the drawn child has its window repaint where it was.
    ValidateRect(window->GetHWND(), nullptr);
    label->SetVisible(false);
    ASSERT_TRUE(GetUpdateRect(window->GetHWND(), &update, FALSE));
    // The region may be larger than the label but has to cover its whole frame, 20,150 to 120,170.
    EXPECT_LE(update.left, 20);
    EXPECT_LE(update.top, 150);
    EXPECT_GE(update.right, 120);
    EXPECT_GE(update.bottom, 170);
}

TEST_F(CageTest, LeavingTheLowLevelInputMethodShowsTheCursorAndFreesIt)
{
    auto* window = OpenWindow(100, 100, 300, 200);
    auto* view = new RecordingControl(&journal);
    view->Open();
    window->AddChild(view);
    view->SetAnchors(10, 10, 210, 110, 0, 0);
    view->Focus();
    view->SetInputMode(1);
    EXPECT_TRUE(view->IsLowLevelInputActive());
    EXPECT_EQ(GetCapture(), view->GetHWND());
    POINT cursor;
    GetCursorPos(&cursor);
    RECT frame;
    GetWindowRect(view->GetHWND(), &frame);
    // Entering the mode puts the cursor in the middle of the view, and the capture checked above
    // keeps the mouse messages coming to it.
    EXPECT_EQ(cursor.x, (frame.left + frame.right) / 2);
    EXPECT_EQ(cursor.y, (frame.top + frame.bottom) / 2);
    // Hidden once more by someone else: leaving still shows it.
    ShowCursor(FALSE);
    // ShowCursor keeps a counter and the cursor shows from 0 upwards. After the extra hide above,
    // raising it by one would not be enough, so leaving has to raise it until it is back at 0.
    view->SetInputMode(0);
    EXPECT_FALSE(view->IsLowLevelInputActive());
    EXPECT_EQ(GetCapture(), nullptr);
    // The call returns the new counter, so -1 means it stood at exactly 0. The next line undoes
    // this probe.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    ShowCursor(TRUE);
    RECT clip;
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, GetSystemMetrics(SM_CXSCREEN));
}

} // namespace

namespace {

TEST_F(CageTest, TheFirstClickIntoAnInactiveWindowOnlyActivatesIt)
{
    auto* a = OpenWindow(100, 100, 200, 150);
    auto* control = new RecordingControl(&journal);
    control->Open();
    a->AddChild(control);
    control->SetAnchors(10, 10, 110, 110, 0, 0);
    auto* b = OpenWindow(400, 100, 200, 150);
    SetForegroundWindow(b->GetHWND());
    Pump();
    ASSERT_EQ(GetForegroundWindow(), b->GetHWND());
    // Activation and setup may have written lines of their own; from here on the journal holds
    // just what the click causes.
    journal.lines.clear();
    const POINT p = ScreenOf(control, 20, 20);
    driver_->Click(p.x, p.y);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), a->GetHWND());
    // The press was eaten: no mouse event; its release still comes, as on Windows.
    EXPECT_EQ(journal.lines, std::vector<std::string>{"action 4 code 0 wheel 0.000000"});
    journal.lines.clear();
    // The click lands five pixels lower, so its line reads 20,25 and cannot be mistaken for the
    // first press at 20,20.
    driver_->Click(p.x, p.y + 5);
    Pump();
    ASSERT_FALSE(journal.lines.empty());
    EXPECT_EQ(journal.lines[0], "mouse 0 20,25 m0");
}

TEST_F(Placement, AWindowSavedMaximisedReopensAtItsNormalBoundsAndMaximised)
{
    auto* window = OpenWindow(0, 0, 100, 100);
    window->RestorePlacement(CXString("Big"), settings);
    // These bounds are set before maximising. They are the normal bounds that must survive the
    // save, not the size of the maximised window.
    window->SetAnchors(150, 120, 450, 320, 0, 0);
    ShowWindow(window->GetHWND(), SW_SHOWMAXIMIZED);
    Pump();
    window->RaiseMessage("Close");
    DNValueHandle record = settings->GetValue("Big");
    EXPECT_TRUE(record->Find(DNData::FromText("is-maximised"))->GetValue()->GetBool(false));
    auto* again = OpenWindow(0, 0, 100, 100);
    again->RestorePlacement(CXString("Big"), settings);
    EXPECT_TRUE(IsZoomed(again->GetHWND()));
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs the structure's length filled in before the call, or it fails.
    placement.length = sizeof(placement);
    GetWindowPlacement(again->GetHWND(), &placement);
    RECT borders{0, 0, 0, 0};
    // Adjusting an empty rectangle yields the bare border offsets, with left and top at or below
    // zero. Subtracting them from the outer normal position gives back the anchors set earlier.
    AdjustWindowRect(&borders, static_cast<DWORD>(GetWindowLongW(again->GetHWND(), GWL_STYLE)), FALSE);
    EXPECT_EQ(placement.rcNormalPosition.left - borders.left, 150);
    EXPECT_EQ(placement.rcNormalPosition.top - borders.top, 120);
    EXPECT_EQ(placement.rcNormalPosition.right - borders.right, 450);
}

} // namespace
