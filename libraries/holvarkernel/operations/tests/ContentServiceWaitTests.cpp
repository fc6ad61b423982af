#include "dbtasks/KOBContentServiceWait.h"

#include "maintenance/KOBMaintenanceServices.h"
#include "threads/ZelThread.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace {

// Answers with its status once the kernel clock has moved answerAfterMs
// past its start (never on the first look, which the wait takes as the
// request's state); a negative delay never answers.
class FakeClient final : public KOBContentServiceClient
{
public:
    FakeClient(int64_t answerAfterMs, int32_t status) : m_answerAfterMs(answerAfterMs), m_status(status) {}

    uint32_t GetStateCounter() override
    {
        if (m_answerAfterMs >= 0 && !m_answered.load() && m_looks.fetch_add(1) > 0 &&
            CXClock::MonotonicMillis() - m_startMs >= m_answerAfterMs)
            Answer();
        return m_counter.load();
    }
    int32_t GetLastStatus() override { return m_lastStatus.load(); }
    void ServeMainThread() override { m_served.fetch_add(1); }

    // The answer of another thread.
    void Answer()
    {
        m_lastStatus.store(m_status);
        m_answered.store(true);
        m_counter.fetch_add(1);
    }
    uint32_t Served() const { return m_served.load(); }

private:
    const int64_t m_answerAfterMs;
    const int32_t m_status;
    const int64_t m_startMs = CXClock::MonotonicMillis();
    std::atomic<uint32_t> m_counter{7};
    // Before any answer the last status is some earlier request's failure.
    std::atomic<int32_t> m_lastStatus{-1};
    std::atomic<bool> m_answered{false};
    std::atomic<uint32_t> m_served{0};
    std::atomic<uint32_t> m_looks{0};
};

class ClosingServices final : public KOBMaintenanceServices
{
public:
    bool IsShuttingDown() override { return closing.load(); }
    std::atomic<bool> closing{false};
};

// A test clock that outlives its test: the process's operation log trims on a
// thread of its own that reads the kernel clock, and that thread may still run
// after the test that wrote to the log has ended.
CXTestClock& KeptTestClock()
{
    static std::deque<CXTestClock> clocks;
    return clocks.emplace_back();
}

class ContentServiceWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.Install();
        m_previousServices = KOBMaintenanceServices::Install(&m_services);
        m_previousClient = KOBContentServiceClient::Install(nullptr);
    }
    void TearDown() override
    {
        KOBContentServiceClient::Install(m_previousClient);
        KOBMaintenanceServices::Install(m_previousServices);
        m_clock.Uninstall();
    }

    CXTestClock& m_clock = KeptTestClock();
    ClosingServices m_services;
    KOBMaintenanceServices* m_previousServices = nullptr;
    KOBContentServiceClient* m_previousClient = nullptr;
};

TEST_F(ContentServiceWait, EndsWithTheAnswerOrTheProgram)
{
    struct Case
    {
        const char* name;
        bool installClient;
        int64_t answerAfterMs;
        int32_t status;
        bool closing;
        bool expected;
        int64_t expectedSleptMs;
    };
    const Case cases[] = {
        {"answered with status 0", true, 200, 0, false, true, 200},
        {"answered within the first step", true, 1, 0, false, true, 50},
        {"answered with a failure", true, 150, 3, false, false, 150},
        {"answered with a negative status", true, 50, -2, false, false, 50},
        {"no client", false, 0, 0, false, false, 0},
        {"the program is closing", true, -1, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_services.closing.store(c.closing);
        FakeClient client(c.answerAfterMs, c.status);
        if (c.installClient)
            KOBContentServiceClient::Install(&client);
        const int64_t sleptBefore = m_clock.SleptNanos();
        const uint64_t sleepsBefore = m_clock.SleepCount();
        EXPECT_EQ(KOBWaitForContentServiceResponse(), c.expected);
        const int64_t sleptMs = (m_clock.SleptNanos() - sleptBefore) / 1000000;
        EXPECT_EQ(sleptMs, c.expectedSleptMs);
        // Steps of 50 ms.
        EXPECT_EQ(m_clock.SleepCount() - sleepsBefore, uint64_t(c.expectedSleptMs / 50));
        KOBContentServiceClient::Install(nullptr);
    }
}

TEST_F(ContentServiceWait, OnTheMainThreadEachStepServesTheClient)
{
    FakeClient client(100, 0);
    KOBContentServiceClient::Install(&client);
    // A main thread of the test's own: once it ends the process has none,
    // as the tests after this one expect.
    std::thread main([] {
        Zel::SetMainThread();
        EXPECT_TRUE(KOBWaitForContentServiceResponse());
    });
    main.join();
    // Served at 0 and 50 ms; the look at 100 ms finds the answer.
    EXPECT_EQ(client.Served(), 2u);
}

TEST_F(ContentServiceWait, AnotherThreadsAnswerEndsAWaitOffTheMainThread)
{
    FakeClient client(-1, 0);
    KOBContentServiceClient::Install(&client);
    std::atomic<bool> result{false};
    std::thread waiter([&] { result.store(KOBWaitForContentServiceResponse()); });
    // The answer comes once the waiter is waiting.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_clock.SleepCount() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    client.Answer();
    waiter.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(client.Served(), 0u);
}

TEST_F(ContentServiceWait, ClosingEndsAWaitThatHasNoAnswer)
{
    FakeClient client(-1, 0);
    KOBContentServiceClient::Install(&client);
    std::atomic<bool> result{true};
    std::thread waiter([&] { result.store(KOBWaitForContentServiceResponse()); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_clock.SleepCount() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    m_services.closing.store(true);
    waiter.join();
    EXPECT_FALSE(result.load());
}

} // namespace
