// The lists' questions as the installation's warning windows show them.

#include "warnings/ListWarningWindows.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IRadio.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The members are built in declaration order, so the system exists before warnings takes its
// address, and the faces and layouts are there before either and outlive both.
class ListWarningWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The silenced warnings are kept outside the fixture, behind static calls. Without this
        // reset, and the one in TearDown, a "layer-move" silenced by one test would be answered
        // unseen in the next.
        DlgWarning::ResetSuppressed();
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        system.Update();
        DlgWarning::ResetSuppressed();
    }
    // The newest window of the system, as a warning window.
    DlgWarningWindow* Newest() const { return dynamic_cast<DlgWarningWindow*>(system.LastChild()); }
    // Sends the element its own event 1, which stands for a press. A missing id fails the test but
    // leaves only this helper, so the caller goes on with its next line.
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    ListWarningWindows warnings{&system};
    // One entry per answer in order of arrival, so comparing the whole vector catches a question
    // answered twice as well as a wrong answer.
    std::vector<bool> answers;
    std::function<void(bool)> Record()
    {
        return [this](bool accepted) { answers.push_back(accepted); };
    }
};

struct QuestionCase
{
    const char* what;
    int32_t mode; // -1: the rule list's Confirm
    // Has no effect in the rows with mode -1, since Confirm takes no such argument.
    bool mayRemember;
    const char* button;
    bool cancelShown;
    bool dontShowShown;
    bool accepted;
};

TEST_F(ListWarningWindowsTest, EachQuestionIsAWarningWindowWhoseButtonsAnswerTheList)
{
    // The rows pair what is asked with what the window must offer. Mode 1, for instance, becomes a
    // notice: no overlay 1, no "don't show again", and VW_L answers true.
    const std::vector<QuestionCase> cases = {
        {"a move, cancelled", 0, true, "VW_R", true, true, false},
        {"a move, accepted", 0, true, "VW_L", true, true, true},
        {"a move the list may not remember", 0, false, "VW_L", true, false, true},
        {"the rename error is a notice", 1, false, "VW_L", false, false, true},
        {"a rule's deletion, cancelled", -1, false, "VW_R", true, false, false},
        {"a rule's deletion, accepted", -1, false, "VW_L", true, false, true},
    };
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one fixture; without clearing, the second row would compare {false, true}
        // with {true}.
        answers.clear();
        const bool open = c.mode < 0 ? warnings.Confirm("Delete the rule?", Record())
                                     : warnings.Show(c.mode, "Move the layer?", "layer-move", c.mayRemember, Record());
        ASSERT_TRUE(open);
        DlgWarningWindow* window = Newest();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->IsShown());
        EXPECT_EQ(window->GetOverlay(1) != nullptr, c.cancelShown);
        EXPECT_EQ(window->GetWarning().IsDontShowVisible(), c.dontShowShown);
        EXPECT_TRUE(answers.empty()) << "no answer before a button";
        Click(*window, c.button);
        EXPECT_EQ(answers, std::vector<bool>{c.accepted});
        // An answered window leaves the system by the next update, which is why the child count is
        // checked only after one.
        system.Update();
    }
    EXPECT_EQ(system.GetChildCount(), 0u);
}

// Accepted with "don't show again" ticked, the move warning answers later moves unseen.
TEST_F(ListWarningWindowsTest, ASilencedMoveWarningIsAnsweredAtOnceWithoutAWindow)
{
    ASSERT_TRUE(warnings.Show(0, "Move the layer?", "layer-move", true, Record()));
    DlgWarningWindow* window = Newest();
    ASSERT_NE(window, nullptr);
    auto* dont = dynamic_cast<IRadio*>(window->Find("DONT"));
    ASSERT_NE(dont, nullptr);
    // The box is ticked before its event is sent, and both come before VW_L, because accepting
    // ends the question and with it the chance to silence it.
    dont->SetChecked(true);
    Click(*window, "DONT");
    Click(*window, "VW_L");
    system.Update();
    ASSERT_EQ(answers, std::vector<bool>{true});
    // False here means that no window opened, not that the move was refused: the second true below
    // was recorded during this call, without a click.
    EXPECT_FALSE(warnings.Show(0, "Move the layer?", "layer-move", true, Record()));
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    system.Update();
    EXPECT_EQ(system.GetChildCount(), 0u);
    // Another id still asks.
    ASSERT_TRUE(warnings.Show(0, "Move the layer?", "other-move", true, Record()));
    ASSERT_NE(Newest(), nullptr);
    Click(*Newest(), "VW_R");
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
}

// Needs no fixture, since a null system makes Open answer before it builds a window. Both answers
// arrive inside the calls, so the lambdas may hold the local vector by reference.
TEST(ListWarningWindowsNoSystem, WithoutAWindowSystemEveryQuestionIsCancelled)
{
    ListWarningWindows none(nullptr);
    std::vector<bool> answers;
    EXPECT_FALSE(none.Show(0, "Move?", "layer-move", true, [&](bool a) { answers.push_back(a); }));
    EXPECT_FALSE(none.Confirm("Delete?", [&](bool a) { answers.push_back(a); }));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

} // namespace
