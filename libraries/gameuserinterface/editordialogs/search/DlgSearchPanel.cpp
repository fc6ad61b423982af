/*
 * Keeps the state behind the asset search panel: the filter, two deadlines, row positions, saved
 * filters, the pick list and bookmark flags. Edits to the filter mostly end in ScheduleSearch,
 * which only sets deadlines; Update, called per frame, then records the history and refreshes the
 * editor's lists, which come back through FindAssets. Dragging a row runs StartRowDrag, DragRow
 * and DropRow in that order, and the filter's row order changes only at the drop. Code that
 * replaces or removes rows ends a drag first, since m_dragged is an index into them.
 */
#include "search/DlgSearchPanel.h"

#include "filters/KOBSearchField.h"
#include "strings/InterfaceTextDB.h"

#include <algorithm>

namespace {

std::string PanelText(const char* key)
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}

// Guards OnFilterTypeChanged, whose field number goes on to index the search field table in
// ResetRow.
bool IsOfferedField(int32_t field)
{
    const std::vector<int32_t>& offered = SearchPanelOfferedFields();
    return std::find(offered.begin(), offered.end(), field) != offered.end();
}

} // namespace

DlgSearchPanel::DlgSearchPanel(SearchPanelServices& services, SearchPanelEditor& editor, AssetIndex& index,
                               SearchPanelDayStart dayStart)
    : m_services(services), m_editor(editor), m_index(index), m_dayStart(std::move(dayStart)),
      m_title(PanelText("$srch_title"))
{
    m_store.CreateDefaultFilters();
    m_pickList.Load(m_services);
    UpdateBookmarkButtons();
}

DlgSearchPanel::~DlgSearchPanel()
{
    // The services are held by reference and used here, so they must outlive the panel.
    m_pickList.Save(m_services);
}

void DlgSearchPanel::FindAssets(const char* categoryPattern, std::vector<KUID>& out)
{
    FindSearchPanelAssets(m_index, m_filter, categoryPattern, m_dayStart, out);
}

// Each call moves both deadlines, so a burst of typing gives one search. A key at 100.0 s sets the
// search for 101 and the history for 120; another at 100.5 moves them to 101.5 and 120.5. Even an
// immediate search waits for the next Update.
void DlgSearchPanel::ScheduleSearch(bool immediate)
{
    const double now = m_services.Now();
    m_historyDeadline = now + kHistoryDelay;
    m_searchDeadline = immediate ? now : now + kSearchDelay;
    m_title = PanelText("$srch_title");
}

// A deadline of 0 means nothing is pending.
void DlgSearchPanel::Update()
{
    const double now = m_services.Now();
    if (m_historyDeadline > 0.0 && now >= m_historyDeadline) {
        m_store.RecordHistory(m_filter);
        m_historyDeadline = 0.0;
    }
    if (m_searchDeadline > 0.0 && now >= m_searchDeadline) {
        // Cleared before the refresh, so a search scheduled from inside that call is kept for a
        // later frame.
        m_searchDeadline = 0.0;
        m_services.RefreshAssetLists();
    }
}

void DlgSearchPanel::OnKeywordsChanged(const std::string& text)
{
    m_filter.keywords = text;
    ScheduleSearch(false);
}

void DlgSearchPanel::OnKeywordsEntered()
{
    ScheduleSearch(true);
    std::vector<KUID> results;
    // Searched here directly, because the scheduled refresh has not run yet and the first match is
    // needed now.
    FindAssets("", results);
    if (!m_services.GetCurrentTabAsset().IsNull())
        return;
    for (const KUID& kuid : results)
        if (ChooseAsset(kuid))
            return;
}

// The old value is dropped because it belonged to another field. Choice and boolean fields start
// from the table's default, the others empty.
void DlgSearchPanel::ResetRow(SearchPanelRow& row, int32_t field)
{
    row.field = field;
    row.value.clear();
    const int32_t kind = SearchPanelFieldKind(field);
    if (kind == KOBSearchValueChoice || kind == KOBSearchValueBoolean)
        row.value = KOBGetSearchFields()[field].defaultValue.TextOrEmpty();
}

// Schedules no search; that waits until the row's type or value is changed.
void DlgSearchPanel::AddFilterRow()
{
    SearchPanelRow row;
    ResetRow(row, SearchPanelRow::kNameField);
    m_filter.rows.push_back(row);
    LayOutRows();
}

void DlgSearchPanel::OnFilterTypeChanged(size_t row, int32_t field)
{
    if (row >= m_filter.rows.size() || !IsOfferedField(field))
        return;
    ResetRow(m_filter.rows[row], field);
    ScheduleSearch(false);
}

void DlgSearchPanel::OnFilterValueChanged(size_t row, const std::string& value)
{
    if (row >= m_filter.rows.size())
        return;
    m_filter.rows[row].value = value;
    ScheduleSearch(false);
}

// The text itself arrives through OnFilterValueChanged; this only brings the search forward.
void DlgSearchPanel::OnFilterValueEntered(size_t row)
{
    if (row < m_filter.rows.size())
        ScheduleSearch(true);
}

