#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "origin/W2RenderOriginObserver.h"
#include "stitching/StitchWorldBuffer.h"
#include "thread/HolvarRenderCommandThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CXThreadDelegate;
class ClientMaterial;
class StitchWorldBatch;
class StitchWorldBuffer;
class StitchWorldCompletion;
class StitchWorldRequest;
class W2RenderWorld;
namespace E2 {
class RefClientObject;
}

// A world's static geometry merged into few buffers: the pieces of every
// request go into shared buffers, one per material, 5 x 5 block of cells and
// kind up to a size limit, each shown as one geometry node at its block's
// centre cell. It is a fenced command thread
// (buffers are placed, committed and retired in its in-fence update) with a
// background worker of its own (pieces are placed and buffers rebuilt
// there). Any thread adds and removes requests; ids are handed out at once
// and the work happens on the worker. Changes of one owner become visible
// together, batch by batch, and completions fire once they have.
//
// A request whose piece gets no buffer is retried, at most kMaxRetries
// times and between the new owners' work, so one bad request never holds
// up the rest.
//
// Driven by its world (RunMode::kDrivenByWorld), it has no threads of its
// own: the owning world runs its turns (RunWorldTurn: the posted work, the
// worker's placing and rebuilding of everything handed over so far,
// ServiceBuffers, then OnWorldUpdate) on its own thread, so a world that
// draws from the buffers knows when they change, can wait until everything
// handed over is on screen (Settle), and finds what a turn placed decided
// only by the calls made before it, whatever the machine's load.
//
// Lock order, where two are held: worker -> ids, worker -> queue,
// worker -> sets, worker -> buffers, buffers -> sets. The worker lock is
// left while a request is stitched, so removals elsewhere wait only for
// that one request.
class StitchedMeshWorld : public HolvarRenderCommandThread, public W2RenderOriginObserver
{
public:
    static constexpr uint32_t kBufferLimit = 65472; // 0xFFC0
    static constexpr uint32_t kMaxRetries = 8;
    static constexpr int64_t kWorkerWaitMillis = 10;
    static constexpr uint64_t kDeferredIdBit = uint64_t{1} << 63;
    // Settle gives up after this long: a buffer that never builds does not hold its world for ever.
    static constexpr int64_t kSettleMillis = 60000;

    enum class RunMode
    {
        kOwnThread,     // a fenced command thread of its own runs ServiceBuffers
        kDrivenByWorld, // the owning world runs the turns itself
    };
    // Which cell a piece's buffer is keyed by: its 5 x 5 block's centre
    // (StitchWorldBuffer::BlockOf), or, for a world that reads the buffers
    // a cell at a time in that cell's metres (the drive's copies), its own.
    enum class Cells
    {
        kBlocks,
        kOwnCell,
    };

    struct Statistics
    {
        KUID mostBuffersAsset;
        uint32_t mostBuffers = 0;
        KUID mostIndicesAsset;
        uint32_t mostIndices = 0;
        uint32_t buffersWithPendingChanges = 0;
        uint32_t materials = 0;
    };

    // In its own-thread mode starts the worker and the command thread. Its
    // buffers are made by the factory given, else by the installed one.
    explicit StitchedMeshWorld(W2RenderWorld* world, RunMode mode = RunMode::kOwnThread,
                               StitchWorldBuffer::Factory factory = {}, Cells cells = Cells::kBlocks);
    // Shutdown (true), then frees what is left.
    ~StitchedMeshWorld() override;

    // Takes the request; its id, or 0 (and the request deleted) once the
    // queue is closed. Ids of deferred-removal requests have bit 63 set.
    uint64_t AddRequest(StitchWorldRequest* request);
    // 0 does nothing; deferred ids are queued, others withdrawn at once.
    void RemoveRequest(uint64_t id);
    // Takes the completion; deleted at once (running it) once the queue is closed.
    void AddCompletion(StitchWorldCompletion* completion);
    // True for 0 and for an id whose changes are visible (or withdrawn).
    bool IsRequestDone(uint64_t id);
    uint32_t GetPendingRequestCount();
    // Every buffer in material order, each with a reference for the caller.
    void GetBuffers(std::vector<StitchWorldBuffer*>& out);
    Statistics GetStatistics();

    // The world's in-fence update, on its thread: purges idle batches (posted
    // to the command thread, or at once when driven) and releases finished
    // completions and ids.
    void OnWorldUpdate();

    // Driven only, on the owning world's thread (one thread throughout).
    // One turn: the posted work, ServiceBuffers, OnWorldUpdate.
    void RunWorldTurn();
    // Turns until IsSettled, at most timeoutMillis (between turns waiting on
    // the worker, or driven, on what else is outstanding: a server's load);
    // whether it settled.
    bool Settle(int64_t timeoutMillis = kSettleMillis);
    // Every request handed over is placed, built and published (or withdrawn
    // and gone), every completion has run and nothing is queued: what the
    // buffers show is all there is.
    bool IsSettled();
    RunMode GetRunMode() const { return m_mode; }
    // The worker stops within its 10 ms wait.
    void StopWorker();
    // Stops both threads and settles everything; with removeAll every
    // request is withdrawn and every buffer goes.
    void Shutdown(bool removeAll);
    // The in-fence update: places new buffers, polls completions, commits
    // and retires buffers, deletes withdrawn requests.
    void ServiceBuffers();
    // A node a buffer replaced: released on the worker.
    void DeferRelease(E2::RefClientObject* object);

