/*
 * Loads one mesh file on demand and shares the result as a read-only, reference-counted table. A
 * caller either loads on its own thread through GetMesh, or polls IsReady, which puts the resource
 * on a process-wide queue that one background thread empties through the same LoadResource. Open
 * has to succeed before either path reads anything, and a failed load closes the resource again so
 * that polling ends. The mesh pointer changes under the resource's own lock, while the queue and
 * its two flags belong to the loader's lock.
 */
#include "resource/MeshResource.h"

#include "files/HolvarAssetAccessor.h"
#include "interface/VertexDecl.h"
#include "resource/MeshResourceServices.h"
#include "results/VoskLogContext.h"
#include "system/VoskLog.h"
#include "threads/CXThread.h"
#include "time/CXClock.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace {

// Read only by IsReady before it queues, so suspending stops neither direct loads nor those
// already in the queue.
std::atomic<bool> gMeshLoadingSuspended{false};

bool MeshPathEndsWith(const std::string& path, const char* extension)
{
    const size_t n = std::char_traits<char>::length(extension);
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = path[path.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

// The refusal text for a content-given name, or null when it is usable.
const char* MeshPathRefusal(const std::string& path)
{
    if (path.empty() || path.back() == '/' || path.back() == '\\')
        return "MeshResource::Open> null filename";
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
    const bool twoSlashes = path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
    if (drive || twoSlashes)
        return "MeshResource::Open> absolute subpath";
    // Only whole components are judged: in "a/../b" the second one spans 2 to 4 and is refused,
    // while "a..b/c.im" passes. An empty component, as in "a//b", is let through.
    for (size_t at = 0; at <= path.size();) {
        size_t next = path.find_first_of("/\\", at);
        if (next == std::string::npos)
            next = path.size();
        const size_t n = next - at;
        if ((n == 1 && path[at] == '.') || (n == 2 && path[at] == '.' && path[at + 1] == '.'))
            return "MeshResource::Open> unsafe subpath";
        at = next + 1;
    }
    // The cast keeps bytes from 0x80 up from turning negative where char is signed and being taken
    // for control characters. A name such as "c:x" has no slash after the colon, so it gets past
    // the drive test and is caught here.
    for (char c : path)
        if (c == ':' || (unsigned char)c < 0x20)
            return "MeshResource::Open> unsafe subpath";
    return nullptr;
}

// The axis-aligned box of every vertex of the first level.
MeshBox MeshResourceBounds(const MeshLODTable& mesh)
{
    MeshBox box;
    const HolvarIndexedMeshDefinition* lod = mesh.GetLOD(0).lod.Get();
    // The first vertex seeds both corners. Starting from the zeroed box instead would pull the
    // origin into a mesh whose x runs from 5 to 8 and give 0 to 8.
    bool any = false;
    for (uint32_t c = 0; lod && c < lod->GetChunkCount(); ++c) {
        const MeshChunkData* chunk = lod->GetChunk(c);
        const E2::ElementCursor at = chunk ? chunk->GetVertexElement(VIT_Position) : E2::ElementCursor{};
        for (uint32_t i = 0; at.pointer && i < chunk->GetVertexCount(); ++i) {
            float p[3];
            std::memcpy(p, at.pointer + size_t(i) * size_t(at.stride), sizeof p);
            for (int k = 0; k < 3; ++k) {
                box.minimum[k] = any ? std::min(box.minimum[k], p[k]) : p[k];
                box.maximum[k] = any ? std::max(box.maximum[k], p[k]) : p[k];
            }
            any = true;
        }
    }
    return box;
}

} // namespace

// The single background thread and its queue. The lock guards the queue and
// every resource's loading and queued flags.
class MeshResourceLoader final : public CXThread
{
public:
    MeshResourceLoader() : CXThread("MeshResourceBackgroundLoadThread") {}
    ~MeshResourceLoader() override { StopAndWait(); }

    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::unique_ptr<MeshResourceLoader>& Instance()
    {
        // What the thread waits on is made before the loader's own static, so
        // at the process's end it is destroyed after the loader has stopped
        // the thread: a condition destroyed under a waiting thread never returns.
        (void)Queue();
        (void)Work();
        static std::unique_ptr<MeshResourceLoader> instance;
        return instance;
    }
    static std::deque<MeshResource*>& Queue()
    {
        static std::deque<MeshResource*> queue;
        return queue;
    }
    static std::condition_variable& Work()
    {
        static std::condition_variable work;
        return work;
    }

    void StopAndWait() override
    {
        {
            // Requesting the stop under the lock closes the gap between the thread testing its
            // condition and going to sleep; otherwise the wake-up could fall into that gap and be
            // lost.
            std::lock_guard<std::mutex> guard(Lock());
            RequestStop();
        }
        Work().notify_all();
        CXThread::StopAndWait();
    }

    void Run() override
    {
        for (;;) {
            MeshResource* resource = nullptr;
            {
                std::unique_lock<std::mutex> guard(Lock());
                Work().wait(guard, [this] { return IsStopRequested() || !Queue().empty(); });
                // A stop wins over waiting work: entries still queued then are left unloaded.
                if (IsStopRequested())
                    return;
                resource = Queue().front();
                Queue().pop_front();
                // The use count and the loading flag are set in the same lock hold that takes the
                // entry off the queue, so CancelBackgroundLoad finds the resource either still in
                // the queue or marked as loading.
                resource->AddUse(1);
                resource->m_loading.store(1);
            }
            resource->LoadResource();
            // Clearing both flags lets a waiting CancelBackgroundLoad return and the resource be
            // destroyed, so the use count is also dropped before the lock is left and the pointer
            // is not touched afterwards.
            std::lock_guard<std::mutex> guard(Lock());
            resource->m_loading.store(0);
            resource->m_queued.store(0);
            resource->AddUse(-1);
        }
    }
};

void StopMeshResourceLoader()
{
    // The loader is moved out under the lock but joined after it is left, since the thread needs
    // that same lock to wake and to finish its entry. The emptied instance lets a later poll start
    // a new thread.
    std::unique_ptr<MeshResourceLoader> loader;
    {
        std::lock_guard<std::mutex> guard(MeshResourceLoader::Lock());
        loader = std::move(MeshResourceLoader::Instance());
    }
    if (loader)
        loader->StopAndWait();
}

void MeshResource::SetLoadingSuspended(bool suspended)
{
    gMeshLoadingSuspended.store(suspended);
}

MeshResource::~MeshResource()
{
    RemoveFromReleaseList();
    CancelBackgroundLoad();
}

bool MeshResource::Open(HolvarAssetAccessor* accessor, const CXString& subPath, bool loadAnimationData)
{
    const std::string path(subPath.View());
    // A NUL inside the name would cut it short where the file is opened.
    const char* refusal = path.find('\0') != std::string::npos ? "MeshResource::Open> unsafe subpath" : MeshPathRefusal(path);
    if (refusal) {
        VoskLog::LogToCurrent(3, refusal);
        return false;
    }
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    m_subPath = CXString(lower.c_str());
    m_opened.store(1);
    m_loadAnimationData.store(loadAnimationData ? 1 : 0);
    return true;
}

bool MeshResource::IsLoaded() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return bool(m_mesh);
}

