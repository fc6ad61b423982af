/*
 * Builds and runs a search filter bar: a menu of filters above a stack of condition rows, each
 * pairing a column choice with an editor suited to that column. A row turns its controls' messages
 * into row messages; the panel answers those by changing its state and raising
 * search-filter-changed, after which an owner can read GetCurrentFilter. The shared state is
 * m_currentChoice: with n saved filters, 0 is unfiltered, 1 to n a saved filter and n + 1 the
 * custom one. New rows become children only in FrameChanged, so code that adds rows calls it
 * before announcing the change.
 */
#include "filters/UISearchFilterPanel.h"

#include <algorithm>
#include <ctime>

#include "controls/UIDateTimeControl.h"
#include "controls/UISimpleControls.h"
#include "labels/UIIconControl.h"
#include "sheets/UIWindowSheet.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"
#include "text/CXNumberText.h"
#include "time/CXTime.h"
#include "views/UIColumnView.h"

namespace {

// "…" in UTF-8.
#define ELLIPSIS "\xE2\x80\xA6"
constexpr const char* kUnfiltered = "Unfiltered";
constexpr const char* kCustom = "Custom" ELLIPSIS;
constexpr const char* kEditFilters = "Edit Filters" ELLIPSIS;
constexpr const char* kSavePrompt = "Save current custom filter as" ELLIPSIS;
constexpr const char* kSaveReply = "save-current-custom-search-filter-with-title";
constexpr const char* kChanged = "search-filter-changed";

bool FromSubject(const CXMessage& message, const void* element)
{
    // The null test matters: without it, a message with no subject would match a control that was
    // never made or is already closed.
    return element && message.Subject() == element;
}

bool IsAllDigits(const CXString& text)
{
    // Empty text is no number, so an empty date condition ends up as the current time rather than
    // as zero.
    if (text.IsEmpty())
        return false;
    for (char c : text.View()) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Takes the pointer by reference and clears it, so a second call does nothing and later null tests
// see that the control is gone.
template <class T>
void CloseAndForget(T*& element)
{
    if (element)
        element->Close();
    element = nullptr;
}

} // namespace

// --- search field ----------------------------------------------------------------------

void UISearchField::HandleMessage(CXResult& result, const CXMessage& message)
{
    // Only the field's own text change is renamed; the panel listens for the new name and so can
    // tell the search field from the text editors inside rows.
    if (message.Is("UIEditTextControl::text-changed") && message.Subject() == this) {
        result = RaiseMessage("UISearchField::value-changed");
        return;
    }
    UIEditTextControl::HandleMessage(result, message);
}

// --- row ---------------------------------------------------------------------------------

// A row paints its own background: it is laid over whatever the window
// showed there before (the list, when the bar grows), and a window widened
// under it shows new area that only the row covers.
UISearchFilterPanelRow::UISearchFilterPanelRow() = default;

UISearchFilterPanelRow::~UISearchFilterPanelRow() = default;

// Midnight in local time, found by clearing the clock fields and converting back. If either
// conversion fails, the UTC day is used: 1700000000000 then gives 1699920000000, since the
// remainder by 86400000 is 80000000.
int64_t UISearchFilterPanelRow::StartOfDayMillis(int64_t millis)
{
    const time_t seconds = static_cast<time_t>(millis / 1000);
    struct tm local;
    if (!localtime_r(&seconds, &local))
        return millis - millis % 86400000;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether summer time holds at midnight, which can differ from the given
    // moment on the day the clocks change.
    local.tm_isdst = -1;
    const time_t midnight = mktime(&local);
    return midnight == static_cast<time_t>(-1) ? millis - millis % 86400000 : static_cast<int64_t>(midnight) * 1000;
}

// The order of this list is the order of the items in the field menu, so a menu index is an index
// into it. With columns A, B and C where B is not filterable, item 1 is C.
std::vector<const UIColumnViewColumn*> UISearchFilterPanelRow::FilterableColumns() const
{
    std::vector<const UIColumnViewColumn*> out;
    if (!m_header)
        return out;
    for (int32_t i = 0; i < m_header->GetColumnCount(); ++i) {
        const UIColumnViewColumn* c = m_header->GetColumn(i);
        if (c && c->filterable)
            out.push_back(c);
    }
    return out;
}

const UIColumnViewColumn* UISearchFilterPanelRow::ChosenColumn()
{
    if (!m_fieldChoice)
        return nullptr;
    const std::vector<const UIColumnViewColumn*> columns = FilterableColumns();
    const int32_t chosen = m_fieldChoice->GetSelection();
    // Covers no selection (-1) and a header that now has fewer filterable columns than when the
    // menu was filled.
    if (chosen < 0 || chosen >= static_cast<int32_t>(columns.size()))
        return nullptr;
    return columns[static_cast<size_t>(chosen)];
}

// Expects the rows that exist before this one, without it: their number picks the starting column.
// The header must be set before the menu is filled, and a field selected before the value editor
// is built, as the editor depends on the chosen column.
void UISearchFilterPanelRow::BuildRow(const std::vector<UISearchFilterPanelRow*>& rows, UIColumnView* header)
{
    Open();
    m_header = header;
    m_fieldChoice = new UIPopupMenuButton();
    m_fieldChoice->Open();
    m_fieldChoice->SetAnchors(13, 3, 200, 23, 0, 0);
    const std::vector<const UIColumnViewColumn*> columns = FilterableColumns();
    for (const UIColumnViewColumn* c : columns)
        m_fieldChoice->GetMenu().AddItem(c->title, CXString());
    AddChild(m_fieldChoice);
    const int32_t items = m_fieldChoice->GetMenu().GetItemCount();
    // Avoids a remainder by zero when no column is filterable. Otherwise successive rows start on
    // successive columns: with 3 columns and 4 rows present, 4 % 3 selects item 1.
    const int32_t divisor = items < 2 ? 1 : items;
    m_fieldChoice->SetSelection(static_cast<int32_t>(rows.size() % static_cast<size_t>(divisor)));
    RebuildValueEditor();
    const int32_t w = GetWidth();
    m_addIcon = new UIIconControl();
    m_addIcon->Open();
    m_addIcon->SetAnchors(w - 29, 6, w - 13, 22, 1, 0);
    m_addIcon->LoadFile(GetToolkitResourcePath(CXString("add-icon.bmp")));
    AddChild(m_addIcon);
    m_removeIcon = new UIIconControl();
    m_removeIcon->Open();
    m_removeIcon->SetAnchors(w - 49, 6, w - 33, 22, 1, 0);
    m_removeIcon->LoadFile(GetToolkitResourcePath(CXString("remove-icon.bmp")));
    AddChild(m_removeIcon);
}

void UISearchFilterPanelRow::CloseValueEditors()
{
    CloseAndForget(m_listValue);
    CloseAndForget(m_dateValue);
    CloseAndForget(m_textValue);
}

// Replaces the value editor with the one the chosen column asks for and gives it the column's
// default value. At most one of the three editor pointers is set afterwards, which
// GetConditionValue and SetConditionValue rely on. Whatever the old editor held is lost.
void UISearchFilterPanelRow::RebuildValueEditor()
{
    // Stands in when no column is chosen, so the code below needs no null tests.
    const UIColumnViewColumn blank;
    const UIColumnViewColumn* chosen = ChosenColumn();
    const UIColumnViewColumn& column = chosen ? *chosen : blank;
    CloseValueEditors();
    // Such a column has no value to enter: the row keeps only its field, and its condition value
    // reads as empty.
    if (column.filterKind.EqualsText("null"))
        return;
    if (column.filterKind.EqualsText("list")) {
        m_listValue = new UIPopupMenuButton();
        m_listValue->Open();
        m_listValue->SetAnchors(213, 3, -61, 23, 2, 0);
        for (const CXString& choice : column.choices)
            m_listValue->GetMenu().AddItem(choice, CXString());
        // Starts with nothing selected; the default value set at the end picks an item if one has
        // the same text.
        m_listValue->SetSelection(-1);
        AddChild(m_listValue);
    } else if (column.filterKind.EqualsText("date")) {
        m_dateValue = new UIDateTimeControl();
        m_dateValue->Open();
        m_dateValue->SetAnchors(213, 3, -61, 27, 2, 0);
        AddChild(m_dateValue);
    } else {
        m_textValue = new UIEditTextControl();
        m_textValue->Open();
        m_textValue->SetAnchors(213, 3, -61, 20, 2, 0);
        m_textValue->SetTextLimit(kTextLimit);
        AddChild(m_textValue);
    }
    SetConditionValue(column.defaultFilterValue);
}

int32_t UISearchFilterPanelRow::GetConditionField()
{
    const UIColumnViewColumn* c = ChosenColumn();
    // -1 is also the default column id of a condition, so a row without a usable column yields a
    // condition naming none.
    return c ? c->columnId : -1;
}

CXString UISearchFilterPanelRow::GetConditionValue()
{
    if (m_textValue)
        return m_textValue->GetText();
    // A date is written as decimal milliseconds, the form SetConditionValue parses back, so a
    // condition read from one row can be put into another.
    if (m_dateValue)
        return CXString::Format("%llu", static_cast<unsigned long long>(m_dateValue->GetValue()));
    if (m_listValue)
        return m_listValue->GetMenu().GetItemText(m_listValue->GetSelection());
    return CXString();
}

// Call this before SetConditionValue: choosing the field rebuilds the editor and resets it to the
// column's default. An id that no filterable column has leaves the row on its present column and
// value.
void UISearchFilterPanelRow::SetConditionField(int32_t columnId)
{
    const std::vector<const UIColumnViewColumn*> columns = FilterableColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->columnId == columnId) {
            m_fieldChoice->SetSelection(static_cast<int32_t>(i));
            RebuildValueEditor();
            return;
        }
    }
}

