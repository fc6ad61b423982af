#pragma once

#include <cmath>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera/CameraTarget.h"
#include "controls/TrainControlsBase.h"
#include "graph/TrackGraphObserver.h"
#include "graph/Trackpos.h"
#include "items/WorldListItem.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "train/TrainFocusPoint.h"
#include "train/TrainList.h"
#include "train/TrainWorld.h"

class TagContainer;
class TrackGraphLine;
class TrackObject;
class TrackSearch;
class TrackStretch;
class TrainVehicle;

// One train: a consist of coupled rail vehicles in a world, with what belongs to
// the consist as a whole: the ordered vehicles (front first), the drivers, the
// shared control values (its TrainControlsBase), the values it caches about its
// consist, its visibility state and the camera point that glides along it. Its id
// in the world's train list is also its consist number.
//
// Every step the train list runs Update (the driving pass: limits, motion
// messages, the autopilot, the track scans, the cars' controls), then
// UpdatePhysics (the vehicles' two physics passes, which move the train), and
// after all trains PostUpdate (camera, consist and owner upkeep, horn, wheel
// clang, the replication glide). Its scripts hear of it through messages of
// the major "Train".
//
// Lock order: none. Every operation runs on the world-state thread.
class TrainControls : public WorldListItem, public CameraTarget, public TrainControlsBase
{
public:
    using Caller = TrainWorld::Caller;
    static constexpr uint32_t kClassId = 0x74724374; // 'trCt'

    TrainControls(TrainWorld& world, uint8_t layer);
    ~TrainControls() override;

    // World-list item (its id in the train list is the consist number).
    uint32_t GetClassId() const override { return kClassId; }
    uint8_t GetLayer() const { return m_layer; }
    void SetLayer(uint8_t layer);
    // 9 on a route layer, 17 on a session layer, 1 otherwise.
    uint32_t GetCategoryMask() const override;
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    // A train is no asset.
    KUID GetAssetKUID() const override { return KUID::Null(); }
    void OnAddToList() override;
    // The train record of route, session and saved-game files (version 10).
    void Save(CXStream& stream) override;
    void Load(CXStream& stream) override;
    void OnRemoveFromList() override;
    // The delayed initialisation's last stage: the script's Init.
    void OnScriptInit();

    // Vehicles and drivers. On a multiplayer client the consist changes only
    // when the replication manager asks (the server's word); the server and
    // a game without a session always change it.
    bool MayChangeConsist(Caller caller) const;
    void AddVehicle(TrainVehicle* vehicle, Caller caller = Caller::Local);
    void RemoveVehicle(TrainVehicle* vehicle, Caller caller = Caller::Local);
    void DestroyTrain(bool deleteVehicles);
    const std::vector<TrainVehicle*>& GetVehicles() const { return m_vehicles; }
    int32_t GetLocomotiveCount() const { return m_locomotiveCount; }
    TrainVehicle* GetFrontLocomotive() const;
    // A driver boards (inLocomotive: the driver list, else the other
    // drivers) or leaves; with the tail light state automatic the tail light
    // then follows whether the train has an active driver.
    void AddDriver(TrainDriver* driver, bool inLocomotive);
    void RemoveDriver(TrainDriver* driver);
    TrainDriver* GetActiveDriver() const { return m_drivers.empty() ? nullptr : m_drivers.front(); }
    int32_t GetDriverCount(bool includeOthers) const;
    std::string GetDisplayName() const;

