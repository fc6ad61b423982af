#pragma once

#include "ORUInterface.h"
#include "ORUPluginModule.h"
#include "graphics/ORUGraphicsRenderer.h"
#include "host/ORUHostContext.h"
#include "pluginthread/ORURenderPluginHost.h"

#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelPString.h"
#include "thread/HolvarRenderCommandThread.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Hosts one native render plug-in: opens its shared object from the
// installation's plug-in folder, gives it a context and a graphics object,
// calls it once a frame, forwards mesh loads, unloads and instances to it,
// and runs the command streams it writes (it is the plug-in's renderer).
// Every call into the plug-in happens on this thread; other threads post.
//
// A mesh descriptor goes nothing -> loading -> loaded (its resources are
// ready) or failed (the plug-in refused it, or its file was unreadable); the
// last unload removes it from loaded and loading, never from failed, so
// waiting code stops waiting on a failed mesh.
//
// Lock order: the descriptor mutex, then (trying only) the renderer's load
// mutex, then the cache mutex. The descriptor mutex is never held while the
// plug-in is called. IsMeshReady never waits for the descriptor mutex.
class ORURenderPluginThread : public HolvarRenderCommandThread, public ORUGraphicsRenderer, public ORURenderPluginHost
{
public:
    using MeshDescriptor = ORURenderPluginHost::MeshDescriptor;
    // What the thread asks of the world each frame (both optional).
    struct FrameSources
    {
        std::function<double()> worldTime;
        std::function<int32_t()> speedTreeDetail;
    };

    // The world's command thread decides the mode: an unfenced (or absent)
    // one makes this thread unfenced with a 1 ms budget and a 0.01 s step,
    // and the renderer offline.
    ORURenderPluginThread(W2RenderWorld* world, const CXString& libraryName,
                          std::shared_ptr<ORUGraphicsResourceCache> cache);
    ~ORURenderPluginThread() override;

    // The installation's plug-in folder (default: "plugins" beside the
    // resources folder); plug-ins load from nowhere else.
    static void SetPluginFolder(const CXString& folder);
    static CXString GetPluginFolder();

    void SetFrameSources(FrameSources sources) { m_sources = std::move(sources); }
    // The thread whose callers may ask for precache geometry (default: the
    // constructing thread).
    void SetWorldThread(std::thread::id thread) { m_worldThread = thread; }
    // How long a precache caller waits for a thread that does not turn (2 s).
    void SetPrecacheLimit(std::chrono::milliseconds limit) { m_precacheLimit = limit; }

    // Opens and starts the plug-in; false for a name that is not a bare
    // name or is not allowed (logged), a file that does not load, one
    // without the entry point, or an entry point that refuses. A false
    // result is followed by Shutdown.
    bool LoadPlugin();
    // Closes the queue, stops the thread and deletes it.
    static void Shutdown(ORURenderPluginThread* thread);
    static void LogMessage(ORUHandle message);

    // Thread commands (posted; false when the queue is closed). The load
    // holds its own reference to the buffer until it has run or is dropped.
    bool QueueLoadAssetMesh(const MeshDescriptor& mesh, const CXString& folder, ORUHandle buffer) override;
    bool QueueUnloadAssetMesh(const MeshDescriptor& mesh) override;
    bool QueueCreateMeshInstance(const MeshDescriptor& mesh, uint32_t instance, int16_t cellX, int16_t cellY, float x, float y,
                                 float z, float angle, float value) override;
    bool QueueSetMeshInstancePosition(const MeshDescriptor& mesh, uint32_t instance, int16_t cellX, int16_t cellY, float x,
                                      float y, float z, float angle, float value) override;
    bool QueueDestroyMeshInstance(const MeshDescriptor& mesh, uint32_t instance) override;
    bool QueueSetWindData(float x, float y, float z, float strength) override;
    bool QueueCallLibraryFunction(const std::string& name, const std::vector<std::string>& arguments) override;

    bool IsMeshReady(const MeshDescriptor& mesh, bool synchronous) override;
    void MarkMeshFailed(const MeshDescriptor& mesh) override;
    // LOD 0 of the mesh the plug-in builds from the file, for precaching:
    // loads it, makes one instance, runs the creation stream in the same
    // command, takes the geometry and lets the mesh go again. Null on any
    // thread but the world's, on a closed queue, or when the plug-in makes
    // no node for the instance.
    CXAutoReference<ClientLOD> SynchronouslyGetMeshGeometryForPrecache(const KUID& kuid, const CXString& folder,
                                                                      uint32_t meshIndex, ORUHandle file);

    // Waits, up to the limit, until every command posted before has run, the
    // creation stream they wrote has been run too (the meshes and nodes a
    // load and an instance make are then in the world's scene) and every
    // mesh still loading is ready (its buffers loaded by the server), for a
    // caller that draws a single frame. False on the thread itself, on a
    // thread that is not running, on a closed queue, without a plug-in, or
    // when the limit passed first.
    bool Settle(std::chrono::milliseconds limit);

    bool IsOffline() const override { return ORUGraphicsRenderer::IsOffline(); }
    ORUHandle GetGraphics() const { return m_graphics; }
    // The plug-in's handle for the descriptor, or -1.
    int32_t GetMeshHandle(const MeshDescriptor& mesh);

protected:
    void UpdateInFence(float step, uint32_t renderFrame) override;
    void UpdateOutsideFence(float step, uint32_t renderFrame) override;

private:
    struct HandleEntry
    {
        int32_t handle = -1;
        int32_t uses = 0;
    };
    enum Label
    {
        kRender,
        kLoad,
        kUnload,
        kCreate,
        kSetPosition,
        kDestroy,
        kLabelCount
    };
    ORUHandle Call(Label label, ORUHandle arguments);
    void ThreadCommandLoadAssetMesh(const MeshDescriptor& mesh, const CXString& folder, ORUHandle buffer);
    void ThreadCommandInstance(Label label, const MeshDescriptor& mesh, uint32_t instance, int16_t cellX, int16_t cellY,
                               const float (&values)[5]);
    void ThreadCommandDestroyMeshInstance(const MeshDescriptor& mesh, uint32_t instance);
    void ThreadCommandCallLibraryFunction(const std::string& name, const std::vector<std::string>& arguments);
    void SetMeshHandle(const MeshDescriptor& mesh, int32_t handle);
    void StopThread();

    std::mutex m_descriptorMutex;
    std::set<MeshDescriptor> m_loaded;                // under m_descriptorMutex
    std::set<MeshDescriptor> m_failed;                // under m_descriptorMutex
    std::set<MeshDescriptor> m_loading;               // under m_descriptorMutex
    std::map<MeshDescriptor, HandleEntry> m_handles;  // under m_descriptorMutex
    CXString m_libraryName;
    ORUHandle m_library = nullptr;
    ORUPluginModule m_module;
    ORUHandle m_graphics = nullptr;
    ORUHostContext* m_context = nullptr;
    ORUHandle m_labels[kLabelCount] = {};
    FrameSources m_sources;
    std::thread::id m_worldThread;
    std::chrono::milliseconds m_precacheLimit{2000};
};
