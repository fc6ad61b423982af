/*
 * Turns what a user picks or types in a search window into filter elements. KOBMakeSearchFields
 * joins the static rows with localised labels and options, and KOBGetSearchFields keeps one such
 * table for the whole run. BuildFilterElement then compares a value with the localised texts its
 * table was built with, which the fields share, and picks a rule by field id. The category
 * searches at the end skip the table and put their filter group together directly.
 */
#include "filters/KOBSearchField.h"

#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBFilterElementTimestamp.h"
#include "filters/KOBFilterServices.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "strings/InterfaceTextDB.h"
#include "time/CXClock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

// The codes use the filter form of KOBMatchListFilter: ';' joins patterns that must all hold, '-'
// excludes an entry and '|' separates alternatives. "FIXD;-BD;-IND" therefore asks for FIXD
// without BD and without IND.
struct CategoryRow
{
    const char* labelKey;
    const char* codes;
};

// In the order values are compared; the first equal label decides.
const CategoryRow kCategories[] = {
    {"$srch_cat_buildings", "BD"},
    {"$srch_cat_commodity", "CY"},
    {"$srch_cat_driver", "DR"},
    {"$srch_cat_fauna", "FA"},
    {"$srch_cat_fixed_track", "FIXD;-BD;-IND"},
    {"$srch_cat_flora", "FL"},
    {"$srch_cat_html", "HT"},
    {"$srch_cat_industry", "IND;ACTV"},
    {"$srch_cat_mesh", "CMP;MESH"},
    {"$srch_cat_people", "PP"},
    {"$srch_cat_route", "RT"},
    {"$srch_cat_rule", "RU"},
    {"$srch_cat_scenario", "SC"},
    {"$srch_cat_scenery", "SY;-FL;-FA;-BD;-PP;-VE"},
    {"$srch_cat_script", "SQ"},
    {"$srch_cat_session", "SS"},
    {"$srch_cat_locos", "LOCO"},
    {"$srch_cat_rolling_stock", "ROLL"},
    {"$srch_cat_sound", "SD"},
    {"$srch_cat_spline", "SPLN"},
    {"$srch_cat_brush", "BRSH"},
    {"$srch_cat_txtenv", "TX;ENV"},
    {"$srch_cat_txtnonenv", "TX;-ENV"},
    {"$srch_cat_track", "TK"},
    {"$srch_cat_bridge", "TK;BRG"},
    {"$srch_cat_tunnel", "TK;TUN"},
    {"$srch_cat_trackobj", "TO"},
    {"$srch_cat_train", "TR;TV"},
    {"$srch_cat_traincomp", "CMP"},
    {"$srch_cat_vehicle", "VE"},
    {"$srch_cat_engine", "TR;CMP;ESPC"},
    {"$srch_cat_soundeng", "TR;CMP;ESND;SD"},
    {"$srch_cat_soundhrn", "TR;CMP;HORN;SD"},
    {"$srch_cat_bogey", "TR;CMP;BOGY"},
    {"$srch_cat_interior", "TR;CMP;INTR"},
    {"$srch_cat_tender", "TR;TV;TEND"},
    {"$srch_cat_consist", "CN"},
    {"$srch_cat_achievement", "ACHG|ACHC"},
    {"$srch_cat_payware", "PAY"},
    {"$srch_cat_savedgame", "SG"},
};
// Also the size of Texts::categories, so one index names the same category in both arrays.
constexpr size_t kCategoryCount = sizeof kCategories / sizeof kCategories[0];

// Index 0 is the unset rating and index r + 1 is the rating r, an offset that BuildFilterElement
// relies on.
const char* const kRatingKeys[] = {"$srch_rating_unset", "$srch_rating_zero", "$srch_rating_one", "$srch_rating_two",
                                   "$srch_rating_three", "$srch_rating_four", "$srch_rating_five"};

// The maker's own content authors, ended by -1.
const int32_t kBuiltInAuthors[] = {30501, 30671, 44560, 68787, 69871, 77185, 81585, 122285, 215400, 278417, 401543, -1};

