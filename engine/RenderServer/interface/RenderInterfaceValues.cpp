/*
 * Connects client objects to a render server interface and supplies the interface's base
 * operations. An interface joins a locked live set and is offered through ServerBinding; a client
 * object registers with the published one, keeps the handle and the interface that gave it, and
 * sends later calls through Server(). An interface being destroyed leaves the set and waits for
 * counted uses to end, so an object that outlived it skips the call. The base operations do no
 * rendering work, yet still free data handed over and answer completions. Value helpers for
 * colours, mip tables, parameter sizes and primitive counts complete it.
 */
#include "interface/RenderInterfaceValues.h"
#include "manager/ServerBinding.h"

#include "sync/CXKernelLocks.h"
#include "textures/RenderTextureBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace E2 {

namespace {
std::atomic<RenderUtilities*> g_utilities{nullptr};

// The exchange succeeds only while the global is null, so the first instance stays and later ones
// change nothing.
template <typename T>
void ClaimGlobal(std::atomic<T*>& global, T* self)
{
    T* none = nullptr;
    global.compare_exchange_strong(none, self);
}
// Clears the global only if it holds this instance. Destroying a second instance leaves the first
// in place, and after the first goes no other living one takes over.
template <typename T>
void LeaveGlobal(std::atomic<T*>& global, T* self)
{
    T* mine = self;
    global.compare_exchange_strong(mine, nullptr);
}
// The interfaces made and not destroyed; never freed, as interfaces may be
// made and destroyed while the process exits.
std::mutex& LiveLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}
std::unordered_set<const ServerInterface*>& LiveInterfaces()
{
    static auto* live = new std::unordered_set<const ServerInterface*>();
    return *live;
}
void Arrive(const ServerInterface* server)
{
    std::lock_guard<std::mutex> hold(LiveLock());
    LiveInterfaces().insert(server);
}
} // namespace

ServerInterface::ServerInterface()
{
    // Entered in the live set before it is published, so an interface obtained from Get already
    // passes the check in Use.
    Arrive(this);
    ServerBinding::PublishFirst(ServerBinding::kInterface, this);
}

// Joins the live set, so Use accepts it, but leaves publishing to a later call of Publish.
ServerInterface::ServerInterface(Unpublished)
{
    Arrive(this);
}

ServerInterface::~ServerInterface()
{
    // Withdrawn before the wait in Depart, so that new client objects do not pick it up meanwhile.
    ServerBinding::Withdraw(ServerBinding::kInterface, this);
    Depart();
}

// The erase and the counting in Use take the same lock: a use is either counted before the erase
// and waited for, or finds the interface gone. The lock is dropped before waiting, so other
// interfaces stay usable. A thread must not come here while holding a use of this interface, as it
// would wait for itself.
void ServerInterface::Depart()
{
    {
        std::lock_guard<std::mutex> hold(LiveLock());
        LiveInterfaces().erase(this);
    }
    // A use lasts one operation's calls.
    while (m_uses.load() != 0)
        std::this_thread::yield();
}

// The pointer is only compared, never followed, so it may point to a destroyed interface. The
// answer can be out of date once the lock is released; a caller about to make calls needs Use
// instead.
bool ServerInterface::IsLive(const ServerInterface* server)
{
    std::lock_guard<std::mutex> hold(LiveLock());
    return server && LiveInterfaces().count(server) != 0;
}

ServerUse ServerInterface::Use(ServerInterface* server)
{
    std::lock_guard<std::mutex> hold(LiveLock());
    if (!server || LiveInterfaces().count(server) == 0)
        return ServerUse();
    // Counted while the lock is still held; after it, Depart could run between the check and the
    // count and see no use.
    server->m_uses.fetch_add(1);
    return ServerUse(server, true);
}

void ServerInterface::Publish()
{
    ServerBinding::PublishFirst(ServerBinding::kInterface, this);
}

void ServerInterface::Withdraw()
{
    ServerBinding::Withdraw(ServerBinding::kInterface, this);
}

ServerInterface* ServerInterface::Get()
{
    return static_cast<ServerInterface*>(ServerBinding::Published(ServerBinding::kInterface));
}

// 0 means no server object: a client object registered here keeps a null interface, and its
// destructor sends nothing.
uint64_t ServerInterface::RegisterClientObject(int32_t, const Zel::String&)
{
    return 0;
}
void ServerInterface::ReleaseServerObject(uint64_t*) {}
void ServerInterface::SetGeometryData(uint64_t, void*, void*) {}
void ServerInterface::SetObjectFlags(uint64_t, uint32_t, void*) {}
// The caller's reference passes to this call, so it is released even though the override is not
// applied.
void ServerInterface::SetMaterialOverride(uint64_t, RenderIface::BlendOverride* blendOverride)
{
    if (blendOverride)
        blendOverride->Release();
}

