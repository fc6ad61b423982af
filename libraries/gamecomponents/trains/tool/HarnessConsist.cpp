/*
 * Assembles a consist from harness vehicles and moves it without the train's own physics passes.
 * Cars are added front to back, joined to the train by Assemble, and then advanced by Step, which
 * runs the controls and the air exchange before moving all cars as one body. The car cores'
 * momenta carry the motion from one step to the next. Engine specs are loaded here from
 * configuration files too.
 */
#include "HarnessConsist.h"

#include <cmath>

#include "containers/TagContainer.h"
#include "controls/CarControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"
#include "spec/EngineSpecCache.h"
#include "streams/CXStreamFile.h"
#include "text/CXString.h"

HarnessConsist::HarnessConsist() : m_train(std::make_unique<TrainControls>(m_world, 0)) {}

HarnessConsist::~HarnessConsist()
{
    // The vehicles leave the train while it still exists, whatever order the members are destroyed
    // in.
    for (auto& v : m_vehicles)
        v->SetTrain(nullptr);
}

// Adds a car behind the last one. The vehicles are held by pointer, so the reference returned
// stays good when more are added.
HarnessVehicle& HarnessConsist::AddVehicle(const std::string& name, double mass,
                                           const std::shared_ptr<EngineSpec>& spec, bool engine, float length)
{
    auto vehicle = std::make_unique<HarnessVehicle>(name, mass, engine, length / 2.0f, length / 2.0f);
    vehicle->SetEngineSpec(spec);
    if (!m_vehicles.empty()) {
        HarnessVehicle& last = *m_vehicles.back();
        HarnessVehicle::Couple(last, 2, *vehicle, 1);
        // Track distances are those of the cars' middles: behind a 20 m car at 0, another 20 m car
        // stands at 0 - 10 - 10 = -20.
        vehicle->SetTrackDistance(last.GetTrackDistance() - last.GetRearLength() - vehicle->GetFrontLength());
    }
    m_vehicles.push_back(std::move(vehicle));
    return *m_vehicles.back();
}

void HarnessConsist::Assemble(int32_t physicsModel)
{
    // The model is in place before the first car joins, and the setter runs again once all are in
    // the train.
    m_train->physicsModel = physicsModel;
    for (auto& v : m_vehicles) {
        v->SetTrain(m_train.get());
        v->UpdateMass();
    }
    m_train->SetTrainPhysicsModel(physicsModel);
}

void HarnessConsist::SetGradient(double gradient)
{
    for (auto& v : m_vehicles)
        v->SetGradient(gradient);
}

void HarnessConsist::Step(float dt)
{
    const std::vector<TrainVehicle*>& cars = m_train->GetVehicles();
    for (TrainVehicle* car : cars) {
        // The cast is unchecked, so every car in this train must be a HarnessVehicle.
        static_cast<HarnessVehicle*>(car)->UpdateMass();
        if (CarControls* c = car->GetControls())
            c->Update(dt);
    }
    // Writing the bound as i + 1 keeps an empty consist from wrapping round below zero.
    for (size_t i = 0; i + 1 < cars.size(); ++i) {
        CarControls* a = cars[i]->GetControls();
        CarControls* b = cars[i + 1]->GetControls();
        if (a && b) {
            // Both cars take a turn, and the second exchange already sees what the first one
            // changed.
            a->ExchangeAirWithNeighbour(dt, *b);
            b->ExchangeAirWithNeighbour(dt, *a);
        }
    }
    m_speed = HarnessMoveTrain(*m_train, dt);
    m_distance += m_speed * double(dt);
    m_train->SetStopped(std::fabs(m_speed) < 0.1);
}

// For example, 1000 kg and 3000 kg with a momentum of 2000 each give 4000 / 4000 = 1 m/s for both.
// The speed returned is signed along the train.
double HarnessMoveTrain(TrainControls& train, float dt)
{
    const std::vector<TrainVehicle*> cars = train.GetVehicles();
    // The consist moves as one body: the mean of the cars' momenta along the train.
    double momentum = 0.0, mass = 0.0;
    for (TrainVehicle* car : cars) {
        if (const TrainCarPhysicsCore* core = car->GetCore()) {
            // A car keeps its momentum in its own direction, so one that is turned counts with the
            // opposite sign.
            momentum += car->IsReversedInTrain() ? -core->momentum : core->momentum;
            mass += core->mass;
        }
    }
    // Without any mass the train stands still instead of dividing by zero.
    double speed = mass > 0.0 ? momentum / mass : 0.0;
    // An endless or undefined speed would otherwise be written back into every car's momentum.
    if (!std::isfinite(speed))
        speed = 0.0;
    const double moved = speed * double(dt);
    for (TrainVehicle* car : cars) {
        if (auto* harness = dynamic_cast<HarnessVehicle*>(car))
            harness->MoveAlongTrack(moved);
        if (TrainCarPhysicsCore* core = car->GetCore()) {
            const double own = core->mass * speed * (car->IsReversedInTrain() ? -1.0 : 1.0);
            // With no time passed there is no motion to work with, so the momentum is written
            // directly.
            if (dt > 0.0f)
                core->SetMovedMomentum(own, dt);
            else
                core->momentum = own;
        }
        if (CarControls* c = car->GetControls())
            c->UpdateRunningGear(*car);
    }
    return speed;
}

// On failure the result is null and error says why; on success error is left as it was.
std::shared_ptr<EngineSpec> LoadEngineSpec(const std::string& path, std::string& error)
{
    CXStreamFile file;
    if (!file.Open(CXString(path.c_str()), 1)) {
        error = "cannot open " + path;
        return nullptr;
    }
    TagContainer config = TagContainer::MakeNew();
    const bool read = config.LoadFromStream(file, false);
    // Closed before the result is looked at, so a failed read leaves no open file.
    file.Close();
    if (!read) {
        error = "cannot read " + path + " as a configuration";
        return nullptr;
    }
    // A file without these tags still gives a spec, with an empty id and build 2.8.
    const KUID kuid = config.GetAsKUID("kuid", KUID());
    const float build = config.GetFloat("holvar-build", 2.8f);
    return EngineSpecCache::Make(kuid, config, build);
}
