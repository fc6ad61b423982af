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

#include "properties/RuleSubject.h"

namespace rulelistcontroltests
{

struct PropertyServices : PropertiesServices
{
    int32_t prepared = 0, closes = 0, records = 0;
    void PrepareWorld() override { ++prepared; }
    bool IsScriptNameTaken(const std::string&) const override { return false; }
    void ShowWarning(const std::string&) override {}
    void ShowMessageBox(const std::string&, int32_t, Confirm) override {}
    void RecordUndoState() override { ++records; }
    void PushUndoStep(bool, bool) override {}
    void DropUndoStep() override {}
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override { ++closes; }
};

TEST(RuleSubject, ARulesPropertiesGoBackOnCancelAndStayOnAccept)
{
    Host host;
    BehaviorList rules(host);
    ScenarioBehavior* rule = rules.AddBehavior(KUID(700010, 5, 0));
    TagContainer start = TagContainer::MakeNew();
    start.SetInt(Zel::PString("trains"), 3);
    ASSERT_TRUE(rule->GetScript()->SetProperties(start));
    for (const char* button : {"VW_R", "VW_L"})
    {
        RuleSubject subject(*rule);
        PropertyServices s;
        int32_t calls = 0;
        DlgProperties d(nullptr, nullptr, subject, s, subject.GetName(), [&](DlgProperties&) { ++calls; }, true);
        EXPECT_EQ(d.GetNameText(), "r5");
        TagContainer page = TagContainer::MakeNew();
        page.SetInt(Zel::PString("trains"), 9);
        rule->GetScript()->SetProperties(page); // the page writes at once
        d.OnChildEvent(button, 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(s.records, 0);
        TagContainer now;
        ASSERT_TRUE(rule->GetScript()->GetProperties(now));
        EXPECT_EQ(now.GetInt(Zel::PString("trains"), -1), std::string(button) == "VW_R" ? 3 : 9) << button;
    }
}

} // namespace rulelistcontroltests
