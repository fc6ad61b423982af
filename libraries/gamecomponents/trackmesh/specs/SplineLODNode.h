#pragma once

#include <cstdint>
#include <memory>

class TagContainer;
class MeshTableSpecMixin;

// A node of a track part's level-of-detail tree: a leaf names a mesh of the
// mesh table; an inner node chooses between its high- and low-detail
// children by planner mode, season, length, distance, tessellation and a
// positional random bias, and may cut its range into subdivisions.
struct SplineLODNode
{
    int32_t meshIndex = -1;
    uint8_t plannerOnly = 0;
    uint8_t seasonIndex = 255;
    float distanceSquared = 0.0f;
    float lengthSquared = 0.0f;
    float tessellationLength = 0.0f;
    float randomBias = 0.0f;
    int32_t subdivisions = 1;
    std::unique_ptr<SplineLODNode> highDetail;
    std::unique_ptr<SplineLODNode> lowDetail;

    // A leaf names a mesh (its index -1 when the table has no such entry).
    bool leaf = false;
    bool IsLeaf() const { return leaf; }

    // Null for a missing container or one without tags. build350: the asset
    // is of build 3.50 or later (planner and season tags are read).
    static std::unique_ptr<SplineLODNode> Read(const TagContainer& container, const MeshTableSpecMixin& table,
                                               bool build350, int depth = 0);
};
