/*
 * Takes requests from callers on other threads, sorts their pieces into buffers by material, cell,
 * kind and vertex format, and has those buffers rebuilt and shown. Work flows through queues:
 * DrainQueues moves adds, removals and completions into the worker's tables, ProcessNextOwner
 * stitches one owner's chain under that owner's batch, RebuildDirtyBuffers builds, and
 * ServiceBuffers commits. PurgeIdleBatches closes batches so that builds can show, and
 * ReleaseFinished then deletes the completions waiting on them. The worker lock guards the
 * request, chain and batch tables; where the buffers lock and the sets lock are held together, the
 * buffers lock is taken first.
 */
#include "stitching/StitchedMeshWorld.h"

#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "memory/PackedHeap.h"
#include "renderables/W2RenderWorld.h"
#include "stitching/StitchWorldBatch.h"
#include "stitching/StitchWorldBuffer.h"
#include "stitching/StitchWorldCompletion.h"
#include "stitching/StitchWorldHeap.h"
#include "stitching/StitchWorldPiece.h"
#include "stitching/StitchWorldRequest.h"
#include "threads/CXThreadDelegate.h"
#include "time/CXTimingScope.h"

#include <chrono>
#include <thread>
#include <utility>

namespace StitchedMeshWorldLocal {

CXString ThreadName(const void* world)
{
    return CXString::Format("StitchedMeshWorld %p", world);
}

} // namespace StitchedMeshWorldLocal

// Records come from the stitching heap, so both operators must stay a pair: the plain delete in
// ProcessNextOwner reaches the matching Free through the one below.
void* StitchedMeshWorld::PendingAdd::operator new(size_t size)
{
    return StitchWorldHeap().Alloc(size);
}

void StitchedMeshWorld::PendingAdd::operator delete(void* pointer)
{
    StitchWorldHeap().Free(pointer);
}

// In kOwnThread mode a worker thread and the command thread do the work. In the driven mode
// neither is started here, so nothing moves until the owner calls RunWorldTurn.
StitchedMeshWorld::StitchedMeshWorld(W2RenderWorld* world, RunMode mode, StitchWorldBuffer::Factory factory,
                                     Cells cells)
    : HolvarRenderCommandThread(StitchedMeshWorldLocal::ThreadName(world)), W2RenderOriginObserver(this, world),
      m_world(world), m_mode(mode), m_factory(std::move(factory)), m_cells(cells)
{
    // Driven, the worker's steps are the owner's turns' too.
    if (m_mode == RunMode::kOwnThread) {
        m_worker.reset(CXThreadDelegate::Create([this] { RunBackgroundWorker(); }));
        Start();
    }
}

// Shutdown must come first, as it ends the threads that use these tables. What follows drops the
// reference each table entry still holds, then deletes the requests, which the world has owned
// since AddRequest.
StitchedMeshWorld::~StitchedMeshWorld()
{
    Shutdown(true);
    for (auto& entry : m_inFlight)
        if (entry.second)
            entry.second->Release();
    m_inFlight.clear();
    for (auto& entry : m_openBatches)
        entry.second->Release();
    m_openBatches.clear();
    for (auto& entry : m_closedBatches)
        for (StitchWorldBatch* batch : entry.second)
            batch->Release();
    m_closedBatches.clear();
    for (StitchWorldRequest* request : m_deleteList)
        delete request;
    m_deleteList.clear();
    for (auto& entry : m_requests)
        delete entry.second;
    m_requests.clear();
    m_releaseQueue.clear();
    Unregister();
}

// --- Any thread -----------------------------------------------------------

uint64_t StitchedMeshWorld::AddRequest(StitchWorldRequest* request)
{
    if (!request)
        return 0;
    if (IsClosed()) {
        m_refused.fetch_add(1);
        delete request;
        return 0;
    }
    uint64_t id = m_nextId.fetch_add(1) + 1;
    // The removal style travels in the id itself, so RemoveRequest can choose its path without
    // looking up the request, which may already be gone.
    if (request->creationFlags.load() & StitchWorldRequest::kDeferredRemoval)
        id |= kDeferredIdBit;
    request->id = id;
    auto* record = new PendingAdd();
    // Id and owner are copied because the record can outlive its request: a withdrawn request may
    // be deleted while its record still waits in a chain.
    record->id = id;
    record->owner = request->owner;
    {
        // Entered before the request is queued. The other way round, the worker could store the
        // batch first and this null would overwrite it, and ReleaseFinished never erases an entry
        // whose batch is null.
        std::lock_guard<std::mutex> hold(m_idsLock);
        m_inFlight[id] = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_addQueue.emplace_back(record, request);
    }
    Wake();
    return id;
}

// A deferred id is only queued, so the caller never waits for the worker lock. Any other id, or
// any id once the world is stopping, is withdrawn before the call returns, which can mean waiting
// for a stitch in progress.
void StitchedMeshWorld::RemoveRequest(uint64_t id)
{
    if (id == 0)
        return;
    if ((id & kDeferredIdBit) && !m_stop.load()) {
        {
            std::lock_guard<std::mutex> hold(m_queueLock);
            m_removeQueue.push_back(id);
        }
        Wake();
        return;
    }
    std::lock_guard<std::mutex> worker(m_workerLock);
    // An add may still sit in the queue. Without this drain the withdrawal would not find the
    // request, and it would be stitched later although its owner had removed it.
    DrainQueues();
    WithdrawRequest(id);
}

