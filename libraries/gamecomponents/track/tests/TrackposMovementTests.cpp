/*
 * Builds small track networks in a WorldCel and checks how a Trackpos moves over them and what it
 * measures there. A position is a stretch, a facing and a distance, and the distance counts from
 * the end of the stretch behind the position, so moving ahead raises it whichever way the stretch
 * runs. Crossing a vertex therefore carries the remainder into the next stretch and may flip the
 * facing. The tests cover moving, curvature, banking, directions and distances, and what a
 * position without a cel answers.
 */
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/Trackpos.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// v0 --s1--> v1 <--s2-- v2 --s3--> v3, 10 m apart on the x axis.
struct Line4
{
    WorldCel cel;
    uint32_t v[4] = {};
    uint32_t s1 = 0, s2 = 0, s3 = 0;
    Line4()
    {
        for (int i = 0; i < 4; ++i)
            v[i] = cel.NewTrackVertex(At(10.0f * float(i), 0));
        s1 = cel.Connect(v[0], v[1]);
        // Connected from v[2] back to v[1] on purpose: walking along +x enters this stretch at its
        // end, so the facing must turn to 0 there and back to 1 on s3.
        s2 = cel.Connect(v[2], v[1]);
        s3 = cel.Connect(v[2], v[3]);
    }
    float Length(uint32_t s) { return cel.GetTrackStretch(s)->GetLength(); }
};

// A junction at the origin: the trunk from the west, legs to the north-east
// and south-east (set for the left one by default).
struct Junction
{
    WorldCel cel;
    uint32_t trunk = 0, left = 0, right = 0, junction = 0;
    Junction()
    {
        const uint32_t west = cel.NewTrackVertex(At(-100, 0));
        junction = cel.NewTrackVertex(At(0, 0));
        trunk = cel.Connect(west, junction);
        left = cel.Connect(junction, cel.NewTrackVertex(At(100, 30)));
        right = cel.Connect(junction, cel.NewTrackVertex(At(100, -30)));
        // The strict rows of the table depend on this setting: it joins the trunk to the left leg
        // and leaves the right one cut off.
        cel.GetTrackVertex(junction)->SetSetting(0);
    }
};

// Vertices every 15 degrees round a circle of radius r about (0, r): forward
// along the chain runs anticlockwise, a bend to the left.
std::vector<uint32_t> LeftBend(WorldCel& cel, float r, int pieces)
{
    // One more vertex than pieces is made, and entry i of the result links vertex i to vertex i +
    // 1. The first vertex lies at (0, 0), where the circle heads along +x.
    std::vector<uint32_t> vertices, stretches;
    for (int i = 0; i <= pieces; ++i) {
        const float a = float(i) * 0.2617994f;
        vertices.push_back(cel.NewTrackVertex(At(r * std::sin(a), r - r * std::cos(a))));
    }
    for (int i = 0; i < pieces; ++i)
        stretches.push_back(cel.Connect(vertices[size_t(i)], vertices[size_t(i) + 1]));
    return stretches;
}

} // namespace

