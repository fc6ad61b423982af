#pragma once

#include "DriveSession.h"
#include "MeshObjectWorld.h"
#include "memory/CXSafePointer.h"
#include "renderables/W2Renderable.h"

#include <string>
#include <vector>

class W2WorldState;
class WorldList;

namespace drive {

// The mesh objects of a drive's world: the MeshObjectWorld its placed
// objects' mesh objects live in, and the render client they make their
// renderables through. The drive has no render client of its own (its
// picture is drawn whole each frame), so a renderable here is a node-less
// W2Renderable that the mesh object places and shows; a frame reads each
// live one's asset, mesh-table entry and world transform (Collect) and draws
// that mesh there.
//
// The stubs and full map objects of the world's object list embed their mesh objects (Embed),
// their meshes loaded at once, so that the leaves show at the first update
// of the camera's reach (ShowFrom) rather than after a background load.
//
// World thread only, like the mesh objects.
class DriveMeshObjects final : public MeshObjectRenderer
{
public:
    // clock: the world's simulation time in seconds.
    DriveMeshObjects(W2WorldState& world, std::function<double()> clock);
    ~DriveMeshObjects() override;
    DriveMeshObjects(const DriveMeshObjects&) = delete;
    DriveMeshObjects& operator=(const DriveMeshObjects&) = delete;

    MeshObjectWorld& World() { return m_world; }
    // Every stub of the list whose asset has a mesh spec embeds its mesh
    // object in the world's spatial hierarchy; the number that did.
    size_t Embed(WorldList& list);
    // Every stub of the list lets its mesh object go (before the list or the
    // world goes).
    static void Release(WorldList& list);
    // The camera's reach from a viewer standing at `at` (looking nowhere in
    // particular, so nothing is behind it): the world's spatial hierarchy
    // shows what is in reach and hides the rest.
    void ShowFrom(const WorldCoordinate& at);
    // The visible renderables of the world's mesh objects.
    void Collect(std::vector<DriveMeshView>& out);

    // MeshObjectRenderer.
    W2Renderable* CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index) override;
    void SetAlpha(W2Renderable&, float) override {}
    AnimationTarget* GetAnimationTarget(W2Renderable&) override { return nullptr; }
    bool CreatePluginMesh(const KUID&, MeshObject&, uint32_t) override { return false; }
    void DestroyPluginMesh(const KUID&, MeshObject&, uint32_t) override {}
    void PluginMeshChanged(const KUID&, MeshObject&, uint32_t) override {}
    void SetInteriorDrawing(W2Renderable&, bool) override {}
    void SetMeshBounds(W2Renderable&, const float (&)[3], const float (&)[3]) override {}
    uint32_t ReplaceTexture(W2Renderable&, const Zel::PString&, MeshObjectSpecMixin&, const Zel::PString&) override
    {
        return 0;
    }
    uint32_t ReplaceTextureFromResource(W2Renderable&, const Zel::PString&, const ResourceHandle&) override
    {
        return 0;
    }

private:
    // The world's particle manager, once its particles part has one: the
    // objects' emitters go there while their meshes exist.
    void FindParticles();

    struct Made
    {
        CXSafePointer<W2Renderable> renderable;
        KUID kuid;
        std::string mesh;
    };

    W2WorldState& m_state;
    MeshObjectWorld m_world;
    std::vector<Made> m_made;
};

} // namespace drive