// Owns the completion from here on. Deleting a completion is what runs its action, so on a closed
// world the action runs at once, on the calling thread.
void StitchedMeshWorld::AddCompletion(StitchWorldCompletion* completion)
{
    if (!completion)
        return;
    if (IsClosed()) {
        delete completion;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_completionQueue.push_back(completion);
    }
    Wake();
}

// An id leaves the table when its request is withdrawn or when ReleaseFinished finds its batch
// complete, so true means either that the changes are through or that the request is gone.
bool StitchedMeshWorld::IsRequestDone(uint64_t id)
{
    if (id == 0)
        return true;
    std::lock_guard<std::mutex> hold(m_idsLock);
    return m_inFlight.count(id) == 0;
}

uint32_t StitchedMeshWorld::GetPendingRequestCount()
{
    std::lock_guard<std::mutex> hold(m_idsLock);
    return uint32_t(m_inFlight.size());
}

// Each buffer handed out carries a reference of its own, which the caller must release, as
// IsSettled does.
void StitchedMeshWorld::GetBuffers(std::vector<StitchWorldBuffer*>& out)
{
    std::lock_guard<std::mutex> hold(m_buffersLock);
    for (auto& entry : m_materials) {
        entry.second->AddRef();
        out.push_back(entry.second);
    }
}

size_t StitchedMeshWorld::GetPlacedBufferCount()
{
    std::lock_guard<std::mutex> hold(m_setsLock);
    return m_live.size();
}

// Relies on entries of one material lying next to each other: the running counts start again
// whenever the key changes. A marked buffer adds to its group's counts but cannot set a record.
// With three buffers of one material, the last one marked, the counts run 1, 2, 3 but mostBuffers
// rises no higher than 2.
StitchedMeshWorld::Statistics StitchedMeshWorld::GetStatistics()
{
    Statistics out;
    std::lock_guard<std::mutex> hold(m_buffersLock);
    const ClientMaterial* group = nullptr;
    bool first = true;
    uint32_t groupBuffers = 0;
    uint32_t groupIndices = 0;
    for (auto& entry : m_materials) {
        if (first || entry.first != group) {
            first = false;
            group = entry.first;
            ++out.materials;
            groupBuffers = 0;
            groupIndices = 0;
        }
        StitchWorldBuffer* buffer = entry.second;
        if (buffer->GetAddedVertexCount() != 0 || buffer->GetRemovedVertexCount() != 0)
            ++out.buffersWithPendingChanges;
        ++groupBuffers;
        if (groupBuffers > out.mostBuffers && !buffer->IsMarked()) {
            out.mostBuffers = groupBuffers;
            out.mostBuffersAsset = buffer->GetKey().asset;
        }
        groupIndices += buffer->GetCommittedIndexCount();
        if (groupIndices > out.mostIndices && !buffer->IsMarked()) {
            out.mostIndices = groupIndices;
            out.mostIndicesAsset = buffer->GetKey().asset;
        }
    }
    return out;
}

void StitchedMeshWorld::DeferRelease(E2::RefClientObject* object)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> hold(m_releaseLock);
    m_releaseQueue.push_back(CXAutoReference<E2::RefClientObject>::Share(object));
}

// The flag is set under the lock, so a wake that comes before the worker starts to wait is not
// lost: the predicate in WaitForWork sees it.
void StitchedMeshWorld::Wake()
{
    std::lock_guard<std::mutex> hold(m_wakeLock);
    m_wake = true;
    m_wakeChanged.notify_all();
}

// Returns after the timeout even without a wake, which is how failed requests get their next try.
// The flag is left set here; WorkerStep clears it once no owner is pending.
void StitchedMeshWorld::WaitForWork()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wakeChanged.wait_for(lock, std::chrono::milliseconds(kWorkerWaitMillis),
                           [this] { return m_wake || m_stop.load(); });
}

// --- Queues (worker lock held) ---------------------------------------------

void StitchedMeshWorld::DrainQueues()
{
    for (;;) {
        std::pair<PendingAdd*, StitchWorldRequest*> add{nullptr, nullptr};
        uint64_t removal = 0;
        StitchWorldCompletion* completion = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_queueLock);
            // Adds first, then removals, then completions.
            if (!m_addQueue.empty()) {
                add = m_addQueue.front();
                m_addQueue.pop_front();
            } else if (!m_removeQueue.empty()) {
                removal = m_removeQueue.front();
                m_removeQueue.pop_front();
            } else if (!m_completionQueue.empty()) {
                completion = m_completionQueue.front();
                m_completionQueue.pop_front();
            } else {
                break;
            }
        }
        if (add.second) {
            m_requests[add.second->id] = add.second;
            // Counted up here and down in ProcessNextOwner as each record is deleted, so records
            // waiting in chains still show in the count after they have left the queue.
            m_queuedAdds.fetch_add(1);
            EnqueueForStitching(add.second, add.first);
            Wake();
        } else if (removal) {
            WithdrawRequest(removal);
        } else if (completion) {
            ProcessCompletion(completion);
        }
    }
    m_requestCount.store(m_requests.size());
}

