/*
 * Turns a course's configuration into track sections, and sections into a laid-out plan.
 * ReadTrackSections and WriteTrackSections convert between containers and section values, and the
 * factory lets the spec manager create the spec that reads them. TestTrackCoursePlan::Make walks
 * the sections from the end of the run-in, carrying position and heading from one segment to the
 * next. Step, rise and turn are all divided by the same SegmentCount, so they add up over a
 * section.
 */
#include "persistence/TestTrackCourse.h"

#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace testtrackcourse {

constexpr float kPi = 3.14159265358979f;

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

class Factory final : public MWSpecFactory
{
public:
    Factory() : MWSpecFactory("testtrack-course") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // Gives null instead of throwing when the allocation fails.
        return new (std::nothrow) TestTrackCourseAssetSpec(kuid, accessor, config);
    }
};

} // namespace testtrackcourse

void ReadTrackSections(const TagContainer& container, std::vector<TestTrackTrackSection>& sections)
{
    using testtrackcourse::Tag;
    sections.clear();
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        // An entry that is not a container is skipped, so later sections move up an index.
        const TagContainer child = container.GetSoupAt(i);
        if (!child.IsAssigned())
            continue;
        TestTrackTrackSection section;
        section.length = child.GetFloat(Tag("length"), section.length);
        section.curveRadius = child.GetFloat(Tag("curve-radius"), section.curveRadius);
        section.gradient = child.GetFloat(Tag("gradient"), section.gradient);
        sections.push_back(section);
    }
}

TagContainer WriteTrackSections(const std::vector<TestTrackTrackSection>& sections)
{
    using testtrackcourse::Tag;
    TagContainer out = TagContainer::MakeNew();
    for (size_t i = 0; i < sections.size(); ++i) {
        TagContainer child = TagContainer::MakeNew();
        child.SetFloat(Tag("length"), sections[i].length);
        child.SetFloat(Tag("curve-radius"), sections[i].curveRadius);
        child.SetFloat(Tag("gradient"), sections[i].gradient);
        char name[24];
        std::snprintf(name, sizeof name, "%d", int(i));
        out.SetSoup(Tag(name), child);
    }
    return out;
}

TestTrackCourseAssetSpec::TestTrackCourseAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                                   const TagContainer& config)
    : TestTrackCourseSpec(kuid, accessor, config)
{
    m_duration = config.GetInt(testtrackcourse::Tag("duration"), 0);
}

void TestTrackCourseAssetSpec::GetTrackSections(std::vector<TestTrackTrackSection>& sections) const
{
    ReadTrackSections(GetConfig().GetSoup(testtrackcourse::Tag("track-sections")), sections);
}

void RegisterTestTrackCourseFactory(SpecsManager& manager)
{
    manager.RegisterFactory(new testtrackcourse::Factory());
}

// The quotient is negative, so subtracting it adds the whole cells: 2000 m gives 1 - (-2) = 3, and
// exactly 720 m gives 2. A 2000 m curve is raised to 8. A negative length could give less than 1,
// and the last line keeps the result usable as a divisor.
int32_t TestTrackCoursePlan::SegmentCount(const TestTrackTrackSection& section)
{
    // One more than the whole 720 m cells of the length.
    int32_t n = 1 - int32_t(std::trunc(section.length / -720.0f));
    if (section.curveRadius != 0.0f && n < 8)
        n = 8;
    return n < 1 ? 1 : n;
}

// A 2000 m straight at 2 percent rises about 39.99 m in all, or 13.33 m in each of its 3 segments.
float TestTrackCoursePlan::RisePerSegment(const TestTrackTrackSection& section)
{
    return std::sin(std::atan(section.gradient / 100.0f)) * section.length / float(SegmentCount(section));
}

float TestTrackCoursePlan::TurnPerSegment(const TestTrackTrackSection& section)
{
    if (section.curveRadius == 0.0f)
        return 0.0f;
    const float degrees = section.length * 360.0f / (section.curveRadius * 2.0f * testtrackcourse::kPi);
    return degrees * (testtrackcourse::kPi / 180.0f) / float(SegmentCount(section));
}

TestTrackCoursePlan TestTrackCoursePlan::Make(const std::vector<TestTrackTrackSection>& sections)
{
    TestTrackCoursePlan plan;
    plan.runInStart = WorldCoordinate(1, 0, 720.0f, 360.0f, 0.0f, false);
    plan.runInEnd = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, false);
    WorldCoordinate at = plan.runInEnd;
    // Headings run from positive y towards positive x, so -pi/2 points to negative x and continues
    // the run-in.
    float heading = -testtrackcourse::kPi / 2.0f;
    // Kept across sections, so the alternation does not restart at a section boundary.
    bool flip = false;
    for (const TestTrackTrackSection& section : sections) {
        const int32_t n = SegmentCount(section);
        const float step = section.length / float(n);
        const float rise = RisePerSegment(section);
        const float turn = TurnPerSegment(section);
        for (int32_t i = 0; i < n; ++i) {
            at.TranslateXYZ(std::sin(heading) * step, std::cos(heading) * step, rise);
            at.Normalise();
            Segment segment;
            segment.end = at;
            segment.straight = section.curveRadius == 0.0f;
            segment.fromNewVertex = flip;
            flip = !flip;
            plan.segments.push_back(segment);
            // Turned after the segment is placed, so the first segment of a curve still follows
            // the incoming heading.
            heading += turn;
        }
        // SegmentCount is at least 1, so there is a segment to point at: sections of 3 and 8
        // segments give 2 and 10.
        plan.sectionEnds.push_back(plan.segments.size() - 1);
    }
    return plan;
}
