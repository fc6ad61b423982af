/*
 * Makes, places and removes the mesh objects that show a product queue's units, and passes the
 * queue's wishes on to the owner's own meshes. CreateVisual stores a record and hands out its
 * address as the handle; the other calls on a visual look the record up through Find, so an
 * unknown handle does nothing or gets a neutral answer. A mesh is taken off its attachment point
 * before its record is destroyed.
 */
#include "MeshQueueVisualHost.h"

#include "MeshObject.h"
#include "products/ProductAssetSpec.h"
#include "renderables/W2AttachmentPoint.h"
#include "spec/MeshObjectAssetSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "ui/ResourceHandle.h"

#include <algorithm>
#include <utility>

// What belongs to one shown unit. The order of members matters: they are destroyed from last to
// first, so the mesh goes before the spec it was made on.
struct MeshQueueVisualHost::Made
{
    SpecReference product;
    std::unique_ptr<MeshObjectAssetSpec> spec;
    std::unique_ptr<MeshObject> mesh;
    bool locked = false;
};

namespace meshqueuevisualhost {

void Detach(MeshObject& mesh)
{
    if (W2AttachmentPoint* parent = mesh.GetParent())
        parent->RemoveChild(&mesh);
}

} // namespace meshqueuevisualhost

MeshQueueVisualHost::MeshQueueVisualHost(MeshObject& owner, std::string description)
    : m_owner(owner), m_description(std::move(description))
{
}

MeshQueueVisualHost::~MeshQueueVisualHost()
{
    for (const std::unique_ptr<Made>& made : m_visuals)
        meshqueuevisualhost::Detach(*made->mesh);
}

// The handle is only compared with the stored addresses and not followed, so null or a foreign
// pointer simply finds nothing.
MeshQueueVisualHost::Made* MeshQueueVisualHost::Find(Visual visual) const
{
    for (const std::unique_ptr<Made>& made : m_visuals)
        if (made.get() == visual)
            return made.get();
    return nullptr;
}

MeshObject* MeshQueueVisualHost::MeshOf(Visual visual) const
{
    const Made* made = Find(visual);
    return made ? made->mesh.get() : nullptr;
}

bool MeshQueueVisualHost::HasAttachmentPoint(const std::string& name)
{
    return m_owner.FindAttachmentPoint(Zel::PString(name.c_str())) != nullptr;
}

void MeshQueueVisualHost::LockOwnerMeshes()
{
    m_owner.LockMeshes(2);
}

// The steps that return null come before the record is stored, so a refused product leaves no
// visual behind and nothing hanging on the owner.
GSOQueueVisualHost::Visual MeshQueueVisualHost::CreateVisual(const SpecReference& product, const std::string& point)
{
    W2AttachmentPoint* on = m_owner.FindAttachmentPoint(Zel::PString(point.c_str()));
    const auto* spec = dynamic_cast<const MarrowinSpec*>(product.Get());
    if (!on || !spec || spec->GetConfig().GetSoup(TagContainer::MakeTagName("mesh-table")).GetTagCount() == 0)
        return nullptr;
    auto made = std::make_unique<Made>();
    made->product = product;
    made->spec = std::make_unique<MeshObjectAssetSpec>(spec->GetKUID(), spec->GetAccessor(), spec->GetConfig());
    made->spec->Init();
    made->spec->LinkMeshes();
    // Entries in the config's table need not end up as meshes, so the count is checked again once
    // the spec is built.
    if (made->spec->GetMeshCount() == 0)
        return nullptr;
    // Loaded now, as a vehicle's body is: a unit shows from the step it comes
    // aboard (a world without a cull pass would never load it later).
    for (uint32_t i = 0; i < made->spec->GetMeshCount(); ++i)
        if (MeshTableEntry* entry = made->spec->GetEntry(i))
            entry->resource.LoadResource();
    made->mesh = std::make_unique<MeshObject>(SpecReference(made->spec.get()), m_owner.GetWorld(), false);
    made->mesh->SetOwner(m_owner.GetOwner());
    made->mesh->ShowAutoCreateMeshes();
    on->AddChild(made->mesh.get());
    made->mesh->RequestMeshes();
    m_visuals.push_back(std::move(made));
    // The vector holds pointers to the records, so this address stays good when the vector grows
    // or other visuals are erased.
    return m_visuals.back().get();
}

