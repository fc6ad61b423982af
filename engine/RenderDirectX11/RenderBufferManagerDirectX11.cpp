/*
 * Creates, fills and binds the Direct3D 11 buffers behind vertex, index and uniform data, and
 * keeps the memory counters in step. Vertex and index buffers are immutable and are replaced whole
 * when their data changes. Uniform blocks get a constant buffer on their first load and are
 * rewritten in place after that. Streamed uniforms come from rings of dynamic buffers, used in the
 * order BeginFrame, then map, unmap and bind for each piece. The newest manager built registers
 * itself, and static buffers reach the device through it when they are refilled.
 */
#include "RenderBufferManagerDirectX11.h"

#include "ConstantBufferBindings.h"
#include "DeviceContextDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "sync/ZelCriticalSection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace E2 {

namespace {

// Stored with release and loaded with acquire, so a thread that reads the pointer also sees the
// constructor's writes made before it.
std::atomic<RenderBufferManagerDirectX11*> g_registeredManager{nullptr};
// The block index of each ring: ring 0 binds at 3, ring 1 at 5 and ring 2 at 6.
constexpr int32_t kRingBlocks[RenderBufferManagerDirectX11::kRingCount] = {3, 5, 6};

// Null on a thread without a current device context; the callers then skip their counting.
MemoryCountersDirectX11* CurrentCounters()
{
    DeviceContextDirectX11* context = DeviceContextDirectX11::GetCurrentDeviceContext();
    return context ? &context->Counters() : nullptr;
}

ID3D11Device* DeviceOf(RenderDeviceDirectX11* device)
{
    return device ? device->GetDevice() : nullptr;
}

} // namespace

// A context of another type, or null, falls back to the calling thread's current one, so the
// result can still be null.
DeviceContextDirectX11* DeviceContextOf(RenderContext* context)
{
    if (auto* device = dynamic_cast<DeviceContextDirectX11*>(context))
        return device;
    return DeviceContextDirectX11::GetCurrentDeviceContext();
}

// UniformBlockDX11 ------------------------------------------------------------

UniformBlockDX11::UniformBlockDX11(int32_t kind, ID3D11Buffer* buffer, uint32_t bytes, uint32_t capacity)
    : m_kind(kind), m_buffer(buffer), m_bytes(bytes), m_capacity(capacity)
{
    // Counts the bytes asked for, not the rounded capacity.
    if (MemoryCountersDirectX11* counters = CurrentCounters())
        counters->uniformBytes[MemoryCountersDirectX11::UniformSlot(kind)] += bytes;
}

UniformBlockDX11::~UniformBlockDX11()
{
    if (MemoryCountersDirectX11* counters = CurrentCounters())
        counters->uniformBytes[MemoryCountersDirectX11::UniformSlot(m_kind)] -= m_bytes;
    // The constructor added no reference: this one is the creation reference handed over by
    // LoadUniformBlock.
    if (m_buffer)
        m_buffer->Release();
}

// Null until the block has been loaded by this back end, which is how BindUniformBlockFallback
// notices an unloaded block.
ID3D11Buffer* ConstantBufferOfBlock(const GLSLUniformBlock* block)
{
    if (!block)
        return nullptr;
    const auto* info = dynamic_cast<const UniformBlockDX11*>(block->GetAPIInfo());
    return info ? info->GetBuffer() : nullptr;
}

// StaticBufferData ------------------------------------------------------------

RenderBufferManagerDirectX11::StaticBufferData::StaticBufferData(uint32_t size, uint32_t stride, uint8_t flags,
                                                                 uint8_t extra)
    : m_size(size), m_stride(stride), m_flags(flags), m_extra(extra)
{
}

RenderBufferManagerDirectX11::StaticBufferData::~StaticBufferData()
{
    if (MemoryCountersDirectX11* counters = CurrentCounters()) {
        // Same choice as in CreateStaticBuffer, 0 for dynamic and 1 for static, so the size leaves
        // the counter it was added to.
        const int32_t category = (m_flags & kDynamic) ? 0 : 1;
        int64_t* counter =
            (m_flags & kVertex) ? &counters->staticVertexBytes[category] : &counters->staticIndexBytes[category];
        *counter -= m_size;
    }
    if (m_buffer)
        m_buffer->Release();
}

