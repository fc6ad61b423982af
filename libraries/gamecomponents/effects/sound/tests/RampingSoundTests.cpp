/*
 * Checks how a ramping sound turns a value into a level and which files it plays on the way there.
 * Init counts the idle waves that Files wrote, SetThresholds sets the level borders and Start
 * begins; after that SetValue only names a goal, and time passed to Update moves the level. Drive
 * runs such frames while SoundLog gathers the names of new sounds, so a test can compare the whole
 * order of playing. The test of levels and fractions calls ComputeLevel directly and needs no
 * files.
 */
#include "RampingSound.h"
#include "SoundManagerOpenAL.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// SetThresholds takes no count, so -100 ends the list: eight thresholds here, three in the next.
const float kEight[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, -100.0f};
const float kThree[] = {0.1f, 0.4f, 0.7f, -100.0f};

// The file each new sound of the manager plays, in order of creation.
struct SoundLog
{
    SoundManager& manager;
    std::vector<const SoundManager::Sound*> seen;
    std::vector<std::string> files;

    void Collect()
    {
        for (SoundManager::Sound* sound : manager.GetSounds()) {
            if (std::find(seen.begin(), seen.end(), sound) != seen.end())
                continue;
            seen.push_back(sound);
            // A sound without a sample is logged under an empty name, so it still takes its place
            // in the order.
            const char* key = sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().Text() : "";
            const char* slash = std::strrchr(key, '/');
            files.push_back(slash ? slash + 1 : key);
        }
    }
};

void Files(const soundtest::AssetFolder& folder, std::initializer_list<const char*> names)
{
    soundtest::WaveSpec spec;
    spec.data = soundtest::Samples16(std::vector<int16_t>(100, 500));
    for (const char* name : names)
        folder.Write(std::string("engine/") + name, soundtest::MakeWave(spec));
}

// Steps a ramping sound for the seconds in frames of dt, collecting new sounds.
void Drive(RampingSound& sound, SoundLog& log, float seconds, float dt = 0.05f)
{
    // t is a float sum and 0.05 has no exact binary value, so the number of frames can differ by
    // one from seconds / dt; 0.125 adds up exactly.
    for (float t = 0; t < seconds; t += dt) {
        sound.Update(dt);
        log.manager.Update();
        log.Collect();
    }
}

} // namespace

TEST(RampingSound, LevelsAndFractionsFromTheThresholds)
{
    SoundManager manager;
    DiscreetRampingSound sound(&manager, nullptr);
    sound.SetThresholds(kEight);
    EXPECT_EQ(sound.GetThresholdCount(), 8);
    struct Case
    {
        float value;
        int32_t level;
        float fraction;
    };
    // 0.45 has passed four thresholds and lies halfway from 0.4 to 0.5; 0.05 lies halfway from 0
    // to the first. Past the last threshold, or below 0, the fraction is 0.
    for (const Case c : {Case{0.45f, 4, 0.5f}, Case{0.05f, 0, 0.5f}, Case{0.9f, 8, 0.0f}, Case{-10.0f, 0, 0.0f}}) {
        sound.SetValue(c.value);
        sound.ComputeLevel();
        EXPECT_EQ(sound.GetTargetLevel(), c.level) << c.value;
        EXPECT_NEAR(sound.GetFraction(), c.fraction, 1e-5) << c.value;
    }
}

TEST(RampingSound, IdleFilesAreCountedUpToTheFirstGap)
{
    soundtest::AssetFolder folder;
    Files(folder, {"idle 1.wav", "idle 3.wav"});
    SoundManager manager;
    DiscreetRampingSound sound(&manager, nullptr);
    sound.Init(folder.Accessor(), "engine");
    EXPECT_EQ(sound.GetIdleCount(), 1);
    // Filling the gap lets the count run on to 3, and shows that a second Init counts afresh.
    Files(folder, {"idle 2.wav"});
    sound.Init(folder.Accessor(), "engine");
    EXPECT_EQ(sound.GetIdleCount(), 3);
}

