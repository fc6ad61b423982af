#include "index/AssetIndex.h"
#include "state/W2WorldState.h"
#include "state/W2WorldView.h"

#include "WorldThreadTestSupport.h"

#include "spatial/SpatialManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace worldviewtest {


using worldtest::StartedWorld;

constexpr float kPi = 3.14159265f;

// Flat ground at a height, a render origin, and a log of what the view set.
struct ViewHost : W2WorldViewHost
{
    float ground = 10.0f;
    bool hasGround = true;
    int16_t originX = 0, originY = 0;
    bool material = true;
    bool reflection = true;
    W2Plane water{0.0f, 0.0f, 1.0f, 2.0f};
    std::vector<std::string> params;
    std::vector<float> lastPlane;
    W2Vec3 mainPosition, reflectionPosition;
    W2Quaternion reflectionOrientation;
    float clear[4] = {};
    int queries = 0;
    bool spatial = false;
    W2SpatialViewer viewer;

    void GetRenderOriginCell(int16_t& x, int16_t& y) override
    {
        x = originX;
        y = originY;
    }
    void PlaceMainCamera(const W2Vec3& p, const W2Quaternion&) override { mainPosition = p; }
    bool GroundHeightAt(const WorldCoordinate&, float, float& height) override
    {
        ++queries;
        height = ground;
        return hasGround;
    }
    bool HasGroundMaterial() override { return material; }
    void SetGroundMaterialParameter(const char* name, const float* values, int32_t count) override
    {
        params.push_back(name);
        if (std::string(name) == "reflectionPlane")
            lastPlane.assign(values, values + count);
    }
    bool GetWaterPlane(W2Plane& plane) override
    {
        plane = water;
        return true;
    }
    bool HasReflection() override { return reflection; }
    void PlaceReflectionCamera(const W2Vec3& p, const W2Quaternion& q, const W2Plane&) override
    {
        reflectionPosition = p;
        reflectionOrientation = q;
    }
    void SetReflectionClearColour(const float (&rgba)[4]) override
    {
        for (int i = 0; i < 4; ++i)
            clear[i] = rgba[i];
    }
    void GetEnvironmentColour(float (&rgba)[4]) override
    {
        rgba[0] = 1.0f;
        rgba[1] = 0.5f;
        rgba[2] = 1.0f;
        rgba[3] = 1.0f;
    }
    bool HasSpatialGrid() override { return spatial; }
    void UpdateSpatialGrid(const W2SpatialViewer& v, float) override { viewer = v; }
};

// Looking north, level, from (cell 2, 3) at (100, 200, 50).
void FixedCamera(W2WorldState& world, float pitchDown = 0.0f)
{
    world.SetFocusCoordinate(WorldCoordinate(2, 3, 100.0f, 200.0f, 50.0f, true));
    world.SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, kPi / 2 - pitchDown));
    world.SetCameraProjection(kPi / 3, 0.0f);
    world.SetScreenSize(1600, 900);
}

TEST(W2WorldView, RaysAndProjectionsOfAFixedCameraAreEachOthersInverse)
{
    auto world = StartedWorld("IView3D");
    ViewHost host;
    host.originX = 1;
    host.originY = 1;
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->SetViewHost(&host);
        FixedCamera(*world);
        // The centre of the screen looks north from the focus's render position.
        const W2Ray centre = world->ScreenPointToRay(0.5f, 0.5f);
        EXPECT_NEAR(centre.origin.x, 820.0f, 1e-3);
        EXPECT_NEAR(centre.origin.y, 1640.0f, 1e-3);
        EXPECT_NEAR(centre.direction.y, 1.0f, 1e-5);
        // The top edge of the screen is half the field of view above it.
        const W2Ray top = world->ScreenPointToRay(0.5f, 0.0f);
        EXPECT_NEAR(std::atan2(top.direction.z, top.direction.y), kPi / 6, 1e-4);
        // The right edge is to the east.
        EXPECT_GT(world->ScreenPointToRay(1.0f, 0.5f).direction.x, 0.5f);

        struct Case
        {
            float u, v;
        };
        for (const Case& c : {Case{0.5f, 0.5f}, Case{0.1f, 0.2f}, Case{0.9f, 0.75f}, Case{0.3f, 0.95f}}) {
            const W2Ray ray = world->ScreenPointToRay(c.u, c.v);
            WorldCoordinate at = world->GetFocusCoordinate();
            at.Translate({ray.direction.x * 60.0f, ray.direction.y * 60.0f, ray.direction.z * 60.0f});
            for (bool simple : {true, false}) {
                W2ScreenPoint p;
                EXPECT_TRUE(world->ProjectToScreen(at, p, true, 0.0f, simple));
                EXPECT_NEAR(p.u, c.u, 1e-4) << c.u << "," << c.v << " simple " << simple;
                EXPECT_NEAR(p.v, c.v, 1e-4) << c.u << "," << c.v << " simple " << simple;
            }
        }
        world->SetViewHost(nullptr);
    }));
}

