/*
 * Keeps the named search filters in memory and mirrors them to a settings section. GetFilters
 * fills an empty list from the stored document or, if that has none, from the built-ins.
 * AddOrReplace and Delete change the list, save it whole and then post a notice to the listeners.
 * GetFilters has to run before them, because saving a list that was never loaded would replace the
 * stored filters with only what is in memory. WriteDocument and ReadDocument are the two
 * directions of the stored format.
 */
#include "filters/SavedSearchFilters.h"

#include "containers/TagContainer.h"
#include "index/AssetIndex.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessagePostTask.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kTrueKey = "$srch_boolean_true";
constexpr const char* kFalseKey = "$srch_boolean_false";

// Keys whose localised texts older documents may hold as values.
constexpr const char* kValueKeys[] = {
    kTrueKey,
    kFalseKey,
    "$srch_cat_route",
    "$srch_cat_session",
    "$srch_cat_savedgame",
};

Zel::PString Tag(const char* name)
{
    return Zel::PString(name);
}

CXString ToCX(const Zel::PString& text)
{
    // An empty string becomes a default CXString, without its text pointer being passed on.
    return text.Length() ? CXString(text.Text(), text.Length()) : CXString();
}

// A value written as the localised text of a known key becomes the key.
CXString Neutral(const CXString& value)
{
    // The empty test must come first, because the second one reads the first character. A leading
    // '$' marks a value that is already a key.
    if (value.IsEmpty() || value.Text()[0] == '$')
        return value;
    for (const char* key : kValueKeys) {
        const Zel::PString text = InterfaceTextDB::GetString(key, false);
        // The whole text must match exactly. If the text of "$srch_boolean_true" is "Yes", a
        // stored "Yes" becomes the key and "yes" stays as it is. A key without a text matches
        // nothing.
        if (text.Length() && std::string_view(text.Text(), text.Length()) == value.View())
            return CXString(key);
    }
    return value;
}

SearchFilterDefinition Make(const char* name, std::initializer_list<SearchFilterRow> rows)
{
    SearchFilterDefinition filter;
    filter.name = CXString(name);
    filter.rows.assign(rows.begin(), rows.end());
    return filter;
}

// The empty default is for separator rows such as Row(kOr), which carry no value.
SearchFilterRow Row(int32_t field, const char* value = "")
{
    return SearchFilterRow{field, CXString(value)};
}

} // namespace

SavedSearchFilters& SavedSearchFilters::Global()
{
    // Created on first use and never destroyed, so code that runs during program exit can still
    // reach it.
    static SavedSearchFilters* list = new SavedSearchFilters();
    return *list;
}

void SavedSearchFilters::GetFilters(std::vector<SearchFilterDefinition>& out)
{
    // Empty also means not loaded yet. After the last filter is deleted, the next call therefore
    // reads the stored empty list and seeds the built-ins again.
    if (m_filters.empty()) {
        Load();
        if (m_filters.empty())
            BuildDefaults();
    }
    out.insert(out.end(), m_filters.begin(), m_filters.end());
}

void SavedSearchFilters::AddOrReplace(const SearchFilterDefinition& filter)
{
    auto same = std::find_if(m_filters.begin(), m_filters.end(),
                             [&](const SearchFilterDefinition& f) { return f.name.View() == filter.name.View(); });
    if (same != m_filters.end()) {
        *same = filter;
    } else {
        m_filters.push_back(filter);
        // Only an added filter triggers the sort; a replaced one keeps its place.
        std::sort(m_filters.begin(), m_filters.end());
    }
    Save();
    NotifyModified();
}

void SavedSearchFilters::Delete(const SearchFilterDefinition& filter)
{
    auto same = std::find_if(m_filters.begin(), m_filters.end(),
                             [&](const SearchFilterDefinition& f) { return f.name.View() == filter.name.View(); });
    if (same == m_filters.end())
        return;
    m_filters.erase(same);
    // Saved before the notice goes out, so the stored section already matches the list when a
    // listener reacts.
    Save();
    NotifyModified();
}

void SavedSearchFilters::AddListener(CXMessageTarget* listener)
{
    // Null is kept out here, so NotifyModified can post without checking. The set ignores
    // duplicates: a listener added twice is told once and is gone after one removal.
    if (listener)
        m_listeners.insert(listener);
}

void SavedSearchFilters::RemoveListener(CXMessageTarget* listener)
{
    m_listeners.erase(listener);
}

void SavedSearchFilters::NotifyModified()
{
    // Posting instead of calling means that no handler runs inside this loop, so a listener may
    // add or remove itself in its handler without disturbing the iteration.
    for (CXMessageTarget* listener : m_listeners)
        CXMessagePostTask::Get().PostNow(listener, kModifiedMessage);
}

