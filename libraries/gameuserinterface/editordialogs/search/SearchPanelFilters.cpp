/*
 * Turns the filter a user composes into a search tree, a one-line description and a stored
 * container, and reads it back. Rows are the shared form: the tree builder groups them by their
 * operator rows, while the store writes them as numbered tags. The description serves both as the
 * name of a history entry and as the test for a filter with nothing to record. Saved filters and
 * history are two containers of the same layout, told apart by a flag, and the load menu and
 * delete choices are built from them on each call.
 */
#include "search/SearchPanelFilters.h"

#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBFilterElementTimestamp.h"
#include "filters/KOBSearchField.h"
#include "helpers/KOBTextHelpers.h"
#include "kuid/KUIDSet.h"
#include "strings/InterfaceTextDB.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Operators are rows too, and their numbers must lie inside the search-field table: the tree
// builder drops a row with no table entry before it looks for operators.
constexpr int32_t kFilterAnd = 28;
constexpr int32_t kFilterAndNot = 29;
constexpr int32_t kFilterOr = 30;
constexpr int32_t kFilterInstalledField = 4;
constexpr uint64_t kFilterDaySeconds = 86400;

std::string FilterText(const char* key)
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}

std::string FilterKey(std::string text)
{
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The format must take exactly one unsigned number: "type%u" with 2 gives "type2".
Zel::PString FilterTag(const char* format, size_t k)
{
    char name[32];
    std::snprintf(name, sizeof name, format, unsigned(k));
    return Zel::PString(name);
}

const KOBSearchField* FilterField(int32_t field)
{
    if (field < 0 || field >= KOBSearchField::kFieldCount)
        return nullptr;
    return &KOBGetSearchFields()[field];
}

bool IsOperatorField(int32_t field)
{
    return field == kFilterAnd || field == kFilterAndNot || field == kFilterOr;
}

// Members are alternatives here, unlike in a plain group, where they must all hold. The caller has
// to add the result to a tree.
KOBFilterElementGroup* NewAnyOfGroup()
{
    auto* group = new KOBFilterElementGroup();
    group->SetMatchAll(0);
    return group;
}

} // namespace

const std::vector<int32_t>& SearchPanelOfferedFields()
{
    static const std::vector<int32_t> fields{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 19, 22, 23, 24, 25, 26, 28, 29, 30};
    return fields;
}

int32_t SearchPanelFieldKind(int32_t field)
{
    const KOBSearchField* f = FilterField(field);
    return f != nullptr ? f->valueType : int32_t(KOBSearchValueNone);
}

// Two groups are open at a time: "all" collects the current run of terms, "any" the runs that are
// alternatives. For the rows A, or, B, and not, C, the "or" puts {A} into any, the "and not" puts
// {B} there, closes any into the root and starts a negated run for C. The result is (A or B) and
// not C.
std::unique_ptr<KOBFilterElementGroup> BuildSearchPanelTree(const SearchPanelFilter& filter,
                                                            const char* categoryPattern,
                                                            const SearchPanelDayStart& dayStart)
{
    auto root = std::make_unique<KOBFilterElementGroup>(new KOBFilterElementBool(KOBFilterElementBool::kLocal));
    root->Add(new KOBFilterElementBool(KOBFilterElementBool::kLocallyAvailable));
    root->Add(new KOBFilterElementBool(KOBFilterElementBool::kLocallyEnabled));
    root->Add(new KOBFilterElementBool(KOBFilterElementBool::kCompatible));
    root->Add(new KOBFilterElementBool(KOBFilterElementBool::kListingPrivilege));
    root->Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList,
                                         Zel::PString(categoryPattern != nullptr ? categoryPattern : "")));
    root->AddNot(new KOBFilterElementBool(KOBFilterElementBool::kObsolete));
    const CXString words = KOBNormaliseTagList(filter.keywords.c_str());
    // The test is on the normalised list, so keywords that come down to nothing add no element.
    if (!words.IsEmpty())
        root->Add(new KOBFilterElementString(KOBFilterElementString::kKeywordList, Zel::PString(words.Text())));

    KOBFilterElementGroup* any = NewAnyOfGroup();
    auto* all = new KOBFilterElementGroup();
    for (const SearchPanelRow& row : filter.rows) {
        const KOBSearchField* field = FilterField(row.field);
        if (field == nullptr)
            continue;
        if (row.field == kFilterOr) {
            // The run is handed over and must not be filled further, so a new one starts at once.
            any->Add(all);
            all = new KOBFilterElementGroup();
            continue;
        }
        if (row.field == kFilterAnd || row.field == kFilterAndNot) {
            any->Add(all);
            all = new KOBFilterElementGroup();
            // Only the run just begun is negated. In "and not C or D" the "or" starts a plain run,
            // so D is not negated.
            all->SetNegate(row.field == kFilterAndNot ? 1 : 0);
            root->Add(any);
            any = NewAnyOfGroup();
            continue;
        }
        switch (field->valueType) {
        case KOBSearchValueText:
        case KOBSearchValueChoice:
        case KOBSearchValueBoolean:
            all->Add(field->BuildFilterElement(Zel::PString(row.value.c_str())));
            break;
        case KOBSearchValueDate: {
            uint64_t start = 0;
            // With no dayStart function, or a text it rejects, the row adds nothing and the rest
            // of the filter still applies.
            if (dayStart && dayStart(row.value, start)) {
                const int32_t kind = row.field == kFilterInstalledField ? KOBFilterElementTimestamp::kInstallation
                                                                  : KOBFilterElementTimestamp::kModification;
                // The range covers 86400 seconds from the day's start: a start of 1000000 ends at
                // 1086400.
                all->Add(new KOBFilterElementTimestamp(kind, start, start + kFilterDaySeconds, 1, 1));
            }
            break;
        }
        default:
            break;
        }
    }
    // The last run and the last set have no operator after them to close them. With no rows this
    // still adds a set holding one empty run.
    any->Add(all);
    root->Add(any);
    return root;
}

