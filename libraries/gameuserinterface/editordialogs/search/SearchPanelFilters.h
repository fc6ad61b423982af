#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AssetIndex;
class KOBFilterElementGroup;
class KUIDSet;

// The editor's asset search panel without its elements: the filter the user
// composes (keywords and rows), the search tree it builds over the asset
// database's filter elements, the saved filters and the short history, and
// the pick list. The panel window only reads its boxes into a
// SearchPanelFilter and puts one back. UI thread only; no locks.

// One filter row: a search-field index and the value as the row shows it
// (a text field's typed text, a choice or yes/no field's shown choice, a
// date field's date text). Operator rows (28 and, 29 and not, 30 or) have
// no value.
struct SearchPanelRow
{
    static constexpr int32_t kNameField = 19; // the field of a new row
    int32_t field = kNameField;
    std::string value;
};

struct SearchPanelFilter
{
    std::string keywords;
    std::vector<SearchPanelRow> rows;
    bool IsActive() const { return !keywords.empty() || !rows.empty(); }
};

// The field indices the panel's type list offers, in order.
const std::vector<int32_t>& SearchPanelOfferedFields();
// The field's value kind (the search-field table's), KOBSearchValueNone
// for an index outside the table.
int32_t SearchPanelFieldKind(int32_t field);

// A date field's text as the seconds of its local midnight (an empty text is
// today, as a reset date picker shows); false when the text is no date. The
// date picker owns the text's form.
using SearchPanelDayStart = std::function<bool(const std::string& dateText, uint64_t& seconds)>;

// The tree of the filter for one asset list: the five status tests that must
// hold, the list's category pattern, never an obsolete asset, the keywords
// as a word list, then the rows: terms between operators must all hold, "or"
// joins runs into alternatives, "and" and "and not" join sets of
// alternatives, and after "and not" the run up to the next operator is
// negated. A row whose value builds no element adds nothing.
std::unique_ptr<KOBFilterElementGroup> BuildSearchPanelTree(const SearchPanelFilter& filter,
                                                            const char* categoryPattern,
                                                            const SearchPanelDayStart& dayStart);
void FindSearchPanelAssets(AssetIndex& index, const SearchPanelFilter& filter, const char* categoryPattern,
                           const SearchPanelDayStart& dayStart, std::vector<KUID>& out);

// The one-line description: keywords, then "label:value" per row with a
// value (a yes/no row shows its value only when it is the "false" text),
// joined by ", ".
std::string DescribeSearchPanelFilter(const SearchPanelFilter& filter);

// One item of the load menu; a separator has the name "-".
struct SearchPanelMenuItem
{
    std::string name;
    std::string caption;
    std::string id;
    bool fromHistory = false;
};

// One entry the delete prompt offers: the saved filter's shown name and its
// key. The key (not the child's place) names the filter, so a save made
// while the prompt is open cannot shift the choice onto another filter.
struct SearchPanelDeleteChoice
{
    std::string name;
    std::string key;
};

// The saved filters (children keyed by the lower-cased name, plus the marker
// "defaults-created") and the history (at most four children "0".."3",
// oldest first). Both live as long as the panel and go to no file.
class SearchPanelFilterStore
{
public:
    static constexpr size_t kHistoryLength = 4;

    SearchPanelFilterStore();

    // The three defaults (mine, five stars, installed or modified today),
    // each only when its key is missing, once per store.
    void CreateDefaultFilters();
    // Whether the filter is worth recording: not empty, and not identical to
    // a saved filter or a history entry.
    bool IsNewFilter(const SearchPanelFilter& filter) const;
    // Records a new filter under the first unused number, dropping the oldest
    // entries down to three first.
    void RecordHistory(const SearchPanelFilter& filter);
    // False for an empty name, "___delete" or "-", or a key already taken.
    bool SaveFilter(const std::string& name, const SearchPanelFilter& filter, bool intoHistory);
    bool HasSaved(const std::string& name) const;
    bool RemoveSaved(const std::string& name);
    // The stored filter; rows outside the field table are dropped. False
    // (and out untouched) when the container has no such key.
    bool LoadFilter(const std::string& key, bool fromHistory, SearchPanelFilter& out) const;
    // History entries in order, a separator, saved filters by key, a
    // separator, the delete item "___delete".
    std::vector<SearchPanelMenuItem> LoadMenu() const;
    std::vector<SearchPanelDeleteChoice> DeleteChoices() const;

    const TagContainer& Saved() const { return m_saved; }
    const TagContainer& History() const { return m_history; }

private:
    static TagContainer Store(const std::string& filterName, const SearchPanelFilter& filter);
    static bool Identical(const TagContainer& stored, const SearchPanelFilter& filter);
    void AddDefault(const char* nameKey, int32_t field, const char* value);

    TagContainer m_saved;
    TagContainer m_history;
};