void MeshQueueVisualHost::DeleteVisual(Visual visual)
{
    const auto it = std::find_if(m_visuals.begin(), m_visuals.end(),
                                 [visual](const std::unique_ptr<Made>& made) { return made.get() == visual; });
    if (it == m_visuals.end())
        return;
    // The attachment point was given a plain pointer to the mesh; erasing first would leave it
    // with a destroyed child.
    meshqueuevisualhost::Detach(*(*it)->mesh);
    m_visuals.erase(it);
}

// Gives the product's own spec, not the mesh spec that the host built from it.
const MarrowinSpec* MeshQueueVisualHost::GetVisualSpec(Visual visual)
{
    const Made* made = Find(visual);
    return made ? dynamic_cast<const MarrowinSpec*>(made->product.Get()) : nullptr;
}

void MeshQueueVisualHost::PlaceVisual(Visual visual, const std::string& point)
{
    Made* made = Find(visual);
    W2AttachmentPoint* on = m_owner.FindAttachmentPoint(Zel::PString(point.c_str()));
    if (!made || !on)
        return;
    // The mesh is hung anew only if the point differs, but its local transform is reset either
    // way. If the point does not exist, the visual stays where it is.
    if (made->mesh->GetParent() != on) {
        meshqueuevisualhost::Detach(*made->mesh);
        on->AddChild(made->mesh.get());
    }
    made->mesh->SetLocalTransform(Zel::Vector3{0.0f, 0.0f, 0.0f}, Zel::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
}

void MeshQueueVisualHost::FadeVisual(Visual visual, bool in, float seconds)
{
    if (Made* made = Find(visual))
        made->mesh->FadeObject(in, seconds);
}

bool MeshQueueVisualHost::SelectsMeshes(Visual visual)
{
    const Made* made = Find(visual);
    return made && !made->spec->HasSeasonSelector() && made->spec->GetMeshDetailLevelCount() <= 1;
}

void MeshQueueVisualHost::SelectMesh(Visual visual, int32_t variant, float seconds)
{
    // A negative variant must not reach the cast: -1 would become mesh 4294967295.
    if (Made* made = Find(visual); made && variant >= 0)
        made->mesh->SelectMesh(uint32_t(variant), seconds);
}

void MeshQueueVisualHost::LockVisualMeshes(Visual visual, bool lock)
{
    Made* made = Find(visual);
    // Repeated calls with the same state are dropped, so the mesh gets one unlock for each lock
    // however often the queue asks.
    if (!made || made->locked == lock)
        return;
    made->locked = lock;
    if (lock)
        made->mesh->LockMeshes(1);
    else
        made->mesh->UnlockMeshes(1);
}

bool MeshQueueVisualHost::AreMeshesLoaded(Visual visual)
{
    Made* made = Find(visual);
    // An unknown visual counts as loaded, so a caller waiting for it is not held up.
    return !made || made->mesh->AreMeshesLoaded();
}

int32_t MeshQueueVisualHost::FindOwnerMesh(const std::string& name)
{
    const MeshObjectSpecMixin* spec = m_owner.GetMeshSpec();
    const uint32_t index = spec ? spec->FindMeshIndex(Zel::PString(name.c_str())) : MeshTableSpecMixin::kNoMesh;
    // The unsigned no-mesh value becomes -1, which the methods below that take an owner mesh turn
    // away by its sign.
    return index == MeshTableSpecMixin::kNoMesh ? -1 : int32_t(index);
}

int32_t MeshQueueVisualHost::CountAnimationFrames(int32_t mesh)
{
    const MeshObjectSpecMixin* spec = m_owner.GetMeshSpec();
    const MeshTableEntry* entry = spec && mesh >= 0 ? spec->GetEntry(uint32_t(mesh)) : nullptr;
    return entry ? entry->animationFrameCount : 0;
}

void MeshQueueVisualHost::AnimateOwnerMesh(int32_t mesh, float frame, float seconds)
{
    if (mesh >= 0)
        m_owner.SetMeshAnimationFrame(uint32_t(mesh), frame, seconds);
}

void MeshQueueVisualHost::ReplaceOwnerTexture(int32_t mesh, const char* name, const SpecReference& product)
{
    auto* spec = product.As<ProductAssetSpec>();
    // A product without a texture of its own leaves the mesh's present texture in place.
    if (mesh < 0 || !spec || !spec->HasProductTexture())
        return;
    m_owner.ReplaceTexture(Zel::PString(name), ResourceHandle(product, &spec->GetProductTexture(), false),
                           int32_t(mesh));
}
