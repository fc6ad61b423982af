#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

class TrackGraphObserver;

// Something on the track graph that others may watch: a line, an object on
// the track. Its observers learn through their flag word that it changed
// (NotifyTrackGraphObservers) or went (its destruction).
//
// World thread only; no lock. Copies start with no observers.
class TrackGraphObservedObject
{
public:
    TrackGraphObservedObject() = default;
    TrackGraphObservedObject(const TrackGraphObservedObject&) {}
    TrackGraphObservedObject& operator=(const TrackGraphObservedObject&) { return *this; }
    // Marks every observer with kDestroyed and leaves its set.
    virtual ~TrackGraphObservedObject();

    size_t CountTrackGraphObservers() const { return m_observers.size(); }

private:
    friend class TrackGraphObserver;
    friend void NotifyTrackGraphObservers(TrackGraphObservedObject* observed);
    std::set<TrackGraphObserver*> m_observers;
};

// Ors kChanged into the flag word of every observer of the object (null: nothing).
void NotifyTrackGraphObservers(TrackGraphObservedObject* observed);

// Watches objects of the track graph. Its owner (a signal) polls the flag
// word, re-evaluates when it is non-zero and clears it; the word starts at
// kEvaluate so that a new owner evaluates once.
//
// World thread only; no lock.
class TrackGraphObserver
{
public:
    static constexpr int32_t kChanged = 1;
    static constexpr int32_t kDestroyed = 2;
    // The owner's own bits.
    static constexpr int32_t kOwnerChanged = 4;
    static constexpr int32_t kEvaluate = 8;

    TrackGraphObserver() = default;
    TrackGraphObserver(const TrackGraphObserver&) = delete;
    TrackGraphObserver& operator=(const TrackGraphObserver&) = delete;
    virtual ~TrackGraphObserver() { StopObservingAll(); }

    // Both sets take the other; null on either side does nothing.
    static void Observe(TrackGraphObserver* observer, TrackGraphObservedObject* observed);
    void StopObservingAll();
    bool IsObserving(const TrackGraphObservedObject* observed) const
    {
        return m_observed.count(const_cast<TrackGraphObservedObject*>(observed)) != 0;
    }
    size_t CountObserved() const { return m_observed.size(); }

    // The observer that track searches begun now collect for (a signal's
    // while its logic runs); null outside such a run. World thread only.
    static TrackGraphObserver* GetCurrent();
    static void SetCurrent(TrackGraphObserver* observer);

    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t bits) { m_flags |= bits; }
    void ClearFlags() { m_flags = 0; }

private:
    friend class TrackGraphObservedObject;
    friend void NotifyTrackGraphObservers(TrackGraphObservedObject* observed);
    int32_t m_flags = kEvaluate;
    std::set<TrackGraphObservedObject*> m_observed;
};