// The id is also the index of the field in the finished table, so ids must be unique and below
// kFieldCount.
struct FieldRow
{
    int32_t id;
    const char* fieldName; // null: no single element reports the field
    const char* labelKey;
    int32_t valueType;
    uint8_t inGamePanel;
};

// BoolKindOf, KOBMakeSearchFields and BuildFilterElement use these ids as plain numbers, so
// renumbering a row means changing them as well. No row has the id 16, and that entry of the table
// keeps the defaults of KOBSearchField.
const FieldRow kFields[] = {
    {0, "asset-id", "$srch_asset", KOBSearchValueText, 1},
    {1, "author", "$srch_author", KOBSearchValueText, 1},
    {2, "builtin", "$srch_builtin", KOBSearchValueBoolean, 1},
    {3, "category-list", "$srch_category", KOBSearchValueChoice, 1},
    {4, "installation-timestamp", "$srch_installed", KOBSearchValueDate, 1},
    {5, "modification-timestamp", "$srch_modified", KOBSearchValueDate, 1},
    {6, "era-list", "$srch_era", KOBSearchValueChoice, 1},
    {7, "faulty", "$srch_faulty", KOBSearchValueBoolean, 1},
    {8, "warnings", "$srch_warnings", KOBSearchValueBoolean, 1},
    {9, "has-missing-dependencies", "$srch_missing_depend", KOBSearchValueBoolean, 1},
    {10, "has-faulty-dependencies", "$srch_faulty_depend", KOBSearchValueBoolean, 1},
    {11, "keyword-list", "$srch_keywords", KOBSearchValueText, 1},
    {12, "locally-modified", "$srch_locally_modified", KOBSearchValueBoolean, 1},
    {13, "local", "$srch_loc_installed", KOBSearchValueBoolean, 0},
    {14, "tessary", "$srch_loc_on_tsy", KOBSearchValueBoolean, 0},
    {15, "is-payware", "$srch_loc_payware", KOBSearchValueBoolean, 1},
    {17, "in-archive", "$srch_loc_archived", KOBSearchValueBoolean, 1},
    {18, "locally-enabled", "$srch_loc_enabled", KOBSearchValueBoolean, 0},
    {19, "asset-name", "$srch_name", KOBSearchValueText, 1},
    {20, "obsolete", "$srch_obsolete", KOBSearchValueBoolean, 0},
    {21, "open-for-edit", "$srch_open_for_edit", KOBSearchValueBoolean, 0},
    {22, nullptr, "$srch_out_of_date", KOBSearchValueBoolean, 1},
    {23, "local-rating", "$srch_rating", KOBSearchValueChoice, 1},
    {24, "region-list", "$srch_region", KOBSearchValueChoice, 1},
    {25, "version", "$srch_minvers", KOBSearchValueText, 1},
    {26, "has-script-source", "$srch_hasscriptsource", KOBSearchValueBoolean, 1},
    {27, nullptr, "$srch_savedfilter", KOBSearchValueChoice, 0},
    {28, nullptr, "$srch_group_and", KOBSearchValueGroup, 1},
    {29, nullptr, "$srch_group_and_not", KOBSearchValueGroup, 1},
    {30, nullptr, "$srch_group_or", KOBSearchValueGroup, 1},
};

// The Bool kind of each boolean field id, -1 for the others.
int32_t BoolKindOf(int32_t id)
{
    // Field 22 is boolean as well but is left out here, because it asks for the opposite of its
    // Bool kind and BuildFilterElement handles it separately.
    switch (id) {
    case 2:
        return KOBFilterElementBool::kBuiltin;
    case 7:
        return KOBFilterElementBool::kFaulty;
    case 8:
        return KOBFilterElementBool::kWarnings;
    case 9:
        return KOBFilterElementBool::kHasMissingDependencies;
    case 10:
        return KOBFilterElementBool::kHasFaultyDependencies;
    case 12:
        return KOBFilterElementBool::kLocallyModified;
    case 13:
        return KOBFilterElementBool::kLocal;
    case 14:
        return KOBFilterElementBool::kTessary;
    case 15:
        return KOBFilterElementBool::kIsPayware;
    case 17:
        return KOBFilterElementBool::kInArchive;
    case 18:
        return KOBFilterElementBool::kLocallyEnabled;
    case 20:
        return KOBFilterElementBool::kObsolete;
    case 21:
        return KOBFilterElementBool::kOpenForEdit;
    case 26:
        return KOBFilterElementBool::kHasScriptSource;
    default:
        return -1;
    }
}

