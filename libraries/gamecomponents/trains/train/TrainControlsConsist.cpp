/*
 * Keeps a train's vehicle list consistent while the train is turned, moved, split, joined,
 * renumbered or stopped. The list runs front to back, and its order must agree with each vehicle's
 * reversed flag, because coupling ends, placement and momentum signs are worked out from both.
 * Without authority a turn is only requested, and the authority checks and carries it out;
 * replicated changes pass Caller::ReplicationManager to skip that check. Applying a new order
 * drops vehicles, aligns the run that remains, joins newcomers outward from it, and lastly tries
 * to house vehicles left without a train.
 */
#include "train/TrainControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "containers/TagContainer.h"
#include "controls/CarControls.h"
#include "controls/EngineControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "system/VoskLog.h"
#include "train/TrainVehicle.h"

namespace TrainControlsConsist {

// A running number read as a decimal integer; false when it is none.
bool ParseNumber(const std::string& text, long long& value)
{
    // Eighteen characters always fit a long long, so neither the conversion nor adding a 32-bit
    // increment later can overflow.
    if (text.empty() || text.size() > 18)
        return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12a" and "abc" fail while "-5"
    // passes. The value is written even on failure, so test the result first.
    return end && *end == '\0';
}

// Bits are packed 32 to a word, lowest first: index 37 is bit 5 of word 1. A set bit means the
// vehicle at that place in the order faces forward; an index past the words reads as reversed.
bool OrientationBit(const std::vector<uint32_t>& words, size_t i)
{
    const size_t word = i / 32;
    return word < words.size() && ((words[word] >> (i % 32)) & 1u) != 0;
}

} // namespace TrainControlsConsist

// Swaps which end counts as the front. List order and flags flip together, so vehicles keep their
// physical facing: forward A, B becomes reversed B, A. Without authority nothing changes here, and
// only the local owner asks the server.
void TrainControls::Reverse(bool keepReverser, Caller caller)
{
    if (m_world.HasAuthority(*this) || caller == Caller::ReplicationManager) {
        std::vector<TrainVehicle*> reversed(m_vehicles.rbegin(), m_vehicles.rend());
        for (TrainVehicle* v : reversed) {
            v->SetReversedInTrain(!v->IsReversedInTrain());
            v->RebuildInteriorView();
        }
        m_vehicles = std::move(reversed);
        // Settings 0 and 2 trade places because front and back have; any other value stays.
        if (!keepReverser) {
            if (reverser == 2)
                reverser = 0;
            else if (reverser == 0)
                reverser = 2;
        }
        // Velocity is signed towards the train's front, so unchanged motion along the track
        // changes sign: 4 becomes -4.
        m_trainVelocity = -m_trainVelocity;
        m_activeFocus.lookBack = !m_activeFocus.lookBack;
        m_cameraFocus.lookBack = !m_cameraFocus.lookBack;
        // The calls from here on see the turned list, flags and velocity, so they must stay below
        // those changes.
        UpdateTailLights();
        PostToSelf("TurnAround");
        m_world.OnTrainReversedInCabView(*this);
        if (m_world.IsLocallyOwned(*this) && m_autopilotMode != 2 && m_autopilotMode != 4)
            m_reversalIndicatorTime = m_world.Now() + 2.0;
        m_glideVelocity = -m_glideVelocity;
        return;
    }
    if (m_world.IsLocallyOwned(*this)) {
        TagContainer data = TagContainer::MakeNew();
        data.SetBool("p1", keepReverser);
        m_world.SendToServer(*this, "ReverseTrain", "", data);
    }
}

void TrainControls::HandleRemoteCommand(const std::string& major, const std::string& minor, const TagContainer& data,
                                        const std::string& sender)
{
    // Peers' requests are the host's to grant, and only for the sender's own
    // train (or one the server drives): no client turns or splits another's train.
    if (!m_world.HasAuthority(*this))
        return;
    if (!m_world.IsServerControlled(*this) && !m_world.SenderOwnsTrain(*this, sender))
        return;
    if (major == "ReverseTrain") {
        Reverse(data.GetBool("p1", false));
        return;
    }
    if (major != "Vehicle")
        return;
    // A missing id becomes 4294967295, and the command is dropped unless a vehicle carries that
    // id.
    const uint32_t id = uint32_t(data.GetInt("id", -1));
    TrainVehicle* vehicle = nullptr;
    for (TrainVehicle* v : m_vehicles)
        if (v->GetVehicleId() == id)
            vehicle = v;
    if (!vehicle)
        return;
    // A missing "dir" gives 0, which is neither end, so coupling and uncoupling then do nothing.
    const int32_t end = data.GetInt("dir", 0);
    if (minor == "Uncouple" && (end == 1 || end == 2))
        vehicle->UncoupleAtEnd(end, true);
    else if (minor == "Couple" && (end == 1 || end == 2))
        vehicle->CoupleAtEnd(end);
    else if (minor == "Reverse")
        vehicle->ReverseInPlace(data.GetBool("snd", false));
}

