// "EDIT": single-line and multi-line text entry with a selection, one level
// of undo (undoing again redoes), a length limit, masking and the clipboard.

#include <algorithm>
#include <cstring>

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

// Holds until EM_LIMITTEXT sets another limit. It counts UTF-16 units and is applied by Replace;
// TakeText stores its text at full length.
constexpr size_t kDefaultLimit = 32767;
// Takes the place of a limit of 0 in EM_LIMITTEXT and caps any larger request.
constexpr size_t kLargestLimit = 0x7FFFFFFE;
// Space between the client edge and the text.
constexpr int kMargin = 2;

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Keeps the text in m_text and answers text queries from it; the window's own text is only a copy.
// Replace, TakeText and Undo alter the text and finish in Changed, while caret moves by key, mouse
// or EM_SETSEL go through Select. Positions are UTF-16 indices from 0 up to and including the
// text's size. The lines are a cache over the text, so a change of text, font, width or style must
// clear m_linesValid before the layout is used again.
class EditControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool Multi() const { return (m_style & ES_MULTILINE) != 0; }
    size_t SelStart() const { return std::min(m_anchor, m_caret); }
    size_t SelEnd() const { return std::max(m_anchor, m_caret); }
    std::u16string Shown() const;
    const std::vector<TextLine>& Lines(HWND hwnd);
    size_t LineOf(HWND hwnd, size_t index);
    int ClientWidth(HWND hwnd) const;
    int VisibleLines(HWND hwnd) const;
    int XOf(HWND hwnd, size_t index);
    size_t IndexAt(HWND hwnd, int x, int y);

    // Replaces the selection; false when nothing could change. A user change
    // respects the read-only state and the limit.
    bool Replace(HWND hwnd, std::u16string insert, bool user, bool undoable, bool typing = false);
    void TakeText(HWND hwnd, std::u16string text);
    void Select(HWND hwnd, size_t anchor, size_t caret);
    void MoveCaret(HWND hwnd, size_t to, bool extend);
    size_t PreviousStop(size_t at, bool word) const;
    size_t NextStop(size_t at, bool word) const;
    void ScrollToCaret(HWND hwnd);
    void Changed(HWND hwnd);
    void Snapshot();
    bool Undo(HWND hwnd);
    void SyncWindowText(HWND hwnd);
    void Copy();
    LRESULT DialogCode(HWND hwnd, LPARAM lParam) const;
    void Key(HWND hwnd, WPARAM vk);
    void Char(HWND hwnd, char16_t c);
    void Paint(HWND hwnd);

    // Handle reads this from the window at the start of each message. A handler that changes the
    // style and then relies on it must update this copy too.
    DWORD m_style = 0;
    std::u16string m_text;
    // The anchor is the end of the selection that stays put and may lie after the caret. Selecting
    // leftwards from 5 to 2 gives anchor 5 and caret 2, so SelStart is 2 and SelEnd is 5. Equal
    // values mean that nothing is selected.
    size_t m_anchor = 0;
    size_t m_caret = 0;
    size_t m_limit = kDefaultLimit;
    bool m_modified = false;
    // Keeps a usable mask even while ES_PASSWORD is off, so a box that gains the style later has a
    // character to show.
    char16_t m_passwordChar = u'*';
    // The one saved state, which Undo swaps with the live one. It counts only while m_canUndo is
    // set.
    std::u16string m_undoText;
    size_t m_undoAnchor = 0;
    size_t m_undoCaret = 0;
    bool m_canUndo = false;
    // Set while the last edit was a typed character. Together with m_runEnd, where that edit left
    // the caret, it decides whether the next character joins the same undo step.
    bool m_typingRun = false;
    size_t m_runEnd = 0;
    bool m_focused = false;
    bool m_selecting = false;
    HFONT m_font = nullptr;
    int m_scrollX = 0;
    size_t m_topLine = 0;
    std::vector<TextLine> m_lines;
    bool m_linesValid = false;
};

