/*
 * Tests how threads wait for the renderer to load, and how its back end is chosen. A waiter first
 * needs the platform to be marked as created, then polls the client until it is ready, has failed
 * or the time limit is over. However many threads wait, the outcome is acted on once: a frame
 * callback installed or a failure reported. The start state, the settings and the command line are
 * process-wide, so the tests reset what they touch.
 */
#include "render/AppRendererStart.h"

#include <atomic>
#include <thread>
#include <vector>

#include "index/AssetIndex.h"
#include "settings/AppSettings.h"
#include "system/CXCommandLine.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

namespace {

// A render client whose load ends in a given state after a number of polls.
class FakeClient final : public AppRenderClient
{
public:
    FakeClient(int32_t finalState, int32_t pendingPolls) : m_final(finalState), m_pending(pendingPolls) {}
    int32_t GetLoadState() override
    {
        // fetch_add gives the count before this poll: with 3 pending polls, numbers 0, 1 and 2
        // answer loading and the fourth poll gets the final state.
        const int32_t poll = polls.fetch_add(1);
        return poll < m_pending ? kLoading : m_final;
    }
    void ReportFailures() override { reports.fetch_add(1); }
    void InstallFrameCallback() override { installs.fetch_add(1); }
    void RemoveFrameCallback() override { removals.fetch_add(1); }

    // Atomic because several waiting threads may call the client at the same time.
    std::atomic<int32_t> polls{0};
    std::atomic<int32_t> removals{0};
    std::atomic<int32_t> reports{0};
    std::atomic<int32_t> installs{0};

private:
    int32_t m_final;
    int32_t m_pending;
};

class AppRendererStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.Install();
        AppRendererStart::ResetForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        // Cached settings are dropped along with the index, so no value read earlier outlives the
        // emptied settings.
        AppSettings::ResetCachesForTests();
    }
    void TearDown() override
    {
        // The fake client was a local of the test and is gone by now, so the start state is reset
        // before anything else.
        AppRendererStart::ResetForTests();
        AppSettings::ResetCachesForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        clock.Uninstall();
    }
    CXTestClock clock;
};

TEST_F(AppRendererStartTest, AReadyLoadInstallsTheCallbackOnce)
{
    FakeClient client(AppRenderClient::kReady, 3);
    AppRendererStart::SetClient(&client);
    // Waiters hold until this mark is set, so without it the threads below would never be joined.
    AppRendererStart::MarkPlatformCreated();
    std::vector<std::thread> waiters;
    std::atomic<int32_t> ready{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { ready.fetch_add(AppRendererStart::WaitForRendererInit() ? 1 : 0); });
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(ready.load(), 3);
    // All three waiters see the renderer ready, but only one of them may install the callback.
    EXPECT_EQ(client.installs.load(), 1);
    EXPECT_TRUE(AppRendererStart::IsRendererReady());
    // Once ready, no more polls.
    const int32_t polls = client.polls.load();
    EXPECT_TRUE(AppRendererStart::WaitForRendererInit());
    EXPECT_EQ(client.polls.load(), polls);
}

TEST_F(AppRendererStartTest, ReleasingTheRendererTakesTheCallbackBackOnce)
{
    struct Case
    {
        int32_t state;
        int32_t removals; // a callback is taken back only when one was installed
    };
    for (const Case c : {Case{AppRenderClient::kReady, 1}, Case{AppRenderClient::kFailed, 0}}) {
        AppRendererStart::ResetForTests();
        FakeClient client(c.state, 0);
        AppRendererStart::SetClient(&client);
        AppRendererStart::MarkPlatformCreated();
        EXPECT_EQ(AppRendererStart::WaitForRendererInit(), c.state == AppRenderClient::kReady);
        AppRendererStart::ReleaseRenderer();
        // The second release has to find nothing left to do; otherwise the ready case would count
        // two removals.
        AppRendererStart::ReleaseRenderer();
        EXPECT_EQ(client.removals.load(), c.removals) << c.state;
        EXPECT_FALSE(AppRendererStart::IsRendererReady());
        // A later waiter neither blocks nor asks the released client.
        const int32_t polls = client.polls.load();
        EXPECT_FALSE(AppRendererStart::WaitForRendererInit());
        EXPECT_EQ(client.polls.load(), polls);
    }
}

TEST_F(AppRendererStartTest, AFailedLoadIsReportedOnceToManyWaiters)
{
    FakeClient client(AppRenderClient::kFailed, 2);
    AppRendererStart::SetClient(&client);
    std::vector<std::thread> waiters;
    std::atomic<int32_t> ready{0};
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] { ready.fetch_add(AppRendererStart::WaitForRendererInit() ? 1 : 0); });
    // The waiters wait for the platform first.
    AppRendererStart::MarkPlatformCreated();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(ready.load(), 0);
    EXPECT_FALSE(AppRendererStart::WaitForRendererInit());
    // Three waits saw the failure, two on threads and one here, yet it is reported once.
    EXPECT_EQ(client.reports.load(), 1);
    EXPECT_EQ(client.installs.load(), 0);
    EXPECT_FALSE(AppRendererStart::IsRendererReady());
}