// Keeps one chain of records per owner and queues only the chain's first record. If owner A adds
// r1 and r2, B adds r3 and A adds r4, the pending list is r1, r3 and r1 leads on to r2 and r4, so
// all of A's changes are stitched in one go.
void StitchedMeshWorld::EnqueueForStitching(StitchWorldRequest* request, PendingAdd* record)
{
    auto it = m_chains.find(record->owner);
    if (it != m_chains.end()) {
        it->second.last->next = record;
        it->second.last = record;
        return;
    }
    m_chains[record->owner] = Chain{record, record};
    // Only the request that starts a chain decides its place. A priority request joining an
    // existing chain goes to that chain's end and does not move it forward.
    if (record->alive && (request->stateFlags & StitchWorldRequest::kPriority))
        m_pendingOwners.push_front(record);
    else
        m_pendingOwners.push_back(record);
}

// The reference a new batch starts with belongs to the table. Callers that use the batch beyond
// the call take their own, and the table's goes when the batch is closed and no longer needed.
StitchWorldBatch* StitchedMeshWorld::OpenBatch(const void* owner)
{
    StitchWorldBatch*& batch = m_openBatches[owner];
    if (!batch)
        batch = new StitchWorldBatch();
    return batch;
}

// Stitches everything queued for the owner at the front. The caller passes its held worker lock,
// which is let go during each StitchRequest and held again on return, so nothing read from the
// tables before a stitch may be relied on after it.
void StitchedMeshWorld::ProcessNextOwner(std::unique_lock<std::mutex>& worker)
{
    PendingAdd* record = m_pendingOwners.front();
    m_pendingOwners.pop_front();
    const void* owner = record->owner;
    // The chain is forgotten before the lock is first released. A request its owner adds meanwhile
    // then starts a new chain instead of being linked to records that are being deleted.
    m_chains.erase(owner);
    StitchWorldBatch* batch = OpenBatch(owner);
    batch->AddRef();
    // Keeps PurgeIdleBatches from closing the batch while the worker lock is released: with the
    // chain erased, nothing else shows that the batch is still being filled.
    batch->busy.fetch_add(1);
    while (record) {
        PendingAdd* next = record->next;
        // A withdrawal that comes after the chain was erased cannot mark its records dead, but it
        // takes the request out of m_requests. Looking up by id therefore catches both cases, and
        // the pointer is never used for a request that has gone.
        auto found = record->alive ? m_requests.find(record->id) : m_requests.end();
        if (found != m_requests.end()) {
            StitchWorldRequest* request = found->second;
            {
                std::lock_guard<std::mutex> hold(m_idsLock);
                StitchWorldBatch*& inFlight = m_inFlight[request->id];
                if (!inFlight) {
                    inFlight = batch;
                    batch->AddRef();
                }
            }
            // Copied now because the request may be withdrawn and deleted as soon as the busy bit
            // clears. The failure path below looks it up again by this id.
            const uint64_t id = request->id;
            request->creationFlags.fetch_or(StitchWorldRequest::kBusy);
            worker.unlock();
            const bool stitched = StitchRequest(request, batch);
            // A remover waits for this bit with the worker lock held: it is
            // cleared first, and the request is the remover's from then on.
            request->creationFlags.fetch_and(~StitchWorldRequest::kBusy);
            worker.lock();
            auto still = stitched ? m_requests.end() : m_requests.find(id);
            if (still != m_requests.end())
                NoteFailure(still->second);
        }
        delete record;
        m_queuedAdds.fetch_sub(1);
        record = next;
    }
    batch->busy.fetch_sub(1);
    batch->Release();
}

// The count covers the first try too: a request is put back for each of its first kMaxRetries
// failures, and the next one ends the retries. The pieces placed so far stay on show until the
// request is removed.
void StitchedMeshWorld::NoteFailure(StitchWorldRequest* request)
{
    if (request->stateFlags & StitchWorldRequest::kWithdrawn)
        return;
    if (++request->retries > kMaxRetries) {
        Zel::LogWarning("StitchedMeshWorld::RetryFailed> request %llu gave up after %u tries; its other pieces stay",
                        static_cast<unsigned long long>(request->id), kMaxRetries);
        return;
    }
    if (request->stateFlags & StitchWorldRequest::kPriority)
        m_priorityRetry.insert(request);
    else
        m_retry.insert(request);
}

