/*
 * Writes a train's state into binary records for network peers and applies the records that come
 * in. A record is chosen by kind (who sends to whom) and level (which part of the state);
 * IsRelevant says whether a pair applies to a peer. WriteReplicationData and SetReplicationData
 * are mirrored switches, so a change in the bytes of one needs the same change in the other.
 * Incoming tails update the vehicles and, off the server, the make-up of the train, while
 * positions end in ApplyReplicatedPosition, which glides or jumps the train into place. Level 7
 * builds a whole train from its record.
 */
#include "train/TrainControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graph/TrackStretch.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

// Replication records of a train (little-endian, booleans one byte):
//
//   control block (19 bytes): u8 physics model, u8 train brake setting (as an
//     integer), f32 loco brake setting, f32 throttle, u8 reverser, u8 dynamic
//     brake mode, u8 train brake state, u8 autopilot requested, f32 velocity,
//     u8 horn sounding
//   wire position (9 bytes): i32 stretch id, f32 distance, u8 forward
//   tail: u16 count, count x { i32 vehicle id, u8 forward, vehicle record }
//   position block: i32 first vehicle id, wire position, i32 stretch ids
//     (consecutive duplicates dropped), i32 -1
//   creation record (level 7): i32 train id, u8 layer, u32 count, count x {
//     i32 vehicle id, u8 forward, u32 content id, u32 packed user id and
//     version, vehicle record }, wire position of the first vehicle
namespace TrainControlsReplication {

constexpr uint32_t kVehicleClass = 0x56656869; // 'Vehi'
// The smallest tail entry: id and forward byte.
constexpr uint64_t kMinTailEntry = 5;
// Made up of 4 bytes for the vehicle id, 1 for forward, 4 for the content id and 4 for the packed
// word; the vehicle record that follows is not counted.
constexpr uint64_t kMinCreationEntry = 13;
// Distance given to a direction in which the goal was not found. It is far above the 100 m search
// limit, so the other direction wins the comparison.
constexpr float kFar = 1e10f;

// Gives the time over which ApplyReplicatedPosition spreads a correction. Levels without a case
// get a time so long that the glide is close to standing still.
float CorrectionTime(int32_t level)
{
    switch (level) {
    case 1:
        return 0.1f;
    case 2:
        return 0.5f;
    case 3:
    case 4:
        return 1.5f;
    case 5:
        return 3.0f;
    case 6:
    case 9:
        return 5.0f;
    case 10:
        return 0.25f;
    default:
        return 99999999.0f;
    }
}

float RelevanceRadius(int32_t level)
{
    // Asked for levels 2 to 6 here: 7500 for level 2, 5000 for 3 and 4, 2500 for 5 and 6.
    return level == 2 ? 7500.0f : (level <= 4 ? 5000.0f : 2500.0f);
}

void WriteU8(CXStream& s, uint8_t v)
{
    s.WriteByte(v);
}
void WriteI32(CXStream& s, int32_t v)
{
    s.Write(&v, 4);
}
void WriteF32(CXStream& s, float v)
{
    StreamWriteFloat(s, v);
}
uint8_t ReadU8(CXStream& s)
{
    uint8_t v = 0;
    if (s.ReadBytes(&v, 1) != 1)
        v = 0;
    return v;
}
// The fallback lets id reads give -1 on a short read, so a missing id is not taken for id 0.
int32_t ReadI32(CXStream& s, int32_t fallback = 0)
{
    int32_t v = 0;
    return s.ReadBytes(&v, 4) == 4 ? v : fallback;
}
float ReadF32(CXStream& s)
{
    float v = 0.0f;
    return s.ReadBytes(&v, 4) == 4 ? v : 0.0f;
}

// An unbound place still takes all 9 bytes, as stretch -1, distance 0 and forward 0, so the layout
// stays the same.
void WritePosition(CXStream& s, const Trackpos& p, bool bound)
{
    WriteI32(s, bound ? p.stretchId : -1);
    WriteF32(s, bound ? p.distance : 0.0f);
    WriteU8(s, bound && p.forward ? 1 : 0);
}

Trackpos ReadPosition(CXStream& s, WorldCel* cel)
{
    const int32_t stretch = ReadI32(s, -1);
    const float distance = ReadF32(s);
    const uint8_t forward = ReadU8(s);
    Trackpos p;
    p.cel = cel;
    p.stretchId = stretch;
    p.distance = std::isfinite(distance) ? distance : 0.0f;
    p.forward = forward ? 1 : 0;
    return p;
}

// The metres from one place to another along the track, walking the first
// place's facing; -1 when the other lies beyond the limit.
float DistanceAlong(const Trackpos& from, const Trackpos& to, float limit)
{
    if (!from.IsBound() || !to.IsBound())
        return -1.0f;
    // Signed metres to the goal on a shared stretch, positive when it lies ahead of the facing: at
    // 30 m facing backwards, a goal at 10 m gives +20.
    auto along = [&to](const Trackpos& at) {
        const float d = to.GetDistanceFromStart() - at.GetDistanceFromStart();
        return at.forward ? d : -d;
    };
    if (from.stretchId == to.stretchId && along(from) >= 0.0f)
        return along(from) <= limit ? along(from) : -1.0f;
    // Each step starts afresh from the first place and goes one metre further, until it lands on
    // the goal's stretch. A step may overshoot: 12 m with the goal 0.4 m back gives 11.6. A goal 5
    // m behind on the same stretch gives 1 - 6 = -5 if the first step stays on it, which ends as
    // -1.
    for (int metres = 1; metres <= int(limit) + 1; ++metres) {
        Trackpos q = from;
        if (!q.Advance(float(metres)))
            return -1.0f;
        if (q.stretchId == to.stretchId) {
            const float d = float(metres) + along(q);
            return d >= 0.0f && d <= limit ? d : -1.0f;
        }
    }
    return -1.0f;
}

} // namespace TrainControlsReplication


