/*
 * Runs an edit box with a drop-down list, a scroll bar and optional step buttons. Input handlers
 * change the text, the selected entry or the open state, and much of what follows from that waits
 * for Draw, which each frame follows the bound variables, refills the list if asked, moves it,
 * consumes the list's selection-changed flag and writes the selected entry back. Text and
 * selection are kept apart: MatchText turns text into a selected row, and Draw or a refill turns a
 * row back into text. The m_last fields tell a variable changed from outside from one written
 * here.
 */
#include "droplist/IDropList.h"

#include "clock/AppClock.h"
#include "draw/JUITexture.h"
#include "element/ElementProperties.h"
#include "element/UIServices.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "strings/InterfaceTextDB.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace idroplist {

// Codes passed to OnChildEvent beside those of UIEvent: 4 asks for rows during a refill, 102
// reports a press on the box, 109 is raised when key 13 ends editing.
constexpr int32_t kFillRequested = 4;
constexpr int32_t kPressed = 102;
constexpr int32_t kEditingEnded = 109;

// One process-wide paste guard, as one user pastes at a time.
std::mutex g_pasteLock;
// Holds a time only once g_pasted is true; both are read and written under g_pasteLock.
double g_lastPaste = -1.0;
bool g_pasted = false;

// Guards g_assetNames, both when it is replaced and while it runs.
std::mutex g_nameLock;
IDropList::AssetNameSource g_assetNames;

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. An é stored
// as C3 A9 gives 1, where size() gives 2.
size_t Utf8Length(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool IsTextCharAllowed(uint32_t code, bool allowSpecial)
{
    // Backspace can arrive as a character too; it is refused here because OnKey does the deleting.
    if (code == 8)
        return false;
    switch (code) {
    case '$':
    case '%':
    case '*':
    case '.':
    case '/':
    case '<':
    case '>':
    case '?':
    case '\\':
        return allowSpecial;
    default:
        return true;
    }
}

char Lower(char c)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes of 128 and up. The comparison goes byte by byte, so it does not fold the case of
    // multi-byte letters.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// How well text matches inside name: a whole occurrence gives its length
// (a prefix match when it starts the name), else the longest partial one.
void MatchOf(const std::string& name, const std::string& text, size_t& length, bool& prefix)
{
    length = 0;
    prefix = false;
    // The loop runs up to and including name.size(), so an empty text is found at start 0 even in
    // an empty name and counts as a prefix match of length 0. For the name "Red Oak", the text
    // "oak" is found at start 4, with length 3 and no prefix.
    for (size_t start = 0; start <= name.size(); ++start) {
        size_t k = 0;
        while (k < text.size() && start + k < name.size() && Lower(name[start + k]) == Lower(text[k]))
            ++k;
        if (k == text.size()) {
            length = k;
            prefix = start == 0;
            return;
        }
        length = std::max(length, k);
    }
}

// Two decimals, or three in high precision: 1.5 gives "1.50" or "1.500". The largest float needs
// 39 digits before the point, so 64 characters are enough.
std::string FormatFloat(float value, bool highPrecision)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, highPrecision ? "%0.3f" : "%0.2f", double(value));
    return buffer;
}

} // namespace idroplist

void IDropList::SetAssetNameSource(AssetNameSource source)
{
    // SelectKUID calls the source while holding this same lock, so a source must not call
    // SetAssetNameSource: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(idroplist::g_nameLock);
    idroplist::g_assetNames = std::move(source);
}

IDropList::IDropList(IElement* parent, DropListFiller* owner, float fontHeight)
    : m_scrollBar(std::make_unique<IScrollBar>(true)), m_list(std::make_unique<DLEntryList>(fontHeight)),
      m_back(std::make_unique<IButtonAttached>()), m_forward(std::make_unique<IButtonAttached>()), m_parent(parent),
      m_owner(owner), m_fontHeight(fontHeight)
{
    SetFocusable(true, false);
    m_scrollBar->SetFocusTarget(this);
    m_scrollBar->SetVisible(false);
    m_scrollBar->SetScrollTarget(this);
    m_list->SetVisible(false);
    m_list->owner = this;
    for (IButtonAttached* button : {m_back.get(), m_forward.get()}) {
        button->SetOwner(this);
        button->SetVisible(false);
    }
    m_forward->SetHorizontalMirror(true);
    // The parts are attached to the box's parent, as siblings of the box, while the unique_ptrs
    // here go on owning them. That is why they have to be detached before they are destroyed.
    for (IElement* child : Children()) {
        if (m_parent)
            IElement::AttachChild(m_parent, child);
        child->SetEmbedded(true);
    }
    m_back->SetToolTip(InterfaceTextDB::GetString("$int_droplist_scroll_back_tt", true));
    m_forward->SetToolTip(InterfaceTextDB::GetString("$int_droplist_scroll_frwd_tt", true));
}

IDropList::~IDropList()
{
    // The rows go first, while the list still exists, then the parts leave the parent before the
    // unique_ptrs delete them; otherwise the parent would keep pointers to deleted elements.
    m_list->DeleteAllEntries();
    DetachChildren();
}

