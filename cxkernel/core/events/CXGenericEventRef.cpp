/*
 * Ties a watcher to an event through an atomic pointer that changes under the event lock; the
 * unlocked loads only serve as early exits.
 */
#include "events/CXGenericEventRef.h"

#include "sync/CXMutex.h"

CXGenericEventRef::CXGenericEventRef(CXGenericEvent* event) : CXLinkedListNode<CXGenericEventRef>(this)
{
    if (!event)
        return;
    CXMutex::Hold hold(CXGenericEventLock());
    if (!IsLinked()) {
        event->m_watchers.PushFront(*this);
        m_event.store(event);
    }
}

CXGenericEventRef::~CXGenericEventRef()
{
    Detach();
    if (IsLinked()) {
        CXMutex::Hold hold(CXGenericEventLock());
        Remove();
    }
}

bool CXGenericEventRef::Test()
{
    if (!m_event.load())
        return true;
    CXMutex::Hold hold(CXGenericEventLock());
    // Loaded again because the event may have detached this watcher while the lock was awaited.
    CXGenericEvent* event = m_event.load();
    return event ? event->Test() : true;
}

void CXGenericEventRef::Detach()
{
    if (!m_event.load())
        return;
    CXMutex::Hold hold(CXGenericEventLock());
    m_event.store(nullptr);
    Remove();
}
