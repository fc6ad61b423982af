/*
 * Runs one plug-in library on its own command thread: posted requests become argument streams, the
 * library is called with them, and the command streams it writes are executed. LoadPlugin opens
 * the module, builds the context and calls the entry point before it starts the thread; after
 * that, the Queue methods post work that runs in order. The mesh tables share one mutex and hold a
 * plug-in handle and use count for each descriptor, along with its loading, loaded or failed
 * state. Each frame runs the creation and render streams inside the fence, then the deletion
 * stream, the plug-in's render call and creation again outside it.
 */
#include "pluginthread/ORURenderPluginThread.h"

#include "folders/KOBDatabaseFolders.h"
#include "log/ZelLogChannel.h"
#include "renderables/W2RenderWorld.h"
#include "results/VoskLogContext.h"

#include <chrono>
#include <cstring>
#include <future>

namespace {

std::mutex g_folderLock;
CXString g_pluginFolder; // under g_folderLock; empty: beside the resources folder

// Indexed by the Label enum, so the order must match it: Call(kLoad) uses entry 1,
// "LoadAssetMesh".
const char* const kLabelNames[] = {"RenderORUGraphics",  "LoadAssetMesh",           "UnloadAssetMesh",
                                   "CreateMeshInstance", "SetMeshInstancePosition", "DestroyMeshInstance"};

// A missing world, or one without a render thread, counts as unfenced and so puts the constructor
// into offline mode.
bool WorldIsUnfenced(W2RenderWorld* world)
{
    HolvarRenderCommandThread* thread = world ? world->GetRenderThread() : nullptr;
    return !thread || !thread->IsFenced();
}

// A reference held by a posted command until the command goes, run or dropped.
std::shared_ptr<ORUObjectHeader> Hold(ORUHandle object)
{
    ORUReference(object);
    // Copies of this pointer share the single reference taken above, so copying the command does
    // not change the object's count.
    return std::shared_ptr<ORUObjectHeader>(object, [](ORUObjectHeader* held) { ORURelease(held); });
}

} // namespace

bool ORURenderPluginHost::MeshDescriptor::operator<(const MeshDescriptor& other) const
{
    if (kuid.userId != other.kuid.userId)
        return kuid.userId < other.kuid.userId;
    if (kuid.contentId != other.kuid.contentId)
        return kuid.contentId < other.kuid.contentId;
    if (kuid.version != other.kuid.version)
        return kuid.version < other.kuid.version;
    // Names decide only when all three kuid numbers are equal. They compare byte by byte, so case
    // matters, and a null name equals an empty one.
    return std::strcmp(name.TextOrEmpty(), other.name.TextOrEmpty()) < 0;
}

bool ORURenderPluginHost::MeshDescriptor::operator==(const MeshDescriptor& other) const
{
    return !(*this < other) && !(other < *this);
}

ORURenderPluginThread::ORURenderPluginThread(W2RenderWorld* world, const CXString& libraryName,
                                             std::shared_ptr<ORUGraphicsResourceCache> cache)
    : HolvarRenderCommandThread(CXString::Format("ORURenderPluginThread %p", static_cast<void*>(world))),
      ORUGraphicsRenderer(world, this, std::move(cache)), m_libraryName(libraryName),
      m_worldThread(std::this_thread::get_id())
{
    // This has to precede the label allocations below, so that their text is interned and later
    // released by the same pair of handlers.
    ORUInstallHostCallbacks();
    for (int i = 0; i < kLabelCount; ++i)
        m_labels[i] = ORUAllocLabel(kLabelNames[i]);
    if (WorldIsUnfenced(world)) {
        SetOffline(true);
        SetRunMode(false, 1);
        SetFixedStep(0.01f);
    }
    // The origin is observed only once the plug-in runs.
    Unregister();
}

