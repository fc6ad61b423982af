/*
 * Drives the template dialog without a window and checks its rows, warnings, validation and saved
 * config. A test builds a host, a recording set of services and an inert rule list, hands them to
 * a DlgTemplateCreate, then calls Init with 0 for a new template, 1 to edit a placed rule's asset,
 * or 2 or 3 to work on a clone. From there it acts through row methods or through OnChildEvent.
 * The services answer prompts and the save form inside the call itself, so results can be checked
 * as soon as the dialog method returns. The host is declared first because the services and the
 * dialog are built on it.
 */
#include "templates/DlgTemplateCreate.h"

#include "TemplateTestSupport.h"
#include "TestSupport.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace templatecreatetests
{
using namespace templatetest;

// Saved templates are written as "config.txt" into a folder per asset.
struct SavingHost : Host
{
    vosktest::TempFolder temp{"templatecreate"};
    // Writes the config to disk and then passes it on to the base host. The base call runs only if
    // the file was written, so a failed write is reported as a failed save.
    bool SaveTemplateConfig(const KUID& k, const TagContainer& config) override
    {
        // The parameter is const, so a fresh container is filled from it and used both for the
        // file and for the base host.
        TagContainer written = TagContainer::MakeNew();
        written.CopyFrom(config);
        // The folder is named after the content id alone, which lets a test find the file again
        // from the asset's KUID.
        const std::string folder = temp / std::to_string(k.contentId);
        // A folder that exists already is not an error here, so the same asset can be saved
        // repeatedly.
        std::filesystem::create_directories(folder);
        HolvarAssetAccessorFolder files(CXString(folder.c_str()), CXString("test"));
        return written.SaveToFile(&files, CXString("config.txt")) && Host::SaveTemplateConfig(k, written);
    }
};

// Stands in for the dialog's surroundings: it records what the dialog asked for and replies with
// what the test has set up. Tests change the public fields between steps to steer the next reply.
struct Services : TemplateCreateServices
{
    // Held by reference, so the host must outlive this object. Two Services may share one host, as
    // the cancelling test does.
    SavingHost& host;
    explicit Services(SavingHost& h) : host(h) {}
    std::vector<std::pair<std::string, std::string>> warnings; // text, suppress id
    // Keeps the callback when ShowWarning did not run it, either because it was empty or because
    // answerAtOnce is off.
    Answer answer;
    // accept is read at the moment a warning arrives, so setting it affects only later prompts.
    bool accept = true, answerAtOnce = true;
    std::vector<KUID> deleted;
    std::vector<std::string> results;
    int32_t saves = 0, closes = 0;
    bool cloneFails = false;

    KUID CloneTemplateAsset(const KUID& asset, bool) override
    {
        // A null KUID signals failure. Checking the source first also keeps the lookup below from
        // adding an empty template for an unknown id.
        if (cloneFails || !host.templates.count(asset.contentId))
            return KUID();
        // The counter moves on with each clone, so two clones never share a content id.
        const KUID clone = Rule(host.nextContent++);
        host.templates[clone.contentId] = host.templates[asset.contentId];
        return clone;
    }
    void DeleteAsset(const KUID& asset) override
    {
        deleted.push_back(asset);
        host.templates.erase(asset.contentId);
    }
    // Records the warning, then runs the callback before returning. After AskRemoveProperty, for
    // example, the row is already gone if accept is true and still there if it is false.
    void ShowWarning(const std::string& text, const std::string& suppress, Answer a) override
    {
        warnings.emplace_back(text, suppress);
        if (a && answerAtOnce)
            a(accept);
        else
            answer = std::move(a);
    }
    void ShowResults(const std::string& title, const std::vector<BehaviorResult>&) override { results.push_back(title); }
    std::string saveName, saveDescription;
    // Keeps the suggested name and description, then saves at once under different fixed texts.
    // That difference lets the config test tell the entered values from the suggested ones.
    void OpenSaveAsset(const std::string& name, const std::string& description, SaveStep save) override
    {
        saveName = name;
        saveDescription = description;
        ++saves;
        save("Yard shunting", "Shunts a yard");
    }
    // The order matters: ChooseRowType takes, and typeIndex reports, a position in this list, so
    // int is 0, string is 2 and list is 3.
    std::vector<std::string> GetPropertyTypes() const override { return {"int", "float", "string", "list"}; }
    // Returns the key followed by the raw tokens, so a test sees which ones the dialog filled in.
    // A refused type change gives "key|$(INDEX)|count|$(PROP_ID)|2": only the id and the binding
    // count were replaced. The text before the first bar is the key.
    std::string Localise(const std::string& key) const override { return key + "|$(INDEX)|$(ID)|$(PROP_ID)|$(BIND_COUNT)"; }
    void CloseWindow() override { ++closes; }
};

// A rule list with no selection and no effect, for tests that work on properties rather than on
// rule editing.
struct NoList : ProfileRuleList
{
    void ShowRunTimeState(bool) override {}
    void ClearSelection() override {}
    void AddRule() override {}
    void DeleteSelected() override {}
    void EditSelected() override {}
    void MoveUp() override {}
    void MoveDown() override {}
    void LowerLevel() override {}
    void RaiseLevel() override {}
    std::vector<ScenarioBehavior*> GetSelection() const override { return {}; }
    bool AllowsEditingAll() const override { return true; }
    bool IsViewOnly(const ScenarioBehavior&) const override { return false; }
};

// One int property bound by two rules, 20 at indent 0 and 21 nested below it at indent 1. Hosts
// using it therefore list a type for both 20.trains and 21.trains, and the property counts two
// bindings.
TagContainer Asset()
{
    return TemplateAsset("Run $(count) trains", {{"count", "int", "Trains", "3"}},
                         {{20, 0, {{"trains", "count"}}}, {21, 1, {{"trains", "count"}}}});
}

TEST(TemplatePropertyTypes, TheInstalledListNamesTheFourTypes)
{
    const std::vector<std::string> types =
        LoadTemplatePropertyTypes(std::string(VOSK_SOURCE_DIR) + "/data/bin/NIMData/lists/template-property-types.txt");
    const std::vector<std::string> expected = {"int", "float", "string", "list"};
    EXPECT_EQ(types, expected);
    // A file that cannot be found gives an empty list.
    EXPECT_TRUE(LoadTemplatePropertyTypes("/nonexistent/template-property-types.txt").empty());
}

TEST(DlgTemplateCreate, NewIdsSkipTakenOnesAndRowsMoveUpWhenOneGoes)
{
    SavingHost host;
    Services s(host);
    NoList list;
    DlgTemplateCreate d(host, list, s, nullptr, 100);
    d.Init(0, nullptr);
    for (int i = 0; i < 3; ++i)
        d.OnChildEvent("ADDP", 1);
    ASSERT_EQ(d.GetRows().size(), 3u);
    EXPECT_EQ(d.GetRows()[0].committedId, "prop0");
    EXPECT_EQ(d.GetRows()[2].committedId, "prop2");
    // Rows are 32 apart and start 7 below the given top of 100, so the third row sits at 100 + 7 +
    // 2 * 32 = 171.
    EXPECT_EQ(d.GetRows()[2].top, 100 + 7 + 64);
    EXPECT_EQ(d.GetContentHeight(), 3 * 32 + 52);
    // The prompt is accepted inside this call, so the row has been removed by the next line.
    d.AskRemoveProperty(1);
    ASSERT_EQ(s.warnings.size(), 1u);
    // An unbound property uses the suppress id ending in 0; a bound one uses the id ending in 1,
    // whatever its number of bindings.
    EXPECT_EQ(s.warnings[0].second, "template_create_prompt_remove_0");
    ASSERT_EQ(d.GetRows().size(), 2u);
    EXPECT_EQ(d.GetRows()[1].committedId, "prop2");
    EXPECT_EQ(d.GetRows()[1].top, 100 + 7 + 32);
    EXPECT_FALSE(d.GetTemplate()->HasTemplateProperty("prop1"));
    // prop0 and prop2 are left. The new id is neither the freed prop1 nor prop2, which the row
    // count alone would suggest but which is taken.
    d.OnChildEvent("ADDP", 1);
    EXPECT_EQ(d.GetRows()[2].committedId, "prop3");
    EXPECT_EQ(d.GetAddButtonTop(), 100 + 3 * 32);
}

TEST(DlgTemplateCreate, BadIdsAreMarkedAndNotTakenOver)
{
    SavingHost host;
    Services s(host);
    NoList list;
    DlgTemplateCreate d(host, list, s, nullptr);
    d.Init(0, nullptr);
    d.AddPropertyRow("speed", "Speed", "float");
    d.AddPropertyRow("count", "Count", "int");
    // A space, an empty id and the id of row 0. The row is marked, but the property keeps its last
    // good id.
    for (const char* bad : {"two words", "", "speed"})
    {
        d.EditRowId(1, bad);
        EXPECT_TRUE(d.GetRows()[1].idError) << bad;
        EXPECT_EQ(d.GetRows()[1].committedId, "count") << bad;
    }
    // A good id clears the mark and renames the property, so the old id no longer exists in the
    // template.
    d.EditRowId(1, "trains");
    EXPECT_FALSE(d.GetRows()[1].idError);
    EXPECT_EQ(d.GetRows()[1].committedId, "trains");
    EXPECT_TRUE(d.GetTemplate()->HasTemplateProperty("trains"));
    EXPECT_FALSE(d.GetTemplate()->HasTemplateProperty("count"));
}

TEST(DlgTemplateCreate, ValidationReportsTheFirstFailureInOrder)
{
    SavingHost host;
    // The rule binds to a property count that does not exist yet. Adding a row with that id later
    // makes it a bound property.
    host.templates[50] = TemplateAsset("", {}, {{20, 0, {{"trains", "count"}}}});
    host.propertyTypes = {{"20.trains", "float, 0, 9"}};
    Services s(host);
    NoList list;
    ScenarioBehaviorTemplate* placed = nullptr;
    BehaviorList session(host);
    placed = new ScenarioBehaviorTemplate(session, Rule(50));
    placed->SetOrderIndex(0);
    ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
    DlgTemplateCreate d(host, list, s, nullptr);
    d.Init(1, placed);
    std::vector<std::string> messages;
    // Expects a failure and stores the message key, with " 0" added if an index of 0 was filled
    // in. The binding count comes last with no bar after it, so it cannot match "|0|".
    auto next = [&] {
        std::string m;
        EXPECT_FALSE(d.Validate(&m));
        messages.push_back(m.substr(0, m.find('|')) + (m.find("|0|") != std::string::npos ? " 0" : ""));
    };
    // Each step below mends the fault just reported and leaves a later one in place, so the
    // collected messages show the order of the checks.
    next(); // no description
    d.SetDescriptionText("Run trains");
    d.AddPropertyRow("count", "", "");
    // The row now lacks id, name and type together; the id is reported first.
    d.EditRowId(0, "");
    next(); // empty id
    d.EditRowId(0, "count");
    next(); // no name
    d.EditRowName(0, "Trains");
    next(); // no type
    d.ChooseRowType(0, 0); // int: the bound property had no type yet
    d.AddPropertyRow("other", "Other", "int");
    d.EditRowId(1, "count"); // refused as a committed id, but the box holds it
    next(); // duplicate
    d.EditRowId(1, "other");
    next(); // the bound rule's type is float
    const std::vector<std::string> expected = {
        "$template_create_warn_no_desc",       "$template_create_warn_no_prop_id 0",
        "$template_create_warn_no_prop_name",  "$template_create_warn_inv_prop_type",
        "$template_create_warn_dupe_prop_id",  "$template_create_warn_bind_type_err 0"};
    EXPECT_EQ(messages, expected);
    // The same dialog now passes, so the rule's type is looked up on validation and not kept from
    // Init.
    host.propertyTypes["20.trains"] = "int, 0, 9";
    std::string m;
    EXPECT_TRUE(d.Validate(&m)) << m;
}

TEST(DlgTemplateCreate, ChildRulesAreChecked)
{
    struct Case
    {
        // An empty message means that the template must validate.
        const char* name;
        std::vector<Member> members;
        bool misconfigured, iconNone;
        const char* message;
    };
    // In the third case rule 20 is nested under rule 30, whose icon is set to NONE, and that makes
    // the child invalid.
    const Case cases[] = {
        {"no rules", {}, false, false, "$template_create_warn_no_rules"},
        {"misconfigured", {{20, 0, {}}}, true, false, "$template_create_warn_child_invalid"},
        {"parent says none", {{30, 0, {}}, {20, 1, {}}}, false, true, "$template_create_warn_child_invalid"},
        {"unknown binding", {{20, 0, {{"trains", "missing"}}}}, false, false, "$template_create_warn_unknown_bind"},
        {"fine", {{20, 0, {{"trains", "count"}}}}, false, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new host per case keeps a misconfigured rule or an icon from leaking into the next
        // one.
        SavingHost host;
        host.templates[50] = TemplateAsset("Run", {{"count", "int", "Trains", "3"}}, c.members);
        host.propertyTypes = {{"20.trains", "int, 0, 9"}};
        if (c.misconfigured)
            host.misconfigured.insert(20);
        if (c.iconNone)
            host.icons[30] = "NONE";
        Services s(host);
        NoList list;
        BehaviorList session(host);
        auto* placed = new ScenarioBehaviorTemplate(session, Rule(50));
        placed->SetOrderIndex(0);
        ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
        DlgTemplateCreate d(host, list, s, nullptr);
        d.Init(1, placed);
        d.SetDescriptionText("Run trains");
        std::string m;
        EXPECT_EQ(d.Validate(&m), std::string(c.message).empty());
        // When validation passes, the message stays empty, and taking the text up to a missing bar
        // yields that whole empty string.
        EXPECT_EQ(m.substr(0, m.find('|')), c.message);
    }
}

TEST(DlgTemplateCreate, ABoundPropertysTypeStaysAndItsRemovalCountsTheBindings)
{
    SavingHost host;
    host.templates[50] = Asset();
    host.propertyTypes = {{"20.trains", "int, 0, 9"}, {"21.trains", "int, 0, 9"}};
    Services s(host);
    NoList list;
    BehaviorList session(host);
    auto* placed = new ScenarioBehaviorTemplate(session, Rule(50));
    placed->SetOrderIndex(0);
    ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
    DlgTemplateCreate d(host, list, s, nullptr);
    d.Init(1, placed);
    EXPECT_EQ(d.GetTitle().substr(0, d.GetTitle().find('|')), "$template_create_title_edit");
    EXPECT_EQ(d.GetDescriptionText(), "Run $(count) trains") << "from the asset's string table";
    ASSERT_EQ(d.GetRows().size(), 1u);
    EXPECT_EQ(d.GetRows()[0].nameText, "Trains");
    EXPECT_EQ(d.GetRows()[0].typeIndex, 0);
    // Two rules bind count as int, so the change is refused with a warning and the row keeps its
    // type.
    d.ChooseRowType(0, 3); // list
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0].first, "$template_create_err_type_bound|$(INDEX)|count|$(PROP_ID)|2");
    EXPECT_EQ(d.GetRows()[0].typeIndex, 0);
    // Declines the removal prompt that follows.
    s.accept = false;
    d.AskRemoveProperty(0);
    ASSERT_EQ(s.warnings.size(), 2u);
    EXPECT_EQ(s.warnings[1].first, "$template_create_prompt_remove_2|$(INDEX)|$(ID)|count|2");
    EXPECT_EQ(s.warnings[1].second, "template_create_prompt_remove_1");
    EXPECT_EQ(d.GetRows().size(), 1u) << "declined";
}

