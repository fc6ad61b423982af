#include "sync/ZelCriticalSection.h"

namespace Zel {

CriticalSection::CriticalSection(const char*) : m_section(std::make_unique<std::recursive_mutex>()) {}

CriticalSection::~CriticalSection() = default;

bool CriticalSection::Lock(int32_t timeoutMs)
{
    if (!m_section)
        return true;
    if (timeoutMs == kInfinite) {
        m_section->lock();
        return true;
    }
    return m_section->try_lock();
}

bool CriticalSection::Unlock()
{
    if (m_section)
        m_section->unlock();
    return true;
}

} // namespace Zel
