#pragma once

#include <cstdint>

// Marsaglia's xorshift128: fast, not for secrets. The process-wide generator
// below is one of these behind a lock; seeding mixes the clock into the
// current state and never resets it.
class CXRandomGenerator
{
public:
    static constexpr uint32_t kInitialX = 123456789;
    static constexpr uint32_t kInitialY = 362436069;
    static constexpr uint32_t kInitialZ = 521288629;
    static constexpr uint32_t kInitialW = 88675123;

    constexpr CXRandomGenerator() = default;

    // One step; returns the new w.
    uint32_t Next()
    {
        const uint32_t t = m_x ^ (m_x << 11);
        m_x = m_y;
        m_y = m_z;
        m_z = m_w;
        m_w = m_w ^ (m_w >> 19) ^ t ^ (t >> 8);
        return m_w;
    }

    // Mixes milliseconds since 1970-01-01 UTC into the state and marks it seeded
    // (a generator of an owner's own may mix in any value that tells it apart).
    void MixSeed(int64_t unixMillis);
    // min + Next() x (max - min) / 4294967295, as CXRandomFloat draws it.
    float NextFloat(float min, float max)
    {
        const double next = Next();
        return static_cast<float>(double(min) + next * (double(max) - double(min)) / 4294967295.0);
    }

    bool IsSeeded() const { return m_seeded; }
    uint32_t X() const { return m_x; }
    uint32_t Y() const { return m_y; }
    uint32_t Z() const { return m_z; }
    uint32_t W() const { return m_w; }

private:
    uint32_t m_x = kInitialX;
    uint32_t m_y = kInitialY;
    uint32_t m_z = kInitialZ;
    uint32_t m_w = kInitialW;
    bool m_seeded = false;
};

// The process-wide generator. The first CXRandomNext seeds it from the kernel
// clock when nobody has; CXRandomSeed mixes the clock in again.
uint32_t CXRandomNext();
void CXRandomSeed();
// min + next x (max - min) / 4294967295.
float CXRandomFloat(float min, float max);
// In [min, max); min itself when max is not above it.
int32_t CXRandomInt(int32_t min, int32_t max);
