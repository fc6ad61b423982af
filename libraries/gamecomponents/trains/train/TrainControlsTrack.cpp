/*
 * Searches the track from the ends of the train and turns what it meets into speed limits, calls
 * on trackside objects, messages and autopilot controls. ScanTrack and the autopilot start at the
 * front end position, which a backward scan turns round to run through the train. ScanTrack and
 * NoteTrackUnderTrain mark graph lines through NoteTrackLine; UpdateTrackLines then posts the
 * changes and clears the marks, so marking has to come first in each round. UpdateSpeedLimit keeps
 * m_speedLimit from boards already passed, and DriveAutopilot's target speed starts from that
 * limit and is lowered by braking curves to constraints ahead.
 */
#include "train/TrainControls.h"

#include <algorithm>
#include <cmath>

#include "graph/TrackGraphLine.h"
#include "graph/TrackSearch.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "train/TrainTrackside.h"
#include "train/TrainVehicle.h"

namespace TrainControlsTrack {

constexpr float kScanRange = 1000.0f;
constexpr float kBoardRange = 20.0f;
// The autopilot ignores objects from kScanRange on, so for it the longer reach matters just when
// the search ends without meeting anything.
constexpr float kAutopilotRange = 25000.0f;
constexpr float kNearLine = 150.0f;
constexpr float kInnerLine = 10.0f;
constexpr float kSignalRange = 30.0f;

// The vehicle's end positions, facing the vehicle's own forward; false off the track.
bool VehicleFrontEnd(const TrainVehicle& v, Trackpos& p)
{
    if (!v.GetTrackpos(p))
        return false;
    // The move can leave the position unbound, so the result is tested after it. On false, p may
    // already have been changed.
    p.Advance(v.GetFrontLength());
    return p.IsBound();
}

bool VehicleRearEnd(const TrainVehicle& v, Trackpos& p)
{
    if (!v.GetTrackpos(p))
        return false;
    p.Advance(-v.GetRearLength());
    return p.IsBound();
}

// A plain joint (no junction) where one graph line ends and the stretch's begins.
bool JoinsTwoLines(const TrackVertex& vertex, const TrackStretch& stretch)
{
    // The link count of exactly two is what makes both GetLink calls in the loop valid.
    if (vertex.GetJunctionObject() || vertex.CountLinks() != 2 || !stretch.GetWorldCel())
        return false;
    for (int n = 0; n < 2; ++n) {
        const TrackStretch* other = stretch.GetWorldCel()->GetTrackStretch(uint32_t(vertex.GetLink(n)));
        if (other && other != &stretch && other->GetGraphLine() != stretch.GetGraphLine())
            return true;
    }
    return false;
}

// Walks the position's facing.
void InitSearch(TrackSearch& search, const Trackpos& from, float limit)
{
    search.Init(nullptr, from, from.forward, limit);
}

// The braking rate the autopilot assumes for the consist's braking mass.
float BrakingRate(double brakingMassPerLoco)
{
    // Constant up to a mass of 500000, then falling in inverse proportion: 1000000 gives 0.5 / 2 =
    // 0.25. Both branches meet at 0.5, so the rate has no jump.
    return brakingMassPerLoco > 500000.0 ? float(0.5 / (brakingMassPerLoco / 500000.0)) : 0.5f;
}

} // namespace TrainControlsTrack

// The result faces out of the train, along its forward direction. A reversed front vehicle has its
// own rear end outermost and faces into the train, hence the other end and the turn.
bool TrainControls::GetFrontEndPosition(Trackpos& p) const
{
    if (m_vehicles.empty())
        return false;
    const TrainVehicle& front = *m_vehicles.front();
    if (!front.IsReversedInTrain())
        return TrainControlsTrack::VehicleFrontEnd(front, p);
    if (!TrainControlsTrack::VehicleRearEnd(front, p))
        return false;
    p.Reverse();
    return true;
}

// The result faces the train's forward direction too, so it points into the train. A caller that
// wants to look away from the rear has to reverse it.
bool TrainControls::GetRearEndPosition(Trackpos& p) const
{
    if (m_vehicles.empty())
        return false;
    const TrainVehicle& rear = *m_vehicles.back();
    if (!rear.IsReversedInTrain())
        return TrainControlsTrack::VehicleRearEnd(rear, p);
    if (!TrainControlsTrack::VehicleFrontEnd(rear, p))
        return false;
    p.Reverse();
    return true;
}