// The id comes from the train list, so a train outside a list gets a default-built one.
TrainReplicationId TrainControls::GetReplicationID() const
{
    if (!GetList())
        return TrainReplicationId{};
    return TrainReplicationId{2, int32_t(GetId()), 0};
}

// The order of the tests matters, as each return settles the levels it names for the tests below.
// Level 7 is decided before the check for an emptied train, so such a train can still be
// announced.
bool TrainControls::IsRelevant(uint32_t kind, int32_t level, const TrainReplicationPeer* client) const
{
    if (m_notReplicated)
        return false;
    if (level == 7)
        return kind == kServerToOthers;
    if (level != 0 && level != 8 && m_emptyTrainTicks != 0 && m_vehicles.empty())
        return false;
    if (level == 11)
        return true;
    if (level == 0)
        return kind == kServerToOwner;
    if (level == 1)
        return kind == kServerToOthers || kind == kServerToOwner;
    // Past this line the train has at least one vehicle, which the front() call in the distance
    // test needs.
    if (level < 2 || level > 6 || m_vehicles.empty())
        return false;
    if (kind == kServerToOwner)
        return level == 2 || level == 4;
    if (kind == kOwnerToServer)
        return level == 2 || level == 3 || level == 5 || level == 6;
    // Without a given peer there is nothing to measure against, so the record counts as relevant.
    if (!client)
        return true;
    // A peer whose driver runs this train, or who is viewing one of its vehicles, gets the record
    // at any distance.
    if (const TrainDriver* driver = GetActiveDriver())
        if (driver->GetReplicationId() == client->id)
            return true;
    for (const TrainVehicle* v : m_vehicles)
        if (v->GetVehicleId() == client->viewedVehicle)
            return true;
    // Measured from the front vehicle alone and compared as squares, which saves the root. A peer
    // exactly on the radius is outside.
    const WorldCoordinate::Vector d = m_vehicles.front()->GetOwnPosition().Difference(client->viewpoint);
    const float r = TrainControlsReplication::RelevanceRadius(level);
    return d.x * d.x + d.y * d.y + d.z * d.z < r * r;
}

