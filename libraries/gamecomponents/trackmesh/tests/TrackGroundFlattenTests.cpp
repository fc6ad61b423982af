#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "sections/GSECTION.h"
#include "stretchmesh/TrackGroundFlatten.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace groundflattentest {

struct FlatGround
{
    FlatGround()
    {
        section = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        if (section)
            section->LoadNow();
    }
    float HeightAt(float x, float y)
    {
        GroundVertexAccessorRef v = section->GetVertexAccessor(x, y);
        return v ? v->GetHeight() : NAN;
    }
    float Spacing()
    {
        GroundVertexAccessorRef v = section->GetVertexAccessor(100.0f, 100.0f);
        return v ? v->GetSpacing() : NAN;
    }
    GroundWorkerHost host;
    Ground ground{host};
    GSECTION* section = nullptr;
};

// A 40 m stretch east at y = 110 and 5 m high, over flat ground at 0: the
// vertices beside it rise towards 4.8 m by how far to the side they lie;
// those 20 m or more to the side, or beyond its ends, stay; undo puts them back.
TEST(TrackGroundFlatten, TheGroundBesideAStretchIsDrawnToItLessTwentyCentimetres)
{
    FlatGround flat;
    ASSERT_NE(flat.section, nullptr);
    TrackGroundFlatten shaper(flat.ground);
    WorldCel cel;
    cel.SetGroundShaper(&shaper);
    TrackStretch& s = *cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(WorldCoordinate(0, 0, 100, 110, 5.0f)),
                                                       cel.NewTrackVertex(WorldCoordinate(0, 0, 140, 110, 5.0f))));
    s.SetStateFlags(s.GetStateFlags() | TrackStretch::kFlagNoGroundFollow);
    GroundUndoBuffer undo(flat.ground);
    undo.BeginStep();
    EXPECT_GT(s.FlattenGround(&undo), 0);
    undo.EndStep();

    const float spacing = flat.Spacing();
    const float k = spacing < 10.0f ? 3.0f : 2.0f;
    const float besideF = std::clamp(1.5f - 1.5f * 10.0f / (k * spacing), 0.0f, 1.0f);
    ASSERT_GT(besideF, 0.5f) << "spacing " << spacing;
    struct Case
    {
        float x, y, height;
    };
    const Case cases[] = {
        {100, 100, 4.8f * besideF}, // 10 m to the side
        {120, 120, 4.8f * besideF},
        {140, 100, 4.8f * besideF}, // at the last sample
        {120, 140, 0.0f},           // 30 m to the side
        {120, 80, 0.0f},
        {80, 100, 0.0f},            // before the start
        {160, 120, 0.0f},           // past the end
    };
    size_t changed = 0;
    for (const Case& c : cases) {
        EXPECT_NEAR(flat.HeightAt(c.x, c.y), c.height, 1e-3f) << c.x << ", " << c.y;
        changed += c.height != 0.0f ? 1 : 0;
    }
    EXPECT_GE(undo.RecordCount(), changed) << "each changed vertex recorded first";
    ASSERT_TRUE(undo.UndoLastStep());
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(flat.HeightAt(c.x, c.y), 0.0f) << c.x << ", " << c.y;
}

TEST(TrackGroundFlatten, AHeldStretchDrawsTheGroundToItsOwnHeight)
{
    FlatGround flat;
    ASSERT_NE(flat.section, nullptr);
    TrackGroundFlatten shaper(flat.ground);
    WorldCel cel;
    cel.SetGroundShaper(&shaper);
    TrackStretch& s = *cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(WorldCoordinate(0, 0, 100, 100, 3.0f)),
                                                       cel.NewTrackVertex(WorldCoordinate(0, 0, 140, 100, 3.0f))));
    s.SetStateFlags(s.GetStateFlags() | TrackStretch::kFlagFixedHeight);
    EXPECT_GT(s.FlattenGround(nullptr), 0);
    EXPECT_NEAR(flat.HeightAt(120, 100), 3.0f, 1e-3f) << "on the track: the full blend";
}

} // namespace groundflattentest