// A backward search also starts at the front end and runs through the train first, so its limit
// has to include the train's length to reach beyond the rear.
bool TrainControls::StartTrackSearch(TrackSearch& search, bool forward, float limit)
{
    Trackpos p;
    if (!GetFrontEndPosition(p))
        return false;
    if (!forward)
        p.Reverse();
    TrainControlsTrack::InitSearch(search, p, limit);
    return true;
}

bool TrainControls::ScanStart(Trackpos& start) const
{
    if (m_vehicles.empty() || m_vehicles.front()->IsDerailed())
        return false;
    return GetFrontEndPosition(start);
}

// Looks back a short way from both outer ends of the train. A lower limit counts as soon as the
// leading end has passed its board, a higher one only once the trailing end has passed it, so the
// whole train is clear of the slower stretch first.
void TrainControls::UpdateSpeedLimit()
{
    if (m_vehicles.empty())
        return;
    TrainTrackside& trackside = m_world.GetTrackside();
    const TrainVehicle* front = m_vehicles.front();
    const bool frontForward = !front->IsReversedInTrain();
    const float v = front->GetVelocity();
    // The velocity is signed by the front vehicle's own facing. A reversed front vehicle at -5
    // therefore means a train moving forward.
    const bool forward = (v >= 0.0f && frontForward) || (v < 0.0f && !frontForward);
    const TrainVehicle* leading = forward ? m_vehicles.front() : m_vehicles.back();
    const TrainVehicle* trailing = forward ? m_vehicles.back() : m_vehicles.front();
    // Facing the way of travel: a train moving forward travels along its
    // vehicles' facing unless they stand reversed in it.
    auto outerEnd = [forward](const TrainVehicle& vehicle, Trackpos& p) {
        // A neighbour at end 1 means the front end is coupled, which leaves the rear end as the
        // outer one.
        const bool ok = vehicle.GetNeighbour(1) ? TrainControlsTrack::VehicleRearEnd(vehicle, p)
                                                : TrainControlsTrack::VehicleFrontEnd(vehicle, p);
        // Turns the position when the vehicle's facing and the travel disagree: a reversed vehicle
        // in a train moving forward, or an unreversed one in a train moving backward.
        if (ok && vehicle.IsReversedInTrain() == forward)
            p.Reverse();
        return ok;
    };
    auto boards = [&](const TrainVehicle& vehicle, bool lower) {
        Trackpos p;
        if (!outerEnd(vehicle, p))
            return;
        p.Reverse(); // the search looks back against the travel
        TrackSearch search;
        TrainControlsTrack::InitSearch(search, p, TrainControlsTrack::kBoardRange);
        while (TrackObject* o = search.SearchNext()) {
            if (search.GetTravelled() > TrainControlsTrack::kBoardRange)
                break;
            if (!(trackside.GetKindFlags(*o) & TrainKind::kSpeedBoard))
                continue;
            // A board for the way of travel faces against this search.
            if (trackside.AppliesTo(*o, search))
                continue;
            const float limit = trackside.GetSpeedLimit(*o);
            if (lower ? limit < m_speedLimit : limit > m_speedLimit)
                m_speedLimit = limit;
        }
    };
    boards(*leading, true);
    boards(*trailing, false);
}

