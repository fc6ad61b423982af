#pragma once

#include "events/ZelEvents.h"
#include "interface/RenderParameters.h"
#include "drawlists/DrawList.h"
#include "manager/RenderFailure.h"
#include "sync/ZelCriticalSection.h"
#include "sync/ZelWEvent.h"
#include "text/ZelString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zel {
class ParamList;
class Thread;
} // namespace Zel

namespace E2 {

class AsyncLoadQueue;
class DrawUpdateQueue;
class RenderTextureManager;
class OffscreenRenderTarget;
class RenderTarget;
struct RenderTargetDesc;
class SharedTextureManager;
class SystemTextureMap;
class RenderTextureBuffer;
class RenderBufferManager;
class RenderLightManager;
class RenderMaterialManager;
class RenderShaderManager;
class RenderViewManager;
class E2SystemWindow;
class RenderWindow;
class DebugController;
class RenderCompositor;
class DrawInterface;
class DrawListGroup;
class RenderDrawStage;
class DeleteQueue;
class FrameBufferManager;
class PostProcessManager;
class TextureExtractorMain;
class RenderTextureSampler;
class VertexBindCache;
class RenderResourceThreadSpecific;
class RenderContext;
class RenderResource;
class RenderServerMonitor;
class RenderProfileThread;
class RenderSwapStage;
class RenderThreadManager;
class RenderWorkStage;
class RenderWorkStageManager;
class RenderStatisticsRegistry;
class ServerBinding;
class ServerInterfaceMain;
class UIComponentFactory;

// What the client's loader hands the server: the server switch, the shader
// manager flag, four folders and the render options.
struct RenderServerSettings
{
    uint8_t serverSwitch = 0;
    uint8_t shaderManagerFlag = 0;
    Zel::PString shaderFolder;
    Zel::PString materialFolder1;
    Zel::PString materialFolder2;
    Zel::PString postProcFolder;
    RenderOptions options;
};

namespace RenderIface {
// "loadRendererComplete_RndrSrvrEvt": whether the server came up.
class RenderServerLoadStatus : public Zel::EventMsgBase
{
public:
    explicit RenderServerLoadStatus(bool ok);
    Zel::EventMsgBase* Clone() const override { return new RenderServerLoadStatus(success != 0); }
    uint8_t success;
};
} // namespace RenderIface

// The root of the render server. It owns the client interface with its
// request ring, the delete queue, the render threads and work stages, the
// server monitor, the statistics registry and the debug controller; it
// brings them up on its control thread "E2::RenderInit", reports failures as
// records the client drains, and tears everything down in a fixed order.
// Back ends derive from it; the base's graphics operations answer false,
// zero or null.
//
// Locks: the failure, pool and pending-function locks are leaf locks,
// never held while calling out.
class RenderServerManager
{
public:
    static constexpr uint8_t kLoadFailed = 0;
    static constexpr uint8_t kLoadReady = 1;
    static constexpr uint8_t kLoadLoading = 2;
    static constexpr int32_t kControlWaitMs = 200;
    static constexpr int32_t kDrainPollMs = 10;
    // How long Shutdown lets the queue thread empty the ring before it drains
    // what is left itself.
    static constexpr int32_t kDrainWaitMs = 5000;
    // The engine setting naming the folder that scene dumps of tagged views
    // are written to; without it no dump is written.
    static constexpr const char* kSceneDumpSetting = "SceneDumpDir";

    RenderServerManager();
    virtual ~RenderServerManager();
    RenderServerManager(const RenderServerManager&) = delete;
    RenderServerManager& operator=(const RenderServerManager&) = delete;

    // The calling thread's server on a thread of a server; elsewhere the
    // process's (the oldest running one, or the first made).
    static RenderServerManager* GetPublished();
    // What this server publishes of itself, kept apart from other servers'.
    ServerBinding* GetBinding() const { return m_binding.get(); }

