/*
 * Forwards Set and Reset to the event handle it creates; the constructor's name goes unused.
 */
#include "sync/ZelWEvent.h"

namespace Zel {

WEvent::WEvent(bool manualReset, bool initiallySet, const char*)
{
    m_handle = WaitHandle::NewEvent(manualReset, initiallySet);
}

bool WEvent::Set()
{
    return m_handle && m_handle->Set();
}

bool WEvent::Reset()
{
    return m_handle && m_handle->Reset();
}

} // namespace Zel
