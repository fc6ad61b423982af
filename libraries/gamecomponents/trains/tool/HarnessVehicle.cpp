/*
 * Implements the vehicle, trackside and world interfaces that the train code calls, using plain
 * data and event logs that can be inspected afterwards. A vehicle keeps its own track position and
 * mirrors it in the track stretch it stands on, while couplings are pairs of pointers that must
 * agree on both sides. In the physics pass each vehicle refreshes its mass, and the front one
 * moves the whole train. The world owns the vehicles it creates; they are created first, then
 * registered under an id, and discarding one undoes both. Sounds and script calls are recorded in
 * the world in the order they happen.
 */
#include "HarnessVehicle.h"

#include <algorithm>
#include <cmath>

#include "HarnessConsist.h"
#include "graph/TrackStretch.h"
#include "physics/TrainCarPhysicsCore.h"
#include "streams/CXStream.h"
#include "train/TrainControls.h"

HarnessVehicle::HarnessVehicle(std::string name, double mass, bool engine, float frontLength, float rearLength)
    : m_name(std::move(name)), m_specMass(mass), m_engine(engine), m_frontLength(frontLength), m_rearLength(rearLength)
{
    InitMass(mass);
}

// The stretch, the coupled neighbours and the train each may hold a pointer to this vehicle, so
// all three are told to drop it before the memory goes.
HarnessVehicle::~HarnessVehicle()
{
    if (m_attachedTo)
        m_attachedTo->Detach(this);
    Uncouple();
    SetTrain(nullptr);
}

// Renews the stretch's record even when the stretch is unchanged, because distance and direction
// are stored with it. Off the track the stretch is null, so the vehicle is only detached.
void HarnessVehicle::Reattach()
{
    TrackStretch* stretch = m_onTrack ? m_trackpos.GetStretch() : nullptr;
    if (m_attachedTo)
        m_attachedTo->Detach(this);
    m_attachedTo = stretch;
    if (stretch)
        stretch->Attach(this, m_trackpos.GetDistanceFromStart(), m_trackpos.forward);
}

// An unbound reference is accepted and takes the vehicle off the track.
void HarnessVehicle::PlaceOnTrack(const Trackpos& reference)
{
    m_trackpos = reference;
    m_onTrack = reference.IsBound();
    Reattach();
}

bool HarnessVehicle::GetTrackpos(Trackpos& position) const
{
    if (!m_onTrack)
        return false;
    position = m_trackpos;
    return true;
}

// The stored position is the vehicle's reference point, m_frontLength behind its front: a front at
// 100 with length 10 puts it at 90. Working on a copy leaves the vehicle where it was if the track
// runs out.
bool HarnessVehicle::PlaceFrontAt(const Trackpos& position)
{
    Trackpos p = position;
    if (!p.IsValid() || !p.Advance(-m_frontLength))
        return false;
    PlaceOnTrack(p);
    return true;
}

bool HarnessVehicle::PlaceRearAt(const Trackpos& position)
{
    Trackpos p = position;
    if (!p.IsValid() || !p.Advance(m_rearLength))
        return false;
    PlaceOnTrack(p);
    return true;
}

// End 1 is the front, any other value the rear. With all lengths 10 and the other at 100, own rear
// against its front gives 110, then 120. Own front against its rear gives 90, then 80, where the
// two reversals cancel and both face the same way.
bool HarnessVehicle::PlaceAgainst(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd)
{
    Trackpos p;
    if (!other.GetTrackpos(p))
        return true; // nothing to stand against yet: the train is placed as a whole later
    // The other's touching end, facing away from it.
    if (otherEnd == 1) {
        p.Advance(other.GetFrontLength());
    } else {
        p.Advance(-other.GetRearLength());
        p.Reverse();
    }
    if (ownEnd == 1) {
        p.Reverse(); // facing the other, its front end there
        if (!p.Advance(-m_frontLength))
            return false;
    } else if (!p.Advance(m_rearLength)) {
        return false;
    }
    PlaceOnTrack(p);
    return true;
}

