#pragma once

#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

class HolvarBaseSpec;

// Where an asset's ambient sounds come from: its "soundscript" container,
// the asset's "sound" folder and its build number, as the sound layer reads
// them when it makes the sounds.
struct MapSoundScriptSource
{
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString folder;
    TagContainer soundscript;
    float build = 1.3f;

    bool HasSounds() const { return soundscript.GetTagCount() != 0; }
};

// What a route and a region have in common (the route's and the region's
// spec both carry it): the road vehicles ("car0", "car1", ... up to the
// first missing index; a tag that is no KUID gives a null entry), the
// ambient sound, the water asset ("water", default <kuid:-1:6353>), the
// water colour ("watercolor": three or four numbers on 0..255; the alpha is
// always 0.8) and the description. Read once at construction; read-only after.
class MapBaseSpec
{
public:
    static constexpr KUID kDefaultWater{-1, 6353, 127};
    static constexpr float kDefaultWaterColour[4] = {0.2f, 0.45f, 0.45f, 0.8f};

    MapBaseSpec() = default;
    virtual ~MapBaseSpec() = default;

    const std::vector<KUID>& GetRoadVehicles() const { return m_roadVehicles; }
    const MapSoundScriptSource& GetAmbientSound() const { return m_sound; }
    const KUID& GetWaterAsset() const { return m_water; }
    void GetWaterColour(float out[4]) const;
    const Zel::PString& GetMapDescription() const { return m_description; }

    // The road vehicles of a configuration, as the constructor reads them.
    static std::vector<KUID> ReadRoadVehicles(const TagContainer& config);

protected:
    // The fields from the spec's configuration, in their order.
    void ReadMapBase(const HolvarBaseSpec& spec);

private:
    std::vector<KUID> m_roadVehicles;
    MapSoundScriptSource m_sound;
    KUID m_water = kDefaultWater;
    float m_waterColour[4] = {0.2f, 0.45f, 0.45f, 0.8f};
    Zel::PString m_description;
};
