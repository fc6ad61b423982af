/*
 * Lets processes that open the same database folder agree on which one owns the database, through
 * a record mapped from a file in that folder and a flock on a second file beside it. IPCOpen must
 * come first: it maps the record, settles the primary role and counts the attach.
 * IPCAcquireOwnership then waits in the requester slot until the owner slot is free, and IPCClose
 * gives back what the record still holds in this process's name. IPCIdle, run directly and from
 * each poll of a waiting acquire, lets the primary clear slots left by dead processes.
 */
#include "net/DatabaseIPC.h"

#include "system/CXMD5.h"
#include "text/CXString.h"
#include "memory/SharedMemoryBlock.h"
#include "system/VoskLog.h"
#include "log/ZelLogChannel.h"
#include "system/ZelProcessLiveness.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kObjectName = "09731AC6-B611-4e2a-B181-578073F64F24";
constexpr const char* kDatabaseFile = "assets.hdx";
constexpr auto kPoll = std::chrono::milliseconds(50);

// Fields of the mapped record are read and written as single aligned words,
// since other processes change them at any time.
template <typename T>
T Load(const T& field)
{
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

// T is deduced from both arguments, so the value must have exactly the field's type; hence the
// casts such as uint8_t(1) and the 0u at the calls. The release store pairs with the acquire in
// Load.
template <typename T>
void Store(T& field, T value)
{
    __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

struct IPCState
{
    // The file lock is shared by every thread of this process (it belongs to
    // the open file), so threads of one process also take this mutex.
    std::recursive_mutex threadLock;
    // Nesting of LockShared, changed only while threadLock is held; the file lock is taken on 0 to
    // 1 and dropped on 1 to 0.
    int depth = 0;
    int lockFile = -1;
    std::unique_ptr<SharedMemoryBlock> block;
    DatabaseIPCRecord* record = nullptr;
    uint32_t ownId = 0;
    std::atomic<bool> primary{false};
    std::atomic<bool> cancel{false};
    // Kept apart from the record because a port may be announced before this process is the owner;
    // TakeOwnership publishes it then.
    std::atomic<int32_t> wantedPort{0};
};

IPCState& State()
{
    static IPCState* state = new IPCState; // used until the process ends
    return *state;
}

// The mutex comes first because it guards depth, and a second flock through the same descriptor
// would succeed at once rather than hold off another thread. A wait broken by a signal is started
// again.
void LockShared()
{
    IPCState& s = State();
    s.threadLock.lock();
    if (s.depth++ == 0) {
        while (::flock(s.lockFile, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

// Reverse order of LockShared: were the mutex released first, another thread could enter and then
// lose the file lock to this thread's LOCK_UN.
void UnlockShared()
{
    IPCState& s = State();
    if (--s.depth == 0)
        ::flock(s.lockFile, LOCK_UN);
    s.threadLock.unlock();
}

class LockHold
{
public:
    LockHold() { LockShared(); }
    ~LockHold() { UnlockShared(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
};

bool IsRunning(uint32_t id)
{
    return Zel::IsProcessRunning(int64_t(id));
}

// Needs the database lock. The attach count starts at 1 for the caller itself, and the caller must
// also set its own primary flag to match the record.
void WriteFresh(DatabaseIPCRecord& record, uint32_t ownId)
{
    Store(record.primary, ownId);
    Store(record.owner, kIPCNoProcess);
    Store(record.requester, kIPCNoProcess);
    Store(record.writeCounter, 0u);
    Store(record.format, kIPCRecordFormat);
    Store(record.attachCount, uint8_t(1));
    Store(record.externalHolder, 0u);
    Store(record.externalPermit, uint8_t(0));
    Store(record.secondPort, 0u);
    Store(record.commandPort, 0u);
}

// A record with format and primary both 0 counts as new. Otherwise impossible values mark damage:
// a commandPort of 70000, for example, exceeds 65535 and has the record rewritten.
bool IsNewOrDamaged(const DatabaseIPCRecord& record)
{
    const uint32_t format = Load(record.format);
    if (format == 0 && Load(record.primary) == 0)
        return true;
    return format > 128 || Load(record.secondPort) > 65535 || Load(record.commandPort) > 65535;
}

void LogLine(const char* line)
{
    VoskLog::LogToCurrent(3, line);
}

// Call it with no LockHold alive: the hold's release needs lockFile, which is closed and set to -1
// here. It also serves half-finished opens, so each part may be absent.
void CloseEverything()
{
    IPCState& s = State();
    s.record = nullptr;
    s.block.reset();
    if (s.lockFile != -1)
        ::close(s.lockFile);
    s.lockFile = -1;
    s.primary.store(false);
}

} // namespace

bool IPCObjectPaths(const char* databasePath, std::string& lockPath, std::string& recordPath)
{
    if (!databasePath)
        return false;
    // For "/data/assets.hdx" the length is 16 and the name is found at 6 = 16 - 10, so the folder
    // is the first 5 characters, "/data". A path with the name earlier as well is refused, since
    // strstr finds the first occurrence.
    const size_t length = std::strlen(databasePath);
    const char* first = std::strstr(databasePath, kDatabaseFile);
    if (!first || length < 11 || first != databasePath + length - 10)
        return false;
    const std::string folder(databasePath, length - 11);
    // Resolving links and relative parts makes different spellings of one folder give the same
    // lock and record paths.
    char canonical[PATH_MAX];
    if (folder.empty() || !::realpath(folder.c_str(), canonical))
        return false;
    struct stat info;
    if (::stat(canonical, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Inside the database's folder itself (its "cache" folder, made when
    // missing): every program that opens the folder, whatever its
    // environment (runtime or cache folder, home), meets the same lock and
    // record.
    const std::string stem = std::string(canonical) + "/cache/" + kObjectName;
    lockPath = stem + ".lock";
    recordPath = stem + "-ipc2";
    return true;
}

bool IPCOpen(const char* databasePath, bool allowShared)
{
    IPCState& s = State();
    // An open database stays as it is: a second call succeeds without looking at its path or
    // allowShared.
    if (s.lockFile != -1 || s.block)
        return true;
    std::string lockPath;
    std::string recordPath;
    if (!IPCObjectPaths(databasePath, lockPath, recordPath))
        return false;
    const std::string folder = lockPath.substr(0, lockPath.rfind('/'));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        LogLine("IPCOpen> cannot create the folder of the database lock");
        return false;
    }
    s.ownId = uint32_t(::getpid());
    // A cancel left from an earlier session would otherwise end the next waiting acquire at its
    // first poll.
    s.cancel.store(false);

    // Close-on-exec matters because a flock belongs to the open file: a program started from here
    // would inherit the descriptor and could keep the lock held. A symbolic link at this name is
    // refused, as is a file that is not regular or belongs to another user.
    s.lockFile = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info;
    if (s.lockFile == -1 || ::fstat(s.lockFile, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        LogLine("IPCOpen> cannot open the database lock");
        CloseEverything();
        return false;
    }
    LockShared();
    s.block = std::make_unique<SharedMemoryBlock>(recordPath.c_str(), int32_t(sizeof(DatabaseIPCRecord)), true);
    if (!s.block->Map()) {
        UnlockShared();
        CloseEverything();
        return false;
    }
    s.record = static_cast<DatabaseIPCRecord*>(s.block->View());
    DatabaseIPCRecord& record = *s.record;

    // Every process with the database open holds a shared lock on the record
    // file; whoever can take it exclusively is alone and starts afresh, as the
    // first holder of a named object would. The database lock is held, so no
    // other process decides this at the same time.
    const int presence = s.block->Descriptor();
    const bool creating = ::flock(presence, LOCK_EX | LOCK_NB) == 0;
    if (creating) {
        WriteFresh(record, s.ownId);
        s.primary.store(true);
        ::flock(presence, LOCK_SH);
    } else {
        ::flock(presence, LOCK_SH);
        if (IsNewOrDamaged(record)) {
            WriteFresh(record, s.ownId);
            s.primary.store(true);
        }
        // A live external holder bars the open unless the caller accepts sharing and the record
        // permits it. This comes before the attach is counted, so a refused open leaves no count
        // behind.
        const uint32_t holder = Load(record.externalHolder);
        if (holder != 0 && IsRunning(holder) && !(allowShared && Load(record.externalPermit) != 0)) {
            if (s.primary.load())
                Store(record.primary, kIPCNoProcess);
            UnlockShared();
            CloseEverything();
            return false;
        }
        // The count is kept for formats from 1 on; format 0 gets 255 instead, and IPCClose leaves
        // the count alone for that format.
        if (Load(record.format) >= 1)
            Store(record.attachCount, uint8_t(Load(record.attachCount) + 1));
        else
            Store(record.attachCount, uint8_t(255));
    }
    UnlockShared();

    // Twice on purpose: a process that is not yet primary may become so in the first call, which
    // then returns early; the second call does the primary's clearing of dead owners and
    // requesters.
    IPCIdle();
    IPCIdle();
    return true;
}

void IPCClose()
{
    IPCState& s = State();
    if (s.lockFile == -1 && !s.block)
        return;
    if (s.record) {
        // The hold must end before CloseEverything, hence the inner block. Each slot is cleared
        // only if it still names this process, so another process's claim survives.
        LockHold hold;
        DatabaseIPCRecord& record = *s.record;
        if (Load(record.owner) == s.ownId) {
            Store(record.owner, kIPCNoProcess);
            // The port was the owner's endpoint; a later owner publishes its own.
            Store(record.commandPort, 0u);
        }
        if (Load(record.requester) == s.ownId)
            Store(record.requester, kIPCNoProcess);
        if (s.primary.load() && Load(record.primary) == s.ownId)
            Store(record.primary, kIPCNoProcess);
        // Each process takes back its own attach.
        const uint8_t count = Load(record.attachCount);
        if (Load(record.format) >= 1 && count > 0)
            Store(record.attachCount, uint8_t(count - 1));
    }
    CloseEverything();
    s.wantedPort.store(0);
}

// Slots are first checked without the lock, which keeps the frequent polls cheap, and checked
// again under it before a change, since another process may have acted in between.
void IPCIdle()
{
    IPCState& s = State();
    if (!s.record)
        return;
    DatabaseIPCRecord& record = *s.record;
    if (!s.primary.load()) {
        const uint32_t primary = Load(record.primary);
        if (primary == kIPCNoProcess || !IsRunning(primary)) {
            LockHold hold;
            const uint32_t again = Load(record.primary);
            if (again == kIPCNoProcess || !IsRunning(again)) {
                Store(record.primary, s.ownId);
                s.primary.store(true);
            }
        }
        return;
    }

    const uint32_t owner = Load(record.owner);
    if (owner != kIPCNoProcess && owner != s.ownId && !IsRunning(owner)) {
        LockHold hold;
        // Compared with the id found dead: if a new owner has moved in meanwhile, it and its port
        // are left alone.
        if (Load(record.owner) == owner) {
            Zel::LogWarning("IPCIdle> clearing dead database owner (owner processID was %lu)\n",
                            static_cast<unsigned long>(owner));
            Store(record.owner, kIPCNoProcess);
            Store(record.commandPort, 0u);
        }
    }
    const uint32_t requester = Load(record.requester);
    if (requester != kIPCNoProcess && requester != s.ownId && !IsRunning(requester)) {
        LockHold hold;
        if (Load(record.requester) == requester) {
            Zel::LogWarning("IPCIdle> clearing dead database requester (requester processID was %lu)\n",
                            static_cast<unsigned long>(requester));
            Store(record.requester, kIPCNoProcess);
        }
    }
    // A process that already owns the database has no use for the requester slot, and leaving its
    // id there would hold up the next one in line.
    if (requester == s.ownId && owner == s.ownId) {
        LockHold hold;
        if (Load(record.requester) == s.ownId && Load(record.owner) == s.ownId)
            Store(record.requester, kIPCNoProcess);
    }
}

namespace {

// Becoming the owner: the port asked for earlier is published now.
void TakeOwnership(DatabaseIPCRecord& record, uint32_t ownId)
{
    // Both callers hold the database lock and have just seen the owner slot free. Clearing the
    // requester lets the next process queue up while this one owns the database.
    Store(record.owner, ownId);
    Store(record.requester, kIPCNoProcess);
    const int32_t port = State().wantedPort.load();
    Store(record.commandPort, uint32_t(port > 0 && port <= 65535 ? port : 0));
}

// One poll: pause, tidy, and tell whether to give up.
bool PollStopped()
{
    IPCState& s = State();
    std::this_thread::sleep_for(kPoll);
    IPCIdle();
    return s.cancel.load() || !s.record;
}

} // namespace

// Blocks until this process owns the database; false means it is not open here or a poll saw the
// cancel. The wait has two stages, requester slot and then owner slot, and starts over if the
// request is lost.
bool IPCAcquireOwnership()
{
    IPCState& s = State();
    if (!s.record)
        return false;
    DatabaseIPCRecord& record = *s.record;
    const uint32_t self = s.ownId;
    if (Load(record.owner) == self)
        return true;

    bool said = false;
    for (;;) {
        uint32_t holder = kIPCNoProcess;
        {
            LockHold hold;
            const uint32_t requester = Load(record.requester);
            // A free owner slot is taken at once only when no other process has asked first, so a
            // newcomer does not overtake the one waiting.
            if (Load(record.owner) == kIPCNoProcess && (requester == kIPCNoProcess || requester == self)) {
                TakeOwnership(record, self);
                return true;
            }
            if (requester == kIPCNoProcess)
                Store(record.requester, self);
            holder = Load(record.owner);
        }
        // A program that waits says for whom, once: nothing else shows why
        // its database has not opened.
        if (!said) {
            said = true;
            if (holder != kIPCNoProcess)
                Zel::LogWarning("IPCAcquireOwnership> waiting for the asset database: process %lu has it open\n",
                                static_cast<unsigned long>(holder));
            else
                Zel::LogWarning("IPCAcquireOwnership> waiting for the asset database: process %lu asked first\n",
                                static_cast<unsigned long>(Load(record.requester)));
        }

        // The single requester slot first.
        while (Load(record.requester) != self) {
            while (Load(record.requester) != kIPCNoProcess && Load(record.requester) != self)
                if (PollStopped())
                    return false;
            // Several processes may see the slot empty at the same time; the check under the lock
            // lets one of them in, and the others go round again.
            LockHold hold;
            if (Load(record.requester) == kIPCNoProcess)
                Store(record.requester, self);
        }

        // Then the owner slot.
        bool restart = false;
        while (!restart) {
            const uint32_t owner = Load(record.owner);
            if (owner == self)
                return true;
            if (owner != kIPCNoProcess) {
                while (Load(record.owner) != kIPCNoProcess) {
                    if (PollStopped())
                        return false;
                    // The request can vanish because another thread of this process took
                    // ownership, which clears the slot and counts as success here. Otherwise the
                    // place in line is gone and both stages begin again.
                    if (Load(record.requester) != self) {
                        if (Load(record.owner) == self)
                            return true;
                        restart = true;
                        break;
                    }
                }
                // Tests restart and the owner again: a freed slot leads on to the locked take
                // below, a lost request back to the outer loop.
                continue;
            }
            LockHold hold;
            if (Load(record.owner) == kIPCNoProcess) {
                TakeOwnership(record, self);
                return true;
            }
        }
    }
}

// Noticed at the next poll, some 50 ms later at most plus the tidying. The flag stays set until
// IPCOpen next sets up the database, but an acquire that succeeds without polling does not look at
// it.
void IPCCancelAcquire()
{
    State().cancel.store(true);
}

bool IPCIsOwner()
{
    IPCState& s = State();
    return s.record && Load(s.record->owner) == s.ownId;
}

void IPCPublishCommandPort(int32_t port)
{
    IPCState& s = State();
    // Remembered even when this process is not the owner. With 70000 the record stays unchanged
    // now, and a later TakeOwnership publishes 0.
    s.wantedPort.store(port);
    if (s.record && Load(s.record->owner) == s.ownId && port >= 0 && port <= 65535)
        Store(s.record->commandPort, uint32_t(port));
}

void IPCBumpWriteCounter()
{
    IPCState& s = State();
    // One atomic addition, since no lock is taken: with a separate load and store, two processes
    // that both read 7 would both write 8 and lose a write.
    if (s.record)
        __atomic_add_fetch(&s.record->writeCounter, 1u, __ATOMIC_ACQ_REL);
}

uint32_t IPCGetCommandPort()
{
    IPCState& s = State();
    return s.record ? Load(s.record->commandPort) : 0;
}

bool IPCReadRecord(DatabaseIPCRecord& out)
{
    IPCState& s = State();
    if (!s.record)
        return false;
    std::memcpy(&out, s.record, sizeof out);
    return true;
}

bool IPCIsPrimary()
{
    // Answers from this process's own flag, not from the record; IPCOpen or IPCIdle raises it and
    // CloseEverything lowers it.
    return State().primary.load();
}
