#pragma once

#include "SoundManager.h"
#include "spec/SpecReference.h"

#include <cstdint>
#include <string>
#include <vector>

class EngineSoundSpec;
class W2AttachmentPoint;
class W2RenderWorld;

// What the exhaust of a steam locomotive is driven by, read from the
// vehicle, its driving bogey and its steam engine model each frame.
struct SteamExhaustState
{
    bool hasSteamModel = false;
    float engineState = 0.0f;
    // A bogey that drives or has a wheel animation.
    bool hasWheel = false;
    float wheelFrame = 0.0f;
    int32_t wheelFrameCount = 0;
    // Seconds of the wheel animation (0: none) and its play rate.
    float wheelAnimationLength = 0.0f;
    float wheelAnimationRate = 0.0f;
    // Radians per second of the driving wheels, from the model.
    float wheelAngularSpeed = 0.0f;
    float speedMetresPerSecond = 0.0f;
    float regulator = 0.0f;
    // Pascals, and the boiler's maximum in the model's units (x 1000 = Pa).
    float steamPressure = 0.0f;
    float maximumPressure = 0.0f;
    int32_t beatsPerTurn = 4;
    W2RenderWorld* world = nullptr;
    // The vehicle's point the exhaust sounds from ("a.limfront" below it).
    W2AttachmentPoint* point = nullptr;
};

// The engine sound of a locomotive: its spec in use and the playing loop.
class EngineSound
{
public:
    explicit EngineSound(SpecReference spec);
    virtual ~EngineSound();
    EngineSound(const EngineSound&) = delete;
    EngineSound& operator=(const EngineSound&) = delete;

    virtual void Init(SoundManager* manager);
    virtual void Update(const SteamExhaustState& /*vehicle*/) {}

    const EngineSoundSpec* GetSpec() const;
    float GetExhaustVolume() const { return m_exhaustVolume; }
    SoundManager::Sound* GetLoop() const { return m_loop.Get(); }
    void SetLoopVolumeScale(float scale) { m_loopVolumeScale = scale; }

protected:
    SoundManager* m_manager = nullptr;
    SpecReference m_spec;
    float m_exhaustVolume = 1.0f;
    SoundHandle<SoundManager::Sound> m_loop;
    float m_loopVolumeScale = 1.0f;
};

// A steam locomotive's exhaust: one piston-stroke file per beat of the
// wheels at low speed, and above 30 rpm the recorded loop nearest below the
// wheel speed, pitched by the ratio of the actual to the recorded speed.
class SteamEngineSound : public EngineSound
{
public:
    struct Loop
    {
        int32_t rpm;
        std::string file;
    };

    explicit SteamEngineSound(SpecReference spec);
    void Init(SoundManager* manager) override;
    void Update(const SteamExhaustState& vehicle) override;

    const std::vector<Loop>& GetLoops() const { return m_loops; }
    int32_t GetLoopCount() const { return m_loopCount; }
    int32_t GetLoopIndex() const { return m_loopIndex; }
    int32_t GetStrokeCounter() const { return m_strokeCounter; }

private:
    SoundHandle<SoundManager::Sound> MakeExhaust(const std::string& file, const SteamExhaustState& vehicle,
                                                 float reference, float maximum);
    void StartLoop(const SteamExhaustState& vehicle, float reference, float maximum, float volume);

    std::vector<Loop> m_loops;
    int32_t m_loopCount = 0;
    int32_t m_loopIndex = 0;
    int32_t m_strokeCounter = 0;
    float m_lastWheelAngle = 0.0f;
    float m_baseFrequency = 22050.0f;
};
