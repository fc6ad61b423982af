/*
 * Checks the weather grid's placement of emitters around the camera and the motion of the rain and
 * snow they release. The grid is a fixed set of emitters that is shifted by whole columns as the
 * camera crosses squares, so the tests compare positions before and after Recentre. Rain and snow
 * run through the manager's usual passes, TickEmitters to release and UpdateParticles to move and
 * remove, with intensity, light, sway and ground set on the test world.
 */
#include "ParticleTestSupport.h"
#include "PFXWeather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace particletest;

// Keeps the grid's own order, so that the same index in two results means the same emitter.
std::vector<std::pair<float, float>> Positions(const PFXWeatherGrid& grid)
{
    std::vector<std::pair<float, float>> out;
    for (const auto& e : grid.Emitters())
        out.emplace_back(e->position.x, e->position.y);
    return out;
}

TEST(PFXWeatherGrid, NineEmittersTileTheSquaresAroundTheCamera)
{
    Fixture f;
    PFXWeatherGrid grid(&f.manager, PFXWeatherGrid::Kind::Rain, 3, 100);
    const float camera[3] = {10, 10, 5};
    grid.Recentre({0, 0}, camera);
    EXPECT_EQ(grid.CellX(), 0);
    EXPECT_EQ(grid.CellY(), 0);
    std::set<float> xs, ys;
    for (const auto& [x, y] : Positions(grid)) {
        // Rounded to hundredths, so that emitters of one column fall together in the set and match
        // the literals below.
        xs.insert(std::round(x * 100) / 100);
        ys.insert(std::round(y * 100) / 100);
    }
    // The columns are 66.67 m apart. The camera at x = 10 is in the square from 0 to 66.67 with
    // centre 33.33, and its neighbours' centres are -33.33 and 100.
    EXPECT_EQ(xs, (std::set<float>{-33.33f, 33.33f, 100.0f}));
    EXPECT_EQ(ys, xs);
    for (const auto& e : grid.Emitters())
        EXPECT_EQ(e->position.z, 5);
}

TEST(PFXWeatherGrid, CrossingASquaresEdgeMovesOnlyTheColumnLeftBehind)
{
    Fixture f;
    PFXWeatherGrid grid(&f.manager, PFXWeatherGrid::Kind::Rain, 3, 100);
    const float before[3] = {60, 0, 0};
    grid.Recentre({0, 0}, before);
    const auto first = Positions(grid);
    // The edge is at 66.67, so going from 60 to 70 enters cell 1. The column at -33.33 jumps 200 m
    // to 166.67 and the other two stay.
    const float after[3] = {70, 0, 0};
    grid.Recentre({0, 0}, after);
    EXPECT_EQ(grid.CellX(), 1);
    const auto second = Positions(grid);
    int moved = 0;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != second[i]) {
            ++moved;
            EXPECT_NEAR(second[i].first - first[i].first, 200, 1e-3f); // from the back to the front
        }
    EXPECT_EQ(moved, 3);

    // Below zero the slots carry on: x = -10 is cell -1, slot 2.
    const float negative[3] = {-10, 0, 0};
    grid.Recentre({0, 0}, negative);
    EXPECT_EQ(grid.CellX(), -1);
    std::set<float> xs;
    for (const auto& [x, y] : Positions(grid))
        xs.insert(std::round(x * 100) / 100);
    EXPECT_EQ(xs, (std::set<float>{-100.0f, -33.33f, 33.33f}));
}

