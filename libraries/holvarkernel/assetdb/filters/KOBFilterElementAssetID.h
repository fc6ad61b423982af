#pragma once

#include "filters/KOBFilterElement.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"

#include <vector>

// Membership of the record's KUID in a chosen set: directly, through the
// members of chosen asset groups, or through the chain of assets that
// replace the record's.
class KOBFilterElementAssetID : public KOBFilterElement
{
public:
    enum Kind : int32_t
    {
        kAssetID = 0,
        kAssetDescendent = 1,
        kAssetGroup = 2,
    };

    // Every KUID of the list, the null KUID too.
    KOBFilterElementAssetID(int32_t kind, const std::vector<KUID>& kuids);
    KOBFilterElementAssetID(int32_t kind, const KUIDSet& kuids);
    // The null KUID leaves the set empty.
    KOBFilterElementAssetID(int32_t kind, const KUID& kuid);

    // For asset-group: the members the index lists for every chosen group.
    void UpdateExpandedSet();

    int32_t GetKind() const { return m_kind; }
    const KUIDSet& GetChosen() const { return m_chosen; }
    const KUIDSet& GetExpanded() const { return m_expanded; }

    Zel::PString GetFieldName() const override;
    Zel::PString GetValueText() const override;
    uint32_t GetType() const override { return KOBFilterTypeAssetID; }
    bool Write(CXStream& stream) const override;
    bool Read(CXStream& stream) override;
    void CollectCandidates(KUIDSet& candidates) const override;
    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override;
    bool Equals(const KOBFilterElement& other) const override;

private:
    bool IsReplacedByChosen(const KUID& kuid) const;

    int32_t m_kind;
    KUIDSet m_chosen;
    KUIDSet m_expanded;
};
