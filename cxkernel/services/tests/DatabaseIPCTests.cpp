/*
 * Tests the functions that let several processes share one asset database: a lock and a shared
 * record name the primary, the owner, the waiting requester and the number of attached processes.
 * The fixture gives each test temporary folders and closes the database afterwards, because the
 * open state belongs to the whole test process. Tests with a second process fork it before calling
 * IPCOpen themselves, so the child starts with nothing open. One-byte messages then set the order
 * of steps between the two. A blocking IPCAcquireOwnership runs on a std::async thread, so the
 * test can watch it wait and then end that wait.
 */
#include "NetTestSupport.h"

#include "net/DatabaseIPC.h"
#include "log/ZelLogChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A child process made by fork that runs a body and reports through its exit
// code; two pipes carry one-byte messages each way. Killed at the end if it
// is still there.
class Forked
{
public:
    // The body runs inside the constructor, in the child's copy of this object, so the code after
    // the constructor runs only in the parent.
    explicit Forked(const std::function<int(Forked&)>& body)
    {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_toChild[1]);
            ::close(m_toParent[0]);
            // Must be set before the body runs, since Send and Receive choose their pipe ends by
            // it.
            m_inChild = true;
            // The child leaves by _exit, so it never returns into the test runner and runs no exit
            // handlers or static destructors inherited from the parent.
            const int code = body(*this);
            ::_exit(code);
        }
        ::close(m_toChild[0]);
        ::close(m_toParent[1]);
    }
    ~Forked()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // Reaps the killed child so that no zombie is left for later tests.
            Wait();
        }
        ::close(m_inChild ? m_toChild[0] : m_toChild[1]);
        ::close(m_inChild ? m_toParent[1] : m_toParent[0]);
    }
    Forked(const Forked&) = delete;
    Forked& operator=(const Forked&) = delete;

    void Send(char message) { (void)!::write(m_inChild ? m_toParent[1] : m_toChild[1], &message, 1); }
    // The next message, or 0 when none came in time.
    char Receive(int timeoutMs = 10000)
    {
        const int fd = m_inChild ? m_toChild[0] : m_toParent[0];
        pollfd entry{fd, POLLIN, 0};
        char message = 0;
        // Each side closed the ends it does not use, so a peer that exits causes end of file: poll
        // returns 1, read returns 0, and the caller gets 0 at once rather than after the full
        // timeout.
        if (::poll(&entry, 1, timeoutMs) == 1 && ::read(fd, &message, 1) == 1)
            return message;
        return 0;
    }
    // The exit code, or -1 when it did not exit normally.
    int Wait()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Keeps the destructor from signalling a process ID that the system may have reused. Pid()
        // is -1 from here on, so tests that need the ID later save it first.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Only sends the signal. m_pid stays set, so Wait must still follow to reap the child, and it
    // then returns -1 because the child did not exit normally.
    void KillHard() { ::kill(m_pid, SIGKILL); }
    pid_t Pid() const { return m_pid; }

private:
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_inChild = false;
};

// Guards g_log, which the acquiring thread may append to through the sink while the test thread
// uses it.
std::mutex g_logLock;
std::string g_log;

void CaptureLog(const char* text, uint32_t length)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    if (text)
        g_log.append(text, length);
}

class DatabaseIPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = runtime ? runtime : "";
        // Tells an unset variable from one set to an empty value, so TearDown can restore either
        // state.
        m_hadRuntime = runtime != nullptr;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        std::filesystem::create_directory(m_data / "db");
        database = m_data / "db/assets.hdx";
    }
    void TearDown() override
    {
        // Runs before the temporary folders are removed, and also covers tests that end with the
        // database still open.
        IPCClose();
        if (m_hadRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    DatabaseIPCRecord Record()
    {
        DatabaseIPCRecord record{};
        EXPECT_TRUE(IPCReadRecord(record));
        return record;
    }

    nettest::TempFolder m_runtime{"vosk-ipc-run"};
    nettest::TempFolder m_data{"vosk-ipc-data"};
    std::string database;
    std::string m_savedRuntime;
    bool m_hadRuntime = false;
};

// Opens, owns, publishes the port, says 'R', then closes on 'C' (or waits to
// be killed when told nothing).
int OwnerBody(Forked& parent, const std::string& database)
{
    // Exit code 1 means that opening, being primary or taking ownership failed; 2 means that no
    // 'C' came within 30 seconds or the parent's pipe end was closed.
    if (!IPCOpen(database.c_str(), false) || !IPCIsPrimary() || !IPCAcquireOwnership())
        return 1;
    IPCPublishCommandPort(4321);
    // Sent only after the port is published, so a parent that has read 'R' can expect both owner
    // and port in the record.
    parent.Send('R');
    if (parent.Receive(30000) != 'C')
        return 2;
    IPCClose();
    return 0;
}

TEST_F(DatabaseIPCTest, PathsMustNameTheDatabaseFileInAnExistingFolder)
{
    // Covers a wrong ending, a missing folder, a longer file name that merely ends in the right
    // one, and a name without a folder.
    for (const std::string& path : {database + ".bak", m_data / "missing/assets.hdx",
                                    m_data / "db/assets.hdxassets.hdx", std::string("assets.hdx"), std::string()}) {
        EXPECT_FALSE(IPCOpen(path.c_str(), false)) << path;
        EXPECT_FALSE(IPCIsOwner());
    }
    EXPECT_FALSE(IPCOpen(nullptr, false));
    // With nothing open, these calls must fail or do nothing, and the port must read as 0.
    EXPECT_FALSE(IPCAcquireOwnership());
    IPCPublishCommandPort(1);
    IPCBumpWriteCounter();
    IPCIdle();
    EXPECT_EQ(IPCGetCommandPort(), 0u);
}

TEST_F(DatabaseIPCTest, TwoSpellingsOfOneFolderAreOneLock)
{
    // The folder must exist for "sub/.." to resolve through the file system.
    std::filesystem::create_directory(m_data / "db/sub");
    std::filesystem::create_directory_symlink(m_data / "db", m_data / "link");
    std::string lock, record;
    ASSERT_TRUE(IPCObjectPaths(database.c_str(), lock, record));
    for (const std::string& other :
         {m_data / "db/./sub/../assets.hdx", m_data / "link/assets.hdx", m_data.Path() + "//db/assets.hdx"}) {
        std::string otherLock, otherRecord;
        ASSERT_TRUE(IPCObjectPaths(other.c_str(), otherLock, otherRecord)) << other;
        EXPECT_EQ(otherLock, lock) << other;
        EXPECT_EQ(otherRecord, record) << other;
    }
    // A different folder must give a different lock; otherwise the equal paths above would prove
    // nothing.
    std::filesystem::create_directory(m_data / "db2");
    std::string otherLock, otherRecord;
    ASSERT_TRUE(IPCObjectPaths((m_data / "db2/assets.hdx").c_str(), otherLock, otherRecord));
    EXPECT_NE(otherLock, lock);
}

TEST_F(DatabaseIPCTest, ALoneProcessCreatesOwnsAndStartsAfreshAfterClosing)
{
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    EXPECT_TRUE(IPCOpen(database.c_str(), false)); // already open
    EXPECT_TRUE(IPCIsPrimary());
    DatabaseIPCRecord record = Record();
    EXPECT_EQ(record.primary, uint32_t(::getpid()));
    EXPECT_EQ(record.owner, kIPCNoProcess);
    EXPECT_EQ(record.requester, kIPCNoProcess);
    EXPECT_EQ(record.format, kIPCRecordFormat);
    // Still 1 after two IPCOpen calls: the repeated open adds no second attach.
    EXPECT_EQ(record.attachCount, 1);

    IPCPublishCommandPort(777); // not the owner yet: kept for later
    EXPECT_EQ(IPCGetCommandPort(), 0u);
    ASSERT_TRUE(IPCAcquireOwnership());
    EXPECT_TRUE(IPCIsOwner());
    EXPECT_EQ(IPCGetCommandPort(), 777u);
    IPCBumpWriteCounter();
    IPCBumpWriteCounter();
    EXPECT_EQ(Record().writeCounter, 2u);

    // The objects are this user's alone.
    std::string lock, recordPath;
    ASSERT_TRUE(IPCObjectPaths(database.c_str(), lock, recordPath));
    for (const std::string& path : {lock, recordPath}) {
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
        EXPECT_EQ(info.st_uid, ::getuid());
    }

    IPCClose();
    EXPECT_FALSE(IPCIsOwner());
    EXPECT_FALSE(IPCReadRecord(record));
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    record = Record();
    // The counter stood at 2 before the close, so 0 shows that the last process to leave takes the
    // old record's contents with it.
    EXPECT_EQ(record.writeCounter, 0u);
    EXPECT_EQ(record.attachCount, 1);
    EXPECT_EQ(record.owner, kIPCNoProcess);
}

TEST_F(DatabaseIPCTest, SecondProcessWaitsForOwnershipUntilTheFirstCloses)
{
    Forked first([&](Forked& parent) { return OwnerBody(parent, database); });
    ASSERT_EQ(first.Receive(), 'R');

    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    EXPECT_FALSE(IPCIsPrimary());
    EXPECT_EQ(Record().attachCount, 2);
    EXPECT_EQ(Record().owner, uint32_t(first.Pid()));
    EXPECT_EQ(IPCGetCommandPort(), 4321u);
    IPCPublishCommandPort(5555); // not the owner: the record keeps the owner's port
    EXPECT_EQ(IPCGetCommandPort(), 4321u);

    auto acquired = std::async(std::launch::async, [] { return IPCAcquireOwnership(); });
    // A timeout here is the expected result: it shows the call is blocked while the first process
    // owns the database.
    EXPECT_EQ(acquired.wait_for(300ms), std::future_status::timeout);
    EXPECT_FALSE(IPCIsOwner());
    EXPECT_EQ(Record().requester, uint32_t(::getpid()));

    first.Send('C');
    ASSERT_EQ(acquired.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(acquired.get());
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(IPCIsOwner());
    EXPECT_EQ(IPCGetCommandPort(), 5555u); // published again on becoming the owner
    const DatabaseIPCRecord record = Record();
    // Down from 2, because the first process took back its attach when it closed.
    EXPECT_EQ(record.attachCount, 1);
    EXPECT_EQ(record.requester, kIPCNoProcess);
    IPCIdle();
    EXPECT_TRUE(IPCIsPrimary());
}

TEST_F(DatabaseIPCTest, TheLockLivesInTheDatabaseFolderWhateverTheEnvironment)
{
    std::string lock, record;
    ASSERT_TRUE(IPCObjectPaths(database.c_str(), lock, record));
    char canonical[PATH_MAX];
    // The lock paths are built on the resolved folder, so the expected prefix must be resolved too
    // in case the temporary path contains a symbolic link.
    ASSERT_NE(::realpath((m_data / "db").c_str(), canonical), nullptr);
    // rfind with position 0 can match only at the start, so a result of 0 means the path begins
    // with this prefix.
    EXPECT_EQ(lock.rfind(std::string(canonical) + "/cache/", 0), 0u) << lock;
    EXPECT_EQ(record.rfind(std::string(canonical) + "/cache/", 0), 0u) << record;

    // The owner runs with other runtime and cache folders and another home.
    nettest::TempFolder elsewhere{"vosk-ipc-other"};
    // These variables change only in the child; the parent keeps the fixture's environment, so the
    // two processes differ when they open the same database.
    Forked first([&](Forked& parent) {
        ::setenv("XDG_RUNTIME_DIR", elsewhere.Path().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", elsewhere.Path().c_str(), 1);
        ::setenv("HOME", elsewhere.Path().c_str(), 1);
        return OwnerBody(parent, database);
    });
    ASSERT_EQ(first.Receive(), 'R');
    const pid_t owner = first.Pid();
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    EXPECT_EQ(Record().owner, uint32_t(owner));
    EXPECT_EQ(Record().attachCount, 2);
    {
        // The inner scope releases the mutex before the sink is installed. CaptureLog takes the
        // same non-recursive mutex and would block if it were still held.
        std::lock_guard<std::mutex> hold(g_logLock);
        g_log.clear();
    }
    Zel::LogSetSink(&CaptureLog);
    auto acquired = std::async(std::launch::async, [] { return IPCAcquireOwnership(); });
    EXPECT_EQ(acquired.wait_for(200ms), std::future_status::timeout);
    EXPECT_FALSE(IPCIsOwner());
    first.Send('C');
    ASSERT_EQ(acquired.wait_for(5s), std::future_status::ready);
    Zel::LogSetSink(nullptr);
    EXPECT_TRUE(acquired.get());
    EXPECT_EQ(first.Wait(), 0);
    std::lock_guard<std::mutex> hold(g_logLock);
    EXPECT_NE(g_log.find("IPCAcquireOwnership> waiting for the asset database: process " + std::to_string(owner) +
                         " has it open"),
              std::string::npos)
        << g_log;
}

TEST_F(DatabaseIPCTest, AKilledOwnerIsClearedAndTheNextProcessTakesOver)
{
    Forked first([&](Forked& parent) { return OwnerBody(parent, database); });
    ASSERT_EQ(first.Receive(), 'R');
    const pid_t owner = first.Pid();
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    {
        std::lock_guard<std::mutex> hold(g_logLock);
        g_log.clear();
    }
    Zel::LogSetSink(&CaptureLog);
    auto acquired = std::async(std::launch::async, [] { return IPCAcquireOwnership(); });
    EXPECT_EQ(acquired.wait_for(100ms), std::future_status::timeout);

    first.KillHard();
    // Until it is reaped, a killed child remains as a zombie whose process ID still exists, so
    // this comes before the takeover is expected.
    first.Wait();
    ASSERT_EQ(acquired.wait_for(5s), std::future_status::ready);
    Zel::LogSetSink(nullptr);
    EXPECT_TRUE(acquired.get());
    EXPECT_TRUE(IPCIsOwner());
    EXPECT_TRUE(IPCIsPrimary());
    // The dead owner's port went with it.
    EXPECT_EQ(IPCGetCommandPort(), 0u);
    std::lock_guard<std::mutex> hold(g_logLock);
    EXPECT_NE(g_log.find("IPCIdle> clearing dead database owner (owner processID was " + std::to_string(owner) + ")"),
              std::string::npos)
        << g_log;
}

TEST_F(DatabaseIPCTest, EachProcessTakesBackItsOwnAttach)
{
    // Forked before the parent opens, but held until 'G', so the parent is certain to be primary
    // and the child the second to attach. Exit codes 1 to 3 tell which step failed.
    Forked second([&](Forked& parent) {
        if (parent.Receive() != 'G')
            return 1;
        if (!IPCOpen(database.c_str(), false) || IPCIsPrimary())
            return 2;
        DatabaseIPCRecord record{};
        if (!IPCReadRecord(record) || record.attachCount != 2)
            return 3;
        IPCClose();
        return 0;
    });
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    ASSERT_TRUE(IPCIsPrimary());
    second.Send('G');
    EXPECT_EQ(second.Wait(), 0);
    const DatabaseIPCRecord record = Record();
    EXPECT_EQ(record.attachCount, 1);
    EXPECT_EQ(record.primary, uint32_t(::getpid()));
}

TEST_F(DatabaseIPCTest, AJoinerRepairsADamagedRecordAndBecomesPrimary)
{
    Forked first([&](Forked& parent) { return OwnerBody(parent, database); });
    ASSERT_EQ(first.Receive(), 'R');
    std::string lock, recordPath;
    ASSERT_TRUE(IPCObjectPaths(database.c_str(), lock, recordPath));
    {
        const int file = ::open(recordPath.c_str(), O_RDWR);
        ASSERT_NE(file, -1);
        const uint32_t damaged = 200;
        // Overwrites four bytes at offset 16 directly in the file while the first process is still
        // attached, so the next IPCOpen meets a damaged record that is in use.
        ASSERT_EQ(::pwrite(file, &damaged, 4, 16), 4);
        ::close(file);
    }
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    EXPECT_TRUE(IPCIsPrimary());
    const DatabaseIPCRecord record = Record();
    EXPECT_EQ(record.format, kIPCRecordFormat);
    // The repair must keep counting the first process, which is still running, although the joiner
    // takes over as primary.
    EXPECT_EQ(record.attachCount, 2);
    EXPECT_EQ(record.primary, uint32_t(::getpid()));
    first.Send('C');
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(DatabaseIPCTest, AWaitForOwnershipCanBeCancelled)
{
    Forked first([&](Forked& parent) { return OwnerBody(parent, database); });
    ASSERT_EQ(first.Receive(), 'R');
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    auto acquired = std::async(std::launch::async, [] { return IPCAcquireOwnership(); });
    // Gives the call time to start waiting, so that the cancel meets a wait in progress.
    EXPECT_EQ(acquired.wait_for(100ms), std::future_status::timeout);
    IPCCancelAcquire();
    ASSERT_EQ(acquired.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(acquired.get());
    EXPECT_FALSE(IPCIsOwner());
    // The first process still owns the database here, so this closes as a process that waited but
    // never became owner.
    IPCClose();
    first.Send('C');
    EXPECT_EQ(first.Wait(), 0);
}

} // namespace
