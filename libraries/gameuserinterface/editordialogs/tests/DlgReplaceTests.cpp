/*
 * Runs DlgReplace against a fake Services whose clock, route lock and asset kinds are under the
 * test's control. A test picks a source and targets, presses "_GO_", and then reads the log of
 * calls the dialog made, so the order of those calls is checked along with their presence. When
 * some targets do not fit the source, the press only leaves a question behind, and the test
 * answers it by calling the stored function.
 */
#include "FakeReplaceServices.h"
#include "replace/DlgReplace.h"

#include <gtest/gtest.h>

#include <map>

namespace replacetests
{
using Kind = ReplaceServices::Kind;

// The number selects the kind of asset in the fake: in the cases below 1 and 2 are textures, 3 and
// 4 objects, 7 a plain spline and 8 a track.
KUID A(int32_t n, int32_t version = 0)
{
    return KUID(100, n, version);
}

TEST(DlgReplace, RefusedAssetsWarnAtMostEveryThirtySeconds)
{
    Services s;
    DlgReplace d(s);
    d.AddTarget(A(6)); // a bridge
    d.AddTarget(A(5)); // a locomotive
    d.SetSource(A(10));
    EXPECT_TRUE(d.GetTargets().empty());
    EXPECT_FALSE(d.HasSource());
    // Three refusals in a row give one message, because the clock has not moved between them.
    EXPECT_EQ(s.messages, std::vector<std::string>{"$dlgreplace_invalid_assets_warn"});
    s.now += 30.0;
    d.AddTarget(A(6));
    EXPECT_EQ(s.messages.size(), 1u) << "30 s are not yet more than 30 s";
    s.now += 0.5;
    d.AddTarget(A(6));
    EXPECT_EQ(s.messages.size(), 2u);
    d.AddTarget(A(7)); // a plain spline is fine
    d.AddTarget(A(7));
    EXPECT_EQ(d.GetTargets().size(), 1u) << "one entry per asset";
}

TEST(DlgReplace, TheKeepTransformToggleFollowsATextureSource)
{
    Services s;
    DlgReplace d(s);
    EXPECT_FALSE(d.IsEnabled("_GO_"));
    d.SetSource(A(1));
    EXPECT_TRUE(d.IsEnabled("TRSC"));
    d.SetKeepTransform(true);
    EXPECT_TRUE(d.IsKeepTransform());
    // An object source takes the toggle away and also clears it, so a choice made for a texture
    // cannot linger unseen.
    d.SetSource(A(3));
    EXPECT_FALSE(d.IsEnabled("TRSC"));
    EXPECT_FALSE(d.IsKeepTransform());
    EXPECT_FALSE(d.IsEnabled("_GO_")) << "no targets yet";
    d.AddTarget(A(4));
    EXPECT_TRUE(d.IsEnabled("_GO_"));
    d.DragOut("TRGT", A(4));
    EXPECT_FALSE(d.IsEnabled("_GO_"));
    EXPECT_FALSE(d.IsEnabled("CLRT"));
}

TEST(DlgReplace, MismatchedTargetsAskAndReplaceOnlyTheMatching)
{
    Services s;
    DlgReplace d(s);
    d.SetSource(A(1));
    d.AddTarget(A(2, 3)); // sand, version 3
    d.AddTarget(A(3));    // an object: no match for a texture
    d.SetKeepTransform(true);
    d.OnChildEvent("_GO_", 1);
    ASSERT_TRUE(s.question);
    EXPECT_EQ(s.messages.back(), "$dlgreplace_mismatch_asset_warn");
    EXPECT_TRUE(s.calls.empty());
    s.question(true);
    // The lock is checked before anything else starts. "begin" and "end" enclose the replacement,
    // and "normal" comes last to undo "busy".
    EXPECT_EQ(s.calls, (std::vector<std::string>{"lock-check", "busy", "begin", "textures", "end", "normal"}));
    EXPECT_EQ(s.lastTargets, std::set<KUID>{A(2, 0)}) << "version-less, texture only";
    EXPECT_EQ(s.lastArea, DlgReplace::kAreaRoute);
    EXPECT_TRUE(s.lastKeep);
}

TEST(DlgReplace, EveryKindIsRefusedOnALockedRoute)
{
    struct Case
    {
        int32_t source, target;
        const char* call;
    };
    const Case cases[] = {{1, 2, "textures"}, {7, 7, "splines"}, {3, 4, "objects"}, {9, 9, "objects"}};
    for (const Case& c : cases)
    {
        Services s;
        s.locked = true;
        DlgReplace d(s);
        d.SetSource(A(c.source));
        d.AddTarget(A(c.target));
        d.OnChildEvent("_GO_", 1);
        // On a locked route the log ends at the check, so no undo step is begun and no busy state
        // is left behind.
        EXPECT_EQ(s.calls, std::vector<std::string>{"lock-check"}) << c.call;
        s.locked = false;
        s.calls.clear();
        // The refusal keeps source and targets, so the same dialog can go ahead once the lock is
        // off.
        d.SelectSectionArea();
        d.OnChildEvent("_GO_", 1);
        EXPECT_EQ(s.calls, (std::vector<std::string>{"lock-check", "busy", "begin", c.call, "end", "normal"}));
        EXPECT_EQ(s.lastArea, DlgReplace::kAreaSection);
    }
    // A track and a non-track spline do not match each other.
    Services s;
    DlgReplace d(s);
    d.SetSource(A(8));
    d.AddTarget(A(7));
    d.OnChildEvent("_GO_", 1);
    ASSERT_TRUE(s.question);
    s.question(true);
    // The target is filtered out before the lock check, so not even that call is logged.
    EXPECT_TRUE(s.calls.empty()) << "nothing matched: nothing to do";
}

TEST(DlgReplace, TheCustomAreaShowsTheSelectionTool)
{
    Services s;
    DlgReplace d(s);
    d.SelectArea(2);
    EXPECT_TRUE(d.IsAreaToolShown());
    d.OnChildEvent("SELA", 1);
    EXPECT_TRUE(d.IsAreaToolPressed());
    d.SelectArea(0);
    EXPECT_FALSE(d.IsAreaToolShown());
    d.OnChildEvent("AREA", 102);
    EXPECT_FALSE(d.IsAreaToolPressed());
    // The tool was requested once, by the press. Leaving the custom area hides and releases it
    // without a further request.
    EXPECT_EQ(s.calls, std::vector<std::string>{"area-tool"});
}

} // namespace replacetests
