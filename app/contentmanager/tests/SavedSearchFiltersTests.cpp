/*
 * Tests the list of saved search filters and the form in which it is kept in the settings. The
 * list starts with eight built-in filters, and each change to it is stored and posted to its
 * listeners. Most tests read the list through the fixture's own object and then check the stored
 * section or read it again through a second object. Names and values are stored as keys and turned
 * into readable text only for display.
 */
#include "filters/SavedSearchFilters.h"

#include "containers/TagContainer.h"
#include "index/AssetIndex.h"

#include "ContentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Filters = std::vector<SearchFilterDefinition>;

std::string S(const CXString& text)
{
    return std::string(text.View());
}

// Makes a filter with a single row. The defaults serve tests in which only the name matters.
SearchFilterDefinition Named(const char* name, int32_t field = 19, const char* value = "x")
{
    SearchFilterDefinition filter;
    filter.name = CXString(name);
    filter.rows.push_back(SearchFilterRow{field, CXString(value)});
    return filter;
}

std::vector<std::string> Names(const Filters& filters)
{
    std::vector<std::string> names;
    for (const SearchFilterDefinition& f : filters)
        names.push_back(S(f.name));
    return names;
}

class SavedSearchFiltersTest : public cmtest::SettingsFixture
{
protected:
    // Returns a copy, so a test can keep it and compare it with the list after a change.
    Filters Read()
    {
        Filters out;
        list.GetFilters(out);
        return out;
    }
    // The list as a fresh process would see it.
    Filters ReadFresh()
    {
        // A new object has nothing loaded, so what it returns comes from the settings and not from
        // the list under test.
        SavedSearchFilters other;
        Filters out;
        other.GetFilters(out);
        return out;
    }
    SavedSearchFilters list;
};

TEST_F(SavedSearchFiltersTest, FirstUseGivesTheEightBuiltInsInOrderWithLocalisedNames)
{
    const Filters filters = Read();
    const std::vector<std::string> expected = {
        "$holvarcontent_filter_installed",        "$holvarcontent_filter_locally_modified",
        "$holvarcontent_filter_open_for_editing", "$holvarcontent_filter_tessary",
        "$holvarcontent_filter_faulty",           "$holvarcontent_filter_routes_sessions",
        "$holvarcontent_filter_today",            "$holvarcontent_filter_my_content"};
    EXPECT_EQ(Names(filters), expected);
    // The name stays a key, and the display name is looked up from it.
    EXPECT_EQ(S(filters[0].DisplayName()), "Installed");
    EXPECT_EQ(S(filters[7].DisplayName()), "My content");
    for (const SearchFilterDefinition& f : filters)
        EXPECT_EQ(f.orderKey, -1);
    // The faulty filter's rows: 7 = true; or; 9 = true; or; 10 = true.
    const std::vector<SearchFilterRow> faulty = {{7, CXString("$srch_boolean_true")},
                                                 {30, CXString()},
                                                 {9, CXString("$srch_boolean_true")},
                                                 {30, CXString()},
                                                 {10, CXString("$srch_boolean_true")}};
    EXPECT_EQ(filters[4].rows, faulty);
    EXPECT_EQ(S(SearchFilterDefinition::LocalisedValue(filters[4].rows[0])), "True");
    // Built-ins are not stored until the list changes.
    EXPECT_TRUE(KOBGetSettingsSection(SavedSearchFilters::kSection).GetSoup(Zel::PString("filters")).IsNull());
}

TEST_F(SavedSearchFiltersTest, WrittenAndReadBackAsTheSameList)
{
    // Loads the eight built-ins, so the filter added below makes nine.
    Read();
    SearchFilterDefinition mine = Named("Brown wagons", 19, "wagon");
    // A row with an empty value has to survive storing just like the others.
    mine.rows.push_back(SearchFilterRow{28, CXString()});
    mine.rows.push_back(SearchFilterRow{13, CXString("$srch_boolean_false")});
    list.AddOrReplace(mine);

    const Filters written = Read();
    ASSERT_EQ(written.size(), 9u);
    // Compares whole filters, so names, rows and order must all come back from the settings.
    EXPECT_EQ(ReadFresh(), written);
    // Sorted by name bytes: "$..." sorts before "Brown wagons".
    EXPECT_EQ(S(written.back().name), "Brown wagons");
    EXPECT_EQ(written.back().rows, mine.rows);
}

