/*
 * Runs the login code against a fake account service that also plays the web site, and checks both
 * what was sent to it and what state the login keeps. Two routes are driven: the numbered attempts
 * of the login thread, which fetch a cookie, and the web login that runs as a download and fills
 * the manager's cookie jar. The login state is static and shared by the whole process, so the
 * fixture resets it around each test. Work finishes on other threads, so tests wait for a
 * condition before they check a result. The reply parsers are tested apart from this, on in-memory
 * streams without a service.
 */
#include "FakeAccountService.h"
#include "LogCapture.h"
#include "account/ZorviaLogin.h"
#include "kuid/KUIDGenerator.h"
#include "OnlineTestClock.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <string>


namespace {

using nettestfixture::URL;
using nettestfixture::WaitFor;

class ZorviaLoginTest : public nettestfixture::DownloadFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to come first, because the trust file below is set on the manager
        // it provides.
        DownloadFixture::SetUp();
        ZorviaLogin::ResetForTests();
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
    }
    void TearDown() override
    {
        // The login state was given a raw pointer to the manager in UseService, so it is reset
        // while the base fixture still stands.
        ZorviaLogin::ResetForTests();
        DownloadFixture::TearDown();
    }
    // The account service and the web site are both the fake.
    void UseService(onlinetest::FakeAccountService& service)
    {
        ZorviaLogin::SetDownloadManager(manager.get());
        ZorviaLogin::SetAccountHost(URL(service.Base()));
        ZorviaLogin::SetAccountPagesHost(URL(service.Base()));
        manager->SetWebHosts(URL(service.Base()), URL("https://test.invalid"));
    }
    // Returns once the attempt has ended, whether or not it brought a cookie. Callers that care
    // about success look at GetCredentials or IsLoggedIn afterwards.
    uint32_t LogIn()
    {
        const uint32_t number = ZorviaLogin::RequestLoginAttempt();
        EXPECT_TRUE(WaitFor([&] { return ZorviaLogin::IsAttemptComplete(number); }));
        return number;
    }
};

