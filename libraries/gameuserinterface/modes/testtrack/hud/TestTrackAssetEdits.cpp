/*
 * Keeps a map from KUID to an asset handle that is open for editing. Creating, opening and cloning
 * all end in Hold, which fills the map; the config and commit calls then find the handle by its
 * KUID and fail when it is not there. An entry leaves the map through a commit without errors or
 * through Release, which reverts the edits first.
 */
#include "hud/TestTrackAssetEdits.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "results/ResultsLog.h"

TestTrackAssetEdits::TestTrackAssetEdits() = default;

TestTrackAssetEdits::~TestTrackAssetEdits()
{
    // Whatever was not committed is thrown away.
    while (!m_open.empty())
        Release(m_open.begin()->first);
}

KUID TestTrackAssetEdits::Hold(KOBAssetHandle handle)
{
    // A handle that is valid but not open for editing is refused too, so the map holds nothing
    // that LoadConfig or SaveConfig could not work on.
    if (!handle.IsValid() || !handle.IsOpenForEdit())
        return KUID();
    const KUID kuid = handle.GetKUID();
    m_open[kuid] = std::make_unique<KOBAssetHandle>(handle);
    return kuid;
}

KUID TestTrackAssetEdits::CreateAsset()
{
    return Hold(KOBCreateAsset(KUID::Null(), nullptr, kKOBCreateWriteConfig));
}

KUID TestTrackAssetEdits::OpenForEdit(const KUID& kuid)
{
    if (kuid.IsNull())
        return KUID();
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr))
        return KUID();
    return Hold(handle);
}

KUID TestTrackAssetEdits::CloneAsset(const KUID& kuid)
{
    return CloneWith(kuid, kKOBCloneNewVersion);
}

KUID TestTrackAssetEdits::CloneAsNewAsset(const KUID& kuid)
{
    return CloneWith(kuid, kKOBCloneNewAsset);
}

// The clone is made first and then opened like any other asset, so it ends up in the map under its
// own KUID, not the source's. When that opening fails the clone is deleted, or a copy nobody holds
// would stay in the database.
KUID TestTrackAssetEdits::CloneWith(const KUID& kuid, int32_t mode)
{
    if (kuid.IsNull())
        return KUID();
    const KUID clone = KOBCloneAsset(kuid, mode, nullptr);
    if (clone.IsNull())
        return KUID();
    const KUID held = OpenForEdit(clone);
    if (held.IsNull())
        KOBDeleteAsset(clone, true, nullptr);
    return held;
}

bool TestTrackAssetEdits::LoadConfig(const KUID& kuid, TagContainer& config)
{
    const auto found = m_open.find(kuid);
    if (found == m_open.end())
        return false;
    const CXAutoReference<HolvarAssetAccessor> files = found->second->GetAccessor();
    // The caller's container is replaced before the load, so tags it held earlier do not mix with
    // the asset's, even when the load fails.
    config = TagContainer::MakeNew();
    return files && KOBLoadAssetConfig(files.Get(), config);
}

bool TestTrackAssetEdits::SaveConfig(const KUID& kuid, const TagContainer& config)
{
    const auto found = m_open.find(kuid);
    if (found == m_open.end())
        return false;
    const CXAutoReference<HolvarAssetAccessor> files = found->second->GetAccessor();
    if (!files || !config.SaveToFile(files.Get(), CXString("config.txt"), "txt"))
        return false;
    // A binary copy beside the text would be read in its place.
    const CXString binary("config.chump");
    return !files->FileExists(binary) || files->DeleteFile(binary, false);
}

// Returns the error count, with 0 as the one success value. An asset not held counts as 1 and
// leaves log as it was.
int32_t TestTrackAssetEdits::Commit(const KUID& kuid, std::string& log)
{
    const auto found = m_open.find(kuid);
    if (found == m_open.end())
        return 1;
    ResultsLog results;
    const bool committed = KOBCommitAssetEdits(*found->second, 0, &results, nullptr);
    log = results.GetText().TextOrEmpty();
    const int32_t errors = results.GetErrorCount();
    // After any error the handle stays held, so the caller can still Release it and have its edits
    // reverted.
    if (committed && errors == 0)
        m_open.erase(found);
    // A commit that failed without counting an error must not look like success: failed with 0
    // errors gives 1, failed with 3 gives 3.
    return committed ? errors : std::max(errors, int32_t(1));
}

void TestTrackAssetEdits::Release(const KUID& kuid)
{
    const auto found = m_open.find(kuid);
    if (found == m_open.end())
        return;
    found->second->Revert(nullptr, kKOBRevertDiscardEdits | kKOBRevertQuiet);
    // The destructor passes the map's own key as kuid, so kuid must not be read after this erase.
    m_open.erase(found);
}

void TestTrackAssetEdits::DeleteAsset(const KUID& kuid)
{
    // The open handle and its edits go before the asset itself; for an asset not held this does
    // nothing.
    Release(kuid);
    if (!KOBDeleteAsset(kuid, true, nullptr))
        Zel::LogWarning("TestTrackAssetEdits::DeleteAsset> could not delete %s", kuid.ToString().TextOrEmpty());
}