void ServerInterface::RequestQueueBlock(int32_t) {}
void ServerInterface::InsertRenderFence(RenderIface::RenderFence*) {}
void ServerInterface::RemoveRenderFence(RenderIface::RenderFence*) {}
void ServerInterface::SetNodeEnabled(uint64_t, bool) {}
void ServerInterface::SetSceneNodeFlags(uint64_t, uint32_t) {}
void ServerInterface::AddSceneNodeFlags(uint64_t, uint32_t) {}
void ServerInterface::ClearSceneNodeFlags(uint64_t, uint32_t) {}
void ServerInterface::SetNodePosition(uint64_t, const Zel::Vector3&) {}
void ServerInterface::SetNodeOrientation(uint64_t, const Zel::Quaternion&) {}
void ServerInterface::SetNodeTransform(uint64_t, const Zel::Vector3&, const Zel::Quaternion&) {}
void ServerInterface::SetNodeGeometry(uint64_t, uint64_t) {}
void ServerInterface::AttachToGeometryNode(uint64_t, int32_t, uint64_t) {}
void ServerInterface::SetGeometryNodeData(uint64_t, int32_t, const Zel::PString&, uint64_t) {}
void ServerInterface::AddMultiNodeChild(uint64_t, uint64_t) {}
void ServerInterface::RemoveMultiNodeChild(uint64_t, uint64_t) {}
void ServerInterface::AddNodeToScene(uint64_t, uint64_t) {}
void ServerInterface::RemoveNodeFromScene(uint64_t, uint64_t) {}
void ServerInterface::SetSceneLight(uint64_t, const Zel::Vector3&, const float[4], const float[4]) {}
void ServerInterface::SetVertexBufferDecl(uint64_t, VertexDecl*) {}
void ServerInterface::SetVertexBufferCount(uint64_t, uint32_t) {}

// Owned data must come from new[], as it is freed with delete[]. The completion runs inside the
// call, after the data is freed and before false is returned, so it must not read the data or
// count on the caller having seen the result.
bool ServerInterface::LoadBufferData(uint64_t, const uint8_t* data, uint32_t, uint32_t, bool, bool owned,
                                     Completion completion)
{
    if (owned)
        delete[] data;
    if (completion)
        completion(nullptr, false);
    return false;
}

int32_t ServerInterface::GetBufferLoadState(uint64_t) const
{
    return 0;
}

// Answered at once with null and false, so a caller waiting for the completion is not left
// hanging.
void ServerInterface::BufferCallbackImmed(uint64_t, Completion completion)
{
    if (completion)
        completion(nullptr, false);
}

bool ServerInterface::LoadUniformBuffer(uint64_t, const uint8_t* data, uint32_t, bool owned, bool,
                                        Completion completion)
{
    if (owned)
        delete[] data;
    if (completion)
        completion(nullptr, false);
    return false;
}

uint8_t ServerInterface::GetUniformBufferState(uint64_t) const
{
    return 0;
}

// Keeps the ownership and completion rules of LoadUniformBuffer, but with no result the completion
// is the only sign of failure.
void ServerInterface::LoadInfluenceBuffer(uint64_t, const uint8_t* data, uint32_t, bool owned, bool,
                                          Completion completion)
{
    if (owned)
        delete[] data;
    if (completion)
        completion(nullptr, false);
}

uint8_t ServerInterface::GetInfluenceBufferState(uint64_t) const
{
    return 0;
}

void ServerInterface::SetChunkVertexBuffer(uint64_t, int32_t, bool, uint64_t) {}
void ServerInterface::SetChunkIndexBuffer(uint64_t, uint64_t) {}
void ServerInterface::SetChunkPrimitive(uint64_t, uint8_t) {}
void ServerInterface::SetChunkFlags(uint64_t, uint8_t) {}
void ServerInterface::SetChunkIntParam(uint64_t, uint32_t) {}
void ServerInterface::SetChunkFloatParam(uint64_t, float) {}
void ServerInterface::SetLODChunk(uint64_t, int32_t, bool, uint64_t) {}
void ServerInterface::SetLODMaterial(uint64_t, int32_t, bool, uint64_t) {}
void ServerInterface::RemoveLODEntry(uint64_t, int32_t) {}
void ServerInterface::SetMeshLODCount(uint64_t, int32_t) {}
void ServerInterface::SetMeshLOD(uint64_t, int32_t, uint64_t, float) {}
void ServerInterface::SetMeshLODDistance(uint64_t, int32_t, float) {}
void ServerInterface::SetMeshBounds(uint64_t, const ObjectBounds&) {}
void ServerInterface::SetMaterialDescriptor(uint64_t, const RenderIface::RenderMaterialDescriptor&) {}

