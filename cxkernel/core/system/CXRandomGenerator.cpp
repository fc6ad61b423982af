#include "system/CXRandomGenerator.h"

#include "time/CXTime.h"

#include <mutex>

namespace {

constinit std::mutex g_lock;
constinit CXRandomGenerator g_generator;

} // namespace

void CXRandomGenerator::MixSeed(int64_t unixMillis)
{
    const uint64_t m = static_cast<uint64_t>(unixMillis);
    m_x ^= static_cast<uint32_t>(m);
    m_y ^= static_cast<uint32_t>(m >> 32) ^ m_x;
    m_z ^= static_cast<uint32_t>((m >> 16) ^ m_x);
    m_w = (m_w ^ m_y) | 1;
    m_seeded = true;
}

uint32_t CXRandomNext()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_generator.IsSeeded())
        g_generator.MixSeed(CXUnixTimeMillis());
    return g_generator.Next();
}

void CXRandomSeed()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_generator.MixSeed(CXUnixTimeMillis());
}

float CXRandomFloat(float min, float max)
{
    const double next = CXRandomNext();
    return static_cast<float>(double(min) + next * (double(max) - double(min)) / 4294967295.0);
}

int32_t CXRandomInt(int32_t min, int32_t max)
{
    if (min >= max)
        return min;
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
    return static_cast<int32_t>(static_cast<uint32_t>(min) + CXRandomNext() % span);
}
