/*
 * Lays flat terrain under a finished test course. The ground is emptied, sections are made at the
 * track's vertices, the track is walked to raise the grid beside it, and last the ground's bounds
 * are filled up with sections. The bounds come last because they depend on the sections made
 * before. SectionAt serves each stage and finds a section again instead of making it twice.
 */
#include "world/TestTrackCourseGround.h"

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "graph/TrackStretch.h"
#include "graph/Trackpos.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "sections/GSECTION.h"
#include "vertices/GroundVertexAccessor.h"

#include <cmath>

namespace {

constexpr float kCorridor = 25.0f;
constexpr float kGrid = 10.0f;
constexpr float kStep = 1.0f;

// The classic section at a cell, made when missing and loaded.
GSECTION* SectionAt(Ground& ground, int32_t cellX, int32_t cellY)
{
    const WorldCoordinate at(int16_t(cellX), int16_t(cellY), 1.0f, 1.0f, 0.0f, true);
    GSECTION* section = ground.FindSection(at, true);
    if (!section)
        section = ground.AddSection(PackedCellKey(int16_t(cellX), int16_t(cellY)), GSECTION::kTagClassic);
    if (section && !section->IsLoaded())
        section->LoadNow();
    return section;
}

// Floor and not a cast, which would round towards zero: -0.5 m belongs to cell -1, not 0.
int32_t CellOf(double metres)
{
    return int32_t(std::floor(metres / WorldCoordinate::kCellSize));
}

// The grid vertices within the corridor around a point of the track take
// its height; the sections they lie in are made first.
void RaiseCorridor(Ground& ground, const WorldCoordinate& point)
{
    const double px = double(point.cellX) * WorldCoordinate::kCellSize + point.x;
    const double py = double(point.cellY) * WorldCoordinate::kCellSize + point.y;
    // Starts at the first multiple of 10 m inside the reach: for py = 103 the reach is 78 to 128,
    // so gy takes 80, 90, 100, 110 and 120. The two axes are limited separately, which makes the
    // area a square.
    for (double gy = std::ceil((py - kCorridor) / kGrid) * kGrid; gy <= py + kCorridor; gy += kGrid)
        for (double gx = std::ceil((px - kCorridor) / kGrid) * kGrid; gx <= px + kCorridor; gx += kGrid) {
            // The cell is found for each vertex, since a corridor near a cell's edge reaches into
            // the next section.
            const int32_t cx = CellOf(gx), cy = CellOf(gy);
            GSECTION* section = SectionAt(ground, cx, cy);
            if (!section)
                continue;
            const float lx = float(gx - double(cx) * WorldCoordinate::kCellSize);
            const float ly = float(gy - double(cy) * WorldCoordinate::kCellSize);
            if (GroundVertexAccessorRef vertex = section->GetVertexAccessor(lx, ly))
                vertex->SetHeight(point.z);
        }
}

} // namespace

void BuildTestTrackCourseGround(Ground& ground, WorldCel& cel, const Trackpos& start)
{
    ground.Clear();
    SectionAt(ground, 1, 0);
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
        if (TrackStretch* stretch = cel.GetTrackStretch(id))
            for (TrackVertex* vertex : {stretch->GetStartVertex(), stretch->GetEndVertex()})
                if (vertex) {
                    WorldCoordinate at = vertex->GetPosition();
                    at.Normalise();
                    SectionAt(ground, at.cellX, at.cellY);
                }
    // The track walked from the start of the start's stretch to its far end.
    if (start.GetStretch()) {
        Trackpos walk(&cel, uint32_t(start.stretchId), 0.0f, start.forward);
        double total = 0.0;
        // The summed length bounds the walk, so a closed loop ends too; on an open line Advance
        // stops it. With 100.4 m of track the last sample is at 101 m.
        for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
            if (TrackStretch* stretch = cel.GetTrackStretch(id))
                total += stretch->GetLength();
        for (double walked = 0.0; walked <= total + kStep; walked += kStep) {
            WorldCoordinate point = walk.GetSplineCoordinate();
            point.Normalise();
            RaiseCorridor(ground, point);
            if (!walk.Advance(kStep))
                break;
        }
    }
    WorldBox bounds;
    if (!ground.GetBounds(bounds))
        return;
    const double x0 = double(bounds.cellX) * WorldCoordinate::kCellSize;
    const double y0 = double(bounds.cellY) * WorldCoordinate::kCellSize;
    // The bounds reach half a metre past the outer sections' edges.
    const int32_t lowX = CellOf(x0 + bounds.minX + 1.0), highX = CellOf(x0 + bounds.maxX - 1.0);
    const int32_t lowY = CellOf(y0 + bounds.minY + 1.0), highY = CellOf(y0 + bounds.maxY - 1.0);
    // Cells 1 to 3 by 0 to 1 are filled as 0 to 3 by -1 to 1: one more row on each low side, none
    // on the high sides.
    for (int32_t cx = lowX - 1; cx <= highX; ++cx)
        for (int32_t cy = lowY - 1; cy <= highY; ++cy)
            SectionAt(ground, cx, cy);
}
