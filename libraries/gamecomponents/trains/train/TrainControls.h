#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/CameraTarget.h"
#include "controls/TrainControlsBase.h"
#include "kuid/KUID.h"
#include "train/TrainFocusPoint.h"
#include "items/WorldListItem.h"
#include "kuid/KUIDSet.h"
#include "train/TrainWorld.h"

class TrainVehicle;

// One train: a consist of coupled rail vehicles in a world, with what belongs to
// the consist as a whole: the ordered vehicles (front first), the drivers, the
// shared control values (its TrainControlsBase), the values it caches about its
// consist, its visibility state and the camera point that glides along it. Its id
// in the world's train list is also its consist number.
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
    void OnRemoveFromList() override;
    // The delayed initialisation's last stage: the script's Init.
    void OnScriptInit();

    // Vehicles and drivers.
    void AddVehicle(TrainVehicle* vehicle, Caller caller = Caller::Local);
    void RemoveVehicle(TrainVehicle* vehicle, Caller caller = Caller::Local);
    void DestroyTrain(bool deleteVehicles);
    const std::vector<TrainVehicle*>& GetVehicles() const { return m_vehicles; }
    int32_t GetLocomotiveCount() const { return m_locomotiveCount; }
    TrainVehicle* GetFrontLocomotive() const;
    void AddDriver(TrainDriver* driver, bool inLocomotive);
    void RemoveDriver(TrainDriver* driver);
    TrainDriver* GetActiveDriver() const { return m_drivers.empty() ? nullptr : m_drivers.front(); }
    int32_t GetDriverCount(bool includeOthers) const;
    std::string GetDisplayName() const;

    // The physics model of every car (1 simple, 2 realistic).
    void SetTrainPhysicsModel(int32_t model);
    void SetPhysicsDisabled(bool disabled);
    bool IsPhysicsDisabled() const { return m_physicsDisabled; }
    double GetTrainVelocity() const;
    bool IsStopped() const { return m_stopped; }
    void SetStopped(bool stopped) { m_stopped = stopped; }
    // Manual modes (1, 4) and the shared mode while the autopilot is not driving.
    bool AllowsUserControl() const;
    int32_t GetAutopilotMode() const { return m_autopilotMode; }
    void SetAutopilotMode(int32_t mode) { m_autopilotMode = mode; }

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

    // The track lines the train is registered with (state per line).
    void NoteTrackLine(uint32_t line) { m_trackLines.push_back(line); }
    const std::vector<uint32_t>& GetTrackLines() const { return m_trackLines; }

private:
    bool MayChangeConsist(Caller caller) const;
    void MarkCachesStale();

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
    std::vector<uint32_t> m_trackLines;
};
