#pragma once

#include "vertices/GVERTEX.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

// One vertex of a ground area's draw batch (the 48-byte position, colour,
// normal, tangent, texture-coordinate format of the ground passes).
struct GroundAreaVertex
{
    float position[3] = {};
    uint32_t colour = 0;
    float normal[3] = {};
    float tangent[3] = {};
    float uv[2] = {};
};
static_assert(sizeof(GroundAreaVertex) == 48, "the ground passes' vertex format");

// The vertices and 16-bit indices of one pass of an area level (every three
// indices one triangle, counter-clockwise seen from above).
struct GroundAreaBatch
{
    std::vector<GroundAreaVertex> vertices;
    std::vector<uint16_t> indices;
    size_t TriangleCount() const { return indices.size() / 3; }
};

// Builds one level of a ground area (24 x 24 cells of the section grid, or
// 48 x 48 for a quad section's 5 m grid) into
// draw batches: the cells at the level's step, border cells as fans that
// keep every vertex of the area's edge so neighbouring areas at other levels
// meet without cracks, and one copy of each triangle per texture layer that
// touches it: the first pair (texture slot, placement) opaque into batch t,
// the others blended into batch 250 + t, alpha from the layers' weights.
// Vertices are shared between the triangles of one batch through per-vertex
// use lists. Batch 500 is the grid display mode's, 501 the whole-section
// texture's (no layers drawn).
//
// A builder is one thread's at a time; it reads the section's vertices as it
// finds them.
class GroundAreaMeshBuilder
{
public:
    static constexpr int kCells = 24;
    static constexpr int kGridBatch = 500;
    static constexpr int kSectionTextureBatch = 501;
    static constexpr int kBlendBase = 250;
    static constexpr int kMaxUses = 112;

    // The area's grid vertex at (row, col), 0..24 each; null: none.
    using VertexAt = std::function<const GVERTEX*(int row, int col)>;
    // Texture placement x: the 4 x 4 transform (rows of columns) of the
    // ground's placement table; null rows give u = x / 10, v = y / 10.
    using Transform = std::array<std::array<float, 4>, 4>;

    struct Input
    {
        VertexAt vertexAt;
        int32_t cells = kCells; // cells a side: 24 (classic) or 48 (quad)
        int16_t cellX = 0;
        int16_t cellY = 0;
        int32_t fineStep = 1;
        int32_t step = 1;
        int32_t layers = 1;    // texture layers drawn at this level
        bool gridMode = false; // the ground's display mode is not textured
        // Grid vertices (row, col) whose cells a hole leaves out (level 0).
        std::set<std::pair<int, int>> holeVertices;
        // Heights the holes give vertices (tunnel portals), and the
        // triangles that close the ground around diagonal portals (drawn as
        // given, sharing no vertices).
        std::map<const GVERTEX*, float> holeHeights;
        std::vector<std::array<const GVERTEX*, 3>> holeTriangles;
        const Transform* transforms = nullptr; // 256 entries or null
    };

    // False when the steps are zero, the step does not divide the cells, or holes
    // are asked for above the finest level.
    bool Build(const Input& input);
    const std::map<int, GroundAreaBatch>& GetBatches() const { return m_batches; }

    // The passes a built level makes, in drawing order: the grid pass alone
    // in grid mode; else the whole-section texture, then per texture slot the
    // section uses (ascending) its opaque and then its blended batch. A slot
    // without a material entry makes no pass (the grid and whole-section
    // passes use slot 0's).
    struct Pass
    {
        enum Kind : uint8_t
        {
            kTexture,
            kSectionTexture,
            kGrid
        };
        Kind kind = kTexture;
        int32_t slot = 0;
        bool blend = false;
        const GroundAreaBatch* batch = nullptr;
    };
    std::vector<Pass> MakePasses(const std::set<int32_t>& usedSlots,
                                 const std::function<bool(int32_t slot)>& hasMaterial) const;

    // The alpha of (slot, placement) at a vertex with n layers drawn.
    static uint8_t WeightFor(int n, const GVERTEX& v, uint8_t slot, uint8_t placement);

private:
    struct Use
    {
        uint8_t slot;
        uint8_t placement;
        bool blend;
        uint16_t index;
    };
    struct Corner
    {
        const GVERTEX* vertex;
        int row, col;
    };
    void Cell(int row, int col);
    void BorderFan(int row, int col);
    void Triangle(const Corner& a, const Corner& b, const Corner& c);
    void EmitPlain(int batch, const Corner& corner, bool sectionTexture);
    Corner At(int row, int col) const;
    std::vector<Use>* UsesOf(const Corner& corner);
    float HeightOf(const GVERTEX& v) const;
    void UV(uint8_t placement, const GVERTEX& v, float& u, float& w) const;

    const Input* m_input = nullptr;
    std::map<int, GroundAreaBatch> m_batches;
    std::vector<std::vector<Use>> m_uses; // (cells + 1) squared
    int m_side = kCells + 1;
};
