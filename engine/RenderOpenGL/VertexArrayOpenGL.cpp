/*
 * Keeps a GL vertex array for each cached geometry binding and remembers which array each thread
 * bound last, so that repeated binds are skipped. Both caches turn their buffers into GL names,
 * compare these with the names of the last set-up, and then either rebind the kept array or run
 * VertexArrayObject::Setup, which makes the array if needed, binds it and describes its
 * attributes. The binds and deletes here share the record in t_boundArray, so a bind made
 * elsewhere without telling it can leave it stale. A cache drops an array that another thread
 * owns, and the destructor routes the name back to that thread.
 */
#include "VertexArrayOpenGL.h"

#include "RenderBufferManagerOpenGL.h"
#include "buffers/RenderBuffer.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"

#include <GL/glew.h>

#include <atomic>

namespace E2 {

namespace {

constexpr int32_t kLocations = 14; // 0 to 13

// Per thread because the array binding is context state and a context is current on one thread at
// a time. 0 means that none is bound.
thread_local uint32_t t_boundArray = 0;
std::atomic<bool> g_arbDirectStateAccess{false};
thread_local int32_t t_bindCalls = 0;

// The row index is the format code. A one-element attribute of code 10 becomes 1 * 4 = 4 unsigned
// bytes. Codes 1 and 2 reach the shader as integers, while 3 and 4 have the same GL types but are
// converted to float. Row 0 has type 0, which Setup skips.
constexpr VertexFormatGL kFormats[] = {
    {0, 1, false},
    {GL_BYTE, 1, true},
    {GL_UNSIGNED_BYTE, 1, true},
    {GL_BYTE, 1, false},
    {GL_UNSIGNED_BYTE, 1, false},
    {GL_SHORT, 1, false},
    {GL_UNSIGNED_SHORT, 1, false},
    {GL_INT, 1, false},
    {GL_UNSIGNED_INT, 1, false},
    {GL_FLOAT, 1, false},
    {GL_UNSIGNED_BYTE, 4, false},
};

// By usage: VIT_Undefined, Position, Color0, Normal, Tangent, Weightsb,
// Weightsf, WeightIndex, Texture0..7, Generic0..7.
constexpr int32_t kLocationOf[] = {-1, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5, 6, 7};
static_assert(sizeof kLocationOf / sizeof kLocationOf[0] == VIT_Count, "one location per usage");

// The record changes together with the GL binding, which is what lets BindCached trust it.
void BindArray(uint32_t name)
{
    glBindVertexArray(name);
    t_boundArray = name;
    ++t_bindCalls;
}

} // namespace

bool GetVertexFormatGL(int32_t code, VertexFormatGL& out)
{
    if (code < 0 || code >= int32_t(sizeof kFormats / sizeof kFormats[0]))
        return false;
    out = kFormats[code];
    return true;
}

// Some usages share a location: Position and Generic0 both give 0, and Weightsb and Weightsf both
// give 4. When a layout holds both of a pair, Setup lets the later element replace the earlier
// one.
int32_t GetAttributeLocation(int32_t usage)
{
    return usage >= 0 && usage < VIT_Count ? kLocationOf[usage] : -1;
}

void VertexArrayObject::Claim()
{
    m_owner = std::this_thread::get_id();
    // A thread without a lane is not a drawing thread, and the destructor then posts to the device
    // queue instead. The lane is held weakly, so an array does not keep it alive.
    std::shared_ptr<GLThreadLane> lane = m_queue ? m_queue->GetThreadLane() : nullptr;
    m_ownerDraws = lane != nullptr;
    m_lane = lane;
}

VertexArrayObject::~VertexArrayObject()
{
    // Copied out because the posted deletes run after this object is gone, so they may capture the
    // name but not the object.
    const GLuint name = m_name;
    if (!name)
        return;
    if (IsOwnedHere()) {
        if (t_boundArray == name)
            t_boundArray = 0; // deleting a bound array binds none
        glDeleteVertexArrays(1, &name);
        return;
    }
    // A drawing thread's array goes on its lane; gone with its context when
    // the lane is. Any other owner is the device thread (loading contexts
    // make no vertex arrays).
    if (m_ownerDraws) {
        if (std::shared_ptr<GLThreadLane> lane = m_lane.lock())
            lane->Post([name] {
                // t_boundArray is the running thread's own copy here, so it is the owner's record
                // that is cleared. Otherwise a later array given the same name would look already
                // bound.
                if (t_boundArray == name)
                    t_boundArray = 0;
                glDeleteVertexArrays(1, &name);
            });
        return;
    }
    if (m_queue)
        m_queue->Post([name] {
            if (t_boundArray == name)
                t_boundArray = 0;
            glDeleteVertexArrays(1, &name);
        });
}

bool VertexArrayObject::Setup(uint32_t vertexBuffer, uint32_t indexBuffer, const VertexDecl* decl)
{
    if (m_name == 0) {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        if (name == 0) {
            Zel::LogError("VertexArrayObject::SetupVertexArray> the device made no vertex array");
            return false;
        }
        m_name = name;
        Claim();
    }
    // A name from glGenVertexArrays becomes an array object only at its first bind, so even the
    // calls that edit by name need this one first. The array also stays bound for the draw.
    BindArray(m_name);
    const bool dsa = g_arbDirectStateAccess.load();
    // The element buffer binding is part of the vertex array, so both branches store the index
    // buffer in it; 0 detaches it.
    if (dsa)
        glVertexArrayElementBuffer(m_name, indexBuffer);
    else
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    bool used[kLocations] = {};
    if (vertexBuffer) {
        // GL_ARRAY_BUFFER is not array state. The pointer calls below capture whichever buffer is
        // bound at that moment, so this bind has to come before them.
        if (!dsa)
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        if (decl && decl->GetStreamCount() > 0) {
            const VertexDecl::Stream& stream = decl->GetStream(0);
            for (const VertexDecl::Element& e : stream.elements) {
                const int32_t location = GetAttributeLocation(e.usage);
                VertexFormatGL format;
                if (location < 0 || !GetVertexFormatGL(e.type, format) || format.type == 0 || e.count <= 0 ||
                    e.offset < 0)
                    continue;
                const GLint components = e.count * format.multiplier;
                const GLuint at = GLuint(location);
                if (dsa) {
                    // Every attribute reads from binding point 0, to which the buffer and stride
                    // are attached once after the loop. The offset is therefore relative to the
                    // start of a vertex.
                    glVertexArrayAttribBinding(m_name, at, 0);
                    if (format.integer)
                        glVertexArrayAttribIFormat(m_name, at, components, format.type, GLuint(e.offset));
                    else
                        glVertexArrayAttribFormat(m_name, at, components, format.type,
                                                  e.normalised ? GL_TRUE : GL_FALSE, GLuint(e.offset));
                    glEnableVertexArrayAttrib(m_name, at);
                } else {
                    const auto* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset));
                    if (format.integer)
                        glVertexAttribIPointer(at, components, format.type, stream.stride, offset);
                    else
                        glVertexAttribPointer(at, components, format.type, e.normalised ? GL_TRUE : GL_FALSE,
                                              stream.stride, offset);
                    glEnableVertexAttribArray(at);
                }
                used[location] = true;
            }
            if (dsa)
                glVertexArrayVertexBuffer(m_name, 0, vertexBuffer, 0, stream.stride);
        }
    } else if (!dsa) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // An array set up again for another layout reads nothing stale.
    for (int32_t location = 0; location < kLocations; ++location) {
        if (used[location])
            continue;
        if (dsa)
            glDisableVertexArrayAttrib(m_name, GLuint(location));
        else
            glDisableVertexAttribArray(GLuint(location));
    }
    return true;
}

