#include "graph/TrackSpecLookup.h"
#include "junction/JunctionGeometry.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(JunctionGeometryTests, ATurnoutSplitsAtItsCrossingAngle)
{
    Turnout t;
    bool unsuitable = true;
    const TrackDimensions dims = JunctionTestDims();
    std::unique_ptr<JunctionGeometry> j = JunctionGeometry::Create(t.V(), t.trunk, t.diverging, t.straight, dims, unsuitable);
    ASSERT_NE(j, nullptr);
    EXPECT_FALSE(unsuitable);
    EXPECT_EQ(j->GetSplitState(), kJunctionDone);
    const JunctionGeometry::Pair& pair = j->GetPair();
    EXPECT_NEAR(std::acos(pair.cosAngle), std::atan(1.0f / 8.0f), 0.03f);
    EXPECT_GT(pair.splitA, 5.0f);
    EXPECT_GT(pair.splitB, 5.0f);
    EXPECT_NEAR(pair.flangewayAlong, dims.flangeway / std::sin(std::acos(pair.cosAngle)), 1e-5f);
    // Cuts fall on the rails the rail side rule gives: the first leg's on its
    // right rail, the second leg's on its left (both run with their legs).
    EXPECT_EQ(pair.cuts[0].side, 1);
    EXPECT_EQ(pair.cuts[1].side, 0);
    EXPECT_EQ(RailSideOfCut(j->GetRailLeg(0), pair.splitA), 1);
    EXPECT_EQ(RailSideOfCut(j->GetRailLeg(1), pair.splitB), 0);
    EXPECT_LT(pair.cuts[0].first, pair.splitA);
    // The legs remember their paths.
    EXPECT_EQ(t.diverging->GetLegPath(0), j->GetLeg(0));
    EXPECT_EQ(j->FindLeg(j->GetLeg(1)), 1);
    j.reset();
    EXPECT_EQ(t.diverging->GetLegPath(0), nullptr);
}

TEST(JunctionGeometryTests, UnsuitableAndMissingSwitches)
{
    const TrackDimensions dims = JunctionTestDims();
    {
        Turnout t;
        t.lookup.procedural = false;
        bool unsuitable = true;
        EXPECT_EQ(JunctionGeometry::Create(t.V(), t.trunk, t.diverging, t.straight, dims, unsuitable), nullptr);
        EXPECT_FALSE(unsuitable); // not procedural track: no switch, nothing wrong
        EXPECT_EQ(JunctionGeometry::Create(t.V(), nullptr, t.diverging, t.straight, dims, unsuitable), nullptr);
        EXPECT_FALSE(unsuitable);
    }
    {
        // The legs swapped: the first leaves to the right of the second.
        Turnout t;
        bool unsuitable = false;
        EXPECT_EQ(JunctionGeometry::Create(t.V(), t.trunk, t.straight, t.diverging, dims, unsuitable), nullptr);
        EXPECT_TRUE(unsuitable);
    }
}

TEST(JunctionGeometryTests, ABladeFiveMetresLongThrowsAboutATenthOfTheSwing)
{
    EXPECT_NEAR(BladeMaxPosition(0.041f, 5.0f), 0.094f, 0.001f);
    EXPECT_EQ(BladeMaxPosition(0.041f, 0.0f), 0.0f);  // no blade, no throw
    EXPECT_EQ(BladeMaxPosition(0.041f, 0.01f), 0.0f); // shorter than half the flangeway: undefined, none
}

TEST(JunctionGeometryTests, LinesIntersectUnlessParallel)
{
    float u = 7.0f, v = 7.0f;
    EXPECT_FALSE(IntersectLines2D(Zel::Vector3{0, 0, 0}, Zel::Vector3{1, 0, 0}, Zel::Vector3{0, 1, 0}, Zel::Vector3{2, 0, 0}, u, v));
    EXPECT_EQ(u, 7.0f);
    ASSERT_TRUE(IntersectLines2D(Zel::Vector3{0, 0, 0}, Zel::Vector3{1, 0, 0}, Zel::Vector3{3, -2, 0}, Zel::Vector3{0, 1, 0}, u, v));
    EXPECT_FLOAT_EQ(u, 3.0f);
    EXPECT_FLOAT_EQ(v, 2.0f);
}

TEST(JunctionGeometryTests, DimensionsWithoutASleeperPartTakeTheDefaults)
{
    TrackDimensions dims;
    dims.gauge = 1.436f;
    dims.flangeway = 1.436f - 1.395f;
    dims.railWidth = 0.066f;
    dims.sleeperLength = 0.0f;
    dims.sleeperWidth = 0.0f;
    dims.Complete(0.0f);
    EXPECT_FLOAT_EQ(dims.sleeperLength, 2.554f);
    EXPECT_FLOAT_EQ(dims.sleeperWidth, 0.306f);
    EXPECT_NEAR(dims.sleeperGap, 0.401f, 1e-6f);
    EXPECT_FLOAT_EQ(dims.halfGauge, 0.718f);
    EXPECT_NEAR(dims.flangeway, 0.041f, 1e-6f);
    EXPECT_NEAR(dims.sleeperOverhang, 1.277f - (0.718f + 0.066f), 1e-6f);
    EXPECT_EQ(dims.state, 2);
}

