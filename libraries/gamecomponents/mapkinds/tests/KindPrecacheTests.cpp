#include "KindsDatabaseFixture.h"

#include "assetapi/KOBAssetData.h"
#include "junctions/MOJunctionAssetSpec.h"
#include "signals/MOSignalAssetSpec.h"
#include "trackside/MOTracksideAssetSpec.h"

using namespace kindstest;

// Every kind's spec measures its meshes the first time its asset loads, as
// mesh objects do: the cache holds the mesh's box (6 x 6 x 1 m, from z 0)
// and a later load of the asset asks for no precache.
TEST_F(KindsDatabaseTest, TracksideSignalAndLeverSpecsMeasureTheirMeshesWhenFirstLoaded)
{
    const struct
    {
        KUID kuid;
        const char* kind;
    } cases[] = {{kTracksideGate, "trackside"}, {kSignalGate, "signal"}, {kLeverGate, "lever"}};
    for (const auto& c : cases) {
        vosktest::SpecAssetDatabase::ForgetAsset(c.kuid);
        ASSERT_FALSE(KOBHasCachedAssetSoup(c.kuid, ".meshobject")) << c.kind;
        const SpecReference spec = Find(c.kuid, nullptr);
        MeshObjectSpecMixin* meshes = MeshObjectSpecMixin::Of(spec);
        ASSERT_NE(meshes, nullptr) << c.kind;
        EXPECT_FALSE(meshes->IsPrecacheRequested()) << c.kind;
        EXPECT_TRUE(KOBHasCachedAssetSoup(c.kuid, ".meshobject")) << c.kind;
        const float minimum[3] = {-3, -3, 0}, maximum[3] = {3, 3, 1};
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(meshes->GetMinExtent()[a], minimum[a]) << c.kind << " axis " << a;
            EXPECT_FLOAT_EQ(meshes->GetMaxExtent()[a], maximum[a]) << c.kind << " axis " << a;
        }
    }
    // A later run's spec reads the cache.
    MOSignalAssetSpec again(kSignalGate, Find(kSignalGate, nullptr).Get()->GetAccessor(), KOBGetAssetConfig(kSignalGate));
    again.Init();
    EXPECT_FALSE(again.IsPrecacheRequested());
    EXPECT_FLOAT_EQ(again.GetMaxExtent()[2], 1.0f);
}
