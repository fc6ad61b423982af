#pragma once

class Ground;
class WorldCel;
struct Trackpos;

// The flat generated terrain a test course is laid on: the ground emptied,
// a classic section at cell (1, 0) and at every cell a course vertex stands
// in, the sections under a 25 m corridor along the track made and its grid
// vertices given the height of the track beside them (the track walked in
// 1 m steps from the start of the start's stretch, so a vertex keeps the
// height of the last point within 25 m of it), then every cell of the ground's bounds, widened by one cell on
// the low side, filled with a classic section. The ground is left loaded.
//
// On the world's thread, after the course's track is built in the cell.
void BuildTestTrackCourseGround(Ground& ground, WorldCel& cel, const Trackpos& start);
