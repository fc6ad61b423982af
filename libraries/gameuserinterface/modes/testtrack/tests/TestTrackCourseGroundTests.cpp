// The ground a test course is laid on: its sections and the corridor along
// the track at the track's height.

#include "world/TestTrackCourseGround.h"

#include "CourseGroundProbe.h"
#include "graph/TestTrackCourseBuild.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

struct CourseGroundProbe::Parts
{
    GroundWorkerHost host;
    Ground ground{host};
};

CourseGroundProbe::CourseGroundProbe() : m_parts(std::make_unique<Parts>())
{
    m_parts->ground.InitEmpty();
}

CourseGroundProbe::~CourseGroundProbe() = default;

Ground* CourseGroundProbe::Get()
{
    return &m_parts->ground;
}

int32_t CourseGroundProbe::Sections() const
{
    return m_parts->ground.CountSections();
}

namespace testtrackcourseground {

// A place in absolute metres of the world (cell 0's corner at 0, 0).
WorldCoordinate AtMetres(double x, double y)
{
    WorldCoordinate at(0, 0, float(x), float(y), 0.0f, false);
    at.Normalise();
    return at;
}

class TestTrackCourseGroundTest : public ::testing::Test
{
protected:
    void Build(const std::vector<TestTrackTrackSection>& sections)
    {
        start = BuildTestTrackCourseTrack(cel, TestTrackCoursePlan::Make(sections), {});
        ASSERT_NE(start.GetStretch(), nullptr);
        BuildTestTrackCourseGround(ground, cel, start);
    }

    WorldCel cel;
    GroundWorkerHost host;
    Ground ground{host};
    Trackpos start;
};

// The default course runs from x 1440 m (cell 2's edge, its corridor in
// cell 2) through the run-in's end at 360 m on to -1640 m along y 360 m:
// cells -3 to 2 of row 0, widened by one cell on the low side of both axes,
// are 7 by 2 sections; all of them flat.
TEST_F(TestTrackCourseGroundTest, AStraightCourseStandsOnItsCellsWidenedByOneOnTheLowSide)
{
    ground.InitEmpty();
    ASSERT_TRUE(ground.AddSection(PackedCellKey(7, 7), GSECTION::kTagClassic));
    Build({{2000.0f, 0.0f, 0.0f}});
    EXPECT_EQ(ground.CountSections(), 14);
    for (int32_t cx = -4; cx <= 2; ++cx)
        for (int32_t cy = -1; cy <= 0; ++cy) {
            SCOPED_TRACE(testing::Message() << "cell " << cx << ", " << cy);
            EXPECT_NE(ground.FindSection(WorldCoordinate(int16_t(cx), int16_t(cy), 360.0f, 360.0f, 0.0f), true),
                      nullptr);
        }
    // The ground before the course went with it.
    EXPECT_EQ(ground.FindSection(WorldCoordinate(7, 7, 360.0f, 360.0f, 0.0f), true), nullptr);
    for (double x : {1400.0, 360.0, -1600.0})
        EXPECT_NEAR(ground.GetHeightAt(AtMetres(x, 360.0)), 0.0f, 1e-3f) << x;
}

// Along a rising section the ground beside the track stands at the track's
// height within the 25 m corridor, and outside it keeps the plain level. A
// grid vertex keeps the height of the last point walked within 25 m of it,
// up to 25 m further on: up to 0.5 m above the track on 2 %.
TEST_F(TestTrackCourseGroundTest, TheCorridorAlongARisingSectionTakesTheTracksHeight)
{
    Build({{1000.0f, 0.0f, 2.0f}});
    struct Case
    {
        float along; // metres from the run-in's end: on into the section, back along the run-in
        float aside; // metres off the track
        bool inCorridor;
    };
    for (const Case& c : {Case{100.0f, 0.0f, true}, Case{500.0f, 15.0f, true}, Case{900.0f, -20.0f, true},
                          Case{-300.0f, 10.0f, true}, Case{500.0f, 60.0f, false}, Case{900.0f, -100.0f, false}}) {
        SCOPED_TRACE(testing::Message() << c.along << " m along, " << c.aside << " m aside");
        Trackpos at = start;
        ASSERT_TRUE(at.Advance(c.along));
        const WorldCoordinate track = at.GetSplineCoordinate();
        WorldCoordinate beside = track;
        beside.TranslateXYZ(0.0f, c.aside, 0.0f);
        beside.Normalise();
        const float height = ground.GetHeightAt(beside);
        if (c.inCorridor) {
            EXPECT_GE(height, track.z - 0.05f);
            EXPECT_LE(height, track.z + 0.55f);
        }
        else
            EXPECT_NEAR(height, 0.0f, 1e-3f);
    }
    // The section's end stands 20 m up: sin(atan(2 %)) of its 1000 m.
    Trackpos end = start;
    ASSERT_TRUE(end.Advance(999.0f));
    EXPECT_NEAR(ground.GetHeightAt(end.GetSplineCoordinate()), 1000.0 * std::sin(std::atan(0.02)), 0.1);
}

} // namespace testtrackcourseground
