/*
 * Links observers and watched objects both ways: each side holds a set of raw pointers to the
 * other, every link is added or removed on both sides, and whichever side dies first takes itself
 * out of its partners' sets.
 */
#include "graph/TrackGraphObserver.h"

TrackGraphObservedObject::~TrackGraphObservedObject()
{
    for (TrackGraphObserver* observer : m_observers) {
        observer->m_flags |= TrackGraphObserver::kDestroyed;
        observer->m_observed.erase(this);
    }
    m_observers.clear();
}

void NotifyTrackGraphObservers(TrackGraphObservedObject* observed)
{
    if (!observed)
        return;
    // An observer only gets a bit here and no call, so neither set can change during the loop.
    for (TrackGraphObserver* observer : observed->m_observers)
        observer->m_flags |= TrackGraphObserver::kChanged;
}

namespace TrackGraphObserverLocal {
TrackGraphObserver* g_current = nullptr;
} // namespace TrackGraphObserverLocal

TrackGraphObserver* TrackGraphObserver::GetCurrent()
{
    return TrackGraphObserverLocal::g_current;
}

void TrackGraphObserver::SetCurrent(TrackGraphObserver* observer)
{
    TrackGraphObserverLocal::g_current = observer;
}

void TrackGraphObserver::Observe(TrackGraphObserver* observer, TrackGraphObservedObject* observed)
{
    if (!observer || !observed)
        return;
    observed->m_observers.insert(observer);
    observer->m_observed.insert(observed);
}

void TrackGraphObserver::StopObservingAll()
{
    for (TrackGraphObservedObject* observed : m_observed)
        observed->m_observers.erase(this);
    m_observed.clear();
}
