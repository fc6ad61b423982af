/*
 * Checks the process-wide cache that maps user ids to author names and back, with a fake account
 * service answering its lookups. A lookup that the cache cannot answer queues the id or name, and
 * repeated Update calls send the requests and take in the replies. Further tests cover the limits
 * of the queues, the merging of entries and the binary section in which the cache is saved. As the
 * cache is shared by the whole process, the fixture clears it around each test and detaches the
 * manager and the hook at the end.
 */
#include "FakeAccountService.h"
#include "authors/AuthorNameCache.h"
#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

namespace {

using nettestfixture::URL;
using nettestfixture::WaitFor;

class AuthorNameCacheTest : public nettestfixture::DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        cache().Clear();
        cache().SetModifiedHook([this] { ++modified; });
    }
    void TearDown() override
    {
        cache().Clear();
        cache().SetDownloadManager(nullptr);
        // The hook captures this fixture, so it must be gone from the shared cache before the
        // fixture is destroyed.
        cache().SetModifiedHook(nullptr);
        DownloadFixture::TearDown();
    }
    static AuthorNameCache& cache() { return AuthorNameCache::Get(); }
    // Not part of SetUp, so a test that leaves it out runs the cache without a manager and sends
    // no requests.
    void UseService(onlinetest::FakeAccountService& service)
    {
        cache().SetDownloadManager(manager.get());
        cache().SetProfileHost(URL(service.Base()));
    }
    // Runs the periodic step until the service was asked n times and its
    // answers were taken in.
    void RunUpdates(onlinetest::FakeAccountService& service, int requests)
    {
        // The request count alone would be reached before the reply is processed, so the queues
        // must also be empty and a further step must find nothing to do.
        EXPECT_TRUE(WaitFor([&] {
            cache().Update();
            return service.Requests() >= requests && cache().PendingIdCount() == 0 &&
                   cache().PendingNameCount() == 0 && Idle();
        }));
    }
    // Takes one extra Update and compares the entry count around it; a reply taken in by that step
    // changes the count and makes the caller wait another round.
    bool Idle()
    {
        // A step with nothing pending and no request running changes nothing.
        const size_t before = cache().EntryCount();
        cache().Update();
        return cache().EntryCount() == before && manager->RunningTransfers() == 0;
    }
    int modified = 0;
};

TEST_F(AuthorNameCacheTest, FixedAnswersNeedNoRequest)
{
    const struct
    {
        int32_t id;
        const char* name;
    } cases[] = {{0, "-"}, {-2, "unknown"}, {-1, "Belko"}, {-77, "Belko"}, {30501, "Belko"}, {523, "Belko"},
                 {578396, "Belko"}};
    // The profile starts at 9 so that the check for 0 shows that GetName wrote it.
    for (const auto& c : cases) {
        int32_t profile = 9;
        std::string name;
        EXPECT_TRUE(cache().GetName(c.id, profile, name)) << c.id;
        EXPECT_EQ(name, c.name) << c.id;
        EXPECT_EQ(profile, 0);
    }
    // Fixed answers neither queue a lookup nor take up an entry.
    EXPECT_EQ(cache().PendingIdCount(), 0u);
    EXPECT_EQ(cache().EntryCount(), 0u);
}

TEST_F(AuthorNameCacheTest, AnUnknownIdIsHashNumberUntilTheServiceNamesIt)
{
    onlinetest::FakeAccountService service;
    service.pages = [](const std::string& target) -> std::string {
        if (target.find("SearchCriteria=12345&SearchType=1") != std::string::npos)
            return "0\n{\n  result \"\"\n  profileid 77\n  userid 12345\n  username \"Jane Roe\"\n}\n";
        // A lookup with any other query gets an error text, so a wrongly built target cannot name
        // the user.
        return "error \"unexpected\"\n";
    };
    ASSERT_TRUE(service.Start());
    UseService(service);
    int32_t profile = 0;
    std::string name;
    // False means that the name is only a placeholder, yet the name is filled in and the id is
    // queued.
    EXPECT_FALSE(cache().GetName(12345, profile, name));
    EXPECT_EQ(name, "#12345");
    // The placeholder can be turned back: "#12345" yields 12345 although no entry exists yet.
    EXPECT_EQ(cache().GetUserIdForName(name), 12345);
    EXPECT_EQ(cache().PendingIdCount(), 1u);
    RunUpdates(service, 1);
    EXPECT_TRUE(cache().GetName(12345, profile, name));
    // The service sent "Jane Roe"; names are kept in lower case, and lookups by name ignore case.
    EXPECT_EQ(name, "jane roe");
    EXPECT_EQ(profile, 77);
    EXPECT_EQ(cache().GetUserIdForName("JANE ROE"), 12345);
    ASSERT_EQ(service.Log().size(), 1u);
    EXPECT_EQ(service.Log()[0].target,
              "/games/gamefiles/holvar/scripts/profile_details.php?SearchCriteria=12345&SearchType=1");
    // The next idle step has the database write the section.
    EXPECT_TRUE(WaitFor([&] {
        cache().Update();
        return modified == 1;
    }));
    // Once the hook has been called the change counts as handed over, so the flag is down again.
    EXPECT_FALSE(cache().IsChanged());
}