TEST_F(SavedSearchFiltersTest, SameNameReplacesInPlaceWithoutSortAndCaseMatters)
{
    Read();
    list.AddOrReplace(Named("Test", 19, "one"));
    list.AddOrReplace(Named("Zulu"));
    list.AddOrReplace(Named("Alpha"));
    Filters before = Read();
    std::vector<std::string> names = Names(before);
    // The position is looked up and not assumed. By name bytes the eight built-ins come first,
    // then Alpha at 8, Test at 9 and Zulu at 10.
    const size_t testAt = size_t(std::find(names.begin(), names.end(), "Test") - names.begin());

    SearchFilterDefinition replaced = Named("Test", 1, "two");
    replaced.orderKey = 5; // would sort first if the list were sorted again
    list.AddOrReplace(replaced);
    Filters after = Read();
    // The names are in the same order as before although the order key has changed, so replacing a
    // filter does not sort the list.
    EXPECT_EQ(Names(after), names);
    EXPECT_EQ(S(after[testAt].rows[0].value), "two");
    EXPECT_EQ(after[testAt].orderKey, 5);

    // Differs from \"Test\" only in case, so it is added as a new filter.
    list.AddOrReplace(Named("test"));
    EXPECT_EQ(Read().size(), after.size() + 1);
}

TEST_F(SavedSearchFiltersTest, ChildrenAreReadByPositionAndRenumberedOnSave)
{
    // A document whose filter children are named "7", "x", "2", one row
    // without "f" and one without "s".
    TagContainer document = TagContainer::MakeNew();
    TagContainer filters = TagContainer::MakeNew();
    const char* names[] = {"7", "x", "2"};
    const char* filterNames[] = {"Seventh", "Ex", "Second"};
    for (int i = 0; i < 3; ++i) {
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(Zel::PString("filter-name"), Zel::PString(filterNames[i]));
        TagContainer data = TagContainer::MakeNew();
        TagContainer row = TagContainer::MakeNew();
        // The three rows differ on purpose: the first is complete with field 19, the second has no
        // field number, and the third has field 21 but no value.
        if (i != 1)
            row.SetInt(Zel::PString("f"), 19 + i);
        if (i != 2)
            row.SetString(Zel::PString("s"), Zel::PString("v"));
        // The row's own child name is \"9\" although it is the only row, so row names are put to
        // the same test as filter names.
        data.SetSoup(Zel::PString("9"), row);
        entry.SetSoup(Zel::PString("data"), data);
        filters.SetSoup(Zel::PString(names[i]), entry);
    }
    document.SetSoup(Zel::PString("filters"), filters);
    // The list object already exists at this point. The document is found all the same, because
    // the list is loaded at the first read and not when it is built.
    ASSERT_TRUE(KOBSetSettingsSection(SavedSearchFilters::kSection, document));

    Filters read = Read();
    // The order is that of the document. Sorting by child name would put \"2\" first, and sorting
    // by filter name would put \"Ex\" first.
    ASSERT_EQ(Names(read), (std::vector<std::string>{"Seventh", "Ex", "Second"}));
    EXPECT_EQ(read[0].rows, (std::vector<SearchFilterRow>{{19, CXString("v")}}));
    // A missing field number reads as 0, and a missing value in the next filter reads as empty
    // text. Neither row is dropped.
    EXPECT_EQ(read[1].rows, (std::vector<SearchFilterRow>{{0, CXString("v")}}));
    EXPECT_EQ(read[2].rows, (std::vector<SearchFilterRow>{{21, CXString()}}));

    list.Save();
    const TagContainer saved = KOBGetSettingsSection(SavedSearchFilters::kSection).GetSoup(Zel::PString("filters"));
    ASSERT_EQ(saved.GetTagCount(), 3u);
    // After saving, the children are named by position: \"7\", \"x\" and \"2\" become \"0\", \"1\"
    // and \"2\". The filters themselves keep their order.
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(saved.GetTagName(i).TextOrEmpty()), std::to_string(i));
        EXPECT_EQ(std::string(saved.GetSoupAt(i).GetString(Zel::PString("filter-name")).TextOrEmpty()), filterNames[i]);
    }
    EXPECT_EQ(std::string(saved.GetSoupAt(0).GetSoup(Zel::PString("data")).GetTagName(0).TextOrEmpty()), "0");
}

