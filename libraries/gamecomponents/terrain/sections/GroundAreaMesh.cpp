/*
 * Builds the triangle mesh of one ground area at a given grid step and sorts it into batches by
 * texture slot, then lists those batches as draw passes. Build walks the cells, splits each into
 * triangles and hands these to Triangle, which emits them once per texture the corners use.
 * Corners on the grid remember the vertices already made for them, so neighbouring triangles share
 * indices. MakePasses reads the batches of the latest Build, and its passes point into them, so
 * they must not be used after the next Build.
 */
#include "sections/GroundAreaMesh.h"

#include <cmath>

namespace groundareamesh {

// Keeps the sign of its argument: -2.25 gives -0.25.
float Frac(float a)
{
    return a - std::trunc(a);
}

} // namespace groundareamesh

// Gives the alpha, 0 to 255, of one slot and placement pair at a vertex; a vertex that lacks the
// pair gets 0 when n is not 0, so the texture fades out towards it.
uint8_t GroundAreaMeshBuilder::WeightFor(int n, const GVERTEX& v, uint8_t slot, uint8_t placement)
{
    const auto matches = [&](int k) { return v.slot[k] == slot && v.placement[k] == placement; };
    switch (n) {
    case 0:
        return 255;
    case 1:
        return matches(0) ? 255 : 0;
    case 2: {
        // Two layers are scaled to fill 255 together: weights 100 and 50 become 170 and 85. The
        // sum is tested first to avoid dividing by zero.
        const int a = v.weight[0], e = v.weight[1];
        if (a + e <= 0)
            return 0;
        if (matches(0))
            return uint8_t(a * 255 / (a + e));
        if (matches(1))
            return uint8_t(e * 255 / (a + e));
        return 0;
    }
    default: {
        // Three layers use the stored weights unscaled; if a pair occurs twice, the later layer's
        // weight counts.
        uint8_t w = 0;
        for (int k = 0; k < 3; ++k)
            if (matches(k))
                w = v.weight[k];
        return w;
    }
    }
}

GroundAreaMeshBuilder::Corner GroundAreaMeshBuilder::At(int row, int col) const
{
    return Corner{m_input->vertexAt(row, col), row, col};
}

bool GroundAreaMeshBuilder::Build(const Input& input)
{
    // Cleared before the checks, so a rejected input leaves no batches from an earlier build.
    m_batches.clear();
    if (input.step <= 0 || input.fineStep <= 0 || input.cells <= 0 || input.cells > 48 ||
        input.cells % input.step != 0 || !input.vertexAt)
        return false;
    // Holes are cut out by single grid cells, which only exist as such at step 1.
    if (!input.holeVertices.empty() && input.step != 1)
        return false;
    // Borrowed for the length of this call only; the helpers below read it, so they work only
    // while Build runs.
    m_input = &input;
    m_side = input.cells + 1;
    m_uses.assign(size_t(m_side * m_side), {});
    const int b = input.step, cells = input.cells;
    for (int row = 0; row < cells; row += b)
        for (int col = 0; col < cells; col += b) {
            if (b == 1) {
                // A hole vertex removes the cell whose lowest row and column it marks;
                // holeTriangles fill in what remains of it.
                if (!input.holeVertices.count({row, col}))
                    Cell(row, col);
            } else if (row == 0 || col == 0 || row == cells - b || col == cells - b) {
                // At coarser steps the cells along the outline are fanned, so that their outer
                // edges can carry finer vertices than the interior.
                BorderFan(row, col);
            } else {
                Cell(row, col);
            }
        }
    for (const std::array<const GVERTEX*, 3>& t : input.holeTriangles) {
        // Row and column -1 mark corners off the grid, for which UsesOf returns null, so these
        // vertices are never shared.
        if (t[0] && t[1] && t[2])
            Triangle(Corner{t[0], -1, -1}, Corner{t[1], -1, -1}, Corner{t[2], -1, -1});
    }
    m_input = nullptr;
    return true;
}

