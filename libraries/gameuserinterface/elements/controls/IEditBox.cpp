/*
 * Edits a UTF-8 string through byte offsets: the character, key and clipboard paths change the
 * text, the caret and the selection anchor, then report the change as a child event. A mouse press
 * or an up/down key cannot know which character it lands on, so it only stores a point and a
 * pending flag. Draw lays the text out, turns that point into a caret offset and, after a press,
 * sets the anchor there. Code that needs the caret of a click must therefore run after the next
 * draw. Numeric and lower-case modes filter what comes in and then rewrite the text in Normalize.
 * An anchor of -1 means no selection.
 */
#include "controls/IEditBox.h"
#include "element/ElementProperties.h"

#include "clock/AppClock.h"
#include "draw/JUITexture.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "text/CXString.h"
#include "text/CXUTF8Decoding.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace IEditBoxDetail {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Bytes of the form 10xxxxxx follow a lead byte: 0xA9 & 0xC0 gives 0x80, while the lead byte 0xC3
// gives 0xC0. Caret moves and cuts use this to stay off the middle of a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Keys that never type a character.
bool IsTypingKey(const UIKeyEvent& key)
{
    if (key.ctrl || key.alt)
        return false;
    const int32_t k = key.keyCode;
    if (k >= 112 && k <= 135)
        return false;
    switch (k) {
    case 8: case 13: case 16: case 17: case 18: case 20: case 27: case 46:
    case 160: case 161: case 162: case 163: case 165: case -7: case -2:
        return false;
    default:
        return !(k >= 33 && k <= 40);
    }
}

// Splits the code point into six-bit groups behind a lead byte that tells the length: 0xE9 becomes
// 0xC3 0xA9. It does not check its input; InsertChar replaces surrogates and values above 0x10FFFF
// before calling.
std::string EncodeUTF8(uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return out;
}

} // namespace IEditBoxDetail

using namespace IEditBoxDetail;

// The parent argument is not used. The custom group starts empty, which makes Draw take the
// standard images until SetCustomTexture fills it.
IEditBox::IEditBox(IElement*)
    : m_customTexture(std::make_unique<TextureGroup>(CXString("IEditBox::m_customDialogTexture"), nullptr)),
      m_standardTexture(std::make_unique<TextureGroup>(CXString("IEditBox::m_standardDialogTexture"), nullptr))
{
    SetCanTakeFocus(true);
    LoadAssetImage(kStandardDialogTextures, *m_standardTexture);
}

// Defined here because the header only forward-declares TextureGroup, and the unique_ptr members
// need the full type to delete it.
IEditBox::~IEditBox() = default;

void IEditBox::SetupForDialog(bool) {}

void IEditBox::SetVisible(bool visible) { IElement::SetVisible(visible); }

// Checks characters, not the form of the number: "1-2" and an empty string pass, while "1e5" or a
// plus sign is refused. Parsing and range are left to Normalize.
bool IEditBox::AcceptsNumeric(const std::string& text) const
{
    for (char c : text) {
        if (c == '-' || (c >= '0' && c <= '9'))
            continue;
        if (c == '.' && mode == kDecimal)
            continue;
        return false;
    }
    return true;
}

// With a limit of 4, "abcé" is 5 bytes long and byte 4 is a continuation byte, so the cut moves
// back to 3 and leaves "abc". The early return also guarantees that text[length] exists.
void IEditBox::CutToLimit(std::string& text) const
{
    if (maxChars < 0 || size_t(maxChars) >= text.size())
        return;
    // Cut at a whole character.
    size_t length = size_t(maxChars);
    while (length > 0 && IEditBoxDetail::IsContinuation(text[length]))
        --length;
    text.resize(length);
}

// Counts bytes, not characters. Owners may lower maxChars below the current length, so that case
// gives 0 instead of wrapping the unsigned subtraction.
size_t IEditBox::Room() const
{
    if (maxChars < 0)
        return SIZE_MAX;
    return m_text.size() >= size_t(maxChars) ? 0 : size_t(maxChars) - m_text.size();
}

