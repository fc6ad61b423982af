/*
 * Answers position queries: which section covers a cell, ground and water heights, the nearest
 * section or grid vertex, and the bounds. Point lookups go through FindSection, which searches by
 * packed cell key under a shared m_listLock and returns a bare pointer with the lock released.
 * Positions are normalised first, so that the cell and the local x and y belong together. A
 * GroundSectionHint carries the last section found from one call to the next. Height queries may
 * load a section, while water queries look only at loaded ones.
 */
#include "ground/Ground.h"

#include "sections/GSECTION.h"
#include "vertices/GroundVertexAccessor.h"

#include <cmath>

GSECTION* Ground::FindSection(WorldCoordinate position, bool includeUnloaded, GroundSectionHint* hint)
{
    position.NormaliseIfNeeded();
    const uint32_t cell = PackedCellKey(position.cellX, position.cellY);
    // Read before the lookup: if the counter moves while the list is searched, the hint stored
    // below holds the older number and is refused next time.
    const uint64_t generation = m_generation.load();
    // A hit skips both the list lock and the search. It needs the same cell and an unchanged
    // generation, since the hint holds a bare section pointer.
    if (hint != nullptr && hint->section != nullptr && hint->generation == generation && hint->cell == cell)
        return hint->section;
    GSECTION* s = nullptr;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        s = FindByCellListLocked(cell);
    }
    if (s == nullptr || (!includeUnloaded && !s->IsLoaded()))
        return nullptr;
    // Filled on success only; a miss leaves the hint naming the section of an earlier call.
    if (hint != nullptr) {
        hint->section = s;
        hint->cell = cell;
        hint->generation = generation;
    }
    return s;
}

float Ground::GetHeightAt(WorldCoordinate position, GroundSectionHint* hint)
{
    return GetHeightBeside(position, nullptr, hint);
}

float Ground::GetHeightBeside(WorldCoordinate position, const void* holeOwner, GroundSectionHint* hint)
{
    position.NormaliseIfNeeded();
    GSECTION* s = FindSection(position, true, hint);
    if (s == nullptr) {
        // Where no section covers the position the caller's own z comes back, which GetHeightAtZ
        // uses for its default. The flag records that an answer was given without ground data.
        m_incompleteData.store(true);
        return position.z;
    }
    if (!s->IsLoaded()) {
        // A height query loads the section on demand. If the load fails the answer is 0, not the
        // position's z.
        s->LoadNow();
        if (!s->IsLoaded()) {
            m_incompleteData.store(true);
            return 0.0f;
        }
    }
    return s->GetHeightBeside(position.x, position.y, holeOwner);
}

float Ground::GetHeightAtZ(WorldCoordinate position, float defaultHeight, GroundSectionHint* hint)
{
    // The default travels in z, because z is what a position without a section gets back. A
    // section that fails to load still gives 0.
    position.z = defaultHeight;
    return GetHeightAt(position, hint);
}

bool Ground::GetWaterHeightAt(WorldCoordinate position, float& height, GroundSectionHint* hint)
{
    position.NormaliseIfNeeded();
    GSECTION* s = FindSection(position, false, hint);
    if (s == nullptr)
        return false;
    // Water lies in squares of 20 units, counted from the section's corner: x = 45 gives index 2.
    const int ix = int(std::floor(position.x / 20.0f));
    const int iy = int(std::floor(position.y / 20.0f));
    return s->GetWaterHeight(ix, iy, height);
}

bool Ground::GetWaterSurfaceHeight(WorldCoordinate position, float& height)
{
    position.NormaliseIfNeeded();
    float water = 0.0f;
    // An unloaded section counts as having no water here; the fallback below then loads it and
    // reports its ground height. The height is set either way, and the result tells which of the
    // two it is.
    if (GetWaterHeightAt(position, water)) {
        height = water + 2.3f * m_waterLevelOffset;
        return true;
    }
    height = GetHeightAt(position);
    return false;
}

float Ground::GetWaterOrGroundHeight(WorldCoordinate position)
{
    float h = 0.0f;
    GetWaterSurfaceHeight(position, h);
    return h;
}

float Ground::GetMaximumHeightInBox(const WorldBox& box, float defaultHeight)
{
    const float sizeX = box.IsEmpty() ? 0.0f : box.maxX - box.minX;
    const float sizeY = box.IsEmpty() ? 0.0f : box.maxY - box.minY;
    // Written as negated comparisons so that a NaN size is refused too.
    if (!(sizeY >= 0.0f) || !(sizeX >= 0.0f))
        return defaultHeight;
    // Bounded: a box of more than 4096 x 4096 samples is refused.
    if (sizeX / 5.0f > 4096.0f || sizeY / 5.0f > 4096.0f)
        return defaultHeight;
    bool any = false;
    float best = defaultHeight;
    GroundSectionHint hint;
    // Samples sit 5 units apart from the minimum corner, so a peak between them is missed. A side
    // of 12 is sampled at 0, 5 and 10, not at its far edge.
    for (float dy = 0.0f; dy <= sizeY; dy += 5.0f) {
        for (float dx = 0.0f; dx <= sizeX; dx += 5.0f) {
            WorldCoordinate p(box.cellX, box.cellY, box.minX + dx, box.minY + dy, 0.0f);
            p.Normalise();
            GSECTION* s = FindSection(p, false, &hint);
            if (s == nullptr)
                continue;
            const float h = s->GetHeightAt(p.x, p.y);
            // The first sample replaces the default even when it is lower: with a default of 50
            // and ground at 10 the result is 10.
            if (!any || h > best)
                best = h;
            any = true;
        }
    }
    return any ? best : defaultHeight;
}