// Takes the request's pieces out of their buffers and moves the request to the delete list. The
// flag set first makes a second call for the same id return early and makes StitchRequest refuse
// the request. The worker lock must be held.
void StitchedMeshWorld::WithdrawRequest(uint64_t id)
{
    auto found = m_requests.find(id);
    if (found == m_requests.end())
        return;
    StitchWorldRequest* request = found->second;
    if (request->stateFlags & StitchWorldRequest::kWithdrawn)
        return;
    request->stateFlags |= StitchWorldRequest::kWithdrawn;
    auto chain = m_chains.find(request->owner);
    if (chain != m_chains.end())
        for (PendingAdd* record = chain->second.first; record; record = record->next)
            if (record->alive && record->id == id)
                record->alive = false;
    StitchWorldBatch* batch = OpenBatch(request->owner);
    batch->AddRef();
    // The worker stitches without the worker lock; it is done with the request once this clears.
    while (request->creationFlags.load() & StitchWorldRequest::kBusy)
        std::this_thread::yield();
    for (StitchWorldPiece* piece : request->pieces) {
        m_indexTotal.fetch_sub(piece->indexCount);
        m_vertexTotal.fetch_sub(piece->vertexCount);
        StitchWorldBuffer* buffer = piece->buffer;
        if (buffer) {
            // The buffer must let go of the piece before it is deleted below, and it is marked
            // dirty so that the next rebuild drops the geometry.
            buffer->RemovePiece(piece, batch);
            std::lock_guard<std::mutex> hold(m_setsLock);
            m_dirty.insert(buffer);
        }
        delete piece;
    }
    request->pieces.clear();
    {
        std::lock_guard<std::mutex> hold(m_idsLock);
        auto inFlight = m_inFlight.find(id);
        if (inFlight != m_inFlight.end()) {
            if (inFlight->second)
                inFlight->second->Release();
            m_inFlight.erase(inFlight);
        }
    }
    m_requests.erase(found);
    m_retry.erase(request);
    m_priorityRetry.erase(request);
    request->id = 0;
    {
        // The request is not deleted here: ServiceBuffers empties this list after it has gone
        // through its buffers' commits.
        std::lock_guard<std::mutex> hold(m_deleteLock);
        m_deleteList.push_back(request);
    }
    batch->Release();
    Wake();
}

// Ties the completion to its owner's open batch. One that is not ready yet holds the batch, and so
// holds back the changes in it, until PollCompletions finds it ready and drops the hold.
void StitchedMeshWorld::ProcessCompletion(StitchWorldCompletion* completion)
{
    StitchWorldBatch* batch = OpenBatch(completion->GetOwner());
    batch->AddRef();
    if (completion->IsReady())
        completion->MarkFired();
    else
        batch->Hold(completion);
    PendingCompletion entry;
    entry.completion = completion;
    entry.batch = batch;
    // Changes of its owner already closed but not yet shown come first.
    if (auto closed = m_closedBatches.find(completion->GetOwner()); closed != m_closedBatches.end())
        for (StitchWorldBatch* earlier : closed->second)
            if (earlier->HasWork()) {
                earlier->AddRef();
                entry.after.push_back(earlier);
            }
    std::lock_guard<std::mutex> hold(m_completionsLock);
    m_completions.push_back(std::move(entry));
}

// Tries each failed request once, priority ones first. They share a batch of their own, closed at
// the end, because the batches they first came in may be closed by now. Returns true when nothing
// failed again.
bool StitchedMeshWorld::RetryFailed()
{
    if (m_retry.empty() && m_priorityRetry.empty())
        return true;
    auto* batch = new StitchWorldBatch();
    bool clean = true;
    for (std::set<StitchWorldRequest*>* set : {&m_priorityRetry, &m_retry}) {
        std::set<StitchWorldRequest*> pass;
        // The set is emptied before the loop because NoteFailure puts requests that fail again
        // back into it. They then wait for the next call instead of being met again in this one.
        pass.swap(*set);
        for (StitchWorldRequest* request : pass) {
            if (request->stateFlags & StitchWorldRequest::kWithdrawn)
                continue;
            if (!StitchRequest(request, batch)) {
                clean = false;
                NoteFailure(request);
            }
        }
    }
    batch->Close();
    batch->Release();
    return clean;
}

// Closes each owner's batch that has no records queued and no stitching under way. Until then all
// of an owner's changes gather in one batch, and buffers hold back the builds that contain them,
// so this has to run regularly for anything to show.
void StitchedMeshWorld::PurgeIdleBatches()
{
    bool closed = false;
    {
        std::lock_guard<std::mutex> worker(m_workerLock);
        for (auto it = m_openBatches.begin(); it != m_openBatches.end();) {
            if (m_chains.count(it->first) == 0 && it->second->busy.load() <= 0) {
                it->second->Close();
                closed = true;
                // Kept while its changes have yet to show: a completion queued meanwhile waits for them.
                if (it->second->HasWork())
                    m_closedBatches[it->first].push_back(it->second);
                else
                    it->second->Release();
                it = m_openBatches.erase(it);
            } else {
                ++it;
            }
        }
        // Second sweep: closed batches whose changes have since shown lose the table's reference,
        // and an owner's entry goes with its last batch.
        for (auto it = m_closedBatches.begin(); it != m_closedBatches.end();) {
            std::erase_if(it->second, [](StitchWorldBatch* batch) {
                if (batch->HasWork())
                    return false;
                batch->Release();
                return true;
            });
            it = it->second.empty() ? m_closedBatches.erase(it) : std::next(it);
        }
    }
    // Builds waiting for these batches may go now.
    if (closed)
        Wake();
}

// --- Stitching ---------------------------------------------------------------

