#pragma once

#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class AssetIndex;
class KOBFilterElement;
class KOBFilterElementGroup;
class KUIDSet;

// Which editor a search field's value takes.
enum KOBSearchValueType : int32_t
{
    KOBSearchValueText = 0,
    KOBSearchValueChoice = 1,
    KOBSearchValueDate = 2,
    KOBSearchValueBoolean = 3,
    KOBSearchValueGroup = 4,
    KOBSearchValueNone = 5,
};

// One choice of a field; both flags are always 1.
struct KOBSearchOption
{
    Zel::PString text;
    uint8_t flag0 = 1;
    uint8_t flag1 = 1;
};

// Options are kept in the order of their bytes, as unsigned values.
struct KOBSearchOptionOrder
{
    bool operator()(const KOBSearchOption& a, const KOBSearchOption& b) const;
};

// One field the search windows and the script class offer: its label, its
// value editor, its choices and the filter element its values build.
struct KOBSearchField
{
    static constexpr int32_t kFieldCount = 31;

    Zel::PString labelKey;
    Zel::PString label;
    Zel::PString defaultValue;
    int32_t fieldId = kFieldCount;
    int32_t valueType = KOBSearchValueNone;
    uint8_t inGamePanel = 0;
    Zel::PString fieldName;
    std::set<KOBSearchOption, KOBSearchOptionOrder> options;

    // The element for a chosen option or a typed value (owned by the
    // caller), or null when the value fits no rule of the field.
    KOBFilterElement* BuildFilterElement(const Zel::PString& value) const;

    // The localised texts the values are compared with, taken with the
    // labels when the table was built.
    struct Texts;
    std::shared_ptr<const Texts> texts;
};

// The table of the 31 fields, built on the first call (labels and options
// localised then) and the same on every later call; read-only afterwards.
const KOBSearchField* KOBGetSearchFields();
// A fresh table with the current interface texts.
std::vector<KOBSearchField> KOBMakeSearchFields();
// The entry whose field name is the element's, or null (a group, an
// "unknown" kind, a null element).
const KOBSearchField* KOBFindSearchField(const KOBFilterElement* element);

// The one search behind every look-up of assets by category (the gameplay
// menus, the settings window's library pages, the scripts' SearchAssets):
// the assets whose category list matches the filter text, that may be listed
// and are not obsolete; with localOnly only those installed, usable and
// enabled; with topRatedOnly only those rated 4 or 5.
std::unique_ptr<KOBFilterElementGroup> KOBMakeCategorySearch(const char* categoryFilter, bool localOnly,
                                                             bool topRatedOnly);
// Adds what that search finds over the index.
void KOBFindAssetsByCategory(AssetIndex& index, const char* categoryFilter, bool localOnly, KUIDSet& result);
// The same for installed assets only; with topRatedOnly only those rated 4 or 5.
void KOBFindLocalAssetsByCategory(const char* categoryFilter, KUIDSet& result, bool topRatedOnly);
void KOBFindLocalAssetsByCategory(AssetIndex& index, const char* categoryFilter, KUIDSet& result, bool topRatedOnly);