Zel::PString ServerInterface::EnsureMaterialProxy(uint64_t, uint64_t)
{
    return Zel::PString();
}

void ServerInterface::SetMaterialTexture(uint64_t, const Zel::PString&, uint64_t) {}
void ServerInterface::SetMaterialParameter(uint64_t, const Zel::PString&, const MaterialParameter&) {}
void ServerInterface::SetMaterialObject(uint64_t, const Zel::PString&, uint64_t) {}
void ServerInterface::SetTextureBuffer(uint64_t, uint64_t, uint8_t) {}

// Takes over the images: they are deleted here, together with the owner that MipSource holds, so
// the caller must not touch them afterwards.
int32_t ServerInterface::LoadTextureData(uint64_t, MipSource* images, const TextureDesc&, const SamplerDesc&, bool,
                                         bool)
{
    delete images;
    return 2;
}

int32_t ServerInterface::LoadTextureMemory(uint64_t, const uint8_t* data, const TextureDesc&, const SamplerDesc&, bool,
                                           bool owned)
{
    if (owned)
        delete[] data;
    return 2;
}

// The interface is remembered only with a non-zero handle, so the two are set or clear together.
ClientObject::ClientObject(int32_t kind, const Zel::String& name)
{
    m_handle = 0;
    if (ServerInterface* server = ServerInterface::Get()) {
        m_handle = server->RegisterClientObject(kind, name);
        m_server = m_handle != 0 ? server : nullptr;
    }
}

// The published interface is handed out without counting. Any other remembered one goes through
// Use, which gives an empty result if it has been destroyed. The handle has meaning only to the
// interface that issued it, so the call never moves over to the current one.
ServerUse ClientObject::Server() const
{
    ServerInterface* current = ServerInterface::Get();
    if (!m_server || m_server == current)
        return ServerUse(current, false);
    return ServerInterface::Use(m_server);
}

// Ties the handle to the interface published now, so it must be one which that interface issued.
void ClientObject::SetServerHandle(uint64_t handle)
{
    m_handle = handle;
    m_server = handle != 0 ? ServerInterface::Get() : nullptr;
}

ClientObject::~ClientObject()
{
    // Without a handle there is nothing to release, and the mark below is not written either.
    if (m_handle == 0)
        return;
    if (const ServerUse server = Server())
        server->ReleaseServerObject(&m_handle);
    // Stale pointers read the mark after the object is gone: a volatile store,
    // which the optimiser may not drop as a store to a dying object.
    *static_cast<volatile uint64_t*>(&m_handle) = kReleasedHandle;
}

void ClientObject::SetFlags(uint32_t flags)
{
    // The ServerUse lives to the end of the if statement, so a counted interface cannot finish its
    // destruction during the call.
    if (const ServerUse server = Server())
        server->SetObjectFlags(m_handle, flags, this);
}

// The handle is cleared whether or not the interface could still be reached, which makes a second
// call, and later the destructor, do nothing.
void ClientObject::ReleaseServerObject()
{
    if (m_handle == 0)
        return;
    if (const ServerUse server = Server())
        server->ReleaseServerObject(&m_handle);
    m_handle = 0;
    m_server = nullptr;
}

RefClientObject::RefClientObject(int32_t kind, const Zel::String& name) : ClientObject(kind, name)
{
    CXSharedBufferInitLocks();
}

RefClientObject::RefClientObject() : ClientObject(Unregistered{})
{
    CXSharedBufferInitLocks();
}

// True only when this very call obtained a handle; an object already registered gives false, as
// does a missing server.
bool RefClientObject::EnsureRegistered(int32_t kind, const Zel::String& name)
{
    if (m_handle != 0)
        return false;
    if (ServerInterface* server = ServerInterface::Get()) {
        m_handle = server->RegisterClientObject(kind, name);
        m_server = m_handle != 0 ? server : nullptr;
    }
    return m_handle != 0;
}

void ClientGeometryNode::SetGeometryData(void* data)
{
    if (const ServerUse server = Server())
        server->SetGeometryData(m_handle, data, this);
}

RenderUtilities::RenderUtilities()
{
    ClaimGlobal(g_utilities, this);
}