void FindSearchPanelAssets(AssetIndex& index, const SearchPanelFilter& filter, const char* categoryPattern,
                           const SearchPanelDayStart& dayStart, std::vector<KUID>& out)
{
    const std::unique_ptr<KOBFilterElementGroup> tree = BuildSearchPanelTree(filter, categoryPattern, dayStart);
    KUIDSet found;
    tree->FindMatchingAssets(index, found);
    // Matches are appended, so what out already holds stays.
    out.insert(out.end(), found.begin(), found.end());
}

// Operator rows leave no trace in the text, so filters that differ only in "or" and "and" read the
// same; Identical, not this text, tells them apart.
std::string DescribeSearchPanelFilter(const SearchPanelFilter& filter)
{
    std::string text = filter.keywords;
    if (!text.empty())
        text += ", ";
    const std::string no = FilterText("$srch_boolean_false");
    for (const SearchPanelRow& row : filter.rows) {
        const KOBSearchField* field = FilterField(row.field);
        if (field == nullptr || IsOperatorField(row.field))
            continue;
        const std::string label = field->label.TextOrEmpty();
        switch (field->valueType) {
        case KOBSearchValueText:
        case KOBSearchValueDate:
            if (!row.value.empty())
                text += label + ":" + row.value + ", ";
            break;
        case KOBSearchValueChoice:
            text += label + ":" + row.value + ", ";
            break;
        case KOBSearchValueBoolean:
            // The value is compared with the localised "false" text, as the row holds what is
            // shown and not a flag.
            text += row.value == no ? label + ":" + row.value + ", " : label + ", ";
            break;
        default:
            break;
        }
    }
    // Each part was added with a trailing ", ", so the last two characters are always that
    // separator. Keywords "steam" and a row Name with "abc" give "steam, Name:abc".
    if (!text.empty())
        text.resize(text.size() - 2);
    return text;
}

// ---- saved filters and history ----

SearchPanelFilterStore::SearchPanelFilterStore() : m_saved(TagContainer::MakeNew()), m_history(TagContainer::MakeNew()) {}

TagContainer SearchPanelFilterStore::Store(const std::string& filterName, const SearchPanelFilter& filter)
{
    TagContainer stored = TagContainer::MakeNew();
    stored.SetString(Zel::PString("filtername"), Zel::PString(filterName.c_str()));
    stored.SetString(Zel::PString("keywords"), Zel::PString(filter.keywords.c_str()));
    // The numbers must run from 0 without a gap, since readers stop at the first missing type tag.
    // Operator rows use up a number but get no val tag.
    for (size_t k = 0; k < filter.rows.size(); ++k) {
        stored.SetInt(FilterTag("type%u", k), filter.rows[k].field);
        if (!IsOperatorField(filter.rows[k].field))
            stored.SetString(FilterTag("val%u", k), Zel::PString(filter.rows[k].value.c_str()));
    }
    return stored;
}

