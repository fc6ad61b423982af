#pragma once

#include "GLDeviceQueue.h"
#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace E2 {

class RenderBufferPool;
class RenderServerManager;

// Device memory the buffer manager's objects hold, by category. Shared with
// the objects so that one released after the manager still counts itself out.
struct BufferMemoryOpenGL
{
    std::atomic<int64_t> staticVertex{0};
    std::atomic<int64_t> dynamicVertex{0};
    std::atomic<int64_t> staticIndex{0};
    std::atomic<int64_t> dynamicIndex{0};
    std::atomic<int64_t> streaming{0};
    // Uniform kinds 1 (influences), 2 (shared blocks), 4 (uniform buffers)
    // and every other kind.
    std::atomic<int64_t> uniform[4] = {};
    static int32_t UniformSlot(int32_t kind);
};

// The OpenGL buffer manager: GL buffers behind vertex and index data,
// uniform blocks in GL uniform buffers whose names come from the server's
// buffer pool, per-frame streaming rows, and the binding of blocks to
// binding points. Every GL call runs on the device thread through the device
// queue (at once when already there), bound through GL_ARRAY_BUFFER,
// GL_ELEMENT_ARRAY_BUFFER or GL_UNIFORM_BUFFER with no vertex array bound, so
// no vertex array the draw code keeps is changed.
//
// Locks: the manager lock guards the statistics update of buffer creation;
// it is taken on the device thread inside a job, never around a queue wait.
class RenderBufferManagerOpenGL : public RenderBufferManager
{
public:
    static constexpr int32_t kRequiredBindings = 29; // binding points 0 to 28
    static constexpr int32_t kRows = 3;
    static constexpr uint32_t kRowBytes = 4194304;
    // The ring of per-draw blocks: a thousand nodes' transforms four times.
    static constexpr uint32_t kDrawRingBytes = 1048576;
    static constexpr int32_t kDeviceWaitMs = 5000;
    // Pool usage type of uniform buffers and its two kinds.
    static constexpr int32_t kPoolUsage = 2;
    static constexpr int32_t kPoolStreamed = 2;
    static constexpr int32_t kPoolDynamic = 3;

    // One GL vertex or index buffer.
    class StaticBufferData : public RenderStaticBuffer
    {
    public:
        static constexpr uint8_t kHoldsData = 1;
        static constexpr uint8_t kStatic = 2;
        static constexpr uint8_t kVertex = 4;

        StaticBufferData(GLDeviceQueueRef queue, std::shared_ptr<BufferMemoryOpenGL> memory, uint32_t name,
                         uint32_t size, uint64_t stride, uint8_t flags, uint8_t usage);
        ~StaticBufferData() override;
        // Writes count elements at the byte offset; false for another stride
        // or a range past the buffer. A write over the whole of a buffer that
        // holds data orphans its storage first.
        bool Update(const uint8_t* data, uint32_t offset, uint32_t count, uint32_t elementSize,
                    bool finish) override;
        // On the device thread: bound to its target.
        bool Bind() override;
        uint32_t GetName() const { return m_name; }
        uint32_t GetSize() const { return m_size; }
        uint8_t GetFlags() const { return m_flags.load(); }
        int32_t GetOrphanCount() const { return m_orphans.load(); }

    private:
        GLDeviceQueueRef m_queue;
        std::shared_ptr<BufferMemoryOpenGL> m_memory;
        uint32_t m_name;
        uint32_t m_size;
        uint64_t m_stride;
        std::atomic<uint8_t> m_flags;
        uint8_t m_usage;
        std::atomic<int32_t> m_orphans{0};
    };

    // The GL uniform buffer behind one uniform block; its name goes back to
    // the pool when the block lets it go.
    class UniformBlockAPIInfoOpenGL : public GLSLUniformBlock::APIInfo
    {
    public:
        UniformBlockAPIInfoOpenGL(int32_t kind, GLDeviceQueueRef queue, std::shared_ptr<RenderBufferPool> pool,
                                  std::shared_ptr<BufferMemoryOpenGL> memory);
        ~UniformBlockAPIInfoOpenGL() override;
        bool UpdateInPlace(const void* data, uint32_t bytes) override;

        int32_t kind;
        uint32_t name = 0;
        // A GLsync the drawing context waits for before its first bind: set
        // by an upload made on a context that neither draws nor swaps.
        void* fence = nullptr;
        uint32_t requested = 0;
        uint32_t allocated = 0;
        int32_t poolKind = kPoolDynamic;

    private:
        GLDeviceQueueRef m_queue;
        std::shared_ptr<RenderBufferPool> m_pool;
        std::shared_ptr<BufferMemoryOpenGL> m_memory;
    };

