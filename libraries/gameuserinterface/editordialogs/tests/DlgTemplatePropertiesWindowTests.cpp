// The template properties dialog's window: a row a property (caption, then a
// text box, a choice list or the red notice), typed and chosen values reach
// the dialog, accept writes them into the bound rules, close writes nothing.

#include "templates/DlgTemplatePropertiesWindow.h"

#include "TemplateTestSupport.h"
#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "element/UIWindowSystem.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "static/IStatic.h"
#include "templates/DlgTemplateProperties.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace templatepropertieswindowtests
{
using namespace templatetest;

// Localise hands the key back, so notices are compared with their bare keys. CloseWindow does
// nothing, so a window found closed in these tests was not closed by this call.
struct Services : TemplatePropertiesServices
{
    std::vector<std::string> names;
    void SetRuleName(ScenarioBehaviorTemplate&, const std::string& n) override { names.push_back(n); }
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override {}
};

// Each test opens a real window from the installed layouts over a rule with four properties, one
// for each kind of row and a second text box. The dialog belongs to the fixture and the window
// only refers to it, so the dialog has to outlive its open window.
class DlgTemplatePropertiesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        // The two "trains" ranges overlap from 5 to 10, which gives a text box. The "wait" ranges,
        // 0 to 4 and 5 to 9, share no value, which gives the notice.
        host.propertyTypes = {{"20.trains", "int, 0, 10"}, {"21.trains", "int, 5, 20"}, {"20.wait", "int, 0, 4"},
                              {"21.wait", "int, 5, 9"}};
        host.elementLists = {{"20.style", {"fast", "slow"}}, {"21.style", {"slow", "freight"}}};
        host.templates[50] = TemplateAsset("Run $(count) trains",
                                           {{"count", "int", "Trains", "7"},
                                            {"style", "list", "Style", "slow"},
                                            {"wait", "int", "Wait", "3"},
                                            {"title", "string", "Title", "Evening"}},
                                           {{20, 0, {{"trains", "count"}, {"style", "style"}, {"wait", "wait"}}},
                                            {21, 0, {{"trains", "count"}, {"style", "style"}, {"wait", "wait"}}}});
        rule = new ScenarioBehaviorTemplate(list, Rule(50));
        rule->SetOrderIndex(0);
        ASSERT_NE(list.Add(rule, WorldList::kModeEven), kWorldNoId);
        rule->InitialiseScript();
        rule->ExpandRules();
    }
    // Windows still open go (their dialogs cancelled) while the dialogs are there.
    void TearDown() override { system.TearDown(); }
    // Assigning the new dialog destroys the one before it, so an earlier window must be closed and
    // the system updated before this is called again.
    DlgTemplatePropertiesWindow* Open()
    {
        dialog = std::make_unique<DlgTemplateProperties>(*rule, services, nullptr);
        // The function passed in runs its body at once, so work handed to it is finished when the
        // call returns.
        return new DlgTemplatePropertiesWindow(&system, *dialog, [](const std::function<void()>& body) { body(); });
    }
    // Sends the button's own event to it directly, with no mouse position involved, so the layout
    // cannot make a click miss.
    static void Click(IElement* button)
    {
        ASSERT_NE(button, nullptr);
        button->OnChildEvent(button, 1);
    }
    // Replaces the whole text, then sends the change event by hand so that the dialog hears of it.
    // The text has to be set first, as the event tells the box's listeners to read it.
    static void Type(IEditBox& box, const std::string& text)
    {
        box.SetText(text, false);
        box.OnChildEvent(&box, IEditBox::kTextChanged);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    Host host;
    BehaviorList list{host};
    ScenarioBehaviorTemplate* rule = nullptr;
    Services services;
    std::unique_ptr<DlgTemplateProperties> dialog;
};