void IDropList::DetachChildren()
{
    for (IElement* child : Children()) {
        // A part that has since moved to another parent is left where it is. Clearing m_parent
        // afterwards turns a second call, from the destructor after Close, into a no-op.
        if (m_parent && child->GetParent() == m_parent)
            child->DetachFromParent();
    }
    m_parent = nullptr;
}

std::array<IElement*, 4> IDropList::Children() const
{
    return {m_scrollBar.get(), m_list.get(), m_back.get(), m_forward.get()};
}

// The step buttons follow the box only once SetListButtons has turned them on. The list and the
// scroll bar are not touched here, as Draw decides on the list by how far it is open.
void IDropList::SetVisible(bool visible)
{
    if (m_buttonsShown) {
        m_back->SetVisible(visible);
        m_forward->SetVisible(visible);
    }
    IElement::SetVisible(visible);
}

void IDropList::OnChildEvent(IElement* source, int32_t code)
{
    if (code == UIEvent::kClicked && source == m_back.get()) {
        SelectPrevious();
        return;
    }
    if (code == UIEvent::kClicked && source == m_forward.get()) {
        SelectNext();
        return;
    }
    IElement::OnChildEvent(source, code);
}

void IDropList::AcceptDrop(DragData* drag)
{
    if (!allowDrop || !drag)
        return;
    // A drop handler replaces the list's own handling of the drop; it does not run in addition to
    // it.
    if (dropHandler)
        dropHandler(drag);
    else
        m_list->AcceptDrop(drag);
}

// Puts one button on each side of the box, centred on its height. Layout looks at whether the
// buttons are visible, so this has to run before it if the list is to span them.
void IDropList::SetListButtons(float width, float height)
{
    m_buttonsShown = true;
    const float m = (top + bottom) / 2.0f;
    m_back->left = left - width;
    m_back->right = left;
    m_forward->left = right;
    m_forward->right = right + width;
    for (IButtonAttached* button : {m_back.get(), m_forward.get()}) {
        button->top = m - height / 2.0f;
        button->bottom = m + height / 2.0f;
        button->SetVisible(true);
    }
}

void IDropList::Close()
{
    DetachChildren();
    IElement::Close();
}

bool IDropList::OnMouseWheel(float amount)
{
    if (!IsEnabled())
        return false;
    // One unit of wheel moves one row, and a positive amount moves towards the top: with rows of
    // 15 and the bar at 60, an amount of 1 gives 45.
    m_scrollBar->SetValue(m_scrollBar->GetValue() - amount * m_list->rowHeight, true);
    return true;
}

void IDropList::OnFocusLost()
{
    m_focused = false;
    IElement::OnFocusLost();
}

void IDropList::BindKUIDVariable(KUID* variable)
{
    m_boundKUID = variable;
    // Draw compares the variable with this value, so a variable that already holds KUID() starts
    // no search and is filled from the selected entry instead.
    m_lastKUID = KUID();
    m_list->selectionChanged = true;
}

void IDropList::BindIntVariable(int32_t* variable)
{
    m_boundInt = variable;
    // The remembered value is made to differ on purpose, so the next Draw sees a change and takes
    // the variable over. A variable of 7 is remembered as 8, and Draw then calls SelectValue(7),
    // or prints 7 in a numeric box.
    m_lastInt = variable ? *variable + 1 : 0;
    m_list->selectionChanged = true;
}

void IDropList::BindFloatVariable(float* variable)
{
    m_boundFloat = variable;
    // As with the integer, the offset makes the next Draw print the variable: 2.5 is remembered as
    // 3.5, and the text becomes "2.50".
    m_lastFloat = variable ? *variable + 1.0f : 0.0f;
    m_list->selectionChanged = true;
}

void IDropList::SetJustify(int32_t justify)
{
    if (justify == 'c')
        centred = true;
    else if (justify == 'l')
        centred = false;
}

// ---- selection ----------------------------------------------------------------------

int32_t IDropList::IndexOfSelected() const
{
    return m_list->selectedEntry ? m_list->IndexOf(m_list->selectedEntry) : -1;
}

// The scroll position that brings the row to the top, or -1 for an entry not in the list: row 4
// with rows of 15 gives 60.
float IDropList::GetRowOffset(const DLEntry* entry) const
{
    const int32_t row = m_list->IndexOf(const_cast<DLEntry*>(entry));
    return row < 0 ? -1.0f : float(row) * m_list->rowHeight;
}

void IDropList::ScrollToEntry(const DLEntry* entry)
{
    if (entry)
        m_scrollBar->SetValue(GetRowOffset(entry), true);
}

// Moves the selection but leaves the text and the events to the next Draw, which finds
// selectionChanged set. Callers pass -1 when they found no enabled row.
void IDropList::SelectRow(int32_t row)
{
    m_list->selectedEntry = m_list->RowAt(row);
    ScrollToEntry(m_list->selectedEntry);
    m_list->selectionChanged = true;
}

// Looks for the first row that is not disabled and passes -1 on when there is none. An empty list
// skips SelectRow but still sets the flag, so Draw raises its events.
void IDropList::SelectFirst()
{
    int32_t found = -1;
    for (int32_t i = 0; i < m_list->RowCount() && found < 0; ++i)
        if (!m_list->RowAt(i)->disabled)
            found = i;
    if (m_list->RowCount() > 0)
        SelectRow(found);
    m_list->selectionChanged = true;
}

