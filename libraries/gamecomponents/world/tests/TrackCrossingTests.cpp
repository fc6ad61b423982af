#include "geometry/TrackCrossing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace crossingtest {

// A straight path from an origin, or one that bends once at a distance.
struct Path : TrackCrossingPath
{
    Zel::Vector3 origin{};
    float angle = 0.0f;      // of the first leg, radians ccw from x
    float bendAt = 1e9f;     // where the second leg begins
    float bentAngle = 0.0f;  // of the second leg
    float length = 100.0f;
    WorldCoordinate::CellPair cell{0, 0};
    int32_t GetPointAt(float d, Zel::Vector3& p, int32_t) override
    {
        const float first = std::min(d, bendAt);
        p = {origin.x + first * std::cos(angle), origin.y + first * std::sin(angle), origin.z};
        if (d > bendAt) {
            p.x += (d - bendAt) * std::cos(bentAngle);
            p.y += (d - bendAt) * std::sin(bentAngle);
        }
        return 0;
    }
    int32_t GetTangentAt(float d, Zel::Vector3& t, int32_t) override
    {
        const float a = d > bendAt ? bentAngle : angle;
        t = {std::cos(a), std::sin(a), 0.0f};
        return 0;
    }
    float GetTotalLength() override { return length; }
    WorldCoordinate::CellPair GetReferenceCell() override { return cell; }
};

TEST(TrackCrossing, TwoStraightPathsMeetWhereTheirSideLinesCross)
{
    Path a, b;
    a.angle = 0.3f;
    const TrackCrossingParams params{1.435f, 0.0f, 0.75f};
    TrackCrossingResult result;
    ASSERT_EQ(FindOffsetCrossing(a, params, b, params, result), 2);
    EXPECT_EQ(result.found, 1);
    EXPECT_NEAR(result.distanceA, 0.75f / std::tan(0.15f), 1e-3f);
    EXPECT_NEAR(result.distanceA, 4.96f, 0.01f);
    EXPECT_NEAR(result.distanceB, 4.96f, 0.01f);
    // Swapped: A turns clockwise from B.
    TrackCrossingResult untouched{7.0f, 8.0f, 1};
    EXPECT_EQ(FindOffsetCrossing(b, params, a, params, untouched), 3);
    EXPECT_EQ(untouched.distanceA, 7.0f);
    // B in the next cell over, brought into A's frame.
    Path far;
    far.cell = {1, 0};
    far.origin = {-720.0f, 0.0f, 0.0f};
    ASSERT_EQ(FindOffsetCrossing(a, params, far, params, result), 2);
    EXPECT_NEAR(result.distanceB, 4.96f, 0.01f);
}

TEST(TrackCrossing, RefusalsAndWhatTheyLeave)
{
    const TrackCrossingParams params{1.435f, 0.0f, 0.75f};
    struct Case
    {
        float angleA;
        float offset;
        float lengthA;
        bool touched;
    };
    for (const Case& c : {Case{0.0f, 0.75f, 100.0f, false},   // parallel
                          Case{1.6f, 0.75f, 100.0f, false},   // 90 degrees or more
                          Case{0.3f, 0.0f, 100.0f, false},    // no offset
                          Case{0.3f, 0.75f, 3.0f, true}}) {   // beyond the end of A
        Path a, b;
        a.angle = c.angleA;
        a.length = c.lengthA;
        TrackCrossingParams pa = params;
        pa.offset = c.offset;
        TrackCrossingResult result{7.0f, 8.0f, 1};
        EXPECT_EQ(FindOffsetCrossing(a, pa, b, params, result), 3) << c.angleA;
        if (c.touched) {
            EXPECT_EQ(result.distanceA, 0.0f);
            EXPECT_EQ(result.found, 0);
        } else {
            EXPECT_EQ(result.distanceA, 7.0f) << c.angleA;
        }
    }
}

TEST(TrackCrossing, AShallowStartIsMeasuredOverLongerChords)
{
    // 0.05 rad over the first 8 m, bending to 0.09 after: over 16 m the
    // chord's angle passes 0.061 and the solver starts from there; it still
    // finds the meeting of the two side lines.
    Path a, b;
    a.angle = 0.05f;
    a.bendAt = 8.0f;
    a.bentAngle = 0.09f;
    const TrackCrossingParams params{1.435f, 0.0f, 0.75f};
    TrackCrossingResult result;
    ASSERT_EQ(FindOffsetCrossing(a, params, b, params, result), 2);
    Zel::Vector3 p, n, t;
    a.GetPointAt(result.distanceA, p, 0);
    a.GetSideNormal(result.distanceA, n, &t, 0);
    EXPECT_NEAR(p.y + 0.75f * n.y, 0.75f, 1e-2f) << "on B's side line";
}

TEST(TrackCrossing, LinesInPlan)
{
    float u = 0, v = 0;
    Zel::Vector3 point;
    ASSERT_TRUE(IntersectInPlan({0, 0, 5}, {1, 0, 0}, {3, -2, 0}, {0, 1, 0}, &u, &v, &point));
    EXPECT_EQ(u, 3.0f);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(point.x, 3.0f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, 5.0f) << "the first line's height";
    u = 9;
    EXPECT_FALSE(IntersectInPlan({0, 0, 5}, {1, 0, 0}, {3, -2, 0}, {2, 0, 1}, &u, &v, &point));
    EXPECT_EQ(u, 9.0f) << "nothing written for parallel lines";
    EXPECT_TRUE(IntersectInPlan({0, 0, 5}, {1, 0, 0}, {3, -2, 0}, {0, 1, 0}, nullptr, nullptr, nullptr));
    bool answer = true;
    IntersectInPlanEx({0, 0, 5}, {1, 0, 0}, {3, -2, 0}, {2, 0, 1}, &answer, &u, &v, nullptr);
    EXPECT_FALSE(answer);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
    // A reversed tangent puts the side normal on the other side.
    struct Reversed : Path
    {
        int32_t GetTangentAt(float d, Zel::Vector3& t, int32_t h) override
        {
            Path::GetTangentAt(d, t, h);
            t = {-t.x, -t.y, -t.z};
            return 0;
        }
    } reversed;
    Path forward;
    Zel::Vector3 n1, n2;
    forward.GetSideNormal(1.0f, n1, nullptr, 0);
    reversed.GetSideNormal(1.0f, n2, nullptr, 0);
    EXPECT_EQ(n1.y, -1.0f);
    EXPECT_EQ(n2.y, 1.0f);
    TrackMeshSide side(&forward, nullptr, 4, 1);
    EXPECT_EQ(side.index, 4u);
    EXPECT_EQ(side.side, 1);
}

} // namespace crossingtest
