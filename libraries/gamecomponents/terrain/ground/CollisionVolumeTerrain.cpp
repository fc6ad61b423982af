/*
 * Samples terrain heights and normals over a box into a grid, and answers lookups from that grid.
 * ThreadCommandQueryTerrainData picks the spacing, fills the samples from the sections and hands
 * the volume to its callback before returning; SampleAt then reads it without going back to the
 * ground.
 */
#include "ground/CollisionVolumeTerrain.h"

#include "ground/Ground.h"
#include "sections/GSECTION.h"

#include <cmath>
#include <functional>

TerrainSample CollisionVolumeTerrain::SampleAt(const WorldCoordinate& position) const
{
    if (samples.empty() || columns == 0 || rows == 0 || !(spacing > 0.0f))
        return TerrainSample();
    const float dx = CellDifferenceMetres(position.cellX, box.cellX) + position.x - box.minX;
    const float dy = CellDifferenceMetres(position.cellY, box.cellY) + position.y - box.minY;
    // The limits are tested as floats before the cast, so negative, NaN and huge distances stay in
    // range. With spacing 5 and 4 samples, 12 m gives index 2 and 40 m gives 3.
    auto index = [this](float d, uint32_t n) {
        const float f = std::floor(d / spacing);
        if (!(f >= 0.0f))
            return uint32_t(0);
        return f >= float(n - 1) ? n - 1 : uint32_t(f);
    };
    return samples[size_t(index(dy, rows)) * columns + index(dx, columns)];
}

namespace {

// trunc(v) limited to 2..128.
uint32_t Limit(float v)
{
    const float f = std::trunc(v);
    if (!(f > 2.0f))
        return 2;
    return f >= 128.0f ? 128 : uint32_t(f);
}

uint32_t SampleCount(float extent)
{
    return Limit(extent / 5.0f);
}

} // namespace

void Ground::ThreadCommandQueryTerrainData(const WorldBox& box, const std::function<void(CollisionVolumeTerrainRef)>& callback)
{
    const float sx = box.IsEmpty() ? 0.0f : box.maxX - box.minX;
    const float sy = box.IsEmpty() ? 0.0f : box.maxY - box.minY;
    const float a = sx / float(SampleCount(sx));
    const float b = sy / float(SampleCount(sy));
    // The coarser spacing serves both axes. A 1000 x 100 m box asks for 128 and 20 samples, so
    // 7.8125 and 5 m; 7.8125 wins and leaves 128 columns by 12 rows.
    const float spacing = a >= b ? a : b;
    auto volume = std::make_shared<CollisionVolumeTerrain>();
    volume->box = box;
    volume->spacing = spacing;
    volume->columns = spacing > 0.0f ? Limit(sx / spacing) : 2;
    volume->rows = spacing > 0.0f ? Limit(sy / spacing) : 2;
    volume->samples.assign(size_t(volume->columns) * volume->rows, TerrainSample());
    GroundSectionHint hint;
    for (uint32_t j = 0; j < volume->rows; ++j) {
        for (uint32_t i = 0; i < volume->columns; ++i) {
            WorldCoordinate p(box.cellX, box.cellY, box.minX + float(i) * spacing, box.minY + float(j) * spacing, 0.0f);
            p.Normalise();
            GSECTION* s = FindSection(p, true, &hint);
            if (s == nullptr)
                continue;
            // A section that stays unloaded after this leaves zeros in its sample.
            if (!s->IsLoaded())
                s->LoadNow();
            if (!s->IsLoaded())
                continue;
            TerrainSample& out = volume->samples[size_t(j) * volume->columns + i];
            out.height = s->GetHeightAt(p.x, p.y);
            float n[3];
            s->GetNormalAt(p.x, p.y, n);
            out.nx = n[0];
            out.ny = n[1];
            out.nz = n[2];
        }
    }
    volume->pending = false;
    if (callback)
        callback(volume);
}
