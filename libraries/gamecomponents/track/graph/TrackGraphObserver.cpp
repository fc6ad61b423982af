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
    for (TrackGraphObserver* observer : observed->m_observers)
        observer->m_flags |= TrackGraphObserver::kChanged;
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