TEST_F(ZorviaLoginTest, LoginThreadGetsCookieWebLoginStoresJarAndLaterRequestsCarryIt)
{
    onlinetest::FakeAccountService service;
    ASSERT_TRUE(service.Start());
    UseService(service);
    // Capturing starts before the credentials are set, so the check at the end of the test covers
    // the whole login.
    LogCapture log;
    EXPECT_TRUE(ZorviaLogin::SetCredentials(service.user, service.password));
    LogIn();

    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_EQ(cookie, service.loginCookie);
    // The values are escaped, so "&" in the password cannot add a field.
    ASSERT_GE(service.CountPath("/zorvia-login?"), 1);
    // In the password %40 stands for "@", %20 for a space and %26 for "&". An unescaped "&" would
    // end the password early and begin a new field.
    EXPECT_EQ(service.Log()[0].target,
              "/zorvia-login?username=alice&password=p%40ss%20w%26rd&language=en&screenwidth=1024&version=4.20");

    // The accepted cookie starts the web login, whose cookies are kept.
    ASSERT_TRUE(WaitFor([&] { return manager->IsLoggedIn(); }));
    HTTPCookieJar jar;
    ASSERT_TRUE(manager->GetCookieJar("127.0.0.1", jar));
    ASSERT_EQ(jar.count, 1);
    EXPECT_EQ(jar.names[0], "session");
    EXPECT_EQ(jar.values[0], "abc123");

    DownloadTask* task = manager->RequestDownload(URL(service.Base() + "/files/protected.cdp"), 0, -1);
    EXPECT_FALSE(Finish(task).empty());
    manager->ReleaseDownload(task, false);
    // The flag is assigned, not accumulated, so if the file was requested more than once the last
    // request decides.
    bool sawCookie = false;
    for (const localserver::HTTPRequest& request : service.Log())
        if (request.target == "/files/protected.cdp")
            sawCookie = request.Header("Cookie") == "session=abc123";
    EXPECT_TRUE(sawCookie);

    // Once logged in, the housekeeping step asks for the user's author id.
    ZorviaLogin::Idle();
    EXPECT_TRUE(WaitFor([&] { return service.CountPath("/holvar/GameFiles/user_lookup.php") == 1; }));
    ZorviaLogin::Idle();
    // The lookup must not be repeated by a second housekeeping step, so the count stays at 1.
    EXPECT_EQ(service.CountPath("/holvar/GameFiles/user_lookup.php"), 1);
    // Its reply makes the account's author id the base of new KUIDs.
    EXPECT_TRUE(WaitFor(
        [&] {
            // The wait calls Idle() on each poll, so housekeeping goes on running while the reply
            // is on its way.
            ZorviaLogin::Idle();
            return KUIDGenerator::GetUserId() == service.userId;
        },
        60000));
    EXPECT_EQ(KUIDGenerator::GetBase(), KUID(service.userId, 100000, 0));
    // The generator's state is static and would outlive the fixture, so the services are taken
    // from it before the next test.
    KUIDGenerator::SetServices(nullptr);

    // Both spellings of the password are looked for: the plain one, and the escaped one that would
    // show up if a request address were logged.
    for (const LogCapture::Line& line : log.Take()) {
        EXPECT_EQ(line.text.find(service.password), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("p%40ss"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(service.loginCookie), std::string::npos) << line.text;
    }
}

// No attempt is requested here: the download alone must trigger the web login and then go out with
// the session cookie.
TEST_F(ZorviaLoginTest, AnHTTPSRequestToTheWebHostLogsInFirst)
{
    onlinetest::FakeAccountService service;
    ASSERT_TRUE(service.Start());
    UseService(service);
    ZorviaLogin::SetCredentials(service.user, service.password);
    DownloadTask* task = manager->RequestDownload(URL(service.Base() + "/files/a.cdp"), 0, -1);
    EXPECT_FALSE(Finish(task).empty());
    manager->ReleaseDownload(task, false);
    const std::vector<localserver::HTTPRequest> requests = service.Log();
    // Exactly two requests are expected, the web login and the file, so this route does not ask
    // the login thread's address for a cookie.
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
    // fields after the user name open.
    EXPECT_EQ(requests[0].target.rfind("/zorvia/iholvar/remote_login.php?username=alice&", 0), 0u);
    EXPECT_EQ(requests[1].target, "/files/a.cdp");
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc123");
}

// The clock is never moved, so the second try falls inside the waiting time of the first. The
// refusal belongs to the pair of name and password, which is why the corrected password goes out
// at once.
TEST_F(ZorviaLoginTest, ARejectedPairIsNotSentAgainForFiveMinutesButAnotherPairIs)
{
    onlinetest::FakeAccountService service;
    ASSERT_TRUE(service.Start());
    UseService(service);
    ZorviaLogin::SetCredentials(service.user, "wrong");
    // Runs one web login as a download of the login scheme and returns its error code. The code is
    // read before the release, after which the task is no longer ours to ask.
    auto login = [&] {
        // The cache is bypassed so that a repeated call reaches the login code and is not answered
        // from an earlier result.
        DownloadTask* task = manager->RequestDownload(URL("vylogin://"), DownloadTask::kBypassCache, -1);
        EXPECT_TRUE(WaitFor([&] { return task->IsDone(); }));
        const int32_t error = task->GetError();
        manager->ReleaseDownload(task, false);
        return error;
    };
    EXPECT_EQ(login(), 3);
    EXPECT_FALSE(manager->IsLoggedIn());
    // The refused answer's cookies are still the host's jar.
    HTTPCookieJar jar;
    EXPECT_TRUE(manager->GetCookieJar("127.0.0.1", jar));
    // The count is taken after the first refusal. The repeat must give the same code 3 without
    // raising it, and the corrected pair must raise it by exactly one.
    const int sent = service.Requests();
    EXPECT_EQ(login(), 3);
    EXPECT_EQ(service.Requests(), sent);
    ZorviaLogin::SetCredentials(service.user, service.password);
    EXPECT_EQ(login(), 0);
    EXPECT_EQ(service.Requests(), sent + 1);
    EXPECT_TRUE(manager->IsLoggedIn());
}

// Both routes are tried without credentials: the download ends with error 2, the thread's attempt
// completes without a cookie, and the service sees no request from either.
TEST_F(ZorviaLoginTest, EmptyCredentialsSendNothing)
{
    onlinetest::FakeAccountService service;
    ASSERT_TRUE(service.Start());
    UseService(service);
    DownloadTask* task = manager->RequestDownload(URL("vylogin://"), DownloadTask::kBypassCache, -1);
    ASSERT_TRUE(WaitFor([&] { return task->IsDone(); }));
    EXPECT_EQ(task->GetError(), 2);
    manager->ReleaseDownload(task, false);
    LogIn();
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_TRUE(cookie.empty());
    EXPECT_EQ(service.Requests(), 0);
}

TEST_F(ZorviaLoginTest, APeerThatCannotProveItIsTheServiceGetsNoPassword)
{
    onlinetest::FakeAccountService service;
    ASSERT_TRUE(service.Start(true));
    UseService(service);
    ZorviaLogin::SetCredentials(service.user, service.password);
    LogIn();
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_TRUE(cookie.empty());
    DownloadTask* task = manager->RequestDownload(URL("vylogin://"), DownloadTask::kBypassCache, -1);
    ASSERT_TRUE(WaitFor([&] { return task->IsDone(); }));
    // The handshake fails before any request byte leaves.
    EXPECT_NE(task->GetError(), 0);
    EXPECT_FALSE(manager->IsLoggedIn());
    manager->ReleaseDownload(task, false);
    // Both routes have been tried by now, so a count of zero covers the login thread as well as
    // the download.
    EXPECT_EQ(service.Requests(), 0);
}

// Runs without UseService, so no manager is set. Attempt number 0 counts as complete although
// nobody requested it.
TEST_F(ZorviaLoginTest, AttemptNumbersAndNames)
{
    EXPECT_TRUE(ZorviaLogin::IsAttemptComplete(0));
    EXPECT_EQ(ZorviaLogin::GetOnlineName(), "@localhost");
    ZorviaLogin::SetCredentials("bob", "x");
    // The name given by SetOnlineName wins over the account's user name, and "@localhost" is the
    // answer when neither is set.
    EXPECT_EQ(ZorviaLogin::GetOnlineName(), "bob");
    ZorviaLogin::SetOnlineName("Bobby");
    EXPECT_EQ(ZorviaLogin::GetOnlineName(), "Bobby");
    // No manager: attempts end at once without a cookie.
    const uint32_t first = ZorviaLogin::RequestLoginAttempt();
    const uint32_t second = ZorviaLogin::RequestLoginAttempt();
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(WaitFor([&] { return ZorviaLogin::IsAttemptComplete(second); }));
    // Completion is ordered: once the second attempt is complete the first is too, while a number
    // not yet handed out is not.
    EXPECT_TRUE(ZorviaLogin::IsAttemptComplete(first));
    EXPECT_FALSE(ZorviaLogin::IsAttemptComplete(second + 1));
}

// Uses the test clock, so the lifetime is crossed by moving time and not by waiting.
TEST_F(ZorviaLoginTest, ACookieExpiresAfterFifteenMinutesAndChangedCredentialsEmptyIt)
{
    CXTestClock& clock = onlinetest::TestClock();
    clock.Install();
    ZorviaLogin::SetCredentials("bob", "x");
    EXPECT_TRUE(ZorviaLogin::AcceptLoginResult("bob", "x", "k1"));
    // A result counts only for the pair that is current. This one belongs to password "y" while
    // "x" is set, so it is refused and "k1" stays.
    EXPECT_FALSE(ZorviaLogin::AcceptLoginResult("bob", "y", "k2"));
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_EQ(cookie, "k1");
    // Tests the edge from both sides: one millisecond before the lifetime the cookie is still
    // given out, and at exactly the lifetime it is gone.
    clock.AdvanceMillis(ZorviaLogin::kCookieLifetimeMs - 1);
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_EQ(cookie, "k1");
    clock.AdvanceMillis(1);
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_TRUE(cookie.empty());
    EXPECT_TRUE(ZorviaLogin::AcceptLoginResult("bob", "x", "k1"));
    // The return value says whether the pair changed: true for the new password, false when the
    // same pair is set again.
    EXPECT_TRUE(ZorviaLogin::SetCredentials("bob", "z"));
    EXPECT_FALSE(ZorviaLogin::SetCredentials("bob", "z"));
    ZorviaLogin::GetCredentials(user, password, cookie);
    EXPECT_TRUE(cookie.empty());
    // The checks above are EXPECTs, which do not leave the test, so a failed one still reaches
    // this line and the clock is put back.
    clock.Uninstall();
}

TEST(ZorviaLoginReply, TheCookieComesOnlyFromABodyThatNamesOne)
{
    const struct
    {
        const char* body;
        const char* cookie;
    } cases[] = {
        {"cookie \"a1b2c3\"\nusername \"dora\"\n", "a1b2c3"},
        {"username \"dora\"\n", ""},
        {"cookie \"\"\n", ""},
        {"", ""},
        {"error \"bad password\"\n", ""},
    };
    for (const auto& c : cases) {
        CXStreamDynamicBuffer body;
        const std::string text(c.body);
        body.Write(text.data(), text.size());
        // Writing leaves the stream at its end, so it is rewound for the parser to read from the
        // first byte.
        body.Seek(0, 0);
        EXPECT_EQ(ZorviaLogin::CookieFromLoginReply(body), c.cookie) << c.body;
    }
}

TEST(ZorviaLoginReply, TheUserLookupGivesAnIdOnlyWhenItsBodyNamesOne)
{
    const struct
    {
        const char* body;
        bool found;
        int32_t userId;
    } cases[] = {
        {"userid 424242\n", true, 424242},
        {"userid -3\nprofileid 77\n", true, -3},
        {"userid 33554432\n", true, 33554432},
        {"result \"NOT FOUND\"\nusername \"dora\"\n", false, 0},
        {"", false, 0},
        // A tag without a number reads as 0, as the container's integers do.
        {"userid\n", true, 0},
        {"userid \"x\"\n", true, 0},
    };
    for (const auto& c : cases) {
        CXStreamDynamicBuffer body;
        const std::string text(c.body);
        body.Write(text.data(), text.size());
        body.Seek(0, 0);
        // Where an id is expected the variable starts at -99, so the cases that expect 0 pass only
        // if the parser really wrote 0.
        int32_t userId = c.found ? -99 : 0;
        EXPECT_EQ(ZorviaLogin::UserIdFromLookupReply(body, userId), c.found) << c.body;
        EXPECT_EQ(userId, c.userId) << c.body;
    }

    // A body past the bound is refused unread, with a warning.
    for (const uint64_t length : {ZorviaLogin::kMaxReplyBytes, ZorviaLogin::kMaxReplyBytes + 1}) {
        std::string text = "userid 77\n";
        // Padding with spaces keeps a valid id at the front of both bodies, so length alone
        // explains the different outcome.
        text.resize(length, ' ');
        CXStreamDynamicBuffer body;
        body.Write(text.data(), text.size());
        body.Seek(0, 0);
        LogCapture log;
        int32_t userId = 0;
        const bool within = length <= ZorviaLogin::kMaxReplyBytes;
        EXPECT_EQ(ZorviaLogin::UserIdFromLookupReply(body, userId), within) << length;
        EXPECT_EQ(userId, within ? 77 : 0) << length;
        bool warned = false;
        for (const LogCapture::Line& line : log.Take())
            warned = warned || (line.level == 2 && line.text == "ZorviaLogin::UserIdFromLookupReply> the user lookup's "
                                                                "reply is " + std::to_string(length) +
                                                                    " bytes, more than the service sends");
        EXPECT_EQ(warned, !within) << length;
    }
}

TEST_F(ZorviaLoginTest, AUserLookupReplyPastTheBoundLeavesTheBaseAsItWas)
{
    onlinetest::FakeAccountService service;
    // The first line is 10 bytes, so the reply is 10 bytes past the bound, though it starts with
    // an id that would be accepted in a shorter one.
    service.lookupReply = "userid 77\n" + std::string(ZorviaLogin::kMaxReplyBytes, ' ');
    ASSERT_TRUE(service.Start());
    UseService(service);
    KUIDGenerator::SetServices(nullptr);
    const int32_t before = KUIDGenerator::GetUserId();
    LogCapture log;
    EXPECT_TRUE(ZorviaLogin::SetCredentials(service.user, service.password));
    LogIn();
    ASSERT_TRUE(WaitFor([&] { return manager->IsLoggedIn(); }, 60000));
    // Kept outside the lambda and only ever turned on, so a warning found in one poll is not lost
    // in the next.
    bool warned = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            ZorviaLogin::Idle();
            for (const LogCapture::Line& line : log.Take())
                warned = warned || line.text.rfind("ZorviaLogin::UserIdFromLookupReply> the user lookup's reply is", 0) == 0;
            return warned;
        },
        60000));
    // The warning has been seen by now, so the reply was already handled when the id is compared.
    // Without that wait an unchanged id would prove nothing.
    EXPECT_EQ(KUIDGenerator::GetUserId(), before);
    KUIDGenerator::SetServices(nullptr);
}

} // namespace
