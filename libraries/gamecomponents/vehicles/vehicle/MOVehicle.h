#pragma once

#include "drift/RandomDrift.h"
#include "system/CXRandomGenerator.h"
#include "state/VehicleRegistry.h"
#include "train/TrainVehicle.h"
#include "trackside/MOTrackside.h"
#include "ui/ResourceHandle.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GSOProductFilter;
class MeshObject;
class MOVehicleAssetSpec;
namespace vx {
class FreeBody;
}
class TrainDriver;
class VehicleRampingSound;
class VehicleSound;
class VehicleSoundServices;
class VehicleSteamExhaust;
class VehicleLights;
class VehicleWorld;
class oBogey;
class oCoupling;

// One end of a vehicle (1 the front, 2 the back) and what touches it.
struct CouplerEnd
{
    class MOVehicle* neighbour = nullptr;
    double gap = 0.0;
    int32_t slack = 0;
    bool coupled = true;
    bool sameOrientation = true;
    double stress = 0.0;
    double forceSum = 0.0;
};

// What scripts set on a vehicle that nothing else keeps.
struct VehicleScriptState
{
    bool loadedThisStop = false;
    bool unloadedThisStop = false;
    bool drainCocks = false;
    bool interiorLight = false;
    bool hasHeadlightColor = false;
    float headlightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float hornValue = 0.0f;
    // Raised while a script repositions the vehicle.
    int32_t repositioning = 0;
    std::unique_ptr<GSOProductFilter> filter;
    VehicleScriptState();
    ~VehicleScriptState();
};

// A rail vehicle: a trackside object of a vehicle spec that is at the same
// time a car of the train physics (TrainVehicle). It stands on the track at
// its body's track position, meets its neighbours at its two ends, couples
// and uncouples with them (merging and splitting trains), keeps the coupler
// slack within its maximum gap in 1.5 ms sub-steps, derails in tight curves
// at speed, places its body from its bogeys with suspension, shows its
// running number, lights itself and makes its sounds.
//
// Its record puts a version word (15) before the trackside record and its
// own fields after it (see MOVehicleRecords.cpp for the layout).
//
// World thread only; no lock.
class MOVehicle : public MOTrackside, public TrainVehicle, public WorldVehicle
{
public:
    static constexpr uint32_t kClassId = 0x56656869; // "Vehi"
    static constexpr uint32_t kRecordVersion = 15;
    static constexpr uint32_t kMaxPhysicsBlock = 0xFFFFFF;
    static constexpr float kSlackSubStep = 0.0015f;
    static constexpr KUID kBuiltInSounds{570470, 100003, 0};
    // Cache bits of the end positions.
    static constexpr uint32_t kCacheFront = 1u << 0, kCacheBack = 1u << 1, kCacheBody = 1u << 2,
                              kCacheFrontGap = 1u << 9, kCacheBackGap = 1u << 10, kCachePlaced = 1u << 11,
                              kCacheCurve = 1u << 12;

    MOVehicle(VehicleWorld* world, SpecReference spec);
    ~MOVehicle() override;

    using MapKindBase::GetLayer;
    using MOTrackside::GetTrackpos;

