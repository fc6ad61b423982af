#pragma once

#include "MeshObjectWorld.h"
#include "client/MeshClientBuild.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "memory/CXSafePointer.h"
#include "nodes/ClientGeometryNode.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClientMeshResourceServices;
class HolvarAssetAccessor;
class MeshLODTable;

// The render client as a world's mesh objects see it: each mesh-table entry
// they show becomes a renderable with a geometry node of its own showing the
// client mesh the services made of the entry's loaded levels, so what the
// world draws is what its mesh objects loaded (no file is read again). The
// node is also the entry's animation target, so an animated mesh's player
// poses it (its bone matrices; without a render world the skinning matrices
// stay on the client, listed with the renderable). With a render world the
// renderables join its scene; without one they are kept for a client that
// paints its scene itself (ForEachRenderable), and their nodes (and the mesh copies they are given)
// hold no server objects, as the services' client-side meshes hold none.
//
// A fading mesh's alpha goes to the materials of a copy of its mesh that is
// the renderable's own (the chunks shared), made at the first change; an
// interior mesh's blended chunks are replaced in that copy by chunks of the
// same data drawn with the interior flags.
// A texture replacement puts the texture into every slot of that copy whose
// texture has the slot texture's name (the slot keeps the name, so a later
// replacement finds it again); a replacement that cannot be loaded changes
// nothing. The texture loads at the call, on the world thread, without
// waiting for its upload. Each replacement of a texture the renderable's
// levels name is also kept as the file it names (its asset and path), for
// a client that paints the levels' textures itself from their files: a
// world loaded before any render server has materials without texture
// slots, and only the files say what a chunk shows. A later replacement of
// the same texture takes the earlier one's place; a file that is not there
// is not kept.
// Not built here: render plug-in meshes (refused).
//
// World thread only, like the mesh objects.
class ClientMeshObjectRenderer final : public MeshObjectRenderer
{
public:
    // renderWorld may be null; both outlive the renderer.
    ClientMeshObjectRenderer(ClientMeshResourceServices& meshes, W2RenderWorld* renderWorld);
    ~ClientMeshObjectRenderer() override;
    ClientMeshObjectRenderer(const ClientMeshObjectRenderer&) = delete;
    ClientMeshObjectRenderer& operator=(const ClientMeshObjectRenderer&) = delete;

    // A live renderable as made: its asset, its entry's name, the loaded
    // levels its node's mesh was made of, its node, the alpha last given it
    // and the skinning matrices its animation last posed it with (one per
    // bone of the first level; empty when never posed).
    // A texture file a replacement put in place of the texture of the name
    // (slotTexture, a texture file's name as the levels' materials name it):
    // the file's path in its asset's folder.
    struct ReplacedFile
    {
        Zel::PString slotTexture;
        KUID asset;
        CXString file;
    };
    struct Shown
    {
        const W2Renderable& renderable;
        const KUID& kuid;
        const Zel::PString& mesh;
        const MeshLODTable& levels;
        ClientGeometryNode& node;
        float alpha;
        const std::vector<Zel::Matrix4>& skinning;
        // Oldest first, one per texture name.
        const std::vector<ReplacedFile>& replaced;
    };
    // The file a level's texture file shows on the renderable: the last
    // replacement of its name's (the file's name, without folders, byte for byte), else the file itself in the
    // renderable's own asset (asset null).
    static void ShownTextureFile(const Shown& shown, const CXString& levelFile, KUID& asset, std::string& file);
    // Each renderable still alive, in the order made.
    void ForEachRenderable(const std::function<void(const Shown&)>& visit);
    size_t GetRenderableCount();

    // MeshObjectRenderer.
    W2Renderable* CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index) override;
    void SetAlpha(W2Renderable& renderable, float alpha) override;
    // The diffuse colour of the renderable's own materials; their alpha
    // stays the fade's.
    void SetColour(W2Renderable& renderable, const float (&rgba)[4]) override;
    AnimationTarget* GetAnimationTarget(W2Renderable& renderable) override;
    bool CreatePluginMesh(const KUID&, MeshObject&, uint32_t) override { return false; }
    void DestroyPluginMesh(const KUID&, MeshObject&, uint32_t) override {}
    void PluginMeshChanged(const KUID&, MeshObject&, uint32_t) override {}
    void SetInteriorDrawing(W2Renderable& renderable, bool keepNodeFlags) override;
    void SetMeshBounds(W2Renderable& renderable, const float (&minimum)[3], const float (&maximum)[3]) override;
    // The spec's texture file of the replacement's name (in the asset's own folder).
    uint32_t ReplaceTexture(W2Renderable& renderable, const Zel::PString& slotTexture, MeshObjectSpecMixin& spec,
                            const Zel::PString& replacement) override;
    // The handle's texture resource (a texture-group entry); 0 for a handle of another kind.
    uint32_t ReplaceTextureFromResource(W2Renderable& renderable, const Zel::PString& slotTexture,
                                        const ResourceHandle& texture) override;

    // Node flags an interior mesh drops unless it keeps them; the draw
    // flags its blended chunks (material blend mode 3) take.
    static constexpr uint32_t kInteriorClearedNodeFlags = 0x90;
    static constexpr uint32_t kInteriorChunkFlags = 21;
    static constexpr uint8_t kBlendedAlphaKind = 3;

private:
    struct Made
    {
        CXSafePointer<W2Renderable> renderable;
        KUID kuid;
        Zel::PString mesh;
        // Keeps the levels the node's mesh was made of (the animation
        // target's bones) for as long as the renderable lives.
        std::shared_ptr<const MeshLODTable> levels;
        CXAutoReference<ClientGeometryNode> node;
        CXAutoReference<GeometryNodeAnimationTarget> target;
        float alpha = 1.0f;
        // The node shows a copy of the mesh whose levels and materials are its own.
        bool ownMesh = false;
        bool interior = false;
        std::vector<ReplacedFile> replaced;
    };
    // Keeps the file as the replacement of the texture's name when the
    // renderable's levels name that texture and the file is there.
    void KeepReplacedFile(Made& m, const Zel::PString& slotTexture, const KUID& asset, HolvarAssetAccessor* files,
                          const CXString& file);
    // The renderable's own copy of its mesh, made at the first call.
    ClientMesh* OwnMesh(Made& m);
    // The record of a live renderable; null for one not made here.
    Made* Find(const W2Renderable& renderable);
    // The slots of the texture's name on the renderable's own copy take the
    // loaded texture; load runs once, only when a slot is found.
    uint32_t ReplaceSlots(W2Renderable& renderable, const Zel::PString& slotTexture,
                          const std::function<CXAutoReference<ClientTexture>()>& load);
    void ForgetGone();

    ClientMeshResourceServices& m_meshes;
    W2RenderWorld* m_renderWorld;
    std::vector<Made> m_made;
};
