/*
 * Keeps the listeners of one event and reaches them in two ways: Dispatch calls them at once on
 * the caller's thread, Post queues one job per listener with the thread manager. Holders are
 * reference counted, so a removed listener's holder outlives its place in the record while a call
 * or job still needs it. TokenList carries counter values along with the jobs, by which a job can
 * be found out of date.
 */
#include "events/EventListenerRecord.h"

#include "events/ZelEventThreadManager.h"

#include <algorithm>

namespace {
// Shared by all records. Dispatch adds the number of holders it selected, while Post adds one
// however many jobs it queues.
std::atomic<uint64_t> g_dispatches{0};
} // namespace

namespace Zel {

TokenList& TokenList::operator=(const TokenList& other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (this == &other)
        return *this;
    Clear();
    // Copied token by token, so the two lists never share a heap array.
    for (uint32_t i = 0; i < other.m_count; ++i)
        Append(other.At(i).counter, other.At(i).value);
    return *this;
}

// The first three tokens sit inside the object; the fourth moves them to a heap array of six.
void TokenList::Append(std::atomic<uint32_t>* counter, uint32_t value)
{
    if (m_count == 3 && !m_heap) {
        m_capacity = 6;
        m_heap = new EventToken[m_capacity];
        std::copy(m_inline, m_inline + 3, m_heap);
    } else if (m_heap && m_count == m_capacity) {
        // Grows by one step of three: a full array of 6 gives (6 + 1 + 2) / 3 * 3 = 9, and one of
        // 9 gives 12.
        const uint32_t capacity = (m_count + 1 + 2) / 3 * 3;
        EventToken* grown = new EventToken[capacity];
        std::copy(m_heap, m_heap + m_count, grown);
        delete[] m_heap;
        m_heap = grown;
        m_capacity = capacity;
    }
    (m_heap ? m_heap : m_inline)[m_count++] = EventToken{counter, value};
}

void TokenList::Clear()
{
    delete[] m_heap;
    m_heap = nullptr;
    m_count = 0;
    m_capacity = 3;
}

// A token is stale once its counter no longer equals the value noted with it. One changed counter
// is enough; tokens without a counter are skipped and an empty list is never stale.
bool TokenList::IsStale() const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (At(i).counter && At(i).counter->load(std::memory_order_relaxed) != At(i).value)
            return true;
    return false;
}

} // namespace Zel

EventListenerRecord::EventListenerRecord(const Zel::PString& eventName) : m_name(eventName)
{
    m_holders.reserve(m_capacity);
}

EventListenerRecord::~EventListenerRecord()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (Zel::ListenerHolder* holder : m_holders) {
        // Jobs may still hold this holder, so it is marked inactive before the record gives up its
        // own reference.
        holder->active.store(0);
        holder->Release();
    }
    m_holders.clear();
}

bool EventListenerRecord::AddListener(Zel::EventCallBackBase* listener, bool mainThread)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Listeners are compared with Equals and not by address, so an equal one in another object
    // counts as a duplicate and is refused.
    for (Zel::ListenerHolder* holder : m_holders)
        if (holder->listener->Equals(*listener))
            return false;
    auto* holder = new Zel::ListenerHolder(listener);
    // The mark is only ever set here; passing false leaves an earlier mark on the listener as it
    // was.
    if (mainThread)
        listener->mainThread.store(1);
    if (m_holders.size() == m_capacity) {
        // Room grows in steps of four: with 4 holders, (4 + 4) / 4 * 4 = 8.
        m_capacity = uint32_t(m_holders.size() + 4) / 4 * 4;
        m_holders.reserve(m_capacity);
    }
    m_holders.push_back(holder);
    return true;
}

bool EventListenerRecord::RemoveListener(const Zel::EventCallBackBase& listener)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < m_holders.size(); ++i) {
        if (!m_holders[i]->listener->Equals(listener))
            continue;
        m_holders[i]->active.store(0);
        m_holders[i]->Release();
        // The last one moves into its place: the order is not kept.
        m_holders[i] = m_holders.back();
        m_holders.pop_back();
        return true;
    }
    return false;
}