    MOVehicleAssetSpec& Spec() const { return *m_spec; }
    VehicleWorld* GetVehicleWorld() const { return m_vehicleWorld; }
    uint32_t GetClassId() const override { return kClassId; }
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported | kTrackObjectVehicle; }
    uint32_t GetCategoryMask() const override { return 0; }
    // Its script (its asset's class, else "Vehicle" or "Locomotive") runs in
    // its vehicles' world's script context, in a list or not: the trains'
    // lists belong to no world, and the drive keeps its vehicles in none.
    // A vehicle made in a world queues its start there (JoinWorldScripts).
    bool RunsKindScript() const override { return true; }
    W2WorldState* GetKindScriptWorld() const override;
    void JoinWorldScripts() { JoinKindScript(); }
    // The class a vehicle's script may have: "Vehicle" or one derived from
    // it, and derived from "Locomotive" exactly for a locomotive, so the
    // locomotive natives never meet a wagon. Without a spec, none.
    static bool AcceptScriptClass(const GSRuntime::GSClass* cls, bool locomotive);
    bool AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const override;
    // The driver's label over the vehicle, beside its name label: in a
    // multiplayer game whose world shows drivers' names, when its driver is
    // its train's and has a name not beginning with "$"; moved (back length
    // - 3) m along the world's y axis when the cab is at its back (a second
    // cab and the vehicle reversed in its train, or steam).
    bool GetSecondNameLabelShift(float& alongY) const override;
    void OnCreated() override;

    // Its product queues: one for each container of its spec's "queues",
    // named by its tag (the world's script queues, else plain ones). In a
    // list they join the world's queue replication under the vehicle's id
    // and sub i + 1, and leave it with the list; their loads' masses add to
    // the vehicle's (UpdateMass).
    size_t CountQueues() const override { return m_queues.size(); }
    ProductQueue* GetQueue(size_t i) const override { return i < m_queues.size() ? m_queues[i].get() : nullptr; }
    int32_t FindQueue(const std::string& name) const override;
    void OnAddToList() override;
    void OnRemoveFromList() override;

    // Records.
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    bool WriteReplicationData(uint32_t flags, int32_t kind, CXStream& stream) override;
    // fromOwner: the replication layer found the sender to own the vehicle's train.
    bool SetReplicationData(uint32_t flags, int32_t kind, CXStream& stream, bool fromOwner);
    // A train's replicated record with its vehicles' records: the train layer
    // cannot name the sender, so only the host's traffic places or derails.
    bool SetReplicationData(uint32_t flags, int32_t kind, CXStream& stream) override
    {
        return SetReplicationData(flags, kind, stream, false);
    }

    // Ends and neighbours.
    CouplerEnd& End(int32_t end) { return m_ends[(end - 1) & 1]; }
    const CouplerEnd& End(int32_t end) const { return m_ends[(end - 1) & 1]; }
    int32_t EndOf(const MOVehicle* other) const;
    MOVehicle* GetNeighbourVehicle(int32_t end) const { return end == 1 || end == 2 ? End(end).neighbour : nullptr; }
    // The signed gap to a neighbour: its facing end's distance from this
    // vehicle's centre less this vehicle's facing end's.
    double SignedGapTo(const MOVehicle& other) const;
    int32_t NearerEndTo(const WorldCoordinate& point) const;

    // Coupling, decoupling and derailment.
    bool Contact(MOVehicle& other, int32_t thisEnd, int32_t otherEnd, bool couple, bool requester);
    bool CoupleEnd(int32_t end);
    void UncoupleEnd(int32_t end, bool notify);
    void DecoupleFrom(MOVehicle* neighbour, bool requester);
    void BreakCoupler(MOVehicle& neighbour);
    void CheckCouplerStress();
    void RepairCoupler(bool front);
    // Whether the user may couple or uncouple that end: always with the
    // editor's coupler tool; else it needs a neighbour, both trains under
    // the user's control and the end's bit of the (de)coupling mask.
    bool MayToggleCoupler(int32_t end);
    // Tells the world's navigation points that this vehicle's train reached
    // both vehicles (a coupling), not stopped.
    void ReportCouplingToNavPoints(MOVehicle& other);
    bool Derail(bool forced, bool requester);
    MOVehicle* FindNeighbourAtEnd(bool front, bool ignoreCoupled, bool& apart);
    void CheckEnd(MOVehicle* found, bool front, bool apart);
    void MoveAlongTrack(float distance);
    // A step's travel within the train's limits. Each limit's remaining
    // distance follows every step (forward: less the travel, backward: plus
    // it); an active limit the step would pass holds the vehicle at it with
    // the train's hand brakes on while the vehicle runs slower than its
    // threshold, else derails it (forced) and lets it run on.
    float LimitTravel(float distance);
    void SetTravelLimit(bool forward, bool active, double remaining, float threshold) override;
    double GetTravelLimitRemaining(bool forward) const { return m_travelLimits[forward ? 0 : 1].remaining; }
    void BeginStep(float dt);
    void StepCouplerSlack();
    void ApplySlackCorrection();
    void EndStep(float dt);
    bool IsMiddleVehicle() const;
    // A client's request ("Couple", "Uncouple" with {"id", "dir"}, "Reverse"
    // with {"id", "snd"}), for the host: acted on only when the replication
    // layer found the sender to own the vehicle's train, "id" is this
    // vehicle and "dir" is 1 or 2; true when it was.
    bool HandleVehicleRequest(const char* minor, const TagContainer& data, bool senderOwnsTrain);

    // The frame (the script node's own Update is its message pass).
    void UpdateVehicle(float dt);
    // The body's orientation as the frame's update began ((0, 0, 0, 1)
    // before the first): what an interior camera looks out along while the
    // physics step turns the body.
    const Zel::Quaternion& GetFrameStartOrientation() const { return m_frameStartOrientation; }
    bool HasFrameStartOrientation() const { return m_frameStarted; }
    // Nothing while the world is paused or the train frozen.
    void UpdateAfterPhysics();
    // On track, and on a tunnel stretch within the last 3 s of simulation time.
    bool WasInTunnelRecently() const;
    void UpdateCouplerPositions();
    void UpdatePlacement() override;
    void UpdateTrackAttachment() override;
    void OnTrackCircuitBlock(const std::string& block, bool inside) override;
    // A derailed vehicle then follows its free body (not on a multiplayer client).
    bool OnTimeUpdate(float step) override;
    // Off the track the body falls, lands on the world's ground and slides
    // to rest, keeping its orientation; its bogeys go with it. Started where
    // it left the track at its velocity along its heading; re-railing ends it.
    // Before each step the placement takes the body mesh's place (the mesh
    // object its scripts drive) when something other than the vehicle moved
    // it since the vehicle's meshes last placed it (NoteBodyPlaced): the
    // body starts afresh from there, falling again, its velocity kept.
    void FollowFreeBody(float step);
    const vx::FreeBody* GetFreeBody() const { return m_freeBody.get(); }
    // The vehicle's meshes placed its body mesh at the vehicle (in its mesh
    // world's frame); what a free body then reads back is measured from it.
    void NoteBodyPlaced(const MeshObject& body);
    void UpdateLayerState() override;
    // A train's vehicles share their layers: a change (unless forced, flag
    // non-zero, as the editor's is) is refused while any of them stands on a
    // stretch of a higher layer, then every vehicle takes it and the train is
    // told. A vehicle in no train takes it alone, as any trackside object.
    void SetLayer(uint8_t layer, int flag) override;
    void SetSecondaryLayer(uint8_t layer) override;
    void UpdateMass();
    void UpdateCurveValue();
    // The shake's random disturbances and walks draw from the vehicle's own
    // generator, seeded from its world-list id at its first draw: the same
    // drive shakes each body the same way whatever other threads draw.
    void UpdateSuspension(float dt);
    bool CheckBogeyGeometry();
    bool SetTrackposIfChanged(const Trackpos& trackpos);
    bool PlaceEndAt(const Trackpos& trackpos, bool front);
    bool PlaceAgainstVehicle(MOVehicle& other);
    double GetCurveValue() const { return m_curveValue; }
    float GetCurveAngle() const { return m_curveAngle; }
    void InvalidateCaches() { m_cache = 0; }

    // Positions, cached per move.
    Trackpos GetEndTrackpos(bool front);
    WorldCoordinate GetEndPosition(bool front);
    WorldCoordinate GetBodyPosition();
    Trackpos GetBogeyTrackpos(bool front);
    WorldCoordinate GetBogeyPosition(bool front);

    // Running numbers and lights.
    bool SetRunningNumberText(const std::string& text, bool automatic);
    void AssignRandomRunningNumber(bool force);
    // The digit textures of the body's "default" mesh: each slot's name and
    // its glyph (font x 10 + digit), -1 for a blank position.
    const std::vector<std::pair<std::string, int32_t>>& GetTextureReplacements() const { return m_replacements; }
    void RefreshRunningNumber();
    // Counts the refreshes, so whoever shows the body redraws the digits once per change.
    uint32_t GetRunningNumberGeneration() const { return m_numberGeneration; }
    // The texture a digit slot takes: the glyph's (loaded), else the shared blank
    // texture (entry 0 of kBlankTextureGroup; empty when that is not installed).
    ResourceHandle GetDigitTexture(int32_t glyph) const;
    static constexpr KUID kBlankTextureGroup{570470, 100002, 0};
    // The headlight's direction towards an end without a neighbour (0
    // none), the body's night meshes and its beam from the train's
    // headlight, fuel (a spec that is no real engine burns without), the
    // night level and tunnels. Every frame, and when the meshes are made.
    void UpdateLights();
    // The night meshes the lights want shown: "default-night" while the
    // headlight is on at night, "default-night-forward" while it lights the
    // front end, "default-night-backward" the back end.
    struct NightMeshes
    {
        bool night = false;
        bool forward = false;
        bool backward = false;
    };
    const NightMeshes& GetNightMeshes() const { return m_nightMeshes; }
    // The classification signals (by spec entry) shown for the train's type
    // and the hour the time of day (0 noon) gives; every 60 s of simulation
    // and when the meshes are made. In no train none shows.
    void UpdateClassificationLights(uint8_t type, double timeOfDay) override;
    void UpdateClassificationLights();
    const std::vector<bool>& GetClassificationStates() const { return m_classificationShown; }
    // Only for a spec with an interior light texture; a multiplayer client
    // whose call the replication roles refuse changes nothing.
    void SetInteriorLight(bool on) override;
    bool IsInteriorLightOn() const { return m_script.interiorLight; }
    // The meshes were made: the digits drawn, every light switched afresh.
    void OnMeshesMade();
    void SetTailLights(bool on);
    void UpdateTailLights();
    // A change of the high beams brightens (x4) or dims (x0.25) the marked
    // coronas of a locomotive with a beam at once; every UpdateLights works
    // their brightness out afresh. Nothing when unchanged.
    void SetHighBeams(bool on);
    bool GetHighBeams() const { return m_highBeams; }
    // The lights made of its body's points, while they are started: their
    // handle expires as they stop or go (the vehicle may outlive them, and
    // they it).
    void AttachLights(std::weak_ptr<VehicleLights*> lights) { m_lights = std::move(lights); }
    // The drain cocks: the smoke effects its spec hangs at drain-cock points
    // ("a.drain..." of at most 8 characters, the first 10) burn while they
    // are open (VehicleEffects switches them as it updates).
    void SetDrainCocks(bool open) { m_script.drainCocks = open; }
    bool GetDrainCocks() const { return m_script.drainCocks; }
    bool IsDitchFlashing() const { return m_ditchFlashing; }
    void SetDitchFlashing(bool on) { m_ditchFlashing = on; }
    // Set by the vehicle's lights when its body has ditch-light points.
    void SetHasDitchLights(bool has) { m_hasDitchLights = has; }
    // Set by the vehicle's lights: the headlight directions their coronas
    // burn in (bit 0 towards the front, bit 1 the back); -1 while none are
    // made. A direction no corona burns in lights nothing: mode 0, no beam.
    void SetCoronaMarks(int32_t marks) { m_coronaMarks = marks; }
    void SetHeadlightOn(bool on) { m_headlightOn = on; }
    int32_t GetHeadlightMode() const { return m_headlightMode; }
    // A locomotive's headlight beam: a spot light that lights the world
    // ahead of its lit end. It is in the world's light scene only while the
    // headlight burns (mode 1 or 2) at night (the night level above
    // kBeamNight, or the vehicle in a tunnel); its intensity follows the
    // night level, a quarter of it on low beams. Whoever draws the world
    // places it at the lit end's coupler point and reads it after UpdateLights.
    struct HeadlightBeam
    {
        static constexpr float kColour = 0.6f;
        static constexpr float kConeAngle = 0.6981317f; // 40 degrees
        static constexpr float kRange = 1000.0f;
        static constexpr float kIntensity = 200000.0f;
        static constexpr float kLowBeamShare = 0.25f;
        static constexpr float kNight = 0.1f;
        float colour[4] = {kColour, kColour, kColour, 1.0f};
        float intensity = 0.0f;
        bool inLightScene = false;
    };
    // Null for a vehicle without a beam (one that is no locomotive).
    const HeadlightBeam* GetHeadlightBeam() const { return m_beam.get(); }
    // The night level of the vehicle's world (0 without one).
    float GetNightLevel() const;
    // The shown tail-light effects (by spec entry).
    const std::vector<bool>& GetTailLightStates() const { return m_tailLightShown; }
    void AssignNumberedName();
    void SetSavedFlag(bool saved) { m_saved = saved; }
    bool IsSaved() const { return m_saved; }

    // The largest of the averages of eight slots of time over a window: an
    // autopilot's throttle, which opens and closes in short steps, as the
    // engine's sound follows it. A slot spans an eighth of the window; the
    // newest is slot 0.
    struct PeakWindow
    {
        static constexpr int32_t kSlots = 8;
        float length = 2.0f;
        double start = 0.0;
        float sums[kSlots] = {};
        uint32_t counts[kSlots] = {};
        void Add(double now, float sample);
        // -100000 while no slot holds a sample.
        float Read() const;
    };

    // Sounds.
    void UpdateSounds(float dt);
    void StartHorn();
    void StopHorn();
    void PlaySlackSound();
    void SetTrackSoundFocus(bool on) { m_trackSoundFocus = on; }
    bool IsHornSounding() const { return m_hornSounding; }
    // Whether this vehicle sounds its train's horn: never derailed or in no
    // train; without the train's horn flag only with a horn value of
    // exactly 1 (a script's); then the train's first vehicle with a
    // headlight beam (a locomotive), or every vehicle of a train without one.
    bool SoundsTrainHorn() const;

    // Bogeys.
    void AddBogey(oBogey* bogey) { m_bogeys.push_back(bogey); }
    void RemoveBogey(oBogey* bogey);
    const std::vector<oBogey*>& GetBogeys() const { return m_bogeys; }

    // Train membership, in this order: the vehicle's occupied track circuits
    // leave the old train; its interior camera target takes the new train as
    // its parent target; when the old train is left empty, the world's
    // driving camera that followed it moves to the new one; the seated driver
    // follows the vehicle; the circuits enter the new train; and the script's
    // "$void@Vehicle::NotifyTrainChanged(Train,Train)" hears of the change
    // (either train's object may be null).
    void OnTrainChanged(TrainControls* old, TrainControls* now) override;
    // Gives train to start and every vehicle coupled on beyond it, walking
    // away from from (from nowhere: towards end 1, or end 2 when end 1 has
    // no neighbour); the walk stops at an end not coupled or without a
    // neighbour, where both ends name one vehicle, or back at start.
    static void SetTrainForConsist(MOVehicle* start, TrainControls* train, const MOVehicle* from,
                                   TrainWorld::Caller requester = TrainWorld::Caller::Local);
    // Swaps the ends and turns the vehicle about.
    void ReverseVehicle(bool notify);

    // State.
    bool IsDerailedVehicle() const { return m_derailed; }
    float GetVelocityValue() const { return m_velocity; }
    float GetSpeedValue() const { return m_speed; }
    float GetTrackGradient() const { return m_trackGradient; }
    double GetOdometer() const { return m_odometer; }
    double GetTripMeter() const { return m_tripMeter; }
    bool IsNew() const { return m_new; }
    void ClearNew() { m_new = false; }
    uint32_t GetCouplingMask() const { return m_couplingMask; }
    uint32_t GetDecouplingMask() const { return m_decouplingMask; }
    void SetCouplerBreakage(bool on) { m_couplerBreakage = on; }
    float GetMaxCouplerGap() const { return m_maxCouplerGap; }
    double GetSlackPosition() const { return m_slackPosition; }
    const float* GetSuspensionState() const { return m_suspension; }
    const Zel::Quaternion& GetSuspensionOrientation() const { return m_suspensionOrientation; }
    bool IsSuspensionAtRest() const { return m_suspensionAtRest; }
    float GetBogeyAngleDifference() const { return m_bogeyAngleDifference; }
    // How rough the suspension finds a stretch: 1 less its track quality
    // (0.5 without a stretch or for a condition never set), 0 to 1.
    static float TrackRoughness(const TrackStretch* stretch);
    size_t CountAppliedBumps() const { return m_appliedBumps.size(); }
    bool IsDeletionScheduled() const { return m_deletionScheduled; }
    void ScheduleDeletion() { m_deletionScheduled = true; }

    // TrainVehicle.
    bool HasEngine() const override;
    float GetFrontLength() const override;
    float GetRearLength() const override;
    TrainVehicle* GetNeighbour(int32_t end) const override { return GetNeighbourVehicle(end); }
    float GetCouplerGap() const override { return m_maxCouplerGap; }
    float GetCouplingGap(const TrainVehicle* other) const override;
    uint8_t GetLayer(int32_t index) const override { return index == 0 ? GetLayer() : GetSecondaryLayer(); }
    WorldCoordinate GetFrontEndPosition() const override;
    WorldCoordinate GetRearEndPosition() const override;
    WorldCoordinate GetOwnPosition() const override { return GetPosition(); }
    Zel::Quaternion GetOwnOrientation() const override { return GetOrientation(); }
    KUID GetVehicleKUID() const override { return GetAssetKUID(); }
    uint32_t GetVehicleId() const override { return GetId(); }
    bool GetTrackpos(Trackpos& position) const override;
    // Attaches at the position; true when it stands on track.
    bool SetTrackpos(const Trackpos& position) override;
    bool PlaceFrontAt(const Trackpos& position) override { return PlaceEndAt(position, true); }
    bool PlaceRearAt(const Trackpos& position) override { return PlaceEndAt(position, false); }
    bool PlaceAgainst(TrainVehicle& other, int32_t, int32_t) override;
    void ResetRunState() override;
    float GetVelocity() const override { return m_velocity; }
    void RunPhysicsPass(int32_t pass, float dt) override;
    void SetHeadlight(bool on) override { SetHeadlightOn(on); }
    void SetHighbeam(bool on) override { SetHighBeams(on); }
    void SetTailLight(bool shown) override { SetTailLights(shown); }
    bool HasDitchlight() const override { return m_hasDitchLights; }
    void SetSoundFocus(bool nearest) override { SetTrackSoundFocus(nearest); }
    void UncoupleAtEnd(int32_t end, bool notify) override { UncoupleEnd(end, notify); }
    void CoupleAtEnd(int32_t end) override { CoupleEnd(end); }
    void ReverseInPlace(bool playSound) override { ReverseVehicle(playSound); }
    void Decouple(TrainVehicle& other) override;
    bool CanCouple(TrainVehicle& other, int32_t& ownEnd, int32_t& otherEnd) override;
    bool Couple(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd) override;
    void SetCouplingMask(uint8_t mask) override { m_couplingMask = mask; }
    void SetDecouplingMask(uint8_t mask) override { m_decouplingMask = mask; }
    float GetMaxCouplingStress(TrainVehicle*& towards) const override;
    bool CarriesRunningNumber() const override;
    std::string GetRunningNumber() const override { return m_runningNumber; }
    void SetRunningNumber(const std::string& number) override { SetRunningNumberText(number, false); }
    void KeepOrPickRunningNumber() override { AssignRandomRunningNumber(false); }
    bool IsTender() const override;
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    // A train's record holds the records of its vehicles.
    void SaveRecord(CXStream& stream) override { Save(stream); }
    void LoadRecord(CXStream& stream) override { Load(stream); }
    // A train made from a consist puts its vehicles on its layer.
    void SetVehicleLayer(uint8_t layer) override { SetLayer(layer, 1); }
    bool HasHorn() const override;
    // Its spec's pantographs (up to two, at "a.pant0" and "a.pant1"), raised
    // or lowered as the train's pantograph setting gives each step.
    bool HasPantographs() const override;
    void SetPantographs(bool frontUp, bool rearUp) override
    {
        m_pantographUp[0] = frontUp;
        m_pantographUp[1] = rearUp;
    }
    bool IsPantographUp(int32_t index) const { return index == 0 || index == 1 ? m_pantographUp[index] : false; }
    // The layer of the stretch under it is hidden (its train then hides whole).
    bool StandsOnHiddenStretch() const override;
    void SetBellRinging(bool on) override { m_bellRinging = on && !m_derailed; }
    bool IsBellRinging() const override { return m_bellRinging; }
    // A train that goes with its vehicles: marked first, then deleted by the
    // world that keeps it in its list (VehicleTrainWorld); others stay their owner's.
    void RequestDelete() override { ScheduleDeletion(); }
    void DestroyNow() override;
    // The train's script derails every vehicle, in tunnels too.
    void Derail() override { Derail(true, true); }

    // TrainCarPhysics.
    double GetGradient() override { return m_trackGradient; }
    double GetCurveDegree(int32_t) override { return m_curveValue; }
    bool IsUnpowered() override { return !HasEngine(); }
    double GetMaximumTractiveEffort() override { return m_maxTractiveEffort; }
    double GetTractionMultiplier() override { return m_tractionMultiplier; }
    double GetSandingTractionMultiplier() override { return m_sandingTraction; }
    double GetWheelslipTractionMultiplier() override { return m_wheelslipTraction; }
    double GetWheelslipMomentumMultiplier() override { return m_wheelslipMomentum; }
    bool IsDerailed() override { return m_derailed; }
    // A steam vehicle in a train feeds its fire and boiler from its loads:
    // up to max(1, the amount's whole part) units of the queue of that name
    // (its own first, else the vehicle's at its back end, its tender), the
    // number taken; 0 for no such queue, an empty one, another vehicle or
    // an amount not above 0.
    float TakeLoad(const char* product, float amount) override;
    float GetDrivingWheelDiameter() override;
    // The running gear's crank angle (radians) and wheel speed (m/s):
    // with a directly driven bogey, "cycle" is the turn's fraction and the
    // two cycle speeds the wheels' angular speed (the last driven bogey's
    // radius, animdist / 2 pi; 3 m without one). Nothing on a
    // multiplayer client, whose wheels the server's records turn.
    void AnimateDrivingWheels(float angle, float rate) override;
    // The boiler's safety valve blowing off: a looping hiss at "a.safety0"
    // while open; the second (higher) valve moves it to "a.safety1" and
    // carries it further.
    void SetSafetyValveSound(bool on) override;
    void SetSecondSafetyValveSound(bool on) override;

    // The steam effect points of the body's meshes as they were last made:
    // its whistle ("a.whistle") and its two safety valves ("a.safety0",
    // "a.safety1"). The horn sounds from the whistle, the valves' hiss from
    // theirs; without them from "a.cabfront" and "a.limfront".
    struct EffectPoints
    {
        bool whistle = false;
        bool safety0 = false;
        bool safety1 = false;
        // Those among the names of a body's points.
        static EffectPoints From(const std::vector<std::string>& names);
    };
    // Told as the body's meshes are made (none before).
    void SetEffectPoints(const EffectPoints& points) { m_effectPoints = points; }
    const EffectPoints& GetEffectPoints() const { return m_effectPoints; }
    // The driver's camera looks out of this vehicle's cab (VehicleWorld::viewedCab).
    bool IsViewedFromCab() const;
    // The loops a sounding two-part horn keeps queued ahead of it.
    static constexpr size_t kHornLoopsAhead = 8;

    // The values the vehicle publishes to its effects, sounds and animations.
    struct Controllers
    {
        float velocity = 0.0f;
        // The engine's tractive effort against its maximum, smoothed (0.4 new, 0.6 old).
        float load = 0.0f;
        float throttle = 0.0f;
        float cycle = 0.0f;
        float cycleSpeed = 0.0f;
        float cycleSpeed2 = 0.0f;
        // 1 while the vehicle runs on a tunnel stretch.
        float tunnel = 0.0f;
    };
    const Controllers& GetControllers() const { return m_controllers; }
    // The train's frame update: speed, and with fuel load and throttle; nothing when derailed.
    void UpdateControllers() override;
    // After each physics step: the body's motion since the last estimate in
    // its own frame (x across, y along, z up) as velocity, acceleration and
    // jerk, fed to the train's motion extremes (its limit monitors read them).
    // The first estimate after a reset only takes the position.
    void EstimateMotion(float dt);

    // WorldVehicle.
    void FrameUpdate(float step) override { UpdateVehicle(step); }
    bool IsReady() const override { return (GetVisibility() & kVisibilityEvaluated) != 0; }
    void MakeReady() override { UpdateLayerState(); }
    bool IsDisabled() const override { return IsHidden(); }
    void PrePhysics(float step) override { BeginStep(step); }
    void PhysicsSubStepA(float) override { StepCouplerSlack(); }
    void PhysicsSubStepB(float) override { ApplySlackCorrection(); }
    void PostPhysics(float step) override { EndStep(step); }
    void PeriodicTask() override;

    VehicleScriptState& ScriptState() { return m_script; }
    float GetMaxExpansionStress() const { return m_maxExpansionStress; }
    // The coupler at end 1 (front) or 2 (back); null for other ends.
    oCoupling* GetCoupler(int32_t end) const { return end == 1 || end == 2 ? m_couplers[end - 1].get() : nullptr; }
    bool HasDriverPresent() const { return m_driverPresent; }
    // The driver character seated here (null: none), as its world tells the
    // vehicle; a driver replaced or cleared is released first, as is the one
    // seated when the vehicle goes.
    void SetDriverCharacter(TrainDriver* driver);
    TrainDriver* GetDriverCharacter() const { return m_driverCharacter; }
    TrackStretch* GetCurrentStretch() const { return m_currentStretch; }

