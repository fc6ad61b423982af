/*
 * Keeps a named block of track, found by walking both ways from its detectors until a boundary
 * object or the end of the track. A change to the detector set runs Rebuild, which walks afresh,
 * compares the result with the stored ranges and tells the objects and stretches about the
 * differences. A range lies on one stretch and is stored under its starting position. Occupants
 * are kept apart from the ranges, and the sink hears about them when the block turns from empty to
 * occupied or back.
 */
#include "graph/TrackCircuitBlock.h"

#include "graph/TrackCircuitBlockManager.h"
#include "graph/TrackSearch.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "script/TrackScriptNatives.h"

#include <cmath>
#include <deque>

namespace {

// A position at a vertex facing into the stretch.
Trackpos IntoStretchAt(WorldCel* cel, TrackStretch& s, const TrackVertex& v)
{
    // Distance counts in the facing direction, so it is 0 at either vertex; at the end vertex of a
    // 50 m stretch, forward 0 puts that 50 m from the start.
    const bool atStart = s.GetStartVertexId() == int32_t(v.GetId());
    return Trackpos(cel, s.GetId(), 0.0f, atStart ? 1 : 0);
}

// Both ends measured from the stretch's start vertex, low first.
bool Interval(const Trackpos& a, const Trackpos& b, float& lo, float& hi)
{
    if (a.stretchId != b.stretchId || a.forward != b.forward || a.cel != b.cel || !a.GetStretch())
        return false;
    lo = a.GetDistanceFromStart();
    hi = b.GetDistanceFromStart();
    // Facing against the stretch, distances 10 to 30 on 50 m lie 40 and 20 from the start, so they
    // are swapped to 20 and 40.
    if (lo > hi)
        std::swap(lo, hi);
    return true;
}

// The tolerance keeps a tiny shift of an end from making Rebuild drop the range and tell its
// objects again.
bool SameEnd(const Trackpos& a, const Trackpos& b)
{
    return a.cel == b.cel && a.stretchId == b.stretchId && a.forward == b.forward &&
           std::fabs(a.distance - b.distance) < TrackCircuitBlock::kSameEnd;
}

} // namespace

TrackCircuitBlock::TrackCircuitBlock(WorldCel* cel, std::string name, TrackCircuitSink* sink)
    : m_cel(cel), m_name(std::move(name)), m_sink(sink)
{
}

TrackCircuitBlock::~TrackCircuitBlock()
{
    TrackScriptNatives::UnbindTarget(this);
    // Takes back what Rebuild announced, while the name and the ranges still exist. Stretches are
    // looked up by id, so one that has gone is skipped.
    for (uint32_t id : m_coveredStretches)
        if (TrackStretch* s = m_cel ? m_cel->GetTrackStretch(id) : nullptr)
            s->SetCircuitBlock(m_name, false);
    for (const auto& [key, range] : m_ranges) {
        std::set<TrackObject*> objects;
        CollectObjectsInRange(range.first, range.second, objects);
        NotifyObjects(objects, false);
    }
    if (m_manager)
        m_manager->RemoveName(m_name);
}

// Null or an already known detector changes nothing. The pointer is kept and read again at each
// walk, so a detector must be removed before it is destroyed.
void TrackCircuitBlock::AddDetector(TrackCircuitDetector* detector)
{
    if (detector && m_detectors.insert(detector).second)
        Rebuild();
}

void TrackCircuitBlock::RemoveDetector(TrackCircuitDetector* detector)
{
    if (m_detectors.erase(detector))
        Rebuild();
}

void TrackCircuitBlock::Walk(Ranges& ranges) const
{
    std::deque<Trackpos> queue;
    for (TrackCircuitDetector* d : m_detectors) {
        Trackpos p = d->GetTrackpos();
        p.cel = m_cel;
        queue.push_back(p);
        p.Reverse();
        queue.push_back(p);
    }
    // A range whose reversed end is already a key is the same track walked from its other end:
    // with A to B stored, the walk from B back to A is not stored again.
    auto reversedIsKey = [&](Trackpos e) {
        e.Reverse();
        return ranges.count(KeyOf(e)) != 0;
    };
    // Every walk enters at most one range per stretch it passes; the queue
    // only grows at junction levers, so a bound on rounds is a bound on work.
    for (size_t rounds = 0; !queue.empty() && rounds < 100000; ++rounds) {
        Trackpos p = queue.front();
        queue.pop_front();
        TrackStretch* s = p.GetStretch();
        if (!s || !std::isfinite(p.distance) || ranges.count(KeyOf(p)))
            continue;
        TrackSearch search;
        // Pausing at stretch ends lets the loop below store a separate range for each stretch it
        // crosses.
        search.SetStopAtStretchEnd(true);
        search.Init(nullptr, p, p.forward, kWalkLimit);
        for (;;) {
            TrackObject* o = search.SearchNext();
            if (o) {
                if (o->GetTrackKindBits() & kTrackObjectPassOver) {
                    // Each other stretch at the vertex is queued, so the block takes in the
                    // branches whichever way the walk itself goes on. One that is reached twice is
                    // dropped by the key checks.
                    if (TrackVertex* v = search.GetCurrentVertex())
                        for (int i = 0; i < v->CountLinks(); ++i) {
                            TrackStretch* other = m_cel->GetTrackStretch(uint32_t(v->GetLink(i)));
                            if (other && other != search.GetCurrentStretch())
                                queue.push_back(IntoStretchAt(m_cel, *other, *v));
                        }
                }
                if (!o->IsCircuitBoundary())
                    continue;
                Trackpos e = search.GetPosition();
                if (!reversedIsKey(e))
                    ranges[KeyOf(p)] = {p, e};
                break;
            }
            const Trackpos next = search.GetPosition();
            if (next.stretchId == p.stretchId) {
                // Stopped on the stretch being covered: it is covered up to the
                // stop, which is the stretch's far end when the track ended.
                const Trackpos e = search.HasEnded() ? Trackpos(m_cel, s->GetId(), s->GetLength(), p.forward) : next;
                if (!reversedIsKey(e))
                    ranges[KeyOf(p)] = {p, e};
                break;
            }
            const float length = s->GetLength();
            // The walk has left this stretch, so it is covered to its far end. From 30 m on a 100
            // m stretch to a boundary 20 m into the next, the ranges are 30 to 100 and 0 to 20.
            Trackpos e(m_cel, s->GetId(), length, p.forward);
            if (reversedIsKey(e))
                break;
            ranges[KeyOf(p)] = {p, e};
            p = next;
            s = p.GetStretch();
            // Meeting a known start ends the walk, which also stops it on a closed loop of track.
            if (!s || ranges.count(KeyOf(p)))
                break;
        }
    }
}