TEST_F(DlgTemplatePropertiesWindowTest, EachPropertyGetsItsRowOfTheRightKind)
{
    DlgTemplatePropertiesWindow* window = Open();
    auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "Template 50");
    // The kind picks which element type the value is cast to and which checks run on it.
    struct Expected
    {
        const char* caption;
        const char* kind;
        std::string text;
    };
    const std::vector<Expected> expected = {{"Trains:", "box", "7"},
                                            {"Style:", "list", "slow"},
                                            {"Wait:", "notice", "$template_properties_invalid_range"},
                                            {"Title:", "box", "Evening"}};
    ASSERT_EQ(dialog->GetRows().size(), expected.size());
    IElement* group = window->Find("GRPT");
    ASSERT_NE(group, nullptr);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].caption);
        auto* caption = dynamic_cast<IStatic*>(window->GetCaption(i));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(std::string(caption->GetText().TextOrEmpty()), expected[i].caption);
        IElement* value = window->GetValueElement(i);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetParent(), group);
        // The element found by its generated id must be the very one the row index gives.
        EXPECT_EQ(window->Find(DlgTemplatePropertiesWindow::ValueId(i).c_str()), value);
        EXPECT_GE(value->top, group->top);
        EXPECT_LE(value->bottom, group->bottom) << "inside the group";
        // Leaves a tolerance of one pixel between the caption's right edge and the value's left
        // edge.
        EXPECT_GT(value->left, caption->right - 1.0f) << "right of its caption";
        if (std::string(expected[i].kind) == "box") {
            auto* box = dynamic_cast<IEditBox*>(value);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetText(), expected[i].text);
        } else if (std::string(expected[i].kind) == "list") {
            auto* choices = dynamic_cast<IDropList*>(value);
            ASSERT_NE(choices, nullptr);
            std::vector<std::string> shown;
            // The names are sorted before comparing, so the check covers which choices are shown
            // and how often, not their order in the list.
            for (int32_t r = 0; r < choices->GetEntryList().RowCount(); ++r)
                shown.push_back(choices->GetEntryList().RowAt(r)->name.TextOrEmpty());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, (std::vector<std::string>{"fast", "freight", "slow"})) << "each bound rule's choice once";
            EXPECT_EQ(choices->GetDisplayText(), "slow") << "the current value chosen";
        } else {
            auto* notice = dynamic_cast<IStatic*>(value);
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(std::string(notice->GetText().TextOrEmpty()), expected[i].text);
            // Compares the red part with the green one and does not fix an exact colour.
            EXPECT_GT(notice->GetTextColour()[0], notice->GetTextColour()[1]) << "red";
        }
    }
    // Rows one below the other.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_GE(window->GetValueElement(i)->top, window->GetValueElement(i - 1)->bottom);
}

TEST_F(DlgTemplatePropertiesWindowTest, TypedAndChosenValuesAreWrittenByAcceptAndNotByClose)
{
    // Closing comes first because it must leave the rule as it was. The accepting pass then starts
    // from 7, "slow" and "Evening" again; the other way round, the close would be checked against
    // values already changed.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        host.log.clear();
        DlgTemplatePropertiesWindow* window = Open();
        Type(*dynamic_cast<IEditBox*>(window->GetValueElement(0)), "9");
        auto* style = dynamic_cast<IDropList*>(window->GetValueElement(1));
        ASSERT_NE(style, nullptr);
        // The value is an index into the dialog's choices, where 0 is the current value: 0 "slow",
        // 1 "fast", 2 "freight", 3 "slow".
        ASSERT_TRUE(style->SelectValue(2)); // "freight", the choices' second
        style->OnChildEvent(style, UIEvent::kValueChanged);
        // Row 2 is the notice and takes no input, so the title is row 3.
        Type(*dynamic_cast<IEditBox*>(window->GetValueElement(3)), "Dawn");
        // Overlay 0 is the accept button and overlay 1 the close button.
        Click(window->GetOverlay(accept ? 0 : 1));
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_TRUE(dialog->IsClosed());
        // Lets the system deal with the closed window before the next pass replaces its dialog.
        // The window pointer is not used after this.
        system.Update();
        EXPECT_EQ(rule->GetTemplatePropertyValue("count"), accept ? "9" : "7");
        EXPECT_EQ(rule->GetTemplatePropertyValue("style"), accept ? "freight" : "slow");
        EXPECT_EQ(rule->GetTemplatePropertyValue("title"), accept ? "Dawn" : "Evening");
        EXPECT_EQ(rule->GetTemplatePropertyValue("wait"), "3") << "a notice keeps its value";
        // The host logs a write as rule content, property and value, so this entry shows that the
        // 9 reached member rule 20 and not just the template.
        const bool written = std::find(host.log.begin(), host.log.end(), "20.trains=9") != host.log.end();
        EXPECT_EQ(written, accept) << "into the bound rules";
    }
}

TEST_F(DlgTemplatePropertiesWindowTest, EnterInTheNameAcceptsAndEscapeCloses)
{
    DlgTemplatePropertiesWindow* window = Open();
    auto* name = dynamic_cast<IEditBox*>(window->Find("NAME"));
    ASSERT_NE(name, nullptr);
    Type(*name, "Evening run");
    // Enter in the name box has to do the same as the accept button, so the typed name must arrive
    // exactly once.
    name->OnChildEvent(name, IEditBox::kEnter);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(services.names, std::vector<std::string>{"Evening run"});
    system.Update();

    window = Open();
    // 8 lies within the allowed 5 to 10, so the 7 found afterwards is due to the escape and not to
    // a refused value.
    Type(*dynamic_cast<IEditBox*>(window->GetValueElement(0)), "8");
    UIKeyEvent escape;
    escape.keyCode = 27;
    escape.down = true;
    // The key goes straight to the window, so the test does not depend on which element has the
    // focus.
    window->OnKey(escape);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(rule->GetTemplatePropertyValue("count"), "7");
}

} // namespace templatepropertieswindowtests
