#include "junction/CustomSleepers.h"
#include "junction/JunctionGeometry.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::unique_ptr<TrackJunctionGeometryRecord> CustomSleepersTestMaker(TrackVertex& vertex, bool& unsuitable)
{
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, [](const TrackStretch&, TrackDimensions& dims) {
        dims = JunctionTestDims();
        return true;
    });
}

struct SleeperMaker
{
    SleeperMaker() { TrackVertex::SetJunctionGeometryMaker(CustomSleepersTestMaker); }
    ~SleeperMaker() { TrackVertex::SetJunctionGeometryMaker(nullptr); }
};

// A chunk covering one leg from start to end.
CXAutoReference<CustomSleeperChunk> ChunkOn(TrackLegPath* leg, float start, float end)
{
    CXAutoReference<CustomSleeperChunk> c = CustomSleeperChunk::Make();
    ChunkLegEntry e;
    e.leg = leg;
    e.start = start;
    e.end = end;
    c->legs.push_back(e);
    return c;
}

// Two turnouts facing each other 60 m apart, their straight legs one
// stretch; each diverges 1 in 8 to its own left.
struct FacingTurnouts
{
    MeshTestWorld w;
    ProceduralLookup lookup;
    uint32_t a = 0;
    uint32_t b = 0;
    TrackStretch* between = nullptr;
    TrackStretch* aDiverging = nullptr;
    TrackStretch* bDiverging = nullptr;
    explicit FacingTurnouts(float apart = 60.0f)
    {
        w.cel.SetTrackSpecLookup(&lookup);
        a = w.Vertex(0, 0);
        b = w.Vertex(apart, 0);
        w.Connect(w.Vertex(-60, 0), a);
        between = &w.Connect(a, b);
        aDiverging = &w.Connect(a, w.Vertex(60, 7.5f));
        w.Connect(b, w.Vertex(apart + 60.0f, 0));
        bDiverging = &w.Connect(b, w.Vertex(apart - 60.0f, -7.5f));
    }
    JunctionGeometry* J(uint32_t v)
    {
        return dynamic_cast<JunctionGeometry*>(w.cel.GetTrackVertex(v)->EnsureJunctionGeometry());
    }
};

} // namespace

TEST(CustomSleepersTests, SplinesKeepTheirChunksInOrderAlongTheLeg)
{
    Turnout t;
    TrackLegPath leg(&t.V(), t.straight, 1, 10.0f);
    CXAutoReference<CustomSleepersSpline> s = CustomSleepersSpline::Make(nullptr);
    s->leg = &leg;
    EXPECT_TRUE(s->PushBack(ChunkOn(&leg, 1.0f, 3.0f)));
    EXPECT_TRUE(s->PushBack(ChunkOn(&leg, 4.0f, 6.0f)));
    CXAutoReference<CustomSleeperChunk> same = ChunkOn(&leg, 4.0f, 5.0f);
    EXPECT_FALSE(s->PushBack(same)) << "not beyond the last";
    EXPECT_FALSE(s->PushBack(ChunkOn(nullptr, 9.0f, 10.0f))) << "not on the leg";
    EXPECT_TRUE(s->InsertOrdered(same));
    ASSERT_EQ(s->chunks.size(), 3u);
    EXPECT_EQ(s->chunks[2].Get(), same.Get()) << "after the chunk with the same start";
    EXPECT_TRUE(s->InsertOrdered(ChunkOn(&leg, 0.5f, 0.9f)));
    EXPECT_FLOAT_EQ(s->Front()->legs[0].start, 0.5f);

    std::vector<CXAutoReference<CustomSleeperChunk>> out;
    s->PopChunksBeyond(&leg, 4.5f, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0]->legs[0].end, 5.0f); // farthest first
    EXPECT_FLOAT_EQ(out[1]->legs[0].end, 6.0f);
    EXPECT_EQ(s->chunks.size(), 2u);

    s->RaiseWindowStart(-3.0f);
    EXPECT_EQ(s->windowStart, 0.0f);
    s->RaiseWindowStart(7.0f);
    s->RaiseWindowStart(5.0f);
    EXPECT_EQ(s->windowStart, 7.0f);
    s->LowerWindowEnd(40.0f);
    s->LowerWindowEnd(50.0f);
    EXPECT_EQ(s->windowEnd, 40.0f);
}