std::u16string EditControl::Shown() const
{
    // The mask has one unit for each unit of text, so line ranges, the selection and the caret
    // index the shown string without conversion.
    if (m_style & ES_PASSWORD)
        return std::u16string(m_text.size(), m_passwordChar);
    return m_text;
}

int EditControl::ClientWidth(HWND hwnd) const
{
    RECT client;
    GetClientRect(hwnd, &client);
    // A box narrower than its margins gives 0, and Lines then leaves long lines unwrapped.
    return std::max(0, static_cast<int>(client.right - client.left) - 2 * kMargin);
}

int EditControl::VisibleLines(HWND hwnd) const
{
    RECT client;
    GetClientRect(hwnd, &client);
    // At least 1, so that Page Up and Page Down always have a step and ScrollToCaret never
    // subtracts a count of zero.
    return std::max(1, static_cast<int>(client.bottom - client.top - 2 * kMargin) / LineHeight(m_font));
}

// Lays the text out when the cache is stale. Each line is a range from start up to but not
// including end, and a hard break belongs to no line. There is always at least one line, {0, 0}
// for an empty text, so callers index the result without checking. The reference is to the cache
// itself and its content changes with the next layout.
const std::vector<TextLine>& EditControl::Lines(HWND hwnd)
{
    if (m_linesValid)
        return m_lines;
    m_lines.clear();
    if (!Multi()) {
        m_lines.push_back({0, m_text.size()});
        m_linesValid = true;
        return m_lines;
    }
    // Hard breaks end lines; without horizontal scrolling, long lines wrap
    // after the last space that fits (or inside a word longer than the width).
    const bool wrap = !(m_style & ES_AUTOHSCROLL);
    const int width = ClientWidth(hwnd);
    size_t start = 0;
    const size_t n = m_text.size();
    while (true) {
        size_t end = start;
        while (end < n && m_text[end] != u'\r' && m_text[end] != u'\n')
            ++end;
        size_t lineStart = start;
        if (wrap && width > 0) {
            int x = 0;
            size_t lastBreak = std::u16string::npos;
            for (size_t i = start; i < end; ++i) {
                x += TextWidth(m_font, std::u16string_view(&m_text[i], 1));
                if (m_text[i] == u' ')
                    lastBreak = i + 1;
                // The test against lineStart keeps at least one character on a line even when it
                // is wider than the box. With characters 10 wide and a width of 90, "hello world"
                // overflows at index 9 (x is 100); the last break is 6, so the line {0, 6} is
                // stored and the next starts at "world".
                if (x > width && i > lineStart) {
                    const size_t cut = (lastBreak != std::u16string::npos && lastBreak > lineStart) ? lastBreak : i;
                    m_lines.push_back({lineStart, cut});
                    lineStart = cut;
                    lastBreak = std::u16string::npos;
                    x = 0;
                    // The characters from the cut up to i have already been passed, so their width
                    // must be counted again for the new line. In the example above these are
                    // "worl", and x restarts at 40.
                    for (size_t k = lineStart; k <= i; ++k)
                        x += TextWidth(m_font, std::u16string_view(&m_text[k], 1));
                }
            }
        }
        // Stores what is left after wrapping, even when it is empty. A text ending in a break
        // therefore gets an empty last line for the caret: "a\r\n" gives {0, 1} and {3, 3}.
        m_lines.push_back({lineStart, end});
        if (end >= n)
            break;
        // "\r\n" (and a lone "\r" or "\n") is one break.
        start = end + ((m_text[end] == u'\r' && end + 1 < n && m_text[end + 1] == u'\n') ? 2 : 1);
    }
    m_linesValid = true;
    return m_lines;
}

