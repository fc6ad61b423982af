/*
 * Routes mesh objects' plug-in meshes to the script library of their render plug-in and hands
 * ordinary renderable work to an inner renderer. For a plug-in mesh it looks the library up by
 * KUID on each call, derives an instance number from the object and mesh index, and computes a
 * placement from the object's current state. Creating, moving and destroying a mesh must therefore
 * use the same object and index. Without a matching library or an inner renderer, calls do nothing
 * or answer null, false or 0.
 */
#include "library/RenderPluginMeshRenderer.h"

#include "MeshObject.h"
#include "context/HolvarScriptContext.h"
#include "library/GSOLibraryRenderPlugin.h"

RenderPluginMeshRenderer::RenderPluginMeshRenderer(MeshObjectRenderer* inner, LibraryFinder findLibrary,
                                                   std::function<float(const WorldCoordinate& at)> groundHeight)
    : m_inner(inner), m_findLibrary(std::move(findLibrary)), m_groundHeight(std::move(groundHeight))
{
}

RenderPluginMeshRenderer::LibraryFinder RenderPluginMeshRenderer::InContext(HolvarScriptContext* context)
{
    // The finder holds the bare context pointer, so the context must outlive it. A null context
    // gives a finder that finds nothing.
    return [context](const KUID& plugin) { return context ? context->GetScriptLibrary(plugin) : nullptr; };
}

// The low 32 bits of the object's address plus the index: an object at 0x7f1200001000 with index 2
// gives 0x00001002. Nothing is stored, so the number can be worked out again for a move or destroy
// as long as the object stays at its address.
uint32_t RenderPluginMeshRenderer::InstanceOf(const MeshObject& object, uint32_t index)
{
    return uint32_t(reinterpret_cast<uintptr_t>(&object) + index);
}

// Gathers the object's and the mesh's transforms for PlaceRenderPluginMesh. They are read afresh
// on each call, so PluginMeshChanged sends the current state.
RenderPluginPlacement RenderPluginMeshRenderer::Place(MeshObject& object, uint32_t index) const
{
    RenderPluginPlacementSource source;
    // An object without an owner has no world coordinate to give, so the source keeps its defaults
    // for it.
    if (MeshObjectOwner* owner = object.GetOwner()) {
        source.hasWorldCoordinate = true;
        source.coordinate = owner->GetOwnerPlacement();
    }
    source.position = object.GetLocalPosition();
    source.orientation = object.GetLocalOrientation();
    object.GetMeshTransformInObject(index, source.meshOffset, source.meshOrientation);
    source.variation = object.GetMeshScale(index);
    source.groundHeight = m_groundHeight;
    return PlaceRenderPluginMesh(source);
}

// Null when no finder was given, when the plug-in has no library, or when the library found is of
// another class, so callers need only one test.
GSOLibraryRenderPlugin* RenderPluginMeshRenderer::FindLibrary(const KUID& plugin) const
{
    return m_findLibrary ? dynamic_cast<GSOLibraryRenderPlugin*>(m_findLibrary(plugin)) : nullptr;
}

HolvarScriptLibrary* RenderPluginMeshRenderer::FindPluginLibrary(const KUID& plugin)
{
    return FindLibrary(plugin);
}

bool RenderPluginMeshRenderer::CreatePluginMesh(const KUID& plugin, MeshObject& object, uint32_t index)
{
    // An object outside a world gets no instance, and the caller is told false.
    GSOLibraryRenderPlugin* library = object.GetWorld() ? FindLibrary(plugin) : nullptr;
    return library && library->CreateMeshInstance(object.GetSpec(), index, InstanceOf(object, index), Place(object, index));
}

// Unlike the other plug-in calls, this does not ask for a world, so an object that has already
// left its world can still remove its instance.
void RenderPluginMeshRenderer::DestroyPluginMesh(const KUID& plugin, MeshObject& object, uint32_t index)
{
    if (GSOLibraryRenderPlugin* library = FindLibrary(plugin))
        library->DestroyMeshInstance(object.GetSpec(), index, InstanceOf(object, index));
}

// Sends a fresh placement for the existing instance number; nothing is created here, and a change
// outside a world is ignored.
void RenderPluginMeshRenderer::PluginMeshChanged(const KUID& plugin, MeshObject& object, uint32_t index)
{
    GSOLibraryRenderPlugin* library = object.GetWorld() ? FindLibrary(plugin) : nullptr;
    if (library)
        library->SetMeshInstancePosition(object.GetSpec(), index, InstanceOf(object, index), Place(object, index));
}

bool RenderPluginMeshRenderer::PreloadPluginMesh(const KUID& plugin, MeshObject& object, uint32_t index)
{
    GSOLibraryRenderPlugin* library = object.GetWorld() ? FindLibrary(plugin) : nullptr;
    if (!library)
        return false;
    library->PreloadMesh(object.GetSpec(), index);
    // True means a library took the request, not that the mesh is loaded.
    return true;
}

// From here on the calls concern ordinary renderables and pass unchanged to the inner renderer.
// Without one, no renderable is made.
W2Renderable* RenderPluginMeshRenderer::CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index)
{
    return m_inner ? m_inner->CreateRenderable(spec, index) : nullptr;
}

void RenderPluginMeshRenderer::SetAlpha(W2Renderable& renderable, float alpha)
{
    if (m_inner)
        m_inner->SetAlpha(renderable, alpha);
}

AnimationTarget* RenderPluginMeshRenderer::GetAnimationTarget(W2Renderable& renderable)
{
    return m_inner ? m_inner->GetAnimationTarget(renderable) : nullptr;
}

void RenderPluginMeshRenderer::SetInteriorDrawing(W2Renderable& renderable, bool keepNodeFlags)
{
    if (m_inner)
        m_inner->SetInteriorDrawing(renderable, keepNodeFlags);
}

void RenderPluginMeshRenderer::SetMeshBounds(W2Renderable& renderable, const float (&minimum)[3],
                                             const float (&maximum)[3])
{
    if (m_inner)
        m_inner->SetMeshBounds(renderable, minimum, maximum);
}

uint32_t RenderPluginMeshRenderer::ReplaceTexture(W2Renderable& renderable, const Zel::PString& slotTexture,
                                                  MeshObjectSpecMixin& spec, const Zel::PString& replacement)
{
    // Without an inner renderer the answer is 0, as nothing was replaced.
    return m_inner ? m_inner->ReplaceTexture(renderable, slotTexture, spec, replacement) : 0;
}

uint32_t RenderPluginMeshRenderer::ReplaceTextureFromResource(W2Renderable& renderable, const Zel::PString& slotTexture,
                                                              const ResourceHandle& texture)
{
    return m_inner ? m_inner->ReplaceTextureFromResource(renderable, slotTexture, texture) : 0;
}
