/*
 * Creates the worker threads of each type and drives them through a transition table whose
 * handlers are the static functions below. Calls that change state take the lock and feed an
 * input; a handler may feed a further input itself, so one call can run a whole switch. A switch
 * pauses the threads, clears the mode mask and waits for the busy set to empty; Enter then
 * installs the new mask and resumes the threads that match it. Termination waits in the same way
 * until every listed thread is marked as ended. Initialize has to come before SetThreadMode.
 */
#include "threads/RenderThreadManager.h"
#include "manager/ServerBinding.h"

#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "stages/RenderWorkStageManager.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace E2 {

namespace {

constexpr const char* kSourceFile = "engine/RenderServer/RenderThreadManager";
constexpr const char* kTerminatedEvent = "renderThreadTerminated_RenderManagerIntEvt";

// Shared by the whole process, not kept per manager; changing it does not touch a machine that is
// already running.
std::atomic<int32_t> g_configuredMode{RenderThreadManager::GTM_SingleThreadMode};

// Scoped lock: the destructor unlocks on every return path, which the many early returns under the
// lock depend on.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

struct TypeRow
{
    const char* name;
    int32_t contextKind;
    int32_t activity;
};
// Indexed by thread type, so the row order must follow the ThreadType values. The last number
// holds the mode bits a thread works in: 4 is multi only, 6 (2 + 4) is single and multi, and
// 0x8006 adds a bit outside the idle, single and multi masks. The draw row's 4 lasts only until
// Enter replaces it.
constexpr TypeRow kTypes[RenderThreadManager::kTypeCount] = {
    {"E2::QueueUpdate", 1, 4}, {"E2::Cull", 2, 4},    {"E2::Draw", 3, 4},
    {"E2::Swap", 3, 4},        {"E2::AuxCull", 1, 6}, {"E2::AsyncLoad", 1, 0x8006},
};

// Only the text is lowered, so word must be passed in lower case.
bool ContainsNoCase(const char* text, const char* word)
{
    std::string t(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t.find(word) != std::string::npos;
}

RenderThreadManager* Self(void* owner)
{
    return static_cast<RenderThreadManager*>(owner);
}

} // namespace

// The event does not own the thread. The receiver only compares the pointer with its lists and
// never follows it.
RenderThreadTerminatedEvent::RenderThreadTerminatedEvent(RenderThread* thread)
    : Zel::EventMsgBase(Zel::PString(kTerminatedEvent)), m_thread(thread)
{
}

RenderThreadManager::RenderThreadManager(RenderServerManager* server)
    : m_server(server), m_machine(TM_Undefined, this, &FSMMarkers::DoNothingReturnFalse, &Build)
{
    ServerBinding::Publish(ServerBinding::kThreads, this);
    m_listener = new Zel::EventCallCppP<RenderThreadManager>(Zel::PString("RenderThreadManager"), this,
                                                             &RenderThreadManager::OnRenderThreadTerminated);
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    // Without a registry the flag becomes false, and Abort and the destructor then skip the
    // removal.
    m_listening = registry && registry->AddListener(Zel::PString(kTerminatedEvent), m_listener, false);
}

RenderThreadManager::~RenderThreadManager()
{
    ServerBinding::Withdraw(ServerBinding::kThreads, this);
    std::vector<RenderThread*> left;
    {
        Hold hold(m_lock);
        // Abort may have removed the listener already; the flag prevents a second removal. Once it
        // is gone, the threads ended below no longer feed this machine.
        if (m_listening) {
            m_listening = false;
            if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry())
                registry->RemoveListener(Zel::PString(kTerminatedEvent), *m_listener);
        }
        for (auto& list : m_lists) {
            for (Element& e : list)
                left.push_back(e.thread);
            list.clear();
        }
    }
    // Threads still here were never terminated: end them without the lock,
    // which they take on their way out.
    m_running.store(false);
    // All threads are woken before the first Stop, so they wind down side by side instead of one
    // after another.
    for (RenderThread* thread : left)
        thread->WakeForExit();
    // The result of Stop decides whether the object may be freed; otherwise it is left alone.
    for (RenderThread* thread : left)
        if (thread->Stop())
            delete thread;
    m_listener->Release();
}

RenderThreadManager* RenderThreadManager::GetPublished()
{
    return static_cast<RenderThreadManager*>(ServerBinding::Published(ServerBinding::kThreads));
}

