#pragma once

#include "worker/TestTrackWorkerWorldState.h"

#include "streams/CXStream.h"

#include <string>
#include <thread>

namespace vosktest {

// A train whose speed follows its throttle less a drag: the same steps give
// the same state bit for bit, so a restored state can be checked against a
// run made here.
class SimpleTrain : public TestTrackTrainState
{
public:
    static constexpr uint32_t kMagic = 0x54524E31u;

    void Save(CXStream& stream) override
    {
        stream.Write(&kMagic, sizeof kMagic);
        stream.Write(&throttle, sizeof throttle);
        stream.Write(&velocity, sizeof velocity);
        stream.Write(&odometer, sizeof odometer);
    }
    bool Load(CXStream& stream) override
    {
        uint32_t magic = 0;
        float values[3] = {};
        if (stream.ReadBytes(&magic, sizeof magic) != sizeof magic || magic != kMagic ||
            stream.ReadBytes(values, sizeof values) != sizeof values)
            return false;
        throttle = values[0];
        velocity = values[1];
        odometer = values[2];
        return true;
    }
    void Step(float dt) override
    {
        velocity += (2.0f * throttle - 0.05f * velocity) * dt;
        odometer += velocity * dt;
        stepThread = std::this_thread::get_id();
        ++steps;
    }
    void Sample(TestTrackWorldSample& sample) override
    {
        sample.assign(1, TestTrackTrainSample{});
        TestTrackTrainSample& train = sample[0];
        train.id = 7;
        train.displayName = "Test train";
        train.velocity = velocity;
        train.hasLead = true;
        train.leadOdometer = odometer;
        train.throttle = throttle;
        // An engine and two wagons.
        train.vehicles.resize(3);
        for (uint32_t i = 0; i < 3; ++i) {
            train.vehicles[i].id = 8 + i;
            train.vehicles[i].displayName = i == 0 ? "Engine" : "Wagon " + std::to_string(i);
            train.vehicles[i].tractiveForce = i == 0 ? 1000.0 * throttle : 0.0;
        }
    }

    float throttle = 0.0f;
    float velocity = 0.0f;
    float odometer = 0.0f;
    std::thread::id stepThread;
    int steps = 0;
};

} // namespace vosktest
