/*
 * Drives the template properties dialog through its row data and child events, with no window on
 * screen. A template rule is placed in an in-memory session, the dialog is built on it, and its
 * rows are read back or edited. The event "VW_L" accepts and "VW_R" cancels, after which the
 * rule's property values, the host's log and the recorded rule names show what was written. The
 * rule has to be in the session before the dialog is made, because the dialog takes it by
 * reference.
 */
#include "templates/DlgTemplateProperties.h"

#include "TemplateTestSupport.h"
#include "rules/ScenarioBehaviorTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace templatepropertiestests
{
using namespace templatetest;

// Localise puts an "L" before its key, so an expected text such as "L$template_properties_title"
// proves that the dialog asked for a localised string and did not show the bare key.
struct Services : TemplatePropertiesServices
{
    std::vector<std::string> names;
    int32_t closes = 0;
    void SetRuleName(ScenarioBehaviorTemplate&, const std::string& n) override { names.push_back(n); }
    std::string Localise(const std::string& key) const override { return "L" + key; }
    void CloseWindow() override { ++closes; }
};

// The host stands before the list because the list is built on a reference to it, and members are
// destroyed in reverse order.
struct Fixture
{
    Host host;
    BehaviorList list{host};
    ScenarioBehaviorTemplate* rule = nullptr;
    // Stores the asset first, so it is there when the rule that names it is initialised and
    // expanded. A failed ASSERT_NE returns from this method only, leaving the rule without its
    // script and its members.
    void Place(const TagContainer& asset)
    {
        host.templates[50] = asset;
        rule = new ScenarioBehaviorTemplate(list, Rule(50));
        rule->SetOrderIndex(0);
        ASSERT_NE(list.Add(rule, WorldList::kModeEven), kWorldNoId);
        rule->InitialiseScript();
        rule->ExpandRules();
    }
};

TEST(DlgTemplateProperties, BoundRangesIntersectAndListsJoin)
{
    Fixture f;
    f.host.propertyTypes = {{"20.trains", "int, 0, 10"}, {"21.trains", "int, 5, 20"},
                            {"20.speed", "float, 10.5, 80"}, {"21.speed", "float, 20, 120"}};
    f.host.elementLists = {{"20.style", {"fast", "slow"}}, {"21.style", {"slow", "freight"}}};
    // In each binding the member rule's property comes first and the template's second:
    // "20.trains" and "21.trains" both feed "count".
    f.Place(TemplateAsset("Run $(count) trains",
                          {{"count", "int", "Trains", "7"},
                           {"speed", "float", "Speed", "40"},
                           {"style", "list", "Style", "slow"},
                           {"title", "string", "Title", "Evening"},
                           {"when", "date", "When", "today"}},
                          {{20, 0, {{"trains", "count"}, {"speed", "speed"}, {"style", "style"}}},
                           {21, 0, {{"trains", "count"}, {"speed", "speed"}, {"style", "style"}}}}));
    Services s;
    // The 100 is the group's top, so the four rows are expected at 115, 145, 175 and 205.
    DlgTemplateProperties d(*f.rule, s, nullptr, 100);
    EXPECT_EQ(d.GetTitle(), "L$template_properties_title");
    EXPECT_EQ(d.GetNameText(), "Template 50");
    const auto& rows = d.GetRows();
    ASSERT_EQ(rows.size(), 4u) << "the date property gets no row";
    EXPECT_EQ(rows[0].id, "count") << "in the asset's order";
    EXPECT_EQ(rows[1].id, "speed");
    EXPECT_EQ(rows[3].id, "title");
    // Returns a copy of the row. The id asked for must be one of the four rows.
    const auto find = [&](const std::string& id) {
        return *std::find_if(rows.begin(), rows.end(), [&](const DlgTemplateProperties::Row& r) { return r.id == id; });
    };
    // The larger minimum and the smaller maximum win: 0 to 10 and 5 to 20 give 5 to 10. For the
    // speed, 10.5 to 80 and 20 to 120 give 20 to 80.
    const DlgTemplateProperties::Row count = find("count");
    EXPECT_EQ(count.minimum, 5);
    EXPECT_EQ(count.maximum, 10);
    EXPECT_FALSE(count.invalid);
    EXPECT_EQ(count.text, "7");
    EXPECT_EQ(count.caption, "Trains:");
    const DlgTemplateProperties::Row speed = find("speed");
    EXPECT_FLOAT_EQ(speed.minimumF, 20.0f);
    EXPECT_FLOAT_EQ(speed.maximumF, 80.0f);
    const DlgTemplateProperties::Row style = find("style");
    const std::vector<std::string> choices = {"slow", "fast", "freight", "slow"};
    EXPECT_EQ(style.choices, choices) << "the current value, then each choice once, sorted";
    // Rows are 30 apart from 15 below the group's top.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].top, 115 + 30 * int32_t(i));
}

TEST(DlgTemplateProperties, EmptyRangesAndListsShowTheirNoticeAndKeepTheirValue)
{
    Fixture f;
    // The larger minimum is 5 and the smaller maximum 4, so no value suits both rules. The style
    // property is bound to no rule at all and so has no choices.
    f.host.propertyTypes = {{"20.trains", "int, 0, 4"}, {"21.trains", "int, 5, 20"}};
    f.Place(TemplateAsset("Run", {{"count", "int", "Trains", "3"}, {"style", "list", "Style", "slow"}},
                          {{20, 0, {{"trains", "count"}}}, {21, 0, {{"trains", "count"}}}}));
    Services s;
    DlgTemplateProperties d(*f.rule, s, nullptr);
    ASSERT_EQ(d.GetRows().size(), 2u);
    EXPECT_TRUE(d.GetRows()[0].invalid);
    EXPECT_EQ(d.GetRows()[0].text, "L$template_properties_invalid_range");
    EXPECT_TRUE(d.GetRows()[1].invalid);
    EXPECT_EQ(d.GetRows()[1].text, "L$template_properties_no_list");
    // Accepting must skip these rows, since their text is now the notice and would otherwise
    // replace the stored value.
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(f.rule->GetTemplatePropertyValue("count"), "3");
    EXPECT_EQ(f.rule->GetTemplatePropertyValue("style"), "slow");
}

TEST(DlgTemplateProperties, AcceptWritesTheValuesIntoTheBoundRulesAndCancelNothing)
{
    Fixture f;
    f.host.propertyTypes = {{"20.trains", "int, 0, 10"}, {"21.trains", "int, 5, 20"}};
    f.Place(TemplateAsset("Run", {{"count", "int", "Trains", "7"}},
                          {{20, 0, {{"trains", "count"}}}, {21, 0, {{"trains", "count"}}}}));
    int32_t calls = 0;
    {
        Services s;
        DlgTemplateProperties d(*f.rule, s, [&](DlgTemplateProperties&) { ++calls; });
        d.SetRowText(0, "9");
        d.SetNameText("Evening");
        // Drops what placing the rule may have logged, so an empty log after the cancel means that
        // nothing was written.
        f.host.log.clear();
        d.OnChildEvent("VW_R", 1);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(f.host.log.empty());
        EXPECT_TRUE(s.names.empty());
        EXPECT_EQ(f.rule->GetTemplatePropertyValue("count"), "7");
    }
    // Fresh services and a second dialog on the same rule, which still holds 7. The callback
    // counter carries on, since it runs on cancel as well as on accept.
    Services s;
    DlgTemplateProperties d(*f.rule, s, [&](DlgTemplateProperties&) { ++calls; });
    d.SetRowText(0, "9");
    d.SetNameText("Evening");
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(f.rule->GetTemplatePropertyValue("count"), "9");
    EXPECT_NE(std::find(f.host.log.begin(), f.host.log.end(), "20.trains=9"), f.host.log.end());
    EXPECT_NE(std::find(f.host.log.begin(), f.host.log.end(), "21.trains=9"), f.host.log.end());
    ASSERT_EQ(s.names.size(), 1u);
    EXPECT_EQ(s.names[0], "Evening");
}

// The rule has a default KUID and no asset in the host, so there are no properties to make rows
// from, yet accepting must still close the dialog.
TEST(DlgTemplateProperties, ARuleWithoutASpecHasOnlyItsName)
{
    Fixture f;
    f.rule = new ScenarioBehaviorTemplate(f.list, KUID());
    f.rule->SetOrderIndex(0);
    ASSERT_NE(f.list.Add(f.rule, WorldList::kModeEven), kWorldNoId);
    Services s;
    DlgTemplateProperties d(*f.rule, s, nullptr);
    EXPECT_TRUE(d.GetRows().empty());
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
}

} // namespace templatepropertiestests