TEST(DlgTemplateCreate, ASavedTemplatesConfigHoldsItsTags)
{
    SavingHost host;
    host.propertyTypes = {{"20.trains", "int, 0, 9"}, {"21.trains", "int, 0, 9"}};
    host.templates[50] = Asset();
    Services s(host);
    NoList list;
    BehaviorList session(host);
    auto* placed = new ScenarioBehaviorTemplate(session, Rule(50));
    placed->SetOrderIndex(0);
    ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
    int32_t callbacks = 0;
    DlgTemplateCreate d(host, list, s, [&](DlgTemplateCreate&) { ++callbacks; });
    d.Init(3, placed); // a copy: the asset is cloned first
    ASSERT_FALSE(d.GetTemplateAsset().IsNull());
    const KUID clone = d.GetTemplateAsset();
    d.SetDescriptionText("Run $(count) trains");
    // Runs the whole save in one call: validation, the save form, writing the config and closing.
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(s.results.empty());
    EXPECT_EQ(s.saves, 1);
    EXPECT_EQ(s.saveName, "Template " + std::to_string(clone.contentId));
    EXPECT_EQ(s.saveDescription, "A template");
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(callbacks, 1);
    // A finished save keeps the clone, whereas cancelling deletes it.
    EXPECT_EQ(d.GetTemplateAsset(), clone);

    // Reads the file back from disk, so the checks cover what was written and not the dialog's own
    // state.
    HolvarAssetAccessorFolder files(CXString((host.temp / std::to_string(clone.contentId)).c_str()), CXString("read"));
    TagContainer config;
    ASSERT_TRUE(config.LoadFromFile(&files, CXString("config.txt")));
    auto text = [&](const char* tag) { return std::string(config.GetString(T(tag)).TextOrEmpty()); };
    EXPECT_EQ(text("username"), "Yard shunting");
    EXPECT_EQ(text("description"), "Shunts a yard");
    EXPECT_EQ(text("kind"), "behavior-template");
    EXPECT_FLOAT_EQ(config.GetFloat(T("holvar-build"), 0.0f), 4.2f);
    EXPECT_EQ(text("category-class"), "YR");
    // The tag holds a key into the string table, not the text itself. Display names of properties
    // work the same way, through display-name-count.
    EXPECT_EQ(text("template-description"), "template-description");
    const TagContainer strings = config.GetSoup(T("string-table"));
    EXPECT_EQ(std::string(strings.GetString(T("template-description")).TextOrEmpty()), "Run $(count) trains");
    EXPECT_EQ(std::string(strings.GetString(T("display-name-count")).TextOrEmpty()), "Trains");
    const TagContainer props = config.GetSoup(T("template-properties")).GetSoup(T("count"));
    EXPECT_EQ(std::string(props.GetString(T("display-name")).TextOrEmpty()), "display-name-count");
    EXPECT_EQ(std::string(props.GetString(T("type")).TextOrEmpty()), "int");
    // Rules are keyed by their position, so "1" is the nested rule 21. The indent default of -1
    // makes a lost tag fail the check.
    const TagContainer rules = config.GetSoup(T("rule-properties"));
    ASSERT_EQ(rules.GetTagCount(), 2u);
    EXPECT_EQ(rules.GetSoup(T("1")).GetAsKUID(T("kuid"), KUID()), Rule(21));
    EXPECT_EQ(rules.GetSoup(T("1")).GetInt(T("indent"), -1), 1);
    EXPECT_TRUE(rules.GetSoup(T("0")).GetSoup(T("rule-template-bindings")).GetTagCount() > 0);
}

