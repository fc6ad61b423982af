#pragma once

#include "drift/RandomDrift.h"
#include "environment/EnvironmentKeyframe.h"
#include "environment/EnvironmentWorld.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CXStream;
class FXCorona;
class FXSkybox;

// The day, sky light and weather of one world: the time of day (a fraction
// of a day, 0 at noon) and the date, a table of colour keyframes over the
// day (sun, ambient, sky and fog colours, fog density), the sun, slowly
// drifting rain, snow and wind, and what they feed: the scene's light, the
// sky box, the sun's corona, the rain and snow emitters and the ambient
// sounds. The world makes one after its corona manager and deletes it with
// itself; everything runs on the world-state thread, while the particle side
// reads the wind and emission fields whole.
//
// Route block (in the ground file, version 2 written): i32 -1 | i32 2 |
// i32 keyframes (0..32) | KUID (i32 content id, i32 packed user and version)
// | f32 rain level | f32 time of day | keyframes x 27 f32 | i64 date | f32
// wind strength | f32 snow line height. Read also: no marker (the count
// first, 27 values a keyframe, nothing after them), 0 (26 values: no fog
// density, which reads 0.2; the date ends it), 1 (26 values; date, wind,
// snow line). Session block: i32 0 | i64 date | f32 wind | f32 snow line.
// Replication, channel 4097: kind 2 (f32 snow line, i64 date, f32 wind
// strength, f32 time rate), kind 5 (f32 time of day, the rain and snow
// drifts' drive, speed, position).
class FXEnvironmental
{
public:
    static constexpr int kMaxKeyframes = 32;
    static constexpr uint32_t kReplicationChannel = 4097;
    static constexpr int32_t kSettingsRecord = 2;
    static constexpr int32_t kWeatherRecord = 5;
    // How dark a time of day is, 0 (day) to 1 (night): 1 from 0.32 to 0.68
    // (around midnight), 0 around noon, with ramps of 0.06 day between.
    static float NightFactorAt(float timeOfDay);

    explicit FXEnvironmental(EnvironmentWorld& world);
    ~FXEnvironmental();
    FXEnvironmental(const FXEnvironmental&) = delete;
    FXEnvironmental& operator=(const FXEnvironmental&) = delete;

    void Update(float dt, uint32_t frame);
    void UpdateInFence(float dt, uint32_t frame);

    void EvaluateKeyframes(float time, EnvironmentKeyframe& out) const;
    // Bubble sort by time; selected follows its keyframe.
    void SortKeyframes(int32_t& selected);
    void ResetToDefaults();
    // Time of day = t - floor(t), in [0, 1).
    void SetTimeOfDay(float t);
    void SetDate(int64_t date);
    void UpdateSeason();
    void SetUnderwater(bool under);
    void StartRainSound();
    void CreateSunCorona();
    void SetSunCoronaEnabled(bool enabled);
    void RemoveSunCorona();

    void SaveRouteData(CXStream& stream) const;
    void LoadRouteData(CXStream& stream);
    bool SaveSessionData(CXStream* stream) const;
    bool LoadSessionData(CXStream& stream);
    bool HasData(uint32_t channel, int32_t kind) const;
    bool WriteData(uint32_t channel, int32_t kind, CXStream& stream) const;
    // Settings and weather are taken only from the server; non-finite
    // values are refused and the rest held to their ranges.
    bool ReadData(uint32_t channel, int32_t kind, CXStream& stream, bool fromServer);

    // The values other parts read.
    float timeRate = 0.0f;
    int32_t keyframeCount = 0;
    EnvironmentKeyframe keyframes[kMaxKeyframes];
    KUID environment;
    float lightLevel = 0.0f;
    RandomDrift windDirection;
    RandomDrift windSpeed;
    float wind[3] = {0.0f, 0.0f, 0.0f};
    RandomDrift rain;
    RandomDrift snow;
    float timeOfDay = 0.9166667f;
    std::atomic<float> rainEmissionRate{0.0f};
    std::atomic<float> snowEmissionRate{0.0f};
    bool swayFalling = false;
    std::atomic<float> snowSway{0.0f};
    int64_t date = 0;
    float season = 0.0f;
    float snowLineHeight = 2000.0f;
    float windStrength = 0.5f;
    // Smoke and twinkle emitters link to it.
    std::atomic<float> publishedTimeOfDay{0.0f};
    float sunPosition[3] = {0.0f, 0.0f, 0.0f};
    bool sunCoronaEnabled = true;
    EnvironmentKeyframe current;
    float fogColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float fogDensity = 0.0f;
    float sunLightColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float replicationTimer = 0.0f;

    FXSkybox* GetSkybox() const { return m_skybox.get(); }
    FXCorona* GetSunCorona() const { return m_sunCorona.Get(); }
    bool HasRainSound() const { return static_cast<bool>(m_rainSound); }
    bool HasUnderwaterSound() const { return static_cast<bool>(m_underwaterSound); }
    EnvironmentWorld& GetWorld() const { return *m_world; }

private:
    EnvironmentWorld* m_world;
    std::unique_ptr<FXSkybox> m_skybox;
    CXAutoReference<FXCorona> m_sunCorona;
    std::unique_ptr<EnvironmentSound> m_rainSound;
    std::unique_ptr<EnvironmentSound> m_underwaterSound;
};
