#include "dbtasks/KOBDatabaseStatus.h"

#include "helpers/KOBTextHelpers.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

bool KOBSetAssetKeywords(const KUID& kuid, const CXString& list)
{
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    // Stored as the index keeps every tag list: trimmed, no empty or repeated words.
    record->SetKeywords(KOBNormaliseTagList(list.Text()));
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}