void UISearchFilterPanelRow::SetConditionValue(const CXString& text)
{
    if (m_listValue) {
        // Stays -1 when no choice has this text, which clears the selection; among equal choices
        // the first wins.
        int32_t found = -1;
        for (int32_t i = 0; i < m_listValue->GetMenu().GetItemCount(); ++i) {
            if (m_listValue->GetMenu().GetItemText(i).Equals(text)) {
                found = i;
                break;
            }
        }
        m_listValue->SetSelection(found);
        return;
    }
    if (m_dateValue) {
        const int64_t now = CXUnixTimeMillis();
        // The current time is the fallback for whatever is neither "today" nor all digits, for
        // example an empty text or "-5".
        int64_t value = now;
        if (text.EqualsText("today")) {
            value = StartOfDayMillis(now);
        } else if (IsAllDigits(text)) {
            const uint64_t parsed = CXParseUInt64(text.Text(), 0);
            // A number too large for the picker is not a moment: now.
            if (parsed <= static_cast<uint64_t>(INT64_MAX) && !(parsed == 0 && text.Length() > 20))
                value = static_cast<int64_t>(parsed);
        }
        // The calls come as a pair around the change. A value set by code must not come back as
        // value-changed, because HandleMessage would raise the row's changed message and the panel
        // would switch to the custom filter.
        m_dateValue->SuppressNotifications(1);
        m_dateValue->SetValue(value);
        m_dateValue->SuppressNotifications(-1);
        return;
    }
    if (m_textValue)
        m_textValue->SetText(text);
}