TEST(CustomSleepersTests, ATurnoutLaysItsLongSleepersOnePitchApart)
{
    Turnout t;
    SleeperMaker maker;
    JunctionGeometry* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    const TrackDimensions dims = JunctionTestDims();
    JunctionBuildContext context;
    EXPECT_EQ(j->RunStages(dims, context), kJunctionDone);
    EXPECT_EQ(context.sleeperState, kJunctionDone);
    EXPECT_EQ(context.chairState, kJunctionDone);
    CustomSleepersSpline* first = j->GetCustomSleepersSpline(0);
    CustomSleepersSpline* second = j->GetCustomSleepersSpline(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->leg, j->GetLeg(0));
    ASSERT_EQ(first->chunks.size(), j->GetSpans().size());
    EXPECT_GT(first->windowStart, 0.0f) << "ordinary sleepers start beyond the last run";
    for (const auto& c : first->chunks) {
        ASSERT_EQ(c->state, kJunctionDone);
        EXPECT_EQ(c->owner, first);
        const SleeperCount count = ComputeSleeperCount(c->end - c->start, dims);
        ASSERT_EQ(c->sleeperCentres.size(), size_t(count.sleepers));
        const float pitch = count.widthScale * dims.sleeperWidth + count.gapScale * dims.sleeperGap;
        const float width = count.widthScale * dims.sleeperWidth;
        EXPECT_NEAR(c->sleeperCentres.front() - c->start, pitch * 0.5f, 1e-4f);
        for (size_t k = 1; k < c->sleeperCentres.size(); ++k)
            EXPECT_NEAR(c->sleeperCentres[k] - c->sleeperCentres[k - 1], pitch, 1e-4f);
        // The run's sleepers fill it exactly and keep clear of each other.
        EXPECT_NEAR(c->sleeperCentres.back() + pitch * 0.5f, c->end, 1e-3f);
        EXPECT_GT(pitch, width);
        EXPECT_GE(c->sleeperCentres.front() - width * 0.5f, c->start - 1e-4f);
        // Long sleepers reach over both tracks: longer than an ordinary one.
        for (float r : c->sleeperLengthRatios)
            EXPECT_GT(r, 1.0f);
        // The rails cross each sleeper a gauge and a rail apart, along it.
        ASSERT_EQ(c->legRails.size(), 2u);
        for (size_t e = 0; e < 2; ++e) {
            const ChunkLegRails& r = c->legRails[e];
            const Zel::Vector3 d{r.right[0].x - r.left[0].x, r.right[0].y - r.left[0].y, 0.0f};
            EXPECT_GE(std::hypot(d.x, d.y), dims.gauge + dims.railWidth - 1e-3f);
            EXPECT_EQ(c->RailData(4 * e + 1), &r.right);
        }
        EXPECT_EQ(c->RailData(8), nullptr);
    }
    // Laid out once: a second drawing finds the stages final.
    JunctionBuildContext again;
    EXPECT_EQ(j->RunStages(dims, again), kJunctionDone);
    EXPECT_EQ(first->chunks.front()->state, kJunctionDone);
}

TEST(CustomSleepersTests, LegStretchesGetOrdinarySleepersBeyondTheRuns)
{
    Turnout t;
    SleeperMaker maker;
    JunctionGeometry* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    const TrackDimensions dims = JunctionTestDims();
    JunctionBuildContext context;
    ASSERT_EQ(j->RunStages(dims, context), kJunctionDone);
    j->FillStretchContext(*t.diverging, dims, context);
    const CustomSleepersSpline* first = j->GetCustomSleepersSpline(0);
    const float len = t.diverging->GetLength();
    EXPECT_NEAR(context.plainStart, first->windowStart / len, 1e-4f);
    EXPECT_EQ(context.plainEnd, 1.0f);
    EXPECT_EQ(context.customSleepersNeeded, 1);
    EXPECT_EQ(context.customSleepers.size(), first->chunks.size());
    EXPECT_EQ(context.junctionChairsNeeded, 1);
    for (const StretchChunkEntry& e : context.customSleepers) {
        EXPECT_EQ(e.first, 0.0f);
        EXPECT_EQ(e.last, 1.0f);
    }
    // The second leg's chunks are drawn by the first leg's spline: listed
    // for chairs only.
    JunctionBuildContext second;
    j->RunStages(dims, second);
    j->FillStretchContext(*t.straight, dims, second);
    EXPECT_EQ(second.customSleepersNeeded, 0);
    EXPECT_EQ(second.junctionChairsNeeded, 1);
    EXPECT_GT(second.plainStart, 0.0f);
    // The trunk has no spline: it keeps its whole length.
    JunctionBuildContext trunk;
    j->RunStages(dims, trunk);
    j->FillStretchContext(*t.trunk, dims, trunk);
    EXPECT_EQ(trunk.plainStart, 0.0f);
    EXPECT_EQ(trunk.plainEnd, 1.0f);
    EXPECT_TRUE(trunk.customSleepers.empty());
}