TEST(DlgTemplateCreate, RowsFollowTheAssetsOwnOrder)
{
    SavingHost host;
    // zeta comes before alpha here, so rows sorted by id would fail the checks.
    host.templates[50] = TemplateAsset("Run", {{"zeta", "int", "Zeta", "1"}, {"alpha", "string", "Alpha", "a"}}, {});
    Services s(host);
    NoList list;
    BehaviorList session(host);
    auto* placed = new ScenarioBehaviorTemplate(session, Rule(50));
    placed->SetOrderIndex(0);
    ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
    DlgTemplateCreate d(host, list, s, nullptr);
    d.Init(1, placed);
    ASSERT_EQ(d.GetRows().size(), 2u);
    EXPECT_EQ(d.GetRows()[0].committedId, "zeta");
    EXPECT_EQ(d.GetRows()[1].committedId, "alpha");
    EXPECT_EQ(d.GetRows()[1].typeIndex, 2);
}

TEST(DlgTemplateCreate, CancellingACopyDeletesTheClone)
{
    SavingHost host;
    host.templates[50] = Asset();
    Services s(host);
    NoList list;
    BehaviorList session(host);
    auto* placed = new ScenarioBehaviorTemplate(session, Rule(50));
    placed->SetOrderIndex(0);
    ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
    DlgTemplateCreate d(host, list, s, nullptr);
    d.Init(3, placed);
    const KUID clone = d.GetTemplateAsset();
    ASSERT_FALSE(clone.IsNull());
    // Cancelling deletes the clone and clears the dialog's asset, while template 50, which it was
    // copied from, is left alone.
    d.OnChildEvent("VW_R", 1);
    ASSERT_EQ(s.deleted.size(), 1u);
    EXPECT_EQ(s.deleted[0], clone);
    EXPECT_TRUE(d.GetTemplateAsset().IsNull());
    EXPECT_TRUE(host.templates.count(50)) << "the source stays";

    // If cloning fails, Init itself shows one warning and closes the dialog.
    Services failing(host);
    failing.cloneFails = true;
    DlgTemplateCreate e(host, list, failing, nullptr);
    e.Init(2, placed);
    EXPECT_TRUE(e.IsClosed());
    ASSERT_EQ(failing.warnings.size(), 1u);
    EXPECT_EQ(failing.warnings[0].first.substr(0, failing.warnings[0].first.find('|')), "$template_clone_failed");
}

