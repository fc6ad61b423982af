/*
 * Fills the toolkit's filter panel with search fields and saved filters, and turns its state back
 * into filter rows. Open builds the columns and the panel, starts listening for changes to the
 * saved filters, loads the presets and picks the starting one. The current choice is a number that
 * several methods decode alike: 0 is all content, 1 to n are the entries of m_presets, and n + 1
 * is the custom rows. So m_presets and the base's saved filters have to be reloaded together and
 * in the same order, which RefreshPresets does.
 */
#include "window/ContentSearchPanel.h"
#include "window/ContentWindowParts.h"

#include "filters/ContentFilterBuilder.h"
#include "filters/SavedSearchFilters.h"
#include "filters/SearchFilterListWindow.h"

#include "controls/UISimpleControls.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBSearchField.h"
#include "datanode/DNMemoryValue.h"
#include "settings/CXApplicationSettings.h"
#include "sheets/UIWindowSheet.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "time/CXTime.h"
#include "views/UIColumnView.h"

#include <string>

namespace {

using ContentWindowParts::Localised;

// A saved filter as the panel shows it: its display name and its values in
// the interface language (what the rows' editors offer).
UISearchFilter ToPanelFilter(const SearchFilterDefinition& definition)
{
    UISearchFilter filter;
    filter.id = definition.orderKey;
    filter.name = definition.DisplayName();
    // Only the panel's copy gets translated values. m_presets keeps the stored ones, and
    // CurrentRows returns those for a preset.
    for (const SearchFilterRow& row : definition.rows)
        filter.conditions.push_back(UISearchFilterCondition{row.fieldId, SearchFilterDefinition::LocalisedValue(row)});
    return filter;
}

// Copies ids and values as they stand, so the values stay in the language the editors show.
std::vector<SearchFilterRow> ToRows(const UISearchFilter& filter)
{
    std::vector<SearchFilterRow> rows;
    for (const UISearchFilterCondition& condition : filter.conditions)
        rows.push_back(SearchFilterRow{condition.columnId, condition.value});
    return rows;
}

} // namespace

ContentSearchPanel::ContentSearchPanel()
{
    // The bar fills its own background: nothing of the window shows under it.
    SetDrawingMode(kBuffered);
}

ContentSearchPanel::~ContentSearchPanel()
{
    // For a panel destroyed without Close. Close clears the flag, so the listener isn't removed
    // twice.
    if (m_listening)
        SavedSearchFilters::Global().RemoveListener(this);
}