// Puts the train's front end at p and lines the rest up behind it. Couplings to vehicles beyond
// either end are cut, since those vehicles are not moved along. An empty train counts as success.
bool TrainControls::Reposition(const Trackpos& p)
{
    if (m_vehicles.empty())
        return true;
    TrainVehicle* front = m_vehicles.front();
    const bool frontForward = !front->IsReversedInTrain();
    if (TrainVehicle* beyond = front->GetNeighbour(frontForward ? 1 : 2))
        front->Decouple(*beyond);
    front->ResetRunState();
    if (frontForward) {
        front->PlaceFrontAt(p);
    } else {
        // A reversed vehicle leads with its rear, so the rear goes to p with the direction turned
        // round.
        Trackpos reversed = p;
        reversed.Reverse();
        front->PlaceRearAt(reversed);
    }
    for (size_t i = 1; i < m_vehicles.size(); ++i) {
        TrainVehicle* v = m_vehicles[i];
        TrainVehicle* previous = m_vehicles[i - 1];
        v->ResetRunState();
        // An end of 0 means no coupling was found, and orientation decides instead: the leading
        // end of v (1 forward, 2 reversed) meets the trailing end of the previous vehicle (2
        // forward, 1 reversed).
        const int32_t own = v->GetCoupledEnd(previous);
        const int32_t other = previous->GetCoupledEnd(v);
        v->PlaceAgainst(*previous, own ? own : (v->IsReversedInTrain() ? 2 : 1),
                        other ? other : (previous->IsReversedInTrain() ? 1 : 2));
    }
    TrainVehicle* last = m_vehicles.back();
    if (TrainVehicle* beyond = last->GetNeighbour(last->IsReversedInTrain() ? 1 : 2))
        if (std::find(m_vehicles.begin(), m_vehicles.end(), beyond) == m_vehicles.end())
            last->Decouple(*beyond);
    return true;
}

// Turns the train end for end on the spot where its front is, leaving list and flags alone. For A,
// B, C the outer end of C goes to the old front position, then B is set against C and A against B.
void TrainControls::ReseatReversed()
{
    if (m_vehicles.empty())
        return;
    Trackpos p;
    if (!GetFrontEndPosition(p))
        return;
    TrainVehicle* placed = nullptr;
    for (auto it = m_vehicles.rbegin(); it != m_vehicles.rend(); ++it) {
        TrainVehicle* v = *it;
        if (!placed) {
            if (v->IsReversedInTrain()) {
                v->PlaceFrontAt(p);
            } else {
                Trackpos reversed = p;
                reversed.Reverse();
                v->PlaceRearAt(reversed);
            }
        } else {
            const int32_t own = v->GetCoupledEnd(placed);
            const int32_t other = placed->GetCoupledEnd(v);
            v->PlaceAgainst(*placed, own ? own : 1, other ? other : 2);
        }
        placed = v;
    }
    m_glideVelocity = -m_glideVelocity;
}

// Copies driving settings, lights, camera state and velocity, but no vehicles. The caller owns the
// result, which is not yet in the world.
std::unique_ptr<TrainControls> TrainControls::CreateTrainLike() const
{
    auto train = std::make_unique<TrainControls>(m_world, m_layer);
    train->m_autopilotRequested = m_autopilotRequested;
    train->trainBrakeSetting = trainBrakeSetting;
    train->dynamicBrakeMode = dynamicBrakeMode;
    train->m_pantographState = m_pantographState;
    train->m_speedLimit = m_speedLimit;
    train->throttle = throttle;
    train->reverser = reverser;
    train->m_headlight = m_headlight;
    train->m_ditchlight = m_ditchlight;
    train->m_highbeam = m_highbeam;
    train->epBrakeMode = epBrakeMode;
    train->epBrakeCommand = epBrakeCommand;
    train->trainBrakeModeWord = trainBrakeModeWord;
    train->m_activeFocus = m_activeFocus;
    train->m_cameraFocus = m_cameraFocus;
    train->m_trainVelocity = m_trainVelocity;
    return train;
}

