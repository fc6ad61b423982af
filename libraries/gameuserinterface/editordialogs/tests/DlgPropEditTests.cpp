/*
 * Exercises a DlgPropEdit prompt without any window: each case builds one, feeds it child events
 * such as "INCV", "VW_L" and "VW_R", and reads back its value, result or overlay. Accepting,
 * cancelling and closing reach the test through the callback given to the constructor, and the
 * flags decide whether a cancel or close is reported. The open prompt is also known through the
 * static GetOpen(), which construction and destruction update, so the order in which prompts die
 * matters.
 */
#include "propedit/DlgPropEdit.h"

#include <gtest/gtest.h>

#include <memory>

namespace propedittests
{

TEST(DlgPropEdit, StepsStayInTheRange)
{
    struct Case
    {
        int32_t kind;
        const char* value;
        float minimum, maximum, step;
        const char* button;
        int32_t presses;
        float expected;
    };
    // Steps stop at the range's ends: 9 + 3 = 12 gives 10, and 1 - 3 = -2 gives 0. Three steps of
    // 0.5 from 0.25 would reach 1.75 and end at 1.
    const Case cases[] = {
        {DlgPropEdit::kWhole, "9", 0, 10, 3, "INCV", 1, 10},
        {DlgPropEdit::kWhole, "1", 0, 10, 3, "DECV", 1, 0},
        {DlgPropEdit::kWhole, "4", 0, 10, 3.9f, "INCV", 1, 7}, // truncated step
        {DlgPropEdit::kFloat, "0.25", 0, 1, 0.5f, "INCV", 1, 0.75f},
        {DlgPropEdit::kFloat, "0.25", 0, 1, 0.5f, "INCV", 3, 1.0f},
        {DlgPropEdit::kFloat, "0.75", -0.5f, 1, 0.5f, "DECV", 4, -0.5f},
        {DlgPropEdit::kFloat, "abc", 0, 1, 0.5f, "DECV", 0, 0.0f}, // no number: 0
        {7, "2.5", 0, 5, 1, "INCV", 1, 3.5f},                      // other kinds are floats
        {DlgPropEdit::kText, "x", 0, 5, 1, "INCV", 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        DlgPropEdit d(nullptr, c.value, "Value", c.kind, c.minimum, c.maximum, c.step, 0);
        for (int i = 0; i < c.presses; ++i)
            d.OnChildEvent(c.button, 1);
        const float got = c.kind == DlgPropEdit::kWhole ? float(d.GetWholeValue()) : d.GetFloatValue();
        EXPECT_FLOAT_EQ(got, c.expected) << c.kind << " " << c.value << " " << c.button;
    }
}

TEST(DlgPropEdit, CancelCloseAndAccept)
{
    // Shared by the blocks below, so it is cleared wherever an earlier result would spoil the next
    // comparison.
    std::vector<int32_t> results;
    auto record = [&](DlgPropEdit& d) { results.push_back(d.GetResult()); };
    {
        int32_t closes = 0;
        DlgPropEdit d(record, "a", "", DlgPropEdit::kText, 0, 10, 0, 0, [&] { ++closes; });
        d.OnChildEvent("VW_R", 1);
        EXPECT_TRUE(results.empty()) << "a silent cancel";
        EXPECT_EQ(closes, 1);
    }
    {
        DlgPropEdit d(record, "a", "", DlgPropEdit::kText, 0, 10, 0, DlgPropEdit::kReportCancel);
        d.OnChildEvent("VW_R", 1);
        EXPECT_EQ(results, std::vector<int32_t>{1});
    }
    results.clear();
    {
        DlgPropEdit d(record, "a", "", DlgPropEdit::kText, 0, 10, 0, DlgPropEdit::kReportClose);
        d.TypeText("hello");
        d.OnChildEvent("VW_L", 1);
        EXPECT_EQ(d.GetValueText(), "hello");
        // The close still changes the result from 0 to 2, which is why the recorded list and
        // GetResult() differ afterwards.
        d.Close(); // after an accept: no second call
        EXPECT_EQ(results, std::vector<int32_t>{0});
        EXPECT_EQ(d.GetResult(), 2);
    }
    results.clear();
    {
        DlgPropEdit d(record, "", "", DlgPropEdit::kText, 0, 10, 0, DlgPropEdit::kReportClose);
        d.Close();
        EXPECT_EQ(results, std::vector<int32_t>{2});
    }
    {
        DlgPropEdit d(record, "", "", DlgPropEdit::kText, -1, 10, 0, 0);
        EXPECT_EQ(d.GetTextLimit(), 0u) << "a negative minimum keeps the layout's limit";
        // For text the maximum is the length limit: with 4, eight typed letters leave the first
        // four.
        DlgPropEdit e(record, "", "", DlgPropEdit::kText, 0, 4, 0, 0);
        e.TypeText("abcdefgh");
        EXPECT_EQ(e.GetEditText(), "abcd");
    }
}

TEST(DlgPropEdit, ListChoices)
{
    std::vector<int32_t> results;
    DlgPropEdit d([&](DlgPropEdit& p) { results.push_back(p.GetWholeValue()); }, "", "Rule", DlgPropEdit::kList, 0, 32,
                  0, DlgPropEdit::kRefillList);
    EXPECT_TRUE(d.IsRefillPending());
    d.AddListEntry("Alpha", 10, KUID(1, 10, 0));
    d.AddListEntry("Beta", 20, KUID(1, 20, 0));
    d.RenderFrame();
    // The overlay is 6 while accept is not available and 5 once the text names an entry. Pressing
    // "VW_L" in the first state must not reach the callback.
    EXPECT_EQ(d.GetLeftOverlay(), 6) << "nothing chosen";
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(results.empty());
    d.SetListText("Beta");
    d.RenderFrame();
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    EXPECT_EQ(d.GetSelectedKUID(), KUID(1, 20, 0));
    d.OnChildEvent("VW_L", 1);
    // The whole value of a list prompt is the number stored with the chosen entry, 20 for "Beta",
    // not its position.
    EXPECT_EQ(results, std::vector<int32_t>{20});
    EXPECT_EQ(d.GetValueText(), "Beta");

    DlgPropEdit n(nullptr, "", "", DlgPropEdit::kWhole, 0, 9, 1, 0);
    n.RenderFrame();
    EXPECT_EQ(n.GetLeftOverlay(), 6) << "an empty number field offers no accept";
}

TEST(DlgPropEdit, OnlyItsOwnPromptIsForgotten)
{
    auto first = std::make_unique<DlgPropEdit>(nullptr, "", "", DlgPropEdit::kText, 0, 1, 0, 0);
    EXPECT_EQ(DlgPropEdit::GetOpen(), first.get());
    auto second = std::make_unique<DlgPropEdit>(nullptr, "", "", DlgPropEdit::kText, 0, 1, 0, 0);
    EXPECT_EQ(DlgPropEdit::GetOpen(), second.get());
    // The older prompt dies first here. Its destructor may clear the open pointer only if that
    // pointer is its own, or the second prompt would be lost.
    first.reset();
    EXPECT_EQ(DlgPropEdit::GetOpen(), second.get()) << "the newer prompt stays known";
    second.reset();
    EXPECT_EQ(DlgPropEdit::GetOpen(), nullptr);
}

} // namespace propedittests
