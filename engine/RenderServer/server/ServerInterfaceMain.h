#pragma once

#include "interface/RenderInterfaceValues.h"
#include "interface/RenderParameters.h"
#include "materials/BaseMaterial.h"
#include "materials/RenderMaterialManager.h"
#include "manager/ServerBinding.h"
#include "server/RenderResource.h"
#include "math/ZelMatrix4.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "threads/ZelRingBufferQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

// The render server's client interface: most operations become requests in
// one 8 MiB ring that the queue stage's thread drains once a frame; a few run
// at once on the caller's thread.
//
// Lock order: the interface's producer lock, then the ring's own (both held
// from AllocateRequest to QueueRequest, waits for room included). The
// consumer takes neither, except the queue thread's non-blocking try of the
// producer lock when an executor queues a request (see AllocateRequest).
class MipSource;

namespace E2 {

class RenderDrawListener;

class RenderServerManager;
class RenderUIComponent;
class VertexDecl;
class TextureExtractorMain;
struct SamplerDesc;
struct ViewParameterRecord;
namespace RenderIface {
class RenderFence;
struct CameraParameters;
struct CameraFrustum;
} // namespace RenderIface

// The 56 bytes every request begins with. The executor runs the request on
// the queue thread and destroys its arguments; the pass then drops the
// request's reference to the target.
struct RequestHeader
{
    using Executor = void (*)(RequestHeader* request, uint32_t targetWord);

    RequestHeader(Executor run, RenderResource* target, const char* file, int32_t line);

    Executor executor;
    RenderResource* target;
    RenderResource* targetAgain;
    uint32_t targetWord;
    int32_t marker = -1;
    const char* typeName;
    const char* sourceFile;
    int32_t sourceLine;
    int32_t reserved = 0; // arguments begin at 56, never in the header's padding
};
static_assert(sizeof(RequestHeader) == 56, "the request header is 56 bytes");

// A typed request: R derives from RequestHeader and has Execute(uint32_t word).
template <typename R>
void RunTypedRequest(RequestHeader* request, uint32_t word)
{
    R* r = static_cast<R*>(request);
    r->Execute(word);
    r->~R();
}

// Payload sizes keep every ring record 8-byte aligned.
template <typename R>
constexpr uint32_t RequestSize()
{
    return static_cast<uint32_t>((sizeof(R) + 7) & ~size_t{7});
}

// The server settings record behind GetServerSettings / SetServerSettings.
struct ServerSettingsRecord
{
    uint32_t minFilter = 1;
    uint32_t mipFilter = 1;
    uint32_t magFilter = 1;
    uint32_t addressMode[3] = {1, 1, 1};
    float maxAnisotropy = 1.0f;
    int32_t serverSetting = 3;
    uint8_t shaderManagerFlag = 0;
    Zel::PString shaderFolder;
    Zel::PString materialFolder1;
    Zel::PString materialFolder2;
    Zel::PString postProcFolder;
};

class ServerInterfaceMain : public ServerInterface
{
public:
    static constexpr uint32_t kRingBytes = Zel::RingBufferQueue::kRenderRequestRingBytes;
    static constexpr int32_t kBlockTimeoutMs = 100;
    static constexpr int32_t kFencePollMs = 2;
    // Requests run between two looks at the pass's time slice.
    static constexpr uint32_t kSliceCheckEvery = 16;

    // Queue modes.
    static constexpr int32_t kModeBlocking = 0;
    static constexpr int32_t kModeBlockRequested = 1;
    static constexpr int32_t kModeNormal = 2;

    explicit ServerInterfaceMain(RenderServerManager* manager = nullptr);
    ~ServerInterfaceMain() override;

    // The process-wide interface when it is a main interface.
    static ServerInterfaceMain* GetMain();

    // The end of a manager's interface. A thread that read the global just
    // before the server stopped may still call it, so it is never freed while
    // the process runs: it stops being the process's interface, refuses
    // every later request, forgets its manager (waiting out a call that
    // still uses it), gives its ring's storage back and is kept, closed, for
    // good: it is not freed as the process exits either, since a thread may
    // still run then. For an interface made with new; null does nothing.
    static void Retire(ServerInterfaceMain* iface);
    // How many retired interfaces the process keeps.
    static size_t RetiredCount();

