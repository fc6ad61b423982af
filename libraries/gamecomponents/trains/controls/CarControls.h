#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "air/Pneumatic.h"

class CXStream;
class EngineSpec;
class TrainCarPhysics;
class TrainCarPhysicsCore;
class TrainControlsBase;

// The brake equipment of one car: triple valve, brake cylinders and the pipes
// coupled to the neighbouring cars. Air moves every step by the handle positions
// the car reads from its train's control values. Every controls object the
// program makes is an EngineControls or a SteamEngineControls (made only by the
// engine spec's CreateControls); this class is their base.
class CarControls
{
public:
    explicit CarControls(TrainCarPhysics& physics);
    virtual ~CarControls();
    CarControls(const CarControls&) = delete;
    CarControls& operator=(const CarControls&) = delete;

    // Air through the engaged couplings to the next car.
    virtual void ExchangeAirWithNeighbour(float dt, CarControls& next);
    virtual void Update(float dt);
    virtual bool SetSpec(const std::shared_ptr<EngineSpec>& spec) = 0;
    virtual double GetConsumablesMass() { return 0.0; }
    virtual void Save(CXStream& stream, uint32_t version) const = 0;
    virtual void Load(CXStream& stream, uint32_t version) = 0;
    virtual bool GetEngineParam(std::string_view /*name*/, float& /*value*/) { return false; }
    virtual bool SetEngineSetting(std::string_view name, float value);
    virtual bool GetEngineSetting(std::string_view name, float& value);
    virtual void ApplyTraction(float /*dt*/, TrainCarPhysicsCore& /*core*/) {}
    virtual double GetTractiveEffortDemand(float /*dt*/, TrainCarPhysicsCore* /*core*/) { return 0.0; }
    virtual void UpdateRunningGear(TrainCarPhysics& /*physics*/) {}
    virtual void OnMovedMomentum(double /*momentum*/, double /*dt*/) {}
    virtual double GetResistanceAtMaxSpeed() { return 0.0; }
    virtual void WriteReplicationData(uint32_t kind, int32_t level, CXStream& stream) const;
    virtual bool ReadReplicationData(uint32_t kind, int32_t level, CXStream& stream);
    virtual void WriteAirState(CXStream& stream) const;
    virtual void ReadAirState(CXStream& stream);

    TrainCarPhysics& GetPhysics() const { return *m_physics; }
    TrainCarPhysicsCore* GetCore() const;
    const std::shared_ptr<EngineSpec>& GetSpec() const { return m_spec; }

    TrainControlsBase* train = nullptr;
    uint8_t reversed = 0;
    Pneumatic brakePipe{0.2};
    Pneumatic epReservoirPipe{0.2};
    Pneumatic no3Pipe;
    Pneumatic no4Pipe;
    Pneumatic auxReservoir{0.0409678};
    Pneumatic brakeCylinder{0.01032387};
    Pneumatic independentBrakeCylinder;
    Pneumatic reservedVolumes[3];
    double scriptBrakePressure = 0.0;
    float brakePipeEfficiency = 1.0f;
    uint8_t handBrake = 0;

protected:
    std::shared_ptr<EngineSpec> m_spec;

private:
    TrainCarPhysics* m_physics;
};

// The largest of the automatic and independent cylinders and the script's floor.
double GetBrakeCylinderPressure(const CarControls& controls);
// The train's reverser as this car sees it; neutral in no train or with the hand brake on.
int32_t GetEffectiveReverser(const CarControls& controls);
