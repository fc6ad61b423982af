/*
 * Checks which files a steam engine plays, and at what rate and volume, as wheel speed, regulator
 * and pressure change. Each test builds a Steam, which writes short waves into an asset folder,
 * makes a spec from config text and ties a SteamEngineSound to its own manager. Frame then moves
 * the wheel and updates the sound before the manager. Wheel position and chosen loop carry over,
 * so the order of the frames matters.
 */
#include "EngineSound.h"
#include "SoundManagerOpenAL.h"
#include "SoundTestSupport.h"
#include "kinds/SoundSpecs.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

TagContainer EngineConfig(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the position at the end, so the stream is rewound before loading.
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// Gives the part of the first sample's key after its last colon; a null sound or one without
// samples gives an empty name.
std::string EngineFileOf(const SoundManager::Sound* sound)
{
    const char* key = sound && sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().Text() : "";
    const char* colon = std::strrchr(key, ':');
    return colon ? colon + 1 : key;
}

struct Steam
{
    explicit Steam(std::initializer_list<const char*> loops, const std::string& config = "")
    {
        soundtest::WaveSpec wave;
        wave.data = soundtest::Samples16(std::vector<int16_t>(100, 1000));
        for (const char* file : loops)
            folder.Write(file, soundtest::MakeWave(wave));
        spec = std::make_unique<EngineSoundSpec>(KUID(403, 1, 0), folder.Accessor(),
                                                 EngineConfig("kind \"enginesound\"\nholvar-build 3.5\n" + config));
        sound = std::make_unique<SteamEngineSound>(SpecReference(spec.get()));
        sound->Init(&manager);
        state.hasSteamModel = true;
        state.engineState = 1.0f;
        state.hasWheel = true;
        state.wheelFrameCount = 101;
        // At full regulator and 1000000 Pa the exhaust formula gives (3000000 - 250000) / 750000,
        // about 3.7, so the volume sits at its limit of 1 until a test lowers either.
        state.regulator = 1.0f;
        state.maximumPressure = 1000.0f; // 1 MPa
        state.steamPressure = 1000000.0f;
        state.beatsPerTurn = 4;
    }
    ~Steam() { sound.reset(); }
    // One frame at the wheel speed (rpm), the wheel moved by the given frames.
    void Frame(float rpm, float frames = 1.0f)
    {
        // Turns per minute become radians per second: 60 rpm is about 6.28. The position wraps at
        // 100, so with 4 beats a turn a beat falls every 25 frames.
        state.wheelAngularSpeed = rpm * 3.14159265f / 30.0f;
        state.wheelFrame = std::fmod(state.wheelFrame + frames, 100.0f);
        sound->Update(state);
        manager.Update();
    }
    // Members are destroyed in reverse order, so the sound goes before the spec and the manager it
    // uses, and the folder goes last.
    soundtest::AssetFolder folder;
    SoundManager manager;
    std::unique_ptr<EngineSoundSpec> spec;
    std::unique_ptr<SteamEngineSound> sound;
    SteamExhaustState state;
};

} // namespace

TEST(SteamEngineSound, RecordedLoopsFollowTheWheelSpeedWithHysteresis)
{
    Steam s({"steam_loop_30RPM.wav", "steam_loop_60RPM.wav", "steam_loop_100RPM.wav"});
    ASSERT_EQ(s.sound->GetLoopCount(), 3);
    ASSERT_EQ(s.sound->GetLoops().size(), 3u);
    EXPECT_EQ(s.sound->GetLoops()[1].rpm, 60);
    s.Frame(70.0f, 30.0f); // a beat boundary: the first loop starts
    ASSERT_NE(s.sound->GetLoop(), nullptr);
    s.Frame(70.0f);
    EXPECT_EQ(s.sound->GetLoopIndex(), 1);
    EXPECT_EQ(EngineFileOf(s.sound->GetLoop()), "steam_loop_60rpm.wav");
    // The 60 rpm loop is sped up to match the wheel: 22050 * 70 / 60 = 25725.
    s.Frame(70.0f);
    // 4 beats over 2 cylinders x 2 strokes: ratio 1; 70 over 60 rpm.
    EXPECT_EQ(static_cast<SoundManagerSoundOpenAL*>(s.sound->GetLoop())->GetFrequency(),
              int32_t(1.0f * 22050.0f * 70.0f / 60.0f));
    s.Frame(100.0f);
    EXPECT_EQ(s.sound->GetLoopIndex(), 2);
    // 98 lies within 3 rpm of the 100 rpm loop and keeps it, although only the 60 rpm loop is
    // fully reached; 96 lies outside and falls back.
    s.Frame(98.0f);
    EXPECT_EQ(s.sound->GetLoopIndex(), 2) << "3 rpm of hysteresis";
    s.Frame(96.0f);
    EXPECT_EQ(s.sound->GetLoopIndex(), 1);
    EXPECT_FLOAT_EQ(s.sound->GetLoop()->GetVolume(), 1.0f) << "exhaust 1 plus 0.1, at most 1";
}

