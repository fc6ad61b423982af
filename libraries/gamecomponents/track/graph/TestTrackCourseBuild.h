#pragma once

#include "graph/Trackpos.h"
#include "persistence/TestTrackCourse.h"

#include <functional>
#include <string>

class WorldCel;

// Lays a test-track course's track into an emptied cell: the run-in, then a
// vertex and a stretch per segment (link order alternating), and at each
// section's end a track mark facing back along it, named "Trackmark %d"
// from 1. Answers the start: the run-in at 1080 m, facing forward.
//
// mark: places the track mark object at the position with the name (the map
// objects make it); may be empty.
using TestTrackMarkPlacer = std::function<void(const Trackpos& at, const std::string& name)>;
Trackpos BuildTestTrackCourseTrack(WorldCel& cel, const TestTrackCoursePlan& plan, const TestTrackMarkPlacer& mark);