TEST(DlgTemplateCreate, EditingASessionsTemplateRuleLeavesTheRuleInItsSession)
{
    SavingHost host;
    host.templates[50] = Asset();
    Services s(host);
    NoList list;
    BehaviorList session(host);
    auto* placed = new ScenarioBehaviorTemplate(session, Rule(50));
    placed->SetOrderIndex(0);
    ASSERT_NE(session.Add(placed, WorldList::kModeEven), kWorldNoId);
    // Set before the dialog opens, so that its working copy can be seen to take over the value 8.
    placed->SetTemplatePropertyValue("count", "8");
    {
        // The inner scope destroys the dialog before the session's rule is checked.
        DlgTemplateCreate d(host, list, s, nullptr);
        d.Init(1, placed);
        ASSERT_NE(d.GetTemplate(), placed);
        EXPECT_EQ(d.GetTemplate()->GetTemplatePropertyValue("count"), "8");
        // Changes only the dialog's copy; the placed rule must still read 8 afterwards.
        d.GetTemplate()->SetTemplatePropertyValue("count", "2");
        d.OnChildEvent("VW_R", 1);
    }
    // The dialog and its list are gone; the session's rule is intact.
    ASSERT_EQ(session.GetFirstRule(), placed);
    EXPECT_EQ(placed->GetTemplatePropertyValue("count"), "8");
    // Mode 1 makes no clone, so cancelling has no asset to delete.
    EXPECT_TRUE(s.deleted.empty());
}

} // namespace templatecreatetests