void TrainControls::WriteControlBlock(CXStream& s) const
{
    TrainControlsReplication::WriteU8(s, uint8_t(physicsModel));
    // The fraction is cut off, so a setting of 12.7 travels as 12.
    TrainControlsReplication::WriteU8(s, uint8_t(int32_t(trainBrakeSetting)));
    TrainControlsReplication::WriteF32(s, locoBrakeSetting);
    TrainControlsReplication::WriteF32(s, throttle);
    TrainControlsReplication::WriteU8(s, uint8_t(reverser));
    TrainControlsReplication::WriteU8(s, uint8_t(dynamicBrakeMode));
    TrainControlsReplication::WriteU8(s, uint8_t(trainBrakeState));
    TrainControlsReplication::WriteU8(s, m_autopilotRequested ? 1 : 0);
    TrainControlsReplication::WriteF32(s, float(GetTrainVelocity()));
    TrainControlsReplication::WriteU8(s, m_hornSounding ? 1 : 0);
}

// The whole block is read before a field is applied, so the stream ends up behind its 19 bytes
// even when values are refused. The order must match WriteControlBlock.
void TrainControls::ReadControlBlock(CXStream& s)
{
    // Peer values are outside input: every field is kept within its range and
    // a value that is not a number leaves the field as it was.
    const uint8_t model = TrainControlsReplication::ReadU8(s);
    const uint8_t brake = TrainControlsReplication::ReadU8(s);
    const float loco = TrainControlsReplication::ReadF32(s);
    const float throttleRead = TrainControlsReplication::ReadF32(s);
    // The cast to int8_t brings back the sign: byte 255 becomes -1 and is clamped to 0, where an
    // unsigned 255 would be clamped to 2.
    const int32_t reverserRead = int8_t(TrainControlsReplication::ReadU8(s));
    const int32_t dynamic = int8_t(TrainControlsReplication::ReadU8(s));
    const uint8_t brakeState = TrainControlsReplication::ReadU8(s);
    const bool requested = TrainControlsReplication::ReadU8(s) != 0;
    const float velocity = TrainControlsReplication::ReadF32(s);
    const bool horn = TrainControlsReplication::ReadU8(s) != 0;
    if ((model == 1 || model == 2) && int32_t(model) != physicsModel)
        SetPhysicsModel(model);
    SetTrainBrakes(float(brake));
    if (std::isfinite(loco))
        locoBrakeSetting = loco > 0.0f ? std::min(loco, 32.0f) : 0.0f;
    if (std::isfinite(throttleRead))
        throttle = std::clamp(throttleRead, 0.0f, 1.0f);
    reverser = std::clamp(reverserRead, 0, 2);
    dynamicBrakeMode = std::clamp(dynamic, 0, 2);
    SetTrainLapBrake(brakeState);
    m_autopilotRequested = requested;
    if (std::isfinite(velocity) && std::fabs(velocity) < 1000.0f)
        SetTrainVelocity(velocity);
    // Acts on a change alone, so repeated blocks with the horn on do not extend its time.
    if (horn != m_hornSounding) {
        m_hornSounding = horn;
        m_hornTimeLeft = horn ? std::max(m_hornTimeLeft, 1.0f) : 0.1f;
    }
}

// The count is capped to fit its 16 bits. On a false return the bytes written so far stay in the
// stream, so the caller must not treat the record as complete.
bool TrainControls::WriteTail(uint32_t kind, int32_t level, CXStream& s) const
{
    const uint16_t count = uint16_t(std::min<size_t>(m_vehicles.size(), 0xFFFF));
    s.Write(&count, 2);
    for (size_t i = 0; i < count; ++i) {
        TrainVehicle* v = m_vehicles[i];
        TrainControlsReplication::WriteI32(s, int32_t(v->GetVehicleId()));
        TrainControlsReplication::WriteU8(s, v->IsReversedInTrain() ? 0 : 1);
        if (!v->WriteReplicationData(kind, level, s))
            return false;
    }
    return true;
}