TEST(W2WorldView, ProjectionsBehindTheCameraOrOutsideTheMarginAreNotVisible)
{
    auto world = StartedWorld("IView3D");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        FixedCamera(*world);
        const W2Ray ray = world->ScreenPointToRay(0.05f, 0.5f);
        WorldCoordinate at = world->GetFocusCoordinate();
        at.Translate({ray.direction.x * 30.0f, ray.direction.y * 30.0f, ray.direction.z * 30.0f});
        W2ScreenPoint p;
        EXPECT_TRUE(world->ProjectToScreen(at, p, false, 0.1f, true));
        EXPECT_NEAR(p.u, 0.05f, 1e-4);
        EXPECT_FALSE(world->ProjectToScreen(at, p, true, 0.1f, true));
        EXPECT_EQ(p.u, 0.0f);
        EXPECT_EQ(p.v, 0.0f);
        // Behind the camera, and nearer than the near plane.
        WorldCoordinate behind = world->GetFocusCoordinate();
        behind.TranslateXYZ(0.0f, -20.0f, 0.0f);
        EXPECT_FALSE(world->ProjectToScreen(behind, p, false, 0.0f, true));
        WorldCoordinate near = world->GetFocusCoordinate();
        near.TranslateXYZ(0.0f, 0.5f, 0.0f);
        EXPECT_FALSE(world->ProjectToScreen(near, p, false, 0.0f, false));
        // The full projection's depth runs from the near plane to the far one.
        WorldCoordinate far = world->GetFocusCoordinate();
        far.TranslateXYZ(0.0f, world->GetCamera().farPlane, 0.0f);
        EXPECT_TRUE(world->ProjectToScreen(far, p, false, 0.0f, false));
        EXPECT_NEAR(p.depth, 1.0f, 1e-4);
    }));
}

TEST(W2WorldView, PickingTheGround)
{
    auto world = StartedWorld("IView3D");
    ViewHost host;
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->SetViewHost(&host);
        // 45 degrees down from 40 m above flat ground: the hit is 40 m ahead.
        FixedCamera(*world, kPi / 4);
        WorldCoordinate at;
        EXPECT_FLOAT_EQ(world->PickGround(0.5f, 0.5f, at), 10.0f);
        EXPECT_NEAR(at.y, 240.0f, 0.05f);
        EXPECT_NEAR(at.z, 10.0f, 0.05f);
        EXPECT_GE(at.z, 10.0f) << "the last point accepted lies above the ground";

        // A camera below the ground picks the ground under itself at once.
        host.ground = 60.0f;
        host.queries = 0;
        EXPECT_FLOAT_EQ(world->PickGround(0.5f, 0.5f, at), 60.0f);
        EXPECT_EQ(host.queries, 1);
        EXPECT_TRUE(at.Equals(world->GetFocusCoordinate()));

        // Looking up: 4000 steps of 1 m, then it gives up.
        host.ground = 10.0f;
        FixedCamera(*world, -kPi / 4);
        host.queries = 0;
        world->PickGround(0.5f, 0.5f, at);
        EXPECT_EQ(host.queries, 4001);
        EXPECT_NEAR(at.Difference(world->GetFocusCoordinate()).z, 4000.0f / std::sqrt(2.0f), 1.0f);

        // Without a ground nothing is hit.
        host.hasGround = false;
        EXPECT_FLOAT_EQ(world->PickGround(0.5f, 0.5f, at), -10000.0f);
        world->SetViewHost(nullptr);
    }));
}