// Walks outward from one end of the train and handles each object by its kind. g is the distance
// beyond that end: with a 200 m train, an object 230 m along the backward search has g = 30, and
// one at 150 m has g = -50 and lies under the train.
void TrainControls::ScanTrack(bool forward)
{
    Trackpos start;
    if (!ScanStart(start))
        return;
    TrainTrackside& trackside = m_world.GetTrackside();
    const bool movesForward = m_trainVelocity >= 0.0f;
    const bool movesThisWay = movesForward == forward;
    // Zero when the train moves away from this side, so the junction test below then accepts only
    // junctions at or inside the end.
    const float e = movesThisWay ? GetStoppingDistance() : 0.0f;
    const float length = forward ? 0.0f : GetTrainLength();
    if (!forward)
        start.Reverse();
    TrackSearch search;
    TrainControlsTrack::InitSearch(search, start, TrainControlsTrack::kScanRange + length);
    TrainVehicle* endVehicle = forward ? m_vehicles.front() : m_vehicles.back();
    const double now = m_world.Now();
    while (TrackObject* o = search.SearchNext()) {
        const float g = search.GetTravelled() - length;
        if (g < TrainControlsTrack::kNearLine) {
            TrackVertex* vertex = search.GetCurrentVertex();
            TrackStretch* stretch = search.GetCurrentStretch();
            if (vertex && stretch && TrainControlsTrack::JoinsTwoLines(*vertex, *stretch))
                NoteTrackLine(g, stretch);
        }
        const uint32_t kind = trackside.GetKindFlags(*o);
        if (kind & TrainKind::kTrigger)
            trackside.OnTriggerApproach(*o, *this, g);
        // The hold reaches only half a second ahead, so it has to be renewed by further scans
        // while the train is near.
        if ((kind & TrainKind::kCrossing) && g < trackside.GetCrossingRadius(*o))
            trackside.HoldCrossing(*o, now + 0.5);
        if ((kind & TrainKind::kJunction) && e >= g)
            trackside.OnJunctionApproach(*o, *this);
        if (kind & TrainKind::kSceneryWithTrack)
            trackside.OnSceneryApproach(*o, *this, search.GetCurrentVertex());
        // The small negative bound keeps the mark alive for a train that has run up to 2 m past
        // the object.
        if ((kind & TrainKind::kStopObject) && g > -2.0f && g < 30.0f) {
            // The mark on the vehicle's side that faces the scan.
            const bool rearSide = endVehicle->IsReversedInTrain() == forward;
            endVehicle->SetStopMark(rearSide ? 1 : 0, double(g) - 1.2, trackside.GetStopSpeed(*o));
        }
        if (kind & TrainKind::kSignal) {
            // Negative distances come from the backward scan, which passes under the train. A
            // signal found there has been passed by the front. Clearing the remembered pointer
            // after posting keeps the next scan from reporting the same signal again.
            if (g < 0.0f) {
                if (o == m_redSignalLast) {
                    TrainMessage m;
                    m.major = "Train";
                    m.minor = "Entered red signal";
                    m.from = TrainMessage::From::TrackObject;
                    m.source = o;
                    m.toTrain = this;
                    m_world.Post(m);
                    Broadcast("Entered red signal notify");
                    m_redSignalLast = nullptr;
                }
                if (o == m_signalLast) {
                    Broadcast("Passed Signal");
                    TrainMessage m;
                    m.major = "Train";
                    m.minor = "Entered signal";
                    m.from = TrainMessage::From::TrackObject;
                    m.source = o;
                    m.toTrain = this;
                    m_world.Post(m);
                    m_signalLast = nullptr;
                }
            } else if (!m_redSignal && movesThisWay && g > 0.0f && g < TrainControlsTrack::kSignalRange &&
                       trackside.AppliesTo(*o, search)) {
                // The search meets nearer signals first, so m_signal keeps the nearest. Once a red
                // one is held, the condition above stops further signals from replacing either
                // pointer.
                if (trackside.GetSignalState(*o) == 0)
                    m_redSignal = o;
                if (!m_signal)
                    m_signal = o;
            }
        }
    }
}

// Marks the lines below both ends and below every vehicle still on the track as occupied. The end
// lines are noted inside the loop, after the derailment test, so a wholly derailed train marks
// nothing and its lines count as left at the next UpdateTrackLines.
void TrainControls::NoteTrackUnderTrain()
{
    Trackpos front, rear;
    const bool haveFront = GetFrontEndPosition(front);
    const bool haveRear = GetRearEndPosition(rear);
    for (TrainVehicle* v : m_vehicles) {
        if (v->IsDerailed())
            continue;
        if (haveFront)
            NoteTrackLine(0.0f, front.GetStretch());
        if (haveRear)
            NoteTrackLine(0.0f, rear.GetStretch());
        Trackpos own;
        if (v->GetTrackpos(own))
            NoteTrackLine(0.0f, own.GetStretch());
    }
}

// Records a line for this round as 2 (within kInnerLine or under the train) or 1 (merely near).
// Repeated notes may raise the mark but never lower it, so the order of scans does not matter.
void TrainControls::NoteTrackLine(float distance, TrackStretch* stretch)
{
    if (!stretch)
        return;
    TrackGraphLine* line = stretch->EnsureGraphLine();
    if (!line)
        return;
    const int32_t state = distance <= TrainControlsTrack::kInnerLine ? 2 : 1;
    for (LineEntry& entry : m_lines) {
        if (entry.line != line)
            continue;
        if (state == 2)
            entry.newState = 2;
        else if (entry.newState == 0)
            entry.newState = 1;
        return;
    }
    LineEntry entry;
    entry.newState = state;
    entry.line = line;
    // The observer is held by pointer so that its address stays the same when the vector moves its
    // entries.
    entry.watch = std::make_unique<TrackGraphObserver>();
    TrackGraphObserver::Observe(entry.watch.get(), line);
    m_lines.push_back(std::move(entry));
}