TEST_F(SavedSearchFiltersTest, DeletingEveryFilterBringsTheBuiltInsBack)
{
    // The loop runs over a copy, so deleting from the list does not disturb it.
    for (const SearchFilterDefinition& f : Read())
        list.Delete(f);
    // An empty "filters" container is what is stored.
    const TagContainer section = KOBGetSettingsSection(SavedSearchFilters::kSection);
    EXPECT_FALSE(section.GetSoup(Zel::PString("filters")).IsNull());
    EXPECT_EQ(section.GetSoup(Zel::PString("filters")).GetTagCount(), 0u);
    // An empty stored list is treated like one that was never stored, both by this object and by a
    // new one.
    EXPECT_EQ(Read().size(), 8u);
    EXPECT_EQ(ReadFresh().size(), 8u);
}

TEST_F(SavedSearchFiltersTest, DeleteOfAnAbsentNameChangesAndSendsNothing)
{
    cmtest::CountingTarget listener;
    list.AddListener(&listener);
    Read();
    list.Delete(Named("Not there"));
    cmtest::DeliverPosted();
    EXPECT_EQ(listener.Count(SavedSearchFilters::kModifiedMessage), 0);
    // The section is still without filters, so a delete that finds nothing does not store the
    // built-ins either.
    EXPECT_TRUE(KOBGetSettingsSection(SavedSearchFilters::kSection).GetSoup(Zel::PString("filters")).IsNull());

    // This delete finds its filter, the third built-in, and so sends one message.
    list.Delete(Read()[2]);
    EXPECT_EQ(listener.Count(SavedSearchFilters::kModifiedMessage), 0) << "posted, not sent";
    cmtest::DeliverPosted();
    EXPECT_EQ(listener.Count(SavedSearchFilters::kModifiedMessage), 1);
    // The listener is a local, while the list belongs to the fixture and lives longer. It has to
    // be removed before the test returns.
    list.RemoveListener(&listener);
    list.AddOrReplace(Named("After"));
    cmtest::DeliverPosted();
    EXPECT_EQ(listener.Count(SavedSearchFilters::kModifiedMessage), 1);
}

TEST_F(SavedSearchFiltersTest, StoredValuesStayKeysAndOldLocalisedValuesReadAsKeys)
{
    Read();
    list.AddOrReplace(Named("Mine", 13, "$srch_boolean_true"));
    const TagContainer saved = KOBGetSettingsSection(SavedSearchFilters::kSection).GetSoup(Zel::PString("filters"));
    // \"Mine\" sorts after the built-ins, whose names start with \"$\", so it is the last child.
    // Its only row is child 0.
    const TagContainer row = saved.GetSoupAt(saved.GetTagCount() - 1).GetSoup(Zel::PString("data")).GetSoupAt(0);
    EXPECT_EQ(std::string(row.GetString(Zel::PString("s")).TextOrEmpty()), "$srch_boolean_true");

    // A document of an older version holds the English texts.
    struct Case
    {
        const char* stored;
        const char* read;
    };
    // The first three texts are turned into keys. The others come back unchanged, and \"true\"
    // shows that the match depends on case.
    const Case cases[] = {{"True", "$srch_boolean_true"},
                          {"False", "$srch_boolean_false"},
                          {"Routes", "$srch_cat_route"},
                          {"today", "today"},
                          {"#self", "#self"},
                          {"true", "true"}};
    for (const Case& c : cases) {
        SearchFilterDefinition old = Named("Old", 13, c.stored);
        Filters read;
        // Goes through the static write and read functions, so the settings and the fixture's list
        // are not involved in the check.
        SavedSearchFilters::ReadDocument(SavedSearchFilters::WriteDocument({old}), read);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(S(read[0].rows[0].value), c.read) << c.stored;
    }
}

} // namespace
