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
    KUID CloneAsset(const KUID& kuid) override;
    bool LoadConfig(const KUID& kuid, TagContainer& config) override;
    bool SaveConfig(const KUID& kuid, const TagContainer& config) override;
    int32_t Commit(const KUID& kuid, std::string& log) override;
    void Release(const KUID& kuid) override;
    void DeleteAsset(const KUID& kuid) override;

private:
    KUID Hold(KOBAssetHandle handle);

    std::map<KUID, std::unique_ptr<KOBAssetHandle>> m_open;
};
