/*
 * Drives FXEnvironmental through a TestWorld and checks the weather, light and records that come
 * out. The tests set public fields, call Update or EvaluateKeyframes, and compare with values
 * worked out by hand from the keyframe table. Time of day is a fraction of a day that starts at
 * noon, so 0.5 is midnight. The stream tests build old and damaged records with the Stream helper,
 * while Bytes turns a written stream into a vector that can be compared whole.
 */
#include "EnvironmentTestSupport.h"
#include "RecordingServerInterface.h"
#include "environment/FXEnvironmental.h"
#include "sky/FXSkybox.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <vector>

namespace {

using envtest::TestWorld;

// Reads from the start whatever the position was and leaves the stream at its end, so a caller
// that wants to load from it afterwards has to seek back first.
std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& stream)
{
    std::vector<uint8_t> bytes(size_t(stream.GetSize()));
    stream.Seek(0, 0);
    stream.ReadBytes(bytes.data(), bytes.size());
    return bytes;
}

// The default table's value at time t (the pair that holds it), for checks.
float Lerp(float a, float b, float f)
{
    return a + (b - a) * f;
}

// Builds a binary record by chaining calls. The type of each argument decides how many bytes go
// in, which is why callers spell out int32_t and int64_t: a plain literal of another size would
// shift every field after it.
class Stream
{
public:
    template <typename T>
    Stream& Put(T value)
    {
        m_stream.Write(&value, sizeof value);
        return *this;
    }
    Stream& Floats(int n, float value)
    {
        for (int i = 0; i < n; ++i)
            Put(value);
        return *this;
    }
    // Writing leaves the position at the end, so a load without this would find nothing. The
    // result refers to the member and is good only as long as the Stream lives.
    CXStreamDynamicBuffer& Rewound()
    {
        m_stream.Seek(0, 0);
        return m_stream;
    }

private:
    CXStreamDynamicBuffer m_stream;
};

} // namespace

// Runs a thousand steps of 0.001, one whole day from noon to noon, and notes what is sent on the
// way.
TEST(Environment, ADayStepsTheFogTheSunLightAndTheNightMessages)
{
    RecordingServerInterface server;
    TestWorld world(true);
    FXEnvironmental environment(world);
    environment.SetTimeOfDay(0.0f);
    environment.timeRate = 0.001f; // a thousandth of a day a step
    std::vector<std::pair<float, std::string>> messages;
    float noonFog[4] = {}, midnightSun[4] = {1, 1, 1, 1};
    for (int step = 0; step < 1000; ++step) {
        // Emptied before each step, so that a message is paired with the time of day of the very
        // update that sent it.
        world.messages.clear();
        environment.Update(1.0f, uint32_t(step));
        for (const std::string& m : world.messages)
            messages.emplace_back(environment.timeOfDay, m);
        // Update moves the time before it works out the colours: step 0 shows the fog at 0.001,
        // and step 499 shows the sun at 0.5, which is midnight.
        if (step == 0)
            std::copy(environment.fogColour, environment.fogColour + 4, noonFog);
        if (step == 499)
            std::copy(environment.sunLightColour, environment.sunLightColour + 4, midnightSun);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].second, "World/Night");
    // 18:15 is 6.25 hours after noon, or 0.2604 of a day, and the first step beyond it ends at
    // 0.261. The tolerance allows for one step and the rounding of a thousand additions.
    EXPECT_NEAR(messages[0].first, 0.261f, 0.0015f) << "just after 18:15";
    EXPECT_EQ(messages[1].second, "World/Day");
    EXPECT_NEAR(messages[1].first, 0.740f, 0.0015f);
    // At 0.001 the pair (0.99, 0.20) holds the time at f = 0.011 / 0.21.
    const float f = 0.011f / 0.21f;
    // With f about 0.052 the red is 0.80 - 0.02 * 0.052 = 0.799 and the blue 0.90 - 0.62 * 0.052 =
    // 0.868.
    EXPECT_NEAR(noonFog[0], Lerp(0.80f, 0.78f, f), 1e-4);
    EXPECT_NEAR(noonFog[2], Lerp(0.90f, 0.28f, f), 1e-4);
    EXPECT_EQ(noonFog[3], 1.0f);
    EXPECT_EQ(midnightSun[0], 0.0f) << "the sun is below the horizon at midnight";
    EXPECT_EQ(midnightSun[3], 1.0f);
    EXPECT_GT(server.Count("SetSceneLight"), 900u);
    // A whole day later: back at noon (either side of the wrap).
    EXPECT_LT(std::min(environment.timeOfDay, 1.0f - environment.timeOfDay), 0.002f);
}

