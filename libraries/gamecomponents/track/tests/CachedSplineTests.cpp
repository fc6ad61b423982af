#include "spline/CachedSpline.h"
#include "spline/CachedSplineList.h"
#include "spline/CubicSegment.h"
#include "time/CXTestClock.h"
#include "workers/KOBPumpMainThread.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CubicSegment Straight(const Zel::Vector3& from, const Zel::Vector3& to)
{
    const Zel::Vector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    CubicSegment s;
    s.InitHermite(from, d, to, d);
    return s;
}

// A quarter circle of radius r about (0, r), from (0, 0) heading +x, turning left.
CubicSegment QuarterLeft(float r)
{
    const float k = 1.6568542f * r; // tangent length of a cubic quarter arc (4/3 (sqrt 2 - 1) x 3)
    CubicSegment s;
    s.InitHermite(Zel::Vector3{0, 0, 0}, Zel::Vector3{k, 0, 0}, Zel::Vector3{r, r, 0}, Zel::Vector3{0, k, 0});
    return s;
}

class RecordingSplineOwner : public CachedSplineOwner
{
public:
    void OnCachedSplineDiscarded(CachedSpline* spline) override
    {
        ++told;
        if (held.Get() == spline)
            held.Reset();
    }
    CXAutoReference<CachedSpline> held;
    int told = 0;
};

} // namespace

TEST(CubicSegmentTests, HermiteAndPointSegments)
{
    CubicSegment s;
    s.InitHermite(Zel::Vector3{0, 0, 0}, Zel::Vector3{1, 0, 0}, Zel::Vector3{1, 0, 0}, Zel::Vector3{1, 0, 0});
    EXPECT_FLOAT_EQ(s.x[0], 0.0f);
    EXPECT_FLOAT_EQ(s.x[1], 0.0f);
    EXPECT_FLOAT_EQ(s.x[2], 1.0f);
    EXPECT_FLOAT_EQ(s.x[3], 0.0f);
    EXPECT_EQ(s.length, CubicSegment::kLengthUnknown); // until computed
    EXPECT_NEAR(s.ComputeLength(), 1.0f, 1e-6f);
    EXPECT_FALSE(s.IsPoint());

    CubicSegment p;
    p.InitPoint(Zel::Vector3{3, 4, 5});
    EXPECT_TRUE(p.IsPoint());
    EXPECT_EQ(p.length, 0.0f);
    Zel::Vector3 t{9, 9, 9};
    EXPECT_EQ(p.Tangent(0.5f, t), 0.0f);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    const Zel::Vector3 at = p.Evaluate(0.7f);
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.z, 5.0f);

    // A vertical segment has no direction in the plane; a NaN is no point.
    CubicSegment up = Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{0, 0, 10});
    Zel::Vector3 h;
    EXPECT_EQ(up.Tangent2D(0.3f, h), 0.0f);
    EXPECT_EQ(h.x, 0.0f);
    EXPECT_EQ(h.y, 0.0f);
    p.y[1] = NAN;
    EXPECT_FALSE(p.IsPoint());
}

TEST(CubicSegmentTests, FrameRowsAreRightDirectionAndNewUp)
{
    Zel::Vector3 up{0, 0, 1};
    Zel::Vector3 frame[3];
    MakeFrame(Zel::Vector3{0, 1, 0}, up, frame);
    EXPECT_FLOAT_EQ(frame[0].x, 1.0f); // y x z = x
    EXPECT_FLOAT_EQ(frame[1].y, 1.0f);
    EXPECT_FLOAT_EQ(frame[2].z, 1.0f);
    EXPECT_FLOAT_EQ(up.z, 1.0f);
}

