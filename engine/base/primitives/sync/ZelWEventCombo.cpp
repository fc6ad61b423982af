#include "sync/ZelWEventCombo.h"

namespace Zel {

WEventCombo::~WEventCombo() = default;

WEventSharedSemaCombo::WEventSharedSemaCombo(Semaphore* semaphore, WEvent* event) : m_objects{event, semaphore}
{
    m_wait = std::make_unique<MultiWait>(m_objects, 2, false);
}

WEventSharedSemaCombo::~WEventSharedSemaCombo()
{
    m_wait.reset();
}

bool WEventSharedSemaCombo::Wait(int32_t timeoutMs)
{
    return m_wait->Wait(timeoutMs, false) == MultiWait::kSignalled + 1;
}

WEventComboEvt::WEventComboEvt(bool manualReset, bool initiallySet)
    : m_event(manualReset, initiallySet), m_objects{&m_event}
{
    m_wait = std::make_unique<MultiWait>(m_objects, 1, false);
}

// The wait goes first: it gives back what it acquired on an event that must still exist.
WEventComboEvt::~WEventComboEvt()
{
    m_wait.reset();
}

bool WEventComboEvt::Wait(int32_t timeoutMs)
{
    return m_wait->Wait(timeoutMs, false) == MultiWait::kSignalled;
}

} // namespace Zel
