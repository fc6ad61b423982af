#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "channels/ValueLink.h"
#include "graph/TrackTypes.h"
#include "train/TrainTrackside.h"
#include "train/TrainVehicle.h"
#include "train/TrainWorld.h"

// The declaration alone is enough here because VehicleKind holds its spec through a shared_ptr,
// which needs the full type only where a spec is created.
class EngineSpec;

// A rail vehicle for the command-line harness, the tests and the benchmark: it
// stands on a straight track of one gradient (or, once placed, on the track
// graph, where searches meet it), keeps its loads as unit counts, counts the
// sounds it was asked to start and records what its train asks of its
// couplers and lights.
class HarnessVehicle : public TrainVehicle, public TrackObject
{
public:
    HarnessVehicle(std::string name, double mass, bool engine, float frontLength, float rearLength);
    ~HarnessVehicle() override;

    bool HasEngine() const override { return m_engine; }
    float GetFrontLength() const override { return m_frontLength; }
    float GetRearLength() const override { return m_rearLength; }
    // Ends are numbered 1 for front and 2 for rear; any other number gives null, and so does a
    // free end. AddVehicle reads these links when its train has a single vehicle, to decide on
    // which side the new one joins.
    TrainVehicle* GetNeighbour(int32_t end) const override
    {
        return end == 1 ? m_front : (end == 2 ? m_rear : nullptr);
    }
    float GetCouplerGap() const override { return m_couplerGap; }
    float GetCouplingGap(const TrainVehicle* other) const override;
    // Index 0 gives the first layer and every other index the second, so no index reads past the
    // array. UpdateStateFlags asks the front vehicle for both.
    uint8_t GetLayer(int32_t index) const override { return index == 0 ? m_layers[0] : m_layers[1]; }
    bool StandsOnHiddenStretch() const override { return m_onHiddenStretch; }
    WorldCoordinate GetFrontEndPosition() const override;
    WorldCoordinate GetRearEndPosition() const override;
    WorldCoordinate GetOwnPosition() const override;
    Zel::Quaternion GetOwnOrientation() const override { return m_orientation; }
    // Counts instead of drawing. Adding a third vehicle to a train raises the counter of all three
    // by one, while UpdateStateFlags raises it only when the flags differ from the last ones.
    void RefreshDisplayState() override { ++m_displayRefreshes; }
    // The vehicle bit sets this apart from a HarnessTrackObject, which answers with the reported
    // bit alone.
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported | kTrackObjectVehicle; }
    KUID GetVehicleKUID() const override { return kuid; }
    uint32_t GetVehicleId() const override { return id; }
    bool GetTrackpos(Trackpos& position) const override;
    bool PlaceFrontAt(const Trackpos& position) override;
    bool PlaceRearAt(const Trackpos& position) override;
    bool PlaceAgainst(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd) override;
    // Clears the derailed flag and nothing else; position, loads and the logged calls stay as they
    // were.
    void ResetRunState() override { m_derailed = false; }
    bool StandsOnQuietTrack() const override { return quietTrack; }
    void RunPhysicsPass(int32_t pass, float dt) override;
    // Bit 0 stands for the front pantograph and bit 1 for the rear: front only gives 1, rear only
    // 2, both 3 and none 0.
    void SetPantographs(bool frontUp, bool rearUp) override { pantographs = (frontUp ? 1 : 0) | (rearUp ? 2 : 0); }
    void SetHeadlight(bool on) override { headlight = on; }
    void SetTailLight(bool shown) override { tailLight = shown; }
    bool HasBell() const override { return hasBell; }
    bool IsBellVehicle() const override { return bellVehicle; }
    // A vehicle without a bell stays silent whatever is asked. hasBell is read at the moment of
    // the call, so set it first; changing it later does not alter bellRinging.
    void SetBellRinging(bool on) override { bellRinging = hasBell && on; }
    bool IsBellRinging() const override { return bellRinging; }
    void SetSoundFocus(bool nearest) override { soundFocus = nearest; }
    void UncoupleAtEnd(int32_t end, bool notify) override;
    // Logs the request, "couple 2" for the rear end, and leaves the neighbour links untouched.
    void CoupleAtEnd(int32_t end) override { couplerCalls.push_back("couple " + std::to_string(end)); }
    // Logs "reverse" or "reverse sound" without turning anything. It shares its list with the
    // coupler requests, so a test can check the order in which a train asked for them.
    void ReverseInPlace(bool playSound) override
    {
        couplerCalls.push_back(std::string("reverse") + (playSound ? " sound" : ""));
    }
    void Decouple(TrainVehicle& other) override;
    // Accepts every pair and writes neither end number, so the caller keeps whatever values it
    // passed in.
    bool CanCouple(TrainVehicle&, int32_t&, int32_t&) override { return true; }
    bool Couple(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd) override;
    void SetCouplingMask(uint8_t mask) override { couplingMask = mask; }
    void SetDecouplingMask(uint8_t mask) override { decouplingMask = mask; }
    bool CarriesRunningNumber() const override { return carriesNumber; }
    std::string GetRunningNumber() const override { return runningNumber; }
    void SetRunningNumber(const std::string& number) override { runningNumber = number; }
    // A number already present wins; pickNumber is taken only when there is none. A second call
    // therefore changes nothing once a number has been picked.
    void KeepOrPickRunningNumber() override
    {
        if (runningNumber.empty())
            runningNumber = pickNumber;
    }
    bool GetSpecInteger(const char* tag, int32_t& value) const override;
    bool IsTender() const override { return tender; }
    bool SetTrackpos(const Trackpos& position) override;
    void PlaceNextTo(TrainVehicle& neighbour) override;
    void SaveRecord(CXStream& stream) override;
    void LoadRecord(CXStream& stream) override;
    void SaveProperties(CXStream& stream) override;
    void LoadProperties(CXStream& stream) override;
    // Puts both layer slots on the same layer. Use SetLayers for a vehicle whose two slots differ.
    void SetVehicleLayer(uint8_t layer) override { SetLayers(layer, layer); }
    bool WriteReplicationData(uint32_t kind, int32_t level, CXStream& stream) override;
    bool SetReplicationData(uint32_t kind, int32_t level, CXStream& stream) override;
    // Only counts, so the object stays alive and its fields can still be read. DestroyTrain(true)
    // raises this once per vehicle and leaves the vehicles in the train.
    void RequestDelete() override { ++deleteRequests; }
    void DestroyNow() override { ++destroyed; }

    double GetGradient() override { return m_gradient; }
    // The argument is ignored: the same curve is reported whichever value is asked for.
    double GetCurveDegree(int32_t) override { return m_curveDegree; }
    bool IsUnpowered() override { return !m_engine; }
    double GetMaximumTractiveEffort() override { return m_maxTractiveEffort; }
    double GetTractionMultiplier() override { return 1.0; }
    double GetSandingTractionMultiplier() override { return 1.3; }
    double GetWheelslipTractionMultiplier() override { return 0.6; }
    double GetWheelslipMomentumMultiplier() override { return 0.5; }
    float TakeLoad(const char* product, float amount) override;
    bool IsDerailed() override { return m_derailed; }
    float GetDrivingWheelDiameter() override { return m_wheelDiameter; }
    void SetSafetyValveSound(bool on) override;
    bool GetAutomaticFiremanState() override { return m_automaticFireman; }
    // Points at a member, so the table is never null and lives exactly as long as the vehicle.
    ValueChannelTable* GetValueChannels() override { return &m_channels; }

    const std::string& GetName() const { return m_name; }
    double GetSpecMass() const { return m_specMass; }
    // Spec mass plus the core's extra mass (fuel and water of a steam engine).
    void UpdateMass();

    void SetLayers(uint8_t a, uint8_t b)
    {
        m_layers[0] = a;
        m_layers[1] = b;
    }
    void SetOnHiddenStretch(bool hidden) { m_onHiddenStretch = hidden; }
    void SetGradient(double g) { m_gradient = g; }
    void SetCurveDegree(double d) { m_curveDegree = d; }
    void SetMaximumTractiveEffort(double n) { m_maxTractiveEffort = n; }
    void SetWheelDiameter(float d) { m_wheelDiameter = d; }
    void SetAutomaticFireman(bool on) { m_automaticFireman = on; }
    void SetDerailed(bool derailed) { m_derailed = derailed; }
    // Replaces the amount rather than adding to it: 100 followed by 40 leaves 40. A product not
    // seen before gets its entry here.
    void SetLoad(const std::string& product, int64_t units) { m_loads[product] = units; }
    int64_t GetLoad(const std::string& product) const;
    void SetCouplerGap(float gap) { m_couplerGap = gap; }
    void SetOrientation(const Zel::Quaternion& q) { m_orientation = q; }
    // Distance of the reference point along the track (metres).
    double GetTrackDistance() const { return m_distance; }
    void SetTrackDistance(double d) { m_distance = d; }
    // Moves the vehicle by d along its train's forward direction.
    void MoveAlongTrack(double d);
    // Puts the reference point on the track graph, facing the vehicle's forward.
    void PlaceOnTrack(const Trackpos& reference);
    int32_t GetSafetyValveOpenings() const { return m_safetyValveOpenings; }
    int32_t GetDisplayRefreshes() const { return m_displayRefreshes; }

    // Front end of front to rear end of rear; either may be turned (front-to-front).
    int32_t deleteRequests = 0;
    // Raised by DestroyNow, which frees nothing. DestroyTrain(false) reaches it after the vehicles
    // have left the train, so the vehicle has no train at that point.
    int32_t destroyed = 0;

    KUID kuid;
    uint32_t id = 0;
    bool quietTrack = false;
    int32_t pantographs = 0;
    bool headlight = false;
    bool tailLight = false;
    bool hasBell = false;
    bool bellVehicle = false;
    bool bellRinging = false;
    bool soundFocus = false;
    uint8_t couplingMask = 0;
    uint8_t decouplingMask = 0;
    bool carriesNumber = false;
    bool tender = false;
    std::string runningNumber;
    std::string pickNumber;
    std::map<std::string, int32_t> specIntegers;
    // Requests in the order they came, as text; it grows until a test clears it.
    std::vector<std::string> couplerCalls;
    // The script property block it saves.
    std::string properties;
    // The travel limits its train last gave it (0 forward, 1 backward).
    struct TravelLimit
    {
        bool active = false;
        double remaining = 0.0;
        float threshold = 0.0f;
    };
    TravelLimit travelLimits[2];
    // Overwrites the whole record for one direction and leaves the other alone. A forward call
    // with active true, 50.0 remaining and threshold 2.0 sets travelLimits[0] to those three
    // values.
    void SetTravelLimit(bool forward, bool active, double remaining, float threshold) override
    {
        travelLimits[forward ? 0 : 1] = TravelLimit{active, remaining, threshold};
    }

    // An overload of the virtual Couple, told apart by its four arguments: this one names both
    // vehicles, the virtual one joins the vehicle it is called on.
    static void Couple(HarnessVehicle& a, int32_t endOfA, HarnessVehicle& b, int32_t endOfB);
    void Uncouple();

