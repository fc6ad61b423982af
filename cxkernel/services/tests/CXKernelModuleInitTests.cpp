#include "startup/CXKernelModuleInit.h"

#include "log/ZelLogChannel.h"
#include "system/CXAtExit.h"
#include "text/ZelPString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A worker still running while the exit handlers run (as one a stop with a
// time-out left behind) logs and interns names afterwards: in a child, so
// that the handlers run for real.
TEST(CXKernelModuleInit, AThreadStillRunningAtExitCanLogAndInternNames)
{
    CXKernelModuleInit();
    const pid_t child = fork();
    if (child == 0) {
        std::atomic<int> step{0};
        std::thread worker([&] {
            Zel::LogChannel* channel = Zel::GetLogChannel("exit-test");
            const Zel::PString before("kept-through-exit");
            step = 1;
            while (step.load() != 2) {
            }
            channel->Write(Zel::LogWarn, "still running after the exit handlers");
            Zel::LogWarning("and logging through the default channel");
            const Zel::PString after("made-after-exit");
            const Zel::PString again("kept-through-exit");
            _exit(after.Length() == 15 && again == before ? 0 : 3);
        });
        while (step.load() != 1) {
        }
        CXRunExitHandlers();
        step = 2;
        worker.join();
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
