#pragma once

#include <cstdint>

// The level of detail a mesh shows at a distance when its asset gives no
// distances of its own: one row per number of levels (1 to 6; more levels use
// the row of six), one column per scenery-detail class (2 or more, 1, 0).
// The thresholds rise; a cell has one level more than thresholds, and at
// detail 0 the most detailed level is never chosen. Built once, read-only.

struct DefaultLODCell
{
    uint8_t thresholdCount;
    float thresholds[5];
    uint8_t levels[6];
};

// Row of n levels (clamped to 1..6), column of the detail (2 or more, 1, 0; below 0 as 0).
const DefaultLODCell& DefaultLODTableCell(uint32_t levelCount, int32_t sceneryDetail);

// The level (0 the most detailed) for a mesh of levelCount levels seen from
// distance metres away, its bounding size meshSize: the level of the first
// threshold above distance - meshSize / 2, else the cell's last.
uint32_t ChooseDefaultLOD(uint32_t levelCount, float distance, float meshSize, int32_t sceneryDetail);
// With the user's "scenery_detail" setting (section "render", default 1,
// read once).
uint32_t ChooseDefaultLOD(uint32_t levelCount, float distance, float meshSize);
int32_t DefaultLODSceneryDetail();
