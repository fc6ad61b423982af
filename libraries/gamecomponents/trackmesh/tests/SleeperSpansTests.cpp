#include "junction/JunctionGeometry.h"
#include "junction/SleeperSpans.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A pair made directly from two leg paths: the split where their gauge
// lines cross, as the split stage finds it.
bool SleeperTestPair(TrackLegPath& first, TrackLegPath& second, const TrackDimensions& dims, JunctionPair& pair)
{
    float c = 0.0f, d = 0.0f;
    if (FindGaugeLineCrossing(first, dims, second, dims, c, d) != kJunctionDone)
        return false;
    Zel::Vector3 P1, P2;
    LegOffsetPoint(first, false, c, dims.halfGauge, P1);
    LegOffsetPoint(second, true, d, dims.halfGauge, P2);
    pair.splitA = c;
    pair.splitB = d;
    pair.splitPoint = WorldCoordinate(first.GetCellX(), first.GetCellY(), (P1.x + P2.x) * 0.5f, (P1.y + P2.y) * 0.5f,
                                      (P1.z + P2.z) * 0.5f, false);
    return true;
}

float SleeperTestCentreGap(TrackLegPath& a, float da, TrackLegPath& b, float db)
{
    Zel::Vector3 p, q;
    a.GetPosition(da, p);
    b.GetPosition(db, q);
    return std::hypot(p.x - q.x, p.y - q.y);
}

} // namespace

TEST(SleeperSpansTests, SleeperCountsFillTheLengthWithWholePitches)
{
    const TrackDimensions dims = JunctionTestDims();
    struct Case
    {
        float length;
        int32_t sleepers;
        float widthScale;
    } cases[] = {
        {7.07f, 10, 1.0f},   // ten default pitches
        {0.707f, 1, 1.0f},   // one pitch: one sleeper centred in it
        {1.45f, 2, 1.025f},  // needs more than 2.5 % wider: the gaps take the rest
        {6.85f, 10, 0.975f}, // narrower likewise
        {-3.0f, 1, 0.975f},  // no length: one sleeper, no gap
    };
    for (const Case& c : cases) {
        const SleeperCount n = ComputeSleeperCount(c.length, dims);
        EXPECT_EQ(n.sleepers, c.sleepers) << c.length;
        EXPECT_NEAR(n.widthScale, c.widthScale, 1e-5f) << c.length;
        if (n.gaps > 0) {
            EXPECT_EQ(n.gaps, n.sleepers);
            const float pitch = dims.sleeperWidth * n.widthScale + dims.sleeperGap * n.gapScale;
            EXPECT_NEAR(pitch * float(n.sleepers), c.length, 1e-4f) << c.length;
        } else {
            EXPECT_EQ(n.gapScale, 1.0f);
        }
    }
    EXPECT_NEAR(ComputeSleeperCount(7.07f, dims).gapScale, 1.0f, 1e-5f);
}

TEST(SleeperSpansTests, ATurnoutSharesSleepersToItsSplitAndUntilTheTracksPart)
{
    Turnout t;
    const TrackDimensions dims = JunctionTestDims();
    bool unsuitable = false;
    std::unique_ptr<JunctionGeometry> j = JunctionGeometry::Create(t.V(), t.trunk, t.diverging, t.straight, dims, unsuitable);
    ASSERT_NE(j, nullptr);
    const JunctionPair& pair = j->GetPair();
    std::vector<SleeperSpan> spans;
    LegPairSummary summary;
    ASSERT_TRUE(BuildSleeperSpans(j->GetLeg(0), 0.0f, j->GetLeg(1), 0.0f, pair, dims, spans, summary));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].kind, kSpanToSplit);
    EXPECT_EQ(spans[1].kind, kSpanSeparated);
    // The first run reaches from the switch past the split; the second takes
    // over where it ended, on the reference and on both legs.
    EXPECT_EQ(spans[0].refStart, 0.0f);
    EXPECT_GT(spans[0].first.end, pair.splitA);
    EXPECT_GT(spans[0].second.end, pair.splitB);
    EXPECT_EQ(spans[1].refStart, spans[0].refEnd);
    EXPECT_EQ(spans[1].first.start, spans[0].first.end);
    EXPECT_EQ(spans[1].second.start, spans[0].second.end);
    EXPECT_GT(spans[1].refEnd, spans[1].refStart + 1.0f);
    EXPECT_EQ(spans[0].first.leg, j->GetLeg(0));
    EXPECT_EQ(spans[1].second.leg, j->GetLeg(1));
    // The run ends once the facing rails are twice the overhang and 0.2 m
    // apart: the track centres then are that much more than two rail faces.
    const float faces = 2.0f * (dims.halfGauge + dims.railWidth);
    const float target = 2.0f * dims.sleeperOverhang + 0.2f;
    const float gapAtEnd = SleeperTestCentreGap(*j->GetLeg(0), spans[1].first.end, *j->GetLeg(1), spans[1].second.end);
    EXPECT_GT(gapAtEnd, faces + target);
    EXPECT_LT(gapAtEnd, faces + target + 0.6f);

    // The summary: the split copied, the last shared sleeper counted on the
    // first run, the blades ending before the split.
    EXPECT_EQ(summary.splitA, pair.splitA);
    EXPECT_EQ(summary.splitB, pair.splitB);
    const float L = spans[0].refEnd - spans[0].refStart;
    const SleeperCount n = ComputeSleeperCount(L, dims);
    const float E = dims.sleeperGap * n.gapScale + dims.sleeperWidth * n.widthScale;
    EXPECT_EQ(summary.lastSharedSleeper, int32_t(L / E + 0.5f) - 1);
    EXPECT_GE(summary.bladeEndSleeper, 1);
    EXPECT_LE(summary.bladeEndSleeper, summary.lastSharedSleeper - 1);
    EXPECT_GT(summary.bladeEndA, 0.0f);
    EXPECT_LT(summary.bladeEndA, pair.splitA);
    EXPECT_GT(SleeperTestCentreGap(*j->GetLeg(0), summary.bladeEndA, *j->GetLeg(1), summary.bladeEndB),
              2.0f * dims.flangeway + dims.railWidth);
    // Where the rails part is found by their signed gap, some sleepers past
    // the split, not at the walk's first step.
    EXPECT_GT(summary.separationStep, 0);
    EXPECT_GT(summary.separationStartA, pair.splitA);
    EXPECT_LT(summary.separationStartA, summary.separationEndA);
    EXPECT_GT(summary.separationStartB, pair.splitB);
    const float atParting =
        SleeperTestCentreGap(*j->GetLeg(0), (summary.separationStartA + summary.separationEndA) * 0.5f, *j->GetLeg(1),
                             (summary.separationStartB + summary.separationEndB) * 0.5f);
    EXPECT_NEAR(atParting, faces, 0.15f);
    EXPECT_GE(summary.mirrorSleeper, 0);
    EXPECT_GT(summary.mirrorA, 0.0f);
}

