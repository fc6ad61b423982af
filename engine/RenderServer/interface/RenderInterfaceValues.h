#pragma once

#include "memory/DynamicReferenceCount.h"
#include "sync/ZelReferenceCount.h"
#include "text/ZelPString.h"
#include "text/ZelString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class MipSource;
struct ObjectBounds;
struct MaterialParameter;
namespace Zel {
struct Matrix4;
struct Quaternion;
struct Vector3;
} // namespace Zel

// What clients and the render server exchange: the server interface and its
// process-wide instance, the client object bases, and the small value types of
// operation arguments and results.
namespace E2 {

class RenderResource;
class TextureExtractorMain;
class VertexDecl;
struct SamplerDesc;
struct TextureDesc;
struct ViewParameterRecord;

// Kinds of server objects a client registers (names in the render
// enumeration tables).
enum ClientObjectKind : int32_t
{
    KindUndefined = 0,
    KindWindow,
    KindCamera,
    KindViewport,
    KindScene,
    KindGeometryNode,
    KindMultiNode,
    KindParentableNode,
    KindRenderMesh,
    KindMeshLOD,
    KindChunk,
    KindSimpleGeometry,
    KindVertexBindCache,
    KindVertexBuffer,
    KindIndexBuffer,
    KindInfluenceBuffer,
    KindUniformBuffer,
    KindMaterial,
    KindTexture,
    KindTextureBuffer,
    KindLight,
    KindPostProcChain,
    KindPostProcEffect,
    ClientObjectKindCount
};

namespace RenderIface {
class BlendOverride;
class RenderFence;
class RenderMaterialDescriptor;
struct CameraParameters;
struct CameraFrustum;
} // namespace RenderIface

class ServerUse;

// The one door into the render server. The base answers every operation with
// 0 and does nothing; the server's main interface overrides them (the request
// ring). The first instance constructed is the process-wide one; destroying
// it clears the global, destroying a later one leaves it.
class ServerInterface
{
public:
    ServerInterface();
    virtual ~ServerInterface();
    ServerInterface(const ServerInterface&) = delete;
    ServerInterface& operator=(const ServerInterface&) = delete;

    static ServerInterface* Get();
    // Whether the interface is made and not yet destroyed (a retired one
    // never is).
    static bool IsLive(const ServerInterface* server);
    // The interface held in use when it is live (empty otherwise): its
    // destruction waits until the use ends.
    static ServerUse Use(ServerInterface* server);

protected:
    // For an interface that other threads call as soon as Get() gives it:
    // constructed unpublished, it calls Publish() once its own constructor
    // has finished and Withdraw() first in its destructor, so no thread gets
    // it half made or half destroyed.
    struct Unpublished
    {
    };
    explicit ServerInterface(Unpublished);
    void Publish();
    void Withdraw();
    // Is no longer live and waits for the uses held (Use) to end. A derived
    // interface calls it first in its destructor, while its members are still
    // whole; the base calls it again, which does nothing then.
    void Depart();

private:
    friend class ServerUse;
    std::atomic<int32_t> m_uses{0};

public:

    // A server object of the kind for a client proxy; 0 when none was made.
    virtual uint64_t RegisterClientObject(int32_t kind, const Zel::String& name);
    // Gives the server object of a proxy back; the handle is passed by address.
    virtual void ReleaseServerObject(uint64_t* handle);
    virtual void SetGeometryData(uint64_t handle, void* data, void* client);
    virtual void SetObjectFlags(uint64_t handle, uint32_t flags, void* client);
    // The override's one reference passes to the server (the base releases it).
    virtual void SetMaterialOverride(uint64_t handle, RenderIface::BlendOverride* blendOverride);

    // --- What the client proxies send. Each takes the proxy's handle first;
    // a handle that does not resolve makes the operation do nothing. The base
    // does nothing, answers 0 or false, and frees what it was given to own.
    using Completion = std::function<void(RenderResource*, bool)>;

    virtual void RequestQueueBlock(int32_t frameTag);
    virtual void InsertRenderFence(RenderIface::RenderFence* fence);
    virtual void RemoveRenderFence(RenderIface::RenderFence* fence);