void GroundAreaMeshBuilder::Cell(int row, int col)
{
    const int b = m_input->step;
    const Corner q = At(row, col), s = At(row, col + b), p = At(row + b, col), r = At(row + b, col + b);
    if (!q.vertex || !s.vertex || !p.vertex || !r.vertex)
        return;
    // Splits along the diagonal whose ends differ less in height, a tie going to q-r. With q 10, r
    // 14, s 11 and p 12, 4 > 1 picks s-p. Both splits keep the same winding.
    if (std::fabs(q.vertex->height - r.vertex->height) > std::fabs(s.vertex->height - p.vertex->height)) {
        Triangle(s, p, q);
        Triangle(s, r, p);
    } else {
        Triangle(q, s, r);
        Triangle(q, r, p);
    }
}

// Walks the cell's rim in the winding order of Cell, taking fineStep on edges that lie on the
// area's outline and whole edges elsewhere. Areas of steps 6 and 12 with the same fineStep thus
// have matching vertices on a common edge and leave no cracks. The step must be a multiple of
// fineStep, or the walk misses the corners. In corner cell 0, 0 with step 6 and fineStep 2, the
// rim has eight points and gives eight triangles.
void GroundAreaMeshBuilder::BorderFan(int row, int col)
{
    const int b = m_input->step, f = m_input->fineStep;
    std::vector<Corner> ring;
    if (row == 0)
        for (int c = col; c <= col + b; c += f)
            ring.push_back(At(row, c));
    else {
        ring.push_back(At(row, col));
        ring.push_back(At(row, col + b));
    }
    if (col == m_input->cells - b)
        for (int r = row + f; r <= row + b; r += f)
            ring.push_back(At(r, col + b));
    else
        ring.push_back(At(row + b, col + b));
    if (row == m_input->cells - b)
        for (int c = col + b - f; c >= col; c -= f)
            ring.push_back(At(row + b, c));
    else
        ring.push_back(At(row + b, col));
    // Stops one fineStep short of the first corner, which the line below adds to close the ring.
    if (col == 0)
        for (int r = row + b - f; r >= row + f; r -= f)
            ring.push_back(At(r, col));
    ring.push_back(ring.front());
    const Corner centre = At(row + b / 2, col + b / 2);
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        if (centre.vertex && ring[k].vertex && ring[k + 1].vertex)
            Triangle(centre, ring[k], ring[k + 1]);
}

// Without transforms a texture repeats every 10 m. With them, the position is a row vector
// multiplied by the placement's matrix, so the array must cover every placement in use.
void GroundAreaMeshBuilder::UV(uint8_t placement, const GVERTEX& v, float& u, float& w) const
{
    const Transform* m = m_input->transforms ? &m_input->transforms[placement] : nullptr;
    const auto apply = [&](float px, float py, float pz, float& uu, float& vv) {
        if (!m) {
            uu = px / 10.0f;
            vv = py / 10.0f;
            return;
        }
        const float in[4] = {px, py, pz, 1.0f};
        float out[4] = {};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[c] += in[r] * (*m)[size_t(r)][size_t(c)];
        // Guards the division for a matrix that yields a zero fourth component.
        const float ww = out[3] != 0.0f ? out[3] : 1.0f;
        uu = out[0] / ww;
        vv = out[1] / ww;
    };
    float pu, pv, ux, vx, uy, vy;
    // The second and third calls measure how far the texture runs across one 720 m section. At a
    // plain scale of 0.13 that is 93.6 repeats, of which only 0.6 is kept: cell 5 shifts by 3.0
    // instead of 468, the same phase on a repeating texture with far less float rounding.
    apply(v.x, v.y, v.height, pu, pv);
    apply(0.0f, 720.0f, 0.0f, uy, vy);
    apply(720.0f, 0.0f, 0.0f, ux, vx);
    // The tiling goes on from section to section with small numbers.
    u = pu + groundareamesh::Frac(uy) * float(m_input->cellY) + groundareamesh::Frac(ux) * float(m_input->cellX);
    w = pv + groundareamesh::Frac(vy) * float(m_input->cellY) + groundareamesh::Frac(vx) * float(m_input->cellX);
}