TEST(SleeperSpansTests, UnusableDimensionsOrAMissingLegLayNothing)
{
    Turnout t;
    TrackDimensions dims = JunctionTestDims();
    bool unsuitable = false;
    std::unique_ptr<JunctionGeometry> j = JunctionGeometry::Create(t.V(), t.trunk, t.diverging, t.straight, dims, unsuitable);
    ASSERT_NE(j, nullptr);
    std::vector<SleeperSpan> spans;
    LegPairSummary summary;
    EXPECT_FALSE(BuildSleeperSpans(j->GetLeg(0), 0.0f, nullptr, 0.0f, j->GetPair(), dims, spans, summary));
    for (float TrackDimensions::*field : {&TrackDimensions::sleeperLength, &TrackDimensions::sleeperWidth,
                                          &TrackDimensions::sleeperGap, &TrackDimensions::halfGauge,
                                          &TrackDimensions::railWidth, &TrackDimensions::flangeway}) {
        TrackDimensions bad = dims;
        bad.*field = 0.0f;
        EXPECT_FALSE(BuildSleeperSpans(j->GetLeg(0), 0.0f, j->GetLeg(1), 0.0f, j->GetPair(), bad, spans, summary));
    }
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(summary.lastSharedSleeper, -1);
}

TEST(SleeperSpansTests, ALegEndingAtABufferStopEndsTheRunAtItsProjection)
{
    MeshTestWorld w;
    ProceduralLookup lookup;
    w.cel.SetTrackSpecLookup(&lookup);
    const uint32_t v = w.Vertex(0, 0);
    w.Connect(w.Vertex(-60, 0), v);
    TrackStretch& straight = w.Connect(v, w.Vertex(60, 0));
    // The diverging leg stops 16 m out, before the tracks part.
    TrackStretch& diverging = w.Connect(v, w.Vertex(16, 2));
    TrackVertex& vertex = *w.cel.GetTrackVertex(v);
    const TrackDimensions dims = JunctionTestDims();
    TrackLegPath first(&vertex, &diverging, 1, 1.5f);
    TrackLegPath second(&vertex, &straight, 3, 1.5f);
    JunctionPair pair;
    ASSERT_TRUE(SleeperTestPair(first, second, dims, pair));
    ASSERT_LT(pair.splitA, 14.0f);
    std::vector<SleeperSpan> spans;
    LegPairSummary summary;
    ASSERT_TRUE(BuildSleeperSpans(&first, 0.0f, &second, 0.0f, pair, dims, spans, summary));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].kind, kSpanToSplit);
    EXPECT_EQ(spans[1].kind, kSpanFirstLegDeadEnd);
    EXPECT_FLOAT_EQ(spans[1].first.end, first.GetLength());
    // The buffer stop's projection on the reference line.
    const Zel::Vector3 D = ReferenceChord(spans[1].reference, 0.0f, 5.0f);
    const Zel::Vector3 origin = spans[1].reference.spline->GetPositionAtDistance(0.0f);
    const Zel::Vector3 end = LegPointInReference(first, first.GetLength(), spans[1].reference);
    const float along = (end.x - origin.x) * D.x + (end.y - origin.y) * D.y;
    EXPECT_NEAR(spans[1].refEnd, along, 0.1f);
}