Zel::PString Localised(const char* key)
{
    return InterfaceTextDB::GetString(key, true);
}

// The view does not own its characters, so the string has to outlive it and stay unchanged
// meanwhile.
std::string_view View(const Zel::PString& text)
{
    return std::string_view(text.TextOrEmpty(), text.Length());
}

// Midnight in the local time zone, as seconds since 1970. If the time cannot be broken down into
// local fields, the current second is returned instead.
uint64_t StartOfToday()
{
    const time_t now = time_t(CXClock::RealtimeNanos() / 1000000000);
    struct tm local;
    if (!localtime_r(&now, &local))
        return uint64_t(now);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // With -1 mktime works out itself whether daylight saving is in force at midnight. On the day
    // of a clock change that can differ from the flag localtime_r gave for the current time.
    local.tm_isdst = -1;
    const time_t start = mktime(&local);
    // A negative result, which includes the -1 of a failed mktime, would turn into a huge unsigned
    // number, so it becomes 0.
    return start < 0 ? 0 : uint64_t(start);
}

// Digits only and within 64 bits, else the start of the current day.
uint64_t DayStart(const Zel::PString& value)
{
    const std::string_view text = View(value);
    if (text == "today")
        return StartOfToday();
    uint64_t seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return StartOfToday();
        const uint64_t digit = uint64_t(c - '0');
        // The test comes before the multiplication, since an unsigned overflow would wrap
        // unnoticed. With seconds at 1844674407370955161 the digit 5 still fits and gives
        // UINT64_MAX, while for 6 the limit drops to 1844674407370955160 and the value is refused.
        if (seconds > (UINT64_MAX - digit) / 10)
            return StartOfToday();
        seconds = seconds * 10 + digit;
    }
    // The number is returned as given and not rounded to a midnight, so "90000" gives 90000.
    return seconds;
}

// Collects the ids of a comma-separated text into one set, skipping the spaces after each comma.
// The result is null when the set ends up empty.
KOBFilterElement* AssetIDElement(const Zel::PString& value)
{
    const std::string_view text = View(value);
    KUIDSet kuids;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        std::string piece(text.substr(start, end - start));
        // Only a piece followed by a comma is cut to 31 characters; the last piece, or a text
        // without commas, is parsed at full length.
        if (!last && piece.size() > 31)
            piece.resize(31);
        kuids.Insert(KUID::Parse(piece.c_str(), false));
        if (last)
            break;
        start = end + 1;
        while (start < text.size() && text[start] == ' ')
            ++start;
    }
    if (kuids.IsEmpty())
        return nullptr;
    return new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetID, kuids);
}

// The value is lowered first, so the special names and the name look-up do not depend on how the
// user typed the case.
KOBFilterElement* AuthorElement(const Zel::PString& value)
{
    Zel::PString lower = value;
    lower.ToLower();
    const std::string_view text = View(lower);
    KOBFilterServices& services = KOBFilterServices::Get();
    if (text == "belko") {
        // This one name stands for many authors: a range of negative ids, whose low bound is
        // inclusive and whose high bound -2 is not, or any id of kBuiltInAuthors.
        auto* group =
            new KOBFilterElementGroup(new KOBFilterElementInt(KOBFilterElementInt::kAuthor, INT32_MIN, -2, 1, 0));
        // One matching member is enough; an author id cannot equal several listed ids at once.
        group->SetMatchAll(0);
        // The -1 ends the list, so it can never be an author id in it.
        for (const int32_t* id = kBuiltInAuthors; *id != -1; ++id)
            group->Add(new KOBFilterElementInt(KOBFilterElementInt::kAuthor, *id, *id, 1, 1));
        return group;
    }
    // Both ways lead to a single id, which the element below takes as its low and its high bound,
    // making an exact match.
    const int32_t user =
        text == "#self" ? services.GetCurrentUserId() : services.GetAuthorIdByName(lower.TextOrEmpty());
    return new KOBFilterElementInt(KOBFilterElementInt::kAuthor, user, user, 1, 1);
}