int32_t RenderThreadManager::GetConfiguredThreadMode()
{
    return g_configuredMode.load();
}

void RenderThreadManager::SetConfiguredThreadMode(int32_t mode)
{
    g_configuredMode.store(mode);
}

// Null, or a value with neither word, keeps the current mode. "single" is tested first and wins if
// both occur; "MultiThreaded" is lowered, contains "multi" and gives 3.
void RenderThreadManager::ReadThreadModeSetting(const char* value)
{
    if (!value)
        return;
    if (ContainsNoCase(value, "single"))
        g_configuredMode.store(GTM_SingleThreadMode);
    else if (ContainsNoCase(value, "multi"))
        g_configuredMode.store(GTM_MultiThreadMode);
}

const char* RenderThreadManager::TypeName(int32_t type)
{
    return type >= 0 && type < kTypeCount ? kTypes[type].name : "";
}

// Handlers that feed a follow-up input rely on the next state being in force while they run: apart
// from the error state, MI_AllThreadsSynchronized has rows only in the three synchronizing states,
// yet BeginSync can feed it at once.
void RenderThreadManager::Build(Machine& m)
{
    const FSMMarkers::Handler ok = &FSMMarkers::ReturnTrue;
    m.Set(TM_Undefined, MI_Initialize, TM_Initializing, &CreateThreads);
    // Terminating or checking before Initialize counts as success, so callers need not track
    // whether threads exist.
    m.Set(TM_Undefined, MI_Terminate, TM_Undefined, nullptr, ok);
    m.Set(TM_Undefined, MI_CheckThreadState, TM_Undefined, nullptr, ok);
    m.Set(TM_Undefined, MI_UnconditionalAbort, TM_Error, nullptr, ok);

    // No synchronizing step here: Enter has not released any thread yet, so there is none to wait
    // for.
    m.Set(TM_Initializing, MI_SwitchToIdle, TM_Idle, &EnterIdle);
    m.Set(TM_Initializing, MI_SwitchToSingle, TM_SingleThread, &EnterSingle);
    m.Set(TM_Initializing, MI_SwitchToMulti, TM_MultiThread, &EnterMulti);
    m.Set(TM_Initializing, MI_CheckThreadState, TM_Initializing, nullptr, ok);

    m.Set(TM_Idle, MI_SwitchToIdle, TM_Idle, nullptr, ok);
    // A shutdown idle resumes threads while the machine stays in this state, so their reports can
    // arrive here and are accepted without effect.
    m.Set(TM_Idle, MI_ThreadSynchronized, TM_Idle, nullptr, ok);
    m.Set(TM_Idle, MI_SwitchToSingle, TM_SynchronizingForSingle, &BeginSync);
    m.Set(TM_Idle, MI_SwitchToMulti, TM_SynchronizingForMulti, &BeginSync);
    m.Set(TM_Idle, MI_CheckThreadState, TM_Idle, &CheckIdle);

    // A new request during a switch only changes the target: BeginSync runs again, and busy bits
    // still set carry over to the new wait.
    m.Set(TM_SynchronizingForIdle, MI_SwitchToSingle, TM_SynchronizingForSingle, &BeginSync);
    m.Set(TM_SynchronizingForIdle, MI_SwitchToMulti, TM_SynchronizingForMulti, &BeginSync);
    m.Set(TM_SynchronizingForIdle, MI_ThreadSynchronized, TM_SynchronizingForIdle, &ThreadSynced);
    m.Set(TM_SynchronizingForIdle, MI_AllThreadsSynchronized, TM_Idle, &EnterIdle);

    m.Set(TM_SingleThread, MI_SwitchToIdle, TM_SynchronizingForIdle, &BeginSync);
    m.Set(TM_SingleThread, MI_SwitchToSingle, TM_SingleThread, nullptr, ok);
    m.Set(TM_SingleThread, MI_SwitchToMulti, TM_SynchronizingForMulti, &BeginSync);
    m.Set(TM_SingleThread, MI_CheckThreadState, TM_SingleThread, &CheckRunning);

    m.Set(TM_SynchronizingForMulti, MI_SwitchToIdle, TM_SynchronizingForIdle, &BeginSync);
    m.Set(TM_SynchronizingForMulti, MI_SwitchToSingle, TM_SynchronizingForSingle, &BeginSync);
    m.Set(TM_SynchronizingForMulti, MI_ThreadSynchronized, TM_SynchronizingForMulti, &ThreadSynced);
    m.Set(TM_SynchronizingForMulti, MI_AllThreadsSynchronized, TM_MultiThread, &EnterMulti);

    m.Set(TM_MultiThread, MI_SwitchToIdle, TM_SynchronizingForIdle, &BeginSync);
    m.Set(TM_MultiThread, MI_SwitchToSingle, TM_SynchronizingForSingle, &BeginSync);
    m.Set(TM_MultiThread, MI_SwitchToMulti, TM_MultiThread, nullptr, ok);
    m.Set(TM_MultiThread, MI_CheckThreadState, TM_MultiThread, &CheckRunning);

    m.Set(TM_SynchronizingForSingle, MI_SwitchToIdle, TM_SynchronizingForIdle, &BeginSync);
    m.Set(TM_SynchronizingForSingle, MI_SwitchToMulti, TM_SynchronizingForMulti, &BeginSync);
    m.Set(TM_SynchronizingForSingle, MI_ThreadSynchronized, TM_SynchronizingForSingle, &ThreadSynced);
    m.Set(TM_SynchronizingForSingle, MI_AllThreadsSynchronized, TM_SingleThread, &EnterSingle);

    for (int32_t s : {TM_SynchronizingForIdle, TM_SynchronizingForMulti, TM_SynchronizingForSingle})
        m.Set(s, MI_CheckThreadState, s, &CheckSyncing);
    for (int32_t s : {TM_Initializing, TM_Idle, TM_SynchronizingForIdle, TM_SynchronizingForMulti,
                      TM_SynchronizingForSingle, TM_SingleThread, TM_MultiThread}) {
        m.Set(s, MI_Terminate, TM_Terminating, &StartTerminate);
        // A thread that ends on its own takes all the others down with it.
        m.Set(s, MI_ThreadTerminated, TM_Terminating, &StartTerminate);
        m.Set(s, MI_UnconditionalAbort, TM_Error, &AbortAll);
    }
    m.Set(TM_Terminating, MI_ThreadTerminated, TM_Terminating, &ThreadGone);
    m.Set(TM_Terminating, MI_TerminateComplete, TM_Undefined, &FinishTerminate);
    m.Set(TM_Terminating, MI_CheckThreadState, TM_Terminating, &CheckTerminating);
    m.Set(TM_Terminating, MI_UnconditionalAbort, TM_Error, &AbortAll);
    // The error state absorbs every input with success, and nothing leads out of it.
    for (int32_t i = 0; i < InputCount; ++i)
        m.Set(TM_Error, i, TM_Error, nullptr, ok);
}

