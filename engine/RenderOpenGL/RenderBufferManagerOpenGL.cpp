/*
 * Creates, fills, binds and counts the OpenGL vertex, index and uniform buffers. Work that needs a
 * context goes through the device queue as a job the caller waits for, while per-draw streaming
 * runs directly on the thread that does the draw work. Uniform blocks take their names from a
 * shared pool and give them back when their info dies; transient rows and the draw ring belong to
 * the manager. Initialize must succeed before blocks can be loaded, BeginFrame makes the rows
 * reusable, and ShutdownBuffers returns what the manager holds. The memory counters are shared
 * with the buffers, so additions and subtractions have to match.
 */
#include "RenderBufferManagerOpenGL.h"

#include "RenderContextOpenGL.h"
#include "buffers/RenderBufferPool.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace E2 {

namespace {

constexpr const char* kSourceFile = "RenderBufferManagerOpenGL";
// Raised when a block is bound without a buffer name and read by WasBufferMissing. It is shared by
// all managers and stays raised.
std::atomic<bool> g_missingBuffer{false};

// The usage value counts for static buffers alone: there 1 gives GL_STATIC_DRAW and other values
// GL_STREAM_DRAW. Update needs the same answer as Allocate, so both call this.
GLenum UsageOf(bool staticFlag, uint8_t usage)
{
    if (!staticFlag)
        return GL_DYNAMIC_DRAW;
    return usage == 1 ? GL_STATIC_DRAW : GL_STREAM_DRAW;
}

// Binding an element buffer while a vertex array is bound would change that
// array: the jobs edit buffers with none bound and put the caller's back.
class NoVertexArray
{
public:
    NoVertexArray()
    {
        // Zero means the caller had no array bound, and then both the unbind and the restore are
        // skipped.
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_bound);
        if (m_bound)
            glBindVertexArray(0);
    }
    ~NoVertexArray()
    {
        if (m_bound)
            glBindVertexArray(GLuint(m_bound));
    }
    // A copy would bind the array again at the end of its own scope, perhaps after the caller had
    // moved on to another one.
    NoVertexArray(const NoVertexArray&) = delete;
    NoVertexArray& operator=(const NoVertexArray&) = delete;

private:
    GLint m_bound = 0;
};

} // namespace

// Picks the uniform counter for a block kind: 1, 2 and 4 have slots 0, 1 and 2, and other kinds
// share slot 3. A block's bytes are added and taken off by the same kind, so the mapping must stay
// the same while blocks live.
int32_t BufferMemoryOpenGL::UniformSlot(int32_t kind)
{
    switch (kind) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return 3;
    }
}

// ---- static buffers --------------------------------------------------------

RenderBufferManagerOpenGL::StaticBufferData::StaticBufferData(GLDeviceQueueRef queue,
                                                              std::shared_ptr<BufferMemoryOpenGL> memory,
                                                              uint32_t name, uint32_t size, uint64_t stride,
                                                              uint8_t flags, uint8_t usage)
    : m_queue(std::move(queue)), m_memory(std::move(memory)), m_name(name), m_size(size), m_stride(stride),
      m_flags(flags), m_usage(usage)
{
}

// Takes the size off the counter Allocate added it to. That works because Update adds kHoldsData
// to the flags and leaves kStatic and kVertex as they were made.
RenderBufferManagerOpenGL::StaticBufferData::~StaticBufferData()
{
    const uint8_t flags = m_flags.load();
    const bool isStatic = (flags & kStatic) != 0;
    std::atomic<int64_t>& counter = (flags & kVertex) ? (isStatic ? m_memory->staticVertex : m_memory->dynamicVertex)
                                                      : (isStatic ? m_memory->staticIndex : m_memory->dynamicIndex);
    counter.fetch_sub(int64_t(m_size));
    // Copied because the posted job may run after this object is gone.
    const GLuint name = m_name;
    if (name && m_queue)
        m_queue->Post([name] { glDeleteBuffers(1, &name); }); // closed: it goes with the context
}

