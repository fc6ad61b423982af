#pragma once

#include "MeshObjectWorld.h"
#include "library/RenderPluginPlacement.h"

#include <cstdint>
#include <functional>

class GSOLibraryRenderPlugin;
class HolvarScriptContext;
class HolvarScriptLibrary;

// A world's render client for its mesh objects with the render plug-ins in
// front: a mesh-table entry that names a plug-in library is drawn by that
// library (the world script context's library of the KUID), every other call
// goes to the render client it wraps. A KUID whose library is missing or is
// no plug-in library, or an object outside a world, draws nothing.
//
// An object's mesh is the plug-in instance of the low 32 bits of the
// object's address plus the mesh index; it is placed by the object's world
// coordinate (its owner's placement) or, without an owner, its position,
// its mesh's offset and turn in the object, the ground and its mesh scale.
// World thread only, like the mesh objects.
class RenderPluginMeshRenderer : public MeshObjectRenderer
{
public:
    using LibraryFinder = std::function<HolvarScriptLibrary*(const KUID& plugin)>;

    // inner may be null (no drawing of the program's own); ground may be null (0).
    RenderPluginMeshRenderer(MeshObjectRenderer* inner, LibraryFinder findLibrary,
                             std::function<float(const WorldCoordinate& at)> groundHeight);
    // The libraries of a script context (made on first use, as scripts ask).
    static LibraryFinder InContext(HolvarScriptContext* context);

    static uint32_t InstanceOf(const MeshObject& object, uint32_t index);
    RenderPluginPlacement Place(MeshObject& object, uint32_t index) const;
    GSOLibraryRenderPlugin* FindLibrary(const KUID& plugin) const;

    bool CreatePluginMesh(const KUID& plugin, MeshObject& object, uint32_t index) override;
    void DestroyPluginMesh(const KUID& plugin, MeshObject& object, uint32_t index) override;
    void PluginMeshChanged(const KUID& plugin, MeshObject& object, uint32_t index) override;
    // The library's PreloadMesh of the object's spec and index.
    bool PreloadPluginMesh(const KUID& plugin, MeshObject& object, uint32_t index) override;
    // FindLibrary's library (a plug-in library only).
    HolvarScriptLibrary* FindPluginLibrary(const KUID& plugin) override;

    W2Renderable* CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index) override;
    void SetAlpha(W2Renderable& renderable, float alpha) override;
    AnimationTarget* GetAnimationTarget(W2Renderable& renderable) override;
    void SetInteriorDrawing(W2Renderable& renderable, bool keepNodeFlags) override;
    void SetMeshBounds(W2Renderable& renderable, const float (&minimum)[3], const float (&maximum)[3]) override;
    uint32_t ReplaceTexture(W2Renderable& renderable, const Zel::PString& slotTexture, MeshObjectSpecMixin& spec,
                            const Zel::PString& replacement) override;
    uint32_t ReplaceTextureFromResource(W2Renderable& renderable, const Zel::PString& slotTexture,
                                        const ResourceHandle& texture) override;

private:
    MeshObjectRenderer* m_inner;
    LibraryFinder m_findLibrary;
    std::function<float(const WorldCoordinate& at)> m_groundHeight;
};