// Finds the line that holds a caret position. Where a line was wrapped, its end equals the next
// line's start and the position counts as the start of the next line. At a hard break the end lies
// before the next start, so the position stays on the earlier line.
size_t EditControl::LineOf(HWND hwnd, size_t index)
{
    const auto& lines = Lines(hwnd);
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        // Reached for an index inside a "\r\n" pair, which is past one line's end but before the
        // next one's start. It counts as part of the line the pair ends.
        if (index < lines[i].start)
            return i == 0 ? 0 : i - 1;
        if (index <= lines[i].end && (last || index < lines[i + 1].start || lines[i].end < lines[i + 1].start))
            return i;
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

// Gives the distance in pixels from the start of the line, before margin and scrolling. It
// measures the shown text, so in a password box the caret lines up with the mask and not with the
// hidden letters.
int EditControl::XOf(HWND hwnd, size_t index)
{
    const TextLine& line = Lines(hwnd)[LineOf(hwnd, index)];
    const std::u16string shown = Shown();
    return TextWidth(m_font, std::u16string_view(shown).substr(line.start, index - line.start));
}

size_t EditControl::IndexAt(HWND hwnd, int x, int y)
{
    const auto& lines = Lines(hwnd);
    int row = (y - kMargin) / LineHeight(m_font);
    // Division rounds towards zero, so a point just above the text would otherwise land in row 0.
    // Row -1 names the line above the top one, which lets a drag upwards scroll the text.
    if (y < kMargin)
        row = -1;
    long long lineIndex = static_cast<long long>(m_topLine) + row;
    // Points above the first line or below the last one fall on those lines.
    lineIndex = std::clamp<long long>(lineIndex, 0, static_cast<long long>(lines.size()) - 1);
    const TextLine& line = lines[static_cast<size_t>(lineIndex)];
    const std::u16string shown = Shown();
    const int target = x - kMargin + m_scrollX;
    int left = 0;
    for (size_t i = line.start; i < line.end; ++i) {
        // With a character 8 wide at the line's start, a target of 3 gives the index before it,
        // and a target of 4 moves on to the next character.
        const int w = TextWidth(m_font, std::u16string_view(&shown[i], 1));
        // A click on a character's left half puts the caret before it.
        if (target < left + w / 2)
            return i;
        left += w;
    }
    return line.end;
}

void EditControl::SyncWindowText(HWND hwnd)
{
    // Another thread reads the window's text without asking the control; a
    // password never gets there.
    const std::u16string visible = (m_style & ES_PASSWORD) ? std::u16string() : m_text;
    // Goes straight to the default procedure. Sending WM_SETTEXT to the window would come back to
    // Handle, whose TakeText resets the caret and ends here again.
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(visible.c_str()));
}