// Overwrites part or all of the buffer from the caller's data and waits for the device to do it.
// The call fails without touching the buffer when the stride differs, the data is null, the range
// is empty or it ends past the buffer.
bool RenderBufferManagerOpenGL::StaticBufferData::Update(const uint8_t* data, uint32_t offset, uint32_t count,
                                                         uint32_t elementSize, bool finish)
{
    if (uint64_t(elementSize) != m_stride) {
        Zel::LogError("StaticBufferData::UpdateData> stride %u is not the buffer's %llu", elementSize,
                      static_cast<unsigned long long>(m_stride));
        return false;
    }
    // Worked out in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits and slip
    // past the size check.
    const uint64_t bytes = uint64_t(count) * m_stride;
    if (!data || bytes == 0 || uint64_t(offset) + bytes > m_size) {
        Zel::LogError("StaticBufferData::UpdateData> %llu bytes at %u do not fit a buffer of %u",
                      static_cast<unsigned long long>(bytes), offset, m_size);
        return false;
    }
    const GLenum target = (m_flags.load() & kVertex) ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    const bool ok = m_queue && m_queue->Call(
                                   [&] {
                                       NoVertexArray none;
                                       glBindBuffer(target, m_name);
                                       // A write over the whole of a filled buffer first gives up
                                       // the old storage, so the driver need not wait for draws
                                       // still reading it. A partial write has to keep the
                                       // remaining bytes, and a buffer that was never filled has
                                       // no contents to give up.
                                       if (offset == 0 && bytes == m_size && (m_flags.load() & kHoldsData)) {
                                           glBufferData(target, GLsizeiptr(m_size), nullptr,
                                                        UsageOf((m_flags.load() & kStatic) != 0, m_usage));
                                           m_orphans.fetch_add(1);
                                       }
                                       glBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), data);
                                       if (finish)
                                           glFinish();
                                       glBindBuffer(target, 0);
                                       return glGetError() == GL_NO_ERROR;
                                   },
                                   kDeviceWaitMs);
    if (!ok) {
        Zel::LogError("StaticBufferData::UpdateData> the device did not take %llu bytes",
                      static_cast<unsigned long long>(bytes));
        return false;
    }
    // Set after the device took the bytes, so a failed first write does not make the next full one
    // orphan the storage.
    m_flags.fetch_or(kHoldsData);
    return true;
}

// Binds on the calling thread's context, with no trip through the queue. An index buffer becomes
// part of the vertex array bound at that moment, so the caller has to bind its array first.
bool RenderBufferManagerOpenGL::StaticBufferData::Bind()
{
    glBindBuffer((m_flags.load() & kVertex) ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER, m_name);
    return true;
}

// ---- uniform buffers -------------------------------------------------------

RenderBufferManagerOpenGL::UniformBlockAPIInfoOpenGL::UniformBlockAPIInfoOpenGL(
    int32_t kind, GLDeviceQueueRef queue, std::shared_ptr<RenderBufferPool> pool,
    std::shared_ptr<BufferMemoryOpenGL> memory)
    : kind(kind), m_queue(std::move(queue)), m_pool(std::move(pool)), m_memory(std::move(memory))
{
}

// Gives the name back to the pool under its allocated size, but lowers the counter by the
// requested one, as it was raised: a block of 28 bytes in 32 bytes of storage returns 32 and
// subtracts 28. The shared pool pointer keeps the pool alive until the last block has done this.
RenderBufferManagerOpenGL::UniformBlockAPIInfoOpenGL::~UniformBlockAPIInfoOpenGL()
{
    if (void* pending = fence; pending && m_queue)
        m_queue->Post([pending] { glDeleteSync(static_cast<GLsync>(pending)); });
    if (name && m_pool)
        m_pool->Release(kPoolUsage, poolKind, name, allocated);
    if (name)
        m_memory->uniform[BufferMemoryOpenGL::UniformSlot(kind)].fetch_sub(int64_t(requested));
}

// Writes from the start of the present storage without replacing it, so bytes beyond the given
// ones keep their values. The limit is the allocated size, not the requested one: 32 bytes fit a
// block that asked for 28. Counter and requested size stay as they are.
bool RenderBufferManagerOpenGL::UniformBlockAPIInfoOpenGL::UpdateInPlace(const void* data, uint32_t bytes)
{
    if (!name || !data || bytes == 0 || bytes > allocated || !m_queue)
        return false;
    return m_queue->Call(
        [&] {
            glBindBuffer(GL_UNIFORM_BUFFER, name);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), data);
            return glGetError() == GL_NO_ERROR;
        },
        kDeviceWaitMs);
}