TEST(CustomSleepersTests, TwoFacingTurnoutsShareOneSplineOfTheSmallerVertex)
{
    FacingTurnouts f;
    SleeperMaker maker;
    JunctionGeometry* ja = f.J(f.a);
    JunctionGeometry* jb = f.J(f.b);
    ASSERT_NE(ja, nullptr);
    ASSERT_NE(jb, nullptr);
    JunctionGeometry* leader = f.a < f.b ? ja : jb;
    JunctionGeometry* partner = leader == ja ? jb : ja;
    // The straight stretch between them is the second leg of both.
    ASSERT_EQ(leader->FindLeg(f.between->GetLegPath(leader == ja ? 0 : 1)), 1);
    const TrackDimensions dims = JunctionTestDims();
    // The partner asks first: it waits for the leader, which joins both.
    JunctionBuildContext pc;
    partner->RunStages(dims, pc);
    JunctionBuildContext lc;
    EXPECT_EQ(leader->RunStages(dims, lc), kJunctionDone);
    int32_t end = -1;
    CustomSleepersSpline* s = FindCustomSleepersSpline(*f.between, end);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, leader->GetCustomSleepersSpline(1));
    EXPECT_EQ(s->junction, leader);
    EXPECT_EQ(partner->GetCustomSleepersSpline(1), nullptr) << "the partner hands its spline over";
    EXPECT_EQ(partner->SleeperStages().join[1], kJunctionDone);
    EXPECT_NEAR(s->linkLength, 60.0f, 0.01f);
    // The leader's runs, then the partner's turned to the leader's leg, in order.
    ASSERT_GE(s->chunks.size(), 2u);
    float previous = -1.0f;
    bool fromPartner = false;
    for (const auto& c : s->chunks) {
        const ChunkLegEntry* e = c->FindLegEntry(s->leg);
        ASSERT_NE(e, nullptr);
        EXPECT_GT(e->start, previous);
        EXPECT_LE(e->start, e->end);
        previous = e->start;
        if (e->start > 30.0f)
            fromPartner = true;
        EXPECT_EQ(c->state, kJunctionDone);
    }
    EXPECT_TRUE(fromPartner);
    // The gap between the runs gets ordinary sleepers on the leader's window.
    EXPECT_GT(s->windowStart, 0.0f);
    EXPECT_LT(s->windowEnd, 60.0f);
    EXPECT_LT(s->windowStart, s->windowEnd);
    JunctionBuildContext between;
    leader->RunStages(dims, between);
    leader->FillStretchContext(*f.between, dims, between);
    EXPECT_NEAR(between.plainStart * f.between->GetLength(), s->windowStart, 0.01f);
    EXPECT_NEAR(between.plainEnd * f.between->GetLength(), s->windowEnd, 0.01f);
    // Dropping one switch drops its partner (their chunks name both).
    f.w.cel.GetTrackVertex(leader->GetVertexId())->DropJunctionGeometry();
    EXPECT_EQ(f.w.cel.GetTrackVertex(leader == ja ? f.b : f.a)->GetJunctionGeometry(), nullptr);
}