void UISearchFilterPanelRow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && FromSubject(message, m_addIcon)) {
        RaiseMessage("UISearchFilterPanelRow::add");
        result = CXResultOK;
        return;
    }
    if (message.Is("click") && FromSubject(message, m_removeIcon)) {
        RaiseMessage("UISearchFilterPanelRow::delete");
        result = CXResultOK;
        return;
    }
    // A new field needs another kind of editor, so it is rebuilt before the change is announced; a
    // listener reading the condition then gets the new column's default value, not the old
    // column's text.
    if (message.Is("click") && FromSubject(message, m_fieldChoice)) {
        RebuildValueEditor();
        RaiseMessage("UISearchFilterPanelRow::changed");
        result = CXResultOK;
        return;
    }
    if ((message.Is("UIEditTextControl::text-changed") && FromSubject(message, m_textValue)) ||
        (message.Is("UIDateTimeControl::value-changed") && FromSubject(message, m_dateValue)) ||
        (message.Is("click") && FromSubject(message, m_listValue))) {
        RaiseMessage("UISearchFilterPanelRow::changed");
        result = CXResultOK;
        return;
    }
    UIPanorama::HandleMessage(result, message);
}

void UISearchFilterPanelRow::Close()
{
    CloseAndForget(m_fieldChoice);
    CloseValueEditors();
    CloseAndForget(m_addIcon);
    CloseAndForget(m_removeIcon);
    UIPanorama::Close();
}

