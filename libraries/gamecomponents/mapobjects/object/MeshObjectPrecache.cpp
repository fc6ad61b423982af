/*
 * Supplies the mesh precache with placements taken from a real mesh object instead of from the
 * mesh table alone. The install call hands the spec mixin a maker, and the maker wraps a spec in a
 * subject whose one temporary object answers the GetMesh calls made on it. Passing null as the
 * maker undoes the installation.
 */
#include "MeshObjectPrecache.h"

#include "MeshObject.h"
#include "animation/AnimationCache.h"
#include "spec/HolvarBaseSpec.h"

namespace MeshObjectPrecacheLocal
{

class ObjectSubject final : public MeshPrecacheSubject
{
public:
    explicit ObjectSubject(MeshObjectSpecMixin& spec)
        : m_spec(spec), m_object(SpecReference(&spec.GetOwnerSpec()), nullptr, false)
    {
    }
    bool GetMesh(uint32_t index, Mesh& out) override
    {
        MeshTableEntry* entry = m_spec.GetEntry(index);
        // The index must be valid in both the spec's table and the object; otherwise out is left
        // untouched.
        if (!entry || index >= m_object.GetMeshCount())
            return false;
        m_object.GetMeshTransformInObject(index, out.position, out.orientation);
        out.hasResource = entry->resource.IsOpened();
        out.mesh = out.hasResource ? entry->resource.GetMesh() : nullptr;
        if (out.mesh)
            out.bounds = entry->resource.GetBounds();
        out.collisionLevel = nullptr;
        out.animationFrames = 0;
        if (entry->animationFile.Length()) {
            const CXAutoReference<AnimationResource> animation = GetAnimationResource(
                m_spec.GetOwnerSpec().GetAccessor(), CXString(entry->animationFile.TextOrEmpty()));
            out.animationFrames = animation ? int32_t(animation->GetFrameCount()) : 0;
        }
        // By now out is filled even when the answer is false, so hasResource tells an unopened
        // resource from an opened one without a mesh.
        return out.mesh != nullptr;
    }

private:
    // Held by reference, so the spec must outlive the subject.
    MeshObjectSpecMixin& m_spec;
    MeshObject m_object;
};

} // namespace MeshObjectPrecacheLocal

std::unique_ptr<MeshPrecacheSubject> MakeMeshObjectPrecacheSubject(MeshObjectSpecMixin& spec)
{
    return std::make_unique<MeshObjectPrecacheLocal::ObjectSubject>(spec);
}

void InstallMeshObjectPrecacheSubject()
{
    MeshObjectSpecMixin::SetPrecacheSubjectMaker(
        [](MeshObjectSpecMixin& spec, W2WorldState*) { return MakeMeshObjectPrecacheSubject(spec); });
}

void RemoveMeshObjectPrecacheSubject() { MeshObjectSpecMixin::SetPrecacheSubjectMaker(nullptr); }