bool StitchedMeshWorld::StitchRequest(StitchWorldRequest* request, StitchWorldBatch* batch)
{
    if (request->stateFlags & StitchWorldRequest::kWithdrawn)
        return false;
    bool failed = false;
    const uint32_t count = request->GetPieceCount();
    for (uint32_t i = 0; i < count; ++i) {
        // On a retry only the gaps are filled. If pieces 0 and 2 of three were placed and 1 got no
        // buffer, the next call skips 0 and 2; without this check they would be added twice.
        if (request->stateFlags & StitchWorldRequest::kStitchedBefore) {
            bool placed = false;
            for (const StitchWorldPiece* piece : request->pieces)
                placed = placed || piece->pieceIndex == i;
            if (placed)
                continue;
        }
        bool unplaceable = false;
        StitchWorldBuffer* buffer = FindOrCreateBuffer(*request, i, unplaceable);
        if (!buffer) {
            failed = failed || !unplaceable;
            continue;
        }
        if (request->stateFlags & StitchWorldRequest::kMarksBuffers)
            buffer->Mark();
        auto* piece = new StitchWorldPiece();
        piece->buffer = buffer;
        piece->request = request;
        piece->pieceIndex = i;
        piece->batch = batch;
        piece->vertexCount = request->GetPieceVertexCount(i);
        piece->indexCount = request->GetPieceIndexCount(i);
        buffer->AddPiece(piece, batch);
        request->pieces.insert(piece);
        {
            std::lock_guard<std::mutex> hold(m_setsLock);
            m_dirty.insert(buffer);
        }
        // Drops the reference FindOrCreateBuffer took for the caller. It must not go earlier, as
        // that reference covers the time in which the buffer does not yet hold the piece.
        buffer->Release();
        m_indexTotal.fetch_add(piece->indexCount);
        m_vertexTotal.fetch_add(piece->vertexCount);
        request->stateFlags |= StitchWorldRequest::kHasPieces;
    }
    request->stateFlags |= StitchWorldRequest::kStitchedBefore;
    return !failed;
}

// Picks, among the material's buffers that match and accept the piece, the one with the most
// committed vertices, so fuller buffers fill up first. Of two with 10000 and 40000 the second is
// taken; on a tie the first found stays. A non-null result carries a reference the caller must
// release.
StitchWorldBuffer* StitchedMeshWorld::FindOrCreateBuffer(const StitchWorldRequest& request, uint32_t piece,
                                                         bool& unplaceable)
{
    unplaceable = false;
    ClientMaterial* material = request.GetPieceMaterial(piece);
    E2::VertexDecl* decl = request.GetPieceDecl(piece);
    if (!material || !decl) {
        unplaceable = true;
        return nullptr;
    }
    const uint32_t indices = request.GetPieceIndexCount(piece);
    const uint32_t vertices = request.GetPieceVertexCount(piece);
    const W2RenderCell block = m_cells == Cells::kBlocks ? StitchWorldBuffer::BlockOf(request.cell) : request.cell;
    std::lock_guard<std::mutex> hold(m_buffersLock);
    StitchWorldBuffer* chosen = nullptr;
    auto range = m_materials.equal_range(material);
    for (auto it = range.first; it != range.second; ++it) {
        StitchWorldBuffer* buffer = it->second;
        const StitchWorldBuffer::Key& key = buffer->GetKey();
        // A buffer's arrays are of one vertex format: a piece of another would be read at the wrong stride.
        if (key.cell != block || key.kind != request.kind || key.decl != decl ||
            !buffer->CanAccept(request, piece))
            continue;
        if (!chosen || buffer->GetCommittedVertexCount() > chosen->GetCommittedVertexCount())
            chosen = buffer;
    }
    if (chosen) {
        chosen->AddRef();
        return chosen;
    }
    // Checked only when no existing buffer took the piece: one that exceeds a whole buffer's limit
    // would not fit a new one either, so retrying is pointless. A piece exactly at the limit still
    // passes.
    if (vertices > m_vertexLimit || indices > m_indexLimit) {
        unplaceable = true;
        return nullptr;
    }
    StitchWorldBuffer::Key key;
    key.cell = block;
    key.material = material;
    key.decl = decl;
    key.kind = request.kind;
    key.asset = request.asset;
    key.world = this;
    StitchWorldBuffer* created = m_factory ? m_factory(key) : StitchWorldBuffer::Create(key);
    // Unplaceable stays false here, so the caller counts this as a failure and the request is
    // tried again.
    if (!created)
        return nullptr;
    m_materials.emplace(material, created);
    // The buffer can take pieces at once, but it is not committed until PlaceNewBuffers has given
    // it a position and put it among the live ones.
    m_newBuffers.push_back(created);
    m_liveBufferCount.fetch_add(1);
    // One reference stays with the world's map, one keeps it until the piece is placed.
    created->AddRef();
    return created;
}

// --- The worker ---------------------------------------------------------------