// --- panel -------------------------------------------------------------------------------

UISearchFilterPanel::UISearchFilterPanel()
{
    SetDrawingMode(kTransparent);
    SetTakesFocusOnClick(false);
}

UISearchFilterPanel::~UISearchFilterPanel() = default;

void UISearchFilterPanel::BuildPanel(UIColumnView* header, bool searchFieldEnabled)
{
    Open();
    m_header = header;
    m_searchFieldEnabled = searchFieldEnabled;
    m_disclosure = new UIDisclosureButton();
    m_disclosure->Open();
    m_disclosure->SetVisible(false);
    AddChild(m_disclosure);
    m_label = new UIStaticTextControl();
    m_label->SetLabel(CXString("Filter:"));
    m_label->Open();
    AddChild(m_label);
    m_filterChoice = new UIPopupMenuButton();
    m_filterChoice->Open();
    AddChild(m_filterChoice);
    m_searchField = new UISearchField();
    m_searchField->Open();
    AddChild(m_searchField);
    m_saveButton = new UIPushButton();
    m_saveButton->SetText(CXString("Save"));
    m_saveButton->Open();
    m_saveButton->SetVisible(false);
    AddChild(m_saveButton);
    m_currentChoice = 0;
    RebuildFilterMenu();
}

void UISearchFilterPanel::RebuildFilterMenu()
{
    if (!m_filterChoice)
        return;
    CXMenu& menu = m_filterChoice->GetMenu();
    menu.Clear();
    menu.AddItem(CXString(kUnfiltered), CXString());
    for (const UISearchFilter& f : m_savedFilters)
        menu.AddItem(f.name, CXString());
    menu.AddItem(CXString(kCustom), CXString());
    // -1 marks the edit item as absent, which HandleMessage tests before comparing. With 2 saved
    // filters the items are 0 unfiltered, 1 and 2 saved, 3 custom, 4 the separator and 5 the edit
    // item.
    m_editItem = -1;
    if (m_savingEnabled && SavedCount() > 0) {
        menu.AddItem(CXString("-"), CXString());
        m_editItem = menu.AddItem(CXString(kEditFilters), CXString());
    }
    // Clearing the menu dropped its items, so the current choice has to be selected again.
    m_filterChoice->SetSelection(m_currentChoice);
}

void UISearchFilterPanel::AddSavedFilter(const UISearchFilter& filter)
{
    m_savedFilters.push_back(filter);
    RebuildFilterMenu();
}

void UISearchFilterPanel::ClearSavedFilters()
{
    m_savedFilters.clear();
    RebuildFilterMenu();
}

void UISearchFilterPanel::SetSavingEnabled(bool enabled)
{
    if (enabled == m_savingEnabled)
        return;
    m_savingEnabled = enabled;
    // The edit item exists only while saving is enabled, so the menu has to follow the flag.
    RebuildFilterMenu();
}

