#pragma once

#include "ground/GroundHost.h"
#include "requests/StitchedMeshRequestGround.h"
#include "spec/SpecReference.h"

#include <functional>
#include <map>
#include <mutex>

class ClientMaterial;
class Ground;
class StitchedMeshSink;

// A world's ground drawn through its stitched-mesh world. Each ground pass
// becomes a StitchedMeshRequestGroundPass: a texture layer (or the editing
// grid) draws with the material its ground texture makes for (texture,
// grid, blend, season variant), shared by name; a whole-section pass draws
// with the section's minimap, taken when the pass is handed over (built then
// if need be), so the stitched worker never reaches into a section that may
// be going. Walls draw with their texture asset's wall material.
//
// Handles are the sink's identifiers. Completions run once the passes
// handed over before them are visible.
//
// Lock order: the lock alone (a leaf); materials are made outside it.
class GroundStitchedDraw final : public GroundDrawSink, public GroundPassMaterials
{
public:
    // The ground texture spec of a KUID (an empty reference: none).
    using SpecLookup = std::function<SpecReference(const KUID&)>;

    // The ground and the sink outlive this; so does every request made here.
    GroundStitchedDraw(Ground& ground, StitchedMeshSink& sink, SpecLookup lookup = {});
    ~GroundStitchedDraw() override;
    GroundStitchedDraw(const GroundStitchedDraw&) = delete;
    GroundStitchedDraw& operator=(const GroundStitchedDraw&) = delete;

    uint64_t SubmitGroundPass(const GroundPassRequest& request) override;
    uint64_t SubmitGroundWall(const GroundWallMesh& mesh) override;
    void ReleaseStitchedMesh(uint64_t handle) override;
    void QueueGroundCompletion(const void* area, std::function<void()> done) override;

    // On the stitched worker. passFlags is the season variant; section is
    // the key of a minimap taken at submission.
    CXAutoReference<MeshRenderMaterial> LayerMaterial(const void* section, const KUID& texture, bool grid, bool alpha,
                                                      int32_t passFlags) override;
    CXAutoReference<MeshRenderMaterial> SectionMaterial(const void* section) override;

    // The material a ground texture makes, by the ground texture's rules;
    // null when the KUID is no ground texture.
    static CXAutoReference<MeshRenderMaterial> MakeLayerMaterial(const SpecReference& spec, bool grid, bool alpha,
                                                                 uint8_t variant);
    // A minimap's material as the stitched world takes it: its type, name,
    // "texMain" and parameters, and the client material itself.
    static CXAutoReference<MeshRenderMaterial> MakeSectionMaterial(const ClientMaterial& minimap);

private:
    Ground& m_ground;
    StitchedMeshSink& m_sink;
    SpecLookup m_lookup;
    std::mutex m_lock;
    // Whole-section passes' materials by their request's key, until withdrawn.
    std::map<const void*, CXAutoReference<MeshRenderMaterial>> m_sectionMaterials;
    std::map<uint64_t, const void*> m_keys;
};