// ---- the manager -----------------------------------------------------------

RenderBufferManagerOpenGL::RenderBufferManagerOpenGL(RenderServerManager* server, GLDeviceQueueRef queue)
    : m_server(server), m_queue(std::move(queue))
{
    // The row number a caller passes selects the point: BindTransientRange on row 1 binds at 5.
    // Reordering the rows would send data to another block.
    m_rows[0].point = 3; // "TransformBuffer"
    m_rows[1].point = 5; // "ObjectLightData"
    m_rows[2].point = 6; // "PSSMGenPerObjectData"
}

// GL names are plain numbers with no destructor of their own; ShutdownBuffers is what deletes
// those of the ring and the rows.
RenderBufferManagerOpenGL::~RenderBufferManagerOpenGL() = default;

// Asks the current context, so it has to run where one is current; Initialize calls it inside a
// device job.
int32_t RenderBufferManagerOpenGL::QueryUniformBindings()
{
    GLint count = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &count);
    return count;
}

// Reads the device's uniform limits, refuses a platform with too few binding points, then makes
// the pool. A false result leaves no pool, and LoadUniformBlock then refuses new blocks.
bool RenderBufferManagerOpenGL::Initialize()
{
    int32_t bindings = 0;
    GLint alignment = 0;
    if (!m_queue || !m_queue->Call(
                        [&] {
                            bindings = QueryUniformBindings();
                            glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
                            return true;
                        },
                        kDeviceWaitMs)) {
        Zel::LogError("RenderBufferManagerOpenGL::Initialize> the device did not answer");
        return false;
    }
    // Later binds compare their point with kRequiredBindings and do not ask the device again, so
    // this check is what makes those points valid.
    if (bindings < kRequiredBindings) {
        char line[64];
        std::snprintf(line, sizeof line, "We need: %d; Platform has: %d", kRequiredBindings, bindings);
        Zel::LogError("RenderBufferManagerOpenGL::Initialize> Not enough uniform buffer bind points on this "
                      "platform. %s",
                      line);
        if (m_server) {
            RenderIface::RenderFailure* failure =
                m_server->ReportFailure(6, "Initialize: Not enough uniform buffer bind points on this platform.",
                                        kSourceFile, __LINE__);
            failure->details = line;
        }
        return false;
    }
    SetBackEndValue(alignment);
    // StreamDrawBlock rounds with a bit mask, which works for powers of two alone. 256 & 255 is 0
    // and passes; 96 & 95 is 64, so 96 is ignored and the earlier alignment stays.
    if (alignment > 0 && (alignment & (alignment - 1)) == 0)
        m_offsetAlignment = uint32_t(alignment);
    // The pool can outlive the manager through its blocks, so its delete function holds the queue
    // weakly and does nothing once the queue is gone.
    std::weak_ptr<GLDeviceQueue> weak = m_queue;
    auto make = [](uint32_t* names, int32_t count) { glGenBuffers(count, names); };
    auto remove = [weak](const uint32_t* names, int32_t count) {
        GLDeviceQueueRef queue = weak.lock();
        if (!queue)
            return;
        // On the device thread the names can be deleted at once. Elsewhere they are copied first,
        // because the caller's array need not last until the posted job runs.
        if (queue->IsDeviceThread()) {
            glDeleteBuffers(count, names);
            return;
        }
        std::vector<GLuint> copy(names, names + count);
        queue->Post([copy] { glDeleteBuffers(GLsizei(copy.size()), copy.data()); });
    };
    // The first block of every sub-pool is made at once: on the device.
    return m_queue->Call(
               [&] {
                   m_pool = std::make_shared<RenderBufferPool>(make, remove);
                   return true;
               },
               kDeviceWaitMs) &&
           m_pool != nullptr;
}

