#include "TrackTestSupport.h"

#include "coordinates/WorldBox.h"
#include "graph/GroundVertexRect.h"
#include "spatial/SpatialManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A slope: 1 m up for every 10 m east, measured from the origin of cell 0.
class SlopeGround : public TrackGround
{
public:
    bool GetHeightAt(const WorldCoordinate& p, float& height) const override
    {
        ++asked;
        height = (float(p.cellX) * 720.0f + p.x) * 0.1f;
        return true;
    }
    mutable int asked = 0;
};

float Z(WorldCel& cel, uint32_t v)
{
    return cel.GetTrackVertex(v)->GetPosition().z;
}

} // namespace

TEST(GroundVertexRectTests, GridIndicesAndOverlap)
{
    const struct
    {
        int16_t cell;
        float offset;
        int32_t index;
    } cases[] = {{0, 0.0f, 0},  {0, 19.9f, 0},    {0, 20.0f, 1}, {0, 719.0f, 35},
                 {1, 0.0f, 36}, {-1, 700.0f, -1}, {2, 45.0f, 74}};
    for (const auto& c : cases)
        EXPECT_EQ(GroundVertexRect::IndexOf(c.cell, c.offset), c.index) << c.cell << " " << c.offset;

    GroundVertexRect r;
    EXPECT_TRUE(r.IsEmpty());
    r.Add(At(45, 100));
    r.Add(WorldCoordinate(0, 0, 745, -10, 0, false)); // normalised into cell 1 and cell -1 first
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.minX, 2);
    EXPECT_EQ(r.maxX, 37);
    EXPECT_EQ(r.minY, -1);
    EXPECT_EQ(r.maxY, 5);
    EXPECT_TRUE(r.Contains(37, -1));
    EXPECT_FALSE(r.Contains(38, 0));
    EXPECT_TRUE(r.Overlaps(GroundVertexRect::Of(37, 40, 5, 9)));
    EXPECT_FALSE(r.Overlaps(GroundVertexRect::Of(38, 40, 0, 9)));
    EXPECT_FALSE(r.Overlaps(GroundVertexRect()));
}

TEST(GroundVertexRectTests, ABoxCoversTheGridCellsOfItsCorners)
{
    const struct
    {
        float minX, maxX, minY, maxY;
        int32_t x0, x1, y0, y1;
    } cases[] = {
        {0.0f, 19.9f, 0.0f, 0.0f, 0, 0, 0, 0},
        {15.0f, 65.0f, 100.0f, 719.0f, 0, 3, 5, 35},
        {700.0f, 730.0f, -10.0f, 5.0f, 35, 36, -1, 0}, // corners past the base cell: the cell they lie in
    };
    for (const auto& c : cases) {
        WorldBox box;
        box.empty = 0;
        box.cellX = 2;
        box.cellY = -1;
        box.minX = c.minX;
        box.maxX = c.maxX;
        box.minY = c.minY;
        box.maxY = c.maxY;
        const GroundVertexRect r = GroundVertexRect::OfBox(box);
        ASSERT_FALSE(r.IsEmpty());
        EXPECT_EQ(r.minX, 72 + c.x0) << c.minX;
        EXPECT_EQ(r.maxX, 72 + c.x1) << c.maxX;
        EXPECT_EQ(r.minY, -36 + c.y0) << c.minY;
        EXPECT_EQ(r.maxY, -36 + c.y1) << c.maxY;
    }
    EXPECT_TRUE(GroundVertexRect::OfBox(WorldBox()).IsEmpty());
}

