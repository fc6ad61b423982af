/*
 * Reads mesh files for a render plug-in and keeps the table of meshes in use, keyed by asset KUID
 * and file name. A preload goes to the loader's own thread and is finished by a later
 * UpdateOutsideFence, while a mesh needed for an instance is read on the calling thread. Both
 * paths end in the plug-in's queue, and the loaded mark in the spec's mesh table tells waiting
 * callers that they can go on. Destroying an instance arms a cleanup that Update counts down, and
 * UnloadIdleMeshes then drops meshes nobody uses. The mesh table and the loader's pending list
 * each have their own mutex.
 */
#include "library/GSOLibraryRenderPluginMeshes.h"

#include "results/VoskLogContext.h"
#include "spec/MarrowinSpec.h"
#include "streams/CXStream.h"
#include "table/MeshTableSpecMixin.h"
#include "time/CXTime.h"

#include <thread>
#include <vector>

namespace {

// Null for an empty reference and for a spec without a mesh table, so callers test the result
// instead of the spec's kind.
MeshTableSpecMixin* TableOf(const SpecReference& spec)
{
    return dynamic_cast<MeshTableSpecMixin*>(spec.Get());
}

void MarkLoaded(const SpecReference& spec, uint32_t meshIndex)
{
    if (MeshTableSpecMixin* table = TableOf(spec))
        table->MarkRenderPluginMeshReady(meshIndex);
}

bool HasLoadedMark(const SpecReference& spec, uint32_t meshIndex)
{
    MeshTableSpecMixin* table = TableOf(spec);
    const MeshTableEntry* entry = table ? table->GetEntry(meshIndex) : nullptr;
    return entry && entry->HasFlag(MeshTableEntry::kPluginReady);
}

// The file name without its last path component.
CXString FolderOf(const CXString& file)
{
    CXString folder = file;
    CXString removed;
    folder.RemoveLastPathComponent(removed);
    return folder;
}

} // namespace

GSOLibraryRenderPluginLoader::GSOLibraryRenderPluginLoader(ORURenderPluginHost* plugin, SpecFinder findSpec)
    : HolvarRenderCommandThread(CXString("GSOLibraryRenderPluginLoader")), m_plugin(plugin), m_findSpec(std::move(findSpec))
{
    // The thread starts last, when all members are built, because its work reads them.
    SetRunMode(false, 1);
    Start();
}

GSOLibraryRenderPluginLoader::~GSOLibraryRenderPluginLoader()
{
    // Posted loads capture this object, so the thread has to end here, before the members they use
    // are destroyed.
    StopFrameLoop();
    Close();
    CXThread::StopAndWait();
}

void GSOLibraryRenderPluginLoader::LoadAssetMesh(SpecWeakReference spec, uint32_t meshIndex, KUID kuid, CXString file,
                                                 bool tracked)
{
    if (!tracked) {
        Load(spec, meshIndex, kuid, file, false);
        return;
    }
    // The arguments are captured by value because the load runs after the caller has returned. The
    // spec stays a weak reference, so a waiting load does not keep it alive.
    Post([this, spec, meshIndex, kuid, file] { Load(spec, meshIndex, kuid, file, true); });
}

void GSOLibraryRenderPluginLoader::Load(const SpecWeakReference& weak, uint32_t meshIndex, const KUID& kuid,
                                        const CXString& file, bool tracked)
{
    SpecReference spec = weak.Lock();
    // A spec that went away while the load was queued ends it quietly: nobody is left to mark.
    if (!spec || (tracked && !IsCurrentThread()))
        return;
    // Built the same way as DescriptorOf, with null text as the empty string, so the loader and
    // the mesh table name a mesh by equal keys.
    const ORURenderPluginHost::MeshDescriptor mesh{kuid, Zel::PString(file.Text() ? file.Text() : "")};
    SpecReference base = spec->GetKUID() == kuid ? spec : (m_findSpec ? m_findSpec(kuid) : SpecReference());
    if (!base) {
        VoskLogContext::LogToCurrent(0, "GSOLibraryRenderPluginLoader::LoadAssetMesh> null base spec", KUID::Null());
        MarkLoaded(spec, meshIndex);
        m_plugin->MarkMeshFailed(mesh);
        return;
    }
    std::unique_ptr<CXStream> in = base->GetAccessor() ? base->GetAccessor()->OpenForReading(file, 0) : nullptr;
    if (!in) {
        MarkLoaded(spec, meshIndex);
        m_plugin->MarkMeshFailed(mesh);
        const CXString text = CXString::Format("GSOLibraryRenderPluginLoader::LoadMeshResource> Unable to open mesh file '%s-%s'",
                                               kuid.ToStringWithPrefix("").Text(), file.Text() ? file.Text() : "");
        VoskLogContext::LogToCurrent(0, text.Text(), KUID::Null());
        return;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    // Only a read of 0 bytes ends the loop, so short reads are fine. A 10000-byte file that fills
    // each block arrives as 4096, 4096 and 1808 bytes, then 0.
    for (;;) {
        const uint64_t n = in->ReadBytes(block, sizeof block);
        if (n == 0)
            break;
        bytes.insert(bytes.end(), block, block + n);
    }
    ORUHandle buffer = ORUAllocBuffer(bytes.data(), bytes.size());
    m_plugin->QueueLoadAssetMesh(mesh, FolderOf(file), buffer);
    ORURelease(buffer);
    // An untracked load leaves nothing pending: its caller, LoadMeshResource, sets the mark
    // itself.
    if (tracked) {
        std::lock_guard<std::mutex> hold(m_pendingMutex);
        m_pending[mesh] = Pending{weak, meshIndex};
    }
}

// Finishes tracked loads: each pending mesh the plug-in reports ready gets its mark and leaves the
// list. If its spec has gone meanwhile, the item is dropped without a mark.
void GSOLibraryRenderPluginLoader::UpdateOutsideFence(float step, uint32_t renderFrame)
{
    (void)step;
    (void)renderFrame;
    std::lock_guard<std::mutex> hold(m_pendingMutex);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!m_plugin->IsMeshReady(it->first, true)) {
            ++it;
            continue;
        }
        if (SpecReference spec = it->second.spec.Lock())
            MarkLoaded(spec, it->second.meshIndex);
        it = m_pending.erase(it);
    }
}