// d is measured in the train's direction, so a vehicle turned in its train advances by -d along
// its own. m_distance grows even off the track, where GetOwnPosition depends on it. A failed
// Advance keeps the old position.
void HarnessVehicle::MoveAlongTrack(double d)
{
    m_distance += d;
    if (!m_onTrack)
        return;
    Trackpos p = m_trackpos;
    if (p.Advance(float(IsReversedInTrain() ? -d : d)))
        m_trackpos = p;
    Reattach();
}

void HarnessVehicle::RunPhysicsPass(int32_t pass, float dt)
{
    if (pass != 1)
        return;
    UpdateMass();
    TrainControls* train = GetTrain();
    // Every vehicle gets this pass, but only the front one moves the train; otherwise a five-car
    // train would move five times per step.
    if (train && !train->GetVehicles().empty() && train->GetVehicles().front() == this)
        HarnessMoveTrain(*train, dt);
}

// Only records the request, for example "uncouple 1 notify"; the coupling pointers stay as they
// are.
void HarnessVehicle::UncoupleAtEnd(int32_t end, bool notify)
{
    couplerCalls.push_back("uncouple " + std::to_string(end) + (notify ? " notify" : ""));
}

// Clears the link from both sides, and only where it leads to this other vehicle; a coupling at
// the opposite end survives.
void HarnessVehicle::Decouple(TrainVehicle& other)
{
    for (HarnessVehicle** mine : {&m_front, &m_rear}) {
        if (*mine == &other) {
            HarnessVehicle* o = *mine;
            if (o->m_front == this)
                o->m_front = nullptr;
            if (o->m_rear == this)
                o->m_rear = nullptr;
            *mine = nullptr;
        }
    }
}

// Fails without changes for a foreign vehicle type or an end other than 1 or 2. The links are made
// first; then this vehicle joins the other's train, leaving its own if it has one. If the other
// has no train, only the links change.
bool HarnessVehicle::Couple(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd)
{
    auto* o = dynamic_cast<HarnessVehicle*>(&other);
    if (!o || (ownEnd != 1 && ownEnd != 2) || (otherEnd != 1 && otherEnd != 2))
        return false;
    Couple(*this, ownEnd, *o, otherEnd);
    // Coupling is a change of the vehicles themselves, taken on every machine.
    if (TrainControls* train = o->GetTrain(); train && GetTrain() != train) {
        if (TrainControls* old = GetTrain())
            old->RemoveVehicle(this, TrainWorld::Caller::ReplicationManager);
        train->AddVehicle(this, TrainWorld::Caller::ReplicationManager);
    }
    return true;
}

// A missing tag returns false and leaves value untouched, so a caller's default survives.
bool HarnessVehicle::GetSpecInteger(const char* tag, int32_t& value) const
{
    const auto it = specIntegers.find(tag);
    if (it == specIntegers.end())
        return false;
    value = it->second;
    return true;
}

float HarnessVehicle::GetCouplingGap(const TrainVehicle* other) const
{
    return GetCoupledEnd(other) != 0 ? m_couplerGap : 0.0f;
}

WorldCoordinate HarnessVehicle::GetOwnPosition() const
{
    if (m_onTrack)
        return m_trackpos.GetSplineCoordinate();
    // Off the track the vehicle runs on a straight slope along x: distance 200 at gradient 0.01
    // gives x = 200 and z = 2.
    WorldCoordinate p;
    p.x = float(m_distance);
    p.z = float(m_distance * m_gradient);
    return p;
}

WorldCoordinate HarnessVehicle::GetFrontEndPosition() const
{
    WorldCoordinate p = GetOwnPosition();
    // The track runs along +x; a vehicle turned in its train has its front end behind.
    const float sign = IsReversedInTrain() ? -1.0f : 1.0f;
    p.x += sign * m_frontLength;
    return p;
}

WorldCoordinate HarnessVehicle::GetRearEndPosition() const
{
    WorldCoordinate p = GetOwnPosition();
    const float sign = IsReversedInTrain() ? -1.0f : 1.0f;
    p.x -= sign * m_rearLength;
    return p;
}

