/*
 * Checks a random walk of three values, where drive pushes speed and speed moves position. The
 * tests cover a walk at rate zero, the ends of the position range, saving and loading, and
 * repeatability with a generator of its own. Bounds or a forced drive make the random cases
 * predictable.
 */
#include "drift/RandomDrift.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/CXRandomGenerator.h"

#include <gtest/gtest.h>

TEST(RandomDrift, ARateOfZeroMovesOnlyTheDrive)
{
    RandomDrift drift;
    drift.Reset();
    bool moved = false;
    for (int i = 0; i < 50; ++i) {
        drift.Step(0.1f);
        // Gathered over 50 steps, because a single random push might be zero.
        moved = moved || drift.drive != 0.0f;
        EXPECT_GE(drift.drive, -1.0f);
        EXPECT_LE(drift.drive, 1.0f);
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(drift.speed, 0.0f);
    EXPECT_EQ(drift.position, 0.0f);
}

TEST(RandomDrift, ThePositionWrapsOrClampsAtTheEnds)
{
    struct Case
    {
        bool wrap;
        float position;
    };
    // 0.98 + 0.05 = 1.03, which wraps to 0.03 or clamps to 1.
    for (const Case& c : {Case{true, 0.03f}, Case{false, 1.0f}}) {
        RandomDrift drift;
        drift.Reset();
        drift.wrap = c.wrap;
        drift.position = 0.98f;
        drift.speed = 1.0f;
        drift.drive = 1.0f; // stays at 1: a push of at most 0.5 cannot bring it below 0.5
        drift.rate = 0.05f;
        drift.Step(1.0f); // speed clamps at 1: the position moves by 0.05
        EXPECT_NEAR(drift.position, c.position, 1e-6) << (c.wrap ? "wrapped" : "clamped");
    }
}

TEST(RandomDrift, StatesSaveAsTwelveBytesAndShortReadsGiveZero)
{
    RandomDrift drift;
    drift.drive = 0.25f;
    drift.speed = -0.5f;
    drift.position = 0.75f;
    CXStreamDynamicBuffer full;
    drift.Write(full);
    EXPECT_EQ(full.GetSize(), 12u);
    // Writing leaves the position at the end, so it goes back to the start before the read.
    full.Seek(0, 0);
    RandomDrift back;
    back.Read(full);
    EXPECT_EQ(back.drive, 0.25f);
    EXPECT_EQ(back.speed, -0.5f);
    EXPECT_EQ(back.position, 0.75f);

    CXStreamDynamicBuffer cut;
    // Eight bytes hold drive and speed and end where the position would begin.
    cut.Write(&drift.drive, 4);
    cut.Write(&drift.speed, 4);
    cut.Seek(0, 0);
    RandomDrift part;
    // A value other than zero shows that Read itself clears the position when its bytes are
    // lacking.
    part.position = 9.0f;
    part.Read(cut);
    EXPECT_EQ(part.drive, 0.25f);
    EXPECT_EQ(part.speed, -0.5f);
    EXPECT_EQ(part.position, 0.0f);
}

// A walk that draws from its owner's generator is the same walk whatever the
// process-wide generator gives others meanwhile (another thread's draws).
TEST(RandomDrift, AWalkOnItsOwnGeneratorIgnoresOtherDraws)
{
    RandomDrift quiet, busy;
    for (RandomDrift* drift : {&quiet, &busy}) {
        drift->Reset();
        drift->position = 0.5f;
        drift->rate = 3.0f;
    }
    CXRandomGenerator quietRandom, busyRandom;
    // Equal seeds make the two walks comparable step by step.
    quietRandom.MixSeed(7);
    busyRandom.MixSeed(7);
    bool moved = false;
    for (int i = 0; i < 300; ++i) {
        // Takes 0 to 4 draws from the process-wide generator between steps, so a walk that used it
        // would drift apart from the other.
        for (int other = 0; other < i % 5; ++other)
            CXRandomNext();
        const float a = quiet.Step(0.02f, quietRandom);
        const float b = busy.Step(0.02f, busyRandom);
        // Compared exactly, without tolerance, since the same draws must give the same floats; the
        // first difference stops the test and prints its step.
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(quiet.drive, busy.drive) << i;
        ASSERT_EQ(quiet.speed, busy.speed) << i;
        ASSERT_EQ(quiet.position, busy.position) << i;
        moved = moved || quiet.position != 0.5f;
    }
    // Two walks that stood still would also be equal, so movement is required too.
    EXPECT_TRUE(moved);
}
