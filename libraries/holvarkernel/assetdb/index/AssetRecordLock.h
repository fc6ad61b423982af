#pragma once

#include "index/KeyedTaskLock.h"
#include "kuid/KUID.h"

class AssetIndex;
class AssetIndexRec;

// A scoped holder of one asset's lock that carries the asset's record. The
// record is null when the asset is unknown or the lock was refused (a
// deadlock): callers test the record, not the lock. A copy takes the lock
// again shared without waiting and may carry the record without the lock.
class AssetRecordLock
{
public:
    AssetRecordLock() = default;
    AssetRecordLock(AssetIndex& index, const KUID& key, bool exclusive);
    AssetRecordLock(const AssetRecordLock& other);
    AssetRecordLock& operator=(const AssetRecordLock& other);
    ~AssetRecordLock() { Release(); }

    AssetIndexRec* Record() const { return m_record; }
    AssetIndexRec* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }
    bool HoldsLock() const { return m_lock != nullptr; }
    KeyedTaskLock<KUID>* Lock() const { return m_lock; }
    AssetIndex* Index() const { return m_index; }

    // Unlocks and gives the lock object back; the holder is then empty.
    void Release();

private:
    friend class AssetIndex;

    AssetIndex* m_index = nullptr;
    AssetIndexRec* m_record = nullptr;
    KeyedTaskLock<KUID>* m_lock = nullptr;
};
