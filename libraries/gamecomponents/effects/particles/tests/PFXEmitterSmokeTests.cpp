/*
 * Drives smoke emitters directly, without a frame loop, and checks the registry that makes them.
 * Spec turns a few lines of tag text into a parsed spec, and an emitter is built from it on the
 * fixture's manager. Tests then set ownTime or the owner's variables and call GetEmitCount, which
 * returns a count and also updates rate, enabled and the carried fraction. The registry is reached
 * through a static Get, so the last test removes the id it registers.
 */
#include "ParticleTestSupport.h"
#include "PFXEmitterRegistry.h"
#include "PFXEmitterSmoke.h"
#include "LogCapture.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace particletest;

// Each line in tags must end with a newline, since the closing brace is appended directly. A parse
// or Init failure is reported with the text, but the spec is still returned.
CXAutoReference<PFXEmitterSmokeSpec> Spec(const std::string& tags)
{
    const std::string text = "smoke0\n{\n  attachment \"a.chimney\"\n" + tags + "}\n";
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the stream at its end, so it is rewound before loading.
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    auto spec = CXAutoReference<PFXEmitterSmokeSpec>::Adopt(new PFXEmitterSmokeSpec());
    EXPECT_TRUE(spec->Init(config.GetSoup(TagContainer::MakeTagName("smoke0")), SpecReference())) << text;
    return spec;
}

TEST(PFXEmitterSmoke, ATimedEffectEmitsForItsPeriodThenSwitchesOff)
{
    Fixture f;
    PFXEmitterSmoke smoke(&f.manager, nullptr, Spec("  start 0\n  period 5\n  rate 10\n"), nullptr, 1);
    smoke.ownTime = 4.9f;
    // Ten a second for one second, cut by a random factor of at most 0.8, is about 8; asking for 7
    // leaves room for rounding down.
    EXPECT_GE(smoke.GetEmitCount(1.0f), 7);
    EXPECT_TRUE(smoke.enabled);
    // Once past the period of 5, the call itself switches the emitter off and resets firstEmission
    // and rateCarry, so no fraction is left over for a later start.
    smoke.ownTime = 5.1f;
    EXPECT_EQ(smoke.GetEmitCount(1.0f), 0);
    EXPECT_FALSE(smoke.enabled);
    EXPECT_TRUE(smoke.firstEmission);
    EXPECT_EQ(smoke.rateCarry, 0);
}

TEST(PFXEmitterSmoke, RatesInterpolateAndStayWithinTheSpecsLimits)
{
    Fixture f;
    SPVariableGroup owner;
    const struct
    {
        const char* tags;
        float velocity, low, high;
    } cases[] = {
        // Half-way between two keyframes: the mean of 4 and 8, then x 0.8 .. 1.2.
        {"  mode \"speed\"\n  start 0,10\n  rate 4,8\n", 5, 6 * 0.8f, 6 * 1.2f},
        // Above the limit: cut to maxrate.
        {"  mode \"speed\"\n  maxrate 3\n  rate 50\n", 1, 3, 3},
        // Below minrate: nothing.
        {"  mode \"speed\"\n  minrate 5\n  rate 2\n", 1, 0, 0},
    };
    // The limits hold whatever the random factor: 50 x 0.8 is still 40, above maxrate 3, and 2 x
    // 1.2 is only 2.4, below minrate 5.
    for (const auto& c : cases) {
        PFXEmitterSmoke smoke(&f.manager, nullptr, Spec(c.tags), &owner, 1);
        owner.Find("velocity")->Set(c.velocity);
        // The rate is checked rather than the count, because 0.01 s is too short to release a
        // whole particle at these rates.
        smoke.GetEmitCount(0.01f);
        EXPECT_GE(smoke.rate, c.low) << c.tags;
        EXPECT_LE(smoke.rate, c.high) << c.tags;
    }
}

TEST(PFXEmitterSmoke, PuffsComeAtTheCycleCrossingsAndStreamAboveTheThreshold)
{
    Fixture f;
    SPVariableGroup owner;
    PFXEmitterSmoke smoke(&f.manager, nullptr,
                          Spec("  mode \"anim2\"\n  chuffs-per-revolution 2\n  start 0,0.9\n  rate 0,10\n"), &owner, 1);
    // 0.4 is below the threshold of 0.5, so smoke comes in puffs. Two chuffs per revolution put a
    // puff at every half cycle.
    owner.Find("cyclespeed2")->Set(0.4f);
    std::vector<int> puffs;
    // A crossing is found against the cycle of the previous call, so the order of these values
    // matters. 0.8 to 0.95 passes no half and gives nothing.
    for (float cycle : {0.1f, 0.3f, 0.6f, 0.8f, 0.95f, 1.2f}) {
        owner.Find("cycle")->Set(cycle);
        puffs.push_back(smoke.GetEmitCount(0.02f) > 0 ? 1 : 0);
    }
    // Crossing 0.5 (0.3 -> 0.6) and 1.0 (0.95 -> 0.2).
    EXPECT_EQ(puffs, (std::vector<int>{0, 0, 1, 0, 0, 1}));

    owner.Find("cyclespeed2")->Set(0.8f);
    smoke.GetEmitCount(0.02f);
    // Continuous: 10 x the threshold 0.5 x 0.8 .. 1.2 x 2 chuffs.
    EXPECT_GE(smoke.rate, 8.0f);
    EXPECT_LE(smoke.rate, 12.0f);
}

