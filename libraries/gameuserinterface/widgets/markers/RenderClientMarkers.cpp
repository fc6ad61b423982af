/*
 * Carries out the markers' calls on real client proxies, which it keeps in a map from handle to
 * entry. The New methods and GetTextureGroupEntry fill one entry each and store it through Keep;
 * later calls look the handle up again and act on the proxy found there. A handle that is 0,
 * released or of another kind yields null, and most calls then do nothing. Objects are joined from
 * the bottom up: chunks and materials into a level of detail, that into a mesh, the mesh into a
 * node, and the node into the scene or a renderable.
 */
#include "markers/RenderClientMarkers.h"

#include "buffers/ClientUniformBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "geometry/Bounds.h"
#include "interface/VertexDecl.h"
#include "material/ClientMaterial.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderables/W2Renderable.h"
#include "renderclient/ClientTexture.h"

#include <cstring>

// One handle's object. Just one of the members is set, and which one tells the handle's kind;
// there is no separate type tag, so a getter for another kind finds its member empty and returns
// null.
struct RenderClientMarkers::Entry
{
    CXAutoReference<ClientChunk> chunk;
    CXAutoReference<ClientMaterial> material;
    CXAutoReference<ClientLOD> lod;
    CXAutoReference<ClientMesh> mesh;
    CXAutoReference<ClientGeometryNode> node;
    CXAutoReference<ClientTexture> texture;
    std::unique_ptr<W2Renderable> renderable;
};

RenderClientMarkers::RenderClientMarkers(ClientScene* scene, W2RenderWorld* world, TextureSource textures)
    : m_scene(scene), m_world(world), m_textures(std::move(textures))
{
}

// Entries whose handles were not released end here. The loop clears the renderables while the node
// entries are still in the map; the map itself goes afterwards with the other members.
RenderClientMarkers::~RenderClientMarkers()
{
    // Renderables first: they hold their nodes.
    for (auto& [handle, entry] : m_objects)
        entry->renderable.reset();
}

// The pointer is borrowed from the map and stays good until that handle is released; adding other
// entries does not move it.
RenderClientMarkers::Entry* RenderClientMarkers::Find(Handle h) const
{
    auto it = m_objects.find(h);
    return it == m_objects.end() ? nullptr : it->second.get();
}

// Handles count up from 1, so 0 stays free to mean none. Releasing does not turn the counter back:
// after handles 1 and 2 are made and 2 is released, the next is 3, and a stale 2 finds nothing
// instead of a newer object.
RenderClientMarkers::Handle RenderClientMarkers::Keep(std::unique_ptr<Entry> entry)
{
    const Handle h = m_next++;
    m_objects.emplace(h, std::move(entry));
    return h;
}

// Null for an unknown handle and also for one of another kind, such as a mesh's; the four getters
// below work the same way. The caller gets a plain pointer and no reference of its own.
ClientMaterial* RenderClientMarkers::GetMaterial(Handle h) const
{
    Entry* e = Find(h);
    return e ? e->material.Get() : nullptr;
}
ClientMesh* RenderClientMarkers::GetMesh(Handle h) const
{
    Entry* e = Find(h);
    return e ? e->mesh.Get() : nullptr;
}
ClientLOD* RenderClientMarkers::GetLOD(Handle h) const
{
    Entry* e = Find(h);
    return e ? e->lod.Get() : nullptr;
}
ClientChunk* RenderClientMarkers::GetChunk(Handle h) const
{
    Entry* e = Find(h);
    return e ? e->chunk.Get() : nullptr;
}
ClientGeometryNode* RenderClientMarkers::GetNode(Handle h) const
{
    Entry* e = Find(h);
    return e ? e->node.Get() : nullptr;
}

RenderClientMarkers::Handle RenderClientMarkers::NewChunk()
{
    auto e = std::make_unique<Entry>();
    e->chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
    return Keep(std::move(e));
}

RenderClientMarkers::Handle RenderClientMarkers::NewMaterial(const char* name, const char* variant)
{
    auto e = std::make_unique<Entry>();
    e->material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    e->material->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(Zel::PString(name), Zel::PString(variant)));
    return Keep(std::move(e));
}

// The name is not used here: the proxy is made without one.
RenderClientMarkers::Handle RenderClientMarkers::NewLOD(const char*)
{
    auto e = std::make_unique<Entry>();
    e->lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    return Keep(std::move(e));
}

RenderClientMarkers::Handle RenderClientMarkers::NewMesh()
{
    auto e = std::make_unique<Entry>();
    e->mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    return Keep(std::move(e));
}

RenderClientMarkers::Handle RenderClientMarkers::NewGeometryNode()
{
    auto e = std::make_unique<Entry>();
    e->node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode());
    return Keep(std::move(e));
}

