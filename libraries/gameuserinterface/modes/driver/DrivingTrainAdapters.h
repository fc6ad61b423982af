#pragma once

#include "driver/DriverServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TrainControls;
class TrainVehicle;
class TrackObject;
class DrivingTrainOverTrainControls;

// The trains subsystem's consists and vehicles as the driving module sees
// them, so its key-map commands move real trains: the module's control values
// are the train's own (`TrainControls` is a `TrainControlsBase`), throttle
// steps go through the train's notches, hand brakes, lights, horn, bell and
// pantographs through the train's operations.
//
// A train adapter keeps one vehicle adapter per vehicle it has seen and never
// frees one before itself, so a vehicle pointer the module holds stays valid
// after the vehicle leaves the train (it then answers as a detached vehicle:
// no train, no neighbours). The vehicle list follows the train's order
// (coupling, turning round) whenever it is asked for. Everything runs on the
// world-state thread.
class DrivingVehicleOverTrainVehicle : public DrivingVehicle
{
public:
    DrivingVehicleOverTrainVehicle(DrivingTrainOverTrainControls& owner, TrainVehicle& vehicle);

    // Null once the vehicle has left the train.
    TrainVehicle* GetTrainVehicle() const { return m_vehicle; }
    void Detach() { m_vehicle = nullptr; }

    DrivingTrain* GetTrain() override;
    bool HasCabInterior() const override { return false; }
    bool IsInteriorMissing() const override { return false; }
    bool CannotBeViewed() const override { return m_vehicle == nullptr; }
    bool IsSteamLocomotive() const override;
    bool IsPoweredEngine() const override;
    std::string GetDescription() const override;
    DrivingCabInterior* GetInterior() override { return nullptr; }
    bool IsInEnclosedTunnel() const override;
    WorldCoordinate GetPosition() const override;
    DrivingVehicle* GetNeighbour(int32_t link) override;
    bool IsReversed() const override;
    bool IsLinkReversed() const override;
    bool GetHighBeam() const override;
    void SetHighBeam(bool on) override;
    bool GetDitchFlash() const override;
    void SetDitchFlash(bool on) override;

private:
    DrivingTrainOverTrainControls& m_owner;
    TrainVehicle* m_vehicle;
};

class DrivingTrainOverTrainControls : public DrivingTrain
{
public:
    // Switches a junction the train found ahead or behind to its next
    // setting; true when it did. Without one no junction is switched.
    using JunctionSwitch = std::function<bool(TrackObject& junction)>;

    explicit DrivingTrainOverTrainControls(TrainControls& train, JunctionSwitch switchJunction = {});
    ~DrivingTrainOverTrainControls() override;

    TrainControls& GetTrainControls() const { return m_train; }
    // The adapter of one of the train's vehicles (null for another's).
    DrivingVehicle* FindVehicle(const TrainVehicle* vehicle);
    float GetCountdown() const { return m_countdown; }
    bool HasFocus() const { return m_focused; }

    uint32_t GetId() const override;
    std::string GetDisplayName() const override;
    bool IsHiddenFromConsistMenu() const override { return false; }
    const std::vector<DrivingVehicle*>& GetVehicles() override;
    DrivingVehicle* GetActiveVehicle() override;
    void SetActiveVehicle(DrivingVehicle* vehicle, bool copySummary) override;
    bool IsDrivableByPlayer() const override;
    int32_t GetControlMode() const override;
    TrainControlsBase& GetControls() override;
    void StepThrottle(int32_t direction) override;
    float GetSpeed() const override;
    bool AnyHandbrakeOn() const override;
    void SetHandbrakes(bool applied) override;
    bool GetHeadlights() const override;
    void SetHeadlights(bool on) override;
    int32_t GetPantographState() const override;
    void SetPantographState(int32_t state) override;
    void ToggleBell() override;
    void SoundHorn(bool on) override;
    void TurnAround() override;
    bool ToggleNextJunction(bool forward) override;
    void SetFocusState(bool focused) override { m_focused = focused; }
    void SetCountdown(float seconds) override { m_countdown = seconds; }
    void PostMessage(const std::string& major, const std::string& minor) override;

private:
    void Sync();

    TrainControls& m_train;
    JunctionSwitch m_switchJunction;
    std::vector<std::unique_ptr<DrivingVehicleOverTrainVehicle>> m_adapters;
    std::vector<DrivingVehicle*> m_vehicles;
    DrivingVehicle* m_active = nullptr;
    bool m_focused = false;
    float m_countdown = 0.0f;
};