TEST(CachedSplineTests, ForwardAndReversedSamplesOfAStraight)
{
    auto spline = CachedSpline::Make(nullptr, nullptr);
    spline->BuildFromSegment(Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{10, 0, 0}), false);
    EXPECT_NEAR(spline->GetLength(), 10.0f, 1e-4f);
    EXPECT_NEAR(spline->SampleParam(127), 1.0f, 1e-5f);
    EXPECT_EQ(spline->SampleLength(0), 0.0f);
    EXPECT_NEAR(spline->GetSegment(0).length, 10.0f, 1e-4f);

    auto back = CachedSpline::Make(nullptr, nullptr);
    back->BuildFromSegment(Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{10, 0, 0}), true);
    for (int i = 0; i < CachedSpline::kSamples; i += 9)
        EXPECT_NEAR(back->SampleLength(i), spline->SampleLength(i), 1e-5f) << i;
    EXPECT_TRUE(back->SampleReversed(0));
    const Zel::Vector3 first = back->GetPositionAtDistance(0.001f);
    EXPECT_NEAR(first.x, 10.0f, 0.01f);
    const Zel::Vector3 t = back->GetTangentAtDistance(5.0f);
    EXPECT_NEAR(t.x, -1.0f, 1e-5f);
}

TEST(CachedSplineTests, ChainsOfSegments)
{
    auto spline = CachedSpline::Make(nullptr, nullptr);
    std::vector<CubicSegment> two = {Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{10, 0, 0}),
                                     Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{10, 0, 0})};
    // The second segment's points are relative to its origin, 10 m on.
    ASSERT_TRUE(spline->BuildFromSegments(two, {Zel::Vector3{}, Zel::Vector3{10, 0, 0}}, 0));
    EXPECT_EQ(spline->SampleSegment(63), 0);
    EXPECT_EQ(spline->SampleSegment(64), 1);
    const Zel::Vector3 p = spline->GetPositionAtDistance(15.0f);
    EXPECT_NEAR(p.x, 15.0f, 0.02f);
    EXPECT_NEAR(spline->GetLength(), 20.0f, 1e-3f); // the origins count: no jump between the pieces

    // 32 segments are refused and nothing changes; so are a missing origin and none.
    std::vector<CubicSegment> many(32, Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{1, 0, 0}));
    std::vector<Zel::Vector3> origins(32);
    EXPECT_FALSE(spline->BuildFromSegments(many, origins, 0));
    EXPECT_FALSE(spline->BuildFromSegments({}, {}, 0));
    EXPECT_FALSE(spline->BuildFromSegments(two, {Zel::Vector3{}}, 0));
    EXPECT_EQ(spline->GetSegmentCount(), 2u);
    EXPECT_EQ(spline->SampleSegment(64), 1);

    // A reversed second segment runs from its end back to its start.
    auto zigzag = CachedSpline::Make(nullptr, nullptr);
    ASSERT_TRUE(zigzag->BuildFromSegments(two, {Zel::Vector3{}, Zel::Vector3{10, 0, 0}}, 0x2));
    EXPECT_TRUE(zigzag->SampleReversed(100));
    EXPECT_FALSE(zigzag->SampleReversed(10));
}

TEST(CachedSplineTests, DistanceQueriesBeyondTheEndsRunOnStraightAndLevel)
{
    auto spline = CachedSpline::Make(nullptr, nullptr);
    // Heading +x at a slope of 1 in 10.
    spline->BuildFromSegment(Straight(Zel::Vector3{0, 0, 0}, Zel::Vector3{100, 0, 10}), false);
    const Zel::Vector3 before = spline->GetPositionAtDistance(-2.0f);
    EXPECT_NEAR(before.x, -2.0f, 1e-4f);
    EXPECT_NEAR(before.z, 0.0f, 1e-5f);
    const float total = spline->GetLength();
    // Exactly the total length takes the far-end branch: the end point itself.
    const Zel::Vector3 end = spline->GetPositionAtDistance(total);
    EXPECT_FLOAT_EQ(end.x, 100.0f);
    EXPECT_FLOAT_EQ(end.z, 10.0f);
    const Zel::Vector3 after = spline->GetPositionAtDistance(total + 5.0f);
    EXPECT_NEAR(after.x, 105.0f, 1e-3f);
    EXPECT_NEAR(after.z, 10.0f, 1e-5f);

    // Inside, the point lies on the line at its distance.
    const Zel::Vector3 mid = spline->GetPositionAtDistance(total * 0.5f);
    EXPECT_NEAR(mid.x, 50.0f, 0.01f);
    const Zel::Vector3 t = spline->GetTangentAtDistance(30.0f);
    EXPECT_NEAR(t.x, 100.0f / std::sqrt(10100.0f), 1e-5f);
    EXPECT_NEAR(t.z, 10.0f / std::sqrt(10100.0f), 1e-5f);
    const Zel::Vector3 h = spline->GetHorizontalDirectionAt(30.0f);
    EXPECT_NEAR(h.x, 1.0f, 1e-6f);
    EXPECT_EQ(h.z, 0.0f);

    // No segments: zero point, upward directions.
    auto none = CachedSpline::Make(nullptr, nullptr);
    EXPECT_EQ(none->GetPositionAtDistance(3.0f).x, 0.0f);
    EXPECT_EQ(none->GetTangentAtDistance(3.0f).z, 1.0f);
    EXPECT_EQ(none->GetHorizontalDirectionAt(3.0f).z, 1.0f);
}

