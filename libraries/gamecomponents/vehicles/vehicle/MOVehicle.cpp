/*
 * Runs a rail vehicle from its asset spec: its place in the world's registers, the positions of
 * its ends and pivots, its couplings, lights, running number and sounds. The spec may be null, so
 * methods that read it test it, return fixed figures, or rely on a caller that has tested it.
 * UpdateSounds drives the sound methods: it binds the ramping sounds, sets their targets, starts
 * or stops the horn and then advances them. The light methods only work out member flags and
 * intensities. Track circuits are kept as a set, and changes to it are passed on to the train the
 * vehicle is in.
 */
#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"
#include "vehicle/oCoupling.h"

#include "products/GSOProductFilter.h"
#include "products/ProductQueue.h"

#include "EngineSound.h"
#include "PlatformPhysics.h"
#include "controls/EngineControls.h"
#include "graph/TrackStretch.h"
#include "kinds/SoundSpecs.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"
#include "navpoints/NavPoints.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"
#include "steam/SteamEngineControls.h"
#include "specs/VehicleEngineFigures.h"
#include "specs/MOVehicleAssetSpec.h"
#include "system/CXRandomGenerator.h"
#include "library/GSClass.h"
#include "script/TrainScriptNatives.h"
#include "script/MOVehicleNatives.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "kinds/SpecKinds.h"
#include "textures/HolvarTextureResource.h"
#include "train/TrainControls.h"
#include "world/VehicleTrainWorld.h"
#include "world/VehicleLights.h"
#include "world/VehicleWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace MOVehicleLocal {

