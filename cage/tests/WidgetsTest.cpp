/*
 * These tests drive toolkit widgets and the native Win32 controls behind them, then check that
 * both sides agree. Input arrives as direct calls, as sent window messages or through the
 * simulated mouse and keyboard, and Pump runs wherever queued messages must be handled before a
 * check. A listening window turns the replies and change messages it receives into lines of the
 * fixture's log, which tests compare or count. Tests that need images or a clip install shell
 * services before they construct the widget and uninstall them soon after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CageTestSupport.h"
#include "Win32Controls.h"
#include "Win32Gdi.h"
#include "controls/UIDateTimeControl.h"
#include "draw/CageGraf.h"
#include "controls/UIEditTextControl.h"
#include "labels/UIDivider.h"
#include "labels/UIIconControl.h"
#include "controls/UISimpleControls.h"
#include "memory/CXSafePointer.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"
#include "shell/CageText.h"
#include "sheets/UIWindowSheet.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

// Records the replies and change messages that reach it, with their parameters.
class ListeningWindow : public UIWindow
{
public:
    explicit ListeningWindow(std::vector<std::string>* log) : m_log(log) {}
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        const std::string name = message.Name().Text();
        // Opening and closing of a text field's editing goes to the base class unlogged, so focus
        // changes don't disturb tests that compare the whole log.
        const bool focus = name.find("::text-opened") != std::string::npos || name.find("::text-closed") != std::string::npos;
        // A message that matches here is logged and answered at this point, and UIWindow never
        // sees it.
        if (!focus && (name.rfind("reply", 0) == 0 || name.find("::") != std::string::npos || name == "click")) {
            std::string line = name;
            // A message from the window itself gets no suffix. Any other source reads as "from
            // child", whether or not it is one, so a prompt's reply becomes "reply-name from child
            // [Sunny Valley]".
            if (message.Subject() != this)
                line += message.Subject() == nullptr ? " (no source)" : " from child";
            for (uint64_t i = 0; i < message.ParameterCount(); ++i)
                line += std::string(" [") + message.GetParameter(i).Text() + "]";
            m_log->push_back(line);
            // Taken at the first logged message only, and -1 until then. It preserves whether the
            // window was enabled at the moment a reply arrived, which can't be learned once the
            // prompt has closed.
            if (m_firstEnabled < 0)
                m_firstEnabled = IsWindowEnabled(GetHWND()) ? 1 : 0;
            result = CXResultOK;
            return;
        }
        UIWindow::HandleMessage(result, message);
    }
    int m_firstEnabled = -1;

private:
    std::vector<std::string>* m_log;
};

// A message target that is no UIElement and has no window, so a test can own it and delete it
// while a sheet still refers to it. It keeps names only, without sources or parameters.
class Listener : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        heard.push_back(message.Name().Text());
        result = CXResultOK;
    }
    std::vector<std::string> heard;
};

// The log outlives the windows, which TearDown closes.
class WidgetTest : public CageTest
{
protected:
    std::vector<std::string> log;
};

// Gives the expected label height for a prompt, so that the tests don't depend on fixed font
// metrics. The measured height is a whole number, and adding 0.5 before lround takes it up by one:
// 16 becomes 16.5 and then 17.
int32_t PromptHeight(const char* text)
{
    // The label's font, measured as a wrapped label at 402 pixels.
    CXFontSpec font(10, 0, CXString("Tahoma"));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.GetGDIFont());
    // The rectangle's width sets where lines break. DT_CALCRECT draws nothing and only moves the
    // bottom edge down to fit the wrapped text.
    RECT r{0, 0, 402, 0};
    const std::u16string units = CageWide(CXString(text));
    DrawTextW(dc, units.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // The old font goes back before the context is deleted, so the label's font is no longer
    // selected anywhere when its owner is destroyed.
    SelectObject(dc, old);
    DeleteDC(dc);
    return static_cast<int32_t>(std::lround(r.bottom - r.top + 0.5));
}

int ClientHeight(UIElement* window)
{
    RECT r{};
    GetClientRect(GetNativeWindow(window), &r);
    return r.bottom - r.top;
}

TEST_F(WidgetTest, ATextPromptAnsweredWithEnterRepliesThroughItsOwnerWhichWaitsDisabled)
{
    auto* owner = OpenWindow<ListeningWindow>(100, 100, 600, 400, &log);
    TextPromptSheet* sheet = ShowTextPromptSheet(owner, CXString("Name of the new route"), CXString("reply-name"),
                                                 CXString("Sunny Valley"), CXString("Create"), CXString("Cancel"));
    Pump();
    // The sheet goes away once it is answered, so this pointer, which then reads null, is what the
    // test checks instead of the raw one.
    CXSafePointer<UIElement> alive(sheet);
    EXPECT_FALSE(IsWindowEnabled(owner->GetHWND()));
    EXPECT_EQ(GetWindow(sheet->GetHWND(), GW_OWNER), owner->GetHWND());
    EXPECT_EQ(GetMenu(sheet->GetHWND()), nullptr);
    EXPECT_TRUE(sheet->GetField()->HasFocus());
    // One visible field accounts for 30 of the 104 pixels; the other 74 are there without any
    // field.
    EXPECT_EQ(ClientHeight(sheet), PromptHeight("Name of the new route") + 104);
    // Enter as the window routes it: to the focused field.
    SendMessageW(sheet->GetHWND(), WM_COMMAND, 1, 0);
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{"reply-name from child [Sunny Valley]"});
    // The reply came while the owner was still disabled. The check after it shows that the owner
    // was enabled again by the time the queue was empty.
    EXPECT_EQ(owner->m_firstEnabled, 0);
    EXPECT_EQ(alive.Get(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));
}

TEST_F(WidgetTest, PromptHeightsGrowByThirtyForEachVisibleField)
{
    // The extra is what the sheet adds to its measured prompt: 74 with no field, 74 + 30 = 104
    // with a text field, and 134 with a password field as well. The last case has no field but a
    // longer prompt, so only the measured part may grow.
    struct Case
    {
        const char* prompt;
        bool field;
        bool password;
        int extra;
    } cases[] = {
        {"Delete the selected assets?", false, false, 74},
        {"Delete the selected assets?", true, false, 104},
        {"Delete the selected assets?", true, true, 134},
        {"A prompt long enough to wrap onto several lines of the sheet, because the label is only four hundred "
         "and two pixels wide and this sentence goes on and on.",
         false, false, 74},
    };
    for (const Case& c : cases) {
        auto* owner = OpenWindow(100, 100, 600, 400);
        auto* sheet = new TextPromptSheet(owner);
        sheet->Open();
        sheet->SetPromptText(CXString(c.prompt));
        if (c.field)
            sheet->ShowTextField(CXString("x"));
        if (c.password)
            sheet->ShowPasswordField(CXString("secret"));
        sheet->SetVisible(true);
        Pump();
        EXPECT_EQ(ClientHeight(sheet), PromptHeight(c.prompt) + c.extra) << c.prompt << " " << c.extra;
        EXPECT_EQ(sheet->GetWidth(), 450);
        // Owner and sheet are both closed within the loop, so each case starts without the windows
        // of the one before.
        owner->RaiseMessage("ForceClose");
        sheet->RaiseMessage("ForceClose");
        Pump();
    }
    // Makes sure the long prompt really wraps onto more lines than the short one; otherwise the
    // fourth case would test nothing new.
    EXPECT_GT(PromptHeight(cases[3].prompt), PromptHeight(cases[0].prompt));
}

TEST_F(WidgetTest, ButtonsOfAPromptSitRightToLeftAndWideCaptionsWidenThem)
{
    auto* owner = OpenWindow(100, 100, 600, 400);
    TextPromptSheet* sheet = ShowChoiceSheet(owner, CXString("Replace it?"), CXString("reply-replace"),
                                             CXString("Replace every asset"), CXString("No"));
    Pump();
    const CageRect ok = sheet->GetOKButton()->GetFrame();
    const CageRect cancel = sheet->GetCancelButton()->GetFrame();
    // With a sheet 450 pixels wide, this leaves 24 at the right. Cancel then spans 357 to 426, and
    // the OK button must end 12 pixels before it, at 345.
    EXPECT_EQ(cancel.right, 426);
    EXPECT_EQ(cancel.Width(), 69);
    EXPECT_EQ(ok.right, cancel.left - 12);
    // "No" fits the 69 pixel width, whereas the long caption has to push its button beyond it. The
    // right edge is fixed by the check above, so the button grows to the left.
    EXPECT_GT(ok.Width(), 69);
    EXPECT_FALSE(sheet->GetThirdButton()->IsVisible());
    EXPECT_EQ(ok.bottom, sheet->GetHeight() - 20);
}

TEST_F(WidgetTest, AConfirmationCancelledSendsNothingAndAVanishedListenerGetsNoReply)
{
    auto* owner = OpenWindow<ListeningWindow>(100, 100, 600, 400, &log);
    TextPromptSheet* sheet = ShowConfirmSheet(owner, CXString("Delete it?"), CXString("reply-delete"));
    CXSafePointer<UIElement> alive(sheet);
    Pump();
    EXPECT_TRUE(sheet->GetCancelButton()->IsVisible());
    // This is the notification a native button sends its parent when clicked: the code in the high
    // word and the button's handle in lParam.
    SendMessageW(sheet->GetHWND(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(sheet->GetCancelButton()->GetHWND()));
    Pump();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(alive.Get(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner->GetHWND()));

    // OK on a message sheet for a listener that is not an element: no owner, no reply name.
    auto* listener = new Listener();
    TextPromptSheet* plain = ShowConfirmSheet(listener, CXString("Saved."), CXString("reply-ok"));
    alive = plain;
    // The listener has no window that could own the sheet, so the sheet must stand alone.
    EXPECT_EQ(plain->GetOwnerWindow(), nullptr);
    SendMessageW(plain->GetHWND(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(plain->GetOKButton()->GetHWND()));
    // Nothing is pumped after the click, so both the reply and the end of the sheet must be
    // complete when SendMessageW returns.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"reply-ok"});
    EXPECT_EQ(alive.Get(), nullptr);
    plain = ShowConfirmSheet(listener, CXString("Again?"), CXString("reply-again"));
    alive = plain;
    // The listener dies while the sheet is still open. The click must then close the sheet without
    // calling the deleted object.
    delete listener;
    SendMessageW(plain->GetHWND(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(plain->GetOKButton()->GetHWND()));
    EXPECT_EQ(alive.Get(), nullptr);
}

TEST_F(WidgetTest, APopupOfManyItemsShowsFewerAtATimeAndIgnoresTheWheel)
{
    // The cases sit on both sides of the break: 35 items are all shown at once, but 36 show only
    // 27. Longer lists may show more again, as 100 items show 31.
    struct Case
    {
        int items;
        int visible;
    } cases[] = {{0, 0}, {1, 1}, {35, 35}, {36, 27}, {100, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(UIPopupMenuButton::VisibleCountFor(c.items), c.visible) << c.items;
    auto* window = OpenWindow<ListeningWindow>(100, 100, 400, 300, &log);
    auto* popup = new UIPopupMenuButton();
    // The menu is filled before the control is opened, so the native count checked below shows
    // that opening carries existing items into the list.
    for (int i = 0; i < 100; ++i)
        popup->GetMenu().AddItem(CXString(("Region " + std::to_string(i)).c_str()), CXString());
    popup->SetAnchors(10, 10, 200, 34, 0, 0);
    popup->Open();
    window->AddChild(popup);
    Pump();
    HWND hwnd = popup->GetHWND();
    EXPECT_EQ(popup->GetSelection(), -1);
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCOUNT, 0, 0), 100);
    // The native list must use the count that VisibleCountFor gives for 100 items.
    EXPECT_EQ(SendMessageW(hwnd, CB_GETMINVISIBLE, 0, 0), 31);
    EXPECT_EQ(popup->GetMenu().GetStyle(), 2);
    popup->SetSelection(4);
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), 4);
    // A true result means the wheel message was consumed before the native control could act on
    // it. The simulated wheel below then tests the same rule through real input.
    EXPECT_TRUE(popup->PreTranslateMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0));
    const POINT p = ScreenOf(popup, 20, 10);
    driver_->MoveMouse(p.x, p.y);
    driver_->Wheel(-120);
    Pump();
    EXPECT_EQ(popup->GetSelection(), 4);
    // A change of selection by the user is a "click".
    SendMessageW(window->GetHWND(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hwnd));
    EXPECT_EQ(log, std::vector<std::string>{"click from child"});
}

TEST_F(WidgetTest, AProgressBarClampsItsValueIntoItsRange)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    auto* bar = new UIProgressBar();
    bar->SetAnchors(10, 10, 300, 30, 0, 0);
    bar->Open();
    window->AddChild(bar);
    HWND hwnd = bar->GetHWND();
    // A new bar is indeterminate, which the native control shows as the marquee style. Leaving and
    // entering that state must remove and restore the style on the existing window.
    EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & PBS_MARQUEE, 0);
    // Values are clamped to the nearer end: 1500 in 0..1000 becomes 1000, and -5 becomes 0. A
    // maximum below the minimum is raised to one above it, so 50 and 10 give 50..51, where 40
    // reads as 50 and 99 as 51.
    struct Case
    {
        int minimum;
        int maximum;
        int value;
        int low;
        int high;
        int position;
    } cases[] = {
        {0, 1000, 1500, 0, 1000, 1000}, {0, 1000, 250, 0, 1000, 250}, {0, 1000, -5, 0, 1000, 0},
        {50, 10, 40, 50, 51, 50},       {50, 10, 99, 50, 51, 51},
    };
    bar->SetDeterminate(true);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & PBS_MARQUEE, 0);
    for (const Case& c : cases) {
        // The value is set last, so it is clamped against this case's range. The bar is shared by
        // the cases and still holds the previous range until both ends are replaced.
        bar->SetMinimum(c.minimum);
        bar->SetMaximum(c.maximum);
        bar->SetValue(c.value);
        PBRANGE range{};
        SendMessageW(hwnd, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
        EXPECT_EQ(range.iLow, c.low) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(range.iHigh, c.high) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(SendMessageW(hwnd, PBM_GETPOS, 0, 0), c.position) << c.value;
    }
    bar->SetDeterminate(false);
    EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & PBS_MARQUEE, 0);
}

TEST_F(WidgetTest, CheckBoxesAndLabelsShowTheirTextsNatively)
{
    auto* window = OpenWindow<ListeningWindow>(100, 100, 400, 300, &log);
    auto* box = new UICheckbox();
    box->SetText(CXString("Show R&D assets"));
    box->SetAnchors(10, 10, 200, 30, 0, 0);
    box->Open();
    window->AddChild(box);
    char16_t text[64] = {};
    GetWindowTextW(box->GetHWND(), text, 64);
    // A native button takes a single ampersand as the mark of an access key, so the widget has to
    // double it to show one.
    EXPECT_EQ(std::u16string(text), u"Show R&&D assets");
    // Changing the native text behind the widget's back makes a skipped update visible: setting
    // the text the widget already holds must leave the window alone.
    SetWindowTextW(box->GetHWND(), u"changed natively");
    box->SetText(CXString("Show R&D assets"));
    GetWindowTextW(box->GetHWND(), text, 64);
    EXPECT_EQ(std::u16string(text), u"changed natively");
    box->SetChecked(true);
    EXPECT_TRUE(box->IsChecked());
    SendMessageW(window->GetHWND(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(box->GetHWND()));
    EXPECT_EQ(log, std::vector<std::string>{"click from child"});

    // The first alignment is applied before the window exists and the second on the open window,
    // so both creation and a later style change are covered. The low two style bits hold the
    // alignment: 2 gives right and 1 gives centre.
    auto* label = new UIStaticTextControl();
    label->SetLabel(CXString("two\nlines"));
    CXFontSpec font(10, 0, CXString("Tahoma"));
    font.SetAlignment(2);
    label->SetFont(font);
    label->Open();
    window->AddChild(label);
    GetWindowTextW(label->GetHWND(), text, 64);
    EXPECT_EQ(std::u16string(text), u"two\r\nlines");
    EXPECT_EQ(GetWindowLongW(label->GetHWND(), GWL_STYLE) & 3, static_cast<LONG>(SS_RIGHT));
    font.SetAlignment(1);
    label->SetFont(font);
    EXPECT_EQ(GetWindowLongW(label->GetHWND(), GWL_STYLE) & 3, static_cast<LONG>(SS_CENTER));
}

TEST_F(WidgetTest, TheEditBoxKeepsItsTextReportsUserChangesAndAnswersCommands)
{
    auto* window = OpenWindow<ListeningWindow>(100, 100, 400, 300, &log);
    auto* edit = new UIEditTextControl();
    edit->SetMultiLine(true);
    edit->SetAnchors(10, 10, 300, 100, 0, 0);
    edit->Open();
    window->AddChild(edit);
    edit->SetText(CXString("first\nsecond"));
    char16_t text[64] = {};
    GetWindowTextW(edit->GetHWND(), text, 64);
    EXPECT_EQ(std::u16string(text), u"first\r\nsecond");
    // Setting text from code must not report a change. The streamed log.front() is evaluated only
    // when the check fails, so it is never called on an empty log.
    EXPECT_TRUE(log.empty()) << log.front();
    edit->Focus();
    // Whatever focusing the box logged is dropped, so the count below covers typing alone.
    log.clear();
    driver_->TypeText(u"!");
    Pump();
    EXPECT_EQ(std::count(log.begin(), log.end(), "UIEditTextControl::text-changed from child"), 1);
    const std::string now = edit->GetText().Text();
    EXPECT_NE(now.find('!'), std::string::npos);
    // The native text separates lines with a carriage return and a line feed, but callers get line
    // feeds only.
    EXPECT_EQ(now.find('\r'), std::string::npos);

    // Copy and cut need a selection, and answer -11 without one. Select all and paste answer 0
    // even with none, and redo is left unhandled although text is selected.
    struct Status
    {
        const char* command;
        bool selection;
        CXResult expected;
    } statuses[] = {
        {"edit-copy", false, -11},      {"edit-copy", true, 0},        {"edit-cut", false, -11},
        {"edit-select-all", false, 0}, {"edit-paste", false, 0},      {"edit-redo", true, CXResultNotHandled},
    };
    for (const Status& s : statuses) {
        if (s.selection)
            edit->SetSelection(0, 3);
        else
            edit->SetSelection(0, 0);
        // The starting value is none of the expected ones, so a handler that leaves the result
        // untouched is noticed.
        CXResult result = 99;
        edit->HandleMessage(result, CXMessage(CXString("update-command-status"), edit, {CXString(s.command)}));
        EXPECT_EQ(result, s.expected) << s.command << (s.selection ? " with a selection" : "");
    }
    // Past the limit a programmatic text is refused.
    edit->SetTextLimit(4);
    edit->SetText(CXString("too long"));
    EXPECT_NE(std::string(edit->GetText().Text()), "too long");
    // Enter raises its message.
    log.clear();
    // Enter is sent once to the box and once to its window, and the count below requires that
    // exactly one of the two raises the message.
    SendMessageW(edit->GetHWND(), WM_COMMAND, 1, 0);
    SendMessageW(window->GetHWND(), WM_COMMAND, 1, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "UIEditTextControl::enter from child"), 1) << log.size();
}

TEST_F(WidgetTest, TheEditBoxReadsBackTheLinesItWasGiven)
{
    auto* window = OpenWindow<ListeningWindow>(100, 100, 400, 300, &log);
    // Any of the three line endings is read back as one line feed and shown natively as the pair.
    // "old\rmac" reads "old\nmac" and is shown as "old\r\nmac", while empty lines and a final line
    // break are kept.
    struct Case
    {
        const char* set;
        const char* read;
        const char16_t* native;
    } cases[] = {
        {"first\r\nsecond", "first\nsecond", u"first\r\nsecond"},
        {"first\nsecond", "first\nsecond", u"first\r\nsecond"},
        {"a\r\n\r\nb\r\n", "a\n\nb\n", u"a\r\n\r\nb\r\n"},
        {"a\n\nb", "a\n\nb", u"a\r\n\r\nb"},
        {"old\rmac", "old\nmac", u"old\r\nmac"},
        {"one line", "one line", u"one line"},
    };
    for (const Case& c : cases) {
        // Before its window is made, and in it.
        auto* edit = new UIEditTextControl();
        // The text is set before Open, so it must be normalised without a native control and then
        // carried into the window when that is made.
        edit->SetMultiLine(true);
        edit->SetAnchors(10, 10, 300, 100, 0, 0);
        edit->SetText(CXString(c.set));
        EXPECT_EQ(std::string(edit->GetText().Text()), c.read) << c.set;
        edit->Open();
        window->AddChild(edit);
        // Stops here if no window was made, since the native checks that follow would have nothing
        // to read.
        ASSERT_TRUE(edit->GetHWND()) << c.set;
        char16_t text[64] = {};
        GetWindowTextW(edit->GetHWND(), text, 64);
        EXPECT_EQ(std::u16string(text), c.native) << c.set;
        EXPECT_EQ(std::string(edit->GetText().Text()), c.read) << c.set;
        // Set again on the open box, after other text.
        edit->SetText(CXString("other"));
        // The different text in between ensures that this call has to write the lines again,
        // rather than pass because they were already there.
        edit->SetText(CXString(c.set));
        GetWindowTextW(edit->GetHWND(), text, 64);
        EXPECT_EQ(std::u16string(text), c.native) << c.set;
        EXPECT_EQ(std::string(edit->GetText().Text()), c.read) << c.set;
    }
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(WidgetTest, TheDatePickerRoundTripsMillisecondsAndReportsOnlyUnsuppressedChanges)
{
    auto* window = OpenWindow<ListeningWindow>(100, 100, 400, 300, &log);
    auto* picker = new UIDateTimeControl();
    EXPECT_EQ(picker->GetValue(), 0);
    picker->SetAnchors(10, 10, 200, 34, 0, 0);
    picker->Open();
    window->AddChild(picker);
    // The values are whole seconds in milliseconds, so nothing is lost in the picker. They include
    // zero, one day to either side of it, and a time far in the future.
    const int64_t values[] = {0, 86400000, 1700000000000, -86400000, 253402300799000};
    for (int64_t v : values) {
        // The calls add and subtract, so each +1 needs its -1. The empty log after the loop shows
        // that suppression works, and the count after setting 5000 shows that it was fully lifted.
        picker->SuppressNotifications(1);
        picker->SetValue(v);
        picker->SuppressNotifications(-1);
        // The picker shows seconds at most; whole seconds round-trip.
        EXPECT_EQ(picker->GetValue(), v) << v;
    }
    EXPECT_TRUE(log.empty());
    picker->SetValue(5000);
    EXPECT_EQ(std::count(log.begin(), log.end(), "UIDateTimeControl::value-changed from child"), 1);
    SYSTEMTIME st{};
    ASSERT_TRUE(UIDateTimeControl::MillisToSystemTime(0, st));
    EXPECT_EQ(st.wYear, 1970);
    // Weekdays count from Sunday as 0, so 4 is Thursday.
    EXPECT_EQ(st.wDayOfWeek, 4);
    ASSERT_TRUE(UIDateTimeControl::MillisToSystemTime(951782400000, st)); // 2000-02-29
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    // The structure filled above is converted back, so a leap day survives both directions.
    EXPECT_EQ(UIDateTimeControl::SystemTimeToMillis(st), 951782400000);
    // This lies more than 600 years before 1970, and so before 1601, where Windows file times
    // begin. The conversion has to report failure instead of giving a wrong date.
    EXPECT_FALSE(UIDateTimeControl::MillisToSystemTime(-20000000000000, st));
}

TEST_F(WidgetTest, TheDisclosureButtonTogglesOnAReleaseInsideOnly)
{
    auto* window = OpenWindow<ListeningWindow>(100, 100, 400, 300, &log);
    auto* button = new UIDisclosureButton();
    button->SetAnchors(10, 10, 26, 26, 0, 0);
    button->Open();
    window->AddChild(button);
    // The cases share one button, so each expects the state left by those before it. A release
    // (kind 4) at 5,5 opens it, one at 20,5 is past its 16 pixel width, and kind 0 does nothing.
    // The release at 0,15 is still inside and closes it, and -1,0 is just outside.
    struct Case
    {
        int x;
        int y;
        int kind;
        bool open;
    } cases[] = {{5, 5, 4, true}, {20, 5, 4, true}, {5, 5, 0, true}, {0, 15, 4, false}, {-1, 0, 4, false}};
    for (const Case& c : cases) {
        button->MouseEvent(CagePoint{c.x, c.y}, 0, c.kind);
        EXPECT_EQ(button->IsOpen(), c.open) << c.x << "," << c.y << " kind " << c.kind;
    }
    // Only two of the five events toggled the button, so only two changes are reported.
    EXPECT_EQ(std::count(log.begin(), log.end(), "UIDisclosureButton::changed from child"), 2);
    // The button is already closed, so setting the same state again must add no message.
    button->SetOpen(false);
    EXPECT_EQ(log.size(), 2u);
    // Pressed inside, released outside: no toggle.
    const POINT in = ScreenOf(window, 15, 15);
    driver_->MoveMouse(in.x, in.y);
    driver_->PressButton();
    Pump();
    // The window point 15,15 is 5,5 within the button, and moving 40 pixels each way leaves it
    // while the mouse button is still held.
    driver_->MoveMouse(in.x + 40, in.y + 40);
    driver_->ReleaseButton();
    Pump();
    EXPECT_FALSE(button->IsOpen());
    driver_->Click(in.x, in.y);
    Pump();
    EXPECT_TRUE(button->IsOpen());
}

TEST_F(WidgetTest, AStaticTextTakesTheColourOfTheDividerItSitsIn)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    // An opaque divider lends its own blue to the label. With alpha 0 its colour doesn't count,
    // and the label gets the grey background instead.
    struct Case
    {
        float alpha;
        COLORREF expected;
    } cases[] = {{1.0f, RGB(0, 0, 255)}, {0.0f, RGB(214, 209, 204)}};
    for (const Case& c : cases) {
        auto* divider = new UIDivider();
        CXColor colour;
        colour.SetRGBA(0, 0, 1, c.alpha);
        divider->SetColour(colour);
        divider->SetAnchors(10, 10, 300, 100, 0, 0);
        divider->Open();
        window->AddChild(divider);
        auto* label = new UIStaticTextControl();
        label->SetLabel(CXString("On a divider"));
        CXFontSpec font(10, 0, CXString("Tahoma"));
        CXColor red;
        red.SetRGBA(1, 0, 0, 1);
        font.SetColour(red);
        label->SetFont(font);
        label->SetAnchors(5, 5, 200, 25, 0, 0);
        label->Open();
        divider->AddChild(label);
        // A static control asks its parent for colours by this message. The parent sets them on
        // the context it is given and returns a brush, so a memory context is enough to read the
        // answer without painting.
        HDC dc = CreateCompatibleDC(nullptr);
        const LRESULT brush = SendMessageW(divider->GetHWND(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(label->GetHWND()));
        EXPECT_NE(brush, 0);
        EXPECT_EQ(GetBkColor(dc), c.expected) << c.alpha;
        EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
        DeleteDC(dc);
        divider->Close();
    }
}

// The installation's folder as the resources folder.
class InstallationServices : public CageShellServices
{
public:
    CXString GetResourcesFolder() override { return CXString(VOSK_SOURCE_DIR "/data"); }
};

TEST_F(WidgetTest, TheDisclosureButtonDrawsTheInstallationsImagesOfItsState)
{
    InstallationServices services;
    CageShellServices::Install(&services);
    auto* button = new UIDisclosureButton();
    // Uninstalling right after construction shows that the constructor has already loaded the
    // images. It also ends the use of the local services object before that object is destroyed.
    CageShellServices::Install(nullptr);
    ASSERT_TRUE(button->HasImages());
    button->SetAnchors(0, 0, 12, 12, 0, 0);
    auto paint = [&](bool open) {
        // Only the drawing is of interest here, so the state changes without a message.
        button->SuppressNotifications(1);
        button->SetOpen(open);
        button->SuppressNotifications(-1);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 12, 12);
        HGDIOBJ old = SelectObject(dc, bitmap);
        {
            // The drawing object has its own scope, so it is destroyed before the pixels are read
            // and the context is deleted.
            CageGraf graf(dc);
            button->Paint(graf);
        }
        // The closed triangle points right: its tip row holds ink far right; the open one points down.
        std::string ink;
        // Samples one row of the 12 by 12 image and writes it as text, with '#' for a pixel in the
        // ink colour and '.' for any other.
        for (int x = 0; x < 12; ++x)
            ink += GetPixel(dc, x, 3) == RGB(40, 40, 40) ? '#' : '.';
        // A bitmap can't be deleted while it is selected into a context, so the old one is put
        // back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return ink;
    };
    const std::string closed = paint(false);
    const std::string open = paint(true);
    EXPECT_NE(closed, open);
    EXPECT_NE(open.find('#'), std::string::npos);
    button->Close();
}

TEST_F(WidgetTest, TheSpinnerPlaysTheInstallationsClipAndHearsNothing)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    InstallationServices services;
    CageShellServices::Install(&services);
    auto* spinner = new UIProgressSpinner();
    spinner->SetAnchors(10, 10, 26, 26, 0, 0);
    spinner->Open();
    // The services stay installed through Open, and the spinner must need nothing more from them
    // when it joins the window.
    CageShellServices::Install(nullptr);
    window->AddChild(spinner);
    HWND hwnd = spinner->GetHWND();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(SendMessageW(hwnd, ACM_ISPLAYING, 0, 0), 0);
    // The native window carries no link to its element, so a lookup by handle finds nothing and
    // messages to it are not routed to the spinner.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(ElementFromWindow(hwnd), nullptr);
}

} // namespace

// Without an installed shell, the images come from the installation the
// program runs from: a developer build's is the source tree, whose
// "Resources" leads to the authored data.
TEST_F(WidgetTest, TheDefaultShellFindsTheInstallationsImagesAndClip)
{
    // Clears any installed services, so the default shell answers the folder request and the image
    // lookups that follow.
    CageShellServices::Install(nullptr);
    EXPECT_EQ(std::string(CageShellServices::Get().GetResourcesFolder().View()), VOSK_SOURCE_DIR "/Resources");
    for (const char* name : {"add-icon.bmp", "remove-icon.bmp", "disclosure-open.bmp", "disclosure-closed.bmp"}) {
        UIIconControl icon;
        // Each image is loaded on its own, so a failure names the file, which the button's single
        // HasImages answer could not do.
        icon.LoadFile(GetToolkitResourcePath(CXString(name)));
        EXPECT_NE(icon.GetBitmap(), nullptr) << name;
    }
    auto* button = new UIDisclosureButton();
    EXPECT_TRUE(button->HasImages());
    delete button;

    auto* window = OpenWindow(100, 100, 400, 300);
    auto* spinner = new UIProgressSpinner();
    spinner->SetAnchors(10, 10, 26, 26, 0, 0);
    spinner->Open();
    window->AddChild(spinner);
    ASSERT_NE(spinner->GetHWND(), nullptr);
    EXPECT_NE(SendMessageW(spinner->GetHWND(), ACM_ISPLAYING, 0, 0), 0) << "the clip did not open";
}

namespace {

// Counts the wheel lines that reach it.
class WheelTarget : public UICustomControl
{
public:
    // Adds up signed lines, so a test sees direction and amount as well as whether anything
    // arrived.
    void Scroll(CagePoint lines) override { total += lines.y; }
    int32_t total = 0;
};

} // namespace

// A drop-down that was used keeps the focus, but the wheel turns what is
// under the pointer; over the drop-down the closed list keeps its choice.
TEST_F(WidgetTest, TheWheelTurnsWhatIsUnderThePointerNotTheFocusedDropDown)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    auto* popup = new UIPopupMenuButton();
    popup->Open();
    window->AddChild(popup);
    popup->SetAnchors(10, 10, 150, 30, 0, 0);
    popup->GetMenu().AddItem(CXString("One"), CXString());
    popup->GetMenu().AddItem(CXString("Two"), CXString());
    popup->SetSelection(0);
    auto* target = new WheelTarget();
    target->Open();
    window->AddChild(target);
    target->SetAnchors(10, 60, 200, 200, 0, 0);
    popup->Focus();
    win32test::Pump();
    // The test means something only if the drop-down really holds the focus, so it stops here
    // otherwise.
    ASSERT_EQ(GetFocus(), popup->GetHWND());

    const POINT overTarget = ScreenOf(target, 50, 50);
    // The message is addressed to the focused drop-down, but its screen coordinates lie over the
    // other control. Routing must go by the coordinates.
    const MSG overList{popup->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(overTarget.x, overTarget.y), 0, {}};
    EXPECT_TRUE(RouteNativeMessage(overList));
    // One notch down, -120, arrives as -16 lines.
    EXPECT_EQ(target->total, -16);
    EXPECT_EQ(popup->GetSelection(), 0);

    const POINT overPopup = ScreenOf(popup, 20, 10);
    const MSG overItself{popup->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(overPopup.x, overPopup.y), 0, {}};
    // The message counts as handled although nothing moves: the closed list keeps its choice and
    // the other control's total stays at -16.
    EXPECT_TRUE(RouteNativeMessage(overItself));
    EXPECT_EQ(popup->GetSelection(), 0);
    EXPECT_EQ(target->total, -16);
}

// The list shows no "-" row for a separator but a separator row, which is
// never the selection; selections stay the menu's item indexes on both sides.
TEST_F(WidgetTest, ADropDownShowsSeparatorsAsSeparatorRowsAndKeepsTheMenusIndexes)
{
    auto* window = OpenWindow(100, 100, 400, 300);
    auto* popup = new UIPopupMenuButton();
    popup->Open();
    window->AddChild(popup);
    popup->SetAnchors(10, 10, 150, 30, 0, 0);
    // The separator takes index 3 like any item, so "Edit filters" is 4 in the menu and in the
    // list alike.
    for (const char* item : {"All content", "Installed", "Custom", "-", "Edit filters"})
        popup->GetMenu().AddItem(CXString(item), CXString());
    popup->SetSelection(4);
    HWND hwnd = popup->GetHWND();
    ASSERT_EQ(SendMessageW(hwnd, CB_GETCOUNT, 0, 0), 5);
    for (int row = 0; row < 5; ++row) {
        char16_t text[64] = {};
        SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
        EXPECT_NE(std::u16string(text), u"-") << row;
        // Row 3 must be the only one with an empty text, which shows that the separator kept its
        // place and no real item lost its caption.
        EXPECT_EQ(std::u16string(text).empty(), row == 3) << row;
    }
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(popup->GetSelection(), 4);
    // A row chosen in the list is read back as its menu item.
    SendMessageW(hwnd, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(popup->GetSelection(), 2);
    EXPECT_EQ(SendMessageW(hwnd, CB_SETCURSEL, 3, 0), CB_ERR) << "the separator row cannot be chosen";
    // The refused choice also clears the selection instead of leaving the earlier row 2 in place.
    EXPECT_EQ(popup->GetSelection(), -1);
    SendMessageW(hwnd, CB_SETCURSEL, 4, 0);
    EXPECT_EQ(popup->GetSelection(), 4);
    // The keys step over the separator, and each step is the menu's item.
    SetFocus(hwnd);
    // From row 4 one key press up lands on 2, and one down returns to 4, so row 3 is passed
    // without costing a key press.
    driver_->TypeKey(VK_UP);
    win32test::Pump();
    EXPECT_EQ(popup->GetSelection(), 2);
    driver_->TypeKey(VK_DOWN);
    win32test::Pump();
    EXPECT_EQ(popup->GetSelection(), 4);
    // Selecting the separator's index from code clears the native selection too, even though 4 was
    // selected before.
    popup->SetSelection(3);
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), -1) << "a separator is never the selection";
    popup->SetSelection(-1);
    EXPECT_EQ(SendMessageW(hwnd, CB_GETCURSEL, 0, 0), -1) << "no selection is not the separator row";
}
