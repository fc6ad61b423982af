// The property page's dialogs as windows over the installation's layouts:
// each request kind opens its prompt window with the request's value,
// caption and range, typed and stepped values and list choices come back on
// accept, cancel and close answer "not accepted", a second request closes
// the first, and the yes/no question is a warning window.

#include "propedit/PropEditPageDialogs.h"

#include "controls/IEditBox.h"
#include "dialogwindows/DialogWindows.h"
#include "droplist/IDropList.h"
#include "element/UIWindowSystem.h"
#include "propedit/DlgPropEditWindow.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace propeditpagedialogstests
{

// Opens prompts over the installed layouts and records what their callbacks deliver. The dialogs
// are declared after the window system they point to, so they are destroyed before it.
class PropEditPageDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { system.SetScreenSize(1024, 768); }
    void TearDown() override { system.Update(); }
    // Sends event 1 straight to the element with itself as sender, without a pointer position.
    // Overlap, drawing and greying therefore play no part in whether the click arrives.
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }
    // Opens a request; its answer lands in `answer` (an earlier request's in `earlier`).
    DlgPropEditWindow* Open(const PropertyEditRequest& request)
    {
        // Opening a request closes the prompt before it, and that prompt's callback runs while the
        // new one is being opened. The number tells them apart: on the second call the generation
        // is 2, the first callback still carries 1, and its answer goes to `earlier`.
        const int mine = ++generation;
        answer.reset();
        answers = 0;
        dialogs.OpenEditDialog(request, [this, mine](const PropertyEditResult& r) {
            if (mine != generation)
            {
                earlier.push_back(r.accepted);
                return;
            }
            answer = r;
            ++answers;
        });
        return dialogs.GetOpenPrompt();
    }
    // The kinds as the tests use them: 0 is a decimal number, 1 a whole number, 2 a choice from a
    // list and 3 a text. Choices matter to kind 2 and may stay empty for the others.
    static PropertyEditRequest Request(int32_t kind, const std::string& value, float minimum, float maximum,
                                       float step, std::vector<std::string> choices = {})
    {
        PropertyEditRequest r;
        r.key = "speed";
        r.kind = kind;
        r.value = value;
        r.label = "Speed limit";
        r.minimum = minimum;
        r.maximum = maximum;
        r.step = step;
        r.choices = std::move(choices);
        return r;
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    PropEditPageDialogs dialogs{&system};
    // Empty until the latest request is answered. The separate count shows an answer that comes
    // twice, which the optional alone would hide.
    std::optional<PropertyEditResult> answer;
    int answers = 0;
    int generation = 0;
    std::vector<bool> earlier;
};

TEST_F(PropEditPageDialogsTest, EachKindOpensItsLayoutWithTheRequestsValueAndCaption)
{
    struct Case
    {
        int32_t kind;
        const char* layer;
        bool editBox, steps;
    };
    // Both number kinds share one layout with step buttons around a drop list, the choice has a
    // drop list without buttons, and only the text kind has a plain edit box.
    const Case cases[] = {
        {0, "PED2", false, true},
        {1, "PED2", false, true},
        {2, "PED0", false, false},
        {3, "PED1", true, false},
    };
    for (const Case& c : cases)
    {
        // The value "12" suits each kind: it is within 0 to 255, it is one of the choices, and it
        // is a valid text.
        DlgPropEditWindow* window = Open(Request(c.kind, "12", 0, 255, 1, {"12", "40"}));
        ASSERT_NE(window, nullptr) << c.kind;
        EXPECT_EQ(window->GetLayerName(), c.layer);
        auto* name = dynamic_cast<IStatic*>(window->Find("NAME"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name->GetText().TextOrEmpty()), "Speed limit");
        IElement* edit = window->Find("EDIT");
        ASSERT_NE(edit, nullptr) << c.kind;
        EXPECT_EQ(dynamic_cast<IEditBox*>(edit) != nullptr, c.editBox) << c.kind;
        EXPECT_EQ(dynamic_cast<IDropList*>(edit) != nullptr, !c.editBox) << c.kind;
        EXPECT_EQ(window->Find("DECV") != nullptr, c.steps) << c.kind;
        EXPECT_EQ(window->Find("INCV") != nullptr, c.steps) << c.kind;
        if (auto* box = dynamic_cast<IEditBox*>(edit))
            EXPECT_EQ(box->GetText(), "12");
        else
            EXPECT_EQ(static_cast<IDropList*>(edit)->GetDisplayText(), "12");
        EXPECT_EQ(window->GetPrompt().key, "speed");
        EXPECT_EQ(answers, 0);
    }
    // Four prompts were opened and none was answered by hand, so the first three were closed by
    // their successors and the fourth is still open.
    EXPECT_EQ(earlier, std::vector<bool>(3, false)) << "each new request closed the one before, not accepted";
    system.Update();
}