ORURenderPluginThread::~ORURenderPluginThread()
{
    // The thread has to end first, because its commands and frame updates use the library,
    // graphics object and labels released below.
    StopThread();
    // The library object goes while its module is still loaded, since releasing it may run code
    // that lives there.
    ORURelease(m_library);
    m_library = nullptr;
    m_module.Unload();
    if (m_graphics) {
        // With the thread gone, the destroying thread runs what the streams still hold, creation
        // first so that a deletion can find what it refers to.
        ProcessCreationStream(m_graphics);
        ProcessDeletionStream(m_graphics);
        // Gives back the reference LoadPlugin got from GetGraphics; the context's own reference
        // goes in ORUHostContext::End.
        ORURelease(m_graphics);
        m_graphics = nullptr;
    }
    for (ORUHandle& label : m_labels) {
        ORURelease(label);
        label = nullptr;
    }
    ORUHostContext::End(m_context);
    m_context = nullptr;
}

// Shutdown calls this and the destructor calls it again, so each step must tolerate a thread that
// has already stopped. Closing the queue before the wait makes later posts fail instead of piling
// up behind a thread that is ending.
void ORURenderPluginThread::StopThread()
{
    StopFrameLoop();
    Close();
    CXThread::StopAndWait();
}

void ORURenderPluginThread::SetPluginFolder(const CXString& folder)
{
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_pluginFolder = folder;
}

CXString ORURenderPluginThread::GetPluginFolder()
{
    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        if (!g_pluginFolder.IsEmpty())
            return g_pluginFolder;
    }
    // The default is worked out on each call and not stored, so setting an empty folder brings it
    // back. Resources in /opt/app/resources give /opt/app/plugins.
    CXString folder = KOBGetResourcesFolder();
    CXString removed;
    folder.RemoveLastPathComponent(removed);
    folder.AppendPathComponent("plugins");
    return folder;
}

bool ORURenderPluginThread::LoadPlugin()
{
    if (IsRunning())
        return false;
    const std::string name = m_libraryName.Text() ? m_libraryName.Text() : "";
    // Both tests come before the folder is looked up, so a refused name never reaches the module
    // loader.
    if (!ORUPluginModule::IsBareName(name) || !ORUPluginModule::IsAllowed(name)) {
        Zel::LogWarning("ORURenderPluginThread::LoadPlugin> Refused plug-in library name '%s'", name.c_str());
        return false;
    }
    const CXString folder = GetPluginFolder();
    std::string refusal;
    if (!m_module.Load(folder.Text() ? folder.Text() : "", name, &refusal))
        return false;
    ORUEntryPointFunction entry = m_module.GetEntryPoint();
    if (!entry)
        return false;
    m_context = ORUHostContext::Allocate();
    if (!m_context)
        return false;
    // Replaces the function Create installed, before the entry point sees the context, so that
    // messages logged during entry reach the engine log as well as the thread's log.
    m_context->library.log = &ORURenderPluginThread::LogMessage;
    m_library = entry(m_context->Handle());
    // Early returns leave the module and context in their members; the destructor frees them,
    // which is why a failed load still needs Shutdown.
    if (!m_library)
        return false;
    m_graphics = ORUHostContext::GetGraphics(m_context);
    ORUGraphicsSetWindData(m_graphics, 1.0f, 0.0f, 0.0f, 0.5f);
    ORUHandle init = ORUAllocLabel("ORURenderPluginInit");
    ORUHandle array = ORUAllocArrayWith1(m_graphics);
    // The entry point and this call run on the loading thread. They cannot overlap a frame call,
    // because the plug-in's thread starts only at Start below.
    ORURelease(ORUCallLibraryFunction(m_library, init, array));
    ORURelease(array);
    ORURelease(init);
    // Undoes the Unregister made in the constructor, now that there is a plug-in to follow the
    // origin.
    Register();
    Start();
    return true;
}

void ORURenderPluginThread::Shutdown(ORURenderPluginThread* thread)
{
    if (!thread)
        return;
    thread->StopThread();
    delete thread;
}

