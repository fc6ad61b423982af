#include "SampleContent.h"
#include "SampleSounds.h"
#include "sound/SoundManagerOpenALCWaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

std::vector<uint8_t> Committed(const std::string& path)
{
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/data/sample/" + path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t Peak(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int32_t peak = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(int32_t(samples[i])));
    return peak;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The largest change from one sample to the next.
int32_t LargestStep(const std::vector<int16_t>& s)
{
    int32_t step = 0;
    for (size_t k = 1; k < s.size(); ++k)
        step = std::max(step, std::abs(int32_t(s[k]) - int32_t(s[k - 1])));
    return step;
}

// The starts of the loud bursts of a sound: where its level (over 5 ms)
// rises above half the peak after having fallen below a fifth of it.
std::vector<size_t> Bursts(const std::vector<int16_t>& s)
{
    const size_t window = samplecontent::kSoundRate / 200;
    const int32_t peak = Peak(s, 0, s.size());
    std::vector<size_t> starts;
    bool quiet = true;
    for (size_t i = 0; i + window <= s.size(); i += window) {
        const int32_t level = Peak(s, i, i + window);
        if (quiet && level > peak / 2) {
            starts.push_back(i);
            quiet = false;
        } else if (!quiet && level < peak / 5) {
            quiet = true;
        }
    }
    return starts;
}

} // namespace