TEST(CachedSplineTests, PositionsOnACurveLieOnItsArc)
{
    auto spline = CachedSpline::Make(nullptr, nullptr);
    spline->BuildFromSegment(QuarterLeft(100.0f), false);
    const float total = spline->GetLength();
    EXPECT_NEAR(total, 157.08f, 0.1f);
    for (float d = 0.0f; d <= total; d += 10.0f) {
        const Zel::Vector3 p = spline->GetPositionAtDistance(d);
        EXPECT_NEAR(std::hypot(p.x, p.y - 100.0f), 100.0f, 0.05f) << d;
        // The horizontal direction is perpendicular to the radius.
        const Zel::Vector3 h = spline->GetHorizontalDirectionAt(d);
        EXPECT_NEAR(h.x * p.x + h.y * (p.y - 100.0f), 0.0f, 0.2f) << d;
    }
}

TEST(CachedSplineTests, SweepTakesOnlySplinesTheirOwnerAloneHolds)
{
    CXTestClock clock;
    clock.Install();
    KOBPumpMainThread();
    CachedSplineList list;
    RecordingSplineOwner alone, shared;
    alone.held = CachedSpline::Make(&list, &alone);
    shared.held = CachedSpline::Make(&list, &shared);
    CXAutoReference<CachedSpline> user = shared.held;
    // Without an owner a spline is never listed, and its last release frees it.
    CXAutoReference<CachedSpline> loose = CachedSpline::Make(&list, nullptr);
    EXPECT_EQ(list.Count(), 2u);

    clock.AdvanceMillis(9900);
    KOBPumpMainThread();
    EXPECT_EQ(list.DiscardUnused(), 0u);
    clock.AdvanceMillis(200);
    KOBPumpMainThread();
    EXPECT_EQ(list.DiscardUnused(), 1u);
    EXPECT_EQ(alone.told, 1);
    EXPECT_FALSE(alone.held);
    EXPECT_EQ(shared.told, 0);
    EXPECT_TRUE(shared.held);
    EXPECT_EQ(list.Count(), 1u);

    // A detached spline stays listed until its last holder lets go.
    shared.held->DetachOwner(&shared);
    shared.held.Reset();
    EXPECT_EQ(list.DiscardAllUnused(), 0u);
    EXPECT_EQ(list.Count(), 1u);
    user.Reset();
    EXPECT_EQ(list.Count(), 0u);

    // The teardown sweep ignores age; the world's eviction call runs the timed one.
    alone.held = CachedSpline::Make(&list, &alone);
    list.Call(W2MemberCall::Evict, 0.0f, 0);
    EXPECT_TRUE(alone.held);
    list.Call(W2MemberCall::Clear, 0.0f, 0);
    EXPECT_FALSE(alone.held);
    clock.Uninstall();
}

TEST(CachedSplineTests, SplinesOutliveTheirListUnlisted)
{
    RecordingSplineOwner owner;
    {
        CachedSplineList list;
        owner.held = CachedSpline::Make(&list, &owner);
    }
    EXPECT_TRUE(owner.held);
    owner.held.Reset();
}
