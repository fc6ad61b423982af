/*
 * Empties an event's watcher list under the process-wide lock, so a watcher finds either a live
 * event or null.
 */
#include "events/CXGenericEvent.h"

#include "events/CXGenericEventRef.h"
#include "sync/CXMutex.h"

CXMutex& CXGenericEventLock()
{
    static CXMutex* lock = new CXMutex; // lives to the end of the process
    return *lock;
}

CXGenericEvent::~CXGenericEvent()
{
    // Finds the list already empty when a subclass destructor has detached first.
    DetachWatchers();
}

void CXGenericEvent::DetachWatchers()
{
    CXMutex::Hold hold(CXGenericEventLock());
    while (auto* node = m_watchers.First()) {
        CXGenericEventRef* watcher = node->Owner();
        watcher->m_event.store(nullptr);
        node->Remove();
    }
}

bool CXGenericEvent::Test()
{
    return true;
}
