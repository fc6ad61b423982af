#include "manager/RenderServerManager.h"
#include "manager/ServerBinding.h"
#include "interface/ServerStopHooks.h"
#include "server/RenderResource.h"

#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "buffers/SharedUniformBlocks.h"
#include "buffers/RenderChunk.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/DrawListSwitches.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "frame/DrawInterface.h"
#include "materials/RenderMaterialManager.h"
#include "shaders/RenderShaderManager.h"
#include "frame/RenderCompositor.h"
#include "deferred/AsyncLoadQueue.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/SharedTextureManager.h"
#include "views/RenderTarget.h"
#include "postprocess/PostProcEffect.h"
#include "postprocess/PostProcessManager.h"
#include "views/PostProcChain.h"
#include "views/RenderView.h"
#include "views/RenderWindow.h"
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "scene/RenderScene.h"
#include "geometry/SimpleGeometry.h"
#include "interface/RenderSharedNames.h"
#include "textures/RenderTextureSampler.h"
#include "textures/TextureExtractor.h"
#include "views/FrameBufferManager.h"
#include "views/RenderViewManager.h"
#include "deletion/DeleteQueue.h"
#include "frame/DrawUpdateQueue.h"
#include "textures/RenderTexture.h"
#include "textures/RenderTextureManager.h"
#include "materials/RenderMaterial.h"
#include "scene/RenderMesh.h"
#include "dump/SceneDumpFile.h"
#include "events/ZelEventThreadManager.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderContext.h"
#include "options/DebugController.h"
#include "options/RenderOptionsState.h"
#include "resources/RenderUIComponent.h"
#include "resources/RenderUniformBuffer.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderDrawStage.h"
#include "stages/RenderStages.h"
#include "stages/RenderWorkStageManager.h"
#include "stats/RenderStatistics.h"
#include "system/ZelParamList.h"
#include "threads/RenderProfileThread.h"
#include "threads/RenderServerMonitor.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <algorithm>

