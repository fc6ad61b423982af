/*
 * Checks how one terrain area of 24 x 24 cells is turned into triangle batches and then into draw
 * passes. Build reads vertices through a callback and groups triangles by texture slot, with
 * separate keys for blended layers, the grid and the whole-section texture. MakePasses then lists
 * what to draw for the given slots, skipping those the material callback rejects. Builders are
 * reused between builds, so a new build must replace the earlier batches.
 */
#include "sections/GroundAreaMesh.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace areameshtest {

// A flat 25 x 25 grid, 10 m apart, all in texture slot 3.
struct Grid
{
    std::vector<GVERTEX> vertices = std::vector<GVERTEX>(25 * 25);
    Grid()
    {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 25; ++c) {
                GVERTEX& v = vertices[size_t(r * 25 + c)];
                v.x = float(c) * 10.0f;
                v.y = float(r) * 10.0f;
                v.slot[0] = 3;
                v.slot[1] = v.slot[2] = GVERTEX::kNoSlot;
                v.weight[0] = 255;
                v.weight[1] = v.weight[2] = 0;
                v.normal[2] = 127;
            }
    }
    GVERTEX& At(int r, int c) { return vertices[size_t(r * 25 + c)]; }
    GroundAreaMeshBuilder::Input Input(int step, int layers = 1)
    {
        GroundAreaMeshBuilder::Input in;
        // The callback returns pointers into this grid, so the grid must stay in place and alive
        // until Build has finished.
        in.vertexAt = [this](int r, int c) { return &At(r, c); };
        in.step = step;
        in.layers = layers;
        return in;
    }
};

TEST(GroundAreaMesh, TriangleCountsPerLevelAndEdgesThatMeetWithoutCracks)
{
    // At step 2 there are 12 x 12 cells: 4 corners, 40 border cells and 100 inner ones. A fan has
    // one triangle per edge segment, so a corner with two split sides has 2 + 2 + 1 + 1 = 6 and a
    // border cell 5. At step 12 all four cells are corners, with 12 + 12 + 1 + 1 = 26 each. A
    // count of 0 means it is not checked.
    struct Case
    {
        int step;
        size_t triangles;
    };
    // Step 1: 2 a cell. Coarser: inner cells 2 each, border cells fans with
    // every edge vertex of the area.
    for (const Case& c : {Case{1, 1152}, Case{2, 4 * 6 + 40 * 5 + 100 * 2}, Case{12, 4 * 26}, Case{4, 0}}) {
        Grid grid;
        GroundAreaMeshBuilder builder;
        ASSERT_TRUE(builder.Build(grid.Input(c.step))) << c.step;
        const GroundAreaBatch& batch = builder.GetBatches().at(3);
        if (c.triangles) {
            EXPECT_EQ(batch.TriangleCount(), c.triangles) << c.step;
        }
        // The area's top edge carries all 25 vertices at every level.
        std::set<float> edge;
        for (const GroundAreaVertex& v : batch.vertices)
            if (v.position[1] == 0.0f)
                edge.insert(v.position[0]);
        EXPECT_EQ(edge.size(), 25u) << c.step;
        // Vertices are shared, not repeated per triangle.
        EXPECT_LE(batch.vertices.size(), 625u);
    }
    GroundAreaMeshBuilder builder;
    Grid grid;
    EXPECT_FALSE(builder.Build(grid.Input(5))) << "a step that does not divide 24";
    EXPECT_FALSE(builder.Build(grid.Input(0)));
}

