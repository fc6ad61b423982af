#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundEditing.h"
#include "ground/GroundHost.h"
#include "ground/GroundTrackShaper.h"
#include "sections/GSECTION.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace groundshapertest {

// Stands in for the editor's track-height effector: every vertex the brush
// reaches takes the target height.
struct ToTarget : GroundEffector
{
    float target = 0.0f;
    void ApplyToVertex(GroundVertexAccessor& vertex, float) override { vertex.SetHeight(target); }
};

WorldCoordinate At(float x, float y, float z = 0.0f)
{
    return WorldCoordinate(0, 0, x, y, z, true);
}

// One loaded classic section (10 m between vertices) at height 0, a stretch
// held at 5 m running 10.5 m north over it, and the cell's shaper over the
// ground with a brush that writes down its strokes.
struct GroundTrackShaperTest : ::testing::Test
{
    void SetUp() override
    {
        GSECTION* section = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        ASSERT_NE(section, nullptr);
        section->LoadNow();
        stretch = cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(100, 300, 5)),
                                                  cel.NewTrackVertex(At(100, 310.5f, 5))));
        ASSERT_NE(stretch, nullptr);
        stretch->SetStateFlags(stretch->GetStateFlags() | TrackStretch::kFlagFixedHeight);
        cel.SetGroundShaper(&shaper);
    }
    void TearDown() override { cel.SetGroundShaper(nullptr); }
    float Height(float x, float y)
    {
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(At(x, y));
        return v ? v->GetHeight() : NAN;
    }
    void SetHeight(float x, float y, float h)
    {
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(At(x, y));
        ASSERT_TRUE(v);
        v->SetHeight(h);
    }

    GroundWorkerHost host;
    Ground ground{host};
    std::vector<GroundTrackShaper::Stroke> strokes;
    std::vector<WorldBox> told;
    GroundTrackShaper shaper{ground,
                             [this](Ground& g, GroundUndoHistory* undo, const GroundTrackShaper::Stroke& stroke) {
                                 strokes.push_back(stroke);
                                 ToTarget effector;
                                 effector.Init(g, undo);
                                 effector.target = stroke.targetHeight;
                                 return GroundEffector::ApplyBrush(effector, stroke.centre, stroke.radius);
                             },
                             [this](const WorldBox& box) { told.push_back(box); }};
    WorldCel cel;
    TrackStretch* stretch = nullptr;
};

// Each metre of the stretch is one stroke centred on the ground under it, 1 m
// along the track, 21 m round; the ground within reach takes the track's
// height, the rest stays, and the map objects are told the whole area once.
TEST_F(GroundTrackShaperTest, EachSampleIsBrushedOnTheGroundUnderItAndTheObjectsAreToldTheArea)
{
    SetHeight(100, 300, 3.0f);
    GroundUndoBuffer undo(ground);
    undo.BeginStep();
    EXPECT_EQ(stretch->FlattenGround(&undo), 11);
    undo.EndStep();
    ASSERT_EQ(strokes.size(), 11u);
    EXPECT_NEAR(strokes[0].centre.z, 3.0f, 1e-4f) << "the first stroke stands on the raised vertex";
    for (size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_NEAR(strokes[i].centre.y, 300.0f + float(i), 1e-3f) << i;
        EXPECT_NEAR(strokes[i].forward.y, 1.0f, 1e-3f) << i;
        EXPECT_FLOAT_EQ(strokes[i].halfLength, 1.0f);
        EXPECT_FLOAT_EQ(strokes[i].radius, TrackStretch::kFlattenRadius);
        EXPECT_NEAR(strokes[i].targetHeight, 5.0f, 1e-4f) << "held track: the curve's own height";
    }
    EXPECT_NEAR(strokes[10].centre.z, 5.0f, 1e-4f) << "later strokes stand on the ground the earlier ones laid";
    struct Case
    {
        float x, y, height;
    };
    const Case cases[] = {{100, 300, 5}, {110, 310, 5}, {90, 320, 5}, {130, 310, 0}, {100, 340, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Height(c.x, c.y), c.height, 1e-4f) << c.x << "," << c.y;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].ContainsXY(At(79.5f, 280)));
    EXPECT_TRUE(told[0].ContainsXY(At(120.5f, 330)));
    EXPECT_FALSE(told[0].ContainsXY(At(130, 310)));

    // Every changed vertex was recorded first: undo puts the ground back.
    EXPECT_GT(undo.RecordCount(), 0u);
    ASSERT_TRUE(undo.UndoLastStep());
    EXPECT_NEAR(Height(100, 300), 3.0f, 1e-4f);
    EXPECT_NEAR(Height(110, 310), 0.0f, 1e-4f);
}

// A stroke that reaches no vertex, a shaper without a brush and a radius that
// is no radius change nothing: no area, and no object is told.
TEST_F(GroundTrackShaperTest, NothingReachedIsNoChangeAndTellsNoObject)
{
    WorldBox box;
    GroundTrackShaper bare(ground, {}, [this](const WorldBox& b) { told.push_back(b); });
    EXPECT_FALSE(bare.ShapeTrackSample(At(100, 300), 5.0f, {0, 1, 0}, 1.0f, 21.0f, nullptr, box));
    EXPECT_TRUE(box.IsEmpty());
    bare.GroundShaped(box);
    EXPECT_TRUE(told.empty());

    for (float radius : {0.0f, -1.0f, NAN, INFINITY})
        EXPECT_FALSE(shaper.ShapeTrackSample(At(100, 300), 5.0f, {0, 1, 0}, 1.0f, radius, nullptr, box)) << radius;
    EXPECT_TRUE(strokes.empty());
    EXPECT_TRUE(box.IsEmpty());

    // Off the loaded ground the brush reaches nothing.
    EXPECT_FALSE(shaper.ShapeTrackSample(WorldCoordinate(40, 40, 100, 300, 0, true), 5.0f, {0, 1, 0}, 1.0f, 21.0f,
                                         nullptr, box));
    EXPECT_EQ(strokes.size(), 1u);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_NEAR(Height(100, 300), 0.0f, 1e-4f);
}

} // namespace groundshapertest