namespace E2 {

namespace {

constexpr const char* kSourceFile = "engine/RenderServer/RenderServerManager";
constexpr const char* kLoadEvent = "loadRendererComplete_RndrSrvrEvt";
constexpr int32_t kControlStopWaitMs = 2000;
// The control thread's start-up is bounded by the render threads' own
// start waits; Shutdown gives it this long before it goes on regardless.
constexpr int32_t kLoadWaitMs = 30000;

struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

} // namespace

RenderIface::RenderServerLoadStatus::RenderServerLoadStatus(bool ok)
    : Zel::EventMsgBase(Zel::PString(kLoadEvent)), success(ok ? 1 : 0)
{
}

RenderServerManager::RenderServerManager()
    : m_binding(std::make_unique<ServerBinding>()), m_statistics(std::make_unique<RenderStatisticsRegistry>())
{
    m_binding->Set(ServerBinding::kManager, this);
    // The process's server is the first made until one starts.
    ServerBinding::Scope process(nullptr);
    ServerBinding::PublishFirst(ServerBinding::kManager, this);
}

RenderServerManager::~RenderServerManager()
{
    ShutdownIfRunning();
    // A manager whose shutdown left its threads running still stops its
    // profile thread.
    if (RenderProfileThread* profile = m_profile.exchange(nullptr)) {
        if (profile->StopAndJoin())
            delete profile;
    }
    m_binding->Part();
    ServerBinding::Withdraw(ServerBinding::kServerSwitch, &m_serverSwitch);
    {
        Hold hold(m_poolLock);
        for (std::vector<DrawList*>& pool : m_pools)
            for (DrawList* list : pool)
                delete list;
    }
    {
        Hold hold(m_failureLock);
        for (RenderIface::RenderFailure* f : m_failures)
            f->Release();
        m_failures.clear();
    }
    ServerBinding::Withdraw(ServerBinding::kManager, this);
    if (m_bindingKept)
        (void)m_binding.release();
}

void RenderServerManager::ShutdownIfRunning()
{
    // Shutdown sets the flag first: after one (even a failed one) there is
    // nothing more to stop here.
    if (m_shuttingDown.load() || (!m_interface && !m_control))
        return;
    Zel::LogWarning("RenderServerManager::ShutdownIfRunning> the server is destroyed without its shutdown; "
                    "shutting it down now");
    if (!Shutdown())
        Zel::LogError("RenderServerManager::ShutdownIfRunning> the shutdown left threads running");
}

RenderServerManager* RenderServerManager::GetPublished()
{
    return static_cast<RenderServerManager*>(ServerBinding::Published(ServerBinding::kManager));
}

RenderIface::RenderFailure* RenderServerManager::ReportFailure(int32_t kind, const char* summary, const char* file,
                                                               int32_t line)
{
    auto* failure = new RenderIface::RenderFailure(kind, file, line);
    failure->summary = summary ? summary : "";
    Zel::LogWarning("RenderServerManager::ReportFailure> %s", failure->summary.c_str());
    Hold hold(m_failureLock);
    m_failures.push_back(failure);
    return failure;
}

RenderIface::RenderFailure* RenderServerManager::PopFailure()
{
    Hold hold(m_failureLock);
    if (m_failures.empty())
        return nullptr;
    RenderIface::RenderFailure* f = m_failures.front();
    m_failures.pop_front();
    return f;
}

bool RenderServerManager::IsFeatureSupported(int32_t)
{
    return false;
}

RenderTextureManager* RenderServerManager::CreateTextureManager()
{
    return new RenderTextureManager(this);
}

RenderContext* RenderServerManager::CreateRenderContext(int32_t)
{
    return nullptr;
}

RenderTarget* RenderServerManager::CreateRenderTarget(RenderContext* context, OffscreenRenderTarget* target,
                                                      int32_t kind, const RenderTargetDesc& desc)
{
    auto* made = new RenderTarget();
    made->owner = target;
    if (!made->Init(context, kind, desc)) {
        made->Release();
        return nullptr;
    }
    return made;
}

VertexBindCache* RenderServerManager::CreateVertexBindCache()
{
    return new VertexBindCache();
}

RenderResourceThreadSpecific* RenderServerManager::CreateVertexCacheChunkInfo()
{
    return nullptr;
}

RenderTextureSampler* RenderServerManager::CreateTextureSampler()
{
    return new RenderTextureSampler();
}

TextureExtractorMain* RenderServerManager::CreateTextureExtractor()
{
    return new TextureExtractorMain();
}

FrameBufferManager* RenderServerManager::CreateFrameBufferManager()
{
    return new FrameBufferManager();
}

RenderTextureBuffer* RenderServerManager::CreateTextureBuffer()
{
    return new RenderTextureBuffer();
}

RenderBufferManager* RenderServerManager::CreateBufferManager()
{
    return new RenderBufferManager();
}

DeleteQueue* RenderServerManager::CreateDeleteQueue()
{
    return new DeleteQueue();
}

RenderWindow* RenderServerManager::CreateRenderWindow(E2SystemWindow* systemWindow)
{
    return systemWindow ? new RenderWindow(systemWindow) : nullptr;
}

bool RenderServerManager::InitWindow(RenderWindow* window)
{
    if (!window)
        return false;
    if (m_engineSettings && m_engineSettings->Has("ShowRenderAPI")) {
        const std::string name = GetRendererName();
        window->SetTitle(window->GetTitle() + (name.empty() ? std::string(" [NO RENDER INFO]") : " [" + name + "]"));
    }
    return true;
}

RenderResource* RenderServerManager::RegisterClientObject(int32_t kind, const Zel::String& argument)
{
    switch (kind) {
    case KindUniformBuffer:
        return new RenderUniformBuffer();
    case KindInfluenceBuffer:
        return new RenderInfluenceBuffer();
    case KindCamera:
        return new RenderCamera();
    case KindScene:
        return new RenderScene();
    case KindGeometryNode:
        return new RenderSceneNode();
    case KindMultiNode:
        return new RenderMultiNode();
    case KindParentableNode:
        return new RenderParentableNode();
    case KindLight:
        return new RenderLight();
    case KindVertexBuffer:
        return new RenderVertexBuffer();
    case KindIndexBuffer:
        return new RenderIndexBuffer();
    case KindChunk:
        return new RenderChunk();
    case KindRenderMesh:
        return new RenderMesh();
    case KindMeshLOD:
        return new RenderLOD();
    case KindMaterial:
        return new RenderMaterial();
    case KindSimpleGeometry:
        return new SimpleGeometry();
    case KindTexture:
        return new RenderTexture(m_textureManager.get());
    case KindTextureBuffer:
        return CreateTextureBuffer();
    case KindViewport:
        return new RenderView(100, 100, false, 0);
    case KindPostProcChain:
        return new PostProcChain();
    case KindPostProcEffect: {
        // Effects are made by name from the post-processing definitions; an
        // empty name has none.
        PostProcessManager* manager = PostProcessManager::GetPublished();
        if (!manager || !*argument.Text())
            return nullptr;
        return manager->CreateEffect(Zel::PString(argument.Text()));
    }
    default:
        // The scene, buffer, material and texture objects belong to the scene
        // renderer; none exists in the core.
        return nullptr;
    }
}

bool RenderServerManager::Initialize(Zel::ParamList* engineSettings, const RenderServerSettings& load)
{
    // What it publishes while it starts is its own; the process's too when
    // no other server runs.
    m_binding->Join();
    ServerBinding::Scope bound(m_binding.get());
    m_engineSettings = engineSettings;
    RenderSharedNames::Intern();
    m_serverSwitch.store(load.serverSwitch);
    ServerInterfaceMain::PublishServerSwitch(&m_serverSwitch);
    m_serverSetting.store(3);

    m_interface = new ServerInterfaceMain(this);
    ServerSettingsRecord record;
    m_interface->GetServerSettings(record);
    record.shaderManagerFlag = load.shaderManagerFlag;
    if (*load.shaderFolder.TextOrEmpty())
        record.shaderFolder = load.shaderFolder;
    if (*load.materialFolder1.TextOrEmpty())
        record.materialFolder1 = load.materialFolder1;
    if (*load.materialFolder2.TextOrEmpty())
        record.materialFolder2 = load.materialFolder2;
    if (*load.postProcFolder.TextOrEmpty())
        record.postProcFolder = load.postProcFolder;
    m_interface->SetServerSettings(record);
    RenderShaderManager::SetServerShaderSettings(record.shaderManagerFlag != 0, record.shaderFolder);
    SetRenderOptions(load.options);
    // Each start names its own dump folder, or none: a previous server's
    // folder never carries over.
    Zel::String dumpFolder;
    if (engineSettings)
        engineSettings->GetString(kSceneDumpSetting, dumpFolder);
    if (m_binding->OwnsProcess())
        SceneDumpFile::SetFolder(dumpFolder.Text());

    if (!m_interface->Initialize()) {
        m_loadState.store(kLoadFailed);
        ReportFailure(0, "Failed to initialize the render interface.", kSourceFile, __LINE__);
        PostLoadStatus();
        m_loaded.Set();
        return false;
    }
    if (!m_profile.load()) {
        auto* profile = new RenderProfileThread();
        profile->Start();
        m_profile.store(profile);
    }
    if (m_control) {
        m_loadState.store(kLoadFailed);
        ReportFailure(0, "Failed to create renderer control thread.", kSourceFile, __LINE__);
    } else {
        m_control = std::make_unique<Zel::Thread>(Zel::PString("E2::RenderInit"), &ControlEntry, this, true);
        if (!m_control->IsCreated()) {
            m_control.reset();
            m_loadState.store(kLoadFailed);
            ReportFailure(0, "Failed to create renderer control thread.", kSourceFile, __LINE__);
            m_loaded.Set();
        }
    }
    PostLoadStatus();
    return true;
}

// Once per start: Initialize and the control thread may both find the load
// decided when the device fails fast.
void RenderServerManager::PostLoadStatus()
{
    if (m_loadState.load() == kLoadLoading || m_statusPosted.exchange(true))
        return;
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    if (!registry)
        return;
    RenderIface::RenderServerLoadStatus status(m_loadState.load() == kLoadReady);
    static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
    registry->PostMessage(status, 2, sender, nullptr, nullptr);
}

int32_t RenderServerManager::ControlEntry(void* argument)
{
    auto* self = static_cast<RenderServerManager*>(argument);
    ServerBinding::Scope bound(self->m_binding.get());
    self->m_controlThread.store(Zel::GetCurrentThreadIndex());
    if (!self->InitializeDevice()) {
        self->m_loadState.store(kLoadFailed);
        self->ReportFailure(0, "Failed to initialize the renderer.", kSourceFile, __LINE__);
    }
    self->PostLoadStatus();
    self->m_loaded.Set();
    while (self->m_controlRuns.load()) {
        self->m_wake.Lock(kControlWaitMs);
        self->PumpControlThreadMessages();
    }
    return 0;
}

bool RenderServerManager::Step(bool ok, const char* failure, int32_t line)
{
    if (!ok)
        ReportFailure(0, failure, kSourceFile, line);
    return ok;
}

// The device and the server's components, in order; the first step that fails
// reports its text and stops. The scene, material and post-processing
// managers join these steps with their subsystems.
bool RenderServerManager::InitializeDevice()
{
    if (!Step(InitGlobalDevice(), "Failed to initialize the global device.", __LINE__))
        return false;
    // Cameras project clip depth 0..1 for Direct3D 11, -1..1 for OpenGL.
    RenderCamera::SetServerDepthConventions(GetBackEndCode() == 3, false);
    m_sharedContext = CreateRenderContext(1);
    if (!Step(m_sharedContext && m_sharedContext->Initialize(nullptr, -1),
              "Failed to Create the shared rendering context.", __LINE__))
        return false;
    if (!Step(PostContextInitialization(), "PostContextInitialization failed.", __LINE__))
        return false;
    m_debug = new DebugController();
    if (!Step(InitDebugController(m_debug, this), "Failed to initialize the debug controller.", __LINE__))
        return false;
    m_uiFactory = new UIComponentFactory(this);
    UIComponentFactory::Publish(m_uiFactory);
    m_deleteQueue = CreateDeleteQueue();
    if (!Step(m_deleteQueue != nullptr, "Failed to initialize frame buffer manager.", __LINE__))
        return false;
    DeleteQueue::Publish(m_deleteQueue);
    m_asyncLoad = std::make_unique<AsyncLoadQueue>();
    AsyncLoadQueue::Publish(m_asyncLoad.get());
    m_bufferManager.reset(CreateBufferManager());
    if (!Step(m_bufferManager && m_bufferManager->Initialize(), "Failed to initialize buffer manager.", __LINE__))
        return false;
    RenderBufferManager::Publish(m_bufferManager.get());
    m_updateQueue = std::make_unique<DrawUpdateQueue>();
    // The global blocks every shader binds; until a shader manager makes
    // them, the server does.
    if (!RegisterSharedUniformBlocks(*m_bufferManager))
        Zel::LogError("RenderServerManager::InitializeDevice> the shared uniform blocks are incomplete");
    OffscreenRenderTarget::SetServer(this);
    m_systemTextures = std::make_unique<SystemTextureMap>();
    if (!Step(m_systemTextures->Init(16), "Failed to initialize the system texture map.", __LINE__))
        return false;
    m_textureManager.reset();
    m_textureManager.reset(CreateTextureManager());
    if (!Step(m_textureManager != nullptr, "Failed to initialize the texture manager.", __LINE__))
        return false;
    // Capability 3: the device drops mip levels in place.
    m_textureManager->Init(IsFeatureSupported(3));
    m_sharedTextures = std::make_unique<SharedTextureManager>(this);
    if (!Step(m_sharedTextures->Init(), "Failed to initialize the shared texture manager.", __LINE__))
        return false;
    m_frameBuffers.reset(CreateFrameBufferManager());
    if (!Step(m_frameBuffers && m_frameBuffers->Initialize(), "Failed to initialize frame buffer manager.", __LINE__))
        return false;
    FrameBufferManager::Publish(m_frameBuffers.get());
    DrawListSwitches::RegisterListNames();
    m_drawInterface.reset(CreateDrawInterface());
    if (!Step(m_drawInterface && m_drawInterface->Initialize(), "Failed to initialize the draw interface.", __LINE__))
        return false;
    {
        ServerSettingsRecord record;
        if (m_interface)
            m_interface->GetServerSettings(record);
        m_postProcess = std::make_unique<PostProcessManager>(this);
        if (!Step(m_postProcess->Initialize(m_engineSettings, record),
                  "Failed to initialize the post processing manager.", __LINE__))
            return false;
    }
    m_viewManager = std::make_unique<RenderViewManager>();
    RenderViewManager::Publish(m_viewManager.get());
    m_lightManager = std::make_unique<RenderLightManager>();
    RenderLightManager::Publish(m_lightManager.get());
    m_shaderManager.reset(CreateShaderManager());
    if (m_shaderManager) {
        m_shaderManager->Initialize(m_engineSettings);
        m_materialManager = std::make_unique<RenderMaterialManager>(this, m_shaderManager.get());
        m_materialManager->InstallOptionRebuilds();
        if (!Step(m_materialManager->LoadMaterials(m_engineSettings), "Failed to Load materials.", __LINE__))
            return false;
    }
    // Made before the first frame, so a draw finds the slot placeholder
    // (and the error and light lookups) without making one.
    for (int32_t index : {SharedTextureManager::kBleedingObvious, SharedTextureManager::kEffectError,
                          SharedTextureManager::kSpotCubeMap, SharedTextureManager::kNormCubeMap})
        if (RenderTextureBuffer* texture = m_sharedTextures->GetTexture(index))
            texture->Release();

    m_threads = new RenderThreadManager(this);
    if (!Step(m_threads->Initialize(m_sharedContext), "Failed to initialize render thread manager.", __LINE__))
        return false;
    m_monitor = new RenderServerMonitor(this, m_threads);
    if (!Step(m_monitor->Start(), "Failed to initialize render server monitor.", __LINE__))
        return false;
    m_stages = new RenderWorkStageManager(this, m_threads);
    m_threads->SetStageManager(m_stages);
    if (!Step(m_stages->SetupStages(), "Failed to initialize render work stage manager.", __LINE__))
        return false;
    // The draw stage saves what it compiled after a quiet stretch of frames
    // and when it leaves its thread.
    if (auto* draw = dynamic_cast<RenderDrawStage*>(m_stages->GetDrawStage()); draw && m_materialManager) {
        RenderMaterialManager* materials = m_materialManager.get();
        draw->SetCacheSaver([materials] { materials->SaveShaderCache(false); });
    }
    Zel::String mode;
    if (m_engineSettings && m_engineSettings->GetString("ThreadMode", mode))
        RenderThreadManager::ReadThreadModeSetting(mode.Text());
    if (!Step(m_threads->SetThreadMode(RenderThreadManager::GetConfiguredThreadMode()),
              "Failed to start the render threads.", __LINE__))
        return false;
    if (!Step(m_postProcess->CreateErrorEffect(), "Failed to create error effect for post processing manager.",
              __LINE__))
        return false;
    m_loadState.store(kLoadReady);
    return true;
}

bool RenderServerManager::WaitForLoad(int32_t timeoutMs) const
{
    return const_cast<Zel::WEvent&>(m_loaded).Lock(timeoutMs);
}

bool RenderServerManager::IsControlThread() const
{
    const uint32_t control = m_controlThread.load();
    return control != 0 && control == Zel::GetCurrentThreadIndex();
}

void RenderServerManager::RunOnQueueThread(std::function<void()> function)
{
    if (!function)
        return;
    if (m_interface && m_interface->IsQueueThread()) {
        function();
        return;
    }
    if (m_interface)
        m_interface->RunOnQueue(std::move(function));
}

void RenderServerManager::RunOnControlThread(std::function<void()> function)
{
    if (IsControlThread()) {
        if (function)
            function();
        return;
    }
    RunOnQueueThread(std::move(function));
}

void RenderServerManager::RunOnDrawThread(std::function<void()> function)
{
    if (!function)
        return;
    RenderWorkStage* draw = m_stages ? m_stages->GetDrawStage() : nullptr;
    if (draw && draw->GetThreadId() != 0 && draw->GetThreadId() == Zel::GetCurrentThreadIndex()) {
        function();
        return;
    }
    RunOnQueueThread([this, f = std::move(function)]() mutable {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        m_pendingDraw.push_back(std::move(f));
    });
}

void RenderServerManager::TakePendingDrawFunctions(std::vector<std::function<void()>>& into)
{
    into.clear();
    std::lock_guard<std::mutex> hold(m_pendingLock);
    into.swap(m_pendingDraw);
}

DrawList* RenderServerManager::CreateDrawList(int32_t type)
{
    switch (type) {
    case DrawList::kPrePass:
        return new PrePassDrawList();
    case DrawList::kDepth:
        return new DepthDrawList();
    case DrawList::kOpaque:
        return new OpaqueDrawList();
    case DrawList::kClient:
        return new ClientHackDrawList();
    case DrawList::kAlpha:
        return new AlphaDrawList();
    case DrawList::kTerrain:
        return new TerrainDrawList();
    case DrawList::kDecal:
        return new DecalDrawList();
    default:
        return nullptr;
    }
}

RenderCompositor* RenderServerManager::CreateCompositor(int32_t sampleCount)
{
    return new RenderCompositor(sampleCount);
}

DrawInterface* RenderServerManager::CreateDrawInterface()
{
    return new DrawInterface();
}

DrawList* RenderServerManager::AcquireDrawList(int32_t type)
{
    if (type < 0 || type >= DrawList::kTypeCount)
        return nullptr;
    {
        Hold hold(m_poolLock);
        std::vector<DrawList*>& pool = m_pools[type];
        if (!pool.empty()) {
            DrawList* list = pool.back();
            pool.pop_back();
            return list;
        }
    }
    return CreateDrawList(type);
}

void RenderServerManager::ReleaseDrawList(DrawList* list)
{
    if (!list)
        return;
    list->Clear();
    const int32_t type = list->GetType();
    Hold hold(m_poolLock);
    if (type < 0 || type >= DrawList::kTypeCount || m_shuttingDown.load()) {
        delete list;
        return;
    }
    m_pools[type].push_back(list);
}

size_t RenderServerManager::GetPooledCount(int32_t type) const
{
    if (type < 0 || type >= DrawList::kTypeCount)
        return 0;
    Hold hold(m_poolLock);
    return m_pools[type].size();
}

DrawListGroup* RenderServerManager::AcquireDrawListGroup()
{
    return new DrawListGroup(this);
}

void RenderServerManager::SetTextureLimits(const int32_t limits[8])
{
    std::copy(limits, limits + 8, m_textureLimits);
}

bool RenderServerManager::IsTextureSizeSupported(int32_t type, int32_t width, int32_t height) const
{
    if (width <= 0 || height <= 0)
        return false;
    const int32_t* l = m_textureLimits;
    auto pairMin = [&](std::initializer_list<int32_t> pairs, int32_t& w, int32_t& h) {
        w = h = INT32_MAX;
        for (int32_t p : pairs) {
            w = std::min(w, l[2 * p]);
            h = std::min(h, l[2 * p + 1]);
        }
    };
    int32_t w, h;
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 11:
        pairMin({0, 1}, w, h);
        break;
    case 4:
        pairMin({2}, w, h);
        break;
    case 5:
    case 8:
    case 9:
    case 10:
        pairMin({2, 3}, w, h);
        break;
    case 6:
    case 7:
        pairMin({3}, w, h);
        break;
    default:
        pairMin({0, 1, 2, 3}, w, h);
        break;
    }
    return width <= w && height <= h;
}

