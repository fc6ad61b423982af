// The sample route driven in this process over a database of the sample
// content: the world's step with rendering off (simulated seconds per wall
// second), one frame drawn and read back at 1280x720 on Mesa (frames per
// second), and the time from loading the route to the first frame.

#include "DrivePng.h"
#include "DriveSampleContent.h"
#include "DriveRenderer.h"
#include "DriveRun.h"
#include "DriveSession.h"
#include "MapObjectAssetSpec.h"
#include "specs/TrackMeshSpecs.h"
#include "SpecAssetDatabase.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace drivebench {

// The sample content as the drive's tests install it: the route's vehicles
// need their bogeys, sounds and cabs, the session and the textures too.
bool SampleReady()
{
    static const bool ready = vosktest::SampleDriveContentInstalled();
    return ready;
}

std::unique_ptr<drive::DriveSession> Loaded(benchmark::State& state)
{
    auto session = std::make_unique<drive::DriveSession>();
    std::string error;
    if (!SampleReady() || !session->Load(drive::DriveRequest{}, error)) {
        state.SkipWithError(("the sample route does not load: " + error).c_str());
        return nullptr;
    }
    session->SetThrottle(1.0f);
    return session;
}

void DriveStepsWithoutRendering(benchmark::State& state)
{
    std::unique_ptr<drive::DriveSession> session = Loaded(state);
    if (!session)
        return;
    int64_t steps = 0;
    for (auto _ : state) {
        session->Step(drive::kDriveStepSeconds);
        ++steps;
    }
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(double(steps) * double(drive::kDriveStepSeconds), benchmark::Counter::kIsRate);
}
BENCHMARK(DriveStepsWithoutRendering)->Unit(benchmark::kMicrosecond);

void DriveFrameAt1280x720(benchmark::State& state)
{
    std::unique_ptr<drive::DriveSession> session = Loaded(state);
    if (!session)
        return;
    drive::DriveRenderer renderer;
    std::string error;
    if (!renderer.Start(1280, 720, VOSK_SOURCE_DIR "/data", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        session->Step(drive::kDriveStepSeconds);
        drive::DrivePicture picture;
        if (!renderer.Draw(*session, picture, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DriveFrameAt1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void DriveTimeToFirstFrame(benchmark::State& state)
{
    if (!SampleReady()) {
        state.SkipWithError("the sample content did not install");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<drive::DriveSession> session = Loaded(state);
        if (!session)
            return;
        drive::DriveRenderer renderer;
        drive::DrivePicture picture;
        std::string error;
        if (!renderer.Start(1280, 720, VOSK_SOURCE_DIR "/data", error) || !renderer.Draw(*session, picture, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}
BENCHMARK(DriveTimeToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace drivebench
