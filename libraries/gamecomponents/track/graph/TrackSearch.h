#pragma once

#include "graph/TrackGraphObserver.h"
#include "graph/TrackTypes.h"
#include "graph/Trackpos.h"

#include <cstdint>

// A walk along the track from a position in one direction that reports the
// objects standing ahead, nearest first: those on the stretches it passes and
// the junction objects of the vertices it crosses. It follows the junctions
// as they are set and stops at a track end, at a junction set against it,
// at the distance limit or after 501 steps (each call and each stretch
// entered is a step, so a loop of short stretches still ends).
//
// Holds no references: what it points to must outlive it within one step of
// the world thread. Locks nothing.
class TrackSearch
{
public:
    static constexpr int32_t kMaxSteps = 500;

    TrackSearch() = default;

    // direction: 1 walks towards the stretch's end vertex, 0 towards its start.
    void Init(const TrackObject* start, const Trackpos& position, uint8_t direction, float limit);
    void SetStopAtStretchEnd(bool stop) { m_stopAtStretchEnd = stop; }
    // Registered with every graph line the walk enters and every object it
    // reports, so that its owner learns when they change; Init sets it to
    // the current observer (TrackGraphObserver::GetCurrent).
    void SetCollector(TrackGraphObserver* collector) { m_collector = collector; }

    // Walks the other way from where the walk stands; what it has walked,
    // queued and last reported stays, and an ended walk stays ended.
    void ReverseDirection() { m_direction = m_direction ? 0 : 1; }

    TrackObject* SearchNext();
    TrackObject* SearchNextVehicle();

    // The current position, facing the way of the walk.
    Trackpos GetPosition() const;
    // Metres walked so far, each metre counted once.
    float GetTravelled() const { return m_travelled; }
    bool HasEnded() const { return m_ended; }
    TrackVertex* GetCurrentVertex() const { return m_currentVertex; }
    TrackStretch* GetCurrentStretch() const { return m_currentStretch; }

private:
    void AddPending(TrackObject* object);
    TrackObject* TakePending();
    bool HasNewPending();
    void QueueVertexObjects(TrackVertex* vertex);
    void Collect(TrackGraphObservedObject* observed) { TrackGraphObserver::Observe(m_collector, observed); }

    bool m_ended = true;
    bool m_firstStep = false;
    Trackpos m_position;
    uint8_t m_direction = 1;
    float m_travelled = 0.0f;
    float m_limit = 0.0f;
    const TrackObject* m_lastObject = nullptr;
    TrackStretch* m_currentStretch = nullptr;
    TrackVertex* m_currentVertex = nullptr;
    bool m_stopAtStretchEnd = false;
    TrackGraphObserver* m_collector = nullptr;
    int32_t m_steps = 0;
    int32_t m_repeats = 0;
    int32_t m_pendingCount = 0;
    TrackObject* m_pending[4] = {nullptr, nullptr, nullptr, nullptr};
};