TEST(Environment, KeyframesInterpolateAcrossNoonAndKeepTheirLastValuesOutsideEveryPair)
{
    TestWorld world;
    FXEnvironmental environment(world);
    EnvironmentKeyframe k;
    // The pair (0.99, 0.20) spans noon. From 0.99 to 0.05 is 0.01 + 0.05 = 0.06 of its length of
    // 0.21, so the sun is 0.80 + 0.20 * 0.286 = 0.857.
    environment.EvaluateKeyframes(0.05f, k);
    EXPECT_FLOAT_EQ(k.v[EnvironmentKeyframe::kSun], Lerp(0.80f, 1.00f, 0.06f / 0.21f));
    // The same pair seen from before the wrap: 0.995 is 0.005 past its start, which gives 0.805.
    environment.EvaluateKeyframes(0.995f, k);
    EXPECT_FLOAT_EQ(k.v[EnvironmentKeyframe::kSun], Lerp(0.80f, 1.00f, 0.005f / 0.21f));
    environment.EvaluateKeyframes(0.25f, k);
    EXPECT_FLOAT_EQ(k.v[EnvironmentKeyframe::kSun], 0.70f) << "a keyframe's own time gives its values";
    EXPECT_FLOAT_EQ(k.v[EnvironmentKeyframe::kNight], 0.0f);
    environment.keyframeCount = 0;
    // A mark no keyframe calculation would give. It must survive, since with no keyframes the
    // table's values are left as the caller had them, while v[0] and the night value are still
    // written.
    k.v[EnvironmentKeyframe::kSun] = 0.123f;
    environment.EvaluateKeyframes(0.3f, k);
    EXPECT_EQ(k.v[0], 0.0f);
    EXPECT_EQ(k.v[EnvironmentKeyframe::kSun], 0.123f);
    EXPECT_NEAR(k.v[EnvironmentKeyframe::kNight], 2.0f / 3.0f, 1e-5) << "still from the time";
    // One keyframe pairs with itself: its values, never 0 / 0.
    environment.keyframeCount = 1;
    // v[0] is the keyframe's own time. Start and end are the same here, so the length of the pair
    // is zero and must not be divided by.
    environment.EvaluateKeyframes(environment.keyframes[0].v[0], k);
    EXPECT_FLOAT_EQ(k.v[EnvironmentKeyframe::kSun], environment.keyframes[0].v[EnvironmentKeyframe::kSun]);
}

TEST(Environment, TheTimeOfDayStaysWithinADay)
{
    TestWorld world;
    FXEnvironmental environment(world);
    // Whole days are dropped and negative times count back from the end of the day: 2.25 becomes
    // 0.25 and -0.25 becomes 0.75.
    for (const auto& [given, kept] : {std::pair<float, float>{2.25f, 0.25f}, {-0.25f, 0.75f}, {0.5f, 0.5f}}) {
        environment.SetTimeOfDay(given);
        EXPECT_FLOAT_EQ(environment.timeOfDay, kept) << given;
    }
}

TEST(Environment, RainGreysTheSkyAndRunsItsSound)
{
    TestWorld world;
    world.sounds = true;
    FXEnvironmental environment(world);
    struct Case
    {
        float rain;
        float light;
        bool sound;
    };
    // The light falls in a line until the rain reaches 0.7 and then stays at 0.3: rain of 0.2
    // gives 0.8 * 0.714 + 0.3 = 0.871. One environment goes through the cases in order, so the
    // last one, back at 0.2, checks that a running sound ends again.
    const Case cases[] = {{0.2f, 0.8f * (1 - 0.2f / 0.7f) + 0.3f, false},
                          {0.7f, 0.3f, true},
                          {1.0f, 0.3f, true},
                          {0.25f, 0.8f * (1 - 0.25f / 0.7f) + 0.3f, true},
                          {0.2f, 0.8f * (1 - 0.2f / 0.7f) + 0.3f, false}};
    for (const Case& c : cases) {
        // The rain is set directly and the step is 0 seconds, so it has no time to drift before
        // the check.
        environment.rain.position = c.rain;
        environment.Update(0.0f, 0);
        EXPECT_FLOAT_EQ(environment.lightLevel, c.light) << c.rain;
        EXPECT_EQ(environment.HasRainSound(), c.sound) << c.rain;
    }
    environment.rain.position = 1.0f;
    environment.Update(0.0f, 0);
    EXPECT_FLOAT_EQ(environment.current.v[EnvironmentKeyframe::kSkyTop], 0.3f);
    EXPECT_FLOAT_EQ(environment.rainEmissionRate.load(), 500.0f / 3.0f);
    // Going under and coming straight up again must leave the fade of the underwater sound as the
    // newest log entry, 200 being the time passed to FadeOut.
    environment.SetUnderwater(true);
    environment.SetUnderwater(false);
    EXPECT_EQ(world.log.back(), "fade sounds/water/ambience_underwater.wav 200");
}

