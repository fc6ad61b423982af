#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDSet.h"
#include "restrictions/AssetRestrictionList.h"
#include "restrictions/KOBAssetInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

const KUID S(10, 1, 0), S2(10, 1, 1), A(10, 2, 0), A2(10, 2, 1), B(10, 3, 0), C(10, 4, 0), X(10, 9, 0);
const KUID Base1(20, 1, 0), Base2(20, 2, 0), BaseRemote(20, 3, 0), Plain(20, 4, 0);

// Asset status, dependencies and obsoletion from tables.
class Source : public KOBAssetInfoSource
{
public:
    Source() : m_previous(KOBAssetInfoSource::Install(this)) {}
    ~Source() override { KOBAssetInfoSource::Install(m_previous); }

    bool GetAssetInfo(const KUID& kuid, KOBAssetInfo& info, int32_t options) override
    {
        ++fetches[options];
        const auto it = infos.find(kuid);
        if (it == infos.end())
            return false;
        info = KOBAssetInfo();
        info.kuid = kuid;
        info.status[0] = it->second.first;
        info.status[1] = it->second.second;
        return true;
    }
    void GetDependenciesOfSet(const KUIDSet& kuids, KUIDSet& out) override
    {
        for (const KUID& kuid : kuids)
            for (const auto& [from, to] : dependencies)
                if (from == kuid)
                    out.Insert(to);
    }
    KUID ResolveObsoletion(const KUID& kuid) override
    {
        const auto it = replaced.find(kuid);
        return it == replaced.end() ? kuid : it->second;
    }
    void CollectReplacedBy(const KUID& kuid, KUIDSet& out) override
    {
        for (const auto& [old, latest] : replaced)
            if (latest == kuid)
                out.Insert(old);
    }

    std::map<KUID, std::pair<uint8_t, uint8_t>> infos;
    std::vector<std::pair<KUID, KUID>> dependencies;
    std::map<KUID, KUID> replaced;
    std::map<int32_t, int> fetches;

private:
    KOBAssetInfoSource* m_previous;
};

void AddRecord(AssetIndex& index, const KUID& kuid, bool base, bool local)
{
    AssetIndexRec record(kuid);
    if (base)
        record.status1 |= AssetIndexRec::kInBaseContentSet;
    if (local)
        record.originalPath = Zel::String("base/asset");
    ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
}

class RestrictionList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddRecord(m_index, Base1, true, true);
        AddRecord(m_index, Base2, true, true);
        AddRecord(m_index, BaseRemote, true, false);
        AddRecord(m_index, Plain, false, true);
        // S is replaced by S2; S2 needs A (replaced by A2) and B (unknown);
        // A2 needs C, and C needs S2 again.
        m_source.replaced = {{S, S2}, {A, A2}};
        m_source.dependencies = {{S2, A}, {S2, B}, {A2, C}, {C, S2}, {A, X}};
    }

    AssetIndex m_index;
    Source m_source;
};

TEST_F(RestrictionList, AllowsTheClosureThroughNewestVersionsAndTheBaseContent)
{
    AssetRestrictionList list;
    EXPECT_FALSE(list.IsInEffect());
    EXPECT_TRUE(list.IsAllowed(X));
    list.Build(S, m_index);
    EXPECT_TRUE(list.IsInEffect());
    EXPECT_EQ(std::vector<KUID>(list.GetAllowed().begin(), list.GetAllowed().end()),
              (std::vector<KUID>{S2, A2, B, C, Base1, Base2}));
    for (const KUID& kuid : {S2, A2, B, C, Base1, Base2})
        EXPECT_TRUE(list.IsAllowed(kuid));
    // The replaced versions, what only a replaced version needs, the base
    // content that is not installed and ordinary content are refused.
    for (const KUID& kuid : {S, A, X, BaseRemote, Plain, KUID(10, 1, 2)})
        EXPECT_FALSE(list.IsAllowed(kuid));
    list.Clear();
    EXPECT_TRUE(list.GetAllowed().IsEmpty());
}