TEST(CustomSleepersTests, OverlappingRunsOfFacingTurnoutsMergeIntoCommonRuns)
{
    FacingTurnouts f(40.0f);
    SleeperMaker maker;
    JunctionGeometry* ja = f.J(f.a);
    JunctionGeometry* jb = f.J(f.b);
    ASSERT_NE(ja, nullptr);
    ASSERT_NE(jb, nullptr);
    JunctionGeometry* leader = f.a < f.b ? ja : jb;
    const TrackDimensions dims = JunctionTestDims();
    JunctionBuildContext context;
    EXPECT_EQ(leader->RunStages(dims, context), kJunctionDone);
    int32_t end = -1;
    CustomSleepersSpline* s = FindCustomSleepersSpline(*f.between, end);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->junction, leader);
    EXPECT_EQ(s->windowStart, 0.0f);
    EXPECT_EQ(s->windowEnd, 0.0f) << "no ordinary sleepers between them";
    // Merged runs lie on new 4 m lines and cover the three tracks there.
    int merged = 0;
    float lastEnd = -1.0f;
    for (const auto& c : s->chunks) {
        const ChunkLegEntry* e = c->FindLegEntry(s->leg);
        ASSERT_NE(e, nullptr);
        if (c->reference.spline && std::fabs(c->reference.spline->GetLength() - 4.0f) < 0.01f) {
            ++merged;
            EXPECT_EQ(c->legs.size(), 3u);
            EXPECT_EQ(c->owner, s);
        }
        if (c->state != kJunctionDone)
            continue;
        // No sleeper is laid twice: the laid runs follow one another along the leg.
        EXPECT_GE(std::fmin(e->start, e->end), lastEnd - 0.05f);
        lastEnd = std::fmax(e->start, e->end);
    }
    EXPECT_GT(merged, 0);
}

TEST(CustomSleepersTests, ALegRunningIntoTheNextSwitchHandsItsSleepersOn)
{
    // The second switch stands 24 m along the first one's straight leg,
    // facing the same way, before the first one's tracks have parted.
    MeshTestWorld w;
    ProceduralLookup lookup;
    w.cel.SetTrackSpecLookup(&lookup);
    const uint32_t v1 = w.Vertex(0, 0);
    const uint32_t v2 = w.Vertex(24, 0);
    w.Connect(w.Vertex(-60, 0), v1);
    w.Connect(v1, v2);
    w.Connect(v1, w.Vertex(60, 7.5f));
    w.Connect(v2, w.Vertex(84, 0));
    w.Connect(v2, w.Vertex(84, -7.5f));
    SleeperMaker maker;
    auto* first = dynamic_cast<JunctionGeometry*>(w.cel.GetTrackVertex(v1)->EnsureJunctionGeometry());
    ASSERT_NE(first, nullptr);
    auto* second = dynamic_cast<JunctionGeometry*>(w.cel.GetTrackVertex(v2)->GetJunctionGeometry());
    ASSERT_NE(second, nullptr) << "made while the first one's sleepers went on along its legs";
    const TrackDimensions dims = JunctionTestDims();
    JunctionBuildContext a, b;
    EXPECT_EQ(first->RunStages(dims, a), kJunctionDone);
    EXPECT_EQ(second->RunStages(dims, b), kJunctionDone);
    EXPECT_TRUE(first->SideList(1).empty()) << "the parked runs went on to the second switch";
    EXPECT_EQ(first->GetCustomSleepersSpline(1)->windowEnd, 0.0f);
    // The second switch's leg now carries runs that also cover the first
    // switch's diverging leg, laid out once, one after another.
    TrackLegPath* g = second->GetLeg(0);
    CustomSleepersSpline* G = second->GetCustomSleepersSpline(0);
    ASSERT_NE(G, nullptr);
    int covering = 0;
    float lastEnd = -1.0f;
    for (const auto& c : G->chunks) {
        const ChunkLegEntry* e = c->FindLegEntry(g);
        ASSERT_NE(e, nullptr);
        if (c->FindLegEntry(first->GetLeg(0)))
            ++covering;
        if (c->state != kJunctionDone)
            continue;
        EXPECT_GE(std::fmin(e->start, e->end), lastEnd - 0.05f);
        lastEnd = std::fmax(e->start, e->end);
    }
    EXPECT_GT(covering, 0);
    // Dropping the second switch drops the first too: their runs share legs.
    w.cel.GetTrackVertex(v2)->DropJunctionGeometry();
    EXPECT_EQ(w.cel.GetTrackVertex(v1)->GetJunctionGeometry(), nullptr);
}
