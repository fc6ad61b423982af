/*
 * Keeps the shared callable's use count in step as holders are copied, assigned and released; the
 * decrement that finds the count at 1 deletes it.
 */
#include "tasks/TCXCallback.h"

void TCXCallback::Hold()
{
    if (m_callable)
        m_callable->m_useCount.fetch_add(1, std::memory_order_relaxed);
}

void TCXCallback::Release()
{
    TCXCallbackBase* callable = m_callable;
    m_callable = nullptr;
    if (callable && callable->m_useCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete callable;
}

TCXCallback& TCXCallback::operator=(const TCXCallback& other)
{
    if (other.m_callable != m_callable) {
        TCXCallbackBase* fresh = other.m_callable;
        // The new callable is counted before the old one is released, because deleting the old one
        // may destroy the very holder that other refers to.
        if (fresh)
            fresh->m_useCount.fetch_add(1, std::memory_order_relaxed);
        Release();
        m_callable = fresh;
    }
    return *this;
}

TCXCallback& TCXCallback::operator=(TCXCallback&& other) noexcept
{
    if (&other != this) {
        Release();
        m_callable = other.m_callable;
        other.m_callable = nullptr;
    }
    return *this;
}
