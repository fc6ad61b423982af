/*
 * Adapts a database asset handle to the interface a save writes through; the handle is held by
 * reference and must outlive the adapter.
 */
#include "persistence/W2EditedAsset.h"

#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "persistence/W2AssetServices.h"

bool KOBEditedAsset::IsValid() const
{
    return m_handle.IsValid();
}

bool KOBEditedAsset::IsOpenForEdit() const
{
    return m_handle.IsOpenForEdit();
}

KUID KOBEditedAsset::GetKUID() const
{
    return m_handle.GetKUID();
}

CXAutoReference<HolvarAssetAccessor> KOBEditedAsset::GetAccessor() const
{
    return m_handle.GetAccessor();
}

bool KOBEditedAsset::Commit(ResultsLog& log)
{
    return KOBCommitAssetEdits(m_handle, 0, &log, nullptr);
}

void KOBEditedAsset::Revert(ResultsLog& log)
{
    m_handle.Revert(&log, kKOBRevertDiscardEdits);
}

// Goes through the installed asset services, so replacing those also changes where the spec comes
// from.
SpecReference W2EditedAsset::GetCommittedSpec(SpecTypeTest test)
{
    return W2AssetServices::Get().GetSpec(GetKUID(), test);
}