TEST(TrackGroundTests, FollowGroundUnlessHeldOrFixed)
{
    SlopeGround ground;
    const struct
    {
        const char* name;
        bool fixed, raised, held, withGround;
        bool follows;
    } cases[] = {
        {"plain", false, false, false, true, true},       {"fixed-height stretch", true, false, false, true, false},
        {"raised only", false, true, false, true, true},  {"raised and held", false, true, true, true, false},
        {"no ground", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        WorldCel cel;
        if (c.withGround)
            cel.SetGround(&ground);
        const uint32_t a = cel.NewTrackVertex(At(100, 0, 3));
        const uint32_t b = cel.NewTrackVertex(At(200, 0, 3));
        const uint32_t s = cel.Connect(a, b);
        if (c.fixed)
            cel.GetTrackStretch(s)->SetFixedHeight();
        cel.GetTrackVertex(a)->SetRaisedMark(c.raised, c.held);
        cel.GetTrackVertex(a)->FollowGround();
        EXPECT_FLOAT_EQ(Z(cel, a), c.follows ? 10.0f : 3.0f) << c.name;
        EXPECT_FLOAT_EQ(Z(cel, b), 3.0f) << c.name;
        // The stretch measures the new height.
        const float expected = std::sqrt(100.0f * 100.0f + (c.follows ? 49.0f : 0.0f));
        EXPECT_NEAR(cel.GetTrackStretch(s)->GetLength(), expected, 1e-3f) << c.name;
    }
}

TEST(TrackGroundTests, SnapToGroundFixesOrFreesTheStretches)
{
    SlopeGround ground;
    WorldCel cel;
    cel.SetGround(&ground);
    // west -- mid -- east, and a spur from mid to a held vertex.
    const uint32_t west = cel.NewTrackVertex(At(100, 0, 50));
    const uint32_t mid = cel.NewTrackVertex(At(200, 0, 50));
    const uint32_t east = cel.NewTrackVertex(At(300, 0, 50));
    const uint32_t held = cel.NewTrackVertex(At(250, 80, 50));
    const uint32_t a = cel.Connect(west, mid), b = cel.Connect(mid, east), spur = cel.Connect(mid, held);
    cel.GetTrackVertex(held)->SetRaisedMark(true, false);
    // East is also held up by another fixed-height stretch.
    const uint32_t beyond = cel.Connect(east, cel.NewTrackVertex(At(400, 0, 50)));
    cel.GetTrackStretch(beyond)->SetFixedHeight();

    TrackVertex& m = *cel.GetTrackVertex(mid);
    EXPECT_FALSE(m.SnapToGround(true));
    for (uint32_t s : {a, b, spur})
        EXPECT_TRUE(cel.GetTrackStretch(s)->GetStateFlags() & TrackStretch::kFlagFixedHeight);
    EXPECT_FLOAT_EQ(Z(cel, mid), 50.0f); // nothing moves
    // With its stretches fixed, the vertex no longer follows an edit of the ground.
    m.FollowGround();
    EXPECT_FLOAT_EQ(Z(cel, mid), 50.0f);

    EXPECT_FALSE(m.SnapToGround(false));
    for (uint32_t s : {a, b, spur})
        EXPECT_FALSE(cel.GetTrackStretch(s)->GetStateFlags() & TrackStretch::kFlagFixedHeight);
    EXPECT_FLOAT_EQ(Z(cel, mid), 20.0f);
    EXPECT_FLOAT_EQ(Z(cel, west), 10.0f);
    EXPECT_FLOAT_EQ(Z(cel, east), 50.0f); // its other stretch is fixed
    EXPECT_FLOAT_EQ(Z(cel, held), 50.0f); // raised
    // The curve through the new heights: no shorter than its chord, and close to it.
    const float chordA = std::sqrt(100.0f * 100.0f + 100.0f);
    EXPECT_GE(cel.GetTrackStretch(a)->GetLength(), chordA - 1e-3f);
    EXPECT_LT(cel.GetTrackStretch(a)->GetLength(), chordA * 1.01f);
}

TEST(TrackGroundTests, InvalidateGridRectRefitsOnlyTheTrackInside)
{
    SlopeGround ground;
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(100, 0, 0));
    const uint32_t b = cel.NewTrackVertex(At(300, 0, 0));
    const uint32_t far = cel.NewTrackVertex(WorldCoordinate(3, 0, 100, 0, 0, false));
    const uint32_t near = cel.Connect(a, b);
    const uint32_t away = cel.Connect(b, far);
    EXPECT_NEAR(cel.GetTrackStretch(near)->GetLength(), 200.0f, 1e-3f);
    cel.SetGround(&ground);

    // An empty rectangle does nothing.
    cel.InvalidateGridRect(GroundVertexRect());
    EXPECT_EQ(ground.asked, 0);
    // Columns 4..6 hold a (x 100: column 5) but not b (column 15) nor the far vertex.
    cel.InvalidateGridRect(GroundVertexRect::Of(4, 6, -1, 1));
    EXPECT_FLOAT_EQ(Z(cel, a), 10.0f);
    EXPECT_FLOAT_EQ(Z(cel, b), 0.0f);
    EXPECT_FLOAT_EQ(Z(cel, far), 0.0f);
    const float chordNear = std::sqrt(200.0f * 200.0f + 100.0f);
    EXPECT_GE(cel.GetTrackStretch(near)->GetLength(), chordNear - 1e-3f);
    EXPECT_LT(cel.GetTrackStretch(near)->GetLength(), chordNear * 1.001f);
    EXPECT_EQ(cel.GetTrackStretch(away)->GetGridRect().IsEmpty(), false);
    EXPECT_FALSE(cel.GetTrackStretch(away)->GetGridRect().Overlaps(GroundVertexRect::Of(4, 6, -1, 1)));
    // The whole span: every vertex follows.
    cel.InvalidateGridRect(GroundVertexRect::Of(-100, 200, -100, 100));
    EXPECT_FLOAT_EQ(Z(cel, b), 30.0f);
    EXPECT_FLOAT_EQ(Z(cel, far), 226.0f);
}

