/*
 * Exercises a refresh request that one side raises and a later step takes. Requests come in
 * directly or through OnDatabaseEvent, and TakeRequest reports a pending one and clears it. That
 * state is static, so the fixture resets it around each test.
 */
#include "application/RovAzidEvi.h"
#include "upkeep/AppContentRefresh.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

class AppContentRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override { AppContentRefresh::ResetForTests(); }
    void TearDown() override { AppContentRefresh::ResetForTests(); }
};

TEST_F(AppContentRefreshTest, ARequestIsTakenOnceWhateverItsAge)
{
    EXPECT_FALSE(AppContentRefresh::TakeRequest());
    AppContentRefresh::Request(12.5);
    EXPECT_TRUE(AppContentRefresh::IsRequested());
    EXPECT_DOUBLE_EQ(AppContentRefresh::RequestStamp(), 12.5);
    // The step runs long after the request (a blocked main thread): it still
    // refreshes, and only once.
    EXPECT_TRUE(AppContentRefresh::TakeRequest());
    EXPECT_FALSE(AppContentRefresh::TakeRequest());
}

TEST_F(AppContentRefreshTest, OnlyRecordChangesRequestARefresh)
{
    // Of the bits tried, 0x1 and 0x2 ask for a refresh, alone or together as 0x3; the higher ones
    // do not.
    const std::vector<std::pair<uint32_t, bool>> cases = {
        {0x1, true}, {0x2, true}, {0x3, true}, {0x10, false}, {0x40, false}, {0x80, false}, {0x100, false}, {0x0, false}};
    for (const auto& [flags, refresh] : cases) {
        AppContentRefresh::ResetForTests();
        RovAzidEvi::OnDatabaseEvent(flags);
        EXPECT_EQ(AppContentRefresh::TakeRequest(), refresh) << flags;
    }
}

TEST_F(AppContentRefreshTest, GameWindowsGetTheWordWithoutAccountAndSettingsBits)
{
    // The bits 0x40 and 0x100 are masked out and the rest pass through: 0x150 is 0x100 + 0x40 +
    // 0x10, which leaves 0x10.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0x140, 0x0}, {0x150, 0x10}, {0x1, 0x1}, {0xFFFFFFFF, 0xFFFFFEBF}, {0x40, 0x0}};
    for (const auto& [flags, forwarded] : cases)
        EXPECT_EQ(AppGameWindowEventFlags(flags), forwarded) << flags;
}

TEST_F(AppContentRefreshTest, EventsOnOtherThreadsReachTheStep)
{
    std::vector<std::thread> databaseThreads;
    for (int t = 0; t < 3; ++t)
        databaseThreads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                RovAzidEvi::OnDatabaseEvent(0x1);
        });
    int taken = 0;
    for (int i = 0; i < 200; ++i)
        taken += AppContentRefresh::TakeRequest() ? 1 : 0;
    for (std::thread& thread : databaseThreads)
        thread.join();
    // Requests made before a take merge into one, so 600 events give no fixed count. If the loop
    // ran before the first event, this take after the joins still finds the request, hence at
    // least 1.
    taken += AppContentRefresh::TakeRequest() ? 1 : 0;
    EXPECT_GE(taken, 1);
    EXPECT_FALSE(AppContentRefresh::IsRequested());
}

} // namespace
