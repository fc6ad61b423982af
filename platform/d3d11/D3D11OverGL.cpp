/*
 * Implements the Direct3D 11 device, context and resource interfaces on OpenGL 4.5, with the DXGI
 * objects needed to reach a swap chain. The installed factory builds a Device, whose Core owns a
 * GL context current on one dedicated thread; create, clear, copy and draw calls hand their GL
 * work to it and wait. A context's setters only record what is bound, and Prepare turns that
 * record into GL state at each draw. Objects share the Core rather than the Device and are deleted
 * on the GL thread, so the Core has to start before any of them is made.
 */
#include "D3D11OverGL.h"

#include "D3D11Device.h"
#include "D3DGlslang.h"
#include "PlatformGL.h"
#include "Win32Gdi.h"
#include "Win32Log.h"

#include <GL/glew.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

namespace d3d11gl {

namespace {

// Slots a context keeps for vertex buffers, textures, samplers and each stage's constant buffers;
// setters drop what lies past the last one. It also spaces the stages' uniform block bindings, so
// the numbering in the translated shaders has to agree with it.
constexpr UINT kSlots = 16;
// Colour targets a context binds at once; views given past this count are ignored by
// OMSetRenderTargets.
constexpr UINT kTargets = 4;
constexpr UINT kAttributes = 16;

// Through the platform layer's log, which the program points at its own.
void Log(const char* where, const std::string& line)
{
    // The line goes in as an argument and not as the format, so a percent sign in a driver's
    // message is printed as it stands.
    win32::Log::Write("d3d11gl::%s> %s", where, line.c_str());
}

// How a format is kept in OpenGL.
struct FormatGL
{
    // The storage format. The next two describe texels in client memory for uploads and
    // read-backs, and stay 0 for compressed formats, whose transfers name the storage format
    // instead.
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    uint32_t bytes = 0; // per texel; per 4 x 4 block when compressed
    bool compressed = false;
    bool depth = false;
    bool stencil = false;
};

// Maps a format to its GL storage and transfer description. The braces fill the fields in order,
// so the trailing flags read compressed, depth, stencil; those left out are false.
FormatGL FormatOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    // Stored as RGBA and transferred as BGRA, so the driver swaps red and blue on the way in and
    // out and shaders see the usual channel order.
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    case DXGI_FORMAT_R8_UNORM:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case DXGI_FORMAT_R8G8_UNORM:
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case DXGI_FORMAT_R16_FLOAT:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case DXGI_FORMAT_R32_FLOAT:
        return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case DXGI_FORMAT_R32G32_FLOAT:
        return {GL_RG32F, GL_RG, GL_FLOAT, 8};
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    case DXGI_FORMAT_B5G6R5_UNORM:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case DXGI_FORMAT_D32_FLOAT:
    // The typeless formats get depth storage, so a texture made with one can carry a depth view
    // and still be sampled through a resource view.
    case DXGI_FORMAT_R32_TYPELESS:
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true};
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true};
    case DXGI_FORMAT_BC1_UNORM:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true};
    case DXGI_FORMAT_BC2_UNORM:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true};
    case DXGI_FORMAT_BC3_UNORM:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true};
    default:
        // bytes stays 0 here, which is what CreateTexture2D tests to refuse a format with
        // E_NOTIMPL before anything divides by it or sizes a buffer with it.
        return {};
    }
}

// Bytes of one row of a level (whole blocks for compressed formats).
uint32_t RowBytes(const FormatGL& f, uint32_t width)
{
    // Part blocks count as whole ones. With 8-byte blocks a width of 10 gives (10 + 3) / 4 = 3
    // blocks, so 24 bytes; a plain 4-byte format of the same width gives 40.
    return f.compressed ? std::max(1u, (width + 3) / 4) * f.bytes : width * f.bytes;
}
// How many such rows a level has: block rows for compressed formats, so a height of 10 is 3 rows,
// and texel rows for the others. RowBytes times Rows is the tightly packed size of a level.
uint32_t Rows(const FormatGL& f, uint32_t height)
{
    return f.compressed ? std::max(1u, (height + 3) / 4) : height;
}

// A vertex attribute of an input-layout format.
struct AttributeGL
{
    // Component count; 0 marks a format that cannot feed a vertex input.
    GLint size = 0;
    GLenum type = 0;
    bool normalized = false;
    bool integer = false;
};

// Describes a vertex format for the attribute pointer calls in Prepare. A format that is not
// listed gives size 0, on which CreateInputLayout refuses the layout.
AttributeGL AttributeOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32_FLOAT:
        return {1, GL_FLOAT};
    case DXGI_FORMAT_R32G32_FLOAT:
        return {2, GL_FLOAT};
    case DXGI_FORMAT_R32G32B32_FLOAT:
        return {3, GL_FLOAT};
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return {4, GL_FLOAT};
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        // Normalized: the shader reads the byte as a float, 255 as 1.0. The SNORM formats map
        // their signed bytes to -1.0 to 1.0 in the same way.
        return {4, GL_UNSIGNED_BYTE, true};
    case DXGI_FORMAT_R8G8B8A8_SNORM:
        return {4, GL_BYTE, true};
    case DXGI_FORMAT_R8G8_UNORM:
        return {2, GL_UNSIGNED_BYTE, true};
    case DXGI_FORMAT_R8G8_SNORM:
        return {2, GL_BYTE, true};
    case DXGI_FORMAT_R8G8B8A8_UINT:
        // Integer formats have to reach the shader unconverted, so Prepare sends them through
        // glVertexAttribIPointer; the plain pointer call would turn them into floats.
        return {4, GL_UNSIGNED_BYTE, false, true};
    case DXGI_FORMAT_R8G8B8A8_SINT:
        return {4, GL_BYTE, false, true};
    case DXGI_FORMAT_R8G8_UINT:
        return {2, GL_UNSIGNED_BYTE, false, true};
    case DXGI_FORMAT_R8G8_SINT:
        return {2, GL_BYTE, false, true};
    case DXGI_FORMAT_R16G16_UINT:
        return {2, GL_UNSIGNED_SHORT, false, true};
    case DXGI_FORMAT_R16G16_SINT:
        return {2, GL_SHORT, false, true};
    case DXGI_FORMAT_R16G16B16A16_UINT:
        return {4, GL_UNSIGNED_SHORT, false, true};
    case DXGI_FORMAT_R16G16B16A16_SINT:
        return {4, GL_SHORT, false, true};
    case DXGI_FORMAT_R32_UINT:
        return {1, GL_UNSIGNED_INT, false, true};
    case DXGI_FORMAT_R32G32_UINT:
        return {2, GL_UNSIGNED_INT, false, true};
    case DXGI_FORMAT_R32G32_SINT:
        return {2, GL_INT, false, true};
    case DXGI_FORMAT_R32G32B32A32_UINT:
        return {4, GL_UNSIGNED_INT, false, true};
    case DXGI_FORMAT_R32G32B32A32_SINT:
        return {4, GL_INT, false, true};
    default:
        return {};
    }
}

