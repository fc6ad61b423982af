// The drive's part of a saved game (little-endian), after the world's:
//
//   offset  size  meaning
//   0       4     tag "DRV3"
//   4       4     vehicle count N, 1 .. kMaxVehicles
//   8       16N   per vehicle, front first: its reference point on the track
//                 (Trackpos stream form: u32 null flag, i32 stretch, f32
//                 distance, u32 forward)
//   8+16N   8N    per vehicle, front first: its asset (KUID stream form:
//                 i32 content id, u32 packed user id and version)
//   8+24N   4N    per vehicle, front first: 1 when it stands turned in its
//                 train, else 0 (u32)
//   8+28N   4     the train's velocity (f32, m/s)
//   +4      4     throttle (f32, 0 .. 1)
//   +8      4     reverser (u32: 0 backward, 1 neutral, 2 forward)
//   +12     4     train brake setting (f32)
//   +16     8     track distance so far (f64, m)
//   +24     8     physics distance so far (f64, m)
//   +32     4     steam handles kept (u32: 0 none, 1 the two below)
//   +36     4     the steam regulator (f32, 0 .. 1)
//   +40     4     the steam reverser (f32, -1 .. 1)
//   +44     4     the block's length, 60 + 28N (u32)
//   +48     4     tag "DRV3" again
//
// The second block ("DRV2", length 60 + 24N, closing tag "DRV2") had no
// facings; it still reads, every vehicle forward. The first ("DRV1") had
// neither the assets, the steam handles nor the closing length and tag; it
// still reads, with no consist.

#include "DriveSavedState.h"

#include "streams/CXStream.h"

#include <cmath>
#include <cstring>

