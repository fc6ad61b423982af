/*
 * Drives a render fence through a state machine fed from two sides, the client's start and finish
 * and the server's start and finish. Feed hands the machine an input together with an InputRecord,
 * and the transition handlers answer through that record with a result code or a command for the
 * request queue. ClientInput carries out the command once the lock is released. A full cycle ends
 * in FS_Finished, where the callback runs and from where the client can start the fence again.
 */
#include "fence/RenderFence.h"

#include "interface/RenderInterfaceValues.h"

namespace E2::RenderIface {

namespace {

// Scoped lock that can be let go early. The held flag keeps the destructor from unlocking a second
// time after an explicit Unlock, which ServerFinish relies on.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { Unlock(); }
    void Unlock()
    {
        if (held) {
            held = false;
            section.Unlock();
        }
    }
    Zel::CriticalSection& section;
    bool held = true;
};

} // namespace

RenderFence::RenderFence(const Zel::PString& name)
    : m_machine(FS_Uninitialized, this, &FSMMarkers::DoNothingReturnFalse, &Build), m_name(name)
{
}

// The client's finish and the server's start may come in either order. From FS_Queued the path
// runs through FS_QueuedAndDequeued or FS_StartedAwatingFinish, and both meet in
// FS_StartedAndDequeued. Rows for inputs that are not allowed name their own state as the next
// one, so a refusal leaves the fence where it was.
void RenderFence::Build(Machine& m)
{
    using M = FSMMarkers::Handler;
    const M ok = &FSMMarkers::ReturnTrue;
    const M refuse = &FSMMarkers::DoNothingReturnFalse;
    m.Set(FS_Uninitialized, FI_ClientStart, FS_Queued, &StartAndQueueInsert);
    m.Set(FS_Uninitialized, FI_ClientFinish, FS_Uninitialized, &Code4);
    m.Set(FS_Uninitialized, FI_ServerStart, FS_Uninitialized, nullptr, refuse);
    m.Set(FS_Uninitialized, FI_ServerFinish, FS_Uninitialized, nullptr, refuse);

    m.Set(FS_Queued, FI_ClientStart, FS_Queued, &Code5);
    m.Set(FS_Queued, FI_ClientFinish, FS_QueuedAndDequeued, &QueueRemove);
    m.Set(FS_Queued, FI_ServerStart, FS_StartedAwatingFinish, nullptr, ok);
    m.Set(FS_Queued, FI_ServerFinish, FS_Queued, nullptr, refuse);

    m.Set(FS_QueuedAndDequeued, FI_ClientStart, FS_QueuedAndDequeued, &Code5);
    m.Set(FS_QueuedAndDequeued, FI_ClientFinish, FS_QueuedAndDequeued, &Code5);
    m.Set(FS_QueuedAndDequeued, FI_ServerStart, FS_StartedAndDequeued, nullptr, ok);
    m.Set(FS_QueuedAndDequeued, FI_ServerFinish, FS_QueuedAndDequeued, nullptr, refuse);

    m.Set(FS_StartedAwatingFinish, FI_ClientStart, FS_StartedAwatingFinish, &Code5);
    m.Set(FS_StartedAwatingFinish, FI_ClientFinish, FS_StartedAndDequeued, &QueueRemove);
    m.Set(FS_StartedAwatingFinish, FI_ServerStart, FS_StartedAwatingFinish, nullptr, refuse);
    m.Set(FS_StartedAwatingFinish, FI_ServerFinish, FS_StartedAwatingFinish, nullptr, refuse);

    m.Set(FS_StartedAndDequeued, FI_ClientStart, FS_StartedAndDequeued, &Code5);
    m.Set(FS_StartedAndDequeued, FI_ClientFinish, FS_StartedAndDequeued, &Code5);
    m.Set(FS_StartedAndDequeued, FI_ServerStart, FS_StartedAndDequeued, nullptr, refuse);
    // The one row that accepts a server finish: both the client's finish and the server's start
    // must have come first.
    m.Set(FS_StartedAndDequeued, FI_ServerFinish, FS_Finished, nullptr, ok);

    m.Set(FS_Finished, FI_ClientStart, FS_Queued, &StartAndQueueInsert);
    m.Set(FS_Finished, FI_ClientFinish, FS_Finished, &Code5);
    m.Set(FS_Finished, FI_ServerStart, FS_Finished, nullptr, refuse);
    m.Set(FS_Finished, FI_ServerFinish, FS_Finished, nullptr, refuse);
}

