/*
 * Drives CXThread and CXThreadDelegate through start, stop, wait and refused creation, and checks
 * what a body sees from inside its own thread. LoopThread records its surroundings, sets its event
 * and spins until a stop is requested, so a test waits on that event before it reads the recorded
 * fields. Refusals are simulated and then checked against the captured log lines.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "threads/CXThread.h"
#include "threads/CXThreadDelegate.h"
#include "threads/ZelThread.h"
#include "sync/ZelWEvent.h"

namespace {

// Loops until asked to stop, after telling the test it runs.
class LoopThread : public CXThread
{
public:
    explicit LoopThread(const char* name) : CXThread(name) {}
    // The body uses members of this class, so it has to end before they are destroyed; waiting in
    // the base destructor would be too late.
    ~LoopThread() override { StopAndWait(); }

    // The plain fields are written before the event is set, and the tests read them only after
    // Lock or StopAndWait, so they need no atomics.
    void Run() override
    {
        ++runs;
        osName = OsName();
        isMain = CXIsMainThread();
        current = CXThreadCurrent();
        running.Set();
        while (!IsStopRequested())
            std::this_thread::yield();
    }

    // Linux keeps 15 bytes of a thread name plus the terminator, so 32 bytes are ample. The zero
    // fill gives an empty string should the call fail.
    static std::string OsName()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        return name;
    }

    Zel::WEvent running{true, false};
    std::atomic<int> runs{0};
    std::string osName;
    // Starts with the wrong answer, so that only the body can turn it false.
    bool isMain = true;
    CXThread* current = nullptr;
};

TEST(CXThread, StartRunsTheBodyUntilTheStopRequest)
{
    CXThreadInitMain();
    EXPECT_TRUE(CXIsMainThread());
    LoopThread thread("CXThreadTests::LoopThread");
    EXPECT_EQ(thread.GetThreadId(), 0u);
    thread.Start();
    const uint32_t id = thread.GetThreadId();
    EXPECT_NE(id, 0u); // known once Start returns
    thread.Start();    // running: ignored
    ASSERT_TRUE(thread.running.Lock(5000));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_STREQ(CXThreadNameForId(id), "CXThreadTests::LoopThread");
    // The main thread has an id but no name on record, even after CXThreadInitMain.
    EXPECT_STREQ(CXThreadNameForId(CXGetCurrentThreadId()), "<UNKNOWN>");

    thread.StopAndWait();
    EXPECT_FALSE(thread.IsRunning());
    // The request outlives the run that obeyed it; the next Start clears it, as checked further
    // down.
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_EQ(thread.runs.load(), 1);            // one system thread for two starts
    EXPECT_EQ(thread.osName, "CXThreadTests::"); // 15 bytes for the system
    EXPECT_STREQ(thread.GetName().Text(), "CXThreadTests::LoopThread");
    EXPECT_FALSE(thread.isMain);
    EXPECT_EQ(thread.current, &thread);
    EXPECT_EQ(CXThreadCurrent(), nullptr);
    EXPECT_STREQ(CXThreadNameForId(id), "<UNKNOWN>"); // unlinked once the body returned

    // It can run again after it has ended.
    thread.running.Reset();
    // The reset makes the Lock below wait for the second body instead of passing on the first
    // one's Set.
    thread.Start();
    ASSERT_TRUE(thread.running.Lock(5000));
    EXPECT_FALSE(thread.IsStopRequested());
    thread.StopAndWait();
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST(CXThread, StopOfAThreadNeverStartedReturnsAtOnce)
{
    LoopThread thread("Idle");
    // There is nothing to stop, so the call must not leave a stop request behind either.
    thread.StopAndWait();
    EXPECT_FALSE(thread.IsStopRequested());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetIdleMode(), 1);
}

TEST(CXThread, WaitUntilEndedWaitsForABodyThatEndsByItself)
{
    struct Short : CXThread
    {
        Short() : CXThread("Short") {}
        ~Short() override { StopAndWait(); }
        // This body ignores stop requests; only the gate ends it.
        void Run() override { gate.Lock(Zel::kInfinite); }
        Zel::WEvent gate{true, false};
    } thread;
    thread.Start();
    // The gate is opened from a second thread because this one blocks in WaitUntilEnded. Either
    // order works, since the gate stays set once opened.
    std::thread opener([&] { thread.gate.Set(); });
    thread.WaitUntilEnded();
    opener.join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsStopRequested());
}

// The hook lambda captures nothing, so what it hears is kept at namespace scope.
std::vector<std::string> g_hookCalls;
std::atomic<uint32_t> g_hookThreadId{0};

TEST(CXThread, HookHearsStartAndEndAroundTheBody)
{
    g_hookCalls.clear();
    CXSetThreadHook([](int32_t phase, const char* name) {
        g_hookCalls.push_back(std::to_string(phase) + ":" + name);
        g_hookThreadId = CXGetCurrentThreadId();
    });
    struct Body : CXThread
    {
        Body() : CXThread("Hooked") {}
        ~Body() override { StopAndWait(); }
        // One call has been heard by now, the start; the end call can only follow once this
        // returns.
        void Run() override { callsSeen = g_hookCalls.size(); }
        size_t callsSeen = 0;
    } thread;
    thread.Start();
    thread.WaitUntilEnded();
    // Removed before the checks, so that threads of later tests do not reach this lambda.
    CXSetThreadHook(nullptr);
    EXPECT_EQ(thread.callsSeen, 1u);
    EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"1:Hooked", "0:Hooked"}));
    // The end call stored its id last, so this shows that it came from the ended thread itself and
    // that the object still knows its id.
    EXPECT_EQ(g_hookThreadId.load(), thread.GetThreadId());
}

TEST(CXThread, ARefusedThreadIsLoggedAndNotRunning)
{
    LogCapture capture;
    // Covers one creation only: the first Start below uses it up and the second succeeds.
    Zel::SimulateThreadCreationFailures(1);
    LoopThread thread("Refused");
    thread.Start();
    EXPECT_FALSE(thread.IsRunning());
    thread.StopAndWait(); // returns: nothing marked running
    const auto lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("CXThread::Start> could not create the thread \"Refused\""), std::string::npos);

    thread.Start();
    ASSERT_TRUE(thread.running.Lock(5000));
    thread.StopAndWait();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(CXThread, StartWithoutWaitingRunsTheBodyAndLearnsItsIdOnTheThread)
{
    LoopThread thread("CXThreadTests::Unawaited");
    thread.StartWithoutWaiting();
    EXPECT_TRUE(thread.IsRunning()); // running from the call on, scheduled or not
    thread.StartWithoutWaiting();    // running: ignored
    ASSERT_TRUE(thread.running.Lock(5000));
    // Checked only after the event, because the thread itself fills in the id and may not have
    // been scheduled when the call returns.
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.current, &thread);
    EXPECT_EQ(thread.osName, "CXThreadTests::");
    thread.StopAndWait();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.runs.load(), 1);

    // Many started and stopped at once: each start's arguments outlive the
    // call and are freed by their thread (the checkers see a leak or a late use).
    std::vector<std::unique_ptr<LoopThread>> many;
    for (int i = 0; i < 32; ++i) {
        many.push_back(std::make_unique<LoopThread>("CXThreadTests::Many"));
        many.back()->StartWithoutWaiting();
    }
    // Destroys each thread, which stops and waits for it, possibly before its body has begun.
    many.clear();
}

TEST(CXThread, ARefusedUnawaitedThreadIsLoggedAndNotRunning)
{
    LogCapture capture;
    Zel::SimulateThreadCreationFailures(1);
    LoopThread thread("Refused");
    thread.StartWithoutWaiting();
    EXPECT_FALSE(thread.IsRunning());
    thread.StopAndWait();
    const auto lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    // Both ways of starting report a refusal with the same text.
    EXPECT_NE(lines[0].text.find("CXThread::Start> could not create the thread \"Refused\""), std::string::npos);
    thread.StartWithoutWaiting();
    ASSERT_TRUE(thread.running.Lock(5000));
    thread.StopAndWait();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(CXThreadDelegate, RunsItsFunctionOnItsOwnThread)
{
    std::atomic<uint32_t> ranOn{0};
    Zel::WEvent done(true, false);
    // Create also starts the thread, and the caller deletes the delegate. The function refers to
    // locals of this test, so they must outlive its run.
    CXThreadDelegate* delegate = CXThreadDelegate::Create([&] {
        ranOn = CXGetCurrentThreadId();
        done.Set();
    });
    ASSERT_TRUE(done.Lock(5000));
    EXPECT_STREQ(delegate->GetName().Text(), "CXThreadDelegate");
    EXPECT_EQ(ranOn.load(), delegate->GetThreadId());
    EXPECT_NE(ranOn.load(), CXGetCurrentThreadId());
    delete delegate;

    LogCapture capture;
    // Calling an empty std::function would throw, so Run has to test for it and log instead.
    CXThreadDelegate* empty = CXThreadDelegate::Create(std::function<void()>());
    empty->WaitUntilEnded();
    delete empty;
    const auto lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "CXThreadDelegate::Run> no function to run");
}

} // namespace