// Deals in whole units and at least one: 0.3 takes 1, 2.7 takes 2, and 8 with 5 left takes 5. The
// negated test also turns away NaN. Only a steam vehicle in a train gets anything.
float HarnessVehicle::TakeLoad(const char* product, float amount)
{
    if (!(amount > 0.0f) || !IsSteam() || !GetTrain())
        return 0.0f;
    const auto it = m_loads.find(product);
    if (it == m_loads.end())
        return 0.0f;
    const int64_t wanted = std::max<int64_t>(1, int64_t(amount));
    const int64_t taken = std::min(wanted, it->second);
    it->second -= taken;
    return float(taken);
}

int64_t HarnessVehicle::GetLoad(const std::string& product) const
{
    const auto it = m_loads.find(product);
    return it == m_loads.end() ? 0 : it->second;
}

void HarnessVehicle::SetSafetyValveSound(bool on)
{
    if (on)
        ++m_safetyValveOpenings;
}

// Starts from the spec mass each time, so the extra never piles up: 100000 with 5000 extra is
// 105000 after every call. A negative or non-finite extra counts as 0.
void HarnessVehicle::UpdateMass()
{
    const TrainCarPhysicsCore* core = GetCore();
    double extra = core ? const_cast<TrainCarPhysicsCore*>(core)->GetExtraMass() : 0.0;
    if (!std::isfinite(extra) || extra < 0.0)
        extra = 0.0;
    SetMass(m_specMass + extra);
}

// Sets both sides of the link and expects both ends to be free, since an earlier partner's pointer
// is not touched.
void HarnessVehicle::Couple(HarnessVehicle& a, int32_t endOfA, HarnessVehicle& b, int32_t endOfB)
{
    (endOfA == 1 ? a.m_front : a.m_rear) = &b;
    (endOfB == 1 ? b.m_front : b.m_rear) = &a;
}

void HarnessVehicle::Uncouple()
{
    for (HarnessVehicle** mine : {&m_front, &m_rear}) {
        if (HarnessVehicle* other = *mine) {
            if (other->m_front == this)
                other->m_front = nullptr;
            if (other->m_rear == this)
                other->m_rear = nullptr;
            *mine = nullptr;
        }
    }
}

// Unlike PlaceOnTrack, refuses an invalid position and leaves the vehicle where it is.
bool HarnessVehicle::SetTrackpos(const Trackpos& position)
{
    if (!position.IsValid())
        return false;
    PlaceOnTrack(position);
    return true;
}

void HarnessVehicle::PlaceNextTo(TrainVehicle& neighbour)
{
    const int32_t own = GetCoupledEnd(&neighbour);
    const int32_t other = neighbour.GetCoupledEnd(this);
    // Vehicles not coupled to each other get defaults: own front against the neighbour's rear,
    // which places this one behind it.
    PlaceAgainst(neighbour, own ? own : 1, other ? other : 2);
}

namespace {

// A 4-byte length, then the bytes without a terminator, so "AB" takes 6 bytes. ReadHarnessText
// relies on this layout.
void WriteHarnessText(CXStream& s, const std::string& text)
{
    const uint32_t n = uint32_t(text.size());
    s.Write(&n, 4);
    s.Write(text.data(), n);
}

// Bounded by what the stream still holds.
std::string ReadHarnessText(CXStream& s)
{
    uint32_t n = 0;
    // The length is checked before the string is allocated, so a corrupt one cannot demand a huge
    // buffer. A refused length reads as empty text.
    if (s.ReadBytes(&n, 4) != 4 || n > s.GetBytesLeft() || n > 4096)
        return std::string();
    std::string text(n, '\0');
    s.ReadBytes(text.data(), n);
    return text;
}

constexpr uint32_t kHarnessRecordTag = 0x48564548; // 'HEVH'

} // namespace

// LoadRecord reads these fields in the same order, so change both together. The spec mass is
// stored, not the total, because UpdateMass adds the extra again.
void HarnessVehicle::SaveRecord(CXStream& s)
{
    s.Write(&kHarnessRecordTag, 4);
    WriteHarnessText(s, runningNumber);
    StreamWriteFloat(s, float(m_specMass));
    const TrainCarPhysicsCore* core = GetCore();
    StreamWriteFloat(s, core ? float(core->momentum) : 0.0f);
}