// Finds assets of the given version or later. strtod stops at the first character it cannot use,
// so "3.5x" counts as 3.5, and a text with no number at its start counts as 0, as does an empty
// value.
KOBFilterElement* VersionElement(const Zel::PString& value)
{
    double number = 0.0;
    if (value.Length() > 0) {
        char* end = nullptr;
        number = std::strtod(value.TextOrEmpty(), &end);
    }
    const int32_t v = KOBFilterElementInt::VersionValue(float(number));
    return new KOBFilterElementGroup(new KOBFilterElementInt(KOBFilterElementInt::kVersion, v, INT32_MAX, 1, 1));
}

} // namespace

// One instance is shared by the fields of a table. Values are thus compared with the very texts
// that were offered as options, even if the interface language changes after the table was built.
struct KOBSearchField::Texts
{
    Zel::PString trueText;
    Zel::PString falseText;
    Zel::PString post2000;
    Zel::PString ratings[7];
    Zel::PString categories[kCategoryCount];
};

bool KOBSearchOptionOrder::operator()(const KOBSearchOption& a, const KOBSearchOption& b) const
{
    // The common length is compared first and a tie goes to the shorter text, so "Track" comes
    // before "Tracks". Two options with equal text are the same to the set, which keeps only the
    // first.
    const std::string_view x = View(a.text), y = View(b.text);
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    const int order = n ? std::memcmp(x.data(), y.data(), n) : 0;
    return order != 0 ? order < 0 : x.size() < y.size();
}

// Fills the rows first, because the later steps reach single fields by their id and the boolean
// step goes by the value type set from the row.
std::vector<KOBSearchField> KOBMakeSearchFields()
{
    auto texts = std::make_shared<KOBSearchField::Texts>();
    std::vector<KOBSearchField> fields(KOBSearchField::kFieldCount);
    for (const FieldRow& row : kFields) {
        KOBSearchField& field = fields[size_t(row.id)];
        field.labelKey = Zel::PString(row.labelKey);
        field.label = Localised(row.labelKey);
        field.fieldId = row.id;
        field.valueType = row.valueType;
        field.inGamePanel = row.inGamePanel;
        field.fieldName = Zel::PString(row.fieldName);
    }

    texts->trueText = Localised("$srch_boolean_true");
    texts->falseText = Localised("$srch_boolean_false");
    // This covers every field of boolean type, including 22, which BoolKindOf does not know.
    for (KOBSearchField& field : fields) {
        if (field.valueType == KOBSearchValueBoolean) {
            field.options.insert({texts->trueText});
            field.options.insert({texts->falseText});
            field.defaultValue = texts->trueText;
        }
    }

    KOBSearchField& regions = fields[24];
    for (const Zel::PString& name : KOBFilterServices::Get().GetRegionNames())
        regions.options.insert({name});
    // The set is sorted, so the default is the first region in byte order, not the first one the
    // services listed.
    if (!regions.options.empty())
        regions.defaultValue = regions.options.begin()->text;

    KOBSearchField& categories = fields[3];
    for (size_t i = 0; i < kCategoryCount; ++i) {
        // Kept at the index of its row, so that a chosen label leads back to the codes in
        // kCategories.
        texts->categories[i] = Localised(kCategories[i].labelKey);
        categories.options.insert({texts->categories[i]});
    }
    categories.defaultValue = Localised("$srch_cat_route");

    KOBSearchField& eras = fields[6];
    // Gives the 20 decades from 1800 to 1990. Later decades are offered only through the single
    // entry added below.
    for (int year = 1800; year <= 1990; year += 10) {
        Zel::PString text;
        text.Format("%d", year);
        eras.options.insert({text});
    }
    texts->post2000 = Localised("$srch_era_post2000");
    eras.options.insert({texts->post2000});
    eras.defaultValue = texts->post2000;

    KOBSearchField& rating = fields[23];
    for (size_t i = 0; i < 7; ++i) {
        texts->ratings[i] = Localised(kRatingKeys[i]);
        rating.options.insert({texts->ratings[i]});
    }
    rating.defaultValue = texts->ratings[0];

    // Without these texts BuildFilterElement returns null for every value, so each field gets
    // them, the unused entry 16 included.
    for (KOBSearchField& field : fields)
        field.texts = texts;
    return fields;
}

