/*
 * Drives a manual-reset event from an atomic count: the Unlock that reaches 0 sets it, the Add
 * that leaves 0 resets it.
 */
#include "sync/ZelMultiBlock.h"

namespace Zel {

MultiBlock::MultiBlock(int32_t count) : m_count(count), m_open(true, count == 0) {}

bool MultiBlock::Lock(int32_t timeoutMs)
{
    return m_open.Lock(timeoutMs);
}

bool MultiBlock::Unlock()
{
    if (m_count.fetch_sub(1) - 1 == 0)
        m_open.Set();
    return true;
}

void MultiBlock::Add(int32_t count)
{
    if (m_count.fetch_add(count) == 0)
        m_open.Reset();
}

} // namespace Zel
