#pragma once

#include "markers/MarkerRenderClient.h"

#include "memory/CXAutoReference.h"

#include <functional>
#include <map>
#include <memory>

class ClientChunk;
class ClientGeometryNode;
class ClientLOD;
class ClientMaterial;
class ClientMesh;
class ClientScene;
class ClientTexture;
class W2RenderWorld;
class W2Renderable;

// The markers' render-client calls made on the real client proxies: each
// handle holds one proxy (released with the handle), nodes go into the given
// scene, renderables into the given render world. Texture-group entries come
// from the texture source (none without one); a material's texture set to
// none gets a white texel of this client's, so the marker keeps its
// material's own look rather than the server's placeholder of a missing
// texture. The world's render-command thread makes every call.
class RenderClientMarkers : public MarkerRenderClient
{
public:
    using TextureSource = std::function<CXAutoReference<ClientTexture>(const KUID& group, int32_t entry)>;

    RenderClientMarkers(ClientScene* scene, W2RenderWorld* world, TextureSource textures = nullptr);
    ~RenderClientMarkers() override;

    Handle NewChunk() override;
    Handle NewMaterial(const char* name, const char* variant) override;
    Handle NewLOD(const char* name) override;
    Handle NewMesh() override;
    Handle NewGeometryNode() override;
    Handle GetTextureGroupEntry(const KUID& group, int32_t entry) override;
    void Release(Handle object) override;

    void SetVertexBuffer(Handle chunk, const char* declaration, uint32_t vertexCount) override;
    void SetBlendOverride(Handle material, const int32_t fields[6]) override;
    void SetTexture(Handle material, const char* name, Handle texture) override;
    void SetParameter(Handle material, const char* name, int32_t kind, const float* values) override;
    void SetUniformBlock(Handle material, const char* name, const void* bytes, size_t size) override;

    void AddChunk(Handle lod, Handle chunk) override;
    void AddMaterial(Handle lod, Handle material) override;
    void RemoveEntry(Handle lod, int32_t index) override;
    void SetLODCount(Handle mesh, int32_t count) override;
    void SetLOD(Handle mesh, int32_t index, Handle lod, float switchDistance) override;
    void SetBounds(Handle mesh, const float minimum[3], const float maximum[3]) override;

    void ShowMesh(Handle node, Handle mesh, uint32_t flags, const char* geometryName) override;
    void SetEnabled(Handle node, bool enabled) override;
    void SetNodePosition(Handle node, float x, float y, float z) override;
    void SetNodeOrientation(Handle node, const float orientation[4]) override;
    void AddToScene(Handle node) override;
    void RemoveFromScene(Handle node) override;

    Handle NewRenderable(Handle node) override;
    void AddToWorld(Handle renderable) override;
    void RemoveFromWorld(Handle renderable) override;
    void SetRenderableVisible(Handle renderable, bool visible) override;
    void SetRenderablePosition(Handle renderable, float x, float y, float z) override;

    size_t GetLiveCount() const { return m_objects.size(); }
    ClientMaterial* GetMaterial(Handle h) const;
    ClientMesh* GetMesh(Handle h) const;
    ClientLOD* GetLOD(Handle h) const;
    ClientChunk* GetChunk(Handle h) const;
    ClientGeometryNode* GetNode(Handle h) const;

private:
    struct Entry;
    Entry* Find(Handle h) const;
    Handle Keep(std::unique_ptr<Entry> entry);

    ClientScene* m_scene;
    W2RenderWorld* m_world;
    TextureSource m_textures;
    // Made at the first texture set to none.
    CXAutoReference<ClientTexture> m_white;
    std::map<Handle, std::unique_ptr<Entry>> m_objects;
    Handle m_next = 1;
};