RenderUtilities::~RenderUtilities()
{
    LeaveGlobal(g_utilities, this);
}

RenderUtilities* RenderUtilities::Get()
{
    return g_utilities.load();
}

namespace {
uint32_t Channel(float v)
{
    // Written as a negated comparison so that NaN also becomes 0; converting it to an integer
    // would be undefined.
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return 255;
    // The fraction is cut off, not rounded: 0.5 gives 127.
    return uint32_t(v * 255.0f);
}
} // namespace

// Red takes the lowest byte and alpha the highest: (1, 0.5, 0, 1) becomes 0xFF007FFF.
uint32_t RenderUtilities::PackColour(float r, float g, float b, float a) const
{
    return Channel(r) | (Channel(g) << 8) | (Channel(b) << 16) | (Channel(a) << 24);
}

// Moves the caller's cursor, which ends one stride past the last element written. A null pointer
// writes nothing.
void RenderUtilities::PackColours(ElementCursor& cursor, const float (*colours)[4], uint32_t count) const
{
    for (uint32_t i = 0; i < count && cursor.pointer; ++i) {
        const uint32_t packed = PackColour(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
        // Copied as bytes because an element in a vertex stream need not be aligned for a 32-bit
        // store.
        std::memcpy(cursor.pointer, &packed, 4);
        cursor.pointer += cursor.stride;
    }
}

void RenderIface::RendererInfo::SetNames(const Zel::PString& family, const Zel::PString& name,
                                         const Zel::PString& version, const Zel::PString& vendorName,
                                         const Zel::PString& rendererName, float number)
{
    apiFamily = family;
    apiName = name;
    versionText = version;
    vendor = vendorName;
    renderer = rendererName;
    versionNumber = number;
}

void RenderIface::RendererInfo::SetLimits(int32_t uniformBlockSize, int32_t units, int32_t matrices)
{
    maxUniformBlockSize = uniformBlockSize;
    textureUnits = units;
    uniformMatrices = matrices;
}

void InitTextureDesc(TextureDesc& desc)
{
    desc = TextureDesc{};
}

void InitTextureLoadOptions(TextureLoadOptions& options)
{
    options = TextureLoadOptions{};
}

} // namespace E2

// Builds a table of level pointers for each slice, all null at first through the trailing
// parentheses. With no levels or no slices the table is not made. The owner is deleted with this
// object and is what frees the level data.
MipSource::MipSource(int32_t provided, int32_t levels, int32_t slices, int32_t w, int32_t h,
                     E2::RenderIface::MipSrcDestructor* owner)
    : levelCount(levels), sliceCount(slices), levelsProvided(provided), width(w), height(h), m_owner(owner)
{
    if (levelCount > 0 && sliceCount > 0) {
        m_slices = new uint8_t**[size_t(sliceCount)];
        for (int32_t s = 0; s < sliceCount; ++s)
            m_slices[s] = new uint8_t*[size_t(levelCount)]();
    }
}

// Treats all levels as provided, with size 0 and no owner, so whoever fills in the level pointers
// must free their data.
MipSource::MipSource(int32_t levels, int32_t slices) : MipSource(levels, levels, slices, 0, 0, nullptr) {}

MipSource* MipSource::FromTexels32(const uint32_t* texels, int32_t width, int32_t height, E2::TextureDesc& desc)
{
    // Negative sides count as 0, and widening before the product keeps large images from
    // overflowing 32 bits: 4 x 2 texels need 32 bytes.
    const size_t bytes = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4;
    auto* data = new uint8_t[bytes ? bytes : 1];
    // The texels are copied, so the caller may drop its array on return. An empty image skips the
    // copy and may come with null texels.
    if (bytes)
        std::memcpy(data, texels, bytes);
    // The destructor object receives the same pointer that SetLevel stores, so the data goes when
    // the returned object, now the caller's, is deleted.
    auto* images = new MipSource(1, 1, 1, width, height, new E2::RenderIface::SingleArrayMipDestructor(data));
    SetLevel(LevelAt(images->SliceAt(0), 0), data);
    E2::InitTextureDesc(desc);
    desc.width = width;
    desc.height = height;
    desc.mipCount = 1;
    desc.pixelFormat = E2::kFormatB8G8R8A8;
    return images;
}

MipSource::~MipSource()
{
    // Frees only the pointer tables; the level data is left to the owner.
    if (m_slices) {
        for (int32_t s = 0; s < sliceCount; ++s)
            delete[] m_slices[s];
        delete[] m_slices;
    }
    delete m_owner;
}