// A running number that is a plain decimal number; -1 otherwise.
int32_t NumberValue(const std::string& text)
{
    // Nine digits at most keep the value within int32_t: "999999999" fits, "9999999999" would not.
    // Longer text counts as no number.
    if (text.empty() || text.size() > 9)
        return -1;
    // Signs, spaces and letters fail, so "-5" and "12a" give -1. Leading zeros pass: "007" gives
    // 7, the same value as "7".
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace MOVehicleLocal

// Without a vehicle spec the spec-driven members keep their defaults, and the vehicle has no
// queues and no beam.
MOVehicle::MOVehicle(VehicleWorld* world, SpecReference spec)
    : MOTrackside(world, spec), m_vehicleWorld(world), m_spec(spec.As<MOVehicleAssetSpec>())
{
    for (int bit : {8, 9, 24})
        SetFlagBit(bit, true);
    // Ends are numbered 1 for the front and 2 for the rear, while the array counts from 0, so
    // coupler i serves end i + 1.
    m_couplers[0] = std::make_unique<oCoupling>(*this, 1);
    m_couplers[1] = std::make_unique<oCoupling>(*this, 2);
    // The shaking walks start in the middle, so they shake both ways.
    m_pitchNoise.position = m_rollNoise.position = 0.5f;
    if (m_spec) {
        m_maxCouplerGap = m_spec->GetMaxCouplerGap();
        InitMass(m_spec->GetMass());
        m_maxTractiveEffort = m_spec->GetMaxTractiveEffort();
        m_maxCompressionStress = m_spec->GetMaxCouplerCompressionStress();
        m_maxExpansionStress = m_spec->GetMaxCouplerExpansionStress();
        m_maxCoupleVelocity = m_spec->GetMaxCoupleVelocity();
        m_cabinSway = m_spec->GetCabinSway();
        m_couplerSounds = m_spec->UsesCouplerSounds();
        m_tailLightShown.assign(m_spec->GetTailLights().size(), false);
        const TagContainer records = m_spec->GetConfig().GetSoup(TagContainer::MakeTagName("queues"));
        // Only sub-containers name a queue; plain values in the soup are passed over. The order
        // must hold, because FindQueue pairs name i with queue i.
        for (uint64_t i = 0, n = records.IsNull() ? 0 : records.GetTagCount(); i < n; ++i)
            if (records.GetSoupAt(i).IsAssigned())
                m_queueNames.push_back(records.GetTagName(i).TextOrEmpty());
        m_queues = MapKindWorld::MakeOwnerQueues(world, records, m_queueNames.size());
        // No configuration value names a headlight kind of its own: a
        // locomotive is the vehicle that lights the line ahead.
        if (m_spec->IsLocomotive())
            m_beam = std::make_unique<HeadlightBeam>();
    }
    // Registered last, so whatever walks the world's vehicles finds the couplers and spec values
    // in place.
    if (world)
        world->Vehicles().Add(this);
}

// Names and queues are parallel lists. The search stops at the shorter one, so a returned index is
// valid for m_queues and a name without a queue gives -1. Of two equal names the first wins.
int32_t MOVehicle::FindQueue(const std::string& name) const
{
    for (size_t i = 0; i < m_queueNames.size() && i < m_queues.size(); ++i)
        if (m_queueNames[i] == name)
            return int32_t(i);
    return -1;
}

// Queue numbers start at 1 and have to fit a uint8_t. The loop ends at index 254, which gets
// number 255; the next would wrap to 0, so further queues stay unattached.
void MOVehicle::OnAddToList()
{
    MOTrackside::OnAddToList();
    MapKindWorld* world = GetMapKindWorld();
    for (size_t i = 0; world && i < m_queues.size() && i < 0xFF; ++i)
        world->AttachProductQueue(*this, *m_queues[i], uint8_t(i + 1));
}

// Undoes OnAddToList in the opposite order: the queues go first, then the base class takes the
// vehicle off the list.
void MOVehicle::OnRemoveFromList()
{
    if (MapKindWorld* world = GetMapKindWorld())
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            world->DetachProductQueue(*queue);
    MOTrackside::OnRemoveFromList();
}

// The member changes before the old driver is told, so a driver that looks back from
// OnVehicleReleased sees the new occupant. Seating the same driver again tells nobody. The driver
// is not deleted here.
void MOVehicle::SetDriverCharacter(TrainDriver* driver)
{
    TrainDriver* previous = m_driverCharacter;
    m_driverCharacter = driver;
    if (previous && previous != driver)
        previous->OnVehicleReleased(*this);
}

MOVehicle::~MOVehicle()
{
    // The seated driver lets go while the vehicle is whole.
    SetDriverCharacter(nullptr);
    // Its queues' visuals go while the queues and meshes stand, then the queues leave the world.
    if (!m_queues.empty()) {
        RemoveMeshObject();
        if (MapKindWorld* world = GetMapKindWorld())
            for (const std::unique_ptr<ProductQueue>& queue : m_queues) {
                // Shown on a body it was lent, which may outlive it.
                world->UnlinkProductQueue(*queue);
                world->DetachProductQueue(*queue);
            }
    }
    // The couplers leave the world's list while the vehicle is whole.
    for (auto& coupler : m_couplers)
        coupler.reset();
    if (m_vehicleWorld)
        m_vehicleWorld->Vehicles().Remove(this);
    // The vehicle owns its bogeys and deletes them. RemoveBogey erases from m_bogeys, so the loop
    // walks a copy that such a call cannot disturb.
    for (oBogey* bogey : std::vector<oBogey*>(m_bogeys)) {
        bogey->DetachFromVehicle();
        delete bogey;
    }
    m_bogeys.clear();
    for (int32_t end : {1, 2})
        if (MOVehicle* n = End(end).neighbour)
            DecoupleFrom(n, true);
    if (m_vehicleWorld) {
        // Points aimed at this vehicle lose their target.
        if (NavPoints* nav = m_vehicleWorld->GetNavPoints(); nav && GetId() != kWorldNoId)
            nav->OnObjectDeleted(GetId());
        // SetRunningNumberText registers only plain decimal numbers, so only those are given back;
        // "A12" reads as -1 and is skipped.
        const int32_t number = MOVehicleLocal::NumberValue(m_runningNumber);
        if (number >= 0)
            m_vehicleWorld->UseRunningNumber(number, false);
    }
    // Has to come before SetTrain(nullptr): syncing to an empty set tells the train that each
    // circuit is left, which works only while GetTrain() still answers.
    SyncCircuits({});
    SetTrain(nullptr);
}

// The light is set on the field and not through SetInteriorLight, which can refuse the change on a
// multiplayer client.
void MOVehicle::OnCreated()
{
    MOTrackside::OnCreated();
    // A vehicle with an interior light starts with it on.
    if (m_spec && m_spec->HasInteriorLightTexture())
        m_script.interiorLight = true;
}

// The comparison is strict both ways: a wagon refuses a Locomotive class just as a locomotive
// refuses a plain Vehicle class.
bool MOVehicle::AcceptScriptClass(const GSRuntime::GSClass* cls, bool locomotive)
{
    return cls && cls->IsA("Vehicle") && cls->IsA("Locomotive") == locomotive;
}

bool MOVehicle::AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const
{
    return m_spec && AcceptScriptClass(cls, m_spec->IsLocomotive());
}

W2WorldState* MOVehicle::GetKindScriptWorld() const
{
    return m_vehicleWorld ? m_vehicleWorld->GetWorldState() : nullptr;
}

// True only for the vehicle whose seated character is the train's active driver, in a connected
// multiplayer game that shows driver names. alongY is written only when the result is true.
bool MOVehicle::GetSecondNameLabelShift(float& alongY) const
{
    const TrainControls* train = GetTrain();
    const TrainWorld* trains = m_vehicleWorld ? m_vehicleWorld->GetTrainWorld() : nullptr;
    if (!m_spec || !train || !trains || !m_vehicleWorld->showsDriverNames || !trains->IsMultiplayerConnected() ||
        !m_driverCharacter || train->GetActiveDriver() != m_driverCharacter)
        return false;
    const std::string name = m_driverCharacter->GetName();
    if (name.empty() || name[0] == '$')
        return false;
    const CarControls* controls = GetControls();
    // A dual-cab vehicle in reverse counts as driven from the back, and a steam engine does so in
    // either direction. With a back length of 10 the shift is then 7; in all other cases it is 0.
    const bool cabAtBack = (m_spec->HasDualCabs() && controls && controls->reversed) || IsSteam();
    alongY = cabAtBack ? m_spec->GetBackLength() - 3.0f : 0.0f;
    return true;
}

// Drops the pointer without deleting the bogey. A bogey that is not on the list is ignored.
void MOVehicle::RemoveBogey(oBogey* bogey)
{
    const auto it = std::find(m_bogeys.begin(), m_bogeys.end(), bogey);
    if (it != m_bogeys.end())
        m_bogeys.erase(it);
}

bool MOVehicle::HasEngine() const
{
    return m_spec && m_spec->IsLocomotive();
}

// Without a spec each half of the vehicle is 1.0 long, so on the track its two ends still lie
// apart.
float MOVehicle::GetFrontLength() const
{
    return m_spec ? m_spec->GetFrontLength() : 1.0f;
}

float MOVehicle::GetRearLength() const
{
    return m_spec ? m_spec->GetBackLength() : 1.0f;
}

bool MOVehicle::IsTender() const
{
    return m_spec && m_spec->IsTender();
}

bool MOVehicle::CarriesRunningNumber() const
{
    return m_spec && m_spec->GetRunningNumberCount() > 0;
}

// Takes from the engine's own queue of that name, or from the vehicle at its rear end when it has
// none. An own queue wins even when it is empty. The negated comparison also turns away a NaN
// amount. The result is what was really removed, which can be less than asked.
float MOVehicle::TakeLoad(const char* product, float amount)
{
    if (!IsSteam() || !GetTrainBase() || !product || !(amount > 0.0f))
        return 0.0f;
    ProductQueue* queue = nullptr;
    if (const int32_t own = FindQueue(product); own >= 0)
        queue = GetQueue(size_t(own));
    else if (MOVehicle* back = GetNeighbourVehicle(2))
        if (const int32_t theirs = back->FindQueue(product); theirs >= 0)
            queue = back->GetQueue(size_t(theirs));
    if (!queue)
        return 0.0f;
    // A huge amount asks for all there is.
    uint32_t wanted = amount >= 4.0e9f ? UINT32_MAX : std::max(1u, uint32_t(amount));
    uint32_t taken = 0;
    // Entry 0 is asked again on each turn. With 100 wanted and entries that give 60 and then 40,
    // taken ends at 100. The stop at got == 0 keeps an entry that yields nothing from holding the
    // loop forever. Amounts below 1 were raised to one unit above.
    while (wanted > 0 && queue->GetEntryCount() > 0) {
        const uint32_t got = queue->RemoveProduct(0, wanted);
        if (got == 0)
            break;
        taken += got;
        wanted -= got;
    }
    return float(taken);
}

float MOVehicle::GetDrivingWheelDiameter()
{
    return m_spec ? m_spec->GetDrivingWheelDiameter() : 0.0f;
}

void MOVehicle::CollectDependencies(KUIDSet& set, uint32_t)
{
    const KUID kuid = GetAssetKUID();
    if (!kuid.IsNull())
        set.Insert(kuid);
}

// Gives the end at which other is the neighbour, or 0 for a vehicle that is not joined here. The
// null test is needed because a free end holds a null neighbour, which a null argument would
// otherwise match.
int32_t MOVehicle::EndOf(const MOVehicle* other) const
{
    if (!other)
        return 0;
    if (m_ends[0].neighbour == other)
        return 1;
    if (m_ends[1].neighbour == other)
        return 2;
    return 0;
}

// A vehicle of another class becomes null in the cast and end 0 in EndOf. A result of 0.0 can
// therefore mean a closed gap or no neighbour at all.
float MOVehicle::GetCouplingGap(const TrainVehicle* other) const
{
    const int32_t end = EndOf(dynamic_cast<const MOVehicle*>(other));
    return end ? float(End(end).gap) : 0.0f;
}

// position is overwritten in either case; on false it has no stretch and is no use as a place on
// the track.
bool MOVehicle::GetTrackpos(Trackpos& position) const
{
    position = MOTrackside::GetTrackpos();
    return position.GetStretch() != nullptr;
}

// Success is read back from the stored position, not judged from the argument.
bool MOVehicle::SetTrackpos(const Trackpos& position)
{
    MOTrackside::SetTrackpos(position);
    return MOTrackside::GetTrackpos().GetStretch() != nullptr;
}

// Moves a copy along the track, forwards by the front length or backwards by the rear length, so
// the vehicle itself stays put. Off the track the copy comes back without a stretch, which callers
// have to test.
Trackpos MOVehicle::GetEndTrackpos(bool front)
{
    Trackpos p = MOTrackside::GetTrackpos();
    if (p.GetStretch())
        p.Advance(front ? GetFrontLength() : -GetRearLength());
    return p;
}

// Off the track both ends fall back to GetPosition() and coincide.
WorldCoordinate MOVehicle::GetEndPosition(bool front)
{
    const Trackpos p = GetEndTrackpos(front);
    return p.GetStretch() ? p.GetSplineCoordinate() : GetPosition();
}

WorldCoordinate MOVehicle::GetBodyPosition()
{
    const Trackpos& p = MOTrackside::GetTrackpos();
    return p.GetStretch() ? p.GetSplineCoordinate() : GetPosition();
}

// Unlike the rear length in GetEndTrackpos, the back pivot is not negated here, so the spec's
// figure has to carry its own sign.
Trackpos MOVehicle::GetBogeyTrackpos(bool front)
{
    Trackpos p = MOTrackside::GetTrackpos();
    if (p.GetStretch() && m_spec)
        p.Advance(front ? m_spec->GetFrontPivot() : m_spec->GetBackPivot());
    return p;
}

WorldCoordinate MOVehicle::GetBogeyPosition(bool front)
{
    const Trackpos p = GetBogeyTrackpos(front);
    return p.GetStretch() ? p.GetSplineCoordinate() : GetPosition();
}

// The cast is needed because GetEndPosition is not declared const; it works on a copy of the track
// position.
WorldCoordinate MOVehicle::GetFrontEndPosition() const
{
    return const_cast<MOVehicle*>(this)->GetEndPosition(true);
}

WorldCoordinate MOVehicle::GetRearEndPosition() const
{
    return const_cast<MOVehicle*>(this)->GetEndPosition(false);
}

// Squared distances order the ends just as true ones would, without the roots. A tie, as when the
// vehicle is off the track, goes to end 1.
int32_t MOVehicle::NearerEndTo(const WorldCoordinate& point) const
{
    auto* self = const_cast<MOVehicle*>(this);
    const WorldCoordinate::Vector f = self->GetEndPosition(true).Difference(point);
    const WorldCoordinate::Vector b = self->GetEndPosition(false).Difference(point);
    return f.x * f.x + f.y * f.y + f.z * f.z <= b.x * b.x + b.y * b.y + b.z * b.z ? 1 : 2;
}

// Measures from this vehicle's centre: the straight distance to the other's facing end, less that
// to its own facing end. With the own end at 10.0, a neighbour's end at 10.3 gives a gap of 0.3,
// and one at 9.8 gives -0.2, an overlap. Two vehicles that are not neighbours of each other give
// 0.
double MOVehicle::SignedGapTo(const MOVehicle& other) const
{
    const int32_t mine = EndOf(&other);
    const int32_t theirs = other.EndOf(this);
    if (!mine || !theirs)
        return 0.0;
    auto* self = const_cast<MOVehicle*>(this);
    auto* them = const_cast<MOVehicle*>(&other);
    const WorldCoordinate centre = self->GetBodyPosition();
    auto distance = [&](const WorldCoordinate& p) {
        const WorldCoordinate::Vector d = p.Difference(centre);
        return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    };
    return distance(them->GetEndPosition(theirs == 1)) - distance(self->GetEndPosition(mine == 1));
}

// In a train of one or two every vehicle is the first or the last, so none is in the middle.
bool MOVehicle::IsMiddleVehicle() const
{
    TrainControls* train = GetTrain();
    if (!train || train->GetVehicles().empty())
        return false;
    return train->GetVehicles().front() != this && train->GetVehicles().back() != this;
}

// Puts motion, derailment, suspension, headlight and horn flags back to standstill. The train, the
// couplers, the load and the seated driver character stay as they are.
void MOVehicle::ResetRunState()
{
    m_derailed = false;
    m_freeBody.reset();
    m_maxCouplerGap = 0.08f;
    m_curveAngle = 0.0f;
    m_workValue = 0.0f;
    m_driverPresent = false;
    m_headlightOn = false;
    m_headlightMode = 0;
    m_hornSounding = false;
    m_hornPlayerWanted = false;
    m_speed = m_velocity = 0.0f;
    m_pitchBySpeed = m_rollByTrack = 0.0f;
    for (float& s : m_suspension)
        s = 0.0f;
    m_suspensionOrientation = Zel::Quaternion();
    m_suspensionAtRest = false;
    m_appliedBumps.clear();
    m_pitchFollowsTrack = true;
}

// Only pass 1 has work here; the other passes leave the mass alone.
void MOVehicle::RunPhysicsPass(int32_t pass, float)
{
    if (pass == 1)
        UpdateMass();
}

// The sum is built afresh from the spec's mass, the queues' loads and the core's extra mass, so no
// error builds up from call to call: 20000 empty with 5000 loaded gives 25000. SetMass is spared
// when the sum is unchanged, and a sum that is not positive is never set.
void MOVehicle::UpdateMass()
{
    double m = m_spec ? m_spec->GetMass() : 1000.0;
    for (const std::unique_ptr<ProductQueue>& queue : m_queues)
        m += queue->GetTotalMass();
    if (const TrainCarPhysicsCore* core = GetCore())
        m += const_cast<TrainCarPhysicsCore*>(core)->GetExtraMass();
    if (m > 0.0 && m != GetMass())
        SetMass(m);
}

void MOVehicle::PeriodicTask()
{
    UpdateTailLights();
    UpdateClassificationLights();
}

// Stress is signed and compared by size: -300 at end 1 and 200 at end 2 give 300 towards the
// neighbour at end 1. The sign is lost in the result. With no stress on a coupled end, towards
// stays null and the result is 0.
float MOVehicle::GetMaxCouplingStress(TrainVehicle*& towards) const
{
    towards = nullptr;
    float best = 0.0f;
    for (int32_t end : {1, 2}) {
        const CouplerEnd& e = End(end);
        if (e.neighbour && e.coupled && std::fabs(float(e.stress)) > best) {
            best = std::fabs(float(e.stress));
            towards = e.neighbour;
        }
    }
    return best;
}

// A null text becomes an empty string first, as a std::string must not be built from null. An
// asset without a name leaves the vehicle's name as it was.
void MOVehicle::AssignNumberedName()
{
    const std::string base = KOBGetAssetName(GetAssetKUID()).Text() ? KOBGetAssetName(GetAssetKUID()).Text() : "";
    if (base.empty())
        return;
    SetName(base + " 1");
}

// Running numbers.

bool MOVehicle::SetRunningNumberText(const std::string& text, bool automatic)
{
    // Noted ahead of the early return, so setting the same text by hand still turns an automatic
    // number into a chosen one.
    m_automaticNumber = automatic;
    if (text == m_runningNumber)
        return false;
    if (m_vehicleWorld) {
        // The old number is given back before the new one is claimed. A change from "7" to "007"
        // shows why: both are 7, and releasing last would mark a number that is in use as free.
        const int32_t old = MOVehicleLocal::NumberValue(m_runningNumber);
        if (old >= 0)
            m_vehicleWorld->UseRunningNumber(old, false);
        const int32_t now = MOVehicleLocal::NumberValue(text);
        if (now >= 0)
            m_vehicleWorld->UseRunningNumber(now, true);
    }
    m_runningNumber = text;
    RefreshRunningNumber();
    return true;
}

// Works in three stages: random draws, then a walk through the whole list, then any number at all.
// Without force, a vehicle that has a number keeps it, and a multiplayer client picks none.
void MOVehicle::AssignRandomRunningNumber(bool force)
{
    if (!m_spec || (!force && (!m_runningNumber.empty() || (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient()))))
        return;
    const int32_t n = m_spec->GetRunningNumberCount();
    if (n <= 0)
        return;
    const char* list = m_spec->GetRunningNumberList().c_str();
    // A negative candidate is never free. Without a world there is no register to ask, so any
    // other candidate is free.
    auto free = [&](int32_t candidate) {
        return candidate >= 0 && !(m_vehicleWorld && m_vehicleWorld->IsRunningNumberUsed(candidate));
    };
    for (int32_t tries = 0; tries < std::min(n, 50); ++tries) {
        const int32_t candidate = MOVehicleAssetSpec::PickRunningNumber(list, CXRandomInt(0, n));
        if (free(candidate)) {
            SetRunningNumberText(std::to_string(candidate), true);
            return;
        }
    }
    // Random draws can miss the few numbers still free, so this pass tries each entry from 0 to n
    // - 1 in order.
    for (int32_t k = 0; k < n; ++k) {
        const int32_t candidate = MOVehicleAssetSpec::PickRunningNumber(list, k);
        if (free(candidate)) {
            SetRunningNumberText(std::to_string(candidate), true);
            return;
        }
    }
    // Reached only when no entry passed as free, so the draw is taken without that test: a number
    // may be shared once the list is used up.
    SetRunningNumberText(std::to_string(MOVehicleAssetSpec::PickRunningNumber(list, CXRandomInt(0, n))), true);
}

// Builds six digit replacements for each font, with the number set to the right. "123" leaves
// digits 1 to 3 at -1 and puts '1', '2' and '3' in digits 4 to 6. Of a longer number only the last
// six characters appear.
void MOVehicle::RefreshRunningNumber()
{
    m_replacements.clear();
    // Rises on each rebuild, even without a spec, so whoever kept the earlier value can tell that
    // the replacements have changed.
    ++m_numberGeneration;
    if (!m_spec)
        return;
    const uint32_t fonts = m_spec->GetFontCount();
    const int32_t length = int32_t(m_runningNumber.size());
    for (uint32_t j = 0; j < fonts; ++j)
        for (int32_t b = 1; b <= 6; ++b) {
            // A single font has no letter in its texture names. From two fonts on the letter names
            // the font: the third digit of the second font is "digit_3b.texture".
            char name[32];
            if (fonts < 2)
                std::snprintf(name, sizeof name, "digit_%d.texture", b);
            else
                std::snprintf(name, sizeof name, "digit_%d%c.texture", b, char('a' + j));
            const int32_t at = length - 6 + (b - 1);
            // A glyph packs font and digit as font * 10 + digit, so digit 7 of the second font is
            // 17. The value stays -1 for a place left of the number, a character that is no digit,
            // or a texture that is not loaded; GetDigitTexture turns -1 into the blank texture.
            int32_t glyph = -1;
            if (at >= 0) {
                const char c = m_runningNumber[size_t(at)];
                if (c >= '0' && c <= '9' && m_spec->GetGlyph(j, uint32_t(c - '0')).IsLoaded())
                    glyph = int32_t(j * 10 + uint32_t(c - '0'));
            }
            m_replacements.emplace_back(name, glyph);
        }
}

// Takes the packed glyph apart again: 17 is font 1, digit 7. With two fonts 0 to 19 are in range.
// Anything else, or a texture that is no longer loaded, gives the first entry of the blank texture
// group, or an empty handle if that group cannot be had.
ResourceHandle MOVehicle::GetDigitTexture(int32_t glyph) const
{
    if (m_spec && glyph >= 0 && uint32_t(glyph) < m_spec->GetFontCount() * 10) {
        HolvarTextureResource& texture = m_spec->GetGlyph(uint32_t(glyph) / 10, uint32_t(glyph) % 10);
        if (texture.IsLoaded())
            return ResourceHandle(SpecReference(m_spec), &texture, false);
    }
    SpecReference group;
    GetSpecOfType<TextureGroupSpec>(group, kBlankTextureGroup, 0);
    return group ? GetSpecTextureEntry(group, 0, true) : ResourceHandle();
}

// Digits and lights are all worked out again for the new meshes. The mode of -1 lies outside the 0
// to 2 that UpdateLights sets, and it remains only without a spec, where that method returns at
// once.
void MOVehicle::OnMeshesMade()
{
    RefreshRunningNumber();
    m_headlightMode = -1;
    UpdateLights();
    UpdateTailLights();
    UpdateClassificationLights();
}

// Lights.

void MOVehicle::SetTailLights(bool on)
{
    m_tailLights = on;
    UpdateTailLights();
}

void MOVehicle::UpdateTailLights()
{
    if (!m_spec)
        return;
    const auto& entries = m_spec->GetTailLights();
    m_tailLightShown.assign(entries.size(), false);
    // Only the lamps of one end can show: the back ones on a vehicle that stands the normal way
    // round in its train, the front ones on a reversed one.
    for (size_t i = 0; i < entries.size(); ++i)
        m_tailLightShown[i] = m_tailLights && IsReversedInTrain() == entries[i].onFrontEnd;
}

// The early return is essential because the scaling is relative: on multiplies by 4 and off by
// 0.25, so 1 becomes 4 and then 1 again, while a repeated call would multiply twice. Without a
// beam, or once the lights are gone, only the flag changes.
void MOVehicle::SetHighBeams(bool on)
{
    if (on == m_highBeams)
        return;
    if (const std::shared_ptr<VehicleLights*> lights = m_lights.lock(); m_beam && lights)
        (*lights)->ScaleMarkedIntensities(on ? 4.0f : 0.25f);
    m_highBeams = on;
}

void MOVehicle::UpdateLights()
{
    if (!m_spec)
        return;
    // A real engine lights its headlight only with fuel.
    const auto* engine = dynamic_cast<const EngineControls*>(GetControls());
    const bool fuelled = (engine && engine->fuel > 0.0) || !m_spec->IsRealEngine();
    int32_t a = 0;
    if (m_headlightOn && fuelled) {
        // a is the end to light, 1 for the front and 2 for the rear of a reversed vehicle. It
        // drops to 0 when another vehicle is joined there, or when the corona marks are known and
        // lack that end's bit: marks of 1 allow only end 1, 2 only end 2, and 3 both. Negative
        // marks do not restrict it.
        a = IsReversedInTrain() ? 2 : 1;
        if (End(a).neighbour || (m_coronaMarks >= 0 && !(m_coronaMarks & (1 << (a - 1)))))
            a = 0;
    }
    m_headlightMode = a;
    Trackpos at;
    // Off the track there is no stretch, so the tunnel test is passed over and the night level
    // alone decides whether it is dark.
    TrackStretch* stretch = GetTrackpos(at) ? at.GetStretch() : nullptr;
    const float night = GetNightLevel();
    const bool dark = night > HeadlightBeam::kNight || (stretch && stretch->IsTunnel());
    m_nightMeshes.night = m_headlightOn && dark;
    m_nightMeshes.forward = a == 1;
    m_nightMeshes.backward = a == 2;
    // m runs from 0.8 at a night level of 0 to 1.0 at a level of 1. It is divided by the beam
    // value, so a larger value gives a weaker corona: 1.0 over 2.0 is 0.5.
    const float m = night * 0.2f + 0.8f;
    for (size_t i = 0; i < m_coronaIntensity.size(); ++i)
        m_coronaIntensity[i] = m / m_spec->GetBeamValue(uint32_t(i), m_highBeams);
    if (m_beam) {
        m_beam->inLightScene = dark && (a == 1 || a == 2);
        m_beam->intensity = (m_highBeams ? 1.0f : HeadlightBeam::kLowBeamShare) * HeadlightBeam::kIntensity * night;
        if (m_script.hasHeadlightColor)
            std::copy(m_script.headlightColor, m_script.headlightColor + 4, m_beam->colour);
    }
}

void MOVehicle::UpdateClassificationLights(uint8_t type, double timeOfDay)
{
    if (!m_spec)
        return;
    const auto& entries = m_spec->GetClassificationSignals();
    // Cleared before the train is looked for, so a vehicle without a train shows no signal instead
    // of its last ones.
    m_classificationShown.assign(entries.size(), false);
    if (!GetTrain())
        return;
    // The day fraction counts from noon: 0.0 is 12 o'clock, 0.25 is 18, and 0.75 comes to 30 and
    // is brought back to 6. Exactly 0.5 stays 24 and does not become 0.
    double h = timeOfDay * 24.0 + 12.0;
    if (h > 24.0)
        h -= 24.0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const VehicleClassificationSignal& entry = entries[i];
        // Both times are hours. A window from 8 to 17 lies within one day; one from 20 to 6 takes
        // in 23 and 3 but not 12. Equal times set no limit, so only the type counts.
        const double s = entry.displayTimeStart, e = entry.displayTimeEnd;
        bool inWindow = true;
        if (s < e)
            inWindow = s <= h && h <= e;
        else if (s > e) // across midnight
            inWindow = h >= s || h <= e;
        m_classificationShown[i] = inWindow && entry.type == type;
    }
}

