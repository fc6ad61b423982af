#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "train/TrainControls.h"

class EngineSpec;

// A train of harness vehicles on one gradient and the step that runs it: every
// car's controls (brakes, traction, physics core), the air through every engaged
// coupling both ways, then the consist moves as one body and hands the moved
// momentum back to each core.
class HarnessConsist
{
public:
    HarnessConsist();
    ~HarnessConsist();

    // Appends a vehicle coupled to the rear of the last one; the spec gives its controls.
    HarnessVehicle& AddVehicle(const std::string& name, double mass, const std::shared_ptr<EngineSpec>& spec,
                               bool engine, float length);
    // Puts every vehicle into the train (front first) with the physics model.
    void Assemble(int32_t physicsModel);
    void SetGradient(double gradient);
    void Step(float dt);

    TrainControls& Train() { return *m_train; }
    HarnessWorld& World() { return m_world; }
    HarnessVehicle& Vehicle(size_t i) { return *m_vehicles[i]; }
    size_t Count() const { return m_vehicles.size(); }
    double Speed() const { return m_speed; }
    double Distance() const { return m_distance; }

private:
    HarnessWorld m_world;
    std::unique_ptr<TrainControls> m_train;
    std::vector<std::unique_ptr<HarnessVehicle>> m_vehicles;
    double m_speed = 0.0;
    double m_distance = 0.0;
};

// The harness's movement: the train's cars move as one body at the mean of their
// momenta, and each core is handed back its share; then the running gear.
// The speed it moved at.
double HarnessMoveTrain(TrainControls& train, float dt);

// Reads a "config.txt" file into an engine spec (a steam spec when it holds "steam").
std::shared_ptr<EngineSpec> LoadEngineSpec(const std::string& path, std::string& error);
