/*
 * Writes and reads an object's saved profile: a version, a string, optional property tags and a
 * counted run of queues. The format has no field markers, so loading must read in exactly the
 * order saving wrote. Both functions reach the object only through MapObjectProfileParts, which
 * supplies and takes the properties and handles each queue's own bytes.
 */
#include "objects/MapKindProfile.h"

#include "files/TagDatabaseFile.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "text/CXString.h"

#include <cstdio>

namespace MapObjectRulesLocal
{
// The version written. Loading takes 100 to 102: queues follow the properties from 101 on, and the
// string after the version exists only in 102.
constexpr uint32_t kProfileVersion = 102;

void Log(const char* text) { VoskLogContext::LogToCurrent(3, text, KUID::Null()); }
} // namespace MapObjectRulesLocal

void SaveMapObjectProfile(CXStream& stream, MapObjectProfileParts& parts)
{
    const uint32_t version = MapObjectRulesLocal::kProfileVersion;
    stream.Write(&version, 4);
    // Written empty, but it must stay: a version 102 load reads a string here before the property
    // byte.
    stream.WriteString(CXString());
    const TagContainer properties = parts.GetProperties();
    const bool has = properties.IsAssigned();
    stream.WriteByte(has ? 1 : 0);
    if (has)
        TagDatabaseFile::WriteBinary(properties, stream);
    const uint32_t count = parts.QueueCount();
    stream.Write(&count, 4);
    for (uint32_t i = 0; i < count; ++i)
        parts.WriteQueue(i, stream);
}

bool LoadMapObjectProfile(CXStream& stream, bool hasProfileData, MapObjectProfileParts& parts)
{
    if (!hasProfileData) {
        MapObjectRulesLocal::Log("MapObject::LoadProfileData> profile doesnt fully match map");
        return false;
    }
    uint32_t version = 0;
    // A short read becomes version 0, which the range test below rejects.
    if (stream.ReadBytes(&version, 4) != 4)
        version = 0;
    if (version < 100 || version > 102) {
        char text[96];
        std::snprintf(text, sizeof text, "MapObject::LoadProfileData> Bad profile data version %d", int32_t(version));
        MapObjectRulesLocal::Log(text);
        return false;
    }
    if (version == 102) {
        CXString dropped;
        stream.ReadString(dropped);
    }
    uint8_t has = 0;
    if (stream.ReadBytes(&has, 1) != 1)
        return false;
    if (has) {
        TagContainer properties = TagContainer::MakeNew();
        if (!TagDatabaseFile::ReadBinary(properties, stream))
            return false;
        // Applied before the queues are read, so a queue failure further on returns false with the
        // new properties already set.
        parts.SetProperties(properties);
    }
    if (version == 100)
        return true;
    uint32_t count = 0;
    if (stream.ReadBytes(&count, 4) != 4)
        return false;
    if (count == parts.QueueCount()) {
        for (uint32_t i = 0; i < count; ++i)
            if (!parts.ReadQueue(i, stream))
                return false;
        // Runs once, after every queue has been read; a failed queue returns before it.
        parts.RefreshQueues();
        return true;
    }
    MapObjectRulesLocal::Log("MapObject::LoadProfileData> Saved data doesn't match asset");
    // The count comes from the file: the skip ends with the stream.
    for (uint32_t i = 0; i < count; ++i) {
        // Queues of a different count are skipped, not matched up: with 5 saved and 3 in the
        // object, all 5 are passed over and the object's own stay as they are. The load still
        // succeeds, with the properties applied.
        if (stream.GetBytesLeft() == 0 || !parts.SkipQueue(stream))
            return false;
    }
    return true;
}