TEST(Environment, TheRouteBlockRoundTripsAndOlderBlocksRead)
{
    TestWorld world;
    FXEnvironmental first(world);
    first.environment = KUID(123, 456, 3);
    first.date = 1700000000;
    first.windStrength = 0.25f;
    first.snowLineHeight = 1500.0f;
    first.rain.position = 0.4f;
    CXStreamDynamicBuffer written;
    first.SaveRouteData(written);
    const std::vector<uint8_t> bytes = Bytes(written);
    // Seven fields of 4 bytes (marker, version, count, two for the KUID, two floats), nine
    // keyframes of 27 floats, the 8-byte date, then wind strength and snow line: 28 + 972 + 8 + 8
    // = 1016.
    EXPECT_EQ(bytes.size(), size_t(4 * 7 + 9 * 27 * 4 + 8 + 8));
    FXEnvironmental second(world);
    written.Seek(0, 0);
    second.LoadRouteData(written);
    CXStreamDynamicBuffer again;
    second.SaveRouteData(again);
    // Comparing a second save covers every stored field at once, including those the test did not
    // set.
    EXPECT_EQ(Bytes(again), bytes);

    // No marker: count first, 27 values, nothing after the keyframes.
    {
        Stream s;
        s.Put(int32_t(3)).Put(int32_t(7)).Put(int32_t(0)).Put(0.5f).Put(0.25f).Floats(3 * 27, 0.125f);
        FXEnvironmental env(world);
        // This layout ends after the keyframes, so the load has no date to read and must leave
        // this one alone.
        env.date = 42;
        env.LoadRouteData(s.Rewound());
        EXPECT_EQ(env.keyframeCount, 3);
        EXPECT_EQ(env.keyframes[2].v[EnvironmentKeyframe::kFogDensity], 0.125f);
        EXPECT_EQ(env.date, 42) << "kept";
        EXPECT_EQ(env.environment.contentId, 7);
    }
    // Version 0: 26 values a keyframe (density 0.2), then the date only.
    {
        Stream s;
        s.Put(int32_t(-1)).Put(int32_t(0)).Put(int32_t(2)).Put(int32_t(7)).Put(int32_t(0)).Put(0.5f).Put(0.25f);
        // The float after the date is there to catch a reader that takes a wind strength from
        // version 0: it would then show 0.9.
        s.Floats(2 * 26, 0.5f).Put(int64_t(1000)).Put(0.9f);
        FXEnvironmental env(world);
        env.LoadRouteData(s.Rewound());
        EXPECT_EQ(env.keyframeCount, 2);
        EXPECT_EQ(env.keyframes[1].v[EnvironmentKeyframe::kFogDensity], 0.2f);
        EXPECT_EQ(env.keyframes[1].v[EnvironmentKeyframe::kFog + 3], 0.5f);
        EXPECT_EQ(env.date, 1000);
        EXPECT_EQ(env.windStrength, 0.5f) << "version 0 has no wind strength";
    }
    // Version 1: 26 values, then date, wind strength and snow line.
    {
        Stream s;
        s.Put(int32_t(-1)).Put(int32_t(1)).Put(int32_t(1)).Put(int32_t(7)).Put(int32_t(0)).Put(0.5f).Put(0.25f);
        s.Floats(26, 0.5f).Put(int64_t(1000)).Put(0.9f).Put(900.0f);
        FXEnvironmental env(world);
        env.LoadRouteData(s.Rewound());
        EXPECT_EQ(env.windStrength, 0.9f);
        EXPECT_EQ(env.snowLineHeight, 900.0f);
    }
    // A count above 32 reads 32 and skips the others whole.
    {
        Stream s;
        s.Put(int32_t(-1)).Put(int32_t(2)).Put(int32_t(40)).Put(int32_t(7)).Put(int32_t(0)).Put(0.5f).Put(0.25f);
        // Keyframes 33 to 40 are stored but have no place in the table. Their 8 * 27 floats must
        // still be read past, or the date and the snow line would come out of keyframe data.
        s.Floats(40 * 27, 0.5f).Put(int64_t(77)).Put(0.75f).Put(800.0f);
        FXEnvironmental env(world);
        env.LoadRouteData(s.Rewound());
        EXPECT_EQ(env.keyframeCount, 32);
        EXPECT_EQ(env.date, 77);
        EXPECT_EQ(env.snowLineHeight, 800.0f);
    }
    {
        Stream s;
        s.Put(int32_t(-1)).Put(int32_t(2)).Put(int32_t(-5));
        FXEnvironmental env(world);
        env.LoadRouteData(s.Rewound());
        EXPECT_EQ(env.keyframeCount, 0);
        EXPECT_TRUE(env.environment.IsNull()) << "a KUID read from a stream in error is null";
    }
}