// Serves the depth test, both stencil faces and comparison samplers. A value that is not listed
// passes as GL_ALWAYS, so a zeroed description does not reject everything.
GLenum CompareOf(D3D11_COMPARISON_FUNC func)
{
    switch (func) {
    case D3D11_COMPARISON_NEVER:
        return GL_NEVER;
    case D3D11_COMPARISON_LESS:
        return GL_LESS;
    case D3D11_COMPARISON_EQUAL:
        return GL_EQUAL;
    case D3D11_COMPARISON_LESS_EQUAL:
        return GL_LEQUAL;
    case D3D11_COMPARISON_GREATER:
        return GL_GREATER;
    case D3D11_COMPARISON_NOT_EQUAL:
        return GL_NOTEQUAL;
    case D3D11_COMPARISON_GREATER_EQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// The names cross over: the interface's INCR_SAT and DECR_SAT clamp, which is GL's plain GL_INCR
// and GL_DECR, while its INCR and DECR wrap and need the _WRAP forms.
GLenum StencilOpOf(D3D11_STENCIL_OP op)
{
    switch (op) {
    case D3D11_STENCIL_OP_ZERO:
        return GL_ZERO;
    case D3D11_STENCIL_OP_REPLACE:
        return GL_REPLACE;
    case D3D11_STENCIL_OP_INCR_SAT:
        return GL_INCR;
    case D3D11_STENCIL_OP_DECR_SAT:
        return GL_DECR;
    case D3D11_STENCIL_OP_INVERT:
        return GL_INVERT;
    case D3D11_STENCIL_OP_INCR:
        return GL_INCR_WRAP;
    case D3D11_STENCIL_OP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// Used for colour and alpha factors alike. The SRC1 factors read the pixel shader's second output,
// and the BLEND_FACTOR ones the constant that Prepare sets with glBlendColor. Values not listed
// become GL_ONE.
GLenum BlendOf(D3D11_BLEND blend)
{
    switch (blend) {
    case D3D11_BLEND_ZERO:
        return GL_ZERO;
    case D3D11_BLEND_ONE:
        return GL_ONE;
    case D3D11_BLEND_SRC_COLOR:
        return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA:
        return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA:
        return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR:
        return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3D11_BLEND_BLEND_FACTOR:
        return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3D11_BLEND_SRC1_COLOR:
        return GL_SRC1_COLOR;
    case D3D11_BLEND_INV_SRC1_COLOR:
        return GL_ONE_MINUS_SRC1_COLOR;
    case D3D11_BLEND_SRC1_ALPHA:
        return GL_SRC1_ALPHA;
    case D3D11_BLEND_INV_SRC1_ALPHA:
        return GL_ONE_MINUS_SRC1_ALPHA;
    default:
        return GL_ONE;
    }
}

// Plain addition is the fallback, so an unset operation blends as the interface's default one
// does.
GLenum BlendOpOf(D3D11_BLEND_OP op)
{
    switch (op) {
    case D3D11_BLEND_OP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN:
        return GL_MIN;
    case D3D11_BLEND_OP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Modes not listed, the wrapping one among them, become GL_REPEAT. The border mode needs the
// border colour that CreateSamplerState also sets.
GLenum AddressOf(D3D11_TEXTURE_ADDRESS_MODE mode)
{
    switch (mode) {
    case D3D11_TEXTURE_ADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3D11_TEXTURE_ADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

class Device;
template <typename Interface>
class Shader;

// A linked program and the samplers it reads: (texture unit, sampler slot).
struct Program
{
    // 0 in a stored entry marks stages that failed to link; ProgramFor then gives null for that
    // set without trying again.
    GLuint name = 0;
    // Read from the names of the program's uniforms after linking. The first number is at once the
    // GL texture unit and the index of the context's resource slot.
    std::vector<std::pair<GLuint, GLuint>> samplers;
};

// What every object of a device shares and outlives the device with: the GL
// context on its window, the lock, and the linked programs. Objects hold it,
// not the device, so state a context keeps bound never keeps the device.
//
// Every GL call runs on the device's thread "D3D11OverGL", where the context
// is current for the thread's whole life: a call from another thread is
// handed over as a job and waited for. No lock of ours is held while the
// driver runs (the driver's own locks are not seen by the thread checker).
//
// Locks: the queue lock is a leaf lock, held only to hand jobs over.
struct Core
{
    ~Core();
    // Makes the device window and context and starts the thread; false with
    // the reason.
    bool Start(std::string& messages);
    // Runs work on the device thread (at once when called there) and gives
    // its result.
    template <typename F>
    auto Run(F&& work) -> decltype(work())
    {
        using Result = decltype(work());
        // Work that is already on the device thread must not be queued: the thread would wait for
        // a job that only it can run. This is how a release inside a job can delete further
        // objects.
        if (OnDeviceThread())
            return work();
        if constexpr (std::is_void_v<Result>) {
            // The job refers to the caller's locals, which is sound because Submit returns only
            // once the job has run.
            std::function<void()> job = [&work] { work(); };
            Submit(job);
        } else {
            // An optional lets the result type go without a default constructor; it is filled on
            // the device thread and read here after Submit has seen the job finished.
            std::optional<Result> result;
            std::function<void()> job = [&work, &result] { result.emplace(work()); };
            Submit(job);
            return *result;
        }
    }
    // threadId starts as the id of no thread, so this is false for every caller until Loop has
    // stored its own.
    bool OnDeviceThread() const { return std::this_thread::get_id() == threadId.load(); }

    // The window and context are made on the thread that calls Start, but the context is made
    // current on the device thread alone.
    PlatformGL::HGLDC window = nullptr;
    PlatformGL::HGLRC context = nullptr;
    // The device thread's own.
    GLuint clearFramebuffer = 0;
    // Shader numbers start at 1 because 0 stands for an absent stage in a program's key. One
    // counter serves the three stages, so a number names one shader whatever its stage.
    uint64_t nextShader = 1;
    // Keyed by the vertex, geometry and pixel shader numbers. It has no lock: the lookups, inserts
    // and erasures run as work on the device thread. A map keeps its entries in place, so a
    // pointer to a Program survives later inserts.
    std::map<std::tuple<uint64_t, uint64_t, uint64_t>, Program> programs;
    void ForgetShader(uint64_t number);

private:
    struct Job
    {
        // Points to the function in the submitting call's frame; a Job is not copied and owns
        // nothing.
        std::function<void()>* work;
        bool finished = false;
    };
    void Submit(std::function<void()>& work);
    void Loop(std::promise<bool> started);

    std::thread thread;
    std::atomic<std::thread::id> threadId{};
    std::mutex queueLock;
    std::condition_variable queued;
    std::condition_variable finished;
    // Pointers to Jobs on the stacks of waiting callers, taken from the front in the order they
    // were handed in. The queue lock guards the queue, the finished marks and stopping.
    std::deque<Job*> jobs;
    bool stopping = false;
    bool running = false; // the thread takes jobs (guarded by the queue lock)
};
using CoreRef = std::shared_ptr<Core>;

// Which object a view or a binding stands for.
class Identity
{
public:
    virtual ~Identity() = default;
};

// Base of the objects a device creates: reference counting plus a share in the Core. It answers no
// interface queries, so callers work with the pointer the create call gave them.
template <typename Interface>
class Child : public Interface, public Identity
{
public:
    explicit Child(CoreRef core) : m_core(std::move(core)) {}
    ~Child() override = default;
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG left = --m_count;
        if (left == 0) {
            CoreRef core = m_core; // the GL context outlives the deletion
            // The derived destructors call GL, so the deletion is sent to the device thread
            // whichever thread drops the last reference. Without the local copy the Core could be
            // destroyed from inside its own job.
            core->Run([this] { delete this; });
        }
        return left;
    }
    const CoreRef& GetCore() const { return m_core; }

private:
    CoreRef m_core;
    // Starts at the creator's single reference, so a create call hands the object out without an
    // AddRef.
    std::atomic<ULONG> m_count{1};
};

// A GL buffer with a full copy of its contents in ordinary memory. Maps, updates and copies work
// on the copy, and Upload sends it to GL; nothing is read back from GL, so the copy has to be
// current at all times.
class Buffer final : public Child<ID3D11Buffer>
{
public:
    // The copy is sized to ByteWidth and starts zeroed; its size does not change afterwards, so a
    // mapped pointer stays good for the object's life.
    Buffer(CoreRef core, const D3D11_BUFFER_DESC& desc) : Child(std::move(core)), desc(desc), bytes(desc.ByteWidth) {}
    ~Buffer() override
    {
        if (name)
            glDeleteBuffers(1, &name);
    }
    void GetDesc(D3D11_BUFFER_DESC* out) override
    {
        if (out)
            *out = desc;
    }
    void Upload()
    {
        // A staging buffer has no GL side; its bytes are all there is, and writers can call this
        // without asking which kind they hold.
        if (!name)
            return;
        // A copy target is used because binding here must not disturb the index buffer, which
        // belongs to whichever vertex array is bound.
        glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        // The whole buffer is sent however little of it changed.
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }

    D3D11_BUFFER_DESC desc;
    std::vector<uint8_t> bytes; // what the buffer holds, for maps
    GLuint name = 0;            // none for a staging buffer
};

// Either a GL texture (name set, levels empty) or a staging texture (name 0, one byte array per
// sub-resource), never both. Code that takes a texture tells the two apart by name.
class Texture final : public Child<ID3D11Texture2D>
{
public:
    Texture(CoreRef core, const D3D11_TEXTURE2D_DESC& desc)
        : Child(std::move(core)), desc(desc), format(FormatOf(desc.Format))
    {
    }
    ~Texture() override
    {
        if (name)
            glDeleteTextures(1, &name);
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* out) override
    {
        if (out)
            *out = desc;
    }
    // Each level halves, rounding down but not below 1: a width of 10 gives 10, 5, 2, 1.
    uint32_t LevelWidth(UINT level) const { return std::max(1u, desc.Width >> level); }
    uint32_t LevelHeight(UINT level) const { return std::max(1u, desc.Height >> level); }
    // Sub-resources in the interface's order: each slice's levels in turn.
    UINT Subresources() const { return desc.MipLevels * desc.ArraySize; }
    // With 3 levels and 2 slices, sub-resource 4 is level 4 % 3 = 1 of slice 4 / 3 = 1. MipLevels
    // must not be 0, which CreateTexture2D makes certain.
    UINT LevelOf(UINT subresource) const { return subresource % desc.MipLevels; }
    UINT SliceOf(UINT subresource) const { return subresource / desc.MipLevels; }
    // Size without row padding. An 8-byte block format at 10 x 6 takes 24 bytes a row for 2 block
    // rows, so 48.
    size_t SubresourceBytes(UINT subresource) const
    {
        const UINT level = LevelOf(subresource);
        return size_t(RowBytes(format, LevelWidth(level))) * Rows(format, LevelHeight(level));
    }

    D3D11_TEXTURE2D_DESC desc;
    FormatGL format;
    // GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY (more than one slice) or
    // GL_TEXTURE_CUBE_MAP (six faces, the interface's order).
    GLenum target = GL_TEXTURE_2D;
    GLuint name = 0; // none for a staging texture
    // A staging texture's sub-resources, tightly packed.
    std::vector<std::vector<uint8_t>> levels;
};

// A view keeps its texture alive with a reference of its own, so a texture the program has
// released stays usable while a view or a context's binding of that view remains.
template <typename Interface, typename Desc>
class View final : public Child<Interface>
{
public:
    View(CoreRef core, Texture* texture, const Desc& desc, UINT level)
        : Child<Interface>(std::move(core)), texture(texture), desc(desc), level(level)
    {
        texture->AddRef();
    }
    // Runs on the device thread through Child::Release, so if this was the texture's last
    // reference its deletion happens at once in the same job.
    ~View() override { texture->Release(); }
    void GetDesc(Desc* out) override
    {
        if (out)
            *out = desc;
    }
    Texture* texture;
    Desc desc;
    // The mip level attached for drawing and clearing: MipSlice for target and depth views, 0 for
    // resource views.
    UINT level;
};
using ResourceView = View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using TargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

// A state object is just its description; it has no GL object. Prepare reads the fields at each
// draw, so creating one needs no trip to the device thread.
template <typename Interface, typename Desc>
class State final : public Child<Interface>
{
public:
    State(CoreRef core, const Desc& desc) : Child<Interface>(std::move(core)), desc(desc) {}
    void GetDesc(Desc* out) override
    {
        if (out)
            *out = desc;
    }
    Desc desc;
};
using DepthState = State<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using BlendState = State<ID3D11BlendState, D3D11_BLEND_DESC>;
using RasterState = State<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;

// A GL sampler object with its parameters set once at creation; Prepare binds it beside the
// texture, whose own parameters it then overrides.
class Sampler final : public Child<ID3D11SamplerState>
{
public:
    Sampler(CoreRef core, const D3D11_SAMPLER_DESC& desc) : Child(std::move(core)), desc(desc) {}
    ~Sampler() override
    {
        if (name)
            glDeleteSamplers(1, &name);
    }
    void GetDesc(D3D11_SAMPLER_DESC* out) override
    {
        if (out)
            *out = desc;
    }
    D3D11_SAMPLER_DESC desc;
    GLuint name = 0;
};

class Layout final : public Child<ID3D11InputLayout>
{
public:
    using Child::Child;
    // Runs parallel to names: entry i of both describes the same input, so they must grow
    // together. SemanticName is null in these copies.
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    std::vector<std::string> names; // "POSITION0": semantic and index
};

// A shader stage compiled for OpenGL; numbered so programs can be keyed.
template <typename Interface>
class Shader final : public Child<Interface>
{
public:
    Shader(CoreRef core, GLuint name, uint64_t number) : Child<Interface>(std::move(core)), name(name), number(number)
    {
    }
    ~Shader() override
    {
        // Programs built with this shader go first, since their keys hold its number and they
        // could otherwise be found no more but never freed. This touches the program map and so
        // relies on Child::Release running the destructor on the device thread.
        this->GetCore()->ForgetShader(number);
        if (name)
            glDeleteShader(name);
        if (feedingName)
            glDeleteShader(feedingName);
    }
    GLuint name;
    uint64_t number;
    // A vertex stage's form for programs with a geometry stage: its
    // positions go to that stage as they are (0 for the other stages).
    GLuint feedingName = 0;
};
using VertexShader = Shader<ID3D11VertexShader>;
using GeometryShader = Shader<ID3D11GeometryShader>;
using PixelShader = Shader<ID3D11PixelShader>;

class Context;

// Creates the objects and owns the immediate context. What it creates holds the Core and not this
// object, so resources may be released after the device itself is gone.
class Device final : public ID3D11Device
{
public:
    static Device* Create(std::string& messages);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    // The count covers the device and its immediate context together, as that context passes its
    // own AddRef and Release on to here.
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode,
                              SIZE_T byteCodeLength, ID3D11InputLayout** layout) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override
    {
        return MakeState<DepthState>(desc, state);
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override
    {
        return MakeState<BlendState>(desc, state);
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override
    {
        return MakeState<RasterState>(desc, state);
    }
    HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;
    HRESULT CreateVertexShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage*,
                               ID3D11VertexShader** shader) override
    {
        return MakeShader<VertexShader>(GL_VERTEX_SHADER, byteCode, length, shader);
    }
    HRESULT CreateGeometryShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage*,
                                 ID3D11GeometryShader** shader) override
    {
        return MakeShader<GeometryShader>(GL_GEOMETRY_SHADER, byteCode, length, shader);
    }
    HRESULT CreatePixelShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage*,
                              ID3D11PixelShader** shader) override
    {
        return MakeShader<PixelShader>(GL_FRAGMENT_SHADER, byteCode, length, shader);
    }
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT GetDeviceRemovedReason() override { return S_OK; }

    // The program of the stages, linked at its first use.
    const Program* ProgramFor(VertexShader* vertex, GeometryShader* geometry, PixelShader* pixel);
    const CoreRef& GetCore() const { return m_core; }
    bool Has11_1() const { return m_with11_1; }
    // Decides only whether contexts answer for the 11.1 context interface; nothing else in the
    // device depends on it.
    void Set11_1(bool with11_1) { m_with11_1 = with11_1; }

private:
    Device() = default;
    ~Device();
    // The output is nulled before the description is checked, so a caller that ignores the result
    // finds null and not an old pointer. The create calls below keep the same order.
    template <typename T, typename Desc, typename Interface>
    HRESULT MakeState(const Desc* desc, Interface** state)
    {
        if (!state)
            return E_INVALIDARG;
        *state = nullptr;
        if (!desc)
            return E_INVALIDARG;
        *state = new T(m_core, *desc);
        return S_OK;
    }
    template <typename T, typename Interface>
    HRESULT MakeShader(GLenum stage, const void* byteCode, SIZE_T length, Interface** shader);

    std::atomic<ULONG> m_count{1};
    // Destroyed after the destructor's body, so the Core is still there when the immediate context
    // is deleted on its thread.
    CoreRef m_core = std::make_shared<Core>();
    Context* m_immediate = nullptr;
    bool m_with11_1 = false;
};

// Builds the window, pixel format and context, then starts the thread and waits until it reports
// whether the context is usable. On failure nothing is undone here: the Core's destructor frees
// whatever was made.
bool Core::Start(std::string& messages)
{
    window = PlatformGL::CreateDeviceWindow(PlatformGL::Driver::Egl, 16, 16, "D3D11OverGL");
    PlatformGL::PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
    const int32_t format = window ? PlatformGL::ChoosePixelFormat(window, &pfd) : 0;
    // The window must have its pixel format before a context can be created on it; a failure at
    // either step leaves context null and ends in the one error path.
    if (format && PlatformGL::SetPixelFormat(window, format, &pfd))
        context = PlatformGL::wglCreateContext(window);
    if (!context) {
        messages = "no OpenGL context: " + PlatformGL::GetLastErrorText();
        return false;
    }
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    // The promise moves into the thread, hence the mutable lambda. Waiting on the future keeps
    // Start from returning before Loop has set running.
    thread = std::thread([this, promise = std::move(started)]() mutable { Loop(std::move(promise)); });
    if (!ready.get()) {
        messages = "the OpenGL context offers no 4.5 entry points";
        return false;
    }
    return true;
}

// The device thread's body: makes the context current, reports readiness, then runs jobs one at a
// time until told to stop, and at the end frees the programs and lets go of the context.
void Core::Loop(std::promise<bool> started)
{
    pthread_setname_np(pthread_self(), "D3D11OverGL");
    // Stored before any job can run, so that a nested Run already finds itself on the device
    // thread.
    threadId.store(std::this_thread::get_id());
    int32_t code = 0;
    const bool current = PlatformGL::wglMakeCurrent(window, context);
    // The entry points can only be loaded with a context current, so the order of these tests
    // matters; the version check in turn reads what the loading found.
    const bool ready = current && PlatformGL::LoadEntryPoints(&code) && GLEW_VERSION_4_5;
    if (ready)
        glGenFramebuffers(1, &clearFramebuffer);
    // Taken before the promise is answered: a caller that returns from Start and submits at once
    // has to wait for this lock, and then sees running set.
    std::unique_lock lock(queueLock);
    running = ready;
    started.set_value(ready);
    while (ready) {
        // stopping is looked at only when the queue is empty, so jobs handed in before the stop
        // are still run and their callers are not left waiting.
        if (jobs.empty()) {
            if (stopping)
                break;
            // The timed wait only bounds how long a wake-up can be missed; the loop checks the
            // queue again after each one.
            queued.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        Job* job = jobs.front();
        jobs.pop_front();
        // Other threads can queue jobs while the driver works, and no lock of this class is held
        // around driver calls.
        lock.unlock();
        (*job->work)();
        lock.lock();
        // Set under the lock, and the job is not touched again: its owner may return from Submit,
        // and the Job cease to exist, as soon as the lock is free.
        job->finished = true;
        finished.notify_all();
    }
    running = false;
    lock.unlock();
    if (ready) {
        // Must happen while the context is still current. Entries with name 0 are remembered link
        // failures and have nothing to delete.
        for (auto& [key, program] : programs)
            if (program.name)
                glDeleteProgram(program.name);
        programs.clear();
        glDeleteFramebuffers(1, &clearFramebuffer);
    }
    // The context is let go here because the Core's destructor deletes it from another thread once
    // this one has ended.
    if (current)
        PlatformGL::wglMakeCurrent(window, nullptr);
    PlatformGL::ReleaseThreadState();
}

// Queues a job that lives in this frame and blocks until it is done, which is what makes calls to
// the device synchronous and keeps the caller's references valid.
void Core::Submit(std::function<void()>& work)
{
    Job job{&work};
    std::unique_lock lock(queueLock);
    if (!running) {
        // A device whose thread never started has no GL objects to touch.
        lock.unlock();
        // Run on the calling thread, for example when a device whose Start failed is being
        // deleted.
        work();
        return;
    }
    // One wake-up is enough as a single thread takes jobs; the finished signal goes to all
    // waiters, since each has to check its own job.
    jobs.push_back(&job);
    queued.notify_one();
    // The thread runs every job it was given before it stops.
    while (!job.finished)
        finished.wait_for(lock, std::chrono::milliseconds(100));
}

Core::~Core()
{
    if (thread.joinable()) {
        {
            std::lock_guard lock(queueLock);
            // Set under the queue lock so the thread cannot check it, miss the change and go to
            // sleep past the notification.
            stopping = true;
            queued.notify_one();
        }
        if (OnDeviceThread()) {
            Log("Core::~Core", "the device was let go on its own thread; the thread is left to end");
            thread.detach();
        } else {
            // The join comes before the context and window are freed below: the thread still uses
            // both while it deletes the programs.
            thread.join();
        }
    }
    if (context)
        PlatformGL::wglDeleteContext(context);
    if (window)
        PlatformGL::DestroyDeviceWindow(window);
}

// Erases the programs that contain the shader in any stage. With keys (1, 0, 2) and (1, 0, 3),
// forgetting 2 removes the first and forgetting 1 removes both. Absent stages are 0, which no
// shader has.
void Core::ForgetShader(uint64_t number)
{
    for (auto it = programs.begin(); it != programs.end();) {
        const auto& [v, g, p] = it->first;
        if (v == number || g == number || p == number) {
            if (it->second.name)
                glDeleteProgram(it->second.name);
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives the object as this back end's own class, or null when the pointer is null or the object is
// of another kind; callers test the result instead of keeping type tags.
template <typename T>
T* Own(IUnknown* object)
{
    return dynamic_cast<T*>(object);
}

// The state one context binds; applied in full at each draw, so contexts
// never disturb each other.
class Context final : public ID3D11DeviceContext1
{
public:
    explicit Context(Device* device);
    ~Context()
    {
        // Deletes GL objects and releases bindings, so a context is deleted on the device thread:
        // by the device's destructor for the immediate one, by Release for a deferred one.
        ClearState();
        if (m_framebuffer)
            glDeleteFramebuffers(1, &m_framebuffer);
        if (m_vertexArray)
            glDeleteVertexArrays(1, &m_vertexArray);
    }

    // The 11.1 context on a device made for level 11.1.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override
    {
        // Only a deferred context has a count of its own. The immediate one lives exactly as long
        // as the device, so a reference to it is a reference to the device.
        if (m_owned)
            return ++m_count;
        return m_device->AddRef();
    }
    ULONG Release() override
    {
        if (!m_owned)
            return m_device->Release();
        const ULONG left = --m_count;
        if (left == 0) {
            // Both are copied first because the deletion destroys the members. The device is
            // released last, as that may end it and, with it, the Core's other holder.
            Device* device = m_device;
            CoreRef core = m_core;
            core->Run([this] { delete this; });
            device->Release();
        }
        return left;
    }
    // A deferred context counts itself and holds the device.
    void MakeOwned()
    {
        // Called once, right after construction; the count is then already 1 for the caller. The
        // reference taken here is the one Release gives back.
        m_owned = true;
        m_device->AddRef();
    }

    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        // The first argument is the stage's index: 0 vertex, 1 geometry, 2 pixel. Prepare derives
        // the uniform block bindings from the same numbers.
        SetConstants(0, start, count, buffers, nullptr, nullptr);
    }
    void GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        SetConstants(1, start, count, buffers, nullptr, nullptr);
    }
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        SetConstants(2, start, count, buffers, nullptr, nullptr);
    }
    void VSSetConstantBuffers1(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* first,
                               const UINT* constants) override
    {
        SetConstants(0, start, count, buffers, first, constants);
    }
    void GSSetConstantBuffers1(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* first,
                               const UINT* constants) override
    {
        SetConstants(1, start, count, buffers, first, constants);
    }
    void PSSetConstantBuffers1(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* first,
                               const UINT* constants) override
    {
        SetConstants(2, start, count, buffers, first, constants);
    }
    // Setters run on the caller's thread without a lock, and draws read the fields on the device
    // thread while that caller waits. A context is therefore to be used by one thread at a time.
    void IASetInputLayout(ID3D11InputLayout* layout) override { Set(m_layout, layout); }
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override
    {
        // A null array clears the slots it covers, and missing strides or offsets count as 0.
        // Slots outside the given span keep what they had.
        for (UINT i = 0; i < count && start + i < kSlots; ++i) {
            Set(m_vertices[start + i], buffers ? buffers[i] : nullptr);
            m_strides[start + i] = strides ? strides[i] : 0;
            m_offsets[start + i] = offsets ? offsets[i] : 0;
        }
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override
    {
        Set(m_indices, buffer);
        m_indexFormat = format;
        m_indexOffset = offset;
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override { m_topology = topology; }
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override
    {
        // All four slots are written at each call, so targets beyond count are unbound and do not
        // linger from an earlier pass; the depth view is replaced too, by nothing when null.
        for (UINT i = 0; i < kTargets; ++i)
            Set(m_targets[i], i < count && views ? views[i] : nullptr);
        Set(m_depthView, depth);
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference) override
    {
        Set(m_depthState, state);
        m_stencilReference = reference;
    }
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) override
    {
        Set(m_blendState, state);
        // A null factor means 1 in all four channels, not the factor set before.
        for (int i = 0; i < 4; ++i)
            m_blendFactor[i] = factor ? factor[i] : 1.0f;
        m_sampleMask = mask;
    }
    void RSSetState(ID3D11RasterizerState* state) override { Set(m_rasterState, state); }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override
    {
        // One viewport is kept, the first; an empty call leaves the former one in place.
        if (count && viewports)
            m_viewport = viewports[0];
    }
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const void* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override
    {
        Set(m_vertexShader, shader);
    }
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT) override
    {
        Set(m_geometryShader, shader);
    }
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override
    {
        Set(m_pixelShader, shader);
    }
    void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override
    {
        SetAll(m_resources, start, count, views);
    }
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override
    {
        SetAll(m_samplers, start, count, samplers);
    }
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    // The plain draws are instanced draws of one instance, so there is a single path through
    // Prepare.
    void Draw(UINT vertexCount, UINT startVertex) override { DrawInstanced(vertexCount, 1, startVertex, 0); }
    void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override
    {
        DrawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
    }
    void DrawInstanced(UINT vertexCount, UINT instances, UINT startVertex, UINT startInstance) override;
    void DrawIndexedInstanced(UINT indexCount, UINT instances, UINT startIndex, INT baseVertex,
                              UINT startInstance) override;

private:
    // Binds an object in a slot that owns a reference. An object that is not of the held class
    // counts as null and empties the slot.
    template <typename Held, typename Given>
    static void Set(Held*& slot, Given* object)
    {
        Held* own = object ? dynamic_cast<Held*>(static_cast<IUnknown*>(object)) : nullptr;
        // The new reference is taken before the old one is dropped: when the same object is bound
        // again its count goes 1, 2, 1 and does not touch 0, which would delete it.
        if (own)
            own->AddRef();
        if (slot)
            slot->Release();
        slot = own;
    }
    template <typename Held, typename Given>
    static void SetAll(Held* (&slots)[kSlots], UINT start, UINT count, Given* const* objects)
    {
        // Stops at the end of the array: start 14 with count 4 sets slots 14 and 15 and drops the
        // other two. The typed null is needed for Set to deduce its argument.
        for (UINT i = 0; i < count && start + i < kSlots; ++i)
            Set(slots[start + i], objects ? objects[i] : static_cast<Given*>(nullptr));
    }
    // Buffers with the range of 16-byte constants each stage reads (the
    // whole buffer without one).
    void SetConstants(UINT stage, UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* first,
                      const UINT* constants)
    {
        SetAll(m_constants[stage], start, count, buffers);
        // The range is written along with the buffer in each case, so binding without ranges
        // stores {0, 0} and an older range cannot stick to the new buffer. 0 constants stands for
        // the whole buffer.
        for (UINT i = 0; i < count && start + i < kSlots; ++i)
            m_ranges[stage][start + i] = {first ? first[i] : 0, constants ? constants[i] : 0};
    }
    void ClearState();
    // The targets on the context's framebuffer; false when it has none that
    // can be drawn into.
    bool BindTargets();
    bool Prepare();

    Device* m_device;
    CoreRef m_core;
    bool m_owned = false;
    std::atomic<ULONG> m_count{1};
    // The pointers from here down are owning: each non-null one holds a reference, taken and given
    // back by Set, so they are not to be assigned directly.
    Buffer* m_constants[3][kSlots] = {};
    std::pair<UINT, UINT> m_ranges[3][kSlots] = {};
    Layout* m_layout = nullptr;
    Buffer* m_vertices[kSlots] = {};
    UINT m_strides[kSlots] = {};
    UINT m_offsets[kSlots] = {};
    Buffer* m_indices = nullptr;
    DXGI_FORMAT m_indexFormat = DXGI_FORMAT_R16_UINT;
    UINT m_indexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    TargetView* m_targets[kTargets] = {};
    DepthView* m_depthView = nullptr;
    DepthState* m_depthState = nullptr;
    UINT m_stencilReference = 0;
    BlendState* m_blendState = nullptr;
    float m_blendFactor[4] = {1, 1, 1, 1};
    UINT m_sampleMask = 0xFFFFFFFFu;
    RasterState* m_rasterState = nullptr;
    D3D11_VIEWPORT m_viewport = {};
    VertexShader* m_vertexShader = nullptr;
    GeometryShader* m_geometryShader = nullptr;
    PixelShader* m_pixelShader = nullptr;
    ResourceView* m_resources[kSlots] = {};
    Sampler* m_samplers[kSlots] = {};
    // Made at the first draw on the device thread and kept by this context alone; both names are 0
    // until then.
    GLuint m_framebuffer = 0;
    GLuint m_vertexArray = 0;
};

// Drops each reference the context holds, and with it possibly the last one to an object, which is
// then deleted. The casts give the null a type from which Set can deduce its second parameter.
void Context::ClearState()
{
    for (auto& stage : m_constants)
        for (Buffer*& b : stage)
            Set(b, static_cast<ID3D11Buffer*>(nullptr));
    Set(m_layout, static_cast<ID3D11InputLayout*>(nullptr));
    for (Buffer*& b : m_vertices)
        Set(b, static_cast<ID3D11Buffer*>(nullptr));
    Set(m_indices, static_cast<ID3D11Buffer*>(nullptr));
    for (TargetView*& t : m_targets)
        Set(t, static_cast<ID3D11RenderTargetView*>(nullptr));
    Set(m_depthView, static_cast<ID3D11DepthStencilView*>(nullptr));
    Set(m_depthState, static_cast<ID3D11DepthStencilState*>(nullptr));
    Set(m_blendState, static_cast<ID3D11BlendState*>(nullptr));
    Set(m_rasterState, static_cast<ID3D11RasterizerState*>(nullptr));
    Set(m_vertexShader, static_cast<ID3D11VertexShader*>(nullptr));
    Set(m_geometryShader, static_cast<ID3D11GeometryShader*>(nullptr));
    Set(m_pixelShader, static_cast<ID3D11PixelShader*>(nullptr));
    for (ResourceView*& r : m_resources)
        Set(r, static_cast<ID3D11ShaderResourceView*>(nullptr));
    for (Sampler*& s : m_samplers)
        Set(s, static_cast<ID3D11SamplerState*>(nullptr));
}

// One level of a texture at an attachment point: a 2D texture's, one slice
// of the others, or every slice (a layered attachment) when the view covers
// more than one.
void Attach(GLenum point, Texture* texture, UINT level, UINT firstSlice, UINT slices)
{
    // A name of 0 detaches what is there. Slices matter only for arrays and cubes; a 2D texture,
    // multisampled or not, is attached by its level alone.
    if (!texture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
    else if (texture->target == GL_TEXTURE_2D || texture->target == GL_TEXTURE_2D_MULTISAMPLE)
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, texture->target, texture->name, GLint(level));
    else if (slices > 1)
        glFramebufferTexture(GL_FRAMEBUFFER, point, texture->name, GLint(level));
    else
        glFramebufferTextureLayer(GL_FRAMEBUFFER, point, texture->name, GLint(level), GLint(firstSlice));
}

// Picks the attachment point by the texture's format: the joint depth and stencil point when it
// has stencil, otherwise the depth point. With no texture both are emptied.
void AttachDepth(GLenum, Texture* texture, UINT level, UINT firstSlice = 0, UINT slices = 1)
{
    if (!texture) {
        Attach(GL_DEPTH_STENCIL_ATTACHMENT, nullptr, 0, 0, 1);
        return;
    }
    const GLenum point = texture->format.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // A stencil left from an earlier view would stay attached beside the new depth texture and
    // could make the framebuffer incomplete, so it is removed first.
    if (!texture->format.stencil)
        Attach(GL_STENCIL_ATTACHMENT, nullptr, 0, 0, 1);
    Attach(point, texture, level, firstSlice, slices);
}

// Clears through the Core's own framebuffer, so neither the bound targets nor their attachments
// are touched. With more than one slice the attachment is layered, and the clear reaches every
// layer.
void Context::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4])
{
    auto* own = dynamic_cast<TargetView*>(static_cast<IUnknown*>(view));
    if (!own || !colour)
        return;
    m_core->Run([&] {
        glBindFramebuffer(GL_FRAMEBUFFER, m_core->clearFramebuffer);
        Attach(GL_COLOR_ATTACHMENT0, own->texture, own->level, own->desc.FirstArraySlice, own->desc.ArraySize);
        AttachDepth(GL_FRAMEBUFFER, nullptr, 0);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
        // Clears obey the scissor and the colour mask, which the last draw may have left narrowed.
        // Neither needs restoring, because Prepare sets both again at each draw.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearBufferfv(GL_COLOR, 0, colour);
        // Detached so the shared framebuffer does not go on referring to a texture that may be
        // deleted before the next clear.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    });
}

// Clears depth, stencil or both as the flags ask, through the shared framebuffer. A stencil flag
// on a format without stencil is ignored.
void Context::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil)
{
    auto* own = dynamic_cast<DepthView*>(static_cast<IUnknown*>(view));
    if (!own)
        return;
    m_core->Run([&] {
        glBindFramebuffer(GL_FRAMEBUFFER, m_core->clearFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        AttachDepth(GL_FRAMEBUFFER, own->texture, own->level, own->desc.FirstArraySlice, own->desc.ArraySize);
        glDisable(GL_SCISSOR_TEST);
        // The depth and stencil write masks also hold for clears, so they are opened fully here;
        // the next draw sets its own.
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        // Both parts go in one call when both are wanted and present. A depth-only texture with
        // both flags takes the other branch and has just its depth cleared.
        if ((flags & D3D11_CLEAR_DEPTH) && (flags & D3D11_CLEAR_STENCIL) && own->texture->format.stencil) {
            glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, GLint(stencil));
        } else {
            if (flags & D3D11_CLEAR_DEPTH)
                glClearBufferfv(GL_DEPTH, 0, &depth);
            const GLint value = stencil;
            if ((flags & D3D11_CLEAR_STENCIL) && own->texture->format.stencil)
                glClearBufferiv(GL_STENCIL, 0, &value);
        }
        AttachDepth(GL_FRAMEBUFFER, nullptr, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    });
}

// Hands out memory the object already holds, so nothing is read from GL and the map type makes no
// difference. The copy carries the last contents, also when a caller maps only to write.
HRESULT Context::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    if (!mapped)
        return E_INVALIDARG;
    *mapped = {};
    return m_core->Run([&]() -> HRESULT {
        if (auto* buffer = Own<Buffer>(resource)) {
            // The pointer is into the buffer's own copy; what is written there reaches GL at
            // Unmap, not before.
            mapped->pData = buffer->bytes.data();
            mapped->RowPitch = UINT(buffer->bytes.size());
            mapped->DepthPitch = mapped->RowPitch;
            return S_OK;
        }
        auto* texture = Own<Texture>(resource);
        if (!texture || texture->name || subresource >= texture->levels.size())
            return E_INVALIDARG; // only staging textures are mapped
        mapped->pData = texture->levels[subresource].data();
        // Staging rows have no padding: 10 texels of 4 bytes give a pitch of 40. Compressed levels
        // count a row of blocks as one row.
        mapped->RowPitch = RowBytes(texture->format, texture->LevelWidth(texture->LevelOf(subresource)));
        mapped->DepthPitch = UINT(texture->levels[subresource].size());
        return S_OK;
    });
}

// Sends a buffer's copy to GL, after reads as well as writes. A staging texture needs nothing,
// since its mapped memory is its storage.
void Context::Unmap(ID3D11Resource* resource, UINT)
{
    m_core->Run([&] {
        if (auto* buffer = Own<Buffer>(resource))
            buffer->Upload();
    });
}

// One sub-resource's texels into the texture: a level of the 2D texture, of
// one cube face or of one array slice.
void UploadSubresource(Texture& texture, UINT subresource, const void* data, UINT rowPitch)
{
    // Has to run on the device thread, on a texture with GL storage and a sub-resource within
    // range; the callers see to all three.
    const FormatGL& f = texture.format;
    const UINT level = texture.LevelOf(subresource);
    const UINT slice = texture.SliceOf(subresource);
    const GLsizei width = GLsizei(texture.LevelWidth(level));
    const GLsizei height = GLsizei(texture.LevelHeight(level));
    const GLsizei bytes = GLsizei(texture.SubresourceBytes(subresource));
    glBindTexture(texture.target, texture.name);
    // Rows are taken at any byte length; the default alignment of 4 would misread, for instance, a
    // one-byte format 3 texels wide.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL wants the pitch in texels: 256 bytes at 4 a texel is 64. A pitch of 0 means rows follow
    // each other directly. The pitch has to be a whole number of texels, as the division drops a
    // remainder.
    if (!f.compressed)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPitch && f.bytes ? GLint(rowPitch / f.bytes) : 0);
    if (texture.target == GL_TEXTURE_2D_ARRAY) {
        if (f.compressed)
            glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, GLint(slice), width, height, 1,
                                      f.internal, bytes, data);
        else
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, GLint(slice), width, height, 1, f.format, f.type,
                            data);
    } else {
        // The six face targets are consecutive values in the interface's face order, so slice 2 is
        // two past positive X. For a plain 2D texture the slice is always 0.
        const GLenum face =
            texture.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice : GL_TEXTURE_2D;
        if (f.compressed)
            glCompressedTexSubImage2D(face, GLint(level), 0, 0, width, height, f.internal, bytes, data);
        else
            glTexSubImage2D(face, GLint(level), 0, 0, width, height, f.format, f.type, data);
    }
    // Back to the default, because the compressed path does not set the row length and would
    // inherit it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(texture.target, 0);
}

void Context::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const void* box, const void* data,
                                UINT rowPitch, UINT)
{
    if (!data || box)
        return; // partial updates are not made by the back end
    m_core->Run([&] {
        if (auto* buffer = Own<Buffer>(resource)) {
            // Reads ByteWidth bytes from data, so the caller has to supply the full size; the
            // pitches mean nothing for a buffer.
            std::memcpy(buffer->bytes.data(), data, buffer->bytes.size());
            buffer->Upload();
            return;
        }
        auto* texture = Own<Texture>(resource);
        if (!texture || subresource >= texture->Subresources())
            return;
        if (texture->name) {
            UploadSubresource(*texture, subresource, data, rowPitch);
            return;
        }
        std::vector<uint8_t>& level = texture->levels[subresource];
        const uint32_t row = RowBytes(texture->format, texture->LevelWidth(texture->LevelOf(subresource)));
        const uint32_t rows = Rows(texture->format, texture->LevelHeight(texture->LevelOf(subresource)));
        // The source advances by the caller's pitch and the staging rows by their packed size: at
        // 40 bytes a row and a pitch of 64, row 2 moves from offset 128 to offset 80.
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(level.data() + size_t(y) * row, static_cast<const uint8_t*>(data) + size_t(y) * rowPitch, row);
    });
}

// Copies whole resources of equal shape; a mismatch is silently ignored. Buffers copy through
// their memory, GL textures inside the driver, and a staging texture as destination is filled by a
// read-back. A texture source must have GL storage.
void Context::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    m_core->Run([&] {
        auto* to = Own<Buffer>(destination);
        auto* from = Own<Buffer>(source);
        if (to && from && to->bytes.size() == from->bytes.size()) {
            // Equal sizes keep the vector's storage in place. Upload then brings the GL side
            // level, or does nothing for a staging buffer.
            to->bytes = from->bytes;
            to->Upload();
            return;
        }
        auto* target = Own<Texture>(destination);
        auto* texture = Own<Texture>(source);
        // The interface copies only between resources of one shape.
        if (!target || !texture || !texture->name || target->desc.Width != texture->desc.Width ||
            target->desc.Height != texture->desc.Height || target->desc.Format != texture->desc.Format ||
            target->desc.MipLevels != texture->desc.MipLevels || target->desc.ArraySize != texture->desc.ArraySize)
            return;
        const FormatGL& f = texture->format;
        // The read-back has to match the packed sizes of the staging arrays: a one-byte format at
        // 3 x 2 has 6 bytes, while rows aligned to 4 would need 7 and fail the size check.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (UINT sub = 0; sub < texture->Subresources(); ++sub) {
            const UINT level = texture->LevelOf(sub);
            const GLsizei w = GLsizei(texture->LevelWidth(level)), h = GLsizei(texture->LevelHeight(level));
            const GLint slice = GLint(texture->SliceOf(sub));
            if (target->name) {
                // The z position selects the array slice or the cube face, so one call serves the
                // texture kinds alike.
                glCopyImageSubData(texture->name, texture->target, GLint(level), 0, 0, slice, target->name,
                                   target->target, GLint(level), 0, 0, slice, w, h, 1);
                continue;
            }
            std::vector<uint8_t>& bytes = target->levels[sub];
            if (f.compressed)
                glGetCompressedTextureSubImage(texture->name, GLint(level), 0, 0, slice, w, h, 1, GLsizei(bytes.size()),
                                               bytes.data());
            else
                glGetTextureSubImage(texture->name, GLint(level), 0, 0, slice, w, h, 1, f.format, f.type,
                                     GLsizei(bytes.size()), bytes.data());
        }
    });
}