// The zeros for a missing train are never used, since the method called here returns before it
// reads them.
void MOVehicle::UpdateClassificationLights()
{
    TrainControls* train = GetTrain();
    UpdateClassificationLights(train ? train->GetClassificationSignal() : 0,
                               train ? train->GetWorld().GetTimeOfDay() : 0.0);
}

// Setting the present state again does nothing, and on a multiplayer client
// MOVehicleNatives::Allowed has to agree.
void MOVehicle::SetInteriorLight(bool on)
{
    if (!m_spec || !m_spec->HasInteriorLightTexture() || on == m_script.interiorLight)
        return;
    if (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient() && !MOVehicleNatives::Allowed(*this))
        return;
    m_script.interiorLight = on;
}

float MOVehicle::GetNightLevel() const
{
    return m_vehicleWorld ? m_vehicleWorld->nightLevel : 0.0f;
}

// The keeper must find this very object under its id; a vehicle off the list, or whose id leads to
// another, is left alone. No member may be touched after DiscardVehicle.
void MOVehicle::DestroyNow()
{
    auto* keeper = m_vehicleWorld ? dynamic_cast<VehicleTrainWorld*>(m_vehicleWorld->GetTrainWorld()) : nullptr;
    if (keeper && GetList() && keeper->FindWorldVehicle(GetId()) == this)
        keeper->DiscardVehicle(this); // deletes this vehicle
}

