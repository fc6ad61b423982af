#pragma once

#include "hud/TestTrackCourseSaver.h"

#include <map>
#include <memory>

class KOBAssetHandle;

// The course save's asset edits through the asset database: each asset it
// opens, creates or clones is held open for editing until it is committed,
// released (its edits thrown away) or deleted. One thread.
class TestTrackAssetEdits : public TestTrackCourseAssets
{
public:
    TestTrackAssetEdits();
    ~TestTrackAssetEdits() override;

    KUID CreateAsset() override;
    KUID OpenForEdit(const KUID& kuid) override;
    // A new version of the asset.
    KUID CloneAsset(const KUID& kuid) override;
    // A new asset of the user's own made from it.
    KUID CloneAsNewAsset(const KUID& kuid);
    // Whether the asset is held open for editing here.
    bool IsOpen(const KUID& kuid) const { return m_open.count(kuid) != 0; }
    bool LoadConfig(const KUID& kuid, TagContainer& config) override;
    bool SaveConfig(const KUID& kuid, const TagContainer& config) override;
    int32_t Commit(const KUID& kuid, std::string& log) override;
    void Release(const KUID& kuid) override;
    void DeleteAsset(const KUID& kuid) override;

private:
    KUID Hold(KOBAssetHandle handle);
    KUID CloneWith(const KUID& kuid, int32_t mode);

    std::map<KUID, std::unique_ptr<KOBAssetHandle>> m_open;
};