int32_t UISearchFilterPanel::GetPanelHeight() const
{
    // Rows exist for a selected saved filter too, but count towards the height only while the
    // disclosure button is open.
    if (m_disclosure && m_disclosure->IsOpen())
        return kBarHeight + kRowHeight * static_cast<int32_t>(m_rows.size());
    return kBarHeight;
}

void UISearchFilterPanel::Changed()
{
    RaiseMessage(kChanged);
}

// Makes the current rows the custom filter without touching them, so editing a saved filter starts
// from its conditions and leaves the saved one as it was. It raises no change message itself;
// callers do that once their own change is complete.
void UISearchFilterPanel::SwitchToCustom()
{
    m_currentChoice = SavedCount() + 1;
    if (m_filterChoice)
        m_filterChoice->SetSelection(m_currentChoice);
    if (m_saveButton)
        m_saveButton->SetVisible(m_savingEnabled);
    if (m_disclosure) {
        m_disclosure->SetOpen(true);
        m_disclosure->SetVisible(true);
    }
}

void UISearchFilterPanel::CloseRows()
{
    std::vector<UISearchFilterPanelRow*> rows;
    // The member list is emptied before any row closes, so code that runs during a Close never
    // finds a closing row in m_rows.
    rows.swap(m_rows);
    for (UISearchFilterPanelRow* row : rows)
        row->Close();
}

// Puts the new row directly below the given one, or at the top when that is null or not in the
// list. The row is not yet a child of the panel; FrameChanged adds and places it.
UISearchFilterPanelRow* UISearchFilterPanel::AddRowAfter(UISearchFilterPanelRow* after)
{
    auto* row = new UISearchFilterPanelRow();
    row->BuildRow(m_rows, m_header);
    auto at = std::find(m_rows.begin(), m_rows.end(), after);
    if (!after || at == m_rows.end())
        m_rows.insert(m_rows.begin(), row);
    else
        m_rows.insert(at + 1, row);
    return row;
}

void UISearchFilterPanel::RemoveRow(UISearchFilterPanelRow* row)
{
    auto at = std::find(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end())
        return;
    // Taken out of the list before closing, so the layout and the condition reading no longer
    // reach it.
    m_rows.erase(at);
    row->Close();
    if (m_rows.empty()) {
        // A custom filter without rows would have no icon left to add one, so removing the last
        // row returns to unfiltered. SelectFilter does its own layout and announcement, hence the
        // return.
        SelectFilter(0);
        return;
    }
    FrameChanged();
    Changed();
}

void UISearchFilterPanel::SetRowsFrom(const UISearchFilter& filter)
{
    CloseRows();
    // Null puts the first row at the top of the emptied list; each later row goes below the one
    // before, which keeps the order of the conditions.
    UISearchFilterPanelRow* previous = nullptr;
    for (const UISearchFilterCondition& condition : filter.conditions) {
        previous = AddRowAfter(previous);
        previous->SetConditionField(condition.columnId);
        previous->SetConditionValue(condition.value);
    }
    FrameChanged();
    Changed();
}

// The central switch between filters: it sets the menu, the buttons and the rows, then announces
// the change. The index is clamped, so with 2 saved filters 7 becomes 3, the custom filter, and -1
// becomes 0. Existing rows are always discarded, unlike in SwitchToCustom.
void UISearchFilterPanel::SelectFilter(int32_t index)
{
    const int32_t n = SavedCount();
    const int32_t k = std::clamp(index, 0, n + 1);
    m_currentChoice = k;
    if (m_filterChoice)
        m_filterChoice->SetSelection(k);
    if (m_disclosure) {
        // Opened for the custom filter only; a saved filter keeps its rows folded away, with the
        // button visible to show them.
        m_disclosure->SetOpen(k == n + 1);
        m_disclosure->SetVisible(k > 0);
    }
    if (m_saveButton)
        m_saveButton->SetVisible(k == n + 1 && m_savingEnabled);
    CloseRows();
    if (k == n + 1) {
        // Gives the owner a chance to set up the custom rows. If nobody handles the message, one
        // default row is added so there is something to edit.
        if (RaiseMessage("configure-custom-search-filter") == CXResultNotHandled)
            AddRowAfter(nullptr);
    } else if (k >= 1) {
        // Rows are built from a copy, so a change to m_savedFilters meanwhile cannot pull the
        // conditions away.
        const UISearchFilter copy = m_savedFilters[static_cast<size_t>(k - 1)];
        SetRowsFrom(copy);
    }
    FrameChanged();
    Changed();
}