bool MOVehicle::HasPantographs() const
{
    return m_spec && m_spec->GetPantographSpec() && m_spec->GetPantographCount() > 0;
}

// One vehicle sounds for the whole train: the first that has a headlight beam, which the
// constructor gives to locomotives. Where no vehicle has a beam each one answers true, and
// StartHorn still turns away those without a horn.
bool MOVehicle::SoundsTrainHorn() const
{
    TrainControls* train = GetTrain();
    if (!train || m_derailed)
        return false;
    // A script value of exactly 1.0 on this vehicle does in place of the train's own horn.
    if (!train->IsHornSounding() && m_script.hornValue != 1.0f)
        return false;
    for (TrainVehicle* v : train->GetVehicles())
        if (const auto* vehicle = dynamic_cast<const MOVehicle*>(v); vehicle && vehicle->m_beam)
            return vehicle == this;
    return true;
}

bool MOVehicle::HasHorn() const
{
    return m_spec && (m_spec->GetHornSoundSpec() || !m_spec->GetHornSoundKUID().IsNull());
}

// Sounds.

std::unique_ptr<VehicleSound> MOVehicle::MakeSound(bool positional, const char* tag, const KUID& asset,
                                                   const char* file, const char* point)
{
    // Null means no sound service, no such file in the asset, or no sound made, so callers have to
    // test the result. On success the first sample is queued but not yet playing: the caller sets
    // priority and distances and then calls Play.
    VehicleSoundServices* sounds = m_vehicleWorld ? m_vehicleWorld->sounds : nullptr;
    if (!sounds || !sounds->HasFile(asset, file))
        return nullptr;
    std::unique_ptr<VehicleSound> sound = sounds->CreateSound(*this, positional, tag);
    if (sound) {
        sound->QueueSample(asset, file);
        if (point)
            sound->SetPosition(point);
    }
    return sound;
}