TEST_F(AppRendererStartTest, WithoutAClientAWaiterReturnsAtOnceAfterShutdown)
{
    AppRendererStart::MarkPlatformCreated(); // shutdown sets it too
    // With no client there is nothing to poll, so the wait ends with false and does not run to the
    // load limit.
    EXPECT_FALSE(AppRendererStart::WaitForRendererInit());
}

TEST_F(AppRendererStartTest, ALoadThatNeverEndsIsTakenAsFailed)
{
    // The final state is loading as well, so no number of polls ends this load.
    FakeClient client(AppRenderClient::kLoading, 0);
    AppRendererStart::SetClient(&client);
    AppRendererStart::MarkPlatformCreated();
    // Both readings come from CXClock, for which the fixture installs a test clock. The test never
    // advances it by hand, so the time has to pass within the wait itself.
    const int64_t start = CXClock::MonotonicMillis();
    EXPECT_FALSE(AppRendererStart::WaitForRendererInit());
    EXPECT_GE(CXClock::MonotonicMillis() - start, AppRendererStart::kLoadLimitMillis);
    EXPECT_EQ(client.reports.load(), 1);
    // Polled every 50 ms of the clock, not in a tight loop.
    EXPECT_LE(client.polls.load(), AppRendererStart::kLoadLimitMillis / 50 + 2);
}

TEST_F(AppRendererStartTest, AFailedRendererTestSetsTheRenderApiBackToZero)
{
    struct Case
    {
        int32_t before;
        bool passes;
        int32_t after;
    };
    // Only a failed test with 1 stored changes the setting; a passed test leaves either value
    // alone.
    const std::vector<Case> cases = {{1, false, 0}, {1, true, 1}, {0, false, 0}, {0, true, 0}};
    for (const Case& c : cases) {
        KOBSetSettingInt("render", "render_api", c.before);
        EXPECT_EQ(AppRunRendererTest([&] { return c.passes; }), c.passes);
        // The fallback -9 appears in no row, so a missing setting cannot pass for a stored 0.
        EXPECT_EQ(KOBGetSettingInt("render", "render_api", -9), c.after) << c.before << " " << c.passes;
    }
    KOBSetSettingInt("render", "render_api", 1);
    // Having no test to run counts as a failed one, so the stored 1 goes back to 0 as well.
    EXPECT_FALSE(AppRunRendererTest(nullptr));
    EXPECT_EQ(KOBGetSettingInt("render", "render_api", -9), 0);
}

// The back end: the "renderer" option when given (a name of no back end
// chooses OpenGL), else "render_api" (1 Direct3D 11; 0, absent or out of
// range OpenGL).
TEST_F(AppRendererStartTest, TheRendererOptionOrTheRenderApiSettingChoosesTheBackEnd)
{
    // The null name ends the table. It is static because the global command line it is given to
    // outlives this test.
    static const CXCommandLineOptionDef kOptions[] = {{"renderer", CXCommandLineOptionDef::kValue, "back end"},
                                                      {nullptr, 0, nullptr}};
    static const CXCommandLineOptionDef kNone[] = {{nullptr, 0, nullptr}};
    struct Case
    {
        int32_t setting; // -1: not stored
        std::vector<const char*> arguments;
        AppRenderBackEnd chosen;
    };
    const Case cases[] = {
        {-1, {}, AppRenderBackEnd::OpenGL},
        {0, {}, AppRenderBackEnd::OpenGL},
        {1, {}, AppRenderBackEnd::DirectX11},
        {7, {}, AppRenderBackEnd::OpenGL},
        {0, {"--renderer", "directx11"}, AppRenderBackEnd::DirectX11},
        {1, {"--renderer", "opengl"}, AppRenderBackEnd::OpenGL},
        {1, {"--renderer", "vulkan"}, AppRenderBackEnd::OpenGL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Empties the settings for each row, so a row that stores nothing cannot pick up an
        // earlier row's value.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        if (c.setting >= 0)
            KOBSetSettingInt("render", "render_api", c.setting);
        // The first argument is the program's name, so the options start at the second.
        std::vector<const char*> argv = {"vosk"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        CXCommandLine::Global().SetDefinitions(kOptions);
        CXCommandLine::Global().Parse(int(argv.size()), argv.data());
        EXPECT_EQ(AppChooseRenderBackEnd(), c.chosen) << (c.arguments.empty() ? "" : c.arguments[1]);
    }
    // Takes the renderer option out of the global command line's definitions, so that it does not
    // stay defined for later tests.
    CXCommandLine::Global().SetDefinitions(kNone);
    // Starts as the other back end, so the first successful lookup has to change it.
    AppRenderBackEnd named = AppRenderBackEnd::DirectX11;
    EXPECT_TRUE(AppRenderBackEndNamed("opengl", named));
    EXPECT_EQ(named, AppRenderBackEnd::OpenGL);
    EXPECT_TRUE(AppRenderBackEndNamed("directx11", named));
    EXPECT_EQ(named, AppRenderBackEnd::DirectX11);
    // Names match exactly: another case, a shortened name, a trailing space, an empty name and
    // null are all refused. The cast gives null the type of the other entries, which the braced
    // list needs.
    for (const char* wrong : {"", "OpenGL", "directx", "directx11 ", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(AppRenderBackEndNamed(wrong, named)) << (wrong ? wrong : "null");
    EXPECT_EQ(named, AppRenderBackEnd::DirectX11); // untouched by a refusal
}

} // namespace
