// Vehicles meeting at their ends: contacts, coupling and uncoupling (with the
// trains they merge and split), coupler stress and breakage, derailment.

#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"

#include "containers/TagContainer.h"
#include "controls/CarControls.h"
#include "graph/TrackSearch.h"
#include "navpoints/NavPoints.h"
#include "graph/TrackStretch.h"
#include "results/VoskLogContext.h"
#include "specs/MOVehicleAssetSpec.h"
#include "train/TrainControls.h"
#include "train/TrainWorld.h"
#include "world/VehicleWorld.h"
#include "world/VehicleWorldEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace MOVehicleCouplingLocal {

float Distance(const WorldCoordinate& a, const WorldCoordinate& b)
{
    const WorldCoordinate::Vector d = a.Difference(b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A vehicle without a train, or in a train whose list is empty, is neither first nor last. Being
// first depends on the order of GetVehicles, not on which end of the vehicle is free.
bool IsFirst(const MOVehicle& v)
{
    TrainControls* t = v.GetTrain();
    return t && !t->GetVehicles().empty() && t->GetVehicles().front() == &v;
}

bool IsLast(const MOVehicle& v)
{
    TrainControls* t = v.GetTrain();
    return t && !t->GetVehicles().empty() && t->GetVehicles().back() == &v;
}

// Trains of two players never couple: both owners named, and not the same.
bool OwnedByDifferentPlayers(const VehicleWorld* world, const TrainControls* a, const TrainControls* b)
{
    const TrainWorld* trains = world ? world->GetTrainWorld() : nullptr;
    if (!trains || !a || !b)
        return false;
    const std::string first = trains->GetReplicationOwner(*a);
    const std::string second = trains->GetReplicationOwner(*b);
    // An empty owner name means no known owner, so such a train may couple with anyone's. Without
    // a train world, or with either train null, nothing is forbidden here.
    return !first.empty() && !second.empty() && first != second;
}

// A client's "Couple" or "Uncouple" of one end, through the train's node.
void SendEndRequest(const VehicleWorld* world, TrainControls& train, const char* minor, uint32_t id, int32_t end)
{
    TrainWorld* trains = world ? world->GetTrainWorld() : nullptr;
    if (!trains)
        return;
    TagContainer data = TagContainer::MakeNew();
    // HandleVehicleRequest reads "id" and "dir" back under these same names. It refuses a negative
    // id, so an id too large for int32_t would not be accepted there.
    data.SetInt(TagContainer::MakeTagName("id"), int32_t(id));
    data.SetInt(TagContainer::MakeTagName("dir"), end);
    trains->SendToServer(train, "Vehicle", minor, data);
}

// A null world or train counts as not ours, so callers can pass GetTrain() unchecked and
// dereference it once this returns true.
bool LocallyOwned(const VehicleWorld* world, const TrainControls* train)
{
    const TrainWorld* trains = world ? world->GetTrainWorld() : nullptr;
    return trains && train && trains->IsLocallyOwned(*train);
}

} // namespace MOVehicleCouplingLocal

// Walks the coupled links from one vehicle, turning its back on "away", and appends what it meets
// to "out". In a consist A-B-C-D, CollectSide(C, B) gives C and D. A vehicle already in "out" ends
// the walk, so a closed ring cannot loop forever.
void MOVehicle::CollectSide(MOVehicle* from, const MOVehicle* away, std::vector<MOVehicle*>& out)
{
    const MOVehicle* previous = away;
    for (MOVehicle* v = from; v && std::find(out.begin(), out.end(), v) == out.end();) {
        out.push_back(v);
        MOVehicle* next = nullptr;
        for (int32_t end : {1, 2}) {
            const CouplerEnd& e = v->End(end);
            // Skipping the vehicle just left keeps the walk going one way. With no previous
            // vehicle and both ends coupled, end 2 wins, because the loop runs on and overwrites
            // the choice of end 1.
            if (e.neighbour && e.neighbour != previous && e.coupled)
                next = e.neighbour;
        }
        previous = v;
        v = next;
    }
}

// SplitFrom uses this to leave the driver in the existing train. The neighbour has to be named
// because DecoupleFrom splits while the link between the two is still marked coupled, and the walk
// would otherwise cross it.
bool MOVehicle::SideHoldsDriver(MOVehicle* from, const MOVehicle* away)
{
    std::vector<MOVehicle*> side;
    CollectSide(from, away, side);
    for (MOVehicle* v : side)
        if (v->m_driverPresent || v->m_driverCharacter)
            return true;
    return false;
}

// Joins two trains into one by moving vehicles out of the train with the lower priority. Both ends
// must already name each other, since the walk that moves them finds its direction from those
// links. If either vehicle has no train, or both share one, nothing happens.
void MOVehicle::MergeTrainsWith(MOVehicle& other)
{
    TrainControls* mine = GetTrain();
    TrainControls* theirs = other.GetTrain();
    if (!mine || !theirs || mine == theirs || !m_vehicleWorld)
        return;
    // On equal priority this vehicle's train survives, so the side that makes the call matters.
    const bool otherJoins = m_vehicleWorld->TrainPriority(*mine) >= m_vehicleWorld->TrainPriority(*theirs);
    TrainControls* winner = otherJoins ? mine : theirs;
    TrainControls* loser = otherJoins ? theirs : mine;
    MOVehicle* joint = otherJoins ? &other : this;
    const MOVehicle* keeper = otherJoins ? this : &other;
    // In coupled order from the joint outward, so each joins beside its neighbour.
    SetTrainForConsist(joint, winner, keeper);
    // The losing train may keep vehicles that the walk did not reach, for example beyond an
    // uncoupled end. It is released only once it holds none.
    if (loser->GetVehicles().empty())
        m_vehicleWorld->ReleaseTrain(*loser);
}

// Moves a run of coupled vehicles into "train", beginning with "start" and going away from "from".
// The start is moved whatever its links say; each further one needs a coupled link. Unlike
// CollectSide it changes trains as it goes.
void MOVehicle::SetTrainForConsist(MOVehicle* start, TrainControls* train, const MOVehicle* from,
                                   TrainWorld::Caller requester)
{
    const MOVehicle* previous = from;
    for (MOVehicle* v = start; v;) {
        v->SetTrain(train, requester);
        const CouplerEnd& one = v->End(1);
        const CouplerEnd& two = v->End(2);
        // With the same neighbour at both ends, comparing neighbours cannot tell which way leads
        // onward, so the walk stops after this vehicle.
        if (one.neighbour && one.neighbour == two.neighbour)
            return;
        const CouplerEnd* next = nullptr;
        // Without a "from" the walk leaves by end 1 if anything is there, otherwise by end 2. It
        // goes one way only, so to cover a whole consist it must start at an outer vehicle.
        if (!previous)
            next = one.neighbour ? &one : &two;
        else if (one.neighbour == previous)
            next = &two;
        else if (two.neighbour == previous)
            next = &one;
        // Meeting the start again means the consist is a ring and has been walked once round. If
        // neither end named the previous vehicle, "next" is still null and the walk stops here
        // too.
        if (!next || !next->neighbour || !next->coupled || next->neighbour == start)
            return;
        previous = v;
        v = next->neighbour;
    }
}

// Gives one side of the joint a new train and leaves the other in the old one. When the two are
// already in different trains it returns at once, so a second call for the same joint, as when
// both vehicles break their couplers, makes no further train.
void MOVehicle::SplitFrom(MOVehicle& neighbour, bool requester)
{
    TrainControls* train = GetTrain();
    if (!train || neighbour.GetTrain() != train || !m_vehicleWorld)
        return;
    // The neighbour's side moves if the caller asked for the split, if this vehicle is being
    // deleted, or if the driver is on this side. In all other cases this vehicle's side moves.
    const bool neighbourSideMoves = requester || m_deletionScheduled || SideHoldsDriver(this, &neighbour);
    TrainControls* fresh = m_vehicleWorld->AdoptTrain(train->CreateTrainLike());
    if (neighbourSideMoves)
        SetTrainForConsist(&neighbour, fresh, this);
    else
        SetTrainForConsist(this, fresh, &neighbour);
}

// Records that two vehicles of different trains touch and, if "couple" holds, joins them. An end
// given as 0 is chosen by distance. False does not always mean nothing was done: vehicles already
// touching may be coupled and merged and still give false, without any message.
bool MOVehicle::Contact(MOVehicle& other, int32_t thisEnd, int32_t otherEnd, bool couple, bool requester)
{
    TrainControls* mine = GetTrain();
    TrainControls* theirs = other.GetTrain();
    if (mine == theirs)
        return false;
    // On a client a touch found locally is recorded but not coupled. Only a call made with
    // "requester" may couple there.
    if (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient() && !requester)
        couple = false;
    if (MOVehicleCouplingLocal::OwnedByDifferentPlayers(m_vehicleWorld, mine, theirs))
        couple = false;
    const int32_t existing = EndOf(&other);
    if (!existing) {
        if (thisEnd == 0)
            thisEnd = NearerEndTo(other.GetBodyPosition());
        // Measured from the end just chosen on this vehicle, so that end must be settled first.
        if (otherEnd == 0)
            otherEnd = other.NearerEndTo(GetEndPosition(thisEnd == 1));
        // An end holds one neighbour. If either end is taken by a third vehicle, the contact is
        // refused and no link is changed.
        if ((End(thisEnd).neighbour && End(thisEnd).neighbour != &other) ||
            (other.End(otherEnd).neighbour && other.End(otherEnd).neighbour != this))
            return false;
    } else {
        thisEnd = existing;
        otherEnd = other.EndOf(this);
        if (couple) {
            End(thisEnd).coupled = other.End(otherEnd).coupled = true;
            MergeTrainsWith(other);
            return false;
        }
    }
    CouplerEnd& a = End(thisEnd);
    CouplerEnd& b = other.End(otherEnd);
    a.neighbour = &other;
    b.neighbour = this;
    // End 2 against end 1 means both face the same way; end 1 against end 1, or 2 against 2, means
    // they face each other or stand back to back.
    a.sameOrientation = b.sameOrientation = thisEnd != otherEnd;
    a.coupled = b.coupled = couple;
    if (couple)
        MergeTrainsWith(other);
    const float gap =
        MOVehicleCouplingLocal::Distance(GetEndPosition(thisEnd == 1), other.GetEndPosition(otherEnd == 1));
    SetGapBoth(thisEnd, gap);
    if (!m_new && !other.m_new) {
        // Whether they coupled, before a break parts them again.
        const bool coupled = a.coupled;
        // Each velocity is signed along its own vehicle, so it is negated when equal ends meet.
        // Nose to nose at 3 and 2 the difference is 3 - (-2) = 5; with end 1 against end 2 it is 3
        // - 2 = 1. A limit of 0 turns the check off.
        const float otherVelocity = thisEnd == otherEnd ? -other.m_velocity : other.m_velocity;
        if (m_maxCoupleVelocity > 0.0f && std::fabs(m_velocity - otherVelocity) > m_maxCoupleVelocity) {
            // Fetched again because the merge may have moved this vehicle into the other train.
            TrainControls* train = GetTrain();
            if (m_couplerBreakage && train && train->physicsModel == 2) {
                // Called from both sides, because each call disables the coupler of one vehicle
                // only.
                BreakCoupler(other);
                other.BreakCoupler(*this);
            } else if (m_vehicleWorld) {
                m_vehicleWorld->PostVehicleMessage(*this, "BadCouple", false);
                m_vehicleWorld->PostVehicleMessage(other, "BadCouple", false);
            }
        }
        if (m_vehicleWorld) {
            const char* minor = coupled ? "Coupled" : "Collided";
            m_vehicleWorld->PostVehicleMessage(*this, minor, false);
            m_vehicleWorld->PostVehicleMessage(other, minor, false);
            if (coupled)
                ReportCouplingToNavPoints(other);
        }
    }
    other.SetLayer(GetLayer(), 1);
    return true;
}

// Couples vehicles that already touch at this end. A link marked coupled whose vehicles are in
// different trains is let through, so that the trains get merged. On a client true comes back with
// the link still unchanged.
bool MOVehicle::CoupleEnd(int32_t end)
{
    if (end != 1 && end != 2)
        return false;
    CouplerEnd& e = End(end);
    if (!e.neighbour || (e.coupled && e.neighbour->GetTrain() == GetTrain()))
        return false;
    MOVehicle& n = *e.neighbour;
    using namespace MOVehicleCouplingLocal;
    if (OwnedByDifferentPlayers(m_vehicleWorld, GetTrain(), n.GetTrain()))
        return false;
    if (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient()) {
        // The host couples and tells us; we ask through whichever train is ours.
        if (LocallyOwned(m_vehicleWorld, GetTrain()))
            SendEndRequest(m_vehicleWorld, *GetTrain(), "Couple", GetVehicleId(), end);
        else if (const int32_t theirs = n.EndOf(this); theirs && LocallyOwned(m_vehicleWorld, n.GetTrain()))
            SendEndRequest(m_vehicleWorld, *n.GetTrain(), "Couple", n.GetVehicleId(), theirs);
        return true;
    }
    if (TrainControls* train = GetTrain())
        train->SetHandBrakes(false);
    e.coupled = true;
    if (const int32_t theirs = n.EndOf(this))
        n.End(theirs).coupled = true;
    MergeTrainsWith(n);
    if (m_vehicleWorld) {
        m_vehicleWorld->PostVehicleMessage(*this, "Coupled", false);
        m_vehicleWorld->PostVehicleMessage(n, "Coupled", false);
        ReportCouplingToNavPoints(n);
    }
    return true;
}

// Clears the coupled state but keeps both vehicles as neighbours, so CoupleEnd can join them again
// without a new contact. DecoupleFrom is the one that drops the link itself.
void MOVehicle::UncoupleEnd(int32_t end, bool notify)
{
    if (end != 1 && end != 2)
        return;
    if (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient()) {
        // Nothing changes here until the host answers; an end with nothing
        // coupled to it has nothing to ask for.
        if (End(end).neighbour && End(end).coupled && MOVehicleCouplingLocal::LocallyOwned(m_vehicleWorld, GetTrain()))
            MOVehicleCouplingLocal::SendEndRequest(m_vehicleWorld, *GetTrain(), "Uncouple", GetVehicleId(), end);
        return;
    }
    CouplerEnd& e = End(end);
    if (!e.neighbour)
        return;
    MOVehicle& n = *e.neighbour;
    const bool wasCoupled = e.coupled;
    e.coupled = false;
    if (const int32_t theirs = n.EndOf(this))
        n.End(theirs).coupled = false;
    // The vehicle that calls SplitFrom has its side moved, unless that side holds the driver. For
    // A-B-C uncoupled between B and C, with B not reversed, C goes to the new train; if the driver
    // is in C, A and B go instead.
    if (IsReversedInTrain())
        SplitFrom(n, false);
    else
        n.SplitFrom(*this, false);
    // Uncoupling a link that was only a touch is not announced, nor is one between two vehicles
    // that are both being deleted.
    if (notify && wasCoupled && m_vehicleWorld && !(m_deletionScheduled && n.m_deletionScheduled))
        m_vehicleWorld->PostVehicleMessage(*this, "Decoupled", false);
}

void MOVehicle::DecoupleFrom(MOVehicle* neighbour, bool requester)
{
    const int32_t mine = EndOf(neighbour);
    if (!neighbour || !mine)
        return;
    const int32_t theirs = neighbour->EndOf(this);
    // Either end marked coupled is enough. A client may then drop the link only as requester,
    // while a mere touch it may drop by itself.
    const bool coupled = End(mine).coupled || (theirs && neighbour->End(theirs).coupled);
    if (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient() && !requester && coupled)
        return;
    // The split must come before the ends are cleared. SetTrainForConsist compares neighbours with
    // the vehicle left behind to find its way; with the links gone it would move one vehicle and
    // stop.
    SplitFrom(*neighbour, requester);
    End(mine) = CouplerEnd();
    if (theirs)
        neighbour->End(theirs) = CouplerEnd();
    if (coupled && m_vehicleWorld && !(m_deletionScheduled && neighbour->m_deletionScheduled))
        m_vehicleWorld->PostVehicleMessage(*this, "Decoupled", false);
}

void MOVehicle::Decouple(TrainVehicle& other)
{
    // As requester, the neighbour's side gets the new train even if the driver sits there. A
    // vehicle of another type casts to null, and DecoupleFrom then does nothing.
    DecoupleFrom(dynamic_cast<MOVehicle*>(&other), true);
}

// True only for vehicles already linked as neighbours. Otherwise an end that is not linked comes
// back as 0.
bool MOVehicle::CanCouple(TrainVehicle& other, int32_t& ownEnd, int32_t& otherEnd)
{
    auto* v = dynamic_cast<MOVehicle*>(&other);
    if (!v)
        return false;
    ownEnd = EndOf(v);
    otherEnd = v->EndOf(this);
    return ownEnd != 0 && otherEnd != 0;
}

bool MOVehicle::Couple(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd)
{
    auto* v = dynamic_cast<MOVehicle*>(&other);
    if (!v)
        return false;
    // Neighbours are coupled at the ends where they touch, and the ends passed in are ignored.
    // Only for others do the arguments reach Contact.
    const bool coupled = EndOf(v) ? CoupleEnd(EndOf(v)) : Contact(*v, ownEnd, otherEnd, true, true);
    // A vehicle being laid into a consist has no train of its own to merge:
    // it joins the train it is coupled to.
    if (coupled && !GetTrain() && v->GetTrain() && EndOf(v) && End(EndOf(v)).coupled)
        SetTrain(v->GetTrain());
    return coupled;
}

bool MOVehicle::HandleVehicleRequest(const char* minor, const TagContainer& data, bool senderOwnsTrain)
{
    // Only from the owner of the train, about a vehicle of it, at a real end.
    if (!senderOwnsTrain || !minor || !data.IsAssigned())
        return false;
    // A missing id reads as -1 and is refused, as is any request to a vehicle that has no id
    // itself.
    const int32_t id = data.GetInt(TagContainer::MakeTagName("id"), -1);
    if (id < 0 || GetId() == kWorldNoId || uint32_t(id) != GetId())
        return false;
    const std::string what = minor;
    // Handled before "dir" is read, since a turn carries no end and would fail the check below.
    if (what == "Reverse") {
        // "snd" 1: turned without the slack sound.
        ReverseVehicle(data.GetInt(TagContainer::MakeTagName("snd"), 0) == 0);
        return true;
    }
    const int32_t end = data.GetInt(TagContainer::MakeTagName("dir"), 0);
    if (end != 1 && end != 2)
        return false;
    if (what == "Couple")
        return CoupleEnd(end);
    if (what == "Uncouple") {
        UncoupleEnd(end, true);
        return true;
    }
    return false;
}

void MOVehicle::BreakCoupler(MOVehicle& neighbour)
{
    const int32_t end = EndOf(&neighbour);
    if (!end)
        return;
    // Done before uncoupling, while GetTrain() still gives the undivided train; the split may put
    // this vehicle into a new one.
    if (TrainControls* train = GetTrain())
        train->throttle = 0.0f;
    UncoupleEnd(end, true);
    // Bit 1 stands for end 1 and bit 2 for end 2, so a mask of 3 with end 2 broken becomes 1.
    // CheckEnd and MayToggleCoupler read the mask, and RepairCoupler sets the bit again.
    m_couplingMask &= ~(end == 1 ? 1u : 2u);
    if (CarControls* controls = GetControls())
        controls->brakePipeEfficiency = 0.0f;
    if (m_vehicleWorld) {
        m_vehicleWorld->PostVehicleMessage(*this, "Coupler breakage", true);
        m_vehicleWorld->PostVehicleMessage(*this, "Coupler breakage notify", false);
    }
}

void MOVehicle::CheckCouplerStress()
{
    for (int32_t end : {1, 2}) {
        CouplerEnd& e = End(end);
        if (!e.neighbour || !e.coupled)
            continue;
        // Read anew for each end, because a break at end 1 can move this vehicle to another train
        // before end 2 is checked.
        TrainControls* train = GetTrain();
        // Negative stress is compression and positive is stretch, each with its own limit; a limit
        // of 0 disables that check. With an expansion limit of 100, a stress of 120 breaks the
        // coupler unless the train's hold-off is running. The hold-off does not excuse
        // compression.
        const bool compressed = m_maxCompressionStress > 0.0f && e.stress < -m_maxCompressionStress;
        const bool stretched = m_maxExpansionStress > 0.0f && e.stress > m_maxExpansionStress &&
                               !(train && train->GetBreakHoldOff() > 0.0f);
        if (!compressed && !stretched)
            continue;
        if (m_vehicleWorld) {
            m_vehicleWorld->PostVehicleMessage(*this, "Coupler breakage", true);
            m_vehicleWorld->PostVehicleMessage(*this, "Coupler breakage notify", false);
        }
        if (train)
            train->throttle = 0.0f;
        // Unlike BreakCoupler this leaves the coupling mask alone, so the end can be coupled again
        // without a repair. No "Decoupled" message is sent.
        UncoupleEnd(end, false);
    }
}

void MOVehicle::RepairCoupler(bool front)
{
    m_couplingMask |= front ? 1u : 2u;
    if (CarControls* controls = GetControls())
        controls->brakePipeEfficiency = 1.0f;
    if (m_vehicleWorld)
        m_vehicleWorld->PostVehicleMessage(*this, "Coupler Repaired", true);
}

// Takes the vehicle off the track and uncouples both ends. It returns false, with nothing changed,
// in a tunnel unless forced, for a vehicle already derailed or being deleted, and on a client
// unless called as requester.
bool MOVehicle::Derail(bool forced, bool requester)
{
    if (m_deletionScheduled || m_derailed || (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient() && !requester))
        return false;
    TrackStretch* stretch = MOTrackside::GetTrackpos().GetStretch();
    if (!forced && stretch && stretch->IsTunnel())
        return false;
    // Position and orientation are saved first, while the vehicle still has its place on the
    // track; the track position is emptied further down.
    m_placement = GetPosition();
    m_placementOrientation = GetOrientation();
    m_currentStretch = nullptr;
    m_derailed = true;
    // It leaves the track at the speed it ran.
    if (!m_vehicleWorld || !m_vehicleWorld->IsMultiplayerClient())
        StartFreeBody(m_velocity);
    RequestTimeUpdates();
    m_bellRinging = false;
    char text[160];
    TrainControls* train = GetTrain();
    std::snprintf(text, sizeof text, "MOVehicle::Derail> %04d (%s)", GetScriptNode(),
                  train ? train->GetDisplayName().c_str() : "untitled");
    VoskLogContext::LogToCurrent(1, text, GetAssetKUID());
    if (m_vehicleWorld)
        m_vehicleWorld->PostVehicleMessage(*this, "Derailed", false);
    if (m_enginePlayer) {
        m_enginePlayer->Stop();
        m_enginePlayer.reset();
    }
    StopSteamExhaust();
    SetRampTarget(1, -10.0f);
    Trackpos none;
    none.forward = 0;
    StoreTrackposQuietly(none);
    MOTrackside::UpdateTrackAttachment();
    // Off the track the placement no longer runs: the bogeys hear now that
    // their wheels stand (their rolling sounds' speed 0).
    for (oBogey* bogey : m_bogeys)
        bogey->Update();
    // The neighbours stay linked as touching, now uncoupled. On a client these calls can only send
    // requests to the host.
    UncoupleEnd(1, false);
    UncoupleEnd(2, false);
    return true;
}

// Looks for the vehicle at one end, first through the existing link and then along the track.
// "apart" is set when one is near but its coupler is still out of reach. A coupled neighbour is
// returned unmeasured unless checkCoupled is set.
MOVehicle* MOVehicle::FindNeighbourAtEnd(bool front, bool checkCoupled, bool& apart)
{
    apart = false;
    const int32_t end = front ? 1 : 2;
    MOVehicle* candidate = End(end).neighbour;
    if (candidate && End(end).coupled && !checkCoupled)
        return candidate;
    if (!candidate) {
        const Trackpos& body = MOTrackside::GetTrackpos();
        if (!body.GetStretch())
            return nullptr;
        // The way along the track depends on how the vehicle stands on it: the front of a forward
        // vehicle and the rear of a turned one both search with direction 1.
        const uint8_t direction = (body.forward != 0) == front ? 1 : 0;
        TrackSearch search;
        search.Init(this, body, direction, 50.0f);
        for (TrackObject* o = search.SearchNextVehicle(); o; o = search.SearchNextVehicle()) {
            auto* v = dynamic_cast<MOVehicle*>(o);
            if (v && v != this) {
                candidate = v;
                break;
            }
        }
        if (!candidate)
            return nullptr;
    }
    const WorldCoordinate e = GetEndPosition(front);
    const WorldCoordinate m = GetBodyPosition();
    const WorldCoordinate f = candidate->GetEndPosition(true);
    const WorldCoordinate b = candidate->GetEndPosition(false);
    using MOVehicleCouplingLocal::Distance;
    const float em = Distance(e, m);
    const float mf = Distance(m, f), mb = Distance(m, b);
    const float ef = Distance(e, f), eb = Distance(e, b);
    // "em" is the distance from this vehicle's middle to its own end. If that is 8 and the
    // candidate's nearer end lies 6.5 from the middle, 8 > 7.5 and both derail. At 7.5 they
    // overlap by less than a metre, which counts as touching.
    if (em > std::min(mf, mb) + 1.0f) {
        // The candidate reaches more than a metre into this vehicle.
        Derail(false, true);
        candidate->Derail(false, true);
        return candidate;
    }
    if (ef > 1.0f && eb > 1.0f && mf > em && mb > em)
        return nullptr;
    // The limit is the mean of both coupler gaps. With gaps of 0.5 and 0.7 it is 0.6, so ends 0.8
    // from each other are apart.
    apart = std::min(ef, eb) > 0.5f * (m_maxCouplerGap + candidate->m_maxCouplerGap);
    if (em > std::min(mf, mb))
        apart = false;
    return candidate;
}

// Compares what was found at an end with the recorded link, then derails, unlinks or makes
// contact. It does nothing while either vehicle has no train.
void MOVehicle::CheckEnd(MOVehicle* found, bool front, bool apart)
{
    if (!GetTrain() || (found && !found->GetTrain()))
        return;
    const int32_t end = front ? 1 : 2;
    CouplerEnd& e = End(end);
    if (e.neighbour) {
        if (!found) {
            // Kept in a local because DecoupleFrom clears the end, and its neighbour pointer with
            // it.
            MOVehicle* lost = e.neighbour;
            if (e.coupled) {
                Derail(false, true);
                lost->Derail(false, true);
            }
            DecoupleFrom(lost, true);
        } else if (found != e.neighbour) {
            // Another vehicle stands where the linked neighbour should be. Only this vehicle
            // derails, and the link is not dropped here.
            Derail(false, true);
        }
        return;
    }
    if (!found)
        return;
    if (apart) {
        if (IsMiddleVehicle() || found->IsMiddleVehicle()) {
            Derail(false, true);
            found->Derail(false, true);
        }
        return;
    }
    using MOVehicleCouplingLocal::IsFirst;
    using MOVehicleCouplingLocal::IsLast;
    bool couple = true;
    // A broken outer coupler prevents coupling, not contact: the vehicles still become neighbours
    // and are reported as "Collided". Bit 1 is tested for a train's first vehicle, bit 2 for its
    // last.
    if ((IsFirst(*this) && !(m_couplingMask & 1)) || (IsLast(*this) && !(m_couplingMask & 2)))
        couple = false;
    if ((IsFirst(*found) && !(found->m_couplingMask & 1)) || (IsLast(*found) && !(found->m_couplingMask & 2)))
        couple = false;
    Contact(*found, end, 0, couple, false);
}

void MOVehicle::ReverseVehicle(bool notify)
{
    // The neighbours stay where they are while this vehicle turns between them, so its ends trade
    // entries and every orientation flag flips. The neighbours refer to the vehicle and not to its
    // end number, so only their flags need updating.
    std::swap(m_ends[0], m_ends[1]);
    for (CouplerEnd& e : m_ends)
        e.sameOrientation = !e.sameOrientation;
    for (int32_t end : {1, 2})
        if (MOVehicle* n = End(end).neighbour)
            if (const int32_t theirs = n->EndOf(this))
                n->End(theirs).sameOrientation = End(end).sameOrientation;
    Trackpos at = MOTrackside::GetTrackpos();
    if (at.GetStretch()) {
        // Moves the reference point so that the body covers the same track after the turn. With
        // front 6 and rear 4 the ends lie at +6 and -4; advancing 2 and reversing puts the front
        // at 2 - 6 = -4 and the rear at 2 + 4 = +6.
        at.Advance(GetFrontLength() - GetRearLength());
        at.Reverse();
        SetTrackposIfChanged(at);
    }
    SetReversedInTrain(!IsReversedInTrain());
    if (notify)
        PlaySlackSound();
    // A client's turn is the server's to make for everyone ("snd" 1: without the sound).
    TrainWorld* trains = m_vehicleWorld ? m_vehicleWorld->GetTrainWorld() : nullptr;
    // The turn has already been made locally by now; without authority over the train it is also
    // sent on, and HandleVehicleRequest repeats it at the receiver.
    if (TrainControls* train = GetTrain(); train && trains && trains->IsMultiplayerConnected() &&
                                           !trains->HasAuthority(*train)) {
        TagContainer data = TagContainer::MakeNew();
        data.SetInt(TagContainer::MakeTagName("id"), int32_t(GetVehicleId()));
        data.SetInt(TagContainer::MakeTagName("snd"), notify ? 0 : 1);
        trains->SendToServer(*train, "Vehicle", "Reverse", data);
    }
    UpdateTailLights();
}

bool MOVehicle::MayToggleCoupler(int32_t end)
{
    const VehicleWorldEditor* editor = m_vehicleWorld ? m_vehicleWorld->editor : nullptr;
    // With the editor's coupler tool active, every check below is skipped, including those for a
    // neighbour and for ownership.
    if (editor && editor->GetEditorActiveToolID() == VehicleWorldEditor::kCouplerTool)
        return true;
    if (end != 1 && end != 2)
        return false;
    MOVehicle* other = End(end).neighbour;
    if (!other)
        return false;
    // In a session one of the two trains must be this player's and neither another's.
    const TrainWorld* trains = m_vehicleWorld ? m_vehicleWorld->GetTrainWorld() : nullptr;
    if (trains && trains->IsMultiplayerConnected()) {
        const TrainControls* mine = GetTrain();
        const TrainControls* theirs = other->GetTrain();
        const bool owned = (mine && trains->IsLocallyOwned(*mine)) || (theirs && trains->IsLocallyOwned(*theirs));
        if (!owned || (mine && trains->IsOwnedByAnotherPlayer(*mine)) ||
            (theirs && trains->IsOwnedByAnotherPlayer(*theirs)))
            return false;
    }
    if (!IsUnderUserControl() || !other->IsUnderUserControl())
        return false;
    const uint32_t bit = end == 1 ? 1u : 2u;
    // A coupled end asks the decoupling mask, a free one the coupling mask. An uncoupled end 2
    // with a coupling mask of 1 gives 1 & 2 = 0, so it may not be toggled.
    return ((End(end).coupled ? m_decouplingMask : m_couplingMask) & bit) != 0;
}

// Callers merge the trains first, so the names cover the joined train, unless a break has parted
// it again. Both vehicles are reported with this one list, and a vehicle without an id is left
// out.
void MOVehicle::ReportCouplingToNavPoints(MOVehicle& other)
{
    NavPoints* nav = m_vehicleWorld ? m_vehicleWorld->GetNavPoints() : nullptr;
    if (!nav)
        return;
    NavTrain train;
    if (TrainControls* t = GetTrain())
        for (TrainVehicle* v : t->GetVehicles())
            if (auto* vehicle = dynamic_cast<MOVehicle*>(v))
                train.vehicleNames.push_back(vehicle->GetDisplayName());
    for (const MOVehicle* reached : {static_cast<const MOVehicle*>(this), static_cast<const MOVehicle*>(&other)})
        if (reached->GetId() != kWorldNoId)
            nav->NotifyObjectReached(reached->GetId(), &train, false);
}
