// The drive's part of a saved game (little-endian), after the world's:
//
//   offset  size  meaning
//   0       4     tag "DRV1"
//   4       4     vehicle count N, 1 .. kMaxVehicles
//   8       16N   per vehicle, front first: its reference point on the track
//                 (Trackpos stream form: u32 null flag, i32 stretch, f32
//                 distance, u32 forward)
//   8+16N   4     the train's velocity (f32, m/s)
//   +4      4     throttle (f32, 0 .. 1)
//   +8      4     reverser (u32: 0 backward, 1 neutral, 2 forward)
//   +12     4     train brake setting (f32)
//   +16     8     track distance so far (f64, m)
//   +24     8     physics distance so far (f64, m)

#include "DriveSavedState.h"

#include "streams/CXStream.h"

#include <cmath>
#include <cstring>

namespace drive {

namespace {

constexpr uint64_t kHeaderBytes = 8, kPositionBytes = 16, kTailBytes = 32;

void Put32(CXStream& s, uint32_t value) { s.Write(&value, 4); }
void PutFloat(CXStream& s, float value) { s.Write(&value, 4); }
void PutDouble(CXStream& s, double value) { s.Write(&value, 8); }

template <typename T>
T Take(CXStream& s)
{
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    s.ReadBytes(bytes, sizeof bytes);
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

void DriveSavedState::Write(CXStream& stream) const
{
    Put32(stream, kTag);
    Put32(stream, uint32_t(vehicles.size()));
    for (const Trackpos& at : vehicles)
        at.Write(stream);
    PutFloat(stream, velocity);
    PutFloat(stream, throttle);
    Put32(stream, uint32_t(reverser));
    PutFloat(stream, brakeSetting);
    PutDouble(stream, trackDistance);
    PutDouble(stream, physicsDistance);
}

bool DriveSavedState::Read(CXStream& stream, WorldCel* cel, std::string& error)
{
    if (stream.GetBytesLeft() < kHeaderBytes || Take<uint32_t>(stream) != kTag) {
        error = "it holds no drive";
        return false;
    }
    const uint32_t count = Take<uint32_t>(stream);
    if (count == 0 || count > kMaxVehicles || stream.GetBytesLeft() < count * kPositionBytes + kTailBytes) {
        error = "its train of " + std::to_string(count) + " vehicles does not fit in it";
        return false;
    }
    DriveSavedState read;
    for (uint32_t i = 0; i < count; ++i) {
        Trackpos at;
        at.Read(stream, cel);
        if (!at.IsValid()) {
            error = "vehicle " + std::to_string(i + 1) + " stands off the route's track";
            return false;
        }
        read.vehicles.push_back(at);
    }
    read.velocity = Take<float>(stream);
    read.throttle = Take<float>(stream);
    read.reverser = int32_t(Take<uint32_t>(stream));
    read.brakeSetting = Take<float>(stream);
    read.trackDistance = Take<double>(stream);
    read.physicsDistance = Take<double>(stream);
    if (!std::isfinite(read.velocity) || !(read.throttle >= 0.0f && read.throttle <= 1.0f) || read.reverser < 0 ||
        read.reverser > 2 || !std::isfinite(read.brakeSetting) || !std::isfinite(read.trackDistance) ||
        !std::isfinite(read.physicsDistance)) {
        error = "its handles or distances are out of range";
        return false;
    }
    *this = std::move(read);
    return true;
}

} // namespace drive
