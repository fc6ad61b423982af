/*
 * Checks which user ids KOBIsValidUserID accepts, which answers ZorviaProfileCache keeps, and what
 * request it sends. FakeClient stands in for the HTTP service, and CacheRun attaches it to the
 * shared cache and puts the defaults back afterwards. The tests work on one cache object obtained
 * from ZorviaProfileCache::Get(), so each has to start by clearing it.
 */
#include "profiles/ZorviaProfileCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers from a table by user id; counts the requests it was given.
class FakeClient : public ProfileHTTPClient
{
public:
    bool Get(const CXString& url, uint32_t timeoutMilliseconds, std::string& body) override
    {
        // Held for the whole call, as several threads can arrive here and the vectors must not
        // grow at the same time.
        std::lock_guard<std::mutex> lock(mutex);
        urls.emplace_back(url.View());
        timeouts.push_back(timeoutMilliseconds);
        const std::string text(url.View());
        const size_t at = text.find("SearchCriteria=");
        // 15 is the length of "SearchCriteria=", and atoi stops at the "&" after the number. A URL
        // without the key gives -99, for which no test sets a reply, so the request fails.
        const int id = at == std::string::npos ? -99 : std::atoi(text.c_str() + at + 15);
        const auto found = replies.find(id);
        // An id without a reply acts as a failed request and leaves body untouched.
        if (found == replies.end())
            return false;
        body = found->second;
        return true;
    }
    std::mutex mutex;
    std::map<int, std::string> replies;
    std::vector<std::string> urls;
    std::vector<uint32_t> timeouts;
};

struct CacheRun
{
    CacheRun()
    {
        cache.Clear();
        cache.SetClient(&client);
        cache.SetTimeout(2500);
    }
    // Runs before the members are destroyed, so the cache lets go of the client while it still
    // exists. Without this the shared cache would keep a dangling pointer for the next test.
    ~CacheRun()
    {
        cache.SetClient(nullptr);
        cache.SetTimeout(ZorviaProfileCache::kDefaultTimeoutMilliseconds);
        cache.SetHost(CXString(ZorviaProfileCache::kDefaultHost));
        cache.Clear();
    }
    FakeClient client;
    ZorviaProfileCache& cache = ZorviaProfileCache::Get();
};

// A reply with an empty result and a profile counts as found; the one below, with NOT FOUND, is
// the only reply here that refuses an id.
const char* const kKnown = "0\n{\n  result \"\"\n  profileid 77\n  userid 1234\n  username \"Jo Driver\"\n}\n";
const char* const kNotFound = "0\n{\n  result \"NOT FOUND\"\n  userid 4321\n}\n";

TEST(ZorviaProfileCache, OnlyTheServicesNotFoundRefusesAnId)
{
    CacheRun run;
    run.client.replies[1234] = kKnown;
    run.client.replies[4321] = kNotFound;
    run.client.replies[55] = "error \"busy\"\n";
    run.client.replies[56] = "0\n{\n  result \"SOMETHING ELSE\"\n  userid 56\n}\n";
    struct Case
    {
        int32_t id;
        bool valid;
        size_t requests; // made by this call
    };
    // The order matters, since repeated ids show what the cache kept: 1234 and 4321 cost one
    // request and then none, while 55 (an error reply) and 999 (no reply) cost one each time.
    // Negative ids are settled without a request, -2 refused and the others accepted.
    const Case cases[] = {
        {-2, false, 0},   {-1, true, 0}, {-7, true, 0}, {1234, true, 1}, {1234, true, 0}, {4321, false, 1},
        {4321, false, 0}, {55, true, 1}, {55, true, 1}, {56, true, 1},   {999, true, 1},  {999, true, 1},
    };
    for (const Case& c : cases) {
        const size_t before = run.client.urls.size();
        EXPECT_EQ(KOBIsValidUserID(c.id, true), c.valid) << c.id;
        EXPECT_EQ(run.client.urls.size() - before, c.requests) << c.id << ": answers are cached, failures are not";
    }
    // Reads the profile stored by the loop above; an id known as not found has no profile to give.
    ZorviaProfileCache::Profile profile;
    ASSERT_TRUE(run.cache.FindProfile(1234, profile));
    EXPECT_EQ(profile.profileId, 77);
    EXPECT_STREQ(profile.userName.Text(), "Jo Driver");
    EXPECT_FALSE(run.cache.FindProfile(4321, profile));
}

TEST(ZorviaProfileCache, RequestsAreHttpsWithTheTimeoutAndAFixedQuery)
{
    CacheRun run;
    // No reply is set for 1234, so the request fails; the id is accepted although the second
    // argument is false. That argument decides when there is no client, as the next test shows.
    EXPECT_TRUE(KOBIsValidUserID(1234, false)) << "a failed request accepts";
    ASSERT_EQ(run.client.urls.size(), 1u);
    EXPECT_EQ(run.client.urls[0], "https://content.zorvia.com/games/gamefiles/holvar/scripts/profile_details.php"
                                  "?SearchCriteria=1234&SearchType=1");
    EXPECT_EQ(run.client.timeouts[0], 2500u);
    // A host may carry a port, as the accepted one below does, but not a path, a space, a line
    // break or a user part, and it may not be empty.
    for (const char* refused : {"evil.example/x?y=", "a b", "", "host\r\nX-Injected: 1", "user@host"})
        EXPECT_FALSE(run.cache.SetHost(CXString(refused))) << refused;
    EXPECT_TRUE(run.cache.SetHost(CXString("profiles.test:8443")));
    EXPECT_STREQ(run.cache.ProfileURL(-5).Text(),
                 "https://profiles.test:8443/games/gamefiles/holvar/scripts/profile_details.php"
                 "?SearchCriteria=-5&SearchType=1");
}

TEST(ZorviaProfileCache, WithoutAClientTheDefaultAnswers)
{
    ZorviaProfileCache& cache = ZorviaProfileCache::Get();
    cache.Clear();
    cache.SetClient(nullptr);
    // With no client the second argument is the answer for an ordinary id, so 31 gives both
    // results. The fixed answers for -2 and -1 go against the argument passed.
    EXPECT_TRUE(KOBIsValidUserID(31, true));
    EXPECT_FALSE(KOBIsValidUserID(31, false));
    EXPECT_FALSE(KOBIsValidUserID(-2, true));
    EXPECT_TRUE(KOBIsValidUserID(-1, false));
    EXPECT_EQ(cache.Lookup(31), ZorviaProfileCache::Answer::Unknown);
}

TEST(ZorviaProfileCache, ThreadsAskingForOneIdShareTheAnswer)
{
    CacheRun run;
    run.client.replies[4321] = kNotFound;
    // Atomic because the eight threads add to it without a lock.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&refused] {
            if (!KOBIsValidUserID(4321, true))
                ++refused;
        });
    }
    // All threads must have ended before urls is read below without the client's mutex.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(refused.load(), 8);
    EXPECT_EQ(run.client.urls.size(), 1u) << "one request; the others wait for its answer";
    EXPECT_EQ(run.cache.Cached(4321), ZorviaProfileCache::Answer::NotFound);
}

} // namespace