void IDropList::SelectLast()
{
    int32_t found = -1;
    for (int32_t i = m_list->RowCount() - 1; i >= 0 && found < 0; --i)
        if (!m_list->RowAt(i)->disabled)
            found = i;
    if (m_list->RowCount() > 0)
        SelectRow(found);
    m_list->selectionChanged = true;
}

void IDropList::SelectNext()
{
    const int32_t n = m_list->RowCount();
    if (n == 0) {
        m_list->selectionChanged = true;
        return;
    }
    const int32_t current = IndexOfSelected();
    const int32_t start = current < 0 ? 0 : current;
    // The step wraps round: with 3 rows and row 2 selected, (2 + 1) % 3 gives row 0. The search
    // ends at the row it began from, so it cannot run forever when the other rows are disabled.
    int32_t i = current < 0 ? 0 : (current + 1) % n;
    while (m_list->RowAt(i)->disabled && i != start)
        i = (i + 1) % n;
    SelectRow(m_list->RowAt(i)->disabled ? -1 : i);
}

void IDropList::SelectPrevious()
{
    const int32_t n = m_list->RowCount();
    if (n == 0) {
        m_list->selectionChanged = true;
        return;
    }
    const int32_t current = IndexOfSelected();
    const int32_t start = current < 0 ? n - 1 : current;
    // Adding n before the step keeps the remainder from going negative: with 3 rows and row 0
    // selected, (0 + 3 - 1) % 3 gives row 2.
    int32_t i = current < 0 ? n - 1 : (current + n - 1) % n;
    while (m_list->RowAt(i)->disabled && i != start)
        i = (i + n - 1) % n;
    SelectRow(m_list->RowAt(i)->disabled ? -1 : i);
}

// Selects the row that fits the text and leaves m_text alone. Exact mode wants the whole name,
// ignoring case, and clears the selection when no row has it. Otherwise the best row is taken
// however poor the match, and the result tells whether the whole text was found in it.
bool IDropList::MatchText(const std::string& text)
{
    DLEntryList& list = *m_list;
    if (list.RowCount() == 0) {
        OnChildEvent(this, UIEvent::kValueChanged);
        return false;
    }
    if (exactMatch) {
        for (DLEntry* entry : list.rows) {
            if (entry->name.CompareTextNoCase(text.c_str()) == 0) {
                list.selectedEntry = entry;
                OnChildEvent(this, UIEvent::kValueChanged);
                return true;
            }
        }
        list.selectedEntry = nullptr;
        list.ClearSelection();
        return false;
    }
    int32_t best = 0;
    size_t bestLength = 0;
    bool bestPrefix = false;
    idroplist::MatchOf(list.rows[0]->name.TextOrEmpty(), text, bestLength, bestPrefix);
    for (int32_t i = 1; i < list.RowCount(); ++i) {
        size_t length = 0;
        bool prefix = false;
        idroplist::MatchOf(list.rows[size_t(i)]->name.TextOrEmpty(), text, length, prefix);
        // A name that begins with the text beats a name that merely contains it; within the same
        // class the longer match wins, and on a tie the earlier row stays. For "oak", "Oak Tree"
        // beats "Red Oak" although both match 3 characters. An empty text is a prefix of each
        // name, so row 0 is selected.
        if ((prefix && !bestPrefix) || (prefix == bestPrefix && length > bestLength)) {
            best = i;
            bestLength = length;
            bestPrefix = prefix;
        }
    }
    DLEntry* previous = list.selectedEntry;
    list.selectedEntry = list.rows[size_t(best)];
    if (list.selectedEntry != previous)
        OnChildEvent(this, UIEvent::kValueChanged);
    return bestPrefix || bestLength == text.size();
}

bool IDropList::SelectKUID(const KUID& kuid)
{
    // An entry already selected answers at once, without a refill and without touching the text.
    if (m_list->selectedEntry && m_list->selectedEntry->asset == kuid)
        return true;
    ApplyPendingRefill();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(idroplist::g_nameLock);
        if (idroplist::g_assetNames)
            name = idroplist::g_assetNames(kuid);
    }
    // The text takes the asset's name before the rows are searched, so the box names the asset
    // even when no row holds it.
    m_text = name;
    for (DLEntry* entry : m_list->rows) {
        if (entry->asset == kuid) {
            // A disabled row counts as found but is not selected. With no selected entry, Draw
            // leaves the bound variable as it is.
            m_list->selectedEntry = entry->disabled ? nullptr : entry;
            ScrollToEntry(m_list->selectedEntry);
            return true;
        }
    }
    m_list->selectedEntry = nullptr;
    return false;
}

