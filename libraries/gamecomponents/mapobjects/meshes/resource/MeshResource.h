#pragma once

#include "files/HolvarAssetAccessor.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshLODTable.h"
#include "kuid/KUID.h"
#include "lifetime/AutoReleasingResource.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <atomic>
#include <memory>
#include <mutex>

// One mesh file of one asset: an indexed mesh (".im", ".pm") or a list of
// levels of detail (".lm", read from the same name with ".txt" appended).
// It loads on demand, synchronously or on the one process-wide background
// thread "MeshResourceBackgroundLoadThread" that the first readiness poll
// starts, and the housekeeping sweep drops an idle mesh (the next request
// loads it again).
//
// Names come from asset configurations: Open refuses empty, directory-like
// and absolute names, and any "." or ".." component, ':' or control byte,
// so that content never reads outside its asset.
//
// Lock order: the release list's lock, then the loader lock, then a
// resource's own (recursive) lock. The loader lock is never held while a
// resource loads; the loading and queued flags change only under it.
// The axis-aligned box of a mesh's first level; all zero without one.
struct MeshBox
{
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};
};

class MeshResource : public AutoReleasingResource
{
public:
    MeshResource() = default;
    // Cancels a pending background load (waiting for one in progress) and
    // leaves the sweep's list first.
    ~MeshResource() override;

    // False, with "MeshResource::Open> null filename" or "MeshResource::Open>
    // absolute subpath" (or "unsafe subpath") at level 3, and nothing
    // changed, for a refused name. Opening does not load.
    bool Open(HolvarAssetAccessor* accessor, const CXString& subPath, bool loadAnimationData);
    void SetAssetKUID(const KUID& kuid) { m_kuid = kuid; }
    const KUID& GetAssetKUID() const { return m_kuid; }

    // Loads now when opened and not loaded.
    void LoadResource();
    // Non-blocking: true when nothing is to load or the mesh is loaded and
    // the render side is done; otherwise queues a background load.
    bool IsReady();
    // Loads when needed; null when not opened or failed.
    std::shared_ptr<const MeshLODTable> GetMesh();
    uint32_t GetLODCount();
    CXAutoReference<HolvarIndexedMeshDefinition> GetLOD(uint32_t index);
    // Negative index: the sum over every level.
    uint32_t GetPolygonCount(int32_t index);
    MeshBox GetBounds();
    void SetUploadBuffers(bool upload);
    bool GetUploadBuffers() const { return m_uploadBuffers.load(); }
    void SetLoadAnimationData(bool load) { m_loadAnimationData.store(load); }
    bool FileExists();
    bool IsOpened() const { return m_opened.load(); }
    bool IsLoaded() const;
    const CXString& GetSubPath() const { return m_subPath; }
    HolvarAssetAccessor* GetAccessor() const { return m_accessor.Get(); }

    void Reset();
    void CopyFrom(MeshResource& other);

    int32_t Release() override;
    void Describe(CXString& out) const override;

    // Whether the developer has suspended loading: polls queue no loads.
    static void SetLoadingSuspended(bool suspended);
    // For tests: whether the resource waits in the queue or is loading.
    bool IsQueued() const { return m_queued.load(); }
    bool IsLoading() const { return m_loading.load(); }

private:
    friend class MeshResourceLoader;
    void QueueBackgroundLoad();
    void CancelBackgroundLoad();

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<const MeshLODTable> m_mesh;
    std::atomic<uint8_t> m_ready{0};
    CXString m_subPath;
    std::atomic<uint8_t> m_opened{0};
    std::atomic<uint8_t> m_loadAnimationData{0};
    std::atomic<uint8_t> m_uploadBuffers{1};
    MeshBox m_bounds;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    KUID m_kuid = KUID::Null();
    // Under the loader lock (read without it only to skip it).
    std::atomic<uint8_t> m_loading{0};
    std::atomic<uint8_t> m_queued{0};
};

// At shutdown: stops and joins the background thread when it was started.
void StopMeshResourceLoader();