void ORURenderPluginThread::LogMessage(ORUHandle message)
{
    const char* text = ORUGetStringText(message);
    VoskLogContext::LogToCurrent(1, text ? text : "", KUID::Null());
    Zel::LogWarning("%s", text ? text : "");
}

ORUHandle ORURenderPluginThread::Call(Label label, ORUHandle arguments)
{
    // The answer belongs to the caller, who must release it even when its content is of no
    // interest.
    return ORUCallLibraryFunction(m_library, m_labels[label], arguments);
}

void ORURenderPluginThread::UpdateInFence(float step, uint32_t renderFrame)
{
    (void)step;
    (void)renderFrame;
    // Creation goes first so that objects named by the render stream already exist.
    ProcessCreationStream(m_graphics);
    ProcessRenderStream(m_graphics);
}

void ORURenderPluginThread::UpdateOutsideFence(float step, uint32_t renderFrame)
{
    (void)renderFrame;
    ProcessDeletionStream(m_graphics);
    // A zero step skips the plug-in's render call, yet the deletion and creation streams still
    // run.
    if (step > 0.0f) {
        // The 13 bytes are a 4-byte step, an 8-byte world time and a 1-byte detail level, in the
        // order the plug-in reads them. A missing source is sent as 0, and the detail must fit a
        // signed byte.
        ORUHandle arguments = ORUAllocStream(13, 0);
        ORUStreamWriteFloat(arguments, step);
        ORUStreamWriteFloat64(arguments, m_sources.worldTime ? m_sources.worldTime() : 0.0);
        ORUStreamWriteInt8(arguments, int8_t(m_sources.speedTreeDetail ? m_sources.speedTreeDetail() : 0));
        ORURelease(Call(kRender, arguments));
        ORURelease(arguments);
    }
    // Runs what the render call has just asked to be made, without waiting for the next fence.
    ProcessCreationStream(m_graphics);
}

bool ORURenderPluginThread::QueueLoadAssetMesh(const MeshDescriptor& mesh, const CXString& folder, ORUHandle buffer)
{
    auto held = Hold(buffer);
    return Post([this, mesh, folder, held] { ThreadCommandLoadAssetMesh(mesh, folder, held.get()); });
}

bool ORURenderPluginThread::QueueUnloadAssetMesh(const MeshDescriptor& mesh)
{
    // A handle of -1 tells SetMeshHandle to drop one use instead of storing a handle.
    return Post([this, mesh] { SetMeshHandle(mesh, -1); });
}

bool ORURenderPluginThread::QueueCreateMeshInstance(const MeshDescriptor& mesh, uint32_t instance, int16_t cellX,
                                                    int16_t cellY, float x, float y, float z, float angle, float value)
{
    return Post([this, mesh, instance, cellX, cellY, x, y, z, angle, value] {
        const float values[5] = {x, y, z, angle, value};
        ThreadCommandInstance(kCreate, mesh, instance, cellX, cellY, values);
    });
}

bool ORURenderPluginThread::QueueSetMeshInstancePosition(const MeshDescriptor& mesh, uint32_t instance, int16_t cellX,
                                                         int16_t cellY, float x, float y, float z, float angle, float value)
{
    return Post([this, mesh, instance, cellX, cellY, x, y, z, angle, value] {
        const float values[5] = {x, y, z, angle, value};
        ThreadCommandInstance(kSetPosition, mesh, instance, cellX, cellY, values);
    });
}

bool ORURenderPluginThread::QueueDestroyMeshInstance(const MeshDescriptor& mesh, uint32_t instance)
{
    return Post([this, mesh, instance] { ThreadCommandDestroyMeshInstance(mesh, instance); });
}

bool ORURenderPluginThread::QueueSetWindData(float x, float y, float z, float strength)
{
    return Post([this, x, y, z, strength] { ORUGraphicsSetWindData(m_graphics, x, y, z, strength); });
}

