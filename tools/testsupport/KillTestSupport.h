#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace vosktest {

// Crash tests: work(0), work(1), ... run in a forked child until the child
// is killed with SIGKILL at a random moment up to windowMicros after it said
// it runs, so a slow fork does not eat the window. The caller sizes the
// window from a few measured whole steps, so kills fall across whole steps
// however slow the build or the machine. True once the child was killed and
// reaped.
template <typename Work, typename Random>
bool KillWorkerAtRandom(Work&& work, uint32_t windowMicros, Random& random)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (child == 0) {
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (int32_t n = 0;; ++n)
            work(n);
    }
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (started && windowMicros > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(random() % windowMicros));
    ::kill(child, SIGKILL);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && started;
}

} // namespace vosktest