// The caller must hold m_lock. Calls nest: BeginSync, ThreadSynced and an Enter function can all
// run inside one outer input.
bool RenderThreadManager::Feed(int32_t input, void* argument)
{
    return m_machine.DoInput(input, argument);
}

void RenderThreadManager::Report(const char* summary, const char* details)
{
    if (!m_server)
        return;
    if (RenderIface::RenderFailure* failure = m_server->ReportFailure(5, summary, kSourceFile, __LINE__))
        if (details)
            failure->details = details;
}

// Uses neither the lock nor the lists, so it can be asked before the threads exist. The full plan
// is 7 threads, or 6 without the swap thread.
int32_t RenderThreadManager::GetPlannedThreadCount(int32_t type) const
{
    switch (type) {
    case kQueueUpdate:
    case kCull:
    case kDraw:
    case kAuxCull:
        return 1;
    case kSwap:
        return m_server && m_server->IsFeatureSupported(0) ? 1 : 0;
    case kAsyncLoad:
        return 2;
    default:
        return 0;
    }
}

int32_t RenderThreadManager::GetThreadCount(int32_t type) const
{
    if (type < 0 || type >= kTypeCount)
        return 0;
    Hold hold(m_lock);
    return static_cast<int32_t>(m_lists[type].size());
}

// index counts within the type, not over all threads: with two AsyncLoad threads 0 and 1 are
// valid. A type without threads refuses every index.
bool RenderThreadManager::AssignStage(int32_t type, int32_t index, RenderWorkStage* stage)
{
    if (type < 0 || type >= kTypeCount)
        return false;
    Hold hold(m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_lists[type].size()))
        return false;
    return m_lists[type][index].thread->SetStage(stage);
}