// The shared last step of each change to the text. The lines must be marked stale first, because
// ScrollToCaret lays them out again, and the caret must already be valid for the new text.
void EditControl::Changed(HWND hwnd)
{
    m_linesValid = false;
    SyncWindowText(hwnd);
    ScrollToCaret(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void EditControl::Snapshot()
{
    m_undoText = m_text;
    m_undoAnchor = m_anchor;
    m_undoCaret = m_caret;
    m_canUndo = true;
}

// Cuts the insert to what is allowed, saves an undo state if one is due, changes the text and then
// tells the parent. The selection is the range replaced, so deleting is a call with an empty
// insert. The result is true even if the window was destroyed during the notifications.
bool EditControl::Replace(HWND hwnd, std::u16string insert, bool user, bool undoable, bool typing)
{
    if (user && (m_style & ES_READONLY))
        return false;
    if (!Multi()) {
        // A single-line box keeps only what comes before the first break, so pasting "ab\r\ncd"
        // inserts "ab".
        const size_t breakAt = insert.find_first_of(u"\r\n");
        if (breakAt != std::u16string::npos)
            insert.resize(breakAt);
    }
    const size_t start = SelStart();
    const size_t end = SelEnd();
    // The selected text makes room for the new one. With a limit of 10, 8 units of text and 3
    // selected, 5 are kept and 5 may be inserted. A text already longer than the limit gives no
    // room, and the comparison keeps the subtraction from wrapping below zero.
    const size_t kept = m_text.size() - (end - start);
    const size_t room = kept < m_limit ? m_limit - kept : 0;
    bool full = false;
    if (insert.size() > room) {
        insert.resize(room);
        full = true;
    }
    // Nothing to insert and nothing to delete. If the limit was the reason, the parent still hears
    // of it.
    if (insert.empty() && start == end) {
        if (full)
            NotifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    // Characters typed one after another share one snapshot: after "abc", a single undo removes
    // all three. Moving the caret, selecting or any edit that is not typing ends the run, and the
    // next character saves a new state.
    const bool continuing = typing && m_typingRun && start == end && start == m_runEnd;
    // Must come before the text changes, since it saves the state that undo returns to.
    if (undoable && !continuing)
        Snapshot();
    m_text.replace(start, end - start, insert);
    m_anchor = m_caret = start + insert.size();
    m_typingRun = typing;
    m_runEnd = m_caret;
    m_modified = true;
    Changed(hwnd);
    NotifyParent(hwnd, EN_UPDATE);
    // The parent handles EN_UPDATE during the call and may destroy the window, so each later
    // notification checks that it still exists.
    if (!IsWindow(hwnd))
        return true;
    NotifyParent(hwnd, EN_CHANGE);
    if (full && IsWindow(hwnd))
        NotifyParent(hwnd, EN_MAXTEXT);
    return true;
}

// Replaces the whole text on behalf of the program. Undo, the typing run and the modified flag
// start afresh, and neither the read-only state nor the limit is applied. Scrolling is reset
// before Changed, which scrolls to the caret at 0. Notifying the parent is left to the caller.
void EditControl::TakeText(HWND hwnd, std::u16string text)
{
    m_text = std::move(text);
    m_anchor = m_caret = 0;
    m_canUndo = false;
    m_typingRun = false;
    m_modified = false;
    m_scrollX = 0;
    m_topLine = 0;
    Changed(hwnd);
}

bool EditControl::Undo(HWND hwnd)
{
    if (!m_canUndo)
        return false;
    // Swapping instead of copying leaves the undone state in the undo fields, so m_canUndo stays
    // set and a second call redoes.
    std::swap(m_text, m_undoText);
    std::swap(m_anchor, m_undoAnchor);
    std::swap(m_caret, m_undoCaret);
    m_anchor = std::min(m_anchor, m_text.size());
    m_caret = std::min(m_caret, m_text.size());
    // Without this, a character typed at the old run's end would join it and save no state of its
    // own.
    m_typingRun = false;
    m_modified = true;
    Changed(hwnd);
    NotifyParent(hwnd, EN_UPDATE);
    if (IsWindow(hwnd))
        NotifyParent(hwnd, EN_CHANGE);
    return true;
}

// Limits both ends to the text, so callers may pass positions past its end. A call that changes
// nothing returns early and leaves the typing run intact; any real move ends it.
void EditControl::Select(HWND hwnd, size_t anchor, size_t caret)
{
    anchor = std::min(anchor, m_text.size());
    caret = std::min(caret, m_text.size());
    if (anchor == m_anchor && caret == m_caret)
        return;
    m_anchor = anchor;
    m_caret = caret;
    m_typingRun = false;
    ScrollToCaret(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void EditControl::MoveCaret(HWND hwnd, size_t to, bool extend)
{
    // When extending, the anchor stays and only the caret moves; otherwise both go to the same
    // place and the selection disappears.
    Select(hwnd, extend ? m_anchor : to, to);
}

size_t EditControl::PreviousStop(size_t at, bool word) const
{
    if (at == 0)
        return 0;
    // A "\r\n" pair is passed in one step, so that the caret does not stop inside it and Backspace
    // removes the whole break.
    if (!word) {
        if (at >= 2 && m_text[at - 1] == u'\n' && m_text[at - 2] == u'\r')
            return at - 2;
        return at - 1;
    }
    // Skips the white space before the position, then the word before that. In "one two " from 8,
    // the first loop stops at 7 and the second at 4, the start of "two".
    size_t i = at;
    while (i > 0 && IsSpace(m_text[i - 1]))
        --i;
    while (i > 0 && !IsSpace(m_text[i - 1]))
        --i;
    return i;
}

size_t EditControl::NextStop(size_t at, bool word) const
{
    const size_t n = m_text.size();
    if (at >= n)
        return n;
    if (!word) {
        if (m_text[at] == u'\r' && at + 1 < n && m_text[at + 1] == u'\n')
            return at + 2;
        return at + 1;
    }
    // Goes to the start of the next word: from 0 in "one two", past the word to 3 and past the
    // space to 4.
    size_t i = at;
    while (i < n && !IsSpace(m_text[i]))
        ++i;
    while (i < n && IsSpace(m_text[i]))
        ++i;
    return i;
}

// Scrolls only as far as needed to bring the caret into view, and leaves repainting to the caller.
// In a single-line box 100 wide, a caret at x 130 with no scrolling gives m_scrollX 30.
void EditControl::ScrollToCaret(HWND hwnd)
{
    if (!Multi()) {
        const int x = XOf(hwnd, m_caret);
        const int width = ClientWidth(hwnd);
        if (x < m_scrollX)
            m_scrollX = x;
        else if (x > m_scrollX + width)
            m_scrollX = x - width;
        return;
    }
    const size_t line = LineOf(hwnd, m_caret);
    const size_t visible = static_cast<size_t>(VisibleLines(hwnd));
    if (line < m_topLine)
        m_topLine = line;
    else if (line >= m_topLine + visible)
        m_topLine = line - visible + 1;
}

void EditControl::Copy()
{
    // A password or an empty selection leaves the clipboard as it was.
    if ((m_style & ES_PASSWORD) || SelStart() == SelEnd())
        return;
    ClipboardPutText(std::u16string_view(m_text).substr(SelStart(), SelEnd() - SelStart()));
}

// Tells the dialog manager which keys the box wants for itself. A null lParam asks in general,
// without a certain key in mind.
LRESULT EditControl::DialogCode(HWND, LPARAM lParam) const
{
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (!Multi())
        return code;
    // A multi-line box takes every key but those that move between controls
    // or close the dialog; Enter only when it asks for it.
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE)
            return code;
        if (msg->wParam == VK_RETURN && !(m_style & ES_WANTRETURN))
            return code;
    }
    return code | DLGC_WANTALLKEYS;
}

void EditControl::Key(HWND hwnd, WPARAM vk)
{
    const bool shift = KeyDown(VK_SHIFT);
    const bool control = KeyDown(VK_CONTROL);
    const bool hasSelection = SelStart() != SelEnd();
    switch (vk) {
    case VK_LEFT:
        // A plain arrow with a selection only drops it, leaving the caret at the edge on that
        // side. With Shift or Ctrl the move starts from the caret.
        if (!shift && hasSelection && !control)
            MoveCaret(hwnd, SelStart(), false);
        else
            MoveCaret(hwnd, PreviousStop(m_caret, control), shift);
        break;
    case VK_RIGHT:
        if (!shift && hasSelection && !control)
            MoveCaret(hwnd, SelEnd(), false);
        else
            MoveCaret(hwnd, NextStop(m_caret, control), shift);
        break;
    case VK_HOME:
        MoveCaret(hwnd, control ? 0 : Lines(hwnd)[LineOf(hwnd, m_caret)].start, shift);
        break;
    case VK_END:
        MoveCaret(hwnd, control ? m_text.size() : Lines(hwnd)[LineOf(hwnd, m_caret)].end, shift);
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        // With a single line, Up and Down act like Left and Right, and the page keys do nothing.
        if (!Multi()) {
            if (vk == VK_UP || vk == VK_DOWN)
                MoveCaret(hwnd, vk == VK_UP ? PreviousStop(m_caret, false) : NextStop(m_caret, false), shift);
            break;
        }
        const auto& lines = Lines(hwnd);
        const long long step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines(hwnd);
        const long long line = static_cast<long long>(LineOf(hwnd, m_caret));
        const long long target = std::clamp<long long>(line + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step), 0,
                                                       static_cast<long long>(lines.size()) - 1);
        // The caret keeps its horizontal place as well as the new line allows.
        const int x = XOf(hwnd, m_caret) + kMargin - m_scrollX;
        // Both x and y are client coordinates, because IndexAt takes the margin and the scrolling
        // off again.
        const int y = kMargin + static_cast<int>(target - static_cast<long long>(m_topLine)) * LineHeight(m_font);
        MoveCaret(hwnd, IndexAt(hwnd, x, y), shift);
        break;
    }
    case VK_DELETE:
        if (shift) {
            Copy();
            Replace(hwnd, std::u16string(), true, true);
        } else {
            if (!hasSelection) {
                // Checked before the anchor moves. Replace would refuse a read-only box, and the
                // character would be left selected.
                if (m_caret >= m_text.size() || (m_style & ES_READONLY))
                    break;
                // Deletes by selecting the next character and replacing it with nothing. The
                // snapshot is taken with that selection, so undo brings the character back
                // selected.
                m_anchor = NextStop(m_caret, false);
            }
            Replace(hwnd, std::u16string(), true, true);
        }
        break;
    case VK_INSERT:
        if (control)
            Copy();
        else if (shift)
            SendMessageW(hwnd, WM_PASTE, 0, 0);
        break;
    default:
        break;
    }
}

// Handles one UTF-16 unit from WM_CHAR. Ctrl with a letter arrives here as a control code, which
// is why the clipboard keys are not found in Key.
void EditControl::Char(HWND hwnd, char16_t c)
{
    switch (c) {
    case 0x01: // Ctrl+A
        Select(hwnd, 0, m_text.size());
        return;
    case 0x03: // Ctrl+C
        Copy();
        return;
    case 0x16: // Ctrl+V
        SendMessageW(hwnd, WM_PASTE, 0, 0);
        return;
    case 0x18: // Ctrl+X
        SendMessageW(hwnd, WM_CUT, 0, 0);
        return;
    case 0x1A: // Ctrl+Z
        Undo(hwnd);
        return;
    case 0x08:
        if (SelStart() == SelEnd()) {
            // As with Delete, nothing may be selected when the edit cannot happen.
            if (m_caret == 0 || (m_style & ES_READONLY))
                return;
            m_anchor = PreviousStop(m_caret, false);
        }
        Replace(hwnd, std::u16string(), true, true);
        return;
    case u'\r':
    case u'\n':
        // Either code inserts the full pair. It is not marked as typing, so each new line is an
        // undo step of its own and ends the run.
        if (Multi())
            Replace(hwnd, u"\r\n", true, true);
        return;
    case u'\t':
        if (Multi())
            Replace(hwnd, u"\t", true, true, true);
        return;
    default:
        break;
    }
    // Control codes without a case above are dropped and never reach the text.
    if (c < 0x20 || c == 0x7F)
        return;
    if ((m_style & ES_NUMBER) && !(c >= u'0' && c <= u'9'))
        return;
    // Only the letters a to z are converted, by their fixed distance of 32 in ASCII ('a' is 97,
    // 'A' is 65).
    if ((m_style & ES_UPPERCASE) && c >= u'a' && c <= u'z')
        c = static_cast<char16_t>(c - 32);
    if ((m_style & ES_LOWERCASE) && c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c + 32);
    Replace(hwnd, std::u16string(1, c), true, true, true);
}

void EditControl::Paint(HWND hwnd)
{
    EditLook look;
    // The masked form goes to the painter, with ranges that fit it because its length equals the
    // text's.
    look.text = Shown();
    look.lines = Lines(hwnd);
    look.selStart = SelStart();
    look.selEnd = SelEnd();
    look.caret = m_caret;
    look.focused = m_focused;
    look.scrollX = m_scrollX;
    look.topLine = m_topLine;
    look.font = m_font;
    look.style = m_style;
    PaintEdit(hwnd, look);
}

LRESULT EditControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    m_style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        std::u16string text;
        // A window name can also be a resource number packed into the pointer, which must not be
        // read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            text = cs->lpszName;
        TakeText(hwnd, std::move(text));
        return 0;
    }
    case WM_GETDLGCODE:
        return DialogCode(hwnd, lParam);
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // One unit is set aside for the closing null: 5 units of text and a buffer of 4 copy 3.
        // The check for 0 above keeps the subtraction from wrapping.
        const size_t n = std::min(m_text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, m_text.data(), n * sizeof(char16_t));
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<const char16_t*>(lParam);
        TakeText(hwnd, text ? std::u16string(text) : std::u16string());
        // Windows tells of a replaced text only in a single-line box.
        if (!Multi()) {
            NotifyParent(hwnd, EN_UPDATE);
            if (IsWindow(hwnd))
                NotifyParent(hwnd, EN_CHANGE);
        }
        return TRUE;
    }
    case EM_GETSEL: {
        const DWORD start = static_cast<DWORD>(SelStart());
        const DWORD end = static_cast<DWORD>(SelEnd());
        if (auto* p = reinterpret_cast<DWORD*>(wParam))
            *p = start;
        if (auto* p = reinterpret_cast<DWORD*>(lParam))
            *p = end;
        // The return value has only 16 bits for each end, so a selection reaching past 65535 gives
        // -1. The pointers receive the full values either way.
        if (end > 0xFFFF)
            return -1;
        return MAKELRESULT(start, end);
    }
    case EM_SETSEL: {
        // The cast to int turns a -1 passed by the caller back into a negative number. A negative
        // start drops the selection at the caret, and a negative end means the end of the text, so
        // 0 and -1 select everything.
        const long long start = static_cast<int>(wParam);
        const long long end = static_cast<int>(lParam);
        if (start < 0) {
            Select(hwnd, m_caret, m_caret);
            return 0;
        }
        const size_t n = m_text.size();
        const size_t e = end < 0 ? n : std::min(static_cast<size_t>(end), n);
        Select(hwnd, std::min(static_cast<size_t>(start), n), e);
        return 0;
    }
    case EM_REPLACESEL: {
        auto* text = reinterpret_cast<const char16_t*>(lParam);
        Replace(hwnd, text ? std::u16string(text) : std::u16string(), false, wParam != 0);
        return 0;
    }
    case EM_LIMITTEXT:
        m_limit = wParam == 0 ? kLargestLimit : std::min(static_cast<size_t>(wParam), kLargestLimit);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_limit);
    case EM_SETREADONLY: {
        const DWORD style = wParam ? (m_style | ES_READONLY) : (m_style & ~ES_READONLY);
        // m_style is left as it was; the next message reads the new style from the window.
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case EM_CANUNDO:
        return m_canUndo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        return Undo(hwnd) ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        m_canUndo = false;
        m_undoText.clear();
        return 0;
    case EM_GETMODIFY:
        return m_modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(Lines(hwnd).size());
    case EM_LINEINDEX: {
        const auto& lines = Lines(hwnd);
        // A line of -1 asks for the line with the caret.
        const size_t line = static_cast<int>(wParam) < 0 ? LineOf(hwnd, m_caret) : static_cast<size_t>(wParam);
        return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    case EM_LINEFROMCHAR: {
        const size_t index = static_cast<int>(wParam) < 0 ? SelStart() : static_cast<size_t>(wParam);
        return static_cast<LRESULT>(LineOf(hwnd, std::min(index, m_text.size())));
    }
    case EM_LINELENGTH: {
        const size_t index = static_cast<int>(wParam) < 0 ? m_caret : static_cast<size_t>(wParam);
        const TextLine& line = Lines(hwnd)[LineOf(hwnd, std::min(index, m_text.size()))];
        return static_cast<LRESULT>(line.end - line.start);
    }
    case EM_GETLINE: {
        const auto& lines = Lines(hwnd);
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam >= lines.size())
            return 0;
        // The first unit of the buffer holds its size.
        const size_t room = static_cast<WORD>(buffer[0]);
        const TextLine& line = lines[wParam];
        // Copies at most the given room and adds no closing null, so the caller must use the
        // returned count.
        const size_t n = std::min(room, line.end - line.start);
        const std::u16string shown = Shown();
        std::memcpy(buffer, shown.data() + line.start, n * sizeof(char16_t));
        return static_cast<LRESULT>(n);
    }
    case EM_SETPASSWORDCHAR: {
        m_passwordChar = static_cast<char16_t>(wParam);
        const DWORD style = wParam ? (m_style | ES_PASSWORD) : (m_style & ~ES_PASSWORD);
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
        // Changed must already see the new style. It decides whether the window's text is blanked
        // or filled.
        m_style = style;
        if (!wParam)
            m_passwordChar = u'*';
        Changed(hwnd);
        return 0;
    }
    case EM_GETPASSWORDCHAR:
        return (m_style & ES_PASSWORD) ? m_passwordChar : 0;
    case EM_GETFIRSTVISIBLELINE:
        return Multi() ? static_cast<LRESULT>(m_topLine) : 0;
    case EM_SCROLLCARET:
        ScrollToCaret(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case EM_POSFROMCHAR: {
        const size_t index = std::min(static_cast<size_t>(wParam), m_text.size());
        // The difference is signed because a character above the first visible line has a negative
        // position.
        const long long line = static_cast<long long>(LineOf(hwnd, index)) - static_cast<long long>(m_topLine);
        const int x = kMargin + XOf(hwnd, index) - m_scrollX;
        const int y = kMargin + static_cast<int>(line) * LineHeight(m_font);
        return MAKELRESULT(x, y);
    }
    case EM_CHARFROMPOS: {
        const size_t index = IndexAt(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return MAKELRESULT(index, LineOf(hwnd, index));
    }
    case WM_COPY:
        Copy();
        return 0;
    case WM_CUT:
        // Checked before copying, so that a read-only box does not replace the clipboard's content
        // and a password is not deleted without having been copied.
        if ((m_style & (ES_PASSWORD | ES_READONLY)) == 0 && SelStart() != SelEnd()) {
            Copy();
            Replace(hwnd, std::u16string(), true, true);
        }
        return 0;
    case WM_CLEAR:
        Replace(hwnd, std::u16string(), true, true);
        return 0;
    case WM_PASTE: {
        std::u16string text;
        if (ClipboardGetText(&text))
            Replace(hwnd, std::move(text), true, true);
        return 0;
    }
    case WM_CHAR:
        Char(hwnd, static_cast<char16_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, wParam);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        // SetFocus runs the focus handlers of both windows before it returns, and one of them may
        // destroy this window.
        if (!IsWindow(hwnd))
            return 0;
        const size_t at = IndexAt(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        MoveCaret(hwnd, at, (wParam & MK_SHIFT) != 0);
        m_selecting = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const size_t at = IndexAt(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Spreads from the clicked position to white space on both sides. Just after a word it
        // selects that word; between two spaces it selects nothing.
        size_t start = at;
        size_t end = at;
        while (start > 0 && !IsSpace(m_text[start - 1]))
            --start;
        while (end < m_text.size() && !IsSpace(m_text[end]))
            ++end;
        Select(hwnd, start, end);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_selecting)
            MoveCaret(hwnd, IndexAt(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (m_selecting) {
            m_selecting = false;
            // Releases the capture only if this window still holds it, so that another window's
            // capture is not taken away.
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        m_selecting = false;
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        m_selecting = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_SIZE:
        // Wrapping depends on the width, so the lines are laid out again before the caret is
        // brought into view.
        m_linesValid = false;
        ScrollToCaret(hwnd);
        return 0;
    case WM_STYLECHANGED:
        m_linesValid = false;
        // The password style may have changed, and with it whether the window's text may hold a
        // copy.
        SyncWindowText(hwnd);
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        m_linesValid = false;
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as done, so that Windows does not clear it before WM_PAINT and
        // cause flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<EditControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
