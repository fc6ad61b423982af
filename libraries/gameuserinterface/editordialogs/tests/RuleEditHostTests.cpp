// A rule's Edit in its window: the name typed in a plain rule's properties or
// in a template rule's values becomes the rule's own name on accept (and stays
// in its record); cancel leaves the name it had.

#include "rules/RuleEditHost.h"

#include "TemplateTestSupport.h"
#include "controls/IEditBox.h"
#include "element/UIWindowSystem.h"
#include "rules/RulePropertiesWindows.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "dialogwindows/LayoutDialogWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace ruleedithosttests
{
using namespace templatetest;

// One list holds two rules, a plain one of asset 20 and a template rule of asset 50, whose
// template has a member of asset 20. Both are edited through the same RuleEditHost.
class RuleEditHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        host.templates[50] = TemplateAsset("Run $(count) trains", {{"count", "int", "Trains", "3"}},
                                           {{20, 0, {{"trains", "count"}}}});
        plain = new ScenarioBehavior(rules, Rule(20));
        plain->SetOrderIndex(0);
        ASSERT_NE(rules.Add(plain, WorldList::kModeEven), kWorldNoId);
        plain->InitialiseScript();
        made = new ScenarioBehaviorTemplate(rules, Rule(50));
        made->SetOrderIndex(1);
        ASSERT_NE(rules.Add(made, WorldList::kModeEven), kWorldNoId);
        made->InitialiseScript();
    }
    // TearDown runs before the fixture's members are destroyed, so the window system shuts down
    // while the rules and both window hosts are still alive.
    void TearDown() override { system.TearDown(); }

    // The open window of the rule's Edit.
    LayoutDialogWindow* Edit(ScenarioBehavior& rule)
    {
        // A template rule's window is held by the edit host itself; a plain rule's is opened
        // through the edit host but read from properties, which it was constructed with.
        if (rule.IsTemplate()) {
            edit.OpenTemplateDialog(-1, &rule, {});
            return dynamic_cast<LayoutDialogWindow*>(edit.GetTemplateWindow());
        }
        edit.EditProperties(rule, false);
        return dynamic_cast<LayoutDialogWindow*>(properties.GetWindow());
    }
    void Click(const IElement* element)
    {
        // A fatal assertion leaves just this helper, so after a null element the test goes on with
        // nothing clicked.
        ASSERT_NE(element, nullptr);
        const UIPoint at = element->ToScreen(
            UIPoint{(element->left + element->right) / 2.0f, (element->top + element->bottom) / 2.0f});
        system.OnMouseButton(0, at.x, at.y, UIMouse::kLeftDown);
        system.OnMouseButton(0, at.x, at.y, UIMouse::kLeftWasDown);
    }
    void Key(int32_t code)
    {
        system.OnKey(UIKeyEvent{code, true});
        system.OnKey(UIKeyEvent{code, false});
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    Host host;
    BehaviorList rules{host};
    ScenarioBehavior* plain = nullptr;
    ScenarioBehaviorTemplate* made = nullptr;
    int32_t refreshed = 0;
    RulePropertiesWindows properties{&system, nullptr};
    // The runner calls the body at once, so an accept has taken effect when Click returns and the
    // name can be checked straight away.
    RuleEditHost edit{&system, properties, nullptr, [](const std::function<void()>& body) { body(); }, nullptr,
                      [this] { ++refreshed; }};
};

TEST_F(RuleEditHostTest, TheNameTypedIsTheRulesOwnOnAcceptAndCancelKeepsTheOld)
{
    struct Case
    {
        const char* what;
        bool templateRule, accept;
    };
    const Case cases[] = {
        {"plain, accepted", false, true},
        {"plain, cancelled", false, false},
        {"template, accepted", true, true},
        {"template, cancelled", true, false},
    };
    // The cases share the two rules, so names carry over: "Rule 20" accepted becomes "Rule 2X";
    // the cancelled case then starts from "Rule 2X", types "Rule 2Y" and must end with "Rule 2X".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioBehavior& rule = c.templateRule ? *made : *plain;
        const std::string before = rule.GetName();
        LayoutDialogWindow* window = Edit(rule);
        ASSERT_NE(window, nullptr);
        auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), before);
        // Its last letter rubbed out and another typed.
        Click(name);
        // The click lands in the middle of the box, so the caret has to reach the end of the name
        // before the second key deletes a letter.
        Key(35);
        Key(8);
        // Cancel needs its own letter: the accepted case has left the name ending in X, and
        // another X would make typed equal to before.
        const char letter = c.accept ? 'X' : 'Y';
        static_cast<W2WindowSystem&>(system).OnChar(uint32_t(letter));
        const std::string typed = before.substr(0, before.size() - 1) + letter;
        ASSERT_NE(typed, before);
        EXPECT_EQ(name->GetText(), typed);
        Click(window->GetOverlay(c.accept ? 0 : 1));
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(rule.GetName(), c.accept ? typed : before);
        system.Update();
    }
    EXPECT_GE(refreshed, 1) << "the list shows the template's new name";

    // The record carries the name: the rules read back keep it.
    CXStreamDynamicBuffer stream;
    rules.SaveRules(stream);
    stream.Seek(0, 0);
    // The second list shares the host, so the template asset is at hand when the rules are loaded.
    BehaviorList again(host);
    again.LoadRules(stream);
    std::vector<std::string> names;
    for (ScenarioBehavior* rule : again.GetRulesInOrder())
        names.push_back(rule->GetName());
    // The template's member is rebuilt from its asset, under the asset's name.
    EXPECT_EQ(names, (std::vector<std::string>{"Rule 2X", "Template 5X", "Rule 20"}));
}

} // namespace ruleedithosttests
