// Alone in its file: the command utility still links a keyword setter of its
// own, and a static library only brings in the objects a program asks for.
#include "dbtasks/KOBDatabaseStatus.h"

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

bool KOBSetAssetKeywords(const KUID& kuid, const CXString& list)
{
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    record->SetKeywords(list);
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}
