/*
 * Changes ground heights and water cells for the editor's tools. The two height effectors are
 * called back by the ground's brush for each vertex and blend its height towards a target. The
 * water brush finds the vertices in a circle itself and changes the water cell under each, while
 * the flood fill walks from cell to cell and across section borders. Water changes are recorded in
 * the undo step, if one is open, before the cell is altered.
 */
#include "groundedit/EditorGroundEffectors.h"

#include "ground/Ground.h"
#include "sections/GSECTION.h"
#include "vertices/GroundVertexAccessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

// Blends the height towards the plane by a share b between 0 and 1. With no strength set, a weight
// of 0.5 and a scale of 1, a height of 10 and a target of 20 give 15.
void GESetHeight::ApplyToVertex(GroundVertexAccessor& vertex, float weight)
{
    float b = strength > 0.0f ? strength : weight;
    b = std::clamp(b * strengthScale, 0.0f, 1.0f);
    const WorldCoordinate at = vertex.GetPosition();
    const WorldCoordinate::Vector offset = at.Difference(reference);
    // The plane's height under this vertex: a targetHeight of 5, a slopeX of 0.1 and an x offset
    // of 30 m give 8.
    const float target = offset.x * slopeX + offset.y * slopeY + targetHeight;
    vertex.SetHeight(vertex.GetHeight() * (1.0f - b) + target * b);
}

void GETrackHeight::Setup(const float forward[3], float halfLength, float targetHeight)
{
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    // A zero vector cannot be normalised, so it falls back to (0, 1, 0) instead of dividing by
    // zero.
    for (int i = 0; i < 3; ++i)
        m_forward[i] = length > 0.0f ? forward[i] / length : (i == 1 ? 1.0f : 0.0f);
    // side = forward x down, down = (0, 0, -1)
    m_side[0] = -m_forward[1];
    m_side[1] = m_forward[0];
    m_side[2] = 0.0f;
    m_halfLength = halfLength;
    m_target = targetHeight;
}

int GETrackHeight::Apply(const WorldCoordinate& centre, float radius)
{
    // Must be set before the brush runs, since ApplyToVertex measures from it. Setup has to come
    // before Apply for the same reason.
    m_centre = centre;
    return GroundEffector::ApplyBrush(*this, centre, radius);
}

void GETrackHeight::ApplyToVertex(GroundVertexAccessor& vertex, float /*weight*/)
{
    const WorldCoordinate::Vector d = vertex.GetPosition().Difference(m_centre);
    const float lateral = d.x * m_side[0] + d.y * m_side[1];
    const float along = d.x * m_forward[0] + d.y * m_forward[1];
    // Written as a negated "inside" test so that a NaN distance also leaves the vertex alone.
    if (!(lateral > -20.0f && lateral < 20.0f && along > -m_halfLength && along < m_halfLength))
        return;
    const float s = vertex.GetSpacing();
    const float k = s < 10.0f ? 3.0f : 2.0f;
    // Full effect up to a third of k * s, then a straight fall to none at k * s. At a spacing of
    // 10 m that is 20 m, so a vertex 10 m to the side gets 1.5 - 0.75 = 0.75. At 5 m spacing the
    // blend already ends at 15 m.
    const float f = std::clamp(1.5f - 1.5f * std::fabs(lateral) / (k * s), 0.0f, 1.0f);
    vertex.SetHeight(vertex.GetHeight() * (1.0f - f) + f * m_target);
}

template <typename Visit>
int GEWaterBrush::ForEachVertex(const WorldCoordinate& centre, float radius, Visit visit)
{
    if (!m_ground)
        return 0;
    // The negated comparison turns away NaN as well as zero and negative radii; an infinite radius
    // would give a box without limits.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return 0;
    WorldCoordinate at = centre;
    at.Normalise();
    WorldBox box;
    // The box only gathers candidates, with 10 m to spare; the circle test below decides.
    box.InitAround(at, radius + 10.0f);
    WorldCoordinateSet positions;
    m_ground->CollectVertexCoordinatesInBox(box, positions);
    int visited = 0;
    for (const WorldCoordinate& p : positions)
    {
        GroundVertexAccessorRef vertex = m_ground->GetVertexAccessorAt(p);
        if (!vertex)
            continue;
        const WorldCoordinate::Vector d = vertex->GetPosition().Difference(at);
        // Strict and in plan only: a vertex exactly on the radius is out, and height plays no
        // part.
        if (radius * radius > d.x * d.x + d.y * d.y)
        {
            visit(*vertex);
            // Counts visits, not changes: a vertex whose cell the visitor leaves alone still
            // counts.
            ++visited;
        }
    }
    return visited;
}

// Without an undo history or an open step nothing is recorded, yet the callers still make the
// change, which then cannot be undone.
void GEWaterBrush::Record(GSECTION& section, int ix, int iy)
{
    if (m_undo && m_undo->HasOpenStep())
        m_undo->RecordWaterCell(section, ix, iy);
}

namespace editorwater
{
// The 20 m cell of a vertex in its own section's grid; false outside it.
bool CellOf(GroundVertexAccessor& vertex, int& ix, int& iy)
{
    const WorldCoordinate at = vertex.GetPosition();
    // Floor, not a plain cast: -5 m must give cell -1 and be rejected, where a cast would give
    // cell 0.
    ix = int(std::floor(at.x / 20.0f));
    iy = int(std::floor(at.y / 20.0f));
    return ix >= 0 && iy >= 0 && ix < GSECTION::kWaterSide && iy < GSECTION::kWaterSide;
}
} // namespace editorwater