// The installed built-in sound asset holds the files the world's sounds ask
// for, each a wave the sound layer reads as 16-bit mono at the content's
// rate with every sample the generator made, of its own, loud enough to be
// heard and not clipped throughout: one-shots start and stop without a
// click, loops run on from their last sample into their first, and a
// ramping folder's start rises from silence while its stop dies into it.
TEST(SampleSounds, TheBuiltInSoundAssetHoldsTheFilesTheWorldsSoundsPlay)
{
    const samplecontent::SampleAsset* asset = nullptr;
    for (const samplecontent::SampleAsset& a : samplecontent::SampleAssets())
        if (a.folder == "built-in-sounds")
            asset = &a;
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->kuid, (KUID{570470, 100003, 0}));

    enum Shape
    {
        kOneShot,
        kLoop,
        kRise,
        kFall,
    };
    struct Expected
    {
        const char* path;
        Shape shape;
        double minSeconds, maxSeconds;
        int32_t minPeak, maxPeak;
    };
    const Expected expected[] = {
        {"sounds/cars/horn0.wav", kOneShot, 0.3, 1.5, 10000, 32767},
        {"sounds/cars/horn1.wav", kOneShot, 0.3, 1.5, 10000, 32767},
        {"sounds/cars/horn2.wav", kOneShot, 0.3, 1.5, 10000, 32767},
        {"sounds/cars/horn3.wav", kOneShot, 0.3, 1.5, 10000, 32767},
        {"sounds/rain/idle 2.wav", kLoop, 1.0, 1.0, 500, 8000},
        {"sounds/slack/slack0.wav", kOneShot, 0.2, 0.6, 8000, 32000},
        {"sounds/slack/slack1.wav", kOneShot, 0.2, 0.6, 8000, 32000},
        {"sounds/slack/slack2.wav", kOneShot, 0.2, 0.6, 8000, 32000},
        {"sounds/junction/wheels_over_points_1.wav", kOneShot, 0.9, 1.4, 6000, 32000},
        {"sounds/junction/wheels_over_points_2.wav", kOneShot, 0.6, 1.4, 6000, 32000},
        {"sounds/junction/wheels_over_points_3.wav", kOneShot, 0.5, 1.4, 6000, 32000},
        {"sounds/junction/wheels_over_points_4.wav", kOneShot, 0.4, 1.4, 6000, 32000},
        {"sounds/junction/wheels_over_points_5.wav", kOneShot, 0.4, 1.4, 6000, 32000},
        {"sounds/junction/wheels_over_points_6.wav", kOneShot, 0.4, 1.4, 6000, 32000},
        {"sounds/junction/bump.wav", kOneShot, 0.2, 0.6, 8000, 32000},
        {"sounds/track/in_between_wheel.wav", kLoop, 2.0, 2.0, 3000, 20000},
        {"sounds/track/flange_squeal.wav", kOneShot, 1.5, 3.0, 8000, 20000},
        {"sounds/track/wheel_clang1.wav", kOneShot, 0.1, 0.4, 5000, 32000},
        {"sounds/track/wheel_clang2.wav", kOneShot, 0.1, 0.4, 5000, 32000},
        {"sounds/track/wheel_clang3.wav", kOneShot, 0.1, 0.4, 5000, 32000},
        {"sounds/track/wheel_clang4.wav", kOneShot, 0.1, 0.4, 5000, 32000},
        {"sounds/track/wheel_clang_slow.wav", kLoop, 2.0, 2.0, 5000, 32000},
        {"sounds/track/wheel_clang_slow_med.wav", kLoop, 2.0, 2.0, 5000, 32000},
        {"sounds/steam engine/safety valve/safety_valve.wav", kLoop, 2.0, 2.0, 6000, 32000},
        {"sounds/water/ambience_underwater.wav", kLoop, 3.0, 3.0, 1500, 20000},
        {"sounds/airbrakes/idle 1.wav", kLoop, 1.4, 1.5, 3000, 20000},
        {"sounds/airbrakes/start.wav", kRise, 0.2, 1.0, 2000, 20000},
        {"sounds/airbrakes/stop.wav", kFall, 0.2, 1.0, 2000, 20000},
        {"sounds/wheelslip/idle 1.wav", kLoop, 1.0, 1.0, 5000, 32000},
        {"sounds/wheelslip/start.wav", kRise, 0.2, 1.0, 2000, 32000},
        {"sounds/wheelslip/stop.wav", kFall, 0.2, 1.0, 2000, 32000},
    };
    const std::vector<samplecontent::SampleSound>& sounds = samplecontent::BuiltInSounds();
    ASSERT_EQ(sounds.size(), std::size(expected));
    std::set<std::vector<int16_t>> distinct;
    const size_t ms = samplecontent::kSoundRate / 1000;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Expected& e = expected[i];
        const samplecontent::SampleSound& sound = sounds[i];
        EXPECT_EQ(sound.path, e.path);
        EXPECT_EQ(sound.path, Lower(sound.path)) << "the vehicles look their files up in lower case";
        const std::vector<uint8_t> file = Committed(asset->folder + "/" + e.path);
        EXPECT_EQ(file, samplecontent::WaveFile(sound.samples)) << e.path << " is committed as generated";
        WaveData wave;
        ASSERT_EQ(ReadWaveFile(file.data(), file.size(), wave), kWaveOk) << e.path;
        EXPECT_EQ(wave.channels, 1) << e.path;
        EXPECT_EQ(wave.bitsPerSample, 16) << e.path;
        EXPECT_EQ(wave.sampleRate, samplecontent::kSoundRate) << e.path;
        EXPECT_EQ(wave.samples.size(), sound.samples.size() * 2) << e.path;
        const std::vector<int16_t>& s = sound.samples;
        const double seconds = double(s.size()) / samplecontent::kSoundRate;
        EXPECT_GE(seconds, e.minSeconds) << e.path;
        EXPECT_LE(seconds, e.maxSeconds) << e.path;
        const int32_t peak = Peak(s, 0, s.size());
        EXPECT_GE(peak, e.minPeak) << e.path;
        EXPECT_LE(peak, e.maxPeak) << e.path;
        EXPECT_TRUE(distinct.insert(s).second) << e.path << " repeats another";
        const bool quietStart = e.shape == kOneShot || e.shape == kRise;
        const bool quietEnd = e.shape == kOneShot || e.shape == kFall;
        if (quietStart) {
            EXPECT_LT(Peak(s, 0, ms), 2000) << e.path << " starts without a click";
        }
        if (quietEnd) {
            EXPECT_LT(Peak(s, s.size() - ms, s.size()), 2000) << e.path << " ends without a click";
        }
        if (e.shape == kLoop) {
            int32_t step = 0;
            for (size_t k = 1; k < s.size(); ++k)
                step = std::max(step, std::abs(int32_t(s[k]) - int32_t(s[k - 1])));
            EXPECT_LE(std::abs(int32_t(s.front()) - int32_t(s.back())), step) << e.path << " loops without a seam";
        }
    }
    // The config names the KUID and kind the world's sounds look up.
    const std::vector<uint8_t> config = Committed(asset->folder + "/config.txt");
    const std::string text(config.begin(), config.end());
    EXPECT_EQ(text.rfind("kuid <kuid:570470:100003>\n", 0), 0u) << text;
}