void TrackCircuitBlock::Rebuild()
{
    Ranges fresh;
    if (m_cel)
        Walk(fresh);
    // Old ranges go before new ones are added, so an object in both is told false first and ends
    // up inside. A range from 30 whose end moves from 100 to 60 is dropped here and added again
    // below.
    for (auto it = m_ranges.begin(); it != m_ranges.end();) {
        const auto now = fresh.find(it->first);
        if (now != fresh.end() && SameEnd(now->second.second, it->second.second)) {
            ++it;
            continue;
        }
        std::set<TrackObject*> objects;
        CollectObjectsInRange(it->second.first, it->second.second, objects);
        NotifyObjects(objects, false);
        it = m_ranges.erase(it);
    }
    for (const auto& [key, range] : fresh) {
        if (!m_ranges.emplace(key, range).second)
            continue;
        std::set<TrackObject*> objects;
        CollectObjectsInRange(range.first, range.second, objects);
        NotifyObjects(objects, true);
    }
    // Several ranges can lie on one stretch; gathering the ids first means it loses the name only
    // when no range is left on it.
    std::set<uint32_t> covered;
    for (const auto& [key, range] : m_ranges)
        covered.insert(uint32_t(range.first.stretchId));
    for (uint32_t id : m_coveredStretches)
        if (!covered.count(id))
            if (TrackStretch* s = m_cel ? m_cel->GetTrackStretch(id) : nullptr)
                s->SetCircuitBlock(m_name, false);
    for (uint32_t id : covered)
        if (!m_coveredStretches.count(id))
            if (TrackStretch* s = m_cel ? m_cel->GetTrackStretch(id) : nullptr)
                s->SetCircuitBlock(m_name, true);
    m_coveredStretches.swap(covered);
}

void TrackCircuitBlock::CollectObjectsInRange(const Trackpos& start, const Trackpos& end,
                                              std::set<TrackObject*>& out) const
{
    float lo = 0.0f, hi = 0.0f;
    if (!Interval(start, end, lo, hi))
        return;
    // Both ends are inclusive, so an object standing exactly at a range's end belongs to it. The
    // output set is added to, not cleared.
    for (const TrackStretch::Attached& a : start.GetStretch()->GetAttached())
        if (a.object && lo <= a.fromStart && a.fromStart <= hi)
            out.insert(a.object);
}

void TrackCircuitBlock::NotifyObjects(const std::set<TrackObject*>& objects, bool inside) const
{
    for (TrackObject* o : objects)
        o->SetCircuitBlockMembership(m_name, inside);
}

bool TrackCircuitBlock::ContainsPosition(const Trackpos& position) const
{
    if (!position.GetStretch())
        return false;
    // Measured from the stretch's start, so the facing of the position does not matter.
    const float d = position.GetDistanceFromStart();
    for (const auto& [key, range] : m_ranges) {
        if (range.first.stretchId != position.stretchId)
            continue;
        float lo = 0.0f, hi = 0.0f;
        if (Interval(range.first, range.second, lo, hi) && lo <= d && d <= hi)
            return true;
    }
    return false;
}

void TrackCircuitBlock::Send()
{
    if (m_sink)
        m_sink->SendMessage(*this, "TrackCircuit", "ChangedState");
}

void TrackCircuitBlock::AddOccupant(const void* train)
{
    // The train pointer serves only as a key. With A in, B in, A out, B out, a message goes out at
    // the first and last steps; the set is changed before sending, so the sink sees the new state.
    const bool wasEmpty = m_occupants.empty();
    if (m_occupants.insert(train).second && wasEmpty)
        Send();
}

void TrackCircuitBlock::RemoveOccupant(const void* train)
{
    // Removing a train that was not in the block sends nothing, even when the block is empty.
    if (m_occupants.erase(train) && m_occupants.empty())
        Send();
}