const KOBSearchField* KOBGetSearchFields()
{
    // Built once, under the guard of the function-local static.
    static const std::vector<KOBSearchField> fields = KOBMakeSearchFields();
    // The vector is const and lives until the program ends, so pointers to its entries stay valid.
    return fields.data();
}

const KOBSearchField* KOBFindSearchField(const KOBFilterElement* element)
{
    if (!element)
        return nullptr;
    const Zel::PString name = element->GetFieldName();
    // Some rows have no field name, so a nameless element is turned away before the comparison
    // could pair it with one of them.
    if (name.IsNull())
        return nullptr;
    const KOBSearchField* fields = KOBGetSearchFields();
    for (int32_t i = 0; i < KOBSearchField::kFieldCount; ++i) {
        if (fields[i].fieldName == name)
            return &fields[i];
    }
    return nullptr;
}

// Boolean fields are settled first through BoolKindOf, and the switch handles the rest. The value
// must be the localised text of an option, not its key or code, except in fields that take typed
// text.
KOBFilterElement* KOBSearchField::BuildFilterElement(const Zel::PString& value) const
{
    // Ids above 26 are the saved filter and the group rows, which no single value can describe. A
    // default-constructed field has the id 31 and stops here too.
    if (fieldId > 26 || fieldId == 16 || !texts)
        return nullptr;
    // Most rules refuse an empty value, but the boolean fields, field 22 and the version field
    // still build an element from it.
    const bool empty = value.Length() == 0;

    const int32_t boolKind = BoolKindOf(fieldId);
    if (boolKind >= 0) {
        auto* group = new KOBFilterElementGroup(new KOBFilterElementBool(boolKind));
        // Only the exact "false" text negates the test; anything else, an empty value included,
        // counts as true.
        group->SetNegate(value == texts->falseText ? 1 : 0);
        return group;
    }

    switch (fieldId) {
    case 0:
        return empty ? nullptr : AssetIDElement(value);
    case 1:
        return empty ? nullptr : AuthorElement(value);
    case 3:
        if (empty)
            return nullptr;
        for (size_t i = 0; i < kCategoryCount; ++i) {
            if (texts->categories[i] == value)
                return new KOBFilterElementString(KOBFilterElementString::kCategoryList,
                                                  Zel::PString(kCategories[i].codes));
        }
        return nullptr;
    case 4:
    case 5: {
        if (empty)
            return nullptr;
        // A date is matched as a range of 86400 seconds from this start, with both ends inclusive.
        // For a start of 1000 the range runs from 1000 to 87400.
        const uint64_t start = DayStart(value);
        return new KOBFilterElementTimestamp(fieldId == 4 ? KOBFilterElementTimestamp::kInstallation
                                                          : KOBFilterElementTimestamp::kModification,
                                             start, start + 86400, 1, 1);
    }
    case 6: {
        if (empty)
            return nullptr;
        // A single decade is its own code in the era list, so the text goes into the filter
        // unchanged.
        if (value != texts->post2000)
            return new KOBFilterElementString(KOBFilterElementString::kEraList, value);
        // Any one of the decades: an asset rarely lists all six.
        auto* group = new KOBFilterElementGroup();
        group->SetMatchAll(0);
        for (const char* decade : {"2000", "2010", "2020", "2030", "2040", "2050"})
            group->Add(new KOBFilterElementString(KOBFilterElementString::kEraList, Zel::PString(decade)));
        return group;
    }
    case 11: {
        if (empty)
            return nullptr;
        // A text that parses as an asset id searches for that asset; only other texts are treated
        // as keywords.
        const KUID kuid = KUID::Parse(value.TextOrEmpty(), true);
        if (!kuid.IsNull())
            return new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetID, kuid);
        const CXString words = AssetIndexRec::KeywordsFromText(value.TextOrEmpty());
        return new KOBFilterElementString(KOBFilterElementString::kKeywordList,
                                          Zel::PString(words.Text(), uint32_t(words.Length())));
    }
    case 19:
        return empty ? nullptr : new KOBFilterElementString(KOBFilterElementString::kAssetName, value);
    case 22: {
        auto* group = new KOBFilterElementGroup(new KOBFilterElementBool(KOBFilterElementBool::kUpToDate));
        // The field asks whether an asset is out of date while the element tests that it is up to
        // date, so here "true" is the negated case, the reverse of the other boolean fields.
        group->SetNegate(value != texts->falseText ? 1 : 0);
        return group;
    }
    case 23: {
        if (empty)
            return nullptr;
        // Stays 255 for the unset text and for any text that is no rating. The text at ratings[4],
        // for example, is found at r = 3 and gives the rating 3.
        int32_t rating = 255;
        for (int32_t r = 0; r <= 5; ++r) {
            if (texts->ratings[r + 1] == value) {
                rating = r;
                break;
            }
        }
        return new KOBFilterElementInt(KOBFilterElementInt::kLocalRating, rating, rating, 1, 1);
    }
    case 24: {
        // The list filter needs the region's code, not its name. A name without a code, as well as
        // an empty value, ends in null.
        const Zel::PString code = KOBFilterServices::Get().GetRegionCode(value.TextOrEmpty());
        if (code.Length() == 0)
            return nullptr;
        return new KOBFilterElementString(KOBFilterElementString::kRegionList, code);
    }
    case 25:
        return VersionElement(value);
    default:
        return nullptr;
    }
}

