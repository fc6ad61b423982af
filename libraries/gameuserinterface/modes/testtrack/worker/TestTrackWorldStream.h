#pragma once

#include "worker/TestTrackWorker.h"

#include <cstdint>
#include <memory>

class CXStream;

// The parts of a world that seed a worker world, each written and read by
// its own list's operations.
class TestTrackWorldParts
{
public:
    enum Section : int32_t
    {
        kTrack = 0,
        kObjects = 1,
        kTrains = 2,
        kDrivers = 3,
        kSectionCount = 4,
    };
    virtual ~TestTrackWorldParts() = default;
    virtual bool SaveGround(CXStream& stream) = 0;
    // The ground block is length bytes from the stream's position.
    virtual bool LoadGround(CXStream& stream, uint64_t length) = 0;
    virtual bool SaveSection(Section section, CXStream& stream) = 0;
    // The section's data is length bytes from the stream's position.
    virtual bool LoadSection(Section section, CXStream& stream, uint64_t length) = 0;
    // Objects, trains, stretches, vertices and ground go; the default layers stay.
    virtual void Empty() = 0;
    // The world's scripts once with a zero step.
    virtual void RunScriptsOnce() = 0;
};

// The in-memory stream that seeds a worker world: an u64 length and the
// ground block, then the track, object, train and driver sections, each an
// u64 length (counting its own 8 bytes) and the list's data. The reader
// goes by the lengths, so a list that reads less than its section leaves
// the next one whole; lengths beyond the stream are refused (false), with
// what was read kept.
bool TestTrackSaveWorldState(TestTrackWorldParts& world, CXStream& stream);
bool TestTrackLoadWorldState(TestTrackWorldParts& world, CXStream& stream);

// The state a snapshot frames: the replication node list (written and read
// with the snapshot's kind as its flag) and the object list's saved data.
class TestTrackSnapshotParts
{
public:
    virtual ~TestTrackSnapshotParts() = default;
    virtual void SaveNodeList(CXStream& stream, uint8_t kind) = 0;
    virtual bool LoadNodeList(CXStream& stream, uint8_t kind) = 0;
    virtual void SaveObjects(CXStream& stream) = 0;
    virtual bool LoadObjects(CXStream& stream) = 0;
    virtual void RunScriptsOnce() = 0;
    virtual float GetClockTime() = 0;
    virtual void SetClockTime(float t) = 0;
};

// A snapshot of the world: its kind byte, the node list, the objects.
std::unique_ptr<TestTrackSnapshot> TestTrackTakeSnapshot(TestTrackSnapshotParts& world, uint8_t kind);
// Loads it (the scripts run once between the node list and the objects) and
// sets the clock to its time; false for a snapshot without its kind byte.
bool TestTrackApplySnapshot(TestTrackSnapshotParts& world, const TestTrackSnapshot& snapshot);
