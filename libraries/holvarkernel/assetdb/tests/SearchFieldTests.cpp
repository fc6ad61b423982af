/*
 * Checks the table of search fields from both ends: what the table holds, and what the filter
 * elements built from its values find. A value typed for a field goes through BuildFilterElement,
 * and the resulting element is then compared by its field name and value text or run over an
 * index. Texts come from the static InterfaceTextDB and user, author and region data from an
 * installed KOBFilterServices, so both must be in place before an element is built. The index
 * tests work out their expected answers with a plain predicate over their own copies of the
 * records, independent of the filter code.
 */
#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBFilterElementTimestamp.h"
#include "filters/KOBFilterServices.h"
#include "filters/KOBSearchField.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDSet.h"
#include "strings/InterfaceTextDB.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Text(const Zel::PString& text)
{
    return text.TextOrEmpty();
}

// The installation's English texts.
class EnglishTexts : public ::testing::Test
{
protected:
    // InterfaceTextDB is shared by the whole process, so what is loaded here stays in force until
    // TearDown. A derived fixture that overrides SetUp has to call this one, or its labels and
    // option values won't be the English ones the tests compare with.
    void SetUp() override
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
    }
    void TearDown() override
    {
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
    }
    // Indexes by position in the table, which equals the field id except at position 16, whose
    // entry carries id 31.
    static const KOBSearchField& Field(int id) { return KOBGetSearchFields()[id]; }
    // Takes ownership of the raw pointer the field returns. The result is null when the value
    // yields no element, so check it before dereferencing.
    static std::unique_ptr<KOBFilterElement> Build(int id, const char* value)
    {
        return std::unique_ptr<KOBFilterElement>(Field(id).BuildFilterElement(Zel::PString(value)));
    }
};

class Services : public KOBFilterServices
{
public:
    Services() : m_previous(KOBFilterServices::Install(this)) {}
    ~Services() override { KOBFilterServices::Install(m_previous); }
    // Counts the call and marks the record validated without touching its status bits, so the
    // faulty flags set by a fixture remain the ones the filter sees.
    void ValidateAssetNow(AssetIndexRec& record) override
    {
        ++validations;
        record.cacheFlags |= AssetIndexRec::kValidated;
    }
    int32_t GetCurrentUserId() override { return 500; }
    // The comparison is exact, yet the case table below expects "Ann" to give 321. That only works
    // if the name is in lower case by the time it arrives here. Other names give 0.
    int32_t GetAuthorIdByName(const char* name) override { return std::string(name) == "ann" ? 321 : 0; }
    // Germany is listed before Austria on purpose for the table test: the default there must be
    // Austria, which shows that the options are sorted and don't keep this order.
    std::vector<Zel::PString> GetRegionNames() override { return {Zel::PString("Germany"), Zel::PString("Austria")}; }
    // An unknown name gives a null string, not an empty code.
    Zel::PString GetRegionCode(const char* name) override
    {
        const std::string n(name);
        return n == "Germany" ? Zel::PString("DE") : n == "Austria" ? Zel::PString("AT") : Zel::PString();
    }
    // Atomic so that no count is lost if records are validated on several threads at once.
    std::atomic<int> validations{0};

private:
    // Not owned; only kept to be reinstalled, so it has to outlive this object.
    KOBFilterServices* m_previous;
};

