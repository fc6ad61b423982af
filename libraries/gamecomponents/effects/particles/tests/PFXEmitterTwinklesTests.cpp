#include "ParticleTestSupport.h"
#include "PFXEmitterTwinkles.h"

#include <gtest/gtest.h>

namespace {

using namespace particletest;

template <size_t N>
PFXCurve<N> Flat(std::array<float, N> value)
{
    PFXCurve<N> curve;
    curve.keys = {{0.0f, value}, {1.0f, value}};
    return curve;
}

// A time-driven effect of 4 s at 10 particles a second; loopEnd as given.
CXAutoReference<PFXEmitterTwinklesSpec> Effect(float loopEnd, int32_t mode = PFXEmitterTwinklesSpec::kTime)
{
    auto spec = CXAutoReference<PFXEmitterTwinklesSpec>::Adopt(new PFXEmitterTwinklesSpec());
    spec->mode = mode;
    spec->scale = mode == PFXEmitterTwinklesSpec::kTime ? 0.25f : 1.0f;
    spec->loopEnd = loopEnd;
    spec->texture = KUID(-1, 6329, 127);
    spec->rate = Flat<1>({10});
    spec->lifetime = Flat<1>({2});
    spec->sizeRange = Flat<2>({0.5f, 1.5f});
    spec->sizeOverAge = Flat<1>({0.5f});
    spec->colour = Flat<4>({1, 0.5f, 0.25f, 1});
    spec->velocity = Flat<3>({0, 3, 0});
    spec->minVerticalSpeed = -5;
    spec->maxVerticalSpeed = 5;
    return spec;
}

TEST(PFXEmitterTwinkles, ATimedEffectRunsItsPeriodAndLoopsAfterItsDelay)
{
    Fixture f;
    PFXEmitterTwinkles once(&f.manager, nullptr, Effect(-1), nullptr, 1);
    once.ownTime = 3.9f;
    EXPECT_GT(once.GetEmitCount(1.0f), 0);
    EXPECT_NEAR(once.progress, 0.975f, 1e-5f);
    once.ownTime = 4.1f;
    EXPECT_EQ(once.GetEmitCount(1.0f), 0);
    EXPECT_EQ(once.progress, -1);

    // Looping with a delay of 1 s: 4 s of effect, 1 s of nothing, again.
    PFXEmitterTwinkles looping(&f.manager, nullptr, Effect(5), nullptr, 2);
    const struct
    {
        float time;
        bool emits;
    } steps[] = {{1.0f, true}, {3.9f, true}, {4.5f, false}, {5.5f, true}};
    for (const auto& step : steps) {
        looping.ownTime = step.time;
        looping.rateCarry = 0;
        EXPECT_EQ(looping.GetEmitCount(1.0f) > 0, step.emits) << step.time;
    }

    // Constant: the curves are read at their end.
    PFXEmitterTwinkles constant(&f.manager, nullptr, Effect(-1, PFXEmitterTwinklesSpec::kConstant), nullptr, 3);
    constant.GetEmitCount(1.0f);
    EXPECT_EQ(constant.progress, 1.0f);
}

TEST(PFXEmitterTwinkles, ParticlesTakeTheCurvesAtBirthAndFollowThemOverTheirAge)
{
    Fixture f;
    auto spec = Effect(-1);
    spec->gravity = Flat<1>({9.81f});
    spec->drag[0] = 50;
    // Counted: the chunk it fills holds it.
    auto held =
        CXAutoReference<PFXEmitterTwinkles>::Adopt(new PFXEmitterTwinkles(&f.manager, nullptr, spec, nullptr, 1));
    PFXEmitterTwinkles& twinkles = *held;
    twinkles.Tick(0.5f); // at the start of the effect
    std::vector<PFXChunk*> chunks = f.manager.ChunksOf(&twinkles);
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_FALSE(chunks[0]->particles.empty());
    PFXParticle& p = chunks[0]->particles[0];
    EXPECT_FLOAT_EQ(p.size, 0.5f * 1.0f + 0.5f); // size over age at 0 x range + base
    EXPECT_FLOAT_EQ(p.colour[1], 0.5f);
    EXPECT_FLOAT_EQ(p.lifetime, 2);

    // Falling: never faster than 5 m/s down; drag of 50 halves x in a second.
    twinkles.PreUpdateParticles(chunks[0]->particles);
    PFXParticle falling;
    falling.velocity[0] = 8;
    falling.colourRate[1] = 1;
    falling.lifetime = 100;
    for (int i = 0; i < 100; ++i)
        twinkles.IntegrateParticle(0.01f, 100, 0.0001f, falling, false);
    EXPECT_NEAR(falling.velocity[0], 4, 1e-3f);
    for (int i = 0; i < 1000; ++i)
        twinkles.IntegrateParticle(0.01f, 100, 0.0001f, falling, false);
    EXPECT_GE(falling.velocity[2], -5.0f);
    EXPECT_FLOAT_EQ(falling.velocity[2], -5.0f);
}

} // namespace