void MOVehicle::PlaySlackSound()
{
    if (!m_couplerSounds || !m_vehicleWorld)
        return;
    const double now = m_vehicleWorld->simulationTime;
    // Keeps a vehicle to one clank per 0.2 of simulation time: after one at 10.0 a call at 10.1 is
    // dropped and one at 10.3 passes. The time is noted even if no sound can be made.
    if (m_lastSlackTime + 0.2 > now)
        return;
    m_lastSlackTime = now;
    char file[48];
    std::snprintf(file, sizeof file, "sounds/slack/slack%d.wav", CXRandomInt(0, 3));
    if (std::unique_ptr<VehicleSound> sound =
            MakeSound(true, "MOVehicle::PlaySlackSound", kBuiltInSounds, file, "a.limback")) {
        sound->SetPriority(4);
        sound->SetDistances(25.0f, 200.0f);
        sound->SetVolume(0.3f);
        // The object is let go right after this. As with the plain horn in StopHorn, the sample
        // then plays to its end.
        sound->Play();
    }
}

// A three-part horn is ramp 5 and needs only a target; any other horn gets a player of its own.
// The settings come from the horn's spec, or from the vehicle's own when it names just a sound
// asset.
void MOVehicle::StartHorn()
{
    if (m_hornSounding || m_derailed || !m_spec)
        return;
    SpecReference horn = m_spec->GetHornSoundSpec();
    if (!horn && m_spec->GetHornSoundKUID().IsNull())
        return;
    const TagContainer& config = horn ? horn->GetConfig() : m_spec->GetConfig();
    m_hornPlayerWanted = config.GetInt(TagContainer::MakeTagName("three-part"), 0) == 0;
    if (m_hornPlayerWanted)
        MakeHornPlayer();
    else
        SetRampTarget(5, 1.0f);
    // Set even if no player could be made. UpdateSounds then tries MakeHornPlayer again by way of
    // m_hornPlayerWanted and does not start the horn anew.
    m_hornSounding = true;
}

// Needs m_spec, which it does not test: StartHorn and UpdateSounds both return early without one.
void MOVehicle::MakeHornPlayer()
{
    SpecReference horn = m_spec->GetHornSoundSpec();
    const TagContainer& config = horn ? horn->GetConfig() : m_spec->GetConfig();
    const KUID asset = horn ? horn->GetKUID() : m_spec->GetHornSoundKUID();
    const bool twoPart = config.GetInt(TagContainer::MakeTagName("two-part"), 0) != 0;
    // A two-part horn is the whistle's; a plain one sounds from the cab.
    // Heard from its own cab, it is at the listener.
    const bool positional = !IsViewedFromCab();
    // A null point makes MakeSound skip SetPosition, as a sound at the listener has no place on
    // the mesh. A two-part horn on a mesh without a whistle point falls back to the cab.
    const char* point = !positional ? nullptr : twoPart && m_effectPoints.whistle ? "a.whistle" : "a.cabfront";
    m_hornPlayer =
        MakeSound(positional, "MOVehicle::StartHorn", asset, twoPart ? "horn_start.wav" : "horn.wav", point);
    m_hornTwoPart = twoPart;
    m_hornAsset = asset;
    if (m_hornPlayer) {
        if (positional)
            m_hornPlayer->SetDistances(150.0f, 2000.0f);
        m_hornPlayer->SetPriority(10);
        m_hornPlayer->Play();
        // The loops are queued behind the start sample at once, so the sound runs on without a
        // break until RefillHorn next tops up the queue.
        if (twoPart)
            for (size_t i = 0; i < kHornLoopsAhead; ++i)
                m_hornPlayer->QueueSample(asset, "horn_loop.wav");
    }
}

bool MOVehicle::IsViewedFromCab() const
{
    return m_vehicleWorld && m_vehicleWorld->viewedCab == this;
}

// Adds only what is missing: were three loops wanted ahead and one left, it would queue two. If
// the queue's length is unknown nothing is added, since blind additions could pile up with each
// update.
void MOVehicle::RefillHorn()
{
    if (!m_hornSounding || !m_hornTwoPart || !m_hornPlayer)
        return;
    for (size_t queued = m_hornPlayer->GetQueuedSamples();
         queued != VehicleSound::kQueueUnknown && queued < kHornLoopsAhead; ++queued)
        m_hornPlayer->QueueSample(m_hornAsset, "horn_loop.wav");
}