// An empty train still gives a full block of 17 bytes: vehicle id -1, an unbound position and the
// closing -1.
void TrainControls::WritePositionBlock(CXStream& s) const
{
    Trackpos p;
    const bool bound = !m_vehicles.empty() && m_vehicles.front()->GetTrackpos(p);
    TrainControlsReplication::WriteI32(s, m_vehicles.empty() ? -1 : int32_t(m_vehicles.front()->GetVehicleId()));
    TrainControlsReplication::WritePosition(s, p, bound);
    int32_t last = -1;
    for (const TrainVehicle* v : m_vehicles) {
        Trackpos own;
        // Vehicles without a place are skipped, as are repeats of the stretch just written: 7, 7,
        // 9, 7 goes out as 7, 9, 7.
        if (!v->GetTrackpos(own) || own.stretchId == last)
            continue;
        last = own.stretchId;
        TrainControlsReplication::WriteI32(s, last);
    }
    TrainControlsReplication::WriteI32(s, -1);
}

// A level that has nothing to say to a kind returns true with no bytes written, and
// SetReplicationData returns true without reading for the same pair. False means an unknown level
// or a vehicle that could not write its record.
bool TrainControls::WriteReplicationData(uint32_t kind, int32_t level, CXStream& s,
                                         const TrainReplicationPeer* /*client*/)
{
    switch (level) {
    case 0:
        WriteControlBlock(s);
        TrainControlsReplication::WriteI32(s, m_autopilotMode);
        if (!WriteTail(kind, level, s))
            return false;
        WritePositionBlock(s);
        return true;
    case 1:
        return kind == kServerToOthers || kind == kServerToOwner ? WriteTail(kind, level, s) : true;
    case 2:
        if (kind == kOwnerToServer)
            WriteControlBlock(s);
        return WriteTail(kind, level, s);
    case 3:
        if (kind == kServerToOwner)
            return true;
        // From the owner to the server, level 3 carries the position block alone; controls and
        // tail go out from the server to the others.
        if (kind == kServerToOthers) {
            WriteControlBlock(s);
            if (!WriteTail(kind, level, s))
                return false;
        }
        WritePositionBlock(s);
        return true;
    case 4:
        if (kind != kServerToOthers && kind != kServerToOwner)
            return true;
        TrainControlsReplication::WriteU8(s, m_classificationSignal);
        return WriteTail(kind, level, s);
    case 5:
        if (kind != kServerToOthers && kind != kOwnerToServer)
            return true;
        // Six bytes in the order SetReplicationData reads them; the fourth is a constant 0 that
        // the reader keeps in m_reservedLightByte.
        for (uint8_t b : {uint8_t(m_headlight), uint8_t(m_tailLightState), uint8_t(m_pantographState), uint8_t(0),
                          uint8_t(m_ditchlight), uint8_t(m_highbeam)})
            TrainControlsReplication::WriteU8(s, b);
        return WriteTail(kind, level, s);
    case 6:
        if (kind == kOwnerToServer) {
            TrainControlsReplication::WriteI32(s, m_autopilotMode);
            return WriteTail(kind, level, s);
        }
        return kind == kServerToOthers ? WriteTail(kind, level, s) : true;
    case 7: {
        // A train outside a list writes -1, which ReadCreationRecord refuses.
        TrainControlsReplication::WriteI32(s, GetList() ? int32_t(GetId()) : -1);
        TrainControlsReplication::WriteU8(s, m_layer);
        const uint32_t count = uint32_t(m_vehicles.size());
        s.Write(&count, 4);
        for (TrainVehicle* v : m_vehicles) {
            TrainControlsReplication::WriteI32(s, int32_t(v->GetVehicleId()));
            TrainControlsReplication::WriteU8(s, v->IsReversedInTrain() ? 0 : 1);
            uint32_t packed = 0;
            int32_t content = 0;
            v->GetVehicleKUID().GetPacked(packed, content);
            s.Write(&content, 4);
            s.Write(&packed, 4);
            if (!v->WriteReplicationData(kind, 7, s))
                return false;
        }
        Trackpos p;
        const bool bound = !m_vehicles.empty() && m_vehicles.front()->GetTrackpos(p);
        TrainControlsReplication::WritePosition(s, p, bound);
        return true;
    }
    case 8:
        return WriteTail(kind, level, s);
    case 11:
        TrainControlsReplication::WriteF32(s, m_speedLimit);
        TrainControlsReplication::WriteF32(s, m_floatingOffset);
        TrainControlsReplication::WriteU8(s, m_floatingEnabled ? 1 : 0);
        return WriteTail(kind, level, s);
    default:
        return false;
    }
}