bool UISearchFilterPanel::SelectFilterByName(const CXString& name)
{
    for (int32_t i = 0; i < SavedCount(); ++i) {
        if (m_savedFilters[static_cast<size_t>(i)].name.Equals(name)) {
            // Menu item 0 is the unfiltered one, so saved filter i sits at i + 1.
            SelectFilter(i + 1);
            return true;
        }
    }
    return false;
}

// Tries the cheapest match first: a saved filter of the same name wins, even if its conditions
// differ from those given. Without conditions the panel becomes unfiltered; anything else is shown
// as custom rows.
void UISearchFilterPanel::ApplyFilter(const UISearchFilter& filter)
{
    if (!filter.name.IsEmpty() && SelectFilterByName(filter.name))
        return;
    if (filter.conditions.empty()) {
        SelectFilter(0);
        return;
    }
    // Avoids rebuilding rows that already show this filter. The -1 leaves the search text out of
    // the comparison, and ids and names count in it as well as the conditions.
    if (filter == GetCurrentFilter(-1))
        return;
    // Has to come before the rows are set, because SetRowsFrom announces the change and a listener
    // calling GetCurrentFilter must already get the rows.
    SwitchToCustom();
    SetRowsFrom(filter);
    FrameChanged();
    Changed();
}

// Reads the rows only for the custom choice; for a saved filter it returns the stored copy with
// its id and name. This is why each row edit goes through SwitchToCustom before Changed. A
// negative column id leaves the search text out; otherwise non-empty text becomes the last
// condition.
UISearchFilter UISearchFilterPanel::GetCurrentFilter(int32_t searchColumnId)
{
    UISearchFilter filter;
    const int32_t n = SavedCount();
    if (m_currentChoice == n + 1) {
        for (UISearchFilterPanelRow* row : m_rows)
            filter.conditions.push_back(UISearchFilterCondition{row->GetConditionField(), row->GetConditionValue()});
    } else if (m_currentChoice >= 1 && m_currentChoice <= n) {
        filter = m_savedFilters[static_cast<size_t>(m_currentChoice - 1)];
    }
    if (searchColumnId >= 0 && m_searchFieldEnabled && m_searchField) {
        const CXString text = m_searchField->GetText();
        if (!text.IsEmpty())
            filter.conditions.push_back(UISearchFilterCondition{searchColumnId, text});
    }
    return filter;
}

UISearchFilterPanelRow* UISearchFilterPanel::RowOf(const CXMessage& message) const
{
    for (UISearchFilterPanelRow* row : m_rows) {
        if (message.Subject() == row)
            return row;
    }
    return nullptr;
}