MOVehicle::EffectPoints MOVehicle::EffectPoints::From(const std::vector<std::string>& names)
{
    EffectPoints points;
    for (const std::string& name : names) {
        points.whistle = points.whistle || name == "a.whistle";
        points.safety0 = points.safety0 || name == "a.safety0";
        points.safety1 = points.safety1 || name == "a.safety1";
    }
    return points;
}

void MOVehicle::StopHorn()
{
    if (!m_hornSounding)
        return;
    if (m_hornPlayer) {
        // A two-part horn's loops would go on: it fades. A plain horn's one
        // sample is let go to play to its end.
        if (m_hornTwoPart)
            m_hornPlayer->FadeOut(700);
        m_hornPlayer.reset();
    } else {
        SetRampTarget(5, 0.0f);
    }
    m_hornSounding = false;
    m_hornPlayerWanted = false;
    m_hornTwoPart = false;
    // m_hornSounding is already false here, so if SoundHorn leads back to this method it returns
    // at once.
    if (TrainControls* train = GetTrain())
        train->SoundHorn(false);
}

// The valve sounds from its own point if the mesh has one, otherwise from the front of the
// vehicle.
void MOVehicle::SetSafetyValveSound(bool on)
{
    if (!on) {
        if (m_safetyValvePlayer)
            m_safetyValvePlayer->Stop();
        m_safetyValvePlayer.reset();
        return;
    }
    m_safetyValvePlayer = MakeSound(true, "MOVehicle::SetSafetyValve", kBuiltInSounds,
                                    "sounds/steam engine/Safety Valve/safety_valve.wav",
                                    m_effectPoints.safety0 ? "a.safety0" : "a.limfront");
    if (m_safetyValvePlayer) {
        m_safetyValvePlayer->SetDistances(25.0f, 500.0f);
        m_safetyValvePlayer->SetPriority(9);
        m_safetyValvePlayer->SetLooping(true);
        m_safetyValvePlayer->Play();
    }
}

// The second valve has no sound of its own. The first one's player gets a near distance of 50
// instead of 25 and moves to the second valve's point where there is one. It does nothing unless
// SetSafetyValveSound(true) has made that player.
void MOVehicle::SetSecondSafetyValveSound(bool on)
{
    if (!m_safetyValvePlayer)
        return;
    m_safetyValvePlayer->SetDistances(on ? 50.0f : 25.0f, 500.0f);
    if (on && m_effectPoints.safety1)
        m_safetyValvePlayer->SetPosition("a.safety1");
    else if (!on)
        m_safetyValvePlayer->SetPosition(m_effectPoints.safety0 ? "a.safety0" : "a.limfront");
}

void MOVehicle::UpdateStationarySteam(float dt, const KUID& asset)
{
    // Moving in either direction ends the standstill and clears its time, so the next stop counts
    // from 0 again.
    if (std::fabs(m_velocity) >= 1.0f) {
        if (m_stationaryPlayer)
            m_stationaryPlayer->FadeOut(3000);
        m_stationaryPlayer.reset();
        m_stationaryTime = 0.0f;
        m_stationaryIndex = -1;
        return;
    }
    // The longer it stands, the slower the blower and the pumps beat.
    m_stationaryTime += dt;
    // The stage stays -1 for the first 30 of standing time, so a short stop adds no sound. At 100
    // the stage is 1, which plays loco_stationary_med.wav.
    if (m_stationaryTime > 150.0f)
        m_stationaryIndex = 2;
    else if (m_stationaryTime > 90.0f)
        m_stationaryIndex = 1;
    else if (m_stationaryTime > 30.0f)
        m_stationaryIndex = 0;
    // An unchanged stage is left to loop. If the player could not be made, the test fails and each
    // update tries again.
    if (m_stationaryIndex == -1 || (m_stationaryPlayer && m_stationaryIndex == m_stationaryPlaying))
        return;
    static const char* const kFiles[3] = {"loco_stationary_fast.wav", "loco_stationary_med.wav",
                                          "loco_stationary_slow.wav"};
    // The old loop fades out over the same 2000 in which the new one fades in, so the stages
    // blend.
    if (m_stationaryPlayer)
        m_stationaryPlayer->FadeOut(2000);
    m_stationaryPlayer = MakeSound(true, "MOVehicle::UpdateStationarySteam", asset,
                                   kFiles[m_stationaryIndex], "a.limfront");
    if (m_stationaryPlayer) {
        m_stationaryPlayer->SetPriority(5);
        m_stationaryPlayer->SetDistances(5.0f, 100.0f);
        m_stationaryPlayer->SetLooping(true);
        m_stationaryPlayer->SetVolume(0.5f);
        m_stationaryPlayer->FadeIn(2000);
        m_stationaryPlayer->Play();
    }
    m_stationaryPlaying = m_stationaryIndex;
}

void MOVehicle::UpdateSteamExhaust(const KUID& asset)
{
    const auto* steam = dynamic_cast<const SteamEngineControls*>(GetControls());
    const std::shared_ptr<SteamEngineSpec>& model = steam ? steam->GetSteamSpec() : nullptr;
    // The beat follows one bogey's wheels: the first with direct drive, or else the first with a
    // wheel animation. With neither, or without a steam model, the method returns before it
    // touches the exhaust or the hiss.
    const oBogey* wheel = nullptr;
    for (const oBogey* bogey : m_bogeys)
        if (bogey->IsDirectDrive()) {
            wheel = bogey;
            break;
        }
    if (!wheel)
        for (const oBogey* bogey : m_bogeys)
            if (bogey->HasWheelAnimation()) {
                wheel = bogey;
                break;
            }
    if (!model || !wheel)
        return;
    VehicleSoundServices* sounds = m_vehicleWorld ? m_vehicleWorld->sounds : nullptr;
    // Made on first need, and again after SetUpRampingSounds has dropped it for new sound
    // services.
    if (!m_steamExhaust && sounds)
        m_steamExhaust = sounds->CreateSteamExhaust(*this, m_spec->GetEngineSoundSpec());
    if (m_steamExhaust) {
        const SteamEngineSpec::Steam& plant = model->steam;
        SteamExhaustState state;
        state.hasSteamModel = true;
        state.engineState = float(steam->fuel);
        state.hasWheel = true;
        const uint32_t frames = wheel->GetWheelFrames(), perSecond = wheel->GetWheelFramesPerSecond();
        state.wheelFrame = wheel->GetWheelFrame();
        state.wheelFrameCount = int32_t(frames);
        // An animation of n frames has n - 1 steps: 31 frames at 30 per second last 1.0. The tests
        // keep out a division by zero and the wrap of an unsigned 0 - 1.
        state.wheelAnimationLength = frames > 1 && perSecond > 0 ? float(frames - 1) / float(perSecond) : 0.0f;
        state.wheelAnimationRate = wheel->GetWheelSpeed();
        state.wheelAngularSpeed = float(steam->GetWheelAngularVelocity());
        state.speedMetresPerSecond = m_velocity;
        state.regulator = float(steam->regulator);
        // Without a boiler the plant stands at the air's pressure.
        state.steamPressure = steam->boiler ? float(steam->boiler->GetPressure()) : 101325.01f;
        state.maximumPressure = float(std::max(plant.safetyValveHighPressure, plant.safetyValveLowPressure));
        // Strokes that fall together are heard as one: two cylinders with two power strokes each
        // give 4 beats a turn, less any coincident strokes.
        state.beatsPerTurn = plant.numberCylinders * plant.numberPowerStrokes - model->coincidentStrokes;
        m_steamExhaust->Update(state);
    }
    // The blower's hiss at the chimney, heard at a walk and gone by 14 km/h.
    if (!m_smokeStackHiss) {
        m_smokeStackHiss = MakeSound(true, "MOVehicle::UpdateSteamExhaust", asset, "smoke_stack_hiss.wav",
                                     "a.limfront");
        if (m_smokeStackHiss) {
            m_smokeStackHiss->SetDistances(5.0f, 35.0f);
            m_smokeStackHiss->SetPriority(1);
            m_smokeStackHiss->SetVolume(0.5f);
            m_smokeStackHiss->SetLooping(true);
            m_smokeStackHiss->Play();
        }
    }
    // The sum comes to 14 less the speed in km/h, held between 0 and 0.5: full volume up to 13.5,
    // 0.25 at 13.75 and silence from 14.
    if (m_smokeStackHiss)
        m_smokeStackHiss->SetVolume(std::clamp(4.0f - (m_speed * 3.6f - 10.0f), 0.0f, 0.5f));
}

