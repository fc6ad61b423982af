/*
 * Walks along joined stretches from a position and hands back one object per call. SearchNext
 * first empties a small queue of vertex objects, then scans the current stretch in walking order,
 * then crosses to the joined stretch and queues the objects of the vertex between them. Position,
 * direction, distance and the last reported object persist between calls, so each call resumes
 * where the previous one stopped. Init must come first, and a caller's own collector must be set
 * after it, because Init replaces the collector.
 */
#include "graph/TrackSearch.h"

#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include <cmath>

void TrackSearch::Init(const TrackObject* start, const Trackpos& position, uint8_t direction, float limit)
{
    m_position = position;
    m_direction = direction ? 1 : 0;
    m_limit = limit;
    // The start object counts as already reported, so the walk doesn't begin by returning it. The
    // stop-at-stretch-end setting is not reset here and carries over to the new walk.
    m_lastObject = start;
    m_travelled = 0.0f;
    m_steps = 0;
    m_repeats = 0;
    m_currentStretch = nullptr;
    m_currentVertex = nullptr;
    m_pendingCount = 0;
    m_collector = TrackGraphObserver::GetCurrent();
    m_ended = false;
    m_firstStep = true;
}

void TrackSearch::AddPending(TrackObject* object)
{
    // Only the front of the queue is checked for a duplicate. That covers a vertex whose primary
    // and junction objects are the same when the queue was empty before.
    if (!object || m_pendingCount >= 4 || (m_pendingCount > 0 && m_pending[0] == object))
        return;
    Collect(object);
    m_pending[m_pendingCount++] = object;
}

TrackObject* TrackSearch::TakePending()
{
    // Entries equal to the last reported object are thrown away: with A reported last, a queue of
    // A, B returns B and is then empty.
    while (m_pendingCount > 0) {
        TrackObject* first = m_pending[0];
        for (int i = 1; i < m_pendingCount; ++i)
            m_pending[i - 1] = m_pending[i];
        m_pending[--m_pendingCount] = nullptr;
        if (first != m_lastObject) {
            m_lastObject = first;
            Collect(first);
            return first;
        }
    }
    return nullptr;
}

bool TrackSearch::HasNewPending()
{
    // Not a pure test: it removes leading entries that were just reported.
    while (m_pendingCount > 0 && m_pending[0] == m_lastObject) {
        for (int i = 1; i < m_pendingCount; ++i)
            m_pending[i - 1] = m_pending[i];
        m_pending[--m_pendingCount] = nullptr;
    }
    return m_pendingCount > 0;
}

void TrackSearch::QueueVertexObjects(TrackVertex* vertex)
{
    if (!vertex)
        return;
    AddPending(vertex->GetPrimaryObject());
    AddPending(vertex->GetJunctionObject());
}

Trackpos TrackSearch::GetPosition() const
{
    Trackpos p = m_position;
    // After a crossing the stored position faces forward whichever way the walk goes, so the
    // facing is corrected on a copy.
    if (p.forward != m_direction)
        p.Reverse();
    return p;
}

