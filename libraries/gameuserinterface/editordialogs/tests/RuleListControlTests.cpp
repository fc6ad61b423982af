/*
 * Checks that edits to rules take effect at once and are undone by cancelling, at three levels:
 * the session dialog over a whole rule list, the properties dialog over one rule, and the real
 * properties window. The stub host names each rule from its asset and gives it a script that keeps
 * its properties in memory, so a test can write to the script as a property page would and read
 * the result back. Each dialog or window has to be opened after the starting state is set, because
 * that is the state a cancel returns to. The window tests also need a screen size and installed
 * layouts.
 */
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

// Stands in for a real script by holding one property container. A set replaces the whole
// container, so a tag left out of the new one is gone.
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

// A rule's name comes from the middle number of its asset: KUID(700010, 5, 0) gives "r5", which
// the name checks below rely on.
struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "r" + std::to_string(k.contentId);
        return true;
    }
    // A new script for each call keeps one rule's properties apart from another's.
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

// The answer is given before Confirm returns, so a deletion is complete by the time the button's
// event comes back.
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

// Turns the list into what SaveRules writes, so two states can be compared as a whole. The string
// is built with the stream's size, so zero bytes don't cut it short.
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
    // The dialog is built before the first edit, while the list still matches the bytes in before.
    DlgProfileEdit d(rules, control, services);
    EXPECT_TRUE(list.GetRefusalCount() == 0);

    list.SelectRule(second);
    // The rule was selected in the list directly; this event comes before the check that the
    // dialog has enabled the button for it.
    d.OnChildEvent("LIST", 111);
    ASSERT_EQ(control.GetSelection().size(), 1u);
    EXPECT_FALSE(d.GetButton("BMRT").disabled);
    d.OnChildEvent("BMRT", 1); // nested under the first rule
    EXPECT_EQ(second->GetIndent(), 1);
    d.OnChildEvent("BMLT", 1);
    EXPECT_EQ(second->GetIndent(), 0);
    // The order goes from 1, 2, 3 to 2, 1, 3.
    d.OnChildEvent("BMUP", 1);
    EXPECT_EQ(rules.GetFirstRule(), second);
    // Removes the selected rule and leaves 1 and 3. The pointer second must not be used from here
    // on.
    d.OnChildEvent("BDEL", 1);
    EXPECT_EQ(rules.GetRulesInOrder().size(), 2u);
    // Proves that the edits left a difference, without which the comparison after the cancel would
    // pass for nothing.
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
    // The flag alone makes the rule a member here; no template rule is in the list.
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

// Both buttons run the callback once and record no undo state; they differ in the value left in
// the script.
TEST(RuleSubject, ARulesPropertiesGoBackOnCancelAndStayOnAccept)
{
    Host host;
    BehaviorList rules(host);
    ScenarioBehavior* rule = rules.AddBehavior(KUID(700010, 5, 0));
    TagContainer start = TagContainer::MakeNew();
    start.SetInt(Zel::PString("trains"), 3);
    ASSERT_TRUE(rule->GetScript()->SetProperties(start));
    // The order matters: the cancel puts 3 back, which the accept pass then starts from. Swapped,
    // the cancel pass would start from 9 and its check for 3 would fail.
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
        // The default of -1 tells a lost tag from both expected values.
        EXPECT_EQ(now.GetInt(Zel::PString("trains"), -1), std::string(button) == "VW_R" ? 3 : 9) << button;
    }
}

} // namespace rulelistcontroltests

#include "rules/RulePropertiesWindows.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "element/UIWindowSystem.h"
#include "properties/DlgPropertiesWindow.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

namespace rulelistcontroltests
{

class RulePropertiesWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override { system.SetScreenSize(1024, 768); }
    // The test's own RulePropertiesWindows is already destroyed here, while the window system is
    // still alive for a last update.
    void TearDown() override { system.Update(); }
    // Gives -1 when the tag is missing and -2 when the script refuses the read, so a failed check
    // shows which it was.
    static int32_t Trains(ScenarioBehavior& rule)
    {
        TagContainer now;
        return rule.GetScript()->GetProperties(now) ? now.GetInt(Zel::PString("trains"), -1) : -2;
    }
    static void SetTrains(ScenarioBehavior& rule, int32_t trains)
    {
        TagContainer page = TagContainer::MakeNew();
        page.SetInt(Zel::PString("trains"), trains);
        rule.GetScript()->SetProperties(page);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
};

TEST_F(RulePropertiesWindowsTest, ARulesPropertiesWindowKeepsThePagesEditsOnAcceptAndPutsThemBackOnClose)
{
    Host host;
    BehaviorList rules(host);
    ScenarioBehavior* rule = rules.AddBehavior(KUID(700010, 5, 0));
    RulePropertiesWindows windows(&system, [](const std::string& key) { return key; });
    struct Case
    {
        const char* end; // the frame's accept, or a close from outside
        int32_t kept;
    };
    for (const Case c : {Case{"close", 3}, Case{"VW_L", 9}}) {
        SCOPED_TRACE(c.end);
        // Resets the value before the window opens, since closing must bring back 3 and the
        // accepted case must move from 3 to 9.
        SetTrains(*rule, 3);
        windows.EditProperties(*rule, false);
        auto* window = dynamic_cast<DlgPropertiesWindow*>(windows.GetWindow());
        ASSERT_NE(window, nullptr);
        auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), "r5");
        EXPECT_FALSE(window->Find("LYRS")->IsVisible()) << "a rule has no layers";
        ASSERT_NE(window->GetOverlay(0), nullptr);
        EXPECT_TRUE(window->GetOverlay(0)->IsEnabled());
        SetTrains(*rule, 9); // the page writes at once
        if (std::string(c.end) == "close") {
            window->Close();
        } else {
            IElement* accept = window->Find("VW_L");
            accept->OnChildEvent(accept, 1);
        }
        EXPECT_TRUE(window->IsWindowClosed());
        // The closed window is no longer handed out, though the local pointer was still read just
        // above; the update therefore comes last.
        EXPECT_EQ(windows.GetWindow(), nullptr);
        EXPECT_EQ(Trains(*rule), c.kept);
        system.Update();
    }
}

TEST_F(RulePropertiesWindowsTest, AReadOnlyRuleIsViewOnlyAndASecondRuleClosesTheFirstsWindow)
{
    Host host;
    BehaviorList rules(host);
    ScenarioBehavior* first = rules.AddBehavior(KUID(700010, 5, 0));
    ScenarioBehavior* second = rules.AddBehavior(KUID(700010, 6, 0));
    RulePropertiesWindows windows(&system, nullptr);
    SetTrains(*first, 4);
    windows.EditProperties(*first, true);
    auto* window = dynamic_cast<DlgPropertiesWindow*>(windows.GetWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(windows.GetDialog()->IsViewOnly());
    EXPECT_TRUE(dynamic_cast<IEditBox*>(window->Find("NAME"))->readOnly);
    EXPECT_FALSE(window->GetOverlay(0)->IsEnabled()) << "nothing to accept";
    // Written straight to the script, past the view-only window, to show that closing restores 4
    // here too.
    SetTrains(*first, 8);
    // Opening the second rule's window is what closes the first; no button is pressed.
    windows.EditProperties(*second, false);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(Trains(*first), 4) << "the first rule's page edits went back";
    auto* next = dynamic_cast<DlgPropertiesWindow*>(windows.GetWindow());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(dynamic_cast<IEditBox*>(next->Find("NAME"))->GetText(), "r6");
}

} // namespace rulelistcontroltests
