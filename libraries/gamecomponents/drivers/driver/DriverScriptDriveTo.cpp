#include <string>
#include <vector>

#include "driver/DriverDestination.h"
#include "driver/DriverScript.h"
#include "graph/JunctionBase.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackSearch.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "log/ZelLogChannel.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"

// A drive-to order becomes one schedule for the driver's script: the end of
// the train that can reach the destination, the cheapest route over the
// track graph, and in driving order one call per junction to set, per line
// entered at a plain joint and per reversal, then what to do on arrival.
namespace DriverScriptDriveToLocal {

constexpr float kAlreadyThereSearch = 25000.0f;

// The way a position faces along its stretch's graph line: true from the
// line's start towards its end.
bool FacesAlongLine(const Trackpos& p)
{
    const TrackStretch* s = p.GetStretch();
    return s && (p.forward != 0) == s->RunsWithLine();
}

// The vertex at which a walk along from leaves it for to; -1 when they share none.
// The stretch at the vertex, other than the one given, that belongs to the line; null when none.
TrackStretch* StretchOfLineAt(WorldCel& cel, int32_t vertexId, const TrackStretch* other, const TrackGraphLine* line)
{
    TrackVertex* vertex = vertexId < 0 ? nullptr : cel.GetTrackVertex(uint32_t(vertexId));
    for (int n = 0; vertex && n < vertex->CountLinks(); ++n) {
        const int32_t id = vertex->GetLink(n);
        TrackStretch* s = id < 0 ? nullptr : cel.GetTrackStretch(uint32_t(id));
        if (s && s != other && s->GetGraphLine() == line)
            return s;
    }
    return nullptr;
}

int32_t OtherEnd(const TrackStretch& stretch, int32_t vertexId)
{
    return stretch.GetStartVertexId() == vertexId ? stretch.GetEndVertexId() : stretch.GetStartVertexId();
}

// The stretches that drive the path of lines from the train's stretch, the
// first line left through the vertex the train faces and each next line
// left through its far end, up to the far end of the last. (Choosing a
// line's exit by which end the next line touches runs the wrong way round
// where the next line touches both ends, as a passing loop beside a ring
// does.) False when the path does not follow on from there.
bool WalkRoute(const Trackpos& from, const std::vector<TrackGraphLine*>& path, std::vector<TrackStretch*>& out)
{
    TrackStretch* s = from.GetStretch();
    WorldCel* cel = s ? s->GetWorldCel() : nullptr;
    if (!cel || path.size() < 2 || s->GetGraphLine() != path.front())
        return false;
    out = {s};
    int32_t v = from.forward ? s->GetEndVertexId() : s->GetStartVertexId();
    for (size_t i = 0; i < path.size(); ++i) {
        const TrackGraphLine* line = path[i];
        for (size_t steps = 0;; ++steps) {
            TrackStretch* next = StretchOfLineAt(*cel, v, s, line);
            if (!next)
                break;
            if (steps > line->GetStretches().size() + 2)
                return false;
            out.push_back(next);
            v = OtherEnd(*next, v);
            s = next;
        }
        if (i + 1 == path.size())
            return true;
        TrackStretch* entry = StretchOfLineAt(*cel, v, s, path[i + 1]);
        if (!entry)
            return false;
        out.push_back(entry);
        v = OtherEnd(*entry, v);
        s = entry;
    }
    return true;
}

int32_t SharedVertex(const TrackStretch& from, int32_t entry, const TrackStretch& to)
{
    const int32_t ends[2] = {from.GetEndVertexId(), from.GetStartVertexId()};
    for (int32_t v : ends)
        if (v != -1 && v != entry && (v == to.GetStartVertexId() || v == to.GetEndVertexId()))
            return v;
    // A stretch whose both ends meet the next (a two-stretch ring).
    for (int32_t v : ends)
        if (v != -1 && (v == to.GetStartVertexId() || v == to.GetEndVertexId()))
            return v;
    return -1;
}

// A string-table text with its "$(TRACK_NAME)" filled in.
std::string WithTrackName(std::string text, const std::string& name)
{
    const std::string key = "$(TRACK_NAME)";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + name.size()))
        text.replace(at, key.size(), name);
    return text;
}

// The track destination: a line, the arrivals it accepts, and the object to
// meet on it (null: the line itself is the goal).
struct Target
{
    TrackGraphLine* line = nullptr;
    TrackObject* object = nullptr;
    bool allowAlong = true;
    bool allowAgainst = true;
};

} // namespace DriverScriptDriveToLocal