// A 0 from here can be passed straight on to SetTexture, which then binds the white texel, so
// callers need not test for a missing texture.
RenderClientMarkers::Handle RenderClientMarkers::GetTextureGroupEntry(const KUID& group, int32_t entry)
{
    if (!m_textures)
        return 0;
    CXAutoReference<ClientTexture> texture = m_textures(group, entry);
    if (!texture.Get())
        return 0;
    auto e = std::make_unique<Entry>();
    e->texture = texture;
    return Keep(std::move(e));
}

// Unknown handles, 0 and handles already released are ignored. Erasing the entry drops this
// client's reference to the proxy; it does not take a node out of the scene, which is
// RemoveFromScene's work and needs the handle still live.
void RenderClientMarkers::Release(Handle object)
{
    auto it = m_objects.find(object);
    if (it == m_objects.end())
        return;
    it->second->renderable.reset();
    m_objects.erase(it);
}

// Sets a vertex count and fills in no vertex data. With an unknown chunk or declaration the call
// ends before a buffer is made, so the chunk keeps the one it had.
void RenderClientMarkers::SetVertexBuffer(Handle chunk, const char* declaration, uint32_t vertexCount)
{
    ClientChunk* c = GetChunk(chunk);
    E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString(declaration));
    if (!c || !decl)
        return;
    auto vertices = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(decl));
    vertices->SetVertexCount(vertexCount);
    c->SetVertexBuffer(vertices.Get());
}

void RenderClientMarkers::SetBlendOverride(Handle material, const int32_t fields[6])
{
    ClientMaterial* m = GetMaterial(material);
    if (!m)
        return;
    // The first field goes to the constructor and the other five move down by one: 2, 8, 2, 0, 7,
    // 8 constructs with 2 and stores 8, 2, 0, 7, 8 in values[0] to values[4].
    auto* blend = new E2::RenderIface::BlendOverride(fields[0]);
    for (int i = 0; i < 5; ++i)
        blend->values[i] = fields[i + 1];
    // Made with one count, which passes to the material (the server releases it).
    m->SetOverride(blend);
}

// A texture handle of 0, an unknown one and one of another kind all lead to the white texel. It is
// made once, shared by all materials of this client and held outside the handle map, so
// GetLiveCount does not include it.
void RenderClientMarkers::SetTexture(Handle material, const char* name, Handle texture)
{
    ClientMaterial* m = GetMaterial(material);
    if (!m)
        return;
    Entry* t = Find(texture);
    ClientTexture* bound = t ? t->texture.Get() : nullptr;
    if (!bound) {
        if (!m_white.Get()) {
            CXAutoReference<ClientTexture> white = ClientTexture::Create();
            // A 1 by 1 picture of four bytes, all 0xFF. m_white is set only when loading succeeds;
            // after a failure it stays empty and the next call without a texture tries again.
            auto pixels = std::make_unique<uint8_t[]>(4);
            std::memset(pixels.get(), 0xFF, 4);
            // Waited for: a frame drawn while it loads would show the placeholder.
            if (white->LoadPixels(1, 1, std::move(pixels), ResourceSamplerDesc::LinearClamped(), true))
                m_white = white;
        }
        bound = m_white.Get();
    }
    m->SetTexture(Zel::PString(name), bound);
}

// The caller's array must hold as many floats as the kind asks for: one for kOneFloat, four for
// kFourFloats. Nothing here can check it.
void RenderClientMarkers::SetParameter(Handle material, const char* name, int32_t kind, const float* values)
{
    ClientMaterial* m = GetMaterial(material);
    if (!m)
        return;
    MaterialParameter p;
    p.type = kind;
    // Counts values of the kind, not floats: a colour of kind kFourFloats is still one value.
    p.count = 1;
    p.value = values;
    m->SetParameter(Zel::PString(name), p);
}

void RenderClientMarkers::SetUniformBlock(Handle material, const char* name, const void* bytes, size_t size)
{
    ClientMaterial* m = GetMaterial(material);
    // LoadData takes a 32-bit size, so a larger one would be cut short by the cast: 4294967312
    // bytes would become 16. An empty block is refused too and leaves the bound one in place.
    if (!m || !bytes || size == 0 || size > UINT32_MAX)
        return;
    // The server takes the block and frees it, also when it refuses it.
    auto* copy = new uint8_t[size];
    // The block given away must be the client's own, since the caller keeps its bytes and may
    // reuse them for the next frame.
    std::memcpy(copy, bytes, size);
    auto uniforms = CXAutoReference<ClientUniformBuffer>::Adopt(new ClientUniformBuffer());
    uniforms->LoadData(copy, uint32_t(size), ClientBuffer::kModeTransient);
    m->SetObject(Zel::PString(name), uniforms.Get());
}

void RenderClientMarkers::AddChunk(Handle lod, Handle chunk)
{
    ClientLOD* l = GetLOD(lod);
    ClientChunk* c = GetChunk(chunk);
    if (l && c)
        l->AddChunk(c);
}