TEST_F(EnglishTexts, TheTableHoldsThirtyOneFieldsInIdOrder)
{
    Services services;
    const KOBSearchField* fields = KOBGetSearchFields();
    // A second call must hand out the same table, since callers keep pointers and references into
    // it.
    EXPECT_EQ(fields, KOBGetSearchFields());
    for (int id = 0; id < KOBSearchField::kFieldCount; ++id) {
        // Position 16 is a gap in the numbering: no value type, no label, and BuildFilterElement
        // gives null for it, as the case table below also expects.
        if (id == 16) {
            EXPECT_EQ(fields[id].fieldId, 31);
            EXPECT_EQ(fields[id].valueType, KOBSearchValueNone);
            EXPECT_TRUE(fields[id].labelKey.IsNull());
            continue;
        }
        EXPECT_EQ(fields[id].fieldId, id);
        EXPECT_FALSE(fields[id].labelKey.IsNull());
        if (fields[id].valueType == KOBSearchValueBoolean) {
            EXPECT_EQ(Text(fields[id].defaultValue), "True") << id;
            EXPECT_EQ(fields[id].options.size(), 2u);
        }
    }
    EXPECT_EQ(Text(fields[19].label), "Name");
    EXPECT_EQ(Text(fields[19].fieldName), "asset-name");
    EXPECT_TRUE(fields[22].fieldName.IsNull());
    EXPECT_EQ(fields[13].inGamePanel, 0);
    EXPECT_EQ(fields[3].options.size(), 40u);
    EXPECT_EQ(Text(fields[3].defaultValue), "Routes");

    // Eras in byte order: "1800" first, the post-2000 text among them by its bytes.
    std::vector<std::string> eras;
    // The decades 1800 to 1990 make 20 entries, and the open-ended text makes 21. It sorts last
    // because its first byte '2' is greater than the '1' that starts the others.
    for (const KOBSearchOption& option : fields[6].options)
        eras.push_back(Text(option.text));
    ASSERT_EQ(eras.size(), 21u);
    EXPECT_EQ(eras.front(), "1800");
    EXPECT_EQ(eras[1], "1810");
    EXPECT_EQ(eras.back(), "2000 and later");
    EXPECT_EQ(Text(fields[6].defaultValue), "2000 and later");

    // Regions come from the region table; the default is the first in order.
    EXPECT_EQ(fields[24].options.size(), 2u);
    EXPECT_EQ(Text(fields[24].defaultValue), "Austria");
    EXPECT_EQ(Text(fields[23].defaultValue), "Not rated");
}

TEST_F(EnglishTexts, ElementsFindTheirField)
{
    KOBFilterElementBool obsolete(KOBFilterElementBool::kObsolete);
    ASSERT_NE(KOBFindSearchField(&obsolete), nullptr);
    EXPECT_EQ(KOBFindSearchField(&obsolete)->fieldId, 20);
    // Boolean fields build groups, but a group on its own doesn't lead back to a field, so the
    // lookup gives null for it just as for an unknown kind or a null pointer.
    KOBFilterElementGroup group;
    EXPECT_EQ(KOBFindSearchField(&group), nullptr);
    KOBFilterElementBool unknown(99);
    EXPECT_EQ(KOBFindSearchField(&unknown), nullptr);
    EXPECT_EQ(KOBFindSearchField(nullptr), nullptr);
    KOBFilterElementInt rating(0, 1, 1, 1, 1);
    EXPECT_EQ(KOBFindSearchField(&rating)->fieldId, 23);
}

// Uses its own text folder instead of the EnglishTexts fixture, with a table that has only two of
// the keys.
TEST(SearchFields, AMissingTranslationShowsTheKey)
{
    vosktest::TempFolder folder("vosk-search-texts");
    std::filesystem::create_directories(folder / "strings");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before SetFolder can read it.
    std::ofstream(folder / "strings/core.txt") << "$srch_rating_zero \"none\"\n$srch_boolean_true \"yes\"\n";
    InterfaceTextDB::SetLanguage("US");
    InterfaceTextDB::SetFolder(CXString((folder / "").c_str()));
    // Makes a separate table rather than using the shared one, so the incomplete texts can't leak
    // into other tests.
    const std::vector<KOBSearchField> fields = KOBMakeSearchFields();
    // The texts are dropped before the checks, so the fields must hold their own copies. The
    // element built from "none" further down also depends on that.
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Clear();
    EXPECT_EQ(Text(fields[23].defaultValue), "$srch_rating_unset");
    EXPECT_EQ(fields[23].options.count({Zel::PString("$srch_rating_unset")}), 1u);
    EXPECT_EQ(Text(fields[2].defaultValue), "yes");
    // Built on the localised texts of that table.
    std::unique_ptr<KOBFilterElement> zero(fields[23].BuildFilterElement(Zel::PString("none")));
    EXPECT_EQ(Text(zero->GetValueText()), "[0,0]");
}

