/*
 * Picks a mesh's level of detail from a constant table when the asset gives no distances. The
 * level count and the scenery detail select one cell, and the distance less half the mesh size is
 * then compared with that cell's rising thresholds. The overload without a detail argument takes
 * it from the user's setting.
 */
#include "DefaultLODTable.h"

#include "index/AssetIndex.h"

namespace DefaultLODTableLocal {

// [levels - 1][column]: column 0 detail 2 or more, 1 detail 1, 2 detail 0.
constexpr DefaultLODCell kTable[6][3] = {
    {{0, {}, {0}}, {0, {}, {0}}, {0, {}, {0}}},
    {{1, {50}, {0, 1}}, {1, {50}, {0, 1}}, {0, {}, {1}}},
    {{2, {50, 200}, {0, 1, 2}}, {2, {50, 100}, {0, 1, 2}}, {1, {50}, {1, 2}}},
    {{3, {50, 200, 500}, {0, 1, 2, 3}}, {3, {50, 100, 250}, {0, 1, 2, 3}}, {2, {50, 200}, {1, 2, 3}}},
    {{4, {50, 200, 500, 1000}, {0, 1, 2, 3, 4}},
     {4, {50, 100, 250, 500}, {0, 1, 2, 3, 4}},
     {3, {50, 200, 400}, {1, 2, 3, 4}}},
    {{5, {50, 200, 500, 1000, 1500}, {0, 1, 2, 3, 4, 5}},
     {5, {50, 100, 250, 500, 1000}, {0, 1, 2, 3, 4, 5}},
     {4, {50, 200, 400, 750}, {1, 2, 3, 4, 5}}},
};

} // namespace DefaultLODTableLocal

const DefaultLODCell& DefaultLODTableCell(uint32_t levelCount, int32_t sceneryDetail)
{
    // Zero levels use the row of one and 9 levels the row of six, so the index stays within 0 to
    // 5.
    const uint32_t row = levelCount == 0 ? 0 : (levelCount > 6 ? 5 : levelCount - 1);
    const uint32_t column = sceneryDetail >= 2 ? 0 : (sceneryDetail == 1 ? 1 : 2);
    return DefaultLODTableLocal::kTable[row][column];
}

uint32_t ChooseDefaultLOD(uint32_t levelCount, float distance, float meshSize, int32_t sceneryDetail)
{
    const DefaultLODCell& cell = DefaultLODTableCell(levelCount, sceneryDetail);
    const float v = distance - 0.5f * meshSize;
    // The comparison is strict, so a mesh exactly at a threshold gets the next level. With 3
    // levels at detail 2, v = 50 fails 50 > 50, passes 200 > 50 and gives level 1.
    for (uint8_t i = 0; i < cell.thresholdCount; ++i)
        if (cell.thresholds[i] > v)
            return cell.levels[i];
    return cell.levels[cell.thresholdCount];
}

int32_t DefaultLODSceneryDetail()
{
    static const int32_t detail = KOBGetSettingInt("render", "scenery_detail", 1);
    return detail;
}

uint32_t ChooseDefaultLOD(uint32_t levelCount, float distance, float meshSize)
{
    return ChooseDefaultLOD(levelCount, distance, meshSize, DefaultLODSceneryDetail());
}
