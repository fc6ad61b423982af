/*
 * Checks the content manager's models through their return values: the filter tree, the list's
 * cell texts, the context menu's entries and the store link. Rows go through ContentFilterBuilder
 * and come back as a tree, which Describe flattens to text so that a case can state its whole
 * expected shape in one string. The menu cases turn records into a selection summary and that
 * summary into entries, which are then looked up by command. The status checks change one record
 * step by step, so their order matters. The store test replaces the URL opener with a recorder and
 * puts null back when it is done.
 */
#include "dlc/DLCStorePage.h"
#include "filters/ContentFilterBuilder.h"
#include "list/HolvarContentListSearchInfo.h"
#include "list/HolvarContentMenu.h"

#include "filters/KOBFilterElement.h"
#include "filters/KOBFilterElementGroup.h"
#include "index/AssetIndex.h"
#include "restrictions/KOBAssetInfo.h"

#include "ContentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// The tree as text: groups as AND[...] or OR[...], negated with "not ",
// conditions by their value text.
std::string Describe(const KOBFilterElement* element)
{
    // A missing node becomes visible text, so a comparison shows where it is instead of crashing
    // the test.
    if (!element)
        return "null";
    // A condition shows its value but not its field, so two conditions on different fields with
    // the same value look alike in the result.
    if (element->GetType() != KOBFilterTypeGroup)
        return element->GetValueText().TextOrEmpty();
    // The cast relies on the type check above, which has already returned for whatever is not a
    // group.
    const auto* group = static_cast<const KOBFilterElementGroup*>(element);
    // The prefix belongs to the group itself: a negated match-all group holding D reads not
    // AND[D], whatever its parent is.
    std::string text = group->GetNegate() ? "not " : "";
    text += group->GetMatchAll() ? "AND[" : "OR[";
    for (size_t i = 0; i < group->GetCount(); ++i) {
        if (i)
            text += ",";
        text += Describe(group->GetElement(i));
    }
    return text + "]";
}

// Builds a row on search field 19, the name field, so in the trees below the value alone
// identifies the condition.
SearchFilterRow Name(const char* value)
{
    return SearchFilterRow{19, CXString(value)};
}

// Builds a row without a value. Ids 28, 29 and 30 act as joiners between conditions: and, and not,
// or.
SearchFilterRow Group(int32_t id)
{
    return SearchFilterRow{id, CXString()};
}

using FilterBuilderTest = cmtest::SettingsFixture;

// The tree has three fixed levels: an AND of sections, an OR of clauses in a section, and an AND
// of conditions in a clause. Row 30 opens another clause in the same section, row 28 opens another
// section, and row 29 opens a section whose first clause is negated. That is why "and not D or E"
// gives OR[not AND[D],AND[E]], with E left positive.
TEST_F(FilterBuilderTest, RowsBuildSectionsOfClauses)
{
    struct Case
    {
        std::vector<SearchFilterRow> rows;
        // The quick search text joins the last clause as one more condition. For "A or B" with
        // shed the result is AND[A],AND[B,shed], so the A clause is not narrowed by it.
        const char* quick;
        const char* tree;
    };
    // Without rows or quick text the skeleton is still built, one section holding one empty
    // clause, so code that walks the tree finds the same levels.
    const Case cases[] = {
        // A, B, or, C, and not, D, or, E: ((A and B) or C) and (not D or E).
        {{Name("A"), Name("B"), Group(30), Name("C"), Group(29), Name("D"), Group(30), Name("E")},
         "",
         "AND[OR[AND[A,B],AND[C]],OR[not AND[D],AND[E]]]"},
        {{}, "", "AND[OR[AND[]]]"},
        {{}, "shed", "AND[OR[AND[shed]]]"},
        {{Name("A"), Group(30), Name("B")}, "shed", "AND[OR[AND[A],AND[B,shed]]]"},
        {{Name("A"), Group(28), Name("B")}, "", "AND[OR[AND[A]],OR[AND[B]]]"},
        // Rows that give no condition leave their clause empty.
        {{Name(""), SearchFilterRow{31, CXString("x")}, Group(30), Name("C")}, "", "AND[OR[AND[],AND[C]]]"},
    };
    for (const Case& c : cases) {
        // The caller owns the tree; Describe borrows the pointer for the length of the call.
        const std::unique_ptr<KOBFilterElementGroup> filter = ContentFilterBuilder::Build(c.rows, CXString(c.quick));
        EXPECT_EQ(Describe(filter.get()), c.tree);
    }
}