    // Allocates the ring. On failure reports "Initialize: Could not initalize
    // the requestQueue." (kind 0) to the manager.
    bool Initialize();

    // --- Producer protocol ---
    // Reserves a request of size bytes; the producer lock stays held until
    // QueueRequest. Null when size + 8 exceeds the ring, before Initialize,
    // and on the queue thread when the request could not go in without
    // waiting for that same thread (the caller then runs it inline).
    void* AllocateRequest(uint32_t size);
    void QueueRequest(void* request);

    // Builds request R in the ring and queues it. On the queue thread, when
    // the ring has no room, R runs at once instead (true). False when it was
    // refused (larger than the ring, or no ring).
    template <typename R, typename... A>
    bool Send(A&&... args)
    {
        constexpr uint32_t size = RequestSize<R>();
        if (void* at = AllocateRequest(size)) {
            new (at) R(std::forward<A>(args)...);
            QueueRequest(at);
            return true;
        }
        if (!m_ringReady.load() || !IsQueueThread())
            return false;
        // The rare inline case takes its memory from the heap: a request may be large.
        void* local = ::operator new (sizeof(R), std::align_val_t{alignof(R)}, std::nothrow);
        if (!local)
            return false;
        RunRequest(new (local) R(std::forward<A>(args)...));
        ::operator delete (local, std::align_val_t{alignof(R)});
        return true;
    }

    // --- Consumer (the queue stage's thread only) ---
    // What a queue stage waits with: the ring's data event wakes it, and a
    // cleared active flag ends the pass after the current wait.
    struct WaitRecord
    {
        const std::atomic<bool>* active = nullptr;
    };
    // One queue pass with a time slice of sliceMs (see the frame-block rules
    // in the source). Records the calling thread as the queue thread.
    void BlockedProcessRequestQueue(int32_t sliceMs, const WaitRecord* wait);
    // The same pass sleeping half the wait time instead of waiting on the event.
    void ProcessRequestQueue(int32_t sliceMs);
    // Runs every queued request on the calling thread without waiting; for a
    // shutdown where no queue thread runs any more. Returns how many ran.
    int32_t DrainOnCaller();
    // The shutdown's last drain: runs what is queued (and what those requests
    // queue), then refuses every later request, so one sent by a thread that
    // still runs is never left in a ring nobody reads. Returns how many ran.
    // Not for the queue thread of a running pass.
    int32_t CloseAndDrain();
    // Wakes a pass waiting for requests (a stage going inactive).
    void WakeConsumer();

    bool IsQueueThread() const;
    void SetQueueThread(uint32_t threadIndex) { m_queueThread.store(threadIndex); }
    int32_t GetQueuedCount() const { return m_ring.GetCommittedCount(); }
    int32_t GetQueueMode() const { return m_mode; }
    int32_t GetFrameTag() const { return m_frameTag; }
    size_t GetFenceCount() const { return m_fences.size(); }
    bool HasFence(const RenderIface::RenderFence* fence) const;
    RenderServerManager* GetManager() const { return m_manager.load(); }

    // --- Direct operations ---
    uint64_t RegisterClientObject(int32_t kind, const Zel::String& name) override;
    bool IsRenderResource(const uint64_t* handle) const;
    RenderResource* GetServerObject(const uint64_t* handle) const;
    bool GetServerSettings(ServerSettingsRecord& out) const;
    void SetServerSettings(const ServerSettingsRecord& in);

    // --- Commands ---
    void SetServerSwitch(uint8_t value);
    void RequestQueueBlock(int32_t frameTag) override;
    void SetQueueFrameCallback(const std::function<void(bool, uint32_t, int32_t)>& callback);
    void SetDrawFrameCallback(const std::function<void(int32_t, uint32_t, int32_t)>& callback);
    // Takes the object out of the client's cell at once; its Unlink and the
    // client's release run later on the queue thread.
    void ReleaseServerObject(uint64_t* handle) override;
    void InsertRenderFence(RenderIface::RenderFence* fence) override;
    void RemoveRenderFence(RenderIface::RenderFence* fence) override;
    // A function run on the queue thread (the manager's RunOnQueueThread).
    bool RunOnQueue(std::function<void()> function);

