#pragma once

#include "memory/CXLinkedList.h"
#include "memory/CXNonCopyable.h"

class CXGenericEventRef;
class CXMutex;

// The process-wide lock of every event's watcher list and every watcher's event.
CXMutex& CXGenericEventLock();

// A condition that a waiter polls. Watchers (CXGenericEventRef) may outlive
// the event: its destruction detaches them, and from then on they answer true.
// A watcher on another thread may be calling Test while the event is being
// destroyed, so every subclass calls DetachWatchers first in its destructor,
// before its own state (and its Test) goes away.
class CXGenericEvent : private CXNonCopyable
{
public:
    CXGenericEvent() = default;
    virtual ~CXGenericEvent();

    // Whether the condition holds; the base answers true.
    virtual bool Test();
    virtual bool Poll() { return Test(); }

protected:
    // Detaches every watcher; they answer true from then on.
    void DetachWatchers();

private:
    friend class CXGenericEventRef;
    CXLinkedListHead<CXGenericEventRef> m_watchers;
};

// A condition given by a test function and its argument. The function must
// not block: watchers call it under the process-wide event lock.
class CXGenericEventPredicate : public CXGenericEvent
{
public:
    using TestFunction = bool (*)(void* argument);
    CXGenericEventPredicate(TestFunction test, void* argument) : m_test(test), m_argument(argument) {}
    ~CXGenericEventPredicate() override { DetachWatchers(); }

    bool Test() override { return m_test ? m_test(m_argument) : true; }

private:
    TestFunction m_test;
    void* m_argument;
};

// A condition fixed at construction.
class CXGenericEventBool : public CXGenericEvent
{
public:
    explicit CXGenericEventBool(bool flag) : m_flag(flag) {}
    ~CXGenericEventBool() override { DetachWatchers(); }

    bool Test() override { return m_flag; }

private:
    bool m_flag;
};