// Brings the context's framebuffer in line with the recorded views and leaves it bound for the
// draw. Each of the four colour points is written, empty ones too, so nothing stays attached from
// an earlier draw.
bool Context::BindTargets()
{
    if (!m_framebuffer)
        glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    GLenum buffers[kTargets] = {};
    GLsizei count = 0;
    bool any = false;
    for (UINT i = 0; i < kTargets; ++i) {
        TargetView* view = m_targets[i];
        Attach(GL_COLOR_ATTACHMENT0 + i, view ? view->texture : nullptr, view ? view->level : 0,
               view ? view->desc.FirstArraySlice : 0, view ? view->desc.ArraySize : 1);
        buffers[i] = view ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (view) {
            // Ends as the highest bound slot plus one. With targets in slots 0 and 2 the list is
            // attachment 0, none, attachment 2 and the count 3, so shader output 2 still lands in
            // slot 2.
            count = GLsizei(i + 1);
            any = true;
        }
    }
    AttachDepth(GL_FRAMEBUFFER, m_depthView ? m_depthView->texture : nullptr, m_depthView ? m_depthView->level : 0,
                m_depthView ? m_depthView->desc.FirstArraySlice : 0, m_depthView ? m_depthView->desc.ArraySize : 1);
    any = any || m_depthView;
    // With depth alone no colour buffer may be named; this is the case of a shadow or depth-only
    // pass.
    if (count)
        glDrawBuffers(count, buffers);
    else
        glDrawBuffer(GL_NONE);
    return any && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Turns all recorded state into GL state before a draw, relying on nothing from earlier draws
// because other contexts and the clears share the same GL context. False means the draw is
// skipped: no vertex shader, no complete framebuffer, or stages that do not link.
bool Context::Prepare()
{
    if (!m_vertexShader || !BindTargets())
        return false;
    const Program* program = m_device->ProgramFor(m_vertexShader, m_geometryShader, m_pixelShader);
    if (!program)
        return false;
    glUseProgram(program->name);

    // GL takes whole pixels, so fractions are cut off. TopLeftY goes in as given, since row 0 of a
    // target is the interface's top row, the order Present also reads.
    glViewport(GLint(m_viewport.TopLeftX), GLint(m_viewport.TopLeftY), GLsizei(m_viewport.Width),
               GLsizei(m_viewport.Height));
    glDepthRange(m_viewport.MinDepth, m_viewport.MaxDepth);

    // Each stage has its own run of 16 bindings: pixel slot 2 is 2 * 16 + 2 = 34. Empty slots are
    // bound to 0 so that a buffer from another context does not show through.
    for (UINT stage = 0; stage < 3; ++stage)
        for (UINT slot = 0; slot < kSlots; ++slot) {
            Buffer* buffer = m_constants[stage][slot];
            const auto [first, constants] = m_ranges[stage][slot];
            // The range counts in constants of 16 bytes, and GL demands that the offset meet its
            // uniform buffer alignment.
            const size_t offset = size_t(first) * 16;
            if (buffer && constants && offset < buffer->bytes.size())
                glBindBufferRange(GL_UNIFORM_BUFFER, stage * kSlots + slot, buffer->name, GLintptr(offset),
                                  GLsizeiptr(std::min(size_t(constants) * 16, buffer->bytes.size() - offset)));
            else
                glBindBufferBase(GL_UNIFORM_BUFFER, stage * kSlots + slot, buffer ? buffer->name : 0);
        }
    // Walks just the units this program reads. A unit without a view gets texture 0, and one
    // without a sampler falls back to the texture's own parameters.
    for (const auto& [unit, slot] : program->samplers) {
        glActiveTexture(GL_TEXTURE0 + unit);
        ResourceView* view = unit < kSlots ? m_resources[unit] : nullptr;
        glBindTexture(view ? view->texture->target : GL_TEXTURE_2D, view ? view->texture->name : 0);
        Sampler* sampler = slot < kSlots ? m_samplers[slot] : nullptr;
        glBindSampler(unit, sampler ? sampler->name : 0);
    }
    // Uploads bind their texture to the active unit; leaving unit 0 active keeps that in one known
    // place, and the next draw rebinds what it needs.
    glActiveTexture(GL_TEXTURE0);

    if (!m_vertexArray)
        glGenVertexArrays(1, &m_vertexArray);
    // Must come before the attribute and index buffer calls below, whose settings are stored in
    // the bound vertex array.
    glBindVertexArray(m_vertexArray);
    // The array keeps its enabled inputs between draws, so they are all switched off and only
    // those of the present layout switched on again.
    for (GLuint i = 0; i < kAttributes; ++i)
        glDisableVertexAttribArray(i);
    if (m_layout)
        for (size_t i = 0; i < m_layout->elements.size(); ++i) {
            const D3D11_INPUT_ELEMENT_DESC& element = m_layout->elements[i];
            // Inputs are matched by name, semantic and index: TEXCOORD with index 1 is looked up
            // as vosk_in_TEXCOORD1. No check against the shader is made when the layout is
            // created.
            const GLint location = glGetAttribLocation(program->name, ("vosk_in_" + m_layout->names[i]).c_str());
            Buffer* buffer = element.InputSlot < kSlots ? m_vertices[element.InputSlot] : nullptr;
            const AttributeGL attribute = AttributeOf(element.Format);
            // An input the program does not read has no location.
            if (location < 0 || !buffer || !attribute.size)
                continue;
            // The pointer calls below record the buffer bound here, so it has to be bound for each
            // element in turn.
            glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
            // The buffer's offset plus the element's: 64 and 12 give 76. AlignedByteOffset is
            // added as it stands and so has to be a real byte offset.
            const auto* offset = reinterpret_cast<const void*>(uintptr_t(m_offsets[element.InputSlot]) +
                                                               uintptr_t(element.AlignedByteOffset));
            const GLsizei stride = GLsizei(m_strides[element.InputSlot]);
            if (attribute.integer)
                glVertexAttribIPointer(GLuint(location), attribute.size, attribute.type, stride, offset);
            else
                glVertexAttribPointer(GLuint(location), attribute.size, attribute.type,
                                      attribute.normalized ? GL_TRUE : GL_FALSE, stride, offset);
            // A divisor of 0 means per vertex in GL, so per-instance data advances by at least 1;
            // a step rate of 2 moves on after every second instance.
            glVertexAttribDivisor(GLuint(location), element.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA
                                                        ? std::max<GLuint>(1, element.InstanceDataStepRate)
                                                        : 0);
            glEnableVertexAttribArray(GLuint(location));
        }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Stored in the bound vertex array, so a draw without indices clears what an earlier one left.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices ? m_indices->name : 0);

    // The interface's defaults where no state object is set.
    D3D11_BLEND_DESC blend{};
    // Opaque: source times one, destination times zero, all channels written. A set state object
    // replaces the whole description.
    for (auto& target : blend.RenderTarget)
        target = {0,
                  D3D11_BLEND_ONE,
                  D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD,
                  D3D11_BLEND_ONE,
                  D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD,
                  0xF};
    if (m_blendState)
        blend = m_blendState->desc;
    const D3D11_RENDER_TARGET_BLEND_DESC& rt = blend.RenderTarget[0];
    if (rt.BlendEnable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFuncSeparate(BlendOf(rt.SrcBlend), BlendOf(rt.DestBlend), BlendOf(rt.SrcBlendAlpha),
                        BlendOf(rt.DestBlendAlpha));
    glBlendEquationSeparate(BlendOpOf(rt.BlendOp), BlendOpOf(rt.BlendOpAlpha));
    // The mask's bits are red, green, blue and alpha from the lowest up: a mask of 7 writes colour
    // and leaves alpha as it is.
    glColorMask(rt.RenderTargetWriteMask & 1, (rt.RenderTargetWriteMask >> 1) & 1, (rt.RenderTargetWriteMask >> 2) & 1,
                (rt.RenderTargetWriteMask >> 3) & 1);
    glBlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
    if (blend.AlphaToCoverageEnable)
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);

    // By default depth is tested with less and written, and stencil is off.
    D3D11_DEPTH_STENCIL_DESC depth{1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF, {}, {}};
    depth.FrontFace =
        depth.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    if (m_depthState)
        depth = m_depthState->desc;
    if (depth.DepthEnable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareOf(depth.DepthFunc));
    glDepthMask(depth.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE : GL_FALSE);
    if (depth.StencilEnable)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    // Front faces by the interface's rule, which the flipped rows turn round.
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
    if (m_rasterState)
        raster = m_rasterState->desc;
    // Front and back differ in their function and operations but share the reference and the two
    // masks. The write mask also undoes the full mask a depth clear leaves behind.
    for (const auto& [face, ops] : {std::pair{GL_FRONT, depth.FrontFace}, std::pair{GL_BACK, depth.BackFace}}) {
        glStencilFuncSeparate(face, CompareOf(ops.StencilFunc), GLint(m_stencilReference), depth.StencilReadMask);
        glStencilOpSeparate(face, StencilOpOf(ops.StencilFailOp), StencilOpOf(ops.StencilDepthFailOp),
                            StencilOpOf(ops.StencilPassOp));
        glStencilMaskSeparate(face, depth.StencilWriteMask);
    }
    // With the flag at 0 the interface takes clockwise triangles as front; after the flip they
    // wind counter-clockwise, hence GL_CCW. Culling and the stencil faces above both depend on
    // this.
    glFrontFace(raster.FrontCounterClockwise ? GL_CW : GL_CCW);
    if (raster.CullMode == D3D11_CULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(raster.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, raster.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    // The depth bias in OpenGL's terms: the slope factor, and units of the
    // depth format's least step.
    if (raster.DepthBias != 0 || raster.SlopeScaledDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(raster.SlopeScaledDepthBias, float(raster.DepthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The two are opposites: without depth clipping, geometry beyond the near and far planes is
    // kept and its depth clamped.
    if (raster.DepthClipEnable)
        glDisable(GL_DEPTH_CLAMP);
    else
        glEnable(GL_DEPTH_CLAMP);
    glDisable(GL_SCISSOR_TEST);
    return true;
}

// Falls back to triangles for topologies not listed. An undefined topology is turned away by both
// draw calls before it gets here.
GLenum ModeOf(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    switch (topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
        return GL_POINTS;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
        return GL_LINES;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
        return GL_LINE_STRIP;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLES;
    }
}

// Checks, state and draw form a single job, so no other thread's GL work can come between Prepare
// and the draw that depends on it.
void Context::DrawInstanced(UINT vertexCount, UINT instances, UINT startVertex, UINT)
{
    m_core->Run([&] {
        if (m_topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED || !Prepare())
            return;
        glDrawArraysInstanced(ModeOf(m_topology), GLint(startVertex), GLsizei(vertexCount), GLsizei(instances));
        // Unbound so that later buffer and framebuffer calls cannot alter this context's objects
        // by accident.
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    });
}

void Context::DrawIndexedInstanced(UINT indexCount, UINT instances, UINT startIndex, INT baseVertex, UINT)
{
    m_core->Run([&] {
        // Without an index buffer the offset below would be read as a client address, so such a
        // draw is dropped before any state is set.
        if (m_topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED || !m_indices || !Prepare())
            return;
        const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
        // A byte offset in the index buffer: 100 plus start index 6 is 112 with 16-bit indices and
        // 124 with 32-bit ones. Formats other than R32_UINT are read as 16-bit.
        const auto* offset =
            reinterpret_cast<const void*>(uintptr_t(m_indexOffset) + uintptr_t(startIndex) * (wide ? 4u : 2u));
        glDrawElementsInstancedBaseVertex(ModeOf(m_topology), GLsizei(indexCount),
                                          wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, offset, GLsizei(instances),
                                          baseVertex);
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    });
}

// DXGI ------------------------------------------------------------------------

// The graphics infrastructure's objects hold the device itself.
template <typename Interface>
class DeviceObject : public ComCounted<Interface>
{
public:
    // The reference lasts as long as the wrapper, so a program may keep an adapter or factory and
    // release its device pointer first.
    explicit DeviceObject(Device* device) : m_device(device) { static_cast<IUnknown*>(m_device)->AddRef(); }
    ~DeviceObject() override { static_cast<IUnknown*>(m_device)->Release(); }
    Device* GetDeviceOf() const { return m_device; }

private:
    Device* m_device;
};

// Shows 32-bit B, G, R, A texels, top row first, in the window's client
// area through the window layer's drawing (its backing surface, which the
// desktop driver puts on the display). False when the window gives no
// drawing context.
bool ShowInWindow(HWND window, const std::vector<uint8_t>& texels, UINT width, UINT height)
{
    // Needs texels to hold exactly width * height * 4 bytes. It also gives false when the bitmap
    // or the memory context cannot be made, not just without a drawing context.
    HDC target = GetDC(window);
    if (!target)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    info.bmiHeader.biHeight = -LONG(height); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC source = bitmap && bits ? CreateCompatibleDC(target) : nullptr;
    bool shown = false;
    if (source) {
        // One copy is enough: at 4 bytes a texel the bitmap's rows are always multiples of 4 and
        // so carry no padding.
        std::memcpy(bits, texels.data(), texels.size());
        HGDIOBJ old = SelectObject(source, bitmap);
        shown = BitBlt(target, 0, 0, int(width), int(height), source, 0, 0, SRCCOPY) != FALSE;
        // The old bitmap goes back in before the clean-up, because GDI does not delete a bitmap
        // that is still selected.
        SelectObject(source, old);
        DeleteDC(source);
    }
    if (bitmap)
        DeleteObject(bitmap);
    ReleaseDC(window, target);
    return shown;
}

// A window's chain: its back buffer is a texture of the device; Present
// reads it back and shows it in the chain's output window (when it has one).
class SwapChain final : public Child<IDXGISwapChain>
{
public:
    // Takes over the caller's reference to the buffer instead of adding one; the destructor gives
    // it back.
    SwapChain(CoreRef core, Texture* buffer, HWND window) : Child(std::move(core)), m_buffer(buffer), m_window(window)
    {
    }
    ~SwapChain() override { m_buffer->Release(); }
    // Works in two halves: the device thread reads the back buffer into memory, then the calling
    // thread draws that memory in the window. A failure to show is logged and does not change the
    // result.
    HRESULT Present(UINT, UINT) override
    {
        const UINT width = m_buffer->desc.Width, height = m_buffer->desc.Height;
        std::vector<uint8_t> texels;
        const HRESULT done = GetCore()->Run([&]() -> HRESULT {
            glFlush();
            const FormatGL& f = m_buffer->format;
            // With no window, or a buffer that cannot be read as colour, texels stays empty and
            // the second half is skipped; the flush above has still been made.
            if (!m_window || !m_buffer->name || f.compressed || f.depth)
                return S_OK;
            texels.resize(size_t(width) * height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // The driver converts from the buffer's own format, so any colour format arrives as
            // the B, G, R, A bytes the window drawing wants. A 640 x 480 buffer gives 1,228,800
            // bytes.
            glGetTextureSubImage(m_buffer->name, 0, 0, 0, 0, GLsizei(width), GLsizei(height), 1, GL_BGRA,
                                 GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
            return S_OK;
        });
        // The window layer's drawing runs on the caller's thread, off the
        // device's.
        if (done >= 0 && !texels.empty() && !ShowInWindow(m_window, texels, width, height))
            Log("SwapChain::Present", "the output window gives no drawing context");
        return done;
    }
    HRESULT SetFullscreenState(BOOL, IUnknown*) override { return S_OK; }
    HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) override
    {
        if (!surface)
            return E_INVALIDARG;
        *surface = nullptr;
        // There is a single buffer, and it is given out as a texture only. The caller gets a
        // reference of its own.
        if (buffer != 0 || !(riid == IID_ID3D11Texture2D))
            return E_NOINTERFACE;
        m_buffer->AddRef();
        *surface = static_cast<ID3D11Texture2D*>(m_buffer);
        return S_OK;
    }

private:
    Texture* m_buffer;
    HWND m_window;
};

class Factory final : public DeviceObject<IDXGIFactory>
{
public:
    using DeviceObject::DeviceObject;
    HRESULT GetParent(REFIID, void** parent) override
    {
        if (parent)
            *parent = nullptr;
        return E_NOINTERFACE;
    }
    // Makes a one-level texture of the requested size and format as back buffer and wraps it in a
    // chain. A zero width or height is refused and not taken from the window.
    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** chain) override
    {
        if (!chain)
            return E_INVALIDARG;
        *chain = nullptr;
        if (!desc || !device || !desc->BufferDesc.Width || !desc->BufferDesc.Height)
            return E_INVALIDARG;
        D3D11_TEXTURE2D_DESC buffer{};
        buffer.Width = desc->BufferDesc.Width;
        buffer.Height = desc->BufferDesc.Height;
        buffer.MipLevels = 1;
        buffer.ArraySize = 1;
        buffer.Format = desc->BufferDesc.Format;
        buffer.SampleDesc = {1, 0};
        buffer.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* texture = nullptr;
        // The texture comes from the device this factory was reached through; the device argument
        // is only tested for null. That also makes the casts below sound, as this device creates
        // no other texture class.
        const HRESULT made = GetDeviceOf()->CreateTexture2D(&buffer, nullptr, &texture);
        if (made < 0)
            return made;
        *chain =
            new SwapChain(static_cast<Texture*>(texture)->GetCore(), static_cast<Texture*>(texture), desc->OutputWindow);
        return S_OK;
    }
    HRESULT MakeWindowAssociation(HWND, UINT) override { return S_OK; }
};

class Adapter final : public DeviceObject<IDXGIAdapter>
{
public:
    using DeviceObject::DeviceObject;
    // A step on the path from device to swap chain: the device gives a DXGI device, that its
    // adapter, the adapter its factory. Each step makes a new object holding the device, which the
    // caller has to release.
    HRESULT GetParent(REFIID riid, void** parent) override
    {
        if (!parent)
            return E_INVALIDARG;
        *parent = nullptr;
        if (!(riid == IID_IDXGIFactory))
            return E_NOINTERFACE;
        *parent = static_cast<IDXGIFactory*>(new Factory(GetDeviceOf()));
        return S_OK;
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = {};
        std::string name = "OpenGL";
        // The renderer's name can only be asked for with the context current. Plain "OpenGL" stays
        // when the driver gives none.
        GetDeviceOf()->GetCore()->Run([&] {
            if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
                name = std::string("OpenGL ") + renderer;
        });
        // Stops one short of the array, whose last element stays 0 from the clearing above, so a
        // long name is cut but still terminated. The cast through unsigned char keeps bytes above
        // 127 from being sign-extended.
        for (size_t i = 0; i < name.size() && i + 1 < std::size(desc->Description); ++i)
            desc->Description[i] = char16_t(static_cast<unsigned char>(name[i]));
        return S_OK;
    }
};

class DXGIDevice final : public DeviceObject<IDXGIDevice>
{
public:
    using DeviceObject::DeviceObject;
    HRESULT GetParent(REFIID riid, void** parent) override
    {
        if (!parent)
            return E_INVALIDARG;
        *parent = nullptr;
        if (!(riid == IID_IDXGIAdapter))
            return E_NOINTERFACE;
        *parent = static_cast<IDXGIAdapter*>(new Adapter(GetDeviceOf()));
        return S_OK;
    }
};

// Device ----------------------------------------------------------------------

Device* Device::Create(std::string& messages)
{
    // Starts with the caller's one reference; releasing it on failure deletes the device, and
    // messages keeps the reason.
    auto* device = new Device();
    if (!device->m_core->Start(messages)) {
        device->Release();
        return nullptr;
    }
    // Made only after the Core has started, and without an AddRef on the device: a reference from
    // its own immediate context would keep the device alive for good.
    device->m_core->Run([device] { device->m_immediate = new Context(device); });
    return device;
}

Device::~Device()
{
    // Its state lets go of what it binds, on the device thread.
    if (m_immediate)
        m_core->Run([this] { delete m_immediate; });
}

// Makes no GL calls; the framebuffer and vertex array are created by the first draw.
Context::Context(Device* device) : m_device(device), m_core(device->GetCore()) {}

HRESULT Context::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (!(riid == IID_ID3D11DeviceContext1) || !m_device->Has11_1())
        return E_NOINTERFACE;
    // The same object is returned, so the reference goes wherever this context counts: to the
    // device for the immediate context, to itself for a deferred one.
    AddRef();
    *object = static_cast<ID3D11DeviceContext1*>(this);
    return S_OK;
}

// Answers for the DXGI device alone, with a new wrapper at each call that holds a reference to
// this device.
HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (!(riid == IID_IDXGIDevice))
        return E_NOINTERFACE;
    *object = static_cast<IDXGIDevice*>(new DXGIDevice(this));
    return S_OK;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (!context)
        return;
    // Counted on the device, which is where the immediate context's Release will take it off
    // again.
    AddRef();
    *context = m_immediate;
}

// Gives a second context with bindings, framebuffer and vertex array of its own. Its calls are
// carried out at once, as the immediate context's are, and not recorded.
HRESULT Device::CreateDeferredContext(UINT, ID3D11DeviceContext** context)
{
    if (!context)
        return E_INVALIDARG;
    auto* made = new Context(this);
    made->MakeOwned();
    *context = made;
    return S_OK;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                             ID3D11Buffer** buffer)
{
    if (!buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    // An immutable buffer cannot be filled later, so it is refused without initial data. Other
    // buffers may come without and then start as zeros.
    if (!desc || !desc->ByteWidth || (desc->Usage == D3D11_USAGE_IMMUTABLE && (!initial || !initial->pSysMem)))
        return E_INVALIDARG;
    return m_core->Run([&]() -> HRESULT {
        auto* made = new Buffer(m_core, *desc);
        // The copy is filled first and the GL storage made from it, so the two agree from the
        // start. ByteWidth bytes are read from the caller.
        if (initial && initial->pSysMem)
            std::memcpy(made->bytes.data(), initial->pSysMem, desc->ByteWidth);
        if (desc->Usage != D3D11_USAGE_STAGING) {
            glGenBuffers(1, &made->name);
            glBindBuffer(GL_COPY_WRITE_BUFFER, made->name);
            // The usage is a hint to the driver; a static buffer can still be written by Upload.
            glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(desc->ByteWidth), made->bytes.data(),
                         desc->Usage == D3D11_USAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        }
        *buffer = made;
        return S_OK;
    });
}

// Copies the elements and works out the names Prepare looks up in a program. The byte code is not
// consulted, so one layout can serve any vertex shader with matching input names.
HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void*, SIZE_T,
                                  ID3D11InputLayout** layout)
{
    if (!layout)
        return E_INVALIDARG;
    *layout = nullptr;
    if (count && !elements)
        return E_INVALIDARG;
    auto* made = new Layout(m_core);
    for (UINT i = 0; i < count; ++i) {
        // Formats are checked here so that a layout, once made, has only elements that can be
        // bound. Releasing the half-built layout frees the entries added so far.
        if (!elements[i].SemanticName || !AttributeOf(elements[i].Format).size) {
            made->Release();
            return E_INVALIDARG;
        }
        std::string name;
        // Semantics compare without regard to case, so the name is raised to capitals: "texcoord"
        // with index 1 becomes "TEXCOORD1".
        for (const char* c = elements[i].SemanticName; *c; ++c)
            name += char(std::toupper(static_cast<unsigned char>(*c)));
        name += std::to_string(elements[i].SemanticIndex);
        made->elements.push_back(elements[i]);
        made->elements.back().SemanticName = nullptr; // the caller's text is not kept
        made->names.push_back(name);
    }
    *layout = made;
    return S_OK;
}

// Translates on the calling thread and sends only the compiling to the device thread. A shader is
// handed out only when all its forms compile, so such errors show at creation and not at the first
// draw.
template <typename T, typename Interface>
HRESULT Device::MakeShader(GLenum stage, const void* byteCode, SIZE_T length, Interface** shader)
{
    if (!shader)
        return E_INVALIDARG;
    *shader = nullptr;
    // feeding is filled for vertex shaders alone, by a second translation with the extra flag set.
    // For the other stages it stays empty, and that is what the tests further down go by.
    std::string glsl, feeding, messages;
    if (!D3DTranslateForGLDevice(byteCode, length, glsl, messages) ||
        (stage == GL_VERTEX_SHADER && !D3DTranslateForGLDevice(byteCode, length, feeding, messages, true))) {
        Log("Device::MakeShader", "the byte code does not translate: " + messages);
        return E_INVALIDARG;
    }
    return m_core->Run([&]() -> HRESULT {
        auto compile = [&](const std::string& source) -> GLuint {
            const GLuint name = glCreateShader(stage);
            const char* text = source.c_str();
            glShaderSource(name, 1, &text, nullptr);
            glCompileShader(name);
            GLint compiled = GL_FALSE;
            glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
            if (compiled)
                return name;
            char info[2048] = {};
            glGetShaderInfoLog(name, sizeof info, nullptr, info);
            Log("Device::MakeShader", std::string("a translated stage does not compile: ") + info);
            glDeleteShader(name);
            return 0;
        };
        const GLuint name = compile(glsl);
        // The second form is tried only after the first compiled. If it then fails, the first is
        // deleted here, since no Shader object owns it yet.
        const GLuint feedingName = name && !feeding.empty() ? compile(feeding) : 0;
        if (!name || (!feeding.empty() && !feedingName)) {
            if (name)
                glDeleteShader(name);
            return E_INVALIDARG;
        }
        // The counter needs no lock, as it is advanced on the device thread.
        auto* made = new T(m_core, name, m_core->nextShader++);
        made->feedingName = feedingName;
        *shader = made;
        return S_OK;
    });
}

// Finds or links the program for a set of stages; called from Prepare on the device thread. The
// pointer is good until one of the shaders is deleted, which erases the entry.
const Program* Device::ProgramFor(VertexShader* vertex, GeometryShader* geometry, PixelShader* pixel)
{
    const auto key = std::make_tuple(vertex->number, geometry ? geometry->number : 0, pixel ? pixel->number : 0);
    if (auto found = m_core->programs.find(key); found != m_core->programs.end())
        return found->second.name ? &found->second : nullptr;
    // The entry is made before linking and its name stays 0 until that succeeds, so a set that
    // does not link costs one attempt and one log line, not one for each draw.
    Program& program = m_core->programs[key];
    const GLuint name = glCreateProgram();
    // With a geometry stage the vertex shader's feeding form is linked in its place, since the
    // positions then still have a stage to pass.
    glAttachShader(name, geometry && vertex->feedingName ? vertex->feedingName : vertex->name);
    if (geometry)
        glAttachShader(name, geometry->name);
    if (pixel)
        glAttachShader(name, pixel->name);
    glLinkProgram(name);
    GLint linked = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    if (!linked) {
        char info[2048] = {};
        glGetProgramInfoLog(name, sizeof info, nullptr, info);
        Log("Device::ProgramFor", std::string("the stages do not link: ") + info);
        glDeleteProgram(name);
        return nullptr; // remembered as failed
    }
    program.name = name;
    GLint count = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char text[128] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(name, GLuint(i), sizeof text, nullptr, &size, &type, text);
        unsigned unit = 0, slot = 0;
        // Both numbers must be present, so other uniforms are passed over. A uniform vosk_t3_s1
        // makes unit 3 use resource slot 3 and sampler slot 1. The uniform's value is not set
        // here, so the shader text has to bind it to that unit itself.
        if (std::sscanf(text, "vosk_t%u_s%u", &unit, &slot) == 2)
            program.samplers.emplace_back(unit, slot);
    }
    return &program;
}

// Checks the description, then makes either a staging texture in plain memory or GL storage of the
// target that fits the sample count, cube flag and slice count.
HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                ID3D11Texture2D** texture)
{
    if (!texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (!desc || !desc->Width || !desc->Height || !desc->MipLevels || !desc->ArraySize)
        return E_INVALIDARG;
    const FormatGL format = FormatOf(desc->Format);
    const bool cube = (desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    const bool multisampled = desc->SampleDesc.Count > 1;
    // A cube is exactly six slices; arrays of cubes are not made.
    if (!format.bytes || (cube && desc->ArraySize != 6))
        return E_NOTIMPL;
    // Multisampled textures have one level, no initial texels and no
    // staging copy (the interface resolves them first).
    if (multisampled && (desc->MipLevels != 1 || initial || cube || desc->Usage == D3D11_USAGE_STAGING ||
                         format.compressed || desc->SampleDesc.Count > 32))
        return E_INVALIDARG;
    // Initial data, when given, needs an entry for each sub-resource: 3 levels of a cube are 3 * 6
    // = 18. All are checked before anything is created.
    for (UINT i = 0; initial && i < desc->MipLevels * desc->ArraySize; ++i)
        if (!initial[i].pSysMem)
            return E_INVALIDARG;
    return m_core->Run([&]() -> HRESULT {
        auto* made = new Texture(m_core, *desc);
        made->target = multisampled
                           ? (desc->ArraySize > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE)
                       : cube                ? GL_TEXTURE_CUBE_MAP
                       : desc->ArraySize > 1 ? GL_TEXTURE_2D_ARRAY
                                             : GL_TEXTURE_2D;
        if (desc->Usage == D3D11_USAGE_STAGING) {
            made->levels.resize(made->Subresources());
            for (UINT sub = 0; sub < made->Subresources(); ++sub) {
                // Sized and zeroed per sub-resource; name stays 0, which marks the texture as
                // staging for Map, copies and the view calls.
                made->levels[sub].assign(made->SubresourceBytes(sub), 0);
                const UINT level = made->LevelOf(sub);
                const uint32_t row = RowBytes(format, made->LevelWidth(level));
                // Copies row by row since the caller's pitch may exceed the packed row; compressed
                // formats go by block rows.
                for (uint32_t y = 0; initial && y < Rows(format, made->LevelHeight(level)); ++y)
                    std::memcpy(
                        made->levels[sub].data() + size_t(y) * row,
                        static_cast<const uint8_t*>(initial[sub].pSysMem) + size_t(y) * initial[sub].SysMemPitch, row);
            }
            *texture = made;
            return S_OK;
        }
        glGenTextures(1, &made->name);
        glBindTexture(made->target, made->name);
        if (made->target == GL_TEXTURE_2D_MULTISAMPLE)
            glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(desc->SampleDesc.Count), format.internal,
                                      GLsizei(desc->Width), GLsizei(desc->Height), GL_TRUE);
        else if (made->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
            glTexStorage3DMultisample(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GLsizei(desc->SampleDesc.Count), format.internal,
                                      GLsizei(desc->Width), GLsizei(desc->Height), GLsizei(desc->ArraySize), GL_TRUE);
        else if (made->target == GL_TEXTURE_2D_ARRAY)
            glTexStorage3D(GL_TEXTURE_2D_ARRAY, GLsizei(desc->MipLevels), format.internal, GLsizei(desc->Width),
                           GLsizei(desc->Height), GLsizei(desc->ArraySize));
        else
            glTexStorage2D(made->target, GLsizei(desc->MipLevels), format.internal, GLsizei(desc->Width),
                           GLsizei(desc->Height));
        // Sampling is limited to the levels that exist. A multisampled texture has a single level,
        // so there is nothing to limit.
        if (!multisampled)
            glTexParameteri(made->target, GL_TEXTURE_MAX_LEVEL, GLint(desc->MipLevels - 1));
        glBindTexture(made->target, 0);
        // Goes through the sub-resources in the interface's order, all levels of slice 0 first,
        // which is how the initial array is laid out.
        for (UINT sub = 0; initial && sub < made->Subresources(); ++sub)
            UploadSubresource(*made, sub, initial[sub].pSysMem, initial[sub].SysMemPitch);
        // Storage too large for the driver or a rejected upload shows up only as a GL error. The
        // release deletes the texture at once, as this already runs on the device thread.
        if (glGetError() != GL_NO_ERROR) {
            made->Release();
            return E_INVALIDARG;
        }
        *texture = made;
        return S_OK;
    });
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                         ID3D11ShaderResourceView** view)
{
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    auto* texture = Own<Texture>(resource);
    // A staging texture has no GL side to sample. The same test guards target and depth views.
    if (!texture || !texture->name)
        return E_INVALIDARG;
    // Without a description the view covers all levels and slices in the texture's own format.
    D3D11_SHADER_RESOURCE_VIEW_DESC kept{
        texture->desc.Format, D3D11_SRV_DIMENSION_TEXTURE2D, 0, texture->desc.MipLevels, 0, texture->desc.ArraySize};
    if (desc)
        kept = *desc;
    *view = new ResourceView(m_core, texture, kept, 0);
    return S_OK;
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                       ID3D11RenderTargetView** view)
{
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    auto* texture = Own<Texture>(resource);
    // Depth and compressed textures cannot be colour attachments, so they are refused here and not
    // left to fail as an incomplete framebuffer at each draw.
    if (!texture || !texture->name || texture->format.depth || texture->format.compressed)
        return E_INVALIDARG;
    // The default takes level 0 and all slices, so for a texture with several slices the view
    // attaches as layered.
    D3D11_RENDER_TARGET_VIEW_DESC kept{texture->desc.Format, D3D11_RTV_DIMENSION_TEXTURE2D, 0, 0,
                                       texture->desc.ArraySize};
    if (desc)
        kept = *desc;
    *view = new TargetView(m_core, texture, kept, kept.MipSlice);
    return S_OK;
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                       ID3D11DepthStencilView** view)
{
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    auto* texture = Own<Texture>(resource);
    // Goes by the storage: a typeless format that FormatOf maps to depth is accepted.
    if (!texture || !texture->name || !texture->format.depth)
        return E_INVALIDARG;
    D3D11_DEPTH_STENCIL_VIEW_DESC kept{texture->desc.Format, D3D11_DSV_DIMENSION_TEXTURE2D, 0, 0,
                                       texture->desc.ArraySize};
    if (desc)
        kept = *desc;
    *view = new DepthView(m_core, texture, kept, kept.MipSlice);
    return S_OK;
}

// Translates the description into a GL sampler object once, so that a draw only has to bind it.
HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler)
{
    if (!sampler)
        return E_INVALIDARG;
    *sampler = nullptr;
    if (!desc || desc->MaxAnisotropy > D3D11_MAX_MAXANISOTROPY)
        return E_INVALIDARG;
    return m_core->Run([&]() -> HRESULT {
        auto* made = new Sampler(m_core, *desc);
        glGenSamplers(1, &made->name);
        const GLuint s = made->name;
        // The filter is a set of bits, one each for linear mip, magnifying and minifying
        // filtering, and one that turns all three on. 0x15 sets the first three and gives
        // GL_LINEAR_MIPMAP_LINEAR; 0x14 lacks the mip bit and gives GL_LINEAR_MIPMAP_NEAREST.
        const bool anisotropic = (desc->Filter & 0x40) != 0;
        const bool minLinear = anisotropic || (desc->Filter & 0x10);
        const bool magLinear = anisotropic || (desc->Filter & 0x04);
        const bool mipLinear = anisotropic || (desc->Filter & 0x01);
        // With MaxLOD at 0 no level below the first may be used, so a filter without mip levels is
        // chosen.
        const bool mipmapped = desc->MaxLOD > 0.0f;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                            !mipmapped  ? (minLinear ? GL_LINEAR : GL_NEAREST)
                            : minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                        : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(AddressOf(desc->AddressU)));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(AddressOf(desc->AddressV)));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(AddressOf(desc->AddressW)));
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, desc->MipLODBias);
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, desc->MinLOD);
        // Callers pass very large values to mean no limit; 1000 is GL's own default for that.
        glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, std::min(desc->MaxLOD, 1000.0f));
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, desc->BorderColor);
        // Without the context's anisotropy the anisotropic filter is plain
        // trilinear, so a surface seen edge-on takes a coarser level than the
        // OpenGL back end gives it.
        if (anisotropic && desc->MaxAnisotropy > 1 &&
            (GLEW_VERSION_4_6 || GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic)) {
            // The request is held to what the driver offers: 16 on a driver with a limit of 8
            // becomes 8.
            GLfloat most = 1.0f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
            glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, std::min(GLfloat(desc->MaxAnisotropy), most));
        }
        // With this bit the lookup returns the result of comparing against a reference, as shadow
        // maps need; without it GL's default of no comparison stays.
        if (desc->Filter & 0x80) {
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GLint(CompareOf(desc->ComparisonFunc)));
        }
        *sampler = made;
        return S_OK;
    });
}

} // namespace

