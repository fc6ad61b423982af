#include "replace/DlgReplace.h"

#include <gtest/gtest.h>

#include <map>

namespace replacetests
{
using Kind = ReplaceServices::Kind;

struct Services : ReplaceServices
{
    std::map<int32_t, Asset> assets;
    double now = 1000.0;
    std::vector<std::string> messages;
    std::function<void(bool)> question;
    bool locked = false;
    std::vector<std::string> calls;
    std::set<KUID> lastTargets;
    int32_t lastArea = -1;
    bool lastKeep = false;

    Services()
    {
        assets[1] = {Kind::Texture, "Grass"};
        assets[2] = {Kind::Texture, "Sand"};
        assets[3] = {Kind::MapObject, "Oak"};
        assets[4] = {Kind::MapObject, "Birch"};
        assets[5] = {Kind::Vehicle, "Loco"};
        Asset bridge{Kind::Spline, "Viaduct"};
        bridge.isBridge = true;
        assets[6] = bridge;
        Asset fence{Kind::Spline, "Fence"};
        assets[7] = fence;
        Asset track{Kind::Spline, "Track"};
        track.isTrack = true;
        assets[8] = track;
        assets[9] = {Kind::Trackside, "Sign"};
        assets[10] = {Kind::SceneryWithTrack, "Station"};
    }
    Asset Describe(const KUID& k) const override
    {
        auto f = assets.find(k.contentId);
        return f == assets.end() ? Asset{} : f->second;
    }
    std::string Localise(const std::string& key) const override { return key; }
    double Now() const override { return now; }
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
    void AskYesNo(const std::string& t, std::function<void(bool)> a) override
    {
        messages.push_back(t);
        question = std::move(a);
    }
    void SetBusyCursor(bool busy) override { calls.push_back(busy ? "busy" : "normal"); }
    void SelectAreaTool(bool on) override { calls.push_back(on ? "area-tool" : "area-clear"); }
    bool IsRouteLocked() override
    {
        calls.push_back("lock-check");
        return locked;
    }
    void BeginUndoStep() override { calls.push_back("begin"); }
    void EndUndoStep() override { calls.push_back("end"); }
    void ReplaceTextures(const std::set<KUID>& t, const KUID&, bool keep, int32_t area) override
    {
        calls.push_back("textures");
        lastTargets = t;
        lastArea = area;
        lastKeep = keep;
    }
    void ReplaceSplines(const std::set<KUID>& t, const KUID&, int32_t area) override
    {
        calls.push_back("splines");
        lastTargets = t;
        lastArea = area;
    }
    void ReplaceObjects(const std::set<KUID>& t, const KUID&, int32_t area) override
    {
        calls.push_back("objects");
        lastTargets = t;
        lastArea = area;
    }
};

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
        EXPECT_EQ(s.calls, std::vector<std::string>{"lock-check"}) << c.call;
        s.locked = false;
        s.calls.clear();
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
    EXPECT_EQ(s.calls, std::vector<std::string>{"area-tool"});
}

} // namespace replacetests
