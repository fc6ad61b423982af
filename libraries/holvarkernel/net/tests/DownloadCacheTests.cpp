/*
 * Tests the download manager's disk cache against real files: which entries expire, which files a
 * sweep deletes, and what an index read from disk may make the manager do. Most tests record
 * entries through Put or write an index by hand, then check the entry count, the look-ups and the
 * files left in the folder. Tests that supply their own index destroy the manager first and create
 * another on the same folder, since the index is loaded on opening. Three tests go through
 * RequestDownload instead, two of them with a local HTTP server.
 */
#include "NetTestFixture.h"
#include "download/NetDownloadServices.h"
#include "time/CXTestClock.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace nettestfixture;
using localserver::HTTPRequest;
using localserver::MakeReply;

namespace {

constexpr uint64_t kBig = 20ull * 1024 * 1024;

// Adds two shorthands to the fixture: one makes a file together with its matching entry, the other
// asks whether a URL still has an entry.
class DownloadCacheTest : public DownloadFixture
{
protected:
    // A cache file of that size (sparse) recorded for the URL.
    std::string Put(const char* url, bool complete, uint64_t size)
    {
        const std::string path = manager->MakeCachePath(URL(url));
        { std::ofstream(path, std::ios::binary); }
        // resize_file works only on an existing file, hence the empty one created and closed just
        // before. The recorded size is the real one, so an entry is not dropped for a mismatch
        // unless a test changes the file afterwards.
        std::filesystem::resize_file(path, size);
        manager->RecordCacheEntry(URL(url), path, complete, size);
        return path;
    }
    bool Cached(const char* url)
    {
        std::string path;
        int32_t state = 0;
        return manager->LookUpCacheEntry(URL(url), path, state);
    }
};

TEST_F(DownloadCacheTest, EntriesExpireByAgeKindAndSize)
{
    // The test clock is installed before anything is recorded, so the entries are made and later
    // swept under the same clock.
    CXTestClock clock;
    clock.Install();
    const std::string bigFile = Put("http://h/big.bin", true, kBig);
    const std::string bigPart = Put("http://h/part.bin", false, kBig);
    const std::string small = Put("http://h/small.bin", true, 1000);
    const std::string page = Put("http://h/index.html", true, 100);
    const std::string ftpPage = Put("ftp://h/index.html", true, 100);
    // One day and two seconds. That is enough to expire the complete 20 MB file and the http index
    // page, while an incomplete file of the same size, a small file and an ftp page of the same
    // name stay.
    clock.AdvanceMillis(86402ll * 1000);
    manager->PurgeExpiredCacheFiles(false);
    EXPECT_FALSE(Cached("http://h/big.bin"));
    EXPECT_FALSE(std::filesystem::exists(bigFile));
    EXPECT_TRUE(Cached("http://h/part.bin"));
    EXPECT_TRUE(Cached("http://h/small.bin"));
    EXPECT_FALSE(Cached("http://h/index.html"));
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_TRUE(Cached("ftp://h/index.html"));
    // Thirty more days expire the three entries that outlived the first sweep, the incomplete
    // download among them.
    clock.AdvanceMillis(30ll * 86400 * 1000);
    manager->PurgeExpiredCacheFiles(false);
    EXPECT_EQ(manager->CacheEntryCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(bigPart));
}

TEST_F(DownloadCacheTest, AnUnchangedIndexIsNotWrittenAgainButAChangedMissingOrReplacedOneIs)
{
    const std::string index = Folder() + "/" + DownloadManager::kIndexName;
    // The inode number tells whether the index was written: replacing the file gives it another
    // number, leaving it alone keeps the number. 0 stands for a missing file.
    const auto inode = [&] {
        struct stat st
        {};
        return ::stat(index.c_str(), &st) == 0 ? uint64_t(st.st_ino) : uint64_t(0);
    };
    Put("http://h/a.bin", true, 10);
    const std::string written = ReadFile(index);
    ASSERT_NE(written.find("http://h/a.bin"), std::string::npos);
    const uint64_t first = inode();
    // Without this check a missing index would give 0 both times, and the comparison after the
    // saves would pass without proving anything.
    ASSERT_NE(first, 0u);
    // The same text: the file stays the one in place (a write replaces it).
    manager->SaveCacheIndex(true);
    manager->SaveCacheIndex(false);
    EXPECT_EQ(inode(), first);

    // Gone, or replaced by other bytes of the same length: written again.
    std::filesystem::remove(index);
    manager->SaveCacheIndex(false);
    // The text is compared here, not the inode, because a file system may give a removed file's
    // number to the next file created.
    EXPECT_EQ(ReadFile(index), written);
    // The replacement has the same length as the real index, so a save that compared sizes alone
    // would wrongly leave it in place.
    std::ofstream(index + ".other", std::ios::binary) << std::string(written.size(), 'x');
    std::filesystem::rename(index + ".other", index);
    manager->SaveCacheIndex(false);
    EXPECT_EQ(ReadFile(index), written);

    // Another entry changes the text.
    const uint64_t before = inode();
    Put("http://h/b.bin", true, 10);
    EXPECT_NE(inode(), before);
    EXPECT_NE(ReadFile(index).find("http://h/b.bin"), std::string::npos);

    // A later manager reads the same text and leaves the file in place.
    const uint64_t kept = inode();
    const std::string both = ReadFile(index);
    manager.reset();
    // Destroying the manager must not rewrite an index that already holds the right text; the same
    // is checked again after the reopened manager goes.
    EXPECT_EQ(inode(), kept);
    manager = std::make_unique<DownloadManager>(Folder());
    EXPECT_EQ(manager->CacheEntryCount(), 2u);
    manager.reset();
    EXPECT_EQ(inode(), kept);
    EXPECT_EQ(ReadFile(index), both);
    EXPECT_FALSE(std::filesystem::exists(index + ".new"));
}

// Whatever index a folder holds, once a manager has opened it the next one
// counts the same entries and leaves the same bytes, whether a save wrote the
// index or found it unchanged.
TEST_F(DownloadCacheTest, ASecondOpenCountsWhatTheFirstKeptAndLeavesTheSameIndex)
{
    const std::string index = Folder() + "/" + DownloadManager::kIndexName;
    // The current time as the date keeps age out of this test: an entry is dropped for its content
    // or its file, not for being old.
    const std::string now = std::to_string(std::time(nullptr));
    const auto entry = [&](int n, const char* name, const char* size) {
        return "entry" + std::to_string(n) + "\n{\n  url \"http://h/" + std::to_string(n) + "\"\n  cachefilename \"" +
               name + "\"\n  cachefilesize \"" + size + "\"\n  cachestate 3\n  datedownloaded \"" + now +
               "\"\n  datelastreferenced \"" + now + "\"\n}\n";
    };
    struct Case
    {
        std::string text;
        size_t count;
    };
    // The counts follow from the files made below: a.bin holds 3 bytes and b.bin none. An entry
    // for a.bin stating 3 is kept and one stating 4 is dropped, as is one whose file gone.bin does
    // not exist. Blank lines between entries do no harm, and an entry cut off after its opening
    // brace counts as nothing.
    const Case cases[] = {
        {entry(0, "a.bin", "3"), 1},
        {entry(0, "a.bin", "3") + "\n\n   " + entry(1, "b.bin", "0"), 2},
        {entry(0, "a.bin", "3") + entry(1, "gone.bin", "5"), 1},
        {entry(0, "a.bin", "4") + entry(1, "b.bin", "0"), 1},
        {entry(0, "cachefile.txt", "300") + entry(1, "b.bin", "0"), 1},
        // A url or file name the index's text would write as a KUID.
        {entry(0, "a.bin", "3") + "entry1\n{\n  url <kuid:1:2>\n  cachefilename \"b.bin\"\n  cachefilesize \"0\"\n"
                                  "  datedownloaded \"" + now + "\"\n}\n", 1},
        {entry(0, "a.bin", "3") + "entry1\n{\n  url \"<kuid2:3:4:5>\"\n  cachefilename \"b.bin\"\n  cachefilesize \"0\"\n"
                                  "  datedownloaded \"" + now + "\"\n}\n", 1},
        {entry(0, "<kuid:6:7>", "3") + entry(1, "b.bin", "0"), 1},
        {"entry0\n{\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old manager goes before its folder is emptied, so nothing of one case can reach the
        // next.
        manager.reset();
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        std::ofstream(Folder() + "/a.bin", std::ios::binary) << "abc";
        std::ofstream(Folder() + "/b.bin", std::ios::binary);
        // This file exists with the stated 3 bytes, so its entry can only be dropped for its name,
        // not for a missing file or a wrong size.
        std::ofstream(Folder() + "/<kuid:6:7>", std::ios::binary) << "abc";
        std::ofstream(index, std::ios::binary) << c.text;
        manager = std::make_unique<DownloadManager>(Folder());
        EXPECT_EQ(manager->CacheEntryCount(), c.count);
        manager.reset();
        // Read only after the manager is gone, so that anything written on closing is included in
        // the bytes the later opens must reproduce.
        const std::string first = ReadFile(index);
        // Two more rounds show that the index has settled: neither the count nor the bytes drift
        // from one open to the next.
        for (int again = 0; again < 2; ++again) {
            manager = std::make_unique<DownloadManager>(Folder());
            EXPECT_EQ(manager->CacheEntryCount(), c.count);
            manager.reset();
            EXPECT_EQ(ReadFile(index), first);
        }
    }
}

TEST_F(DownloadCacheTest, AFullScanDropsEntriesWhoseFileChanged)
{
    const std::string kept = Put("http://h/a.bin", true, 1000);
    const std::string changed = Put("http://h/b.bin", true, 1000);
    const std::string stray = manager->CacheFolder() + "/stray.tmp";
    std::ofstream(stray) << "x";
    // The entry still says 1000 bytes while the file now has 10; the full scan must drop the entry
    // and delete the file.
    std::filesystem::resize_file(changed, 10);
    manager->PurgeExpiredCacheFiles(true);
    EXPECT_TRUE(Cached("http://h/a.bin"));
    EXPECT_FALSE(Cached("http://h/b.bin"));
    EXPECT_FALSE(std::filesystem::exists(changed));
    EXPECT_FALSE(std::filesystem::exists(stray));
    EXPECT_TRUE(std::filesystem::exists(kept));
    // The index is itself a file without an entry, like the stray one, yet the scan has to spare
    // it.
    EXPECT_TRUE(std::filesystem::exists(manager->CacheFolder() + "/cachefile.txt"));
}

TEST_F(DownloadCacheTest, AFileReleasedWithKeepSurvivesTheSweepForAnHour)
{
    localserver::HTTPServer server;
    ASSERT_TRUE(server.Start([](const HTTPRequest&) { return MakeReply(200, "kept"); }));
    // The download leaves no cache record, so to a full sweep its file would look like the stray
    // one in the test above; only the release with keep protects it.
    DownloadTask* task = manager->RequestDownload(
        URL("http://127.0.0.1:" + std::to_string(server.Port()) + "/k.bin"), DownloadTask::kNoCacheRecord, 0);
    const std::string path = Finish(task);
    ASSERT_FALSE(path.empty());
    // Waits until the connection is idle again, so the transfer is over before the test clock
    // replaces the real one.
    ASSERT_TRUE(WaitFor([&] { return manager->IdleHTTPConnections() == 1; }));
    CXTestClock clock;
    clock.Install();
    manager->ReleaseDownload(task, true);
    manager->Update();
    manager->PurgeExpiredCacheFiles(true);
    EXPECT_TRUE(std::filesystem::exists(path));
    // One second past the hour, after which the same sweep deletes the file.
    clock.AdvanceMillis(3601ll * 1000);
    manager->PurgeExpiredCacheFiles(true);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DownloadCacheTest, FileURLsServeOnlyFilesOfTheCacheFolder)
{
    std::ofstream(Folder() + "/held.bin", std::ios::binary) << "cached bytes";
    // This file really exists, so the refusal of the URL that climbs out of the cache folder
    // cannot be put down to a missing file.
    std::ofstream(folder.Path() + "/outside.bin", std::ios::binary) << "outside";
    DownloadTask* task = manager->RequestDownload(URL("file://holvar/cache/held.bin"), 0, 0);
    ASSERT_NE(task, nullptr);
    // The state is checked before any waiting: a file URL is complete as soon as the request
    // returns.
    EXPECT_EQ(task->GetState(), DownloadTask::kComplete);
    EXPECT_EQ(ReadFile(Finish(task)), "cached bytes");
    manager->ReleaseDownload(task, false);
    // In turn: a path climbing out with "..", a foreign host, a path outside the cache, and a name
    // in the cache folder that has no file.
    for (const char* url : {"file://holvar/cache/../outside.bin", "file://elsewhere/cache/held.bin",
                            "file://holvar/etc/passwd", "file://holvar/cache/none.bin"}) {
        SCOPED_TRACE(url);
        DownloadTask* refused = manager->RequestDownload(URL(url), 0, 0);
        ASSERT_NE(refused, nullptr);
        // A refused URL still yields a task, which ends as failed with an empty path and has to be
        // released like any other.
        EXPECT_EQ(Finish(refused), "");
        EXPECT_EQ(refused->GetState(), DownloadTask::kFailed);
        manager->ReleaseDownload(refused, false);
    }
}

TEST_F(DownloadCacheTest, ClearingForgetsEveryEntry)
{
    const std::string a = Put("http://h/a.bin", true, 10);
    // One complete http entry and one incomplete ftp entry, both fresh: clearing looks at neither
    // kind, state nor age.
    const std::string b = Put("ftp://h/b.bin", false, 10);
    manager->ClearCache();
    EXPECT_EQ(manager->CacheEntryCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
}

TEST_F(DownloadCacheTest, AnIndexNamingPathsOutsideTheFolderIsNotFollowed)
{
    const std::string outside = folder.Path() + "/precious.txt";
    // The text is 7 bytes long, just what the entry below states, so the size check cannot be what
    // protects this file. The date of 0 makes the entry look long expired, which would normally
    // cost it its file.
    std::ofstream(outside) << "keep me";
    manager.reset();
    std::ofstream(Folder() + "/cachefile.txt")
        << "entry0\n{\n  url \"http://h/x.bin\"\n  cachefilename \"../precious.txt\"\n  cachefilesize \"7\"\n"
           "  cachestate 3\n  datedownloaded \"0\"\n  datelastreferenced \"0\"\n}\n";
    manager = std::make_unique<DownloadManager>(Folder());
    EXPECT_FALSE(Cached("http://h/x.bin"));
    // Clearing deletes the files of known entries, so the text read afterwards shows that neither
    // loading nor clearing followed the path out of the folder.
    manager->ClearCache();
    EXPECT_EQ(ReadFile(outside), "keep me");
}

TEST_F(DownloadCacheTest, AnIndexEntryWithoutSomeOfItsFieldsLoadsWithTheirDefaults)
{
    manager.reset();
    const std::string path = Folder() + "/x.bin";
    std::ofstream(path, std::ios::binary) << "abc";
    // The dates and the size are missing: they read as 0, and the size no
    // longer matching the file drops the entry, which the sweep then deletes.
    std::ofstream(Folder() + "/cachefile.txt")
        << "entry0\n{\n  url \"http://h/x.bin\"\n  cachefilename \"x.bin\"\n}\n"
           "entry1\n{\n  cachefilename \"y.bin\"\n}\n";
    manager = std::make_unique<DownloadManager>(Folder());
    EXPECT_FALSE(Cached("http://h/x.bin"));
    // The count of 0 also covers entry1, which names a file but has no url.
    EXPECT_EQ(manager->CacheEntryCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DownloadCacheTest, TwoIndexEntriesNamingOneFileKeepOnlyTheFirst)
{
    manager.reset();
    const std::string path = Folder() + "/a.bin";
    std::ofstream(path, std::ios::binary) << "abc";
    // The second entry has long expired: dropping it must not take the
    // first entry's file with it.
    std::ofstream(Folder() + "/cachefile.txt")
        << "entry0\n{\n  url \"http://h/a\"\n  cachefilename \"a.bin\"\n  cachefilesize \"3\"\n"
           "  cachestate 0\n  datedownloaded \"" << std::to_string(std::time(nullptr)) << "\"\n}\n"
           "entry1\n{\n  url \"http://h/b\"\n  cachefilename \"a.bin\"\n  cachefilesize \"3\"\n"
           "  cachestate 2\n  datedownloaded \"1\"\n}\n";
    manager = std::make_unique<DownloadManager>(Folder());
    EXPECT_TRUE(Cached("http://h/a"));
    // Both entries state the true size of 3, so a wrong size is not the reason why the second one
    // is missing.
    EXPECT_FALSE(Cached("http://h/b"));
    EXPECT_EQ(ReadFile(path), "abc");
}

// An entry may not name the index or the file a save writes it to: the
// index's size changes with each save (a second open would drop the entry the
// first kept), and expiring the entry would delete the index.
TEST_F(DownloadCacheTest, IndexEntriesNamingTheIndexItselfAreDropped)
{
    const std::string index = Folder() + "/" + DownloadManager::kIndexName;
    const std::string fresh = std::to_string(std::time(nullptr));
    const auto entry = [](int n, const std::string& name, size_t size, const std::string& date) {
        return "entry" + std::to_string(n) + "\n{\n  url \"http://h/" + std::to_string(n) + "\"\n  cachefilename \"" +
               name + "\"\n  cachefilesize \"" + std::to_string(size) + "\"\n  cachestate 3\n  datedownloaded \"" +
               date + "\"\n}\n";
    };
    struct Case
    {
        const char* name;
        bool expired;
    };
    // Each name occurs in other letter case as well, because the rule must hold without regard to
    // case. The expired cases check that dropping the entry does not delete the file it names as
    // an expiry would.
    for (const Case& c : {Case{"cachefile.txt", false}, Case{"cachefile.txt", true}, Case{"CacheFile.TXT", false},
                          Case{"cachefile.txt.new", false}, Case{"cachefile.txt.NEW", true}}) {
        SCOPED_TRACE(c.name);
        // The folder is not emptied between cases, so each one writes a.bin, the index and the
        // ".new" file afresh.
        manager.reset();
        std::ofstream(Folder() + "/a.bin", std::ios::binary) << "abc";
        // The entry's size is the index file's own, which the index states;
        // a save's file left by a crash holds the same.
        std::string text;
        // The size is part of the text whose length it states, so it is found by repetition. For
        // the first case with a ten-digit date, size 0 gives 246 bytes, 246 gives 248 because the
        // number grew by two digits, and 248 gives 248 again, which ends the loop.
        for (size_t size = 0;;) {
            text = entry(0, "a.bin", 3, fresh) + entry(1, c.name, size, c.expired ? "1" : fresh);
            if (text.size() == size)
                break;
            size = text.size();
        }
        std::ofstream(index, std::ios::binary | std::ios::trunc) << text;
        std::ofstream(index + ".new", std::ios::binary | std::ios::trunc) << text;
        manager = std::make_unique<DownloadManager>(Folder());
        EXPECT_TRUE(Cached("http://h/0"));
        EXPECT_FALSE(Cached("http://h/1"));
        EXPECT_EQ(manager->CacheEntryCount(), 1u);
        manager.reset();
        // Checked before the content, since a deleted index would not contain the name either.
        ASSERT_TRUE(std::filesystem::exists(index));
        EXPECT_EQ(ReadFile(index).find(c.name), std::string::npos);
        // The leftover file has to go in every case, also when the entry names the index and
        // nothing refers to the ".new" file.
        EXPECT_FALSE(std::filesystem::exists(index + ".new"));
        manager = std::make_unique<DownloadManager>(Folder());
        EXPECT_EQ(manager->CacheEntryCount(), 1u) << "a second open counts what the first kept";
        EXPECT_EQ(ReadFile(Folder() + "/a.bin"), "abc");
    }
}

TEST_F(DownloadCacheTest, TheDatabaseReachesDownloadsThroughItsServices)
{
    localserver::HTTPServer server;
    // The reply repeats the request's target, so the text "pkg/p.cdp" read at the end proves both
    // that the right path was asked for and that the body reached the file.
    ASSERT_TRUE(server.Start([](const HTTPRequest& request) { return MakeReply(200, "pkg" + request.target); }));
    NetDownloadServices services(*manager);
    // The installed object is a local of this test, so the previous one is put back at the end;
    // otherwise the global pointer would outlive it.
    KOBDownloadServices* previous = KOBDownloadServices::Install(&services);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/p.cdp";
    auto task = KOBDownloadServices::Get().RequestDownload(CXString(url.c_str()), 0, KOBDownloadServices::kPrebuiltRequest);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(WaitFor([&] { return task->IsDone(); }));
    CXString local;
    ASSERT_TRUE(task->GetResult(local));
    EXPECT_EQ(ReadFile(local.Text()), "pkg/p.cdp");
    EXPECT_EQ(task->GetError(), KOBDownloadTask::kNoError);
    KOBDownloadServices::Get().ReleaseDownload(task, false);
    // Text that is no URL gives no task at all, unlike the refused file URLs above, which give a
    // failed one.
    EXPECT_EQ(KOBDownloadServices::Get().RequestDownload(CXString("not a url"), 0, 0), nullptr);
    KOBDownloadServices::Install(previous);
}

} // namespace