    // Direct: the 64 bytes (four 16-byte vectors) become the manager's
    // shared view block on the queue thread (at once when called there),
    // which every view's "ViewParameters" carries from then on.
    void PostManagerFunction(const float value[16]);

    // --- Render options ---
    // Queued: applied on the queue thread (levels within 2 to 6, scales
    // within 0.1 to 2.0 and distances not negative are taken).
    void SetRenderOptions(const RenderOptions& options);
    // Direct: the server's current values.
    void GetRenderOptions(RenderOptions& out);

    // --- Render texture operations ---
    // Direct: the first stream-in request as an item the caller owns (it
    // holds the texture), or null.
    RenderIface::TextureStreamItem* GetNextTextureStreamItem();
    // Direct: 0 without texture, buffer or when the load failed, 1 loaded,
    // 2 pending.
    uint8_t PollTextureLoad(uint64_t texture);
    void SetTextureBuffer(uint64_t texture, uint64_t buffer, uint8_t flag) override;

    // --- Chunk operations (queued) ---
    void SetChunkVertexBuffer(uint64_t chunk, int32_t stream, bool first, uint64_t buffer) override;
    void SetChunkIndexBuffer(uint64_t chunk, uint64_t buffer) override;
    void SetChunkPrimitive(uint64_t chunk, uint8_t primitive) override;
    void SetChunkFlags(uint64_t chunk, uint8_t flags) override;
    void SetChunkIntParam(uint64_t chunk, uint32_t value) override;
    void SetChunkFloatParam(uint64_t chunk, float value) override;

    // --- Level-of-detail, mesh and material operations (queued) ---
    void SetLODChunk(uint64_t lod, int32_t index, bool grow, uint64_t chunk) override;
    void SetLODMaterial(uint64_t lod, int32_t index, bool grow, uint64_t material) override;
    void RemoveLODEntry(uint64_t lod, int32_t index) override;
    void SetMeshLODCount(uint64_t mesh, int32_t count) override;
    void SetMeshLOD(uint64_t mesh, int32_t index, uint64_t lod, float distance) override;
    void SetMeshLODDistance(uint64_t mesh, int32_t index, float distance) override;
    // The mesh's box; every node using it has its bounds marked dirty.
    void SetMeshBounds(uint64_t mesh, const ObjectBounds& bounds) override;
    // The override's reference passes to the server; null clears it.
    void SetMaterialOverride(uint64_t material, RenderIface::BlendOverride* blendOverride) override;
    // The material takes a new proxy of the descriptor's type; an unknown
    // type changes nothing.
    void SetMaterialDescriptor(uint64_t material, const RenderIface::RenderMaterialDescriptor& descriptor) override;
    // Queues the copy of the source's proxy for a material that has none
    // (nothing for a source that does not resolve); answers no name.
    Zel::PString EnsureMaterialProxy(uint64_t material, uint64_t source) override;
    void SetMaterialTexture(uint64_t material, const Zel::PString& slot, uint64_t texture) override;
    // The value's data travel with the request.
    void SetMaterialParameter(uint64_t material, const Zel::PString& name, const MaterialParameter& value) override;
    void SetMaterialObject(uint64_t material, const Zel::PString& block, uint64_t buffer) override;