bool ORURenderPluginThread::QueueCallLibraryFunction(const std::string& name, const std::vector<std::string>& arguments)
{
    return Post([this, name, arguments] { ThreadCommandCallLibraryFunction(name, arguments); });
}

void ORURenderPluginThread::ThreadCommandLoadAssetMesh(const MeshDescriptor& mesh, const CXString& folder, ORUHandle buffer)
{
    {
        std::lock_guard<std::mutex> hold(m_descriptorMutex);
        auto entry = m_handles.find(mesh);
        if (entry != m_handles.end()) {
            // A repeated load only adds a use and never reaches the plug-in, so each successful
            // load needs its own unload.
            ++entry->second.uses;
            return;
        }
        // Nothing here takes a mesh out of m_failed, so a mesh that failed once is not offered to
        // the plug-in again.
        if (m_failed.count(mesh))
            return;
        // Entered before the plug-in is called, so that IsMeshReady and Settle see the mesh as
        // pending. The lock ends with this block because SetMeshHandle and MarkMeshFailed take it
        // again below.
        m_loading.insert(mesh);
    }
    ORUHandle arguments = ORUAllocStream(12, 0);
    ORUHandle asset = ORUAllocAssetID(mesh.kuid.userId, mesh.kuid.contentId, mesh.kuid.version);
    ORUHandle path = ORUAllocString(folder.Text() ? folder.Text() : "");
    ORUStreamWriteORUObjectReference(arguments, asset);
    ORUStreamWriteORUObjectReference(arguments, path);
    ORUStreamWriteORUObjectReference(arguments, buffer);
    // Only the two objects made here are released; the buffer's reference belongs to the posted
    // command.
    ORURelease(asset);
    ORURelease(path);
    ORUHandle answer = Call(kLoad, arguments);
    if (ORUGetObjectClass(answer) == ORU_CLASS_STREAM) {
        ORUStreamSeek(answer, 0);
        const int32_t handle = ORUStreamReadInt32(answer, -1);
        if (handle != -1) {
            SetMeshHandle(mesh, handle);
        } else {
            const CXString text = CXString::Format("ORURenderPluginThread::ThreadCommandLoadAssetMesh> Failed to load mesh %s-%s",
                                                   mesh.kuid.ToStringWithPrefix("").Text(), mesh.name.TextOrEmpty());
            VoskLogContext::LogToCurrent(3, text.Text(), KUID::Null());
            // Moves the mesh from loading to failed, after which IsMeshReady answers true and
            // callers waiting for it can go on.
            MarkMeshFailed(mesh);
        }
    }
    ORURelease(answer);
    ORURelease(arguments);
}

// Does two jobs: a real handle is stored with one use, while -1 gives a use back and, at the last
// one, has the plug-in unload the mesh.
void ORURenderPluginThread::SetMeshHandle(const MeshDescriptor& mesh, int32_t handle)
{
    int32_t unloaded = -1;
    {
        std::lock_guard<std::mutex> hold(m_descriptorMutex);
        auto entry = m_handles.find(mesh);
        if (handle != -1) {
            if (entry == m_handles.end())
                m_handles[mesh] = HandleEntry{handle, 1};
            return;
        }
        // An unknown mesh stops at the first test, so nothing is counted down. With two uses, the
        // first unload leaves 1 and returns; the second reaches 0 and goes on to the plug-in.
        if (entry == m_handles.end() || --entry->second.uses > 0)
            return;
        // Copied out because the erase destroys the entry, while the handle is still needed after
        // the lock is gone.
        unloaded = entry->second.handle;
        m_handles.erase(entry);
        m_loaded.erase(mesh);
        m_loading.erase(mesh);
    }
    ORUHandle arguments = ORUAllocStream(4, 0);
    ORUStreamWriteInt32(arguments, unloaded);
    ORURelease(Call(kUnload, arguments));
    ORURelease(arguments);
    // The plug-in's handle is also the key under which the renderer tracks the mesh's resource
    // load, as IsMeshReady's question shows, so that record has to go with it.
    DiscardResourceLoad(uint32_t(unloaded));
}

