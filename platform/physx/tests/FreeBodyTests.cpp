#include "PlatformPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace vx;

// A static slab whose top face is at height top, 200 m square.
std::unique_ptr<RigidActor> Slab(float top, float friction)
{
    Transform pose;
    pose.p = Vec3{0.0f, 0.0f, top - 1.0f};
    auto actor = std::make_unique<RigidActor>(RigidActor::Kind::kStatic, pose);
    actor->CreateShape(Geometry::Box(Vec3{100.0f, 100.0f, 1.0f}), Ref<Material>::Adopt(new Material(friction, friction, 0.0f)),
                       kSimulationShape | kSceneQueryShape);
    return actor;
}

// A body let go above the ground falls under gravity, lands on it and slides
// to rest at the speed friction allows; one with no ground below stays put.
TEST(FreeBody, FallsLandsAndSlidesToRestOnTheGround)
{
    const std::unique_ptr<RigidActor> slab = Slab(5.0f, 0.5f);
    const std::vector<const RigidActor*> ground{slab.get()};
    FreeBody body(Vec3{0.0f, 0.0f, 10.0f}, Quat{}, Vec3{4.0f, 0.0f, 0.0f});
    // After half a second it has fallen g t^2 / 2, within a step's piece.
    for (int i = 0; i < 30; ++i)
        body.Step(1.0f / 60.0f, ground);
    EXPECT_NEAR(body.GetPosition().z, 10.0f - 0.5f * FreeBody::kGravity * 0.25f, 0.1f);
    EXPECT_FALSE(body.IsOnGround());
    for (int i = 0; i < 600 && !body.IsResting(); ++i)
        body.Step(1.0f / 60.0f, ground);
    ASSERT_TRUE(body.IsResting());
    EXPECT_NEAR(body.GetPosition().z, 5.0f, 5e-3f) << "on the slab's top";
    // About 1 s of fall at 4 m/s, then v^2 / (2 mu g) of slide.
    const float slide = 16.0f / (2.0f * 0.5f * FreeBody::kGravity);
    EXPECT_NEAR(body.GetPosition().x, 4.0f * std::sqrt(2.0f * 5.0f / FreeBody::kGravity) + slide, 0.3f);
    const Vec3 rest = body.GetPosition();
    body.Step(1.0f, ground);
    EXPECT_EQ(body.GetPosition().x, rest.x) << "at rest it stays";

    FreeBody nowhere(Vec3{500.0f, 0.0f, 10.0f}, Quat{}, Vec3{1.0f, 0.0f, 0.0f});
    nowhere.Step(0.5f, ground);
    EXPECT_TRUE(nowhere.IsResting());
    EXPECT_EQ(nowhere.GetPosition().z, 10.0f) << "nothing below it";
}

// Steps of no time, not finite or huge leave it finite; a huge step is at
// most kLongestStep of motion.
TEST(FreeBody, StrangeStepsLeaveItFinite)
{
    const std::unique_ptr<RigidActor> slab = Slab(0.0f, 0.2f);
    const std::vector<const RigidActor*> ground{slab.get()};
    FreeBody body(Vec3{0.0f, 0.0f, 50.0f}, Quat{}, Vec3{0.0f, 0.0f, 0.0f});
    for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        body.Step(dt, ground);
    EXPECT_EQ(body.GetPosition().z, 50.0f) << "no time, no motion";
    body.Step(1e9f, ground);
    EXPECT_NEAR(body.GetPosition().z, 50.0f - 0.5f * FreeBody::kGravity, 0.2f) << "one second of it";
    for (int i = 0; i < 100; ++i)
        body.Step(1e9f, ground);
    EXPECT_TRUE(body.IsResting());
    EXPECT_NEAR(body.GetPosition().z, 0.0f, 5e-3f);
    FreeBody bad(Vec3{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, Quat{}, Vec3{});
    bad.Step(0.1f, ground);
    EXPECT_TRUE(std::isfinite(bad.GetPosition().x));
}

// A ground given as a query (a terrain's heights) is landed on as the
// actors are: the body comes to rest at the query's height where it stops.
// A query that answers nothing, no number or no friction is no ground, or
// ground of the usual friction.
TEST(FreeBody, AGroundQueryIsLandedOnAtItsHeightWhereTheBodyStops)
{
    // Falls 0.1 m for each metre along x.
    const FreeBody::GroundQuery slope = [](const Vec3& point, float& height, float& friction) {
        height = 2.0f - 0.1f * point.x;
        friction = 0.5f;
        return true;
    };
    FreeBody body(Vec3{0.0f, 0.0f, 6.0f}, Quat{}, Vec3{3.0f, 0.0f, 0.0f});
    for (int i = 0; i < 1000 && !body.IsResting(); ++i)
        body.Step(1.0f / 30.0f, slope);
    ASSERT_TRUE(body.IsResting());
    EXPECT_GT(body.GetPosition().x, 1.0f) << "it slid on";
    EXPECT_NEAR(body.GetPosition().z, 2.0f - 0.1f * body.GetPosition().x, 0.01f) << "on the slope where it stopped";

    struct Case
    {
        const char* what;
        FreeBody::GroundQuery query;
        bool lands;
    };
    const Case cases[] = {
        {"null", nullptr, false},
        {"answers nothing", [](const Vec3&, float&, float&) { return false; }, false},
        {"no number", [](const Vec3&, float& h, float&) { return h = std::numeric_limits<float>::quiet_NaN(), true; },
         false},
        {"no friction",
         [](const Vec3&, float& h, float& f) { return h = 1.0f, f = std::numeric_limits<float>::infinity(), true; },
         true},
    };
    for (const Case& c : cases) {
        FreeBody free(Vec3{0.0f, 0.0f, 4.0f}, Quat{}, Vec3{2.0f, 0.0f, 0.0f});
        for (int i = 0; i < 1000 && !free.IsResting(); ++i)
            free.Step(1.0f / 30.0f, c.query);
        ASSERT_TRUE(free.IsResting()) << c.what;
        const Vec3& p = free.GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.what;
        EXPECT_NEAR(p.z, c.lands ? 1.0f : 4.0f, 0.01f) << c.what;
    }
}

} // namespace
