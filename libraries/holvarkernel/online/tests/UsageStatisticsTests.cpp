/*
 * Checks the hit URLs, visitor ids and requests that UsageStatistics produces. The fixture pins
 * everything that varies, namely the clock, the two reset numbers, the settings and the client
 * identifier, so whole URLs can be compared with golden lines. Hits are counted in static state,
 * so the order of calls within a test matters.
 */
#include "../../net/tests/NetTestFixture.h"
#include "stats/UsageStatistics.h"
#include "OnlineTestClock.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nettestfixture::WaitFor;

// A missing file yields no lines, which the caller's check on the line count catches.
std::vector<std::string> GoldenLines(const char* name)
{
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/libraries/holvarkernel/online/tests/golden/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class UsageStatisticsTest : public nettestfixture::DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        clock.Install();
        // The cast makes the multiplication 64-bit; the product would overflow an int.
        clock.SetRealtimeNanos(int64_t(1700000000) * 1000000000);
        UsageStatistics::ResetForTests(123456789, 987654321);
        UsageStatistics::Settings settings;
        settings.trackingHost = "http://stats.invalid";
        settings.statisticsHost = "www.example.invalid";
        settings.accountId = "UA-1111-2";
        settings.domainHash = 4242;
        UsageStatistics::SetSettings(settings);
        UsageStatistics::SetClientIdentifier("0123456789abcdef");
    }
    void TearDown() override
    {
        // The static pointer is cleared before the base class takes down the fixture that provides
        // the manager.
        UsageStatistics::SetDownloadManager(nullptr);
        UsageStatistics::SetSettings(UsageStatistics::Settings());
        UsageStatistics::SetClientIdentifier("");
        DownloadFixture::TearDown();
        clock.Uninstall();
    }
    // This is a reference to a shared clock, not a copy, so what SetUp installs has to be
    // uninstalled again.
    CXTestClock& clock = onlinetest::TestClock();
};

TEST_F(UsageStatisticsTest, HitURLsEqualTheGoldenFile)
{
    const std::vector<std::string> golden = GoldenLines("usage-hits.txt");
    ASSERT_EQ(golden.size(), 2u);
    EXPECT_EQ(UsageStatistics::MakeHitURL("menubar-help", nullptr), golden[0]);
    clock.AdvanceMillis(65000);
    // The second hit names the first as referrer and counts 2.
    EXPECT_EQ(UsageStatistics::MakeHitURL("driver-camera-mode", "cab view"), golden[1]);
}

TEST_F(UsageStatisticsTest, VisitorIds)
{
    // The identifier is padded on the left to sixteen hexadecimal digits, read as eight bytes with
    // the lowest first, and cut to 31 bits. For "0123456789abcdef" that leaves 0x67452301, or
    // 1732584193. Letter case makes no difference, and input that is too long or not hexadecimal
    // gives "0".
    const struct
    {
        const char* identifier;
        const char* visitor;
    } cases[] = {
        {"", "0"},                                // sixteen zeros: eight zero bytes
        {"0123456789abcdef", "1732584193"},       // 0xefcdab8967452301, low 31 bits
        {"ffffffffffff", "2147418112"},           // padded to 0000ffffffffffff
        {"0123456789ABCDEF", "1732584193"},
        {"0123456789abcdef0", "0"},               // nine bytes
        {"0123456789abcdeg", "0"},                // not hexadecimal
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageStatistics::VisitorId(c.identifier), c.visitor) << c.identifier;
}

TEST_F(UsageStatisticsTest, AHitIsOneGetThroughTheDownloadManager)
{
    localserver::HTTPServer server;
    ASSERT_TRUE(server.Start([](const localserver::HTTPRequest&) { return localserver::MakeReply(200, "GIF89a"); }));
    UsageStatistics::Settings settings;
    settings.trackingHost = "http://127.0.0.1:" + std::to_string(server.Port());
    UsageStatistics::SetSettings(settings);
    // Nothing without a manager.
    UsageStatistics::SendUsageStatisticsHit("menubar-help", nullptr);
    UsageStatistics::SetDownloadManager(manager.get());
    UsageStatistics::SendUsageStatisticsHit("dlc-install-package", "pack 1");
    // The hit is sent in the background, so the log is read only once the request has arrived.
    ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
    const localserver::HTTPRequest request = server.Log()[0];
    EXPECT_EQ(request.method, "GET");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The utmn value is the first number given to ResetForTests.
    EXPECT_EQ(request.target.rfind("/__utm.gif?utmwv=5.3.9&utms=1&utmn=123456789&", 0), 0u);
    // The manager-less call counted nothing: this is the run's first hit.
    EXPECT_NE(request.target.find("&utmr=-&utmp=%2fdlc-install-package%2epack%201&"),
              std::string::npos);
}

} // namespace