    virtual void SetNodeEnabled(uint64_t node, bool enabled);
    virtual void SetSceneNodeFlags(uint64_t node, uint32_t value);
    virtual void AddSceneNodeFlags(uint64_t node, uint32_t bits);
    virtual void ClearSceneNodeFlags(uint64_t node, uint32_t bits);
    virtual void SetNodePosition(uint64_t node, const Zel::Vector3& position);
    virtual void SetNodeOrientation(uint64_t node, const Zel::Quaternion& orientation);
    virtual void SetNodeTransform(uint64_t node, const Zel::Vector3& position, const Zel::Quaternion& orientation);
    virtual void SetNodeGeometry(uint64_t node, uint64_t payload);
    virtual void AttachToGeometryNode(uint64_t node, int32_t slot, uint64_t object);
    virtual void SetGeometryNodeData(uint64_t node, int32_t slot, const Zel::PString& name, uint64_t object);
    virtual void AddMultiNodeChild(uint64_t multiNode, uint64_t child);
    virtual void RemoveMultiNodeChild(uint64_t multiNode, uint64_t child);
    virtual void AddNodeToScene(uint64_t scene, uint64_t node);
    virtual void RemoveNodeFromScene(uint64_t scene, uint64_t node);
    virtual void SetSceneLight(uint64_t scene, const Zel::Vector3& sunDirection, const float sunColour[4],
                               const float ambientColour[4]);

    virtual void SetVertexBufferDecl(uint64_t buffer, VertexDecl* decl);
    virtual void SetVertexBufferCount(uint64_t buffer, uint32_t count);
    // True when the upload was queued (the completion then runs once, where
    // the load ends). Owned bytes are the server's either way.
    virtual bool LoadBufferData(uint64_t buffer, const uint8_t* data, uint32_t count, uint32_t elementSize,
                                bool staticFlag, bool owned, Completion completion);
    // 1 loaded, 0 failed, 2 pending.
    virtual int32_t GetBufferLoadState(uint64_t buffer) const;
    // At once on the caller's thread when the buffer is final, else when it becomes final.
    virtual void BufferCallbackImmed(uint64_t buffer, Completion completion);
    // True when the load was queued or ran; false when it was refused.
    virtual bool LoadUniformBuffer(uint64_t buffer, const uint8_t* data, uint32_t size, bool owned, bool copy,
                                   Completion completion);
    virtual uint8_t GetUniformBufferState(uint64_t buffer) const;
    virtual void LoadInfluenceBuffer(uint64_t buffer, const uint8_t* data, uint32_t count, bool owned, bool copy,
                                     Completion completion);
    virtual uint8_t GetInfluenceBufferState(uint64_t buffer) const;

    virtual void SetChunkVertexBuffer(uint64_t chunk, int32_t stream, bool first, uint64_t buffer);
    virtual void SetChunkIndexBuffer(uint64_t chunk, uint64_t buffer);
    virtual void SetChunkPrimitive(uint64_t chunk, uint8_t primitive);
    virtual void SetChunkFlags(uint64_t chunk, uint8_t flags);
    virtual void SetChunkIntParam(uint64_t chunk, uint32_t value);
    virtual void SetChunkFloatParam(uint64_t chunk, float value);
    virtual void SetLODChunk(uint64_t lod, int32_t index, bool appended, uint64_t chunk);
    virtual void SetLODMaterial(uint64_t lod, int32_t index, bool appended, uint64_t material);
    virtual void RemoveLODEntry(uint64_t lod, int32_t index);
    virtual void SetMeshLODCount(uint64_t mesh, int32_t count);
    // A negative distance keeps the server's range.
    virtual void SetMeshLOD(uint64_t mesh, int32_t index, uint64_t lod, float distance);
    virtual void SetMeshLODDistance(uint64_t mesh, int32_t index, float distance);
    virtual void SetMeshBounds(uint64_t mesh, const ObjectBounds& bounds);

    virtual void SetMaterialDescriptor(uint64_t material, const RenderIface::RenderMaterialDescriptor& descriptor);
    // Gives a material without proxy a copy of the source's; answers its name.
    virtual Zel::PString EnsureMaterialProxy(uint64_t material, uint64_t source);
    virtual void SetMaterialTexture(uint64_t material, const Zel::PString& slot, uint64_t texture);
    // The record and its data are copied before the call returns.
    virtual void SetMaterialParameter(uint64_t material, const Zel::PString& name, const MaterialParameter& value);
    virtual void SetMaterialObject(uint64_t material, const Zel::PString& block, uint64_t buffer);

    virtual void SetTextureBuffer(uint64_t texture, uint64_t buffer, uint8_t flag);
    // Codes of TextureLoadResult (0 accepted, 2 no server object). The image
    // set is the server's whatever the result.
    virtual int32_t LoadTextureData(uint64_t buffer, MipSource* images, const TextureDesc& desc,
                                    const SamplerDesc& sampler, bool staticFlag, bool owned);
    virtual int32_t LoadTextureMemory(uint64_t buffer, const uint8_t* data, const TextureDesc& desc,
                                      const SamplerDesc& sampler, bool staticFlag, bool owned);