// Selects the first enabled row with this value and shows its name. Unlike SelectKUID it passes
// over disabled rows, and a failed search clears the selection but keeps the text.
bool IDropList::SelectValue(int32_t value)
{
    if (m_list->selectedEntry && m_list->selectedEntry->value == value)
        return true;
    ApplyPendingRefill();
    for (DLEntry* entry : m_list->rows) {
        if (entry->value == value && !entry->disabled) {
            m_list->selectedEntry = entry;
            m_text = entry->name.TextOrEmpty();
            ScrollToEntry(entry);
            return true;
        }
    }
    m_list->selectedEntry = nullptr;
    return false;
}

bool IDropList::SelectText(const std::string& text)
{
    m_text = text;
    return MatchText(m_text);
}

void IDropList::SetTextAndMatch(const std::string& text)
{
    m_text = text;
    MatchText(m_text);
    // Drops a waiting refill, which would otherwise overwrite the given text with the name of the
    // best matching row.
    m_refillPending = false;
}

void IDropList::ApplyPendingRefill()
{
    if (!m_refillPending)
        return;
    // Cleared before the owner is called: a filler that calls SelectKUID or SelectValue comes back
    // here and must not start a second refill.
    m_refillPending = false;
    if (noFillRequests)
        return;
    // The owner's filler runs first, then the event, so both can add rows before they are sorted.
    // Only then is the old text matched, to find the selection again among the new rows.
    if (m_owner)
        m_owner->OnFillElement(GetId(), this);
    OnChildEvent(this, idroplist::kFillRequested);
    if (!noSort)
        m_list->SortByColumn(0, true);
    if (m_list->RowCount() > 0) {
        MatchText(m_text);
        if (m_list->selectedEntry)
            m_text = m_list->selectedEntry->name.TextOrEmpty();
    } else {
        m_text.clear();
        m_list->selectedEntry = nullptr;
        // An empty list also resets the bound variable, since Draw writes to it only while an
        // entry is selected.
        if (m_boundKUID)
            *m_boundKUID = KUID();
    }
}

KUID IDropList::GetSelectedKUID() const
{
    return m_list->selectedEntry ? m_list->selectedEntry->asset : KUID();
}

// DLEntry's own default value is -1, so a caller that must tell such a row from no selection has
// to pass another default.
int32_t IDropList::GetSelectedValue(int32_t defaultValue) const
{
    return m_list->selectedEntry ? m_list->selectedEntry->value : defaultValue;
}

int32_t IDropList::GetSelectedKind(int32_t defaultValue) const
{
    return m_list->selectedEntry ? m_list->selectedEntry->kind : defaultValue;
}

Zel::PString IDropList::GetSelectedName() const
{
    return m_list->selectedEntry ? m_list->selectedEntry->name : Zel::PString();
}

// ---- layout -------------------------------------------------------------------------

void IDropList::Layout(float listHeight, float barWidth)
{
    m_listHeight = listHeight;
    // Fixed here for later PlaceList calls. With a box from 100 to 200, buttons 20 wide and a bar
    // of 16, the list runs from 80 to 220 and its column is 140 - 16 = 124 wide.
    m_spansButtons = m_back->IsVisible();
    const float from = m_spansButtons ? m_back->left : left;
    const float to = m_spansButtons ? m_forward->right : right;
    m_list->AddColumn(to - from - barWidth, "Text");
    m_list->SetScrollBar(m_scrollBar.get());
    PlaceList();
    m_scrollBar->top = m_list->top;
    m_scrollBar->bottom = m_list->bottom;
    m_scrollBar->right = m_buttonsShown ? m_forward->right : right;
    m_scrollBar->left = m_scrollBar->right - barWidth;
}

void IDropList::SetListHeight(float listHeight)
{
    // NaN and infinity become 0, as a negative height does. A height of 0 turns the box into a
    // plain edit field: OnMouseButton then does not open the list, unless listAlways or noEdit is
    // set.
    m_listHeight = std::isfinite(listHeight) ? std::max(0.0f, listHeight) : 0.0f;
    PlaceList();
    m_scrollBar->top = m_list->top;
    m_scrollBar->bottom = m_list->bottom;
}

void IDropList::ShowAssetImages(float rowHeight, float imageWidth, float imageHeight)
{
    m_list->rowHeight = rowHeight;
    iconWidth = imageWidth;
    iconHeight = imageHeight;
}

void IDropList::PlaceList()
{
    m_list->left = m_spansButtons ? m_back->left : left;
    m_list->right = m_spansButtons ? m_forward->right : right;
    // One pixel is left free at each end: a box ending at 50 with a height of 200 puts the list
    // from 51 to 249.
    m_list->top = bottom + 1.0f;
    m_list->bottom = bottom + m_listHeight - 1.0f;
}

void IDropList::UpdateScrollBar()
{
    IScrollBar& bar = *m_scrollBar;
    // The content is compared with the full height, not the height reached while opening, so the
    // animation alone does not bring up a bar. Below 40 pixels of current list height the bar
    // stays hidden.
    bar.SetVisible(m_list->GetContentLength() > m_listHeight && m_list->Height() >= 40.0f);
    if (listAlways) {
        bar.top = m_list->top + 3.0f;
        bar.bottom = m_list->bottom + 2.0f;
    } else {
        bar.top = m_list->top + 2.0f;
        bar.bottom = m_list->bottom + 1.0f;
    }
}

// ---- input --------------------------------------------------------------------------

