#include "rules/RuleListControl.h"

#include "element/IElement.h"
#include "persistence/SessionData.h"
#include "rulelist/IRuleList.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rulelistcontroltests
{

struct Script : BehaviorScript
{
    TagContainer properties = TagContainer::MakeNew();
    bool GetProperties(TagContainer& out) override
    {
        out = properties;
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = p;
        return true;
    }
};

struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "r" + std::to_string(k.contentId);
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

struct Yes : RuleListWarnings
{
    bool Confirm(const std::string&, std::function<void(bool)> answer) override
    {
        answer(true);
        return false;
    }
};

struct Services : ProfileEditServices
{
    SessionData session;
    int32_t changed = 0, closes = 0;
    SessionData* GetSessionData(bool) override { return &session; }
    void SetSessionChanged() override { ++changed; }
    bool IsDriving() const override { return true; }
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override { ++closes; }
};

std::string Bytes(BehaviorList& rules)
{
    CXStreamDynamicBuffer stream;
    rules.SaveRules(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

TEST(RuleListControl, TheSessionDialogDrivesTheRuleListAndCancelPutsItBack)
{
    Host host;
    BehaviorList rules(host);
    rules.AddBehavior(KUID(700010, 1, 0));
    ScenarioBehavior* second = rules.AddBehavior(KUID(700010, 2, 0));
    rules.AddBehavior(KUID(700010, 3, 0));
    const std::string before = Bytes(rules);
    IElement owner;
    IRuleList list(&owner);
    list.SetRuleList(&rules);
    Yes yes;
    list.SetWarnings(&yes);
    RuleListControl control(list);
    Services services;
    DlgProfileEdit d(rules, control, services);
    EXPECT_TRUE(list.GetRefusalCount() == 0);

    list.SelectRule(second);
    d.OnChildEvent("LIST", 111);
    ASSERT_EQ(control.GetSelection().size(), 1u);
    EXPECT_FALSE(d.GetButton("BMRT").disabled);
    d.OnChildEvent("BMRT", 1); // nested under the first rule
    EXPECT_EQ(second->GetIndent(), 1);
    d.OnChildEvent("BMLT", 1);
    EXPECT_EQ(second->GetIndent(), 0);
    d.OnChildEvent("BMUP", 1);
    EXPECT_EQ(rules.GetFirstRule(), second);
    d.OnChildEvent("BDEL", 1);
    EXPECT_EQ(rules.GetRulesInOrder().size(), 2u);
    EXPECT_NE(Bytes(rules), before);

    d.OnChildEvent("VW_R", 1);
    EXPECT_EQ(Bytes(rules), before);
    EXPECT_TRUE(control.GetSelection().empty());
}

TEST(RuleListControl, TemplateMembersAreViewOnlyOutsideTemplateContents)
{
    Host host;
    BehaviorList rules(host);
    ScenarioBehavior* member = rules.AddBehavior(KUID(700010, 1, 0));
    member->SetTemplateMember(true);
    IElement owner;
    IRuleList list(&owner);
    list.SetRuleList(&rules);
    RuleListControl control(list);
    EXPECT_TRUE(control.IsViewOnly(*member));
    EXPECT_FALSE(control.AllowsEditingAll());
    list.SetTemplateContentsMode(true);
    EXPECT_TRUE(control.AllowsEditingAll());
}

} // namespace rulelistcontroltests
