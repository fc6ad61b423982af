/*
 * Builds the stages of a frame, links them into the chain queue-update, cull, draw, swap, and
 * hands them to render threads through the thread manager. SetupStages creates and assigns them;
 * SetMode later changes which stage the draw thread runs, or switches to shutdown stages once
 * shutdown is requested. m_lock guards the stage pointers, while the mode, the stop flags and the
 * frame counters are atomics that stage threads can read without it. DestroyStages and the
 * destructor detach each owned stage from its thread before deleting it.
 */
#include "stages/RenderWorkStageManager.h"
#include "manager/ServerBinding.h"

#include "manager/RenderServerManager.h"
#include "stages/RenderStages.h"
#include "threads/RenderThreadManager.h"

namespace E2 {

namespace {

constexpr int32_t kShutdownQueueRate = 120;

// Scoped lock, so the early failure returns in BuildStages also let go of the section.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

// Sets both directions for one mode, keeping the two stages' links in agreement.
void Link(RenderWorkStage* from, RenderWorkStage* to, int32_t mode)
{
    from->SetNextAt(to, mode);
    to->SetPreviousAt(from, mode);
}

} // namespace

RenderWorkStageManager::RenderWorkStageManager(RenderServerManager* server, RenderThreadManager* threads)
    : m_server(server), m_threads(threads)
{
    for (int32_t i = 0; i < 5; ++i) {
        m_started[i].store(0);
        m_finished[i].store(0);
    }
    ServerBinding::PublishFirst(ServerBinding::kStages, this);
}

RenderWorkStageManager::~RenderWorkStageManager()
{
    DestroyStages();
    std::vector<RenderWorkStage*> additional;
    {
        // The list is emptied under the lock but walked after it, so ForgetStage is not called
        // while m_lock is held by this function.
        Hold hold(m_lock);
        additional.swap(m_additional);
    }
    for (RenderWorkStage* stage : additional)
        if (stage->IsOwnedByManager()) {
            // m_threads is a plain pointer; it is called only while it is still the published
            // thread manager.
            if (m_threads && RenderThreadManager::GetPublished() == m_threads)
                m_threads->ForgetStage(stage);
            delete stage;
        }
    ServerBinding::Withdraw(ServerBinding::kStages, this);
}

RenderWorkStageManager* RenderWorkStageManager::GetPublished()
{
    return static_cast<RenderWorkStageManager*>(ServerBinding::Published(ServerBinding::kStages));
}

// Returns false in every case, so a caller can report and leave in one statement.
bool RenderWorkStageManager::Fail(const char* text)
{
    if (m_server)
        m_server->ReportFailure(5, text, "engine/RenderServer/RenderWorkStageManager", __LINE__);
    return false;
}

bool RenderWorkStageManager::Assign(int32_t type, int32_t index, RenderWorkStage* stage)
{
    return m_threads && m_threads->AssignStage(type, index, stage);
}

// The stages are built under the manager's lock and handed to the threads
// after it is let go: the thread manager's lock comes first in the order.
bool RenderWorkStageManager::SetupStages()
{
    std::vector<Assignment> assignments;
    const bool ok = BuildStages(assignments);
    // Runs after a failed build too. If an auxiliary stage fails to initialize, the four main
    // stages are already listed and still get their threads; a failure before that leaves the list
    // empty.
    for (const Assignment& a : assignments)
        Assign(a.type, a.index, a.stage);
    return ok;
}

bool RenderWorkStageManager::BuildStages(std::vector<Assignment>& assignments)
{
    Hold hold(m_lock);
    m_mode.store(kModeMulti);
    ServerInterfaceMain* iface = m_server ? m_server->GetInterface() : nullptr;
    m_queueUpdate = new RenderQueueUpdateStage(iface);
    m_cull = new RenderCullStage(m_server);
    // The server may supply its own draw and swap stages; the plain ones below fill in for
    // whichever it does not.
    RenderWorkStage* draw = m_server ? m_server->CreateDrawStage() : nullptr;
    RenderSwapStage* swap = m_server ? m_server->CreateSwapStage() : nullptr;
    if (!draw)
        draw = new RenderDrawStage(m_server);
    if (!swap)
        swap = new RenderSwapStage();
    const bool swapThread = m_server && m_server->IsFeatureSupported(0);
    // Without a swap thread, draw and swap become parts of one stage on the draw thread, and that
    // stage deletes them. The proxy takes the swap position in the chain and only points at the
    // real swap stage.
    if (!swapThread) {
        auto* combined = new RenderCombinedStage(false, "DrawSwapStage");
        combined->AddStage(draw);
        combined->AddStage(swap);
        combined->OwnParts();
        // Linked in every mode, so the inner draw stage finds its swap stage whatever mode is
        // current when it posts.
        for (int32_t mode = 0; mode < RenderWorkStage::kModes; ++mode)
            Link(draw, swap, mode);
        m_draw = combined;
        m_swap = new ProxySwapStage(swap);
    } else {
        m_draw = draw;
        m_swap = swap;
    }
    m_single = new RenderCombinedStage(true, "SingleRenderThread");

    if (!m_queueUpdate->Init())
        return Fail("Failed to initialize the queueUpdate work stage.");
    if (!m_cull->Init())
        return Fail("Failed to initialize the cull work stage.");
    if (!m_draw->Init())
        return Fail("Failed to initialize the draw work stage.");
    if (!m_swap->Init())
        return Fail("Failed to initialize the swap work stage.");

    // The chain of a frame, for multi-thread mode and (through the same
    // mailboxes, on one thread) for the single-thread stage.
    for (int32_t mode : {kModeMulti, kModeSingle}) {
        Link(m_queueUpdate, m_cull, mode);
        Link(m_cull, m_draw, mode);
        Link(m_draw, m_swap, mode);
    }

    // Setup ends in single mode, so posts follow the single-mode links until SetMode chooses
    // another.
    m_mode.store(kModeSingle);
    // The order matters: parts run as added, and the first must be the queue because this stage
    // paces its own frames. The parts are not owned, which leaves their deletion to DestroyStages.
    m_single->AddStage(m_queueUpdate);
    m_single->AddStage(m_cull);
    m_single->AddStage(m_draw);
    m_single->AddStage(m_swap);
    if (!m_single->Init())
        return Fail("Failed to initialize the singleThread work stage.");

    // m_single is left out here; SetMode gives it to the draw thread when single mode is chosen.
    assignments.push_back({RenderThreadManager::kQueueUpdate, 0, m_queueUpdate});
    assignments.push_back({RenderThreadManager::kCull, 0, m_cull});
    assignments.push_back({RenderThreadManager::kDraw, 0, m_draw});
    assignments.push_back({RenderThreadManager::kSwap, 0, m_swap});

    const int32_t auxCount = m_threads ? m_threads->GetPlannedThreadCount(RenderThreadManager::kAuxCull) : 0;
    for (int32_t i = 0; i < auxCount; ++i) {
        auto* aux = new AuxCullStage(m_cull);
        // A stage that fails here is not yet in m_additional, so the destructor would not find it
        // and it must be deleted on the spot.
        if (!aux->Init()) {
            delete aux;
            return Fail("Failed to initialize the aux cull work stage.");
        }
        // With two planned threads, indexes 0 and 1 each get a stage of their own, both fed by
        // m_cull.
        m_additional.push_back(aux);
        assignments.push_back({RenderThreadManager::kAuxCull, i, aux});
    }
    const int32_t loadCount = m_threads ? m_threads->GetPlannedThreadCount(RenderThreadManager::kAsyncLoad) : 0;
    for (int32_t i = 0; i < loadCount; ++i) {
        auto* load = new AsyncLoadStage();
        if (!load->Init()) {
            delete load;
            return Fail("Failed to initialize the async work stage.");
        }
        m_additional.push_back(load);
        assignments.push_back({RenderThreadManager::kAsyncLoad, i, load});
    }
    return true;
}

void RenderWorkStageManager::BuildShutdownStages()
{
    // Expects m_lock to be held by SetMode. The flag is set first, and SetMode tests it, so these
    // stages are built once.
    m_shutdownStagesBuilt.store(true);
    m_mode.store(kModeShutdown);
    ServerInterfaceMain* iface = m_server ? m_server->GetInterface() : nullptr;
    auto* queue = new RenderQueueStage(iface);
    queue->Init();
    queue->SetRate(kShutdownQueueRate, 2);
    // This queue stage gets no thread of its own. The list owns it, and the shutdown stages of the
    // queue-update threads borrow it to drain commands.
    m_additional.push_back(queue);
    for (int32_t type = 0; type < RenderThreadManager::kAsyncLoad; ++type) {
        const int32_t count = m_threads ? m_threads->GetThreadCount(type) : 0;
        for (int32_t i = 0; i < count; ++i) {
            // Threads of the other types get a null drain, so the command ring is left to the
            // queue-update type.
            auto* stage = new ShutdownWorkStage(type == RenderThreadManager::kQueueUpdate ? queue : nullptr);
            stage->Init();
            m_additional.push_back(stage);
            Assign(type, i, stage);
        }
    }
}

bool RenderWorkStageManager::SetMode(int32_t threadMode)
{
    Hold hold(m_lock);
    // A requested shutdown overrides threadMode: even an unknown value returns true here.
    if (m_shutdownRequested.load()) {
        if (!m_shutdownStagesBuilt.load())
            BuildShutdownStages();
        return true;
    }
    switch (threadMode) {
    // The incoming numbers are not the mode constants. The mode is stored before the assignment,
    // so a newly assigned stage looks up its links in the new mode.
    case 1:
        m_mode.store(kModeIdle);
        return Assign(RenderThreadManager::kDraw, 0, m_draw);
    case 2:
        m_mode.store(kModeSingle);
        return Assign(RenderThreadManager::kDraw, 0, m_single);
    case 3:
        m_mode.store(kModeMulti);
        return Assign(RenderThreadManager::kDraw, 0, m_draw);
    default:
        return false;
    }
}

void RenderWorkStageManager::DrainThenStopShutdownStages()
{
    // Only raises a flag that DrainRequested reports; returning from here does not mean the stages
    // have drained or stopped.
    m_drainThenStop.store(true);
}

void RenderWorkStageManager::StopShutdownStages()
{
    m_stop.store(true);
}

// The calling thread's server's: another server's stop never ends these
// threads' stages.
bool RenderWorkStageManager::DrainRequested()
{
    // With no published manager the answer is false, so a stage asking this is not told to stop.
    const RenderWorkStageManager* stages = GetPublished();
    return stages && stages->m_drainThenStop.load();
}

bool RenderWorkStageManager::StopRequested()
{
    const RenderWorkStageManager* stages = GetPublished();
    return stages && stages->m_stop.load();
}

void RenderWorkStageManager::DestroyStages()
{
    std::vector<RenderWorkStage*> doomed;
    {
        // Pointers are taken and cleared under the lock, then deleted outside it. A second call
        // finds nothing, and the null test covers a build that stopped partway.
        Hold hold(m_lock);
        // The single-thread stage holds the others as parts; they go on their own.
        for (RenderWorkStage* stage : {static_cast<RenderWorkStage*>(m_single),
                                       static_cast<RenderWorkStage*>(m_queueUpdate), m_cull, m_draw, m_swap})
            if (stage && stage->IsOwnedByManager())
                doomed.push_back(stage);
        m_single = nullptr;
        m_queueUpdate = nullptr;
        m_cull = nullptr;
        m_draw = nullptr;
        m_swap = nullptr;
    }
    for (RenderWorkStage* stage : doomed) {
        // The thread must let go of the stage before the delete, or it could go on running a freed
        // object.
        if (m_threads && RenderThreadManager::GetPublished() == m_threads)
            m_threads->ForgetStage(stage);
        delete stage;
    }
}

int32_t RenderWorkStageManager::GetQueueFrame() const
{
    Hold hold(m_lock);
    RenderQueueStage* queue = m_queueUpdate ? m_queueUpdate->GetQueueStage() : nullptr;
    return queue ? queue->GetExpectedFrame() : 0;
}

RenderQueueStage* RenderWorkStageManager::GetQueueStage() const
{
    Hold hold(m_lock);
    // The lock covers the lookup only; the returned pointer is good until DestroyStages runs.
    return m_queueUpdate ? m_queueUpdate->GetQueueStage() : nullptr;
}

RenderWorkStage* RenderWorkStageManager::GetSingleThreadStage() const
{
    Hold hold(m_lock);
    return m_single;
}

size_t RenderWorkStageManager::GetAdditionalStageCount() const
{
    Hold hold(m_lock);
    return m_additional.size();
}

namespace {

RenderDrawStage* WorkStageDrawStageOf(RenderWorkStage* stage)
{
    // Without a swap thread m_draw is a combined stage, so the draw stage is searched for among
    // its parts. The result is null when the stage in use is not a RenderDrawStage.
    if (auto* combined = dynamic_cast<RenderCombinedStage*>(stage))
        for (RenderWorkStage* part : combined->Parts())
            if (auto* d = dynamic_cast<RenderDrawStage*>(part))
                return d;
    return dynamic_cast<RenderDrawStage*>(stage);
}

} // namespace

RenderDrawStage* RenderWorkStageManager::FindDrawStage() const
{
    Hold hold(m_lock);
    return WorkStageDrawStageOf(m_draw);
}

void RenderWorkStageManager::SetFrameCallbacks(const FrameCallback& callback)
{
    Hold hold(m_lock);
    if (RenderDrawStage* draw = WorkStageDrawStageOf(m_draw))
        draw->SetFrameCallback(callback);
    RenderSwapStage* swap = dynamic_cast<RenderSwapStage*>(m_swap);
    // The proxy is itself a RenderSwapStage, so the cast above accepts it. The callback must go to
    // the inner stage, since the proxy never swaps.
    if (auto* proxy = dynamic_cast<ProxySwapStage*>(m_swap))
        swap = proxy->GetInner();
    if (swap)
        swap->SetDoneCallback(callback);
}

void RenderWorkStageManager::SetQueueCallback(const QueueCallback& callback)
{
    // m_lock is not held here; GetQueueStage takes it for the lookup and the callback is set after
    // it is released.
    if (RenderQueueStage* queue = GetQueueStage())
        queue->SetFrameCallback(callback);
}

void RenderWorkStageManager::NoteFrame(int32_t kind, int32_t frame, bool started)
{
    // Kinds 1 to 5, command queue to swap, use slots 0 to 4, so cull (3) goes to slot 2. Others,
    // such as a combined stage (9), are not recorded, which keeps the index in range.
    if (kind < 1 || kind > 5)
        return;
    (started ? m_started : m_finished)[kind - 1].store(frame);
}

int32_t RenderWorkStageManager::GetLastStarted(int32_t kind) const
{
    // Zero means either an unrecorded kind or no frame noted yet.
    return kind >= 1 && kind <= 5 ? m_started[kind - 1].load() : 0;
}

int32_t RenderWorkStageManager::GetLastFinished(int32_t kind) const
{
    return kind >= 1 && kind <= 5 ? m_finished[kind - 1].load() : 0;
}

} // namespace E2