void MeshResource::LoadResource()
{
    if (!m_opened.load() || IsLoaded()) {
        AddToReleaseList();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Tested again because another thread may have loaded or reset the resource between the
        // check above and taking the lock.
        if (m_opened.load() && m_accessor && !m_mesh) {
            CXString location;
            m_accessor->GetLocationString(location);
            char title[1024];
            std::snprintf(title, sizeof title, "MeshResource::LoadResource> %s | %s", m_kuid.ToStringWithPrefix("").Text(),
                          location.Text());
            VoskLogContext context{CXString(title), m_kuid};
            MeshResourceServices& services = MeshResourceServices::Get();
            const std::string path(m_subPath.View());
            const bool skinned = m_loadAnimationData.load() != 0;
            auto mesh = std::make_shared<MeshLODTable>();
            bool ok = false;
            if (MeshPathEndsWith(path, ".lm")) {
                // The list for "tree.lm" is read from "tree.lm.txt"; FileExists builds the same
                // name.
                ok = services.ReadLODList(*mesh, *m_accessor, CXString((path + ".txt").c_str()), skinned);
            } else if (MeshPathEndsWith(path, ".im") || MeshPathEndsWith(path, ".pm")) {
                CXAutoReference<HolvarIndexedMeshDefinition> lod = services.ReadIndexedMesh(*m_accessor, m_subPath, skinned);
                if (lod) {
                    mesh->SetLODCount(1, false);
                    mesh->SetLOD(0, lod.Get(), 3.4028235e38f);
                    ok = true;
                }
            }
            m_bounds = MeshBox();
            if (!ok) {
                mesh.reset();
                // Closing after a failure makes IsReady answer true and stops each further request
                // from reading the bad file again, until Open is called anew.
                m_opened.store(0);
            } else {
                m_bounds = MeshResourceBounds(*mesh);
                if (m_uploadBuffers.load())
                    services.Upload(*mesh);
            }
            m_ready.store(0);
            m_mesh = std::move(mesh);
        }
    }
    // Listed after the lock is left (the sweep takes the list lock first).
    AddToReleaseList();
}

