// The windows a dialog's rule list opens and its hookup to them: once
// attached, the list's add opens the behaviour picker whose accept inserts
// the rule, its delete asks in a warning window, a template made from the
// selection goes to the template host, every answer through the runner; a
// close from outside closes what is open, and once dropped the list opens
// nothing. The rule buttons show as the dialog holds them.

#include "rules/RuleListWindows.h"

#include "rules/RuleEditHost.h"
#include "rules/RuleListControl.h"
#include "rules/RulePickerDialogs.h"

#include "controls/IButton.h"
#include "dialogwindows/DialogWindows.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "propedit/DlgPropEditWindow.h"
#include "rulelist/IRuleList.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rulelistwindowstests
{

const KUID kTimetable(400, 81, 0);

struct Script : BehaviorScript
{
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        return true;
    }
    bool SetProperties(const TagContainer&) override { return true; }
};

struct Rules : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "r" + std::to_string(k.contentId);
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
};

struct Templates : RuleListHost
{
    std::vector<std::string> seen;
    void EditProperties(ScenarioBehavior&, bool) override { seen.push_back("properties"); }
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior*, const std::vector<ScenarioBehavior*>& from) override
    {
        seen.push_back("template " + std::to_string(mode) + " " + std::to_string(from.size()));
    }
};

// The open warning window of the window system (null when none).
DlgWarningWindow* OpenWarning(UIWindowSystem& system)
{
    for (IElement* child = system.LastChild(); child; child = child->PreviousSibling())
        if (auto* warning = dynamic_cast<DlgWarningWindow*>(child); warning && !warning->IsWindowClosed())
            return warning;
    return nullptr;
}

class RuleListWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        AssetRecordLock record = index.CreateRecord(kTimetable, "Timetable");
        ASSERT_TRUE(record);
        record->kindCodes = CXString("RU");
        rules.AddBehavior(KUID(700010, 1, 0));
        rules.AddBehavior(KUID(700010, 2, 0));
        list->SetRuleList(&rules);
    }
    void TearDown() override
    {
        windows.reset();
        list.reset();
        system.Update();
    }
    std::vector<KUID> Order()
    {
        std::vector<KUID> order;
        for (const ScenarioBehavior* rule : rules.GetRulesInOrder())
            order.push_back(rule->GetAssetKUID());
        return order;
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    AssetIndex index;
    Rules host;
    BehaviorList rules{host};
    IElement owner;
    std::unique_ptr<IRuleList> list = std::make_unique<IRuleList>(&owner);
    Templates templates;
    // Bodies run through the runner, and whether one is running now.
    int32_t runs = 0, depth = 0;
    std::unique_ptr<RuleListWindows> windows = std::make_unique<RuleListWindows>(
        &system, index, &templates,
        [this](const std::function<void()>& body) {
            ++runs;
            ++depth;
            body();
            --depth;
        },
        [](const std::string& key) { return key; });
};

TEST_F(RuleListWindowsTest, AnAttachedListsEditsOpenTheWindowsWhoseAnswersRunThroughTheRunner)
{
    RuleListControl& control = windows->Attach(*list);
    EXPECT_EQ(windows->GetControl(), &control);
    ASSERT_NE(windows->GetPickers(), nullptr);

    // Add: the picker, whose accept inserts the chosen rule after the selection, inside the runner.
    list->SelectRule(rules.GetRulesInOrder()[0]);
    control.AddRule();
    DlgPropEditWindow* picker = windows->GetPickers()->GetOpenPicker();
    ASSERT_NE(picker, nullptr) << "the behaviour picker";
    picker->SetListText("Timetable");
    const int32_t before = runs;
    IElement* accept = picker->Find("VW_L");
    ASSERT_NE(accept, nullptr);
    accept->OnChildEvent(accept, 1);
    EXPECT_GT(runs, before) << "the answer ran through the runner";
    EXPECT_EQ(Order(), (std::vector<KUID>{KUID(700010, 1, 0), kTimetable, KUID(700010, 2, 0)}));
    EXPECT_EQ(windows->GetPickers()->GetOpenPicker(), nullptr);
    system.Update();

    // Delete: asked first in a warning window; nothing goes unanswered.
    control.DeleteSelected();
    DlgWarningWindow* question = OpenWarning(system);
    ASSERT_NE(question, nullptr) << "a deletion is asked first";
    EXPECT_EQ(rules.GetRulesInOrder().size(), 3u);
    question->Close();
    system.Update();

    // A template from the selection: the edit host hands it to the template host.
    list->CreateTemplateFromSelection();
    EXPECT_EQ(templates.seen, std::vector<std::string>{"template 0 1"});

    // A close from outside closes the open picker; once dropped the list opens nothing.
    control.AddRule();
    ASSERT_NE(windows->GetPickers()->GetOpenPicker(), nullptr);
    windows->CloseWindows();
    EXPECT_EQ(windows->GetPickers()->GetOpenPicker(), nullptr);
    system.Update();
    windows->Drop();
    EXPECT_EQ(windows->GetControl(), nullptr);
    EXPECT_EQ(windows->GetPickers(), nullptr);
    const IElement* last = system.LastChild();
    list->InsertNewRule();
    list->CreateTemplateFromSelection();
    EXPECT_EQ(system.LastChild(), last) << "no window after the drop";
    EXPECT_EQ(templates.seen.size(), 1u);
    windows->Drop();
}

// A window with the session rules layout's buttons.
class ButtonsWindow : public LayoutDialogWindow
{
public:
    explicit ButtonsWindow(UIWindowSystem* system) : LayoutDialogWindow(system, "lyrProfileEdit")
    {
        ReadLayout("Interface/planner/ProfileEdit.txt");
        Show(kAccept, kCloseButton);
    }
};

TEST_F(RuleListWindowsTest, TheButtonsShowTheDialogsStatesCaptionsAndTooltips)
{
    auto* window = new ButtonsWindow(&system);
    for (const char* id : RuleListWindows::kRuleButtons)
        ASSERT_NE(dynamic_cast<IButton*>(window->Find(id)), nullptr) << id;
    IElement* edit = window->Find("BEDT");
    edit->SetText(Zel::PString("Edit"));
    edit->SetToolTip(Zel::PString("Edit tip"));
    struct Case
    {
        const char* id;
        RuleButton state;
        bool enabled;
        const char* caption;
        const char* tooltip;
    };
    const Case cases[] = {
        {"BADD", RuleButton{true, "Add here", "Adds a rule"}, false, "Add here", "Adds a rule"},
        {"BMUP", RuleButton{false, "", ""}, true, nullptr, nullptr},
        {"BEDT", RuleButton{false, "", ""}, true, "Edit", "Edit tip"}, // no caption given: the old one stays
    };
    std::map<std::string, RuleButton> buttons;
    for (const Case& c : cases) {
        window->Find(c.id)->SetDisabled(!c.state.disabled);
        buttons[c.id] = c.state;
    }
    buttons["XXXX"] = RuleButton{true, "none", "none"}; // not in the window: nothing
    RuleListWindows::ShowButtons(*window, buttons);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* button = dynamic_cast<IButton*>(window->Find(c.id));
        EXPECT_EQ(button->IsEnabled(), c.enabled);
        if (c.caption) {
            EXPECT_EQ(std::string(button->GetText().TextOrEmpty()), c.caption);
        }
        if (c.tooltip) {
            EXPECT_EQ(std::string(button->GetToolTip().TextOrEmpty()), c.tooltip);
        }
    }
    window->Close();
}

} // namespace rulelistwindowstests
