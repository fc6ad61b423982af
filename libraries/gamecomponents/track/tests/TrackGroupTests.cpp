#include "TrackTestSupport.h"

#include <gtest/gtest.h>

namespace {

const KUID kPlain(10, 1, 0), kScenery(20, 1, 0), kOther(30, 1, 0), kJoining(40, 1, 0);
constexpr uint32_t kGroup = TrackStretch::kFlagGroupTrack;
constexpr uint32_t kMember = TrackStretch::kFlagGroupMember;

// Builds track with given types and flags, and links fresh stretches one
// vertex at a time as the editor and scenery objects do.
struct Track
{
    WorldCel cel;
    uint32_t Vertex(float x, float y = 0.0f) { return cel.NewTrackVertex(At(x, y)); }
    // Typed before it is linked, as the links retype what they join.
    uint32_t Join(uint32_t a, uint32_t b, const KUID& kuid, uint32_t flags)
    {
        const uint32_t s = Fresh(kuid, flags);
        EXPECT_EQ(Link(a, s), 0);
        EXPECT_EQ(Link(b, s), 0);
        return s;
    }
    uint32_t Fresh(const KUID& kuid, uint32_t flags)
    {
        const uint32_t s = cel.NewTrackStretch(0);
        Set(s, kuid, flags);
        return s;
    }
    void Set(uint32_t s, const KUID& kuid, uint32_t flags)
    {
        TrackStretch& st = *cel.GetTrackStretch(s);
        st.SetTrackAsset(kuid);
        st.SetStateFlags(flags);
    }
    int Link(uint32_t vertex, uint32_t stretch) { return cel.GetTrackVertex(vertex)->AddLink(int32_t(stretch)); }
    KUID Type(uint32_t s) const { return cel.GetTrackStretch(s)->GetTrackKUID(); }
};

TEST(TrackGroupTests, PlainTrackJoiningSceneryTrackAloneGivesTheGroupItsType)
{
    Track t;
    const uint32_t a = t.Vertex(0), b = t.Vertex(50), c = t.Vertex(100);
    const uint32_t group = t.Join(a, b, kScenery, kGroup);
    const uint32_t member = t.Join(b, c, kOther, kMember);
    const uint32_t plain = t.Fresh(kPlain, 0);
    ASSERT_EQ(t.Link(c, plain), 0);
    EXPECT_EQ(t.Type(group), kPlain);
    EXPECT_EQ(t.Type(member), kOther) << "only group track stretches are retyped";
    EXPECT_EQ(t.Type(plain), kPlain);
}

TEST(TrackGroupTests, PlainTrackJoiningMixedTrackChangesNothing)
{
    Track t;
    const uint32_t v = t.Vertex(0), w = t.Vertex(50), x = t.Vertex(-50);
    // The plain track first: laid after, it would retype the group alone.
    const uint32_t old = t.Join(x, v, kOther, 0);
    const uint32_t group = t.Join(v, w, kScenery, kGroup);
    const uint32_t plain = t.Fresh(kPlain, 0);
    ASSERT_EQ(t.Link(v, plain), 0);
    EXPECT_EQ(t.Type(group), kScenery);
    EXPECT_EQ(t.Type(old), kOther);
    EXPECT_EQ(t.Type(plain), kPlain);
}

TEST(TrackGroupTests, AFreshGroupStretchTakesTheTypeOfAMixedGroupOnly)
{
    const struct
    {
        bool withPlain;
        KUID expected;
    } cases[] = {{true, kScenery}, {false, kJoining}};
    for (const auto& c : cases) {
        Track t;
        const uint32_t v = t.Vertex(0), w = t.Vertex(50);
        if (c.withPlain)
            t.Join(t.Vertex(-50), v, kPlain, 0);
        t.Join(v, w, kScenery, kGroup);
        const uint32_t fresh = t.Fresh(kJoining, kGroup);
        ASSERT_EQ(t.Link(v, fresh), 0);
        EXPECT_EQ(t.Type(fresh), c.expected) << "mixed " << c.withPlain;
    }
}

TEST(TrackGroupTests, JoiningTwoGroupsRetypesThePureOne)
{
    // The joining stretch is linked at f first, then at v.
    {
        // Pure group at v, plain track at f: the group at v takes the
        // joining stretch's type, found walking from f.
        Track t;
        const uint32_t v = t.Vertex(0), w = t.Vertex(-50), f = t.Vertex(100), g = t.Vertex(150);
        const uint32_t group = t.Join(w, v, kScenery, kGroup);
        const uint32_t plain = t.Join(f, g, kPlain, 0);
        const uint32_t joining = t.Fresh(kJoining, kGroup);
        ASSERT_EQ(t.Link(f, joining), 0);
        EXPECT_EQ(t.Type(joining), kJoining);
        ASSERT_EQ(t.Link(v, joining), 0);
        EXPECT_EQ(t.Type(group), kJoining);
        EXPECT_EQ(t.Type(plain), kPlain);
    }
    {
        // Mixed track at v, a pure group beyond f: the group beyond takes the
        // type of the group track at v.
        Track t;
        const uint32_t v = t.Vertex(0), w = t.Vertex(-50), x = t.Vertex(0, 50), f = t.Vertex(100), h = t.Vertex(150);
        t.Join(x, v, kPlain, 0);
        const uint32_t near = t.Join(w, v, kScenery, kGroup);
        const uint32_t beyond = t.Join(f, h, kOther, kGroup);
        const uint32_t joining = t.Fresh(kJoining, kMember);
        ASSERT_EQ(t.Link(f, joining), 0);
        ASSERT_EQ(t.Link(v, joining), 0);
        EXPECT_EQ(t.Type(beyond), kScenery);
        EXPECT_EQ(t.Type(near), kScenery);
        EXPECT_EQ(t.Type(joining), kJoining) << "a member stretch keeps its type";
    }
    {
        // Both pure: nothing changes.
        Track t;
        const uint32_t v = t.Vertex(0), w = t.Vertex(-50), f = t.Vertex(100), h = t.Vertex(150);
        const uint32_t near = t.Join(w, v, kScenery, kGroup);
        const uint32_t beyond = t.Join(f, h, kOther, kGroup);
        const uint32_t joining = t.Fresh(kJoining, kGroup);
        ASSERT_EQ(t.Link(f, joining), 0);
        ASSERT_EQ(t.Link(v, joining), 0);
        EXPECT_EQ(t.Type(near), kScenery);
        EXPECT_EQ(t.Type(beyond), kOther);
        EXPECT_EQ(t.Type(joining), kJoining);
    }
}

TEST(TrackGroupTests, ARefusedLinkRetypesNothing)
{
    Track t;
    const uint32_t hub = t.Vertex(0);
    std::vector<uint32_t> group;
    for (int i = 0; i < 4; ++i)
        group.push_back(t.Join(hub, t.Vertex(float(10 + 10 * i), float(i)), kScenery, kGroup));
    const uint32_t plain = t.Fresh(kPlain, 0);
    EXPECT_EQ(t.Link(hub, plain), -1);
    for (uint32_t s : group)
        EXPECT_EQ(t.Type(s), kScenery);
    EXPECT_EQ(t.cel.GetTrackStretch(plain)->GetStartVertexId(), -1);
}

} // namespace