// Vehicle records are applied as they are read, so a failure part way leaves the earlier vehicles
// updated. The order of the train waits until the whole tail has been read.
bool TrainControls::ReadTail(uint32_t kind, int32_t level, CXStream& s)
{
    uint16_t count = 0;
    if (s.ReadBytes(&count, 2) != 2)
        return false;
    // A count the record cannot hold is damaged: nothing of it is applied.
    if (uint64_t(count) * TrainControlsReplication::kMinTailEntry > s.GetBytesLeft())
        return false;
    bool changed = count != m_vehicles.size();
    std::vector<TrainVehicle*> order;
    // One forward bit per vehicle, 32 to a word: 33 vehicles need 2 words, and the last one is bit
    // 0 of the second word.
    std::vector<uint32_t> words((size_t(count) + 31) / 32, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        // Checked again for each entry, because the vehicle records in between take up bytes the
        // first check did not count.
        if (s.GetBytesLeft() < TrainControlsReplication::kMinTailEntry)
            return false;
        const uint32_t id = uint32_t(TrainControlsReplication::ReadI32(s, -1));
        const bool forward = TrainControlsReplication::ReadU8(s) != 0;
        TrainVehicle* v = m_world.FindVehicle(id);
        // The tail holds no record length, so the data of an unknown vehicle cannot be skipped and
        // reading has to stop.
        if (!v || !v->SetReplicationData(kind, level, s))
            return false;
        if (i >= m_vehicles.size() || m_vehicles[i] != v)
            changed = true;
        order.push_back(v);
        if (forward)
            words[i / 32] |= 1u << (i % 32);
    }
    // The server keeps its own order of vehicles and does not take one from a peer.
    if (changed && !m_world.IsServer())
        ApplyConsist(order, words);
    return true;
}

// The block is read to its end even when the vehicle is unknown or in another train; then just the
// position is ignored, while the occupied stretches are still replaced.
void TrainControls::ReadPositionBlock(CXStream& s, int32_t level)
{
    const uint32_t id = uint32_t(TrainControlsReplication::ReadI32(s, -1));
    TrainVehicle* v = m_world.FindVehicle(id);
    const Trackpos p = TrainControlsReplication::ReadPosition(s, m_world.GetTrackCell());
    m_occupiedStretches.clear();
    // Ends at the closing -1, when fewer than 4 bytes are left, or after 4096 entries, so a record
    // without its end mark cannot run on.
    for (int n = 0; n < 4096 && s.GetBytesLeft() >= 4; ++n) {
        const int32_t stretch = TrainControlsReplication::ReadI32(s, -1);
        if (stretch == -1)
            break;
        m_occupiedStretches.insert(uint32_t(stretch));
    }
    if (v && v->GetTrain() == this)
        ApplyReplicatedPosition(*v, p, TrainControlsReplication::CorrectionTime(level));
}