void DlgSearchPanel::RemoveFilterRow(size_t row)
{
    if (row >= m_filter.rows.size())
        return;
    m_dragged = -1;
    m_filter.rows.erase(m_filter.rows.begin() + std::ptrdiff_t(row));
    LayOutRows();
    ScheduleSearch(true);
}

void DlgSearchPanel::Clear()
{
    // Recorded at once, since the filter is about to be replaced and its 20 second deadline may
    // not have passed.
    m_store.RecordHistory(m_filter);
    m_historyDeadline = 0.0;
    m_dragged = -1;
    m_filter = SearchPanelFilter{};
    LayOutRows();
    ScheduleSearch(true);
}

void DlgSearchPanel::LayOutRows()
{
    m_rowTops.resize(m_filter.rows.size());
    for (size_t k = 0; k < m_rowTops.size(); ++k)
        m_rowTops[k] = kFirstRowTop + kRowPitch * float(k);
    m_fixedOffset = kRowPitch * float(m_filter.rows.size());
}

// Opens a gap of one row below the dragged one. With three rows at 60, 90 and 120, dragging the
// first gives 60, 120 and 150, and the fixed elements' offset grows from 90 to 120. A second drag
// is refused while one is running.
void DlgSearchPanel::StartRowDrag(size_t row)
{
    if (row >= m_filter.rows.size() || m_dragged >= 0)
        return;
    LayOutRows();
    m_dragged = int32_t(row);
    m_draggedTop = m_rowTops[row];
    for (size_t k = row + 1; k < m_rowTops.size(); ++k)
        m_rowTops[k] += kRowPitch;
    m_fixedOffset += kRowPitch;
}

void DlgSearchPanel::DragRow(float pointerY)
{
    if (m_dragged < 0)
        return;
    const float rows = float(m_filter.rows.size());
    // Keeps the dragged row between the first place and just past the last. With three rows the
    // centre stays within 73 to 165, so the row's top stays within 60 to 152.
    const float centre = std::clamp(pointerY, kFirstRowTop + kRowHeight / 2.0f, kFirstRowTop + kRowPitch * (rows + 0.5f));
    m_draggedTop = centre - kRowHeight / 2.0f;
    m_rowTops[size_t(m_dragged)] = m_draggedTop;
    // The others in order, with a row's gap where the dragged one would land.
    float y = kFirstRowTop;
    for (size_t k = 0; k < m_rowTops.size(); ++k) {
        if (int32_t(k) == m_dragged)
            continue;
        // At most one gap opens, since y then moves two pitches on, beyond the dragged top. With
        // three rows, the first dragged to top 100, the second row goes to 60 and the third skips
        // 90 and lands on 120.
        if (m_draggedTop >= y && m_draggedTop <= y + kRowPitch)
            y += kRowPitch;
        m_rowTops[k] = y;
        y += kRowPitch;
    }
}

void DlgSearchPanel::DropRow()
{
    if (m_dragged < 0)
        return;
    // The new index is the number of other rows at or above the dragged top. In the case of top
    // 100 with the others at 60 and 120, that is 1.
    size_t place = 0;
    for (size_t k = 0; k < m_rowTops.size(); ++k)
        if (int32_t(k) != m_dragged && m_rowTops[k] <= m_draggedTop)
            ++place;
    place = std::min(place, m_filter.rows.size() - 1);
    // Copied before the erase, which destroys the original. The place was counted without the
    // dragged row, so it fits the shortened list as it is.
    const SearchPanelRow moved = m_filter.rows[size_t(m_dragged)];
    m_filter.rows.erase(m_filter.rows.begin() + m_dragged);
    m_filter.rows.insert(m_filter.rows.begin() + std::ptrdiff_t(place), moved);
    m_dragged = -1;
    LayOutRows();
    ScheduleSearch(false);
}

float DlgSearchPanel::GetWantedHeight(float pickListHeight, float itemAreaHeight) const
{
    const float rows = float(m_filter.rows.size()) + (m_dragged >= 0 ? 1.0f : 0.0f);
    // The fixed parts add up to 198. A pick list of 100, an item area of 200 and two rows give
    // 558, or 588 during a drag.
    return pickListHeight + itemAreaHeight + kRowPitch * rows + (60.0f + 60.0f + 50.0f + 20.0f + 8.0f);
}

float DlgSearchPanel::GetWindowHeight(float pickListHeight, float itemAreaHeight, float screenHeight) const
{
    return std::min(GetWantedHeight(pickListHeight, itemAreaHeight), screenHeight - 100.0f);
}

void DlgSearchPanel::OnSaveNameEntered(int32_t result, const std::string& name)
{
    if (!m_savePromptOpen)
        return;
    if (result != 0) {
        m_savePromptOpen = false;
        return;
    }
    // Remembered before the name check, because OnReplaceConfirmed repeats the save with it after
    // a Yes.
    m_saveName = name;
    if (m_store.HasSaved(name)) {
        m_services.ShowMessage(PanelText("$srch_filtername_exists"), 33);
        return;
    }
    // A rejected name leaves the prompt open for another try, and an empty one does so without a
    // message.
    if (m_store.SaveFilter(name, m_filter, false)) {
        m_savePromptOpen = false;
        m_title = name;
    } else if (!name.empty()) {
        m_services.ShowMessage(PanelText("$srch_filtername_invalid"), 16);
    }
}

