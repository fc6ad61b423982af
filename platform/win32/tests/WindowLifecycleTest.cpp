/*
 * Drives the Win32 window calls and compares their results with the messages the windows received
 * on the way. The windows run on Recorder::Proc, and the tests read what arrived through one
 * shared Recorder. Its Of filters by message kind and, when given, by window. A test usually sets
 * up its windows, calls Clear, makes one call and then compares the whole sequence; without the
 * Clear, messages from the setup would join the comparison. A hook set on the Recorder can answer
 * a message itself, which is how refused creations are played through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "Win32Log.h"
#include "Win32TestSupport.h"

using win32test::Kinds;
using win32test::Record;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

// The messages creation and destruction are about; the rest is noise here.
const std::vector<UINT> kLifecycle = {
    WM_GETMINMAXINFO, WM_NCCREATE,          WM_NCCALCSIZE,       WM_CREATE,       WM_SIZE,    WM_MOVE,
    WM_SHOWWINDOW,    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_PARENTNOTIFY, WM_DESTROY, WM_NCDESTROY};

using Step = std::pair<HWND, UINT>;

// Keeps just the window and the message of each record, so a sequence across several windows
// compares in one EXPECT_EQ. Checks on wParam or lParam need the records themselves.
std::vector<Step> Steps(const std::vector<Record>& records)
{
    std::vector<Step> out;
    for (const Record& r : records)
        out.emplace_back(r.hwnd, r.msg);
    return out;
}

// Shifts only a to z, by 32, so 'a' (97) becomes 'A' (65) and other characters pass unchanged. A
// name without such letters comes back equal and would show nothing about case.
std::u16string Upper(std::u16string s)
{
    for (auto& ch : s)
        ch = (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
    return s;
}

// Collects log lines for as long as it lives. The installed sink holds this, so the object has to
// stay at its address, and the destructor takes the sink away before the vector it writes to is
// gone.
class LogCapture
{
public:
    LogCapture()
    {
        win32::Log::SetSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { win32::Log::SetSink(nullptr); }
    bool Has(const std::string& prefix) const
    {
        for (const auto& l : lines) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // starts-with test that doesn't scan the rest of the line.
            if (l.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

} // namespace

TEST_F(Win32Test, CreationAndDestructionFollowWindowsOrder)
{
    HWND top = TopLevel(100, 100, 300, 200);
    ASSERT_NE(top, nullptr);
    // No window filter here: a message of these kinds to any other window would fail the
    // comparison too. WM_GETMINMAXINFO comes ahead of WM_NCCREATE, so a window procedure can't
    // take WM_NCCREATE for the first message it will see.
    std::vector<Step> topCreation = Steps(Recorder::Get().Of(kLifecycle));
    EXPECT_EQ(topCreation, (std::vector<Step>{{top, WM_GETMINMAXINFO},
                                              {top, WM_NCCREATE},
                                              {top, WM_NCCALCSIZE},
                                              {top, WM_CREATE},
                                              {top, WM_SIZE},
                                              {top, WM_MOVE}}));

    Recorder::Get().Clear();
    HWND a = Child(top, 1, 10, 10, 50, 20);
    HWND b = Child(top, 2, 10, 40, 50, 20);
    // The grandchild gives the notification check below a second level to climb.
    HWND a1 = Child(a, 3, 0, 0, 5, 5);
    ASSERT_TRUE(a && b && a1);
    std::vector<UINT> ownMessages = kLifecycle;
    // Window a is also a parent: creating a1 sends it a WM_PARENTNOTIFY, which would show up as a
    // ninth entry in the list of its own creation.
    ownMessages.erase(std::find(ownMessages.begin(), ownMessages.end(), WM_PARENTNOTIFY));
    std::vector<Step> childCreation = Steps(Recorder::Get().Of(ownMessages, a));
    EXPECT_EQ(childCreation, (std::vector<Step>{{a, WM_NCCREATE},
                                                {a, WM_NCCALCSIZE},
                                                {a, WM_CREATE},
                                                {a, WM_SIZE},
                                                {a, WM_MOVE},
                                                {a, WM_SHOWWINDOW},
                                                {a, WM_WINDOWPOSCHANGING},
                                                {a, WM_WINDOWPOSCHANGED}}));
    // The parents hear of each new child, the grandchild's news going up through its parent.
    auto notes = Recorder::Get().Of({WM_PARENTNOTIFY});
    // Creating a and b tells top once each, and creating a1 tells a and then top: 1 + 1 + 2 = 4.
    // The size is asserted because the lines below index into the records.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(Steps(notes),
              (std::vector<Step>{
                  {top, WM_PARENTNOTIFY}, {top, WM_PARENTNOTIFY}, {a, WM_PARENTNOTIFY}, {top, WM_PARENTNOTIFY}}));
    // The low word of wParam holds the event and the high word the child's id, here the 1 given to
    // a; lParam carries the child's handle.
    EXPECT_EQ(LOWORD(notes[0].wParam), WM_CREATE);
    EXPECT_EQ(HIWORD(notes[0].wParam), 1);
    EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), a);

    // Destroying a child: the parent hears first, then WM_DESTROY and WM_NCDESTROY.
    Recorder::Get().Clear();
    ASSERT_TRUE(DestroyWindow(b));
    std::vector<Step> childDestruction = Steps(Recorder::Get().Of({WM_PARENTNOTIFY, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(childDestruction, (std::vector<Step>{{top, WM_PARENTNOTIFY}, {b, WM_DESTROY}, {b, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(b));

    // Destroying the root: WM_DESTROY from the top down, WM_NCDESTROY from the leaves up.
    HWND c = Child(top, 4, 0, 60, 10, 10);
    Recorder::Get().Clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<Step> treeDestruction = Steps(Recorder::Get().Of({WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(treeDestruction, (std::vector<Step>{{top, WM_DESTROY},
                                                  {a, WM_DESTROY},
                                                  {a1, WM_DESTROY},
                                                  {c, WM_DESTROY},
                                                  {a1, WM_NCDESTROY},
                                                  {a, WM_NCDESTROY},
                                                  {c, WM_NCDESTROY},
                                                  {top, WM_NCDESTROY}}));
    for (HWND h : {top, a, a1, c})
        EXPECT_FALSE(IsWindow(h));
    // A procedure may answer 0 as well, so the result alone doesn't tell a dead handle; the last
    // error does.
    EXPECT_EQ(SendMessageW(a, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Win32Test, ShowingAVisibleTopLevelWindowActivatesAndFocusesIt)
{
    HWND top = TopLevel(0, 0, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_NE(top, nullptr);
    // The filter drops every other kind, such as WM_SIZE, so what is fixed here is the relative
    // order of these five and not that they follow each other directly.
    auto seen = Kinds(Recorder::Get().Of({WM_CREATE, WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}, top));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetForegroundWindow(), top);
    EXPECT_EQ(GetFocus(), top);
}

TEST_F(Win32Test, FailedCreationsUndoTheWindow)
{
    // One refused creation: the message the hook answers, the answer that refuses, and the
    // messages the window should have seen by the end.
    struct Case
    {
        UINT refuse;
        LRESULT answer;
        std::vector<UINT> after;
    };
    // FALSE refuses at WM_NCCREATE and -1 at WM_CREATE. A window refused at the first goes
    // straight to WM_NCDESTROY with no WM_DESTROY, so a procedure that frees its state in
    // WM_DESTROY alone would miss that path.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        Recorder::Get().Clear();
        // A returned value stands as the answer to the message; nullopt leaves the message to the
        // usual handling.
        Recorder::Get().SetHook([&c](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg == c.refuse)
                return c.answer;
            return std::nullopt;
        });
        HWND hwnd = TopLevel(0, 0, 200, 200, WS_POPUP);
        EXPECT_EQ(hwnd, nullptr);
        auto seen = Recorder::Get().Of({WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY});
        EXPECT_EQ(Kinds(seen), c.after);
        ASSERT_FALSE(seen.empty());
        // CreateWindowExW gave back null, so the handle of the undone window can be had only from
        // a recorded message.
        EXPECT_FALSE(IsWindow(seen.front().hwnd));
    }
}

TEST_F(Win32Test, CreationParameterBindsThroughUserData)
{
    int element = 0;
    // Starts at -1 so that a hook that never saw WM_NCCREATE can't pass for the 0 expected below.
    LONG_PTR atNcCreate = -1;
    Recorder::Get().SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_NCCREATE)
            atNcCreate = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (msg == WM_CREATE) {
            // During WM_CREATE lParam points to the creation data, whose lpCreateParams is the
            // last argument of CreateWindowExW, here &element. User data is 0 until this store, so
            // code that handles earlier messages has to expect a null there.
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            EXPECT_EQ(cs->cx, 150);
            EXPECT_EQ(cs->y, 7);
            // 0 lets the creation go on; -1 would abort it, as the test of failed creations shows.
            return 0;
        }
        return std::nullopt;
    });
    HINSTANCE program = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, plainClass_.c_str(), u"", WS_POPUP | WS_CLIPCHILDREN, 5, 7, 150,
                                60, nullptr, nullptr, program, &element);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(atNcCreate, 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&element));
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)), program);
    // The comparison is exact, so a style bit added during creation would fail it as surely as a
    // lost one.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), WS_POPUP | WS_CLIPCHILDREN);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), WS_EX_CONTROLPARENT);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)), &Recorder::Proc);
}

TEST_F(Win32Test, WindowLongsAndExtraBytesReadBack)
{
    HWND top = TopLevel(0, 0, 300, 200);
    HWND child = Child(top, 77, 0, 0, 10, 10, WS_CHILD | WS_TABSTOP);
    // The id given at creation must come back by three routes: the window long, the dialog id, and
    // the parent's lookup from id to child.
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 77);
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    EXPECT_EQ(GetDlgItem(top, 77), child);
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(child, GWLP_HWNDPARENT)), top);

    // The plain test class has 16 extra bytes.
    EXPECT_EQ(SetWindowLongPtrW(top, 0, 0x1122334455667788), 0);
    // Each set returns the value it replaces, 0 here because extra bytes start out zeroed. Offsets
    // 0 and 8 together use up the 16 bytes as two 8-byte values.
    EXPECT_EQ(SetWindowLongPtrW(top, 8, -5), 0);
    EXPECT_EQ(GetWindowLongPtrW(top, 0), 0x1122334455667788);
    EXPECT_EQ(GetWindowLongPtrW(top, 8), -5);
    // A 4-byte read may start at offset 4. The order is little-endian, so bytes 4 to 7 hold the
    // upper half of 0x1122334455667788.
    EXPECT_EQ(GetWindowLongW(top, 4), 0x11223344);
    // -5 is stored as 0xFFFFFFFFFFFFFFFB. Bytes 12 to 15 are its upper half, all ones, hence the
    // old value -1; writing 9 there leaves the lower half FFFFFFFB as it was.
    EXPECT_EQ(SetWindowLongW(top, 12, 9), -1);
    EXPECT_EQ(GetWindowLongPtrW(top, 8), static_cast<LONG_PTR>(0x00000009FFFFFFFB));

    struct Bad
    {
        int index;
    };
    // An 8-byte read at 9 would end at 17, past the 16 bytes, while 16 and 1000 start at or beyond
    // the end. -100 is none of the negative GWLP indexes.
    for (Bad bad : {Bad{9}, Bad{16}, Bad{-100}, Bad{1000}}) {
        // 0 is also a valid stored value, so the error is cleared first and read afterwards to
        // tell a failure from a zero.
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrW(top, bad.index), 0) << bad.index;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad.index;
    }
    // Pointers do not fit the 32-bit form.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongW(top, GWLP_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

    // Style changes are announced.
    Recorder::Get().Clear();
    // The new style replaces the old one as a whole and isn't merged with it: WS_TABSTOP is
    // missing from the new value and so is gone afterwards.
    LONG_PTR old = SetWindowLongPtrW(child, GWL_STYLE, WS_CHILD | WS_GROUP);
    EXPECT_EQ(static_cast<DWORD>(old), WS_CHILD | WS_TABSTOP);
    EXPECT_EQ(Kinds(Recorder::Get().Of({WM_STYLECHANGING, WM_STYLECHANGED}, child)),
              (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)), WS_CHILD | WS_GROUP);

    // Subclassing through GWLP_WNDPROC.
    static WNDPROC previous = nullptr;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER)
                return 1234;
            // Whatever the new procedure doesn't answer goes on to Recorder::Proc, so recording
            // carries on for the subclassed window.
            return CallWindowProcW(previous, h, m, w, l);
        })));
    EXPECT_EQ(previous, &Recorder::Proc);
    EXPECT_EQ(SendMessageW(child, WM_USER, 0, 0), 1234);
}

TEST_F(Win32Test, TextIsUtf16AndReadsBack)
{
    HWND top = TopLevel(0, 0, 300, 200);
    char16_t buffer[64];
    // The count leaves out the terminator: "top" gives 3.
    EXPECT_EQ(GetWindowTextW(top, buffer, 64), 3);
    EXPECT_EQ(std::u16string(buffer), u"top");

    // Holds a character outside the 16-bit range, which takes two units in UTF-16. The length is
    // therefore 5 + 1 + 2 + 1 + 3 = 12 units, though a reader sees 11 characters.
    const std::u16string title = u"Gr\u00fc\u00dfe \U0001F682 Zug";
    ASSERT_TRUE(SetWindowTextW(top, title.c_str()));
    EXPECT_EQ(GetWindowTextLengthW(top), static_cast<int>(title.size()));
    EXPECT_EQ(GetWindowTextW(top, buffer, 64), static_cast<int>(title.size()));
    EXPECT_EQ(std::u16string(buffer), title);
    // A short buffer gets a cut, terminated text.
    EXPECT_EQ(GetWindowTextW(top, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Gr\u00fc");
    EXPECT_EQ(SendMessageW(top, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(title.size()));

    // A window of another thread is read without a message.
    std::u16string seen;
    // The thread that owns the window waits in join and handles no messages meanwhile. A read that
    // had to send WM_GETTEXT to it would never return.
    std::thread reader([&] {
        char16_t b[64];
        int n = GetWindowTextW(top, b, 64);
        seen.assign(b, static_cast<size_t>(n));
    });
    reader.join();
    EXPECT_EQ(seen, title);

    // A null text clears the title instead of leaving the old one.
    SetWindowTextW(top, nullptr);
    EXPECT_EQ(GetWindowTextLengthW(top), 0);
}

TEST_F(Win32Test, RectanglesAndCoordinatesReadBack)
{
    HWND top = TopLevel(100, 50, 400, 300);
    RECT wr;
    ASSERT_TRUE(GetWindowRect(top, &wr));
    EXPECT_EQ(wr.left, 100);
    EXPECT_EQ(wr.top, 50);
    // Right and bottom lie just past the window: 100 + 400 and 50 + 300.
    EXPECT_EQ(wr.right, 500);
    EXPECT_EQ(wr.bottom, 350);
    // The frame is what AdjustWindowRect adds to the client area.
    RECT cr;
    ASSERT_TRUE(GetClientRect(top, &cr));
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    // A client rectangle starts at 0,0, so its right and bottom are its width and height. Moved to
    // the client origin on the screen and widened by the frame, it has to land exactly on the
    // window rectangle.
    RECT rebuilt{origin.x, origin.y, origin.x + cr.right, origin.y + cr.bottom};
    AdjustWindowRect(&rebuilt, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_TRUE(EqualRect(&rebuilt, &wr));
    EXPECT_LT(cr.right, 400);
    // Greater than the caption height less one means at least the caption height, which leaves
    // room for a border above it.
    EXPECT_GT(origin.y - wr.top, GetSystemMetrics(SM_CYCAPTION) - 1);

    HWND child = Child(top, 1, 10, 20, 50, 30);
    RECT childRect;
    GetWindowRect(child, &childRect);
    // A child is placed relative to its parent's client area, not to the parent's outer corner, so
    // its screen position is the client origin plus 10 and 20.
    EXPECT_EQ(childRect.left, origin.x + 10);
    EXPECT_EQ(childRect.top, origin.y + 20);
    EXPECT_EQ(childRect.right - childRect.left, 50);
    // The child sits at 10,20 in top, so 3,4 inside it is 13,24 in top.
    POINT p{3, 4};
    MapWindowPoints(child, top, &p, 1);
    EXPECT_EQ(p.x, 13);
    EXPECT_EQ(p.y, 24);
    // Overwrites origin, so this has to come after the checks that use it as a screen point. Seen
    // from the child, the parent's client origin lies 10 to the left and 20 above.
    ScreenToClient(child, &origin);
    EXPECT_EQ(origin.x, -10);
    EXPECT_EQ(origin.y, -20);

    // Moves report the new client origin and size, negative positions included.
    Recorder::Get().Clear();
    ASSERT_TRUE(MoveWindow(child, -5, 7, 60, 40, TRUE));
    auto moves = Recorder::Get().Of({WM_MOVE, WM_SIZE}, child);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].msg, static_cast<UINT>(WM_MOVE));
    // Positions are signed 16-bit halves. LOWORD would turn -5 into 65531, so the signed macros
    // are needed here, while the sizes below can be read unsigned.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -5);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 7);
    EXPECT_EQ(moves[1].msg, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(LOWORD(moves[1].lParam), 60);
    EXPECT_EQ(HIWORD(moves[1].lParam), 40);
    // Moving without resizing sends no WM_SIZE.
    Recorder::Get().Clear();
    // SWP_NOSIZE makes the two zeros for width and height meaningless; without it the child would
    // shrink to nothing and WM_SIZE would follow.
    SetWindowPos(child, nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Kinds(Recorder::Get().Of({WM_MOVE, WM_SIZE}, child)), (std::vector<UINT>{WM_MOVE}));
}

TEST_F(Win32Test, MaximiseAndRestoreKeepTheNormalPlacement)
{
    HWND top = TopLevel(100, 100, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Recorder::Get().Clear();
    ShowWindow(top, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(top));
    auto sizes = Recorder::Get().Of({WM_SIZE}, top);
    ASSERT_FALSE(sizes.empty());
    // Looks at the last WM_SIZE, since more than one may arrive on the way and the last one says
    // how the window ended up.
    EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);
    RECT client;
    GetClientRect(top, &client);
    EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement expects the caller to fill in length beforehand.
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // While maximised, the placement still holds the old rectangle, 100 to 500, and SW_RESTORE has
    // to bring the window back to exactly that.
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    EXPECT_EQ(wp.rcNormalPosition.right, 500);
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(top));
    RECT wr;
    GetWindowRect(top, &wr);
    EXPECT_TRUE(EqualRect(&wr, &wp.rcNormalPosition));
}

TEST_F(Win32Test, RelationsVisibilityAndZOrder)
{
    HWND top = TopLevel(0, 0, 300, 200);
    HWND a = Child(top, 1, 0, 0, 10, 10);
    HWND b = Child(top, 2, 0, 0, 10, 10);
    HWND c = Child(top, 3, 0, 0, 10, 10);
    // Children join at the bottom, so creation order is z-order from the top.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    // The order from the top goes from a, b, c to c, a, b. Naming b as the insert-after window in
    // the next call puts c directly below it, back to a, b, c.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);

    EXPECT_EQ(GetParent(a), top);
    // An unowned top-level window has no parent for GetParent, yet GetAncestor with GA_PARENT
    // names the desktop. The two calls can't stand in for each other.
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetAncestor(a, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    EXPECT_TRUE(IsChild(top, a));
    EXPECT_FALSE(IsChild(a, top));

    // A visible child of a hidden window is not visible.
    EXPECT_FALSE(IsWindowVisible(a));
    // From here top is shown, so the next FALSE can come only from a's own hidden state.
    ShowWindow(top, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(a));
    ShowWindow(a, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(a));

    // Reparenting keeps the position relative to the new parent, and refuses cycles.
    HWND other = TopLevel(0, 0, 100, 100, WS_POPUP);
    // The return value is the former parent, so null in the refused call below stands for failure:
    // other now holds b and can't also go inside it.
    EXPECT_EQ(SetParent(b, other), top);
    EXPECT_EQ(GetParent(b), other);
    EXPECT_FALSE(IsChild(top, b));
    EXPECT_EQ(SetParent(other, b), nullptr);

    // An owned popup's parent is its owner; GetParent climbs to the root.
    HWND popup = CreateWindowExW(0, plainClass_.c_str(), u"", WS_POPUP, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetParent(popup), top);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
    // Destroying the owner takes owned windows with it.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(popup));
    // Takes b along as proof: once moved under other, it no longer ties that window to top.
    EXPECT_TRUE(IsWindow(other));
}

TEST_F(Win32Test, EnableWindowReportsThePreviousStateAndMovesTheFocus)
{
    HWND top = TopLevel(0, 0, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Child(top, 1, 0, 0, 10, 10);
    SetFocus(child);
    ASSERT_EQ(GetFocus(), child);
    Recorder::Get().Clear();
    // The result says whether the window was disabled before the call: FALSE the first time, TRUE
    // on the repeat.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, FALSE));
    // The focus leaves a disabled window for its parent.
    EXPECT_EQ(GetFocus(), top);
    auto enables = Recorder::Get().Of({WM_ENABLE}, child);
    // Two calls but one message: the second changes nothing and so announces nothing.
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_TRUE(EnableWindow(child, TRUE));
    EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(Win32Test, BadCallsFailWithAReason)
{
    LogCapture log;
    // call makes the bad call and returns true when it failed as it should; ERROR_SUCCESS in error
    // means that the last error isn't compared.
    struct Case
    {
        const char* what;
        std::function<bool()> call;
        DWORD error;
        const char* logPrefix;
    };
    // Has to outlive the loop. It keeps the plain class in use, without which the unregister case
    // would succeed, and it is the window the other thread tries to destroy.
    HWND top = TopLevel(0, 0, 100, 100);
    const Case cases[] = {
        {"unknown class",
         [] {
             return CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) ==
                    nullptr;
         },
         ERROR_CANNOT_FIND_WND_CLASS, "CreateWindowExW> "},
        {"child without parent",
         [this] {
             return CreateWindowExW(0, plainClass_.c_str(), u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                    nullptr) == nullptr;
         },
         ERROR_TLW_WITH_WSCHILD, "CreateWindowExW> "},
        {"class registered twice",
         [this] {
             WNDCLASSEXW wc{};
             wc.cbSize = sizeof(wc);
             wc.lpfnWndProc = &Recorder::Proc;
             // Names compare without regard to case.
             std::u16string upper = Upper(plainClass_);
             wc.lpszClassName = upper.c_str();
             return RegisterClassExW(&wc) == 0;
         },
         ERROR_CLASS_ALREADY_EXISTS, "RegisterClassExW> "},
        {"class with windows unregistered", [this] { return UnregisterClassW(plainClass_.c_str(), nullptr) == FALSE; },
         ERROR_CLASS_HAS_WINDOWS, "UnregisterClassW> "},
        {"huge extra bytes",
         [] {
             WNDCLASSEXW wc{};
             wc.cbSize = sizeof(wc);
             wc.lpfnWndProc = &Recorder::Proc;
             // 1 << 30 is 1,073,741,824 extra bytes for each window.
             wc.cbWndExtra = 1 << 30;
             wc.lpszClassName = u"VoskTestHuge";
             return RegisterClassExW(&wc) == 0;
         },
         ERROR_INVALID_PARAMETER, "RegisterClassExW> "},
        {"destroy from another thread",
         [top] {
             BOOL result = TRUE;
             std::thread t([&] { result = DestroyWindow(top); });
             t.join();
             return result == FALSE && IsWindow(top);
         },
         ERROR_SUCCESS, "DestroyWindow> "},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        // Several cases expect the same prefix, so a line left by an earlier case could satisfy a
        // later one.
        log.lines.clear();
        EXPECT_TRUE(c.call()) << c.what;
        // The last error is kept per thread. The code set in the worker of the DestroyWindow case
        // can't be read here, so that case relies on the result, the surviving window and the log.
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        EXPECT_TRUE(log.Has(c.logPrefix)) << c.what;
    }
    std::u16string upper = Upper(plainClass_);
    HWND byUpper = CreateWindowExW(0, upper.c_str(), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(byUpper, nullptr);
    // So do atoms.
    WNDCLASSEXW info{};
    ATOM atom = static_cast<ATOM>(GetClassInfoExW(nullptr, plainClass_.c_str(), &info));
    ASSERT_NE(atom, 0);
    // The name comes back in its registered spelling.
    EXPECT_EQ(std::u16string(info.lpszClassName), plainClass_);
    EXPECT_EQ(info.cbWndExtra, 16);
    // MAKEINTATOM puts the 16-bit atom where the name pointer would go, so no string is looked at.
    HWND byAtom = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(byAtom, nullptr);
}

TEST_F(Win32Test, WindowsOfAnEndingThreadGoWithIt)
{
    HWND made = nullptr;
    // A window belongs to the thread that created it, so the creation itself has to run in the
    // worker. The join makes both the end of the thread and the value of made visible here.
    std::thread worker([&] { made = TopLevel(0, 0, 50, 50, WS_POPUP); });
    worker.join();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(IsWindow(made));
}

TEST_F(Win32Test, MessageOnlyWindowsTakeMessagesButAreNotShown)
{
    HWND hidden = CreateWindowExW(0, plainClass_.c_str(), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(GetAncestor(hidden, GA_PARENT), GetDesktopWindow());
    // Top-level enumeration does not list it.
    HWND probe = hidden;
    EnumWindows(
        [](HWND h, LPARAM p) {
            if (h == *reinterpret_cast<HWND*>(p))
                *reinterpret_cast<HWND*>(p) = nullptr;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&probe));
    EXPECT_EQ(probe, hidden);
    DestroyWindow(hidden);
    HWND again = CreateWindowExW(0, plainClass_.c_str(), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ShowWindow(again, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(again));
    ASSERT_TRUE(PostMessageW(again, WM_APP, 1, 2));
    // Delivers the posted message, and would also give a due WM_PAINT its chance; without it, the
    // empty WM_PAINT list below would prove nothing.
    win32test::Pump();
    EXPECT_EQ(Recorder::Get().Of({WM_APP}, again).size(), 1u);
    EXPECT_TRUE(Recorder::Get().Of({WM_PAINT}, again).empty());
    DestroyWindow(again);
}

TEST_F(Win32Test, ScreenSizeAndMetricsComeFromTheDriver)
{
    driver_->SetScreenSize(1280, 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 720);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CXSMICON), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYMENU), 0);
    // The cursor stays on the screen and inside a clip rectangle.
    driver_->MoveMouse(5000, -20);
    POINT p;
    GetCursorPos(&p);
    // 5000 is held to the last column, 1280 - 1, and -20 to row 0.
    EXPECT_EQ(p.x, 1279);
    EXPECT_EQ(p.y, 0);
    RECT clip{100, 100, 200, 150};
    // Setting the clip moves the cursor at once, without mouse input: from 1279,0 to 199,100. The
    // right edge of 200 is itself outside.
    ClipCursor(&clip);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 100);
    driver_->MoveMouse(0, 0);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 100);
    ClipCursor(nullptr);
    driver_->SetScreenSize(1920, 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
}