TEST(JunctionGeometryTests, ATurnoutGetsItsWingRailsCheckRailsAndBlades)
{
    Turnout t;
    const TrackDimensions dims = JunctionTestDims();
    bool unsuitable = false;
    std::unique_ptr<JunctionGeometry> j = JunctionGeometry::Create(t.V(), t.trunk, t.diverging, t.straight, dims, unsuitable);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->GetSpanState(), kJunctionDone);
    EXPECT_EQ(j->GetWingRailState(), kJunctionDone);
    EXPECT_EQ(j->GetCheckRailState(), kJunctionDone);
    EXPECT_EQ(j->GetBladeState(), kJunctionDone);
    const JunctionGeometry::Pair& pair = j->GetPair();
    const LegPairSummary& summary = j->GetSummary();
    // Wing rails: each leg's nose lies on the other leg's gauge line, just
    // before the split; they end where the facing rails part.
    const JunctionWingRail& wa = pair.wings[0];
    const JunctionWingRail& wb = pair.wings[1];
    EXPECT_NEAR(wa.nose.y, dims.halfGauge, 0.01f); // the straight leg's left gauge line
    EXPECT_LT(wa.nose.x, pair.splitB);
    Zel::Vector3 gauge;
    LegOffsetPoint(*j->GetLeg(0), false, wb.nose.x, dims.halfGauge, gauge);
    EXPECT_NEAR(std::hypot(gauge.x - wb.nose.x, gauge.y - wb.nose.y), 0.0f, 0.02f);
    EXPECT_EQ(wa.separationStart, summary.separationStartA);
    EXPECT_EQ(wb.splitDistance, pair.splitB);
    const float o = dims.halfGauge - dims.flangeway - dims.railWidth * 0.5f;
    EXPECT_NEAR(wb.end.y, o, 1e-3f);
    EXPECT_NEAR(wb.end.x, wb.separationStart, 1e-3f);
    EXPECT_NEAR(wb.endAngle, 0.0f, 1e-3f);
    EXPECT_LT(wa.endAngle, -2.9f); // the first leg's right, turned from north
    EXPECT_TRUE(wa.legSpline && wb.legSpline);
    EXPECT_EQ(pair.checks[0].separationEnd, summary.separationEndA);
    EXPECT_EQ(pair.checks[1].mirrorDistance, summary.mirrorB);
    // Blades: side 1 on the first leg; each reaches its full width before its
    // end and throws by the turn that moves that point one flangeway.
    const JunctionGeometry::Blade& b0 = j->GetBlade(0);
    const JunctionGeometry::Blade& b1 = j->GetBlade(1);
    EXPECT_EQ(b0.side, 1);
    EXPECT_EQ(b1.side, 0);
    EXPECT_EQ(b0.end, summary.bladeEndB);
    EXPECT_EQ(b1.end, summary.bladeEndA);
    for (const JunctionGeometry::Blade* b : {&b0, &b1}) {
        EXPECT_GT(b->fullWidthDistance, 0.0f);
        EXPECT_LT(b->fullWidthDistance, b->end);
        EXPECT_FLOAT_EQ(b->maxPosition, BladeMaxPosition(dims.flangeway, b->end - b->fullWidthDistance));
        EXPECT_GT(b->maxPosition, 0.0f);
        EXPECT_LT(b->maxPosition, 1.0f);
    }
    // The second leg's blade face meets the first leg's left gauge line there.
    Zel::Vector3 face, stock;
    LegOffsetPoint(*j->GetLeg(1), true, b1.fullWidthDistance, dims.halfGauge + dims.railWidth, face);
    LegOffsetPoint(*j->GetLeg(0), true, b1.otherDistance, dims.halfGauge, stock);
    EXPECT_NEAR(std::hypot(face.x - stock.x, face.y - stock.y), 0.0f, 0.01f);
    const JunctionGeometry::Stretcher& bar = j->GetStretcher();
    EXPECT_FLOAT_EQ(bar.position, dims.sleeperGap * 0.25f);
    const float t0 = 2.0f * std::asin(dims.flangeway * 0.5f / (b0.end - b0.fullWidthDistance));
    const float t1 = 2.0f * std::asin(dims.flangeway * 0.5f / (b1.end - b1.fullWidthDistance));
    EXPECT_NEAR(bar.maxPosition, (b0.end + b1.end) * 0.5f * (t0 + t1) * 0.5f * 2.0f, 1e-5f);
}

TEST(JunctionGeometryTests, StagesAfterAFailedOneFailOrWait)
{
    Turnout t;
    TrackDimensions dims = JunctionTestDims();
    dims.sleeperGap = 0.0f;
    bool unsuitable = false;
    std::unique_ptr<JunctionGeometry> j = JunctionGeometry::Create(t.V(), t.trunk, t.diverging, t.straight, dims, unsuitable);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->GetSplitState(), kJunctionDone);
    EXPECT_EQ(j->GetSpanState(), kJunctionFailed);
    EXPECT_EQ(j->GetWingRailState(), kJunctionNotStarted);
    EXPECT_EQ(j->GetCheckRailState(), kJunctionFailed);
    EXPECT_EQ(j->GetBladeState(), kJunctionFailed);
    // Final states stay.
    EXPECT_EQ(j->SpanStage(JunctionTestDims()), kJunctionFailed);
    EXPECT_EQ(j->BladeStage(JunctionTestDims()), kJunctionFailed);
}
