/*
 * Builds the track of a planned three-section course in a cell and checks its size, its marks and
 * the start position that is returned. Each mark reaches the test through a callback, with its
 * place and name, in course order.
 */
#include "graph/TestTrackCourseBuild.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coursebuildtest {

TEST(TestTrackCourseBuild, ThreeSectionsMakeTheirVerticesAndThreeMarks)
{
    WorldCel cel;
    cel.Connect(cel.NewTrackVertex(At(5, 5)), cel.NewTrackVertex(At(9, 9))); // emptied first
    const std::vector<TestTrackTrackSection> sections{{1000.0f, 0.0f, 0.0f}, {300.0f, 600.0f, 0.0f},
                                                      {1440.0f, 0.0f, 2.0f}};
    const TestTrackCoursePlan plan = TestTrackCoursePlan::Make(sections);
    std::vector<std::string> names;
    std::vector<Trackpos> places;
    const Trackpos start = BuildTestTrackCourseTrack(cel, plan, [&](const Trackpos& at, const std::string& name) {
        names.push_back(name);
        places.push_back(at);
    });
    // 15 vertices and 14 stretches: one unbranched chain, with nothing left of the stretch laid
    // before the build.
    EXPECT_EQ(cel.CountVertices(), 2u + 2u + 8u + 3u);
    EXPECT_EQ(cel.CountStretches(), 1u + 2u + 8u + 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"Trackmark 1", "Trackmark 2", "Trackmark 3"}));
    ASSERT_TRUE(start.IsBound());
    EXPECT_NEAR(start.GetStretch()->GetLength(), 1080.0f, 1e-2f);
    // Equal to the stretch's length, so the start lies at the far end of the 1080 m stretch.
    EXPECT_NEAR(start.GetDistanceFromStart(), 1080.0f, 1e-2f);
    // The first mark stands at the first section's end, 1000 m past the run-in.
    const WorldCoordinate at = places[0].GetSplineCoordinate();
    const WorldCoordinate::Vector d = at.Difference(plan.runInEnd);
    EXPECT_NEAR(d.x, -1000.0f, 0.05f);
    // It faces back along the section: advancing moves towards the run-in.
    Trackpos ahead = places[0];
    // Advances a copy, so the mark's own place stays as the point to measure from.
    ASSERT_TRUE(ahead.Advance(10.0f));
    EXPECT_GT(ahead.GetSplineCoordinate().Difference(at).x, 5.0f);
}

} // namespace coursebuildtest
