#include "library/RenderPluginPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Zel::Quaternion Turn(float degrees)
{
    Zel::Quaternion q;
    q.FromEuler(0.0f, 0.0f, degrees * 3.14159265f / 180.0f);
    return q;
}

TEST(RenderPluginPlacementTest, WithoutAWorldCoordinateTheOffsetIsAddedAsItStands)
{
    RenderPluginPlacementSource source;
    source.position = {1, 2, 3};
    source.meshOffset = {1, 0, 0};
    source.orientation = Turn(90);
    source.variation = 0.25f;
    const RenderPluginPlacement out = PlaceRenderPluginMesh(source);
    EXPECT_EQ(out.cellX, 0);
    EXPECT_EQ(out.cellY, 0);
    EXPECT_FLOAT_EQ(out.position.x, 2);
    EXPECT_FLOAT_EQ(out.position.y, 2);
    EXPECT_FLOAT_EQ(out.position.z, 3);
    EXPECT_NEAR(out.angle, 3.14159265f / 2, 1e-5);
    EXPECT_FLOAT_EQ(out.value, 0.25f);
}

TEST(RenderPluginPlacementTest, AWorldCoordinateGivesTheCellsAndAnOffsetStandsOnTheGround)
{
    std::vector<WorldCoordinate> asked;
    RenderPluginPlacementSource source;
    source.hasWorldCoordinate = true;
    source.coordinate = WorldCoordinate(2, 3, 10, 20, 5);
    source.groundHeight = [&](const WorldCoordinate& at) {
        asked.push_back(at);
        return 100.0f;
    };
    // No offset: the coordinate as it is, and the ground is not asked.
    RenderPluginPlacement out = PlaceRenderPluginMesh(source);
    EXPECT_EQ(out.cellX, 2);
    EXPECT_EQ(out.cellY, 3);
    EXPECT_FLOAT_EQ(out.position.x, 10);
    EXPECT_FLOAT_EQ(out.position.y, 20);
    EXPECT_FLOAT_EQ(out.position.z, 5);
    EXPECT_TRUE(asked.empty());

    // An offset turns with the object and puts the mesh its height above the ground.
    source.orientation = Turn(90);
    source.meshOffset = {2, 0, 1};
    source.meshOrientation = Turn(45);
    out = PlaceRenderPluginMesh(source);
    EXPECT_NEAR(out.position.x, 10, 1e-4);
    EXPECT_NEAR(out.position.y, 22, 1e-4);
    EXPECT_FLOAT_EQ(out.position.z, 101);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].cellX, 2);
    EXPECT_NEAR(asked[0].y, 22, 1e-4);
    EXPECT_NEAR(out.angle, 3.14159265f * 0.75f, 1e-5);

    // A coordinate outside its cell is normalised first.
    source.coordinate = WorldCoordinate(2, 3, 730, 20, 5);
    source.meshOffset = {0, 0, 0};
    out = PlaceRenderPluginMesh(source);
    EXPECT_EQ(out.cellX, 3);
    EXPECT_NEAR(out.position.x, 10, 1e-3);
}

} // namespace
