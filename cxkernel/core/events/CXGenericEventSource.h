#pragma once

#include <cstdint>
#include <vector>

#include "events/CXGenericEvent.h"

// Hands out events for conditions on itself (every stream is one).
// Not copyable; declared here rather than through CXNonCopyable so that
// subclasses may still name that base themselves.
class CXGenericEventSource
{
public:
    CXGenericEventSource() = default;
    CXGenericEventSource(const CXGenericEventSource&) = delete;
    CXGenericEventSource& operator=(const CXGenericEventSource&) = delete;
    // Deletes the events of its own array, first to last.
    virtual ~CXGenericEventSource();

    // A new event for the condition of that type; the caller owns it. The base
    // answers a plain event (always true) for every type.
    virtual CXGenericEvent* CreateEvent(int32_t type);

protected:
    std::vector<CXGenericEvent*> m_events;
};