std::vector<GroundAreaMeshBuilder::Use>* GroundAreaMeshBuilder::UsesOf(const Corner& corner)
{
    if (corner.row < 0 || corner.col < 0 || corner.row >= m_side || corner.col >= m_side)
        return nullptr;
    return &m_uses[size_t(corner.row * m_side + corner.col)];
}

float GroundAreaMeshBuilder::HeightOf(const GVERTEX& v) const
{
    // Looked up by address, so the keys must point to the very vertex objects that vertexAt or
    // holeTriangles supply.
    const auto it = m_input->holeHeights.find(&v);
    return it != m_input->holeHeights.end() ? it->second : v.height;
}

void GroundAreaMeshBuilder::EmitPlain(int batch, const Corner& corner, bool sectionTexture)
{
    GroundAreaBatch& out = m_batches[batch];
    std::vector<Use>* uses = UsesOf(corner);
    if (uses)
        for (const Use& use : *uses)
            if (use.slot == 0 && use.placement == 0 && !use.blend) {
                out.indices.push_back(use.index);
                return;
            }
    const GVERTEX& v = *corner.vertex;
    GroundAreaVertex gv;
    gv.position[0] = v.x;
    gv.position[1] = v.y;
    gv.position[2] = HeightOf(v);
    gv.colour = 0xFFFFFFFFu;
    if (sectionTexture) {
        // The section texture is stretched once over the 720 m section, while the grid repeats
        // every 10 m.
        gv.uv[0] = v.x / 720.0f;
        gv.uv[1] = v.y / 720.0f;
        for (int i = 0; i < 3; ++i)
            gv.normal[i] = float(v.normal[i]) / 127.0f;
    } else {
        gv.uv[0] = v.x * 0.1f;
        gv.uv[1] = v.y * 0.1f;
        gv.normal[2] = 1.0f;
    }
    const uint16_t index = uint16_t(out.vertices.size());
    out.vertices.push_back(gv);
    out.indices.push_back(index);
    // A full list only means that later triangles get their own copy of the vertex.
    if (uses && uses->size() < size_t(kMaxUses))
        uses->push_back(Use{0, 0, false, index});
}