void MOVehicle::StopSteamExhaust()
{
    m_steamExhaust.reset();
    if (m_smokeStackHiss) {
        m_smokeStackHiss->Stop();
        m_smokeStackHiss.reset();
    }
}

// Keeps sums and counts in kSlots slots of equal time, with the newest in slot 0. k tells how many
// slot lengths have passed since start.
void MOVehicle::PeakWindow::Add(double now, float sample)
{
    const double k = length > 0.0f ? (now - start) / double(length) * kSlots : double(kSlots) + 1.0;
    // More than the whole window has gone by, so all samples are too old. A window without length
    // always ends up here and holds just the latest sample.
    if (k > kSlots) {
        std::fill(std::begin(sums), std::end(sums), 0.0f);
        std::fill(std::begin(counts), std::end(counts), 0u);
        start = now;
    } else if (k > 1.0) {
        // Goes from the oldest slot down, so each one is read before it is overwritten. start
        // moves by whole slots and not to now, which keeps the remainder: k of 2.4 shifts two
        // slots and leaves 0.4.
        const int32_t shift = int32_t(k);
        for (int32_t i = kSlots - 1; i >= 0; --i) {
            sums[i] = i >= shift ? sums[i - shift] : 0.0f;
            counts[i] = i >= shift ? counts[i - shift] : 0u;
        }
        start += double(shift) * double(length) / kSlots;
    } else if (k < 0.0) {
        // The clock has gone back. The slots stay and only the start moves, or k would remain
        // negative until the clock caught up.
        start = now;
    }
    sums[0] += sample;
    ++counts[0];
}

// Gives the highest slot mean, not the highest sample: 0.2 and 0.6 in one slot count as 0.4. With
// no samples the result is -100000, so UpdateSounds adds one before it reads.
float MOVehicle::PeakWindow::Read() const
{
    float peak = -100000.0f;
    for (int32_t i = 0; i < kSlots; ++i)
        if (counts[i] > 0)
            peak = std::max(peak, sums[i] / float(counts[i]));
    return peak;
}

// Called on each sound update but binds only when the sound services have changed. The old ramps
// belong to the earlier services and go first.
void MOVehicle::SetUpRampingSounds()
{
    VehicleSoundServices* sounds = m_vehicleWorld ? m_vehicleWorld->sounds : nullptr;
    if (sounds == m_rampServices)
        return;
    for (std::unique_ptr<VehicleRampingSound>& ramp : m_ramps)
        ramp.reset();
    // The exhaust is made afresh on the new services as it beats.
    StopSteamExhaust();
    m_rampServices = sounds;
    if (!sounds || !m_spec)
        return;
    // The index is the number that SetRampTarget takes, from 1 to 5, stored one lower in m_ramps:
    // 1 is the engine, 2 the air brakes, 3 follows m_bellRinging, 4 is wheelslip and 5 the
    // three-part horn.
    const auto bind = [&](const VehicleRampSetup& setup) {
        m_ramps[size_t(setup.index - 1)] = sounds->CreateRampingSound(*this, setup);
    };
    SpecReference engineSound = m_spec->GetEngineSoundSpec();
    if (const auto* engine = engineSound.As<EngineSoundSpec>(); engine && engine->isRamping && !IsSteam())
        bind({.index = 1, .asset = engine->GetKUID(), .thresholds = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
              .point = "a.limfront", .reference = 25.0f, .maximum = 500.0f, .priority = 9,
              .transitions = engine->style != 1, .defaultLength = engine->rampDuration,
              .upLengths = engine->rampUpDurations, .downLengths = engine->rampDownDurations});
    bind({.index = 2, .asset = kBuiltInSounds, .folder = "sounds/airbrakes", .thresholds = {0.15f},
          .point = "a.limback"});
    SpecReference hornSound = m_spec->GetHornSoundSpec();
    if (const auto* horn = hornSound.As<HornSoundSpec>()) {
        bind({.index = 3, .asset = horn->GetKUID(), .thresholds = {0.7f}, .point = "a.cabfront",
              .reference = 25.0f, .maximum = 500.0f, .priority = 8});
        // The whistle point is read at this moment, so effect points that become known after the
        // binding do not move the horn.
        if (horn->threePart)
            bind({.index = 5, .asset = horn->GetKUID(), .folder = "horn", .thresholds = {0.8f},
                  .point = m_effectPoints.whistle ? "a.whistle" : "a.cabfront", .reference = 200.0f,
                  .maximum = 3200.0f, .priority = 9});
    }
    if (m_spec->IsLocomotive())
        bind({.index = 4, .asset = kBuiltInSounds, .folder = "sounds/wheelslip", .thresholds = {0.6f},
              .point = "a.limback", .reference = 120.0f, .maximum = 210.0f, .priority = 3});
}

// An index out of range or a ramp that was not bound is passed over, so callers need not know
// which sounds this vehicle has.
void MOVehicle::SetRampTarget(int32_t index, float target)
{
    if (index >= 1 && index <= 5 && m_ramps[index - 1])
        m_ramps[index - 1]->SetTarget(target);
}