bool Ground::GetBounds(WorldBox& box)
{
    box = WorldBox();
    std::shared_lock<std::shared_mutex> list(m_listLock);
    for (GSECTION* s : m_sections) {
        if (s == nullptr)
            continue;
        WorldCoordinate c = s->Centre();
        box.Extend(c);
    }
    if (box.IsEmpty())
        return false;
    // Up to here the box spans section centres only; the margin takes in the ground around the
    // outermost ones.
    box.Inflate(360.5f);
    return true;
}

GSECTION* Ground::FindNearestSection(WorldCoordinate position, bool includeUnloaded)
{
    position.NormaliseIfNeeded();
    std::shared_lock<std::shared_mutex> list(m_listLock);
    GSECTION* best = nullptr;
    float bestDistance = 0.0f;
    for (GSECTION* s : m_sections) {
        if (s == nullptr || (!includeUnloaded && !s->IsLoaded()))
            continue;
        const WorldCoordinate::Vector d = s->Centre().Difference(position);
        // The distance is in three dimensions, so the height of the position counts as well. On a
        // tie the section earlier in the list stays.
        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (best == nullptr || dist < bestDistance) {
            best = s;
            bestDistance = dist;
        }
    }
    return best;
}

GSECTION* Ground::FindNearestVertexSection(WorldCoordinate position, bool includeUnloaded, GroundSectionHint* hint)
{
    position.NormaliseIfNeeded();
    GroundGridVertex best;
    best.distance = 10000.0f;
    best.spacing = 10000.0f;
    best.edge = true;
    // The eight neighbouring cells are searched too, since a position near a border can be closest
    // to a vertex of the next section.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            WorldCoordinate p = position;
            p.cellX = int16_t(p.cellX + dx);
            p.cellY = int16_t(p.cellY + dy);
            p.x -= float(dx) * WorldCoordinate::kCellSize;
            p.y -= float(dy) * WorldCoordinate::kCellSize;
            // Only the middle cell gets the hint; a neighbour found later would otherwise
            // overwrite it and spoil it for the caller's next query.
            GSECTION* s = FindSection(WorldCoordinate(p.cellX, p.cellY, 0.0f, 0.0f, 0.0f, true), includeUnloaded,
                                      dx == 0 && dy == 0 ? hint : nullptr);
            if (s == nullptr)
                continue;
            GroundGridVertex candidate;
            if (!s->FindGridVertex(position, candidate))
                continue;
            s->LoadNow();
            // Nearer wins, then the finer grid, then a vertex off the edge. Of two candidates at
            // distance 3 with spacings 5 and 10, the one with 5 is taken.
            const bool better = candidate.distance < best.distance ||
                                (candidate.distance == best.distance &&
                                 (candidate.spacing < best.spacing ||
                                  (candidate.spacing == best.spacing && !candidate.edge && best.edge)));
            if (better)
                best = candidate;
        }
    }
    return best.section;
}

GroundVertexAccessorRef Ground::GetVertexAccessorAt(WorldCoordinate position)
{
    GSECTION* s = FindNearestVertexSection(position, true, nullptr);
    if (s == nullptr)
        return nullptr;
    // The search above normalised its own copy, so this one still needs it. The section may be a
    // neighbour of the position's cell.
    position.NormaliseIfNeeded();
    return s->GetVertexAccessorAt(position);
}

bool Ground::FindGridVertexAt(WorldCoordinate position, GroundGridVertex& out)
{
    // Looks only in the loaded section of the position's own cell; FindNearestVertexSection also
    // weighs the neighbours.
    GSECTION* s = FindSection(position, false, nullptr);
    if (s == nullptr)
        return false;
    position.NormaliseIfNeeded();
    return s->FindGridVertex(position, out);
}

void Ground::CollectVertexCoordinatesInBox(const WorldBox& box, WorldCoordinateSet& set)
{
    // Sections are gathered under the lock and asked for their vertices after its release, so the
    // list is not held during the slower walk.
    std::vector<GSECTION*> hits;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        for (GSECTION* s : m_sections) {
            if (s != nullptr && s->GetSectionWorldBox().IntersectsXY(box))
                hits.push_back(s);
        }
    }
    for (GSECTION* s : hits)
        s->CollectVertexCoordinates(box, set);
}

WorldCoordinate Ground::SnapDown10(WorldCoordinate position)
{
    position.NormaliseIfNeeded();
    position.x = std::floor(position.x / 10.0f) * 10.0f;
    position.y = std::floor(position.y / 10.0f) * 10.0f;
    // The flag is cleared so that the next NormaliseIfNeeded checks the changed x and y. An x of
    // 27.4 becomes 20, and z is kept.
    position.normalised = false;
    return position;
}