TEST(SteamEngineSound, SlowWheelsPlayOneStrokeFilePerBeatInTurn)
{
    // The stroke files are not written to the folder; the test reads their names from the sample
    // keys alone.
    Steam s({"steam_loop_30RPM.wav"}, "number-slow-sounds 4\n");
    std::vector<std::string> strokes;
    std::vector<const SoundManager::Sound*> seen;
    for (int beat = 0; beat < 6; ++beat) {
        s.Frame(10.0f, 25.0f); // a quarter turn: one beat
        for (const SoundManager::Sound* sound : s.manager.GetSounds())
            if (std::find(seen.begin(), seen.end(), sound) == seen.end()) {
                seen.push_back(sound);
                strokes.push_back(EngineFileOf(sound));
            }
    }
    const std::vector<std::string> expected = {"piston_stroke1.wav", "piston_stroke2.wav", "piston_stroke3.wav",
                                               "piston_stroke4.wav", "piston_stroke1.wav", "piston_stroke2.wav"};
    EXPECT_EQ(strokes, expected);
    // Six beats over four files leave the counter at 2, so piston_stroke3.wav would be next.
    EXPECT_EQ(s.sound->GetStrokeCounter(), 6 % 4);
    EXPECT_EQ(s.sound->GetLoop(), nullptr) << "no loop below 30 rpm";
}

TEST(SteamEngineSound, ExhaustVolumeAndTheDefaultLoop)
{
    Steam s({});
    EXPECT_EQ(s.sound->GetLoopCount(), 0);
    ASSERT_EQ(s.sound->GetLoops().size(), 1u);
    EXPECT_EQ(s.sound->GetLoops()[0].file, "steam_loop.wav");
    EXPECT_EQ(s.sound->GetLoops()[0].rpm, 50);
    // With the regulator shut the formula is negative, -250000 / 750000, and is held at 0. Half
    // regulator at half pressure gives 500000 / 750000, about 0.67.
    s.state.regulator = 0.0f;
    s.Frame(100.0f);
    EXPECT_EQ(s.sound->GetExhaustVolume(), 0.0f);
    s.state.regulator = 0.5f;
    s.state.steamPressure = 500000.0f;
    s.Frame(100.0f);
    EXPECT_FLOAT_EQ(s.sound->GetExhaustVolume(), (3 * 0.5f * 500000.0f - 250000.0f) / (1000000.0f - 250000.0f));
    // Without recorded loops the speed in km/h drives it: 20 km/h, past a beat.
    s.state.speedMetresPerSecond = 20.0f / 3.6f;
    s.Frame(100.0f, 25.0f);
    ASSERT_NE(s.sound->GetLoop(), nullptr);
    // The expected rate is 22050 * 20 / 50 = 8820; the wheel's 100 rpm would have given 44100.
    s.Frame(100.0f);
    EXPECT_EQ(static_cast<SoundManagerSoundOpenAL*>(s.sound->GetLoop())->GetFrequency(),
              int32_t(1.0f * 22050.0f * 20.0f / 50.0f));
}

// An engine-sound asset of no cylinders or no power strokes counts one
// stroke a turn: its loop's rate is the engine's beats over 1, never a
// division by zero.
TEST(SteamEngineSound, AnAssetOfNoStrokesRatesItsLoopAsOneStrokeATurn)
{
    for (const char* config : {"number-cylinders 0\n", "number-power-strokes 0\n"}) {
        SCOPED_TRACE(config);
        Steam s({"steam_loop_30RPM.wav"}, config);
        // Confirms that the config text reached the spec, so the rate below really comes from a
        // product of zero: 4 * 22050 * 70 / 30 = 205800.
        ASSERT_EQ(s.spec->cylinders * s.spec->powerStrokes, 0);
        s.Frame(70.0f, 30.0f); // a beat boundary: the loop starts
        ASSERT_NE(s.sound->GetLoop(), nullptr);
        s.Frame(70.0f);
        EXPECT_EQ(static_cast<SoundManagerSoundOpenAL*>(s.sound->GetLoop())->GetFrequency(),
                  int32_t(4.0f * 22050.0f * 70.0f / 30.0f));
    }
}
