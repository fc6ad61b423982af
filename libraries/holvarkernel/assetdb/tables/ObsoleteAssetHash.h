#pragma once

#include "kuid/KUID.h"
#include "sync/ZelReadWriteLock.h"

#include <cstdint>
#include <vector>

class CXStream;
class KUIDSet;

// Which asset replaces which: records {old, direct, latest} found by their
// old KUID and by their latest one. Every record points at the end of its
// chain (no latest KUID is itself obsoleted), so every lookup is one step and
// the table never holds a cycle: an obsoletion that would close one is
// refused. Queries take the lock shared, changes exclusively; the lock is
// re-entrant, so a caller can make several changes as one step.
class ObsoleteAssetHash
{
public:
    static constexpr uint32_t kBuckets = 7919;
    static constexpr uint32_t kStreamFormat = 1;

    ObsoleteAssetHash();
    ~ObsoleteAssetHash();
    ObsoleteAssetHash(const ObsoleteAssetHash&) = delete;
    ObsoleteAssetHash& operator=(const ObsoleteAssetHash&) = delete;

    // False for a null KUID on either side and for a circular obsoletion
    // (logged as a warning to the engine log).
    bool AddObsoletion(const KUID& oldKuid, const KUID& newKuid);
    // The asset that finally replaces kuid, or the null KUID.
    KUID GetLatest(const KUID& kuid);
    // Adds every old KUID whose latest is kuid.
    void CollectObsoletedBy(const KUID& kuid, KUIDSet& out);
    // Adds every old KUID that kuid itself replaces (its direct entries,
    // whatever replaces kuid in turn).
    void CollectReplacedDirectly(const KUID& kuid, KUIDSet& out);
    void RemoveObsoletion(const KUID& oldKuid);
    void RemoveObsoletionsTo(const KUID& latest);
    void Clear();
    size_t GetCount();

    void LockForUpdate() { m_lock.LockExclusive(); }
    void UnlockForUpdate() { m_lock.Unlock(true); }

    // The table inside the asset database file (layout in the .cpp). A
    // stored record that is refused empties the table and fails the read.
    bool Read(CXStream& stream);
    void Write(CXStream& stream);

private:
    struct Record
    {
        KUID oldKuid;
        KUID directKuid;
        KUID latestKuid;
    };

    static uint32_t Bucket(const KUID& kuid) { return kuid.Hash() % kBuckets; }
    bool AddLocked(const KUID& oldKuid, const KUID& newKuid, const KUID& direct);
    Record* FindOld(const KUID& oldKuid) const;
    void InsertLatest(Record* record);
    void EraseLatest(Record* record);
    void EraseOld(Record* record);
    void ClearLocked();

    Zel::ReadWriteLock m_lock;
    std::vector<std::vector<Record*>> m_byOld;
    std::vector<std::vector<Record*>> m_byLatest;
    size_t m_count = 0;
};