bool DriverScript::ExecDriveTo(const DriverDestination& destination)
{
    using namespace DriverScriptDriveToLocal;
    if (!m_vehicle)
        return false;
    if (destination.object && m_world.GetVehicleOf(*destination.object) == m_vehicle) {
        m_world.RaiseScriptException("DriverCharacter> unable to navigate to self");
        return false;
    }
    if (!MayAct())
        return false;
    CallBeginIssueSchedule();
    TrainControls* train = m_vehicle->GetTrain();
    if (!train || train->GetVehicles().empty())
        return false;

    // The track destination.
    TrackObject* object = destination.object;
    if (!object) {
        Zel::LogWarning("DriverScript::ExecDriveTo> no destination specified");
        return false;
    }
    const uint32_t kind = m_world.GetKindFlags(*object);
    Target target;
    if (kind & DriverKind::kSceneryWithTrack) {
        if (destination.trackName.empty()) {
            target.object = object;
        } else {
            target.line = m_world.GetSceneryTrack(*object, destination.trackName);
            if (!target.line) {
                m_world.RaiseScriptException(
                    WithTrackName(m_world.GetString("$gsthread_execdriveto_industry_missing"), destination.trackName));
                return false;
            }
        }
    } else if ((kind & DriverKind::kTrackAttached) && !destination.trackName.empty()) {
        m_world.RaiseScriptException(
            WithTrackName(m_world.GetString("$gsthread_execdriveto_industry_invalid"), destination.trackName));
        return false;
    } else if (kind & DriverKind::kVehicle) {
        TrainVehicle* vehicle = m_world.GetVehicleOf(*object);
        if (!vehicle)
            return false;
        target.object = object;
        bool sided = true, side = false;
        if (destination.approachSide == 1 || destination.approachSide == -1) {
            side = destination.approachSide == 1;
        } else {
            const bool front = vehicle->GetNeighbour(1) != nullptr, rear = vehicle->GetNeighbour(2) != nullptr;
            if (front && rear)
                return false;
            sided = front || rear;
            side = front;
        }
        if (sided) {
            // Coupling at end 1 of a vehicle facing along its line means
            // arriving from beyond that end, heading against the line.
            Trackpos at;
            if (!vehicle->GetTrackpos(at))
                return false;
            const bool facesAlong = FacesAlongLine(at);
            const bool arriveAlong = side != facesAlong;
            target.allowAlong = arriveAlong;
            target.allowAgainst = !arriveAlong;
        }
    } else if (kind & DriverKind::kTrackAttached) {
        target.object = object;
    } else {
        Zel::LogWarning("DriverScript::ExecDriveTo> destination is not track-attached map object");
        return false;
    }

    // The destination's line.
    if (!target.line) {
        TrackStretch* stretch = nullptr;
        if (TrainVehicle* vehicle = m_world.GetVehicleOf(*object)) {
            Trackpos at;
            if (vehicle->GetTrackpos(at))
                stretch = at.GetStretch();
        } else {
            stretch = m_world.GetObjectStretch(*object);
        }
        target.line = stretch ? stretch->EnsureGraphLine() : nullptr;
    }
    Trackpos front, rear;
    if (!train->GetFrontEndPosition(front) || !train->GetRearEndPosition(rear) || !front.GetStretch() ||
        !rear.GetStretch() || !target.line) {
        Zel::LogWarning("DriverScript::ExecDriveTo> vehicle is not on a valid trackstretch");
        return false;
    }
    rear.Reverse(); // outward from the train's rear
    TrackGraphLine* frontLine = front.GetStretch()->EnsureGraphLine();
    TrackGraphLine* rearLine = rear.GetStretch()->EnsureGraphLine();

    // A search from an end of the train meets the destination, arriving as it may.
    auto meets = [&](const Trackpos& from) {
        TrackSearch search;
        search.Init(m_world.GetObjectOf(*m_vehicle), from, from.forward, kAlreadyThereSearch);
        while (TrackObject* found = search.SearchNext()) {
            if (found != target.object)
                continue;
            const bool along = FacesAlongLine(search.GetPosition());
            return along ? target.allowAlong : target.allowAgainst;
        }
        return false;
    };
    bool arrived = false;
    if (!target.object) {
        // The lines the train noted on its last step, and those under its ends
        // (a train that has not stepped yet has noted none).
        std::vector<TrackGraphLine*> occupied{frontLine, rearLine};
        train->CollectOccupiedTrackLines(occupied);
        for (TrackGraphLine* l : occupied)
            arrived = arrived || l == target.line;
    } else if (target.line == frontLine && meets(front)) {
        arrived = true;
    } else if (target.line == rearLine && meets(rear)) {
        CallTurnAround(true);
        arrived = true;
    }

    if (!arrived) {
        RouteSearchParams params;
        params.mode = train->GetPriority();
        const float frontValue = float(train->CountNonEngineVehicles(true)) * 0.5f + 1.0f;
        const float rearValue = float(train->CountNonEngineVehicles(false)) * 0.5f + 1.0f;
        params.avoidHeldLines = destination.navigate ? 1 : 0;
        params.target.line = target.line;
        params.target.allowStartToEnd = target.allowAlong ? 1 : 0;
        params.target.allowEndToStart = target.allowAgainst ? 1 : 0;
        const TrainVehicle* first = train->GetVehicles().front();
        const TrainVehicle* last = train->GetVehicles().back();
        const bool frontFree = !first->GetNeighbour(first->IsReversedInTrain() ? 2 : 1);
        const bool rearFree = !last->GetNeighbour(last->IsReversedInTrain() ? 1 : 2);
        std::vector<TrackGraphLine*> frontPath, rearPath;
        float frontCost = 0.0f, rearCost = 0.0f;
        bool frontFound = false, rearFound = false;
        if (frontFree) {
            params.weightForward = frontValue;
            params.weightReversed = rearValue;
            frontFound = TrackGraphLine::FindRoute(frontLine, frontPath, frontCost, FacesAlongLine(front), params);
        }
        if (rearFree) {
            params.weightForward = rearValue;
            params.weightReversed = frontValue;
            rearFound = TrackGraphLine::FindRoute(rearLine, rearPath, rearCost, FacesAlongLine(rear), params);
        }
        const bool takeRear = rearFound && (!frontFound || rearCost < frontCost);
        if (!frontFound && !rearFound)
            return false;
        const Trackpos& from = takeRear ? rear : front;
        if (takeRear) {
            train->Reverse(false, TrainControls::Caller::Local);
            train->SetReversalIndicatorTime(m_world.Now() - 2.0);
        }
        const std::vector<TrackGraphLine*>& path = takeRear ? rearPath : frontPath;
        std::vector<TrackStretch*> stretches;
        if (!WalkRoute(from, path, stretches)) {
            stretches = {from.GetStretch()};
            TrackGraphLine::ExpandRoute(path, stretches);
        }
        if (stretches.size() < 2)
            return false;

        if (destination.couple)
            CallSetAllowCoupling(destination.coupleTrain);
        int32_t entry = from.forward ? from.GetStretch()->GetStartVertexId() : from.GetStretch()->GetEndVertexId();
        const JunctionBase* lastJunction = nullptr;
        int32_t lastJoint = -1;
        WorldCel* cel = from.GetStretch()->GetWorldCel();
        for (size_t i = 1; i < stretches.size(); ++i) {
            const TrackStretch& previous = *stretches[i - 1];
            const TrackStretch& current = *stretches[i];
            const int32_t vertexId = SharedVertex(previous, entry, current);
            TrackVertex* vertex = vertexId == -1 || !cel ? nullptr : cel->GetTrackVertex(uint32_t(vertexId));
            if (!vertex)
                return false;
            entry = vertexId;
            if (JunctionBase* junction = vertex->GetControllingJunction()) {
                if (junction == lastJunction) {
                    const TrackGraphLine* between = previous.GetGraphLine();
                    if (between && between->GetStartVertex() == between->GetEndVertex())
                        CallCompleteJunctions();
                    else
                        CallTurnAround(false);
                }
                TrackVertex* at = junction->GetVertex();
                CallTakeJunction(junction, at ? at->GetDirectionOfStretch(int32_t(current.GetId())) : 3);
                lastJunction = junction;
            } else if (vertex->CountLinks() > 2) {
                return false;
            } else if (previous.GetGraphLine() != current.GetGraphLine()) {
                if (vertexId == lastJoint)
                    CallTurnAround(false);
                CallVisitTrack(current.GetGraphLine());
                lastJoint = vertexId;
            }
        }
    }

    // What to do on arrival.
    if (kind & DriverKind::kSceneryWithTrack)
        CallVisitScenery(m_world.GetObjectName(*object));
    else if ((kind & DriverKind::kVehicle) && destination.couple)
        CallCoupleVehicle(m_world.GetVehicleOf(*object));
    else if ((kind & DriverKind::kTrackMark) == DriverKind::kTrackMark)
        destination.stop ? CallVisitTrackMark(object) : CallThroughTrackMark(object);
    else
        CallNullCommand();
    CallIssueSchedule();
    return true;
}