// The sample diesel names its own horn-sound asset, a plain horn whose
// "horn.wav" is a loud chord of a second and a half that starts and stops
// without a click; its body has the cab's horn point.
TEST(SampleSounds, TheDieselsHornIsAPlainHornOfItsOwn)
{
    const std::vector<uint8_t> loco = Committed("diesel-loco/config.txt");
    const std::string text(loco.begin(), loco.end());
    EXPECT_NE(text.find("hornsound <kuid:-1:990023>\n"), std::string::npos) << text;
    const std::vector<uint8_t> config = Committed("diesel-horn/config.txt");
    const std::string horn(config.begin(), config.end());
    EXPECT_EQ(horn.rfind("kuid <kuid:-1:990023>\n", 0), 0u) << horn;
    EXPECT_NE(horn.find("kind \"hornsound\"\n"), std::string::npos) << horn;
    EXPECT_EQ(horn.find("two-part"), std::string::npos) << "a plain horn";
    EXPECT_EQ(horn.find("three-part"), std::string::npos) << "a plain horn";

    const samplecontent::SampleSound& sound = samplecontent::DieselHorn();
    EXPECT_EQ(sound.path, "horn.wav");
    const std::vector<uint8_t> file = Committed("diesel-horn/horn.wav");
    EXPECT_EQ(file, samplecontent::WaveFile(sound.samples));
    WaveData wave;
    ASSERT_EQ(ReadWaveFile(file.data(), file.size(), wave), kWaveOk);
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.sampleRate, samplecontent::kSoundRate);
    EXPECT_NEAR(double(sound.samples.size()) / samplecontent::kSoundRate, 1.5, 1e-3);
    EXPECT_GE(Peak(sound.samples, 0, sound.samples.size()), 10000);
    const size_t ms = samplecontent::kSoundRate / 1000;
    EXPECT_LT(Peak(sound.samples, 0, ms), 2000);
    EXPECT_LT(Peak(sound.samples, sound.samples.size() - ms, sound.samples.size()), 2000);
    const std::vector<uint8_t> mesh = Committed("diesel-loco/body.im");
    EXPECT_NE(std::search(mesh.begin(), mesh.end(), std::begin("a.cabfront"), std::end("a.cabfront") - 1), mesh.end())
        << "the body has the horn's point";
}

