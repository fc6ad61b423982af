#pragma once

#include <atomic>

#include "events/CXGenericEvent.h"
#include "memory/CXLinkedList.h"
#include "memory/CXNonCopyable.h"

// Watches an event that another party owns and may destroy. While the event
// lives, Test asks it; once it is gone (or was never given), Test is true.
class CXGenericEventRef : public CXLinkedListNode<CXGenericEventRef>, private CXNonCopyable
{
public:
    explicit CXGenericEventRef(CXGenericEvent* event);
    virtual ~CXGenericEventRef();

    bool Test();
    // Stops watching.
    void Detach();
    bool IsAttached() const { return m_event.load() != nullptr; }

private:
    friend class CXGenericEvent;
    std::atomic<CXGenericEvent*> m_event{nullptr};
};