// Brings the text in line with the mode, then pulls caret and anchor back inside it. Inserting and
// SetText run it at once, but deleting does not, so a number can be emptied while editing and is
// filled in again when focus leaves.
void IEditBox::Normalize()
{
    char buffer[128];
    if (mode == kLowerCase && !m_text.empty()) {
        // Replaces byte for byte, so the length and all offsets stay valid. The cast matters
        // because tolower is undefined for negative values other than EOF.
        for (char& c : m_text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    } else if (mode == kWhole) {
        // strtoll saturates on huge input and the clamp narrows it to 32 bits; v != parsed then
        // forces a rewrite. With intMax 100, "250" becomes "100", while "007" is in range and
        // stays as typed. A lone "-" reads as 0, so it survives as the start of a negative number
        // wherever 0 is allowed.
        const long long parsed = std::strtoll(m_text.c_str(), nullptr, 10);
        const long long v = std::clamp<long long>(parsed, INT32_MIN, INT32_MAX);
        if (m_text.empty() || v < intMin || v > intMax || v != parsed) {
            std::snprintf(buffer, sizeof buffer, "%d", int(std::clamp<long long>(v, intMin, intMax)));
            m_text = buffer;
        }
    } else if (mode == kDecimal) {
        // NaN fails both range comparisons and would pass through the clamp unchanged, so it is
        // turned into 0 first.
        float v = std::strtof(m_text.c_str(), nullptr);
        if (std::isnan(v))
            v = 0.0f;
        // Without a fixed number of decimals the typed form is kept, so "1." can be continued.
        // Only an empty or out-of-range text is rewritten: with floatMax 10, "12" becomes "10.00".
        if (decimals < 0) {
            if (m_text.empty() || v < floatMin || v > floatMax) {
                std::snprintf(buffer, sizeof buffer, "%.2f", double(std::clamp(v, floatMin, floatMax)));
                m_text = buffer;
            }
        } else {
            // A fixed number of decimals reformats each time: with 2, typing 1 into an empty box
            // gives "1.00" with the caret still after the 1. The cap of 20 keeps even the largest
            // float, with 39 digits before the point, well inside the buffer.
            std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 20),
                          double(std::clamp(v, floatMin, floatMax)));
            m_text = buffer;
        }
    }
    m_caret = std::min<int32_t>(m_caret, int32_t(m_text.size()));
    if (m_anchor > int32_t(m_text.size()))
        m_anchor = int32_t(m_text.size());
}

// Equal text returns before the event, so a change handler that writes the current text back does
// not start a loop. In the number modes, text with a foreign character is refused whole and the
// old text stays. The flag is ignored.
void IEditBox::SetText(const std::string& text, bool)
{
    if (text == m_text)
        return;
    if ((mode == kDecimal || mode == kWhole) && !AcceptsNumeric(text))
        return;
    m_text = text;
    CutToLimit(m_text);
    m_anchor = -1;
    m_caret = std::min<int32_t>(m_caret, int32_t(m_text.size()));
    Normalize();
    Changed();
    m_hScrollPending = true;
}

// A negative start means no selection and an end of 0 or less means the end of the text, so (0,
// -1) selects everything and (7, 3) selects bytes 3 to 7. Offsets are limited to the text but not
// moved to character boundaries; callers must pass whole ones.
void IEditBox::SetSelection(int32_t start, int32_t end)
{
    if (end < start && end > 0)
        std::swap(start, end);
    const int32_t length = int32_t(m_text.size());
    m_anchor = start < 0 ? -1 : std::min(start, length);
    m_caret = end > 0 ? std::min(end, length) : length;
    m_hScrollPending = true;
}

// Widens from the index to the nearest blanks on both sides: in "one two", index 5 selects bytes 4
// to 7. An index on a blank does nothing, and one at the very end takes the last word. Vertical
// tab and form feed count as part of a word here, unlike in the word moves.
void IEditBox::MarkWordAt(int32_t index)
{
    const int32_t length = int32_t(m_text.size());
    if (index < 0 || index > length || (index < length && IsSpace(m_text[size_t(index)]) && m_text[size_t(index)] != '\v' &&
                                        m_text[size_t(index)] != '\f'))
        return;
    auto bound = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    int32_t start = index;
    while (start > 0 && !bound(m_text[size_t(start - 1)]))
        --start;
    int32_t end = index;
    while (end < length && !bound(m_text[size_t(end)]))
        ++end;
    SetSelection(start, end);
}

