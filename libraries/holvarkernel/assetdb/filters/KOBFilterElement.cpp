#include "filters/KOBFilterElement.h"

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"

void KOBFilterElement::FindMatchingAssets(KUIDSet& found) const
{
    FindMatchingAssets(AssetIndex::Global(), found);
}

void KOBFilterElement::FindMatchingAssets(AssetIndex& index, KUIDSet& found) const
{
    // The index pass accepts only Match (after the full evaluation of an
    // undecided record).
    KUIDBlockList accepted;
    index.FindAssets(*this, accepted);
    accepted.ForEach([&](const KUID& kuid) { found.Insert(kuid); });

    // KUIDs the tree names but the index does not hold are tried as a record
    // holding only the KUID; with full set nothing answers Unknown, so
    // anything but NoMatch counts.
    KUIDSet candidates;
    CollectCandidates(candidates);
    for (const KUID& kuid : candidates) {
        if (kuid.IsNull() || index.IsKnown(kuid))
            continue;
        AssetIndexRec record(kuid);
        if (Match(record, true) != KOBFilterMatch::NoMatch)
            found.Insert(kuid);
    }
}
