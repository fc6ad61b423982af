#pragma once

#include "sync/ZelCriticalSection.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

namespace E2 {

class GLSLUniformBlock;
class RenderContext;
class RenderStaticBuffer;

// The factory of device buffers; each back end derives its own. The base
// makes nothing (a back end without buffers fails every geometry load). Its
// own code keeps the shared uniform blocks: blocks every shader of a context
// binds at a fixed binding point under a well-known name, one per context
// index (0 draw, 1 swap).
//
// Locks: the manager lock is the back ends' (statistics, buffer objects);
// the shared-block registry is written while the shaders are set up, before
// any draw reads it, and its lookups take no lock.
class RenderBufferManager
{
public:
    // Kinds of uniform data handed to CreateUniformData.
    static constexpr int32_t kKindInfluences = 1;
    static constexpr int32_t kKindShared = 2;
    static constexpr int32_t kKindUniformBuffer = 4;
    static constexpr int32_t kContextIndices = 2;
    static constexpr uint32_t kFirstBuckets = 8;

    RenderBufferManager();
    virtual ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    static RenderBufferManager* GetPublished();
    static void Publish(RenderBufferManager* manager);

    virtual bool Initialize() { return true; }
    virtual void ShutdownBuffers() {}
    virtual void BeginFrame(int32_t frame) { (void)frame; }
    // A counted device object, or null.
    virtual RenderStaticBuffer* CreateVertexBuffer(RenderContext* context, uint32_t count, uint32_t elementSize,
                                                   bool staticFlag, uint8_t usage, const uint8_t* data,
                                                   bool background);
    // Indices are 16-bit.
    virtual RenderStaticBuffer* CreateIndexBuffer(RenderContext* context, uint32_t count, bool staticFlag,
                                                  uint8_t usage, const uint8_t* data, bool background);
    // Makes (or refills) the device storage of a block: size bytes, of which
    // the first `bytes` are sent when copy is set; streamed storage is for
    // data replaced every frame. False in the base.
    virtual bool CreateUniformData(RenderContext* context, int32_t kind, GLSLUniformBlock* block, const void* data,
                                   uint32_t size, uint32_t bytes, bool copy, bool streamed);
    // Per-frame streaming rows; the base has none.
    virtual void* MapTransientBuffer(RenderContext* context, int32_t row, uint32_t* size, int32_t* index);
    virtual void UnmapTransientBuffer(RenderContext* context, int32_t row, int32_t index, uint32_t bytes);
    virtual void BindTransientRange(RenderContext* context, int32_t row, int32_t index, uint32_t offset,
                                    uint32_t size);
    // The back end's binding of a block's device storage; false in the base.
    virtual bool BindUniformBlockFallback(RenderContext* context, GLSLUniformBlock* block, uint32_t point);

    // Shared blocks. A slot already taken refuses a second block (false, the
    // first one kept); the registry takes its own reference.
    bool RegisterSharedBlock(const Zel::PString& name, int32_t contextIndex, uint32_t point, GLSLUniformBlock* block);
    bool BindSharedBlock(RenderContext* context, const Zel::PString& name);
    // Fills the context's block of the name (bytes < 0: the whole size) and
    // binds it when asked; false when the context has no block of the name.
    bool UpdateSharedBlock(RenderContext* context, const Zel::PString& name, const void* data, uint32_t size,
                           bool forceRecreate, bool bind, int32_t bytes = -1);
    bool BindUniformBlock(RenderContext* context, GLSLUniformBlock* block, uint32_t point);
    // Empties the registry (every entry released) back to its first buckets.
    void ResetSharedBlocks();

    // The registry as tests see it.
    GLSLUniformBlock* FindSharedBlock(const Zel::PString& name, int32_t contextIndex) const;
    bool GetSharedBinding(const Zel::PString& name, uint32_t* point) const;
    uint32_t GetSharedBucketCount() const { return uint32_t(m_buckets.size()); }
    size_t GetSharedBlockCount() const { return m_entries; }

    // The value a back end keeps here (the uniform offset alignment).
    int32_t GetBackEndValue() const { return m_backEndValue; }

protected:
    void SetBackEndValue(int32_t value) { m_backEndValue = value; }
    Zel::CriticalSection& ManagerLock() { return m_lock; }

private:
    struct SharedEntry
    {
        Zel::PString key;
        Zel::PString unused;
        uint32_t point = 0;
        GLSLUniformBlock* blocks[kContextIndices] = {};
        SharedEntry* next = nullptr;
    };
    static uint32_t BucketOf(const Zel::PString& key, size_t buckets);
    SharedEntry* Find(const Zel::PString& key) const;
    SharedEntry* FindOrAdd(const Zel::PString& key);
    void Grow();
    void FreeEntries();

    Zel::CriticalSection m_lock{"RenderBufferManager"};
    std::vector<SharedEntry*> m_buckets;
    size_t m_entries = 0;
    int32_t m_backEndValue = 0;
};

} // namespace E2