void UISearchFilterPanel::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && FromSubject(message, m_filterChoice)) {
        const int32_t chosen = m_filterChoice->GetSelection();
        if (chosen == m_editItem && m_editItem != -1) {
            // The edit item is a command, not a filter, so the menu goes back to the filter in
            // force before the owner is told.
            m_filterChoice->SetSelection(m_currentChoice);
            RaiseMessage("edit-search-filters");
        } else if (chosen != m_currentChoice) {
            // Reached only for a different item: choosing the current one again must not discard
            // the rows being edited.
            SelectFilter(chosen);
        }
        result = CXResultOK;
        return;
    }
    if (message.Is("UISearchField::value-changed") && FromSubject(message, m_searchField)) {
        Changed();
        result = CXResultOK;
        return;
    }
    if (message.Is("UIDisclosureButton::changed") && FromSubject(message, m_disclosure)) {
        RaiseMessage("search-filter-layout-changed");
        result = CXResultOK;
        return;
    }
    if (message.Is("UISearchFilterPanelRow::add")) {
        SwitchToCustom();
        // If the message does not come from one of the rows, RowOf gives null and the new row goes
        // to the top.
        AddRowAfter(RowOf(message));
        FrameChanged();
        Changed();
        result = CXResultOK;
        return;
    }
    if (message.Is("UISearchFilterPanelRow::delete")) {
        SwitchToCustom();
        if (UISearchFilterPanelRow* row = RowOf(message))
            RemoveRow(row);
        result = CXResultOK;
        return;
    }
    if (message.Is("UISearchFilterPanelRow::changed")) {
        SwitchToCustom();
        Changed();
        result = CXResultOK;
        return;
    }
    if (message.Is("click") && FromSubject(message, m_saveButton)) {
        ShowTextPromptSheet(this, CXString(kSavePrompt), CXString(kSaveReply), CXString("Untitled"), CXString("OK"),
                            CXString("Cancel"));
        result = CXResultOK;
        return;
    }
    if (message.Is(kSaveReply)) {
        CXString title = message.GetParameter(0);
        // The sheet's field text takes precedence over the message parameter when the sheet itself
        // is the subject.
        if (auto* sheet = dynamic_cast<TextPromptSheet*>(message.Subject()))
            title = sheet->GetFieldText();
        CXMessage save(CXString("search-filter-save"), this, {title});
        RaiseMessage(save);
        result = CXResultOK;
        return;
    }
    UICustomControl::HandleMessage(result, message);
}

void UISearchFilterPanel::FrameChanged()
{
    UICustomControl::FrameChanged();
    const int32_t w = GetWidth();
    if (m_disclosure)
        m_disclosure->SetAnchors(13, 4, 29, 20, 0, 0);
    if (m_label)
        m_label->SetAnchors(37, 4, 80, 26, 0, 0);
    // The menu's right edge follows the width between 200 and 400, and the save button and search
    // field are placed from it. At width 500 it is 320, the button spans 340 to 400 and the search
    // field 420 to 496.
    const int32_t r = std::clamp(w - 180, 200, 400);
    if (m_filterChoice)
        m_filterChoice->SetAnchors(80, 2, r, 22, 0, 0);
    if (m_saveButton)
        m_saveButton->SetAnchors(r + 20, 4, r + 80, 24, 0, 0);
    if (m_searchField) {
        m_searchField->SetAnchors(std::max(r + 100, w - 300), 3, w - 4, 20, 0, 0);
        // Hides the field when too little room is left: at width 350 the edge is 200, and 300 <
        // 300 fails.
        m_searchField->SetVisible(r + 100 < w - 50 && m_searchFieldEnabled);
    }
    int32_t y = kBarHeight;
    for (UISearchFilterPanelRow* row : m_rows) {
        // Only rows not yet added have no parent, so repeated layouts add each row once.
        if (!row->GetParent())
            AddChild(row);
        row->SetAnchors(0, y, w, y + kRowHeight, 0, 0);
        y += kRowHeight;
    }
    // Rows come, go and move, and the bar grows over what was below it: all
    // of it is drawn again, the rows' own controls too.
    if (HWND hwnd = GetHWND())
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void UISearchFilterPanel::Close()
{
    // Rows go first, while the panel they belong to is still open.
    CloseRows();
    CloseAndForget(m_disclosure);
    CloseAndForget(m_label);
    CloseAndForget(m_filterChoice);
    CloseAndForget(m_searchField);
    m_saveButton = nullptr;
    UICustomControl::Close();
}