bool RenderBufferManagerDirectX11::StaticBufferData::Recreate(const uint8_t* data, uint32_t count, uint32_t stride)
{
    // The stride is fixed and the first size is the ceiling. The product is made in 64 bits:
    // 0x40000000 elements of 4 bytes would wrap to 0 in 32.
    if (stride != m_stride || uint64_t(count) * stride > m_size || !data || count == 0)
        return false;
    RenderBufferManagerDirectX11* manager = GetRegistered();
    ID3D11Device* device = manager ? DeviceOf(manager->m_device) : nullptr;
    if (!device)
        return false;
    // An immutable buffer cannot be rewritten, so new data means a new buffer, sized to the data
    // and possibly smaller than m_size. The counters stay at m_size.
    const D3D11_BUFFER_DESC desc = {count * stride,
                                    D3D11_USAGE_IMMUTABLE,
                                    (m_flags & kVertex) ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_INDEX_BUFFER,
                                    0,
                                    0,
                                    stride};
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    if (device->CreateBuffer(&desc, &initial, &buffer) < 0 || !buffer)
        return false;
    // The old buffer goes only once the new one exists, so a failed refill leaves the previous
    // contents bindable.
    if (m_buffer)
        m_buffer->Release();
    m_buffer = buffer;
    return true;
}

bool RenderBufferManagerDirectX11::StaticBufferData::Update(const uint8_t* data, uint32_t reserved, uint32_t count,
                                                            uint32_t elementSize, bool background)
{
    (void)reserved;
    (void)background;
    // Every update replaces the whole contents; elements past count are not carried over from the
    // old buffer.
    return Recreate(data, count, elementSize);
}

bool RenderBufferManagerDirectX11::StaticBufferData::Bind()
{
    DeviceContextDirectX11* context = DeviceContextDirectX11::GetCurrentDeviceContext();
    if (!context || !context->GetDeviceContext() || !m_buffer)
        return false;
    // The flag chosen at creation decides the binding point; vertex data goes to input slot 0,
    // from its first byte.
    if (m_flags & kVertex) {
        ID3D11Buffer* buffers[1] = {m_buffer};
        const UINT strides[1] = {m_stride};
        const UINT offsets[1] = {0};
        context->GetDeviceContext()->IASetVertexBuffers(0, 1, buffers, strides, offsets);
    } else {
        // A stride of 2 means 16-bit indices, any other stride 32-bit ones.
        context->GetDeviceContext()->IASetIndexBuffer(m_buffer,
                                                      m_stride == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT, 0);
    }
    return true;
}

// Manager ---------------------------------------------------------------------

RenderBufferManagerDirectX11::RenderBufferManagerDirectX11(RenderDeviceDirectX11* device) : m_device(device)
{
    for (int32_t i = 0; i < kRingCount; ++i)
        m_rings[i].blockIndex = kRingBlocks[i];
    // A later manager takes over the registration from an earlier one.
    g_registeredManager.store(this, std::memory_order_release);
}

RenderBufferManagerDirectX11::~RenderBufferManagerDirectX11()
{
    Shutdown();
    RenderBufferManagerDirectX11* self = this;
    // Clears the registration only if it still names this manager, so a newer one stays
    // registered. The local is needed because a failed exchange overwrites the expected value.
    g_registeredManager.compare_exchange_strong(self, nullptr);
}

RenderBufferManagerDirectX11* RenderBufferManagerDirectX11::GetRegistered()
{
    return g_registeredManager.load(std::memory_order_acquire);
}

bool RenderBufferManagerDirectX11::Initialize()
{
    SetBackEndValue(kOffsetAlignment);
    return true;
}