// Gives each vehicle without a train one of its own, modelled on this train. Null entries and
// vehicles that already have a train are skipped, so callers may pass lists that are partly
// housed.
void TrainControls::ValidateRemovedVehicles(const std::vector<TrainVehicle*>& vehicles)
{
    for (TrainVehicle* v : vehicles) {
        if (!v || v->GetTrain())
            continue;
        std::unique_ptr<TrainControls> made = CreateTrainLike();
        made->SetNotReplicated(true);
        // Ownership moves to the world here, so only the returned pointer may be used afterwards;
        // when it is null the vehicle stays without a train.
        TrainControls* train = m_world.AddTrain(std::move(made));
        if (!train)
            continue;
        train->AddVehicle(v, Caller::ReplicationManager);
        train->RenumberVehicles(false);
        train->MarkInitialised();
        char line[160];
        std::snprintf(line, sizeof line,
                      "TrainControls::ValidateRemovedVehicles> MOVehicle %u was without a TrainControls, placed in "
                      "dummy TrainControls %u",
                      v->GetVehicleId(), train->GetId());
        VoskLog::LogToCurrent(3, line);
    }
}

// Makes the train match the given order, with one orientation bit per place in it. If the
// remaining vehicles do not form an unbroken run of the order, the newcomers are left untouched.
void TrainControls::ApplyConsist(const std::vector<TrainVehicle*>& order, const std::vector<uint32_t>& words)
{
    if (m_vehicles.empty() && order.empty())
        return;
    auto inOrder = [&order](const TrainVehicle* v) { return std::find(order.begin(), order.end(), v) != order.end(); };
    std::vector<TrainVehicle*> removed;
    for (TrainVehicle* v : m_vehicles)
        if (!inOrder(v))
            removed.push_back(v);
    std::vector<TrainVehicle*> newcomers;
    for (TrainVehicle* v : order)
        if (std::find(m_vehicles.begin(), m_vehicles.end(), v) == m_vehicles.end())
            newcomers.push_back(v);
    for (TrainVehicle* v : removed) {
        RemoveVehicle(v, Caller::ReplicationManager);
        for (int32_t end = 1; end <= 2; ++end)
            if (TrainVehicle* n = v->GetNeighbour(end); n && inOrder(n))
                v->Decouple(*n);
    }
    bool joined = false;
    if (!order.empty()) {
        if (m_vehicles.empty()) {
            TrainVehicle* first = order.front();
            AddVehicle(first, Caller::ReplicationManager);
            if (first->GetTrain() == this) {
                // The seed vehicle now belongs to this train; left among the newcomers, it would
                // be taken out again below.
                newcomers.erase(std::remove(newcomers.begin(), newcomers.end(), first), newcomers.end());
                // A set bit means forward, so bit and reversed flag being equal means they
                // disagree.
                if (TrainControlsConsist::OrientationBit(words, 0) == first->IsReversedInTrain())
                    Reverse(false, Caller::ReplicationManager);
            }
        }
        // Match the train's run of vehicles to a run of the order.
        size_t b = 0, d = 0;
        bool matched = false;
        // If the back vehicle is not found after the front one, the train runs against the order
        // and is turned for a second try. With order A, B, C, D and train C, B, turning gives B,
        // C, so b is 1 and d is 2.
        for (int attempt = 0; attempt < 2 && !m_vehicles.empty(); ++attempt) {
            const auto bi = std::find(order.begin(), order.end(), m_vehicles.front());
            if (bi == order.end())
                break;
            b = size_t(bi - order.begin());
            const auto di = std::find(bi, order.end(), m_vehicles.back());
            if (di == order.end()) {
                Reverse(false, Caller::ReplicationManager);
                continue;
            }
            d = size_t(di - order.begin());
            matched = d - b + 1 == m_vehicles.size() && std::equal(m_vehicles.begin(), m_vehicles.end(), bi);
            break;
        }
        if (matched) {
            joined = true;
            // Newcomers must be free of old trains and couplings before they can be placed and
            // coupled here.
            for (TrainVehicle* v : newcomers) {
                if (TrainControls* t = v->GetTrain())
                    t->RemoveVehicle(v, Caller::ReplicationManager);
                for (int32_t end = 1; end <= 2; ++end)
                    if (TrainVehicle* n = v->GetNeighbour(end))
                        v->Decouple(*n);
            }
            // Couples u outside v. At the front, v offers its leading end and u its trailing end;
            // at the back it is the other way round.
            auto join = [&](TrainVehicle& u, size_t ui, TrainVehicle& v, bool frontSide) {
                const bool uForward = TrainControlsConsist::OrientationBit(words, ui);
                int32_t vEnd = frontSide ? (v.IsReversedInTrain() ? 2 : 1) : (v.IsReversedInTrain() ? 1 : 2);
                int32_t uEnd = frontSide ? (uForward ? 2 : 1) : (uForward ? 1 : 2);
                if (!u.CanCouple(v, uEnd, vEnd))
                    return false;
                return u.PlaceAgainst(v, uEnd, vEnd) && u.Couple(v, uEnd, vEnd);
            };
            bool ok = true;
            // Works outward from the matched run, reading the end vehicle afresh each time so that
            // one just joined becomes the next anchor. The first failure stops both loops.
            for (size_t i = b; ok && i-- > 0;)
                ok = join(*order[i], i, *m_vehicles.front(), true);
            for (size_t i = d + 1; ok && i < order.size(); ++i)
                ok = join(*order[i], i, *m_vehicles.back(), false);
        }
    }
    ValidateRemovedVehicles(removed);
    // Newcomers lost their trains only if a run matched; those whose join failed or was never
    // tried need a home now.
    if (joined)
        ValidateRemovedVehicles(newcomers);
}