// Drops the manager's hold on the pool and deletes the ring and the row buffers on the device. The
// counters are lowered by what was added: the ring's fixed size once, and each row's size times
// its number of buffers.
void RenderBufferManagerOpenGL::ShutdownBuffers()
{
    // Names still held by blocks go back to a pool that lives on with them.
    auto work = [this] {
        m_pool.reset();
        if (m_ring.name) {
            glDeleteBuffers(1, &m_ring.name);
            m_memory->streaming.fetch_sub(int64_t(kDrawRingBytes));
        }
        m_ring = {};
        for (Row& row : m_rows) {
            if (!row.names.empty())
                glDeleteBuffers(GLsizei(row.names.size()), row.names.data());
            m_memory->streaming.fetch_sub(int64_t(row.names.size()) * int64_t(row.size));
            row.names.clear();
            row.used = 0;
        }
        return true;
    };
    // Without an answer from the device no GL call is made, but the counters and name lists are
    // still cleared, so the totals do not go on counting these buffers.
    if (!m_queue || !m_queue->Call(work, kDeviceWaitMs)) {
        // No device: its context takes the names with it.
        m_pool.reset();
        if (m_ring.name)
            m_memory->streaming.fetch_sub(int64_t(kDrawRingBytes));
        m_ring = {};
        for (Row& row : m_rows) {
            m_memory->streaming.fetch_sub(int64_t(row.names.size()) * int64_t(row.size));
            row.names.clear();
        }
    }
}

// Starts each row again from its first buffer. The names are kept: after a frame with five maps,
// one with three uses the first three and makes none. Without this call each further map would add
// a buffer to its row.
void RenderBufferManagerOpenGL::BeginFrame(int32_t frame)
{
    if (m_pool)
        m_pool->Tick(frame);
    for (Row& row : m_rows) {
        row.used = 0;
        row.frame = frame;
    }
}

// Makes a vertex or index buffer with its storage, optionally filled, and wraps the name in an
// object that deletes it. Returns null for a refused size or a device failure.
RenderStaticBuffer* RenderBufferManagerOpenGL::Allocate(uint64_t size, uint64_t stride, bool staticFlag,
                                                        uint8_t usage, bool vertex, const uint8_t* data, bool finish)
{
    // The upper limit keeps the size within a signed 32-bit value, so the later cast to uint32_t
    // loses nothing.
    if (size == 0 || size > uint64_t(std::numeric_limits<int32_t>::max())) {
        Zel::LogError("RenderBufferManagerOpenGL::AllocateStaticBuffer> refused a buffer of %llu bytes",
                      static_cast<unsigned long long>(size));
        return nullptr;
    }
    GLuint name = 0;
    const GLenum target = vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    // A new buffer: a loading thread makes it on its own context.
    const bool ran = m_queue && m_queue->CallLoad(
                                    [&] {
                                        NoVertexArray none;
                                        glGenBuffers(1, &name);
                                        if (name == 0)
                                            return false;
                                        glBindBuffer(target, name);
                                        glGetError(); // one stale error, not ours
                                        // With null data the storage is made but its contents are
                                        // undefined. The flags then lack kHoldsData, and a first
                                        // full Update writes without orphaning.
                                        glBufferData(target, GLsizeiptr(size), data, UsageOf(staticFlag, usage));
                                        const bool ok = glGetError() == GL_NO_ERROR;
                                        glBindBuffer(target, 0);
                                        if (ok && finish && data)
                                            glFinish();
                                        // A failed upload deletes the fresh name here, since no
                                        // object exists yet that would do it.
                                        if (!ok) {
                                            glDeleteBuffers(1, &name);
                                            name = 0;
                                        }
                                        if (ok)
                                            m_queue->SettleLoad(); // whole before the name is handed out
                                        return ok;
                                    },
                                    kDeviceWaitMs);
    if (!ran || name == 0) {
        Zel::LogError("RenderBufferManagerOpenGL::AllocateStaticBuffer> the device made no buffer of %llu bytes",
                      static_cast<unsigned long long>(size));
        return nullptr;
    }
    const uint8_t flags = uint8_t((data ? StaticBufferData::kHoldsData : 0) |
                                  (staticFlag ? StaticBufferData::kStatic : 0) | (vertex ? StaticBufferData::kVertex : 0));
    // Taken after the device work is done, so the wait for the device does not hold up other users
    // of the manager's lock.
    Zel::CriticalSection& lock = ManagerLock();
    lock.Lock(-1);
    std::atomic<int64_t>& counter = vertex ? (staticFlag ? m_memory->staticVertex : m_memory->dynamicVertex)
                                           : (staticFlag ? m_memory->staticIndex : m_memory->dynamicIndex);
    counter.fetch_add(int64_t(size));
    auto* made = new StaticBufferData(m_queue, m_memory, name, uint32_t(size), stride, flags, usage);
    lock.Unlock();
    return made;
}