// Compares each line's mark with the state kept from the round before. A line going straight from
// 0 to 2 posts EnterTrack and then InnerEnterTrack; one with no new mark has been left and is
// dropped after its messages.
void TrainControls::UpdateTrackLines()
{
    auto post = [this](const TrackGraphLine* line, const char* minor) {
        TrainMessage m;
        m.major = "Train";
        m.minor = minor;
        m.from = TrainMessage::From::TrackLine;
        m.source = line;
        m.toTrain = this;
        m_world.Post(m);
    };
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        LineEntry& entry = *it;
        // A line that went while noted is forgotten; it has nothing left to say.
        if (!entry.watch->IsObserving(entry.line)) {
            it = m_lines.erase(it);
            continue;
        }
        if (entry.newState != 0) {
            if (entry.oldState == 0)
                post(entry.line, "EnterTrack");
            if (entry.newState == 2 && entry.oldState != 2)
                post(entry.line, "InnerEnterTrack");
            entry.oldState = entry.newState;
            // Clearing the mark makes the line count as left unless it is noted again before the
            // next call.
            entry.newState = 0;
            ++it;
        } else {
            if (entry.oldState == 2)
                post(entry.line, "InnerLeaveTrack");
            post(entry.line, "LeaveTrack");
            it = m_lines.erase(it);
        }
    }
}

// Drops the entry without any leave message, since the line can no longer serve as a source.
void TrainControls::OnTrackLineDestroyed(TrackGraphLine* line)
{
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(),
                                 [line](const LineEntry& entry) { return entry.line == line; }),
                  m_lines.end());
}

// Gives the state as of the last UpdateTrackLines; marks made since then do not show yet.
int32_t TrainControls::GetTrackLineState(const TrackGraphLine* line) const
{
    for (const LineEntry& entry : m_lines)
        if (entry.line == line && entry.watch->IsObserving(line))
            return entry.oldState;
    return 0;
}

// Appends to what the caller already holds and skips lines present in it, so one vector can gather
// the lines of several trains.
void TrainControls::CollectOccupiedTrackLines(std::vector<TrackGraphLine*>& lines) const
{
    for (const LineEntry& entry : m_lines)
        if (entry.oldState == 2 && entry.watch->IsObserving(entry.line) &&
            std::find(lines.begin(), lines.end(), entry.line) == lines.end())
            lines.push_back(entry.line);
}

// Counts entries per block so that the world hears only of the first one in and the last one out.
// Three entries followed by three exits give one occupied call and one cleared call. An exit from
// a block that was never entered is ignored.
void TrainControls::NoteTrackCircuit(TrainVehicle& /*vehicle*/, const std::string& block, bool entering)
{
    if (entering) {
        if (m_circuits[block]++ == 0) {
            m_world.SetTrackCircuitOccupant(block, *this, true);
            PostToSelf("ChangedTrackCircuitBlock", true);
        }
        return;
    }
    auto it = m_circuits.find(block);
    if (it == m_circuits.end())
        return;
    if (--it->second <= 0) {
        m_circuits.erase(it);
        m_world.SetTrackCircuitOccupant(block, *this, false);
        PostToSelf("ChangedTrackCircuitBlock", true);
    }
}

int32_t TrainControls::GetTrackCircuitCount(const std::string& block) const
{
    const auto it = m_circuits.find(block);
    return it == m_circuits.end() ? 0 : it->second;
}

// Scales v but does not let the scaling take it below 10, or below v itself if that is less. With
// a multiplier of 0.5, 30 becomes 15, 12 becomes 10 and 8 stays 8.
float TrainControls::GetCautionSpeed(float v)
{
    const float c = GetAutopilotCautionSpeedMultiplier() * v;
    return c < 10.0f ? std::min(v, 10.0f) : c;
}