// Each row starts a fresh position, so no row depends on another. On Line4, start 2 plus 9 is 11:
// s1 takes 10 and 1 m is left for s2, entered from its end, hence distance 1 with facing 0. Back 3
// m from 2 m into s3 leaves 1 m to go back over s2, which gives 10 - 1 = 9. At a dead end the
// position stops at the end it reached and the move returns false.
TEST(TrackposMovementTests, AdvanceTable)
{
    Line4 n;
    Junction j;
    struct Case
    {
        const char* what;
        WorldCel* cel;
        uint32_t stretch;
        float distance;
        uint8_t forward;
        float by;
        uint8_t strict;
        bool result;
        uint32_t endStretch;
        float endDistance;
        uint8_t endForward;
    };
    // In the junction rows the trunk is 100 m long: 90 + 20 passes the vertex by 10. Going back 20
    // from 10 on a leg comes out at 100 - 10 = 90 on the trunk. With strict set, the leg the
    // junction is not set for acts like a dead end, and the position stays at its distance 0.
    const Case cases[] = {
        {"within the stretch", &n.cel, n.s1, 2, 1, 5, 0, true, n.s1, 7, 1},
        {"into a stretch running the other way", &n.cel, n.s1, 2, 1, 9, 0, true, n.s2, 1, 0},
        {"two vertices on", &n.cel, n.s1, 2, 1, 23, 0, true, n.s3, 5, 1},
        {"back over a start, flipping", &n.cel, n.s3, 2, 1, -3, 0, true, n.s2, 9, 0},
        {"back off a dead end", &n.cel, n.s1, 2, 1, -3, 0, false, n.s1, 0, 1},
        {"on off the far dead end", &n.cel, n.s3, 2, 1, 50, 0, false, n.s3, 10, 1},
        {"facing backwards moves towards the start", &n.cel, n.s1, 3, 0, 2, 0, true, n.s1, 5, 0},
        {"trunk to the leg it is set for", &j.cel, j.trunk, 90, 1, 20, 1, true, j.left, 10, 1},
        {"from the leg it is not set for, lax", &j.cel, j.right, 10, 1, -20, 0, true, j.trunk, 90, 1},
        {"from the leg it is not set for, strict", &j.cel, j.right, 10, 1, -20, 1, false, j.right, 0, 1},
        {"from the leg it is set for, strict", &j.cel, j.left, 10, 1, -20, 1, true, j.trunk, 90, 1},
    };
    for (const Case& c : cases) {
        Trackpos p(c.cel, c.stretch, c.distance, c.forward);
        EXPECT_EQ(p.Advance(c.by, c.strict, 0), c.result) << c.what;
        EXPECT_EQ(uint32_t(p.stretchId), c.endStretch) << c.what;
        EXPECT_EQ(p.forward, c.endForward) << c.what;
        // The rows assume stretches of exactly 10 or 100 m, while the end distances come from the
        // stretches' own lengths, so a small tolerance is left.
        EXPECT_NEAR(p.distance, c.endDistance, 2e-3f) << c.what;
    }
}

TEST(TrackposMovementTests, AMoveIsBoundedTo20000Metres)
{
    WorldCel cel;
    // A closed square loop: a long move keeps going round.
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0)),
                   c = cel.NewTrackVertex(At(100, 100)), d = cel.NewTrackVertex(At(0, 100));
    const uint32_t first = cel.Connect(a, b);
    cel.Connect(b, c);
    cel.Connect(c, d);
    cel.Connect(d, a);
    // On a closed loop no dead end can make a move fail, so only the bound decides. Exactly 20000
    // m is still accepted, in both directions.
    for (float by : {20000.0f, -20000.0f}) {
        Trackpos p(&cel, first, 5.0f, 1);
        EXPECT_TRUE(p.Advance(by)) << by;
    }
    // A refused move must leave the position untouched, not part of the way along. NAN compares
    // false with every number, so a bound written as a plain "greater than" test would let it
    // through.
    for (float by : {20000.1f, -20000.1f, NAN}) {
        Trackpos p(&cel, first, 5.0f, 1);
        EXPECT_FALSE(p.Advance(by)) << by;
        EXPECT_EQ(uint32_t(p.stretchId), first);
        EXPECT_EQ(p.distance, 5.0f);
        EXPECT_EQ(p.forward, 1);
    }
    Trackpos unbound;
    EXPECT_FALSE(unbound.Advance(1.0f));
    // The loop goes back to its start: its length, and the looped mark.
    uint8_t looped = 0;
    // The limit is far beyond the loop's length, so it is the return to the first stretch that
    // ends the walk. Starting 5 m in makes no difference: the part skipped at the start is added
    // when the walk comes round.
    const float round = Trackpos(&cel, first, 5.0f, 1).DistanceToTrackEnd(1, 1e9f, &looped);
    EXPECT_EQ(looped, 1);
    float total = 0.0f;
    // Ids below the limit need not all be in use, so an id without a stretch is passed over.
    for (uint32_t i = 0; i < cel.GetTrackStretchIdLimit(); ++i)
        if (TrackStretch* s = cel.GetTrackStretch(i))
            total += s->GetLength();
    EXPECT_NEAR(round, total, 1e-2f);
}