void KOBFindLocalAssetsByCategory(const char* categoryFilter, KUIDSet& result, bool topRatedOnly)
{
    KOBFindLocalAssetsByCategory(AssetIndex::Global(), categoryFilter, result, topRatedOnly);
}

// Each condition is a separate member of one group, and the obsolete test goes in negated through
// AddNot. The group owns nothing of the caller's text beyond the string built here, and a null
// filter is passed on as an empty text.
std::unique_ptr<KOBFilterElementGroup> KOBMakeCategorySearch(const char* categoryFilter, bool localOnly,
                                                             bool topRatedOnly)
{
    using Bool = KOBFilterElementBool;
    auto group = std::make_unique<KOBFilterElementGroup>();
    if (localOnly) {
        group->Add(new Bool(Bool::kLocal));
        group->Add(new Bool(Bool::kLocallyAvailable));
        group->Add(new Bool(Bool::kLocallyEnabled));
    }
    group->Add(new Bool(Bool::kListingPrivilege));
    group->AddNot(new Bool(Bool::kObsolete));
    group->Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList,
                                          Zel::PString(categoryFilter ? categoryFilter : "")));
    // Both bounds are inclusive, so 4 and 5 pass while unset ratings, searched elsewhere as 255,
    // do not.
    if (topRatedOnly)
        group->Add(new KOBFilterElementInt(KOBFilterElementInt::kLocalRating, 4, 5, 1, 1));
    return group;
}

void KOBFindAssetsByCategory(AssetIndex& index, const char* categoryFilter, bool localOnly, KUIDSet& result)
{
    // The temporary group lives until the end of the full expression, so it is still there while
    // the search runs.
    KOBMakeCategorySearch(categoryFilter, localOnly, false)->FindMatchingAssets(index, result);
}

// The local conditions are always on here; the overload without an index ends up here with the
// global one.
void KOBFindLocalAssetsByCategory(AssetIndex& index, const char* categoryFilter, KUIDSet& result, bool topRatedOnly)
{
    KOBMakeCategorySearch(categoryFilter, true, topRatedOnly)->FindMatchingAssets(index, result);
}