void MOVehicle::UpdateSounds(float dt)
{
    TrainControls* train = GetTrain();
    if (!train || !m_spec)
        return;
    // Must run before any target is set, because SetRampTarget drops a target for a ramp that does
    // not exist yet.
    SetUpRampingSounds();
    const float kmh = m_speed * 3.6f;
    // The wheel sound runs on the vehicle nearest the camera.
    if (!m_spec->DisablesExtraTrackSounds()) {
        if (!m_trackSoundFocus || m_derailed) {
            if (m_wheelPlayer) {
                m_wheelPlayer->FadeOut(500);
                m_wheelPlayer.reset();
            }
        } else {
            // Silent up to 20 km/h, 0.1 at 50 and the full 0.5 from 170 on.
            const float level = std::clamp((kmh - 20.0f) / 300.0f, 0.0f, 0.5f);
            // The player is made only above 20 km/h but is kept when the vehicle slows down, at
            // volume 0, so speeds around 20 do not make it again and again.
            if (!m_wheelPlayer && kmh > 20.0f) {
                m_wheelPlayer = MakeSound(true, "MOVehicle::UpdateWheelSound", kBuiltInSounds,
                                          "sounds/track/in_between_wheel.wav", "a.limfront");
                if (m_wheelPlayer) {
                    m_wheelPlayer->SetPriority(2);
                    m_wheelPlayer->SetDistances(15.0f, 100.0f);
                    m_wheelPlayer->SetLooping(true);
                    m_wheelPlayer->FadeIn(500);
                    m_wheelPlayer->Play();
                }
            }
            if (m_wheelPlayer)
                m_wheelPlayer->SetVolume(level);
        }
    }
    const auto* controls = dynamic_cast<const EngineControls*>(GetControls());
    SpecReference engineSound = m_spec->GetEngineSoundSpec();
    const auto* engineSpec = engineSound.As<EngineSoundSpec>();
    const bool fuelled = controls && controls->fuel > 0.0 && !m_derailed;
    if (fuelled && IsSteam()) {
        SetRampTarget(1, -10.0f);
    } else if (fuelled && engineSpec && engineSpec->isRamping) {
        // The engine idles in its first notch with the throttle closed.
        const float a = std::clamp(std::isfinite(train->throttle) ? train->throttle : 0.0f, 0.0f, 1.0f);
        // An eighth is taken off: full throttle gives 0.875, just above the engine ramp's top
        // threshold of 0.8, and half throttle gives 0.4375.
        float target = a > 0.125f ? a - a * 0.125f : 0.125f;
        // Under the autopilot the engine follows the peak of the recent slot means, so brief dips
        // of the throttle do not reach the sound.
        if (train->IsAutopilotInControl() && m_vehicleWorld) {
            m_enginePeak.Add(m_vehicleWorld->simulationTime, target);
            target = m_enginePeak.Read();
        }
        SetRampTarget(1, target);
        SetRampTarget(2, controls->brakeValveActivity);
    } else if (fuelled && m_spec->IsLocomotive()) {
        const std::shared_ptr<EngineSpec> engine = m_spec->GetEngineSpec();
        if (engineSound && engine) {
            const TagContainer& sc = engineSound->GetConfig();
            if (!m_enginePlayer) {
                m_enginePlayer = MakeSound(true, "MOVehicle::UpdateEngineLoop", engineSound->GetKUID(),
                                           "engine_loop.wav", "a.limfront");
                if (m_enginePlayer) {
                    m_enginePlayer->SetDistances(50.0f, 600.0f);
                    m_enginePlayer->SetPriority(9);
                    m_enginePlayer->SetLooping(true);
                    m_enginePlayer->Play();
                }
            }
            if (m_enginePlayer) {
                // A spec without a top speed gives the base rate and no fading by speed.
                const float maxspeed = VehicleEngineFigures::Of(*engine).maxSpeed;
                const float ratio = maxspeed > 0.0f ? std::fabs(m_velocity) / maxspeed : 0.0f;
                const float speedup = sc.GetFloat(TagContainer::MakeTagName("speedup"), 1.0f);
                // With a speedup of 1.5 at half the top speed the factor is 1.25, so 22050 becomes
                // 27562.
                m_enginePlayer->SetFrequency(int32_t((ratio * (speedup - 1.0f) + 1.0f) * 22050.0f));
                const bool fading = sc.GetInt(TagContainer::MakeTagName("isfading"), 0) != 0;
                // A fading sound reaches 0.5 at the top speed. Any other one gains 0.1 per unit of
                // velocity and is at 0.5 from 5 on.
                m_enginePlayer->SetVolume(fading ? std::fmin(ratio * 0.5f, 0.5f)
                                                 : std::clamp(std::fabs(m_velocity) * 0.1f, 0.0f, 0.5f));
            }
        }
    }
    if (IsSteam()) {
        if (m_enginePlayer) {
            m_enginePlayer->Stop();
            m_enginePlayer.reset();
        }
        // fuelled is also false for a derailed engine, so its exhaust falls silent as if the fire
        // were out.
        if (fuelled && engineSound) {
            UpdateStationarySteam(dt, engineSound->GetKUID());
            UpdateSteamExhaust(engineSound->GetKUID());
        } else {
            StopSteamExhaust();
        }
    }
    // The horn starts and stops on a change of the wish. The last branch tries again for a horn
    // that is meant to sound but got no player, for instance because the sound services were
    // missing.
    const bool horn = SoundsTrainHorn();
    if (horn && !m_hornSounding)
        StartHorn();
    else if (!horn && m_hornSounding)
        StopHorn();
    else if (m_hornSounding && m_hornPlayerWanted && !m_hornPlayer && !m_derailed)
        MakeHornPlayer();
    RefillHorn();
    SetRampTarget(3, m_bellRinging ? 1.0f : 0.0f);
    const TrainCarPhysicsCore* core = GetCore();
    SetRampTarget(4, core && core->slipping ? 1.0f : 0.0f);
    // The ramps advance after all targets are set, so a change made in this update is heard
    // without waiting for the next.
    for (std::unique_ptr<VehicleRampingSound>& ramp : m_ramps)
        if (ramp)
            ramp->Update(dt);
    for (oBogey* bogey : m_bogeys)
        bogey->UpdateRollingSound(dt);
}

// Trains.

void MOVehicle::OnTrainChanged(TrainControls* old, TrainControls* now)
{
    // The old train hears that each circuit is left, but the set itself stays filled, because the
    // new train is told of the same circuits below. Only a vehicle left without a train forgets
    // them.
    if (old)
        for (const std::string& block : m_circuits)
            old->NoteTrackCircuit(*this, block, false);
    // The cab view shares its view through the train the vehicle is in.
    if (MapKindInteriorView* interior = GetInteriorCameraTarget())
        interior->SetTrainTarget(now);
    // Holds only if the vehicle is already off the old train's list and was its last, so this has
    // to be called after the move.
    if (old && now && old->GetVehicles().empty())
        old->GetWorld().MoveCameraFromEmptiedTrain(*old, *now);
    // The seated driver follows the vehicle before its circuits enter the new train.
    if (m_driverCharacter)
        m_driverCharacter->OnVehicleTrainChanged(*this);
    if (now)
        for (const std::string& block : m_circuits)
            now->NoteTrackCircuit(*this, block, true);
    else
        m_circuits.clear();

    static constexpr const char* kNotify = "$void@Vehicle::NotifyTrainChanged(Train,Train)";
    GSRuntime::GSClass* cls = ScriptClass();
    int32_t area = 0, method = -1;
    // The call takes over a count of each train; a missing method takes none.
    if (!cls || !Header() || !context || !cls->FindFunctionInHierarchy(kNotify, &area, &method, nullptr))
        return;
    // Takes one count for the call to use up, and gives 0 for no train or one without a script
    // object. It must not run before the early return above, or the counts would never be given
    // back.
    const auto instance = [](TrainControls* train) {
        GSRuntime::GSObjectReference* object = train ? TrainScriptNatives::ObjectOf(train) : nullptr;
        const uint64_t reference = object ? object->GetInstance(nullptr) : 0;
        GSRuntime::GSAddReference(reference);
        return reference;
    };
    const uint64_t before = instance(old);
    const uint64_t after = instance(now);
    GSRuntime::GSCallScriptFunction(cls, Header(), context, kNotify, before, after);
}

// Reports only the differences: from {A, B} to {B, C} the train hears that A is left and then that
// C is entered, and nothing of B. Without a train there is nobody to tell and the set is just
// emptied.
void MOVehicle::SyncCircuits(const std::set<std::string>& now)
{
    TrainControls* train = GetTrain();
    if (!train) {
        m_circuits.clear();
        return;
    }
    for (auto it = m_circuits.begin(); it != m_circuits.end();) {
        if (!now.count(*it)) {
            // The train is told before the erase, since the name goes with the entry.
            train->NoteTrackCircuit(*this, *it, false);
            it = m_circuits.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& name : now)
        if (m_circuits.insert(name).second)
            train->NoteTrackCircuit(*this, name, true);
}

// The set filters repeats: insert reports nothing new for a block already held, and erase removes
// nothing for one not held, so the train hears of each change once. Without a train the set is
// left as it is.
void MOVehicle::OnTrackCircuitBlock(const std::string& block, bool inside)
{
    TrainControls* train = GetTrain();
    if (!train)
        return;
    if (inside && m_circuits.insert(block).second)
        train->NoteTrackCircuit(*this, block, true);
    else if (!inside && m_circuits.erase(block))
        train->NoteTrackCircuit(*this, block, false);
}

VehicleScriptState::VehicleScriptState() = default;
VehicleScriptState::~VehicleScriptState() = default;
