/*
 * Turns what a map object and its mesh-table entry say about a plug-in mesh into the numbers an
 * instance command carries. One function takes a filled source struct and works out cells,
 * position and turn; the other finds a mesh's place in its object by climbing the table's
 * attachment chain. Neither keeps state, and the second's results have the form the first takes as
 * mesh offset and orientation.
 */
#include "library/RenderPluginPlacement.h"

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "table/MeshTableSpecMixin.h"

namespace {

Zel::Vector3 Sum(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return Zel::Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

// A chain longer than this is a loop the table's own checks let through.
constexpr int32_t kMostParents = 256;

} // namespace

RenderPluginPlacement PlaceRenderPluginMesh(const RenderPluginPlacementSource& source)
{
    RenderPluginPlacement out;
    const Zel::Vector3& offset = source.meshOffset;
    if (source.hasWorldCoordinate) {
        WorldCoordinate at = source.coordinate;
        // Cells and metres must agree before they are copied out: x 730 in cell 2 becomes x 10 in
        // cell 3.
        at.Normalise();
        const Zel::Vector3 turned = source.orientation.RotateVector(offset);
        out.cellX = at.cellX;
        out.cellY = at.cellY;
        out.position = Zel::Vector3{at.x + turned.x, at.y + turned.y, at.z + turned.z};
        if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) {
            const WorldCoordinate ground(at.cellX, at.cellY, out.position.x, out.position.y, out.position.z);
            // The turned height is replaced here, and the ground is asked at the turned place. An
            // offset of (2, 0, 1) with a quarter turn at (10, 20, 5) asks at (10, 22) and, with
            // ground 100, gives z 101.
            out.position.z = (source.groundHeight ? source.groundHeight(ground) : 0.0f) + offset.z;
        }
    } else {
        out.position = Zel::Vector3{source.position.x + offset.x, source.position.y + offset.y, source.position.z + offset.z};
    }
    out.angle = Zel::Multiply(source.orientation, source.meshOrientation).ToEuler().z;
    out.value = source.variation;
    return out;
}

void RenderPluginMeshInTable(MeshTableSpecMixin& table, uint32_t index, Zel::Vector3& position,
                             Zel::Quaternion& orientation)
{
    // Set first, so that the early returns below leave defined results.
    position = Zel::Vector3{};
    orientation = Zel::Quaternion{};
    const MeshTableEntry* entry = index < table.GetMeshCount() ? table.GetEntry(index) : nullptr;
    if (!entry)
        return;
    position = Zel::Vector3{entry->position[0], entry->position[1], entry->position[2]};
    orientation =
        Zel::Quaternion{entry->orientation[0], entry->orientation[1], entry->orientation[2], entry->orientation[3]};
    for (int32_t steps = 0; steps < kMostParents && entry->attachmentPoint.Length(); ++steps) {
        const int32_t parentIndex = entry->attachmentParent;
        MeshTableEntry* parent = parentIndex >= 0 && uint32_t(parentIndex) < table.GetMeshCount()
                                     ? table.GetEntry(uint32_t(parentIndex))
                                     : nullptr;
        if (!parent || !parent->resource.IsOpened())
            return;
        const CXAutoReference<HolvarIndexedMeshDefinition> lod = parent->resource.GetLOD(0);
        if (!lod)
            return;
        const auto at = lod->attachmentPoints.find(entry->attachmentPoint);
        if (at == lod->attachmentPoints.end())
            return;
        // Into the parent mesh's frame through its point, then into the
        // object's through the parent's own place.
        const Zel::Quaternion point{at->second.orientation[0], at->second.orientation[1], at->second.orientation[2],
                                    at->second.orientation[3]};
        // For a mesh at (1, 0, 0) on a point 2 m up with a quarter turn, this gives (0, 1, 2); a
        // parent turned a quarter and lifted 1 m then makes it (-1, 0, 3).
        position = Sum(Zel::Vector3{at->second.position[0], at->second.position[1], at->second.position[2]},
                       point.RotateVector(position));
        orientation = Zel::Multiply(point, orientation);
        const Zel::Quaternion own{parent->orientation[0], parent->orientation[1], parent->orientation[2],
                                  parent->orientation[3]};
        position = Sum(Zel::Vector3{parent->position[0], parent->position[1], parent->position[2]},
                       own.RotateVector(position));
        orientation = Zel::Multiply(own, orientation);
        entry = parent;
    }
}