private:
    std::string m_name;
    double m_specMass;
    bool m_engine;
    float m_frontLength;
    float m_rearLength;
    // Plain links that own nothing; null means a free end. A vehicle does not keep its neighbours
    // alive.
    HarnessVehicle* m_front = nullptr;
    HarnessVehicle* m_rear = nullptr;
    // GetDistanceToVehicle with its default gap term adds half of this for a vehicle that has
    // another in front of it: a gap of 1.0 adds 0.5.
    float m_couplerGap = 0.0f;
    uint8_t m_layers[2] = {0, 0};
    bool m_onHiddenStretch = false;
    double m_gradient = 0.0;
    double m_curveDegree = 0.0;
    double m_maxTractiveEffort = 0.0;
    float m_wheelDiameter = 0.0f;
    bool m_automaticFireman = false;
    bool m_derailed = false;
    double m_distance = 0.0;
    bool m_onTrack = false;
    Trackpos m_trackpos;
    TrackStretch* m_attachedTo = nullptr;
    void Reattach();
    Zel::Quaternion m_orientation;
    std::map<std::string, int64_t> m_loads;
    int32_t m_safetyValveOpenings = 0;
    int32_t m_displayRefreshes = 0;
    ValueChannelTable m_channels;
};

// A trackside object for the tests: a board, signal, stop object, trigger or
// crossing with the values a train reads.
class HarnessTrackObject : public TrackObject
{
public:
    // Parameter and member share a name; in the initialiser the outer one is the member and the
    // inner one the parameter.
    explicit HarnessTrackObject(uint32_t kinds) : kinds(kinds) {}
    // The kinds field plays no part in this answer, so a board and a signal give the same bits
    // here.
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported; }

    uint32_t kinds;
    float speedLimit = 0.0f;
    // Starts at 2, the value a train's m_aspectAhead also starts with.
    int32_t state = 2;
    bool repeater = false;
    float stopSpeed = 0.0f;
    float radius = 0.0f;
    double heldUntil = 0.0;
    std::vector<float> approaches;
};

