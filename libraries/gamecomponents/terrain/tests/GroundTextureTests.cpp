/*
 * Paints textures onto a ground and checks what replacing, merging, refreshing and collecting them
 * does to the vertex layers. The fixture loads two classic sections side by side; the tests paint
 * through ground-wide calls and read the result back from the west section's vertices. A host stub
 * decides which textures count as installed, and that steers replacement and slot refresh. One
 * test also saves the ground and reopens it, to see which sections stay loaded after an operation.
 */
#include "TerrainTestSupport.h"

#include "ground/GroundEditing.h"
#include "kuid/KUIDSet.h"
#include "sections/GroundSectionClassic.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

namespace {

const KUID kGrass(321, 45, 0);
const KUID kRock(321, 46, 2);
const KUID kMissing(999, 1, 0);

class TextureHost : public GroundWorkerHost
{
public:
    KUID environment;
    // Anything but a null KUID and kMissing counts as installed, so kMissing can be painted and is
    // then treated as absent by a replace or a refresh.
    bool GroundTextureExists(const KUID& kuid) const override { return !kuid.IsNull() && !(kuid == kMissing); }
    KUID EnvironmentAssetKUID() const override { return environment; }
};

class GroundTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        west = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        east = ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
        west->LoadNow();
        east->LoadNow();
    }
    // Both corners are in cell (0, 0), so a box built here lies over the west section. Equal
    // corners are valid and select one vertex, as Box(200, 200, 200, 200) does.
    WorldBox Box(float x0, float y0, float x1, float y1)
    {
        WorldCoordinate lo(0, 0, x0, y0, -1.0f);
        WorldCoordinate hi(0, 0, x1, y1, 1.0f);
        WorldBox b;
        b.InitSpanning(lo, hi);
        return b;
    }
    std::vector<uint8_t> Record(GSECTION* s)
    {
        CXStreamDynamicBuffer out;
        // Saving may move the record offset, so it is put back afterwards and taking a snapshot
        // does not change where the section reads from.
        const int64_t keep = s->RecordOffset();
        EXPECT_TRUE(s->SaveSection(out));
        s->SetRecordOffset(keep);
        return StreamBytes(out);
    }
    struct Layer
    {
        KUID kuid;
        int rotation;
        int scale;
        int weight;
    };
    // Turns the accessor's fractions back into the integers given to PaintTexture: rotation is in
    // sixteenths, so 2 is stored as 0.125, and weight is a fraction of 255. The added 0.5 rounds
    // the weight, since a plain cast could turn 170 into 169.
    Layer LayerAt(float x, float y, int layer)
    {
        GroundVertexAccessorRef v = west->GetVertexAccessor(x, y);
        return {v->GetLayerTexture(layer), int(v->GetLayerRotation(layer) * 16.0f), int(v->GetLayerScale(layer)),
                int(v->GetLayerWeight(layer) * 255.0f + 0.5f)};
    }

    TextureHost host;
    Ground ground{host};
    GSECTION* west = nullptr;
    GSECTION* east = nullptr;
};