// The count is widened before the multiplication, so Allocate sees the true size and can refuse
// it. The background flag arrives there as finish: when data is given, the job waits until the GPU
// has completed the upload.
RenderStaticBuffer* RenderBufferManagerOpenGL::CreateVertexBuffer(RenderContext*, uint32_t count,
                                                                  uint32_t elementSize, bool staticFlag, uint8_t usage,
                                                                  const uint8_t* data, bool background)
{
    return Allocate(uint64_t(count) * elementSize, elementSize, staticFlag, usage, true, data, background);
}

// Indices are 16 bits wide: 300 of them make 600 bytes with a stride of 2, and that is the element
// size Update will demand.
RenderStaticBuffer* RenderBufferManagerOpenGL::CreateIndexBuffer(RenderContext*, uint32_t count, bool staticFlag,
                                                                 uint8_t usage, const uint8_t* data, bool background)
{
    return Allocate(uint64_t(count) * 2u, 2, staticFlag, usage, false, data, background);
}

// Checks the sizes and hands the work to the device thread. Fewer bytes than the block's size are
// allowed, even none with null data; the rest of new storage is then left unwritten.
bool RenderBufferManagerOpenGL::CreateUniformData(RenderContext* context, int32_t kind, GLSLUniformBlock* block,
                                                  const void* data, uint32_t size, uint32_t bytes, bool copy,
                                                  bool streamed)
{
    // The 15 taken off leaves room for rounding up to 16: the largest accepted size, 2147483632,
    // is already a multiple of 16 and still fits a signed 32-bit value.
    if (!block || size == 0 || bytes > size || (bytes > 0 && !data) ||
        size > uint32_t(std::numeric_limits<int32_t>::max() - 15)) {
        Zel::LogError("RenderBufferManagerOpenGL::LoadUniformBlock> refused %u of %u bytes", bytes, size);
        return false;
    }
    // A context that neither draws nor swaps (index -1) leaves a fence for the
    // drawing context to wait on.
    const bool fenced = context && context->GetContextIndex() == -1;
    if (!m_queue ||
        !m_queue->Call([&] { return LoadUniformBlock(kind, block, data, size, bytes, copy, streamed, fenced); },
                       kDeviceWaitMs)) {
        Zel::LogError("RenderBufferManagerOpenGL::LoadUniformBlock> the device did not take %u bytes", size);
        return false;
    }
    return true;
}