TEST(PFXEmitterSmoke, NothingComesOutInATunnel)
{
    Fixture f;
    SPVariableGroup owner;
    PFXEmitterSmoke smoke(&f.manager, nullptr, Spec("  mode \"speed\"\n  rate 100\n"), &owner, 1);
    owner.Find("tunnel")->Set(1);
    EXPECT_EQ(smoke.GetEmitCount(1.0f), 0);
    // The same emitter resumes as soon as the variable is cleared; a tunnel does not switch it off
    // as an expired period does.
    owner.Find("tunnel")->Set(0);
    EXPECT_GT(smoke.GetEmitCount(1.0f), 0);
}

TEST(PFXEmitterSmoke, SteamPhysicsSlowsAndPushesApartOverlappingParticles)
{
    Fixture f;
    PFXEmitterSmoke smoke(&f.manager, nullptr, Spec("  enable-steam-physics 1\n  accel 0\n"), nullptr, 1);
    std::vector<PFXParticle> pair(2);
    for (PFXParticle& p : pair) {
        p.size = 1;
        p.lifetime = 10;
        p.age = 1;
        p.spring = 0.17f;
        p.damping = 0.02f;
        p.drag = 0; // only the contact acts
    }
    // The centres are 1 apart and closing along x, near enough for particles of size 1 to touch.
    pair[0].position[0] = -0.5f;
    pair[0].velocity[0] = 1;
    pair[1].position[0] = 0.5f;
    pair[1].velocity[0] = -1;
    // Contact damping changes the velocities at once, while the push is stored in force for
    // IntegrateParticle to apply. This call must therefore come first.
    smoke.PreUpdateParticles(pair);
    EXPECT_LT(pair[0].velocity[0], 1.0f);
    EXPECT_GT(pair[1].velocity[0], -1.0f);
    // The overlap's force pushes each away from the other in the next step.
    const float before0 = pair[0].velocity[0], before1 = pair[1].velocity[0];
    // The first three arguments belong together: the step, its inverse and its square.
    smoke.IntegrateParticle(0.1f, 10, 0.01f, pair[0], false);
    smoke.IntegrateParticle(0.1f, 10, 0.01f, pair[1], false);
    EXPECT_LT(pair[0].velocity[0], before0);
    EXPECT_GT(pair[1].velocity[0], before1);
    // The step uses up the force, so it is not applied again unless another contact pass sets it.
    EXPECT_EQ(pair[0].force[0], 0.0f);
}

TEST(PFXManagerStatic, SpecsRegisterReplaceAndGoAndMakeSmokeEmitters)
{
    Fixture f;
    PFXManagerStatic& registry = PFXManagerStatic::Get();
    // Share takes a reference of its own, so the registry's copy survives the temporary that Spec
    // returns.
    const auto asBase = [](const CXAutoReference<PFXEmitterSmokeSpec>& spec) {
        return CXAutoReference<PFXEmitterSpec>::Share(spec.Get());
    };
    registry.RegisterEmitterSpec(901, asBase(Spec("")));
    CXAutoReference<PFXEmitterSpec> first = registry.FindEmitterSpec(901);
    ASSERT_TRUE(first.Get());
    // The tag text holds no id; registering the spec gives it one.
    EXPECT_EQ(first->id, 901u);
    // Registering an id again replaces its spec. Holders of the old one keep it alive, here just
    // first.
    registry.RegisterEmitterSpec(901, asBase(Spec("  rate 7\n")));
    EXPECT_NE(registry.FindEmitterSpec(901).Get(), first.Get());
    EXPECT_EQ(first->ReferenceCount(), 1u); // only this test holds the first now

    // 55 becomes the emitter's own id, separate from the spec id 901.
    CXAutoReference<PFXEmitter> made = registry.CreateEmitter(901, &f.manager, nullptr, nullptr, 55);
    ASSERT_TRUE(made.Get());
    EXPECT_EQ(made->GetSpecID(), 901u);
    EXPECT_EQ(made->id, 55u);
    // Removal stops lookups and new emitters, but leaves those already made untouched.
    registry.RemoveEmitterSpec(901);
    EXPECT_FALSE(registry.FindEmitterSpec(901).Get());
    EXPECT_FALSE(registry.CreateEmitter(901, &f.manager, nullptr, nullptr, 55).Get());
    // The emitter still holds its spec.
    EXPECT_EQ(made->GetSpecID(), 901u);

    LogCapture log;
    TagContainer empty = TagContainer::MakeNew();
    // An empty container cannot initialise a spec, so nothing is registered. The largest 64-bit id
    // also shows that the log prints it unsigned; as a signed number it would read -1.
    EXPECT_FALSE(registry.CreateEmitterSpec(18446744073709551615ull, empty, SpecReference()));
    bool logged = false;
    for (const LogCapture::Line& line : log.Take())
        logged |= line.level == 3 && line.text == "PFXManagerStatic::CreateEmitterSpec> emitter spec "
                                                  "#18446744073709551615 could not be initialised";
    EXPECT_TRUE(logged);
    EXPECT_FALSE(registry.FindEmitterSpec(18446744073709551615ull).Get());
}

} // namespace