// Steps back one byte, then on to the lead byte: behind a two-byte character at the start of the
// text the caret goes from 2 over 1 to 0. Key 8 relies on this to erase whole characters.
void IEditBox::CaretLeft()
{
    if (m_caret > 0)
        --m_caret;
    while (m_caret > 0 && IsContinuation(m_text[size_t(m_caret)]))
        --m_caret;
    m_hScrollPending = true;
}

void IEditBox::CaretRight()
{
    const int32_t length = int32_t(m_text.size());
    if (m_caret < length)
        ++m_caret;
    while (m_caret < length && IsContinuation(m_text[size_t(m_caret)]))
        ++m_caret;
    m_hScrollPending = true;
}

// Leaves the current word first and then the blanks, so it stops at the start of the next word: in
// "one  two" it goes from 1 to 5.
void IEditBox::WordRight()
{
    const int32_t length = int32_t(m_text.size());
    while (m_caret < length && !IsSpace(m_text[size_t(m_caret)]))
        ++m_caret;
    while (m_caret < length && IsSpace(m_text[size_t(m_caret)]))
        ++m_caret;
    m_hScrollPending = true;
}

// Looks at the byte before the caret and skips blanks first; the other way round, a caret at the
// start of a word would not get past the blank before it.
void IEditBox::WordLeft()
{
    while (m_caret > 0 && IsSpace(m_text[size_t(m_caret - 1)]))
        --m_caret;
    while (m_caret > 0 && !IsSpace(m_text[size_t(m_caret - 1)]))
        --m_caret;
    m_hScrollPending = true;
}

// The anchor can lie on either side of the caret, hence min and max. Sends no event: cut and
// delete call Changed themselves, and a paste gets it from InsertAtCaret.
void IEditBox::RemoveSelection()
{
    if (!HasSelection())
        return;
    const int32_t start = std::min(m_anchor, m_caret);
    const int32_t end = std::max(m_anchor, m_caret);
    m_text.erase(size_t(start), size_t(end - start));
    m_caret = start;
    m_anchor = -1;
    m_hScrollPending = true;
}

// Callers check the room, and the caret must lie within the text or insert throws. The caret moves
// before Normalize, which may shorten the text and limit it, and the event goes last so that
// listeners read the final text.
void IEditBox::InsertAtCaret(const std::string& bytes)
{
    m_text.insert(size_t(m_caret), bytes);
    m_caret += int32_t(bytes.size());
    m_scrollToCaret = true;
    m_column = -1.0f;
    Normalize();
    Changed();
    m_hScrollPending = true;
}

// Returns whether the character was consumed. It does not replace a selection; OnKey has already
// removed that when the key went down.
bool IEditBox::InsertChar(uint32_t codePoint)
{
    // Control characters are turned away here; the newline of a multi-line box is inserted by
    // OnKey instead.
    if (codePoint == 0 || codePoint < 32 || codePoint == 127 || readOnly)
        return false;
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    m_caret = std::clamp<int32_t>(m_caret, 0, int32_t(m_text.size()));
    // A collapsed anchor would stay behind while the caret moves on: with both at 3, the new
    // character would end up selected from 3 to 4.
    if (m_anchor == m_caret)
        m_anchor = -1;
    const std::string bytes = EncodeUTF8(codePoint);
    // A character goes in whole or not at all: with one byte left, a two-byte character is
    // refused.
    if (Room() < bytes.size())
        return false;
    // Reports the character as consumed although it is dropped.
    if ((mode == kDecimal || mode == kWhole) && !AcceptsNumeric(bytes))
        return true;
    InsertAtCaret(bytes);
    return true;
}

bool IEditBox::OnChar(uint32_t codePoint)
{
    switch (codePoint) {
    case 17: case 18: case 162: case 163: case 165:
        return false;
    default:
        return InsertChar(codePoint);
    }
}

float IEditBox::PixelHeight() const
{
    TTFont* swiss = FontManager::Get().GetFont(Zel::PString("swiss12"));
    return swiss ? float(swiss->GetLineHeight()) : 12.0f;
}

// Remembers the column of the first vertical move so that later ones keep to it across shorter
// lines; sideways moves and edits reset it to -1. The point is already in text units, so it must
// not be marked local, or Draw would convert it again.
void IEditBox::VerticalMove(float y)
{
    if (m_column < 0.0f)
        m_column = m_hitPoint.x;
    m_hitPoint = UIPoint{m_column, y};
    m_hitPending = true;
    m_hitPointLocal = false;
    m_hScrollPending = true;
}