void VertexArrayObject::BindCached()
{
    if (t_boundArray != m_name)
        BindArray(m_name);
}

void VertexArrayObject::Unbind()
{
    // Also where arrays are set up by name: buffer edits elsewhere bind their
    // buffer as the element buffer, which would change a bound array.
    BindArray(0);
}

void VertexArrayObject::SetDirectStateAccess(bool arb)
{
    g_arbDirectStateAccess.store(arb);
}

bool VertexArrayObject::UsesDirectStateAccess()
{
    return g_arbDirectStateAccess.load();
}

void VertexArrayObject::BindName(uint32_t name)
{
    BindArray(name);
}

void VertexArrayObject::Forget(uint32_t name)
{
    if (t_boundArray == name)
        t_boundArray = 0;
}

uint32_t VertexArrayObject::GetBoundName()
{
    return t_boundArray;
}

int32_t VertexArrayObject::GetBindCallCount()
{
    return t_bindCalls;
}

VertexBindCacheOpenGL::~VertexBindCacheOpenGL()
{
    DropArray();
}

bool VertexBindCacheOpenGL::PrepareForDelete()
{
    DropArray();
    return true;
}

void VertexBindCacheOpenGL::DropArray()
{
    // The pointer is cleared before the release, so the destructor running after PrepareForDelete
    // finds nothing and the reference is given up once.
    if (VertexArrayObject* array = m_array) {
        m_array = nullptr;
        array->Release();
    }
}