TEST_F(RestrictionList, AnUnknownSessionHoldsItselfAndTheBaseContent)
{
    AssetRestrictionList list;
    list.Build(KUID(99, 1, 0), m_index);
    EXPECT_EQ(list.GetAllowed(), (KUIDSet{KUID(99, 1, 0), Base1, Base2}));
}

TEST_F(RestrictionList, StatusChecks)
{
    const uint8_t installed = KOBAssetInfo::kLocal | KOBAssetInfo::kPristine;
    m_source.infos = {
        {S2, {installed, KOBAssetInfo::kOnTessary}},      {A2, {installed | KOBAssetInfo::kBuiltIn, 0}},
        {C, {installed, KOBAssetInfo::kOnTessary}},       {Base1, {installed | KOBAssetInfo::kBuiltIn, 0}},
        {Base2, {installed | KOBAssetInfo::kBuiltIn, 0}},
    };
    AssetRestrictionList list;
    list.Build(S, m_index);
    // B is not known: unofficial, but not missing.
    EXPECT_FALSE(list.ContainsMissingAssets());
    EXPECT_FALSE(list.ContainsModifiedAssets());
    EXPECT_TRUE(list.ContainsUnofficialAssets());
    // Six KUIDs for the missing check, then in set order S2, A2 and B for
    // the unofficial one (S2 and A2 answer without their families).
    EXPECT_EQ(m_source.fetches[-3], 9);
    EXPECT_EQ(m_source.fetches[0], 6);

    // B known, installed, offered by Tessary and pristine: nothing to report.
    m_source.infos[B] = {installed, KOBAssetInfo::kOnTessary};
    EXPECT_FALSE(list.ContainsUnofficialAssets());
    // C no longer installed: missing. A2 changed locally: modified.
    m_source.infos[C] = {0, KOBAssetInfo::kOnTessary};
    EXPECT_TRUE(list.ContainsMissingAssets());
    m_source.infos[A2] = {installed | KOBAssetInfo::kLocallyModified, 0};
    EXPECT_TRUE(list.ContainsModifiedAssets());
    m_source.infos[A2] = {KOBAssetInfo::kLocal, 0};
    EXPECT_TRUE(list.ContainsModifiedAssets());
}

TEST_F(RestrictionList, AnAssetIsOfficialThroughAnyVersionOfItsFamily)
{
    // A locally made asset with no builtin or Tessary version is unofficial;
    // a new local version of a builtin asset is not.
    m_source.infos = {{A2, {KOBAssetInfo::kLocal, 0}}, {A, {KOBAssetInfo::kLocal, 0}}};
    KOBAssetInfo info;
    ASSERT_TRUE(m_source.GetAssetInfo(A2, info, 0));
    EXPECT_TRUE(info.IsUnofficial());
    m_source.infos[A] = {KOBAssetInfo::kBuiltIn, 0};
    ASSERT_TRUE(m_source.GetAssetInfo(A2, info, 0));
    EXPECT_FALSE(info.IsUnofficial());
    KUIDSet family;
    info.GetObsoletionFamily(family);
    EXPECT_EQ(std::vector<KUID>(family.begin(), family.end()), (std::vector<KUID>{A, A2}));
}

TEST(AssetInfoSource, DefaultsReadTheProcessIndex)
{
    const KUID kuid(-17, 4242, 127);
    AssetIndexRec record(kuid);
    // No storage texts: the process index lives to the end of the program.
    record.status0 |= AssetIndexRec::kPristine | AssetIndexRec::kListedNow;
    record.status1 |= AssetIndexRec::kBuiltIn;
    ASSERT_TRUE(AssetIndex::Global().AddOrMergeRecord(record, nullptr));
    KOBAssetInfo info;
    ASSERT_TRUE(KOBAssetInfoSource::Get().GetAssetInfo(kuid, info, 0));
    EXPECT_FALSE(info.IsLocal());
    EXPECT_TRUE(info.IsBuiltIn());
    EXPECT_TRUE(info.IsPristine());
    EXPECT_TRUE(info.IsOnTessary());
    EXPECT_FALSE(info.IsLocallyModified());
    EXPECT_FALSE(KOBAssetInfoSource::Get().GetAssetInfo(KUID(-17, 4243, 127), info, 0));
}

} // namespace