// Handles Ctrl commands first, then Tab, then what the key does to a selection, and last the caret
// move or edit itself. Returns true when the key is consumed.
bool IEditBox::OnKey(const UIKeyEvent& key)
{
    if (!key.down)
        return false;
    const int32_t length = int32_t(m_text.size());
    if (key.ctrl) {
        switch (key.keyCode) {
        case 'A':
            m_anchor = 0;
            m_caret = length;
            // A click the next draw has not placed yet would put the caret
            // back there: the selection made after it wins.
            m_hitPending = false;
            m_anchorAtDraw = false;
            m_hScrollPending = true;
            return true;
        case 'C':
        case 'X':
            // The key is still consumed, but masked text never reaches the clipboard.
            if (password)
                return true;
            if (HasSelection()) {
                const int32_t start = std::min(m_anchor, m_caret);
                const int32_t end = std::max(m_anchor, m_caret);
                UIClipboard::Get().SetText(m_text.substr(size_t(start), size_t(end - start)));
                // In a read-only box a cut acts as a copy.
                if (key.keyCode == 'X' && !readOnly) {
                    RemoveSelection();
                    Changed();
                }
            }
            return true;
        case 'V': {
            // Pasting acts on the key going down only (repeats are presses too).
            std::string text = UIClipboard::Get().GetText();
            if (text.empty() || readOnly)
                return true;
            if ((mode == kDecimal || mode == kWhole) && !AcceptsNumeric(text))
                return true;
            // Removed before the room is measured, so the replaced bytes count as free: with a
            // limit of 5 and "hello" selected, pasting "abcdefg" puts in "abcde".
            RemoveSelection();
            size_t room = Room();
            if (text.size() > room) {
                // Cut at a whole character.
                while (room > 0 && IsContinuation(text[room]))
                    --room;
                text.resize(room);
            }
            if (!text.empty())
                InsertAtCaret(text);
            m_anchor = -1;
            return true;
        }
        default:
            break;
        }
    }
    // Comes before the selection handling, where key 9 would count as a typing key and erase the
    // selected text on the way out.
    if (key.keyCode == 9 && IsTabStop()) {
        if (key.shift)
            FocusPrevious();
        else
            FocusNext();
        return true;
    }
    const bool navigation = key.keyCode >= 33 && key.keyCode <= 40;
    const bool isEnter = key.keyCode == 13 || key.keyCode == -2;
    // A typing key erases the selection here, before its character arrives through OnChar. Shift
    // with a navigation key keeps the anchor, Enter in a single-line box leaves the selection
    // alone, and other navigation only drops the anchor.
    if (HasSelection() && !key.ctrl && !key.alt && key.keyCode != 160 && key.keyCode != 161) {
        if (navigation && key.shift) {
            // Extends below.
        } else if (!(isEnter && !multiLine)) {
            const bool removes = isEnter || key.keyCode == 46 || key.keyCode == 8 || IsTypingKey(key);
            if (!readOnly && removes)
                RemoveSelection();
            m_anchor = -1;
            // The selection was what had to be deleted; going on would erase one more character
            // beside it.
            if (!readOnly && (key.keyCode == 46 || key.keyCode == 8)) {
                Changed();
                return true;
            }
        }
    }
    // The first shifted move sets the anchor before the caret leaves; later ones find it set, so
    // the selection grows from the same place.
    if (navigation && key.shift && m_anchor < 0)
        m_anchor = m_caret;
    const int32_t before = m_caret;
    switch (key.keyCode) {
    case 8:
        if (m_caret > 0 && !readOnly) {
            const int32_t end = m_caret;
            CaretLeft();
            m_text.erase(size_t(m_caret), size_t(end - m_caret));
            m_column = -1.0f;
            Changed();
        }
        break;
    case 46:
        // CaretRight serves only to measure the character; the caret then returns to where it was.
        if (!readOnly && m_caret < int32_t(m_text.size())) {
            const int32_t start = m_caret;
            CaretRight();
            m_text.erase(size_t(start), size_t(m_caret - start));
            m_caret = start;
            m_column = -1.0f;
            Changed();
        }
        break;
    case 13:
    case -2:
        if (multiLine) {
            if (Room() > 0 && !readOnly) {
                m_text.insert(size_t(m_caret), 1, '\n');
                ++m_caret;
                Changed();
            }
        } else {
            OnChildEvent(this, kEnter);
        }
        break;
    // Keys 33 and 34 go to the ends of the whole text. Keys 35 and 36 do so only with Ctrl and
    // otherwise stop at the nearest newline, so a wrapped line does not count as a line of its
    // own.
    case 33:
        m_caret = 0;
        break;
    case 34:
        m_caret = int32_t(m_text.size());
        break;
    case 35:
        if (key.ctrl) {
            m_caret = int32_t(m_text.size());
        } else {
            while (m_caret < int32_t(m_text.size()) && m_text[size_t(m_caret)] != '\n')
                ++m_caret;
        }
        m_column = -1.0f;
        m_hScrollPending = true;
        break;
    case 36:
        if (key.ctrl) {
            m_caret = 0;
        } else {
            while (m_caret > 0 && m_text[size_t(m_caret - 1)] != '\n')
                --m_caret;
        }
        m_column = -1.0f;
        m_hScrollPending = true;
        break;
    case 37:
    case 39:
        if (key.ctrl)
            key.keyCode == 37 ? WordLeft() : WordRight();
        else
            key.keyCode == 37 ? CaretLeft() : CaretRight();
        // The selection handling above skips keys held with Ctrl, so a word move without Shift has
        // to drop the anchor here.
        if (key.ctrl && !key.shift)
            m_anchor = -1;
        m_column = -1.0f;
        break;
    case 38:
        // The step is in the text units of Draw, not pixels: with a height of 12 it is 33.6 up and
        // 38.4 down for key 40.
        VerticalMove(m_hitPoint.y - 2.8f * PixelHeight());
        break;
    case 40:
        VerticalMove(m_hitPoint.y + 3.2f * PixelHeight());
        break;
    default:
        // Typing keys arrive as characters through OnChar.
        return IsTypingKey(key);
    }
    (void)before;
    m_scrollToCaret = true;
    return true;
}