namespace drive {

namespace {

constexpr uint64_t kHeaderBytes = 8, kPositionBytes = 16, kKuidBytes = 8, kFacingBytes = 4, kTailBytes = 32,
                   kSteamBytes = 12, kClosingBytes = 8;

void Put32(CXStream& s, uint32_t value)
{
    s.Write(&value, 4);
}
void PutFloat(CXStream& s, float value)
{
    s.Write(&value, 4);
}
void PutDouble(CXStream& s, double value)
{
    s.Write(&value, 8);
}

template <typename T>
T Take(CXStream& s)
{
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    s.ReadBytes(bytes, sizeof bytes);
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A whole block of count vehicles: a third one, or a second (no facings).
uint64_t BlockBytes(uint64_t count, bool facings = true)
{
    return kHeaderBytes + count * (kPositionBytes + kKuidBytes + (facings ? kFacingBytes : 0)) + kTailBytes +
           kSteamBytes + kClosingBytes;
}

} // namespace

void DriveSavedState::Write(CXStream& stream) const
{
    Put32(stream, kTag);
    Put32(stream, uint32_t(vehicles.size()));
    for (const Trackpos& at : vehicles)
        at.Write(stream);
    for (size_t i = 0; i < vehicles.size(); ++i)
        WriteKUIDToStream(stream, i < consist.size() ? consist[i] : KUID::Null());
    for (size_t i = 0; i < vehicles.size(); ++i)
        Put32(stream, i < turned.size() && turned[i] ? 1u : 0u);
    PutFloat(stream, velocity);
    PutFloat(stream, throttle);
    Put32(stream, uint32_t(reverser));
    PutFloat(stream, brakeSetting);
    PutDouble(stream, trackDistance);
    PutDouble(stream, physicsDistance);
    Put32(stream, steam ? 1u : 0u);
    PutFloat(stream, steam ? regulator : 0.0f);
    PutFloat(stream, steam ? steamReverser : 0.0f);
    Put32(stream, uint32_t(BlockBytes(vehicles.size())));
    Put32(stream, kTag);
}

bool DriveSavedState::Read(CXStream& stream, WorldCel* cel, std::string& error)
{
    const uint32_t tag = stream.GetBytesLeft() < kHeaderBytes ? 0 : Take<uint32_t>(stream);
    if (tag != kTag && tag != kSecondTag && tag != kFirstTag) {
        error = "it holds no drive";
        return false;
    }
    const bool first = tag == kFirstTag, facings = tag == kTag;
    const uint32_t count = Take<uint32_t>(stream);
    const uint64_t rest = first ? count * kPositionBytes + kTailBytes : BlockBytes(count, facings) - kHeaderBytes;
    if (count == 0 || count > kMaxVehicles || stream.GetBytesLeft() < rest) {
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
    for (uint32_t i = 0; !first && i < count; ++i) {
        const KUID kuid = ReadKUIDFromStream(stream);
        if (kuid.IsNull()) {
            error = "vehicle " + std::to_string(i + 1) + " names no asset";
            return false;
        }
        read.consist.push_back(kuid);
    }
    for (uint32_t i = 0; facings && i < count; ++i) {
        const uint32_t turned = Take<uint32_t>(stream);
        if (turned > 1) {
            error = "vehicle " + std::to_string(i + 1) + " faces no way";
            return false;
        }
        read.turned.push_back(turned == 1);
    }
    read.velocity = Take<float>(stream);
    read.throttle = Take<float>(stream);
    read.reverser = int32_t(Take<uint32_t>(stream));
    read.brakeSetting = Take<float>(stream);
    read.trackDistance = Take<double>(stream);
    read.physicsDistance = Take<double>(stream);
    if (!first) {
        const uint32_t steam = Take<uint32_t>(stream);
        read.steam = steam == 1;
        read.regulator = Take<float>(stream);
        read.steamReverser = Take<float>(stream);
        const uint32_t length = Take<uint32_t>(stream);
        const uint32_t closing = Take<uint32_t>(stream);
        if (steam > 1 || (read.steam && !(read.regulator >= 0.0f && read.regulator <= 1.0f)) ||
            (read.steam && !(read.steamReverser >= -1.0f && read.steamReverser <= 1.0f))) {
            error = "its steam handles are out of range";
            return false;
        }
        if (length != BlockBytes(count, facings) || closing != tag) {
            error = "its closing length and tag are not its own";
            return false;
        }
    }
    if (!std::isfinite(read.velocity) || !(read.throttle >= 0.0f && read.throttle <= 1.0f) || read.reverser < 0 ||
        read.reverser > 2 || !std::isfinite(read.brakeSetting) || !std::isfinite(read.trackDistance) ||
        !std::isfinite(read.physicsDistance)) {
        error = "its handles or distances are out of range";
        return false;
    }
    *this = std::move(read);
    return true;
}

bool DriveSavedState::ReadConsist(CXStream& file, std::vector<KUID>& consist, std::string& error,
                                  std::vector<bool>* turned)
{
    const uint64_t size = file.GetSize();
    if (size < BlockBytes(1, false)) {
        error = "it is too short to end in a drive";
        return false;
    }
    file.Seek(int64_t(size - kClosingBytes), 0);
    const uint32_t length = Take<uint32_t>(file);
    const uint32_t closing = Take<uint32_t>(file);
    const bool facings = closing == kTag;
    if ((closing != kTag && closing != kSecondTag) || length < BlockBytes(1, facings) || length > size ||
        length > BlockBytes(kMaxVehicles, facings)) {
        error = "it ends in no drive that keeps its train";
        return false;
    }
    file.Seek(int64_t(size - length), 0);
    const uint32_t tag = Take<uint32_t>(file);
    const uint32_t count = Take<uint32_t>(file);
    if (tag != closing || count == 0 || count > kMaxVehicles || BlockBytes(count, facings) != length) {
        error = "its drive's length is not that of its train";
        return false;
    }
    file.Seek(int64_t(size - length + kHeaderBytes + count * kPositionBytes), 0);
    std::vector<KUID> read;
    for (uint32_t i = 0; i < count; ++i) {
        const KUID kuid = ReadKUIDFromStream(file);
        if (kuid.IsNull()) {
            error = "vehicle " + std::to_string(i + 1) + " names no asset";
            return false;
        }
        read.push_back(kuid);
    }
    std::vector<bool> faced(count, false);
    for (uint32_t i = 0; facings && i < count; ++i) {
        const uint32_t value = Take<uint32_t>(file);
        if (value > 1) {
            error = "vehicle " + std::to_string(i + 1) + " faces no way";
            return false;
        }
        faced[i] = value == 1;
    }
    consist = std::move(read);
    if (turned)
        *turned = std::move(faced);
    return true;
}

} // namespace drive