    // The physics model of every car (1 simple, 2 realistic).
    void SetTrainPhysicsModel(int32_t model);
    void SetPhysicsDisabled(bool disabled);
    bool IsPhysicsDisabled() const { return m_physicsDisabled; }
    // Seconds of physics left in which stretched couplers do not break: the
    // snatch of a consist just made up (a vehicle joined) or just released
    // (physics enabled again) is not a pull that breaks a coupler.
    // Compressed couplers break whatever it holds.
    static constexpr float kBreakHoldOff = 2.0f;
    float GetBreakHoldOff() const { return m_breakHoldOff; }
    void SetBreakHoldOff(float seconds) { m_breakHoldOff = std::isfinite(seconds) ? seconds : 0.0f; }
    // Physics passes since a vehicle of the train last moved along the track
    // or was placed against another of the train (the vehicle resets it).
    int32_t GetStepContact() const { return m_stepContact; }
    void ResetStepContact() { m_stepContact = 0; }
    double GetTrainVelocity() const;
    bool IsStopped() const { return m_stopped; }
    void SetStopped(bool stopped) { m_stopped = stopped; }
    // Manual modes (1, 4) and the shared mode while the autopilot is not driving.
    bool AllowsUserControl() const { return AllowsUserControl(false); }
    int32_t GetAutopilotMode() const { return m_autopilotMode; }
    void SetAutopilotMode(int32_t mode) { m_autopilotMode = mode; }

    // The step's three passes.
    void Update(float dt);
    void UpdatePhysics(float dt);
    // The train list's physics hold (or the world's).
    bool IsPhysicsHeld() const;
    void PostUpdate(float dt);
    // Every car's model; the wanted model is chosen by the step.
    void SetPhysicsModel(int32_t model) { SetTrainPhysicsModel(model); }
    void AdjustThrottle(float delta);
    void SetAutopilotRequested(bool requested);
    bool IsAutopilotRequested() const { return m_autopilotRequested; }
    bool IsAutopilotInControl() const { return m_autopilotInControl; }
    bool AllowsUserControl(bool requireOwnership) const;
    // Hysteresis: over above limit + margin, under again below limit - margin.
    void CheckLimit(float speed, float limit, float margin, bool& over, const char* under, const char* overText);
    bool IsBrakeLightDue() const;
    bool IsBrakeLightOn() const { return m_brakeLight; }
    float GetVelocityOfTrain() const { return m_trainVelocity; }
    bool HasMoved() const { return m_hasMoved; }
    int32_t GetSlowSteps() const { return m_slowSteps; }
    void UpdateOwner();

    // Limits (m/s).
    float GetSpeedLimit() const { return m_speedLimit; }
    void SetSpeedLimit(float limit) { m_speedLimit = limit; }
    float GetAdvisoryLimit() const { return m_advisoryLimit; }
    void SetAdvisoryLimit(float limit) { m_advisoryLimit = limit; }
    void SetFloatingLimit(float offset, bool enabled)
    {
        m_floatingOffset = offset;
        m_floatingEnabled = enabled;
    }
    bool IsOverSpeedLimit() const { return m_overSpeedLimit; }
    bool IsOverAdvisoryLimit() const { return m_overAdvisoryLimit; }

    // Limit monitors: messages to a watched script object when the train's
    // motion passes the limits (0 or less: not watched).
    void SetLimitMonitor(const void* object, float speed, float accelerationY, float accelerationX, float jerk,
                         const std::string& major);
    // Every monitor of the object (any object for null) and, when given, of the major.
    void ClearLimitMonitors(const void* object, const std::string* major);
    size_t CountLimitMonitors() const { return m_monitors.size(); }
    void UpdateLimitMonitors();
    void RecordMotionExtremes(float speedSquared, float accelerationX, float accelerationY, float jerkSquared);