void RenderThreadManager::ForgetStage(const RenderWorkStage* stage)
{
    // Held over the whole sweep, so AssignStage cannot hand the stage to a list that has already
    // been passed.
    Hold hold(m_lock);
    for (auto& list : m_lists)
        for (Element& e : list)
            if (e.thread->GetStage() == stage)
                e.thread->SetStage(nullptr);
}

int32_t RenderThreadManager::GetState() const
{
    Hold hold(m_lock);
    return m_machine.State();
}

uint32_t RenderThreadManager::GetBusySet() const
{
    Hold hold(m_lock);
    return m_busy;
}

// The vector is a copy but the threads are not: the pointers last only until termination or the
// destructor deletes them.
std::vector<RenderThread*> RenderThreadManager::Threads() const
{
    Hold hold(m_lock);
    std::vector<RenderThread*> all;
    for (const auto& list : m_lists)
        for (const Element& e : list)
            all.push_back(e.thread);
    return all;
}

bool RenderThreadManager::Initialize(RenderContext* shared)
{
    Hold hold(m_lock);
    InitArgument argument{0, shared};
    if (!Feed(MI_Initialize, &argument)) {
        Report("Failed to initialize render threads.");
        return false;
    }
    return true;
}

bool RenderThreadManager::CreateThreads(void* owner, void* argument)
{
    RenderThreadManager* self = Self(owner);
    auto* init = static_cast<InitArgument*>(argument);
    int32_t running = 0;
    for (int32_t type = 0; type < kTypeCount; ++type) {
        const int32_t planned = self->GetPlannedThreadCount(type);
        for (int32_t i = 0; i < planned; ++i) {
            // running counts over all types, i within one. With a swap thread AuxCull gets 4 and
            // the AsyncLoad threads 5 and 6; without it they get 3, 4 and 5.
            auto* thread = new RenderThread(self, kTypes[type].name, type, running++, i);
            thread->SetActivityMask(kTypes[type].activity);
            // Listed before Start, so a thread whose start fails is still held by the lists after
            // the early return.
            self->m_lists[type].push_back(Element{thread, 0});
            if (!thread->Start(kTypes[type].contextKind, init ? init->shared : nullptr)) {
                char details[96];
                std::snprintf(details, sizeof details, "Thread: %s\nIndex: %d", kTypes[type].name, i);
                self->Report("Failed to initialize render thread.", details);
                return false;
            }
        }
    }
    return true;
}

// Common end of every switch, run under the lock. Mask, stages and start frame are set before any
// thread is resumed, so a released thread finds them in place. If the stages refuse the mode,
// nobody is resumed.
bool RenderThreadManager::Enter(int32_t mask, int32_t drawActivity, int32_t stageMode)
{
    // In shutdown the mask is -1 and matches any non-zero activity, so even the parked draw thread
    // (0x8000) is resumed; in a plain idle 0x8000 & 1 is 0 and it stays parked.
    m_modeMask.store(m_shutdownIdle.load() ? kMaskAll : mask);
    for (Element& e : m_lists[kDraw])
        e.thread->SetActivityMask(drawActivity);
    RenderWorkStageManager* stages = m_stages.load();
    if (stages && !stages->SetMode(stageMode))
        return false;
    m_startFrame.store(stages ? stages->GetQueueFrame() : 0);
    const int32_t active = m_modeMask.load();
    // In single mode, mask 2 resumes Draw (2), AuxCull (6) and AsyncLoad (0x8006) and leaves
    // QueueUpdate, Cull and Swap (4) at their gates.
    for (auto& list : m_lists)
        for (Element& e : list)
            if (e.thread->GetActivityMask() & active)
                e.thread->Resume();
    return true;
}

bool RenderThreadManager::EnterIdle(void* owner, void*)
{
    return Self(owner)->Enter(kMaskIdle, kDrawParked, GTM_IdleThreadMode);
}

bool RenderThreadManager::EnterSingle(void* owner, void*)
{
    RenderThreadManager* self = Self(owner);
    // The report matters when the last busy thread completes the switch: OnThreadSynchronized
    // ignores the result of the input, so the failure would otherwise leave no trace.
    if (!self->Enter(kMaskSingle, kMaskSingle, GTM_SingleThreadMode)) {
        self->Report("Could not assign the single thread work stage to the draw thread.");
        return false;
    }
    return true;
}