// A held left button updates the caret point on each call, while only the initial press asks for a
// new anchor, so a drag selects from the press to the pointer. A disabled box consumes the input
// without acting on it.
bool IEditBox::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!IsEnabled())
        return true;
    if ((flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown))
        m_anchorAtDraw = true;
    // Kept in screen coordinates because OnPointerUp receives no point and needs it to tell a
    // double click.
    m_lastPointer = ToScreen(point);
    if (flags & UIMouse::kLeftDown) {
        m_hitPending = true;
        m_hitPoint = point;
        m_hitPointLocal = true;
        m_hScrollPending = true;
        // Dragging past the bottom or top edge is passed on as a wheel step, which has no effect
        // here but which a derived box can turn into scrolling.
        if (point.y >= bottom)
            OnMouseWheel(-1.0f);
        else if (point.y < top)
            OnMouseWheel(1.0f);
        if (!m_focused)
            OnFocusGained();
        return true;
    }
    if (!(flags & (UIMouse::kLeftDown | UIMouse::kRightDown))) {
        if (UIWindowSystem* system = GetWindowSystem())
            system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    }
    return IElement::OnMouseButton(pointer, point, flags);
}

// Two releases less than a second and at most 2 units apart select the word at the caret. The far
// negative start values of the last click keep the first one from counting as a second. A click
// without a drag leaves anchor and caret equal, which is cleared to no selection.
void IEditBox::OnPointerUp(uint64_t pointer)
{
    const double now = AppClock::Get();
    if (now - m_lastClickTime < 1.0 && std::fabs(m_lastPointer.x - m_lastClickX) <= 2.0f &&
        std::fabs(m_lastPointer.y - m_lastClickY) <= 2.0f)
        MarkWordAt(m_caret);
    m_lastClickX = m_lastPointer.x;
    m_lastClickY = m_lastPointer.y;
    m_lastClickTime = now;
    if (m_anchor == m_caret)
        m_anchor = -1;
    OnChildEvent(this, UIEvent::kClicked);
    IElement::OnPointerUp(pointer);
}

bool IEditBox::OnMouseWheel(float) { return false; }

void IEditBox::TakeFocus()
{
    m_caret = int32_t(m_text.size());
    m_anchor = m_caret;
    IElement::TakeFocus();
}