    // Track awareness and the autopilot.
    void UpdateSpeedLimit();
    void ScanTrack(bool forward);
    void NoteTrackUnderTrain();
    void NoteTrackLine(float distance, TrackStretch* stretch);
    void UpdateTrackLines();
    void OnTrackLineDestroyed(TrackGraphLine* line);
    void NoteTrackCircuit(TrainVehicle& vehicle, const std::string& block, bool entering);
    size_t CountTrackLines() const { return m_lines.size(); }
    // The state reported last for a line (0 none, 1 near, 2 inner).
    int32_t GetTrackLineState(const TrackGraphLine* line) const;
    void CollectOccupiedTrackLines(std::vector<TrackGraphLine*>& lines) const;
    int32_t GetTrackCircuitCount(const std::string& block) const;
    float GetAutopilotTargetSpeed(float velocity);
    float GetBrakingCurveSpeed(float distance, float speed);
    float GetStoppingDistance() const;
    float GetCautionSpeed(float speed);
    void DriveAutopilot();
    TrackObject* FindNextJunction(bool forward);
    // A search from the train's front end, forwards or backwards; false off the track.
    bool StartTrackSearch(TrackSearch& search, bool forward, float limit);
    bool GetFrontEndPosition(Trackpos& position) const;
    bool GetRearEndPosition(Trackpos& position) const;
    void SetAutopilotTarget(const TrainTarget& target, float minimumSpeed, float minimumDistance);
    const TrainTarget& GetAutopilotTarget() const { return m_target; }
    bool IsSlowingForTarget() const { return m_slowingForTarget; }
    int32_t GetAspectAhead() const { return m_aspectAhead; }
    TrackObject* GetStopObject() const { return m_stopObject; }

    // Consist changes.
    void Reverse(bool keepReverser, Caller caller = Caller::Local);
    // A network command from a peer (major "Vehicle" or "ReverseTrain"); acted
    // on only on the host and only when the sender owns the train.
    void HandleRemoteCommand(const std::string& major, const std::string& minor, const TagContainer& data,
                             const std::string& sender);
    bool Reposition(const Trackpos& front);
    void ReseatReversed();
    std::unique_ptr<TrainControls> CreateTrainLike() const;
    void ValidateRemovedVehicles(const std::vector<TrainVehicle*>& vehicles);
    // Rebuilds the train to a replicated order; bit i of words[i / 32] is set
    // when vehicle i faces forward.
    void ApplyConsist(const std::vector<TrainVehicle*>& order, const std::vector<uint32_t>& words);
    void RenumberVehicles(bool force);
    bool SetHandBrakes(bool applied);
    void ResetVehicleCouplings();
    void StopAll();
    void SetTrainVelocity(float v);
    void SetCouplingMask(uint8_t mask);
    struct CouplingStress
    {
        float stress = 0.0f;
        TrainVehicle* first = nullptr;
        TrainVehicle* second = nullptr;
    };
    CouplingStress GetMaxCouplingStress() const;
    bool DescribeConsist(std::vector<TrainConsistEntry>& list, Trackpos& end, bool clearFirst, bool reversed) const;
    double GetReversalIndicatorTime() const { return m_reversalIndicatorTime; }
    void SetReversalIndicatorTime(double time) { m_reversalIndicatorTime = time; }
    double GetGlideVelocity() const { return m_glideVelocity; }
    void SetGlide(double velocity, double time)
    {
        m_glideVelocity = velocity;
        m_glideTimeLeft = time;
    }
    bool IsNotReplicated() const { return m_notReplicated; }
    void SetNotReplicated(bool flag) { m_notReplicated = flag; }
    void MarkInitialised() { m_initialised = true; }
    bool IsInitialised() const { return m_initialised; }