namespace trackgroundspatial {

// The spatial grid's world: a clock that stands still, and a draw distance the test sets.
struct Host : SpatialManagerHost
{
    float drawDistance = 500.0f;
    float GetDrawDistance() override { return drawDistance; }
    double GetSeconds() override { return 100.0; }
};

struct Leaf : SpatialNode
{
    int shows = 0;
    void ComputeBounds(SpatialRect& out) override { out = SpatialRect::Make(0, 0, 20, 20); }
    void Show() override { ++shows; }
};

} // namespace trackgroundspatial

TEST(TrackGroundTests, InvalidateGridRectHasTheSpatialGridCullAgainAtItsNextUpdate)
{
    using namespace trackgroundspatial;
    // Each case: a fresh grid that culled once, then a farther draw distance
    // that only a new cull takes; an empty rectangle asks for one too.
    for (const GroundVertexRect& rect : {GroundVertexRect::Of(-5, 5, -5, 5), GroundVertexRect()}) {
        Host host;
        SpatialManager spatial(host, &host);
        Leaf leaf; // 400 m ahead: beyond the reach of 500 m of draw distance, inside that of 2000 m
        leaf.SetVisibilityClass(1);
        spatial.Register(leaf);
        SpatialCullView view;
        view.position = WorldCoordinate(0, 0, 10.0f, 10.0f, 0.0f, true);
        view.noDirection = true;
        view.ahead = view.position;
        spatial.ApplyPendingChanges();
        spatial.Update(view);
        EXPECT_EQ(leaf.shows, 0);
        host.drawDistance = 2000.0f;
        spatial.Update(view);
        EXPECT_EQ(leaf.shows, 0) << "the same place and time: no cull";
        WorldCel cel;
        cel.SetSpatialManager(&spatial);
        cel.InvalidateGridRect(rect);
        spatial.Update(view);
        EXPECT_EQ(leaf.shows, 1) << rect.IsEmpty();
        spatial.Unregister(leaf);
    }
}
