/*
 * Carries out the template dialog's asset work: cloning, deleting and reading the property types.
 */
#include "templates/AssetTemplateCreateServices.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "results/ResultsLog.h"

KUID AssetTemplateCreateServices::CloneTemplateAsset(const KUID& asset, bool newVersion)
{
    ResultsLog log;
    const KUID clone = KOBCloneAsset(asset, newVersion ? kKOBCloneNewVersion : kKOBCloneNewAsset, &log);
    if (clone.IsNull())
        return KUID::Null();
    KOBAssetHandle handle;
    // The tests short-circuit, so a commit is tried only on a handle that is open for editing. On
    // failure the handle is released before its asset is deleted.
    if (KOBAssetHandle::Open(handle, clone, kKOBOpenForEdit, &log) && handle.IsOpenForEdit() &&
        KOBCommitAssetEdits(handle, 0, &log, nullptr))
        return clone;
    // A clone that cannot be committed goes again, record and all.
    handle.Reset();
    KOBDeleteAsset(clone, true, &log);
    return KUID::Null();
}

void AssetTemplateCreateServices::DeleteAsset(const KUID& asset)
{
    // Null means there is nothing to delete, so callers may pass it.
    if (!asset.IsNull())
        KOBDeleteAsset(asset, true, nullptr);
}

std::vector<std::string> AssetTemplateCreateServices::GetPropertyTypes() const
{
    return LoadTemplatePropertyTypes(m_dataFolder + "/bin/NIMData/lists/template-property-types.txt");
}
