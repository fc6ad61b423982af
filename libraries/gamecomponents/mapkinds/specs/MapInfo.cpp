/*
 * Holds an editable copy of a route's details, filled from a route spec by CopyFromSpec or with
 * new-route values by Reset. The region is kept as a KUID, and its spec is looked up on demand and
 * cached. Choosing the thumbnail is the last step of the copy and reads the image through the
 * spec's accessor.
 */
#include "specs/MapInfo.h"
#include "specs/MapAssetSpec.h"

#include "files/HolvarAssetAccessor.h"
#include "io/ZelMemoryBuffer.h"
#include "streams/CXStream.h"
#include "manager/KOBSpecLookup.h"

namespace MapInfoLocal {

constexpr int32_t kThumbnailLimit = 1024;

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace MapInfoLocal

MapInfo::MapInfo()
{
    Reset();
}

void MapInfo::Reset()
{
    m_name = Zel::PString();
    m_description = Zel::PString();
    // Has to come before the category defaults below, which are written into this new container.
    m_config = TagContainer::MakeNew();
    m_workingScale = 0;
    m_workingUnits = 0;
    m_region = kDefaultRegion;
    m_regionSpec.Release();
    m_roadVehicles.clear();
    m_sound = MapSoundScriptSource();
    m_water = KUID::Null();
    m_config.SetString(MapInfoLocal::Tag("category-region"), Zel::PString("00"));
    m_config.SetString(MapInfoLocal::Tag("category-era"), Zel::PString("2010s"));
    m_thumbnailName = Zel::PString();
    m_thumbnail.Reset();
    m_thumbnailChanged = false;
}

// Setting the same region again keeps the cached spec; a different one releases it, and
// GetRegionSpec finds the new one when next asked.
void MapInfo::SetRegionKUID(const KUID& region)
{
    if (region == m_region)
        return;
    m_regionSpec.Release();
    m_region = region;
}

SpecReference MapInfo::GetRegionSpec()
{
    if (m_regionSpec && m_regionSpec->GetKUID() == m_region)
        return m_regionSpec;
    // A failed lookup leaves the cache empty, so the next call tries again.
    m_regionSpec = FindRegionSpec(m_region);
    return m_regionSpec;
}

// A reference that is no route spec changes nothing. When the route's region cannot be found the
// region becomes null, not kDefaultRegion.
void MapInfo::CopyFromSpec(const SpecReference& route)
{
    MapAssetSpec* spec = route.As<MapAssetSpec>();
    if (!spec)
        return;
    SetRegionKUID(spec->GetRegionKUID());
    m_name = Zel::PString(KOBGetAssetName(spec->GetKUID()).Text());
    m_description = spec->GetMapDescription();
    // The configuration is copied into a new container so that edits made through GetConfig stay
    // apart from the spec.
    m_config = TagContainer::MakeNew();
    m_config.CopyFrom(spec->GetConfig());
    m_workingScale = spec->GetWorkingScale();
    m_workingUnits = spec->GetWorkingUnits();
    m_roadVehicles = spec->GetRoadVehicles();
    m_sound = spec->GetAmbientSound();
    m_water = spec->GetWaterAsset();
    ChooseThumbnail(*spec);
}

void MapInfo::ChooseThumbnail(const HolvarBaseSpec& spec)
{
    HolvarAssetAccessor* accessor = spec.GetAccessor();
    if (!accessor)
        return;
    const TagContainer thumbnails = spec.GetConfig().GetSoup(MapInfoLocal::Tag("thumbnails"));
    const uint64_t count = thumbnails.GetTagCount();
    int64_t best = 0;
    int64_t chosen = -1;
    CXString chosenPath;
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer entry = thumbnails.GetSoupAt(i);
        const int32_t width = entry.GetInt(MapInfoLocal::Tag("width"), 0);
        const int32_t height = entry.GetInt(MapInfoLocal::Tag("height"), 0);
        if (width >= MapInfoLocal::kThumbnailLimit || height >= MapInfoLocal::kThumbnailLimit)
            continue;
        const int64_t area = int64_t(width) * int64_t(height);
        // Because best starts at 0, an entry without a width or height is never chosen, and the
        // strict comparison keeps the first of equal areas. Given 240 x 180, 512 x 512 and 1024 x
        // 512, the last is over the limit and 512 x 512 wins with 262144.
        if (area <= best)
            continue;
        // A name that leaves the asset names no file of it.
        const CXString path = HolvarBaseSpec::MakeFilePath(entry.GetString(MapInfoLocal::Tag("image")).Text());
        // Checked before best is raised, so a large entry with a missing file does not shut out a
        // smaller one that exists.
        if (path.IsEmpty() || !accessor->FileExists(path))
            continue;
        best = area;
        chosen = int64_t(i);
        chosenPath = path;
    }
    if (chosen < 0)
        return;
    std::unique_ptr<CXStream> file = accessor->OpenForReading(chosenPath, 0);
    Zel::MemoryBuffer buffer;
    // The order matters: the stream is dereferenced only once it opened, and the name is set only
    // after decoding produced pixels.
    if (file && buffer.LoadFromStream(*file) && m_thumbnail.LoadFromMemory(buffer, chosenPath.Text()) &&
        m_thumbnail.Pixels())
        m_thumbnailName = thumbnails.GetTagName(uint64_t(chosen));
}