    // Loco commands, lights and sounds.
    void OnLocoMessage(const std::string& major, const std::string& minor);
    void SetBellState(bool on);
    bool IsBellRinging() const;
    void SetHeadlightState(bool on);
    void SetDitchlightState(bool on);
    void SetHighbeamState(bool on);
    bool GetHeadlight() const { return m_headlight; }
    bool GetDitchlight() const { return m_ditchlight; }
    bool GetHighbeam() const { return m_highbeam; }
    void SoundHorn(bool on);
    bool IsHornSounding() const { return m_hornSounding; }
    float GetHornTimeLeft() const { return m_hornTimeLeft; }
    void ToggleBell();
    void CyclePantographs();
    int32_t GetPantographState() const { return m_pantographState; }
    void SetPantographState(int32_t state) { m_pantographState = state; }
    int32_t GetTailLightState() const { return m_tailLightState; }
    void SetTailLightState(int32_t state) { m_tailLightState = state; }
    void UpdateTailLights();
    uint8_t GetClassificationSignal() const { return m_classificationSignal; }
    void SetClassificationSignal(uint8_t signal) { m_classificationSignal = signal; }
    void UpdateClassificationLights();
    void UpdateWheelClang(float dt);

    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    bool GetShowInConsistMenu() const { return m_showInConsistMenu; }
    void SetShowInConsistMenu(bool show) { m_showInConsistMenu = show; }
    // Marked by a camera that follows the train (its focus glides each step).
    void SetFollowedByCamera(bool followed) { m_followedByCamera = followed; }

    // Replication: message kinds (server to others, server to owner, owner to
    // server) and the node's operations. Records from peers are outside input:
    // their values are kept within range, their counts within the record, and
    // the host takes no ids of what it already holds from them.
    static constexpr uint32_t kServerToOthers = 0x1001;
    static constexpr uint32_t kServerToOwner = 0x1003;
    static constexpr uint32_t kOwnerToServer = 0x310;
    TrainReplicationId GetReplicationID() const;
    int32_t GetStatisticsClass() const { return 0; }
    int32_t GetCreationKind() const { return 1; }
    bool IsRelevant(uint32_t kind, int32_t level, const TrainReplicationPeer* client) const;
    bool WriteReplicationData(uint32_t kind, int32_t level, CXStream& stream, const TrainReplicationPeer* client);
    bool SetReplicationData(uint32_t kind, int32_t level, CXStream& stream);
    void WriteControlBlock(CXStream& stream) const;
    void ReadControlBlock(CXStream& stream);
    void ApplyReplicatedPosition(TrainVehicle& vehicle, const Trackpos& position, float correctionTime);
    void OnOwnerChanged(const std::string& owner);
    const std::set<uint32_t>& GetOccupiedStretches() const { return m_occupiedStretches; }

    // The advisory limit kept aside by MarkAdvisoryLimit and put back by RevertAdvisoryLimit.
    void MarkAdvisoryLimit()
    {
        if (!m_advisoryMarked) {
            m_advisoryMarked = true;
            m_markedAdvisoryLimit = m_advisoryLimit;
        }
    }
    void RevertAdvisoryLimit()
    {
        if (m_advisoryMarked) {
            m_advisoryMarked = false;
            m_advisoryLimit = m_markedAdvisoryLimit;
        }
    }
    void SetAutopilotTargetMinimumSpeed(float speed) { m_targetMinimumSpeed = speed; }
    void SetAutopilotTargetMinimumDistance(float distance) { m_targetMinimumDistance = distance; }
    // Whether the line is one the train is near, and with inside whether it was last reported inner.
    bool TestTrackLine(const TrackGraphLine* line, bool inside) const
    {
        const int32_t state = GetTrackLineState(line);
        return state != 0 && (!inside || state == 2);
    }
    // A message of the major "Train" posted to the train itself; any message sent to it at once.
    void PostToSelfMessage(const char* minor) { PostToSelf(minor); }
    void SendToSelf(const char* major, const char* minor);
    float GetSecondAdvisoryLimit() const { return m_secondAdvisoryLimit; }
    void SetSecondAdvisoryLimit(float limit) { m_secondAdvisoryLimit = limit; }
    void ResetEmptyTrainTicks() { m_emptyTrainTicks = 0; }
    void CountEmptyTrainTick() { ++m_emptyTrainTicks; }
    void SetEmptyTrainTicks(int32_t n) { m_emptyTrainTicks = n; }
    // "Cleanup" sent at once to the train itself.
    void SendCleanup() { PostToSelf("Cleanup", true); }

