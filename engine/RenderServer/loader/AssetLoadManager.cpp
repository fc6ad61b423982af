/*
 * Loads requests on a thread of its own and holds each until its completions are satisfied.
 * AddRequest queues a request; the load thread makes it current, runs Load with no lock held, then
 * frees it or moves it to the pending list, which Step polls. Two flags end the work, m_accepting
 * under the list lock and m_threadRuns under the queue lock, and Stop clears them in that order.
 * Completion callbacks run under the list lock, on the load thread first and later on the thread
 * that calls Step, so they must not call the manager's methods that take it.
 */
#include "AssetLoadManager.h"

#include "log/ZelLogChannel.h"
#include "threads/ZelThread.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<AssetLoadManager*> g_manager{nullptr};
} // namespace

void AssetLoadRequest::AddCompletion(Completion callback, void* context)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_callbacks.emplace_back(callback, context);
}

// With callbacks that answer 1, 2 and 1, the first is erased, 2 is returned and the third is not
// reached; the next call starts at the second.
int32_t AssetLoadRequest::GetStatus()
{
    std::lock_guard<std::mutex> hold(m_lock);
    while (!m_callbacks.empty()) {
        const int32_t status = m_callbacks.front().first(m_callbacks.front().second);
        if (status != 1)
            return status;
        m_callbacks.erase(m_callbacks.begin());
    }
    return 1;
}

AssetLoadManager::AssetLoadManager() : Zel::Task(Zel::PString("AssetLoadManager"), 0.0f, true)
{
    AssetLoadManager* none = nullptr;
    // Only a manager that finds the pointer empty publishes itself. CreateAssetLoadManager detects
    // the other case by comparing Get with its own object.
    g_manager.compare_exchange_strong(none, this);
}

AssetLoadManager::~AssetLoadManager()
{
    Stop();
    AssetLoadManager* self = this;
    g_manager.compare_exchange_strong(self, nullptr);
}

AssetLoadManager* AssetLoadManager::Get()
{
    return g_manager.load();
}

bool AssetLoadManager::StartThread()
{
    if (m_thread)
        return true;
    m_thread = std::make_unique<Zel::Thread>(Zel::PString("E2::AssetLoadThread"), &ThreadEntry, this, true);
    return m_thread->IsCreated();
}

bool AssetLoadManager::AddRequest(std::unique_ptr<AssetLoadRequest> request)
{
    if (!request || !IsAccepting())
        return false;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        // Checked under the queue lock as well: if Stop has emptied the queue since the first
        // check, a request pushed now would never be loaded.
        if (!m_threadRuns)
            return false;
        m_queue.push_back(std::move(request));
    }
    m_queueEvent.notify_one();
    return true;
}

bool AssetLoadManager::IsAccepting() const
{
    std::lock_guard<std::mutex> hold(m_listLock);
    return m_accepting;
}

size_t AssetLoadManager::GetPendingCount()
{
    std::lock_guard<std::mutex> hold(m_listLock);
    return m_pending.size();
}

int32_t AssetLoadManager::ThreadEntry(void* argument)
{
    auto* self = static_cast<AssetLoadManager*>(argument);
    while (self->IsAccepting()) {
        std::unique_ptr<AssetLoadRequest> request = self->NextRequest();
        if (!request)
            continue;
        AssetLoadRequest* running = request.get();
        {
            std::lock_guard<std::mutex> hold(self->m_listLock);
            if (!self->m_accepting)
                continue; // loaded after the stop began: released, not made current
            self->m_current = std::move(request);
        }
        running->SetSuccess(running->Load());
        self->RequestDone();
    }
    return 0;
}

std::unique_ptr<AssetLoadRequest> AssetLoadManager::NextRequest()
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    // The wait ends on a request or on the stop flag, which Stop sets under this lock.
    m_queueEvent.wait(hold, [&] { return !m_queue.empty() || !m_threadRuns; });
    if (m_queue.empty())
        return nullptr;
    std::unique_ptr<AssetLoadRequest> request = std::move(m_queue.front());
    m_queue.pop_front();
    return request;
}

void AssetLoadManager::RequestDone()
{
    std::lock_guard<std::mutex> hold(m_listLock);
    if (!m_current)
        return;
    // Only 2 keeps the request. Any other answer frees it, so a request without callbacks goes
    // right after its load.
    if (m_accepting && m_current->GetStatus() == 2)
        m_pending.push_back(std::move(m_current));
    m_current.reset();
}

int32_t AssetLoadManager::Step(float)
{
    std::lock_guard<std::mutex> hold(m_listLock);
    if (!m_accepting)
        return kFinished;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if ((*it)->GetStatus() == 2)
            ++it;
        else
            it = m_pending.erase(it);
    }
    return kKeepRunning;
}

void AssetLoadManager::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_listLock);
        m_accepting = false;
        m_pending.clear();
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_threadRuns = false;
        m_queue.clear();
    }
    m_queueEvent.notify_all();
    if (m_thread) {
        // Stop must not be called on the load thread, which would then wait for itself.
        m_thread->WaitForExit(-1);
        m_thread.reset();
    }
    // Left until the thread has ended, because it uses the current request through a bare pointer
    // while loading.
    std::lock_guard<std::mutex> hold(m_listLock);
    m_current.reset();
}

bool CreateAssetLoadManager()
{
    auto* manager = new AssetLoadManager();
    if (AssetLoadManager::Get() != manager) {
        delete manager;
        return true; // one is there already
    }
    if (!manager->StartThread()) {
        Zel::LogError("CreateAssetLoadManager> the load thread did not start");
        delete manager;
        return false;
    }
    return true;
}

void DestroyAssetLoadManager()
{
    if (AssetLoadManager* manager = AssetLoadManager::Get()) {
        manager->Stop();
        delete manager;
    }
}

} // namespace E2
