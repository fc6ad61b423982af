#include "MapObjectRules.h"

#include "files/TagDatabaseFile.h"
#include "streams/CXStream.h"
#include "results/VoskLogContext.h"
#include "text/CXString.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

std::string NextAutoName(const std::string& base, const std::vector<std::string>& names)
{
    int64_t n = 1;
    for (const std::string& name : names) {
        if (name.empty() || name.size() < base.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < base.size() && match; ++i)
            match = base[i] == '?' || std::tolower(uint8_t(base[i])) == std::tolower(uint8_t(name[i]));
        if (!match)
            continue;
        // " %d": spaces, then a signed decimal number.
        const char* p = name.c_str() + base.size();
        while (*p && std::isspace(uint8_t(*p)))
            ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        if (*p < '0' || *p > '9')
            continue;
        int64_t m = 0;
        while (*p >= '0' && *p <= '9' && m < INT_MAX)
            m = m * 10 + (*p++ - '0');
        if (m > INT_MAX - 1)
            m = INT_MAX - 1;
        if (negative)
            m = -m;
        if (m >= n)
            n = m + 1;
    }
    return base + " " + std::to_string(n);
}

float SteppedRoll(float value, float step, float minimum, float maximum)
{
    float roll = value;
    if (step > 0.0f && std::isfinite(step))
        roll = std::floor(value / step + 0.5f) * step;
    if (roll < minimum)
        roll = minimum;
    else if (roll > maximum)
        roll = maximum;
    return roll;
}

MapObjectGridRect GridRectOf(int16_t cellX, int16_t cellY, float x, float y, bool backdrop, bool small)
{
    const float r = backdrop ? 16000.0f : small ? 2.0f : 20.0f;
    const int32_t gx = 36 * int32_t(cellX) - int32_t(-0.05f * x);
    const int32_t gy = 36 * int32_t(cellY) - int32_t(-0.05f * y);
    const int32_t e = int32_t(0.05f * r + 0.999f);
    return MapObjectGridRect{gx - e, gx + e, gy - e, gy + e};
}

namespace MapObjectRulesLocal
{
constexpr uint32_t kProfileVersion = 102;

void Log(const char* text) { VoskLogContext::LogToCurrent(3, text, KUID::Null()); }
} // namespace MapObjectRulesLocal

void SaveMapObjectProfile(CXStream& stream, MapObjectProfileParts& parts)
{
    const uint32_t version = MapObjectRulesLocal::kProfileVersion;
    stream.Write(&version, 4);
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
        parts.RefreshQueues();
        return true;
    }
    MapObjectRulesLocal::Log("MapObject::LoadProfileData> Saved data doesn't match asset");
    // The count comes from the file: the skip ends with the stream.
    for (uint32_t i = 0; i < count; ++i) {
        if (stream.GetBytesLeft() == 0 || !parts.SkipQueue(stream))
            return false;
    }
    return true;
}