size_t GSOLibraryRenderPluginLoader::GetPendingCount()
{
    std::lock_guard<std::mutex> hold(m_pendingMutex);
    return m_pending.size();
}

GSOLibraryRenderPluginMeshes::GSOLibraryRenderPluginMeshes(ORURenderPluginHost* plugin, GSMeshLoader* loader)
    : m_plugin(plugin), m_loader(loader)
{
}

GSOLibraryRenderPluginMeshes::~GSOLibraryRenderPluginMeshes()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    for (auto& entry : m_meshes)
        UnloadMeshEntry(entry.first, entry.second);
    m_meshes.clear();
}

GSOLibraryRenderPluginMeshes::Descriptor GSOLibraryRenderPluginMeshes::DescriptorOf(const KUID& kuid, const CXString& file)
{
    return Descriptor{kuid, Zel::PString(file.Text() ? file.Text() : "")};
}

// Adds the mesh on first request, otherwise waits or loads as needed, then records the spec and
// instance. The mutex is released around file reads and sleeps so that other threads can use the
// table meanwhile.
bool GSOLibraryRenderPluginMeshes::LoadMeshResource(const SpecReference& spec, uint32_t meshIndex, const KUID& kuid,
                                                    const CXString& file, bool forInstance, uint32_t instance)
{
    if (!spec) {
        VoskLogContext::LogToCurrent(0, "GSOLibraryRenderPlugin::LoadMeshResource> null spec", KUID::Null());
        return false;
    }
    const Descriptor mesh = DescriptorOf(kuid, file);
    std::unique_lock<std::recursive_mutex> hold(m_mutex);
    auto found = m_meshes.find(mesh);
    if (found == m_meshes.end()) {
        GSOLibraryRenderPluginMeshEntry& entry = m_meshes[mesh];
        entry.specs.insert(SpecWeakReference(spec));
        if (!forInstance) {
            // Posting only queues the work, so the mutex can stay held here.
            m_loader->LoadAssetMesh(SpecWeakReference(spec), meshIndex, kuid, file, true);
            return false;
        }
        // The instance is recorded before the mutex is released; otherwise a cleanup during the
        // load would see an unused mesh and could drop the entry.
        entry.instances.insert(instance);
        entry.idleSince = 0;
        hold.unlock();
        m_loader->LoadAssetMesh(SpecWeakReference(spec), meshIndex, kuid, file, false);
        return true;
    }
    if (!found->second.loaded) {
        int32_t budget = kOfflineBudgetMillis;
        for (;;) {
            if (HasLoadedMark(spec, meshIndex) || m_plugin->IsMeshReady(mesh, false))
                break;
            if (!forInstance)
                return false;
            // Offline, an instance waits for the mesh in 20 ms sleeps. The budget falls from 5000
            // to 0 after 250 sleeps, which is not yet below zero, so a 251st follows and readiness
            // is checked once more before giving up.
            if (m_plugin->IsOffline()) {
                if (budget < 0)
                    return false;
                hold.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                budget -= 20;
                hold.lock();
                continue;
            }
            // No instance means the mesh was only preloaded and that load may still be queued, so
            // it is read here at once. With an instance present, an earlier call has already done
            // this.
            if (found->second.instances.empty()) {
                hold.unlock();
                m_loader->LoadAssetMesh(SpecWeakReference(spec), meshIndex, kuid, file, false);
                hold.lock();
            }
            break;
        }
        // The table may have changed while the mutex was released, so the entry is looked up
        // again, and a vanished one fails the request.
        found = m_meshes.find(mesh);
        if (found == m_meshes.end())
            return false;
    }
    found->second.loaded = true;
    found->second.specs.insert(SpecWeakReference(spec));
    // Several specs can share one mesh, so the mark is also set for a spec that joins after the
    // load.
    MarkLoaded(spec, meshIndex);
    if (forInstance) {
        found->second.instances.insert(instance);
        found->second.idleSince = 0;
    }
    return true;
}

