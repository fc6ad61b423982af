#include "init/DelayedInitManager.h"

#include "init/DelayedInitClient.h"
#include "interp/GSThread.h"

#include <algorithm>

DelayedInitManager::~DelayedInitManager()
{
    for (DelayedInitClient* client : m_pending)
        if (client)
            client->initFlags &= uint8_t(~DelayedInitClient::kQueued);
}

void DelayedInitManager::AddClient(DelayedInitClient* client)
{
    if (!client)
        return;
    const uint8_t flags = client->initFlags;
    if ((flags & DelayedInitClient::kAllStagesDone) == DelayedInitClient::kAllStagesDone ||
        (flags & DelayedInitClient::kQueued))
        return;
    client->initFlags |= DelayedInitClient::kQueued;
    m_pending.push_back(client);
}

void DelayedInitManager::RemoveClient(DelayedInitClient* client)
{
    if (!client || !(client->initFlags & DelayedInitClient::kQueued))
        return;
    auto found = m_pending.end();
    if (!m_pending.empty() && m_pending.back() == client)
        found = m_pending.end() - 1;
    else
        found = std::find(m_pending.begin(), m_pending.end(), client);
    if (found != m_pending.end()) {
        if (m_initRunning)
            *found = nullptr;
        else
            m_pending.erase(found);
    }
    client->initFlags &= uint8_t(~DelayedInitClient::kQueued);
}

void DelayedInitManager::FinishClient(DelayedInitClient* client)
{
    if (!client)
        return;
    client->RunRemainingStages();
    RemoveClient(client);
}

void DelayedInitManager::InitAll()
{
    if (m_initRunning)
        return;
    m_initRunning = true;
    // Clients queued from here on wait for the next InitAll. Entries are read
    // by position each time: a stage may append (and so move the deque's
    // storage) or null an entry.
    const size_t count = m_pending.size();
    for (size_t i = 0; i < count; ++i)
        if (DelayedInitClient* client = m_pending[i]; client && !client->IsStageDone(DelayedInitClient::kStage1Done))
            client->DelayedInitStage1();
    for (size_t i = 0; i < count; ++i)
        if (DelayedInitClient* client = m_pending[i]; client && !client->IsStageDone(DelayedInitClient::kStage2Done))
            client->DelayedInitStage2();
    for (size_t i = 0; i < count; ++i) {
        DelayedInitClient* client = m_pending[i];
        if (!client)
            continue;
        if (!client->IsStageDone(DelayedInitClient::kStage3Done)) {
            // Stage 3's script work counts in the thread's total, not
            // against the budget of whatever runs now.
            const uint64_t budget = GSRuntime::GSThread::TakeBudget();
            client->DelayedInitStage3();
            GSRuntime::GSThread::SetBudget(budget);
        }
        // The stage may have removed it.
        if (m_pending[i])
            m_pending[i]->initFlags &= uint8_t(~DelayedInitClient::kQueued);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(count));
    m_initRunning = false;
}
