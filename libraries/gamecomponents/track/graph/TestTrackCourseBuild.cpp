/*
 * Builds a run of stretches by joining each new vertex to the one before it, and hands the marker
 * a position facing back at the ends of the plan's sections.
 */
#include "graph/TestTrackCourseBuild.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <cstdio>

Trackpos BuildTestTrackCourseTrack(WorldCel& cel, const TestTrackCoursePlan& plan, const TestTrackMarkPlacer& mark)
{
    cel.Clear();
    const uint32_t first = cel.NewTrackVertex(plan.runInStart);
    uint32_t previous = cel.NewTrackVertex(plan.runInEnd);
    const uint32_t runIn = cel.Connect(first, previous);
    const Trackpos start = runIn != kWorldNoId ? Trackpos(&cel, runIn, 1080.0f, 1) : Trackpos();
    size_t section = 0;
    int32_t marks = 0;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        const TestTrackCoursePlan::Segment& segment = plan.segments[i];
        const uint32_t next = cel.NewTrackVertex(segment.end);
        const uint32_t stretch = segment.fromNewVertex ? cel.Connect(next, previous) : cel.Connect(previous, next);
        previous = next;
        // One cursor walks sectionEnds, so its indices must rise: an entry smaller than the
        // current segment is never matched and holds back those after it.
        if (section < plan.sectionEnds.size() && plan.sectionEnds[section] == i) {
            ++section;
            if (stretch == kWorldNoId || !mark)
                continue;
            TrackStretch* s = cel.GetTrackStretch(stretch);
            // At the section's last vertex, facing back along the section.
            const bool endsAtNext = s->GetEndVertexId() == int32_t(next);
            Trackpos at(&cel, stretch, 0.0f, 1);
            at.SetDistanceFromStart(endsAtNext ? s->GetLength() : 0.0f);
            // At the stretch's end forward 1 looks away from the section and is turned to 0; at
            // its start forward 1 already looks back along it.
            if (at.forward == (endsAtNext ? 1 : 0))
                at.Reverse();
            char name[32];
            std::snprintf(name, sizeof name, "Trackmark %d", ++marks);
            mark(at, name);
        }
    }
    return start;
}