TEST(TrackposMovementTests, CurvatureOfStraightsAndBends)
{
    Line4 n;
    EXPECT_NEAR(Trackpos(&n.cel, n.s1, 5.0f, 1).GetCurvature(0), 0.0f, 1e-5f);
    EXPECT_NEAR(Trackpos(&n.cel, n.s1, 5.0f, 1).GetCurvature(1), 0.0f, 1e-5f);

    WorldCel cel;
    const std::vector<uint32_t> bend = LeftBend(cel, 100.0f, 12);
    const Trackpos mid(&cel, bend[5], 10.0f, 1);
    // The size is 1 / radius = 1 / 100, and a left bend is negative. The tolerance of 8 percent
    // allows for vertices that stand 15 degrees apart.
    EXPECT_NEAR(mid.GetCurvature(1), -0.01f, 0.0008f);
    EXPECT_NEAR(mid.GetCurvature(0), -0.01f, 0.0008f);
    // Facing the other way the same bend turns right.
    EXPECT_NEAR(Trackpos(&cel, bend[5], 10.0f, 0).GetCurvature(1), 0.01f, 0.0008f);

    // Two sample points less than a millimetre apart give no curvature.
    WorldCel tiny;
    // The whole stretch is 0.4 mm long, so no two points on it can be a millimetre apart. The
    // result must be exactly zero, not a huge value from dividing by almost nothing.
    const uint32_t s = tiny.Connect(tiny.NewTrackVertex(At(0, 0)), tiny.NewTrackVertex(At(0.0004f, 0)));
    EXPECT_EQ(Trackpos(&tiny, s, 0.0002f, 1).GetCurvature(1), 0.0f);
}

// The position is made once and read again after each change to the vertices, so bank and height
// must be worked out at the call and not stored in the Trackpos.
TEST(TrackposMovementTests, BankAndRailHeightFollowTheVerticesSuperelevation)
{
    WorldCel cel;
    const std::vector<uint32_t> bend = LeftBend(cel, 100.0f, 12);
    TrackStretch& s = *cel.GetTrackStretch(bend[5]);
    const Trackpos mid(&cel, bend[5], s.GetLength() * 0.5f, 1);
    // Without superelevation the bend alone gives no bank, and the rail keeps its plain 0.3 m
    // above the spline.
    EXPECT_EQ(mid.GetBankAngle(), 0.0f);
    EXPECT_FLOAT_EQ(mid.GetHeightAboveSpline(), 0.3f);
    for (TrackVertex* v : {s.GetStartVertex(), s.GetEndVertex()})
        v->SetSuperelevation(10.0f, 0.2f);
    // clamp(-0.01 x 10, +-0.2) = -0.1, negated facing forward.
    EXPECT_NEAR(mid.GetBankAngle(), 0.1f, 0.01f);
    // The bank belongs to the track, so its sign turns with the facing.
    EXPECT_NEAR(Trackpos(&cel, bend[5], 3.0f, 0).GetBankAngle(), -0.1f, 0.01f);
    // A bank of 0.1 adds sin(0.1), about 0.0998, to the 0.3 m.
    EXPECT_NEAR(mid.GetHeightAboveSpline(), 0.3f + std::sin(0.1f), 0.01f);
    const WorldCoordinate raised = mid.GetRaisedWorldCoordinate();
    EXPECT_NEAR(raised.z - mid.GetSplineCoordinate().z, mid.GetHeightAboveSpline(), 1e-5f);
    // The limit caps it.
    s.GetStartVertex()->SetSuperelevation(10.0f, 0.05f);
    s.GetEndVertex()->SetSuperelevation(10.0f, 0.05f);
    // Uncapped the bank would be about 0.1. At the cap it no longer depends on the estimated
    // curvature, so a much tighter tolerance holds.
    EXPECT_NEAR(mid.GetBankAngle(), 0.05f, 1e-4f);
    EXPECT_EQ(Trackpos().GetBankAngle(), 0.0f);
    EXPECT_FLOAT_EQ(Trackpos().GetHeightAboveSpline(), 0.3f);
}

TEST(TrackposMovementTests, DirectionsAndSideOffsets)
{
    Line4 n;
    const Trackpos ahead(&n.cel, n.s1, 4.0f, 1);
    EXPECT_NEAR(ahead.GetTangent().x, 1.0f, 1e-5f);
    EXPECT_NEAR(ahead.GetDirection().x, 1.0f, 1e-5f);
    // A positive offset is to the right of the facing.
    const Zel::Vector3 right = ahead.GetSideOffset(2.0f);
    EXPECT_NEAR(right.y, -2.0f, 1e-5f); // facing +x, the right is -y
    EXPECT_NEAR(Trackpos(&n.cel, n.s1, 4.0f, 0).GetTangent().x, -1.0f, 1e-5f);
    EXPECT_EQ(Trackpos().GetTangent().x, 0.0f);
}