// Looks for the goal up to 100 m ahead and behind. If found, the train glides there over the
// correction time; if not, it jumps. When the vehicle already stands on the spot both distances
// are 0 and nothing is changed. An invalid position, or a vehicle outside this train, is ignored.
void TrainControls::ApplyReplicatedPosition(TrainVehicle& v, const Trackpos& p, float correctionTime)
{
    if (!p.IsValid() || std::find(m_vehicles.begin(), m_vehicles.end(), &v) == m_vehicles.end())
        return;
    // A vehicle not yet on the track is as far away as one can be.
    Trackpos at;
    const bool placed = v.GetTrackpos(at);
    Trackpos back = at;
    back.Reverse();
    float d = placed ? TrainControlsReplication::DistanceAlong(at, p, 100.0f) : -1.0f;
    float e = placed ? TrainControlsReplication::DistanceAlong(back, p, 100.0f) : -1.0f;
    if (d > 0.0f || e > 0.0f) {
        if (d < 0.0f)
            d = TrainControlsReplication::kFar;
        if (e < 0.0f)
            e = TrainControlsReplication::kFar;
        // Keeps the division below off zero.
        const float t = correctionTime > 0.0f ? correctionTime : 1.0f;
        // The shorter way wins, with backwards as negative speed: 3 m ahead in 1.5 gives 2, 3 m
        // behind gives -2.
        double speed = e > d ? d / t : -e / t;
        // The search ran in the vehicle's own facing, while the glide is in the train's direction,
        // so a reversed vehicle flips the sign.
        if (v.IsReversedInTrain())
            speed = -speed;
        m_glideVelocity = speed;
        m_glideTimeLeft = t;
    } else if (d < 0.0f && e < 0.0f) {
        m_glideVelocity = 0.0;
        m_glideTimeLeft = 0.0;
        // This vehicle goes first, as the others are placed outwards from it, each against a
        // neighbour that already stands in its new place.
        v.SetTrackpos(p);
        const auto it = std::find(m_vehicles.begin(), m_vehicles.end(), &v);
        const size_t index = size_t(it - m_vehicles.begin());
        for (size_t i = index + 1; i < m_vehicles.size(); ++i)
            m_vehicles[i]->PlaceNextTo(*m_vehicles[i - 1]);
        // The decrement sits in the test because the index is unsigned: from index 2 the loop
        // handles 1, then 0, and from 0 it does not run.
        for (size_t i = index; i-- > 0;)
            m_vehicles[i]->PlaceNextTo(*m_vehicles[i + 1]);
    }
}

