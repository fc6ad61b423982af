#pragma once

#include "ORUInterface.h"

#include "buffers/ClientIndexBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "kuid/KUID.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class HolvarAssetAccessor;
class HolvarTextureResource;

namespace E2 {
class VertexDecl;
}

// The vertex buffers, index buffers, textures and materials one render
// plug-in asset creates through its graphics streams, under the ids the
// plug-in chose. One cache is shared by every plug-in thread of the asset
// (through shared ownership), so the same ids name the same objects in
// every world that runs the plug-in.
//
// The command operations read their payload from the stream (the executor
// has read the command id) and answer false only for a wrong object kind or
// too little buffer data; every other problem leaves the tables unchanged
// and succeeds. Creating an existing id never replaces the object.
//
// Counts and sizes from a plug-in are outside input: a vertex count must lie
// in 1..65536 and the stride equal the declaration's vertex size before any
// size is computed, an index count in 1..(buffer bytes / 2) and at most
// kMaxIndexCount, and sizes are computed in unsigned 64 bits. A texture path
// with a ".." component, a leading separator or a drive is refused.
//
// Lock order: the cache mutex (held by the executor for a whole stream, and
// by every operation here), then a texture resource's own lock. Texture
// loads run with the cache mutex released.
class ORUGraphicsResourceCache
{
public:
    static constexpr int32_t kMaxVertexCount = 65536;
    static constexpr int32_t kMaxIndexCount = 1 << 22;

    struct VertexBuffer
    {
        uint32_t id = 0;
        uint8_t format = 0;
        E2::VertexDecl* decl = nullptr;
        uint32_t stride = 0;
        CXAutoReference<ClientVertexBuffer> buffer;
    };
    struct IndexBuffer
    {
        uint32_t id = 0;
        CXAutoReference<ClientIndexBuffer> buffer;
    };
    struct MaterialRecord
    {
        CXAutoReference<ClientMaterial> material;
        // Texture slots whose texture had not loaded when they were set.
        std::map<std::string, uint32_t> pending;
    };
    // The accessor of the asset a texture comes from, or null when there is none.
    using TextureSourceFinder = std::function<HolvarAssetAccessor*(const KUID& asset)>;

    ORUGraphicsResourceCache();
    ~ORUGraphicsResourceCache();
    ORUGraphicsResourceCache(const ORUGraphicsResourceCache&) = delete;
    ORUGraphicsResourceCache& operator=(const ORUGraphicsResourceCache&) = delete;

    std::mutex& GetMutex() { return m_mutex; }
    // Where textures find their asset (the default finds none).
    void SetTextureSourceFinder(TextureSourceFinder finder) { m_findSource = std::move(finder); }

    // The vertex format's declaration name ("" for a format with none).
    static const char* VertexFormatName(int32_t format);
    // The texture's KUID as read: the null KUID outside the user-id ranges.
    static KUID TextureKUID(int32_t userId, int32_t contentId, int32_t version);
    // The texture file of a plug-in's path: canonical, extension "texture";
    // false for a path that could leave its asset.
    static bool TexturePath(const char* path, CXString& out);

    // --- Commands (called with the mutex held; the stream is after the id) ---
    bool CreateVertexBuffer(ORUHandle stream, bool offline, int32_t* recordedId);
    bool ReplaceVertices(ORUHandle stream, bool offline);
    bool DeleteVertexBuffer(ORUHandle stream);
    bool CreateIndexBuffer(ORUHandle stream, int32_t* recordedId);
    bool ReplaceIndices(ORUHandle stream);
    bool DeleteIndexBuffer(ORUHandle stream);
    bool LoadTexture(ORUHandle stream, bool offline, int32_t* recordedId);
    bool ReleaseTexture(ORUHandle stream);
    bool MaterialCreate(ORUHandle stream, int32_t* recordedId);
    bool MaterialDelete(ORUHandle stream);
    bool MaterialSet(int32_t command, ORUHandle stream);
    bool MaterialSetTexture(ORUHandle stream, bool offline);

    // --- Lookups (with the mutex held) ---
    VertexBuffer* FindVertexBuffer(uint32_t id);
    IndexBuffer* FindIndexBuffer(uint32_t id);
    MaterialRecord* FindMaterial(uint32_t id);
    HolvarTextureResource* FindTexture(uint32_t id);
    // Binds the pending slots whose texture is in the cache; every slot stops pending.
    void ResolvePendingTextures(MaterialRecord& record);
    // No slot pending and no texture of the material still loading.
    static bool IsMaterialReady(const MaterialRecord& record);
    // Loads the pending slots' textures with the mutex released (the lock is
    // the caller's hold on it); answers whether the material is ready then.
    bool LoadPendingTextures(uint32_t materialId, std::unique_lock<std::mutex>& lock);
    // Loads the texture with the mutex released; true once it has loaded.
    bool LoadTextureNow(uint32_t textureId, std::unique_lock<std::mutex>& lock);

    // Take the mutex: never call them with it held.
    size_t GetVertexBufferCount();
    size_t GetIndexBufferCount();
    size_t GetTextureCount();
    size_t GetMaterialCount();

private:
    // Reads a buffer object; false (after the warning) for anything else.
    static bool ReadBuffer(ORUHandle stream, const char* command, ORUHandle* buffer);
    void DropTexture(HolvarTextureResource* texture);

    std::mutex m_mutex;
    std::map<uint32_t, std::unique_ptr<VertexBuffer>> m_vertexBuffers;
    std::map<uint32_t, std::unique_ptr<IndexBuffer>> m_indexBuffers;
    std::map<uint32_t, HolvarTextureResource*> m_textures;
    std::map<uint32_t, std::unique_ptr<MaterialRecord>> m_materials;
    TextureSourceFinder m_findSource;
};