TEST(GroundAreaMesh, LayersGoOpaqueThenBlendedWithTheirWeights)
{
    Grid grid;
    // One vertex also in slot 7, with weights 100 and 50.
    GVERTEX& v = grid.At(10, 10);
    v.slot[1] = 7;
    v.weight[0] = 100;
    v.weight[1] = 50;
    // With two layers the pair is scaled to a sum of 255: 100 * 255 / 150 = 170 and 50 * 255 / 150
    // = 85. One layer ignores the second slot, and three layers use the stored weight of 50.
    EXPECT_EQ(GroundAreaMeshBuilder::WeightFor(2, v, 3, 0), 170);
    EXPECT_EQ(GroundAreaMeshBuilder::WeightFor(2, v, 7, 0), 85);
    EXPECT_EQ(GroundAreaMeshBuilder::WeightFor(1, v, 7, 0), 0);
    EXPECT_EQ(GroundAreaMeshBuilder::WeightFor(3, v, 7, 0), 50);
    GroundAreaMeshBuilder builder;
    ASSERT_TRUE(builder.Build(grid.Input(1, 2)));
    const auto& batches = builder.GetBatches();
    ASSERT_TRUE(batches.count(3));
    ASSERT_TRUE(batches.count(GroundAreaMeshBuilder::kBlendBase + 7));
    EXPECT_FALSE(batches.count(7)) << "slot 7 is never the first pair here";
    const GroundAreaBatch& blended = batches.at(GroundAreaMeshBuilder::kBlendBase + 7);
    // The six triangles around the vertex are drawn again, blended.
    EXPECT_EQ(blended.TriangleCount(), 6u);
    bool sawFull = false, sawNone = false;
    for (const GroundAreaVertex& gv : blended.vertices) {
        const uint32_t alpha = gv.colour >> 24;
        if (gv.position[0] == 100.0f && gv.position[1] == 100.0f)
            sawFull = alpha == 85;
        else
            sawNone = sawNone || alpha == 0;
    }
    EXPECT_TRUE(sawFull);
    EXPECT_TRUE(sawNone) << "neighbours without the texture get alpha 0";

    // Passes: slot 3 opaque, slot 7 blended; a slot without material draws nothing.
    const auto passes = builder.MakePasses({3, 7}, [](int32_t) { return true; });
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].slot, 3);
    EXPECT_FALSE(passes[0].blend);
    EXPECT_EQ(passes[1].slot, 7);
    EXPECT_TRUE(passes[1].blend);
    // With the material for slot 7 refused, only the opaque pass remains.
    EXPECT_EQ(builder.MakePasses({3, 7}, [](int32_t slot) { return slot != 7; }).size(), 1u);
}

TEST(GroundAreaMesh, HoleCellsAreLeftOutAndGridModeDrawsOnePass)
{
    Grid grid;
    GroundAreaMeshBuilder::Input in = grid.Input(1);
    // Each entry takes out one cell, so two entries remove 2 * 2 = 4 triangles from 1152.
    in.holeVertices = {{5, 5}, {5, 6}};
    GroundAreaMeshBuilder builder;
    ASSERT_TRUE(builder.Build(in));
    EXPECT_EQ(builder.GetBatches().at(3).TriangleCount(), 1152u - 4u);
    in.step = 2;
    EXPECT_FALSE(builder.Build(in)) << "holes only at the finest level";

    GroundAreaMeshBuilder::Input gridMode = grid.Input(2);
    gridMode.gridMode = true;
    ASSERT_TRUE(builder.Build(gridMode));
    // The earlier texture batches must be gone, leaving just the grid batch. Its texture
    // coordinate advances by 1 every 10 m, one vertex spacing.
    ASSERT_EQ(builder.GetBatches().size(), 1u);
    const GroundAreaBatch& lines = builder.GetBatches().at(GroundAreaMeshBuilder::kGridBatch);
    EXPECT_EQ(lines.vertices[0].normal[2], 1.0f);
    for (const GroundAreaVertex& v : lines.vertices)
        EXPECT_FLOAT_EQ(v.uv[0], v.position[0] * 0.1f);

    // Zero layers selects the single texture of the whole section, so one pass results although
    // two slots are listed.
    GroundAreaMeshBuilder::Input whole = grid.Input(2, 0);
    ASSERT_TRUE(builder.Build(whole));
    EXPECT_TRUE(builder.GetBatches().count(GroundAreaMeshBuilder::kSectionTextureBatch));
    const auto passes = builder.MakePasses({0, 3}, [](int32_t) { return true; });
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].kind, GroundAreaMeshBuilder::Pass::kSectionTexture);
    ASSERT_TRUE(builder.Build(gridMode));
    const auto gridPasses = builder.MakePasses({0, 3}, [](int32_t) { return true; });
    ASSERT_EQ(gridPasses.size(), 1u);
    EXPECT_EQ(gridPasses[0].kind, GroundAreaMeshBuilder::Pass::kGrid);
    // The material callback is asked for the grid pass as well, so refusing everything leaves
    // nothing to draw.
    EXPECT_TRUE(builder.MakePasses({0, 3}, [](int32_t) { return false; }).empty());
}

} // namespace areameshtest