void DlgSearchPanel::OnReplaceConfirmed()
{
    if (!m_savePromptOpen)
        return;
    // The old filter has to go first, or the repeated call would find the name taken and ask
    // again.
    m_store.RemoveSaved(m_saveName);
    OnSaveNameEntered(0, m_saveName);
}

void DlgSearchPanel::LoadFilter(const std::string& key, bool fromHistory, const std::string& itemName)
{
    // Loaded into a local, so a key that cannot be loaded leaves the current filter and any drag
    // alone.
    SearchPanelFilter loaded;
    if (!m_store.LoadFilter(key, fromHistory, loaded))
        return;
    m_dragged = -1;
    m_filter = std::move(loaded);
    LayOutRows();
    ScheduleSearch(false);
    // Must follow ScheduleSearch, which puts the default title back. A history entry keeps that
    // default.
    if (!fromHistory)
        m_title = itemName;
}

void DlgSearchPanel::OnDeleteChosen(const std::string& key)
{
    m_store.RemoveSaved(key);
    m_title = PanelText("$srch_title");
}

bool DlgSearchPanel::ChooseAsset(const KUID& kuid)
{
    return ChooseSearchPanelAsset(kuid, m_services, m_editor);
}

void DlgSearchPanel::OnPickListClicked()
{
    const int32_t selected = m_pickList.Selected();
    if (selected >= 0)
        ChooseAsset(m_pickList.Entries()[size_t(selected)].kuid);
}

void DlgSearchPanel::OnAssetsDropped(const std::vector<KUID>& kuids)
{
    for (const KUID& kuid : kuids)
        m_pickList.Drop(kuid, m_services);
}

// The first label names the view a click switches to, not the present one. The "-" entry has an
// empty id, which OnMenuItem ignores.
std::vector<SearchPanelMenuItem> DlgSearchPanel::PickListMenu() const
{
    return {
        {PanelText(m_thumbnails ? "$srch_view_list" : "$srch_view_thumb"), "", "___thumb_view", false},
        {"-", "", "", false},
        {PanelText("$srch_sort_asc"), "", "___name_asc", false},
        {PanelText("$srch_sort_des"), "", "___name_des", false},
    };
}

bool DlgSearchPanel::OnBookmarkClicked(int32_t bookmark, int32_t button)
{
    if (bookmark < 0 || bookmark > 9)
        return false;
    if (button == 1 && m_services.IsBookmarkSet(bookmark)) {
        m_services.Bookmark(bookmark, SearchPanelServices::BookmarkOp::Go);
        UpdateBookmarkButtons();
        return false;
    }
    return true;
}

std::vector<SearchPanelMenuItem> DlgSearchPanel::BookmarkMenu(int32_t bookmark) const
{
    std::vector<SearchPanelMenuItem> items{{PanelText("$srch_bookmark_set"), "", "___bmk_set", false}};
    if (bookmark >= 0 && bookmark <= 9 && m_services.IsBookmarkSet(bookmark)) {
        items.push_back({PanelText("$srch_bookmark_go"), "", "___bmk_go", false});
        items.push_back({PanelText("$srch_bookmark_clear"), "", "___bmk_clear", false});
    }
    return items;
}

// An id that matches no fixed item is taken as a filter key, so a new fixed item needs its own
// branch ahead of the last one.
void DlgSearchPanel::OnMenuItem(const std::string& id, bool fromHistory, const std::string& itemName, int32_t bookmark)
{
    if (id.empty())
        return;
    using Op = SearchPanelServices::BookmarkOp;
    if (id == "___bmk_go" || id == "___bmk_set" || id == "___bmk_clear") {
        if (bookmark < 0 || bookmark > 9)
            return;
        m_services.Bookmark(bookmark, id == "___bmk_go" ? Op::Go : id == "___bmk_set" ? Op::Set : Op::Clear);
        UpdateBookmarkButtons();
    } else if (id == "___delete") {
        // The window opens the delete prompt over DeleteChoices.
    } else if (id == "___name_asc" || id == "___name_des") {
        m_pickList.SortByName(id == "___name_asc");
    } else if (id == "___thumb_view") {
        m_thumbnails = !m_thumbnails;
    } else {
        LoadFilter(id, fromHistory, itemName);
    }
}

// The flags are a copy of the editor's state, so this has to run again after a bookmark changes.
void DlgSearchPanel::UpdateBookmarkButtons()
{
    for (int32_t i = 0; i < 10; ++i)
        m_bookmarks[size_t(i)] = m_services.IsBookmarkSet(i);
}

// Escape does not clear m_searchMode itself; that is left to SetSearchMode.
bool DlgSearchPanel::OnKey(int32_t key, bool pickListFocused)
{
    if ((key == 8 || key == 46) && pickListFocused) {
        m_pickList.RemoveSelected();
        return true;
    }
    if (key == 27 && m_searchMode) {
        m_services.RunEditorCommand(kSearchCommand);
        return true;
    }
    return false;
}
