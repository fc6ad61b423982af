/*
 * Tests rule lists, single rules, templates and behavior icons in memory. RuleHost stands in for
 * the asset database, the string tables and the script maker, and its FakeRuleScript objects write
 * pauses and property values into the host's log. Tests steer both by filling the host's sets and
 * maps, then read the results from the list or the host. Content ids are the keys throughout, so a
 * rule made by Rule(n) is found under n. A host has to outlive its lists and scripts, which hold
 * references to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "files/TagDatabaseFile.h"
#include "kuid/KUIDSet.h"
#include "rules/BehaviorList.h"
#include "rules/BehaviorSpecIcon.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace rule_tests {

Zel::PString T(const std::string& text)
{
    return Zel::PString(text.c_str());
}

TagContainer Soup(std::initializer_list<std::pair<const char*, int32_t>> ints)
{
    // A default-constructed container counts as null in these scripts, so one is made even when no
    // values are given.
    TagContainer c = TagContainer::MakeNew();
    for (const auto& [k, v] : ints)
        c.SetInt(T(k), v);
    return c;
}

// The script refers to the host and the host makes scripts, so the methods that use the host's
// fields are defined after both types.
struct RuleHost;

// A rule's script: it keeps the properties it is given, answers session
// properties from them, and records pauses and property values set.
struct FakeRuleScript : BehaviorScript
{
    explicit FakeRuleScript(RuleHost& h, KUID k) : host(h), asset(k) {}
    bool GetProperties(TagContainer& out) override;
    bool SetProperties(const TagContainer& p) override;
    bool GetSessionProperties(TagContainer& out) override
    {
        out = properties;
        // False for null properties is what keeps a rule out of the saved rule data table.
        return !properties.IsNull();
    }
    bool Pause(bool pause) override;
    bool GetChildRelationshipIcon(BehaviorScript& child, std::string& icon) override
    {
        // The cast holds because RuleHost makes no other kind of script. A child of asset 3 gives
        // "after-3".
        icon = "after-" + std::to_string(static_cast<FakeRuleScript&>(child).asset.contentId);
        return true;
    }
    bool IsCorrectlyConfigured(bool& c) override
    {
        c = true;
        return true;
    }
    bool SetPropertyValue(const std::string& name, int32_t value) override;
    bool SetPropertyValue(const std::string& name, const std::string& value) override;
    bool GetPropertyType(const std::string& name, std::string& type) override;
    bool GetPropertyElementList(const std::string& name, std::vector<std::string>& elements) override;
    bool AppendDependencies(std::vector<KUID>& kuids) override
    {
        // The named asset is the rule's own content id plus 1000, so asset 20 asks for 1020.
        kuids.push_back(KUID(700010, asset.contentId + 1000, 0));
        return true;
    }
    bool GetRequirements(std::vector<uint64_t>& requirements) override
    {
        // Asset 1 gives 11 and 12, so a result shows which script it came from and in which order.
        requirements.push_back(uint64_t(asset.contentId) * 10 + 1);
        requirements.push_back(uint64_t(asset.contentId) * 10 + 2);
        return true;
    }

    RuleHost& host;
    KUID asset;
    TagContainer properties;
};

// Keeps templates in two stages: SaveTemplateConfig fills "edited", and CommitTemplateAsset copies
// the entry to "templates", where GetTemplateSpec looks. A config that was saved but not committed
// is therefore not seen by a reload.
struct RuleHost : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        // An asset listed here has no spec at all, unlike one in noScript, which has a spec but
        // gets no script.
        if (missing.count(k.contentId))
            return false;
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    bool GetTemplateSpec(const KUID& k, TagContainer& config, std::string& name, std::string& description) override
    {
        const auto it = templates.find(k.contentId);
        if (it == templates.end())
            return false;
        config = it->second;
        name = "Template " + std::to_string(k.contentId);
        description = "A template";
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID& k, bool) override
    {
        if (noScript.count(k.contentId))
            return nullptr;
        return std::make_unique<FakeRuleScript>(*this, k);
    }
    bool IsDriving() const override { return driving; }
    void ShowWarning(const char* key) override { warnings.push_back(key); }
    void LogScriptException(const std::string& text) override { exceptions.push_back(text); }
    bool OpenTemplateAsset(KUID& k, TagContainer& config) override
    {
        // A null KUID asks for a new asset. The number 900 is written back through the reference,
        // which is how the template learns its KUID.
        if (k.IsNull())
            k = KUID(700010, 900, 0);
        const auto it = templates.find(k.contentId);
        // An asset that is already known is opened with its present config, so a second save
        // starts from the first one's tags.
        config = it == templates.end() ? TagContainer::MakeNew() : it->second;
        return true;
    }
    bool SaveTemplateConfig(const KUID& k, const TagContainer& config) override
    {
        // Refuses before anything is stored, so a failed write leaves the earlier editing copy as
        // it was.
        if (failWrite)
            return false;
        // The editing copy round-trips through the binary form.
        CXStreamDynamicBuffer file;
        TagDatabaseFile::WriteBinary(config, file);
        // The write leaves the position at the end, so the stream must be rewound before reading.
        file.Seek(0, 0);
        TagContainer back;
        TagDatabaseFile::ReadBinary(back, file);
        edited[k.contentId] = back;
        return true;
    }
    bool CommitTemplateAsset(const KUID& k) override
    {
        // Counts commits so that a test can tell a save that stopped early from one that finished.
        ++commits;
        templates[k.contentId] = edited[k.contentId];
        return true;
    }

    std::set<int32_t> missing, noScript;
    std::map<int32_t, TagContainer> templates, edited;
    bool driving = false, failWrite = false;
    int commits = 0;
    std::vector<std::string> warnings, exceptions, log;
    // The keys of both maps are content id, dot and property name, such as "20.trains".
    std::map<std::string, std::string> propertyTypes;
    std::map<std::string, std::vector<std::string>> elementLists;

    TagContainer* GetSessionStringTable() override { return &sessionTable; }
    TagContainer* GetLocalStringTable() override { return &localTable; }
    bool IsRouteEditor() const override { return editor; }
    bool LookUpString(const std::string& key, std::string& text) override
    {
        // The local table is asked first, so its text hides a session string with the same key.
        for (TagContainer* t : {&localTable, &sessionTable})
            if (t->HasTag(T(key))) {
                text = t->GetString(T(key)).TextOrEmpty();
                return true;
            }
        return false;
    }
    KUID GetSessionKUID() const override { return KUID(700010, 77, 0); }
    void RaiseScriptException(const std::string& text) override { exceptions.push_back(text); }
    TagContainer sessionTable = TagContainer::MakeNew(), localTable = TagContainer::MakeNew();
    bool editor = true;
};

bool FakeRuleScript::GetProperties(TagContainer& out)
{
    out = properties.IsNull() ? TagContainer::MakeNew() : properties;
    return true;
}

bool FakeRuleScript::SetProperties(const TagContainer& p)
{
    properties = p;
    return true;
}

bool FakeRuleScript::Pause(bool pause)
{
    // Asset 10057 resumed gives "pause 10057 off"; the order of the log is the order of the calls.
    host.log.push_back("pause " + std::to_string(asset.contentId) + (pause ? " on" : " off"));
    return true;
}

bool FakeRuleScript::SetPropertyValue(const std::string& name, int32_t value)
{
    // Just the log changes here, not the properties, so tests look for a bound value in the log. A
    // number is logged bare, as in "20.trains=3".
    host.log.push_back(std::to_string(asset.contentId) + "." + name + "=" + std::to_string(value));
    return true;
}

bool FakeRuleScript::SetPropertyValue(const std::string& name, const std::string& value)
{
    // The quotes tell a text value from a number, so the log also shows which overload was called.
    host.log.push_back(std::to_string(asset.contentId) + "." + name + "='" + value + "'");
    return true;
}

bool FakeRuleScript::GetPropertyType(const std::string& name, std::string& type)
{
    // A property without an entry gets an empty type, and the call still succeeds.
    type = host.propertyTypes[std::to_string(asset.contentId) + "." + name];
    return true;
}

bool FakeRuleScript::GetPropertyElementList(const std::string& name, std::vector<std::string>& elements)
{
    const auto it = host.elementLists.find(std::to_string(asset.contentId) + "." + name);
    // Unlike the type, an element list that was not set up is reported as a failure.
    if (it == host.elementLists.end())
        return false;
    elements = it->second;
    return true;
}

KUID Rule(int32_t n)
{
    return KUID(700010, n, 0);
}

// Rules of assets 1.. with the given indents, in order.
std::vector<ScenarioBehavior*> Fill(BehaviorList& list, const std::vector<int32_t>& indents)
{
    std::vector<ScenarioBehavior*> rules;
    for (size_t i = 0; i < indents.size(); ++i) {
        ScenarioBehavior* r = list.AddBehavior(Rule(int32_t(i + 1)));
        EXPECT_NE(r, nullptr);
        // The indent is set after the rule is in the list, so the order index follows from the
        // order of adding and not from the depth.
        r->SetIndent(indents[i]);
        rules.push_back(r);
    }
    return rules;
}

std::vector<uint32_t> Indices(const std::vector<ScenarioBehavior*>& rules)
{
    std::vector<uint32_t> out;
    for (const ScenarioBehavior* r : rules)
        out.push_back(r->GetOrderIndex());
    return out;
}

TEST(BehaviorList, TheIndentTableGivesParentsChildrenAndSiblings)
{
    RuleHost host;
    BehaviorList list(host);
    // The tree is r0 with children r1 and r3, r2 below r1, and r4 as a second top-level rule.
    const auto r = Fill(list, {0, 1, 2, 1, 0});
    EXPECT_EQ(list.GetChildren(r[0]), (std::vector<ScenarioBehavior*>{r[1], r[3]}));
    EXPECT_EQ(list.GetDescendants(r[0]), (std::vector<ScenarioBehavior*>{r[1], r[2], r[3]}));
    EXPECT_EQ(list.CountDescendants(r[0]), 3u);
    EXPECT_EQ(list.GetParent(r[2]), r[1]);
    EXPECT_EQ(list.GetParent(r[3]), r[0]);
    EXPECT_EQ(list.GetParent(r[0]), nullptr);
    EXPECT_EQ(list.GetNextSibling(r[1]), r[3]);
    EXPECT_EQ(list.GetPreviousSibling(r[3]), r[1]);
    EXPECT_EQ(list.GetNextSibling(r[2]), nullptr) << "a shallower rule comes first";
    // A null rule stands for the top level: its children are the rules at indent 0 and its
    // descendants the whole list.
    EXPECT_EQ(list.GetChildren(nullptr), (std::vector<ScenarioBehavior*>{r[0], r[4]}));
    EXPECT_EQ(list.GetDescendants(nullptr).size(), 5u);
    EXPECT_TRUE(r[0]->HasChildren());
    EXPECT_FALSE(r[4]->HasChildren());
    // A top-level rule has no parent script to ask, so it gets the plain icon name.
    EXPECT_EQ(r[0]->GetChildRelationshipIcon(), "simultaneous");
    EXPECT_EQ(r[2]->GetChildRelationshipIcon(), "after-3") << "the parent's script names the child's icon";
    EXPECT_EQ(list.GetLastRule(), r[4]);
    // A rule two deeper directly under another is still its child.
    RuleHost host2;
    BehaviorList deep(host2);
    // Indent 1 is skipped here, so the parent cannot be found by looking for exactly one level
    // less.
    const auto d = Fill(deep, {0, 2, 0});
    EXPECT_EQ(deep.GetChildren(d[0]), (std::vector<ScenarioBehavior*>{d[1]}));
    EXPECT_EQ(deep.GetParent(d[1]), d[0]);
    EXPECT_TRUE(list.HasRuleOfAsset(KUID(700010, 3, 9))) << "the version is not compared";
    EXPECT_FALSE(list.HasRuleOfAsset(Rule(9)));
}

// Broken indices are repaired: no gap is left anywhere in 0 .. n - 1.
TEST(BehaviorList, ValidateRuleIndicesRepairsTheSequence)
{
    struct Case
    {
        std::vector<uint32_t> indices;
        std::vector<uint32_t> after; // in slot order
        bool warned;
    };
    const uint32_t none = ScenarioBehavior::kNoIndex;
    // Where the result is shorter than the input, a rule was dropped: {0, 1, 1} keeps two of three
    // because an index is taken twice, while {0, 2} keeps both rules and closes the gap. A rule
    // with no index is dropped without a warning.
    const Case cases[] = {
        {{1, 2, 3}, {0, 1, 2}, true},
        {{0, 1, 1}, {0, 1}, true},
        {{0, 0, 2}, {0, 1}, true},
        {{0, 2}, {0, 1}, true},
        {{0, none, 1}, {0, 1}, false},
        {{0, 1, 2}, {0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        RuleHost host;
        BehaviorList list(host);
        auto rules = Fill(list, std::vector<int32_t>(c.indices.size(), 0));
        // Fill leaves a valid sequence, so the case's indices are forced in afterwards.
        for (size_t i = 0; i < rules.size(); ++i)
            rules[i]->SetOrderIndex(c.indices[i]);
        list.ValidateRuleIndices(true);
        // The message prints the second index to name the case, so each case needs at least two.
        EXPECT_EQ(Indices(list.GetRulesInSlotOrder()), c.after) << c.indices.size() << " " << c.indices[1];
        EXPECT_EQ(!host.warnings.empty(), c.warned) << c.indices[1];
        if (c.warned) {
            EXPECT_EQ(host.warnings[0], "$rules_fixed_invalid_indices");
        }
    }
    // Without fixing, nothing changes and nothing is shown.
    RuleHost host;
    BehaviorList list(host);
    auto rules = Fill(list, {0, 0, 0});
    // Leaves nothing at 0, which the repairing mode would close up; here the check must leave it
    // alone.
    rules[0]->SetOrderIndex(3);
    list.ValidateRuleIndices(false);
    EXPECT_EQ(Indices(list.GetRulesInSlotOrder()), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_TRUE(host.warnings.empty());
}

TEST(BehaviorList, AddingDefaultsPausingAndRuleData)
{
    RuleHost host;
    // Content id 2025 belongs to a default rule, which gets no script and is refused. The five
    // others must still be numbered 0 to 4 without a gap.
    host.noScript = {2025};
    BehaviorList list(host);
    list.AddDefaultRules();
    EXPECT_EQ(list.CountItems(), 5u) << "a rule whose script cannot take its properties is not added";
    EXPECT_FALSE(list.HasRuleOfAsset(KUID(-16, 2025, 127)));
    EXPECT_TRUE(list.HasRuleOfAsset(KUID(-3, 10206, 127)));
    EXPECT_EQ(BehaviorList::DefaultRules(1).back(), KUID(30501, 110101, 0));
    EXPECT_EQ(Indices(list.GetRulesInOrder()), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Drops whatever adding the rules logged, so the count below covers the pause calls alone.
    host.log.clear();
    EXPECT_TRUE(list.PauseRules(false));
    EXPECT_EQ(host.log.size(), 5u);
    EXPECT_EQ(host.log[0], "pause 10057 off");

    // Two rules of one asset leave one entry: the later one's.
    RuleHost h2;
    BehaviorList rules(h2);
    // The third container is default-constructed and not made with MakeNew, so the script holds
    // null properties and returns false for its session properties.
    const TagContainer first = Soup({{"n", 1}}), second = Soup({{"n", 2}}), empty;
    rules.AddBehavior(Rule(5), &first);
    rules.AddBehavior(Rule(5), &second);
    rules.AddBehavior(Rule(6), &empty);
    TagContainer table = TagContainer::MakeNew();
    rules.GenerateRuleDataTableForSave(table);
    EXPECT_EQ(table.GetTagCount(), 1u) << "a rule without session properties is left out";
    EXPECT_EQ(table.GetSoup(T("<kuid:700010:5>")).GetInt(T("n"), 0), 2);
    // A rule without a script is reported when paused.
    RuleHost h3;
    BehaviorList none(h3);
    none.AddBehavior(Rule(1));
    // The second argument limits the call to the children of that rule; with none to pause the
    // result is false.
    EXPECT_FALSE(none.PauseRules(true, none.GetFirstRule())) << "no children";
}

// A saved rule comes back with its flags, name, indent and properties.
TEST(ScenarioBehavior, ARecordOfVersionSixReadsBack)
{
    RuleHost host;
    BehaviorList list(host);
    const TagContainer props = Soup({{"speed", 40}});
    ScenarioBehavior* r = list.AddBehavior(Rule(3), &props);
    r->SetIndent(2);
    r->SetExpanded(false);
    CXStreamDynamicBuffer record;
    // The record starts with two 4-byte words, the version and then the number of bytes that
    // follow the length word itself.
    r->Save(record);
    record.Seek(0, 0);
    int32_t version = 0, length = 0;
    record.ReadBytes(&version, 4);
    record.ReadBytes(&length, 4);
    EXPECT_EQ(version, 6);
    EXPECT_EQ(uint64_t(length), record.GetBytesLeft()) << "the length word covers the rest";
    record.Seek(0, 0);
    // Built directly and not added, so the list still counts one rule; the version 3 check below
    // relies on that.
    ScenarioBehavior back(list, Rule(3));
    back.Load(record);
    // The script is made after loading, so it is given the properties from the record.
    back.InitialiseScript();
    EXPECT_EQ(back.GetIndent(), 2);
    EXPECT_FALSE(back.IsExpanded());
    EXPECT_EQ(back.GetName(), "Rule 3");
    EXPECT_EQ(back.GetOrderIndex(), 0u);
    TagContainer got;
    ASSERT_TRUE(back.GetScript()->GetProperties(got));
    EXPECT_EQ(got.GetInt(T("speed"), 0), 40);
    EXPECT_EQ(back.GetPropertiesSoup().GetInt(T("indent"), -1), 2);

    // Version 3: the order index is the list's item count at load time.
    CXStreamDynamicBuffer v3;
    // An old record written by hand: version 3, a length word of 0, one more word, an empty
    // string, the name with its length, the indent and the properties. The order of these writes
    // is the format, so they cannot be swapped.
    const int32_t words[] = {3, 0};
    v3.Write(words, 8);
    const uint32_t one = 1;
    v3.Write(&one, 4);
    v3.WriteByte(0); // the dropped string
    const char name[] = "Old";
    // Counts the three letters of "Old" and the terminating zero.
    const uint32_t nameLength = 4;
    v3.Write(&nameLength, 4);
    v3.Write(name, 4);
    const int32_t indent = 1;
    v3.Write(&indent, 4);
    TagDatabaseFile::WriteBinary(Soup({{"k", 7}}), v3);
    v3.Seek(0, 0);
    ScenarioBehavior old(list, Rule(4));
    old.Load(v3);
    // The list holds just the rule r at this point, so the count used as index is 1.
    EXPECT_EQ(old.GetOrderIndex(), 1u);
    EXPECT_EQ(old.GetName(), "Old");
    EXPECT_EQ(old.GetIndent(), 1);
    // Category masks: members are not session items unless made while driving.
    EXPECT_EQ(r->GetCategoryMask(), 17u);
    r->SetTemplateMember(true);
    EXPECT_EQ(r->GetCategoryMask(), 0u);
}

// A template asset of two members bound to its properties "count" and "mode".
TagContainer TemplateConfig()
{
    TagContainer c = TagContainer::MakeNew();
    c.SetString(T("template-description"), T("desc"));
    TagContainer strings = TagContainer::MakeNew();
    // The first placeholder is written "Count" although the property is "count", so a replacement
    // also shows that case does not matter.
    strings.SetString(T("desc"), T("Run $(Count) trains, $(count) left"));
    strings.SetString(T("dn-count"), T("Trains"));
    c.SetSoup(T("string-table"), strings);
    TagContainer props = TagContainer::MakeNew();
    TagContainer count = TagContainer::MakeNew();
    // This is a key into the string table and not the text itself: "dn-count" leads to "Trains".
    count.SetString(T("display-name"), T("dn-count"));
    count.SetString(T("type"), T("int"));
    count.SetString(T("default-value"), T("3"));
    props.SetSoup(T("count"), count);
    TagContainer mode = TagContainer::MakeNew();
    // This property has no display name and a text default, unlike "count".
    mode.SetString(T("type"), T("list"));
    mode.SetString(T("default-value"), T("b"));
    props.SetSoup(T("mode"), mode);
    c.SetSoup(T("template-properties"), props);
    TagContainer rules = TagContainer::MakeNew();
    for (int i = 0; i < 2; ++i) {
        TagContainer e = TagContainer::MakeNew();
        e.SetKUID(T("kuid"), Rule(20 + i));
        e.SetInt(T("indent"), i);
        e.SetSoup(T("data"), Soup({{"member", i}}));
        // Both members get the same two bindings, so each template property is bound twice.
        TagContainer bindings = TagContainer::MakeNew();
        TagContainer b = TagContainer::MakeNew();
        b.SetString(T("rule-property"), T("trains"));
        b.SetString(T("template-property"), T("count"));
        bindings.SetSoup(T("0"), b);
        TagContainer m = TagContainer::MakeNew();
        m.SetString(T("rule-property"), T("style"));
        m.SetString(T("template-property"), T("mode"));
        bindings.SetSoup(T("1"), m);
        e.SetSoup(T("rule-template-bindings"), bindings);
        rules.SetSoup(T(std::to_string(i)), e);
    }
    c.SetSoup(T("rule-properties"), rules);
    return c;
}

// A session of a plain rule, a template and another rule saves without the
// members; reloaded, the template expands again and the indices close up.
TEST(ScenarioBehaviorTemplate, ASessionSavesWithoutMembersAndReexpands)
{
    RuleHost host;
    host.templates[50] = TemplateConfig();
    BehaviorList list(host);
    list.AddBehavior(Rule(1));
    auto* tmpl = new ScenarioBehaviorTemplate(list, Rule(50));
    // Rule 1 holds index 0, so the template takes 1; the index is set before the template enters
    // the list.
    tmpl->SetOrderIndex(1);
    ASSERT_NE(list.Add(tmpl, WorldList::kModeEven), kWorldNoId);
    tmpl->InitialiseScript();
    // Added before the template expands, so this rule starts at index 2 and the two members must
    // push it to 4.
    list.AddBehavior(Rule(2));
    tmpl->ExpandRules();
    ASSERT_EQ(list.CountItems(), 5u);
    std::vector<ScenarioBehavior*> order = list.GetRulesInOrder();
    EXPECT_EQ(order[2]->GetAssetKUID(), Rule(20));
    EXPECT_EQ(order[3]->GetIndent(), 2) << "template indent + relative indent + 1";
    EXPECT_EQ(order[4]->GetAssetKUID(), Rule(2));
    EXPECT_EQ(Indices(order), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(tmpl->GetMemberIndex(order[3]), 1);
    EXPECT_EQ(tmpl->CountBindings("count"), 2u);
    // The members took the template's values through their bindings.
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "20.trains=3"), host.log.end());
    // Set after the expansion, so the new value has to travel through the bindings to members that
    // already exist.
    tmpl->SetTemplatePropertyValue("count", "8");
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "21.trains=8"), host.log.end());
    EXPECT_EQ(tmpl->GetDescription(), "Run 8 trains, $(count) left") << "the first placeholder only";

    CXStreamDynamicBuffer stream;
    list.SaveRules(stream);
    stream.Seek(0, 0);
    // A second host shares nothing with the first, so whatever comes back is from the stream or
    // the template asset.
    RuleHost host2;
    host2.templates[50] = TemplateConfig();
    BehaviorList back(host2);
    back.LoadRules(stream);
    ASSERT_EQ(back.CountItems(), 5u);
    order = back.GetRulesInOrder();
    EXPECT_EQ(Indices(order), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(order[1]->GetClassId(), ScenarioBehaviorTemplate::kClassId);
    EXPECT_EQ(order[4]->GetAssetKUID(), Rule(2));
    EXPECT_TRUE(order[2]->IsTemplateMember());
    // The class id checked above is what makes this downcast valid.
    auto* loaded = static_cast<ScenarioBehaviorTemplate*>(order[1]);
    EXPECT_EQ(loaded->GetTemplatePropertyValue("count"), "8") << "values are saved with the template";
    TagContainer data;
    order[3]->GetScript()->GetProperties(data);
    EXPECT_EQ(data.GetInt(T("member"), -1), 1) << "members take their data from the asset";
}

TEST(ScenarioBehaviorTemplate, RangesElementsAndRenames)
{
    RuleHost host;
    host.templates[50] = TemplateConfig();
    // The members accept 0 to 100 and 10 to 50, and the range that suits both is 10 to 50.
    host.propertyTypes = {{"20.trains", "int, 0, 100"}, {"21.trains", "int, 10, 50"}};
    // Only "b" and "c" are in both lists, so "a" and "d" must not be offered.
    host.elementLists = {{"20.style", {"a", "b", "c"}}, {"21.style", {"b", "c", "d"}}};
    BehaviorList list(host);
    auto* tmpl = new ScenarioBehaviorTemplate(list, Rule(50));
    tmpl->SetOrderIndex(0);
    list.Add(tmpl, WorldList::kModeEven);
    tmpl->ExpandRules();
    EXPECT_EQ(tmpl->GetIntRange("count"), (std::pair<int32_t, int32_t>{10, 50}));
    EXPECT_EQ(tmpl->GetListElements("mode"), (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(tmpl->GetFloatRange("count").first, -FLT_MAX) << "not a float property";
    // The types change after the expansion. The low end is now 60, the larger of 0 and 60, so the
    // range is worked out again at each call and not kept.
    host.propertyTypes["21.trains"] = "int, 60, 100";
    EXPECT_EQ(tmpl->GetIntRange("count").first, 60);
    // Renaming onto a taken name changes nothing, not even the display name.
    tmpl->RenameTemplateProperty("count", "mode", "New", "int");
    EXPECT_EQ(tmpl->GetTemplateProperties().at("count").displayName, "Trains");
    tmpl->RenameTemplateProperty("count", "total", "Total", "int");
    EXPECT_FALSE(tmpl->HasTemplateProperty("count"));
    EXPECT_EQ(tmpl->CountBindings("total"), 2u) << "bindings follow the rename";
    ScenarioBehavior* member = list.GetRulesInOrder()[1];
    // An empty template property removes the binding. The other member keeps its own, so the count
    // falls from 2 to 1.
    tmpl->SetBinding(*member, "trains", "");
    EXPECT_EQ(tmpl->CountBindings("total"), 1u);
    EXPECT_EQ(tmpl->GetBoundTemplateProperty(*member, "style"), "mode");
    // Removing the property leaves the bindings to it in place, now without a target, and that
    // alone makes the template incorrectly configured: the fake scripts report themselves as
    // configured.
    tmpl->RemoveTemplateProperty("mode");
    EXPECT_TRUE(member->HasUnresolvedBinding());
    EXPECT_FALSE(tmpl->IsCorrectlyConfigured());
}

// Saving writes a behavior-template asset whose reload yields the same
// properties and bindings; a failed write commits nothing.
TEST(ScenarioBehaviorTemplate, SavingWritesAnAssetThatReloadsTheSame)
{
    RuleHost host;
    BehaviorList source(host);
    // The rules come from somewhere deeper in a list; taking 2 off each indent gives the 0, 1, 0
    // checked below.
    const auto rules = Fill(source, {2, 3, 2});
    BehaviorList editing(host);
    editing.CreateTemplateFromRules(rules);
    ASSERT_NE(editing.GetTemplateEditRoot(), nullptr);
    const auto members = editing.GetRulesInOrder();
    EXPECT_EQ(Indices(members), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(members[0]->GetIndent(), 0);
    EXPECT_EQ(members[1]->GetIndent(), 1);
    EXPECT_EQ(members[2]->GetIndent(), 0);
    ScenarioBehaviorTemplate& root = *editing.GetTemplateEditRoot();
    // The edit root is not among the three ordered rules, yet it is the parent of those at indent
    // 0.
    EXPECT_EQ(editing.GetParent(members[0]), &root);
    root.AddTemplateProperty("Speed", "int");
    root.AddTemplateProperty("Count", "int");
    // Both names are equal, so this sets the display name and must not be refused as a name
    // already taken.
    root.RenameTemplateProperty("Speed", "Speed", "Top speed", "int");
    root.SetBinding(*members[1], "limit", "Speed");
    root.SetTemplateDescription("Keep to $(Speed)");

    // The failed save comes first, so the zero commits and the single log entry can belong to
    // nothing else.
    host.failWrite = true;
    std::vector<BehaviorResult> log;
    EXPECT_FALSE(root.SaveTemplateAsset(log));
    EXPECT_EQ(host.commits, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].key, "$template_save_err_config");
    host.failWrite = false;
    // The log is added to and not replaced, so it is emptied before the save that should report
    // nothing.
    log.clear();
    ASSERT_TRUE(root.SaveTemplateAsset(log));
    EXPECT_EQ(host.commits, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(root.GetAssetKUID(), KUID(700010, 900, 0)) << "the new asset";
    const TagContainer& config = host.templates[900];
    EXPECT_STREQ(config.GetString(T("kind")).TextOrEmpty(), "behavior-template");
    // The property stores a key made from its lower-case name, and the string table holds the text
    // "Top speed" under it.
    EXPECT_STREQ(config.GetSoup(T("template-properties")).GetSoup(T("Speed")).GetString(T("display-name")).TextOrEmpty(),
                 "display-name-speed");
    EXPECT_STREQ(config.GetSoup(T("string-table")).GetString(T("display-name-speed")).TextOrEmpty(), "Top speed");
    EXPECT_STREQ(config.GetSoup(T("string-table")).GetString(T("template-description")).TextOrEmpty(),
                 "Keep to $(Speed)");

    // Opened again for editing, the asset gives the same properties and bindings.
    BehaviorList again(host);
    auto placed = std::make_unique<ScenarioBehaviorTemplate>(again, KUID(700010, 900, 0));
    again.EditTemplate(placed.get());
    ScenarioBehaviorTemplate& reloaded = *again.GetTemplateEditRoot();
    // "Speed" was added first but is listed second, so the names come out sorted.
    EXPECT_EQ(reloaded.ListTemplateProperties(""), (std::vector<std::string>{"Count", "Speed"}));
    EXPECT_EQ(reloaded.GetTemplateProperties().at("Speed").displayName, "Top speed");
    const auto back = again.GetRulesInOrder();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1]->GetIndent(), 1);
    EXPECT_EQ(reloaded.GetBoundTemplateProperty(*back[1], "limit"), "Speed");
    EXPECT_EQ(reloaded.CountBindings("Speed"), 1u);
    // The property has no value yet, so its placeholder turns into empty text.
    EXPECT_EQ(reloaded.GetDescription(), "Keep to ");
}

// A rule whose script cannot give its properties is saved without data and
// reported with its place and its name under two tags.
TEST(ScenarioBehaviorTemplate, ARuleWithoutPropertiesIsReported)
{
    RuleHost host;
    BehaviorList source(host);
    const auto rules = Fill(source, {0});
    BehaviorList editing(host);
    editing.CreateTemplateFromRules(rules);
    // Set after the first member has its script, so just the rule made next goes without one
    // although both use asset 1.
    host.noScript = {1};
    auto* member = new ScenarioBehavior(editing, Rule(1));
    member->SetOrderIndex(1);
    editing.Add(member, WorldList::kModeEven);
    member->InitialiseScript();
    std::vector<BehaviorResult> log;
    // The save still succeeds: an entry in the log does not by itself mean that it failed.
    ASSERT_TRUE(editing.GetTemplateEditRoot()->SaveTemplateAsset(log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].key, "$template_save_err_properties");
    // The index counts from 0, so the second member is 1, which is also its key in
    // "rule-properties".
    EXPECT_EQ(log[0].parameters.GetInt(T("rule_index"), -1), 1);
    EXPECT_STREQ(log[0].parameters.GetString(T("rule_name")).TextOrEmpty(), "Rule 1");
    EXPECT_FALSE(host.templates[900].GetSoup(T("rule-properties")).GetSoup(T("1")).HasTag(T("data")));
}

// Session strings live under "rule-<item id>-<tag>" and follow a rule to another id.
TEST(ScenarioBehavior, SessionStringsAreKeyedByTheRulesItemId)
{
    RuleHost host;
    BehaviorList list(host);
    ScenarioBehavior* r = list.AddBehavior(Rule(1));
    // The tag is lower-cased in the key, so "Speed", "SPEED" and "speed" all reach the same
    // string.
    const std::string key = "rule-" + std::to_string(r->GetId()) + "-speed";
    r->SetSessionString("Speed", "40");
    EXPECT_STREQ(host.sessionTable.GetString(T(key)).TextOrEmpty(), "40");
    EXPECT_EQ(r->GetSessionString("SPEED"), "40");
    // Setting an empty text removes the tag and does not store an empty string.
    r->SetSessionString("Speed", "");
    EXPECT_FALSE(host.sessionTable.HasTag(T(key)));
    // With no string of its own the rule asks for a key built from the session's KUID, here 700010
    // and 77. No table has it, so the key is returned.
    EXPECT_EQ(r->GetSessionString("speed"), "$session_700010_77_rule_var-speed") << "the fallback key itself";
    r->SetSessionString("top speed", "9");
    EXPECT_EQ(host.exceptions, (std::vector<std::string>{"ScenarioBehavior.SetSessionString> Tag name must not contain spaces"}));
    EXPECT_EQ(host.sessionTable.GetTagCount(), 0u);
    // Reading a tag with a space gives the tag back, while setting one raises a script exception
    // and stores nothing.
    EXPECT_EQ(r->GetSessionString("top speed"), "top speed");
    host.editor = false;
    r->SetSessionString("speed", "50");
    EXPECT_EQ(host.sessionTable.GetTagCount(), 0u) << "only the route editor sets them";

    // Another rule takes the strings under its own id.
    host.editor = true;
    r->SetSessionString("speed", "60");
    // Placed straight into the local table, to check that saving and loading keep the two tables
    // apart.
    host.localTable.SetString(T("rule-" + std::to_string(r->GetId()) + "-note"), T("hi"));
    TagContainer data = r->SaveSessionStrings();
    // The saved tags carry their own dash, as in "-speed". This one has none, so it shows that
    // loading joins "rule-" and the id to the tag as it stands.
    data.GetSoup(T("strings")).SetString(T("abc"), T("x"));
    ScenarioBehavior* other = list.AddBehavior(Rule(2));
    other->LoadSessionStrings(data);
    const std::string id = std::to_string(other->GetId());
    EXPECT_STREQ(host.sessionTable.GetString(T("rule-" + id + "-speed")).TextOrEmpty(), "60");
    EXPECT_STREQ(host.sessionTable.GetString(T("rule-" + id + "abc")).TextOrEmpty(), "x");
    EXPECT_STREQ(host.localTable.GetString(T("rule-" + id + "-note")).TextOrEmpty(), "hi");
    // Removal goes by the rule's own id, so the copies that the other rule took over must remain.
    r->RemoveSessionStrings();
    EXPECT_FALSE(host.sessionTable.HasTag(T(key)));
    EXPECT_TRUE(host.sessionTable.HasTag(T("rule-" + id + "-speed")));
}

// A rule needs its asset and what its script names; a template its own and its members'.
TEST(ScenarioBehavior, DependenciesAreTheAssetAndWhatTheScriptNames)
{
    RuleHost host;
    host.templates[50] = TemplateConfig();
    BehaviorList list(host);
    auto* tmpl = new ScenarioBehaviorTemplate(list, Rule(50));
    tmpl->SetOrderIndex(0);
    list.Add(tmpl, WorldList::kModeEven);
    tmpl->InitialiseScript();
    // The members have to exist before the dependencies are collected, since assets 20 and 21 come
    // into the set through them.
    tmpl->ExpandRules();
    KUIDSet set;
    tmpl->CollectDependencies(set, 0);
    EXPECT_TRUE(set.Contains(Rule(50)));
    EXPECT_TRUE(set.Contains(Rule(20)));
    EXPECT_TRUE(set.Contains(Rule(21)));
    EXPECT_TRUE(set.Contains(KUID(700010, 1020, 0))) << "named by member 20's script";
}

// A rule's requirements are what its script's array holds, appended after the
// caller's; a rule without a script instance adds none.
TEST(ScenarioBehavior, RequirementsComeFromTheScript)
{
    RuleHost host;
    host.noScript = {2};
    BehaviorList list(host);
    ScenarioBehavior* withScript = list.AddBehavior(Rule(1));
    ASSERT_NE(withScript, nullptr);
    // Built by hand because AddBehavior does not add a rule whose script cannot be made.
    ScenarioBehavior without(list, Rule(2));
    without.InitialiseScript();
    ASSERT_FALSE(without.HasScriptInstance());
    // The entry 99 is there beforehand to show that results are appended and the caller's are
    // kept.
    std::vector<uint64_t> found{99};
    withScript->CollectRequirements(found);
    without.CollectRequirements(found);
    EXPECT_EQ(found, (std::vector<uint64_t>{99, 11, 12}));
}

// The icon names a file inside the asset, else the built-in one.
TEST(BehaviorSpecIcon, TheIconStaysInsideTheAsset)
{
    struct Case
    {
        const char* value; // null: no tag
        int32_t build;
        const char* source;
        bool builtIn;
        bool legacy;
    };
    // A single leading slash is taken off and the path is lower-cased. A path that climbs out of
    // the asset, starts with two slashes or names a drive falls back to the built-in icon. The
    // builds 389 and 390 mark the edge of legacy loading, which stays off for the built-in icon
    // even at build 300.
    const Case cases[] = {
        {nullptr, 350, "default_behavior.texture", true, false},
        {"", 420, "default_behavior.texture", true, false},
        {"Icons/Rule.texture", 389, "icons/rule.texture", false, true},
        {"/rule.texture", 390, "rule.texture", false, false},
        {"../other/rule.texture", 420, "default_behavior.texture", true, false},
        {"icons/../../rule.texture", 420, "default_behavior.texture", true, false},
        {"//etc/rule.texture", 420, "default_behavior.texture", true, false},
        {"C:\\rule.texture", 300, "default_behavior.texture", true, false},
    };
    for (const Case& c : cases) {
        TagContainer config = TagContainer::MakeNew();
        // A null value leaves the tag out altogether, which is a different case from the empty
        // text in the second row.
        if (c.value)
            config.SetString(T("icon-texture"), T(c.value));
        const BehaviorSpecIcon icon = BehaviorSpecIcon::Read(config, c.build);
        EXPECT_STREQ(icon.source.Text(), c.source) << (c.value ? c.value : "(none)");
        EXPECT_EQ(icon.builtIn, c.builtIn) << (c.value ? c.value : "(none)");
        EXPECT_EQ(icon.legacyLoad, c.legacy) << (c.value ? c.value : "(none)");
    }
}

} // namespace rule_tests
