/*
 * Frames two kinds of state as bytes: a whole world that seeds a worker, as blocks with their
 * lengths in front, and a snapshot, as a kind byte followed by two parts without lengths. The
 * world reader finds each block by its length, whereas the snapshot reader relies on LoadNodeList
 * stopping where SaveNodeList did. Each load function must therefore keep the sequence of its save
 * function.
 */
#include "worker/TestTrackWorldStream.h"

#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace {

// extra raises the length written without adding bytes: a section of 100 bytes with extra 8 is
// written as 108, a ground block of 100 bytes with extra 0 as 100.
bool WriteBlock(CXStream& stream, CXStreamDynamicBuffer& data, uint64_t extra)
{
    const uint64_t size = data.GetSize();
    stream.WriteU64(size + extra);
    return stream.Write(data.GetData(), size) == size && !stream.HasFailed();
}

} // namespace

bool TestTrackSaveWorldState(TestTrackWorldParts& world, CXStream& stream)
{
    CXStreamDynamicBuffer ground;
    if (!world.SaveGround(ground) || !WriteBlock(stream, ground, 0))
        return false;
    for (int32_t s = 0; s < TestTrackWorldParts::kSectionCount; ++s) {
        CXStreamDynamicBuffer section;
        if (!world.SaveSection(TestTrackWorldParts::Section(s), section) || !WriteBlock(stream, section, 8))
            return false;
    }
    return true;
}

bool TestTrackLoadWorldState(TestTrackWorldParts& world, CXStream& stream)
{
    world.Empty();
    uint64_t length = 0;
    if (stream.GetBytesLeft() < 8) {
        Zel::LogWarning("TestTrack::LoadWorldState> no ground block");
        return false;
    }
    stream.ReadU64(length);
    int64_t start = stream.GetPosition();
    if (length > stream.GetBytesLeft()) {
        Zel::LogWarning("TestTrack::LoadWorldState> ground block of %llu bytes beyond the stream",
                        static_cast<unsigned long long>(length));
        return false;
    }
    world.LoadGround(stream, length);
    stream.Seek(start + int64_t(length), 0);
    for (int32_t s = 0; s < TestTrackWorldParts::kSectionCount; ++s) {
        // Taken before the length is read, unlike the ground's start, because a section's length
        // counts its own 8 bytes: a section at 40 with length 108 ends at 148.
        start = stream.GetPosition();
        if (stream.GetBytesLeft() < 8) {
            Zel::LogWarning("TestTrack::LoadWorldState> section %d missing", int(s));
            return false;
        }
        stream.ReadU64(length);
        // The test for less than 8 comes first, as the unsigned subtraction would wrap round to a
        // huge number.
        if (length < 8 || length - 8 > stream.GetBytesLeft()) {
            Zel::LogWarning("TestTrack::LoadWorldState> section %d of %llu bytes does not fit", int(s),
                            static_cast<unsigned long long>(length));
            return false;
        }
        world.LoadSection(TestTrackWorldParts::Section(s), stream, length - 8);
        stream.Seek(start + int64_t(length), 0);
        // The drivers find the trains' scripts run once.
        if (s == TestTrackWorldParts::kTrains)
            world.RunScriptsOnce();
    }
    return true;
}

std::unique_ptr<TestTrackSnapshot> TestTrackTakeSnapshot(TestTrackSnapshotParts& world, uint8_t kind)
{
    CXStreamDynamicBuffer buffer;
    buffer.WriteByte(kind);
    world.SaveNodeList(buffer, kind);
    world.SaveObjects(buffer);
    auto snapshot = std::make_unique<TestTrackSnapshot>();
    snapshot->kind = kind;
    snapshot->time = world.GetClockTime();
    snapshot->data.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
    return snapshot;
}

bool TestTrackApplySnapshot(TestTrackSnapshotParts& world, const TestTrackSnapshot& snapshot)
{
    if (snapshot.data.empty()) {
        Zel::LogWarning("TestTrack::ApplySnapshot> an empty snapshot");
        return false;
    }
    CXStreamDynamicBuffer buffer;
    buffer.Write(snapshot.data.data(), snapshot.data.size());
    buffer.Seek(0, 0);
    uint8_t kind = 0;
    buffer.ReadBytes(&kind, 1);
    // Both results are kept and joined at the end, so a node list that fails still lets the
    // scripts run, the objects load and the clock be set.
    const bool nodes = world.LoadNodeList(buffer, kind);
    world.RunScriptsOnce();
    const bool objects = world.LoadObjects(buffer);
    world.SetClockTime(snapshot.time);
    return nodes && objects;
}
