#include "world/TestTrackDrivingWorld.h"

#include "driver/DrivingTrainAdapters.h"

#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

#include <algorithm>

TestTrackDrivingWorld::TestTrackDrivingWorld(W2WorldState& world, TrainList& trains, Localiser localise,
                                             Poster toMainThread)
    : m_trains(trains), m_clock(*world.GetWorldClock()), m_localise(std::move(localise)),
      m_toMainThread(std::move(toMainThread))
{
}

TestTrackDrivingWorld::~TestTrackDrivingWorld() = default;

const std::vector<DrivingTrainOverTrainControls*>& TestTrackDrivingWorld::Live() const
{
    const std::vector<TrainControls*> trains = m_trains.GetTrains();
    // Adapters of trains the list no longer holds are retired untouched:
    // their trains may be gone.
    for (auto it = m_adapters.begin(); it != m_adapters.end();) {
        if (std::find(trains.begin(), trains.end(), it->first) == trains.end()) {
            m_retired.push_back(std::move(it->second));
            it = m_adapters.erase(it);
        } else {
            ++it;
        }
    }
    m_live.clear();
    for (TrainControls* train : trains) {
        auto found = m_adapters.find(train);
        if (train->GetVehicles().empty()) {
            // Emptied: its vehicles detach now, while the train still stands.
            if (found != m_adapters.end()) {
                found->second->GetVehicles();
                m_retired.push_back(std::move(found->second));
                m_adapters.erase(found);
            }
            continue;
        }
        if (found == m_adapters.end())
            found = m_adapters.emplace(train, std::make_unique<DrivingTrainOverTrainControls>(*train)).first;
        m_live.push_back(found->second.get());
    }
    return m_live;
}

DrivingTrainOverTrainControls* TestTrackDrivingWorld::AdapterOf(const TrainControls& train)
{
    for (DrivingTrainOverTrainControls* adapter : Live())
        if (&adapter->GetTrainControls() == &train)
            return adapter;
    return nullptr;
}

TrainControls* TestTrackDrivingWorld::TrainOf(const DrivingTrain& train) const
{
    for (DrivingTrainOverTrainControls* adapter : Live())
        if (adapter == &train)
            return &adapter->GetTrainControls();
    return nullptr;
}

void TestTrackDrivingWorld::Retire(const DrivingTrain& train)
{
    for (auto it = m_adapters.begin(); it != m_adapters.end(); ++it) {
        if (it->second.get() != &train)
            continue;
        it->second->GetVehicles();
        m_retired.push_back(std::move(it->second));
        m_adapters.erase(it);
        return;
    }
}

DrivingTrain* TestTrackDrivingWorld::FindTrain(uint32_t id)
{
    for (DrivingTrainOverTrainControls* adapter : Live())
        if (adapter->GetId() == id)
            return adapter;
    return nullptr;
}

size_t TestTrackDrivingWorld::GetTrainCount() const
{
    return Live().size();
}

DrivingTrain* TestTrackDrivingWorld::GetTrainAt(size_t index)
{
    const std::vector<DrivingTrainOverTrainControls*>& live = Live();
    return index < live.size() ? live[index] : nullptr;
}

void TestTrackDrivingWorld::PostToMainThread(const std::string& message, const std::string& argument)
{
    if (m_toMainThread)
        m_toMainThread(message, argument);
    else
        Zel::LogWarning("TestTrackDrivingWorld::PostToMainThread> \"%s\" has no main thread to go to",
                        message.c_str());
}

void TestTrackDrivingWorld::PostWorldJob(const std::string& job)
{
    Zel::LogWarning("TestTrackDrivingWorld::PostWorldJob> the test track runs no \"%s\"", job.c_str());
}

void TestTrackDrivingWorld::SetTimeMultiplier(float multiplier)
{
    m_clock.SetSpeedFactor(multiplier);
}
