/*
 * Turns running traffic counters into short histories, newest sample first. Update must be called
 * regularly: it alone moves the counters into the histories and restarts them, bytes after one
 * second and packets after six. With both ticks at 0, the first Update on a non-negative clock
 * records samples at once.
 */
#include "net/UDPTrafficStats.h"

#include "time/CXClock.h"

#include <cstring>

int32_t UDPTrafficStats::bytes = 0;
int32_t UDPTrafficStats::packetsSent = 0;
int32_t UDPTrafficStats::packetsReceived = 0;
double UDPTrafficStats::nextSecondTick = 0.0;
double UDPTrafficStats::nextSixSecondTick = 0.0;
int32_t UDPTrafficStats::bytesPerSecond[kHistory] = {};
int32_t UDPTrafficStats::sentPerSixSeconds[kHistory] = {};
int32_t UDPTrafficStats::receivedPerSixSeconds[kHistory] = {};

namespace {

double KernelClock()
{
    return double(CXClock::MonotonicNanos()) / 1e9;
}

UDPTrafficStats::ClockFunction g_clock = &KernelClock;

void Push(int32_t (&history)[UDPTrafficStats::kHistory], int32_t sample)
{
    // The ranges overlap, hence memmove; the oldest sample falls off the end.
    std::memmove(history + 1, history, sizeof(int32_t) * (UDPTrafficStats::kHistory - 1));
    history[0] = sample;
}

} // namespace

void UDPTrafficStats::SetClock(ClockFunction clock)
{
    // Pending ticks are kept, so a clock that reads earlier delays the next samples until it
    // catches up.
    g_clock = clock ? clock : &KernelClock;
}

void UDPTrafficStats::Reset()
{
    bytes = packetsSent = packetsReceived = 0;
    nextSecondTick = nextSixSecondTick = 0.0;
    std::memset(bytesPerSecond, 0, sizeof bytesPerSecond);
    std::memset(sentPerSixSeconds, 0, sizeof sentPerSixSeconds);
    std::memset(receivedPerSixSeconds, 0, sizeof receivedPerSixSeconds);
}

void UDPTrafficStats::Update()
{
    const double clock = g_clock();
    if (clock >= nextSecondTick) {
        Push(bytesPerSecond, bytes);
        bytes = 0;
        // Counted from now, not from the missed tick: after a gap of 3.5 seconds, one sample holds
        // it all.
        nextSecondTick = clock + 1.0;
    }
    if (clock >= nextSixSecondTick) {
        Push(sentPerSixSeconds, packetsSent);
        Push(receivedPerSixSeconds, packetsReceived);
        packetsSent = 0;
        packetsReceived = 0;
        nextSixSecondTick = clock + 6.0;
    }
}
