#pragma once

#include "containers/TagContainer.h"

#include <cstdint>

class CXStream;

// The session profile record every placed object with profile data (spec
// bit 25) carries: the script's property soup and its product queues.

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