private:
    std::vector<std::unique_ptr<ProductQueue>> m_queues;
    std::vector<std::string> m_queueNames;
    friend class MOVehicleRecords;
    friend struct MOVehicleNatives;
    void SetGapBoth(int32_t end, double gap);
    void RefreshSlack(int32_t end);
    void MergeTrainsWith(MOVehicle& other);
    void SplitFrom(MOVehicle& neighbour, bool requester);
    void CollectSide(MOVehicle* from, const MOVehicle* away, std::vector<MOVehicle*>& out);
    bool SideHoldsDriver(MOVehicle* from, const MOVehicle* away);
    void SyncCircuits(const std::set<std::string>& now);
    void StepSuspensionAxis(float& value, float input, float& rate, float& target, RandomDrift& noise, float r,
                            float k, float limit, float dt);
    // The bumps of the trackside objects and crossings under the body, into
    // the pitch and roll inputs (m_suspension[0], [1]).
    void CollectTrackBumps();
    // The bend between the first and the last bogey (radians, within a
    // quarter turn either way); unchanged with fewer than two bogeys.
    void RefreshBogeyAngleDifference();
    std::unique_ptr<VehicleSound> MakeSound(bool positional, const char* tag, const KUID& asset, const char* file,
                                            const char* point);
    // Binds the five ramping sounds from the spec's sound assets and the
    // built-in one, when the world's sound services are not the ones they
    // were made on.
    void SetUpRampingSounds();
    // Index 1 to 5; nothing for a ramping sound that is not bound.
    void SetRampTarget(int32_t index, float target);
    // The player of a plain or two-part horn, started.
    void MakeHornPlayer();
    // A sounding two-part horn's loop queued again as its player plays
    // them out, so it sounds for as long as it is held.
    void RefillHorn();
    // A fuelled steam locomotive standing still: its engine sound asset's
    // stationary loops, fast after 30 s, medium after 90 s, slow after 150 s.
    void UpdateStationarySteam(float dt, const KUID& asset);
    // A fuelled steam locomotive's exhaust, beating with its wheels (the
    // driven bogey's, else the first animated one's; none without), and the
    // hiss of its smoke stack at a walk.
    void UpdateSteamExhaust(const KUID& asset);
    // Without steam (no fuel, derailed) the exhaust and the hiss fall silent.
    void StopSteamExhaust();

    VehicleWorld* m_vehicleWorld;
    MOVehicleAssetSpec* m_spec;
    std::vector<oBogey*> m_bogeys;
    CouplerEnd m_ends[2];
    float m_curveAngle = 0.0f;
    double m_curveValue = 0.0;
    float m_maxCouplerGap = 0.08f;
    float m_workValue = 0.0f;
    float m_trackGradient = 0.0f;
    bool m_driverPresent = false;
    TrainDriver* m_driverCharacter = nullptr;
    bool m_new = true;
    bool m_highBeams = true;
    bool m_ditchFlashing = false;
    bool m_hasDitchLights = false;
    int32_t m_coronaMarks = -1;
    bool m_tailLights = false;
    bool m_automaticFireman = false;
    bool m_bellRinging = false;
    bool m_saved = true;
    uint32_t m_cache = 0;
    double m_odometer = 0.0;
    double m_tripMeter = 0.0;
    std::string m_runningNumber;
    bool m_automaticNumber = true;
    WorldCoordinate m_placement;
    Zel::Quaternion m_placementOrientation;
    std::unique_ptr<vx::FreeBody> m_freeBody;
    // The render origin the free body's frame was taken at.
    WorldCoordinate::CellPair m_freeBodyCell{0, 0};
    // Where the vehicle's meshes last placed the body mesh (render space of
    // its mesh world, whose origin is bodyOrigin).
    struct BodyPlaced
    {
        bool valid = false;
        Zel::Vector3 at;
        WorldCoordinate::CellPair origin{0, 0};
    } m_bodyPlaced;
    void StartFreeBody(float velocity);
    // Off the track: the placement, the map object's place and transform,
    // the spatial index and the bogeys go to the coordinate (the placement's
    // orientation kept).
    void PlaceDerailedAt(const WorldCoordinate& at);
    // A replicated derailed placement (cell pair, three offsets, the four
    // orientation floats) read and placed; false, nothing moved, when cut
    // short or not numbers.
    bool ReadDerailedPlacement(CXStream& stream);
    double m_loadTime = 0.0;
    bool m_derailed = false;
    Controllers m_controllers;
    bool m_motionEstimated = false;
    WorldCoordinate m_estimatePosition;
    float m_estimateVelocity[3] = {0, 0, 0};
    float m_estimateAcceleration[3] = {0, 0, 0};
    TrackStretch* m_currentStretch = nullptr;
    double m_lastTunnelTime = -1.0e9;
    Zel::Quaternion m_frameStartOrientation;
    bool m_frameStarted = false;
    // Forward, backward.
    struct TravelLimit
    {
        bool active = false;
        double remaining = 0.0;
        float threshold = 0.0f;
    };
    TravelLimit m_travelLimits[2];
    float m_suspension[6] = {0, 0, 0, 0, 0, 0};
    float m_suspensionTimer = 0.0f;
    float m_pitchTarget = 0.0f;
    float m_rollTarget = 0.0f;
    bool m_suspensionAtRest = false;
    // Random walks that shake pitch and roll on rough track.
    RandomDrift m_pitchNoise;
    RandomDrift m_rollNoise;
    // What the shake draws from (ShakeRandom seeds it).
    CXRandomGenerator m_shakeRandom;
    CXRandomGenerator& ShakeRandom();
    // The suspension's turn of the body, as last applied.
    Zel::Quaternion m_suspensionOrientation;
    // The bumps under the body: an object's pitch and roll are applied until
    // the body has reached them (done), and forgotten once it is passed.
    // Keys are only compared, never read through.
    struct AppliedBump
    {
        float pitch = 0.0f;
        float roll = 0.0f;
        bool done = false;
    };
    std::map<const void*, AppliedBump> m_appliedBumps;
    int32_t m_headlightMode = -1;
    bool m_headlightOn = false;
    float m_velocity = 0.0f;
    float m_speed = 0.0f;
    uint32_t m_couplingMask = 3;
    uint32_t m_decouplingMask = 3;
    float m_maxTractiveEffort = 0.0f;
    float m_wheelslipTraction = 0.25f;
    float m_wheelslipMomentum = 0.13f;
    float m_sandingTraction = 1.1f;
    float m_tractionMultiplier = 1.0f;
    float m_maxCompressionStress = 0.0f;
    float m_maxExpansionStress = 2500000.0f;
    float m_maxCoupleVelocity = 8.0f;
    float m_cabinSway = 1.0f;
    bool m_couplerSounds = true;
    bool m_couplerBreakage = false;
    bool m_soundAttachment = true;
    bool m_pitchFollowsTrack = true;
    float m_pitchBySpeed = 0.0f;
    float m_rollByTrack = 0.0f;
    bool m_hornSounding = false;
    // A plain or two-part horn is sounding: its player is made once the
    // vehicle can sound one (a horn sounded before the vehicle had its
    // attachment is heard once it has).
    bool m_hornPlayerWanted = false;
    bool m_hornTwoPart = false;
    KUID m_hornAsset = KUID::Null();
    EffectPoints m_effectPoints;
    bool m_trackSoundFocus = false;
    bool m_deletionScheduled = false;
    double m_slackPosition = 0.0;
    double m_slackCorrection = 0.0;
    double m_displacement = 0.0;
    double m_lastSlackTime = -1.0e9;
    std::set<std::string> m_circuits;
    std::vector<std::pair<std::string, int32_t>> m_replacements;
    uint32_t m_numberGeneration = 0;
    bool m_pantographUp[2] = {false, false};
    NightMeshes m_nightMeshes;
    std::vector<bool> m_tailLightShown;
    std::vector<bool> m_classificationShown;
    std::vector<float> m_coronaIntensity;
    std::unique_ptr<HeadlightBeam> m_beam;
    std::weak_ptr<VehicleLights*> m_lights;
    std::unique_ptr<VehicleSound> m_hornPlayer;
    std::unique_ptr<VehicleSound> m_flangePlayer;
    std::unique_ptr<VehicleSound> m_wheelPlayer;
    std::unique_ptr<VehicleSound> m_enginePlayer;
    std::unique_ptr<VehicleSound> m_safetyValvePlayer;
    std::unique_ptr<VehicleSound> m_stationaryPlayer;
    std::unique_ptr<VehicleSteamExhaust> m_steamExhaust;
    std::unique_ptr<VehicleSound> m_smokeStackHiss;
    // Seconds standing with steam up; the stationary loop due (-1 none) and the one made.
    float m_stationaryTime = 0.0f;
    int32_t m_stationaryIndex = -1;
    int32_t m_stationaryPlaying = -1;
    // Ramping sounds 1 to 5: engine, air brakes, bell, wheelslip, three-part horn.
    std::unique_ptr<VehicleRampingSound> m_ramps[5];
    // The services the ramping sounds were made on (they are made afresh for others).
    VehicleSoundServices* m_rampServices = nullptr;
    PeakWindow m_enginePeak;
    float m_bogeyAngleDifference = 0.0f;
    VehicleScriptState m_script;
    std::unique_ptr<oCoupling> m_couplers[2];
};