// Claims the train's id in the list, gathers or makes the vehicles, joins them and then places the
// train. The steps depend on each other: the vehicles must be in the train before a position can
// be applied, and the train is marked initialised last.
bool TrainControls::ReadCreationRecord(CXStream& s)
{
    TrainList* list = m_world.GetTrainList();
    const int32_t id = TrainControlsReplication::ReadI32(s, -1);
    const bool host = m_world.IsServer();
    if (!list || id < 0)
        return false;
    if (!GetList() && !list->AddWithId(this, uint32_t(id))) {
        // A client's record never displaces what the host already holds.
        if (host)
            return false;
        auto* holder = dynamic_cast<TrainControls*>(list->GetItem(uint32_t(id)));
        if (!holder)
            return false;
        // A train that is not replicated gives up its id and is added again under a mode picked by
        // its layer. It goes back into the list on the failing path too.
        if (holder->IsNotReplicated()) {
            list->Remove(holder);
            if (!list->AddWithId(this, uint32_t(id))) {
                list->Add(holder, holder->GetLayer() > 63 ? WorldList::kModeOdd : WorldList::kModeEven);
                return false;
            }
            list->Add(holder, holder->GetLayer() > 63 ? WorldList::kModeOdd : WorldList::kModeEven);
        } else if (holder->GetEmptyTrainTicks() != 0 && holder->GetVehicles().empty()) {
            // Frees the id held by an emptied train for the second AddWithId; holder must not be
            // used after this.
            delete holder;
            if (!list->AddWithId(this, uint32_t(id)))
                return false;
        } else {
            return false;
        }
    }
    SetLayer(TrainControlsReplication::ReadU8(s));
    uint32_t count = 0;
    if (s.ReadBytes(&count, 4) != 4)
        count = 0;
    std::vector<TrainVehicle*> taken;
    std::vector<uint32_t> words;
    // Vehicles gathered so far have left their old train or were newly made and are not yet in
    // this one, so each failure from here on hands them to ValidateRemovedVehicles.
    auto fail = [&] {
        ValidateRemovedVehicles(taken);
        return false;
    };
    // Widened to 64 bits so a huge count cannot wrap round in the product. The check also bounds
    // the memory set aside for the forward bits below.
    if (uint64_t(count) * TrainControlsReplication::kMinCreationEntry > s.GetBytesLeft()) {
        VoskLog::LogToCurrent(3, "TrainControls::SetReplicationData> Ran out of data during SetReplicationData");
        return fail();
    }
    words.assign((size_t(count) + 31) / 32, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        if (s.GetBytesLeft() < TrainControlsReplication::kMinCreationEntry) {
            VoskLog::LogToCurrent(3, "TrainControls::SetReplicationData> Ran out of data during SetReplicationData");
            return fail();
        }
        const uint32_t vehicleId = uint32_t(TrainControlsReplication::ReadI32(s, -1));
        const bool forward = TrainControlsReplication::ReadU8(s) != 0;
        uint32_t content = 0, packed = 0;
        s.ReadBytes(&content, 4);
        s.ReadBytes(&packed, 4);
        const KUID kuid = s.HasFailed() ? KUID::Null() : KUID::Unpack(packed, int32_t(content));
        TrainVehicle* v = m_world.FindVehicle(vehicleId);
        // An id in use is accepted on a client when it belongs to a vehicle of the same KUID,
        // which is then taken out of its current train. Another object under that id fails the
        // record.
        if (v || m_world.HasObject(vehicleId)) {
            // On the host the record may only bring vehicles it makes afresh.
            if (host || !v || v->GetVehicleKUID() != kuid)
                return fail();
            v->SetTrain(nullptr, Caller::ReplicationManager);
        } else {
            if (!m_world.HasVehicleSpec(kuid)) {
                char line[160];
                std::snprintf(line, sizeof line, "TrainControls::SetReplicationData> Failed to get spec for train car %s",
                              kuid.ToString().TextOrEmpty());
                VoskLog::LogToCurrent(3, line);
                return fail();
            }
            v = m_world.CreateVehicle(kuid);
            // The vehicle must get the sender's id, since later tails and position blocks look it
            // up by that id.
            if (!v || !m_world.AddVehicleToWorldAtId(*v, vehicleId)) {
                m_world.DiscardVehicle(v);
                return fail();
            }
        }
        // Added before its record is read, so that fail also covers this vehicle.
        taken.push_back(v);
        if (forward)
            words[i / 32] |= 1u << (i % 32);
        if (!v->SetReplicationData(kServerToOthers, 7, s))
            return fail();
    }
    // Must come before the position, because ApplyReplicatedPosition ignores a vehicle that is not
    // in the train.
    ApplyConsist(taken, words);
    const Trackpos p = TrainControlsReplication::ReadPosition(s, m_world.GetTrackCell());
    if (!taken.empty() && !m_vehicles.empty())
        ApplyReplicatedPosition(*m_vehicles.front(), p, TrainControlsReplication::CorrectionTime(7));
    RenumberVehicles(false);
    MarkInitialised();
    return true;
}