bool RenderThreadManager::EnterMulti(void* owner, void*)
{
    return Self(owner)->Enter(kMaskMulti, kMaskMulti, GTM_MultiThreadMode);
}

bool RenderThreadManager::BeginSync(void* owner, void* argument)
{
    RenderThreadManager* self = Self(owner);
    // Reset first, so that a wait in IdleForShutdown cannot pass on the signal of an earlier
    // switch.
    self->m_modeReached.Reset();
    for (auto& list : self->m_lists)
        for (Element& e : list)
            e.thread->Pause();
    // With mask 0 IsModeActive is false for every activity until Enter stores the new mask.
    self->m_modeMask.store(kMaskSwitching);
    // Nobody inside a stage loop: nobody would report, so the switch completes now.
    return ThreadSynced(owner, argument);
}

// Runs for each report during a switch and once directly from BeginSync. While busy bits remain it
// just succeeds; the call that finds the set empty signals the waiters and finishes the switch.
bool RenderThreadManager::ThreadSynced(void* owner, void*)
{
    RenderThreadManager* self = Self(owner);
    if (self->m_busy != 0)
        return true;
    self->m_modeReached.Set();
    return self->Feed(MI_AllThreadsSynchronized, nullptr);
}

// m_running is cleared before the wake-ups, so a woken thread sees the end request. If the lists
// are empty or every thread is already marked, no further event would come, so termination
// completes right here.
bool RenderThreadManager::StartTerminate(void* owner, void*)
{
    RenderThreadManager* self = Self(owner);
    self->m_running.store(false);
    bool anyLeft = false;
    for (auto& list : self->m_lists)
        for (Element& e : list) {
            if (e.thread->GetActivityMask() != 0)
                e.thread->WakeForExit();
            anyLeft = anyLeft || !e.terminated;
        }
    if (!anyLeft)
        return self->Feed(MI_TerminateComplete, nullptr);
    return true;
}

// OnRenderThreadTerminated sets the mark before feeding this input, so the last thread's own event
// gets past the loop.
bool RenderThreadManager::ThreadGone(void* owner, void*)
{
    RenderThreadManager* self = Self(owner);
    for (auto& list : self->m_lists)
        for (Element& e : list)
            if (!e.terminated)
                return true;
    return self->Feed(MI_TerminateComplete, nullptr);
}

bool RenderThreadManager::FinishTerminate(void* owner, void*)
{
    RenderThreadManager* self = Self(owner);
    for (auto& list : self->m_lists) {
        for (Element& e : list)
            if (e.thread->Stop())
                delete e.thread;
        list.clear();
    }
    // Lists and busy set are cleared before the signal, so a caller released from Terminate finds
    // no threads left.
    self->m_busy = 0;
    self->m_terminateComplete.Set();
    return true;
}

// The threads stay in the lists, where the destructor picks them up.
bool RenderThreadManager::AbortAll(void* owner, void*)
{
    for (auto& list : Self(owner)->m_lists)
        for (Element& e : list)
            e.thread->Abort();
    return true;
}

bool RenderThreadManager::CheckIdle(void* owner, void*)
{
    for (Element& e : Self(owner)->m_lists[kAsyncLoad])
        e.thread->CheckState(0);
    return true;
}

bool RenderThreadManager::CheckRunning(void* owner, void*)
{
    RenderThreadManager* self = Self(owner);
    // In single mode Cull (4 & 2 = 0) is checked with 0 and AuxCull (6 & 2 = 2) with 1.
    for (auto& list : self->m_lists)
        for (Element& e : list)
            e.thread->CheckState((e.thread->GetActivityMask() & self->m_modeMask.load()) ? 1 : 0);
    return true;
}

bool RenderThreadManager::CheckSyncing(void* owner, void*)
{
    for (auto& list : Self(owner)->m_lists)
        for (Element& e : list)
            e.thread->CheckState(2);
    return true;
}

bool RenderThreadManager::CheckTerminating(void* owner, void*)
{
    for (auto& list : Self(owner)->m_lists)
        for (Element& e : list)
            e.thread->CheckState(3);
    return true;
}

