#pragma once

#include <cstddef>
#include <deque>

class DelayedInitClient;

// Queues delayed-initialisation clients and runs their stages stage by stage
// over everything queued, so a stage-2 or stage-3 implementation may rely on
// all clients queued with it having finished the earlier stages. Used on the
// thread that drives the script context; no lock. InitAll does not nest: a
// stage that queues clients or calls InitAll again leaves them to the next
// InitAll.
class DelayedInitManager
{
public:
    DelayedInitManager() = default;
    DelayedInitManager(const DelayedInitManager&) = delete;
    DelayedInitManager& operator=(const DelayedInitManager&) = delete;
    virtual ~DelayedInitManager();

    // Nothing for a client with all stages done or already queued.
    void AddClient(DelayedInitClient* client);
    // Nothing unless queued. While InitAll runs the entry is only nulled, so
    // its positions stay valid.
    void RemoveClient(DelayedInitClient* client);
    // The client's remaining stages now, then out of the queue.
    void FinishClient(DelayedInitClient* client);
    void InitAll();

    size_t GetPendingCount() const { return m_pending.size(); }
    bool IsInitRunning() const { return m_initRunning; }

private:
    std::deque<DelayedInitClient*> m_pending;
    bool m_initRunning = false;
};