// The sample locomotives' own sounds, each named by its locomotive and
// committed as generated: the diesel's engine-sound asset (a ramping set
// whose transitions take 0.8 s) whose eight notches each loop without a seam
// and grow louder notch by notch, and the steam locomotive's two-part
// whistle, loud, its start rising without a click and running on into its
// loop, which loops without a seam; its body carries the whistle's point.
TEST(SampleSounds, TheLocomotivesNameTheirOwnEngineNotchesAndWhistle)
{
    struct Case
    {
        const char* loco;
        const char* tag;
        const char* folder;
        const char* kuid;
        const char* kind;
        const char* settings;
        const samplecontent::SampleSound* sound;
        const char* file;
        double seconds;
        bool loops;
        // The part it runs on into (none: it ends by itself).
        const samplecontent::SampleSound* next = nullptr;
    };
    const std::vector<samplecontent::SampleSound>& notches = samplecontent::DieselEngineNotches();
    ASSERT_EQ(notches.size(), size_t(samplecontent::kDieselNotches));
    const std::string names[] = {"idle 1.wav", "idle 2.wav", "idle 3.wav", "idle 4.wav",
                                 "idle 5.wav", "idle 6.wav", "idle 7.wav", "idle 8.wav"};
    std::vector<Case> cases;
    for (size_t i = 0; i < notches.size(); ++i)
        cases.push_back({"diesel-loco", "enginesound", "diesel-engine-sound", "<kuid:-1:990024>", "enginesound",
                         "isramping 1\nengine-sound-ramp-duration 0.8\n", &notches[i], names[i].c_str(), 2.0, true});
    const std::vector<samplecontent::SampleSound>& whistle = samplecontent::SteamWhistle();
    ASSERT_EQ(whistle.size(), 2u);
    cases.push_back({"steam-loco", "hornsound", "steam-whistle", "<kuid:-1:990025>", "hornsound", "two-part 1\n",
                     &whistle[0], "horn_start.wav", 0.2, false, &whistle[1]});
    cases.push_back({"steam-loco", "hornsound", "steam-whistle", "<kuid:-1:990025>", "hornsound", "two-part 1\n",
                     &whistle[1], "horn_loop.wav", 1.0, true});
    for (size_t i = 1; i < notches.size(); ++i)
        EXPECT_GT(Peak(notches[i].samples, 0, notches[i].samples.size()),
                  Peak(notches[i - 1].samples, 0, notches[i - 1].samples.size()))
            << notches[i].path << " is louder than the notch below";
    EXPECT_FALSE(std::filesystem::exists(std::string(VOSK_SOURCE_DIR) + "/data/sample/diesel-engine-sound/engine_loop.wav"))
        << "no single loop beside the notches";
    for (const Case& c : cases) {
        const std::vector<uint8_t> loco = Committed(std::string(c.loco) + "/config.txt");
        const std::string locoText(loco.begin(), loco.end());
        EXPECT_NE(locoText.find(std::string(c.tag) + " " + c.kuid + "\n"), std::string::npos) << locoText;
        const std::vector<uint8_t> config = Committed(std::string(c.folder) + "/config.txt");
        const std::string text(config.begin(), config.end());
        EXPECT_EQ(text.rfind(std::string("kuid ") + c.kuid + "\n", 0), 0u) << text;
        EXPECT_NE(text.find(std::string("kind \"") + c.kind + "\"\n"), std::string::npos) << text;
        if (*c.settings) {
            EXPECT_TRUE(text.ends_with(c.settings)) << text;
        }
        if (std::string(c.settings).find("part") == std::string::npos) {
            EXPECT_EQ(text.find("part"), std::string::npos) << "neither a two- nor a three-part horn: " << text;
        }

        const samplecontent::SampleSound& sound = *c.sound;
        EXPECT_EQ(sound.path, c.file);
        const std::vector<uint8_t> file = Committed(std::string(c.folder) + "/" + c.file);
        EXPECT_EQ(file, samplecontent::WaveFile(sound.samples)) << c.folder << " is committed as generated";
        WaveData wave;
        ASSERT_EQ(ReadWaveFile(file.data(), file.size(), wave), kWaveOk) << c.folder;
        EXPECT_EQ(wave.channels, 1);
        EXPECT_EQ(wave.sampleRate, samplecontent::kSoundRate);
        EXPECT_NEAR(double(sound.samples.size()) / samplecontent::kSoundRate, c.seconds, 1e-3) << c.folder;
        EXPECT_GE(Peak(sound.samples, 0, sound.samples.size()), 8000) << c.folder;
        const size_t ms = samplecontent::kSoundRate / 1000;
        const std::vector<int16_t>& s = sound.samples;
        if (c.loops) {
            // The last sample runs on into the first as any two neighbours do.
            int32_t step = 0;
            for (size_t i = 1; i < s.size(); ++i)
                step = std::max(step, std::abs(int32_t(s[i]) - int32_t(s[i - 1])));
            EXPECT_LE(std::abs(int32_t(s.front()) - int32_t(s.back())), step) << c.folder;
            EXPECT_GE(Peak(s, 0, ms), 1) << "a loop is heard from its first sample";
        } else if (c.next) {
            // It rises from silence and its last sample runs on into the next part's first.
            EXPECT_LT(Peak(s, 0, ms), 2000) << c.folder;
            int32_t step = 0;
            for (size_t i = 1; i < s.size(); ++i)
                step = std::max(step, std::abs(int32_t(s[i]) - int32_t(s[i - 1])));
            ASSERT_FALSE(c.next->samples.empty());
            EXPECT_LE(std::abs(int32_t(c.next->samples.front()) - int32_t(s.back())), step) << c.file;
        } else {
            EXPECT_LT(Peak(s, 0, ms), 2000) << c.folder;
            EXPECT_LT(Peak(s, s.size() - ms, s.size()), 2000) << c.folder;
        }
    }
    const std::vector<uint8_t> mesh = Committed("steam-loco/body.im");
    EXPECT_NE(std::search(mesh.begin(), mesh.end(), std::begin("a.whistle"), std::end("a.whistle") - 1), mesh.end())
        << "the steam locomotive's body has the whistle's point";
}

