#pragma once

#include <memory>
#include <vector>

#include "channels/ValueLink.h"
#include "controls/EngineControls.h"
#include "steam/SteamComponents.h"

class SteamEngineSpec;

// A steam locomotive's controls: the locomotive's brakes and compressor as in
// EngineControls, plus the steam plant built from its spec. Each step runs the
// plant in a fixed order (fire, boiler, safety valves, fusible plug, chest,
// cylinders and running gear: the cylinders' work and steam are taken over the
// turn of the cranks, never sampled at one crank position), lets the injectors and the fireman take
// water and coal from the train's loads, and publishes the exhaust and
// safety-valve flows on the vehicle's value channels. The simple physics model
// drives the plant from the throttle lever; the realistic model takes regulator,
// cut-off, injectors, blower and firing from the cab unless the automatic
// fireman is on.
class SteamEngineControls : public EngineControls
{
public:
    static constexpr uint32_t kRecordVersion = 4;
    static constexpr uint32_t kMaxSavedCylinders = 64;

    explicit SteamEngineControls(TrainCarPhysics& physics);
    ~SteamEngineControls() override;

    bool SetSpec(const std::shared_ptr<EngineSpec>& spec) override;
    void Update(float dt) override;
    double GetConsumablesMass() override;
    void Save(CXStream& stream, uint32_t version) const override;
    void Load(CXStream& stream, uint32_t version) override;
    bool GetEngineParam(std::string_view name, float& value) override;
    bool SetEngineSetting(std::string_view name, float value) override;
    bool GetEngineSetting(std::string_view name, float& value) override;
    void ApplyTraction(float dt, TrainCarPhysicsCore& core) override;
    double GetTractiveEffortDemand(float dt, TrainCarPhysicsCore* core) override;
    void UpdateRunningGear(TrainCarPhysics& physics) override;
    void OnMovedMomentum(double momentum, double dt) override;
    virtual double GetWheelAngularVelocity() const;
    virtual double GetSteamChestPressure() const;

    void AddCoal(double mass);
    // 0 empty .. 1 full, by the spec's minimum and maximum volumes.
    float GetWaterLevel() const;

    const std::shared_ptr<SteamEngineSpec>& GetSteamSpec() const { return m_steamSpec; }

    std::unique_ptr<SteamFirebox> firebox;
    std::unique_ptr<SteamBoiler> boiler;
    std::unique_ptr<SteamChest> steamChest;
    std::vector<std::unique_ptr<SteamCylinder>> cylinders;
    std::unique_ptr<SteamCylinderSet> cylinderSet;
    std::unique_ptr<SteamRunningGear> runningGear;
    std::unique_ptr<SteamReliefValve> lowSafetyValve, highSafetyValve, fusiblePlug;
    double fusiblePlugVolume = 0;
    SteamWaterTank tankA, tankB;
    int32_t legacyPistonCount = 0;
    SteamTankLink tankLink;
    SteamPressureRegulator regulators[3];

    double regulator = 0, cutoff = 0, coalRate = 0, shovelTimer = 0, injector = 0, injector2 = 0, blower = 0,
           reservedA = 0, reservedB = 0;
    uint8_t lowValveReported = 0, highValveReported = 0;
    double waterDue = 0;
    int32_t reservedWord = 0;

    // Published values, by channel name.
    ValueLink stack, cylDrainL, cylDrainR, whistle, generator, lowPressureValve, highPressureValve, blow0, blow1,
        fireTemperatureLink, boilerTemperatureLink;

private:
    void BuildPlant(const SteamEngineSpec& spec);
    // The valve gear and the cranks hold the cylinders of the list again.
    void RebindCylinders();
    bool Simple() const;

    std::shared_ptr<SteamEngineSpec> m_steamSpec;
};