std::vector<UIColumnViewColumn> ContentSearchPanel::FieldColumns()
{
    std::vector<UIColumnViewColumn> columns;
    const KOBSearchField* fields = KOBGetSearchFields();
    if (!fields)
        return columns;
    // Worked out once, before the loop, so all date columns start from the same day.
    const int64_t today = UISearchFilterPanelRow::StartOfDayMillis(CXUnixTimeMillis());
    // The id is both the table index and the column id. Blank entries are skipped, so a column's
    // position can be lower than its id: if only entry 5 is blank, field 6 becomes the column at
    // position 5.
    for (int32_t id = 0; id < KOBSearchField::kFieldCount; ++id) {
        const KOBSearchField& field = fields[id];
        // The table keeps a blank entry where no field has the number.
        if (field.fieldId != id)
            continue;
        UIColumnViewColumn column;
        column.columnId = id;
        column.title = CXString(field.label.TextOrEmpty());
        column.maximumWidth = 4000;
        switch (field.valueType) {
        // A boolean is offered like a choice, with its texts taken from the field's own options.
        case KOBSearchValueChoice:
        case KOBSearchValueBoolean:
            column.filterKind = CXString("list");
            for (const KOBSearchOption& option : field.options)
                column.choices.push_back(CXString(option.text.TextOrEmpty()));
            break;
        case KOBSearchValueDate:
            column.filterKind = CXString("date");
            column.defaultFilterValue = CXString(std::to_string(static_cast<unsigned long long>(today)).c_str());
            break;
        case KOBSearchValueText:
            column.defaultFilterValue = CXString(field.defaultValue.TextOrEmpty());
            break;
        default:
            // A field of another type still gets its column, so its id can be found in the field
            // set.
            column.filterKind = CXString("null");
            break;
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

void ContentSearchPanel::Open()
{
    // A set m_fieldSet marks the nested call that comes from BuildPanel below. It must be assigned
    // before BuildPanel runs, or that call would start building a second time.
    if (m_fieldSet) {
        // The base opens the element while it builds the bar.
        UISearchFilterPanel::Open();
        return;
    }
    m_fieldSet = std::make_unique<UIColumnView>();
    for (const UIColumnViewColumn& column : FieldColumns())
        m_fieldSet->AddColumn(column);
    BuildPanel(m_fieldSet.get(), true);
    if (GetLabel())
        GetLabel()->SetLabel(Localised("$holvarcontent_filter_title"));
    if (GetSaveButton())
        GetSaveButton()->SetText(Localised("$srch_save"));
    SetSavingEnabled(true);
    SavedSearchFilters::Global().AddListener(this);
    m_listening = true;
    // The presets have to be loaded before one can be selected by name. If there is no filter of
    // that name, the result is ignored and the choice is left to the base.
    RefreshPresets();
    SelectFilterByName(Localised("$holvarcontent_filter_installed"));
}

void ContentSearchPanel::Close()
{
    if (m_listening) {
        SavedSearchFilters::Global().RemoveListener(this);
        m_listening = false;
    }
    // Moving the pointer out keeps the columns alive while the base closes its rows, and leaves
    // m_fieldSet null so that a later Open builds the panel again.
    std::unique_ptr<UIColumnView> fields = std::move(m_fieldSet);
    UISearchFilterPanel::Close();
    // The rows have gone with the panel; nothing reads the columns now.
    fields.reset();
}

void ContentSearchPanel::RebuildFilterMenu()
{
    // The base makes the items first and the texts are then replaced by position. With 3 presets,
    // item 0 is all content and item 4 the custom entry.
    UISearchFilterPanel::RebuildFilterMenu();
    if (!GetFilterChoice())
        return;
    CXMenu& menu = GetFilterChoice()->GetMenu();
    const int32_t custom = static_cast<int32_t>(m_presets.size()) + 1;
    menu.SetItemText(0, Localised("$holvarcontent_filter_all_content"));
    menu.SetItemText(custom, Localised("$holvarcontent_filter_custom"));
    // A negative number means the menu has no edit item.
    if (GetEditItem() >= 0)
        menu.SetItemText(GetEditItem(), Localised("$holvarcontent_filter_edit"));
    // The button shows the chosen item's text as it was when chosen.
    GetFilterChoice()->SetSelection(GetCurrentChoice());
}

std::vector<SearchFilterRow> ContentSearchPanel::CurrentRows(bool withQuickSearch)
{
    std::vector<SearchFilterRow> rows;
    const int32_t choice = GetCurrentChoice();
    const int32_t presets = static_cast<int32_t>(m_presets.size());
    // With 3 presets, choice 1 reads m_presets[0] and choice 3 reads m_presets[2], while choice 4
    // takes the custom rows. Choice 0 matches neither branch and gives no rows.
    if (choice >= 1 && choice <= presets) {
        // The stored rows, language-neutral as saved.
        rows = m_presets[static_cast<size_t>(choice - 1)].rows;
    } else if (choice == presets + 1) {
        rows = ToRows(GetCurrentFilter(-1));
    }
    // A hidden or empty quick-search field adds no row, so it doesn't narrow the filter.
    if (withQuickSearch && GetSearchField() && GetSearchField()->IsVisible()) {
        const CXString text = GetSearchField()->GetText();
        if (!text.IsEmpty())
            rows.push_back(SearchFilterRow{kQuickSearchField, text});
    }
    return rows;
}

std::unique_ptr<KOBFilterElementGroup> ContentSearchPanel::BuildFilter()
{
    return ContentFilterBuilder::Build(CurrentRows(true), CXString());
}

void ContentSearchPanel::SetRowsFromFilter(const KOBFilterElementGroup& group)
{
    SearchFilterDefinition definition;
    definition.rows = ContentFilterBuilder::RowsFromGroup(group);
    ApplyDefinition(definition);
}

void ContentSearchPanel::ApplyDefinition(const SearchFilterDefinition& definition)
{
    ApplyFilter(ToPanelFilter(definition));
}

void ContentSearchPanel::RefreshPresets()
{
    // The state is read before the presets are cleared, because the choice is an index into the
    // old list. The quick-search text is left out: it has its own field, and would otherwise come
    // back as a custom row as well.
    const int32_t choice = GetCurrentChoice();
    const int32_t presets = static_cast<int32_t>(m_presets.size());
    SearchFilterDefinition kept;
    const bool wasPreset = choice >= 1 && choice <= presets;
    if (wasPreset)
        kept = m_presets[static_cast<size_t>(choice - 1)];
    else
        kept.rows = CurrentRows(false);
    const bool wasCustom = choice == presets + 1;

    m_presets.clear();
    SavedSearchFilters::Global().GetFilters(m_presets);
    ClearSavedFilters();
    for (const SearchFilterDefinition& preset : m_presets)
        AddSavedFilter(ToPanelFilter(preset));
    // Looks the preset up by name, since its number may have changed: a filter added ahead of
    // number 2 makes it number 3.
    if (wasPreset && SelectFilterByName(kept.DisplayName()))
        return;
    if (wasPreset || wasCustom) {
        // The preset was deleted or renamed, or custom rows were shown. Without a name the
        // definition is shown as custom rows, so the user's conditions survive the reload.
        kept.name = CXString();
        ApplyDefinition(kept);
    }
}

void ContentSearchPanel::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("edit-search-filters")) {
        auto* window = new SearchFilterListWindow();
        window->Open();
        // These anchors are set before RestorePlacement, so they serve when no placement has been
        // stored.
        window->SetAnchors(100, 100, 1000, 800, 0, 0);
        window->SetText(Localised("$holvarcontent_filter_edit"));
        window->RestorePlacement(CXString("FilterListWindow"), CXApplicationSettings::Get());
        window->SetVisible(true);
        result = CXResultOK;
        return;
    }
    if (message.Is("search-filter-save") && message.Subject() == this) {
        SearchFilterDefinition definition;
        definition.name = message.GetParameter(0);
        // The rows are taken before the base handles the message and may change the choice. The
        // quick-search text doesn't become part of the saved filter.
        definition.rows = CurrentRows(false);
        // An empty name stores nothing, but the message still goes on to the base.
        if (!definition.name.IsEmpty()) {
            std::vector<SearchFilterDefinition> loaded;
            SavedSearchFilters::Global().GetFilters(loaded);
            SavedSearchFilters::Global().AddOrReplace(definition);
        }
        UISearchFilterPanel::HandleMessage(result, message);
        return;
    }
    if (message.Is(SavedSearchFilters::kModifiedMessage)) {
        RefreshPresets();
        result = CXResultOK;
        return;
    }
    // The button only asks for a name. Storing is done in the search-filter-save branch above.
    if (message.Is("click") && GetSaveButton() && message.Subject() == GetSaveButton()) {
        ShowTextPromptSheet(this, Localised("$cm_dlg_search_savename"),
                            CXString("save-current-custom-search-filter-with-title"), Localised("$cm_general_untitled"),
                            Localised("$dlg_msgbox_okay"), Localised("$dlg_msgbox_cancel"));
        result = CXResultOK;
        return;
    }
    UISearchFilterPanel::HandleMessage(result, message);
}