// Stands for a render view; the world only tests it for presence here.
ClientView* ViewStandIn()
{
    static int view;
    return reinterpret_cast<ClientView*>(&view);
}

TEST(W2WorldView, TheReflectionMirrorsTheCameraInASmoothedWaterPlane)
{
    W2WorldState world(ViewStandIn(), nullptr, nullptr, CXString("UIWindowHolvarGame"));
    ViewHost host;
    ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
        world.SetViewHost(&host);
        FixedCamera(world);
        world.UpdateCameraAndReflection();
        // 5 % of the way from (0, 0, -1, 0) to (0, 0, 1, 2).
        const W2Plane& plane = world.GetWaterPlane();
        EXPECT_NEAR(plane.nz, -0.9f, 1e-5);
        EXPECT_NEAR(plane.d, 0.1f, 1e-5);
        ASSERT_EQ(host.lastPlane.size(), 4u);
        EXPECT_NEAR(host.lastPlane[2], -0.9f, 1e-5);
        EXPECT_NEAR(host.lastPlane[3], -0.1f, 1e-5);
        EXPECT_NEAR(host.mainPosition.z, 50.0f, 1e-4);
        // p - 2 (n.p - d) n with n = (0, 0, -0.9), d = 0.1.
        const float np = -0.9f * 50.0f - 0.1f;
        EXPECT_NEAR(host.reflectionPosition.z, 50.0f - 2.0f * np * -0.9f, 1e-3);
        EXPECT_NEAR(host.clear[0], 0.6f * 0.85f, 1e-6);
        EXPECT_NEAR(host.clear[1], 0.5f * 0.8f * 0.85f, 1e-6);
        EXPECT_NEAR(host.clear[3], 0.85f, 1e-6);
        EXPECT_EQ(host.params, (std::vector<std::string>{"reflectionPlane", "reflectionClearColor"}));
        for (int i = 0; i < 200; ++i)
            world.UpdateCameraAndReflection();
        EXPECT_NEAR(world.GetWaterPlane().nz, 1.0f, 1e-3);
        EXPECT_NEAR(world.GetWaterPlane().d, 2.0f, 1e-3);

        // Without reflection objects the plane is pushed out of the way.
        host.reflection = false;
        host.params.clear();
        world.UpdateCameraAndReflection();
        EXPECT_EQ(host.lastPlane, (std::vector<float>{0.0f, 0.0f, 0.0f, 10000.0f}));
        EXPECT_EQ(host.params, (std::vector<std::string>{"reflectionPlane", "reflectionClearColor"}));
        // Without a ground material only the main camera moves.
        host.material = false;
        host.params.clear();
        world.UpdateCameraAndReflection();
        EXPECT_TRUE(host.params.empty());
        world.SetViewHost(nullptr);
    }));
}

TEST(W2WorldView, TheSpatialGridSeesTheViewTargetAndAHorizontalDirection)
{
    worldtest::UseSettings(false);
    auto world = StartedWorld("IView3D");
    ViewHost host;
    host.spatial = true;
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->SetViewHost(&host);
        FixedCamera(*world, kPi / 6);
        world->UpdateViewTarget();
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_EQ(host.viewer.gridX, 2 * 36 + 5);
        EXPECT_EQ(host.viewer.gridY, 3 * 36 + 10);
        EXPECT_NEAR(host.viewer.direction.y, 1.0f, 1e-5);
        EXPECT_EQ(host.viewer.direction.z, 0.0f);
        EXPECT_FALSE(host.viewer.noDirection);
        EXPECT_NEAR(host.viewer.ahead.Difference(host.viewer.position).y, 1000.0f, 1e-2);
        // Straight down: no horizontal direction.
        world->SetFocusDirection(W2Quaternion{});
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_TRUE(host.viewer.noDirection);
        // Objects behind the camera count: the direction is zero.
        FixedCamera(*world);
        KOBSetSettingBool("performance", "process_objects_behind_camera", true);
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_EQ(host.viewer.direction.y, 0.0f);
        KOBSetSettingBool("performance", "process_objects_behind_camera", false);
        world->SetViewHost(nullptr);
    }));
}


