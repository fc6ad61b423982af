#pragma once

#include "scene/RenderPayload.h"

#include <cstdint>
#include <vector>

namespace E2 {

class DrawListGroup;
class RenderChunk;
class RenderMaterial;
class RenderView;
struct NodeInstanceRecord;

// One level of detail of a mesh: pairs of (chunk, material) by index, both
// counted. A cull files each complete pair into the view's draw lists by the
// chunk's draw kind and the material's blend group.
class RenderLOD : public RenderResource
{
public:
    RenderLOD() = default;
    ~RenderLOD() override;
    // Lets go of every chunk and material.
    bool PrepareForDelete() override;

    // Beyond the array and not growing: nothing; growing extends the array to
    // index + 1 with empty entries. Null is allowed.
    void SetChunk(RenderChunk* chunk, int32_t index, bool grow);
    void SetMaterial(RenderMaterial* material, int32_t index, bool grow);
    // Closes the gap in each array the index is inside of.
    void RemoveEntry(int32_t index);
    size_t GetChunkCount() const { return m_chunks.size(); }
    size_t GetMaterialCount() const { return m_materials.size(); }
    RenderChunk* GetChunk(size_t index) const { return index < m_chunks.size() ? m_chunks[index] : nullptr; }
    RenderMaterial* GetMaterial(size_t index) const
    {
        return index < m_materials.size() ? m_materials[index] : nullptr;
    }

    // Files the pairs for the node into the view's lists; true when a drawn
    // material has render textures.
    bool Collect(CullContext& context, RenderSceneNode* member, RenderNodeBase* node, SceneView* view,
                 const Matrix4& drawMatrix);

private:
    bool RouteColour(CullContext& context, DrawListGroup& lists, RenderSceneNode* member, RenderView* view,
                     NodeInstanceRecord* record, bool& added);
    void RouteDepth(CullContext& context, DrawListGroup& lists, RenderView* view, NodeInstanceRecord* record,
                    bool& added);

    std::vector<RenderChunk*> m_chunks;
    std::vector<RenderMaterial*> m_materials;
};

// What a geometry node draws: a table of levels of detail, each with the
// squared range up to which it is used. Entries hold a reference to their
// level, so a client that lets go of a level first never leaves the culls a
// dangling one (levels hold no meshes: no cycle).
//
// Commands run on the queue thread; selection and collects run on the cull
// threads of later frames, which the frame pipeline orders after them.
class RenderMesh : public RenderPayload
{
public:
    static constexpr float kUnlimited = 3.4028235e38f;
    // Finer levels are taken back only this much inside their squared range.
    static constexpr float kHysteresis = 1.1f;
    static constexpr uint32_t kSceneFlagNoHysteresis = 0x200;

    struct Entry
    {
        float rangeSquared = kUnlimited;
        RenderLOD* lod = nullptr;
    };

    RenderMesh() = default;
    ~RenderMesh() override;
    // Lets go of every level.
    bool PrepareForDelete() override;

    // Grows to n entries of unlimited range and no level, or cuts to n
    // (the levels cut off let go).
    void SetLODCount(int32_t n);
    // Only for index < count; a negative range leaves the stored one.
    void SetLOD(int32_t index, RenderLOD* lod, float range);
    void SetLODDistance(int32_t index, float range);
    int32_t GetLODCount() const { return int32_t(m_entries.size()); }
    const Entry* GetEntry(int32_t index) const
    {
        return index >= 0 && size_t(index) < m_entries.size() ? &m_entries[size_t(index)] : nullptr;
    }

    // The entry for the node in the view, or -1 (remembered in the view
    // that picks levels: the view itself or a shadow view's main view).
    int32_t SelectLOD(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix);
    int32_t PickLOD(RenderView* lodView, RenderSceneNode* member, float distanceSquared, bool remember);

    void Collect(CullContext& context, RenderSceneNode* member, RenderNodeBase* node, SceneView* view,
                 const Matrix4& drawMatrix) override;
    bool IsInRange(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix) override;

private:
    bool Populated(int32_t index) const { return m_entries[size_t(index)].lod != nullptr; }

    std::vector<Entry> m_entries;
};

} // namespace E2
