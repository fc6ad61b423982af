#pragma once

#include "graph/TestTrackCourseBuild.h"

#include <cstdint>

class W2WorldState;

// The track marks a course's sections end at, as objects of the world's
// object list: the trackside asset <kuid:-1:6131> placed where each section
// ends, facing back along it, named "Trackmark 1", "Trackmark 2", ... with
// its flag bit 10 cleared; in a world with scripts each mark runs its
// track-mark script, routed under its name, so a driver command's script
// finds it (Router.GetGameObject("Trackmark 1")). A world without an object
// list, or an installation without the asset, gets no marks (the latter
// logged once a course).
//
// World thread only.
namespace TestTrackCourseMarks
{
// The placer the course builders give each section's end.
TestTrackMarkPlacer For(W2WorldState& world);
// Every object of the world's list goes, as a course load empties the world
// before it lays the course (the marks stand on the track that goes).
void ClearObjects(W2WorldState& world);
// The flag bit a mark has cleared.
inline constexpr int kClearedFlagBit = 10;
} // namespace TestTrackCourseMarks