TEST_F(GroundTextureTest, ReplacingATextureChangesItsLayersInsideTheBoxOnly)
{
    // Grass (turned 2, scale 3) over x = 100..140 at y = 100, painted twice: weights 170 / 84.
    // The replacement box reaches the vertices from (90, 90) to (120, 100).
    ground.PaintTexture(Box(100, 100, 140, 100), kGrass, 2, 3, nullptr);
    ground.PaintTexture(Box(100, 100, 140, 100), kGrass, 2, 3, nullptr);
    const std::vector<uint8_t> before = Record(west);
    GroundUndoBuffer undo(ground);
    // The edges lie between the 10 m vertices and both round down: 95 to 90 and 125 to 120. So x =
    // 120 is replaced while x = 130 keeps its grass.
    const WorldBox box = Box(95, 95, 125, 105);
    struct Case
    {
        float x;
        KUID kuid;
        int rotation, scale;
    };
    // With the placement kept (rotation 5, scale 2) and without (the grass's own).
    for (uint8_t keep : {uint8_t(1), uint8_t(0)}) {
        ground.ReplaceTexture(kGrass, kRock, &box, &undo, keep, 5, 2);
        const Case cases[] = {
            {100, kRock, keep ? 5 : 2, keep ? 2 : 3},
            {110, kRock, keep ? 5 : 2, keep ? 2 : 3},
            {120, kRock, keep ? 5 : 2, keep ? 2 : 3},
            {130, kGrass, 2, 3},
            {140, kGrass, 2, 3},
        };
        for (const Case& c : cases) {
            const Layer l = LayerAt(c.x, 100, 0);
            EXPECT_EQ(l.kuid, c.kuid) << c.x;
            EXPECT_EQ(l.rotation, c.rotation) << c.x;
            EXPECT_EQ(l.scale, c.scale) << c.x;
            EXPECT_EQ(l.weight, 170) << c.x;
            EXPECT_EQ(LayerAt(c.x, 100, 1).kuid, GSECTION::kDefaultTexture);
        }
        // Neither vertex was painted. (100, 90) is within the box's reach and still keeps the
        // default, because only layers that hold the replaced texture change.
        EXPECT_EQ(LayerAt(100, 110, 0).kuid, GSECTION::kDefaultTexture);
        EXPECT_EQ(LayerAt(100, 90, 0).kuid, GSECTION::kDefaultTexture);
        EXPECT_TRUE(undo.RouteModified());
        // The west section and its three vertices; the east one uses no grass.
        EXPECT_EQ(undo.RecordCount(), 4u);
        // Undo has to restore the saved record byte for byte. It also brings the grass back,
        // without which the second pass would have nothing to replace, and the count of 4 holds
        // again only if the undone records are gone.
        ASSERT_TRUE(undo.UndoLastStep());
        EXPECT_EQ(Record(west), before) << int(keep);
    }
}

TEST_F(GroundTextureTest, LayersThatComeToNameOneTextureAreMerged)
{
    // Grass 85, default 42 and rock 127 (same placement as the grass) at (200, 200).
    ground.PaintTexture(Box(200, 200, 200, 200), kGrass, 2, 3, nullptr);
    ground.PaintTexture(Box(200, 200, 200, 200), kGrass, 2, 3, nullptr);
    ground.PaintTexture(Box(200, 200, 200, 200), kRock, 2, 3, nullptr);
    // Layers read back from the heaviest down: 127, 85, 42. The rock's paint halved the earlier
    // 170 and 84.
    ASSERT_EQ(LayerAt(200, 200, 0).kuid, kRock);
    ASSERT_EQ(LayerAt(200, 200, 0).weight, 127);
    ASSERT_EQ(LayerAt(200, 200, 1).weight, 85);
    ASSERT_EQ(LayerAt(200, 200, 2).weight, 42);
    // With no box the whole ground is covered, and with no undo buffer nothing is recorded. The
    // placement 2, 3 equals the rock's own, so the two layers agree in texture, rotation and
    // scale.
    ground.ReplaceTexture(kGrass, kRock, nullptr, nullptr, 1, 2, 3);
    GroundVertexAccessorRef v = west->GetVertexAccessor(200, 200);
    ASSERT_EQ(v->GetLayerCount(), 2);
    EXPECT_EQ(v->GetLayerTexture(0), kRock);
    // 127 + 85 = 212 beside 42: 254 renormalised, trunc(212 x 255 / 254) and trunc(42 x 255 / 254).
    EXPECT_EQ(int(v->GetLayerWeight(0) * 255.0f + 0.5f), 212);
    EXPECT_EQ(v->GetLayerTexture(1), GSECTION::kDefaultTexture);
    EXPECT_EQ(int(v->GetLayerWeight(1) * 255.0f + 0.5f), 42);
}