// Reads harness objects; everything else as the track says.
class HarnessTrackside : public TrainTrackside
{
public:
    uint32_t GetKindFlags(const TrackObject& object) const override;
    float GetSpeedLimit(const TrackObject& board) const override;
    int32_t GetSignalState(const TrackObject& signal) const override;
    bool IsRepeater(const TrackObject& signal) const override;
    float GetStopSpeed(const TrackObject& stop) const override;
    float GetCrossingRadius(const TrackObject& crossing) const override;
    // This and OnTriggerApproach take the object non-const, unlike the queries above, because they
    // are the calls that may leave a trace on it.
    void HoldCrossing(TrackObject& crossing, double until) override;
    void OnTriggerApproach(TrackObject& trigger, TrainControls& train, float distance) override;
};

// What the harness world's sound manager was asked, in order.
struct HarnessSoundEvent
{
    std::string sample;
    std::string what; // "create", "volume", "frequency", "attach", "play", "fade", "release"
    float value = 0.0f;
};

// A single-player world for the harness: the layer table answers from two sets and
// texts come from the installed table; the posted messages and sounds are
// recorded, and the clock, camera and multiplayer answers are set by the tests.
class HarnessWorld : public TrainWorld
{
public:
    // The index is a uint8_t and both arrays have 256 entries, so every layer number is in range
    // without a check. A new world shows all layers and locks none.
    bool IsLayerVisible(uint8_t layer) const override { return !hidden[layer]; }
    bool IsLayerLocked(uint8_t layer) const override { return locked[layer]; }
    bool IsMultiplayerConnected() const override { return multiplayer; }
    bool IsServer() const override { return server; }
    bool UsesSimplePhysics() const override { return simplePhysics; }
    double Now() const override { return now; }
    bool IsPhysicsHeld() const override { return physicsHeld; }
    ~HarnessWorld() override;
    bool HasDrivingModule() const override { return drivingModule; }
    // The position is written even when there is no camera, so a caller must go by the returned
    // flag and not by the coordinate.
    bool GetCameraPosition(WorldCoordinate& position) const override
    {
        position = camera;
        return hasCamera;
    }
    // Both lists grow together, so entry i of each describes the same message, once as text such
    // as "Train/Cleanup" and once in full. The immediate flag is kept in the copy but not acted
    // on.
    void Post(const TrainMessage& message) override
    {
        messages.push_back(message.major + "/" + message.minor);
        posted.push_back(message);
    }
    // Compares the address without following it, so a pointer to a deleted object may be asked
    // about. Whatever is not listed in goneObjects counts as existing.
    bool ScriptObjectExists(const void* object) const override { return !goneObjects.count(object); }
    // IsTrainBusy and HasTrainTimetable need both a successful call and a true result, so a
    // signature with no answer set makes them return false.
    bool CallScriptBool(TrainControls&, const char* signature, bool& result) override;
    bool IsLocallyOwned(const TrainControls&) const override { return locallyOwned; }
    bool IsServerControlled(const TrainControls&) const override { return serverControlled; }
    bool HasAuthority(const TrainControls&) const override { return authority; }
    // With no owner set, no sender matches, not even one with an empty name.
    bool SenderOwnsTrain(const TrainControls&, const std::string& sender) const override
    {
        return !owner.empty() && sender == owner;
    }
    // Only the request text is kept; the tags and the other string are dropped.
    void SendToServer(TrainControls&, const char* text, const char*, const TagContainer&) override
    {
        serverRequests.push_back(text);
    }
    std::unique_ptr<TrainSound> CreateSound(const TrainSoundRequest& request, TrainVehicle& at) override;
    // A kind counts as known once FindKind finds it, even if its spec pointer is null.
    bool HasVehicleSpec(const KUID& kuid) const override { return FindKind(kuid) != nullptr; }
    TrainVehicle* CreateVehicle(const KUID& kuid, uint32_t flags) override;
    void AddVehicleToWorld(TrainVehicle& vehicle) override;
    bool AddVehicleToWorldAtId(TrainVehicle& vehicle, uint32_t id) override;
    void DiscardVehicle(TrainVehicle* vehicle) override;
    TrainVehicle* FindVehicle(uint32_t id) const override;
    WorldCel* GetTrackCell() const override { return cel; }
    // Layers exist unless listed as missing. This is separate from hidden and locked, which are
    // still answered for a missing layer.
    bool LayerExists(uint8_t layer) const override { return !missingLayers.count(layer); }
    TrainList* GetTrainList() const override { return trainList; }

