/*
 * Pairs a keyed task lock with the record found under it, and gives back both the task lock and
 * its use of the lock object when the holder lets go.
 */
#include "index/AssetRecordLock.h"

#include "index/AssetIndex.h"
#include "locks/HolvarTaskLock.h"

AssetRecordLock::AssetRecordLock(AssetIndex& index, const KUID& key, bool exclusive) : m_index(&index)
{
    KeyedTaskLock<KUID>* lock = index.AcquireKeyLock(key, exclusive);
    if (!lock)
        return;
    AssetIndexRec* record = index.FindRecordUnderIndexLock(key);
    // m_lock is still null here, so the destructor's Release would skip this lock; it has to be
    // given back by hand.
    if (!record) {
        HolvarTaskLock::Unlock(lock->lock);
        index.EnterHostLock(lock);
        index.ReleaseKeyLock(lock);
        return;
    }
    m_record = record;
    m_lock = lock;
}

AssetRecordLock::AssetRecordLock(const AssetRecordLock& other) : m_index(other.m_index), m_record(other.m_record)
{
    if (other.m_lock && m_index && HolvarTaskLock::TryLock(other.m_lock->lock, false)) {
        m_index->EnterHostLock(other.m_lock);
        // The copy's own Release unlocks and gives back once more, so the shared lock just taken
        // needs its own use counted.
        ++other.m_lock->useCount;
        m_index->LeaveHostLock(other.m_lock);
        m_lock = other.m_lock;
    }
}

AssetRecordLock& AssetRecordLock::operator=(const AssetRecordLock& other)
{
    // The same lock object (or none on both sides): nothing to do.
    if (m_lock == other.m_lock)
        return *this;
    // Must precede the assignments below: Release gives the old lock back through the old m_index.
    Release();
    m_index = other.m_index;
    m_record = other.m_record;
    m_lock = m_index ? m_index->AddUser(other.m_lock) : nullptr;
    return *this;
}

void AssetRecordLock::Release()
{
    if (m_lock && m_index) {
        HolvarTaskLock::Unlock(m_lock->lock);
        m_index->EnterHostLock(m_lock);
        m_index->ReleaseKeyLock(m_lock);
    }
    // Cleared so that a second Release, such as the destructor's, does nothing; m_index stays set.
    m_lock = nullptr;
    m_record = nullptr;
}