TEST(TrackposMovementTests, DistancesAlongTheTrack)
{
    Line4 n;
    const float l1 = n.Length(n.s1), l2 = n.Length(n.s2);
    const Trackpos from(&n.cel, n.s1, 2.0f, 1);
    const Trackpos to(&n.cel, n.s3, 5.0f, 1);
    EXPECT_NEAR(from.DistanceTo(to, 1, 100.0f), (l1 - 2.0f) + l2 + 5.0f, 1e-3f);
    // The way is 8 + 10 + 5 = 23 m, beyond the limit of 20, and -1 stands for not found.
    EXPECT_EQ(from.DistanceTo(to, 1, 20.0f), -1.0f);
    EXPECT_EQ(from.DistanceTo(to, 0, 100.0f), -1.0f); // behind is a dead end
    // From the other side, facing back towards it.
    EXPECT_NEAR(Trackpos(&n.cel, n.s3, 5.0f, 0).DistanceTo(Trackpos(&n.cel, n.s1, 2.0f, 0), 1, 100.0f),
                5.0f + l2 + 2.0f, 1e-3f);
    EXPECT_NEAR(from.DistanceTo(Trackpos(&n.cel, n.s1, 6.0f, 1), 1, 100.0f), 4.0f, 1e-5f);
    // The target is on the same stretch but 1 m behind, and a search ahead must not report it as a
    // negative distance.
    EXPECT_EQ(from.DistanceTo(Trackpos(&n.cel, n.s1, 1.0f, 1), 1, 100.0f), -1.0f);
    WorldCel other;
    // Stretch ids mean something only within their own cel, so a target in another cel is never
    // reached.
    EXPECT_EQ(from.DistanceTo(Trackpos(&other, 0, 1.0f, 1), 1, 100.0f), -1.0f);

    // Preset to neither 0 nor 1, so the check proves that the call writes the flag on an open line
    // too.
    uint8_t looped = 7;
    EXPECT_NEAR(from.DistanceToTrackEnd(1, 1e9f, &looped), l1 - 2.0f + l2 + n.Length(n.s3), 1e-3f);
    EXPECT_EQ(looped, 0);
    EXPECT_NEAR(from.DistanceToTrackEnd(0, 1e9f), 2.0f, 1e-5f);
    // Reaching the limit: the far end of the stretch where it was reached.
    EXPECT_NEAR(from.DistanceToTrackEnd(1, 9.0f), l1 - 2.0f + l2, 1e-3f);

    // Exactly halfway is a tie, and it goes to the vertex behind.
    EXPECT_EQ(Trackpos(&n.cel, n.s1, l1 * 0.5f, 1).GetNearerVertex(), n.v[0]);
    EXPECT_EQ(Trackpos(&n.cel, n.s1, 6.0f, 1).GetNearerVertex(), n.v[1]);
    // Facing backwards, 6 m counts from v[1], so the position is 4 m from v[0].
    EXPECT_EQ(Trackpos(&n.cel, n.s1, 6.0f, 0).GetNearerVertex(), n.v[0]);
    EXPECT_EQ(Trackpos().GetNearerVertex(), 0xFFFFFFFFu);
}

TEST(TrackposMovementTests, WalksOverALassoEnd)
{
    // A tail into a loop that never leads back to the tail: the walk is bounded.
    WorldCel cel;
    const uint32_t tail = cel.NewTrackVertex(At(-50, 0)), joint = cel.NewTrackVertex(At(0, 0));
    const uint32_t b = cel.NewTrackVertex(At(50, 30)), c = cel.NewTrackVertex(At(50, -30));
    const uint32_t start = cel.Connect(tail, joint);
    cel.Connect(joint, b);
    cel.Connect(b, c);
    cel.Connect(c, joint);
    // With no limit and a first stretch that is never met again, neither usual stop applies. The
    // length itself is left open; it only has to be finite.
    const float d = Trackpos(&cel, start, 10.0f, 1).DistanceToTrackEnd(1, INFINITY);
    EXPECT_TRUE(std::isfinite(d));
}
