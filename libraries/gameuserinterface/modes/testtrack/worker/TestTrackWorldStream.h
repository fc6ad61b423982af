#pragma once

#include <cstdint>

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