TEST_F(EnglishTexts, ValuesBuildTheirElements)
{
    Services services;
    // One typed value and the element expected from it, compared by field name and value text.
    struct Case
    {
        int id;
        const char* value;
        const char* field; // null: no element
        const char* text;
    };
    // Some rows show a conversion. Version "3.5" becomes 350, build times one hundred, with the
    // largest int as its upper end, and an empty version starts at 0. Timestamp "86400" is a
    // start, and the end lies 86400 seconds later at 172800. Keywords are folded and split at the
    // space, but a KUID typed into the keyword field becomes an asset-id element. "abc" as an
    // asset id still gives an element, whereas an empty text gives none.
    const Case cases[] = {
        {0, "<kuid:1:2>, <kuid2:3:4:5>", "asset-id", "<kuid:1:2>, <kuid2:3:4:5>"},
        {0, "abc", "asset-id", "<NULL>"},
        {0, "", nullptr, nullptr},
        {1, "#SELF", "author", "[500,500]"},
        {1, "Ann", "author", "[321,321]"},
        {1, "nobody", "author", "[0,0]"},
        {2, "True", "group", "builtin:(true)"},
        {3, "Bridge", "category-list", "TK;BRG"},
        {3, "Fixed track", "category-list", "FIXD;-BD;-IND"},
        {3, "Nothing", nullptr, nullptr},
        {4, "86400", "installation-timestamp", "[86400,172800]"},
        {5, "5", "modification-timestamp", "[5,86405]"},
        {6, "1990", "era-list", "1990"},
        {11, "Steel Girder", "keyword-list", "steel;girder"},
        {11, "<kuid:7:8>", "asset-id", "<kuid:7:8>"},
        {16, "x", nullptr, nullptr},
        {19, "\"Box\"", "asset-name", "Box"},
        {23, "Not rated", "local-rating", "[255,255]"},
        {23, "4 stars", "local-rating", "[4,4]"},
        {24, "Germany", "region-list", "DE"},
        {24, "Atlantis", nullptr, nullptr},
        {25, "3.5", "group", "version:([350,2147483647])"},
        {25, "", "group", "version:([0,2147483647])"},
        {27, "x", nullptr, nullptr},
        {30, "x", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto element = Build(c.id, c.value);
        if (!c.field) {
            EXPECT_EQ(element, nullptr) << c.id << " " << c.value;
            continue;
        }
        // Fatal on purpose: the next checks dereference the element.
        ASSERT_NE(element, nullptr) << c.id << " " << c.value;
        EXPECT_EQ(Text(element->GetFieldName()), c.field) << c.id << " " << c.value;
        EXPECT_EQ(Text(element->GetValueText()), c.text) << c.id << " " << c.value;
    }

    // True and false of a boolean field; out of date negates the other way.
    auto faultyFalse = Build(7, "False");
    EXPECT_EQ(static_cast<KOBFilterElementGroup&>(*faultyFalse).GetNegate(), 1);
    // The temporary owner returned by Build lives until the end of the full statement, so the
    // reference is valid for the GetNegate call but must not be stored.
    EXPECT_EQ(static_cast<KOBFilterElementGroup&>(*Build(7, "True")).GetNegate(), 0);
    EXPECT_EQ(static_cast<KOBFilterElementGroup&>(*Build(22, "True")).GetNegate(), 1);
    EXPECT_EQ(static_cast<KOBFilterElementGroup&>(*Build(22, "False")).GetNegate(), 0);

    // "belko": the negative user ids and the maker's own authors.
    auto maker = Build(1, "Belko");
    const auto& makerGroup = static_cast<KOBFilterElementGroup&>(*maker);
    // Match-all is off, so one accepting element of the twelve is enough. The first covers the ids
    // from the smallest int up to -3, because the round bracket leaves -2 out.
    EXPECT_EQ(makerGroup.GetMatchAll(), 0);
    EXPECT_EQ(makerGroup.GetCount(), 12u);
    EXPECT_EQ(Text(makerGroup.GetElement(0)->GetValueText()), "[-2147483648,-2)");

    // Post-2000: any of six decades.
    auto late = Build(6, "2000 and later");
    EXPECT_EQ(Text(late->GetValueText()),
              "era-list:(2000), era-list:(2010), era-list:(2020), era-list:(2030), era-list:(2040), era-list:(2050)");
    AssetIndexRec record(KUID(1, 1, 0));
    record.eraList = CXString("2020");
    // The cheap pass alone must decide this: 2020 is one of the six decades, and the eras are
    // already in the record.
    EXPECT_EQ(late->Match(record, false), KOBFilterMatch::Match);

    // "today" is a one-day window from local midnight, both ends included.
    auto today = Build(4, "today");
    const auto& window = static_cast<KOBFilterElementTimestamp&>(*today);
    EXPECT_EQ(window.GetHigh() - window.GetLow(), 86400u);
    EXPECT_EQ(window.GetLowInclusive() + window.GetHighInclusive(), 2);
    // "12x" isn't a whole number, so it is treated like "today" and gives the same start.
    EXPECT_EQ(static_cast<KOBFilterElementTimestamp&>(*Build(4, "12x")).GetLow(), window.GetLow());
}

// About 20 records: authors 500 (the user) and 77, builds around 3.5,
// three category lists, every fourth record faulty.
class SearchIndex : public EnglishTexts
{
protected:
    // Categories repeat every 3 records, builds every 4 and ratings every 5, so the properties mix
    // differently along the 20 records. Faulty records are those with i % 4 == 0, which also have
    // build 3.0. The build 3.49 sits just under the 3.5 limit and must be rejected by the version
    // filter.
    void SetUp() override
    {
        EnglishTexts::SetUp();
        const char* codes[] = {"TK;BRG", "TK", "SPLN;BRG"};
        const float builds[] = {3.0f, 3.49f, 3.5f, 4.0f};
        for (int i = 0; i < 20; ++i) {
            AssetIndexRec record(KUID(i < 10 ? 500 : 77, i, 0));
            record.name = CXString::Format("Asset %d", i);
            record.kindCodes = CXString(codes[i % 3]);
            record.build = builds[i % 4];
            record.localPath = Zel::String("local/asset");
            if (i % 4 == 0)
                record.status1 |= AssetIndexRec::kFaulty;
            record.localRating = uint8_t(i % 5);
            // The copy is taken before the record goes into the index, so flags set during a
            // search don't reach the records that Expected walks.
            m_records.push_back(record);
            ASSERT_TRUE(m_index.AddOrMergeRecord(record, nullptr));
        }
        m_index.SortRecords(false);
    }

    // Collects into a KUIDSet first, as Expected does. Both results are then free of duplicates
    // and in the same order, so comparing them doesn't depend on the order in which assets were
    // found.
    std::vector<KUID> Found(const KOBFilterElement& tree)
    {
        KUIDSet found;
        tree.FindMatchingAssets(m_index, found);
        return std::vector<KUID>(found.begin(), found.end());
    }
    std::vector<KUID> Expected(const std::function<bool(const AssetIndexRec&)>& accept)
    {
        KUIDSet kuids;
        for (const AssetIndexRec& record : m_records)
            if (accept(record))
                kuids.Insert(record.kuid);
        return std::vector<KUID>(kuids.begin(), kuids.end());
    }

    AssetIndex m_index;
    std::vector<AssetIndexRec> m_records;
};

// Compares the complete list. "TK" and "SPLN;BRG" each share one code with it and must still be
// rejected, so the filter has to require both codes.
bool IsBridge(const AssetIndexRec& r)
{
    return r.kindCodes.View() == "TK;BRG";
}

TEST_F(SearchIndex, TreesFromFieldValuesFindTheirAssets)
{
    Services services;
    auto bridge = Build(3, "Bridge");
    auto self = Build(1, "#self");
    auto version = Build(25, "3.5");
    auto notFaulty = Build(7, "False");
    EXPECT_EQ(Found(*bridge), Expected(IsBridge));
    EXPECT_EQ(Found(*self), Expected([](const AssetIndexRec& r) { return r.kuid.userId == 500; }));
    EXPECT_EQ(Found(*version), Expected([](const AssetIndexRec& r) { return r.build >= 3.5f; }));
    // Category, author and version are settled from the record alone in the cheap pass, so nothing
    // has been validated up to here.
    EXPECT_EQ(services.validations, 0);

    // "faulty" is undecided in the cheap pass: every record goes through
    // the full pass, validated once.
    EXPECT_EQ(Found(*notFaulty),
              Expected([](const AssetIndexRec& r) { return !(r.status1 & AssetIndexRec::kFaulty); }));
    EXPECT_EQ(services.validations, 20);

    // The constructor and Add take raw pointers, hence release(): the group takes over each
    // element. A record must pass all four. Bridges by user 500 are assets 0, 3, 6 and 9; builds
    // of 3.5 or more leave 3 and 6, and neither is faulty.
    KOBFilterElementGroup all(Build(3, "Bridge").release());
    all.Add(Build(1, "#self").release());
    all.Add(Build(25, "3.5").release());
    all.Add(Build(7, "False").release());
    EXPECT_EQ(Found(all), Expected([](const AssetIndexRec& r) {
                  return IsBridge(r) && r.kuid.userId == 500 && r.build >= 3.5f &&
                         !(r.status1 & AssetIndexRec::kFaulty);
              }));
    // Keeps the comparison above from passing on two empty lists.
    EXPECT_FALSE(Found(all).empty());
}

TEST_F(SearchIndex, CandidatesOutsideTheIndexAreTriedAsBareRecords)
{
    Services services;
    // <kuid:500:999> is not installed: a record holding only that KUID is by
    // the user, so the author test accepts it; its build of 0 fails the
    // version test.
    KOBFilterElementGroup byUser(Build(1, "#self").release());
    byUser.Add(Build(0, "<kuid:500:999>, <kuid:500:3>").release());
    // Asset 3 is found as an installed record and 999 as a bare one, in KUID order rather than the
    // order typed.
    EXPECT_EQ(Found(byUser), (std::vector<KUID>{KUID(500, 3, 0), KUID(500, 999, 0)}));
    KOBFilterElementGroup byVersion(Build(25, "3.5").release());
    byVersion.Add(Build(0, "<kuid:500:999>").release());
    EXPECT_TRUE(Found(byVersion).empty());
    // A value that is no KUID holds only the null KUID, which finds nothing.
    EXPECT_TRUE(Found(*Build(0, "abc")).empty());
}

TEST_F(SearchIndex, CategorySearchTakesInstalledListedAssets)
{
    Services services;
    KUIDSet found;
    KOBFindLocalAssetsByCategory(m_index, "TK;BRG", found, false);
    EXPECT_EQ(std::vector<KUID>(found.begin(), found.end()), Expected(IsBridge));
    KUIDSet top;
    KOBFindLocalAssetsByCategory(m_index, "TK;BRG", top, true);
    // Ratings in the fixture run from 0 to 4, so only asset 9 is both a bridge and rated at least
    // 4.
    EXPECT_EQ(std::vector<KUID>(top.begin(), top.end()),
              Expected([](const AssetIndexRec& r) { return IsBridge(r) && r.localRating >= 4 && r.localRating <= 5; }));
    EXPECT_FALSE(top.IsEmpty());
}

// One category search serves every caller: installed or not, listing
// permitted, not obsolete, the category list; each flag decides alone.
TEST_F(SearchIndex, TheCategorySearchTakesListedAssetsAndWithLocalOnlyOnlyUsableInstalledOnes)
{
    Services services;
    // One change to an otherwise acceptable record, with the answer expected from each kind of
    // search.
    struct Case
    {
        const char* name;
        std::function<void(AssetIndexRec&)> change;
        bool any;   // found by the search over every asset
        bool local; // found by the search over installed ones
    };
    // The unchanged first row is the baseline: it is found by both searches, so a new record
    // starts out enabled and with listing permitted. Each later row spoils a single condition.
    const Case cases[] = {
        {"installed and usable", [](AssetIndexRec&) {}, true, true},
        {"not installed", [](AssetIndexRec& r) { r.localPath = Zel::String(); }, true, false},
        {"disabled", [](AssetIndexRec& r) { r.status0 &= uint8_t(~AssetIndexRec::kLocallyEnabled); }, true, false},
        {"listing not permitted", [](AssetIndexRec& r) { r.status2 &= uint8_t(~AssetIndexRec::kListingPrivilege); },
         false, false},
        {"another category", [](AssetIndexRec& r) { r.kindCodes = CXString("TK"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new index for each row keeps the changed record the only one, so no earlier row can
        // affect the answer.
        AssetIndex index;
        AssetIndexRec record(KUID(900, 1, 0));
        record.name = CXString("Bridge");
        record.kindCodes = CXString("TK;BRG");
        record.localPath = Zel::String("local/asset");
        c.change(record);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
        KUIDSet any, local;
        KOBFindAssetsByCategory(index, "TK;BRG", false, any);
        KOBFindAssetsByCategory(index, "TK;BRG", true, local);
        EXPECT_EQ(any.Contains(record.kuid), c.any);
        EXPECT_EQ(local.Contains(record.kuid), c.local);
    }
    // Rated 4 or 5 only when asked, over the installed assets.
    const auto rated = KOBMakeCategorySearch("TK;BRG", true, true);
    const auto unrated = KOBMakeCategorySearch("TK;BRG", true, false);
    // Asking for top-rated assets adds exactly one element to the group; the other conditions stay
    // the same.
    EXPECT_EQ(rated->GetCount(), unrated->GetCount() + 1);
}

} // namespace