bool IDropList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!IsEnabled())
        return IElement::OnMouseButton(pointer, point, flags);
    const bool held = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    // The latch makes one press act once, however many calls arrive while a button is held; the
    // release raises kClicked and clears it.
    if (m_pressLatched && !held) {
        OnChildEvent(this, UIEvent::kClicked);
        m_pressLatched = false;
    } else if (!m_pressLatched && held) {
        if (CanTakeFocus())
            TakeFocus();
        m_pressLatched = true;
        if (listAlways) {
            m_listOpen = true;
            m_textSelected = !m_textSelected;
        } else if (noEdit) {
            m_textSelected = false;
            m_listOpen = !m_listOpen;
        } else if (m_listHeight == 0.0f) {
            m_textSelected = !m_textSelected;
            m_listOpen = false;
        } else if (!m_listOpen) {
            // An editable box goes through three states with repeated presses: open with its text
            // selected, open with the text no longer selected, then closed.
            m_listOpen = true;
            m_textSelected = true;
        } else if (m_textSelected) {
            m_textSelected = false;
        } else {
            m_listOpen = false;
        }
        // Empty text has nothing to select, and DrawText shows no caret while the text counts as
        // selected.
        if (m_text.empty())
            m_textSelected = false;
        // The order counts: the bar is raised last so that it lies over the list.
        m_list->BringToFront();
        m_scrollBar->BringToFront();
        if (m_listOpen) {
            m_list->pointerInList = false;
            // Handing the pointer to the list lets the user press the box, drag onto a row and
            // release there in one movement.
            if (m_parent)
                m_parent->CapturePointer(pointer, m_list.get());
        }
        OnChildEvent(this, idroplist::kPressed);
    }
    return true;
}

bool IDropList::OnChar(uint32_t codePoint)
{
    if (!IsEnabled())
        return false;
    InsertChar(codePoint);
    return true;
}

bool IDropList::InsertChar(uint32_t code)
{
    if (!IsEnabled() || code == 0 || noEdit)
        return false;
    // Selected text is about to be replaced, so it always leaves room. The max with 0 keeps a
    // negative limit from turning into a huge size_t.
    const bool roomLeft = m_textSelected || idroplist::Utf8Length(m_text) < size_t(std::max(0, maxCharacters));
    char character = char(code & 0xFF);
    if (byteLengthLimit) {
        // This mode counts bytes where the others count code points, so an é already in the text
        // uses up two places of the limit.
        if (!idroplist::IsTextCharAllowed(code, true) ||
            !(m_textSelected || m_text.size() < size_t(std::max(0, maxCharacters))))
            return false;
    } else if (numbersOnly) {
        if (!((code >= '0' && code <= '9') || code == ' ') || !roomLeft)
            return false;
    } else {
        if (!roomLeft)
            return false;
        if (numeric) {
            // Digits, one period and a leading minus, as characters or as their key codes.
            const bool period = code == '.' || code == 190 || code == 110;
            const bool minus = code == '-' || code == 189 || code == 109;
            if (period) {
                if (!periodAllowed || (!m_textSelected && m_text.find('.') != std::string::npos))
                    return false;
                character = '.';
            } else if (minus) {
                // A minus is taken only as the first character, or in place of selected text, and
                // only if the range reaches below zero: with a minimum of 0 it is refused.
                if (!(m_text.empty() || m_textSelected) || !(minimum < 0.0f))
                    return false;
                character = '-';
            } else if (!(code >= '0' && code <= '9')) {
                return false;
            }
        } else if (!idroplist::IsTextCharAllowed(code, true)) {
            return false;
        }
    }
    if (m_textSelected) {
        m_textSelected = false;
        m_text.assign(1, character);
    } else {
        m_text.push_back(character);
        // Without a selected entry, MatchText sees a change even when the same row fits best
        // again, so typing a further character still raises kValueChanged.
        m_list->selectedEntry = nullptr;
    }
    if (m_boundFloat) {
        // Unfinished input such as "-" reads as 0 and is then clamped. An overflow gives infinity,
        // which becomes 0 too, as clamping would otherwise turn it into a limit.
        float value = std::strtof(m_text.c_str(), nullptr);
        if (!std::isfinite(value))
            value = 0.0f;
        value = std::clamp(value, minimum, maximum);
        *m_boundFloat = value;
        // Remembering the stored value keeps Draw from formatting the text while the user types:
        // "1." stays as typed and does not become "1.00".
        m_lastFloat = value;
    } else if (m_boundInt && numeric) {
        long value = std::strtol(m_text.c_str(), nullptr, 10);
        // The float limits are cut towards zero before use: a range of -2.7 to 9.9 allows -2 to 9.
        value = std::clamp(value, long(std::trunc(minimum)), long(std::trunc(maximum)));
        *m_boundInt = int32_t(value);
        m_lastInt = int32_t(value);
    }
    MatchText(m_text);
    ScrollToEntry(m_list->selectedEntry);
    return true;
}

