/*
 * Keeps one process-wide table of locked paths, guarded by a single mutex. Locking checks the
 * wanted paths against those of other threads and takes them, sleeps on the condition variable, or
 * gives up if the thread already holds a lock; unlocking lowers the counts and wakes the sleepers.
 * HolvarNativeFileSystemHold pairs the two calls for a scope.
 */
#include "fileops/HolvarNativeFileSystemLock.h"

#include "system/VoskLog.h"
#include "threads/ZelThread.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kMaxHoldingThreads = 4;

// One locked path: a single owning thread and how often it has taken the path. The entry goes when
// the count reaches zero.
struct HeldPath
{
    uint64_t owner = 0;
    int32_t count = 0;
};

// Made on first use and never destroyed, so threads that unlock during exit
// still find it.
struct LockTable
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, HeldPath> paths;
    // Locks held per thread, summed over its paths; a thread with no entry holds none. The size of
    // this map is what is measured against kMaxHoldingThreads.
    std::map<uint64_t, int32_t> threads;
    int32_t waiting = 0;
};

LockTable& Table()
{
    static LockTable* table = new LockTable();
    return *table;
}

bool Overlap(std::string_view a, std::string_view b)
{
    if (a.size() == b.size())
        return a == b;
    const std::string_view& shorter = a.size() < b.size() ? a : b;
    const std::string_view& longer = a.size() < b.size() ? b : a;
    // The slash test keeps siblings apart: "/d/local" overlaps "/d/local/a", but not "/d/local2",
    // where the byte after the shared part is '2'.
    return longer.substr(0, shorter.size()) == shorter && longer[shorter.size()] == '/';
}

uint64_t CurrentThreadId()
{
    return Zel::GetCurrentThreadIndex();
}

void Take(LockTable& table, const std::string& path, uint64_t thread)
{
    HeldPath& held = table.paths[path];
    held.owner = thread;
    ++held.count;
    ++table.threads[thread];
}

} // namespace

bool HolvarLockNativeFileSystem(const CXString& path, const CXString& second)
{
    if (path.IsEmpty()) {
        VoskLog::LogToCurrent(3, "HolvarLockNativeFileSystem> null filepath");
        return false;
    }
    const std::string first(path.View());
    const std::string other(second.View());
    const uint64_t thread = CurrentThreadId();
    LockTable& table = Table();
    std::unique_lock<std::mutex> hold(table.mutex);
    // Stays valid across the waits below, because a thread asleep in this call takes no locks of
    // its own meanwhile.
    const bool holdsAlready = table.threads.count(thread) != 0;
    bool counted = false;
    for (;;) {
        bool blocked = false;
        // The thread limit applies only to newcomers. A holder must get past it, since it cannot
        // wait and would otherwise be refused for a path nobody has.
        if (holdsAlready || int32_t(table.threads.size()) < kMaxHoldingThreads) {
            for (const auto& [held, entry] : table.paths) {
                if (entry.owner == thread)
                    continue;
                if (Overlap(held, first) || (!other.empty() && Overlap(held, other))) {
                    blocked = true;
                    break;
                }
            }
        } else {
            blocked = true;
        }
        // Both paths were checked under the same hold of the mutex, so they are taken together or
        // not at all. If both are the same path, its count rises by two and takes two unlocks.
        if (!blocked) {
            Take(table, first, thread);
            if (!other.empty())
                Take(table, other, thread);
            if (counted)
                --table.waiting;
            return true;
        }
        if (holdsAlready) {
            // Released first, so that other threads are not kept from the table while the line is
            // logged.
            hold.unlock();
            VoskLog::LogToCurrent(
                3,
                CXString::Format("HolvarLockNativeFileSystem> possible deadlock condition, abandoning lock attempt: %s",
                                 path.Text())
                    .Text());
            return false;
        }
        // Counts the thread once, however many times it wakes and finds the path still taken.
        if (!counted) {
            ++table.waiting;
            counted = true;
        }
        // Every unlock notifies; the slice only bounds a single wait.
        table.changed.wait_for(hold, std::chrono::milliseconds(200));
    }
}

void HolvarUnlockNativeFileSystem(const CXString& path)
{
    const uint64_t thread = CurrentThreadId();
    LockTable& table = Table();
    {
        std::unique_lock<std::mutex> hold(table.mutex);
        const auto found = table.paths.find(std::string(path.View()));
        if (found == table.paths.end()) {
            hold.unlock();
            VoskLog::LogToCurrent(
                3, CXString::Format("HolvarUnlockNativeFileSystem> mismatched path: %s", path.Text()).Text());
            return;
        }
        if (--found->second.count <= 0)
            table.paths.erase(found);
        const auto holder = table.threads.find(thread);
        if (holder != table.threads.end() && --holder->second <= 0)
            table.threads.erase(holder);
    }
    // Wakes all waiters, as they may want different paths or just a free place among the holding
    // threads; each checks again for itself.
    table.changed.notify_all();
}

HolvarNativeFileSystemLockStats HolvarNativeFileSystemLockState()
{
    LockTable& table = Table();
    std::lock_guard<std::mutex> hold(table.mutex);
    HolvarNativeFileSystemLockStats stats;
    stats.holdingThreads = int32_t(table.threads.size());
    stats.heldPaths = int32_t(table.paths.size());
    stats.waitingThreads = table.waiting;
    return stats;
}

HolvarNativeFileSystemHold::HolvarNativeFileSystemHold(const CXString& path, const CXString& second)
    : m_path(path), m_second(second)
{
    m_locked = HolvarLockNativeFileSystem(m_path, m_second);
}

HolvarNativeFileSystemHold::~HolvarNativeFileSystemHold()
{
    // A refused attempt took neither path, so there is nothing to give back.
    if (!m_locked)
        return;
    HolvarUnlockNativeFileSystem(m_path);
    if (!m_second.IsEmpty())
        HolvarUnlockNativeFileSystem(m_second);
}
