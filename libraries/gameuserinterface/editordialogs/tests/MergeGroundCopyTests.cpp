// The ground step of a route merge between two small grounds: every source
// section arrives at its shifted cell with its kind, heights, textures and
// water, a taken cell keeps its own ground, and the copies are written by the
// destination's next save.

#include "merge/MergeGroundCopy.h"

#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "sections/GSECTION.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace mergegroundcopytests
{

const KUID kRock(400, 31, 0);

// A ground of loaded sections; each section's vertex (100, 100) stands at a
// height of its own (10 x cell x + cell y + 1), (200, 200) carries the rock
// texture at half weight and water cell (3, 4) holds water at 2.5 m.
struct SmallGround
{
    GroundWorkerHost host;
    Ground ground{host};
    SmallGround(std::initializer_list<std::pair<int16_t, int16_t>> cells, uint32_t tag)
    {
        for (auto [x, y] : cells)
        {
            GSECTION* s = ground.AddSection(PackedCellKey(x, y), tag);
            EXPECT_NE(s, nullptr);
            s->LoadNow();
            s->GetVertexAccessor(100.0f, 100.0f)->SetHeight(float(10 * x + y + 1));
            GroundVertexAccessorRef a = s->GetVertexAccessor(200.0f, 200.0f);
            a->SetLayerTexture(1, kRock);
            a->SetLayerWeight(1, 0.5f);
            a.reset();
            EXPECT_NE(s->SetWaterHeight(3, 4, 2.5f), nullptr);
        }
    }
    GSECTION* At(int16_t x, int16_t y)
    {
        return ground.FindSection(WorldCoordinate(x, y, 360.0f, 360.0f, 0.0f, true), true);
    }
};

float Height(GSECTION* s, float x, float y)
{
    GroundVertexAccessorRef v = s->GetVertexAccessor(x, y);
    return v ? v->GetHeight() : -1.0f;
}

TEST(MergeGroundCopy, EverySectionArrivesAtItsShiftedCellWithItsGround)
{
    for (uint32_t tag : {GSECTION::kTagClassic, GSECTION::kTagQuad})
    {
        SmallGround source({{0, 0}, {1, 0}, {0, 1}}, tag);
        SmallGround destination({{0, 0}}, GSECTION::kTagClassic);
        destination.At(0, 0)->GetVertexAccessor(100.0f, 100.0f)->SetHeight(-4.0f);

        EXPECT_EQ(CopyMergeGround(source.ground, destination.ground, 3, -2), 3) << tag;
        EXPECT_EQ(destination.ground.CountSections(), 4);
        const std::pair<int16_t, int16_t> cells[] = {{0, 0}, {1, 0}, {0, 1}};
        for (auto [x, y] : cells)
        {
            GSECTION* copy = destination.At(int16_t(x + 3), int16_t(y - 2));
            ASSERT_NE(copy, nullptr) << tag << " " << x << "," << y;
            EXPECT_EQ(copy->CellX(), x + 3);
            EXPECT_EQ(copy->CellY(), y - 2);
            EXPECT_EQ(copy->GetTypeTag(), tag);
            EXPECT_TRUE(copy->IsModified());
            EXPECT_EQ(Height(copy, 100.0f, 100.0f), float(10 * x + y + 1));
            EXPECT_EQ(Height(copy, 110.0f, 100.0f), 0.0f);
            GroundVertexAccessorRef a = copy->GetVertexAccessor(200.0f, 200.0f);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->GetLayerTexture(1), kRock) << tag;
            EXPECT_EQ(a->GetLayerWeight(1), source.At(x, y)->GetVertexAccessor(200.0f, 200.0f)->GetLayerWeight(1));
            a.reset();
            float level = 0.0f;
            EXPECT_TRUE(copy->GetWaterHeight(3, 4, level));
            EXPECT_EQ(level, 2.5f);
        }
        EXPECT_EQ(Height(destination.At(0, 0), 100.0f, 100.0f), -4.0f) << "the destination's own ground stays";
        EXPECT_EQ(source.ground.CountSections(), 3) << "the source keeps its ground";
        EXPECT_EQ(Height(source.At(1, 0), 100.0f, 100.0f), 11.0f);
    }
}

TEST(MergeGroundCopy, ATakenCellKeepsItsOwnGround)
{
    SmallGround source({{0, 0}, {1, 0}}, GSECTION::kTagClassic);
    SmallGround destination({{0, 0}}, GSECTION::kTagClassic);
    destination.At(0, 0)->GetVertexAccessor(100.0f, 100.0f)->SetHeight(-4.0f);
    // (1, 0) lands on the destination's (0, 0); (0, 0) on the free (-1, 0).
    EXPECT_EQ(CopyMergeGround(source.ground, destination.ground, -1, 0), 1);
    EXPECT_EQ(destination.ground.CountSections(), 2);
    EXPECT_EQ(Height(destination.At(0, 0), 100.0f, 100.0f), -4.0f);
    ASSERT_NE(destination.At(-1, 0), nullptr);
    EXPECT_EQ(Height(destination.At(-1, 0), 100.0f, 100.0f), 1.0f);
    // (0, 0) lands on the grid's last cell; (1, 0) would be beyond it and is not made.
    EXPECT_EQ(CopyMergeGround(source.ground, destination.ground, INT16_MAX, 0), 1);
    EXPECT_EQ(destination.ground.CountSections(), 3);
    EXPECT_NE(destination.At(INT16_MAX, 0), nullptr);
}

TEST(MergeGroundCopy, TheCopiesAreWrittenWithTheDestinationsNextSave)
{
    SmallGround source({{0, 0}, {1, 1}}, GSECTION::kTagQuad);
    SmallGround destination({{0, 0}}, GSECTION::kTagClassic);
    ASSERT_EQ(CopyMergeGround(source.ground, destination.ground, 5, 5), 2);

    auto file = std::make_unique<CXStreamDynamicBuffer>();
    ASSERT_TRUE(destination.ground.Save(*file));
    file->Seek(0, 0);
    GroundWorkerHost host;
    Ground reloaded(host);
    ASSERT_EQ(reloaded.Load(std::move(file), true), GroundLoadStatus::Loaded);
    EXPECT_EQ(reloaded.CountSections(), 3);
    GSECTION* far = reloaded.FindSection(WorldCoordinate(6, 6, 360.0f, 360.0f, 0.0f, true), true);
    ASSERT_NE(far, nullptr);
    far->LoadNow();
    EXPECT_EQ(far->GetTypeTag(), GSECTION::kTagQuad);
    EXPECT_EQ(Height(far, 100.0f, 100.0f), 12.0f);
    float level = 0.0f;
    EXPECT_TRUE(far->GetWaterHeight(3, 4, level));
    EXPECT_EQ(level, 2.5f);
}

} // namespace mergegroundcopytests