    // --- Node, scene, camera and light operations ---
    // Direct: the server keeps no client debug names.
    void SetObjectDebugName(uint64_t handle, const char* name, void* client);
    void SetServerObjectName(RenderResource* object, const Zel::String& name);
    void SetServerObjectNameIfUnnamed(RenderResource* object, const Zel::String& name);
    void SetNodeEnabled(uint64_t node, bool enabled) override;
    void SetSceneNodeFlags(uint64_t node, uint32_t value) override;
    void AddSceneNodeFlags(uint64_t node, uint32_t bits) override;
    void ClearSceneNodeFlags(uint64_t node, uint32_t bits) override;
    void SetMaskA(uint64_t node, uint32_t value);
    void AddMaskA(uint64_t node, uint32_t bits);
    void ClearMaskA(uint64_t node, uint32_t bits);
    void SetObjectFlags(uint64_t node, uint32_t value, void* client) override;
    void AddObjectFlags(uint64_t node, uint32_t bits);
    void ClearObjectFlags(uint64_t node, uint32_t bits);
    void SetMaskB(uint64_t node, uint32_t value);
    void AddMaskB(uint64_t node, uint32_t bits);
    void ClearMaskB(uint64_t node, uint32_t bits);
    void SetNodePosition(uint64_t node, const Zel::Vector3& position) override;
    void SetNodeOrientation(uint64_t node, const Zel::Quaternion& orientation) override;
    void SetNodeTransform(uint64_t node, const Zel::Vector3& position, const Zel::Quaternion& orientation) override;
    // Queues nothing when the object does not resolve.
    void SetGeometryNodeData(uint64_t node, int32_t slot, const Zel::PString& name, uint64_t object) override;
    void AttachToGeometryNode(uint64_t node, int32_t slot, uint64_t object) override;
    void AddNodeToScene(uint64_t scene, uint64_t node) override;
    void RemoveNodeFromScene(uint64_t scene, uint64_t node) override;
    void SetSceneLight(uint64_t scene, const Zel::Vector3& sunDirection, const float sunColour[4],
                       const float ambientColour[4]) override;
    void BroadcastToSceneNodes(uint64_t scene, const Zel::Vector3& offset);
    void SetSceneValue(uint64_t scene, float time);
    void SetCameraClipPlanes(uint64_t camera, float nearDistance, float farDistance);
    void SetCameraClipPlane(uint64_t camera, float value, int32_t which) override;
    void SetCameraProjection(uint64_t camera, int32_t kind, float value, float aspect) override;
    void SetCameraFrustum(uint64_t camera, float nearDistance, float farDistance, float left, float right, float top,
                          float bottom);
    void SetCameraMatrices(uint64_t camera, ProjectionBuilder projection, FrustumBuilder frustum) override;
    void SetLightType(uint64_t light, int32_t type) override;
    void SetLightColour(uint64_t light, const float colour[4]) override;
    void SetLightIntensity(uint64_t light, float intensity) override;
    void SetLightColourAndIntensity(uint64_t light, const float colour[4], float intensity);
    void SetLightCone(uint64_t light, float angle, float value) override;
    // A null payload removes the node's payload.
    void SetNodeGeometry(uint64_t node, uint64_t payload) override;
    void AddMultiNodeChild(uint64_t multiNode, uint64_t child) override;
    void RemoveMultiNodeChild(uint64_t multiNode, uint64_t child) override;

