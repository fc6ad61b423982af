/*
 * Edits one template asset at a time through m_handle: Open acquires it, SaveConfig writes its
 * config and Commit ends the edit. The last two refuse any KUID but the one held open.
 */
#include "rules/BehaviorTemplateAssets.h"

#include "assetapi/KOBAssetEdits.h"
#include "files/HolvarAssetAccessor.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"

bool BehaviorTemplateAssets::Holds(const KUID& asset) const
{
    return m_handle.IsValid() && m_handle.IsOpenForEdit() && m_handle.GetKUID() == asset;
}

// Any handle held before is reset first. On success asset receives the handle's KUID, which is how
// a caller that passed null learns the new one.
bool BehaviorTemplateAssets::Open(KUID& asset, TagContainer& config)
{
    m_handle.Reset();
    if (asset.IsNull())
        m_handle = KOBCreateAsset(KUID::Null(), nullptr, kKOBCreateWriteConfig);
    else
        KOBAssetHandle::Open(m_handle, asset, kKOBOpenForEdit, m_log);
    if (!m_handle.IsValid() || !m_handle.IsOpenForEdit()) {
        m_handle.Reset();
        return false;
    }
    asset = m_handle.GetKUID();
    config = TagContainer::MakeNew();
    const CXAutoReference<HolvarAssetAccessor> folder = m_handle.GetAccessor();
    if (!folder || !KOBLoadAssetConfig(folder.Get(), config)) {
        // Written over, the asset's other tags would be lost.
        Zel::LogWarning("BehaviorTemplateAssets::Open> could not read config.txt of %s",
                        asset.ToString().TextOrEmpty());
        m_handle.Reset();
        return false;
    }
    return true;
}

// False can also mean that the text was written but the binary copy could not be deleted.
bool BehaviorTemplateAssets::SaveConfig(const KUID& asset, const TagContainer& config)
{
    if (!Holds(asset))
        return false;
    const CXAutoReference<HolvarAssetAccessor> folder = m_handle.GetAccessor();
    if (!folder || !config.SaveToFile(folder.Get(), CXString("config.txt"), "txt"))
        return false;
    // The edited form is the text one: a binary copy left beside it would be
    // read in its place.
    const CXString binary("config.chump");
    return !folder->FileExists(binary) || folder->DeleteFile(binary, false);
}

bool BehaviorTemplateAssets::Commit(const KUID& asset)
{
    if (!Holds(asset))
        return false;
    // A failed commit keeps the handle, so the asset stays held and Commit can be called again.
    if (!KOBCommitAssetEdits(m_handle, 0, m_log, nullptr))
        return false;
    m_handle.Reset();
    return true;
}
