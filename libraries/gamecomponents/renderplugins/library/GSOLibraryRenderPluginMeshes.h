#pragma once

#include "pluginthread/ORURenderPluginHost.h"
#include "thread/HolvarRenderCommandThread.h"

#include "mesh/GSMeshLoadRequest.h"
#include "spec/SpecReference.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

class GSOLibraryRenderPluginMeshes;

// One mesh a render plug-in library has asked its plug-in for.
struct GSOLibraryRenderPluginMeshEntry
{
    // The specs whose mesh tables use the mesh.
    std::set<SpecWeakReference> specs;
    std::set<uint32_t> instances;
    // Milliseconds since 1970 (CXUnixTimeMillis); 0 = not yet idle.
    int64_t idleSince = 0;
    bool loaded = false;
};

// Reads mesh files for the plug-in: a tracked load runs on this thread and
// completes later, when its mesh is ready, by setting the mesh-table entry's
// loaded mark; an untracked load runs on the caller's thread. A file that
// cannot be read, or whose asset has no spec, is marked both loaded and
// failed, so nobody waits for it.
class GSOLibraryRenderPluginLoader : public HolvarRenderCommandThread, public GSMeshLoader
{
public:
    // The base spec of a mesh's asset: the spec itself when the KUIDs match.
    using SpecFinder = std::function<SpecReference(const KUID& kuid)>;

    GSOLibraryRenderPluginLoader(ORURenderPluginHost* plugin, SpecFinder findSpec);
    ~GSOLibraryRenderPluginLoader() override;

    void LoadAssetMesh(SpecWeakReference spec, uint32_t meshIndex, KUID kuid, CXString file, bool tracked) override;
    size_t GetPendingCount();

protected:
    void UpdateOutsideFence(float step, uint32_t renderFrame) override;

private:
    struct Pending
    {
        SpecWeakReference spec;
        uint32_t meshIndex = 0;
    };
    void Load(const SpecWeakReference& spec, uint32_t meshIndex, const KUID& kuid, const CXString& file, bool tracked);

    ORURenderPluginHost* m_plugin;
    SpecFinder m_findSpec;
    std::mutex m_pendingMutex;
    std::map<ORURenderPluginHost::MeshDescriptor, Pending> m_pending; // under m_pendingMutex
};

// The mesh side of a render plug-in's script library: every mesh the
// library has asked its plug-in for, with the specs and instances that use
// it; loads through the loader, instances through the plug-in thread, and
// the idle-mesh cleanup of the world step. Used on the world's threads; the
// entry table is guarded by its own mutex.
class GSOLibraryRenderPluginMeshes
{
public:
    static constexpr int64_t kIdleLimitMillis = 120000;
    static constexpr float kRecheckSeconds = 5.0f;
    static constexpr int32_t kOfflineBudgetMillis = 5000;

    // The loader is the plug-in's; both outlive this object.
    GSOLibraryRenderPluginMeshes(ORURenderPluginHost* plugin, GSMeshLoader* loader);
    // Unloads every entry.
    ~GSOLibraryRenderPluginMeshes();

    // True once the mesh is loaded (for an instance: loads it at once). A
    // preload (instance 0 and no instance wanted) answers false for a new
    // mesh, which completes on the loader thread.
    bool LoadMeshResource(const SpecReference& spec, uint32_t meshIndex, const KUID& kuid, const CXString& file,
                          bool forInstance, uint32_t instance);
    bool CreateMeshInstance(const SpecReference& spec, uint32_t meshIndex, const KUID& kuid, const CXString& file,
                            uint32_t instance, int16_t cellX, int16_t cellY, float x, float y, float z, float angle,
                            float value);
    void DestroyMeshInstance(const KUID& kuid, const CXString& file, uint32_t instance);

    // Every world step: counts the cleanup timer down and forwards the wind.
    void Update(float step, float windX, float windY, float windZ, float strength);
    void UnloadIdleMeshes();

    size_t GetEntryCount();
    bool HasEntry(const KUID& kuid, const CXString& file);
    bool IsCleanupArmed();
    float GetCleanupTimer();

private:
    using Descriptor = ORURenderPluginHost::MeshDescriptor;
    static Descriptor DescriptorOf(const KUID& kuid, const CXString& file);
    // Tells the plug-in and clears the loaded marks of the entry's specs.
    void UnloadMeshEntry(const Descriptor& mesh, GSOLibraryRenderPluginMeshEntry& entry);

    ORURenderPluginHost* m_plugin;
    GSMeshLoader* m_loader;
    std::recursive_mutex m_mutex;
    std::map<Descriptor, GSOLibraryRenderPluginMeshEntry> m_meshes; // under m_mutex
    bool m_cleanupArmed = false;                                    // under m_mutex
    float m_cleanupTimer = 0.0f;                                    // under m_mutex
};
