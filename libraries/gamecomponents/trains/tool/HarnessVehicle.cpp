#include "HarnessVehicle.h"

#include <algorithm>
#include <cmath>

#include "HarnessConsist.h"
#include "graph/TrackStretch.h"
#include "physics/TrainCarPhysicsCore.h"
#include "train/TrainControls.h"

HarnessVehicle::HarnessVehicle(std::string name, double mass, bool engine, float frontLength, float rearLength)
    : m_name(std::move(name)), m_specMass(mass), m_engine(engine), m_frontLength(frontLength), m_rearLength(rearLength)
{
    InitMass(mass);
}

HarnessVehicle::~HarnessVehicle()
{
    if (m_attachedTo)
        m_attachedTo->Detach(this);
    Uncouple();
    SetTrain(nullptr);
}

void HarnessVehicle::Reattach()
{
    TrackStretch* stretch = m_onTrack ? m_trackpos.GetStretch() : nullptr;
    if (m_attachedTo)
        m_attachedTo->Detach(this);
    m_attachedTo = stretch;
    if (stretch)
        stretch->Attach(this, m_trackpos.GetDistanceFromStart(), m_trackpos.forward);
}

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

bool HarnessVehicle::PlaceAgainst(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd)
{
    Trackpos p;
    if (!other.GetTrackpos(p))
        return false;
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
    if (train && !train->GetVehicles().empty() && train->GetVehicles().front() == this)
        HarnessMoveTrain(*train, dt);
}

void HarnessVehicle::UncoupleAtEnd(int32_t end, bool notify)
{
    couplerCalls.push_back("uncouple " + std::to_string(end) + (notify ? " notify" : ""));
}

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

bool HarnessVehicle::Couple(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd)
{
    auto* o = dynamic_cast<HarnessVehicle*>(&other);
    if (!o || (ownEnd != 1 && ownEnd != 2) || (otherEnd != 1 && otherEnd != 2))
        return false;
    Couple(*this, ownEnd, *o, otherEnd);
    if (TrainControls* train = o->GetTrain())
        SetTrain(train);
    return true;
}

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

void HarnessVehicle::UpdateMass()
{
    const TrainCarPhysicsCore* core = GetCore();
    double extra = core ? const_cast<TrainCarPhysicsCore*>(core)->GetExtraMass() : 0.0;
    if (!std::isfinite(extra) || extra < 0.0)
        extra = 0.0;
    SetMass(m_specMass + extra);
}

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

bool HarnessWorld::CallScriptBool(TrainControls&, const char* signature, bool& result)
{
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