// Null for a slice out of range and for an object without a table.
uint8_t** MipSource::SliceAt(int32_t slice) const
{
    return m_slices && slice >= 0 && slice < sliceCount ? m_slices[slice] : nullptr;
}

// Size in bytes by type number. Types 5, 8 and 11 are arrays that scale with the count: type 5
// with count 3 gives 48, type 11 with count 2 gives 128. A negative count is taken as 0, an
// unknown type gives 0, and the other types ignore the count.
uint32_t ParameterValueSize(const MaterialParameter& p)
{
    const uint32_t count = p.count > 0 ? uint32_t(p.count) : 0;
    switch (p.type) {
    case 0:
    case 1:
        return 4;
    case 2:
    case 6:
        return 8;
    case 3:
        return 12;
    case 4:
    case 7:
        return 16;
    case 5:
    case 8:
        return count * 16;
    case 9:
        return 36;
    case 10:
        return 64;
    case 11:
        return count * 64;
    default:
        return 0;
    }
}

// Types 0 and 1 report no payload although their value takes 4 bytes; the others agree with
// ParameterValueSize.
uint32_t ParameterPayloadSize(const MaterialParameter& p)
{
    return p.type == 0 || p.type == 1 ? 0 : ParameterValueSize(p);
}

// Elements that do not fill a primitive are dropped: type 3 with 7 gives 2. In types 2 and 4 each
// further element adds one, so 5 elements give 4 and 3.
int32_t PrimitiveCount(uint8_t type, int32_t count)
{
    int32_t primitives = 0;
    switch (type) {
    case 0:
        primitives = count;
        break;
    case 1:
        primitives = count / 2;
        break;
    case 2:
        primitives = count - 1;
        break;
    case 3:
        primitives = count / 3;
        break;
    case 4:
        primitives = count - 2;
        break;
    default:
        return 0;
    }
    // Types 2 and 4 go below zero for short input, such as type 4 with one element giving -1,
    // which becomes 0.
    return std::max(primitives, 0);
}

namespace E2 {

// The camera, light, view and post-processing operations ignore their arguments here, and those
// with a result answer 0.
void ServerInterface::SetCameraClipPlane(uint64_t, float, int32_t) {}
void ServerInterface::SetCameraProjection(uint64_t, int32_t, float, float) {}
void ServerInterface::SetCameraMatrices(uint64_t, ProjectionBuilder, FrustumBuilder) {}
void ServerInterface::SetLightType(uint64_t, int32_t) {}
void ServerInterface::SetLightColour(uint64_t, const float[4]) {}
void ServerInterface::SetLightIntensity(uint64_t, float) {}
void ServerInterface::SetLightCone(uint64_t, float, float) {}
int32_t ServerInterface::InitView(uint64_t, int32_t, int32_t, int32_t, int32_t, uint64_t)
{
    return 0;
}
int32_t ServerInterface::CreateViewTarget(uint64_t, uint64_t, int32_t, int32_t, int32_t)
{
    return 0;
}
void ServerInterface::SetViewSize(uint64_t, int32_t, int32_t, int32_t, int32_t) {}
void ServerInterface::SetViewCamera(uint64_t, uint64_t) {}
void ServerInterface::SetViewScene(uint64_t, uint64_t) {}
void ServerInterface::SetViewPostProcChain(uint64_t, uint64_t) {}
void ServerInterface::SetViewLayer(uint64_t, int32_t) {}
void ServerInterface::SetViewShadowSettings(uint64_t, const ViewParameterRecord&) {}
void ServerInterface::ExtractViewTexture(uint64_t, TextureExtractorMain*) {}
void ServerInterface::ReleaseViewResources(uint64_t) {}
int32_t ServerInterface::AddPostProcEffect(uint64_t, uint64_t)
{
    return 0;
}
void ServerInterface::SetPostProcEffectInput(uint64_t, const Zel::PString&, const Zel::PString&, bool, int32_t) {}
void ServerInterface::SetPostProcEffectOutput(uint64_t, const Zel::PString&, const Zel::PString&) {}
void ServerInterface::SetPostProcEffectTexture(uint64_t, const Zel::PString&, uint64_t) {}
void ServerInterface::SetPostProcEffectObject(uint64_t, const Zel::PString&, uint64_t) {}
void ServerInterface::SetPostProcEffectRenderSize(uint64_t, int32_t, int32_t) {}
void ServerInterface::SetPostProcEffectMaterial(uint64_t, const std::vector<std::pair<Zel::PString, Zel::PString>>&) {}

} // namespace E2
