#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace Zel {

// A shared/exclusive lock. The exclusive holder may take it again, shared or
// exclusive; a shared holder may take it shared again even while writers
// wait. A shared holder must not ask for exclusive. Waiting writers keep new
// readers out.
class ReadWriteLock
{
public:
    ReadWriteLock();
    ~ReadWriteLock();

    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void LockShared();
    void LockExclusive();
    void Lock(bool exclusive) { exclusive ? LockExclusive() : LockShared(); }
    bool TryLockShared();
    bool TryLockExclusive();
    bool TryLock(bool exclusive) { return exclusive ? TryLockExclusive() : TryLockShared(); }
    void UnlockShared();
    void Unlock(bool exclusive);
    // Whether the thread holds a shared acquisition.
    bool IsReader(uint32_t threadId);

private:
    static constexpr uint64_t kNoOwner = ~0ULL;
    static constexpr int kInlineReaders = 4;
    struct ReaderEntry
    {
        uint32_t thread;
        int32_t count;
    };

    int32_t* FindReaderLocked(uint32_t thread);
    void AddReaderLocked(uint32_t thread);
    void RemoveReaderLocked(uint32_t thread);
    void LeaveWriterLocked();

    std::mutex m_state;
    std::condition_variable m_changed;
    int32_t m_readers = 0;
    int32_t m_writers = 0; // exclusive acquisitions held or waited for
    std::recursive_mutex m_exclusive;
    uint64_t m_owner = kNoOwner;
    int32_t m_ownerDepth = 0;
    ReaderEntry m_inline[kInlineReaders] = {};
    int32_t m_inlineUsed = 0;
    std::map<uint32_t, int32_t> m_moreReaders;
};

} // namespace Zel