// Digits are read as milliseconds and cut to whole seconds, so 1600000000999 gives 1600000000. An
// unknown word, a negative number and a number too long for 64 bits fall back to the given time.
TEST_F(FilterBuilderTest, DateValuesAreTodayMillisecondsOrNow)
{
    // A fixed time keeps the test independent of the clock. Midnight still depends on the
    // machine's time zone, so it is worked out here and not written as a constant.
    const int64_t now = 1700000000;
    const time_t when = time_t(now);
    struct tm local;
    localtime_r(&when, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // With -1, mktime decides itself whether daylight saving applies at midnight. Keeping the flag
    // from the later hour could shift the result by an hour on a changeover day.
    local.tm_isdst = -1;
    const uint64_t midnight = uint64_t(mktime(&local));
    EXPECT_EQ(ContentFilterBuilder::DateSeconds(CXString("today"), now), midnight);
    EXPECT_EQ(ContentFilterBuilder::DateSeconds(CXString("1600000000999"), now), 1600000000u);
    EXPECT_EQ(ContentFilterBuilder::DateSeconds(CXString("yesterday"), now), uint64_t(now));
    EXPECT_EQ(ContentFilterBuilder::DateSeconds(CXString("-5"), now), uint64_t(now));
    EXPECT_EQ(ContentFilterBuilder::DateSeconds(CXString("99999999999999999999999"), now), uint64_t(now));
}

// Both values of field 13 are expected as groups that differ in the negate flag: false is built as
// the negation of true.
TEST_F(FilterBuilderTest, BooleanRowsCompareWithTheLocalisedTexts)
{
    const std::unique_ptr<KOBFilterElement> local(
        ContentFilterBuilder::BuildCondition(SearchFilterRow{13, CXString("$srch_boolean_true")}));
    ASSERT_NE(local, nullptr);
    const std::unique_ptr<KOBFilterElement> notLocal(
        ContentFilterBuilder::BuildCondition(SearchFilterRow{13, CXString("$srch_boolean_false")}));
    ASSERT_NE(notLocal, nullptr);
    ASSERT_EQ(local->GetType(), KOBFilterTypeGroup);
    EXPECT_EQ(static_cast<const KOBFilterElementGroup&>(*local).GetNegate(), 0);
    EXPECT_EQ(static_cast<const KOBFilterElementGroup&>(*notLocal).GetNegate(), 1);
}

using CellsTest = cmtest::SettingsFixture;

TEST_F(CellsTest, SizesDatesAndStatus)
{
    struct Size
    {
        uint64_t bytes;
        const char* text;
    };
    // The unit changes when the size is above 1024, not at it: 1024 stays 1024B, 1025 becomes
    // 1.0KB, and 1048576 is still 1024.0KB until one more byte makes it 1.0MB. Zero and
    // 4294967295, the largest 32-bit value, show a dash because they stand for no size.
    const Size sizes[] = {{1024, "1024B"},       {1025, "1.0KB"},     {1048576, "1024.0KB"}, {1048577, "1.0MB"},
                          {0, "-"},              {4294967295u, "-"}, {1, "1B"},             {1536, "1.5KB"}};
    for (const Size& s : sizes)
        EXPECT_EQ(HolvarContentListSearchInfo::SizeText(s.bytes), s.text) << s.bytes;
    EXPECT_EQ(HolvarContentListSearchInfo::DateText(0, true), "-");
    EXPECT_EQ(HolvarContentListSearchInfo::DateText(40000000000LL, true), "nil");

    HolvarContentListSearchInfo cells;
    KOBAssetInfo record;
    // Asked before valid is set, so this covers the record as constructed.
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kStatus), "-");
    record.valid = 1;
    record.kuid = KUID(400, 101, 0);
    record.name = CXString("Fixture Shed");
    record.size = 1025;
    record.build = 3.5f;
    record.status[0] = KOBAssetInfo::kLocal;
    record.flagsE = KOBAssetInfo::kEnabled;
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kName), "Fixture Shed");
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kAssetId), "<kuid:400:101>");
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kFileSize), "1.0KB");
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kBuild), "3.5");
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kStatus), "Installed");
    // From here the same record is altered in turn, and each expectation depends on the bits left
    // by the lines before it.
    record.flagsE = 0;
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kStatus), "Installed, disabled");
    // The record is still disabled at this point, yet the text says faulty: a fault takes the
    // place of the disabled suffix.
    record.status[1] = KOBAssetInfo::kFaulty;
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kStatus), "Installed, faulty");
    // The fault has to be cleared first, or it would keep hiding the disabled suffix in the next
    // two texts.
    record.status[1] = 0;
    record.status[0] = KOBAssetInfo::kLocal | KOBAssetInfo::kLocallyModified;
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kStatus), "Modified, disabled");
    record.status[0] = KOBAssetInfo::kLocal;
    record.status[1] = KOBAssetInfo::kOpenForEdit;
    EXPECT_EQ(cells.GetCellText(record, HolvarContentListSearchInfo::kStatus), "Open for edit, disabled");
    // A column id that no cell text exists for gives a question mark instead of an empty cell.
    EXPECT_EQ(cells.GetCellText(record, 42), "?");
}

