/*
 * Checks where FlattenGround samples a stretch, what height it asks for and what it reports
 * afterwards. A recording shaper is set on the world; it receives the samples one by one through
 * ShapeTrackSample, and the area they changed comes back to it through GroundShaped. Its changes
 * switch lets a test compare a run that alters the ground with one that does not.
 */
#include "graph/TrackGroundShaper.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace flattentest {

// Writes down every sample; changes the ground (a 2 m box round the
// sample) only where told to.
struct Shaper : TrackGroundShaper
{
    // The fields stand in the order in which ShapeTrackSample fills them by position, so the two
    // must be changed together.
    struct Sample
    {
        WorldCoordinate at;
        float target;
        Zel::Vector3 direction;
        float width;
        float radius;
        GroundUndoHistory* undo;
    };
    bool ShapeTrackSample(const WorldCoordinate& sample, float targetHeight, const Zel::Vector3& direction, float width,
                          float radius, GroundUndoHistory* undo, WorldBox& changed) override
    {
        // Recorded before the switch is looked at, so samples can be counted even when the ground
        // stays as it is.
        samples.push_back({sample, targetHeight, direction, width, radius, undo});
        if (!changes)
            return false;
        WorldCoordinate p = sample;
        WorldBox box;
        box.InitAround(p, 2.0f);
        // Merged rather than assigned, so that an area already in the caller's box is kept.
        changed.Merge(box);
        return true;
    }
    void GroundShaped(const WorldBox& box) override { told.push_back(box); }
    std::vector<Sample> samples;
    std::vector<WorldBox> told;
    bool changes = true;
};

TEST(TrackFlattenGround, OneSampleAMetreFromTheStartToTheCurvesHeightLessTwentyCentimetres)
{
    struct Case
    {
        const char* what;
        float length;
        uint32_t flags;
        size_t samples;
        float depth;
    };
    // A 10.5 m stretch is sampled at 0 to 10 m, which makes 11, with none on the last half metre;
    // 3 m gives 0, 1, 2 and 3, the end included. Either flag brings the depth to 0, so the target
    // is the full 5 m instead of 4.8 m.
    const Case cases[] = {
        {"10.5 m", 10.5f, 0, 11, 0.2f},
        {"exactly 3 m", 3.0f, 0, 4, 0.2f},
        {"held at its height", 10.5f, TrackStretch::kFlagFixedHeight, 11, 0.0f},
        {"raised", 10.5f, TrackStretch::kFlagRaised, 11, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shaper shaper;
        WorldCel cel;
        cel.SetGroundShaper(&shaper);
        TrackStretch& s = *cel.GetTrackStretch(
            cel.Connect(cel.NewTrackVertex(At(100, 50, 5)), cel.NewTrackVertex(At(100, 50 + c.length, 5))));
        // Added to the flags already there, and before flattening, since they decide the depth.
        s.SetStateFlags(s.GetStateFlags() | c.flags);
        auto* undo = reinterpret_cast<GroundUndoHistory*>(&cel); // passed through, never used here
        EXPECT_EQ(s.FlattenGround(undo), int32_t(c.samples));
        ASSERT_EQ(shaper.samples.size(), c.samples);
        for (size_t i = 0; i < c.samples; ++i) {
            const Shaper::Sample& at = shaper.samples[i];
            EXPECT_NEAR(at.at.x, 100.0f, 1e-3f) << i;
            EXPECT_NEAR(at.at.y, 50.0f + float(i), 1e-3f) << i << ": a metre apart from the start";
            EXPECT_NEAR(at.target, 5.0f - c.depth, 1e-4f) << i;
            EXPECT_NEAR(at.direction.y, 1.0f, 1e-3f) << i;
            EXPECT_FLOAT_EQ(at.width, 1.0f);
            EXPECT_FLOAT_EQ(at.radius, 21.0f);
            EXPECT_EQ(at.undo, undo);
        }
        // One box over every change, told once.
        ASSERT_EQ(shaper.told.size(), 1u);
        // Each box reaches 2 m past its sample: 50 - 2 = 48 at the start and, with 11 samples, 60
        // + 2 = 62 at the far side.
        EXPECT_NEAR(shaper.told[0].minY, 48.0f, 1e-3f);
        EXPECT_NEAR(shaper.told[0].maxY, 52.0f + float(c.samples - 1), 1e-3f);
        EXPECT_FALSE(s.IsGeometryBuilt()) << "the changed area is marked for rebuild";
    }
}

TEST(TrackFlattenGround, NothingChangedIsNothingMarkedAndNoShaperIsNoSample)
{
    Shaper shaper;
    shaper.changes = false;
    WorldCel cel;
    TrackStretch& s = *cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(0, 20))));
    EXPECT_EQ(s.FlattenGround(nullptr), 0) << "no shaper";
    cel.SetGroundShaper(&shaper);
    // The 20 m stretch is sampled 21 times, yet the result is 0 because the shaper reported no
    // change for any of them.
    EXPECT_EQ(s.FlattenGround(nullptr), 0);
    EXPECT_EQ(shaper.samples.size(), 21u);
    EXPECT_TRUE(shaper.told.empty());
    EXPECT_TRUE(s.IsGeometryBuilt()) << "nothing to rebuild";
}

} // namespace flattentest