// The holders are retained under the lock and called after it is released, so a listener may add
// or remove listeners of this record without a deadlock. With a target only the first match is
// called, and false means there was none; without a target the result is true even when no one
// listens.
bool EventListenerRecord::Dispatch(Zel::EventMsgBase* message, const Zel::PString&, const void* target)
{
    std::vector<Zel::ListenerHolder*> copies;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (target) {
            auto it = std::find_if(m_holders.begin(), m_holders.end(),
                                   [&](Zel::ListenerHolder* h) { return h->listener->GetTarget() == target; });
            if (it == m_holders.end())
                return false;
            (*it)->Retain();
            copies.push_back(*it);
        } else {
            // Rounds up to a multiple of 128: 1 holder reserves 128, 129 reserve 256, none
            // reserves nothing.
            copies.reserve((m_holders.size() + 127) / 128 * 128);
            for (Zel::ListenerHolder* holder : m_holders) {
                holder->Retain();
                copies.push_back(holder);
            }
        }
    }
    // Listeners removed meanwhile are still called once; those added are not.
    g_dispatches.fetch_add(target ? 1 : copies.size());
    for (Zel::ListenerHolder* holder : copies)
        if (holder->listener)
            holder->listener->Invoke(this, message, 0);
    for (Zel::ListenerHolder* holder : copies)
        holder->Release();
    return true;
}

bool EventListenerRecord::Post(const Zel::PString& eventName, Zel::EventMsgBase* clone, int32_t queue,
                               Zel::EventThreadManager& manager, const Zel::PString& senderTag,
                               std::atomic<uint32_t>* token, const void* target)
{
    // Held until the last job is queued, so the set of holders cannot change halfway. QueueJob
    // must therefore not call back into this record on this thread.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_holders.empty())
        return false;
    const uint64_t now = Zel::EventClockMicroseconds();
    Zel::PString rootTag = senderTag;
    uint64_t rootTime = now;
    Zel::TokenList tokens;
    // A post made from inside a running job takes over that job's root sender, root time and
    // tokens, so a chain of events still points to where it began.
    if (Zel::EventJob* current = Zel::GetCurrentJob()) {
        rootTag = current->rootSenderTag;
        rootTime = current->rootTime;
        tokens = current->tokens;
    }
    // The counter moves on and the job notes the new value: from 4 it goes to 5 and 5 is stored.
    // The next post with this counter makes it 6, and the earlier job's token becomes stale.
    if (token)
        tokens.Append(token, token->fetch_add(1) + 1);
    std::vector<Zel::ListenerHolder*> selected;
    if (target) {
        for (Zel::ListenerHolder* holder : m_holders) {
            if (holder->listener->GetTarget() == target) {
                selected.push_back(holder);
                break;
            }
        }
        if (selected.empty())
            return false;
    } else {
        selected = m_holders;
    }
    // Reported before the first job is queued, so the count is in place by the time one can run.
    Zel::AddChildren(int32_t(selected.size()));
    g_dispatches.fetch_add(1);
    for (Zel::ListenerHolder* holder : selected) {
        Zel::EventJob* job = manager.TakeJob();
        job->eventName = eventName;
        job->message = clone;
        // Each job takes its own reference, three listeners making three; the caller's own
        // reference is left alone.
        if (clone)
            clone->AddRef();
        job->queuedTime = now;
        job->queue = queue;
        job->senderTag = senderTag;
        // This reference belongs to the job and keeps the holder alive if the listener is removed
        // before the job runs.
        holder->Retain();
        job->holder = holder;
        job->rootSenderTag = rootTag;
        job->rootTime = rootTime;
        job->tokens = tokens;
        manager.QueueJob(job);
    }
    return true;
}

uint32_t EventListenerRecord::HolderCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_holders.size());
}

// Gives the record's own stepped figure, which the vector's real capacity may exceed.
uint32_t EventListenerRecord::HolderCapacity() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_capacity;
}

uint64_t EventListenerRecord::DispatchCount()
{
    return g_dispatches.load();
}