// The stored name is not compared, so the same filter under another name counts as identical. Row
// order matters.
bool SearchPanelFilterStore::Identical(const TagContainer& stored, const SearchPanelFilter& filter)
{
    if (std::string(stored.GetString(Zel::PString("keywords")).TextOrEmpty()) != filter.keywords)
        return false;
    size_t count = 0;
    while (stored.HasTag(FilterTag("type%u", count)))
        ++count;
    if (count != filter.rows.size())
        return false;
    for (size_t k = 0; k < count; ++k) {
        const SearchPanelRow& row = filter.rows[k];
        if (stored.GetInt(FilterTag("type%u", k), -1) != row.field)
            return false;
        if (!IsOperatorField(row.field) && std::string(stored.GetString(FilterTag("val%u", k)).TextOrEmpty()) != row.value)
            return false;
    }
    return true;
}

bool SearchPanelFilterStore::IsNewFilter(const SearchPanelFilter& filter) const
{
    if (DescribeSearchPanelFilter(filter).empty())
        return false;
    for (const TagContainer* set : {&m_saved, &m_history}) {
        for (uint64_t i = 0; i < set->GetTagCount(); ++i) {
            const TagContainer child = set->GetSoupAt(i);
            // Children that are no containers, such as the "defaults-created" marker, are passed
            // over.
            if (child.IsAssigned() && Identical(child, filter))
                return false;
        }
    }
    return true;
}

void SearchPanelFilterStore::RecordHistory(const SearchPanelFilter& filter)
{
    if (!IsNewFilter(filter))
        return;
    // Room is made before the number is picked, so a number freed here can be used again. With
    // four entries one goes, and the new one makes four.
    while (m_history.GetTagCount() >= kHistoryLength)
        m_history.RemoveTag(m_history.GetTagName(0));
    const Zel::PString key = m_history.GetUnusedNumericName();
    TagContainer stored = Store(DescribeSearchPanelFilter(filter), filter);
    m_history.SetSoup(key, stored);
}

bool SearchPanelFilterStore::SaveFilter(const std::string& name, const SearchPanelFilter& filter, bool intoHistory)
{
    // These names have a meaning in the load menu: "-" marks a separator and "___delete" the
    // delete item.
    if (name.empty() || name == "___delete" || name == "-")
        return false;
    TagContainer& target = intoHistory ? m_history : m_saved;
    const Zel::PString key(FilterKey(name).c_str());
    // A taken key is refused, not overwritten, so a replacement needs RemoveSaved first. "Yard"
    // and "yard" share one key.
    if (target.HasTag(key))
        return false;
    TagContainer stored = Store(intoHistory ? DescribeSearchPanelFilter(filter) : name, filter);
    return target.SetSoup(key, stored);
}

bool SearchPanelFilterStore::HasSaved(const std::string& name) const
{
    // Asks for a container and not just a tag, so the marker does not pass for a saved filter and
    // RemoveSaved cannot take it away.
    return !name.empty() && m_saved.GetSoup(Zel::PString(FilterKey(name).c_str())).IsAssigned();
}

bool SearchPanelFilterStore::RemoveSaved(const std::string& name)
{
    if (!HasSaved(name))
        return false;
    m_saved.RemoveTag(Zel::PString(FilterKey(name).c_str()));
    return true;
}

bool SearchPanelFilterStore::LoadFilter(const std::string& key, bool fromHistory, SearchPanelFilter& out) const
{
    if (key.empty())
        return false;
    // The key is used as given, without lower-casing, so pass a menu item's id and not its shown
    // name.
    const TagContainer stored = (fromHistory ? m_history : m_saved).GetSoup(Zel::PString(key.c_str()));
    if (!stored.IsAssigned())
        return false;
    SearchPanelFilter loaded;
    loaded.keywords = stored.GetString(Zel::PString("keywords")).TextOrEmpty();
    for (size_t k = 0; stored.HasTag(FilterTag("type%u", k)); ++k) {
        SearchPanelRow row;
        row.field = stored.GetInt(FilterTag("type%u", k), -1);
        // A bad row is skipped but the count goes on, so the rows after it are still read.
        if (row.field < 0 || row.field > kFilterOr)
            continue;
        if (!IsOperatorField(row.field))
            row.value = stored.GetString(FilterTag("val%u", k)).TextOrEmpty();
        loaded.rows.push_back(std::move(row));
    }
    // The filter is built aside and moved only here, which keeps out unchanged on the failing
    // paths.
    out = std::move(loaded);
    return true;
}