    // Cameras (which 1: near, 0: far; kind 0 perspective) and lights.
    using ProjectionBuilder =
        std::function<void(uint32_t, const RenderIface::CameraParameters&, Zel::Matrix4&, Zel::ReferenceCount*&)>;
    using FrustumBuilder =
        std::function<void(const RenderIface::CameraParameters&, RenderIface::CameraFrustum&, Zel::ReferenceCount*)>;
    virtual void SetCameraClipPlane(uint64_t camera, float value, int32_t which);
    virtual void SetCameraProjection(uint64_t camera, int32_t kind, float value, float aspect);
    virtual void SetCameraMatrices(uint64_t camera, ProjectionBuilder projection, FrustumBuilder frustum);
    virtual void SetLightType(uint64_t light, int32_t type);
    virtual void SetLightColour(uint64_t light, const float colour[4]);
    virtual void SetLightIntensity(uint64_t light, float intensity);
    virtual void SetLightCone(uint64_t light, float angle, float value);

    // Views.
    virtual int32_t InitView(uint64_t view, int32_t kind, int32_t mode, int32_t width, int32_t height, uint64_t camera);
    virtual int32_t CreateViewTarget(uint64_t view, uint64_t texture, int32_t updateMode, int32_t width,
                                     int32_t height);
    virtual void SetViewSize(uint64_t view, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void SetViewCamera(uint64_t view, uint64_t camera);
    virtual void SetViewScene(uint64_t view, uint64_t scene);
    virtual void SetViewPostProcChain(uint64_t view, uint64_t chain);
    virtual void SetViewLayer(uint64_t view, int32_t layer);
    virtual void SetViewShadowSettings(uint64_t view, const ViewParameterRecord& record);
    virtual void ExtractViewTexture(uint64_t view, TextureExtractorMain* extractor);
    virtual void ReleaseViewResources(uint64_t view);

    // Post-processing chains and effects. AddPostProcEffect answers 0
    // (queued), 2 (no chain) or 13 (the chain is a view's).
    virtual int32_t AddPostProcEffect(uint64_t chain, uint64_t effect);
    virtual void SetPostProcEffectInput(uint64_t effect, const Zel::PString& input, const Zel::PString& source,
                                        bool useDefault, int32_t filter);
    virtual void SetPostProcEffectOutput(uint64_t effect, const Zel::PString& output, const Zel::PString& target);
    virtual void SetPostProcEffectTexture(uint64_t effect, const Zel::PString& source, uint64_t texture);
    virtual void SetPostProcEffectObject(uint64_t effect, const Zel::PString& block, uint64_t buffer);
    virtual void SetPostProcEffectRenderSize(uint64_t effect, int32_t width, int32_t height);
    virtual void SetPostProcEffectMaterial(uint64_t effect,
                                           const std::vector<std::pair<Zel::PString, Zel::PString>>& defines);
};

// An interface held in use for the calls of one operation (see
// ServerInterface::Use), or an interface not held (the calling thread's, kept
// as every caller of ServerInterface::Get keeps it), or none.
class ServerUse
{
public:
    ServerUse() = default;
    ServerUse(ServerInterface* server, bool held) : m_server(server), m_held(held && server) {}
    ~ServerUse() { Leave(); }
    ServerUse(ServerUse&& other) noexcept : m_server(other.m_server), m_held(other.m_held)
    {
        other.m_server = nullptr;
        other.m_held = false;
    }
    ServerUse& operator=(ServerUse&& other) noexcept
    {
        if (this != &other) {
            Leave();
            m_server = other.m_server;
            m_held = other.m_held;
            other.m_server = nullptr;
            other.m_held = false;
        }
        return *this;
    }
    ServerUse(const ServerUse&) = delete;
    ServerUse& operator=(const ServerUse&) = delete;

    ServerInterface* Get() const { return m_server; }
    ServerInterface* operator->() const { return m_server; }
    explicit operator bool() const { return m_server != nullptr; }

private:
    // The last touch of the interface: its destruction may go on from here.
    void Leave()
    {
        if (m_held)
            m_server->m_uses.fetch_sub(1);
        m_server = nullptr;
        m_held = false;
    }
    ServerInterface* m_server = nullptr;
    bool m_held = false;
};

// The handle a destroyed proxy leaves behind, so a later use stands out.
inline constexpr uint64_t kReleasedHandle = 0xDEADBEEF;

// The client side of one server object.
class ClientObject
{
public:
    // Registers the server object (kind, empty name).
    explicit ClientObject(int32_t kind, const Zel::String& name = Zel::String());
    virtual ~ClientObject();
    ClientObject(const ClientObject&) = delete;
    ClientObject& operator=(const ClientObject&) = delete;

