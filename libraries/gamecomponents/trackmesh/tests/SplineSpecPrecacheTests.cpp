#include "HolvarMeshCollisionData.h"
#include "LogContextCapture.h"
#include "PrecacheManager.h"
#include "assetapi/KOBAssetData.h"
#include "containers/BCSRawData.h"
#include "manager/KOBSpecLookup.h"
#include "specs/SplineSpec29.h"
#include "state/W2WorldServices.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr KUID kDeck{400, 960, 0};
constexpr KUID kGhostDeck{400, 961, 0};

class SplineSpecPrecacheTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureTrackFixtureAssets()); }
    // The precache world that the spec manager's links start ends with the
    // suite, before the program's exit takes down what its thread still uses.
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }

protected:
    // A spec of the asset made and initialised apart from the shared one, as
    // a later run of the program would.
    static std::unique_ptr<SplineSpec29> Fresh(const KUID& kuid)
    {
        SpecReference shared;
        KUID wanted = kuid;
        KOBGetSpecFromAsset(shared, nullptr, wanted, nullptr, false, false);
        if (!shared.Get())
            return nullptr;
        auto spec = std::make_unique<SplineSpec29>(kuid, shared.Get()->GetAccessor(), KOBGetAssetConfig(kuid));
        spec->Init();
        return spec;
    }
    static Zel::PString Tag(const char* name) { return TagContainer::MakeTagName(name); }

    FixtureMeshes meshes;
    vosktest::LogContextCapture log;
};

} // namespace

namespace {

// The shell's cursor kinds, in turn.
class CursorShell : public W2WorldShellServices
{
public:
    void SetCursor(int32_t kind) override { kinds.push_back(kind); }
    std::vector<int32_t> kinds;
};

} // namespace

TEST_F(SplineSpecPrecacheTest, APrecacheStoresTheCollisionShapesAndRadiusThatTheNextInitReads)
{
    std::unique_ptr<SplineSpec29> spec = Fresh(kDeck);
    ASSERT_NE(spec, nullptr);
    CursorShell shell;
    W2WorldShellServices::Install(&shell);
    spec->PrecacheMeshes();
    W2WorldShellServices::Install(nullptr);
    // Busy while it measures, normal again after.
    EXPECT_EQ(shell.kinds, (std::vector<int32_t>{6, 0}));
    EXPECT_FALSE(log.Has("SplineSpec29::Precache>")) << (log.lines.empty() ? "" : log.lines[0]);
    // The deck is 3 m wide and 10 m long from its origin: the shapes reach at
    // least its far end.
    const float radius = spec->GetRadius();
    EXPECT_GE(radius, 10.0f);
    ASSERT_NE(spec->GetCollisionData(), nullptr);
    EXPECT_NE(spec->GetCollisionData()->GetSourceActor(), nullptr);
    EXPECT_NEAR(spec->GetCollisionData()->GetBoundingRadiusSquared(), radius * radius, 1e-3f * radius * radius);

    const TagContainer cache = KOBGetCachedAssetSoup(kDeck, ".splinespecmesh", false);
    ASSERT_TRUE(cache.IsAssigned());
    EXPECT_FLOAT_EQ(cache.GetFloat(Tag("radius"), 0.0f), radius);
    const BCSRawDataPtr block = cache.GetDataBlock(Tag("collision-data"));
    ASSERT_TRUE(block);
    EXPECT_TRUE(HolvarMeshCollisionData::CheckRawDataHeader(block->GetBytes(), block->GetLength()));

    // A later run reads it back and measures nothing.
    std::unique_ptr<SplineSpec29> again = Fresh(kDeck);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->NeedsPrecache());
    EXPECT_FLOAT_EQ(again->GetRadius(), radius);
    EXPECT_NE(again->GetCollisionData()->GetSourceActor(), nullptr);
}

TEST_F(SplineSpecPrecacheTest, AMeshWithoutCollisionKeepsTheCacheFromBeingStored)
{
    std::unique_ptr<SplineSpec29> spec = Fresh(kGhostDeck);
    ASSERT_NE(spec, nullptr);
    EXPECT_TRUE(spec->NeedsPrecache());
    spec->PrecacheMeshes();
    EXPECT_TRUE(log.Has(
        "1 SplineSpec29::Precache> No mesh definition or mesh info for Fixture Ghost Deck - <kuid:400:961>, mesh 0"));
    EXPECT_TRUE(
        log.Has("3 SplineSpec29::Precache> Failed to get any collision data for Fixture Ghost Deck - <kuid:400:961>"));
    EXPECT_FALSE(
        log.Has("SplineSpec29::Precache> Failed to get collision data")); // a mesh failed: that line stays quiet
    EXPECT_FALSE(KOBHasCachedAssetSoup(kGhostDeck, ".splinespecmesh"));
    // So the next run measures again.
    std::unique_ptr<SplineSpec29> again = Fresh(kGhostDeck);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->NeedsPrecache());
}

TEST_F(SplineSpecPrecacheTest, ACollisionBlockThatDoesNotRestoreAsksForAnotherPrecache)
{
    TagContainer broken = TagContainer::MakeNew();
    broken.SetFloat(Tag("radius"), 4.0f);
    broken.SetRawData(Tag("collision-data"), BCSRawData::CreateCopy("HMCX", 4));
    const KUID kuid = kDeck;
    // The shared spec first: its link precaches once, and would repair the
    // block below if it came after it.
    ASSERT_NE(Fresh(kuid), nullptr);
    KOBMergeCachedAssetSoup(kuid, ".splinespecmesh", broken);
    std::unique_ptr<SplineSpec29> spec = Fresh(kuid);
    ASSERT_NE(spec, nullptr);
    EXPECT_TRUE(log.Has("3 SplineSpec29::Init> Failed to initialise collision data for Fixture Deck - <kuid:400:960>"));
    EXPECT_TRUE(spec->NeedsPrecache());
    EXPECT_FLOAT_EQ(spec->GetRadius(), 4.0f);
    // Measuring again repairs the cache.
    spec->PrecacheMeshes();
    EXPECT_FALSE(Fresh(kuid)->NeedsPrecache());
}