void RenderBufferManagerDirectX11::Shutdown()
{
    MemoryCountersDirectX11* counters = CurrentCounters();
    for (Ring& ring : m_rings) {
        for (ID3D11Buffer* buffer : ring.buffers) {
            // Each ring buffer was counted at the full ring size when it was made, so the same
            // amount is taken off here.
            if (counters)
                counters->uniformBytes[MemoryCountersDirectX11::UniformSlot(2)] -= ring.size;
            buffer->Release();
        }
        // Emptying the list makes a second call harmless, such as the destructor's after an
        // explicit Shutdown.
        ring.buffers.clear();
        ring.next = 0;
    }
}

void RenderBufferManagerDirectX11::BeginFrame(int32_t frame)
{
    for (Ring& ring : m_rings) {
        ring.frame = frame;
        // Rewinds the ring but keeps its buffers, so a frame that needs no more than earlier ones
        // creates none.
        ring.next = 0;
    }
}

RenderBufferManagerDirectX11::StaticBufferData* RenderBufferManagerDirectX11::CreateStaticBuffer(
    RenderContext* context, uint32_t size, uint32_t stride, bool dynamic, uint8_t extra, const uint8_t* data,
    bool vertex)
{
    ID3D11Device* device = DeviceOf(m_device);
    if (!device || size == 0 || !data)
        return nullptr;
    StaticBufferData* record = nullptr;
    {
        Zel::CriticalSection& lock = ManagerLock();
        // Guards the counter and the making of the record; the device call below runs outside the
        // lock.
        lock.Lock(-1);
        DeviceContextDirectX11* counted = DeviceContextOf(context);
        if (counted) {
            const int32_t category = dynamic ? 0 : 1;
            (vertex ? counted->Counters().staticVertexBytes : counted->Counters().staticIndexBytes)[category] += size;
        }
        record = new StaticBufferData(
            size, stride,
            uint8_t((dynamic ? StaticBufferData::kDynamic : 0) | (vertex ? StaticBufferData::kVertex : 0)), extra);
        lock.Unlock();
    }
    // Immutable even when dynamic is asked for: that flag picks the counter category, and later
    // changes go through Recreate.
    const D3D11_BUFFER_DESC desc = {
        size, D3D11_USAGE_IMMUTABLE, vertex ? D3D11_BIND_VERTEX_BUFFER : D3D11_BIND_INDEX_BUFFER, 0, 0, stride};
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    if (device->CreateBuffer(&desc, &initial, &record->m_buffer) < 0 || !record->m_buffer) {
        record->m_buffer = nullptr;
        // The record goes: its size leaves the counter it was added to.
        record->Release();
        return nullptr;
    }
    // Set only after the device buffer exists, so a record that failed does not carry it.
    record->m_flags |= StaticBufferData::kCreated;
    return record;
}

RenderStaticBuffer* RenderBufferManagerDirectX11::CreateVertexBuffer(RenderContext* context, uint32_t count,
                                                                     uint32_t stride, bool staticFlag, uint8_t extra,
                                                                     const uint8_t* data, bool background)
{
    (void)background;
    // Tested in 64 bits because the product passed on below is only 32 bits wide. The static flag
    // is turned round there, as the shared function takes a dynamic one.
    if (uint64_t(count) * stride > std::numeric_limits<uint32_t>::max())
        return nullptr;
    return CreateStaticBuffer(context, count * stride, stride, !staticFlag, extra, data, true);
}

RenderStaticBuffer* RenderBufferManagerDirectX11::CreateIndexBuffer(RenderContext* context, uint32_t count,
                                                                    bool staticFlag, uint8_t extra, const uint8_t* data,
                                                                    bool background)
{
    (void)background;
    // Indices are 2 bytes each, so the largest count accepted is 2147483647.
    if (uint64_t(count) * 2 > std::numeric_limits<uint32_t>::max())
        return nullptr;
    return CreateStaticBuffer(context, count * 2, 2, !staticFlag, extra, data, false);
}

