#pragma once

#include "containers/TagContainer.h"
#include "coordinates/WorldCoordinate.h"
#include "kinds/SpecKinds.h"

#include <cstdint>
#include <vector>

class SpecsManager;

// One section of a test-track course: its length, its curve radius (0:
// straight) and its gradient in percent.
struct TestTrackTrackSection
{
    float length = 2000.0f;
    float curveRadius = 0.0f;
    float gradient = 0.0f;
};

// The sections of a "track-sections" container, its children in index
// order ("length" 2000, "curve-radius" 0 and "gradient" 0 when missing).
void ReadTrackSections(const TagContainer& container, std::vector<TestTrackTrackSection>& sections);
// A new container with children "0", "1", ... of the three floats.
TagContainer WriteTrackSections(const std::vector<TestTrackTrackSection>& sections);

// The spec of a "testtrack-course" asset: its duration and its sections,
// read from its configuration on demand.
class TestTrackCourseAssetSpec final : public TestTrackCourseSpec
{
public:
    TestTrackCourseAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    int32_t GetDuration() const { return m_duration; }
    void GetTrackSections(std::vector<TestTrackTrackSection>& sections) const;

private:
    int32_t m_duration = 0;
};

void RegisterTestTrackCourseFactory(SpecsManager& manager);

// Where a course's track goes: a straight 1080 m run-in towards negative x
// from (1440, 360) to (360, 360), then each section cut into segments
// (one more than its whole 720 m cells, at least 8 on a curve) that rise
// sin(atan(G / 100)) L / n and turn L / R / n radians each.
struct TestTrackCoursePlan
{
    struct Segment
    {
        WorldCoordinate end;
        bool straight = false;
        // The order of the links alternates, so stretch directions do.
        bool fromNewVertex = false;
    };
    WorldCoordinate runInStart;
    WorldCoordinate runInEnd;
    std::vector<Segment> segments;
    // Index into segments of each section's last segment.
    std::vector<size_t> sectionEnds;

    static TestTrackCoursePlan Make(const std::vector<TestTrackTrackSection>& sections);
    // The segment count and the rise and turn of each segment of a section.
    static int32_t SegmentCount(const TestTrackTrackSection& section);
    static float RisePerSegment(const TestTrackTrackSection& section);
    static float TurnPerSegment(const TestTrackTrackSection& section);
};
