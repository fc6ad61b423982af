/*
 * Checks copying a whole section into a free cell of the same ground, for both the classic and the
 * quad type. Heights, texture layers and water must arrive in the copy, and an occupied target
 * must be left alone. Where the new section borders a loaded neighbour, the shared vertices keep
 * the neighbour's heights, and the two types differ in how wide that shared strip is.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundGridSection.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

namespace {

class GroundCopyToCellTest : public ::testing::Test
{
protected:
    GroundGridSection* Loaded(int16_t cx, int16_t cy, uint32_t tag)
    {
        // The cast is unchecked, so the tag must name a type derived from GroundGridSection.
        // Loading comes before any vertex or water access by the tests.
        auto* s = static_cast<GroundGridSection*>(ground.AddSection(PackedCellKey(cx, cy), tag));
        EXPECT_NE(s, nullptr);
        s->LoadNow();
        return s;
    }
    static float Height(GSECTION* s, float x, float y) { return s->GetVertexAccessor(x, y)->GetHeight(); }

    GroundWorkerHost host;
    Ground ground{host};
};

TEST_F(GroundCopyToCellTest, ACopyCarriesHeightsTexturesAndWaterToAFreeCell)
{
    for (uint32_t tag : {GSECTION::kTagClassic, GSECTION::kTagQuad}) {
        // Each type gets a ground of its own, because the copy made in the first round would
        // occupy cell (5, 5) in the second.
        Ground g(host);
        auto* source = static_cast<GroundGridSection*>(g.AddSection(0, tag));
        source->LoadNow();
        source->GetVertexAccessor(100.0f, 100.0f)->SetHeight(7.0f);
        {
            GroundVertexAccessorRef a = source->GetVertexAccessor(200.0f, 200.0f);
            a->SetLayerTexture(1, KUID(1, 1, 0));
            a->SetLayerWeight(1, 0.5f);
        }
        ASSERT_NE(source->SetWaterHeight(3, 4, 2.5f), nullptr);
        GSECTION* copy = source->CopyToCell(PackedCellKey(5, 5));
        ASSERT_NE(copy, nullptr) << tag;
        EXPECT_EQ(copy->GetTypeTag(), tag);
        EXPECT_TRUE(copy->IsModified());
        EXPECT_EQ(Height(copy, 100.0f, 100.0f), 7.0f) << tag;
        // The vertex next to the raised one is still flat, so the height arrived at its own place
        // and did not spread.
        EXPECT_EQ(Height(copy, 110.0f, 100.0f), 0.0f) << tag;
        GroundVertexAccessorRef a = copy->GetVertexAccessor(200.0f, 200.0f);
        EXPECT_EQ(a->GetLayerTexture(0), GSECTION::kDefaultTexture) << tag;
        EXPECT_EQ(a->GetLayerTexture(1), KUID(1, 1, 0)) << tag;
        // The weight is compared with what the source returns and not with 0.5, so rounding in
        // storage does not matter. The check against 0.3 then rules out a weight lost on both
        // sides.
        EXPECT_EQ(a->GetLayerWeight(1), source->GetVertexAccessor(200.0f, 200.0f)->GetLayerWeight(1)) << tag;
        EXPECT_GT(a->GetLayerWeight(1), 0.3f) << tag;
        a.reset();
        float h = 0.0f;
        EXPECT_TRUE(copy->GetWaterHeight(3, 4, h));
        EXPECT_EQ(h, 2.5f);
        EXPECT_EQ(copy->WaterCount(), 1);
        // An occupied cell takes no copy and nothing is added.
        EXPECT_EQ(source->CopyToCell(PackedCellKey(5, 5)), nullptr);
        EXPECT_EQ(g.CountSections(), 2);
    }
}

TEST_F(GroundCopyToCellTest, SharedBordersKeepWhatTheLoadedNeighbourHolds)
{
    GroundGridSection* source = Loaded(0, 0, GSECTION::kTagQuad);
    // The copy goes to cell 3, so its east border at x = 720 is this section's west border at x =
    // 0. The source in cell 0 touches neither.
    GroundGridSection* neighbour = Loaded(4, 0, GSECTION::kTagQuad);
    neighbour->GetVertexAccessor(0.0f, 300.0f)->SetHeight(9.0f);
    neighbour->GetVertexAccessor(0.0f, 0.0f)->SetHeight(6.0f);
    source->GetVertexAccessor(720.0f, 300.0f)->SetHeight(4.0f);
    // Quad vertices are 5 m apart, so x = 715 is the last column before the border. The copy still
    // takes the source's height there.
    source->GetVertexAccessor(715.0f, 300.0f)->SetHeight(3.0f);
    source->GetVertexAccessor(720.0f, 0.0f)->SetHeight(2.0f);
    GSECTION* copy = source->CopyToCell(PackedCellKey(3, 0));
    ASSERT_NE(copy, nullptr);
    // Column 146 (x = 720) is shared with the neighbour: its height stays.
    EXPECT_EQ(Height(copy, 720.0f, 300.0f), 9.0f);
    EXPECT_EQ(Height(neighbour, 0.0f, 300.0f), 9.0f);
    EXPECT_EQ(Height(copy, 715.0f, 300.0f), 3.0f);
    // The corner (146, 2) is copied while (146, 5) is shared: it keeps the neighbour's height too.
    EXPECT_EQ(Height(copy, 720.0f, 0.0f), 6.0f);

    // Cells 10 to 12 lie away from the quad sections in the same ground, so the two halves of the
    // test do not share borders.
    GroundGridSection* classic = Loaded(10, 0, GSECTION::kTagClassic);
    GroundGridSection* east = Loaded(12, 0, GSECTION::kTagClassic);
    east->GetVertexAccessor(0.0f, 300.0f)->SetHeight(9.0f);
    classic->GetVertexAccessor(720.0f, 300.0f)->SetHeight(4.0f);
    classic->GetVertexAccessor(700.0f, 300.0f)->SetHeight(1.0f);
    classic->GetVertexAccessor(600.0f, 300.0f)->SetHeight(2.0f);
    GSECTION* copied = classic->CopyToCell(PackedCellKey(11, 0));
    ASSERT_NE(copied, nullptr);
    // A classic copy writes only the vertices no loaded neighbour shares:
    // x 700 to 720 are the east neighbour's margin and border.
    EXPECT_EQ(Height(copied, 720.0f, 300.0f), 9.0f);
    // The result is neither the source's 1 nor the neighbour's 9: the vertex was skipped and keeps
    // the flat height. x = 600 is clear of the margin and takes the source's 2.
    EXPECT_EQ(Height(copied, 700.0f, 300.0f), 0.0f);
    EXPECT_EQ(Height(copied, 600.0f, 300.0f), 2.0f);
}

} // namespace