// The sample steam locomotive runs on the steam engine and names its own
// engine-sound asset, which holds what its exhaust plays, committed as
// generated: four piston strokes, each one chuff that starts and ends
// without a click; the loops at five wheel speeds, four chuffs to a turn of
// the wheels over whole turns, so that they loop without a seam at the
// speed in their name; the smoke stack's hiss and the three stationary
// loops. The locomotive runs on two bogeys whose wheels turn, the first
// the driving one.
TEST(SampleSounds, TheSteamLocomotivesExhaustChuffsFourTimesATurnOfItsWheels)
{
    const std::vector<uint8_t> loco = Committed("steam-loco/config.txt");
    const std::string locoText(loco.begin(), loco.end());
    EXPECT_NE(locoText.find("enginespec <kuid:-1:990026>\n"), std::string::npos) << locoText;
    EXPECT_NE(locoText.find("enginesound <kuid:-1:990027>\n"), std::string::npos) << locoText;
    EXPECT_NE(locoText.find("bogeys\n{\n  0\n  {\n    bogey <kuid:-1:990028>\n"), std::string::npos) << locoText;
    const std::vector<uint8_t> driving = Committed("driving-bogey/config.txt");
    EXPECT_NE(std::string(driving.begin(), driving.end()).find("direct-drive 1\n"), std::string::npos)
        << "its wheels are the driven ones";
    const std::vector<uint8_t> engine = Committed("steam-engine/config.txt");
    const std::string engineText(engine.begin(), engine.end());
    EXPECT_NE(engineText.find("kind \"engine\"\n"), std::string::npos);
    EXPECT_NE(engineText.find("steam\n{\n"), std::string::npos) << "a steam plant";
    const std::vector<uint8_t> config = Committed("steam-engine-sound/config.txt");
    const std::string text(config.begin(), config.end());
    EXPECT_EQ(text.rfind("kuid <kuid:-1:990027>\n", 0), 0u) << text;
    EXPECT_NE(text.find("kind \"enginesound\"\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("isramping 0\nnumber-cylinders 2\nnumber-power-strokes 2\nnumber-slow-sounds 4\n"))
        << text;

    enum Shape
    {
        kStroke,
        kExhaust,
        kSteady,
    };
    struct Expected
    {
        std::string path;
        Shape shape;
        int32_t rpm;
    };
    std::vector<Expected> expected;
    for (int i = 1; i <= 4; ++i)
        expected.push_back({"piston_stroke" + std::to_string(i) + ".wav", kStroke, 0});
    for (int32_t rpm : {40, 75, 150, 300, 500})
        expected.push_back({"steam_loop_" + std::to_string(rpm) + "rpm.wav", kExhaust, rpm});
    for (const char* steady :
         {"smoke_stack_hiss.wav", "loco_stationary_fast.wav", "loco_stationary_med.wav", "loco_stationary_slow.wav"})
        expected.push_back({steady, kSteady, 0});
    const std::vector<samplecontent::SampleSound>& sounds = samplecontent::SteamEngineSounds();
    ASSERT_EQ(sounds.size(), expected.size());
    std::set<std::vector<int16_t>> distinct;
    const size_t ms = samplecontent::kSoundRate / 1000;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Expected& e = expected[i];
        const std::vector<int16_t>& s = sounds[i].samples;
        SCOPED_TRACE(e.path);
        EXPECT_EQ(sounds[i].path, e.path);
        EXPECT_EQ(Committed("steam-engine-sound/" + e.path), samplecontent::WaveFile(s)) << "committed as generated";
        EXPECT_TRUE(distinct.insert(s).second) << "repeats another";
        const int32_t peak = Peak(s, 0, s.size());
        EXPECT_GE(peak, 3000);
        EXPECT_LE(peak, 20000);
        if (e.shape == kStroke) {
            EXPECT_EQ(Bursts(s).size(), 1u) << "one chuff";
            EXPECT_LT(Peak(s, 0, ms), 2000) << "starts without a click";
            EXPECT_LT(Peak(s, s.size() - ms, s.size()), 2000) << "ends without a click";
            continue;
        }
        EXPECT_LE(std::abs(int32_t(s.front()) - int32_t(s.back())), LargestStep(s)) << "loops without a seam";
        EXPECT_GE(double(s.size()) / samplecontent::kSoundRate, 1.49);
        if (e.shape == kExhaust) {
            // Whole turns of the wheels, four chuffs each, evenly spaced.
            const double turn = 60.0 / e.rpm * samplecontent::kSoundRate;
            const double turns = double(s.size()) / turn;
            EXPECT_NEAR(turns, std::round(turns), 0.01);
            if (e.rpm <= 150) {
                const std::vector<size_t> bursts = Bursts(s);
                EXPECT_EQ(bursts.size(), size_t(std::lround(turns)) * 4u);
                for (size_t b = 1; b < bursts.size(); ++b)
                    EXPECT_NEAR(double(bursts[b] - bursts[b - 1]), turn / 4.0, 0.01 * samplecontent::kSoundRate) << b;
            }
        }
    }
    const std::vector<uint8_t> mesh = Committed("steam-loco/body.im");
    for (const char* point : {"a.bog0", "a.bog1"})
        EXPECT_NE(std::search(mesh.begin(), mesh.end(), point, point + std::strlen(point)), mesh.end()) << point;
}

// The diesel's transitions, committed as generated in its engine-sound
// asset: "start.wav" rising from silence into the first notch, an "up" file
// from each notch to the next and a "down" file back, and "stop.wav" dying
// into silence; each starts and ends without a click, and each "up" is
// louder once it has swept to the higher notch than as it begins, each
// "down" softer.
TEST(SampleSounds, TheDieselRevsBetweenItsNotchesThroughItsTransitionFiles)
{
    std::vector<std::string> names = {"start.wav"};
    for (int n = 1; n < samplecontent::kDieselNotches; ++n)
        names.push_back("up " + std::to_string(n) + " - " + std::to_string(n + 1) + ".wav");
    for (int n = samplecontent::kDieselNotches; n > 1; --n)
        names.push_back("down " + std::to_string(n) + " - " + std::to_string(n - 1) + ".wav");
    names.push_back("stop.wav");
    const std::vector<samplecontent::SampleSound>& sounds = samplecontent::DieselEngineTransitions();
    ASSERT_EQ(sounds.size(), names.size());
    const size_t ms = samplecontent::kSoundRate / 1000;
    std::set<std::vector<int16_t>> distinct;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const std::vector<int16_t>& s = sounds[i].samples;
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(sounds[i].path, names[i]);
        EXPECT_EQ(Committed("diesel-engine-sound/" + names[i]), samplecontent::WaveFile(s)) << "committed as generated";
        EXPECT_TRUE(distinct.insert(s).second);
        EXPECT_GE(double(s.size()) / samplecontent::kSoundRate, samplecontent::kDieselTransitionSeconds);
        EXPECT_GE(Peak(s, 0, s.size()), 5000);
        EXPECT_LT(Peak(s, 0, ms), 2000) << "starts without a click";
        EXPECT_LT(Peak(s, s.size() - ms, s.size()), 2000) << "ends without a click";
        // Early in the sweep against where it has arrived (before the release).
        const size_t rate = samplecontent::kSoundRate;
        const double early = Peak(s, ms * 20, size_t(0.3 * rate));
        const double late = Peak(s, size_t(0.58 * rate), size_t(0.86 * rate));
        if (names[i] == "start.wav" || names[i].rfind("up ", 0) == 0)
            EXPECT_GT(late, early * 1.02) << "rising";
        else
            EXPECT_LT(late, early / 1.02) << "falling";
    }
}