// Braking distance plus 1.5 seconds of travel. At speed 20 and rate 0.5 this is 400 + 30 = 430. A
// moving train counts as doing at least 1, which gives 2.5 at that rate; a standing one gives 0.
float TrainControls::GetStoppingDistance() const
{
    float v = std::fabs(m_trainVelocity);
    if (v <= 0.001f)
        return 0.0f;
    v = std::max(v, 1.0f);
    const float a = TrainControlsTrack::BrakingRate(m_brakingMassPerLoco);
    return v * v * 0.5f / a + 1.5f * v;
}

// The highest speed at distance s from which the train can still brake to v, from the square root
// of v² + 2as. With rate 0.5, v = 10 and s = 44 this is 12.
float TrainControls::GetBrakingCurveSpeed(float s, float v)
{
    if (s <= 0.0f)
        return v;
    const float k = GetAutopilotCrawlDistance();
    bool shortened = false;
    // For a stop the curve ends one crawl distance early, and the rest is run at no more than 1.
    // With rate 0.5, v = 0 and a crawl distance of 20, s = 120 gives 10, s = 10 gives 1 and s =
    // 0.25 gives 0.5.
    if (s > k && v < 1.0f) {
        s -= k;
        shortened = true;
    }
    const float a = TrainControlsTrack::BrakingRate(m_brakingMassPerLoco);
    float r = std::sqrt(v * v + 2.0f * a * s);
    if (shortened)
        r = std::max(r, 1.0f);
    else if (v < 1.0f)
        r = std::min(r, 1.0f);
    return r;
}

void TrainControls::SetAutopilotTarget(const TrainTarget& target, float minimumSpeed, float minimumDistance)
{
    m_target = target;
    m_targetMinimumSpeed = target.IsSet() ? minimumSpeed : 3.0f;
    m_targetMinimumDistance = minimumDistance;
    // A new target may announce its own slowing down.
    m_slowingForTarget = false;
}

// Walks ahead from the front end and returns the lowest speed that still allows braking for
// everything found. d is the speed allowed now, l the speed allowed where the walk has got to, h
// the aspect in force there, and x the train's present speed.
float TrainControls::GetAutopilotTargetSpeed(float x)
{
    TrainTrackside& trackside = m_world.GetTrackside();
    float L = m_speedLimit;
    if (m_advisoryLimit > 0.01f && m_advisoryLimit < L)
        L = m_advisoryLimit;
    if (L < 1.0f)
        L = 0.0f;
    bool caution = m_aspectAhead != 2;
    float d = caution ? GetCautionSpeed(L) : L;
    // A remembered stop aspect starts the walk as caution only. The stop itself is applied where
    // the walk meets the signal.
    int32_t h = m_aspectAhead == 0 ? 1 : m_aspectAhead;
    float l = d;
    bool aspectStored = false;

    TrackSearch search;
    if (StartTrackSearch(search, true, TrainControlsTrack::kAutopilotRange)) {
        const float stopDistance = GetAutopilotStopDistance();
        for (;;) {
            TrackObject* o = search.SearchNext();
            float m = search.GetTravelled();
            bool constraint = false;
            if (!o) {
                // Running out of track or range is treated as a stop 20 m short of that point.
                m -= 20.0f;
                h = 0;
                l = 0.0f;
                constraint = true;
            } else {
                if (m >= TrainControlsTrack::kScanRange)
                    break;
                const uint32_t kind = trackside.GetKindFlags(*o);
                if (kind & TrainKind::kVehicle) {
                    TrainVehicle* other = trackside.GetVehicle(*o);
                    // The train's own vehicles are no obstacle.
                    if (other && other->GetTrain() == this)
                        continue;
                    if (other) {
                        // The search meets the vehicle at its reference point; its near end is closer.
                        Trackpos own;
                        const bool along = other->GetTrackpos(own) && own.forward == search.GetPosition().forward;
                        // The search reaches the rear end first if the other vehicle faces along
                        // it, otherwise the front end. A vehicle met at 100 with a rear length of
                        // 10 is taken as 90, and 70 after the margin below.
                        m -= along ? other->GetRearLength() : other->GetFrontLength();
                    }
                    m -= 20.0f;
                    h = 0;
                    l = 0.0f;
                    constraint = true;
                } else if ((kind & TrainKind::kSpeedBoard) && trackside.AppliesTo(*o, search)) {
                    const float limit = trackside.GetSpeedLimit(*o);
                    // A board gives its full limit only under aspect 2; under any other it is cut
                    // to the caution speed.
                    if (h == 2) {
                        l = limit;
                        caution = false;
                    } else {
                        l = GetCautionSpeed(limit);
                        caution = true;
                    }
                    constraint = true;
                } else if ((kind & TrainKind::kSignal) && trackside.AppliesTo(*o, search) &&
                           !trackside.IsRepeater(*o)) {
                    const int32_t state = trackside.GetSignalState(*o);
                    // Only the first signal met is remembered, and it decides at the next call
                    // whether the train starts out under caution.
                    if (!aspectStored) {
                        m_aspectAhead = state;
                        aspectStored = true;
                    }
                    h = state;
                    const float before = l;
                    if (state == 0) {
                        l = 0.0f;
                    } else if (state != 2 && !caution) {
                        // Applied once: with caution already in force, a second such signal does
                        // not scale the speed again. Aspect 2 leaves l as it is, and the next
                        // board met may then raise it.
                        l = GetCautionSpeed(l);
                        caution = true;
                    }
                    constraint = l != before;
                }
            }
            if (!constraint)
                continue;
            const float o2 = GetBrakingCurveSpeed(m - stopDistance, l);
            if (o2 < d) {
                d = o2;
                // Ends up as the object whose curve demands the lowest speed, or null when that is
                // the end of the search.
                m_stopObject = o;
            }
            if (l == 0.0f) {
                // Keeps the present speed rather than speeding up by less than 1 towards a stop.
                // At x = 5 a curve speed of 5.6 gives 5, and a standing train stays at 0.
                if (x < d && d < x + 1.0f)
                    d = x;
                break;
            }
            if (!o)
                break;
        }
    }

    if (m_target.IsSet()) {
        const float distance = m_world.GetDistanceToTarget(*this, m_target);
        const float D = distance - m_targetMinimumDistance;
        // A negative distance neither reaches the target nor slows for it; the target stays set.
        if (distance >= 0.0f && D <= 1.0f) {
            m_target = TrainTarget{};
            m_slowingForTarget = false;
            PostToSelf("ReachedTarget");
        } else if (distance >= 0.0f) {
            const float o = std::max(GetBrakingCurveSpeed(D, 0.0f), m_targetMinimumSpeed);
            if (d > o) {
                d = o;
                // Posted once per target, when the target is what limits the speed and its curve
                // is less than 5 above the present speed.
                if (o < x + 5.0f && !m_slowingForTarget) {
                    m_slowingForTarget = true;
                    PostToSelf("SlowingForTarget");
                }
            }
        }
    }
    return d < 0.0f ? 0.0f : d;
}