void GroundAreaMeshBuilder::Triangle(const Corner& a, const Corner& b, const Corner& c)
{
    const Corner corners[3] = {a, b, c};
    if (m_input->gridMode) {
        for (const Corner& corner : corners)
            EmitPlain(kGridBatch, corner, false);
        return;
    }
    const int n = m_input->layers;
    if (n < 1) {
        for (const Corner& corner : corners)
            EmitPlain(kSectionTextureBatch, corner, true);
        return;
    }
    // Collects the distinct textures of the three corners, layer by layer, so the first pair comes
    // from the lowest layer in use. If no corner has a slot, nothing is emitted.
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (int k = 0; k < n && k < 3; ++k)
        for (const Corner& corner : corners) {
            const GVERTEX& v = *corner.vertex;
            if (v.slot[k] == GVERTEX::kNoSlot)
                continue;
            const std::pair<uint8_t, uint8_t> pair{v.slot[k], v.placement[k]};
            bool known = false;
            for (const auto& p : pairs)
                known = known || p == pair;
            if (!known)
                pairs.push_back(pair);
        }
    for (size_t j = 0; j < pairs.size(); ++j) {
        // The first pair is laid down opaque and each further one is blended with its weight as
        // alpha, the whole triangle being repeated for every pair.
        const bool blend = j > 0;
        const auto [slot, placement] = pairs[j];
        GroundAreaBatch& out = m_batches[blend ? kBlendBase + slot : slot];
        for (const Corner& corner : corners) {
            std::vector<Use>* uses = UsesOf(corner);
            bool reused = false;
            if (uses)
                for (const Use& use : *uses)
                    if (use.slot == slot && use.placement == placement && use.blend == blend) {
                        out.indices.push_back(use.index);
                        reused = true;
                        break;
                    }
            if (reused)
                continue;
            const GVERTEX& v = *corner.vertex;
            const uint8_t w = WeightFor(n, v, slot, placement);
            GroundAreaVertex gv;
            gv.position[0] = v.x;
            gv.position[1] = v.y;
            gv.position[2] = HeightOf(v);
            // Alpha sits in the top byte: weight 170 gives 0xAAFFFFFF.
            gv.colour = (uint32_t(w) << 24) | 0x00FFFFFFu;
            for (int i = 0; i < 3; ++i)
                gv.normal[i] = float(v.normal[i]) / 127.0f;
            UV(placement, v, gv.uv[0], gv.uv[1]);
            // The tangent follows v' across the normal.
            float g[3] = {0.0f, 0.1f, 0.0f};
            if (m_input->transforms) {
                const Transform& m = m_input->transforms[placement];
                // Column 1 of the matrix is the direction in which v' grows, as UV takes its
                // second coordinate from there; the default 0.1 matches the division by 10.
                g[0] = m[0][1];
                g[1] = m[1][1];
                g[2] = m[2][1];
            }
            // Normal cross gradient: a flat normal 0, 0, 1 with the default gradient gives -0.1,
            // 0, 0, normalised to -1, 0, 0. If the two are parallel the length is 0 and the
            // tangent stays zero.
            const float t[3] = {gv.normal[1] * g[2] - gv.normal[2] * g[1], gv.normal[2] * g[0] - gv.normal[0] * g[2],
                                gv.normal[0] * g[1] - gv.normal[1] * g[0]};
            const float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            for (int i = 0; i < 3; ++i)
                gv.tangent[i] = len > 0.0f ? t[i] / len : 0.0f;
            const uint16_t index = uint16_t(out.vertices.size());
            out.vertices.push_back(gv);
            out.indices.push_back(index);
            if (uses && uses->size() < size_t(kMaxUses))
                uses->push_back(Use{slot, placement, blend, index});
        }
    }
}

std::vector<GroundAreaMeshBuilder::Pass> GroundAreaMeshBuilder::MakePasses(
    const std::set<int32_t>& usedSlots, const std::function<bool(int32_t slot)>& hasMaterial) const
{
    std::vector<Pass> passes;
    // Uses find, so asking for an absent batch yields null without creating one.
    const auto filled = [&](int batch) -> const GroundAreaBatch* {
        const auto it = m_batches.find(batch);
        return it != m_batches.end() && !it->second.vertices.empty() && !it->second.indices.empty() ? &it->second
                                                                                                    : nullptr;
    };
    if (const GroundAreaBatch* grid = filled(kGridBatch)) {
        if (hasMaterial(0))
            passes.push_back(Pass{Pass::kGrid, 0, false, grid});
        // Grid mode excludes all other passes, even when slot 0 has no material and the list stays
        // empty.
        return passes;
    }
    if (const GroundAreaBatch* whole = filled(kSectionTextureBatch); whole && hasMaterial(0))
        passes.push_back(Pass{Pass::kSectionTexture, 0, false, whole});
    for (int32_t slot : usedSlots) {
        // Slots from kBlendBase up would collide with the keys of the blended batches.
        if (slot < 0 || slot >= kBlendBase || !hasMaterial(slot))
            continue;
        // Passes follow ascending slot order, with the opaque batch of a slot ahead of its blended
        // one.
        if (const GroundAreaBatch* opaque = filled(slot))
            passes.push_back(Pass{Pass::kTexture, slot, false, opaque});
        if (const GroundAreaBatch* blended = filled(kBlendBase + slot))
            passes.push_back(Pass{Pass::kTexture, slot, true, blended});
    }
    return passes;
}
