#pragma once

#include <cstdint>

// Process-wide UDP traffic counters and their short histories, for the
// performance statistics display ("UDP bps: %f", "UDP ppm: %.2f sent %.2f
// recv"). Plain integers: one thread (the online transport's) counts.
class UDPTrafficStats
{
public:
    static constexpr int kHistory = 5;
    using ClockFunction = double (*)();

    // Moves the counters into the histories once a second (bytes) and every
    // six seconds (packets), by the application clock.
    static void Update();
    // The application clock the ticks follow (seconds); null restores the
    // kernel's monotonic clock. The application installs its own at start-up.
    static void SetClock(ClockFunction clock);
    // Zero counters, histories and ticks.
    static void Reset();

    // Bytes sent plus received since the last one-second tick.
    static int32_t bytes;
    static int32_t packetsSent;
    static int32_t packetsReceived;
    static double nextSecondTick;
    static double nextSixSecondTick;
    // Newest first.
    static int32_t bytesPerSecond[kHistory];
    static int32_t sentPerSixSeconds[kHistory];
    static int32_t receivedPerSixSeconds[kHistory];
};
