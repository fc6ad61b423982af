#include "system/CXCrashFilter.h"
#include "system/CXDebugOutput.h"
#include "text/CXString.h"
#include "DbgHelp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <latch>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class CXCrashFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_temp.emplace("crashfilter");
        ASSERT_FALSE(m_temp->Path().empty());
        m_folder = m_temp->Path();
    }
    void TearDown() override
    {
        for (const std::string& name : Files())
            unlink((m_folder + "/" + name).c_str());
        rmdir(m_folder.c_str());
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(m_folder.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    // The exception code in the dump's exception stream.
    uint32_t DumpedException(const std::string& name) const
    {
        std::ifstream in(m_folder + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto at = [&](size_t offset) {
            uint32_t v = 0;
            if (offset + 4 <= bytes.size())
                std::memcpy(&v, bytes.data() + offset, 4);
            return v;
        };
        if (at(0) != 0x504D444D)
            return 0;
        for (uint32_t i = 0; i < at(8); ++i)
            if (at(at(12) + 12 * i) == 6)
                return at(at(at(12) + 12 * i + 8) + 8);
        return 0;
    }

    // Runs the body in a child whose standard error is kept aside; returns
    // the wait status. A memory or thread checker's finding in the child
    // fails the test: the crashes themselves are expected, nothing else is.
    template <typename Body>
    int RunChild(Body body)
    {
        const std::string errors = m_logs.Path() + "/child-stderr.txt";
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(out, 2);
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::ifstream in(errors, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* finding : kFindings)
            EXPECT_EQ(text.find(finding), std::string::npos) << "the child reported:\n" << text;
        return status;
    }

    static constexpr const char* kFindings[] = {
        "WARNING: ThreadSanitizer", "runtime error:", "heap-use-after-free", "heap-buffer-overflow",
        "stack-buffer-overflow",    "double-free",    "use-after-poison",    "global-buffer-overflow"};

    static bool DiedOfCrash(int status)
    {
        // A memory checker that had the signal first ends the process itself.
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    }

    std::optional<vosktest::TempFolder> m_temp;
    std::string m_folder;
    vosktest::TempFolder m_logs{"crashfilter-log"};
};

volatile bool g_neverStop = false;

// The address goes through a volatile so the compiler cannot see the bad store.
volatile uintptr_t g_faultAddress = 16;

// Threads that fault together each store to an address of their own (in the
// unmapped first page): stores of two threads to one address are a race to
// a thread checker, crash or not.
__attribute__((noinline)) void Fault(uintptr_t offset = 0)
{
    *reinterpret_cast<volatile int*>(g_faultAddress + offset) = 1;
}

TEST_F(CXCrashFilterTest, ProcessThatCrashesTwiceLeavesOneDump)
{
    const std::string folder = m_folder;
    const int status = RunChild([&] {
        CXSetCrashDumpPath(CXString((folder + "/crashdump.dmp").c_str()));
        CXInstallCrashFilter();
        CXWriteCrashDumpNow();
        CXWriteCrashDumpNow();
        // Both calls came back; the dump is there and is not rewritten.
        if (!CXCrashDumpWritten() || access((folder + "/crashdump.dmp").c_str(), F_OK) != 0)
            _exit(3);
        Fault();
    });
    EXPECT_TRUE(DiedOfCrash(status)) << status;
    ASSERT_EQ(Files(), std::vector<std::string>{"crashdump.dmp"});
    EXPECT_EQ(DumpedException("crashdump.dmp"), EXCEPTION_BREAKPOINT);
}

TEST_F(CXCrashFilterTest, ConcurrentFaultsInTwoThreadsWriteOneDump)
{
    const std::string folder = m_folder;
    const int status = RunChild([&] {
        CXSetCrashDumpPath(CXString((folder + "/crashdump.dmp").c_str()));
        CXInstallCrashFilter();
        std::atomic<int> ready{0};
        auto crash = [&](uintptr_t offset) {
            CXCrashFilterPrepareThread();
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            Fault(offset);
        };
        std::thread other(crash, 64);
        crash(0);
        other.join();
    });
    EXPECT_TRUE(DiedOfCrash(status)) << status;
    ASSERT_EQ(Files(), std::vector<std::string>{"crashdump.dmp"});
    EXPECT_EQ(DumpedException("crashdump.dmp"), EXCEPTION_ACCESS_VIOLATION);
}

TEST_F(CXCrashFilterTest, StackOverflowIsDumpedFromTheAlternateStack)
{
    const std::string folder = m_folder;
    const int status = RunChild([&] {
        CXSetCrashDumpPath(CXString((folder + "/crashdump.dmp").c_str()));
        CXInstallCrashFilter();
        // A small stack on a thread of its own, so the overflow comes quickly.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        pthread_create(
            &thread, &attributes,
            [](void*) -> void* {
                CXCrashFilterPrepareThread();
                struct Recurse
                {
                    static __attribute__((noinline)) int Down(volatile char* above)
                    {
                        volatile char frame[512];
                        frame[0] = above ? above[0] : 1;
                        frame[1] = 0;
                        if (g_neverStop)
                            return 0;
                        return Down(frame) + frame[1];
                    }
                };
                return reinterpret_cast<void*>(intptr_t(Recurse::Down(nullptr)));
            },
            nullptr);
        pthread_join(thread, nullptr);
    });
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(Files(), std::vector<std::string>{"crashdump.dmp"});
    EXPECT_EQ(DumpedException("crashdump.dmp"), EXCEPTION_ACCESS_VIOLATION);
}

TEST_F(CXCrashFilterTest, TheDumpIsNeverWrittenThroughAPlantedLink)
{
    const std::string folder = m_folder;
    const std::string outside = m_logs.Path() + "/outside.txt";
    std::ofstream(outside) << "outside";
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/crashdump.dmp").c_str()), 0);
    const int status = RunChild([&] {
        CXSetCrashDumpPath(CXString((folder + "/crashdump.dmp").c_str()));
        CXInstallCrashFilter();
        CXWriteCrashDumpNow();
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "outside");
    ASSERT_EQ(Files(), std::vector<std::string>{"crashdump.dmp"});
    EXPECT_EQ(DumpedException("crashdump.dmp"), EXCEPTION_BREAKPOINT);
}

TEST_F(CXCrashFilterTest, DumpGoesToTheCurrentFolderWithoutAPath)
{
    const std::string folder = m_folder;
    const int status = RunChild([&] {
        if (chdir(folder.c_str()) != 0)
            _exit(4);
        CXWriteCrashDumpNow();
        _exit(CXCrashDumpWritten() ? 0 : 5);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(Files(), std::vector<std::string>{"crashdump.dmp"});
    EXPECT_EQ(DumpedException("crashdump.dmp"), EXCEPTION_BREAKPOINT);
}

TEST_F(CXCrashFilterTest, DebugLinesAreCutToTheirBuffers)
{
    const std::string out = m_folder + "/out", err = m_folder + "/err";
    const pid_t child = fork();
    if (child == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        const std::string text(300, 'x');
        CXDebugPrint("%s", text.c_str());
        CXDebugPrintLong("%s", text.c_str());
        const std::string huge(5000, 'y');
        CXDebugPrintLong("%s", huge.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string expected =
        std::string(255, 'x') + "\n" + std::string(300, 'x') + "\n" + std::string(4094, 'y') + "\n";
    EXPECT_EQ(read(out), expected);
    EXPECT_EQ(read(err), expected);
}

} // namespace

// An ended thread's alternate stack goes to the next thread that prepares
// one (a stack mapped afresh would read as zeros where the ended thread left
// a mark); threads alive together have stacks of their own, and sixteen
// given-back stacks at most are kept.
TEST(CXCrashFilterStacks, AnEndedThreadsStackIsTheNextThreadsAndLiveThreadsHaveTheirOwn)
{
    static constexpr char kMark[8] = {'k', 'e', 'p', 't', 's', 't', 'a', 'k'};
    // The lowest bytes, far from where a handler's frames would go.
    const auto marked = [](void* stack) { return std::memcmp(stack, kMark, sizeof kMark) == 0; };
    bool reused = false;
    const auto markedStackOfAThread = [&] {
        std::thread([&] {
            CXCrashFilterPrepareThread();
            void* const stack = CXCrashFilterThreadStack();
            ASSERT_NE(stack, nullptr);
            stack_t current{};
            EXPECT_EQ(sigaltstack(nullptr, &current), 0);
            EXPECT_EQ(current.ss_sp, stack);
            reused = marked(stack);
            std::memcpy(stack, kMark, sizeof kMark);
            CXCrashFilterReleaseThread();
            EXPECT_EQ(CXCrashFilterThreadStack(), nullptr);
            EXPECT_EQ(sigaltstack(nullptr, &current), 0);
            EXPECT_NE(current.ss_flags & SS_DISABLE, 0);
        }).join();
    };
    markedStackOfAThread();
    markedStackOfAThread();
    EXPECT_TRUE(reused);

    // Twenty threads at once, twice: each round's stacks are all different,
    // and the second round finds the marks of the sixteen kept.
    constexpr size_t kThreads = 20;
    const auto round = [&](size_t& marks) {
        std::vector<void*> stacks(kThreads, nullptr);
        std::vector<uint8_t> found(kThreads, 0);
        std::latch prepared(kThreads);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                CXCrashFilterPrepareThread();
                stacks[i] = CXCrashFilterThreadStack();
                prepared.arrive_and_wait(); // every thread holds its stack at once
                found[i] = marked(stacks[i]) ? 1 : 0;
                std::memcpy(stacks[i], kMark, sizeof kMark);
                CXCrashFilterReleaseThread();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        marks = size_t(std::count(found.begin(), found.end(), 1));
        return std::set<void*>(stacks.begin(), stacks.end()).size();
    };
    size_t marks = 0;
    EXPECT_EQ(round(marks), kThreads);
    EXPECT_EQ(round(marks), kThreads);
    EXPECT_EQ(marks, 16u);
}