// The default user 400 equals the user id handed to Summarise below, so a record counts as the
// user's own unless a case passes another id.
KOBAssetInfo Record(uint8_t s0, uint8_t s1, bool enabled, int32_t user = 400)
{
    KOBAssetInfo r;
    r.valid = 1;
    r.kuid = KUID(user, 7, 0);
    r.status[0] = s0;
    r.status[1] = s1;
    r.flagsE = enabled ? KOBAssetInfo::kEnabled : 0;
    return r;
}

// Each case lists commands that must be enabled and commands that must be disabled. A command in
// neither list is not checked, so a new menu entry does not break the existing cases.
TEST(ContentMenuTest, EnableRulesFollowTheSelectionSummary)
{
    constexpr uint8_t kLocal = KOBAssetInfo::kLocal;
    constexpr uint8_t kBuiltIn = KOBAssetInfo::kBuiltIn;
    constexpr uint8_t kModified = KOBAssetInfo::kLocallyModified;
    constexpr uint8_t kEdit = KOBAssetInfo::kOpenForEdit;
    constexpr uint8_t kTsy = KOBAssetInfo::kOnTessary;
    struct Case
    {
        const char* name;
        std::vector<KOBAssetInfo> records;
        // commands expected enabled, then expected disabled
        std::vector<const char*> on;
        std::vector<const char*> off;
    };
    const Case cases[] = {
        {"installed enabled own",
         {Record(kLocal, 0, true)},
         {"context-disable-asset", "context-delete-asset", "context-upload-asset-to-tsy", "context-open-asset-for-editing",
          "context-download-asset", "context-view-asset-in-game"},
         {"context-enable-asset", "context-submit-asset-edits", "context-revert-asset-to-original"}},
        {"disabled",
         {Record(kLocal, 0, false)},
         {"context-enable-asset"},
         {"context-disable-asset"}},
        {"built in",
         {Record(kLocal | kBuiltIn, 0, true)},
         {"context-open-asset-for-editing"},
         {"context-delete-asset", "context-download-asset"}},
        {"open for edit",
         {Record(kLocal, kEdit, true)},
         {"context-submit-asset-edits", "context-revert-asset-unsubmitted-edits", "context-revert-asset-if-unchanged",
          "context-revert-asset-to-original"},
         {}},
        {"modified",
         {Record(kLocal | kModified, 0, true)},
         {"context-revert-asset-to-original"},
         {"context-revert-asset-unsubmitted-edits"}},
        {"listed, not installed",
         {Record(0, kTsy, true)},
         {"context-download-asset", "context-view-asset-versions"},
         {"context-delete-asset", "context-open-asset-for-editing", "context-view-asset-in-game",
          "context-upload-asset-to-tsy"}},
        {"another author's",
         {Record(kLocal, 0, true, 123)},
         {},
         {"context-upload-asset-to-tsy"}},
        {"two records",
         {Record(kLocal, 0, true), Record(kLocal, 0, false)},
         {"context-enable-asset"},
         {"context-disable-asset", "context-view-asset-in-game"}},
    };
    for (const Case& c : cases) {
        // The last argument is the current user's id. It makes the record of user 123 somebody
        // else's, which disables the upload.
        const auto entries =
            HolvarContentMenu::Build(HolvarContentMenu::Summarise(c.records.size(), c.records, 400));
        auto find = [&](const char* command) -> const HolvarContentMenu::Entry* {
            for (const auto& e : entries)
                if (e.command == command)
                    return &e;
            // Null means the entry is absent, which fails the test even for a command expected to
            // be disabled: such entries stay in the menu, greyed.
            return nullptr;
        };
        for (const char* command : c.on) {
            const auto* e = find(command);
            ASSERT_NE(e, nullptr) << c.name << ": " << command;
            EXPECT_TRUE(e->enabled) << c.name << ": " << command;
        }
        for (const char* command : c.off) {
            const auto* e = find(command);
            ASSERT_NE(e, nullptr) << c.name << ": " << command;
            EXPECT_FALSE(e->enabled) << c.name << ": " << command;
        }
    }
    // Nothing selected: only select-all and its separator.
    const auto none = HolvarContentMenu::Build(HolvarContentMenu::Summarise(0, {}, 400));
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].command, "edit-select-all");
    EXPECT_TRUE(none[1].IsSeparator());
    // A route: the planner entry for exactly one installed record.
    KOBAssetInfo route = Record(kLocal, 0, true);
    // The category class RT is what marks the record as a route for the planner entry.
    route.categoryClass = CXString("RT");
    const auto routeMenu = HolvarContentMenu::Build(HolvarContentMenu::Summarise(1, {route}, 400));
    EXPECT_TRUE(routeMenu.back().enabled);
    // Counted from the end, so entries added near the top of the menu do not disturb this check;
    // entries added at the bottom do.
    EXPECT_EQ(routeMenu[routeMenu.size() - 3].command, "context-edit-asset-in-planner");
    EXPECT_TRUE(routeMenu[routeMenu.size() - 3].enabled);
}