void StitchedMeshWorld::RunBackgroundWorker()
{
    CXTimingScope scope(CXString::Format("StitchedMesh.BackgroundWorker %p", static_cast<void*>(m_world)));
    WaitForWork();
    while (!m_stop.load()) {
        scope.Begin();
        WorkerStep();
        scope.End();
        RebuildDirtyBuffers();
        {
            std::lock_guard<std::mutex> worker(m_workerLock);
            // An add queued after WorkerStep's own drain may have had its wake cleared there. This
            // drain takes it on and wakes again, so the wait below returns at once instead of
            // running to its timeout.
            DrainQueues();
        }
        ReleaseDeferred();
        {
            std::lock_guard<std::mutex> hold(m_wakeLock);
            // Settle compares this count with the one it read before its turn to learn that the
            // worker has finished a step since.
            ++m_workerSteps;
            m_workerStepped.notify_all();
        }
        WaitForWork();
    }
}

// Handles at most one owner, so that rebuilds get their turn between owners when many are waiting.
// While some remain, the wake flag stays set and the next wait returns at once.
void StitchedMeshWorld::WorkerStep()
{
    std::unique_lock<std::mutex> worker(m_workerLock);
    // Failed requests are tried again between new owners, never in front of them all.
    RetryFailed();
    DrainQueues();
    if (!m_pendingOwners.empty())
        ProcessNextOwner(worker);
    // Retries alone do not keep the worker awake: they come round every wait.
    if (m_pendingOwners.empty()) {
        std::lock_guard<std::mutex> hold(m_wakeLock);
        m_wake = false;
    }
}

// Services a copy of the dirty set, with the sets lock released during each rebuild. A buffer
// destroyed meanwhile has left the set, so the check at the top of the loop skips it before its
// pointer is used.
void StitchedMeshWorld::RebuildDirtyBuffers()
{
    std::unique_lock<std::mutex> sets(m_setsLock);
    if (m_dirty.empty())
        return;
    std::vector<StitchWorldBuffer*> pass(m_dirty.begin(), m_dirty.end());
    for (StitchWorldBuffer* buffer : pass) {
        if (m_dirty.count(buffer) == 0)
            continue;
        // Names the buffer being rebuilt. DestroyBuffer waits until this moves on, which keeps the
        // buffer alive while the lock is released.
        m_cursor = buffer;
        sets.unlock();
        const bool more = buffer->Service(false);
        sets.lock();
        if (!more)
            m_dirty.erase(buffer);
    }
    m_cursor = nullptr;
}

void StitchedMeshWorld::ReleaseDeferred()
{
    // The count is fixed at the start, so objects queued while this runs wait for the next call
    // and the loop is sure to end.
    size_t count;
    {
        std::lock_guard<std::mutex> hold(m_releaseLock);
        count = m_releaseQueue.size();
    }
    for (size_t i = 0; i < count; ++i) {
        // Declared outside the locked block so that its reference is dropped after the lock is
        // released. The object's destruction may then call DeferRelease without blocking on
        // itself.
        CXAutoReference<E2::RefClientObject> object;
        {
            std::lock_guard<std::mutex> hold(m_releaseLock);
            if (m_releaseQueue.empty())
                return;
            object = std::move(m_releaseQueue.front());
            m_releaseQueue.pop_front();
        }
    }
}

// --- The command thread ---------------------------------------------------------

void StitchedMeshWorld::UpdateInFence(float, uint32_t)
{
    ServiceBuffers();
}

// Vertices are stored relative to the buffer's own cell, so when the render origin moves only this
// offset changes and no geometry has to be rebuilt.
Zel::Vector3 StitchedMeshWorld::RenderPositionOf(const StitchWorldBuffer& buffer, const W2RenderCell& origin) const
{
    return Zel::Vector3{buffer.GetKey().cell.OffsetX(origin), buffer.GetKey().cell.OffsetY(origin), 0.0f};
}

void StitchedMeshWorld::PlaceNewBuffers()
{
    const W2RenderCell origin = GetOriginCell();
    std::lock_guard<std::mutex> hold(m_buffersLock);
    for (StitchWorldBuffer* buffer : m_newBuffers) {
        buffer->SetRenderPosition(RenderPositionOf(*buffer, origin));
        std::lock_guard<std::mutex> sets(m_setsLock);
        m_live.insert(buffer);
        m_dirty.insert(buffer);
    }
    m_newBuffers.clear();
}

void StitchedMeshWorld::PollCompletions()
{
    std::lock_guard<std::mutex> hold(m_completionsLock);
    for (PendingCompletion& entry : m_completions) {
        if (entry.completion->IsFired() || !entry.completion->IsReady())
            continue;
        entry.completion->MarkFired();
        entry.batch->Drop(entry.completion);
    }
}