void IEditBox::OnFocusGained()
{
    if (IsEnabled())
        m_focused = true;
}

// The text is normalized before the event, so listeners read a value in range.
void IEditBox::OnFocusLost()
{
    Normalize();
    m_focused = false;
    m_anchor = -1;
    if (reportFocusLoss) {
        // Switched off during the event so that a handler that makes the box lose focus again does
        // not send a second one.
        reportFocusLoss = false;
        OnChildEvent(this, kEnter);
        reportFocusLoss = true;
    }
    IElement::OnFocusLost();
}

// Both arguments are ignored: the box always becomes decimal, and its current text is normalized
// at once.
void IEditBox::SetNumeric(bool, int32_t)
{
    mode = kDecimal;
    Normalize();
}

// Draws the background, clips, moves into text units and draws the text, resolving a waiting click
// on the way. The clearing of the pending flags comes last because the text drawing and the anchor
// depend on them.
void IEditBox::Draw(DisplayInterface& display)
{
    UpdateLayout();
    m_caret = std::clamp<int32_t>(m_caret, 0, int32_t(m_text.size()));
    if (drawBackground && background > 0.0f) {
        // A nine-slice image around the box, 4 units wider on every side.
        display.PushState();
        display.ResetClip();
        JUITexture image;
        // A custom group uses its image 0 with a 32-unit source, otherwise image 7 of the standard
        // group with 16; the insets are half of that, so the corner pieces cover the whole source.
        const bool custom = m_customTexture->GetEntryCount() > 0;
        image.group = custom ? m_customTexture.get() : m_standardTexture.get();
        image.textureIndex = custom ? 0 : 7;
        image.sourceWidth = image.sourceHeight = custom ? 32 : 16;
        image.insetLeft = image.insetTop = image.insetRight = image.insetBottom = custom ? 16 : 8;
        // The context is static and shared by all JUITexture drawing, so it is set just for this
        // call and cleared again afterwards.
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(image,
                         UIClipRect{int32_t(left - 4.0f), int32_t(top - 4.0f), int32_t(right + 4.0f),
                                    int32_t(bottom + 4.0f)},
                         IsEnabled() ? background : std::min(background, 0.5f));
        JUITexture::SetDrawContext(nullptr);
        display.PopState();
    }
    const float k = IsEnabled() ? 1.0f : 0.8f;
    TTFont* font = GetFont();
    TTFontPath path(&display, font, textColour[0] * k, textColour[1] * k, textColour[2] * k, textColour[3] * k);
    path.SetHighlightColour(highlightColour[0], highlightColour[1], highlightColour[2], highlightColour[3]);
    const float textRight = multiLine ? right - margin : right - 2.0f * margin;
    display.RevertState();
    // With nothing to draw into, the pending click and anchor stay set for a later draw.
    if (!display.ClipToRect(left, top, textRight, bottom)) {
        display.RevertState();
        return;
    }
    const float s = GetFontSize();
    display.Translate(left + margin, top + topInset);
    // One text unit covers s/3 screen units, so screen widths are multiplied by 3/s below: a box
    // 200 wide with margin 5 and size 12 wraps at 190 * 3 / 12 = 47.5.
    display.Scale(s / 3.0f, s / 3.0f);
    // Converts the click once: with left at 100, an x of 125 becomes (125 - 100 - 5) * 3 = 60.
    // Clearing the flag keeps the next draw from converting the result again.
    if (m_hitPointLocal) {
        m_hitPoint = UIPoint{std::max(0.0f, (m_hitPoint.x - left - 5.0f) * 3.0f), std::max(0.0f, (m_hitPoint.y - top) * 3.0f)};
        m_hitPointLocal = false;
    }
    int32_t caret = m_caret;
    const int32_t selectionStart = m_anchor < 0 ? -1 : m_anchor;
    UIPoint hit = m_hitPoint;
    if (multiLine) {
        const double wrap = double(right - left - 2.0f * margin) * 3.0 / double(s);
        path.DrawStringColClip(0.0f, 0.0f, m_text.c_str(), wrap, m_focused || m_hitPending ? &caret : nullptr, &hit,
                               m_hitPending, selectionStart, m_caret, !readOnly, false);
    } else {
        const double width = path.MeasureString(m_text.c_str(), -1);
        // Scrolls sideways just enough to show the caret. For a box 130 wide at size 3 the limit
        // is 130: a caret at 200 gives a scroll of -70. Moving back to 50 would put it at -20, so
        // the scroll becomes -20 and the caret shows at 30. A caret at the end of the text is also
        // pulled to the limit, which closes the gap after deleting.
        if (m_hScrollPending) {
            const double x = path.MeasureString(m_text.c_str(), m_caret);
            const double a = x + m_hScroll;
            const double r = double(right - left - 30.0f) * 3.0 / double(s);
            if (a > r + 30.0 || (a < r + 30.0 && m_caret == int32_t(m_text.size())))
                m_hScroll = float(r + 30.0 - x);
            else if (a < 0.0)
                m_hScroll = float(30.0 - x);
            // The scroll never goes above 0, so a text shorter than the box keeps its normal
            // place.
            m_hScroll = std::min(m_hScroll, 0.0f);
            m_hScrollPending = false;
        }
        double u = 0.0;
        const double span = double(textRight - left) * 3.0;
        if (m_justify == 'c')
            u = (span - width) / 2.0;
        else if (m_justify == 'r')
            u = span - width - 3.0 * margin;
        display.Translate(float((u + m_hScroll) / 3.0), 0.0f);
        // The text was shifted by alignment and scroll, so the click is shifted back to count from
        // the start of the string.
        if (m_hitPending)
            hit.x -= float(u + m_hScroll);
        path.DrawStringColClip(0.0f, 0.0f, m_text.c_str(), width + 1.0, m_focused || m_hitPending ? &caret : nullptr,
                               &hit, m_hitPending, selectionStart, m_caret, !readOnly, password);
    }
    // The caret found by the drawing is taken over only for a waiting click; otherwise the edited
    // position stands.
    if (m_hitPending)
        m_caret = caret;
    m_hitPoint = hit;
    // Must follow the caret update, or the selection would start at the position before the press.
    if (m_anchorAtDraw) {
        m_anchor = m_caret;
        m_anchorAtDraw = false;
    }
    m_hitPending = false;
    display.RevertState();
}