    virtual void SetFlags(uint32_t flags);
    // A handle made by the calling thread's interface (0: none).
    virtual void SetServerHandle(uint64_t handle);
    // Gives the server object back early; the proxy lives on without one.
    virtual void ReleaseServerObject();

    uint64_t GetServerHandle() const { return m_handle; }

protected:
    struct Unregistered
    {};
    explicit ClientObject(Unregistered) {}
    // Where the proxy's operations go. A handle names an object of the server
    // that made it, so a proxy with one keeps to that server's interface,
    // also when it is no longer the calling thread's (a stopped server's is
    // retired: it refuses requests and frees what is released at once), and
    // gets null once that interface is destroyed. A proxy without a server
    // object uses the calling thread's interface. Another thread's interface
    // is held while the operation uses it, so it is not destroyed under it.
    ServerUse Server() const;
    uint64_t m_handle = 0;
    ServerInterface* m_server = nullptr;
};

// A counted proxy (count 1 at construction; the last release deletes it).
class RefClientObject : public ClientObject, public DynamicReferenceCount
{
public:
    explicit RefClientObject(int32_t kind, const Zel::String& name = Zel::String());
    // Not registered: buffer proxies register on demand.
    RefClientObject();
    // False without a server call when already registered; otherwise whether
    // the server gave an object.
    bool EnsureRegistered(int32_t kind, const Zel::String& name = Zel::String());
};

class ClientGeometryNode : public RefClientObject
{
public:
    ClientGeometryNode() : RefClientObject(KindGeometryNode) {}
    void SetGeometryData(void* data);
};

// The load state of the buffer proxies: 0 failed, 1 loaded, 2 pending.
class AssetStatusIface
{
public:
    virtual int32_t GetLoadState() const { return 0; }
    virtual ~AssetStatusIface() = default;
};

// The server's view of a native window.
class E2SystemWindow
{
public:
    E2SystemWindow() { m_busy.exchange(0); }
    virtual void* GetWindowHandle() { return nullptr; }
    virtual void GetClientSize(int32_t& width, int32_t& height)
    {
        width = 0;
        height = 0;
    }
    virtual void Reserved2() {}
    virtual void GetName(Zel::String& out) { out = Zel::String(); }
    virtual void* GetDeviceContext() { return nullptr; }
    virtual void Reserved5() {}
    virtual ~E2SystemWindow() = default;

    bool IsIdle() const { return m_busy.load() == 0; }
    void AddBusy(int32_t n) { m_busy.fetch_add(n); }

    void* serverWindow = nullptr;

private:
    std::atomic<int32_t> m_busy{0};
};

// Where a packed colour element is written: stride and data.
struct ElementCursor
{
    int32_t stride = 0;
    uint8_t* pointer = nullptr;
};

// Colour packing, one u32 per colour: each component clamped to 0..1 (not
// above 0, NaN included, gives 0), times 255, truncated; red in bits 0-7,
// green 8-15, blue 16-23, alpha 24-31. Same instance rule as ServerInterface.
class RenderUtilities
{
public:
    RenderUtilities();
    virtual ~RenderUtilities();
    RenderUtilities(const RenderUtilities&) = delete;
    RenderUtilities& operator=(const RenderUtilities&) = delete;
    static RenderUtilities* Get();

    virtual uint32_t PackColour(float r, float g, float b, float a) const;
    // One colour per vertex through the cursor, which advances.
    virtual void PackColours(ElementCursor& cursor, const float (*colours)[4], uint32_t count) const;
};

namespace RenderIface {

class RenderMaterialDescriptor
{
public:
    RenderMaterialDescriptor() = default;
    RenderMaterialDescriptor(const Zel::PString& type, const Zel::PString& instance)
        : m_type(type), m_instance(instance)
    {
    }
    virtual ~RenderMaterialDescriptor() = default;
    RenderMaterialDescriptor(const RenderMaterialDescriptor&) = default;
    RenderMaterialDescriptor& operator=(const RenderMaterialDescriptor&) = default;