void SearchPanelFilterStore::AddDefault(const char* nameKey, int32_t field, const char* value)
{
    const std::string name = FilterText(nameKey);
    const Zel::PString key(FilterKey(name).c_str());
    if (m_saved.HasTag(key))
        return;
    SearchPanelFilter filter;
    filter.rows.push_back(SearchPanelRow{field, value});
    TagContainer stored = Store(name, filter);
    m_saved.SetSoup(key, stored);
}

void SearchPanelFilterStore::CreateDefaultFilters()
{
    const Zel::PString marker("defaults-created");
    // The marker, not the presence of the filters, decides, so a default the user has removed does
    // not come back on a later call.
    if (m_saved.GetInt(marker, 0) != 0)
        return;
    AddDefault("$srch_planner_mine", 1, "#self");
    AddDefault("$srch_planner_fave", 23, FilterText("$srch_rating_five").c_str());
    AddDefault("$srch_planner_today", kFilterInstalledField, "");
    TagContainer today = m_saved.GetSoup(Zel::PString(FilterKey(FilterText("$srch_planner_today")).c_str()));
    // Extends the one-row default to three rows: 4, 30 (or), 5. No val2 is written; it loads as an
    // empty text, which a date field takes as today. A filter that already has a second row is
    // left alone.
    if (today.IsAssigned() && !today.HasTag(Zel::PString("type1"))) {
        today.SetInt(Zel::PString("type1"), kFilterOr);
        today.SetInt(Zel::PString("type2"), 5);
    }
    m_saved.SetInt(marker, 1);
}

std::vector<SearchPanelMenuItem> SearchPanelFilterStore::LoadMenu() const
{
    std::vector<SearchPanelMenuItem> items;
    const std::string historyCaption = FilterText("$srch_history_caption");
    for (uint64_t i = 0; i < m_history.GetTagCount(); ++i) {
        const TagContainer child = m_history.GetSoupAt(i);
        if (!child.IsAssigned())
            continue;
        // The id is the container key. A history entry and a saved filter can both have the key
        // "0", so fromHistory must go with it to LoadFilter.
        items.push_back({child.GetString(Zel::PString("filtername")).TextOrEmpty(), historyCaption,
                         m_history.GetTagName(i).TextOrEmpty(), true});
    }
    std::vector<SearchPanelMenuItem> saved;
    const std::string filterCaption = FilterText("$srch_filter_caption");
    for (uint64_t i = 0; i < m_saved.GetTagCount(); ++i) {
        const TagContainer child = m_saved.GetSoupAt(i);
        if (!child.IsAssigned() || !child.HasTag(Zel::PString("filtername")))
            continue;
        saved.push_back({child.GetString(Zel::PString("filtername")).TextOrEmpty(), filterCaption,
                         m_saved.GetTagName(i).TextOrEmpty(), false});
    }
    // Ids are lower-cased names, so capitals do not affect the order.
    std::stable_sort(saved.begin(), saved.end(),
                     [](const SearchPanelMenuItem& a, const SearchPanelMenuItem& b) { return a.id < b.id; });
    // A separator is added only when there is something on both sides of it; an empty store gives
    // the delete item alone.
    if (!items.empty() && !saved.empty())
        items.push_back({"-", "", "", false});
    items.insert(items.end(), saved.begin(), saved.end());
    if (!items.empty())
        items.push_back({"-", "", "", false});
    items.push_back({FilterText("$srch_delete"), "", "___delete", false});
    return items;
}

std::vector<SearchPanelDeleteChoice> SearchPanelFilterStore::DeleteChoices() const
{
    std::vector<SearchPanelDeleteChoice> choices;
    // Separators drop out by their empty id, and what remains keeps the menu's order.
    for (const SearchPanelMenuItem& item : LoadMenu())
        if (!item.fromHistory && !item.id.empty() && item.id != "___delete")
            choices.push_back({item.name, item.id});
    return choices;
}
