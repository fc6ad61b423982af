/*
 * Checks when a Zel::Thread runs its entry, what Stop and WaitForExit report, and how indices,
 * hooks and system names follow threads. Entries are functions without captures, so they reach the
 * test through the argument pointer or through static and global objects. An entry parked on an
 * event needs that event set before the test waits for the thread without a limit.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log/ZelLogChannel.h"
#include "threads/ZelThread.h"
#include "system/ZelThreadId.h"
#include "sync/ZelWEvent.h"

namespace {

using Clock = std::chrono::steady_clock;

// What an entry saw, filled on its thread.
struct Probe
{
    // The entry blocks on this after noting what it saw, so a test decides when the entry may
    // return.
    Zel::WEvent release{true, false};
    std::atomic<int> runs{0};
    std::atomic<uint32_t> index{0};
    std::atomic<uint32_t> osId{0};
    std::atomic<Zel::Thread*> current{nullptr};
    std::atomic<int> stopPolls{0};
    bool firstPoll = false;
    bool secondPoll = true;
    int32_t result = 0;
};

// Everything is noted before the wait, so a test can look at it while the entry is still parked.
// The result is a plain field and has to be set before the entry can read it; it becomes the
// thread's exit code.
int32_t ProbeEntry(void* argument)
{
    auto* p = static_cast<Probe*>(argument);
    ++p->runs;
    p->index = Zel::GetCurrentThreadIndex();
    p->osId = Zel::GetCurrentThreadId();
    p->current = Zel::Thread::GetCurrent();
    p->release.Lock(Zel::kInfinite);
    return p->result;
}

TEST(ZelThread, RunsOnlyOnceStartedAndKeepsItsExitCode)
{
    Probe probe;
    probe.result = 17;
    // Set in advance, so the entry runs straight through once Start lets it begin.
    probe.release.Set();
    Zel::Thread thread("Worker", &ProbeEntry, &probe, false);
    // The prologue has run: index and id are known, the entry has not run.
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_NE(thread.GetThreadIndex(), 0u);
    EXPECT_NE(thread.GetThreadIndex(), Zel::GetCurrentThreadIndex());
    EXPECT_NE(thread.GetOSThreadId(), 0u);
    EXPECT_NE(thread.GetOSThreadId(), Zel::GetCurrentThreadId());
    EXPECT_EQ(thread.GetExitCode(), Zel::Thread::kNotFinished);
    // The 20 ms give an entry that ran too early time to show up in the run count checked next.
    EXPECT_FALSE(thread.WaitForExit(20));
    EXPECT_EQ(probe.runs.load(), 0);

    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.WaitForExit(5000));
    EXPECT_TRUE(thread.WaitForExit(0)); // stays set
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), 17);
    EXPECT_EQ(probe.runs.load(), 1);
    // The index and id the object reported before Start must be the ones the entry finds on its
    // own thread.
    EXPECT_EQ(probe.index.load(), thread.GetThreadIndex());
    EXPECT_EQ(probe.osId.load(), thread.GetOSThreadId());
    EXPECT_EQ(probe.current.load(), &thread);
    // The test's own thread was not created as a Zel::Thread, so it has no current object.
    EXPECT_EQ(Zel::Thread::GetCurrent(), nullptr);
    // After the exit a Stop with no time to wait still gives the entry's own result.
    EXPECT_EQ(thread.Stop(0), 17);
}

TEST(ZelThread, StopOpensTheGateOfAThreadNeverStarted)
{
    struct Seen
    {
        Zel::Thread* self = nullptr;
        // Both flags start as the opposite of what is expected, so an entry that never ran fails
        // the checks.
        bool first = false;
        bool second = true;
    };
    static Seen seen;
    Zel::Thread thread(
        "NeverStarted",
        [](void*) -> int32_t {
            Zel::Thread* self = Zel::Thread::GetCurrent();
            seen.first = self->IsStopRequested();
            seen.second = self->IsStopRequested();
            return 3;
        },
        nullptr, false);
    // Without the opened gate this unlimited wait would never end, as nobody calls Start. The 3
    // shows that the entry really ran.
    EXPECT_EQ(thread.Stop(Zel::kInfinite), 3);
    EXPECT_TRUE(seen.first);
    EXPECT_FALSE(seen.second); // the first poll consumed the request
}

TEST(ZelThread, StopWithATimeOutGivesUpOnABusyThread)
{
    // The probe has to outlive the entry, which still reads the result from it after being
    // released.
    auto probe = std::make_unique<Probe>();
    probe->result = 8;
    auto thread = std::make_unique<Zel::Thread>("Busy", &ProbeEntry, probe.get(), true);
    EXPECT_FALSE(thread->WaitForExit(0));
    const auto start = Clock::now();
    // The entry is parked on the release event, so the 20 ms run out and there is no exit code to
    // return.
    EXPECT_EQ(thread->Stop(20), Zel::Thread::kNotFinished);
    // Only a lower bound is checked, since a loaded machine can make the wait longer.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_TRUE(thread->IsRunning());
    // Has to come before the reset, which would otherwise wait for an entry that never returns.
    probe->release.Set();
    thread.reset(); // waits for the detached thread's entry to return
    EXPECT_EQ(probe->runs.load(), 1);
}

TEST(ZelThread, IndicesAreSequentialByFirstRequest)
{
    const uint32_t mine = Zel::GetCurrentThreadIndex();
    EXPECT_EQ(Zel::GetCurrentThreadIndex(), mine);
    std::vector<uint32_t> got(3);
    // Each thread is joined before the next one starts, which fixes the order of the first
    // requests and so makes the three indices consecutive.
    for (int i = 0; i < 3; ++i)
        std::thread([&got, i] { got[i] = Zel::GetCurrentThreadIndex(); }).join();
    // Only greater, not mine + 1, because threads of earlier tests may have taken numbers in
    // between.
    EXPECT_GT(got[0], mine);
    EXPECT_EQ(got[1], got[0] + 1);
    EXPECT_EQ(got[2], got[1] + 1);

    EXPECT_EQ(Zel::SetMainThread(), mine);
    EXPECT_EQ(Zel::GetMainThreadIndex(), mine);
    EXPECT_TRUE(Zel::IsMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = Zel::IsMainThread(); }).join();
    EXPECT_FALSE(elsewhere);

    // Plants a value in role 5, so the loop below shows that InitThreadRoles clears old entries as
    // well.
    Zel::SetThreadRole(5, 99);
    Zel::InitThreadRoles();
    for (int32_t role = 0; role < Zel::kThreadRoleCount; ++role) {
        SCOPED_TRACE(role);
        // Roles 0, 1 and 3 get this thread's index and the others 0; the comparisons are joined
        // before the ?: picks a value.
        EXPECT_EQ(Zel::GetThreadRole(role), role == 0 || role == 1 || role == 3 ? mine : 0u);
    }
    // One past the last role gives 0 instead of reading beyond the table.
    EXPECT_EQ(Zel::GetThreadRole(Zel::kThreadRoleCount), 0u);
}

std::vector<std::string> g_hookCalls;
std::atomic<uint32_t> g_hookThread{0};

TEST(ZelThread, HookHearsStartAndEndOnTheThread)
{
    g_hookCalls.clear();
    // Each call is kept as event and name, so the start shows up as "1:Hooked" and the end as
    // "0:Hooked".
    Zel::SetThreadHook([](int32_t event, const char* name) {
        g_hookCalls.push_back(std::to_string(event) + ":" + (name ? name : "(null)"));
        g_hookThread = Zel::GetCurrentThreadId();
    });
    Zel::Thread thread(
        "Hooked", [](void*) -> int32_t { return g_hookCalls.size() == 1 ? 0 : 1; }, nullptr, true);
    // The entry returns 0 only if exactly one hook call was there before it, so the exit code
    // carries the check of the order.
    EXPECT_EQ(thread.Stop(Zel::kInfinite), 0); // the start call came before the entry
    Zel::SetThreadHook(nullptr);
    EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"1:Hooked", "0:Hooked"}));
    EXPECT_EQ(g_hookThread.load(), thread.GetOSThreadId());
}

// The buffer is zeroed first, so a failed call gives an empty name. Linux keeps at most 15 bytes
// of a name and its terminator.
std::string OsName(pthread_t thread)
{
    char name[32] = {};
    pthread_getname_np(thread, name, sizeof name);
    return name;
}

TEST(ZelThread, TheSystemNameIsCutTheFullNameKept)
{
    struct Names
    {
        std::string os;
    };
    static Names seen;
    Zel::Thread thread(
        "RenderServer::QueueThread",
        [](void*) -> int32_t {
            // Read by the thread itself, while it is certain to exist.
            seen.os = OsName(pthread_self());
            return 0;
        },
        nullptr, true);
    thread.Stop(Zel::kInfinite);
    // The first 15 bytes: 12 for "RenderServer", 2 for the colons and 1 for the Q.
    EXPECT_EQ(seen.os, "RenderServer::Q");
    EXPECT_STREQ(thread.GetName().Text(), "RenderServer::QueueThread");

    // Naming another thread by its id, cut before a character that would not fit.
    Zel::WEvent named(true, false), done(true, false);
    std::atomic<uint32_t> id{0};
    std::string os;
    std::thread other([&] {
        id = Zel::GetCurrentThreadId();
        named.Lock(Zel::kInfinite);
        os = OsName(pthread_self());
        done.Set();
    });
    // The id is 0 until the other thread has stored its own, and the renaming needs the real one.
    while (id.load() == 0)
        std::this_thread::yield();
    // The text before the accented letter is 14 bytes and the letter takes 2. Cutting at 15 would
    // split it, so the whole letter is dropped.
    Zel::SetThreadDebugName(id.load(), "Fourteen bytes\xC3\xA9 and more");
    // The other thread waits for this before reading its name, which also keeps it alive while it
    // is being renamed.
    named.Set();
    done.Lock(Zel::kInfinite);
    other.join();
    EXPECT_EQ(os, "Fourteen bytes");
}

std::vector<std::string> g_logLines;

TEST(ZelThread, ARefusedThreadIsLoggedAndNeverRuns)
{
    g_logLines.clear();
    Zel::LogSetSink([](const char* text, uint32_t length) {
        if (text)
            g_logLines.emplace_back(text, length);
    });
    Zel::HolvarChannel()->SetOutputs(Zel::LogChannel::OutputFile);
    Probe probe;
    // Makes just the next creation fail; the thread made at the end of the test must succeed
    // again.
    Zel::SimulateThreadCreationFailures(1);
    {
        Zel::Thread thread("Refused", &ProbeEntry, &probe, true);
        EXPECT_FALSE(thread.IsCreated());
        EXPECT_FALSE(thread.IsRunning());
        // With no thread there is nothing to wait for, so even a zero time-out reports an exit.
        EXPECT_TRUE(thread.WaitForExit(0));
        EXPECT_EQ(thread.Stop(Zel::kInfinite), -1); // returns at once
        EXPECT_EQ(thread.GetExitCode(), -1);
    } // and so does the destructor
    Zel::LogSetSink(nullptr);
    Zel::HolvarChannel()->SetOutputs(Zel::LogChannel::OutputFile | Zel::LogChannel::OutputMono);
    EXPECT_EQ(probe.runs.load(), 0);
    // One line for the whole life of the object: the destructor ran while the sink was still
    // installed and must add none.
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("Zel::Thread::Thread> could not create the thread \"Refused\""), std::string::npos);

    // The next one is created again.
    probe.release.Set();
    // The probe's result was left at 0, which tells this exit code from the -1 of a refused
    // thread.
    Zel::Thread next("Accepted", &ProbeEntry, &probe, true);
    EXPECT_EQ(next.Stop(Zel::kInfinite), 0);
    EXPECT_EQ(probe.runs.load(), 1);
}

} // namespace
