#pragma once

#include "products/GSOProductQueue.h"

#include <memory>
#include <string>
#include <vector>

class MeshObject;
class MeshObjectAssetSpec;

// A product queue's visuals on its owner's mesh object: each unit shown is a
// mesh object of the product's own mesh table (a product's spec is no mesh
// spec, so the host reads the product's "mesh-table" into a mesh spec of its
// own, as a vehicle's body is read), hung from the owner's attachment point
// of the slot and sharing the owner's world, owner and hidden state; the
// fill mesh is the owner's own. A visual that leaves its point (its slot
// shown again) goes back on it at the point's origin.
//
// The owner's mesh object must outlive the host, and the queue removes its
// visuals through the host before it goes (GSOProductQueue::RemoveAllVisuals);
// visuals still held when the host goes leave their points first.
//
// World thread only, like the mesh objects.
class MeshQueueVisualHost final : public GSOQueueVisualHost
{
public:
    // description: the owner's spec as the log names it.
    MeshQueueVisualHost(MeshObject& owner, std::string description);
    ~MeshQueueVisualHost() override;
    MeshQueueVisualHost(const MeshQueueVisualHost&) = delete;
    MeshQueueVisualHost& operator=(const MeshQueueVisualHost&) = delete;

    MeshObject& GetOwner() const { return m_owner; }
    size_t CountVisuals() const { return m_visuals.size(); }
    // The mesh object of a visual the host made (null for anything else).
    MeshObject* MeshOf(Visual visual) const;

    bool HasAttachmentPoint(const std::string& name) override;
    void LockOwnerMeshes() override;
    std::string DescribeOwner() override { return m_description; }
    Visual CreateVisual(const SpecReference& product, const std::string& point) override;
    void DeleteVisual(Visual visual) override;
    const MarrowinSpec* GetVisualSpec(Visual visual) override;
    void PlaceVisual(Visual visual, const std::string& point) override;
    void FadeVisual(Visual visual, bool in, float seconds) override;
    bool SelectsMeshes(Visual visual) override;
    void SelectMesh(Visual visual, int32_t variant, float seconds) override;
    void LockVisualMeshes(Visual visual, bool lock) override;
    bool AreMeshesLoaded(Visual visual) override;
    int32_t FindOwnerMesh(const std::string& name) override;
    int32_t CountAnimationFrames(int32_t mesh) override;
    void AnimateOwnerMesh(int32_t mesh, float frame, float seconds) override;
    void ReplaceOwnerTexture(int32_t mesh, const char* name, const SpecReference& product) override;

private:
    struct Made;
    Made* Find(Visual visual) const;

    MeshObject& m_owner;
    std::string m_description;
    std::vector<std::unique_ptr<Made>> m_visuals;
};