// Numbers v from p, the vehicle just ahead in the list, or on its own when there is none. In some
// tender cases p is renumbered too.
void TrainControls::RenumberOne(TrainVehicle& v, TrainVehicle* p)
{
    if (!p) {
        v.KeepOrPickRunningNumber();
        return;
    }
    const bool pAtFront = v.GetCoupledEnd(p) == 1;
    const bool vAtPFront = p->GetCoupledEnd(&v) == 1;
    const char* pTag = vAtPFront ? "multiple-unit-increment-front" : "multiple-unit-increment-rear";
    int32_t increment = 0, pIncrement = 0;
    const char* vTag = pAtFront ? "multiple-unit-increment-front" : "multiple-unit-increment-rear";
    // Both facing ends must define an increment, but only v's is added: "101" with 1 gives "102".
    // A result below 1, as from "1" with -1, falls back to v's own number.
    if (v.GetSpecInteger(vTag, increment) && p->GetSpecInteger(pTag, pIncrement)) {
        long long number = 0;
        if (TrainControlsConsist::ParseNumber(p->GetRunningNumber(), number) && number + increment >= 1) {
            v.SetRunningNumber(std::to_string(number + increment));
            return;
        }
        v.KeepOrPickRunningNumber();
        return;
    }
    const bool vAtPRear = p->GetCoupledEnd(&v) == 2;
    const bool pAtRear = v.GetCoupledEnd(p) == 2;
    if (v.IsTender() && p->HasEngine() && pAtFront && vAtPRear) {
        v.SetRunningNumber(p->GetRunningNumber());
    } else if (p->IsTender() && v.HasEngine() && pAtRear && vAtPFront) {
        // The engine comes after its tender here, so it settles its number first and the tender
        // copies it.
        v.KeepOrPickRunningNumber();
        p->SetRunningNumber(v.GetRunningNumber());
    } else if (v.IsTender() && p->IsTender() && pAtFront && vAtPRear) {
        v.SetRunningNumber(p->GetRunningNumber());
    } else if (v.IsTender() && p->IsTender() && pAtRear && vAtPFront) {
        v.KeepOrPickRunningNumber();
        p->SetRunningNumber(v.GetRunningNumber());
    } else {
        v.KeepOrPickRunningNumber();
    }
}

void TrainControls::RenumberVehicles(bool force)
{
    if (m_world.HasDrivingModule() && !force)
        return;
    TrainVehicle* previous = nullptr;
    for (TrainVehicle* v : m_vehicles) {
        if (v->CarriesRunningNumber())
            RenumberOne(*v, previous);
        // Advances even past vehicles that carry no number, so p is always the direct neighbour in
        // the list.
        previous = v;
    }
}