    void SetType(const Zel::PString& type) { m_type = type; }
    void SetInstanceName(const Zel::PString& name) { m_instance = name; }
    const Zel::PString& GetType() const { return m_type; }
    const Zel::PString& GetInstanceName() const { return m_instance; }

private:
    Zel::PString m_type;
    Zel::PString m_instance;
};

class BlendOverride : public Zel::ReferenceCount
{
public:
    explicit BlendOverride(int32_t group = 0) : blendGroup(group) {}
    int32_t blendGroup;
    int32_t values[5] = {0, 2, 2, 0, 0};
};

// Frees what a mip source's levels point into.
class MipSrcDestructor
{
public:
    virtual ~MipSrcDestructor() = default;
};

// Owns one array that holds every level.
class SingleArrayMipDestructor final : public MipSrcDestructor
{
public:
    explicit SingleArrayMipDestructor(uint8_t* data) : m_data(data) {}
    ~SingleArrayMipDestructor() override
    {
        delete[] m_data;
        m_data = nullptr;
    }

private:
    uint8_t* m_data;
};

class TextureExtractor : public Zel::ReferenceCount
{
public:
    virtual int32_t Operation4() { return 0; }
};

class TextureStreamItem : public Zel::ReferenceCount
{
public:
    Zel::ReferenceCount* texture = nullptr;
    int32_t level = 0;
};

// What a back end reports about itself.
class RendererInfo
{
public:
    RendererInfo(int32_t kind, int32_t level) : apiKind(kind), apiLevel(level) {}
    virtual ~RendererInfo() = default;
    void SetNames(const Zel::PString& family, const Zel::PString& name, const Zel::PString& version,
                  const Zel::PString& vendorName, const Zel::PString& rendererName, float number);
    void SetLimits(int32_t uniformBlockSize, int32_t units, int32_t matrices);
    void SetCapabilityFlag(uint8_t flag) { depthPrecision = flag; }

    int32_t apiKind;
    int32_t apiLevel;
    Zel::PString apiFamily;
    Zel::PString apiName;
    Zel::PString versionText;
    float versionNumber = 0.0f;
    Zel::PString vendor;
    Zel::PString renderer;
    int32_t maxUniformBlockSize = 0;
    int32_t textureUnits = 0;
    int32_t uniformMatrices = 0;
    uint8_t depthPrecision = 0;
};

} // namespace RenderIface

// The texture description of a load (defaults from InitTextureDesc).
struct TextureDesc
{
    uint8_t kind = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t imageFlag = 0;
    int32_t arrayCount = 1;
    int32_t mipCount = 0;
    uint8_t reservedFlag = 0;
    int32_t pixelFormat = 0;
};
void InitTextureDesc(TextureDesc& desc);

struct TextureLoadOptions
{
    int32_t settings[6] = {0, 0, 0, 1, 1, 1};
    float scale = 1.0f;
    int32_t extra = 0;
};
void InitTextureLoadOptions(TextureLoadOptions& options);

} // namespace E2

// The pixel data of a texture load: slices of level pointers. The level data
// belongs to the owner (or to whoever made it), never to the mip source.
class MipSource
{
public:
    MipSource(int32_t levelsProvided, int32_t levelCount, int32_t sliceCount, int32_t width, int32_t height,
              E2::RenderIface::MipSrcDestructor* owner);
    MipSource(int32_t levels, int32_t sliceCount);
    ~MipSource();
    MipSource(const MipSource&) = delete;
    MipSource& operator=(const MipSource&) = delete;

    // One level of 32-bit texels (copied) with the description of a 2-D
    // B8G8R8A8 texture of that size.
    static MipSource* FromTexels32(const uint32_t* texels, int32_t width, int32_t height, E2::TextureDesc& desc);

    uint8_t** SliceAt(int32_t slice) const;
    static uint8_t** LevelAt(uint8_t** slice, int32_t level) { return slice + level; }
    // Stores the level's data pointer; the previous one is not freed: levels
    // point into arrays their owner keeps.
    static void SetLevel(uint8_t** at, uint8_t* data) { *at = data; }
    bool HasSlices() const { return m_slices != nullptr; }

    int32_t levelCount;
    int32_t sliceCount;
    int32_t levelsProvided;
    int32_t width;
    int32_t height;

private:
    E2::RenderIface::MipSrcDestructor* m_owner;
    uint8_t*** m_slices = nullptr;
};

// A material parameter value: type, flag, element count, value.
struct MaterialParameter
{
    int32_t type = 0;
    uint8_t flag = 0;
    int32_t count = 0;
    const void* value = nullptr;
};
uint32_t ParameterValueSize(const MaterialParameter& parameter);
uint32_t ParameterPayloadSize(const MaterialParameter& parameter);

// Primitives drawn from an index count; 0 for a type that is no primitive and
// for a strip too short to draw one.
int32_t PrimitiveCount(uint8_t primitiveType, int32_t indexCount);