void IDropList::DeleteLastChar()
{
    if (m_textSelected) {
        m_text.clear();
        m_textSelected = false;
        return;
    }
    if (m_text.empty())
        return;
    size_t at = m_text.size() - 1;
    // Steps back over continuation bytes to the lead byte, so a whole code point goes: for C3 A9
    // both bytes are erased.
    while (at > 0 && (static_cast<unsigned char>(m_text[at]) & 0xC0) == 0x80)
        --at;
    m_text.erase(at);
}

bool IDropList::OnKey(const UIKeyEvent& key)
{
    if (!IsEnabled())
        return false;
    // Returning false reports the key as not handled, so a box with returnAccepted off does not
    // end editing on it.
    if (!returnAccepted && (key.keyCode == 13 || key.keyCode == -2))
        return false;
    bool edited = false;
    // Clipboard keys act on key-down only: a held V pastes once.
    if (key.ctrl && key.down) {
        if ((key.keyCode == 67 || key.keyCode == 88) && m_textSelected) {
            UIClipboard::Get().SetText(m_text);
            if (key.keyCode == 88) {
                SetTextAndMatch(std::string());
                edited = true;
            }
        } else if (key.keyCode == 86) {
            const double now = AppClock::Get();
            bool allowed = false;
            {
                std::lock_guard<std::mutex> lock(idroplist::g_pasteLock);
                // The first paste passes, and so does one after the clock has gone back; otherwise
                // 0.2 seconds must lie between two. After a paste at 10.0, one at 10.1 is refused
                // and one at 10.25 goes through.
                allowed = !idroplist::g_pasted || now < idroplist::g_lastPaste || now - idroplist::g_lastPaste >= 0.2;
                if (allowed) {
                    idroplist::g_pasted = true;
                    idroplist::g_lastPaste = now;
                }
            }
            if (allowed) {
                const std::string pasted = UIClipboard::Get().GetText();
                const size_t current = m_textSelected ? 0 : idroplist::Utf8Length(m_text);
                // A paste goes in whole or not at all: with a limit of 10 and 6 characters
                // present, 5 pasted ones are dropped and the text stays.
                if (!pasted.empty() && idroplist::Utf8Length(pasted) + current <= size_t(std::max(0, maxCharacters))) {
                    if (m_textSelected)
                        m_text = pasted;
                    else
                        m_text += pasted;
                }
                edited = true;
            }
        }
    }
    if (key.down) {
        switch (key.keyCode) {
        case 8:
            DeleteLastChar();
            edited = true;
            break;
        case 46:
            if (m_textSelected) {
                m_text.clear();
                m_textSelected = false;
            }
            edited = true;
            break;
        case 13:
            // Ending the edit completes a partly typed name to that of the selected entry. The
            // text is set before the events, so their handlers see the final name.
            if (m_list->selectedEntry && m_text != m_list->selectedEntry->name.TextOrEmpty()) {
                m_text = m_list->selectedEntry->name.TextOrEmpty();
                OnChildEvent(this, UIEvent::kValueChanged);
            }
            m_listOpen = false;
            m_textSelected = false;
            OnChildEvent(this, idroplist::kEditingEnded);
            IElement::DropFocus(this);
            break;
        case 27:
            // Closes an open list; with the list already closed, or one that is always shown, the
            // key is reported as not handled.
            if (m_listOpen && !listAlways)
                m_listOpen = false;
            else
                return false;
            break;
        case 36:
            SelectFirst();
            break;
        case 35:
            SelectLast();
            break;
        case 40:
            SelectNext();
            break;
        case 38:
            SelectPrevious();
            break;
        default:
            break;
        }
    }
    // Matching waits until the key has been dealt with, so it sees the final text, and the list
    // scrolls to the row found.
    if (edited) {
        MatchText(m_text);
        ScrollToEntry(m_list->selectedEntry);
    }
    return true;
}

// ---- the frame ----------------------------------------------------------------------

void IDropList::DrawText(DisplayInterface& display)
{
    m_textTruncated = false;
    m_drawnText = m_text;
    TTFont* font = GetFont();
    TTFontPath path(&display, font);
    double width = path.MeasureString(m_text.c_str(), -1);
    // Text is measured at three times its drawn size, hence the factor 3. A box 110 wide has room
    // for (110 - 10) * 3 = 300 units; longer text is cut to (110 - 18) * 3 = 276, which leaves 24
    // for the dots.
    const double room = double(right - left - 10.0f) * 3.0;
    if (!numeric && font && width > room) {
        m_textTruncated = true;
        width = room;
        const double part = double(right - left - 18.0f) * 3.0;
        // While the user edits, the end of the text stays in view, as that is where characters are
        // added; otherwise the beginning does. Numeric text is not cut.
        if (m_focused && !noEdit)
            m_drawnText = "..." + std::string(path.TruncateLeftToWidth(m_text.c_str(), part).TextOrEmpty());
        else
            m_drawnText = std::string(path.TruncateToWidth(m_text.c_str(), part).TextOrEmpty()) + "...";
    }
    // The caret is on for half of each second: at 3.2 the doubled time is 6 and it is off, at 3.7
    // it is 7 and it is on. It is added after measuring, so centred text does not jump as it
    // blinks.
    if (!m_textSelected && m_focused && (int64_t(2.0 * AppClock::Get()) % 2) == 1 && !noEdit && IsEnabled())
        m_drawnText += "|";
    if (!font)
        return;
    float colour[4] = {1.0f, 1.0f, 0.4f, 1.0f};
    // A disabled box halves the alpha as well as the colour; raising blue to 1 turns the yellow
    // text white while it is selected.
    if (!IsEnabled())
        for (float& c : colour)
            c *= 0.5f;
    else if (m_textSelected && m_focused)
        colour[2] = 1.0f;
    path.SetColour(colour[0], colour[1], colour[2], colour[3]);
    display.PushState();
    display.Translate(centred ? (left + right) / 2.0f : left + 5.0f, top + std::floor(0.5f * m_fontHeight));
    // Undoes the factor 3 of the measuring, so offsets passed to DrawString are in thirds of a
    // pixel.
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    path.DrawString(centred ? float(-width / 2.0) : 5.0f, 0.0f, m_drawnText.c_str(), false);
    display.PopState();
}