// Moving faster than 0.1 either way, or a throttle of 0.1875 or more, turns a request to apply
// into a release on every vehicle. The return value tells which was done.
bool TrainControls::SetHandBrakes(bool applied)
{
    const bool value = std::fabs(GetTrainVelocity()) > 0.1 || throttle >= 0.1875f ? false : applied;
    for (TrainVehicle* v : m_vehicles)
        if (CarControls* c = v->GetControls())
            c->handBrake = value ? 1 : 0;
    return value;
}

void TrainControls::ResetVehicleCouplings()
{
    SetHandBrakes(m_locomotiveCount == 0);
    for (TrainVehicle* v : m_vehicles) {
        v->SetCouplingMask(3);
        v->SetDecouplingMask(3);
        for (int32_t end = 1; end <= 2; ++end)
            if (TrainVehicle* n = v->GetNeighbour(end); n && n->GetTrain() == this)
                v->SetCouplingEngaged(*n, true);
    }
}

// Clears momentum as well as velocity, so no stored motion is left in the physics core. Vehicles
// without engine controls or a core skip those steps.
void TrainControls::StopAll()
{
    throttle = 0.0f;
    SetTrainBrakes(2.0f);
    for (TrainVehicle* v : m_vehicles) {
        if (auto* engine = dynamic_cast<EngineControls*>(v->GetControls()))
            engine->appliedThrottle = 0.0f;
        if (TrainCarPhysicsCore* core = v->GetCore())
            core->momentum = 0.0;
        v->SetVelocity(0.0f);
    }
}

// Sets momentum along each vehicle's own forward direction: velocity 5 and mass 40000 give 200000,
// or -200000 when reversed. The train's own velocity field is not written.
void TrainControls::SetTrainVelocity(float velocity)
{
    for (TrainVehicle* v : m_vehicles) {
        if (TrainCarPhysicsCore* core = v->GetCore()) {
            const double m = double(velocity) * core->mass;
            // Adding 0 keeps a train at rest from saving a negative zero.
            core->momentum = (v->IsReversedInTrain() ? -m : m) + 0.0;
        }
    }
}

void TrainControls::SetCouplingMask(uint8_t mask)
{
    for (TrainVehicle* v : m_vehicles)
        v->SetCouplingMask(mask);
}

TrainControls::CouplingStress TrainControls::GetMaxCouplingStress() const
{
    CouplingStress best;
    for (size_t i = 0; i < m_vehicles.size(); ++i) {
        TrainVehicle* v = m_vehicles[i];
        TrainVehicle* towards = nullptr;
        const float stress = v->GetMaxCouplingStress(towards);
        // Needs a strictly greater stress, so the vehicle nearest the front wins a tie.
        if (!towards || !(stress > best.stress))
            continue;
        best.stress = stress;
        const bool last = i + 1 == m_vehicles.size();
        const bool next = !last && m_vehicles[i + 1] == towards;
        // Strain towards something other than the next vehicle puts that other one first, keeping
        // front-to-back order: in A, B, C, strain from B to A gives A, B.
        if (!last && !next) {
            best.first = towards;
            best.second = v;
        } else {
            best.first = v;
            best.second = towards;
        }
    }
    return best;
}

// Lists the vehicles from the chosen end and reports that end's position. The list is filled even
// when the position lookup returns false, and without clearFirst entries are appended.
bool TrainControls::DescribeConsist(std::vector<TrainConsistEntry>& list, Trackpos& end, bool clearFirst,
                                    bool reversed) const
{
    if (clearFirst)
        list.clear();
    auto add = [&](const TrainVehicle* v) {
        // The last value is true when the vehicle faces the way the list is read: an unreversed
        // one gives true front to back and false back to front.
        list.push_back(
            TrainConsistEntry{v->GetVehicleKUID(), v->GetRunningNumber(), v->IsReversedInTrain() == reversed});
    };
    if (reversed)
        std::for_each(m_vehicles.rbegin(), m_vehicles.rend(), add);
    else
        std::for_each(m_vehicles.begin(), m_vehicles.end(), add);
    return reversed ? GetRearEndPosition(end) : GetFrontEndPosition(end);
}