// The sample bogeys roll with the sample track sound: each names it in a
// rule of its own ("track-sound" with the bogey as its target), and the
// track sound's three loops, committed as generated, play at 1, 8 and 20
// m/s; each is two seconds long, loops without a seam and is louder and
// brighter (more change from sample to sample) than the one below it.
TEST(SampleSounds, TheBogeysRollWithTheSampleTrackSoundsThreeLoops)
{
    for (const char* bogey : {"bogey", "driving-bogey"}) {
        const std::vector<uint8_t> config = Committed(std::string(bogey) + "/config.txt");
        const std::string text(config.begin(), config.end());
        EXPECT_NE(text.find("track-sound\n{\n  0\n  {\n    bogey <kuid:-1:9900"), std::string::npos) << text;
        EXPECT_NE(text.find("    track-sound <kuid:-1:990069>\n"), std::string::npos) << text;
    }
    const std::vector<uint8_t> config = Committed("track-sound/config.txt");
    const std::string text(config.begin(), config.end());
    EXPECT_EQ(text.rfind("kuid <kuid:-1:990069>\nkind \"tracksound\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("levels\n{\n  0 1\n  1 8\n  2 20\n}\n"), std::string::npos) << text;
    EXPECT_NE(text.find("min-distance 15\nmax-distance 250\n"), std::string::npos) << text;

    const std::vector<samplecontent::SampleSound>& loops = samplecontent::TrackSoundLevels();
    ASSERT_EQ(loops.size(), 3u);
    int32_t lastPeak = 0, lastStep = 0;
    for (size_t i = 0; i < loops.size(); ++i) {
        const samplecontent::SampleSound& loop = loops[i];
        EXPECT_EQ(loop.path, "idle " + std::to_string(i + 1) + ".wav");
        EXPECT_EQ(Committed("track-sound/" + loop.path), samplecontent::WaveFile(loop.samples)) << loop.path;
        const std::vector<int16_t>& s = loop.samples;
        EXPECT_EQ(s.size(), size_t(2 * samplecontent::kSoundRate)) << loop.path;
        const int32_t peak = Peak(s, 0, s.size()), step = LargestStep(s);
        EXPECT_LT(peak, 32767) << loop.path << " is not clipped";
        EXPECT_GT(peak, lastPeak) << loop.path << " is louder than the level below";
        EXPECT_GT(step, lastStep) << loop.path << " is brighter than the level below";
        EXPECT_LE(std::abs(int32_t(s.front()) - int32_t(s.back())), step) << loop.path << " loops without a seam";
        lastPeak = peak;
        lastStep = step;
    }
    EXPECT_GE(lastPeak, 8000) << "loud enough to be heard";
}