void StitchedMeshWorld::ServiceBuffers()
{
    PlaceNewBuffers();
    m_servicePass.fetch_add(1);
    // Runs before the commits, so a build whose last hold was one of these completions can show in
    // this same pass.
    PollCompletions();
    const bool force = IsClosed() && !CXThread::IsRunning();
    std::vector<StitchWorldBuffer*> live;
    {
        std::lock_guard<std::mutex> hold(m_setsLock);
        // A copy, because the commits run without the sets lock and DestroyBuffer takes buffers
        // out of m_live.
        live.assign(m_live.begin(), m_live.end());
    }
    std::vector<StitchWorldBuffer*> dead;
    // Once the worker is gone the rebuilds happen here.
    const bool stopping = m_workerGone.load();
    for (StitchWorldBuffer* buffer : live) {
        if (stopping)
            buffer->Service(true);
        buffer->Commit(force);
        if (buffer->IsDead())
            dead.push_back(buffer);
    }
    if (!dead.empty()) {
        std::lock_guard<std::mutex> worker(m_workerLock);
        for (StitchWorldBuffer* buffer : dead)
            DestroyBuffer(buffer);
    }
    std::vector<StitchWorldRequest*> withdrawn;
    {
        std::lock_guard<std::mutex> hold(m_deleteLock);
        withdrawn.swap(m_deleteList);
    }
    for (StitchWorldRequest* request : withdrawn)
        delete request;
}

// The caller holds the worker lock, so no new stitching work can begin meanwhile. Taking the
// buffer out of m_materials comes first, after which FindOrCreateBuffer can no longer choose it;
// the final Release gives up the map's reference.
void StitchedMeshWorld::DestroyBuffer(StitchWorldBuffer* buffer)
{
    {
        std::lock_guard<std::mutex> hold(m_buffersLock);
        // Asked again because the worker may have placed a piece in the buffer between the check
        // in ServiceBuffers and the taking of the worker lock.
        if (!buffer->IsDead())
            return;
        auto range = m_materials.equal_range(buffer->GetKey().material);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == buffer) {
                m_materials.erase(it);
                break;
            }
        m_liveBufferCount.fetch_sub(1);
    }
    {
        std::unique_lock<std::mutex> sets(m_setsLock);
        // Never while the worker rebuilds it.
        while (m_cursor == buffer) {
            sets.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sets.lock();
        }
        m_live.erase(buffer);
        m_dirty.erase(buffer);
    }
    buffer->Destroy();
    buffer->Release();
}

void StitchedMeshWorld::OnRenderOriginMoved(const Zel::Vector3&)
{
    const W2RenderCell origin = GetOriginCell();
    std::lock_guard<std::mutex> hold(m_setsLock);
    for (StitchWorldBuffer* buffer : m_live)
        buffer->SetRenderPosition(RenderPositionOf(*buffer, origin));
}

// --- The world thread -------------------------------------------------------------

void StitchedMeshWorld::OnWorldUpdate()
{
    if (m_mode == RunMode::kDrivenByWorld)
        PurgeIdleBatches();
    else
        Post([this] { PurgeIdleBatches(); });
    ReleaseFinished();
}

// One full turn on the calling thread: posted commands, stitching, rebuilds, commits, then the
// batch and completion upkeep. Unlike WorkerStep it goes through every pending owner, and batches
// closed at its end let their builds show in a later turn.
void StitchedMeshWorld::RunWorldTurn()
{
    Execute(0);
    if (!m_stop.load()) {
        {
            std::unique_lock<std::mutex> worker(m_workerLock);
            RetryFailed();
            DrainQueues();
            while (!m_pendingOwners.empty())
                ProcessNextOwner(worker);
        }
        RebuildDirtyBuffers();
        ReleaseDeferred();
    }
    ServiceBuffers();
    OnWorldUpdate();
}

// Goes through the stages one after another, each under its own lock, so the answer holds only if
// nobody adds work meanwhile.
bool StitchedMeshWorld::IsSettled()
{
    {
        std::lock_guard<std::mutex> worker(m_workerLock);
        if (!m_pendingOwners.empty() || !m_retry.empty() || !m_priorityRetry.empty())
            return false;
        std::lock_guard<std::mutex> queue(m_queueLock);
        if (!m_addQueue.empty() || !m_removeQueue.empty() || !m_completionQueue.empty())
            return false;
    }
    {
        std::lock_guard<std::mutex> hold(m_idsLock);
        if (!m_inFlight.empty())
            return false;
    }
    {
        std::lock_guard<std::mutex> hold(m_completionsLock);
        if (!m_completions.empty())
            return false;
    }
    {
        std::lock_guard<std::mutex> hold(m_deleteLock);
        if (!m_deleteList.empty())
            return false;
    }
    std::vector<StitchWorldBuffer*> buffers;
    GetBuffers(buffers);
    bool settled = true;
    {
        std::lock_guard<std::mutex> hold(m_buffersLock);
        settled = m_newBuffers.empty();
    }
    for (StitchWorldBuffer* buffer : buffers) {
        settled = settled && !buffer->HasUnshownChanges();
        buffer->Release();
    }
    if (settled) {
        std::lock_guard<std::mutex> hold(m_setsLock);
        settled = m_dirty.empty();
    }
    return settled && QueuedCount() == 0;
}

bool StitchedMeshWorld::WorkerHasWork()
{
    {
        std::lock_guard<std::mutex> worker(m_workerLock);
        if (!m_pendingOwners.empty() || !m_retry.empty() || !m_priorityRetry.empty())
            return true;
        std::lock_guard<std::mutex> queue(m_queueLock);
        if (!m_addQueue.empty() || !m_removeQueue.empty() || !m_completionQueue.empty())
            return true;
    }
    std::lock_guard<std::mutex> hold(m_setsLock);
    return !m_dirty.empty();
}