TEST(SleeperSpansTests, ALegRunningIntoTheNextSwitchGoesOnAlongItsLeg)
{
    MeshTestWorld w;
    ProceduralLookup lookup;
    w.cel.SetTrackSpecLookup(&lookup);
    const uint32_t v1 = w.Vertex(0, 0);
    const uint32_t v2 = w.Vertex(24, 0);
    w.Connect(w.Vertex(-60, 0), v1);
    TrackStretch& between = w.Connect(v1, v2);
    TrackStretch& diverging = w.Connect(v1, w.Vertex(60, 7.5f));
    // The second switch, 24 m on, facing the same way: its legs go straight
    // on and off to the right.
    TrackStretch& onward = w.Connect(v2, w.Vertex(75, 0));
    TrackStretch& right = w.Connect(v2, w.Vertex(75, -7.5f));
    const TrackDimensions dims = JunctionTestDims();
    bool unsuitable = false;
    std::unique_ptr<JunctionGeometry> j2 =
        JunctionGeometry::Create(*w.cel.GetTrackVertex(v2), &between, &onward, &right, dims, unsuitable);
    ASSERT_NE(j2, nullptr);
    TrackVertex& vertex = *w.cel.GetTrackVertex(v1);
    TrackLegPath first(&vertex, &diverging, 1, 1.5f);
    TrackLegPath second(&vertex, &between, 3, 1.5f);
    JunctionPair pair;
    ASSERT_TRUE(SleeperTestPair(first, second, dims, pair));
    int asked = 0;
    const JunctionGeometryAt at = [&](TrackVertex& far) -> JunctionGeometry* {
        ++asked;
        return far.GetId() == v2 ? j2.get() : nullptr;
    };
    std::vector<SleeperSpan> spans;
    LegPairSummary summary;
    ASSERT_TRUE(BuildSleeperSpans(&first, 0.0f, &second, 0.0f, pair, dims, spans, summary, at));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].kind, kSpanToSplit);
    EXPECT_EQ(spans[1].kind, kSpanSecondLegJunction);
    EXPECT_EQ(spans[1].second.leg, &second);
    EXPECT_FLOAT_EQ(spans[1].second.end, second.GetLength());
    // On along the second switch's first leg from its start, on a new line.
    EXPECT_EQ(spans[2].kind, kSpanSeparated);
    EXPECT_EQ(spans[2].first.leg, &first);
    EXPECT_EQ(spans[2].second.leg, j2->GetLeg(0));
    EXPECT_EQ(spans[2].second.start, 0.0f);
    EXPECT_EQ(spans[2].first.start, spans[1].first.end);
    EXPECT_NE(spans[2].reference.spline.Get(), spans[1].reference.spline.Get());
    EXPECT_NEAR(spans[2].refStart, 0.0f, 0.5f);

    // Without the second switch's geometry the walk stops at it.
    spans.clear();
    LegPairSummary alone;
    ASSERT_TRUE(BuildSleeperSpans(&first, 0.0f, &second, 0.0f, pair, dims, spans, alone));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].kind, kSpanSecondLegJunction);
}

TEST(SleeperSpansTests, LegsThatNeverPartStopAtTheStepCap)
{
    // Both legs the same straight track, longer than the cap's sleepers
    // reach: without the cap the walk would run to its far end.
    MeshTestWorld w;
    ProceduralLookup lookup;
    w.cel.SetTrackSpecLookup(&lookup);
    const int stretches = 36;
    std::vector<uint32_t> vertices;
    for (int i = 0; i <= stretches; ++i)
        vertices.push_back(w.Vertex(float(i) * 100.0f - 300.0f, 0.0f));
    std::vector<TrackStretch*> track;
    for (int i = 0; i < stretches; ++i)
        track.push_back(&w.Connect(vertices[size_t(i)], vertices[size_t(i) + 1]));
    TrackVertex& start = *w.cel.GetTrackVertex(vertices[0]);
    TrackLegPath first(&start, track[0], 1, 1.5f);
    TrackLegPath second(&start, track[0], 3, 1.5f);
    const TrackDimensions dims = JunctionTestDims();
    JunctionPair pair;
    pair.splitA = pair.splitB = 2.0f;
    pair.splitPoint = WorldCoordinate(0, 0, -298.0f, 0.0f, 0.0f, false);
    std::vector<SleeperSpan> spans;
    LegPairSummary summary;
    ASSERT_TRUE(BuildSleeperSpans(&first, 0.0f, &second, 0.0f, pair, dims, spans, summary));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].kind, kSpanToSplit);
    EXPECT_EQ(summary.separationStartA, 0.0f);
    const float capReach = float(kSleeperWalkMaxSteps) * (dims.sleeperGap + dims.sleeperWidth);
    EXPECT_GT(first.GetLength(), capReach);
    EXPECT_LT(first.GetLength(), capReach + 200.0f);
}