struct ViewLeaf : SpatialNode
{
    SpatialRect rect;
    int shows = 0;
    explicit ViewLeaf(SpatialRect r) : rect(r) {}
    void ComputeBounds(SpatialRect& out) override { out = rect; }
    void Show() override { ++shows; }
};

TEST(W2WorldView, TheWorldShowsWhatItsSpatialHierarchyHasInReach)
{
    worldtest::UseSettings(false);
    auto world = StartedWorld("IView3D");
    ASSERT_NE(world->GetSpatialManager(), nullptr);
    // The camera stands at grid (77, 118) looking north; 2000 m of draw
    // distance reach 600 m (30 units) for an ordinary object at detail 1.
    ViewLeaf ahead(SpatialRect::Make(77, 77, 125, 125));
    ViewLeaf behind(SpatialRect::Make(77, 77, 110, 110));
    ViewLeaf far(SpatialRect::Make(77, 77, 160, 160));
    for (ViewLeaf* leaf : {&ahead, &behind, &far})
        leaf->SetVisibilityClass(1);
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        SpatialManager& spatial = *world->GetSpatialManager();
        for (ViewLeaf* leaf : {&ahead, &behind, &far})
            spatial.Register(*leaf);
        FixedCamera(*world);
        world->UpdateViewTarget();
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_EQ(ahead.shows, 1);
        EXPECT_EQ(behind.shows, 0);
        EXPECT_EQ(far.shows, 0);
        for (ViewLeaf* leaf : {&ahead, &behind, &far})
            spatial.Unregister(*leaf);
    }));
}


TEST(W2WorldView, AnEditorsFocusIsTheViewTargetAndItsReachHasNoDirection)
{
    worldtest::UseSettings(false);
    auto world = StartedWorld("IView3D");
    ASSERT_NE(world->GetSpatialManager(), nullptr);
    // The camera stands at grid (77, 118) looking north at a point 100 m
    // ahead, grid (77, 123): one leaf lies between the two, one beyond the
    // point, one behind the camera within reach, one out of reach.
    ViewLeaf between(SpatialRect::Make(77, 77, 120, 120));
    ViewLeaf beyond(SpatialRect::Make(77, 77, 130, 130));
    ViewLeaf behind(SpatialRect::Make(77, 77, 110, 110));
    ViewLeaf far(SpatialRect::Make(77, 77, 160, 160));
    ViewLeaf* leaves[] = {&between, &beyond, &behind, &far};
    for (ViewLeaf* leaf : leaves)
        leaf->SetVisibilityClass(1);
    const WorldCoordinate lookedAt(2, 3, 100.0f, 300.0f, 0.0f, true);
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        SpatialManager& spatial = *world->GetSpatialManager();
        for (ViewLeaf* leaf : leaves)
            spatial.Register(*leaf);
        FixedCamera(*world, kPi / 4);
        world->SetEditorFocus(lookedAt);
        world->UpdateViewTarget();
        EXPECT_TRUE(world->GetViewTarget().Equals(lookedAt));
        // The focus stays the camera's: rays and projections start there.
        EXPECT_NEAR(world->GetFocusCoordinate().y, 200.0f, 1e-4);
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_EQ(between.shows, 1) << "in plain view between the camera and the point looked at";
        EXPECT_EQ(beyond.shows, 1);
        EXPECT_EQ(behind.shows, 1);
        EXPECT_EQ(far.shows, 0);
        // Without the editor the target is the focus again, and the reach
        // looks ahead of it.
        world->ClearEditorFocus();
        EXPECT_FALSE(world->HasEditorFocus());
        world->UpdateViewTarget();
        EXPECT_TRUE(world->GetViewTarget().Equals(world->GetFocusCoordinate()));
        spatial.RequestCull();
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_FALSE(behind.IsShownOrQueued());
        EXPECT_TRUE(between.IsShownOrQueued());
        for (ViewLeaf* leaf : leaves)
            spatial.Unregister(*leaf);
    }));
}

} // namespace worldviewtest