// On the device thread. Only the first `bytes` of data are read: storage is
// made empty and filled with what the caller gave.
bool RenderBufferManagerOpenGL::LoadUniformBlock(int32_t kind, GLSLUniformBlock* block, const void* data,
                                                 uint32_t size, uint32_t bytes, bool update, bool streamed,
                                                 bool fenced)
{
    const GLenum usage = streamed ? GL_STREAM_DRAW : GL_DYNAMIC_DRAW;
    std::atomic<int64_t>& counter = m_memory->uniform[BufferMemoryOpenGL::UniformSlot(kind)];
    auto* info = static_cast<UniformBlockAPIInfoOpenGL*>(block->GetAPIInfo());
    // False just for a block that already has a buffer and no update asked for. Nothing is written
    // then, so there is nothing to fence.
    const bool sending = !info || update;
    // Clears an earlier error so that the check at the end speaks for this block's calls.
    glGetError();
    if (!info) {
        // The pool is gone after ShutdownBuffers; blocks that already have a buffer do not need it
        // here.
        if (!m_pool)
            return false;
        const int32_t poolKind = streamed ? kPoolStreamed : kPoolDynamic;
        bool reused = false;
        uint32_t stored = 0;
        // std140 blocks are whole vec4s: a program's block of 28 bytes of
        // data reads 32, so storage is made in 16-byte steps.
        const uint32_t storage = (size + 15u) & ~15u;
        const uint32_t name = m_pool->Acquire(storage, kPoolUsage, poolKind, &reused, &stored);
        if (name == 0 || name == RenderBufferPool::kNoName)
            return false;
        info = new UniformBlockAPIInfoOpenGL(kind, m_queue, m_pool, m_memory);
        info->name = name;
        info->poolKind = poolKind;
        info->requested = size;
        block->SetAPIInfo(info);
        glBindBuffer(GL_UNIFORM_BUFFER, name);
        // A new name has no storage yet, and a reused one may have too little; both get storage of
        // the rounded size, a request for 40 bytes getting 48.
        if (!reused || stored < storage) {
            glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(storage), nullptr, usage);
            if (bytes)
                glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), data);
            info->allocated = storage;
        } else {
            // Keeps the true size when the pool gave a larger buffer: 48 wanted and 64 stored
            // records 64, the size the name goes back to the pool with.
            info->allocated = std::max(storage, stored);
            if (update && bytes) {
                // The new bytes cover the whole stored size, so the old contents can be dropped
                // first and the driver need not wait for draws that use them.
                if (stored == bytes)
                    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(stored), nullptr, usage);
                glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), data);
            }
        }
        counter.fetch_add(int64_t(size));
    } else if (update) {
        // Storage grows but does not shrink: with 64 bytes allocated, a size of 40 rounds to 48
        // and stays at 64, while 80 makes it 80. Requesting it anew also frees the write from
        // draws still using the old contents.
        const uint32_t allocation = std::max((std::max(bytes, size) + 15u) & ~15u, info->allocated);
        glBindBuffer(GL_UNIFORM_BUFFER, info->name);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(allocation), nullptr, usage);
        if (bytes)
            glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(bytes), data);
        // The counter follows requested sizes, so it moves by the difference: from 28 to 40 adds
        // 12, and a smaller block lowers it.
        counter.fetch_add(int64_t(size) - int64_t(info->requested));
        info->allocated = allocation;
        info->requested = size;
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // A newer write makes the older fence needless, as the new one comes after both. The flush
    // sends the fence to the GPU; without it another context could wait for a fence that was never
    // submitted.
    if (fenced && sending) {
        if (info->fence)
            glDeleteSync(static_cast<GLsync>(info->fence));
        info->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }
    return glGetError() == GL_NO_ERROR;
}

// Binds a block's whole buffer to a point, after waiting for an upload made on another context. A
// block without a buffer raises the flag WasBufferMissing reports; a point out of range just
// returns false.
bool RenderBufferManagerOpenGL::BindUniformBlockFallback(RenderContext* context, GLSLUniformBlock* block,
                                                         uint32_t point)
{
    const uint32_t name = GetBlockBufferName(block);
    if (name == 0) {
        g_missingBuffer.store(true);
        return false;
    }
    if (point >= uint32_t(kRequiredBindings) || !m_queue)
        return false;
    // The binding is the calling context's: a drawing thread binds on its own.
    auto bind = [&] {
                              // The plain cast holds because GetBlockBufferName found a name,
                              // which it does after a checked cast to this same type.
                              auto* info = static_cast<UniformBlockAPIInfoOpenGL*>(block->GetAPIInfo());
                              // The GPU waits here, not the calling thread. The fence is used up
                              // by the first bind, so later binds of the same upload do not wait
                              // again.
                              if (void* pending = info->fence) {
                                  glWaitSync(static_cast<GLsync>(pending), 0, GL_TIMEOUT_IGNORED);
                                  glDeleteSync(static_cast<GLsync>(pending));
                                  info->fence = nullptr;
                                  m_fenceWaits.fetch_add(1);
                              }
                              glBindBufferBase(GL_UNIFORM_BUFFER, point, name);
                              if (auto* own = dynamic_cast<RenderContextOpenGL*>(context))
                                  own->GetStateOpenGL()->Bind(block->GetAPIInfo(), int32_t(point));
                              return true;
    };
    if (m_queue->OnDrawingThread())
        return bind();
    return m_queue->Call(bind, kDeviceWaitMs);
}

// Gives 0 for a null block, one with no info yet and one whose info is of another type, so callers
// can use 0 as "no buffer". No GL call is made.
uint32_t RenderBufferManagerOpenGL::GetBlockBufferName(const GLSLUniformBlock* block)
{
    const auto* info = block ? dynamic_cast<const UniformBlockAPIInfoOpenGL*>(block->GetAPIInfo()) : nullptr;
    return info ? info->name : 0;
}