// At least one turn runs whatever the timeout, since the clock is read only after a turn has
// failed to settle the world.
bool StitchedMeshWorld::Settle(int64_t timeoutMillis)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
        uint64_t steps;
        {
            std::lock_guard<std::mutex> hold(m_wakeLock);
            // Read before the turn. A worker step that ends during it already makes the counts
            // differ, so the wait below does not sleep through news it has missed.
            steps = m_workerSteps;
        }
        RunWorldTurn();
        if (IsSettled())
            return true;
        if (std::chrono::steady_clock::now() >= until) {
            Zel::LogWarning("StitchedMeshWorld::Settle> not settled after %lld ms; %u requests in flight",
                            static_cast<long long>(timeoutMillis), GetPendingRequestCount());
            return false;
        }
        // With the worker idle only more turns can change the answer (a
        // completion waits a turn past its publication); otherwise its next
        // step may.
        if (m_mode == RunMode::kDrivenByWorld) {
            // What is left waits on someone else (a server's load): look again shortly.
            std::unique_lock<std::mutex> lock(m_wakeLock);
            m_workerStepped.wait_for(lock, std::chrono::milliseconds(1), [&] { return m_stop.load(); });
            continue;
        }
        if (!WorkerHasWork())
            continue;
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_workerStepped.wait_for(lock, std::chrono::milliseconds(kWorkerWaitMillis),
                                 [&] { return m_workerSteps != steps || m_stop.load(); });
    }
}

// Completions whose batches have settled are moved out under the lock and deleted after it. Then
// the in-flight ids of finished batches go; an entry with no batch yet belongs to a request still
// waiting to be stitched and stays.
void StitchedMeshWorld::ReleaseFinished()
{
    const uint32_t pass = m_servicePass.load();
    std::vector<PendingCompletion> finished;
    {
        std::lock_guard<std::mutex> hold(m_completionsLock);
        for (auto it = m_completions.begin(); it != m_completions.end();) {
            // Every batch is asked, so all are seen settled in the same pass.
            bool settled = it->batch->IsSettled(pass);
            for (StitchWorldBatch* earlier : it->after)
                settled = earlier->IsSettled(pass) && settled;
            if (settled) {
                finished.push_back(std::move(*it));
                it = m_completions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The completions' actions run without the lock: they may add work.
    for (PendingCompletion& entry : finished) {
        delete entry.completion;
        entry.batch->Release();
        for (StitchWorldBatch* earlier : entry.after)
            earlier->Release();
    }
    std::lock_guard<std::mutex> hold(m_idsLock);
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        StitchWorldBatch* batch = it->second;
        if (batch && (batch->IsComplete() || batch->IsOnlyHolder())) {
            batch->Release();
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
}

// Fires every completion, ready or not, and runs its action. At shutdown a completion that never
// became ready would otherwise hold its batch, and the builds waiting on it, forever.
void StitchedMeshWorld::FlushCompletions()
{
    std::list<PendingCompletion> all;
    {
        std::lock_guard<std::mutex> hold(m_completionsLock);
        all.swap(m_completions);
    }
    for (PendingCompletion& entry : all) {
        if (!entry.completion->IsFired()) {
            entry.completion->MarkFired();
            entry.batch->Drop(entry.completion);
        }
        delete entry.completion;
        entry.batch->Release();
        for (StitchWorldBatch* earlier : entry.after)
            earlier->Release();
    }
}

void StitchedMeshWorld::StopWorker()
{
    m_stop.store(true);
    Wake();
    std::lock_guard<std::mutex> worker(m_workerLock);
    DrainQueues();
}

// The order matters: close to new work, stop both threads, then finish on this thread what they
// left. From m_workerGone on, ServiceBuffers does the rebuilds itself, and with the command thread
// ended its commits are forced and do not wait for loading.
void StitchedMeshWorld::Shutdown(bool removeAll)
{
    if (!IsClosed())
        Close();
    {
        std::lock_guard<std::mutex> worker(m_workerLock);
        m_stop.store(true);
    }
    Wake();
    CXThread::StopAndWait();
    m_worker.reset();
    m_workerGone.store(true);
    FlushCompletions();
    {
        std::unique_lock<std::mutex> worker(m_workerLock);
        DrainQueues();
        while (!m_pendingOwners.empty())
            ProcessNextOwner(worker);
        if (removeAll) {
            // The ids are copied first because WithdrawRequest erases from m_requests, which would
            // break a loop running over it.
            std::vector<uint64_t> ids;
            for (auto& entry : m_requests)
                ids.push_back(entry.first);
            for (uint64_t id : ids)
                WithdrawRequest(id);
        }
        DrainQueues();
        while (!m_pendingOwners.empty())
            ProcessNextOwner(worker);
        RetryFailed();
    }
    // Completions still queued at the first flush were taken on by the drains since.
    FlushCompletions();
    // Batches must be closed before the last services, because a build waits for every pending
    // group to close. The deferred releases come last, since the commits queue the nodes they
    // replace.
    PurgeIdleBatches();
    ServiceBuffers();
    ServiceBuffers();
    ReleaseDeferred();
}
