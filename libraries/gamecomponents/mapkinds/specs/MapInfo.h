#pragma once

#include "containers/TagContainer.h"
#include "image/ZelBitmap.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "specs/MapBaseSpec.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

// The details of the route a world has loaded or is editing: a copy of the
// route spec's data that the editor may change and that saving the route
// writes back, with the route's thumbnail and its region.
//
// The thumbnail is the largest entry of "thumbnails" below 1024 x 1024
// (the first of equal ones) whose "image" file exists in the asset; its
// file is read whole (at most 64 MiB) and decoded by its extension.
//
// The world's thread; no lock.
class MapInfo
{
public:
    static constexpr KUID kDefaultRegion{-1, 78032, 127};

    MapInfo();
    MapInfo(const MapInfo&) = delete;
    MapInfo& operator=(const MapInfo&) = delete;

    // Empty details of a new route: default region, era and region category.
    void Reset();
    void CopyFromSpec(const SpecReference& route);
    void SetRegionKUID(const KUID& region);
    const KUID& GetRegionKUID() const { return m_region; }
    SpecReference GetRegionSpec();

    const Zel::PString& GetName() const { return m_name; }
    const Zel::PString& GetDescription() const { return m_description; }
    int32_t GetWorkingScale() const { return m_workingScale; }
    int32_t GetWorkingUnits() const { return m_workingUnits; }
    TagContainer& GetConfig() { return m_config; }
    const std::vector<KUID>& GetRoadVehicles() const { return m_roadVehicles; }
    const MapSoundScriptSource& GetAmbientSound() const { return m_sound; }
    const KUID& GetWaterAsset() const { return m_water; }
    const Zel::PString& GetThumbnailName() const { return m_thumbnailName; }
    const Zel::Bitmap& GetThumbnail() const { return m_thumbnail; }
    bool IsThumbnailChanged() const { return m_thumbnailChanged; }
    void SetThumbnailChanged(bool changed) { m_thumbnailChanged = changed; }

private:
    void ChooseThumbnail(const class HolvarBaseSpec& spec);

    Zel::PString m_name;
    Zel::PString m_description;
    int32_t m_workingScale = 0;
    int32_t m_workingUnits = 0;
    TagContainer m_config;
    std::vector<KUID> m_roadVehicles;
    MapSoundScriptSource m_sound;
    KUID m_water;
    Zel::PString m_thumbnailName;
    Zel::Bitmap m_thumbnail;
    bool m_thumbnailChanged = false;
    SpecReference m_regionSpec;
    KUID m_region = kDefaultRegion;
};