// The opener is a plain function without a context argument, so the URLs it receives have to be
// kept outside the test.
std::vector<std::string> s_opened;
bool RecordOpen(const CXString& url)
{
    s_opened.push_back(std::string(url.View()));
    return true;
}

using StorePageTest = cmtest::SettingsFixture;

TEST_F(StorePageTest, TheStoreButtonOpensTheEscapedProductURL)
{
    DLCStorePage::SetOpener(&RecordOpen);
    s_opened.clear();
    EXPECT_TRUE(DLCStorePage::Open(CXString("HV-ROUTE-01")));
    // The product id is percent-encoded with lower-case hex: & becomes %26, = becomes %3d, #
    // becomes %23, / becomes %2f and a space %20. The id therefore stays one sku value, and the
    // ed=4 that follows is the single ed parameter.
    EXPECT_TRUE(DLCStorePage::Open(CXString("a&ed=0#x/../y z")));
    EXPECT_TRUE(DLCStorePage::Open(CXString("")));
    // The host setting must have no effect: the last expected URL keeps the same host and path as
    // the others.
    KOBSetSettingString("content-manager", "dlc-store-host", Zel::PString("evil.example/path?"));
    EXPECT_TRUE(DLCStorePage::Open(CXString("p")));
    DLCStorePage::SetOpener(nullptr);
    const std::vector<std::string> expected = {
        "https://store.q8mgames.com/ingame_dlc/holvar.php?sku=HV-ROUTE-01&ed=4",
        "https://store.q8mgames.com/ingame_dlc/holvar.php?sku=a%26ed%3d0%23x%2f..%2fy%20z&ed=4",
        "https://store.q8mgames.com/ingame_dlc/holvar.php?sku=&ed=4",
        "https://store.q8mgames.com/ingame_dlc/holvar.php?sku=p&ed=4",
    };
    EXPECT_EQ(s_opened, expected);
}

} // namespace
