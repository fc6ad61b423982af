/*
 * Checks how a test track is planned from a list of sections and how those sections travel to and
 * from tag containers. The first test feeds lengths, radii and gradients to the planner and
 * compares segment counts, end positions and section boundaries. The second reads sections from
 * text, writes them out, reads them again, and finally goes through an asset spec that holds the
 * same kind of container.
 */
#include "persistence/TestTrackCourse.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace coursetest {

// The stream is rewound after the write because loading starts at the current position. A parse
// failure is reported with the text but does not stop the test, since EXPECT_TRUE lets the
// function go on and return the container.
TagContainer Parse(const std::string& text)
{
    TagContainer config = TagContainer::MakeNew();
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

TEST(TestTrackCourse, SectionsAreCutIntoSegmentsThatRiseAndTurn)
{
    struct Case
    {
        TestTrackTrackSection section;
        int32_t segments;
    };
    // The straight cases fit one segment per started 720 m, with an exact multiple opening
    // another: 719 gives 1, 1440 gives 3. The short curve of 100 m still gets 8, while 7200 m of
    // curve gets 11, as a straight of that length would by the same rule.
    for (const Case& c : {Case{{1000.0f, 0.0f, 0.0f}, 2}, Case{{1440.0f, 0.0f, 0.0f}, 3},
                          Case{{100.0f, 500.0f, 0.0f}, 8}, Case{{719.0f, 0.0f, 0.0f}, 1},
                          Case{{7200.0f, 300.0f, 0.0f}, 11}})
        EXPECT_EQ(TestTrackCoursePlan::SegmentCount(c.section), c.segments) << c.section.length;

    // Gradient 100 means a rise of 100 in 100, so a 45 degree slope: 1000 m along it climbs
    // sin(45°) * 1000, about 707.1 m.
    const TestTrackTrackSection steep{1000.0f, 0.0f, 100.0f};
    const TestTrackCoursePlan plan = TestTrackCoursePlan::Make({steep});
    ASSERT_EQ(plan.segments.size(), 2u);
    EXPECT_NEAR(plan.segments.back().end.z, std::sin(3.14159265f / 4.0f) * 1000.0f, 1e-2f);
    // Straight on from the run-in, towards negative x: 500 m a segment.
    const WorldCoordinate::Vector first = plan.segments[0].end.Difference(plan.runInEnd);
    EXPECT_NEAR(first.x, -500.0f, 1e-2f);
    EXPECT_NEAR(first.y, 0.0f, 1e-2f);
    EXPECT_TRUE(plan.segments[0].straight);
    EXPECT_NE(plan.segments[0].fromNewVertex, plan.segments[1].fromNewVertex) << "stretch directions alternate";
    const WorldCoordinate::Vector runIn = plan.runInStart.Difference(plan.runInEnd);
    EXPECT_EQ(runIn.x, 1080.0f);

    // A quarter circle of radius 500 turns the heading by a quarter turn.
    const TestTrackTrackSection curve{500.0f * 3.14159265f / 2.0f, 500.0f, 0.0f};
    // The curve is about 785.4 m long and is cut into 8 segments, so each one turns by a sixteenth
    // of pi, about 0.196 rad.
    EXPECT_NEAR(TestTrackCoursePlan::TurnPerSegment(curve) * float(TestTrackCoursePlan::SegmentCount(curve)),
                3.14159265f / 2.0f, 1e-4f);
    const TestTrackCoursePlan three = TestTrackCoursePlan::Make({steep, curve, steep});
    EXPECT_EQ(three.sectionEnds.size(), 3u);
    // An entry is the index of a section's last segment, not one past it: the first section owns
    // segments 0 and 1, the curve 2 to 9. Segment 2 is therefore the first curved one.
    EXPECT_EQ(three.sectionEnds[0], 1u);
    EXPECT_EQ(three.sectionEnds[1], 1u + 8u);
    EXPECT_FALSE(three.segments[2].straight);
}

TEST(TestTrackCourse, SectionContainersReadWithDefaultsAndWriteBackByIndex)
{
    // The list starts with an entry so that the size check below also proves that reading replaces
    // old contents instead of appending.
    std::vector<TestTrackTrackSection> sections{{1.0f, 2.0f, 3.0f}};
    ReadTrackSections(Parse("a { curve-radius 400 }\nb { length 300\ngradient 1.5 }\n"), sections);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].length, 2000.0f) << "a child without a length counts as 2000 m";
    EXPECT_EQ(sections[0].curveRadius, 400.0f);
    EXPECT_EQ(sections[1].length, 300.0f);
    EXPECT_EQ(sections[1].gradient, 1.5f);
    TagContainer written = WriteTrackSections(sections);
    ASSERT_EQ(written.GetTagCount(), 2u);
    // Children are written under their index, so the names "a" and "b" are not kept; order is what
    // carries over.
    EXPECT_EQ(std::string(written.GetTagName(1).Text()), "1");
    std::vector<TestTrackTrackSection> back;
    ReadTrackSections(written, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].length, 300.0f);
    ReadTrackSections(TagContainer::MakeNew(), back);
    EXPECT_TRUE(back.empty());

    const TestTrackCourseAssetSpec spec(KUID(1, 2, 0), nullptr,
                                        Parse("kind \"testtrack-course\"\nduration 90\ntrack-sections { 0 { length 50 } }\n"));
    EXPECT_EQ(spec.GetDuration(), 90);
    spec.GetTrackSections(back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].length, 50.0f);
}

} // namespace coursetest