void RenderClientMarkers::AddMaterial(Handle lod, Handle material)
{
    ClientLOD* l = GetLOD(lod);
    ClientMaterial* m = GetMaterial(material);
    if (l && m)
        l->AddMaterial(m);
}

void RenderClientMarkers::RemoveEntry(Handle lod, int32_t index)
{
    ClientLOD* l = GetLOD(lod);
    // The chunk count sets the range: with two chunks, indices 0 and 1 are removed, while 2 and -1
    // are ignored.
    if (l && index >= 0 && uint32_t(index) < l->GetChunkCount())
        l->RemoveEntry(uint32_t(index));
}

void RenderClientMarkers::SetLODCount(Handle mesh, int32_t count)
{
    if (ClientMesh* m = GetMesh(mesh))
        m->SetLODCount(count, false);
}

// The index is not compared with the mesh's level count here, so callers set the count first, as
// Compass::Create does.
void RenderClientMarkers::SetLOD(Handle mesh, int32_t index, Handle lod, float switchDistance)
{
    ClientMesh* m = GetMesh(mesh);
    ClientLOD* l = GetLOD(lod);
    if (m && l && index >= 0)
        m->SetLOD(uint32_t(index), l, switchDistance);
}

void RenderClientMarkers::SetBounds(Handle mesh, const float minimum[3], const float maximum[3])
{
    ClientMesh* m = GetMesh(mesh);
    if (!m)
        return;
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, BoxBounds{{minimum[0], minimum[1], minimum[2]}, {maximum[0], maximum[1], maximum[2]}});
    m->SetBounds(bounds);
}

// An unknown node ends the call, but an unknown mesh does not: the flags are still set and the
// node is given a null mesh. The geometry name is not used.
void RenderClientMarkers::ShowMesh(Handle node, Handle mesh, uint32_t flags, const char*)
{
    ClientGeometryNode* n = GetNode(node);
    if (!n)
        return;
    n->SetNodeFlags(flags);
    n->SetMesh(GetMesh(mesh));
}

void RenderClientMarkers::SetEnabled(Handle node, bool enabled)
{
    if (ClientGeometryNode* n = GetNode(node))
        n->SetEnabled(enabled);
}

void RenderClientMarkers::SetNodePosition(Handle node, float x, float y, float z)
{
    if (ClientGeometryNode* n = GetNode(node))
        n->SetPosition(Zel::Vector3{x, y, z});
}

// The four numbers are passed on in array order and are not normalised here.
void RenderClientMarkers::SetNodeOrientation(Handle node, const float q[4])
{
    if (ClientGeometryNode* n = GetNode(node))
        n->SetOrientation(Zel::Quaternion{q[0], q[1], q[2], q[3]});
}

// Without a scene this does nothing, so a client that only uses renderables can be built with a
// null one.
void RenderClientMarkers::AddToScene(Handle node)
{
    ClientGeometryNode* n = GetNode(node);
    if (n && m_scene)
        m_scene->AddNode(n);
}

void RenderClientMarkers::RemoveFromScene(Handle node)
{
    ClientGeometryNode* n = GetNode(node);
    if (n && m_scene)
        m_scene->RemoveNode(n);
}

// Unlike the other New calls this one can fail: an unknown node gives 0. The new entry is separate
// from the node's, so both handles need releasing, the renderable's first.
RenderClientMarkers::Handle RenderClientMarkers::NewRenderable(Handle node)
{
    ClientGeometryNode* n = GetNode(node);
    if (!n)
        return 0;
    auto e = std::make_unique<Entry>();
    e->renderable = std::make_unique<W2Renderable>(n);
    return Keep(std::move(e));
}

void RenderClientMarkers::AddToWorld(Handle renderable)
{
    Entry* e = Find(renderable);
    if (e && e->renderable)
        e->renderable->AssignWorld(m_world);
}

// Only the world assignment is cleared. The renderable and its handle live on, and AddToWorld can
// put it back.
void RenderClientMarkers::RemoveFromWorld(Handle renderable)
{
    Entry* e = Find(renderable);
    if (e && e->renderable)
        e->renderable->AssignWorld(nullptr);
}

void RenderClientMarkers::SetRenderableVisible(Handle renderable, bool visible)
{
    Entry* e = Find(renderable);
    if (e && e->renderable)
        e->renderable->SetVisible(visible);
}

// The position is local to the render origin, so the caller must send a new one when the origin
// moves, as Compass::UpdatePosition does.
void RenderClientMarkers::SetRenderablePosition(Handle renderable, float x, float y, float z)
{
    Entry* e = Find(renderable);
    if (e && e->renderable)
        e->renderable->SetLocalPosition(Zel::Vector3{x, y, z});
}
