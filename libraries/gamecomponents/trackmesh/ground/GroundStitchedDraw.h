#pragma once

#include "ground/GroundHost.h"
#include "requests/StitchedMeshRequestGround.h"
#include "spec/SpecReference.h"

#include <functional>
#include <map>
#include <mutex>
#include <tuple>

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
// A world that draws each ground texture in its colour (the drive's
// picture) makes its passes' materials without their textures: the passes
// are stitched on the worker that builds them, and a client texture opened
// there would register with whichever render server is up while it draws.
// Those materials are this draw's own (their names are the textured ones'),
// a texture layer whose KUID is no ground texture spec still has one (named
// by its KUID: it is drawn in its texture's colour), a whole-section pass
// then takes no minimap, and the walls of one texture share one plain
// material (their texture's asset need not be installed).
//
// Lock order: the lock alone (a leaf); materials are made outside it.
class GroundStitchedDraw final : public GroundDrawSink, public GroundPassMaterials
{
public:
    // The ground texture spec of a KUID (an empty reference: none).
    using SpecLookup = std::function<SpecReference(const KUID&)>;

    enum class Textures
    {
        kBound, // the materials bind their ground textures (and minimaps)
        kNone,  // the materials carry no texture
    };

    // The ground and the sink outlive this; so does every request made here.
    GroundStitchedDraw(Ground& ground, StitchedMeshSink& sink, SpecLookup lookup = {},
                       Textures textures = Textures::kBound);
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
    // Without bound textures the material is a new one, shared by nobody.
    static CXAutoReference<MeshRenderMaterial> MakeLayerMaterial(const SpecReference& spec, bool grid, bool alpha,
                                                                 uint8_t variant, bool bindTextures = true);
    // A minimap's material as the stitched world takes it: its type, name,
    // "texMain" and parameters, and the client material itself.
    static CXAutoReference<MeshRenderMaterial> MakeSectionMaterial(const ClientMaterial& minimap);

    // Without bound textures: the one material of this draw's walls of the
    // texture (the shared wall material's type and parameters, no texture).
    CXAutoReference<MeshRenderMaterial> PlainWallMaterial(const KUID& texture);

private:
    Ground& m_ground;
    StitchedMeshSink& m_sink;
    SpecLookup m_lookup;
    const Textures m_textures;
    std::mutex m_lock;
    // Without bound textures: the layer materials by what they are made
    // for, and the one whole-section material.
    std::map<std::tuple<KUID, bool, bool, uint8_t>, CXAutoReference<MeshRenderMaterial>> m_plainLayers;
    CXAutoReference<MeshRenderMaterial> m_plainSection;
    std::map<KUID, CXAutoReference<MeshRenderMaterial>> m_plainWalls;
    // Whole-section passes' materials by their request's key, until withdrawn.
    std::map<const void*, CXAutoReference<MeshRenderMaterial>> m_sectionMaterials;
    std::map<uint64_t, const void*> m_keys;
};