bool RenderBufferManagerOpenGL::WasBufferMissing()
{
    return g_missingBuffer.load();
}

// ---- streaming rows (the drawing thread's: its own context, or the device) -

void* RenderBufferManagerOpenGL::MapTransientBuffer(RenderContext*, int32_t row, uint32_t* size, int32_t* index)
{
    if (row < 0 || row >= kRows || !m_queue || !m_queue->RunsDrawWork())
        return nullptr;
    Row& r = m_rows[row];
    // A buffer is added when those the row has are all taken since BeginFrame, so a row grows to
    // its busiest frame and then stays at that count.
    if (size_t(r.used) >= r.names.size()) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        if (name == 0)
            return nullptr;
        glBindBuffer(GL_UNIFORM_BUFFER, name);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(r.size), nullptr, GL_STREAM_DRAW);
        r.names.push_back(name);
        m_memory->streaming.fetch_add(int64_t(r.size));
    }
    const GLuint name = r.names[size_t(r.used)];
    ++r.used;
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    // Invalidating lets the driver supply other memory while earlier draws still read the old
    // contents. With explicit flushing, the bytes count as written once UnmapTransientBuffer
    // flushes them.
    void* mapped = glMapBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(r.size),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
    if (!mapped)
        return nullptr;
    if (size)
        *size = r.size;
    // The caller needs this number to unmap the buffer and to bind ranges of it.
    if (index)
        *index = r.used - 1;
    return mapped;
}

// Ends the write MapTransientBuffer began. The index must be one given out since the last
// BeginFrame, and bytes tells how much was written from the start of the buffer.
void RenderBufferManagerOpenGL::UnmapTransientBuffer(RenderContext*, int32_t row, int32_t index, uint32_t bytes)
{
    if (row < 0 || row >= kRows || !m_queue || !m_queue->RunsDrawWork())
        return;
    Row& r = m_rows[row];
    if (index < 0 || index >= r.used || size_t(index) >= r.names.size())
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, r.names[size_t(index)]);
    // Has to come before the unmap, because a range can be flushed just while the buffer is
    // mapped. The count is cut to the row's size, since a range past the mapping is a GL error.
    glFlushMappedBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(std::min(bytes, r.size)));
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Binds part of a row's buffer at the row's own point. The offset is passed on as it is, so the
// caller must keep it a multiple of the device's uniform offset alignment. Unmap the buffer first:
// GL does not let a draw read one under an ordinary mapping.
void RenderBufferManagerOpenGL::BindTransientRange(RenderContext* context, int32_t row, int32_t index,
                                                   uint32_t offset, uint32_t size)
{
    if (row < 0 || row >= kRows || !m_queue || !m_queue->RunsDrawWork())
        return;
    Row& r = m_rows[row];
    // The sum is taken in 64 bits, so a huge offset cannot wrap round to a small end.
    if (index < 0 || size_t(index) >= r.names.size() || uint64_t(offset) + size > r.size)
        return;
    glBindBufferRange(GL_UNIFORM_BUFFER, r.point, r.names[size_t(index)], GLintptr(offset), GLsizeiptr(size));
    if (auto* own = dynamic_cast<RenderContextOpenGL*>(context))
        own->GetStateOpenGL()->Bind(nullptr, int32_t(r.point));
}

namespace {
std::atomic<bool> g_mappedDrawRing{true};
} // namespace

// Read when a ring buffer is made, so a change takes effect at the next renewal and leaves the
// present buffer as it is.
void RenderBufferManagerOpenGL::SetMappedDrawRing(bool on)
{
    g_mappedDrawRing.store(on);
}