TEST_F(AuthorNameCacheTest, NamesAreEscapedAndNotFoundIsRemembered)
{
    onlinetest::FakeAccountService service;
    service.pages = [](const std::string&) -> std::string {
        return "0\n{\n  result \"NOT FOUND\"\n  username \"bob & co\"\n}\n";
    };
    ASSERT_TRUE(service.Start());
    UseService(service);
    // 0 means that no user id is known, here because the question has only just been queued.
    EXPECT_EQ(cache().GetUserIdForName("Bob & Co"), 0);
    RunUpdates(service, 1);
    ASSERT_EQ(service.Log().size(), 1u);
    // The name is put in lower case before it is escaped: "Bob & Co" becomes "bob%20%26%20co".
    // Search type 3 goes with a name, type 1 with an id.
    EXPECT_EQ(service.Log()[0].target,
              "/games/gamefiles/holvar/scripts/profile_details.php?SearchCriteria=bob%20%26%20co&SearchType=3");
    // Still 0, but now from the remembered answer: the queue stays empty where an unanswered name
    // would have been queued again.
    EXPECT_EQ(cache().GetUserIdForName("bob & co"), 0);
    EXPECT_EQ(cache().PendingNameCount(), 0u);
}

TEST_F(AuthorNameCacheTest, UserIdExistsWaitsForTheServiceAndKeepsItsAnswer)
{
    onlinetest::FakeAccountService service;
    service.pages = [](const std::string& target) -> std::string {
        if (target.find("SearchCriteria=555&SearchType=1") != std::string::npos)
            return "0\n{\n  result \"\"\n  profileid 5\n  userid 555\n  username \"Five\"\n}\n";
        return "0\n{\n  result \"NOT FOUND\"\n  userid 666\n}\n";
    };
    ASSERT_TRUE(service.Start());
    // Without a manager the caller's default stands.
    EXPECT_TRUE(cache().UserIdExists(555, true));
    EXPECT_FALSE(cache().UserIdExists(555, false));
    UseService(service);
    // The defaults passed here are the opposite of the service's answers, so a call that returned
    // without waiting for the reply would fail.
    EXPECT_TRUE(cache().UserIdExists(555, false));
    EXPECT_FALSE(cache().UserIdExists(666, true));
    const int asked = service.Requests();
    EXPECT_EQ(asked, 2);
    // Both answers are kept: no further request.
    EXPECT_TRUE(cache().UserIdExists(555, false));
    EXPECT_FALSE(cache().UserIdExists(666, true));
    EXPECT_EQ(service.Requests(), asked);
    int32_t profile = 0;
    std::string name;
    EXPECT_TRUE(cache().GetName(555, profile, name));
    EXPECT_EQ(name, "five");
}

TEST_F(AuthorNameCacheTest, PendingListsAreBounded)
{
    std::string name;
    int32_t profile = 0;
    // The ids 1000 to 1032 are 33 different ones, one more than the queue holds.
    for (int32_t id = 1000; id < 1033; ++id)
        cache().GetName(id, profile, name);
    EXPECT_EQ(cache().PendingIdCount(), 32u);
    cache().GetName(1000, profile, name);
    EXPECT_EQ(cache().PendingIdCount(), 32u);
    // The names author0 to author33 are 34 different ones, and this queue holds 33, one more than
    // the id queue.
    for (int i = 0; i < 34; ++i)
        cache().GetUserIdForName("author" + std::to_string(i));
    EXPECT_EQ(cache().PendingNameCount(), 33u);
    // The oldest went: asking for it again queues it once more.
    cache().GetUserIdForName("author0");
    EXPECT_EQ(cache().PendingNameCount(), 33u);
    // author33 was the last of the loop and is still queued, so asking again adds nothing.
    cache().GetUserIdForName("author33");
    EXPECT_EQ(cache().PendingNameCount(), 33u);
}

TEST_F(AuthorNameCacheTest, AddEntryNeedsTwoPartsAndReplacesEveryMatch)
{
    // The parts are profile id, name and user id, with 0, "" and -1 standing for an absent one.
    // Each of these three calls has a single part and is refused.
    EXPECT_FALSE(cache().AddEntry(0, "", 5));
    EXPECT_FALSE(cache().AddEntry(0, "solo", -1));
    EXPECT_FALSE(cache().AddEntry(3, "", -1));
    EXPECT_TRUE(cache().AddEntry(1, "Alpha", 10));
    EXPECT_TRUE(cache().AddEntry(2, "beta", 20));
    EXPECT_EQ(cache().EntryCount(), 2u);
    // Matches the name of one entry and the user id of the other.
    EXPECT_TRUE(cache().AddEntry(0, "ALPHA", 20));
    // The name matches the entry of user 10 and the id that of user 20. Both are replaced by the
    // one new entry, so id 10 and the name "beta" are no longer known.
    EXPECT_EQ(cache().EntryCount(), 1u);
    int32_t profile = 0;
    std::string name;
    EXPECT_FALSE(cache().GetName(10, profile, name));
    EXPECT_TRUE(cache().GetName(20, profile, name));
    EXPECT_EQ(name, "alpha");
    EXPECT_EQ(cache().GetUserIdForName("beta"), 0);
}