TrackObject* TrackSearch::SearchNext()
{
    while (m_pendingCount > 0) {
        if (m_pending[0] != m_lastObject)
            return TakePending();
        HasNewPending();
    }
    if (m_ended || !m_position.IsValid())
        return nullptr;
    // The old value is compared, so steps 0 to 500 pass, 501 in all. Calls answered from the queue
    // above don't count.
    if (m_steps++ > kMaxSteps) {
        m_currentVertex = nullptr;
        return nullptr;
    }
    TrackStretch* stretch = m_position.GetStretch();
    m_currentStretch = stretch;
    if (!stretch)
        return nullptr;
    // The limit is tested at the start of a call and on entering a stretch, not per object. With a
    // limit of 100 and 90 walked, an object 30 further along the same stretch is still returned
    // and leaves 120 travelled.
    if (m_travelled >= m_limit) {
        m_currentVertex = nullptr;
        return nullptr;
    }
    if (m_firstStep && m_collector)
        Collect(stretch->EnsureGraphLine());
    m_firstStep = false;

    for (;;) {
        // Scan the stretch from the position in the walking direction.
        const float length = stretch->GetLength();
        float cursor = std::fmin(std::fmax(m_position.GetDistanceFromStart(), 0.0f), length);
        const auto& attached = stretch->GetAttached();
        const int count = int(attached.size());
        const bool towardsEnd = m_direction == 1;
        // Resume after the last object reported when it stands here.
        int first = -1;
        // Resuming by index rather than distance separates objects at the same spot: if A and B
        // both stand at 10 m and A was reported, B still follows.
        for (int i = 0; i < count; ++i)
            if (attached[size_t(i)].object == m_lastObject &&
                (attached[size_t(i)].object->GetTrackKindBits() & kTrackObjectReported))
                first = i;
        for (int k = 0; k < count; ++k) {
            // The scan relies on the attached list being ordered by distance from the start.
            const int i = towardsEnd ? k : count - 1 - k;
            const TrackStretch::Attached& a = attached[size_t(i)];
            if (first != -1 && (towardsEnd ? i <= first : i >= first))
                continue;
            if (first == -1 && (towardsEnd ? a.fromStart < cursor : a.fromStart > cursor))
                continue;
            // The position moves along with the cursor, so the next call adds only new metres.
            // Objects that are passed over or not reported move it too.
            m_travelled += std::fabs(a.fromStart - cursor);
            cursor = a.fromStart;
            m_position.SetDistanceFromStart(cursor);
            const uint32_t bits = a.object->GetTrackKindBits();
            if (bits & kTrackObjectPassOver)
                continue;
            if (a.object == m_lastObject) {
                // The same object may be met twice in a row; the third time ends the call, which
                // stops a loop that holds nothing else.
                if (m_repeats++ > 1) {
                    m_currentVertex = nullptr;
                    return nullptr;
                }
                continue;
            }
            m_repeats = 0;
            if (bits & kTrackObjectReported) {
                m_lastObject = a.object;
                m_currentVertex = nullptr;
                Collect(a.object);
                return a.object;
            }
        }
        // Leave the stretch.
        m_travelled += towardsEnd ? length - cursor : cursor;
        TrackStretch* next = towardsEnd ? stretch->GetNextJoinedStretch() : stretch->GetPreviousJoinedStretch();
        if (!next) {
            // Later calls still hand out what is left in the queue, because it is served before
            // this flag is looked at.
            m_ended = true;
            m_currentVertex = towardsEnd ? stretch->GetEndVertex() : stretch->GetStartVertex();
            QueueVertexObjects(m_currentVertex);
            return TakePending();
        }
        // Where two stretches meet end to end, distances on the next one run the other way. The
        // direction flips to 0 and the walk enters at the next stretch's full length.
        if (!stretch->SharedVertexOrientation(next))
            m_direction = m_direction ? 0 : 1;
        const bool nowTowardsEnd = m_direction == 1;
        m_position = Trackpos(m_position.cel, next->GetId(), nowTowardsEnd ? 0.0f : next->GetLength(), 1);
        m_currentStretch = next;
        if (m_travelled >= m_limit) {
            m_currentVertex = nullptr;
            return nullptr;
        }
        m_currentVertex = nowTowardsEnd ? next->GetStartVertex() : next->GetEndVertex();
        QueueVertexObjects(m_currentVertex);
        if (m_collector) {
            TrackGraphLine* line = next->EnsureGraphLine();
            if (line != stretch->GetGraphLine())
                Collect(line);
        }
        // The walk already stands on the next stretch and has not ended, so another call goes on
        // with the queued vertex objects.
        if (m_stopAtStretchEnd)
            return nullptr;
        if (HasNewPending())
            return TakePending();
        // Every stretch entered counts against the step bound.
        if (m_steps++ > kMaxSteps) {
            m_currentVertex = nullptr;
            return nullptr;
        }
        stretch = next;
    }
}

// Objects that are not vehicles are used up on the way and can't be fetched from this walk
// afterwards.
TrackObject* TrackSearch::SearchNextVehicle()
{
    for (int guard = 0; guard < 100000; ++guard) {
        TrackObject* o = SearchNext();
        if (!o)
            return nullptr;
        if (o->GetTrackKindBits() & kTrackObjectVehicle)
            return o;
    }
    return nullptr;
}
