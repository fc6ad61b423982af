/*
 * One process-wide atomic flag picks the factor at each conversion, so a switch affects later
 * calls only: 10 mph gives 4.4704 m/s, or 4.74 with the legacy factor.
 */
#include "controls/BrakeUnits.h"

#include <atomic>

namespace {

std::atomic<bool> g_legacyMph{false};

} // namespace

double MphToMsFactor()
{
    return g_legacyMph.load(std::memory_order_relaxed) ? 0.474 : 0.44704;
}

double MphToMs(double x)
{
    return x * MphToMsFactor();
}

void SetLegacyMphConversion(bool legacy)
{
    g_legacyMph.store(legacy, std::memory_order_relaxed);
}

bool IsLegacyMphConversion()
{
    return g_legacyMph.load(std::memory_order_relaxed);
}