void HarnessVehicle::LoadRecord(CXStream& s)
{
    uint32_t tag = 0;
    // A wrong tag leaves the vehicle unchanged, though its 4 bytes have been consumed.
    if (s.ReadBytes(&tag, 4) != 4 || tag != kHarnessRecordTag)
        return;
    runningNumber = ReadHarnessText(s);
    float mass = 0.0f, momentum = 0.0f;
    StreamReadFloat(s, mass);
    StreamReadFloat(s, momentum);
    // Only a finite, positive mass replaces the old one, and it reaches the total at the next
    // UpdateMass.
    if (std::isfinite(mass) && mass > 0.0f)
        m_specMass = mass;
    if (TrainCarPhysicsCore* core = GetCore(); core && std::isfinite(momentum))
        core->momentum = momentum;
}

void HarnessVehicle::SaveProperties(CXStream& s)
{
    WriteHarnessText(s, properties);
}

void HarnessVehicle::LoadProperties(CXStream& s)
{
    properties = ReadHarnessText(s);
}

// Only level 7 carries data; other levels write nothing and still succeed. SetReplicationData must
// read back exactly what is written here.
bool HarnessVehicle::WriteReplicationData(uint32_t, int32_t level, CXStream& s)
{
    if (level == 7)
        WriteHarnessText(s, runningNumber);
    return true;
}

bool HarnessVehicle::SetReplicationData(uint32_t, int32_t level, CXStream& s)
{
    if (level == 7)
        runningNumber = ReadHarnessText(s);
    return !s.HasFailed();
}

bool HarnessWorld::CallScriptBool(TrainControls&, const char* signature, bool& result)
{
    // Logged before the lookup, so calls without an answer are recorded too. The return value says
    // whether an answer exists; the answer itself goes to result.
    scriptCalls.push_back(signature);
    const auto it = scriptAnswers.find(signature);
    if (it == scriptAnswers.end())
        return false;
    result = it->second;
    return true;
}

namespace {

const HarnessTrackObject* AsHarnessObject(const TrackObject& object)
{
    return dynamic_cast<const HarnessTrackObject*>(&object);
}

// Plays nothing: each call becomes an event in the world's list, including the release on
// destruction, so the world must outlive its sounds.
class HarnessSound : public TrainSound
{
public:
    HarnessSound(HarnessWorld& world, std::string sample) : m_world(world), m_sample(std::move(sample)) {}
    ~HarnessSound() override { Note("release", 0.0f); }
    void SetVolume(float volume) override { Note("volume", volume); }
    void SetFrequency(int32_t hertz) override { Note("frequency", float(hertz)); }
    void AttachTo(TrainVehicle&) override { Note("attach", 0.0f); }
    void Play() override { Note("play", 0.0f); }
    void FadeOut(int32_t ms) override { Note("fade", float(ms)); }

private:
    void Note(const char* what, float value) { m_world.sounds.push_back(HarnessSoundEvent{m_sample, what, value}); }
    HarnessWorld& m_world;
    std::string m_sample;
};

} // namespace

uint32_t HarnessTrackside::GetKindFlags(const TrackObject& object) const
{
    const HarnessTrackObject* o = AsHarnessObject(object);
    // Objects of other types fall back to the base class here; the getters below return fixed
    // defaults for them.
    return o ? o->kinds : TrainTrackside::GetKindFlags(object);
}

float HarnessTrackside::GetSpeedLimit(const TrackObject& board) const
{
    const HarnessTrackObject* o = AsHarnessObject(board);
    return o ? o->speedLimit : 0.0f;
}

int32_t HarnessTrackside::GetSignalState(const TrackObject& signal) const
{
    const HarnessTrackObject* o = AsHarnessObject(signal);
    return o ? o->state : 2;
}

bool HarnessTrackside::IsRepeater(const TrackObject& signal) const
{
    const HarnessTrackObject* o = AsHarnessObject(signal);
    return o && o->repeater;
}