TEST(RampingSound, ADiscreteSoundRampsFromZeroToThreeThroughItsTransitions)
{
    soundtest::AssetFolder folder;
    // Only the idle waves are written. The transitions still show up, since the log reads sample
    // keys, and the ramp goes on past them.
    Files(folder, {"idle 1.wav", "idle 2.wav", "idle 3.wav"});
    SoundManager manager;
    SoundLog log{manager, {}, {}};
    DiscreetRampingSound sound(&manager, nullptr);
    sound.Init(folder.Accessor(), "engine");
    sound.SetThresholds(kThree);
    sound.Start(nullptr, "");
    EXPECT_EQ(sound.GetCurrentLevel(), 0);
    // 1.0 is above all three thresholds, so the goal is level 3, but the sound must pass through
    // levels 1 and 2 to get there.
    sound.SetValue(1.0f);
    Drive(sound, log, 0.45f);
    EXPECT_TRUE(log.files.empty()) << "nothing changes during the first 0.5 s";
    Drive(sound, log, 10.0f);
    const std::vector<std::string> expected = {"start.wav",   "idle 1.wav",  "up 1 - 2.wav",
                                               "idle 2.wav",  "up 2 - 3.wav", "idle 3.wav"};
    EXPECT_EQ(log.files, expected);
    EXPECT_EQ(sound.GetCurrentLevel(), 3);
    EXPECT_EQ(sound.GetIdleName(), "engine/idle 3.wav");

    // Down to silence: "stop.wav" on the way from level 1.
    sound.SetValue(-10.0f);
    Drive(sound, log, 15.0f);
    // The first six entries are the way up, already compared above.
    const std::vector<std::string> down(log.files.begin() + 6, log.files.end());
    const std::vector<std::string> expectedDown = {"down 3 - 2.wav", "idle 2.wav", "down 2 - 1.wav", "idle 1.wav",
                                                   "stop.wav"};
    EXPECT_EQ(down, expectedDown);
    EXPECT_EQ(sound.GetCurrentLevel(), 0);
    EXPECT_EQ(sound.GetIdleSound(), nullptr);
}

TEST(RampingSound, WithoutTransitionsTheIdleLoopsSwitchOneLevelPerHold)
{
    soundtest::AssetFolder folder;
    Files(folder, {"idle 1.wav", "idle 2.wav", "idle 3.wav"});
    SoundManager manager;
    SoundLog log{manager, {}, {}};
    DiscreetRampingSound sound(&manager, nullptr);
    sound.SetTransitions(false);
    sound.Init(folder.Accessor(), "engine");
    sound.SetThresholds(kThree);
    sound.Start(nullptr, "");
    sound.SetValue(1.0f);
    // Frames of 1/8 s: the hold of 0.5 s runs out in the fourth.
    Drive(sound, log, 0.375f, 0.125f);
    EXPECT_EQ(sound.GetCurrentLevel(), 0);
    // This fourth frame brings the time to exactly 0.5 s and the first level; the later levels
    // take four frames each.
    Drive(sound, log, 0.125f, 0.125f);
    EXPECT_EQ(sound.GetCurrentLevel(), 1);
    Drive(sound, log, 0.5f, 0.125f);
    EXPECT_EQ(sound.GetCurrentLevel(), 2);
    Drive(sound, log, 0.5f, 0.125f);
    EXPECT_EQ(sound.GetCurrentLevel(), 3);
    const std::vector<std::string> expected = {"idle 1.wav", "idle 2.wav", "idle 3.wav"};
    EXPECT_EQ(log.files, expected);
}

TEST(RampingSound, AnInterpolatedSoundCrossFadesNeighbouringIdleLoops)
{
    soundtest::AssetFolder folder;
    Files(folder, {"idle 1.wav", "idle 2.wav", "idle 3.wav"});
    SoundManager manager;
    InterpolatedRampingSound sound(&manager, nullptr, false);
    sound.Init(folder.Accessor(), "engine");
    sound.SetThresholds(kEight);
    sound.Start(nullptr, "");
    sound.SetValue(0.325f); // level 3, a quarter of the way to level 4
    // 40 frames of 0.05 s give about 2 s to settle before the checks.
    for (int i = 0; i < 40; ++i)
        sound.Update(0.05f);
    EXPECT_EQ(sound.GetCurrentLevel(), 3);
    EXPECT_EQ(sound.GetLowerPath(), "engine/idle 2.wav");
    EXPECT_EQ(sound.GetUpperPath(), "engine/idle 3.wav");
    // (0.325 - 0.3) / 0.1 = 0.25 is the upper loop's gain, and the lower one gets the remaining
    // 0.75.
    EXPECT_NEAR(sound.GetLowerGain(), 0.75f, 1e-5);
    EXPECT_NEAR(sound.GetUpperGain(), 0.25f, 1e-5);
    sound.SetValue(0.0f);
    for (int i = 0; i < 40; ++i)
        sound.Update(0.05f);
    // Level 0 is silence, so neither loop keeps a path.
    EXPECT_EQ(sound.GetCurrentLevel(), 0);
    EXPECT_TRUE(sound.GetLowerPath().empty());
    EXPECT_TRUE(sound.GetUpperPath().empty());
}