TEST(Environment, SessionAndReplicationRecords)
{
    TestWorld world;
    FXEnvironmental environment(world);
    EXPECT_FALSE(environment.SaveSessionData(nullptr));
    Stream refused;
    // A record that opens with -1 is refused before its date of 5 is taken, so the 9 set below
    // stays.
    refused.Put(int32_t(-1)).Put(int64_t(5));
    environment.date = 9;
    EXPECT_FALSE(environment.LoadSessionData(refused.Rewound()));
    EXPECT_EQ(environment.date, 9);

    EXPECT_TRUE(environment.HasData(4097, 2));
    EXPECT_TRUE(environment.HasData(4097, 5));
    EXPECT_FALSE(environment.HasData(4097, 3));
    EXPECT_FALSE(environment.HasData(1, 2));
    environment.timeRate = 0.01f;
    environment.rain.position = 0.6f;
    CXStreamDynamicBuffer settings, weather;
    environment.WriteData(4097, 2, settings);
    environment.WriteData(4097, 5, weather);
    EXPECT_EQ(settings.GetSize(), 20u);
    EXPECT_EQ(weather.GetSize(), 28u);
    FXEnvironmental peer(world);
    settings.Seek(0, 0);
    // The last argument tells whether the record came from the server. Without it the call still
    // returns true but applies nothing.
    EXPECT_TRUE(peer.ReadData(4097, 2, settings, false));
    EXPECT_EQ(peer.timeRate, 0.0f) << "only the server's records count";
    settings.Seek(0, 0);
    weather.Seek(0, 0);
    peer.ReadData(4097, 2, settings, true);
    peer.ReadData(4097, 5, weather, true);
    EXPECT_EQ(peer.timeRate, 0.01f);
    EXPECT_EQ(peer.rain.position, 0.6f);
    Stream wild;
    // Seven floats, like the 28 bytes written above. Only the first is bad, yet none of the rest
    // may be applied.
    wild.Put(std::nanf("")).Put(0.1f).Put(0.1f).Put(2.0f).Put(0.0f).Put(0.0f).Put(0.0f);
    peer.ReadData(4097, 5, wild.Rewound(), true);
    EXPECT_EQ(peer.rain.position, 0.6f) << "a non-finite record is refused whole";
    Stream far;
    // Finite values out of range are clamped instead of refused: 5 and 7 end at 1, and -5 at -1.
    far.Put(0.5f).Put(5.0f).Put(-5.0f).Put(7.0f).Put(0.0f).Put(0.0f).Put(0.0f);
    peer.ReadData(4097, 5, far.Rewound(), true);
    EXPECT_EQ(peer.rain.position, 1.0f);
    EXPECT_EQ(peer.rain.drive, 1.0f);
    EXPECT_EQ(peer.rain.speed, -1.0f);
}

TEST(Environment, AStandingWorldNeverReachesTheReplicationTimer)
{
    TestWorld world;
    FXEnvironmental environment(world);
    for (int i = 0; i < 100; ++i)
        environment.Update(0.0f, 0);
    EXPECT_EQ(world.dirty, 0);
    // Eleven seconds take the timer past its end once and not twice; the hundred steps of zero
    // seconds before them added nothing to it.
    for (int i = 0; i < 11; ++i)
        environment.Update(1.0f, 0);
    EXPECT_EQ(world.dirty, 1);
    EXPECT_EQ(world.replication, 1);
}