// Drives one rain emitter through the manager's passes for the seconds
// given; returns the drops released and the oldest age of a drop still
// falling (one that touched the ground is transparent until it goes).
std::pair<size_t, float> Rain(Fixture& f, float seconds, float groundHeight)
{
    // NaN stands for no ground, as any ordinary number, zero included, is a valid height.
    if (!std::isnan(groundHeight))
        f.world.ground = CXAutoReference<PFXTerrainVolume>::Adopt(new FlatGround(groundHeight));
    auto rain = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitterRain(&f.manager, 33.3f));
    f.manager.RegisterEmitter(1, rain);
    size_t released = 0;
    const float dt = 0.05f;
    // Adding a half rounds to the nearest frame count: 10 s at 0.05 s give 200 even if the
    // quotient comes out just below.
    for (int frame = 0; frame < int(seconds / dt + 0.5f); ++frame) {
        size_t before = 0;
        for (PFXChunk* c : f.manager.ChunksOf(rain.Get()))
            before += c->particles.size();
        f.manager.TickEmitters(dt);
        size_t after = 0;
        for (PFXChunk* c : f.manager.ChunksOf(rain.Get()))
            after += c->particles.size();
        // Counted around the tick alone. Drops are removed in the update that follows, so they
        // cannot reduce the difference.
        released += after - before;
        f.manager.UpdateParticles(dt);
    }
    float oldest = 0;
    for (PFXChunk* c : f.manager.ChunksOf(rain.Get()))
        for (const PFXParticle& p : c->particles)
            if (p.colour[3] > 0)
                oldest = std::max(oldest, p.age);
    return {released, oldest};
}

TEST(PFXEmitterRain, ThirtyPerSecondGiveAboutThirtyDropsASecondThatDieAtTheGround)
{
    {
        Fixture f;
        f.world.rain = 30;
        const auto [released, oldest] = Rain(f, 10, std::nanf(""));
        EXPECT_NEAR(double(released), 300.0, 2.0);
        EXPECT_LE(oldest, 2.0f); // no ground: they live their 2 s
        EXPECT_GT(oldest, 1.5f);
    }
    {
        Fixture f;
        f.world.rain = 30;
        // Ground at the camera: drops from 20 to 50 m at 70 m/s are gone
        // within 50 / 70 s of falling, plus the update that removes them.
        const auto [released, oldest] = Rain(f, 10, 0);
        // Thirty a second for ten seconds make 300; the margin of 2 allows for fractions carried
        // from frame to frame.
        EXPECT_NEAR(double(released), 300.0, 2.0);
        EXPECT_LT(oldest, 50.0f / 70.0f + 0.1f);
    }
}

TEST(PFXEmitterSnow, FlakesFallAtFourToSevenMetresASecondAndSwayWithTheWind)
{
    Fixture f;
    f.world.snow = 200;
    f.world.light = 0.5f;
    auto snow = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitterSnow(&f.manager, 50));
    f.manager.RegisterEmitter(1, snow);
    f.manager.TickEmitters(0.1f);
    const std::vector<PFXChunk*> chunks = f.manager.ChunksOf(snow.Get());
    ASSERT_EQ(chunks.size(), 1u);
    // 200 a second for 0.1 s make 20 flakes, with one allowed to be lost to rounding.
    ASSERT_GE(chunks[0]->particles.size(), 19u);
    for (const PFXParticle& p : chunks[0]->particles) {
        EXPECT_GE(p.size, 0.15f);
        EXPECT_LE(p.size, 0.25f);
        // Larger flakes fall faster: a size of 0.15 gives -4 m/s, 0.2 gives -5.5 and 0.25 gives
        // -7.
        EXPECT_NEAR(p.velocity[2], -4 - (p.size - 0.15f) * 30, 1e-4f);
        EXPECT_EQ(p.colour[0], 0.5f);
        EXPECT_EQ(p.lifetime, 15);
    }
    f.world.sway = 0.5f;
    f.manager.UpdateParticles(0.1f);
    // The same chunk can be read again, because flakes that live 15 s all survive an update of 0.1
    // s.
    for (const PFXParticle& p : chunks[0]->particles) {
        EXPECT_FLOAT_EQ(p.velocity[0], 3.5f);
        EXPECT_FLOAT_EQ(p.velocity[1], 3.5f);
    }
}

} // namespace
