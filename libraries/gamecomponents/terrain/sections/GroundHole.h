#pragma once

#include "coordinates/WorldCoordinate.h"

#include <array>
#include <cstdint>
#include <vector>

// A hole a map object or a tunnel end cuts into a section's terrain. The
// fields are what the owner asked for; the derived part (areas, vertices,
// triangles) names vertices of the section's loaded grid by index (row *
// side + col) and is derived again after every load. Holes are not saved:
// their owners add them again when the world loads.
struct GroundHole
{
    static constexpr int kPortalOut = 0; // the ground falls behind the portal
    static constexpr int kPortalIn = 1;  // the ground rises behind the portal
    static constexpr int kArea = 2;
    static constexpr uint32_t kTagClassic = 0x486F6C43u; // 'HolC'
    static constexpr uint32_t kTagQuad = 0x486F6C51u;    // 'HolQ'

    const void* owner = nullptr; // compared, never dereferenced
    WorldCoordinate position;    // z: the height the hole holds the ground at
    float direction[3] = {1.0f, 0.0f, 0.0f};
    int32_t kind = kArea;
    float heightOffset = 0.0f;
    int32_t width = 1;
    int32_t depth = 1;
    float slope = 0.0f;

    // Derived. Areas (j * 3 + i, -1 none) under the corners (+40, +40),
    // (-40, +40), (-40, -40), (+40, -40) m around the position.
    std::array<int32_t, 4> areas{{-1, -1, -1, -1}};
    // Classic portals: vertices 1..8 (index 0..7), -1 where none.
    std::array<int32_t, 8> portal{{-1, -1, -1, -1, -1, -1, -1, -1}};
    // Quad portals: the row across the portal, the row one step on, the mouth.
    std::vector<int32_t> nearRow;
    std::vector<int32_t> farRow;
    std::vector<int32_t> mouth;
    // Triangles that close the ground around a diagonal portal.
    std::vector<std::array<int32_t, 3>> triangles;
    // Vertices whose surrounding ground is left out.
    std::vector<int32_t> covered;

    void ClearDerived()
    {
        areas = {{-1, -1, -1, -1}};
        portal = {{-1, -1, -1, -1, -1, -1, -1, -1}};
        nearRow.clear();
        farRow.clear();
        mouth.clear();
        triangles.clear();
        covered.clear();
    }
};