bool MeshResource::IsReady()
{
    if (!m_opened.load())
        return true;
    Touch();
    // Never waits for a load: the loader holds the resource's lock meanwhile.
    if (m_queued.load() || m_loading.load())
        return false;
    std::shared_ptr<const MeshLODTable> mesh;
    {
        std::unique_lock<std::recursive_mutex> guard(m_lock, std::try_to_lock);
        if (!guard.owns_lock())
            return false;
        mesh = m_mesh;
    }
    if (mesh && m_ready.load())
        return true;
    if (!mesh) {
        if (m_opened.load() && !gMeshLoadingSuspended.load())
            QueueBackgroundLoad();
        // The opened flag is read again because a load may have failed since the first test; a
        // closed resource then counts as ready.
        return !m_opened.load();
    }
    // Only state 2 keeps the caller waiting. A failed upload, state 0, counts as ready too, so
    // that it cannot hold up a poll for ever.
    if (MeshResourceServices::Get().GetLoadState(*mesh) == 2)
        return false;
    m_ready.store(1);
    return true;
}

void MeshResource::QueueBackgroundLoad()
{
    std::lock_guard<std::mutex> guard(MeshResourceLoader::Lock());
    if (m_queued.load())
        return;
    // The queued flag stays set until the load has ended, which keeps a resource from entering the
    // queue twice. The queue holds bare pointers, so a resource has to cancel before it is
    // destroyed.
    m_queued.store(1);
    MeshResourceLoader::Queue().push_back(this);
    std::unique_ptr<MeshResourceLoader>& loader = MeshResourceLoader::Instance();
    if (!loader) {
        loader = std::make_unique<MeshResourceLoader>();
        loader->Start();
    }
    MeshResourceLoader::Work().notify_all();
}

// The caller must not hold the resource's lock: a load in progress needs it to finish, and the
// wait below would never end.
void MeshResource::CancelBackgroundLoad()
{
    if (m_queued.load()) {
        std::lock_guard<std::mutex> guard(MeshResourceLoader::Lock());
        // An entry not yet taken by the thread can simply be removed. Once loading is set, the
        // thread has the resource in hand and clears both flags itself.
        if (m_queued.load() && !m_loading.load()) {
            std::deque<MeshResource*>& queue = MeshResourceLoader::Queue();
            for (auto it = queue.begin(); it != queue.end(); ++it)
                if (*it == this) {
                    queue.erase(it);
                    break;
                }
            m_queued.store(0);
        }
    }
    // A load in progress is waited for, never interrupted.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(MeshResourceLoader::Lock());
            if (!m_loading.load() && !m_queued.load())
                return;
        }
        CXClock::SleepMillis(1);
    }
}

std::shared_ptr<const MeshLODTable> MeshResource::GetMesh()
{
    // The use count is held over the load and the copy so that the sweep does not take the mesh
    // for idle in between. The returned pointer then keeps the table alive by itself, even if the
    // resource drops its own.
    AddUse(1);
    LoadResource();
    std::shared_ptr<const MeshLODTable> mesh;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        mesh = m_mesh;
    }
    AddUse(-1);
    return mesh;
}