    virtual bool Initialize(Zel::ParamList* engineSettings, const RenderServerSettings& loadSettings);
    virtual uint8_t GetLoadState() const { return m_loadState.load(); }
    // The oldest queued failure (the caller takes it), or null.
    virtual RenderIface::RenderFailure* PopFailure();
    virtual bool Shutdown();
    virtual RenderResource* RegisterClientObject(int32_t kind, const Zel::String& argument);
    virtual bool IsFeatureSupported(int32_t feature);
    // The texture manager of the back end (the base's drops no level itself).
    virtual RenderTextureManager* CreateTextureManager();
    virtual RenderContext* CreateRenderContext(int32_t kind);
    virtual void ReleaseBuffers() { m_buffersReleased.fetch_add(1); }
    virtual int32_t GetBackEndCode() { return 0; }
    // Lists of blocks a program's uniform description keeps: 1 (one per
    // program) unless the back end keeps one per stage.
    virtual uint32_t GetUniformListCount() const { return 1; }
    virtual RenderWorkStage* CreateDrawStage() { return nullptr; }
    // The back end's shader manager; with one, start-up also loads the
    // materials and their programs before the render threads start.
    virtual RenderShaderManager* CreateShaderManager() { return nullptr; }
    virtual RenderSwapStage* CreateSwapStage() { return nullptr; }
    virtual bool InitGlobalDevice() { return true; }
    virtual bool PostContextInitialization() { return true; }
    virtual bool ReleaseGlobalDevice() { return true; }
    virtual DeleteQueue* CreateDeleteQueue();
    // The back end's device-buffer factory; the base makes none of its buffers.
    virtual RenderBufferManager* CreateBufferManager();
    // A texture buffer of the back end (the base's uploads nothing).
    virtual RenderTextureBuffer* CreateTextureBuffer();
    // The device object of an off-screen target (the base's draws nothing).
    virtual RenderTarget* CreateRenderTarget(RenderContext* context, OffscreenRenderTarget* target, int32_t kind,
                                             const RenderTargetDesc& desc);
    // A vertex bind cache of the back end (the base's binds nothing).
    virtual VertexBindCache* CreateVertexBindCache();
    // The back end's binder of geometry drawn without a chunk proxy, owned
    // by the caller; the base has none (null).
    virtual RenderResourceThreadSpecific* CreateVertexCacheChunkInfo();
    // A sampler of the back end (the base's makes no device sampler).
    virtual RenderTextureSampler* CreateTextureSampler();
    // A texture extractor of the back end (the base's copies nothing).
    virtual TextureExtractorMain* CreateTextureExtractor();
    // The back end's frame factory and binder; the base's makes plain frames.
    virtual FrameBufferManager* CreateFrameBufferManager();
    FrameBufferManager* GetFrameBufferManager() const { return m_frameBuffers.get(); }
    PostProcessManager* GetPostProcessManager() const { return m_postProcess.get(); }
    SharedTextureManager* GetSharedTextures() const { return m_sharedTextures.get(); }
    virtual void PumpControlThreadMessages() {}
    // A new draw list of the type (0 pre-pass, 1 depth, 2 opaque, 3 client,
    // 4 alpha, 5 terrain, 6 decal); null for another type. Back ends make
    // their own kinds of the pre-pass and depth lists.
    virtual DrawList* CreateDrawList(int32_t type);
    // A compositor for a view whose main target has the sample count.
    virtual RenderCompositor* CreateCompositor(int32_t sampleCount);
    // The back end's draw interface; the base's draws nothing.
    virtual DrawInterface* CreateDrawInterface();
    // A new render window over the client's system window (one reference,
    // the caller's); back ends extend it with their own window state.
    virtual RenderWindow* CreateRenderWindow(E2SystemWindow* systemWindow);
    // Prepares a window the client will present into: with the engine setting
    // "ShowRenderAPI" present, the renderer's name goes on the title.
    virtual bool InitWindow(RenderWindow* window);
    // The engine settings (Initialize sets them); only before start-up.
    void SetEngineSettings(Zel::ParamList* settings) { m_engineSettings = settings; }
    // The renderer's name for window titles; empty when the back end gives none.
    virtual std::string GetRendererName() const { return std::string(); }

    // Appends a failure record and returns it (the queue keeps it).
    RenderIface::RenderFailure* ReportFailure(int32_t kind, const char* summary, const char* file, int32_t line);
    void RunOnQueueThread(std::function<void()> function);
    // At once on the control thread, otherwise through the queue thread.
    void RunOnControlThread(std::function<void()> function);
    void RunOnDrawThread(std::function<void()> function);
    void TakePendingDrawFunctions(std::vector<std::function<void()>>& into);
    // A pooled list of the type, made only when its pool is empty (the last
    // released comes first); null for another type.
    DrawList* AcquireDrawList(int32_t type);
    // Cleared and pooled again; deleted while the server shuts down.
    void ReleaseDrawList(DrawList* list);
    size_t GetPooledCount(int32_t type) const;
    // A group of seven pooled lists for one view (one reference, the caller's).
    DrawListGroup* AcquireDrawListGroup();
    DrawInterface* GetDrawInterface() const { return m_drawInterface.get(); }
    bool IsTextureSizeSupported(int32_t type, int32_t width, int32_t height) const;
    void SetTextureLimits(const int32_t limits[8]);
    // The 64 bytes every view's "ViewParameters" carries unchanged: set on
    // the queue thread, read by the draw stage.
    void SetViewBlock(const Block4x4& block);
    Block4x4 GetViewBlock() const;