void IDropList::Draw(DisplayInterface& display)
{
    DLEntryList& list = *m_list;
    if (listAlways)
        m_listHeight = list.Height();
    if (listFollowsBox)
        PlaceList();
    // Variables are followed before the selection is written back further down; the other way
    // round, a value set by the program would be overwritten by the old entry.
    if (m_boundKUID && !(*m_boundKUID == m_lastKUID)) {
        m_lastKUID = *m_boundKUID;
        SelectKUID(*m_boundKUID);
    }
    if (m_boundInt && !numeric && *m_boundInt != m_lastInt) {
        m_lastInt = *m_boundInt;
        SelectValue(*m_boundInt);
    }
    ApplyPendingRefill();
    // Losing focus closes the list from here, one frame at a time, and a box without editing gives
    // up its focus once its list is closed.
    if (!m_focused)
        m_listOpen = false;
    if (!m_listOpen && !listAlways && noEdit && m_focused)
        IElement::DropFocus(this);

    if (listAlways) {
        m_listOpen = true;
        m_openFraction = 1.0f;
        list.bottom = list.top + m_listHeight;
        list.SetVisible(true);
    } else {
        const float target = m_listOpen ? 1.0f : 0.0f;
        // Each frame covers 40% of the remaining way: 0.4, 0.64, 0.784 and so on. Opening from 0
        // passes 0.98 on the eighth frame and snaps to 1, which the easing alone would only
        // approach.
        m_openFraction += (target - m_openFraction) * 0.4f;
        if (m_listOpen && m_openFraction >= 0.98f)
            m_openFraction = 1.0f;
        // A short list opens no further than its content: 3 rows of 15 in a height of 200 end at
        // 45.
        const float v = std::min(list.GetContentLength(), m_listHeight) * m_openFraction;
        if (opensUpward) {
            list.bottom = top - kUpwardGap;
            list.top = top - v - kUpwardGap;
        } else {
            list.top = bottom;
            list.bottom = bottom + v;
        }
        const float m = (top + bottom) / 2.0f;
        for (IButtonAttached* button : {m_back.get(), m_forward.get()}) {
            button->top = m - 8.0f;
            button->bottom = m + 8.0f;
        }
        // The closing fraction is never snapped to 0, so a list of 4 pixels or less is hidden
        // instead, together with its bar.
        list.SetVisible(v > 4.0f);
        if (v <= 4.0f)
            m_scrollBar->SetVisible(false);
    }

    bool changed = false;
    if (list.selectionChanged) {
        if (list.selectedEntry)
            m_text = list.selectedEntry->name.TextOrEmpty();
        // Cleared before the event is raised, so a handler that selects another row sets it again
        // for the next frame.
        list.selectionChanged = false;
        OnChildEvent(this, UIEvent::kClicked);
        changed = true;
    } else if (noEdit && list.selectedEntry) {
        m_text = list.selectedEntry->name.TextOrEmpty();
    }
    if (!m_listOpen && !m_focused)
        m_textSelected = false;
    if (!noEditDisplay) {
        DrawBackground(display);
        DrawText(display);
    }

    IElement::Draw(display);

    // The entry is read anew because the event handler above may have changed the selection.
    // Storing the value in m_last as well keeps the next Draw from taking this write for a change
    // from outside.
    if (DLEntry* entry = list.selectedEntry) {
        if (m_boundKUID) {
            *m_boundKUID = entry->asset;
            m_lastKUID = entry->asset;
        }
        if (m_boundInt) {
            *m_boundInt = entry->value;
            m_lastInt = entry->value;
        }
        // A selected row stops counting as new, and its status label changes with it.
        entry->isNew = false;
    }
    if (m_boundFloat && (*m_boundFloat != m_lastFloat || std::isnan(*m_boundFloat) || std::isnan(m_lastFloat))) {
        m_lastFloat = *m_boundFloat;
        m_text = idroplist::FormatFloat(*m_boundFloat, highPrecision);
    }
    if (m_boundInt && numeric && *m_boundInt != m_lastInt) {
        m_lastInt = *m_boundInt;
        m_text = std::to_string(*m_boundInt);
    }
    // Raised at the very end, so a handler that reads the bound variables finds the new selection
    // in them; kClicked above comes before they are written.
    if (changed)
        OnChildEvent(this, UIEvent::kValueChanged);
}

