#pragma once

#include "D3D11.h"
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "uniforms/GLSLUniformBlock.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace E2 {

class DeviceContextDirectX11;
class RenderDeviceDirectX11;

// The constant buffer behind a uniform block: its kind (1, 2, 4 or another),
// the buffer and the bytes last loaded. Its bytes are counted on the
// current context while it lives.
class UniformBlockDX11 : public GLSLUniformBlock::APIInfo
{
public:
    UniformBlockDX11(int32_t kind, ID3D11Buffer* buffer, uint32_t bytes, uint32_t capacity);
    ~UniformBlockDX11() override;

    ID3D11Buffer* GetBuffer() const { return m_buffer; }
    int32_t GetKind() const { return m_kind; }
    uint32_t GetLoadedBytes() const { return m_bytes; }
    // The buffer's size: the loaded size rounded up to 16 bytes.
    uint32_t GetCapacity() const { return m_capacity; }
    void SetLoadedBytes(uint32_t bytes) { m_bytes = bytes; }

private:
    int32_t m_kind;
    ID3D11Buffer* m_buffer;
    uint32_t m_bytes;
    uint32_t m_capacity;
};

// The block's constant buffer, or none.
ID3D11Buffer* ConstantBufferOfBlock(const GLSLUniformBlock* block);

// The Direct3D 11 buffer manager: immutable vertex and index buffers of
// geometry, the constant buffers of uniform blocks, and three streaming rings
// of 64 KiB constant buffers (ring 0 "TransformBuffer" block 3, ring 1
// "ObjectLightData" block 5, ring 2 "PSSMGenPerObjectData" block 6) that
// per-object data is written into each frame and bound by range on 11.1.
// Rings grow by one buffer per map past their end and restart at their first
// buffer every frame; only Shutdown releases them.
//
// Locks: the manager lock (base) guards only the counter update of static
// buffer creation; creation goes through the device, which takes any
// thread. Maps, binds and uniform updates run on the thread whose context is
// current; the ring reset on the drawing thread at the start of its frame.
class RenderBufferManagerDirectX11 : public RenderBufferManager
{
public:
    static constexpr uint32_t kRingBufferSize = 65536;
    static constexpr int32_t kRingCount = 3;
    static constexpr int32_t kOffsetAlignment = 256;

    // A geometry buffer: created immutable, replaced whole.
    class StaticBufferData : public RenderStaticBuffer
    {
    public:
        static constexpr uint8_t kCreated = 1;
        static constexpr uint8_t kDynamic = 2;
        static constexpr uint8_t kVertex = 4;

        StaticBufferData(uint32_t size, uint32_t stride, uint8_t flags, uint8_t extra);
        ~StaticBufferData() override;

        // False when the stride differs or count x stride exceeds the size;
        // otherwise a new immutable buffer of count x stride bytes replaces
        // the old one (kept when the creation fails).
        bool Recreate(const uint8_t* data, uint32_t count, uint32_t stride);
        bool Update(const uint8_t* data, uint32_t reserved, uint32_t count, uint32_t elementSize,
                    bool background) override;
        // Stream 0 with its stride for a vertex buffer; R16_UINT (stride 2) or
        // R32_UINT for an index buffer. On the current device context.
        bool Bind() override;

        ID3D11Buffer* GetBuffer() const { return m_buffer; }
        uint32_t GetSize() const { return m_size; }
        uint32_t GetStride() const { return m_stride; }
        uint8_t GetFlags() const { return m_flags; }
        uint8_t GetExtra() const { return m_extra; }

    private:
        friend class RenderBufferManagerDirectX11;
        ID3D11Buffer* m_buffer = nullptr;
        uint32_t m_size;
        uint32_t m_stride;
        uint8_t m_flags;
        uint8_t m_extra;
    };

    explicit RenderBufferManagerDirectX11(RenderDeviceDirectX11* device);
    ~RenderBufferManagerDirectX11() override;

    bool Initialize() override;
    void Shutdown();
    void ShutdownBuffers() override { Shutdown(); }
    void BeginFrame(int32_t frame) override;

    RenderStaticBuffer* CreateVertexBuffer(RenderContext* context, uint32_t count, uint32_t stride, bool staticFlag,
                                           uint8_t extra, const uint8_t* data, bool background) override;
    RenderStaticBuffer* CreateIndexBuffer(RenderContext* context, uint32_t count, bool staticFlag, uint8_t extra,
                                          const uint8_t* data, bool background) override;

    // The first load makes the block's constant buffer (bytes rounded up to
    // 16, immutable when asked), later loads with update copy the data in.
    // The data is staged through a zero-padded copy of the buffer's size, so
    // no more than bytes is read from it; an update larger than the buffer
    // is refused.
    bool LoadUniformBlock(RenderContext* context, int32_t kind, GLSLUniformBlock* block, const void* data,
                          uint32_t bytes, bool update, bool immutable, ID3D11Buffer** buffer);
    bool CreateUniformData(RenderContext* context, int32_t kind, GLSLUniformBlock* block, const void* data,
                           uint32_t size, uint32_t bytes, bool copy, bool streamed) override;

    // 65536 writable bytes of the ring's next buffer, or none.
    void* MapStreamBuffer(RenderContext* context, int32_t ring, uint32_t* size, int32_t* index);
    void UnmapStreamBuffer(RenderContext* context, int32_t ring, int32_t index, uint32_t bytes);
    void BindStreamRange(RenderContext* context, int32_t ring, int32_t index, uint32_t offset, uint32_t size);
    void* MapTransientBuffer(RenderContext* context, int32_t row, uint32_t* size, int32_t* index) override
    {
        return MapStreamBuffer(context, row, size, index);
    }
    void UnmapTransientBuffer(RenderContext* context, int32_t row, int32_t index, uint32_t bytes) override
    {
        UnmapStreamBuffer(context, row, index, bytes);
    }
    void BindTransientRange(RenderContext* context, int32_t row, int32_t index, uint32_t offset, uint32_t size) override
    {
        BindStreamRange(context, row, index, offset, size);
    }
    // Binds the block's constant buffer at every register of its block index
    // and records it in the context's binding cache; false without one.
    bool BindUniformBlockFallback(RenderContext* context, GLSLUniformBlock* block, uint32_t blockIndex) override;

    size_t GetRingBufferCount(int32_t ring) const;
    // Uniform data sent to the device: constant-buffer updates plus streamed
    // pieces unmapped, counted on any thread.
    uint64_t GetUniformWriteCount() const { return m_uniformWrites.load(); }
    uint32_t GetRingNextIndex(int32_t ring) const;
    int32_t GetRingFrame(int32_t ring) const;

    static RenderBufferManagerDirectX11* GetRegistered();

private:
    struct Ring
    {
        std::vector<ID3D11Buffer*> buffers;
        uint32_t next = 0;
        uint32_t size = kRingBufferSize;
        int32_t frame = 0;
        int32_t blockIndex = 0;
    };

    StaticBufferData* CreateStaticBuffer(RenderContext* context, uint32_t size, uint32_t stride, bool dynamic,
                                         uint8_t extra, const uint8_t* data, bool vertex);

    RenderDeviceDirectX11* m_device;
    Ring m_rings[kRingCount];
    std::atomic<uint64_t> m_uniformWrites{0};
};

// A render context's device context: itself when it is one, else the calling
// thread's current device context.
DeviceContextDirectX11* DeviceContextOf(RenderContext* context);

} // namespace E2