    ServerInterfaceMain* GetInterface() const { return m_interface; }
    RenderWorkStageManager* GetWorkStageManager() const { return m_stages; }
    RenderThreadManager* GetThreadManager() const { return m_threads; }
    DeleteQueue* GetDeleteQueue() const { return m_deleteQueue; }
    AsyncLoadQueue* GetAsyncLoadQueue() const { return m_asyncLoad.get(); }
    DrawUpdateQueue* GetDrawUpdateQueue() const { return m_updateQueue.get(); }
    RenderTextureManager* GetTextureManager() const { return m_textureManager.get(); }
    RenderViewManager* GetViewManager() const { return m_viewManager.get(); }
    RenderLightManager* GetLightManager() const { return m_lightManager.get(); }
    RenderShaderManager* GetShaderManager() const { return m_shaderManager.get(); }
    RenderMaterialManager* GetMaterialManager() const { return m_materialManager.get(); }
    RenderStatisticsRegistry* GetStatistics() const { return m_statistics.get(); }
    // The profiler's frame thread while the server runs; the queue stage
    // signals it at the end of every frame.
    RenderProfileThread* GetProfileThread() const { return m_profile.load(); }
    std::atomic<int32_t>& GetServerSettingCell() { return m_serverSetting; }
    std::atomic<uint8_t>& GetServerSwitchCell() { return m_serverSwitch; }
    bool IsControlThread() const;
    bool IsShuttingDown() const { return m_shuttingDown.load(); }
    int32_t GetReleaseBuffersCount() const { return m_buffersReleased.load(); }
    // Waits up to timeoutMs for the control thread to finish its start-up.
    bool WaitForLoad(int32_t timeoutMs) const;

protected:
    bool InitializeDevice();
    // Once no render thread runs, before the device goes: back ends free the
    // device objects of their draw interface and stages here.
    virtual void ReleaseDrawObjects() {}
    // The control thread's pump runs at once instead of after its period.
    void WakeControlThread() { m_wake.Set(); }
    void PostLoadStatus();
    static int32_t ControlEntry(void* self);
    // Shuts down a server that started and was never shut down: its threads
    // hold it and would outlive it. Each back end's destructor calls it first,
    // while the back end's own steps still answer; the base's calls it last.
    void ShutdownIfRunning();

private:
    bool Step(bool ok, const char* failure, int32_t line);

    // Made first and gone last: its objects withdraw from it as they go.
    std::unique_ptr<ServerBinding> m_binding;
    bool m_bindingKept = false;
    ServerInterfaceMain* m_interface = nullptr;
    Zel::ParamList* m_engineSettings = nullptr;
    std::unique_ptr<Zel::Thread> m_control;
    std::atomic<uint8_t> m_serverSwitch{0};
    std::atomic<int32_t> m_serverSetting{3};
    DeleteQueue* m_deleteQueue = nullptr;
    std::unique_ptr<AsyncLoadQueue> m_asyncLoad;
    std::unique_ptr<DrawUpdateQueue> m_updateQueue;
    std::unique_ptr<RenderTextureManager> m_textureManager;
    std::unique_ptr<RenderBufferManager> m_bufferManager;
    std::unique_ptr<SystemTextureMap> m_systemTextures;
    std::unique_ptr<SharedTextureManager> m_sharedTextures;
    std::unique_ptr<FrameBufferManager> m_frameBuffers;
    std::unique_ptr<PostProcessManager> m_postProcess;
    std::unique_ptr<RenderViewManager> m_viewManager;
    std::unique_ptr<RenderLightManager> m_lightManager;
    std::unique_ptr<RenderShaderManager> m_shaderManager;
    std::unique_ptr<RenderMaterialManager> m_materialManager;
    RenderContext* m_sharedContext = nullptr;
    DebugController* m_debug = nullptr;
    UIComponentFactory* m_uiFactory = nullptr;
    RenderThreadManager* m_threads = nullptr;
    RenderServerMonitor* m_monitor = nullptr;
    std::atomic<RenderProfileThread*> m_profile{nullptr};
    RenderWorkStageManager* m_stages = nullptr;
    std::atomic<uint8_t> m_loadState{kLoadLoading};
    std::atomic<bool> m_statusPosted{false};
    std::mutex m_pendingLock;
    std::vector<std::function<void()>> m_pendingDraw;
    std::vector<DrawList*> m_pools[DrawList::kTypeCount];
    std::unique_ptr<DrawInterface> m_drawInterface;
    mutable Zel::CriticalSection m_poolLock{"RenderServerManager::Pools"};
    mutable Zel::CriticalSection m_failureLock{"RenderServerManager::Failures"};
    std::deque<RenderIface::RenderFailure*> m_failures;
    Zel::WEvent m_wake{false, false};
    Zel::WEvent m_loaded{true, false};
    std::atomic<bool> m_shuttingDown{false};
    std::atomic<bool> m_controlRuns{true};
    std::atomic<uint32_t> m_controlThread{0};
    int32_t m_textureLimits[8] = {};
    std::unique_ptr<RenderStatisticsRegistry> m_statistics;
    mutable std::mutex m_viewBlockLock; // a leaf lock
    Block4x4 m_viewBlock;
    std::atomic<int32_t> m_buffersReleased{0};
};

} // namespace E2