    // What the world can make, by asset.
    struct VehicleKind
    {
        KUID kuid;
        std::string name;
        double mass = 1000.0;
        bool engine = false;
        float frontLength = 5.0f, rearLength = 5.0f;
        std::shared_ptr<EngineSpec> spec;
    };
    const VehicleKind* FindKind(const KUID& kuid) const;
    // Growing this vector can move its elements, so add the kinds before keeping a pointer to one
    // of them.
    std::vector<VehicleKind> vehicleKinds;
    // Owns the vehicles in it; the objects map holds plain pointers by id and frees nothing.
    std::vector<std::unique_ptr<HarnessVehicle>> made;
    std::map<uint32_t, HarnessVehicle*> objects;
    uint32_t nextObjectId = 100;
    WorldCel* cel = nullptr;
    TrainList* trainList = nullptr;
    std::set<uint8_t> missingLayers;
    TrainTrackside& GetTrackside() override { return trackside; }
    // The minors posted with a major, in order.
    std::vector<std::string> Minors(const std::string& major = "Train") const;
    size_t Count(const std::string& minor) const;

    bool hidden[256] = {};
    bool locked[256] = {};
    // With this true and server false the world acts as a client, where AddVehicle and
    // RemoveVehicle do nothing for the default Local caller.
    bool multiplayer = false;
    bool server = false;
    // The TrainControls constructor reads this to start with model 1 or 2, so set it before making
    // the train when the starting model matters.
    bool simplePhysics = false;
    bool physicsHeld = false;
    bool drivingModule = false;
    double now = 0.0;
    bool hasCamera = false;
    WorldCoordinate camera;
    // When false, AllowsUserControl(true) refuses in every autopilot mode.
    bool locallyOwned = true;
    bool serverControlled = true;
    bool authority = true;
    std::string owner;
    std::vector<std::string> serverRequests;
    std::vector<std::string> messages;
    // The copies keep the raw source and toTrain pointers that a train fills with itself, so do
    // not follow them after that train is gone.
    std::vector<TrainMessage> posted;
    std::set<const void*> goneObjects;
    std::vector<HarnessSoundEvent> sounds;
    HarnessTrackside trackside;
    // Script answers by signature text; a signature without one fails.
    std::map<std::string, bool> scriptAnswers;
    std::vector<std::string> scriptCalls;
};