// Cases read in the order WriteReplicationData writes. A false return can come after part of the
// record has been applied, for instance the control block of level 0 when its tail then fails.
bool TrainControls::SetReplicationData(uint32_t kind, int32_t level, CXStream& s)
{
    if (m_notReplicated)
        return false;
    switch (level) {
    case 0:
        ReadControlBlock(s);
        // A short read falls back to the current mode, and other values are brought into 1 to 4.
        m_autopilotMode = std::clamp(TrainControlsReplication::ReadI32(s, m_autopilotMode), 1, 4);
        if (!ReadTail(kind, level, s))
            return false;
        ReadPositionBlock(s, level);
        return true;
    case 1:
        return kind == kServerToOthers || kind == kServerToOwner ? ReadTail(kind, level, s) : true;
    case 2:
        if (kind == kOwnerToServer)
            ReadControlBlock(s);
        return ReadTail(kind, level, s);
    case 3:
        if (kind == kServerToOwner)
            return true;
        if (kind == kServerToOthers) {
            ReadControlBlock(s);
            if (!ReadTail(kind, level, s))
                return false;
        }
        ReadPositionBlock(s, level);
        return true;
    case 4: {
        if (kind != kServerToOthers && kind != kServerToOwner)
            return true;
        const uint8_t signal = TrainControlsReplication::ReadU8(s);
        // A signal above 2 is dropped, but the tail behind it is still read.
        if (signal <= 2 && signal != m_classificationSignal) {
            m_classificationSignal = signal;
            UpdateClassificationLights();
        }
        return ReadTail(kind, level, s);
    }
    case 5: {
        if (kind != kServerToOthers && kind != kOwnerToServer)
            return true;
        m_headlight = TrainControlsReplication::ReadU8(s) != 0;
        // Values above 2 become 2, the highest state UpdateTailLights tells apart; the lamps are
        // refreshed on a change.
        const int32_t tail = std::min<int32_t>(TrainControlsReplication::ReadU8(s), 2);
        if (tail != m_tailLightState) {
            m_tailLightState = tail;
            UpdateTailLights();
        }
        m_pantographState = std::min<int32_t>(TrainControlsReplication::ReadU8(s), 3);
        m_reservedLightByte = TrainControlsReplication::ReadU8(s);
        m_ditchlight = TrainControlsReplication::ReadU8(s) != 0;
        m_highbeam = TrainControlsReplication::ReadU8(s) != 0;
        return ReadTail(kind, level, s);
    }
    case 6:
        if (kind == kOwnerToServer) {
            m_autopilotMode = std::clamp(TrainControlsReplication::ReadI32(s, m_autopilotMode), 1, 4);
            return ReadTail(kind, level, s);
        }
        return kind == kServerToOthers ? ReadTail(kind, level, s) : true;
    case 7:
        return ReadCreationRecord(s);
    case 8:
        return ReadTail(kind, level, s);
    case 11:
        if (m_world.GetLoadSaveDataVersion() >= 2) {
            // The two reads sit in one declaration and run from left to right, so the limit comes
            // off the stream before the offset, as written.
            const float limit = TrainControlsReplication::ReadF32(s), offset = TrainControlsReplication::ReadF32(s);
            const bool enabled = TrainControlsReplication::ReadU8(s) != 0;
            if (std::isfinite(limit))
                m_speedLimit = limit;
            if (std::isfinite(offset))
                m_floatingOffset = offset;
            m_floatingEnabled = enabled;
        }
        return ReadTail(kind, level, s);
    default:
        return false;
    }
}

// A train that gains its first owner, where this machine has authority, restarts its driver in
// modes 2 and 4; in other modes a moving train is flagged by stopGently. Other changes, including
// the loss of an owner, restart the driver just when this machine or the server controls the
// train, the mode is 2 or 4 and commands are queued.
void TrainControls::OnOwnerChanged(const std::string& owner)
{
    // Taken before m_owner is overwritten, as the first-owner test below needs the old state.
    const bool hadOwner = !m_owner.empty();
    m_owner = owner;
    TrainDriver* driver = GetActiveDriver();
    const bool autopilotModes = m_autopilotMode == 2 || m_autopilotMode == 4;
    if (!owner.empty() && !hadOwner && m_world.HasAuthority(*this)) {
        if (autopilotModes) {
            if (driver) {
                driver->Stop();
                driver->Drive();
            }
        } else if (!m_stopped) {
            stopGently = 1;
        }
        return;
    }
    if ((m_world.IsLocallyOwned(*this) || m_world.IsServerControlled(*this)) && autopilotModes && driver &&
        driver->HasQueuedCommands()) {
        driver->Stop();
        driver->Drive();
    }
}