    // --- Buffer loads (direct: they run on the caller's thread) ---
    // Queues the load on the background lane; the completion runs once, where
    // the load ends, with whether it succeeded. False (and the completion
    // with false) when the handle is not a buffer.
    bool LoadBufferData(uint64_t buffer, const uint8_t* data, uint32_t count, uint32_t elementSize, bool staticFlag,
                        bool owned, std::function<void(RenderResource*, bool)> completion) override;
    // 1 loaded, 0 failed, 2 pending (and 0 for a handle that is no buffer).
    int32_t GetBufferLoadState(uint64_t buffer) const override;
    // Direct, before the buffer's first load: the declaration its vertices
    // follow (nothing for a handle that is no vertex buffer).
    void SetVertexBufferDecl(uint64_t buffer, VertexDecl* decl) override;
    // Queued: the vertex count of a buffer of the "NoVertex" declaration
    // (attribute-less vertices); any other buffer is left as it is.
    void SetVertexBufferCount(uint64_t buffer, uint32_t count) override;
    void BufferCallbackImmed(uint64_t buffer, std::function<void(RenderResource*, bool)> completion) override;
    // Loads size bytes into a uniform buffer on the queue thread. With copy
    // the bytes travel inside the request and the caller's stay untouched;
    // otherwise the pointer travels and owned bytes are freed after the load.
    // The completion hears (buffer, success) exactly once: false when the
    // buffer does not resolve or the request cannot be queued (owned bytes are
    // then freed at once, and the answer is false).
    bool LoadUniformBuffer(uint64_t buffer, const uint8_t* data, uint32_t size, bool owned, bool copy,
                           std::function<void(RenderResource*, bool)> completion) override;
    // A new extractor of the back end with one reference for the caller.
    TextureExtractorMain* CreateTextureExtractor();
    // The extractor reads the texture buffer's levels (queued; a null
    // extractor queues nothing; a handle that is no texture buffer fails it
    // with 9).
    void ExtractTexture(uint64_t texture, TextureExtractorMain* extractor);
    // Makes the texture buffer the view's own target at the size (a view that
    // presents into a window keeps it) and sets the view's update mode; 12
    // for a size the server cannot make, 0 otherwise (nothing is queued for a
    // missing view or texture).
    int32_t CreateViewTarget(uint64_t view, uint64_t texture, int32_t updateMode, int32_t width,
                             int32_t height) override;
    // The view reads its output back into the extractor when it next draws;
    // a view that does not resolve fails it with 10, one that refuses the
    // read-back (not drawn on demand, or no own target) with 9.
    void ExtractViewTexture(uint64_t view, TextureExtractorMain* extractor) override;
    // 2 pending, 1 loaded, 0 failed; 0 for a handle that is no uniform buffer.
    uint8_t GetUniformBufferState(uint64_t buffer) const override;
    // Queues count 64-byte matrices for the influence buffer (owned bytes are
    // freed after the load; copy takes the server's own copy now). An empty
    // load, a buffer that does not resolve or a request that cannot be
    // queued completes at once with false.
    void LoadInfluenceBuffer(uint64_t buffer, const uint8_t* data, uint32_t count, bool owned, bool copy,
                             std::function<void(RenderResource*, bool)> completion) override;
    // Makes a new influence buffer, queues the load of count matrices into it
    // and its attachment to the node (owned and copy as LoadInfluenceBuffer).
    // The handle returned is counted: the caller gives it back with
    // ReleaseServerObject, and the node keeps its own reference. 0, with the
    // completion called at once with false, for an empty load or a buffer
    // the server cannot make or queue; a node gone when the record runs
    // completes with false and leaves the buffer failed.
    uint64_t LoadAndAttachInfluenceBuffer(uint64_t node, int32_t slot, const uint8_t* data, uint32_t count, bool owned,
                                          bool copy, std::function<void(RenderResource*, bool)> completion);
    // 2 until the first load has run, then 1 loaded or 0 failed; 0 for a
    // handle that is no influence buffer.
    uint8_t GetInfluenceBufferState(uint64_t buffer) const override;