    RenderBufferManagerOpenGL(RenderServerManager* server, GLDeviceQueueRef queue);
    ~RenderBufferManagerOpenGL() override;

    // The device must offer more than 28 uniform binding points.
    bool Initialize() override;
    void ShutdownBuffers() override;
    void BeginFrame(int32_t frame) override;
    RenderStaticBuffer* CreateVertexBuffer(RenderContext* context, uint32_t count, uint32_t elementSize,
                                           bool staticFlag, uint8_t usage, const uint8_t* data,
                                           bool background) override;
    RenderStaticBuffer* CreateIndexBuffer(RenderContext* context, uint32_t count, bool staticFlag, uint8_t usage,
                                          const uint8_t* data, bool background) override;
    bool CreateUniformData(RenderContext* context, int32_t kind, GLSLUniformBlock* block, const void* data,
                           uint32_t size, uint32_t bytes, bool copy, bool streamed) override;
    // Streaming rows 0 to 2 (per-object blocks of the draw thread).
    void* MapTransientBuffer(RenderContext* context, int32_t row, uint32_t* size, int32_t* index) override;
    void UnmapTransientBuffer(RenderContext* context, int32_t row, int32_t index, uint32_t bytes) override;
    void BindTransientRange(RenderContext* context, int32_t row, int32_t index, uint32_t offset,
                            uint32_t size) override;
    bool BindUniformBlockFallback(RenderContext* context, GLSLUniformBlock* block, uint32_t point) override;
    // A block that changes with every draw (a node's transform), on the
    // device thread: written at the next aligned place of a ring buffer
    // without waiting for the draws that read the places before it, and bound
    // at the point as that range. A ring that is full starts again on fresh
    // storage, so the bytes of a draw not yet done are never overwritten.
    // False (nothing bound) off the device thread or when the device refuses.
    bool StreamDrawBlock(RenderContext* context, uint32_t point, const void* data, uint32_t bytes);
    // Whether rings made from now on stay mapped where the device can (on by
    // default; off, every block is written through an unsynchronised map).
    static void SetMappedDrawRing(bool on);
    // Times the ring started again on fresh storage; whether it stays mapped.
    uint64_t GetDrawRingRenewals() const { return m_ring.renewals; }
    bool IsDrawRingMapped() const { return m_ring.mapped != nullptr; }
    // The ring's present buffer (0 before the first block) and the bytes of
    // it taken.
    uint32_t GetDrawRingName() const { return m_ring.name; }
    uint32_t GetDrawRingUsed() const { return m_ring.used; }

    // The GL name behind a block, 0 without one.
    static uint32_t GetBlockBufferName(const GLSLUniformBlock* block);
    // Set once a block without a GL buffer was asked to bind.
    static bool WasBufferMissing();
    // Binds that first waited for an upload's fence.
    uint64_t GetFenceWaits() const { return m_fenceWaits.load(); }

    const BufferMemoryOpenGL& GetMemory() const { return *m_memory; }
    size_t GetRowBufferCount(int32_t row) const;
    RenderBufferPool* GetPool() const { return m_pool.get(); }

protected:
    // GL_MAX_UNIFORM_BUFFER_BINDINGS of the device.
    virtual int32_t QueryUniformBindings();

private:
    RenderStaticBuffer* Allocate(uint64_t size, uint64_t stride, bool staticFlag, uint8_t usage, bool vertex,
                                 const uint8_t* data, bool finish);
    bool LoadUniformBlock(int32_t kind, GLSLUniformBlock* block, const void* data, uint32_t size, uint32_t bytes,
                          bool update, bool streamed, bool fenced);

    struct Row
    {
        std::vector<uint32_t> names;
        int32_t used = 0;
        uint32_t size = kRowBytes;
        int32_t frame = 0;
        uint32_t point = 0;
    };

    RenderServerManager* m_server;
    GLDeviceQueueRef m_queue;
    std::shared_ptr<BufferMemoryOpenGL> m_memory = std::make_shared<BufferMemoryOpenGL>();
    std::shared_ptr<RenderBufferPool> m_pool;
    Row m_rows[kRows]; // the device thread's
    bool RenewDrawRing();

    struct DrawRing
    {
        uint32_t name = 0;
        uint32_t used = 0;
        void* mapped = nullptr; // kept mapped where the device can
        uint64_t renewals = 0;
    };
    DrawRing m_ring; // the device thread's
    uint32_t m_offsetAlignment = 256;
    std::atomic<uint64_t> m_fenceWaits{0};
};

} // namespace E2