void RenderServerManager::SetViewBlock(const Block4x4& block)
{
    std::lock_guard<std::mutex> hold(m_viewBlockLock);
    m_viewBlock = block;
}

Block4x4 RenderServerManager::GetViewBlock() const
{
    std::lock_guard<std::mutex> hold(m_viewBlockLock);
    return m_viewBlock;
}

// Shuts the server down in order. Every wait is bounded: a server whose
// device never came up has no queue thread, so what is left in the ring is
// drained here on the caller once no render thread runs any more.
bool RenderServerManager::Shutdown()
{
    // Client objects kept past this server give theirs back while the ring
    // still takes releases (they were made on the process-wide interface).
    if (m_interface && ServerBinding::ProcessPublished(ServerBinding::kInterface) == m_interface)
        ServerStopHooks::RunBeforeStop();
    // From here the process's objects are another running server's, if any:
    // what this one stops below is only its own.
    m_binding->Part();
    ServerBinding::Scope bound(m_binding.get());
    m_shuttingDown.store(true);
    if (RenderProfileThread* profile = m_profile.load())
        profile->RequestStop();
    if (m_control)
        WaitForLoad(kLoadWaitMs);
    bool failed = false;

    bool idle = false;
    if (m_stages)
        m_stages->RequestShutdown();
    if (m_threads && m_stages)
        idle = m_threads->IdleForShutdown();

    if (idle && m_interface) {
        for (int32_t waited = 0; m_interface->GetQueuedCount() > 0 && waited < kDrainWaitMs; waited += kDrainPollMs)
            Zel::Sleep(kDrainPollMs);
    }
    // Loads still queued are aborted; later pushes are refused.
    if (m_asyncLoad)
        m_asyncLoad->Shutdown();

    {
        Hold hold(m_poolLock);
        for (std::vector<DrawList*>& pool : m_pools) {
            for (DrawList* list : pool)
                delete list;
            pool.clear();
        }
    }

    // Stages still running on a thread that never reached the idle stay until
    // the threads are gone (the stage manager deletes them then).
    if (m_stages && (idle || !m_threads))
        m_stages->DestroyStages();
    if (m_debug)
        m_debug->ReleaseAll();

    bool threadsEnded = true;
    if (m_threads) {
        if (m_stages)
            m_stages->DrainThenStopShutdownStages();
        threadsEnded = m_threads->Terminate();
    }
    if (threadsEnded) {
        // No queue thread runs now: what is still queued runs here, and a
        // client thread still sending is refused rather than left queued.
        if (m_interface)
            m_interface->CloseAndDrain();
        // Withdrawn and closed before its last pass: an object a client
        // thread gives back from now on dies at once instead of waiting in a
        // queue that nobody processes again.
        if (DeleteQueue::GetPublished() == m_deleteQueue)
            DeleteQueue::Publish(nullptr);
        if (m_deleteQueue) {
            m_deleteQueue->Close();
            m_deleteQueue->ProcessDeleted(ShutdownWorkStage::kDeleteBudgetMs, true);
        }
        if (m_monitor && m_monitor->Stop()) {
            delete m_monitor;
        }
        m_monitor = nullptr;
        delete m_threads;
        m_threads = nullptr;
        delete m_stages;
        m_stages = nullptr;
        // Kept, closed: a client thread may have read it a moment ago.
        DeleteQueue::Retire(m_deleteQueue);
        m_deleteQueue = nullptr;
        // Programs compiled while the server ran join the cache.
        if (m_materialManager)
            m_materialManager->SaveShaderCache(false);
        m_materialManager.reset();
        m_shaderManager.reset();
    } else {
        if (m_deleteQueue)
            m_deleteQueue->StopProcessing();
        if (m_monitor && m_monitor->Stop())
            delete m_monitor;
        m_monitor = nullptr;
        m_threads = nullptr;
        m_stages = nullptr;
        // Threads that never ended may still pop from it: it stays.
        (void)m_asyncLoad.release();
        failed = true;
    }

    if (DeleteQueue::GetPublished() == m_deleteQueue)
        DeleteQueue::Publish(nullptr);
    // Updates still pending are dropped; threads that never ended may still
    // apply them, so the queue then stays.
    // Textures clients still hold drop the manager's reference themselves
    // once it is gone. Threads that never ended may still cull: it then stays.
    if (m_textureManager && threadsEnded) {
        m_textureManager->Shutdown();
        m_textureManager.reset();
    } else {
        (void)m_textureManager.release();
    }
    if (threadsEnded)
        m_updateQueue.reset();
    else
        (void)m_updateQueue.release();
    if (threadsEnded && m_asyncLoad) {
        if (AsyncLoadQueue::GetPublished() == m_asyncLoad.get())
            AsyncLoadQueue::Publish(nullptr);
        m_asyncLoad.reset();
    }
    // Views and light data still held by clients outlive the server: the
    // managers stay until the server object goes.
    // The definitions stay with the server object: snapshots clients still
    // hold point at them.
    if (threadsEnded && m_postProcess)
        m_postProcess->ReleaseErrorEffect();
    if (threadsEnded) {
        m_sharedTextures.reset();
        m_systemTextures.reset();
        OffscreenRenderTarget::SetServer(nullptr);
    }
    if (threadsEnded && m_bufferManager) {
        if (RenderBufferManager::GetPublished() == m_bufferManager.get())
            RenderBufferManager::Publish(nullptr);
        m_bufferManager->ResetSharedBlocks();
        m_bufferManager->ShutdownBuffers();
    }
    if (threadsEnded) {
        if (RenderViewManager::GetPublished() == m_viewManager.get())
            RenderViewManager::Publish(nullptr);
        if (FrameBufferManager::GetPublished() == m_frameBuffers.get())
            FrameBufferManager::Publish(nullptr);
        if (RenderLightManager::GetPublished() == m_lightManager.get())
            RenderLightManager::Publish(nullptr);
    }
    // The queue stage signals it: it goes once no render thread runs.
    if (RenderProfileThread* profile = m_profile.load(); profile && threadsEnded) {
        m_profile.store(nullptr);
        if (profile->StopAndJoin() && profile->Destroy())
            delete profile;
        else
            Zel::LogError("RenderServerManager::Shutdown> the render profile thread did not end; it is left running");
    }
    if (m_binding->OwnsProcess())
        SceneDumpFile::SetFolder(std::string());
    if (UIComponentFactory::GetPublished() == m_uiFactory)
        UIComponentFactory::Publish(nullptr);
    delete m_uiFactory;
    m_uiFactory = nullptr;
    delete m_debug;
    m_debug = nullptr;
    if (threadsEnded) {
        ReleaseDrawObjects();
        m_drawInterface.reset();
    }
    if (m_sharedContext) {
        m_sharedContext->Release();
        delete m_sharedContext;
        m_sharedContext = nullptr;
    }
    ReleaseGlobalDevice();

    m_controlRuns.store(false);
    m_wake.Set();
    if (m_control) {
        if (m_control->Stop(kControlStopWaitMs) == Zel::Thread::kNotFinished) {
            m_control.release(); // left to itself
            failed = true;
        } else {
            m_control.reset();
        }
    }
    if (failed) {
        // Threads left running are still bound to it: it outlives the server.
        m_bindingKept = true;
        return false;
    }
    // Kept, closed, rather than freed: a world's thread may have read the
    // global a moment ago and still be calling it.
    ServerInterfaceMain::Retire(m_interface);
    m_interface = nullptr;
    return true;
}

} // namespace E2