// Builds the expected section by hand: format and record count, then for each record the name
// length with its terminator, the name, the profile id and the user id, all numbers as 4 bytes in
// the machine's own order. One record for "jane" takes 8 + 4 + 5 + 4 + 4 = 25 bytes. The last cut
// bytes are dropped to make a truncated section; cut must not exceed the whole size.
std::string Section(uint32_t format, const std::vector<std::tuple<std::string, int32_t, int32_t>>& records,
                    size_t cut = 0)
{
    std::string bytes;
    auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    const uint32_t count = uint32_t(records.size());
    put(&format, 4);
    put(&count, 4);
    for (const auto& [name, profile, user] : records) {
        const uint32_t length = uint32_t(name.size() + 1);
        put(&length, 4);
        put(name.c_str(), name.size() + 1);
        put(&profile, 4);
        put(&user, 4);
    }
    return bytes.substr(0, bytes.size() - cut);
}

// Loads into the shared cache. The stream is rewound first because writing leaves its position at
// the end.
bool LoadBytes(const std::string& bytes)
{
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, 0);
    return AuthorNameCache::Get().Load(stream);
}

TEST_F(AuthorNameCacheTest, TheFileSectionRoundTripsByteForByte)
{
    cache().AddEntry(7, "Jane", 12345);
    cache().AddEntry(0, "nobody", 6);
    EXPECT_TRUE(cache().IsChanged());
    CXStreamDynamicBuffer stream;
    cache().Save(stream);
    // Records come in the order in which they were added, with names in lower case; a profile id
    // of 0 is allowed in a record.
    const std::string expected = Section(0, {{"jane", 7, 12345}, {"nobody", 0, 6}});
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize())), expected);
    cache().Clear();
    EXPECT_TRUE(LoadBytes(expected));
    // Loading is not a change, so it does not call for the section to be written again.
    EXPECT_FALSE(cache().IsChanged());
    int32_t profile = 0;
    std::string name;
    EXPECT_TRUE(cache().GetName(12345, profile, name));
    EXPECT_EQ(name, "jane");
    EXPECT_EQ(cache().GetUserIdForName("nobody"), 6);
}

TEST_F(AuthorNameCacheTest, ACorruptSectionLeavesTheCacheEmpty)
{
    // In order: a format other than 0, an empty name, a user id of -1, a last record short of 3
    // bytes, a header that ends inside the count, and a count of 0xffffffff with no records after
    // it. The last one is given its length of 8 because it contains zero bytes.
    const std::string cases[] = {
        Section(1, {{"jane", 7, 12345}}),
        Section(0, {{"", 7, 12345}}),
        Section(0, {{"jane", 7, -1}}),
        Section(0, {{"jane", 7, 12345}}, 3),
        Section(0, {}).substr(0, 6),
        std::string("\0\0\0\0\xff\xff\xff\xff", 8),
    };
    for (const std::string& bytes : cases) {
        // An entry is put in before each load, so the count of 0 shows that a failed load also
        // drops what the cache held before.
        cache().AddEntry(1, "held", 1);
        EXPECT_FALSE(LoadBytes(bytes));
        EXPECT_EQ(cache().EntryCount(), 0u);
    }
}

// A reply's answer without a user id is kept, but the section the next start
// reads holds only the entries a record can hold, so the rest still loads.
TEST_F(AuthorNameCacheTest, AnEntryTheSectionCannotHoldIsLeftOutOfItAndTheRestLoads)
{
    TagContainer reply;
    CXStreamDynamicBuffer text;
    const std::string body = "a\n{\n  username \"NoId\"\n  profileid 7\n}\n"
                             "b\n{\n  username \"Jane\"\n  profileid 8\n  userid 12345\n}\n"
                             "c\n{\n  profileid 9\n  userid 6\n}\n"
                             "d\n{\n  result \"NOT FOUND\"\n  userid 99\n}\n";
    text.Write(body.data(), body.size());
    text.Seek(0, 0);
    ASSERT_TRUE(reply.LoadFromStream(text, false));
    cache().TakeReply(reply);
    // The blocks a, b and c each have at least two parts and become entries; d has only a user id
    // beside its result and adds none.
    EXPECT_EQ(cache().EntryCount(), 3u);
    EXPECT_TRUE(cache().AddEntry(10, std::string(5000, 'x'), 7));
    EXPECT_EQ(cache().EntryCount(), 4u);
    CXStreamDynamicBuffer stream;
    cache().Save(stream);
    // Of the four entries only Jane's is written: NoId lacks a user id, the entry for user 6 lacks
    // a name, and the name of 5000 characters is too long for a record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize())),
              Section(0, {{"jane", 8, 12345}}));
    cache().Clear();
    stream.Seek(0, 0);
    EXPECT_TRUE(cache().Load(stream));
    EXPECT_EQ(cache().EntryCount(), 1u);
    EXPECT_EQ(cache().GetUserIdForName("jane"), 12345);
}

} // namespace