    W2RenderWorld* GetWorld() const { return m_world; }
    uint32_t GetVertexLimit() const { return m_vertexLimit; }
    uint32_t GetIndexLimit() const { return m_indexLimit; }
    uint32_t GetServicePass() const { return m_servicePass.load(); }
    uint64_t GetRequestCount() const { return m_requestCount.load(); }
    uint32_t GetQueuedAdds() const { return m_queuedAdds.load(); }
    uint32_t GetRefusedRequests() const { return m_refused.load(); }
    uint64_t GetVertexTotal() const { return m_vertexTotal.load(); }
    uint64_t GetIndexTotal() const { return m_indexTotal.load(); }
    uint64_t GetLiveBufferCount() const { return m_liveBufferCount.load(); }
    size_t GetPlacedBufferCount();

protected:
    void UpdateInFence(float step, uint32_t renderFrame) override;
    void OnRenderOriginMoved(const Zel::Vector3& offset) override;

private:
    struct PendingAdd
    {
        static void* operator new(size_t size);
        static void operator delete(void* pointer);
        bool alive = true;
        uint64_t id = 0;
        const void* owner = nullptr;
        PendingAdd* next = nullptr;
    };
    struct Chain
    {
        PendingAdd* first = nullptr;
        PendingAdd* last = nullptr;
    };

    void RunBackgroundWorker();
    // Requests, removals or completions to take, or buffers to rebuild.
    bool WorkerHasWork();
    void WorkerStep();
    void Wake();
    void WaitForWork();
    // Under the worker lock.
    void DrainQueues();
    void EnqueueForStitching(StitchWorldRequest* request, PendingAdd* record);
    void ProcessNextOwner(std::unique_lock<std::mutex>& worker);
    void WithdrawRequest(uint64_t id);
    void ProcessCompletion(StitchWorldCompletion* completion);
    StitchWorldBatch* OpenBatch(const void* owner);
    void NoteFailure(StitchWorldRequest* request);
    bool RetryFailed();
    void PurgeIdleBatches();
    // Without the worker lock; false when a piece got no buffer.
    bool StitchRequest(StitchWorldRequest* request, StitchWorldBatch* batch);
    StitchWorldBuffer* FindOrCreateBuffer(const StitchWorldRequest& request, uint32_t piece, bool& unplaceable);
    void RebuildDirtyBuffers();
    void PlaceNewBuffers();
    void PollCompletions();
    void DestroyBuffer(StitchWorldBuffer* buffer);
    void ReleaseFinished();
    void FlushCompletions();
    void ReleaseDeferred();
    Zel::Vector3 RenderPositionOf(const StitchWorldBuffer& buffer, const W2RenderCell& origin) const;

    W2RenderWorld* m_world;
    const RunMode m_mode;
    const StitchWorldBuffer::Factory m_factory;
    const Cells m_cells;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wakeChanged;
    bool m_wake = false;
    // Raised by the worker after each of its steps (under m_wakeLock).
    std::condition_variable m_workerStepped;
    uint64_t m_workerSteps = 0;

    std::mutex m_workerLock;
    std::map<uint64_t, StitchWorldRequest*> m_requests;
    std::atomic<uint64_t> m_requestCount{0};
    std::deque<PendingAdd*> m_pendingOwners;
    std::map<const void*, Chain> m_chains;
    std::atomic<uint32_t> m_queuedAdds{0};
    std::map<const void*, StitchWorldBatch*> m_openBatches; // one reference each
    // Closed batches whose changes have yet to show, by owner: a completion
    // queued meanwhile waits for them too. One reference each.
    std::map<const void*, std::vector<StitchWorldBatch*>> m_closedBatches;
    std::set<StitchWorldRequest*> m_retry;
    std::set<StitchWorldRequest*> m_priorityRetry;

    std::mutex m_buffersLock;
    std::multimap<ClientMaterial*, StitchWorldBuffer*> m_materials; // the world's reference
    std::vector<StitchWorldBuffer*> m_newBuffers;

    std::mutex m_setsLock;
    std::set<StitchWorldBuffer*> m_live;
    std::set<StitchWorldBuffer*> m_dirty;
    StitchWorldBuffer* m_cursor = nullptr;

    std::atomic<uint64_t> m_nextId{0};
    const uint32_t m_indexLimit = kBufferLimit;
    const uint32_t m_vertexLimit = kBufferLimit;
    std::atomic<uint64_t> m_indexTotal{0};
    std::atomic<uint64_t> m_vertexTotal{0};
    std::atomic<uint64_t> m_liveBufferCount{0};
    std::atomic<uint32_t> m_refused{0};
    std::atomic<uint32_t> m_servicePass{0};

    std::mutex m_completionsLock;
    struct PendingCompletion
    {
        StitchWorldCompletion* completion = nullptr;
        StitchWorldBatch* batch = nullptr;       // a reference
        std::vector<StitchWorldBatch*> after; // the owner's closed batches still to show, a reference each
    };
    std::list<PendingCompletion> m_completions;

    std::mutex m_queueLock;
    std::deque<std::pair<PendingAdd*, StitchWorldRequest*>> m_addQueue;
    std::deque<uint64_t> m_removeQueue;
    std::deque<StitchWorldCompletion*> m_completionQueue;

    std::mutex m_deleteLock;
    std::vector<StitchWorldRequest*> m_deleteList;

    std::mutex m_idsLock;
    std::map<uint64_t, StitchWorldBatch*> m_inFlight; // a reference each, or null

    std::unique_ptr<CXThreadDelegate> m_worker;
    std::atomic<bool> m_workerGone{false};

    std::mutex m_releaseLock;
    std::deque<CXAutoReference<E2::RefClientObject>> m_releaseQueue;
};