void TrainControls::DriveAutopilot()
{
    // Cleared before the early return, so a train without locomotives keeps no old stop object.
    m_stopObject = nullptr;
    if (m_vehicles.empty() || m_locomotiveCount == 0)
        return;
    if (m_pantographState == 0)
        m_pantographState = 1;
    const TrainVehicle* front = m_vehicles.front();
    const float v = front->IsReversedInTrain() ? -front->GetVelocity() : front->GetVelocity();
    const float t = GetAutopilotTargetSpeed(v);
    const float mean = meanLocoMaxSpeed > 0.0f ? meanLocoMaxSpeed : 1.0f;
    // The square root of target over mean top speed: a target of 10 with a mean of 40 gives 0.5.
    throttle = std::clamp(std::sqrt(std::max(0.0f, t) / mean), 0.0f, 1.0f);
    reverser = 2;
}

// Starts at the front vehicle's own track position instead of the train's end, so a junction under
// that vehicle can be found too. Scenery counts when the vertex reached carries a junction.
TrackObject* TrainControls::FindNextJunction(bool forward)
{
    if (m_vehicles.empty())
        return nullptr;
    Trackpos p;
    if (!m_vehicles.front()->GetTrackpos(p))
        return nullptr;
    if (!forward)
        p.Reverse();
    TrainTrackside& trackside = m_world.GetTrackside();
    TrackSearch search;
    TrainControlsTrack::InitSearch(search, p, TrainControlsTrack::kAutopilotRange);
    while (TrackObject* o = search.SearchNext()) {
        const uint32_t kind = trackside.GetKindFlags(*o);
        if (kind & TrainKind::kJunction)
            return o;
        if (kind & TrainKind::kSceneryWithTrack) {
            TrackVertex* vertex = search.GetCurrentVertex();
            if (vertex && vertex->GetJunctionObject())
                return vertex->GetJunctionObject();
        }
    }
    return nullptr;
}
