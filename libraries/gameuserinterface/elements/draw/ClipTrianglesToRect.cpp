/*
 * Cuts an indexed triangle list down to a rectangle inside the caller's own arrays. A triangle
 * crossing the border becomes a polygon that passes the left, top, right and bottom edges in turn,
 * two buffers swapping as input and output, and is then split into a fan. Progress is kept in
 * local counts that reach the caller on completion, so after running out of room the counts are
 * the old ones while the indices may already be partly overwritten.
 */
#include "draw/ClipTrianglesToRect.h"

#include <algorithm>
#include <vector>

namespace ClipTrianglesDetail {

// A corner of a polygon being clipped: an existing vertex, or a new one.
struct Corner
{
    UIVertex vertex;
    int32_t index; // -1 for a corner made by a cut
};

uint8_t Channel(uint32_t colour, int shift) { return uint8_t((colour >> shift) & 0xFF); }

// Blends byte by byte so that no channel carries into its neighbour. Adding 0.5 rounds to the
// nearest value: from 0 to 255 at t = 0.5 gives 128.
uint32_t LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = Channel(a, shift);
        const float cb = Channel(b, shift);
        float c = ca + (cb - ca) * t + 0.5f;
        c = std::clamp(c, 0.0f, 255.0f);
        out |= uint32_t(c) << shift;
    }
    return out;
}

UIVertex Lerp(const UIVertex& a, const UIVertex& b, float t)
{
    UIVertex v;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.z = a.z + (b.z - a.z) * t;
    v.colour = LerpColour(a.colour, b.colour, t);
    v.u = a.u + (b.u - a.u) * t;
    v.v = a.v + (b.v - a.v) * t;
    return v;
}

// Signed distance inside one edge: edge 0 left, 1 top, 2 right, 3 bottom.
float Inside(const UIVertex& v, int edge, const UIClipRect& r)
{
    switch (edge) {
    case 0:
        return v.x - float(r.x0);
    case 1:
        return v.y - float(r.y0);
    case 2:
        return float(r.x1) - v.x;
    default:
        return float(r.y1) - v.y;
    }
}

// Walks the closed outline, the last corner joining the first. A corner exactly on the edge counts
// as inside and stays.
void ClipAgainst(const std::vector<Corner>& in, std::vector<Corner>& out, int edge, const UIClipRect& r)
{
    out.clear();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const Corner& a = in[i];
        const Corner& b = in[(i + 1) % n];
        const float da = Inside(a.vertex, edge, r);
        const float db = Inside(b.vertex, edge, r);
        if (da >= 0.0f)
            out.push_back(a);
        if ((da >= 0.0f) != (db >= 0.0f)) {
            // The two distances lie on different sides of zero, so the divisor cannot be zero.
            // With da = 2 and db = -6 the cut falls at t = 0.25.
            const float t = da / (da - db);
            out.push_back(Corner{Lerp(a.vertex, b.vertex, t), -1});
        }
    }
}

} // namespace ClipTrianglesDetail

bool ClipTrianglesToRect(UIVertex* vertices, uint32_t& vertexCount, uint32_t vertexCapacity, uint16_t* indices,
                         uint32_t& indexCount, uint32_t indexCapacity, const UIClipRect& rect)
{
    using namespace ClipTrianglesDetail;
    // An empty rectangle keeps nothing, not even slivers on its edge.
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
        indexCount = 0;
        return false;
    }
    // The output overwrites the same index array, and a cut triangle can yield more indices than
    // it had, so the reading must come from a copy.
    const std::vector<uint16_t> source(indices, indices + indexCount);
    uint32_t outIndices = 0;
    uint32_t outVertices = vertexCount;
    std::vector<Corner> polygon;
    std::vector<Corner> scratch;
    polygon.reserve(9);
    scratch.reserve(9);

    for (size_t t = 0; t + 2 < source.size(); t += 3) {
        const uint16_t tri[3] = {source[t], source[t + 1], source[t + 2]};
        // vertexCount keeps its old value until the end, so a source index cannot reach a corner
        // appended during this call.
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
            continue;
        bool allInside = true;
        bool outsideOne = false;
        for (int edge = 0; edge < 4; ++edge) {
            int out = 0;
            for (uint16_t i : tri)
                if (Inside(vertices[i], edge, rect) < 0.0f)
                    ++out;
            if (out)
                allInside = false;
            // Corners beyond different edges may still have the rectangle between them, so
            // rejection needs all three beyond the same edge.
            if (out == 3)
                outsideOne = true;
        }
        if (outsideOne)
            continue;
        if (allInside) {
            if (outIndices + 3 > indexCapacity)
                return false;
            for (uint16_t i : tri)
                indices[outIndices++] = i;
            continue;
        }
        polygon.clear();
        for (uint16_t i : tri)
            polygon.push_back(Corner{vertices[i], int32_t(i)});
        for (int edge = 0; edge < 4 && !polygon.empty(); ++edge) {
            ClipAgainst(polygon, scratch, edge, rect);
            polygon.swap(scratch);
        }
        if (polygon.size() < 3)
            continue;
        // New corners become vertices; indices must stay within 16 bits.
        std::vector<uint16_t> fan;
        fan.reserve(polygon.size());
        for (Corner& c : polygon) {
            if (c.index >= 0) {
                fan.push_back(uint16_t(c.index));
                continue;
            }
            if (outVertices >= vertexCapacity || outVertices > 0xFFFF)
                return false;
            vertices[outVertices] = c.vertex;
            fan.push_back(uint16_t(outVertices));
            ++outVertices;
        }
        // Five corners give (0,1,2), (0,2,3) and (0,3,4). The polygon is convex, so a fan from its
        // first corner covers it.
        for (size_t i = 2; i < fan.size(); ++i) {
            if (outIndices + 3 > indexCapacity)
                return false;
            indices[outIndices++] = fan[0];
            indices[outIndices++] = fan[i - 1];
            indices[outIndices++] = fan[i];
        }
    }
    vertexCount = outVertices;
    indexCount = outIndices;
    return outIndices > 0;
}
