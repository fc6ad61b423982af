#include "world/TestTrackInstalledCourses.h"

#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "persistence/TestTrackCourse.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"

namespace TestTrackInstalledCourses {

std::vector<NewTestServices::Course> Find(AssetIndex& index)
{
    std::vector<NewTestServices::Course> found;
    const std::vector<AssetIndexRec*> records = index.SnapshotRecords();
    AssetIndexHold hold(index);
    for (const AssetIndexRec* record : records) {
        if (!KOBMatchListFilter(record->kindCodes.View(), "TC"))
            continue;
        found.push_back({std::string(record->name.View()), record->kuid});
    }
    return found;
}

bool Read(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections)
{
    if (kuid.IsNull())
        return false;
    // The asset's own configuration, as the course's spec reads it.
    const TagContainer config = KOBGetAssetConfig(kuid);
    if (!config.IsAssigned() ||
        std::string(config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty()) != "testtrack-course")
        return false;
    duration = config.GetInt(TagContainer::MakeTagName("duration"), 0);
    sections.clear();
    ReadTrackSections(config.GetSoup(TagContainer::MakeTagName("track-sections")), sections);
    return true;
}

} // namespace TestTrackInstalledCourses