float HarnessTrackside::GetStopSpeed(const TrackObject& stop) const
{
    const HarnessTrackObject* o = AsHarnessObject(stop);
    return o ? o->stopSpeed : 0.0f;
}

float HarnessTrackside::GetCrossingRadius(const TrackObject& crossing) const
{
    const HarnessTrackObject* o = AsHarnessObject(crossing);
    return o ? o->radius : 0.0f;
}

void HarnessTrackside::HoldCrossing(TrackObject& crossing, double until)
{
    if (auto* o = dynamic_cast<HarnessTrackObject*>(&crossing))
        o->heldUntil = until;
}

void HarnessTrackside::OnTriggerApproach(TrackObject& trigger, TrainControls&, float distance)
{
    if (auto* o = dynamic_cast<HarnessTrackObject*>(&trigger))
        o->approaches.push_back(distance);
}

std::unique_ptr<TrainSound> HarnessWorld::CreateSound(const TrainSoundRequest& request, TrainVehicle&)
{
    sounds.push_back(HarnessSoundEvent{request.sample, request.loop ? "create loop" : "create", request.volume});
    return std::make_unique<HarnessSound>(*this, request.sample);
}

std::vector<std::string> HarnessWorld::Minors(const std::string& major) const
{
    std::vector<std::string> out;
    for (const TrainMessage& m : posted)
        if (m.major == major)
            out.push_back(m.minor);
    return out;
}

size_t HarnessWorld::Count(const std::string& minor) const
{
    size_t n = 0;
    for (const TrainMessage& m : posted)
        n += m.minor == minor ? 1 : 0;
    return n;
}

HarnessWorld::~HarnessWorld()
{
    // Vehicles leave their trains before either goes.
    for (auto& v : made)
        v->SetTrain(nullptr);
}

const HarnessWorld::VehicleKind* HarnessWorld::FindKind(const KUID& kuid) const
{
    for (const VehicleKind& k : vehicleKinds)
        if (k.kuid == kuid)
            return &k;
    return nullptr;
}

// made keeps ownership, so the returned pointer is valid until DiscardVehicle or the end of the
// world. An unknown kuid gives null. The vehicle cannot be found by id until it is added to the
// world.
TrainVehicle* HarnessWorld::CreateVehicle(const KUID& kuid, uint32_t)
{
    const VehicleKind* kind = FindKind(kuid);
    if (!kind)
        return nullptr;
    auto v = std::make_unique<HarnessVehicle>(kind->name, kind->mass, kind->engine, kind->frontLength,
                                              kind->rearLength);
    v->kuid = kuid;
    if (kind->spec)
        v->SetEngineSpec(kind->spec);
    made.push_back(std::move(v));
    return made.back().get();
}

void HarnessWorld::AddVehicleToWorld(TrainVehicle& vehicle)
{
    auto* v = dynamic_cast<HarnessVehicle*>(&vehicle);
    if (!v)
        return;
    // A nonzero id that is still free is kept; otherwise the next number is given out.
    if (v->id == 0 || objects.count(v->id))
        v->id = nextObjectId++;
    objects[v->id] = v;
}

// A taken id is refused and the vehicle keeps its old one, so an existing entry is never replaced.
bool HarnessWorld::AddVehicleToWorldAtId(TrainVehicle& vehicle, uint32_t id)
{
    auto* v = dynamic_cast<HarnessVehicle*>(&vehicle);
    if (!v || objects.count(id))
        return false;
    v->id = id;
    objects[id] = v;
    return true;
}

// The id entry goes before the vehicle is destroyed, so FindVehicle does not return a dead
// pointer. A vehicle not created here is only unregistered.
void HarnessWorld::DiscardVehicle(TrainVehicle* vehicle)
{
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it->second == vehicle) {
            objects.erase(it);
            break;
        }
    made.erase(std::remove_if(made.begin(), made.end(), [vehicle](const auto& v) { return v.get() == vehicle; }),
               made.end());
}

TrainVehicle* HarnessWorld::FindVehicle(uint32_t id) const
{
    const auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
}
