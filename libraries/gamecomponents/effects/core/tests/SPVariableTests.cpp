#include "variables/SPVariable.h"

#include <gtest/gtest.h>

namespace {

TEST(SPVariable, LinkedVariablesShareEverySetAndKeepTheirOwnSums)
{
    SPVariable a(2), b(5), c(7);
    b.LinkTo(a);
    EXPECT_EQ(b.Get(), 2); // takes the list's value
    c.LinkTo(b);
    c.Set(3);
    EXPECT_EQ(a.Get(), 3);
    EXPECT_EQ(b.Get(), 3);
    a.Set(4);
    EXPECT_EQ(c.Get(), 4);
    EXPECT_EQ(a.GetAccumulated(), 7); // 3 then 4
    c.LinkTo(a);                      // already in one list: nothing
    EXPECT_TRUE(c.IsLinkedTo(a));

    // The head leaves; the rest stay together.
    a.Unlink();
    b.Set(9);
    EXPECT_EQ(c.Get(), 9);
    EXPECT_EQ(a.Get(), 4);
    EXPECT_FALSE(a.IsLinkedTo(b));
}

TEST(SPVariable, AGroupAddsAMissingNameKeepingTheVariablesValue)
{
    SPVariableGroup group;
    SPVariable scale(1);
    group.Bind(scale, "cyclespeed");
    ASSERT_NE(group.Find("cyclespeed"), nullptr);
    EXPECT_EQ(group.Find("cyclespeed")->Get(), 1);
    // The owner publishes later: the bound variable follows.
    group.Find("cyclespeed")->Set(0.25f);
    EXPECT_EQ(scale.Get(), 0.25f);
    // A second binding links to the published value.
    SPVariable other(8);
    group.Bind(other, "cyclespeed");
    EXPECT_EQ(other.Get(), 0.25f);
    EXPECT_EQ(group.Find("none"), nullptr);
    {
        SPVariable gone;
        group.Bind(gone, "cyclespeed");
    } // leaves the list when destroyed
    group.Find("cyclespeed")->Set(2);
    EXPECT_EQ(other.Get(), 2);
}

} // namespace