namespace {
uint32_t DeviceName(RenderGeometryBuffer* buffer)
{
    // A missing buffer, or a device buffer of another type, gives 0, which Setup treats as no
    // buffer.
    auto* device = buffer ? dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(buffer->GetDeviceBuffer())
                          : nullptr;
    return device ? device->GetName() : 0;
}
} // namespace

bool VertexBindCacheOpenGL::BindGeometry(RenderContext*, RenderVertexBuffer* vertices, RenderIndexBuffer* indices,
                                         VertexDecl* decl)
{
    const uint32_t vertexName = DeviceName(vertices);
    const uint32_t indexName = DeviceName(indices);
    if (m_array && !m_array->IsOwnedHere())
        DropArray(); // its owner deletes it
    // GL names are compared rather than buffer objects, so a buffer whose device buffer was
    // replaced under a new name causes a new set-up.
    const bool changed = vertexName != m_lastVertices || indexName != m_lastIndices || decl != m_lastDecl;
    m_lastVertices = vertexName;
    m_lastIndices = indexName;
    m_lastDecl = decl;
    if (m_array && !changed) {
        m_array->BindCached();
        return true;
    }
    if (!m_array) {
        m_array = new VertexArrayObject(m_queue);
        // Claimed before Setup, which claims only once it has a name. If no name can be made, the
        // array still counts as owned here and the next call keeps it.
        m_array->Claim();
    }
    ++m_setups;
    return m_array->Setup(vertexName, indexName, decl);
}

bool VertexBindCacheOpenGL::UnbindGeometry(RenderContext*)
{
    VertexArrayObject::Unbind();
    return true;
}

VertexCacheChunkAPIInfoOpenGL::~VertexCacheChunkAPIInfoOpenGL()
{
    DropArray();
}

bool VertexCacheChunkAPIInfoOpenGL::PrepareForDelete()
{
    DropArray();
    return true;
}

void VertexCacheChunkAPIInfoOpenGL::DropArray()
{
    if (VertexArrayObject* array = m_array) {
        m_array = nullptr;
        array->Release(); // deleted here, or by its owner through the queue
    }
}

bool VertexCacheChunkAPIInfoOpenGL::Setup(RenderContext*, VertexDecl* decl, RenderVertexBuffer* vertices,
                                          RenderIndexBuffer* indices)
{
    const uint32_t vertexName = DeviceName(vertices);
    const uint32_t indexName = DeviceName(indices);
    if (m_array && !m_array->IsOwnedHere()) {
        DropArray();
        // Resetting the names keeps them from describing the dropped array: if the new array's
        // set-up fails, the next call sees a mismatch and tries again.
        m_lastVertices = kNoBuffer;
        m_lastIndices = kNoBuffer;
    }
    if (m_array) {
        if (vertexName == m_lastVertices && indexName == m_lastIndices) {
            m_array->BindCached();
            return true;
        }
        ++m_setups;
        if (m_array->Setup(vertexName, indexName, decl)) {
            m_lastVertices = vertexName;
            m_lastIndices = indexName;
        }
        return true;
    }
    m_array = new VertexArrayObject(m_queue);
    m_array->Claim();
    ++m_setups;
    const bool ok = m_array->Setup(vertexName, indexName, decl);
    if (ok) {
        m_lastVertices = vertexName;
        m_lastIndices = indexName;
    }
    return ok;
}

bool VertexCacheChunkAPIInfoOpenGL::Bind(RenderContext*)
{
    if (m_array)
        m_array->BindCached();
    return true;
}

bool VertexCacheChunkAPIInfoOpenGL::Unbind(RenderContext*)
{
    VertexArrayObject::Unbind();
    return true;
}

} // namespace E2
