#pragma once

#include <cstdint>
#include <vector>

#include "cxkernel/CXGenericEvent.h"
#include "cxkernel/CXNonCopyable.h"

// Hands out events for conditions on itself (every stream is one).
class CXGenericEventSource : private CXNonCopyable
{
public:
    CXGenericEventSource() = default;
    // Deletes the events of its own array, first to last.
    virtual ~CXGenericEventSource();

    // A new event for the condition of that type; the caller owns it. The base
    // answers a plain event (always true) for every type.
    virtual CXGenericEvent* CreateEvent(int32_t type);

protected:
    std::vector<CXGenericEvent*> m_events;
};