bool GSOLibraryRenderPluginMeshes::CreateMeshInstance(const SpecReference& spec, uint32_t meshIndex, const KUID& kuid,
                                                      const CXString& file, uint32_t instance, int16_t cellX,
                                                      int16_t cellY, float x, float y, float z, float angle, float value)
{
    // The load comes first so that the plug-in has been asked for the mesh before it is asked for
    // an instance of it.
    if (!LoadMeshResource(spec, meshIndex, kuid, file, true, instance))
        return false;
    m_plugin->QueueCreateMeshInstance(DescriptorOf(kuid, file), instance, cellX, cellY, x, y, z, angle, value);
    return true;
}

void GSOLibraryRenderPluginMeshes::DestroyMeshInstance(const KUID& kuid, const CXString& file, uint32_t instance)
{
    const Descriptor mesh = DescriptorOf(kuid, file);
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    auto found = m_meshes.find(mesh);
    // An unknown mesh or instance is ignored, so destroying the same instance twice queues one
    // request.
    if (found == m_meshes.end() || !found->second.instances.count(instance))
        return;
    m_plugin->QueueDestroyMeshInstance(mesh, instance);
    found->second.instances.erase(instance);
    // The mesh stays loaded for now; the next cleanup pass starts its idle clock.
    m_cleanupArmed = true;
}

void GSOLibraryRenderPluginMeshes::Update(float step, float windX, float windY, float windZ, float strength)
{
    bool due = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        // With the timer at 0, the first positive step after arming makes the pass due. After a
        // recheck set it to 5 seconds, steps of 0.5 need eleven, since exactly 0 is not yet due.
        if (m_cleanupTimer >= 0.0f && m_cleanupArmed) {
            m_cleanupTimer -= step;
            due = m_cleanupTimer < 0.0f;
        }
    }
    if (due)
        UnloadIdleMeshes();
    m_plugin->QueueSetWindData(windX, windY, windZ, strength);
}

// Drops meshes without instances once they have been idle too long or no spec using them is alive.
// It disarms itself first and arms again only if an idle mesh is kept.
void GSOLibraryRenderPluginMeshes::UnloadIdleMeshes()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    m_cleanupArmed = false;
    m_cleanupTimer = 0.0f;
    const int64_t now = CXUnixTimeMillis();
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        GSOLibraryRenderPluginMeshEntry& entry = it->second;
        if (!entry.instances.empty()) {
            ++it;
            continue;
        }
        if (entry.idleSince == 0)
            entry.idleSince = now;
        // Idle time runs from the first pass that saw the mesh unused. Stamped at 1000000, it
        // stays at 1120000, exactly the limit, and goes at a pass at 1125000.
        bool unload = now - entry.idleSince > kIdleLimitMillis;
        if (!unload) {
            bool anySpec = false;
            for (const SpecWeakReference& spec : entry.specs)
                anySpec = anySpec || bool(spec.Lock());
            unload = !anySpec;
            if (anySpec) {
                m_cleanupArmed = true;
                m_cleanupTimer = kRecheckSeconds;
            }
        }
        if (unload) {
            UnloadMeshEntry(it->first, entry);
            it = m_meshes.erase(it);
        } else {
            ++it;
        }
    }
}

// Leaves the table itself alone, since both callers are iterating over it and remove the entries
// themselves.
void GSOLibraryRenderPluginMeshes::UnloadMeshEntry(const Descriptor& mesh, GSOLibraryRenderPluginMeshEntry& entry)
{
    m_plugin->QueueUnloadAssetMesh(mesh);
    for (const SpecWeakReference& weak : entry.specs) {
        if (SpecReference spec = weak.Lock()) {
            // A mark left behind would make HasLoadedMark report the mesh as loaded when it is
            // requested again after the unload.
            if (MeshTableSpecMixin* table = TableOf(spec))
                table->ClearRenderPluginMeshReady();
        }
    }
}

size_t GSOLibraryRenderPluginMeshes::GetEntryCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_meshes.size();
}

bool GSOLibraryRenderPluginMeshes::HasEntry(const KUID& kuid, const CXString& file)
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_meshes.count(DescriptorOf(kuid, file)) != 0;
}

bool GSOLibraryRenderPluginMeshes::IsCleanupArmed()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_cleanupArmed;
}

float GSOLibraryRenderPluginMeshes::GetCleanupTimer()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_cleanupTimer;
}