TEST_F(GroundTextureTest, SectionsLoadedForATextureOperationAreUnloadedWhenUnchanged)
{
    ground.PaintTexture(Box(100, 100, 100, 100), kGrass, 0, 0, nullptr);
    CXStreamDynamicBuffer file;
    ASSERT_TRUE(ground.Save(file));
    TextureHost lazyHost;
    Ground lazy(lazyHost);
    // Opening the file loads no section, so each operation below has to load the sections it
    // inspects.
    ASSERT_EQ(lazy.Load(StreamOf(StreamBytes(file)), false), GroundLoadStatus::Loaded);
    ASSERT_EQ(lazy.LoadedSetSize(), 0u);

    // No layer uses this KUID, so the sections are loaded, found unchanged and dropped again. The
    // refresh after it ends the same way, since this host knows the painted grass.
    lazy.ReplaceTexture(KUID(5, 5, 0), kRock, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(lazy.LoadedSetSize(), 0u);
    lazy.RefreshAllTextureSlots();
    EXPECT_EQ(lazy.LoadedSetSize(), 0u);

    // Only the west section holds grass. It stays loaded because its change is not in the file
    // yet, while the east one is unloaded, which leaves a set of one.
    lazy.ReplaceTexture(kGrass, kRock, nullptr, nullptr, 0, 0, 0);
    GSECTION* w = lazy.FindSection(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f), false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsModified());
    EXPECT_EQ(lazy.LoadedSetSize(), 1u);
    EXPECT_EQ(w->GetVertexAccessor(100, 100)->GetLayerTexture(1), kRock);

    // A texture that is not installed replaces nothing.
    LogCapture log;
    ground.ReplaceTexture(kGrass, kMissing, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(log.Count("Ground::ReplaceTextures> "), 1u);
    EXPECT_EQ(west->GetVertexAccessor(100, 100)->GetLayerTexture(1), kGrass);
}

TEST_F(GroundTextureTest, RefreshingSlotsSwitchesMissingTexturesToTheDefaultOnce)
{
    ground.PaintTexture(Box(100, 100, 100, 100), kMissing, 0, 0, nullptr);
    ground.PaintTexture(Box(110, 100, 110, 100), kGrass, 0, 0, nullptr);
    // The three slots are the default, the missing texture and the grass.
    ASSERT_EQ(west->CountTextureSlots(), 3);
    ground.RefreshAllTextureSlots();
    // The missing texture's slot became a second default slot, then merged into the first.
    EXPECT_EQ(west->CountTextureSlots(), 2);
    GroundVertexAccessorRef v = west->GetVertexAccessor(100, 100);
    for (int l = 0; l < v->GetLayerCount(); ++l)
        EXPECT_EQ(v->GetLayerTexture(l), GSECTION::kDefaultTexture) << l;
    EXPECT_EQ(west->GetVertexAccessor(110, 100)->GetLayerTexture(1), kGrass);
    EXPECT_TRUE(west->IsModified());
}

TEST_F(GroundTextureTest, DependenciesAreTheSlotsTexturesAndTheEnvironment)
{
    ground.PaintTexture(Box(100, 100, 100, 100), kGrass, 0, 0, nullptr);
    ground.PaintTexture(Box(100, 100, 100, 100), KUID(-2, 7, 0), 0, 0, nullptr);
    struct Case
    {
        KUID environment;
        size_t size;
    };
    // A KUID starting with -2 is left out whether it was painted or is the environment. The
    // default and the grass give 2, a null environment adds nothing, and KUID(77, 1, 0) makes it
    // 3.
    const Case cases[] = {{KUID(), 2u}, {KUID(77, 1, 0), 3u}, {KUID(-2, 3, 0), 2u}};
    for (const Case& c : cases) {
        host.environment = c.environment;
        KUIDSet set;
        ground.CollectDependencies(set);
        EXPECT_EQ(set.Size(), c.size);
        EXPECT_TRUE(set.Contains(GSECTION::kDefaultTexture));
        EXPECT_TRUE(set.Contains(kGrass));
        EXPECT_FALSE(set.Contains(KUID(-2, 7, 0)));
    }
}

} // namespace