int32_t ORURenderPluginThread::GetMeshHandle(const MeshDescriptor& mesh)
{
    std::lock_guard<std::mutex> hold(m_descriptorMutex);
    auto entry = m_handles.find(mesh);
    return entry == m_handles.end() ? -1 : entry->second.handle;
}

void ORURenderPluginThread::ThreadCommandInstance(Label label, const MeshDescriptor& mesh, uint32_t instance,
                                                  int16_t cellX, int16_t cellY, const float (&values)[5])
{
    // Commands run in posting order, so a create posted after its load finds the handle. A mesh
    // that failed or was already let go has none, and the request is dropped silently.
    const int32_t handle = GetMeshHandle(mesh);
    if (handle == -1)
        return;
    // The 32 bytes are two 4-byte integers, two 2-byte cell numbers and five 4-byte floats: 8 + 4
    // + 20. Create and set-position share this layout and differ only in the label.
    ORUHandle arguments = ORUAllocStream(32, 0);
    ORUStreamWriteInt32(arguments, handle);
    ORUStreamWriteInt32(arguments, int32_t(instance));
    ORUStreamWriteInt16(arguments, cellX);
    ORUStreamWriteInt16(arguments, cellY);
    for (float v : values)
        ORUStreamWriteFloat(arguments, v);
    ORURelease(Call(label, arguments));
    ORURelease(arguments);
}

void ORURenderPluginThread::ThreadCommandDestroyMeshInstance(const MeshDescriptor& mesh, uint32_t instance)
{
    const int32_t handle = GetMeshHandle(mesh);
    if (handle == -1)
        return;
    ORUHandle arguments = ORUAllocStream(8, 0);
    ORUStreamWriteInt32(arguments, handle);
    ORUStreamWriteInt32(arguments, int32_t(instance));
    ORURelease(Call(kDestroy, arguments));
    ORURelease(arguments);
}

void ORURenderPluginThread::ThreadCommandCallLibraryFunction(const std::string& name,
                                                             const std::vector<std::string>& arguments)
{
    ORUHandle array = ORUAllocArray(uint32_t(arguments.size()));
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Empty arguments still fill their slot, so the positions of those after them do not
        // shift.
        ORUHandle text = ORUAllocString(arguments[i].empty() ? nullptr : arguments[i].c_str());
        ORUSetArrayElement(array, uint32_t(i), text);
        ORURelease(text);
    }
    // The function name is free text, so its label is made for this call instead of coming from
    // m_labels.
    ORUHandle label = ORUAllocLabel(name.c_str());
    ORURelease(ORUCallLibraryFunction(m_library, label, array));
    ORURelease(label);
    ORURelease(array);
}