// True means the switch was accepted, not that it is complete: while threads are still in their
// loops it finishes later, in OnThreadSynchronized. GTM_Unconfigured (0) is refused like any other
// value outside 1 to 3.
bool RenderThreadManager::SetThreadMode(int32_t mode)
{
    if (mode < GTM_IdleThreadMode || mode > GTM_MultiThreadMode) {
        Report("SetThreadMode: Illegal thread mode.");
        return false;
    }
    Hold hold(m_lock);
    m_requestedMode.store(mode);
    const int32_t input = mode == GTM_IdleThreadMode     ? MI_SwitchToIdle
                          : mode == GTM_SingleThreadMode ? MI_SwitchToSingle
                                                         : MI_SwitchToMulti;
    if (!Feed(input, nullptr)) {
        Report("SetThreadMode: Failure setting thread mode.");
        return false;
    }
    return true;
}

bool RenderThreadManager::IdleForShutdown()
{
    // Never cleared again, so every later Enter opens the mask to all threads.
    m_shutdownIdle.store(true);
    {
        // Already idle: enter it again, so that every thread runs its shutdown stage.
        Hold hold(m_lock);
        if (m_machine.State() == TM_Idle) {
            m_modeReached.Set();
            // Called directly because the table's row for switching from idle to idle does
            // nothing.
            return EnterIdle(this, nullptr);
        }
    }
    if (!SetThreadMode(GTM_IdleThreadMode))
        return false;
    // Waits without the lock, which the reporting threads need in order to clear their busy bits.
    return m_modeReached.Lock(kIdleForShutdownWaitMs);
}

bool RenderThreadManager::Terminate()
{
    {
        Hold hold(m_lock);
        // Threads that ended on their own may have started the termination already.
        const bool already = m_machine.State() == TM_Terminating;
        // The terminating state has no row for MI_Terminate, so the input is not fed a second
        // time.
        if (!already && !Feed(MI_Terminate, nullptr))
            return false;
        // Nothing was running: nothing to wait for.
        if (m_machine.State() == TM_Undefined)
            return true;
    }
    // The terminated events need the lock to mark their threads, so it must be free during this
    // wait.
    return m_terminateComplete.Lock(kTerminateWaitMs);
}

void RenderThreadManager::Abort()
{
    Hold hold(m_lock);
    // The listener goes first, so threads ending because of the abort do not feed the machine.
    if (m_listening) {
        m_listening = false;
        if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry())
            registry->RemoveListener(Zel::PString(kTerminatedEvent), *m_listener);
    }
    Feed(MI_UnconditionalAbort, nullptr);
}

void RenderThreadManager::CheckThreadState()
{
    Hold hold(m_lock);
    Feed(MI_CheckThreadState, nullptr);
}

void RenderThreadManager::OnRenderThreadTerminated(void*, Zel::EventMsgBase* message, int32_t)
{
    if (!GetPublished())
        return;
    auto* ended = dynamic_cast<RenderThreadTerminatedEvent*>(message);
    Hold hold(m_lock);
    // A message of another type marks no thread but is still fed.
    if (ended) {
        bool found = false;
        for (auto& list : m_lists) {
            for (Element& e : list)
                if (e.thread == ended->GetThread()) {
                    e.terminated = 1;
                    found = true;
                    break;
                }
            if (found)
                break;
        }
        // Every server's threads post the event: another server's ending
        // thread is none of this machine's.
        if (!found)
            return;
    }
    Feed(MI_ThreadTerminated, message);
}

void RenderThreadManager::MarkThreadBusy(RenderThread* thread)
{
    Hold hold(m_lock);
    // Running index 0 uses 0x02 and index 6 uses 0x80; bit 0 stays unused.
    m_busy |= 1u << (thread->GetRunningIndex() + 1);
}

void RenderThreadManager::OnThreadSynchronized(RenderThread* thread)
{
    Hold hold(m_lock);
    // Cleared before the input, because ThreadSynced tests the set. With 0x0A busy (indexes 0 and
    // 2), the report of index 0 leaves 0x08 and that of index 2 leaves 0, which completes the
    // switch.
    m_busy &= ~(1u << (thread->GetRunningIndex() + 1));
    Feed(MI_ThreadSynchronized, thread);
}

// Does not delete the thread. Later entries of the type move down: if the first AsyncLoad thread
// leaves, the second becomes index 0 for AssignStage but keeps its running index and busy bit.
void RenderThreadManager::Detach(RenderThread* thread)
{
    Hold hold(m_lock);
    for (auto& list : m_lists)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].thread == thread) {
                list.erase(list.begin() + static_cast<long>(i));
                return;
            }
}

} // namespace E2
