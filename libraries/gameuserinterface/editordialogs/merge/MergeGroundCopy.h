#pragma once

#include <cstdint>

class Ground;

// The ground step of a route merge: every section of the source ground is
// made resident and copied into the destination ground at its cell shifted
// by the merge offset (in 720 m cells), as a section of the same kind with
// the same record (heights, vertex textures with the section's own texture
// table, water). The copies are new, changed sections, so they are written
// with the destination's next save. A cell the destination already holds
// keeps its section (the merge dialog refuses such offsets before it runs the
// merge): that source section is skipped with a log line.
//
// World thread of the destination, while the source's world runs no frames.
// The number of sections copied.
int32_t CopyMergeGround(Ground& source, Ground& destination, int16_t offsetX, int16_t offsetY);