    bool IsTrainBusy();
    bool HasTrainTimetable();

    // Layer visibility and locks: bit 0 up to date, bit 1 locked, bit 2 inactive.
    void UpdateStateFlags();
    uint8_t GetStateFlags() const { return m_stateFlags; }

    // Camera focus.
    void SetActiveVehicle(TrainVehicle* vehicle, bool keepCamera);
    TrainVehicle* GetActiveVehicle();
    void UpdateCameraFocus(float t);
    TrainFocusPoint& GetActiveFocus() { return m_activeFocus; }
    TrainFocusPoint& GetCameraFocus() { return m_cameraFocus; }
    float GetFocusGlideSpeed() const { return m_focusGlideSpeed; }

    // Measures along the consist.
    enum class GapTerm
    {
        HalfOwnCouplerGap,
        CouplingToPrevious
    };
    float GetDistanceToVehicle(const TrainVehicle* vehicle, bool includeVehicle, bool half,
                               GapTerm gap = GapTerm::HalfOwnCouplerGap) const;
    int32_t CountNonEngineVehicles(bool fromFront) const;
    float GetTrainLength();
    float GetAutopilotCrawlDistance();
    float GetAutopilotStopDistance();
    float GetAutopilotCautionSpeedMultiplier();
    double GetBrakingMassPerLocomotive() const { return m_brakingMassPerLoco; }
    void RecomputeBrakingMass();
    void RecomputeLocomotiveSpeeds();

    void SetSanding(bool on) override;

    // CameraTarget.
    WorldCoordinate GetPosition() override;
    Zel::Quaternion GetOrientation() override;
    void* GetFocusObject() override { return GetActiveVehicle(); }

    bool IsConsistChanged() const { return m_consistChanged; }
    void ClearConsistChanged() { m_consistChanged = false; }
    bool IsPhysicsPassPending() const { return m_physicsPassPending; }
    float GetSettleTimer() const { return m_settleTimer; }
    int32_t GetEmptyTrainTicks() const { return m_emptyTrainTicks; }
    TrainWorld& GetWorld() const { return m_world; }

private:
    struct LimitMonitor
    {
        const void* object = nullptr;
        float speedSquared = 0.0f, jerkSquared = 0.0f, accelerationY = 0.0f, accelerationX = 0.0f;
        std::string major;
        bool over = false;
    };
    // A track line near the train; the watch learns when the line goes.
    struct LineEntry
    {
        int32_t newState = 0;
        int32_t oldState = 0;
        TrackGraphLine* line = nullptr;
        std::unique_ptr<TrackGraphObserver> watch;
    };
    struct ClangSlot
    {
        float lowest, highest, fadeIn, fadeOut;
        const char* sample;
        std::unique_ptr<TrainSound> sound;
    };

    struct SavedState;
    bool WriteTail(uint32_t kind, int32_t level, CXStream& stream) const;
    bool ReadTail(uint32_t kind, int32_t level, CXStream& stream);
    void WritePositionBlock(CXStream& stream) const;
    void ReadPositionBlock(CXStream& stream, int32_t level);
    bool ReadCreationRecord(CXStream& stream);
    void MarkCachesStale();
    void PostToSelf(const char* minor, bool immediate = false);
    void Broadcast(const char* minor);
    void ChoosePhysicsModel();
    void ApplyAutomaticBraking();
    // The scans' start: the train's front end, and the front vehicle moving.
    bool ScanStart(Trackpos& start) const;
    TrainVehicle* FindNearestSoundVehicle(float& distance);
    void PlayWheelClang(TrainVehicle& vehicle, float dt);
    void UpdateClangSlot(TrainVehicle& vehicle, ClangSlot& slot, float speedKmh);
    void FadeOutClang();
    void RenumberOne(TrainVehicle& vehicle, TrainVehicle* previous);