bool RenderFence::StartAndQueueInsert(void* owner, void* argument)
{
    auto* fence = static_cast<RenderFence*>(owner);
    auto* record = static_cast<InputRecord*>(argument);
    // The record only points at the caller's callback, so it is copied here. A start without one
    // clears the callback left from the previous cycle.
    fence->m_callback = record->callback ? *record->callback : Callback();
    record->command = kQueueInsert;
    return true;
}

bool RenderFence::QueueRemove(void*, void* argument)
{
    static_cast<InputRecord*>(argument)->command = kQueueRemove;
    return true;
}

bool RenderFence::Code4(void*, void* argument)
{
    auto* record = static_cast<InputRecord*>(argument);
    record->codePresent = 1;
    record->code = kFinishWithoutStart;
    return false;
}

bool RenderFence::Code5(void*, void* argument)
{
    auto* record = static_cast<InputRecord*>(argument);
    record->codePresent = 1;
    record->code = kNotAllowed;
    return false;
}

// The caller must hold m_lock. A code set by a handler wins over the machine's plain yes or no:
// finishing a fence that was never started gives 4 from Code4, not the general 6.
uint32_t RenderFence::Feed(int32_t input, InputRecord& record)
{
    const bool accepted = m_machine.DoInput(input, &record);
    if (record.codePresent)
        return record.code;
    return accepted ? kAccepted : kRefused;
}

// The command is queued after the lock is let go: a producer may wait for
// room in the ring, and the queue thread may be waiting for this lock.
uint32_t RenderFence::ClientInput(int32_t input, const Callback* callback)
{
    InputRecord record;
    record.callback = callback;
    uint32_t result;
    {
        Hold hold(m_lock);
        result = Feed(input, record);
    }
    ServerInterface* iface = ServerInterface::Get();
    if (iface && record.command == kQueueInsert)
        iface->InsertRenderFence(this);
    else if (iface && record.command == kQueueRemove)
        iface->RemoveRenderFence(this);
    return result;
}

uint32_t RenderFence::ClientStart(const Callback& callback)
{
    return ClientInput(FI_ClientStart, &callback);
}

uint32_t RenderFence::ClientFinish()
{
    return ClientInput(FI_ClientFinish, nullptr);
}

// The numbers overlap with those of the client operations: 4 here means never started, while from
// ClientFinish it means the finish was refused for lack of a start.
uint32_t RenderFence::GetStatus() const
{
    Hold hold(m_lock);
    switch (m_machine.State()) {
    case FS_Finished:
        return kStatusFinished;
    case FS_Queued:
    case FS_StartedAwatingFinish:
        return kStatusClientInside;
    case FS_QueuedAndDequeued:
    case FS_StartedAndDequeued:
        return kStatusAwaitingServer;
    case FS_Uninitialized:
        return kStatusUninitialized;
    default:
        return kStatusOutOfRange;
    }
}

int32_t RenderFence::GetState() const
{
    Hold hold(m_lock);
    return m_machine.State();
}

void RenderFence::ServerStart()
{
    Hold hold(m_lock);
    InputRecord record;
    Feed(FI_ServerStart, record);
}

void RenderFence::ServerFinish()
{
    Hold hold(m_lock);
    const int32_t before = m_machine.State();
    InputRecord record;
    Feed(FI_ServerFinish, record);
    // An unchanged state means the finish was refused, so an early or repeated finish does not run
    // the callback.
    if (before == m_machine.State() || !m_callback)
        return;
    // The callback may query the fence, so it runs without the lock.
    Callback callback = m_callback;
    // The copy has to be taken before this point, because a client start may replace m_callback as
    // soon as the lock is free.
    hold.Unlock();
    callback(this);
}

} // namespace E2::RenderIface