// Applies one keyword with its arguments. True means the keyword is known, even when its arguments
// could not be read and nothing changed; false leaves the line to the caller.
bool IDropList::ApplyLayoutLine(const std::string& keyword, const std::string& arguments)
{
    struct Switch
    {
        const char* keyword;
        // A pointer to member lets one loop serve these keywords; naming one can only turn its
        // flag on.
        bool IDropList::*flag;
    };
    static const Switch kSwitches[] = {
        {"listup", &IDropList::opensUpward},    {"noedit", &IDropList::noEdit},
        {"dontsort", &IDropList::noSort},       {"noeditdisplay", &IDropList::noEditDisplay},
        {"listalways", &IDropList::listAlways}, {"listdrag", &IDropList::allowDrag},
        {"listdrop", &IDropList::allowDrop},    {"numbersonly", &IDropList::numbersOnly},
    };
    for (const Switch& s : kSwitches) {
        if (keyword == s.keyword) {
            this->*s.flag = true;
            return true;
        }
    }
    if (keyword == "noreturn") {
        returnAccepted = false;
        return true;
    }
    if (keyword == "integer") {
        numeric = true;
        periodAllowed = true;
        return true;
    }
    if (keyword == "highprecision") {
        highPrecision = true;
        numeric = true;
        return true;
    }
    if (keyword == "listvallimit") {
        int limit = maxCharacters;
        float low = minimum, high = maximum;
        // Values left out keep their current setting: "20" changes the character limit alone,
        // "20,-5,5" the range as well.
        if (std::sscanf(arguments.c_str(), "%d,%f,%f", &limit, &low, &high) >= 1) {
            maxCharacters = std::max(0, limit);
            minimum = low;
            maximum = high;
        }
        return true;
    }
    if (keyword == "listbuttons") {
        float width = 0, height = 0;
        // Both numbers are required, and the finite test is needed because %f also reads "inf" and
        // "nan".
        if (std::sscanf(arguments.c_str(), "%f,%f", &width, &height) == 2 && std::isfinite(width) &&
            std::isfinite(height))
            SetListButtons(std::max(0.0f, width), std::max(0.0f, height));
        return true;
    }
    if (keyword == "listinfo") {
        float height = 0, width = 0;
        // The height comes first, then the width of the bar. A "listbuttons" line has to come
        // earlier, as Layout checks whether the buttons are visible.
        if (std::sscanf(arguments.c_str(), "%f,%f", &height, &width) == 2 && std::isfinite(height) &&
            std::isfinite(width))
            Layout(std::max(0.0f, height), std::max(0.0f, width));
        return true;
    }
    return false;
}

void IDropList::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    // The callbacks hold this and the integer property points at a member, so the list of
    // properties may be used only while the box exists.
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("text"), HolvarProperty::kTypePString,
                                    [this] { return Zel::PString(m_text.c_str()); },
                                    [this](const Zel::PString& t) { SetDisplayText(t); }));
    AppendElementProperty(list, new IntProperty(Zel::PString("max-chars"), &maxCharacters));
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("texture"), HolvarProperty::kTypeAccessor,
                                    [this] { return m_customTextureKUID.ToString(); },
                                    [this](const Zel::PString& t) { SetCustomTexture(t.TextOrEmpty()); }));
    m_list->ListOwnProperties(list);
}

void IDropList::SetCustomTexture(const char* text)
{
    m_customTextureKUID = KUID::Parse(text ? text : "", true);
    m_customTexture = std::make_unique<ListDrawing::AssetTextures>(m_customTextureKUID);
    // A KUID that yields no textures is replaced by the null one, so the property reads back as
    // null and DrawBackground falls back to the standard texture.
    if (GetCustomTexture().GetEntryCount() == 0) {
        m_customTextureKUID = KUID::Null();
        m_customTexture = std::make_unique<ListDrawing::AssetTextures>(KUID::Null());
    }
}

void IDropList::DrawBackground(DisplayInterface& display)
{
    const bool custom = GetCustomTexture().GetEntryCount() > 0;
    JUITexture image;
    image.group = custom ? &GetCustomTexture() : &GetStandardTexture();
    if (image.group->GetEntryCount() == 0)
        return;
    image.textureIndex = custom ? 0 : 7;
    image.sourceWidth = image.sourceHeight = custom ? 32 : 16;
    // The insets are half the source size, 16 of 32 or 8 of 16, so the four corners together take
    // up the whole image.
    image.insetLeft = image.insetTop = image.insetRight = image.insetBottom = custom ? 16 : 8;
    display.PushState();
    // The draw context is shared by JUITexture as a whole, so it is set for this one draw and
    // cleared afterwards, leaving no pointer to this display behind.
    JUITexture::SetDrawContext(&display);
    JUITexture::Draw(
        image, UIClipRect{int32_t(left) - 4, int32_t(top) - 4, int32_t(right) + 4, int32_t(bottom) + 4}, 1.0f);
    JUITexture::SetDrawContext(nullptr);
    display.PopState();
}