int GEWaterBrush::Paint(const WorldCoordinate& centre, float radius, float level)
{
    return ForEachVertex(centre, radius, [&](GroundVertexAccessor& vertex) {
        int ix = 0, iy = 0;
        GSECTION* section = vertex.GetSection();
        if (!section || !editorwater::CellOf(vertex, ix, iy))
            return;
        float current = 0.0f;
        // Several vertices can share one 20 m cell; a cell already at the level is not recorded
        // again. A dry cell passes this test and gains water.
        if (section->GetWaterHeight(ix, iy, current) && current == level)
            return;
        Record(*section, ix, iy);
        section->SetWaterHeight(ix, iy, level);
    });
}

int GEWaterBrush::Clear(const WorldCoordinate& centre, float radius)
{
    return ForEachVertex(centre, radius, [&](GroundVertexAccessor& vertex) {
        int ix = 0, iy = 0;
        GSECTION* section = vertex.GetSection();
        float current = 0.0f;
        if (!section || !editorwater::CellOf(vertex, ix, iy) || !section->GetWaterHeight(ix, iy, current))
            return;
        Record(*section, ix, iy);
        section->ClearWater(ix, iy);
    });
}

// Spreads from the start cell through cells that hold water, whatever their level, by marking
// cells and keeping a stack of sections still to scan. It gives false without a change when there
// is no ground, section or water at the start, or the start cell is already at the level.
bool GEWaterBrush::FloodFill(const WorldCoordinate& start, float level)
{
    m_flooded = 0;
    if (!m_ground)
        return false;
    constexpr int N = GSECTION::kWaterSide;
    GSECTION* first = m_ground->FindSection(start, false);
    if (!first)
        return false;
    const int sx = int(std::floor(first->LocalX(start) / 20.0f));
    const int sy = int(std::floor(first->LocalY(start) / 20.0f));
    float startLevel = 0.0f;
    if (sx < 0 || sy < 0 || sx >= N || sy >= N || !first->GetWaterHeight(sx, sy, startLevel))
        return false;
    if (std::fabs(startLevel - level) <= 1.1920929e-7f)
        return false;

    // Scratch marks: 0 untouched, 1 to fill, 2 filled.
    std::map<GSECTION*, std::array<uint8_t, GSECTION::kWaterCells>> marks;
    // Gives a section zeroed marks on first use. Adding to a std::map leaves references to its
    // other entries valid, which the scan relies on: it holds its own marks while neighbours get
    // theirs.
    auto markOf = [&](GSECTION* s) -> std::array<uint8_t, GSECTION::kWaterCells>& {
        auto found = marks.find(s);
        if (found == marks.end())
            found = marks.emplace(s, std::array<uint8_t, GSECTION::kWaterCells>{}).first;
        return found->second;
    };
    markOf(first)[size_t(sy * N + sx)] = 1;
    std::vector<GSECTION*> stack{first}, modified;
    auto onStack = [&](GSECTION* s) { return std::find(stack.begin(), stack.end(), s) != stack.end(); };

    while (!stack.empty())
    {
        GSECTION* section = stack.back();
        stack.pop_back();
        // A section that is not loaded or has no water ends the spread in that direction.
        if (!section->IsLoaded() || section->WaterCount() == 0)
            continue;
        auto& mark = markOf(section);
        bool again = true;
        // One pass runs left to right and row by row, so cells marked to the right or in the next
        // row are met in the same pass. Those to the left or in the row before need another one.
        while (again)
        {
            again = false;
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x)
                {
                    float h = 0.0f;
                    if (mark[size_t(y * N + x)] != 1 || !section->GetWaterHeight(x, y, h))
                        continue;
                    Record(*section, x, y);
                    section->SetWaterHeight(x, y, level);
                    // Marks only rise from 0 to 1 to 2, so no cell is filled twice and the loops
                    // come to an end.
                    mark[size_t(y * N + x)] = 2;
                    if (std::find(modified.begin(), modified.end(), section) == modified.end())
                        modified.push_back(section);
                    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
                    for (int i = 0; i < 4; ++i)
                    {
                        const int nx = x + dx[i], ny = y + dy[i];
                        if (nx >= 0 && ny >= 0 && nx < N && ny < N)
                        {
                            float nh = 0.0f;
                            if (mark[size_t(ny * N + nx)] == 0 && section->GetWaterHeight(nx, ny, nh))
                            {
                                mark[size_t(ny * N + nx)] = 1;
                                if (i == 0 || i == 2)
                                    again = true; // a cell already passed
                            }
                            continue;
                        }
                        // Across the section's edge: 20 m from the cell centre.
                        WorldCoordinate p(section->CellX(), section->CellY(), float(x) * 20.0f + 10.0f + dx[i] * 20.0f,
                                          float(y) * 20.0f + 10.0f + dy[i] * 20.0f, 0.0f, false);
                        // For x = 0 and the step to the left the local x is 0 + 10 - 20 = -10,
                        // outside this section. Normalising moves the point into the neighbour's
                        // own coordinates before the lookup.
                        p.Normalise();
                        GSECTION* other = m_ground->FindSection(p, false);
                        if (!other)
                            continue;
                        const int ox = int(std::floor(other->LocalX(p) / 20.0f));
                        const int oy = int(std::floor(other->LocalY(p) / 20.0f));
                        float oh = 0.0f;
                        if (ox < 0 || oy < 0 || ox >= N || oy >= N || !other->GetWaterHeight(ox, oy, oh))
                            continue;
                        auto& otherMark = markOf(other);
                        if (otherMark[size_t(oy * N + ox)] != 0)
                            continue;
                        otherMark[size_t(oy * N + ox)] = 1;
                        // A section scanned earlier may be pushed again when a neighbour marks a
                        // new cell in it; its kept marks stop the old cells from being redone.
                        if (!onStack(other))
                            stack.push_back(other);
                    }
                }
        }
    }
    m_flooded = int32_t(modified.size());
    return !modified.empty();
}
