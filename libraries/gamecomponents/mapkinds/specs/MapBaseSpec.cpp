/*
 * Copies the settings that routes and regions share out of a spec's configuration into plain
 * members. Derived constructors call ReadMapBase once; the getters then return the stored values
 * without reading the configuration again.
 */
#include "specs/MapBaseSpec.h"

#include "files/HolvarAssetAccessor.h"
#include "spec/HolvarBaseSpec.h"

#include <cstdio>

void MapBaseSpec::GetWaterColour(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_waterColour[i];
}

// Counts upwards until a tag is missing, so car0, car1 and car3 give two entries. The buffer holds
// "car" with the longest 32-bit number, 14 characters with the terminator.
std::vector<KUID> MapBaseSpec::ReadRoadVehicles(const TagContainer& config)
{
    std::vector<KUID> out;
    for (uint32_t n = 0;; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "car%u", n);
        const Zel::PString tag = TagContainer::MakeTagName(name);
        if (!config.HasTag(tag))
            break;
        out.push_back(config.GetAsKUID(tag, KUID::Null()));
    }
    return out;
}

void MapBaseSpec::ReadMapBase(const HolvarBaseSpec& spec)
{
    const TagContainer& config = spec.GetConfig();
    m_sound.accessor = CXAutoReference<HolvarAssetAccessor>::Share(spec.GetAccessor());
    m_sound.folder = HolvarBaseSpec::MakeFilePath("sound");
    m_sound.soundscript = config.GetSoup(TagContainer::MakeTagName("soundscript"));
    m_sound.build = spec.GetBuild();
    m_roadVehicles = ReadRoadVehicles(config);
    m_description = config.GetString(TagContainer::MakeTagName("description"));
    m_water = config.GetAsKUID(TagContainer::MakeTagName("water"), kDefaultWater);
    std::vector<float> colour;
    // Without at least three numbers the member defaults stay in place. Otherwise 51, 102, 255
    // becomes 0.2, 0.4, 1.0.
    if (config.GetFloatArray(TagContainer::MakeTagName("watercolor"), colour) && colour.size() >= 3) {
        for (int i = 0; i < 3; ++i)
            m_waterColour[i] = colour[size_t(i)] / 255.0f;
        // The fourth number is read but the water keeps its own alpha.
        m_waterColour[3] = kDefaultWaterColour[3];
    }
}