// The first load creates the buffer, whatever update says. Later loads write only with update set;
// otherwise they succeed and leave the contents alone.
bool RenderBufferManagerDirectX11::LoadUniformBlock(RenderContext* context, int32_t kind, GLSLUniformBlock* block,
                                                    const void* data, uint32_t bytes, bool update, bool immutable,
                                                    ID3D11Buffer** buffer)
{
    // Cleared before any check, so a failed call never leaves a stale pointer with the caller.
    if (buffer)
        *buffer = nullptr;
    ID3D11Device* device = DeviceOf(m_device);
    // The upper limit leaves room for the rounding below, which adds 15 and would otherwise wrap.
    if (!block || !device || !data || bytes == 0 || bytes > std::numeric_limits<uint32_t>::max() - 15)
        return false;
    auto* info = dynamic_cast<UniformBlockDX11*>(block->GetAPIInfo());
    if (!info) {
        // Constant buffers need a size that is a multiple of 16: 20 bytes become 32, while 16 stay
        // 16.
        const uint32_t capacity = (bytes + 15) & ~15u;
        // The device reads the full capacity, so the data is staged with zeros after it instead of
        // reading past the caller's bytes.
        std::vector<uint8_t> staged(capacity, 0);
        std::memcpy(staged.data(), data, bytes);
        // An immutable buffer cannot take the UpdateSubresource below, so the flag suits blocks
        // that are loaded once.
        const D3D11_BUFFER_DESC desc = {
            capacity, immutable ? D3D11_USAGE_IMMUTABLE : D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {staged.data(), 0, 0};
        ID3D11Buffer* created = nullptr;
        if (device->CreateBuffer(&desc, &initial, &created) < 0 || !created)
            return false;
        info = new UniformBlockDX11(kind, created, bytes, capacity);
        block->SetAPIInfo(info);
    } else if (update) {
        DeviceContextDirectX11* target = DeviceContextOf(context);
        // The capacity is fixed by the first load: a block first loaded with 20 bytes can take up
        // to 32 later, and more is refused.
        if (bytes > info->GetCapacity() || !target || !target->GetDeviceContext())
            return false;
        // With no box given, the update copies the whole buffer, so the staging area has to cover
        // the capacity; the unused end becomes zeros.
        std::vector<uint8_t> staged(info->GetCapacity(), 0);
        std::memcpy(staged.data(), data, bytes);
        target->GetDeviceContext()->UpdateSubresource(info->GetBuffer(), 0, nullptr, staged.data(), 0, 0);
        m_uniformWrites.fetch_add(1);
        target->Counters().uniformUploads[MemoryCountersDirectX11::UniformSlot(kind)] += bytes;
        info->SetLoadedBytes(bytes);
    }
    // No reference is added here: the pointer is good for as long as the block keeps its buffer.
    if (buffer)
        *buffer = info->GetBuffer();
    return true;
}

bool RenderBufferManagerDirectX11::CreateUniformData(RenderContext* context, int32_t kind, GLSLUniformBlock* block,
                                                     const void* data, uint32_t size, uint32_t bytes, bool copy,
                                                     bool streamed)
{
    (void)streamed;
    // Data has to be non-null even when bytes is 0.
    if (!data || bytes > size)
        return false;
    // Bytes past the ones sent read as zeros.
    std::vector<uint8_t> whole(size, 0);
    if (bytes)
        std::memcpy(whole.data(), data, bytes);
    // The full size is loaded, so 20 bytes sent for a size of 64 are followed by 44 zeros. The
    // copy flag serves as the update flag.
    return LoadUniformBlock(context, kind, block, whole.data(), size, copy, false, nullptr);
}

void* RenderBufferManagerDirectX11::MapStreamBuffer(RenderContext* context, int32_t ring, uint32_t* size,
                                                    int32_t* index)
{
    DeviceContextDirectX11* target = DeviceContextOf(context);
    ID3D11Device* device = DeviceOf(m_device);
    if (ring < 0 || ring >= kRingCount || !target || !target->GetDeviceContext() || !device)
        return nullptr;
    Ring& r = m_rings[ring];
    ID3D11Buffer* buffer = nullptr;
    // Buffers made in earlier frames are handed out again in order; a new one is made once the
    // ring runs out.
    if (r.next < r.buffers.size()) {
        buffer = r.buffers[r.next];
    } else {
        const D3D11_BUFFER_DESC desc = {
            r.size, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        if (device->CreateBuffer(&desc, nullptr, &buffer) != S_OK || !buffer)
            return nullptr;
        r.buffers.push_back(buffer);
        target->Counters().uniformBytes[MemoryCountersDirectX11::UniformSlot(2)] += r.size;
    }
    // Advanced before the map, so a failed map still uses up its place until the next BeginFrame.
    const uint32_t handed = r.next++;
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discarding gives the caller new memory while the GPU may still read the old, so nothing
    // stalls; the earlier contents are lost and everything to be read has to be written again.
    if (target->GetDeviceContext()->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK)
        return nullptr;
    if (size)
        *size = r.size;
    if (index)
        *index = int32_t(handed);
    return mapped.pData;
}

void RenderBufferManagerDirectX11::UnmapStreamBuffer(RenderContext* context, int32_t ring, int32_t index,
                                                     uint32_t bytes)
{
    DeviceContextDirectX11* target = DeviceContextOf(context);
    if (ring < 0 || ring >= kRingCount || !target || !target->GetDeviceContext())
        return;
    Ring& r = m_rings[ring];
    // Accepts only indices handed out since the last BeginFrame, so a mapped buffer has to be
    // unmapped before the ring is rewound.
    if (index < 0 || uint32_t(index) >= r.next || size_t(index) >= r.buffers.size())
        return;
    target->GetDeviceContext()->Unmap(r.buffers[size_t(index)], 0);
    m_uniformWrites.fetch_add(1);
    // The byte count feeds the statistics only; the unmap itself covers the whole buffer.
    target->Counters().uploadedBytes += bytes;
}

void RenderBufferManagerDirectX11::BindStreamRange(RenderContext* context, int32_t ring, int32_t index, uint32_t offset,
                                                   uint32_t size)
{
    DeviceContextDirectX11* target = DeviceContextOf(context);
    if (ring < 0 || ring >= kRingCount || !target)
        return;
    Ring& r = m_rings[ring];
    if (index < 0 || size_t(index) >= r.buffers.size())
        return;
    BindUniformBlockRange(target->GetDeviceContext1(), r.blockIndex, r.buffers[size_t(index)], offset, size);
    // Recorded as no block, because a ring buffer belongs to none and has replaced whatever block
    // was bound at this index.
    if (RenderContextStateDirectX11* state = target->GetState())
        state->RecordUniformBlock(nullptr, r.blockIndex);
}

bool RenderBufferManagerDirectX11::BindUniformBlockFallback(RenderContext* context, GLSLUniformBlock* block,
                                                            uint32_t blockIndex)
{
    ID3D11Buffer* buffer = ConstantBufferOfBlock(block);
    DeviceContextDirectX11* target = DeviceContextOf(context);
    // False for a block that has no constant buffer yet, so LoadUniformBlock has to come first.
    if (!buffer || !target)
        return false;
    BindUniformBlockBuffer(target->GetDeviceContext(), int32_t(blockIndex), buffer);
    // Keeps the tracked state in step with the device after the direct bind.
    if (RenderContextStateDirectX11* state = target->GetState())
        state->RecordUniformBlock(block, int32_t(blockIndex));
    return true;
}

size_t RenderBufferManagerDirectX11::GetRingBufferCount(int32_t ring) const
{
    // Buffers made so far, which BeginFrame does not reduce; a ring out of range reads as 0.
    return (ring >= 0 && ring < kRingCount) ? m_rings[ring].buffers.size() : 0;
}

uint32_t RenderBufferManagerDirectX11::GetRingNextIndex(int32_t ring) const
{
    // Also the number of buffers handed out since the last BeginFrame.
    return (ring >= 0 && ring < kRingCount) ? m_rings[ring].next : 0;
}

int32_t RenderBufferManagerDirectX11::GetRingFrame(int32_t ring) const
{
    return (ring >= 0 && ring < kRingCount) ? m_rings[ring].frame : 0;
}

} // namespace E2
