/*
 * Deletes what m_events holds; the base CreateEvent adds nothing to it.
 */
#include "events/CXGenericEventSource.h"

CXGenericEventSource::~CXGenericEventSource()
{
    for (CXGenericEvent* event : m_events)
        delete event;
}

CXGenericEvent* CXGenericEventSource::CreateEvent(int32_t)
{
    return new CXGenericEvent;
}
