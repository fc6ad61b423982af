/*
 * Takes a list of default rules, a template and a plain rule through a world's session save and
 * load, and checks that the same order comes back. The fake host describes the template and makes
 * the scripts, while BehaviorSessionRules joins the list to the world and sits in the
 * W2SessionRules slot during the test. Saving writes the rule data into the session's config.txt,
 * and loading rebuilds the list and expands the template again. The slot must be given back before
 * the service and the list go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rules/BehaviorList.h"
#include "rules/BehaviorSessionRules.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"

#include "WorldFilesTestSupport.h"

namespace rule_session_file_test {

const KUID kRoute{500, 10, 0};
const KUID kSession{500, 30, 0};
const KUID kTemplate{700012, 50, 0};

Zel::PString T(const std::string& text)
{
    return Zel::PString(text.c_str());
}

// A rule's script keeps its properties and gives them back as its session
// properties ("rule-data").
struct Script : BehaviorScript
{
    bool GetProperties(TagContainer& out) override
    {
        // Properties that were not set yet are answered with a new container, so the caller gets
        // one it can read.
        out = properties.IsNull() ? TagContainer::MakeNew() : properties;
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = p;
        return true;
    }
    bool GetSessionProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        // Gives -1 without properties, 7 when they have no "member" tag, and otherwise the tag's
        // value: the second template member gives 1.
        out.SetInt(T("kept"), properties.IsNull() ? -1 : properties.GetInt(T("member"), 7));
        return true;
    }
    TagContainer properties;
};

// Every KUID is a behavior; one is a template of two members (indents 0 and 1).
struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    bool GetTemplateSpec(const KUID& k, TagContainer& config, std::string& name, std::string& description) override
    {
        if (k != kTemplate)
            return false;
        config = TagContainer::MakeNew();
        TagContainer rules = TagContainer::MakeNew();
        for (int i = 0; i < 2; ++i) {
            TagContainer e = TagContainer::MakeNew();
            // Entry "0" is content id 20 at indent 0 and entry "1" is 21 at indent 1, each with
            // its own number as data.
            e.SetKUID(T("kuid"), KUID(700012, 20 + i, 0));
            e.SetInt(T("indent"), i);
            TagContainer data = TagContainer::MakeNew();
            data.SetInt(T("member"), i);
            e.SetSoup(T("data"), data);
            rules.SetSoup(T(std::to_string(i)), e);
        }
        config.SetSoup(T("rule-properties"), rules);
        name = "Template";
        description = "Two rules";
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

std::vector<uint32_t> Indices(const std::vector<ScenarioBehavior*>& rules)
{
    std::vector<uint32_t> out;
    for (const ScenarioBehavior* r : rules)
        out.push_back(r->GetOrderIndex());
    return out;
}

class RuleSessionFileTest : public worldtest::WorldFilesTest
{};

// A session of the default rules and a template goes through the world's
// session files: the rules' own stream without the template's members, and
// each rule's session properties under "rule-data" in "config.txt". Loaded
// back, the template expands again and the indices close up.
TEST_F(RuleSessionFileTest, DefaultRulesAndATemplateSaveAndReloadWithTheSession)
{
    Run([&] {
        worldtest::WriteFileText(Folder("route") + "/config.txt", "kind \"map\"\n");
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("route"));
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));

        Host host;
        BehaviorList rules(host);
        BehaviorSessionRules service;
        service.Attach(*world, rules);
        W2SessionRules::Install(&service);

        rules.AddDefaultRules();
        const size_t defaults = BehaviorList::DefaultRules(0).size();
        ASSERT_EQ(rules.CountItems(), defaults);
        auto* tmpl = new ScenarioBehaviorTemplate(rules, kTemplate);
        // The defaults take 0 to defaults - 1, so this is the next index in the sequence.
        tmpl->SetOrderIndex(uint32_t(defaults));
        ASSERT_NE(rules.Add(tmpl, WorldList::kModeEven), kWorldNoId);
        tmpl->InitialiseScript();
        tmpl->ExpandRules();
        rules.AddBehavior(KUID(700012, 3, 0));
        // The four are the template, its two members and the rule just added.
        ASSERT_EQ(rules.CountItems(), defaults + 4);

        LoadSave().SetSessionChanged(true);
        worldtest::TestAsset asset(kSession, Folder("session"));
        KUID route = kRoute;
        ASSERT_TRUE(LoadSave().SaveSession(asset, false, route));
        const std::string config = worldtest::FileText(Folder("session") + "/config.txt");
        const size_t data = config.find("rule-data");
        ASSERT_NE(data, std::string::npos) << config;
        // One default rule, the template, a member and the plain rule are looked for. The search
        // starts at "rule-data", so an earlier mention of a KUID does not count.
        for (const char* key : {"<kuid:-16:2025>", "<kuid:700012:50>", "<kuid:700012:20>", "<kuid:700012:3>"})
            EXPECT_NE(config.find(key, data), std::string::npos) << key << "\n" << config;

        parts.assets.SetFolder<ProfileSpec>(kSession, Folder("session"));
        // This rule exists just in the live list; if loading added to the list instead of
        // replacing it, the count below would be higher.
        rules.AddBehavior(KUID(700012, 4, 0));
        ASSERT_TRUE(LoadSave().LoadSession(parts.assets.GetSpec(kSession, nullptr)));
        ASSERT_EQ(rules.CountItems(), defaults + 4) << "the list is replaced, the members made again";
        const std::vector<ScenarioBehavior*> order = rules.GetRulesInOrder();
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < defaults + 4; ++i)
            expected.push_back(i);
        EXPECT_EQ(Indices(order), expected);
        EXPECT_EQ(order[0]->GetAssetKUID(), BehaviorList::DefaultRules(0)[0]);
        EXPECT_EQ(order[defaults]->GetClassId(), ScenarioBehaviorTemplate::kClassId);
        EXPECT_EQ(order[defaults + 1]->GetAssetKUID(), KUID(700012, 20, 0));
        EXPECT_TRUE(order[defaults + 2]->IsTemplateMember());
        // Template indent 0 plus the member's own indent 1 plus 1 gives 2.
        EXPECT_EQ(order[defaults + 2]->GetIndent(), 2);
        EXPECT_EQ(order[defaults + 3]->GetAssetKUID(), KUID(700012, 3, 0));

        // The service and the list are locals of this lambda, so the slot gets its former rules
        // back first, then the service lets go of the world, and the list is emptied last.
        W2SessionRules::Install(&parts.session);
        service.Detach(*world);
        rules.Clear();
    });
}

} // namespace rule_session_file_test
