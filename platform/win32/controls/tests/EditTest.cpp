/*
 * Drives edit controls with typed keys, mouse input and window messages, then checks the text, the
 * selection and the EN_ codes the parent received. The fixture hands out each box already focused
 * and with the recorder emptied, so a test sees just the notifications its own steps cause. Raw
 * driver input is followed by a Pump before the result is read, since the box has to handle its
 * messages first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ControlTestSupport.h"
#include "Win32Clipboard.h"
#include "internal/ControlSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

class Edits : public ControlTest
{
protected:
    // Focus comes first, then Pump, then Clear: without that order EN_SETFOCUS would stand in
    // front of the codes that tests compare exactly. The recorder is shared, so making a second
    // box also discards what the first one reported.
    HWND MakeEdit(DWORD style, LPCWSTR text = u"", int h = 24)
    {
        HWND edit = Make(WC_EDITW, style | WS_TABSTOP, text, 10, 10, 300, h);
        SetFocus(edit);
        Pump();
        Recorder::Get().Clear();
        last = edit;
        return edit;
    }
    // The positions come back through the two pointers because the message's own return value has
    // only 16 bits for each. The pair is ordered low to high and does not tell which end holds the
    // caret.
    static std::pair<DWORD, DWORD> Selection(HWND edit)
    {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }
    // x of the boundary before character i, as the box itself measures it.
    int X(int i) { return LOWORD(SendMessageW(last, EM_POSFROMCHAR, static_cast<WPARAM>(i), 0)); }
    // Set by MakeEdit and read by X, so X measures the newest box and needs one to have been made.
    HWND last = nullptr;
};

TEST_F(Edits, TypingChangesTheTextAndTellsTheParentOnceAKey)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL);
    Type(u"héllo");
    EXPECT_EQ(Text(edit), u"héllo");
    std::vector<WORD> expected;
    // Five characters must give ten codes, an EN_UPDATE before each EN_CHANGE; one pair for the
    // whole string would fail.
    for (int i = 0; i < 5; ++i) {
        expected.push_back(EN_UPDATE);
        expected.push_back(EN_CHANGE);
    }
    EXPECT_EQ(Commands(edit), expected);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{5, 5}));
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE);
    // Backspace takes the "o", then Home and Delete take the "h", which leaves the middle three
    // characters.
    Key(VK_BACK);
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(Text(edit), u"éll");
}

TEST_F(Edits, ShiftArrowsAndAMouseDragSelect)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"one two three");
    Key(VK_END);
    // The text has 13 characters, so the anchor stays at 13 while the caret steps back to 11.
    Key(VK_LEFT, true);
    Key(VK_LEFT, true);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{11, 13}));
    Key(VK_LEFT, true, true); // a word at a time
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{8, 13}));
    // A plain arrow collapses the selection to its left end, 8, instead of moving on to 7.
    Key(VK_LEFT);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{8, 8}));
    Key(VK_HOME, true);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 8}));

    // Press before "t" of "two", drag to after "two", release outside.
    const POINT from = OnScreen(edit, X(4) + 1, 8);
    // One pixel past a boundary lands in the near half of the next character, so the position
    // rounds to the intended boundary.
    const POINT to = OnScreen(edit, X(7) + 1, 8);
    driver_->MoveMouse(from.x, from.y);
    driver_->PressButton();
    Pump();
    driver_->MoveMouse(to.x, to.y);
    Pump();
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{4, 7}));
    // The box holds the mouse capture during a drag, so it still follows a pointer far beyond its
    // right edge and selects to the end, 13. Releasing the button must give the capture up.
    driver_->MoveMouse(to.x + 1000, to.y);
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{4, 13}));
    EXPECT_EQ(GetCapture(), nullptr);
    // A double click selects the word.
    ClickAt(edit, X(9), 8);
    // Position 9 is inside "three", which spans 8 to 13. Both clicks go to the same point so that
    // they count as a double click.
    ClickAt(edit, X(9), 8);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{8, 13}));
}

TEST_F(Edits, CopyPasteCutAndUndoThroughTheKeyboard)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"alpha beta");
    SendMessageW(edit, EM_SETSEL, 0, 5);
    Key('C', false, true);
    // The copy is on the layer's clipboard for any reader.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto* copied = static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::u16string(copied), u"alpha");
    GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
    // End drops the selection, so the paste is appended and does not replace "alpha".
    Key(VK_END);
    Key('V', false, true);
    EXPECT_EQ(Text(edit), u"alpha betaalpha");
    Key('Z', false, true);
    EXPECT_EQ(Text(edit), u"alpha beta");
    // Undo also restores the caret to 10, where the paste began.
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{10, 10}));
    // Undoing the undo brings the paste back.
    SendMessageW(edit, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"alpha betaalpha");
    // The range 0 to 6 includes the space after "alpha", which is why the later paste ends in a
    // space.
    SendMessageW(edit, EM_SETSEL, 0, 6);
    Key('X', false, true);
    EXPECT_EQ(Text(edit), u"betaalpha");
    Key(VK_END);
    Key('V', false, true);
    EXPECT_EQ(Text(edit), u"betaalphaalpha ");
    // Typed characters undo as one run.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    // Setting the whole text empties the undo state, so the undo below can come from the typing
    // alone.
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    Type(u"abc");
    EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"");
}

TEST_F(Edits, TheLimitCutsPastesAndTypingAt64KiB)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_MULTILINE);
    SendMessageW(edit, EM_LIMITTEXT, 65536, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 65536);
    // 70000 characters against a limit of 65536: the first 65536 go in and the other 4464 are
    // dropped.
    const std::u16string big(70000, u'x');
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(big.c_str()));
    EXPECT_EQ(GetWindowTextLengthW(edit), 65536);
    auto codes = Commands(edit);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), EN_MAXTEXT);
    Recorder::Get().Clear();
    Type(u"y");
    EXPECT_EQ(GetWindowTextLengthW(edit), 65536);
    // A full box reports EN_MAXTEXT alone: nothing changed, so no EN_UPDATE or EN_CHANGE.
    EXPECT_EQ(Commands(edit), std::vector<WORD>{EN_MAXTEXT});
    // Deleting makes room again.
    Key(VK_BACK);
    // Backspace leaves 65535 characters, so "y" fits and "z" is refused.
    Type(u"yz");
    EXPECT_EQ(GetWindowTextLengthW(edit), 65536);
    EXPECT_EQ(Text(edit).back(), u'y');
}

TEST_F(Edits, APasswordIsShownToItsOwnThreadOnlyAndNeverCopied)
{
    HWND edit = MakeEdit(ES_PASSWORD | ES_AUTOHSCROLL);
    Type(u"secret");
    EXPECT_EQ(Text(edit), u"secret");
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
    // The starting value tells an empty answer from a read that never happened.
    std::u16string seen = u"unread";
    std::thread other([&] { seen = Text(edit); });
    // This thread does not pump while it waits, so Text must be able to finish without this thread
    // handling a message.
    other.join();
    EXPECT_EQ(seen, u"");
    // Known clipboard contents show that the copy and the cut wrote nothing; the cut must not
    // delete the text either.
    win32::controls::ClipboardPutText(u"before");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_COPY, 0, 0);
    SendMessageW(edit, WM_CUT, 0, 0);
    std::u16string clip;
    ASSERT_TRUE(win32::controls::ClipboardGetText(&clip));
    EXPECT_EQ(clip, u"before");
    EXPECT_EQ(Text(edit), u"secret");
    // An ordinary box is readable from another thread.
    HWND plain = MakeEdit(ES_AUTOHSCROLL, u"open");
    std::thread reader([&] { seen = Text(plain); });
    reader.join();
    EXPECT_EQ(seen, u"open");
}

TEST_F(Edits, ReadOnlyAndNumberBoxesRefuseWhatTheyMustNotTake)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_NUMBER);
    Type(u"1a2-3");
    EXPECT_EQ(Text(edit), u"123");
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
    Recorder::Get().Clear();
    // A digit passes the number filter, so its refusal here is due to the read-only state.
    Type(u"4");
    Key(VK_BACK);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), u"123");
    EXPECT_TRUE(Commands(edit).empty());
    // The program may still change it.
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"9"));
    EXPECT_EQ(Text(edit), u"1239");
}

TEST_F(Edits, MultiLineBoxesBreakLinesAndKeepTabForNavigation)
{
    HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, u"", 120);
    Type(u"first");
    Key(VK_RETURN);
    Type(u"second");
    EXPECT_EQ(Text(edit), u"first\r\nsecond");
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 7);
    // EM_LINELENGTH takes a character position, not a line number: 8 lies in "second", which has 6
    // characters.
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 8, 0), 6);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, 3, 0), 0);
    Key(VK_UP);
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{5, 5}));
    // Shift+Left leaves the anchor at 5 and the caret at 4. Shift+Down then carries the caret past
    // the anchor, so the higher end of the pair is the caret.
    Key(VK_LEFT, true);
    Key(VK_DOWN, true);
    // The caret keeps its place across: the nearest boundary in "second" to x of "firs".
    const auto [anchor, caret] = Selection(edit);
    EXPECT_EQ(anchor, 5u);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, caret, 0), 1);
    EXPECT_LE(std::abs(X(static_cast<int>(caret)) - X(4)), win32::controls::TextWidth(nullptr, u"m"));

    // The message passed in lParam tells the box which key is being asked about: Tab is left to
    // the dialog, while Return is wanted because of ES_WANTRETURN.
    MSG tab{edit, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    MSG letter{edit, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_FALSE(SendMessageW(edit, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) & DLGC_WANTALLKEYS);
    EXPECT_TRUE(SendMessageW(edit, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
    EXPECT_TRUE(SendMessageW(edit, WM_GETDLGCODE, 'A', reinterpret_cast<LPARAM>(&letter)) & DLGC_WANTALLKEYS);
    HWND single = MakeEdit(ES_AUTOHSCROLL);
    EXPECT_EQ(SendMessageW(single, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    Type(u"a");
    Key(VK_RETURN);
    EXPECT_EQ(Text(single), u"a");
}

TEST_F(Edits, LongLinesWrapWithoutHorizontalScrolling)
{
    HWND edit = MakeEdit(ES_MULTILINE, u"", 120);
    RECT client;
    GetClientRect(edit, &client);
    // Words until the line is full, then one more, which goes to the second line.
    std::u16string words;
    size_t secondLine = 0;
    while (win32::controls::TextWidth(nullptr, words + u"word ") <= client.right - 4)
        words += u"word ";
    secondLine = words.size();
    words += u"last";
    SetWindowTextW(edit, words.c_str());
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), static_cast<LRESULT>(secondLine));
}

TEST_F(Edits, SetTextNotifiesOnlyInSingleLineBoxesAndFocusIsReported)
{
    HWND single = MakeEdit(ES_AUTOHSCROLL);
    SetWindowTextW(single, u"x");
    EXPECT_EQ(Commands(single), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    // Setting the text notifies like an edit but leaves the modify flag clear.
    EXPECT_EQ(SendMessageW(single, EM_GETMODIFY, 0, 0), FALSE);
    // Making this box takes the focus from the first one and clears the recorder, so the later
    // SetFocus gives it exactly one code.
    HWND multi = MakeEdit(ES_MULTILINE);
    SetWindowTextW(multi, u"x");
    EXPECT_TRUE(Commands(multi).empty());
    SetFocus(single);
    EXPECT_EQ(Commands(multi), (std::vector<WORD>{EN_KILLFOCUS}));
    auto codes = Commands(single);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), EN_SETFOCUS);
}

} // namespace
