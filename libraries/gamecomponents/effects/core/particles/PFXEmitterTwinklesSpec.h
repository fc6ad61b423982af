#pragma once

#include "particles/PFXEmitterSpec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CXStream;
class HolvarAssetAccessor;

// A curve of keys sorted by t in 0..1, each with N values. Sampling clamps
// x to 0..1 and interpolates the segment that holds it: before the first
// key the first key's values, after the last key 0.
template <size_t N>
class PFXCurve
{
public:
    struct Key
    {
        float t = 0;
        std::array<float, N> v{};
    };
    std::vector<Key> keys;

    std::array<float, N> Sample(float x) const
    {
        std::array<float, N> out{};
        x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
        if (keys.empty() || x > keys.back().t)
            return out;
        // The first key whose t is at or past x.
        size_t lo = 0, hi = keys.size() - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (keys[mid].t >= x)
                hi = mid;
            else
                lo = mid + 1;
        }
        const Key& key = keys[lo];
        const Key& prev = keys[lo == 0 ? 0 : lo - 1];
        const float span = key.t - prev.t;
        const float f = span != 0.0f ? (x - prev.t) / span : 0.0f;
        for (size_t i = 0; i < N; ++i)
            out[i] = prev.v[i] + (key.v[i] - prev.v[i]) * f;
        return out;
    }
    float SampleValue(float x) const { return Sample(x)[0]; }
};

// An effect of particles that follow curves over the effect's progress.
// The container names the driving input and the attachment point; the
// rest comes from the asset's effect file ("XFPT"), which may hold several
// systems: each later one is a spec chained after the first.
class PFXEmitterTwinklesSpec : public PFXEmitterSpec
{
public:
    enum Mode : int32_t
    {
        kTime = 0,
        kAnim = 1,
        kSpeed = 2,
        kTimeOfDay = 3,
        kCustom = 5,
        kConstant = 6,
    };
    static constexpr uint32_t kMinKeys = 2;
    static constexpr uint32_t kMaxKeys = 1024;

    PFXEmitterTwinklesSpec() = default;
    ~PFXEmitterTwinklesSpec() override;

    // The asset reference's accessor opens the file.
    bool Init(const TagContainer& container, SpecReference asset) override;
    // The same, with the accessor given directly.
    bool InitWithAccessor(const TagContainer& container, HolvarAssetAccessor* accessor);
    // The file's systems into this spec and its chain; false on any fault.
    bool ReadEffectFile(CXStream& stream);

    bool enabled = true;
    float scale = 1;
    float shift = 0;
    float loopEnd = 0;
    KUID texture;
    Zel::PString modeText;
    float offset[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};
    int32_t mode = kTime;
    PFXCurve<3> positionSpread;
    PFXCurve<1> rate;
    PFXCurve<3> velocity;
    PFXCurve<1> forwardSpread;
    uint32_t faceCode = 0;
    float inverseSizeTime = 1;
    PFXCurve<1> lifetime;
    PFXCurve<1> lifetimeSpread;
    PFXCurve<2> sizeRange;
    PFXCurve<1> sizeJitter;
    PFXCurve<1> sizeOverAge;
    PFXCurve<4> colour;
    PFXCurve<1> spinRange;
    PFXCurve<1> gravity;
    float minVerticalSpeed = 0;
    float maxVerticalSpeed = 0;
    PFXCurve<1> windFactor;
    float drag[3] = {0, 0, 0};
    float inheritVelocity = 0;
    std::unique_ptr<PFXEmitterTwinklesSpec> next;

private:
    bool ReadSystem(CXStream& stream, uint32_t version);
    void CopyCommonTo(PFXEmitterTwinklesSpec& other) const;
};