// The entries point into this box, so they can be used only while it exists.
void IEditBox::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("read-only"), &readOnly));
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("multi-line"), &multiLine));
    // Reads any opacity above 0 as true but writes only 1 or 0, so writing back "true" turns 0.5
    // into full opacity. The separate drawBackground flag is not touched.
    AppendElementProperty(
        list, new ElementCallbackProperty(
                  Zel::PString("draw-background"), HolvarProperty::kTypeAccessor,
                  [this] { return Zel::PString(background > 0.0f ? "true" : "false"); },
                  [this](const Zel::PString& t) { background = BoolProperty::ReadsTrue(t) ? 1.0f : 0.0f; }));
    AppendElementProperty(list, new IntProperty(Zel::PString("max-chars"), &maxChars));
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("text"), HolvarProperty::kTypePString,
                                    [this] { return Zel::PString(password ? "" : m_text.c_str()); },
                                    [this](const Zel::PString& t) {
                                        if (password)
                                            return;
                                        std::string text(t.TextOrEmpty());
                                        CutToLimit(text);
                                        AssignText(text);
                                        m_anchor = -1;
                                        m_hScrollPending = true;
                                    }));
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("texture"), HolvarProperty::kTypeAccessor,
                                    [this] { return m_customTextureKUID.ToString(); },
                                    [this](const Zel::PString& t) { SetCustomTexture(t.TextOrEmpty()); }));
}

// Loads the asset into a temporary element and copies its skin entries over. The group is cleared
// first, so an asset without images leaves it empty and Draw goes back to the standard ones.
void IEditBox::SetCustomTexture(const char* text)
{
    m_customTextureKUID = KUID::Parse(text ? text : "", true);
    m_customTexture->Clear();
    // The program's image resolver fills an element's skin from an asset.
    IElement holder;
    holder.SetAssetImage(m_customTextureKUID);
    const uint32_t count = holder.GetSkin().GetEntryCount();
    for (uint32_t i = 0; i < count; ++i)
        m_customTexture->SetEntry(int32_t(i), holder.GetSkin().GetEntry(int32_t(i), false));
    if (count == 0)
        m_customTextureKUID = KUID::Null();
}