TEST_F(PropEditPageDialogsTest, SteppedTypedAndChosenValuesComeBackOnAccept)
{
    // Whole numbers 0..10 in steps of 3 from 9: up stops at 10, down goes by 3.
    DlgPropEditWindow* whole = Open(Request(1, "9", 0, 10, 3));
    ASSERT_NE(whole, nullptr);
    // Up from 9 would be 12 and is held at the maximum of 10. Down then starts from the held
    // value, 10 - 3 = 7, not from the 12 that was never reached.
    Click(*whole, "INCV");
    EXPECT_EQ(static_cast<IDropList*>(whole->Find("EDIT"))->GetDisplayText(), "10");
    Click(*whole, "DECV");
    // VW_L is the accepting button of the prompt and VW_R the cancelling one.
    Click(*whole, "VW_L");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(answer->accepted);
    EXPECT_EQ(answer->integer, 7);
    EXPECT_TRUE(whole->IsWindowClosed()) << "an answered prompt closes";
    system.Update();

    // A typed float beyond the range is held within it.
    DlgPropEditWindow* decimal = Open(Request(0, "1.5", 0, 80, 0.5f));
    ASSERT_NE(decimal, nullptr);
    auto* field = static_cast<IDropList*>(decimal->Find("EDIT"));
    // Setting the display text stands in for typing, and the change event is then sent by hand so
    // that the prompt learns of the new text.
    field->SetDisplayText(Zel::PString("96.5"));
    field->OnChildEvent(field, IEditBox::kTextChanged);
    Click(*decimal, "VW_L");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);
    // Only the number is held to the range. The text comes back as typed, so a caller who wants
    // the limited value has to read the number.
    EXPECT_FLOAT_EQ(answer->number, 80.0f);
    EXPECT_EQ(answer->text, "96.5");
    system.Update();

    // A text, typed into the box.
    DlgPropEditWindow* text = Open(Request(3, "Up Main", 0, 40, 1));
    ASSERT_NE(text, nullptr);
    auto* box = static_cast<IEditBox*>(text->Find("EDIT"));
    box->SetText("Down Main", false);
    Click(*text, "VW_L");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);
    EXPECT_EQ(answer->text, "Down Main");
    system.Update();

    // A choice: the entry of the typed text, by its index.
    DlgPropEditWindow* list = Open(Request(2, "slow", 0, 0, 1, {"stop", "slow", "clear"}));
    ASSERT_NE(list, nullptr);
    auto* choices = static_cast<IDropList*>(list->Find("EDIT"));
    EXPECT_EQ(choices->GetEntryList().RowCount(), 3);
    // The choice is made by its text, and the answer carries its place counted from zero: "clear"
    // is third in the list, so both index and integer are 2.
    list->SetListText("clear");
    Click(*list, "VW_L");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->accepted);
    EXPECT_EQ(answer->text, "clear");
    EXPECT_EQ(answer->index, 2);
    EXPECT_EQ(answer->integer, 2);
    EXPECT_EQ(answers, 1);
}

TEST_F(PropEditPageDialogsTest, CancelCloseAndASecondRequestAnswerNotAcceptedOnce)
{
    DlgPropEditWindow* first = Open(Request(0, "3", 0, 10, 1));
    ASSERT_NE(first, nullptr);
    Click(*first, "VW_R");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(first->IsWindowClosed());
    system.Update();

    // A list prompt with nothing chosen cannot accept: it stays open, greyed.
    DlgPropEditWindow* list = Open(Request(2, "", 0, 0, 1, {"stop", "clear"}));
    ASSERT_NE(list, nullptr);
    // The greying is looked at after a frame update, so the accept button reflects the empty
    // choice.
    list->UpdateFrame();
    ASSERT_NE(list->GetOverlay(0), nullptr);
    EXPECT_FALSE(list->GetOverlay(0)->IsEnabled());
    // The click reaches the button although it is greyed, so this shows that accepting itself
    // refuses an empty choice and doesn't rely on the disabled look.
    Click(*list, "VW_L");
    EXPECT_FALSE(answer);
    EXPECT_FALSE(list->IsWindowClosed());

    // A second request closes it, answered once as not accepted.
    dialogs.OpenEditDialog(Request(3, "x", 0, 5, 1), [&](const PropertyEditResult&) {});
    // This request bypasses Open, so the generation doesn't advance. The closing list prompt
    // therefore still counts as the current one, and its refusal lands in `answer`, not in
    // `earlier`.
    EXPECT_TRUE(list->IsWindowClosed());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->accepted);
    EXPECT_EQ(answers, 1);
    system.Update();
}

TEST_F(PropEditPageDialogsTest, TheYesNoQuestionIsAWarningWindowAndNoWindowSystemAnswersNo)
{
    std::vector<bool> said;
    dialogs.AskYesNo("Bind the property to the template?", [&](bool yes) { said.push_back(yes); });
    // The question's window is the newest child of the system, which is how the test gets hold of
    // it.
    auto* warning = dynamic_cast<DlgWarningWindow*>(system.LastChild());
    ASSERT_NE(warning, nullptr);
    Click(*warning, "VW_L");
    EXPECT_EQ(said, std::vector<bool>{true});
    system.Update();

    // Without a window system there is nothing to show, so both calls answer before they return:
    // the results are read directly afterwards. `accepted` starts as true, so the check fails if
    // the callback never runs.
    PropEditPageDialogs nowhere(nullptr);
    nowhere.AskYesNo("Bind?", [&](bool yes) { said.push_back(yes); });
    bool accepted = true;
    nowhere.OpenEditDialog(Request(0, "1", 0, 5, 1), [&](const PropertyEditResult& r) { accepted = r.accepted; });
    EXPECT_EQ(said, (std::vector<bool>{true, false}));
    EXPECT_FALSE(accepted);
}

} // namespace propeditpagedialogstests