void SavedSearchFilters::Load()
{
    // ReadDocument appends, so loading over a filled list would double its entries; GetFilters
    // loads only when the list is empty.
    ReadDocument(KOBGetSettingsSection(kSection), m_filters);
}

void SavedSearchFilters::Save()
{
    KOBSetSettingsSection(kSection, WriteDocument(m_filters));
}

void SavedSearchFilters::BuildDefaults()
{
    const std::vector<SearchFilterDefinition> defaults = DefaultFilters();
    m_filters.insert(m_filters.end(), defaults.begin(), defaults.end());
}

std::vector<SearchFilterDefinition> SavedSearchFilters::DefaultFilters()
{
    constexpr int32_t kAnd = SearchFilterDefinition::kGroupAnd;
    constexpr int32_t kOr = SearchFilterDefinition::kGroupOr;
    // Rows in sequence must all match, and kAnd binds more loosely than kOr. The routes and
    // sessions filter thus reads as field 13 true and (field 3 route or session or saved game),
    // not as field 13 true and route, or else session.
    return {
        Make("$holvarcontent_filter_installed", {Row(13, kTrueKey)}),
        Make("$holvarcontent_filter_locally_modified", {Row(12, kTrueKey)}),
        Make("$holvarcontent_filter_open_for_editing", {Row(21, kTrueKey)}),
        Make("$holvarcontent_filter_tessary",
             {Row(14, kTrueKey), Row(13, kFalseKey), Row(22, kFalseKey), Row(20, kFalseKey), Row(15, kFalseKey)}),
        Make("$holvarcontent_filter_faulty", {Row(7, kTrueKey), Row(kOr), Row(9, kTrueKey), Row(kOr), Row(10, kTrueKey)}),
        Make("$holvarcontent_filter_routes_sessions",
             {Row(13, kTrueKey), Row(kAnd), Row(3, "$srch_cat_route"), Row(kOr), Row(3, "$srch_cat_session"), Row(kOr),
              Row(3, "$srch_cat_savedgame")}),
        Make("$holvarcontent_filter_today", {Row(13, kTrueKey), Row(kAnd), Row(5, "today"), Row(kOr), Row(4, "today")}),
        Make("$holvarcontent_filter_my_content", {Row(1, "#self")}),
    };
}

TagContainer SavedSearchFilters::WriteDocument(const std::vector<SearchFilterDefinition>& filters)
{
    TagContainer document = TagContainer::MakeNew();
    TagContainer list = TagContainer::MakeNew();
    for (size_t i = 0; i < filters.size(); ++i) {
        TagContainer entry = TagContainer::MakeNew();
        // The length is passed along, so the stored text does not depend on a terminating zero.
        entry.SetString(Tag("filter-name"), Zel::PString(filters[i].name.Text(), uint32_t(filters[i].name.Length())));
        TagContainer data = TagContainer::MakeNew();
        for (size_t r = 0; r < filters[i].rows.size(); ++r) {
            const SearchFilterRow& row = filters[i].rows[r];
            TagContainer cell = TagContainer::MakeNew();
            cell.SetInt(Tag("f"), row.fieldId);
            cell.SetString(Tag("s"), Zel::PString(row.value.Text(), uint32_t(row.value.Length())));
            // The row's position becomes its name, so three rows are stored as "0", "1" and "2".
            // Separator rows are stored like any other, since their place among the conditions
            // carries the grouping.
            data.SetSoup(Zel::PString(std::to_string(r).c_str()), cell);
        }
        // Each container is filled before it goes into its parent, so the result does not depend
        // on whether SetSoup copies or shares it.
        entry.SetSoup(Tag("data"), data);
        list.SetSoup(Zel::PString(std::to_string(i).c_str()), entry);
    }
    document.SetSoup(Tag("filters"), list);
    return document;
}

void SavedSearchFilters::ReadDocument(const TagContainer& document, std::vector<SearchFilterDefinition>& out)
{
    const TagContainer list = document.GetSoup(Tag("filters"));
    const uint64_t count = list.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer entry = list.GetSoupAt(i);
        // Null entries are left out without ending the read, so the filters after them still load.
        if (entry.IsNull())
            continue;
        SearchFilterDefinition filter;
        // Names are kept as stored; only row values go through Neutral.
        filter.name = ToCX(entry.GetString(Tag("filter-name")));
        const TagContainer data = entry.GetSoup(Tag("data"));
        const uint64_t rows = data.GetTagCount();
        for (uint64_t r = 0; r < rows; ++r) {
            const TagContainer cell = data.GetSoupAt(r);
            if (cell.IsNull())
                continue;
            SearchFilterRow row;
            row.fieldId = cell.GetInt(Tag("f"), 0);
            row.value = Neutral(ToCX(cell.GetString(Tag("s"))));
            filter.rows.push_back(row);
        }
        // Added even when it has no rows, so an empty filter survives saving and loading.
        out.push_back(filter);
    }
}