uint32_t MeshResource::GetLODCount()
{
    std::shared_ptr<const MeshLODTable> mesh = GetMesh();
    return mesh ? mesh->GetLODCount() : 0;
}

CXAutoReference<HolvarIndexedMeshDefinition> MeshResource::GetLOD(uint32_t index)
{
    std::shared_ptr<const MeshLODTable> mesh = GetMesh();
    return mesh ? mesh->GetLOD(index).lod : CXAutoReference<HolvarIndexedMeshDefinition>();
}

uint32_t MeshResource::GetPolygonCount(int32_t index)
{
    std::shared_ptr<const MeshLODTable> mesh = GetMesh();
    if (!mesh)
        return 0;
    // Indices are summed over the chunks in 64 bits before dividing: chunks of 300 and 150 indices
    // give 450 / 3 = 150 triangles.
    const auto polygons = [](const HolvarIndexedMeshDefinition* lod) {
        uint64_t indices = 0;
        for (uint32_t c = 0; lod && c < lod->GetChunkCount(); ++c)
            if (const MeshChunkData* chunk = lod->GetChunk(c))
                indices += chunk->GetIndexCount();
        return uint32_t(indices / 3);
    };
    if (index < 0) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < mesh->GetLODCount(); ++i)
            sum += polygons(mesh->GetLOD(i).lod.Get());
        return sum;
    }
    return polygons(mesh->GetLOD(uint32_t(index)).lod.Get());
}

MeshBox MeshResource::GetBounds()
{
    AddUse(1);
    LoadResource();
    MeshBox box;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        box = m_bounds;
    }
    AddUse(-1);
    return box;
}

void MeshResource::SetUploadBuffers(bool upload)
{
    if ((m_uploadBuffers.load() != 0) == upload)
        return;
    m_uploadBuffers.store(upload ? 1 : 0);
    AddUse(1);
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_mesh) {
            // A count of 1 means that no caller shares the table, and none can start to while this
            // lock is held, so it can be uploaded in place. In the other cases it is dropped;
            // callers that still hold the old table keep it.
            if (upload && m_mesh.use_count() == 1)
                MeshResourceServices::Get().Upload(*m_mesh);
            else
                m_mesh.reset(); // loaded again as asked on the next request
            m_ready.store(0);
        }
    }
    AddUse(-1);
}

bool MeshResource::FileExists()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_opened.load() || !m_accessor)
        return false;
    std::string path = m_subPath.Text();
    if (MeshPathEndsWith(path, ".lm"))
        path += ".txt";
    return m_accessor->FileExists(CXString(path.c_str()));
}

void MeshResource::Reset()
{
    CancelBackgroundLoad();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_mesh.reset();
    m_ready.store(0);
    m_accessor.Reset();
    m_subPath = CXString();
    m_opened.store(0);
}

// The two locks are taken one after the other, never together, so two resources copying from each
// other cannot deadlock. The source's loaded mesh is not shared; this one reads the file itself on
// the next request.
void MeshResource::CopyFrom(MeshResource& other)
{
    Reset();
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString path;
    uint8_t opened, upload;
    {
        std::lock_guard<std::recursive_mutex> guard(other.m_lock);
        accessor = other.m_accessor;
        path = other.m_subPath;
        opened = other.m_opened.load();
        upload = other.m_uploadBuffers.load();
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_accessor = accessor;
    m_subPath = path;
    m_opened.store(opened);
    m_uploadBuffers.store(upload);
}

int32_t MeshResource::Release()
{
    // The sweep holds the list lock and has unlinked the resource.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Path and accessor stay, so the next request can load the mesh again. The result is 1 when a
    // mesh was given up and 0 when there was none.
    const bool had = bool(m_mesh);
    m_mesh.reset();
    m_ready.store(0);
    return had ? 1 : 0;
}

void MeshResource::Describe(CXString& out) const
{
    CXString location("HolvarAssetAccessor{NULL}");
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_accessor) {
        CXString where;
        m_accessor->GetLocationString(where);
        location = CXString(("HolvarAssetAccessor{" + std::string(where.Text()) + "}").c_str());
    }
    out = CXString(("HolvarTextureResource{" + std::string(location.Text()) + " " + m_subPath.Text() + "}").c_str());
}
