#pragma once

#include "GLDeviceQueue.h"
#include "geometry/SimpleGeometry.h"
#include "server/RenderResource.h"
#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <thread>

namespace E2 {

class VertexDecl;

// The GL form of a vertex element format: type, the multiplier of its
// component count, and whether it is an integer attribute. False for a code
// outside 0 to 10 (code 0 has no GL type).
struct VertexFormatGL
{
    uint32_t type = 0;
    int32_t multiplier = 1;
    bool integer = false;
};
bool GetVertexFormatGL(int32_t code, VertexFormatGL& out);
// The attribute location of a vertex usage, -1 for none.
int32_t GetAttributeLocation(int32_t usage);

// One GL vertex array, owned by the thread that first set it up (vertex
// arrays are not shared between contexts). The name is deleted on that
// thread: at once when released there, otherwise through the owner's lane
// when a drawing thread owns it (nothing once its context went: the array
// went with it), else through the device queue.
// The vertex array bound last is recorded per thread, so a bind of the one
// already bound costs nothing.
//
// On a device with direct state access (ARB) the array's index buffer and
// attributes are set on the array by name, without binding the buffers;
// without it they are set bind-to-edit. Either way a draw ends with no array
// bound, so no buffer edit elsewhere (an index buffer bound to be written)
// can change an array.
class VertexArrayObject : public Zel::ReferenceCount
{
public:
    explicit VertexArrayObject(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}
    ~VertexArrayObject() override;

    // The calling thread becomes the owner (the name is made on first set-up).
    void Claim();
    bool IsOwnedHere() const { return m_owner == std::this_thread::get_id(); }
    // Makes the name when it has none, binds it, attaches the index buffer
    // (or none) and stream 0 of the layout from the vertex buffer. Locations
    // the layout does not use are disabled.
    bool Setup(uint32_t vertexBuffer, uint32_t indexBuffer, const VertexDecl* decl);
    // glBindVertexArray unless it is the one bound last on this thread.
    void BindCached();
    // Forgets what was bound and binds none.
    static void Unbind();
    // Set at device start from the device's features.
    static void SetDirectStateAccess(bool arb);
    static bool UsesDirectStateAccess();
    // For code that keeps a vertex array of its own: binds the name and
    // records it, so the cache never trusts a binding that changed under it.
    static void BindName(uint32_t name);
    // Before a name is deleted: a record of it is dropped.
    static void Forget(uint32_t name);
    static uint32_t GetBoundName();
    uint32_t GetName() const { return m_name; }
    // The number of glBindVertexArray calls made on this thread.
    static int32_t GetBindCallCount();

private:
    GLDeviceQueueRef m_queue;
    uint32_t m_name = 0;
    std::thread::id m_owner;
    bool m_ownerDraws = false; // owned by a drawing thread of the queue
    std::weak_ptr<GLThreadLane> m_lane;
};

// The OpenGL bind cache: a vertex array kept for the last vertex buffer,
// index buffer and declaration, set up again only when one of them changes,
// and made anew when another thread uses the cache.
class VertexBindCacheOpenGL : public VertexBindCache
{
public:
    explicit VertexBindCacheOpenGL(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}
    ~VertexBindCacheOpenGL() override;
    bool PrepareForDelete() override;

    // On a thread with the device's context current.
    bool BindGeometry(RenderContext* context, RenderVertexBuffer* vertices, RenderIndexBuffer* indices,
                      VertexDecl* decl) override;
    bool UnbindGeometry(RenderContext* context) override;

    VertexArrayObject* GetVertexArray() const { return m_array; }
    int32_t GetSetupCount() const { return m_setups; }

private:
    void DropArray();

    GLDeviceQueueRef m_queue;
    VertexArrayObject* m_array = nullptr;
    uint32_t m_lastVertices = 0;
    uint32_t m_lastIndices = 0;
    const VertexDecl* m_lastDecl = nullptr;
    int32_t m_setups = 0;
};

// The binder of geometry the server draws without a chunk proxy: a vertex
// array kept for the last vertex and index buffers, set up again only when
// one of them changes (the layout goes with the buffers: the caller gives a
// buffer one layout). The array stays the thread's that set it up: used on
// another thread, the old one goes back to its owner to be deleted and a new
// one is made here.
class VertexCacheChunkAPIInfoOpenGL : public RenderResourceThreadSpecific
{
public:
    explicit VertexCacheChunkAPIInfoOpenGL(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}
    ~VertexCacheChunkAPIInfoOpenGL() override;
    bool PrepareForDelete() override;

    // On a thread with the device's context current. True once the array is
    // bound, also when setting up a kept array again fails (the buffers are
    // then not remembered, so the next call tries again); a new array's
    // set-up gives its own result.
    bool Setup(RenderContext* context, VertexDecl* decl, RenderVertexBuffer* vertices, RenderIndexBuffer* indices);
    // Binds the kept array (nothing without one); always true.
    bool Bind(RenderContext* context);
    bool Unbind(RenderContext* context);

    VertexArrayObject* GetVertexArray() const { return m_array; }
    int32_t GetSetupCount() const { return m_setups; }

private:
    // Matches no buffer, so the first set-up always runs.
    static constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;
    void DropArray();

    GLDeviceQueueRef m_queue;
    VertexArrayObject* m_array = nullptr;
    uint32_t m_lastVertices = kNoBuffer;
    uint32_t m_lastIndices = kNoBuffer;
    int32_t m_setups = 0;
};

} // namespace E2
