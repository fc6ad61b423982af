#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

namespace vosktest {

// Crash tests: work(0), work(1), ... run in a forked child until the child
// is killed with SIGKILL at a random moment up to windowMicros after it said
// it runs, so a slow fork does not eat the window. The caller sizes the
// window from a few measured whole steps, so kills fall across whole steps
// however slow the build or the machine. Gives how many whole steps the child
// finished before it was killed, or -1 when it could not be started or reaped.
template <typename Work, typename Random>
int32_t KillWorkerAtRandomCounting(Work&& work, uint32_t windowMicros, Random& random)
{
    // The child counts its whole steps where the parent can read them after the kill.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                          -1, 0);
    if (shared == MAP_FAILED)
        return -1;
    auto* done = new (shared) std::atomic<int32_t>(0);
    int ready[2];
    if (::pipe(ready) != 0) {
        ::munmap(shared, sizeof(std::atomic<int32_t>));
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        ::munmap(shared, sizeof(std::atomic<int32_t>));
        return -1;
    }
    if (child == 0) {
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (int32_t n = 0;; ++n) {
            work(n);
            done->store(n + 1, std::memory_order_release);
        }
    }
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (started && windowMicros > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(random() % windowMicros));
    ::kill(child, SIGKILL);
    int status = 0;
    const bool reaped = ::waitpid(child, &status, 0) == child;
    const int32_t steps = done->load(std::memory_order_acquire);
    ::munmap(shared, sizeof(std::atomic<int32_t>));
    return reaped && started ? steps : -1;
}

template <typename Work, typename Random>
bool KillWorkerAtRandom(Work&& work, uint32_t windowMicros, Random& random)
{
    return KillWorkerAtRandomCounting(work, windowMicros, random) >= 0;
}

// A kill window that follows the children: a step measured in the parent
// can be far shorter than the same step in a child on a loaded machine (or
// far longer). A kill before the child's first whole step widens the next
// window by a quarter and one after its second narrows it by a fifth, so the
// window settles near three of the children's own steps and the kills spread
// over the first few of them however fast or slow the children run.
struct KillWindow
{
    uint32_t micros = 0;

    template <typename Work, typename Random>
    bool Kill(Work&& work, Random& random)
    {
        const int32_t steps = KillWorkerAtRandomCounting(work, micros, random);
        if (steps == 0)
            micros = micros + micros / 4 + 1;
        else if (steps >= 2)
            micros = std::max<uint32_t>(1000, micros - micros / 5);
        return steps >= 0;
    }
};

} // namespace vosktest
