#pragma once

#include "draw/UIVertex.h"

#include <cstdint>

// Clips a list of triangles against an axis-aligned rectangle, in place.
// Triangles wholly inside stay as they are; triangles wholly outside go;
// triangles across an edge are cut and fanned again, the new corners appended
// to the vertex array with position, colour and texture coordinates
// interpolated along the cut edges. vertexCount and indexCount are read and
// written; the capacities bound what may be appended. Returns false when no
// triangle is left or a capacity would be passed (the arrays are then not to
// be drawn), true otherwise.
bool ClipTrianglesToRect(UIVertex* vertices, uint32_t& vertexCount, uint32_t vertexCapacity, uint16_t* indices,
                         uint32_t& indexCount, uint32_t indexCapacity, const UIClipRect& rect);
