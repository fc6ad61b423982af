#pragma once

#include "containers/TagContainer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CXStream;

// Rules of full map objects that need no object to state: the next automatic name, the stepped roll and the session
// profile record. (The "pfx" switches and the thinning rules are every
// placed object's, beside MapKindBase.)

// The next automatic name "base n": one more than the largest number that
// follows base (prefix match ignoring ASCII case, '?' in base matching any
// character) in the names given, at least 1.
std::string NextAutoName(const std::string& base, const std::vector<std::string>& names);

// The roll a map object takes: rounded to the nearest multiple of step (no
// rounding for a step that is not above 0, where the division would have no
// result), then kept within [minimum, maximum], the lower bound tested first.
float SteppedRoll(float value, float step, float minimum, float maximum);

// The rectangle a placed object covers in the visibility grid's 20 m units:
// radius 16000 m for a backdrop, 2 m for a small object, else 20 m.
struct MapObjectGridRect
{
    int32_t minX, maxX, minY, maxY;
};
MapObjectGridRect GridRectOf(int16_t cellX, int16_t cellY, float x, float y, bool backdrop, bool small);

// The parts of a map object its session profile record carries: the script's
// property soup and the product queues' records.
class MapObjectProfileParts
{
public:
    virtual ~MapObjectProfileParts() = default;
    // Unassigned: no properties.
    virtual TagContainer GetProperties() = 0;
    virtual void SetProperties(const TagContainer& properties) = 0;
    virtual uint32_t QueueCount() = 0;
    virtual void WriteQueue(uint32_t index, CXStream& stream) = 0;
    // False when the record could not be read.
    virtual bool ReadQueue(uint32_t index, CXStream& stream) = 0;
    // Reads one saved queue record into a scratch queue and drops it; false
    // when the record could not be read.
    virtual bool SkipQueue(CXStream& stream) = 0;
    virtual void RefreshQueues() = 0;
};

// The profile record: u32 102, an empty string, u8 has properties, the
// binary soup when it has, u32 queue count, each queue's record.
void SaveMapObjectProfile(CXStream& stream, MapObjectProfileParts& parts);
// Versions 100 to 102 (the string of 102 dropped; 100 without queues). A
// queue count other than the object's logs "MapObject::LoadProfileData> Saved
// data doesn't match asset" and skips the saved queues, stopping at the end
// of the stream or the first record that cannot be read. hasProfileData false
// logs "MapObject::LoadProfileData> profile doesnt fully match map" and reads
// nothing. False when the record was not read whole.
bool LoadMapObjectProfile(CXStream& stream, bool hasProfileData, MapObjectProfileParts& parts);