    TrainWorld& m_world;
    uint8_t m_layer = 0;
    bool m_initialised = false;
    bool m_consistChanged = true;
    uint8_t m_stateFlags = 0;
    int32_t m_emptyTrainTicks = 0;

    std::vector<TrainVehicle*> m_vehicles;
    int32_t m_locomotiveCount = 0;
    std::vector<TrainDriver*> m_drivers;
    std::vector<TrainDriver*> m_otherDrivers;
    TrainFocusPoint m_activeFocus;
    TrainFocusPoint m_cameraFocus;
    float m_focusGlideSpeed = 0.0f;
    TrainVehicle* m_viewedCabVehicle = nullptr;

    int32_t m_autopilotMode = 1;
    bool m_autopilotRequested = false;
    bool m_autopilotInControl = false;
    bool m_physicsDisabled = false;
    bool m_physicsPassPending = false;
    bool m_stopped = true;
    float m_settleTimer = 0.0f;

    float m_trainLength = 0.0f;
    float m_crawlDistance = 0.0f;
    float m_stopDistance = 0.0f;
    float m_cautionMultiplier = 0.0f;
    double m_brakingMassPerLoco = 0.0;

    bool m_notReplicated = false;
    bool m_followedByCamera = false;
    float m_requestHold = 0.0f;
    double m_reversalIndicatorTime = 0.0;
    bool m_showInConsistMenu = true;
    int32_t m_priority = 2;
    uint8_t m_classificationSignal = 0;

    float m_speedLimit = 65.0f / 3.6f;
    float m_advisoryLimit = 0.0f;
    float m_secondAdvisoryLimit = 0.0f;
    float m_markedAdvisoryLimit = 0.0f;
    bool m_advisoryMarked = false;
    std::set<uint32_t> m_occupiedStretches;
    std::string m_owner;
    uint8_t m_reservedLightByte = 0;
    float m_floatingOffset = 5.0f;
    bool m_floatingEnabled = false;
    bool m_overSpeedLimit = false, m_overAdvisoryLimit = false, m_overFloatingLimit = false;
    std::vector<LimitMonitor> m_monitors;
    float m_extremes[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // speed², jerk², |accel y|, |accel x|

    float m_trainVelocity = 0.0f;
    bool m_hasMoved = false;
    int32_t m_slowSteps = 0;
    float m_breakHoldOff = 0.0f;
    int32_t m_stepContact = 0;
    float m_lastReportedThrottle = 0.0f;
    double m_nextThrottleReport = 0.0;
    bool m_brakeLight = false;
    double m_nextBrakeLightChange = 0.0;
    double m_glideVelocity = 0.0;
    double m_glideTimeLeft = 0.0;

    TrainTarget m_target;
    float m_targetMinimumSpeed = 3.0f;
    float m_targetMinimumDistance = 0.0f;
    bool m_slowingForTarget = false;
    TrackObject* m_stopObject = nullptr;
    int32_t m_aspectAhead = 2;
    TrackObject* m_redSignal = nullptr;
    TrackObject* m_redSignalLast = nullptr;
    TrackObject* m_signal = nullptr;
    TrackObject* m_signalLast = nullptr;
    std::vector<LineEntry> m_lines;
    std::map<std::string, int32_t> m_circuits;

    bool m_headlight = false, m_ditchlight = false, m_highbeam = true;
    int32_t m_tailLightState = 0;
    int32_t m_pantographState = 0;
    bool m_hornSounding = false;
    float m_hornTimeLeft = 0.0f;
    ClangSlot m_clangA{40.0f, 80.0f, 10.0f, 20.0f, "sounds/track/wheel_clang_slow.wav", nullptr};
    ClangSlot m_clangB{60.0f, 1000.0f, 20.0f, 0.0f, "sounds/track/wheel_clang_slow_med.wav", nullptr};
    int32_t m_clangSample = 0;
    int32_t m_clangZone = 0;
    float m_clangDistance = 0.0f;
};
