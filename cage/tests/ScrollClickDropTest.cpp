/*
 * Drives linked scroll ranges, click recognition and OLE file drops, and compares what they report
 * with expected values, often from tables. Range changes travel round a ring, so a move made
 * through one member or the native bar shows in the others. Clicks run on a test clock: a
 * held-back click needs the clock advanced and then the main task host pumped. Drops go through a
 * registered window or straight to the drop target's COM methods, and the handlers' answers decide
 * the effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CageTestSupport.h"
#include "Win32Clipboard.h"
#include "Win32Controls.h"
#include "gesture/CXGestureRecognizer.h"
#include "owner/UICustomControlDropTarget.h"
#include "scroll/UIScrollBar.h"
#include "shell/CXOSSoupDrag.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

// A canvas whose content is taller than its view: it contributes the range
// 0 to content - view with the view as page, and logs what it hears.
class Canvas : public Scrollable
{
public:
    Canvas(double content, double view, std::vector<std::string>* log, const char* name)
        : range(this), m_content(content), m_view(view), m_log(log), m_name(name)
    {
    }
    // Leaves the ring while the object is still whole: in the destructor body the virtual
    // callbacks still resolve to Canvas and m_name still exists, so a call made during Unlink
    // finds valid members.
    ~Canvas() override { range.Unlink(); }
    bool GetRange(CXLinkedRange*, double&, double& max, double& page) override
    {
        if (m_content <= 0)
            return false;
        // The range is how far the view can travel: 500 of content in a view of 200 gives an end
        // of 300. Content that fits gives 0, not a negative end. The lower bound stays as the
        // caller passed it.
        max = m_content > m_view ? m_content - m_view : 0;
        page = m_view;
        return true;
    }
    void RangeChanged(CXLinkedRange*) override { m_log->push_back(m_name + " range"); }
    void ValueChanged(CXLinkedRange*) override
    {
        m_log->push_back(m_name + " value " + std::to_string(static_cast<int>(range.Value())));
    }
    CXLinkedRange range;

private:
    double m_content;
    double m_view;
    std::vector<std::string>* m_log;
    std::string m_name;
};

// The rows run on one bar, so each starts from the value the one before left: 0 plus a page of 200
// is 200, the next page would reach 400 and stops at 300, a page up gives 100, and a line step is
// 5.
TEST(LinkedRange, ABarOnATallCanvasPagesDownAndStopsAtTheEnd)
{
    std::vector<std::string> log;
    Canvas canvas(500, 200, &log, "canvas");
    UIScrollBar bar(0);
    CXLinkedRange::Link(&bar.range, &canvas.range);
    EXPECT_EQ(bar.range.Lower(), 0);
    EXPECT_EQ(bar.range.Upper(), 300);
    EXPECT_EQ(bar.range.Extent(), 200);
    struct Case
    {
        int code;
        double expected;
    } cases[] = {
        {SB_PAGEDOWN, 200}, {SB_PAGEDOWN, 300}, {SB_PAGEUP, 100}, {SB_LINEDOWN, 105}, {SB_LINEUP, 100},
        {SB_TOP, 0},        {SB_LINEUP, 0},     {SB_BOTTOM, 300}, {SB_ENDSCROLL, 300},
    };
    for (const Case& c : cases) {
        bar.HandleScroll(c.code);
        EXPECT_EQ(bar.range.Value(), c.expected) << "code " << c.code;
        EXPECT_EQ(canvas.range.Value(), c.expected) << "code " << c.code;
    }
}

TEST(LinkedRange, ARingOfNonContributorsHasNoRangeAndEveryValueBecomesZero)
{
    UIScrollBar a(0);
    UIScrollBar b(1);
    CXLinkedRange::Link(&a.range, &b.range);
    EXPECT_EQ(a.range.Upper(), 0);
    EXPECT_EQ(a.range.Extent(), 0);
    for (double v : {50.0, -20.0, 1e9}) {
        a.range.SetValue(v);
        EXPECT_EQ(a.range.Value(), 0);
        EXPECT_EQ(b.range.Value(), 0);
    }
    // Without a page, a page step moves by the line step, clamped as ever.
    a.HandleScroll(SB_PAGEDOWN);
    EXPECT_EQ(b.range.Value(), 0);
}

// A ring takes the largest range and the largest page, not necessarily from the same member. The
// canvases give 300 with page 200, 900 with page 100, and 200 with page 100, so the ring spans 900
// with page 200.
TEST(LinkedRange, RelinkingChangesNothingAndAnUnlinkedMemberHearsNoMore)
{
    std::vector<std::string> log;
    Canvas first(500, 200, &log, "first");
    Canvas second(1000, 100, &log, "second");
    Canvas third(300, 100, &log, "third");
    CXLinkedRange::Link(&first.range, &second.range);
    CXLinkedRange::Link(&first.range, &third.range);
    EXPECT_EQ(third.range.Upper(), 900);
    EXPECT_EQ(third.range.Extent(), 200);
    // Drops what the first two links may have logged, so the empty check covers only the repeats.
    // The second repeat joins members that already share the ring through first.
    log.clear();
    CXLinkedRange::Link(&first.range, &third.range);
    CXLinkedRange::Link(&third.range, &second.range);
    EXPECT_TRUE(log.empty());
    first.range.SetValue(850);
    EXPECT_EQ(log.size(), 3u);
    // Without second the largest range is 300, so the shared value of 850 no longer fits and is
    // pulled down in both members that stay.
    second.range.Unlink();
    EXPECT_EQ(first.range.Upper(), 300);
    EXPECT_EQ(first.range.Value(), 300);
    EXPECT_EQ(third.range.Value(), 300);
    EXPECT_TRUE(second.range.IsAlone());
    // Alone, second reports 0 although its GetRange would still answer 900.
    EXPECT_EQ(second.range.Upper(), 0);
    log.clear();
    first.range.SetValue(10);
    for (const std::string& line : log)
        EXPECT_EQ(line.find("second"), std::string::npos) << line;
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(CageTest, TheNativeBarFollowsTheRingAndItsScrollCodesMoveIt)
{
    std::vector<std::string> log;
    auto* window = OpenWindow(100, 100, 300, 300);
    auto* bar = new UIScrollBar(0);
    bar->SetAnchors(280, 0, 296, 200, 0, 0);
    Canvas canvas(500, 200, &log, "canvas");
    CXLinkedRange::Link(&bar->range, &canvas.range);
    bar->Open();
    window->AddChild(bar);
    Pump();
    HWND hwnd = bar->GetHWND();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & SBS_VERT, static_cast<LONG>(SBS_VERT));
    int low = -1;
    int high = -1;
    GetScrollRange(hwnd, SB_CTL, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 300);
    // The parent reflects its scroll messages to the bar.
    SendMessageW(window->GetHWND(), WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(hwnd));
    EXPECT_EQ(GetScrollPos(hwnd, SB_CTL), 200);
    EXPECT_EQ(canvas.range.Value(), 200);
    SendMessageW(window->GetHWND(), WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(hwnd));
    EXPECT_EQ(GetScrollPos(hwnd, SB_CTL), 300);
    canvas.range.SetValue(42);
    EXPECT_EQ(GetScrollPos(hwnd, SB_CTL), 42);
    SendMessageW(window->GetHWND(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(hwnd));
    EXPECT_EQ(canvas.range.Value(), 47);
    auto* horizontal = new UIScrollBar(1);
    horizontal->Open();
    window->AddChild(horizontal);
    // SBS_HORZ is 0, so a horizontal bar can be told only by the missing SBS_VERT bit.
    EXPECT_EQ(GetWindowLongW(horizontal->GetHWND(), GWL_STYLE) & SBS_VERT, 0);
    // Closing takes the bar out of the ring, so the canvas, a stack object, is alone before it
    // goes out of scope.
    bar->Close();
    EXPECT_TRUE(canvas.range.IsAlone());
}

// Click recognition on the test clock.
class Clicks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.Install();
        recogniser.singleClickAction = [this] { heard += "S"; };
        recogniser.doubleClickAction = [this] { heard += "D"; };
    }
    void TearDown() override
    {
        // A pending click keeps the recogniser attached to the main task host, so it is dropped
        // while the test clock and the fixture its actions capture are still there.
        recogniser.Cancel();
        clock.Uninstall();
    }
    CXTestClock clock;
    CXGestureRecognizer recogniser;
    std::string heard;
};

struct Step
{
    int64_t after; // ms since the previous step
    int kind;      // a mouse kind, or -1 for a pump of the main task host
    int x;
    int y;
    // The whole string heard since the case began, not this step's share, so an action that fires
    // twice shows up.
    const char* heardAfter;
};

struct ClickCase
{
    const char* name;
    bool withDouble;
    std::vector<Step> steps;
};

// The first case, traced: press at 0, release at 300 ms, and the pump at 800 is still silent
// because exactly 500 ms is not yet past; the pump at 801 delivers the click. The hold limit
// includes its end: 500 ms is still a click, 600 is not.
TEST_F(Clicks, TheTimingTable)
{
    // The distance limit applies to each axis on its own: 7 right and 7 down is almost 10 in a
    // straight line and still passes, while 9 right alone fails. Movement is measured from the
    // click, not from the last move, so two moves of 5 add up to 10.
    const ClickCase cases[] = {
        {"held back until 500 ms after the release",
         true,
         {{0, 0, 10, 10, ""}, {300, 4, 10, 10, ""}, {0, -1, 0, 0, ""}, {500, -1, 0, 0, ""}, {1, -1, 0, 0, "S"},
          {1000, -1, 0, 0, "S"}}},
        {"at once without a double-click action", false, {{0, 0, 10, 10, ""}, {300, 4, 10, 10, "S"}}},
        {"a double click drops the single one",
         true,
         {{0, 0, 10, 10, ""}, {100, 4, 10, 10, ""}, {100, 1, 10, 10, "D"}, {50, 4, 10, 10, "D"},
          {1000, -1, 0, 0, "D"}}},
        {"6 right and 6 down is within 8", false, {{0, 0, 10, 10, ""}, {10, 4, 16, 16, "S"}}},
        {"7 right and 7 down is within 8", false, {{0, 0, 10, 10, ""}, {10, 4, 17, 17, "S"}}},
        {"9 right is too far", false, {{0, 0, 10, 10, ""}, {10, 4, 19, 10, ""}}},
        {"held 600 ms", true, {{0, 0, 10, 10, ""}, {600, 4, 10, 10, ""}, {1000, -1, 0, 0, ""}}},
        {"exactly 500 ms is still a click", false, {{0, 0, 10, 10, ""}, {500, 4, 10, 10, "S"}}},
        {"moving 10 away fires the pending click at once",
         true,
         {{0, 0, 10, 10, ""}, {100, 4, 10, 10, ""}, {10, 6, 15, 10, ""}, {10, 6, 20, 10, "S"},
          {1000, -1, 0, 0, "S"}}},
        {"a cancel forgets the press", false, {{0, 0, 10, 10, ""}, {10, 5, 10, 10, ""}, {10, 4, 10, 10, ""}}},
        {"a new press drops a pending click",
         true,
         {{0, 0, 10, 10, ""}, {100, 4, 10, 10, ""}, {100, 0, 50, 50, ""}, {1000, -1, 0, 0, ""}}},
    };
    for (const ClickCase& c : cases) {
        heard.clear();
        // One recogniser serves all the cases, so a press or pending click left by the previous
        // one is dropped before the actions change.
        recogniser.Cancel();
        if (!c.withDouble)
            recogniser.doubleClickAction = nullptr;
        else
            recogniser.doubleClickAction = [this] { heard += "D"; };
        int index = 0;
        for (const Step& s : c.steps) {
            clock.AdvanceMillis(s.after);
            if (s.kind < 0)
                CXMainTaskHost().Pump();
            else
                recogniser.HandleMouse(CagePoint{s.x, s.y}, 0, s.kind);
            EXPECT_EQ(heard, s.heardAfter) << c.name << ", step " << index;
            ++index;
        }
        CXMainTaskHost().Pump();
        EXPECT_FALSE(recogniser.IsPending() && recogniser.Host() == nullptr) << c.name;
    }
}

// A press alone attaches nothing. The release does, because SetUp's double-click action makes the
// single click wait; without that action it would fire at once and leave nothing to cancel.
TEST_F(Clicks, OnlyAPendingClickKeepsItAttachedAndCancelPendingDropsIt)
{
    recogniser.HandleMouse(CagePoint{0, 0}, 0, 0);
    EXPECT_EQ(recogniser.Host(), nullptr);
    recogniser.HandleMouse(CagePoint{0, 0}, 0, 4);
    EXPECT_EQ(recogniser.Host(), &CXMainTaskHost());
    recogniser.CancelPending();
    EXPECT_EQ(recogniser.Host(), nullptr);
    EXPECT_FALSE(recogniser.IsPending());
    clock.AdvanceMillis(1000);
    CXMainTaskHost().Pump();
    EXPECT_EQ(heard, "");
}

// A drop target whose answers the test chooses: result 0 handles.
class DropControl : public UICustomControl
{
public:
    explicit DropControl(std::vector<std::string>* log) : m_log(log) {}
    // Logs and answers the messages listed in answers, first match by name. Anything else goes to
    // the base class unlogged, so a log without Drag-Within does not prove that the message was
    // never sent.
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        for (auto& [name, answer] : answers) {
            if (message.Name().EqualsText(name.c_str())) {
                std::string line = name;
                if (name != "Drag-Leave") {
                    // The cast is unchecked: a name other than Drag-Leave may be listed only if
                    // its message is a CageDragMessage.
                    const auto& drag = static_cast<const CageDragMessage&>(message);
                    for (const CXString& file : drag.drag->GetFiles())
                        line += std::string(" ") + file.Text();
                    line += " at " + std::to_string(drag.point.x) + "," + std::to_string(drag.point.y);
                }
                m_log->push_back(line);
                result = answer;
                return;
            }
        }
        UICustomControl::HandleMessage(result, message);
    }
    std::vector<std::pair<std::string, CXResult>> answers;

private:
    std::vector<std::string>* m_log;
};

// A copy needs an accepted enter, no refusal from within, and an accepted receive. An unlisted
// Drag-Within leaves the enter's yes standing, as the second case shows. After a refused enter the
// listed within handler is not heard, and a refusal at either stage ends in Drag-Leave in place of
// Drag-Receive.
TEST_F(CageTest, DropsReportCopyOrNoneByTheirHandlers)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, CXResult>> answers;
        DWORD effect;
        std::vector<std::string> heard;
    } cases[] = {
        {"nobody handles anything", {}, DROPEFFECT_NONE, {}},
        {"enter and receive taken",
         {{"Drag-Enter", 0}, {"Drag-Receive", 0}},
         DROPEFFECT_COPY,
         {"Drag-Enter /tmp/a.cdp at 150,150", "Drag-Receive /tmp/a.cdp at 150,150"}},
        {"enter taken, receive refused",
         {{"Drag-Enter", 0}, {"Drag-Receive", -2}},
         DROPEFFECT_NONE,
         {"Drag-Enter /tmp/a.cdp at 150,150", "Drag-Receive /tmp/a.cdp at 150,150"}},
        {"enter refused: the cursor says no and nothing is dropped",
         {{"Drag-Enter", -2}, {"Drag-Within", 0}, {"Drag-Receive", 0}, {"Drag-Leave", 0}},
         DROPEFFECT_NONE,
         {"Drag-Enter /tmp/a.cdp at 150,150", "Drag-Leave"}},
        {"within refuses the place",
         {{"Drag-Enter", 0}, {"Drag-Within", -1}, {"Drag-Receive", 0}, {"Drag-Leave", 0}},
         DROPEFFECT_NONE,
         {"Drag-Enter /tmp/a.cdp at 150,150", "Drag-Within /tmp/a.cdp at 150,150", "Drag-Leave"}},
        {"within follows the cursor and accepts",
         {{"Drag-Enter", 0}, {"Drag-Within", 0}, {"Drag-Receive", 0}},
         DROPEFFECT_COPY,
         {"Drag-Enter /tmp/a.cdp at 150,150", "Drag-Within /tmp/a.cdp at 150,150",
          "Drag-Receive /tmp/a.cdp at 150,150"}},
    };
    for (const Case& c : cases) {
        // The log belongs to this pass, and the window is closed and pumped before the pass ends,
        // so the control cannot write to it afterwards.
        std::vector<std::string> log;
        auto* window = OpenWindow(100, 100, 200, 200);
        auto* control = new DropControl(&log);
        control->answers = c.answers;
        control->Open();
        window->AddChild(control);
        control->SetAnchors(0, 0, 200, 200, 0, 0);
        control->RegisterDropTarget();
        // Registering again must change nothing: the log still has to show each message once.
        control->RegisterDropTarget();
        Pump();
        EXPECT_EQ(driver_->DropFiles(150, 150, {"/tmp/a.cdp"}), c.effect) << c.name;
        EXPECT_EQ(log, c.heard) << c.name;
        HWND hwnd = control->GetHWND();
        window->RaiseMessage("ForceClose");
        Pump();
        // The registration went with the window.
        EXPECT_EQ(RevokeDragDrop(hwnd), DRAGDROP_E_NOTREGISTERED) << c.name;
    }
}

TEST_F(CageTest, TheDropTargetRefusesNullArgumentsAndForeignInterfaces)
{
    std::vector<std::string> log;
    auto* window = OpenWindow(100, 100, 200, 200);
    auto* control = new DropControl(&log);
    control->answers = {{"Drag-Enter", 0}, {"Drag-Receive", 0}, {"Drag-Leave", 0}};
    control->Open();
    window->AddChild(control);
    control->RegisterDropTarget();
    UICustomControlDropTarget* target = control->GetDropTarget();
    ASSERT_NE(target, nullptr);
    DWORD effect = 7;
    EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{1, 1}, &effect), E_INVALIDARG);
    EXPECT_EQ(target->Drop(nullptr, 0, POINTL{1, 1}, &effect), E_INVALIDARG);
    EXPECT_EQ(target->DragOver(0, POINTL{1, 1}, nullptr), E_INVALIDARG);
    EXPECT_EQ(effect, 7u);
    // Without an accepted enter, moving over the control answers no drop.
    EXPECT_EQ(target->DragOver(0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_TRUE(log.empty());
    // A non-null mark that is never dereferenced; a failed QueryInterface has to overwrite it with
    // null, as COM requires.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(target->QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(target->QueryInterface(IID_IDropTarget, &object), S_OK);
    EXPECT_EQ(object, static_cast<IDropTarget*>(target));
    EXPECT_EQ(target->Release(), 2u); // the control's and the registration's
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_EQ(log, std::vector<std::string>{"Drag-Leave"});
    // A target OLE still holds after its control went raises nothing.
    target->AddRef();
    window->RaiseMessage("ForceClose");
    Pump();
    log.clear();
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_TRUE(log.empty());
    // The close gave up the other two references, so this is the last one; at 0 the target must
    // not be touched again.
    EXPECT_EQ(target->Release(), 0u);
}

} // namespace
