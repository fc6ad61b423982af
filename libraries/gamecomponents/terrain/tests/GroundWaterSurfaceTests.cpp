#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

class FakeWaterMaterial : public GroundWaterMaterial
{
public:
    std::string parameter;
    float values[4] = {};
    std::string texture;
    void SetParameter(const char* name, const float v[4]) override
    {
        parameter = name;
        std::memcpy(values, v, sizeof(values));
    }
    void SetReflectionTexture(const char* name) override { texture = name; }
};

class MaterialHost : public GroundWorkerHost
{
public:
    int built = 0;
    KUID lastBuilt;
    bool WaterAssetExists(const KUID& kuid) const override
    {
        return kuid == Ground::kDefaultWater || kuid == KUID(7, 1, 0);
    }
    std::shared_ptr<GroundWaterMaterial> MakeWaterMaterial(const KUID& water) override
    {
        ++built;
        lastBuilt = water;
        return std::make_shared<FakeWaterMaterial>();
    }
    GroundViewState view;
    GroundViewState ViewState() const override { return view; }
};

FakeWaterMaterial* Fake(Ground& g)
{
    return static_cast<FakeWaterMaterial*>(g.WaterMaterial().get());
}

TEST(GroundWaterMaterial, TheMaterialIsBuiltOncePerWaterAndCarriesTheColour)
{
    MaterialHost host;
    Ground ground(host);
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ground.SetWater(KUID(7, 1, 0), colour);
    ground.SelectWater();
    ASSERT_NE(ground.WaterMaterial(), nullptr);
    EXPECT_EQ(host.built, 1);
    EXPECT_EQ(host.lastBuilt, KUID(7, 1, 0));
    EXPECT_EQ(Fake(ground)->parameter, "waterColor");
    EXPECT_EQ(Fake(ground)->texture, "texture0");
    EXPECT_EQ(Fake(ground)->values[2], 0.3f);
    // The same water again: nothing is rebuilt.
    ground.SetWaterAsset(KUID(7, 1, 0));
    EXPECT_EQ(host.built, 1);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ground.SetWaterColour(blue);
    EXPECT_EQ(Fake(ground)->values[2], 1.0f);
    // An asset that is not installed falls back to the default water.
    ground.SetWaterAsset(KUID(9, 9, 0));
    EXPECT_EQ(ground.ActiveWaterKUID(), Ground::kDefaultWater);
    EXPECT_EQ(host.built, 2);
    EXPECT_EQ(host.lastBuilt, Ground::kDefaultWater);
    EXPECT_EQ(Fake(ground)->values[2], 1.0f);
}

// 48-byte water-mesh vertices: position at bytes 0..11, normal at 16..27.
std::vector<uint8_t> MeshVertices(const std::vector<std::array<float, 6>>& points)
{
    std::vector<uint8_t> bytes(points.size() * 48, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(bytes.data() + i * 48, points[i].data(), 12);
        std::memcpy(bytes.data() + i * 48 + 16, points[i].data() + 3, 12);
    }
    return bytes;
}

class WaterPlaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        near = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        far = ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
        // Focus at the origin looking along +x: the points used lie at x < 0 of it.
        view.focus = WorldCoordinate(1, 0, 0.0f, 0.0f, 0.0f);
        view.camera = WorldCoordinate(1, 0, 0.0f, 0.0f, 20.0f);
        view.direction[0] = 1.0f;
        view.originCellX = 1;
    }
    MaterialHost host;
    Ground ground{host};
    GroundViewState view;
    GSECTION* near = nullptr;
    GSECTION* far = nullptr;
};

TEST_F(WaterPlaneTest, PointsBehindTheFocusPlaneGiveStraightDown)
{
    // Every point of cell 1 lies at x >= 0 of the focus.
    const auto v = MeshVertices({{10, 10, 5, 0, 0, 1}, {300, 20, 5, 0, 0, 1}});
    ground.SetSectionWaterSurface(far, v.data(), 2);
    EXPECT_EQ(ground.WaterSurfacePointCount(), 2u);
    const std::array<float, 4> plane = ground.EstimateWaterPlane(view);
    EXPECT_EQ(plane[0], 0.0f);
    EXPECT_EQ(plane[1], 0.0f);
    EXPECT_EQ(plane[2], -1.0f);
    EXPECT_EQ(plane[3], 0.0f);
}

TEST_F(WaterPlaneTest, TheDistanceIsWeightedByNearnessAndSkipsTiltedPoints)
{
    // Cell 0 lies 720 m behind the origin cell: x = -720 + offset.
    const auto v = MeshVertices({
        {715, 0, 5, 0, 0, 1},        // 5 m from the camera in x and y: weight 1e-7
        {620, 0, 9, 0, 0, 1},        // 100 m: weight 1 / 1e8
        {716, 0, 50, 0.5f, 0, 0.866f}, // tilted: outside arccos 0.95
    });
    ground.SetSectionWaterSurface(near, v.data(), 3);
    const std::array<float, 4> plane = ground.EstimateWaterPlane(view);
    EXPECT_EQ(plane[2], -1.0f);
    // (1e-7 x -5 + 1e-8 x -9) / 1.1e-7.
    EXPECT_NEAR(plane[3], (1.0e-7 * -5.0 + 1.0e-8 * -9.0) / 1.1e-7, 1e-4);
    ground.ForgetSectionWaterSurface(near);
    EXPECT_EQ(ground.WaterSurfacePointCount(), 0u);
    EXPECT_EQ(ground.EstimateWaterPlane(view)[3], 0.0f);
}

TEST_F(WaterPlaneTest, ManyNearPointsSetTheNormalAndADeletedSectionIsForgotten)
{
    // 20000 near points whose turned normal is (0, 0.6, -0.8): a weight sum of 0.002.
    std::vector<std::array<float, 6>> points(20000, std::array<float, 6>{710, 10, 5, 0, -0.6f, 0.8f});
    const auto v = MeshVertices(points);
    ground.SetSectionWaterSurface(near, v.data(), points.size());
    const std::array<float, 4> plane = ground.EstimateWaterPlane(view);
    EXPECT_NEAR(plane[0], 0.0f, 1e-5);
    EXPECT_NEAR(plane[1], 0.6f, 1e-5);
    EXPECT_NEAR(plane[2], -0.8f, 1e-5);
    // N . P with P = (-10, 10, 5).
    EXPECT_NEAR(plane[3], 0.6f * 10.0f - 0.8f * 5.0f, 1e-3);
    ground.DeleteSection(near);
    EXPECT_EQ(ground.WaterSurfacePointCount(), 0u);
    // The host's view is the default source.
    host.view = view;
    EXPECT_EQ(ground.EstimateWaterPlane()[2], -1.0f);
}

} // namespace
