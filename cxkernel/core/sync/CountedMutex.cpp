#include "sync/CountedMutex.h"

#include "system/VoskLog.h"
#include "sync/ZelWaitHandle.h"

void CountedMutex::Lock()
{
    m_mutex.Lock(Zel::kInfinite);
    m_holds.fetch_add(1, std::memory_order_relaxed);
}

bool CountedMutex::TryLock()
{
    if (!m_mutex.Lock(0))
        return false;
    m_holds.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool CountedMutex::Unlock()
{
    // Only a holder may lower the count: test ownership by entering once more
    // (the mutex is re-entrant), which cannot block for a holder.
    if (!m_mutex.Lock(0)) {
        VoskLog::LogToCurrent(3, "CountedMutex::Unlock> the calling thread does not hold the mutex");
        return false;
    }
    const bool held = m_holds.load(std::memory_order_relaxed) > 0;
    m_mutex.Unlock();
    if (!held) {
        VoskLog::LogToCurrent(3, "CountedMutex::Unlock> the calling thread does not hold the mutex");
        return false;
    }
    m_holds.fetch_sub(1, std::memory_order_relaxed);
    return m_mutex.Unlock();
}
