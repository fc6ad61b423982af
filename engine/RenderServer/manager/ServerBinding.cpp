#include "manager/ServerBinding.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace E2 {

namespace {

std::mutex g_lock; // a leaf lock: the list, the owner and every write
std::atomic<void*> g_process[ServerBinding::kSlotCount] = {};
ServerBinding* g_owner = nullptr; // whose objects the process's are
uint64_t g_joins = 0;
thread_local ServerBinding* t_current = nullptr;

// Never freed: objects retired until the process ends withdraw from it as
// the process exits.
std::vector<ServerBinding*>& Bindings()
{
    static auto* all = new std::vector<ServerBinding*>();
    return *all;
}

// A thread bound to a server that never started (parts of a server put
// together by hand) uses the process's objects.
ServerBinding* Started(ServerBinding* b)
{
    return b && b->HasStarted() ? b : nullptr;
}

} // namespace

ServerBinding::ServerBinding()
{
    std::lock_guard<std::mutex> hold(g_lock);
    Bindings().push_back(this);
}

ServerBinding::~ServerBinding()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<ServerBinding*>& all = Bindings();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (g_owner == this)
        g_owner = nullptr;
}

void ServerBinding::Join()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (m_joined == 0)
        m_joined = ++g_joins;
    m_started.store(true);
    // A stopped owner keeps the process's only until another starts; what
    // the new owner holds already (its manager) becomes the process's.
    if (g_owner && g_owner->m_joined != 0)
        return;
    g_owner = this;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (void* value = m_slots[slot].load())
            g_process[slot].store(value);
}

void ServerBinding::Part()
{
    std::lock_guard<std::mutex> hold(g_lock);
    m_joined = 0;
    if (g_owner != this)
        return;
    ServerBinding* next = nullptr;
    for (ServerBinding* b : Bindings())
        if (b != this && b->m_joined != 0 && (!next || b->m_joined < next->m_joined))
            next = b;
    if (!next)
        return;
    g_owner = next;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        g_process[slot].store(next->m_slots[slot].load());
}

bool ServerBinding::OwnsProcess() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_owner == this;
}

void ServerBinding::Set(Slot slot, void* value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    void* before = m_slots[slot].exchange(value);
    // The process's follow their server: its own, or one of its objects it
    // gave the process while it was its.
    if (g_owner == this || (before && g_process[slot].load() == before))
        g_process[slot].store(value);
}

ServerBinding* ServerBinding::Current()
{
    return t_current;
}

void* ServerBinding::Published(Slot slot)
{
    if (ServerBinding* b = Started(t_current))
        return b->m_slots[slot].load();
    return g_process[slot].load();
}

void* ServerBinding::ProcessPublished(Slot slot)
{
    return g_process[slot].load();
}

void ServerBinding::Publish(Slot slot, void* value)
{
    if (ServerBinding* b = Started(t_current)) {
        b->Set(slot, value);
        return;
    }
    g_process[slot].store(value);
}

void ServerBinding::PublishFirst(Slot slot, void* value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    ServerBinding* b = Started(t_current);
    void* none = nullptr;
    if (b && !b->m_slots[slot].compare_exchange_strong(none, value))
        return;
    if (!b || g_owner == b) {
        none = nullptr;
        g_process[slot].compare_exchange_strong(none, value);
    }
}

void ServerBinding::Withdraw(Slot slot, void* value)
{
    if (!value)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    for (ServerBinding* b : Bindings()) {
        void* mine = value;
        b->m_slots[slot].compare_exchange_strong(mine, nullptr);
    }
    void* mine = value;
    g_process[slot].compare_exchange_strong(mine, nullptr);
}

int32_t ServerBinding::Count()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int32_t>(Bindings().size());
}

ServerBinding::Scope::Scope(ServerBinding* binding) : m_previous(t_current)
{
    t_current = binding;
}

ServerBinding::Scope::~Scope()
{
    t_current = m_previous;
}

} // namespace E2