// The caller owns the one reference returned. On null, messages says why.
ID3D11Device* CreateDevice(std::string& messages, bool with11_1)
{
    Device* device = Device::Create(messages);
    if (device)
        device->Set11_1(with11_1);
    return device;
}

void InstallDeviceFactory()
{
    D3D11InstallDeviceFactory([](const D3D11DeviceRequest& request) -> D3D11DeviceResult {
        // Looks a level up anywhere in the list; the list's order plays no part.
        const auto asks = [&request](D3D_FEATURE_LEVEL level) {
            return std::find(request.levels.begin(), request.levels.end(), level) != request.levels.end();
        };
        // Lists that name neither 11.1 nor 11.0 are refused before a window or context is made.
        if (!asks(D3D_FEATURE_LEVEL_11_1) && !asks(D3D_FEATURE_LEVEL_11_0))
            return {E_INVALIDARG, nullptr, {}};
        // 11.1 wins whenever it is listed, even after 11.0: {11.0, 11.1} gives an 11.1 device,
        // {11.0, 10.0} an 11.0 one.
        const bool with11_1 = asks(D3D_FEATURE_LEVEL_11_1);
        std::string messages;
        ID3D11Device* device = CreateDevice(messages, with11_1);
        if (!device) {
            Log("InstallDeviceFactory", messages);
            return {DXGI_ERROR_UNSUPPORTED, nullptr, {}};
        }
        return {S_OK, device, with11_1 ? D3D_FEATURE_LEVEL_11_1 : D3D_FEATURE_LEVEL_11_0};
    });
}

// 0 stands for a null pointer, a texture of another implementation or a staging texture. The name
// belongs to the device's GL context and is good only while the texture object lives, as no
// reference is taken.
uint32_t GLTextureOf(ID3D11Texture2D* texture)
{
    auto* own = dynamic_cast<Texture*>(static_cast<IUnknown*>(texture));
    return own ? own->name : 0;
}

} // namespace d3d11gl