    // --- Views and UI components ---
    // Request results of the operations that check before queuing.
    static constexpr int32_t kResultQueued = 0;
    static constexpr int32_t kResultNullObject = 2;
    static constexpr int32_t kResultSizeNotSupported = 12;
    static constexpr int32_t kResultChainInUse = 13;
    // A render window over the client's system window, whose handle holds
    // the client's reference (given back with ReleaseServerObject); 0 with a
    // log line for a null system window or a server that cannot make one.
    // The system window must outlive the render window's users.
    uint64_t CreateRenderWindow(E2SystemWindow* systemWindow);
    // False for a handle that is no window; otherwise the manager's window
    // set-up.
    bool InitRenderWindow(uint64_t window);
    // The window presents the view (null: none); nothing is queued for a
    // handle that is no window.
    void SetWindowView(uint64_t window, uint64_t view);
    // Marks the chain in use at once (no effect can be added to it any more)
    // and gives it to the view; nothing is queued for a null chain.
    void SetViewPostProcChain(uint64_t view, uint64_t chain) override;
    // The view's newest cull query with a reference for the caller, or null.
    Zel::ReferenceCount* GetViewResult(uint64_t view) const;
    // 2 for a handle that is no chain, 13 for a chain a view uses (nothing
    // queued either way), 0 when the effect's append is queued.
    int32_t AddPostProcEffect(uint64_t chain, uint64_t effect) override;
    // Effect commands: each works on the effect's writable instance.
    void SetPostProcEffectInput(uint64_t effect, const Zel::PString& input, const Zel::PString& source, bool useDefault,
                                int32_t filter) override;
    void SetPostProcEffectOutput(uint64_t effect, const Zel::PString& output, const Zel::PString& target) override;
    void SetPostProcEffectTexture(uint64_t effect, const Zel::PString& source, uint64_t texture) override;
    void SetPostProcEffectObject(uint64_t effect, const Zel::PString& block, uint64_t buffer) override;
    void SetPostProcEffectRenderSize(uint64_t effect, int32_t width, int32_t height) override;
    void SetPostProcEffectMaterial(uint64_t effect,
                                   const std::vector<std::pair<Zel::PString, Zel::PString>>& defines) override;
    // The post-processing manager's list of definition names, or null.
    const void* GetSystemObject() const;
    // The material catalogue, on the caller's thread: the material manager's
    // types are fixed once the server has started. Without a material manager
    // the list is empty, the record the default one and every slot list the
    // shared empty one.
    void EnumerateMaterials(std::vector<Zel::PString>& names) const;
    void DumpMaterialTypes(const RenderMaterialManager::LineSink& sink) const;
    const RenderMaterialManager::SupportRecord& FindMaterial(const Zel::PString& name) const;
    // The slots of the type the material's proxy was made from (the empty
    // list for a material that does not resolve or has no proxy).
    const std::vector<BaseMaterial::Slot>& GetMaterialObjectSlots(uint64_t material) const;
    const std::vector<BaseMaterial::Slot>& LookupMaterial(const Zel::PString& name) const;
    // The settings record's post-processing folder ("PostProcess" while unset).
    Zel::PString GetPostProcFolder() const;
    void SetPostProcFolder(const Zel::PString& folder);
    // 12 (nothing queued) when the server cannot render a view of that size.
    int32_t InitView(uint64_t view, int32_t kind, int32_t mode, int32_t width, int32_t height,
                     uint64_t camera) override;
    void SetViewEnabled(uint64_t view, uint8_t enabled);
    void ReleaseViewResources(uint64_t view) override;
    void SetViewClearColour(uint64_t view, const float colour[4]);
    void SetViewMode(uint64_t view, int32_t mode);
    void SetViewShadowSwitch(uint64_t view, uint8_t on);
    void SetViewShadowDistance(uint64_t view, float distance);
    void SetViewSize(uint64_t view, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetViewCamera(uint64_t view, uint64_t camera) override;
    void SetViewScene(uint64_t view, uint64_t scene) override;
    void SetViewShadowSettings(uint64_t view, const ViewParameterRecord& record) override;
    void SetViewLayer(uint64_t view, int32_t layer) override;
    // Queued: the view tells the listener after each drawing from the next
    // snapshot on (a reference held meanwhile), or stops telling it.
    void AddViewDrawListener(uint64_t view, RenderDrawListener* listener);
    void RemoveViewDrawListener(uint64_t view, RenderDrawListener* listener);
    void SetViewMaskA(uint64_t view, uint32_t value);
    void AddViewMaskA(uint64_t view, uint32_t bits);
    void ClearViewMaskA(uint64_t view, uint32_t bits);
    void SetViewMaskB(uint64_t view, uint32_t value);
    void AddViewMaskB(uint64_t view, uint32_t bits);
    void ClearViewMaskB(uint64_t view, uint32_t bits);
    void SetViewOutput(uint64_t view, uint8_t on, float marginH, float marginV);
    // Records a dump request labelled by the tag; no file is touched.
    void SetViewName(uint64_t view, uint8_t applyToChildren, uint8_t limitedToVisible, const Zel::PString& tag);
    // The component with a reference for the caller (who releases it); the
    // view takes its own when the record runs.
    RenderUIComponent* AddUIComponent(uint64_t view, int32_t value, uint64_t source1, uint64_t source2,
                                      uint64_t source3, uint64_t source4, uint8_t flag1, uint8_t flag2);
    void RemoveUIComponent(uint64_t view, RenderUIComponent* component);

    // --- Texture loads (direct, checked first; codes of TextureLoadResult) ---
    int32_t LoadTextureFile(uint64_t buffer, const char* name);
    int32_t LoadTextureSource(uint64_t buffer, const char* name, const TextureDesc& desc, const SamplerDesc& sampler);
    // Takes the image set over whatever the result.
    int32_t LoadTextureData(uint64_t buffer, MipSource* images, const TextureDesc& desc, const SamplerDesc& sampler,
                            bool staticFlag, bool owned) override;
    int32_t LoadTextureMemory(uint64_t buffer, const uint8_t* data, const TextureDesc& desc, const SamplerDesc& sampler,
                              bool staticFlag, bool owned) override;

    // Executors' side of the queue-block and fence commands.
    void ApplyQueueBlock(int32_t frameTag);
    void ApplyInsertFence(RenderIface::RenderFence* fence);
    void ApplyRemoveFence(RenderIface::RenderFence* fence);

    // The process-wide server switch byte (the manager publishes its cell).
    static void PublishServerSwitch(std::atomic<uint8_t>* cell);
    static std::atomic<uint8_t>* GetServerSwitchCell();

private:
    // Holds the manager for one call on a client's thread; Retire waits such
    // calls out before it forgets the manager.
    class ManagerUse
    {
    public:
        ManagerUse(const std::atomic<RenderServerManager*>& manager, std::atomic<int32_t>& users) : m_users(users)
        {
            m_users.fetch_add(1);
            m_held = manager.load();
        }
        ~ManagerUse() { m_users.fetch_sub(1); }
        ManagerUse(const ManagerUse&) = delete;
        ManagerUse& operator=(const ManagerUse&) = delete;
        RenderServerManager* operator->() const { return m_held; }
        RenderServerManager* Get() const { return m_held; }
        explicit operator bool() const { return m_held != nullptr; }

    private:
        std::atomic<int32_t>& m_users;
        RenderServerManager* m_held = nullptr;
    };
    ManagerUse UseManager() const { return ManagerUse(m_manager, m_managerUsers); }
    // Held by a call that reaches the server's published objects on the
    // caller's thread (its load queue, whose loaders make device buffers with
    // their own server's buffer manager, and its component factory): the
    // call runs bound to this interface's server. On a client's thread it
    // would reach the process's, another server's when two run, and a buffer
    // loaded there is none of this server's device objects.
    class OwnServer
    {
    public:
        explicit OwnServer(const ServerInterfaceMain& iface);
        OwnServer(const OwnServer&) = delete;
        OwnServer& operator=(const OwnServer&) = delete;

    private:
        ManagerUse m_use;
        ServerBinding::Scope m_scope;
    };

    void RunRequest(RequestHeader* request);
    void ReleaseRecord(uint8_t* payload);
    void Pass(int32_t sliceMs, const WaitRecord* wait, bool sleeping);
    bool RoomWithoutWaiting(uint64_t total) const;
    // After the close only the queue thread (the last drain's) may send.
    bool Refused() const { return m_closed.load() && !IsQueueThread(); }

    Zel::RingBufferQueue m_ring;
    std::atomic<bool> m_ringReady{false};
    std::atomic<bool> m_closed{false}; // after CloseAndDrain: producers are refused
    std::atomic<RenderServerManager*> m_manager;
    // Calls on clients' threads that are using m_manager (Retire waits them out).
    mutable std::atomic<int32_t> m_managerUsers{0};
    std::unordered_set<RenderIface::RenderFence*> m_fences;
    int32_t m_mode = kModeNormal;
    uint32_t m_blockStart = 0;
    int32_t m_blockTimeout = kBlockTimeoutMs;
    int32_t m_frameTag = -1;

    std::atomic<uint32_t> m_queueThread{0};

    // Taken before the ring's own lock so that the queue thread can try it
    // without blocking. The ring's positions are mirrored as offsets (head
    // under this lock, tail and wrap mark by the consumer) so the queue
    // thread can tell whether a reservation would wait for itself.
    std::mutex m_producer;
    uint64_t m_head = 0;
    std::atomic<uint64_t> m_tail{0};
    std::atomic<uint64_t> m_wrap{kRingBytes};

    mutable std::mutex m_settingsLock;
    ServerSettingsRecord m_settings;
};

} // namespace E2