// Copies one draw's uniform data to the next free place in the ring and binds just that range. On
// false nothing new is bound to the point, and the caller must not draw as if its data were there.
bool RenderBufferManagerOpenGL::StreamDrawBlock(RenderContext* context, uint32_t point, const void* data,
                                                uint32_t bytes)
{
    if (!data || bytes == 0 || bytes > kDrawRingBytes || point >= uint32_t(kRequiredBindings) || !m_queue ||
        !m_queue->RunsDrawWork())
        return false;
    // Rounds up to the next allowed offset: 100 bytes at an alignment of 256 take 256, and 300
    // take 512.
    const uint32_t step = (bytes + m_offsetAlignment - 1) & ~(m_offsetAlignment - 1);
    // A full ring is replaced rather than restarted at 0, where earlier draws may still be
    // reading.
    if (m_ring.name == 0 || uint64_t(m_ring.used) + step > kDrawRingBytes) {
        if (!RenewDrawRing())
            return false;
    }
    const uint32_t offset = m_ring.used;
    if (m_ring.mapped) {
        // Mapped for good and coherent: the bytes are there for the next draw.
        std::memcpy(static_cast<uint8_t*>(m_ring.mapped) + offset, data, bytes);
    } else {
        glBindBuffer(GL_UNIFORM_BUFFER, m_ring.name);
        // Unsynchronised: no draw reads this place of the present storage yet.
        void* mapped =
            glMapBufferRange(GL_UNIFORM_BUFFER, GLintptr(offset), GLsizeiptr(bytes),
                             GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (mapped)
            std::memcpy(mapped, data, bytes);
        // GL_FALSE from the unmap means the storage lost its contents, so the write counts as
        // failed and the place is not used up.
        const bool written = mapped && glUnmapBuffer(GL_UNIFORM_BUFFER) == GL_TRUE;
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        if (!written)
            return false;
    }
    // Moves on by the rounded step, which keeps the next offset aligned, while the bind below
    // covers the real byte count.
    m_ring.used = offset + step;
    glBindBufferRange(GL_UNIFORM_BUFFER, point, m_ring.name, GLintptr(offset), GLsizeiptr(bytes));
    if (auto* own = dynamic_cast<RenderContextOpenGL*>(context))
        own->GetStateOpenGL()->Bind(nullptr, int32_t(point));
    return true;
}

// A new buffer in place of a full one: GL keeps the old storage until the
// draws that read it are done, so nothing waits and nothing is overwritten.
// Where the device has buffer storage the new one stays mapped (a write per
// draw is then a copy, with no call that could wait on the driver).
bool RenderBufferManagerOpenGL::RenewDrawRing()
{
    // The counter rises for the first buffer alone; a renewal swaps one buffer for another of
    // equal size and leaves it unchanged.
    const bool first = m_ring.name == 0;
    if (!first) {
        glDeleteBuffers(1, &m_ring.name); // unmaps it
        ++m_ring.renewals;
    }
    m_ring.name = 0;
    m_ring.mapped = nullptr;
    m_ring.used = 0;
    glGenBuffers(1, &m_ring.name);
    if (m_ring.name == 0) {
        // The old buffer is already deleted and no new one came, so its bytes leave the counter.
        // With the name at 0, the next call starts as a first one.
        if (!first)
            m_memory->streaming.fetch_sub(int64_t(kDrawRingBytes));
        return false;
    }
    if (first)
        m_memory->streaming.fetch_add(int64_t(kDrawRingBytes));
    glBindBuffer(GL_UNIFORM_BUFFER, m_ring.name);
    // A mapping that stays open while draws read the buffer needs storage made with the persistent
    // flag, which glBufferData cannot give.
    if (GLEW_ARB_buffer_storage && g_mappedDrawRing.load()) {
        const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glBufferStorage(GL_UNIFORM_BUFFER, GLsizeiptr(kDrawRingBytes), nullptr, access);
        m_ring.mapped = glMapBufferRange(GL_UNIFORM_BUFFER, 0, GLsizeiptr(kDrawRingBytes), access);
    }
    if (!m_ring.mapped) {
        glGetError(); // the device refused the storage: a plain buffer then
        // Storage from glBufferStorage is immutable, and glBufferData on that name would be an
        // error, so the fallback needs a fresh name. This path also runs when mapping is switched
        // off or the extension is absent.
        glDeleteBuffers(1, &m_ring.name);
        glGenBuffers(1, &m_ring.name);
        glBindBuffer(GL_UNIFORM_BUFFER, m_ring.name);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(kDrawRingBytes), nullptr, GL_STREAM_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    return m_ring.name != 0;
}

// Counts the buffers a row has made and still keeps, not those used this frame; a row number out
// of range gives 0.
size_t RenderBufferManagerOpenGL::GetRowBufferCount(int32_t row) const
{
    return row >= 0 && row < kRows ? m_rows[row].names.size() : 0;
}

} // namespace E2