bool ORURenderPluginThread::IsMeshReady(const MeshDescriptor& mesh, bool synchronous)
{
    // False can also mean that the mutex was busy, so callers should read it as "ask again" and
    // not as a statement about the mesh.
    std::unique_lock<std::mutex> hold(m_descriptorMutex, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    // True means there is nothing left to wait for. A failed mesh gets the same answer as a loaded
    // one; GetMeshHandle tells them apart, returning -1 when no handle is stored.
    if (m_failed.count(mesh) || m_loaded.count(mesh))
        return true;
    auto entry = m_handles.find(mesh);
    // Until the load command has stored a handle there is no resource to ask about; a mesh that
    // was never queued also ends here.
    if (!m_loading.count(mesh) || entry == m_handles.end())
        return false;
    if (!IsResourceLoaded(uint32_t(entry->second.handle), synchronous || IsOffline()))
        return false;
    // This is the only place where a mesh becomes loaded, so it stays in m_loading, even with its
    // buffers ready, until somebody asks.
    m_loading.erase(mesh);
    m_loaded.insert(mesh);
    return true;
}

void ORURenderPluginThread::MarkMeshFailed(const MeshDescriptor& mesh)
{
    std::lock_guard<std::mutex> hold(m_descriptorMutex);
    // Marking a mesh whose load is still queued makes that load return early, provided it has no
    // handle yet.
    m_failed.insert(mesh);
    m_loading.erase(mesh);
}

CXAutoReference<ClientLOD> ORURenderPluginThread::SynchronouslyGetMeshGeometryForPrecache(const KUID& kuid,
                                                                                          const CXString& folder,
                                                                                          uint32_t meshIndex, ORUHandle file)
{
    // On the plug-in's own thread the wait below would block the very command it waits for.
    if (std::this_thread::get_id() != m_worldThread || IsCurrentThread() || !m_library)
        return CXAutoReference<ClientLOD>();
    const MeshDescriptor mesh{kuid, Zel::PString(std::to_string(meshIndex).c_str())};
    auto result = std::make_shared<std::promise<CXAutoReference<ClientLOD>>>();
    std::future<CXAutoReference<ClientLOD>> answer = result->get_future();
    // The low 32 bits of the promise's address serve as the instance number, which
    // FindInstanceGeometry looks up within the same command.
    const uint32_t instance = uint32_t(reinterpret_cast<uintptr_t>(result.get()));
    auto held = Hold(file);
    // One command: the mesh's creation stream runs in the command phase, so
    // the node exists before the command ends, whatever the fences do.
    const bool posted = Post([this, mesh, folder, held, instance, result] {
        ThreadCommandLoadAssetMesh(mesh, folder, held.get());
        const float placement[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        ThreadCommandInstance(kCreate, mesh, instance, 0, 0, placement);
        ProcessCreationStream(m_graphics);
        CXAutoReference<ClientLOD> lod = FindInstanceGeometry(instance);
        // The instance must go before the mesh: destroying it needs the handle, which
        // SetMeshHandle erases with the last use. If others hold the mesh, only the use taken by
        // this load is given back.
        ThreadCommandDestroyMeshInstance(mesh, instance);
        SetMeshHandle(mesh, -1);
        result->set_value(lod);
    });
    if (!posted)
        return CXAutoReference<ClientLOD>();
    // After a timeout the command may still run; its share of the promise keeps set_value valid,
    // and the result goes unread. The local share keeps the promise alive during the wait, so a
    // dropped command shows up as a timeout and not as a broken promise.
    if (answer.wait_for(m_precacheLimit) != std::future_status::ready)
        return CXAutoReference<ClientLOD>();
    return answer.get();
}

bool ORURenderPluginThread::Settle(std::chrono::milliseconds limit)
{
    // A thread that ended (its renderer never came up) runs nothing posted.
    if (IsCurrentThread() || !m_library || !IsRunning(true))
        return false;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> settled = done->get_future();
    // The command runs after those posted before it; the streams they wrote
    // run in it rather than in the next turn's updates.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!Post([this, done] {
            ProcessCreationStream(m_graphics);
            done->set_value();
        }))
        return false;
    // Both waits share one deadline: with a limit of 100 ms, a command that takes 70 ms leaves 30
    // ms for the meshes.
    if (settled.wait_until(deadline) != std::future_status::ready)
        return false;
    // The meshes still loading wait for their buffers on the server, whose
    // own threads load them.
    std::vector<MeshDescriptor> loading;
    {
        std::lock_guard<std::mutex> hold(m_descriptorMutex);
        // Copied because IsMeshReady takes the same mutex and erases from m_loading while the loop
        // below runs.
        loading.assign(m_loading.begin(), m_loading.end());
    }
    for (const MeshDescriptor& mesh : loading)
        while (!IsMeshReady(mesh, true)) {
            // Tested only after a mesh has answered no, so meshes that are already loaded pass
            // even when the time is used up.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    return true;
}
