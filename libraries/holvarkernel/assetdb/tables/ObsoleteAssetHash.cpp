// The obsoletion table's stream form (big-endian):
//
//   size  meaning
//   4     format, u32: 1 (0: records without their direct KUID)
//   ...   records: latest KUID, old KUID, and (format 1) direct KUID
//   8     end mark: the null KUID
//
// A KUID is 8 bytes: the content id, u32, then the packed word, u32:
// (version << 25) | (user id & 0x1FFFFFF). The null KUID is FF x 8.

#include "tables/ObsoleteAssetHash.h"

#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"

#include <algorithm>

namespace {

class Exclusive
{
public:
    explicit Exclusive(Zel::ReadWriteLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~Exclusive() { m_lock.Unlock(true); }

private:
    Zel::ReadWriteLock& m_lock;
};

class Shared
{
public:
    explicit Shared(Zel::ReadWriteLock& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~Shared() { m_lock.Unlock(false); }

private:
    Zel::ReadWriteLock& m_lock;
};

// A read that meets a stream error, or comes after one, is the null KUID.
KUID ReadKUID(CXStream& stream)
{
    uint32_t content = 0, packed = 0;
    stream.ReadU32BE(content).ReadU32BE(packed);
    if (stream.HasFailed())
        return KUID::Null();
    return KUID::Unpack(packed, int32_t(content));
}

void WriteKUID(CXStream& stream, const KUID& kuid)
{
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    stream.WriteU32BE(uint32_t(content)).WriteU32BE(packed);
}

} // namespace

ObsoleteAssetHash::ObsoleteAssetHash() : m_byOld(kBuckets), m_byLatest(kBuckets) {}

ObsoleteAssetHash::~ObsoleteAssetHash()
{
    ClearLocked();
}

ObsoleteAssetHash::Record* ObsoleteAssetHash::FindOld(const KUID& oldKuid) const
{
    for (Record* record : m_byOld[Bucket(oldKuid)]) {
        if (record->oldKuid == oldKuid)
            return record;
    }
    return nullptr;
}

void ObsoleteAssetHash::InsertLatest(Record* record)
{
    // Records of one key lie together, newest first.
    std::vector<Record*>& bucket = m_byLatest[Bucket(record->latestKuid)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if ((*it)->latestKuid == record->latestKuid) {
            bucket.insert(it, record);
            return;
        }
    }
    bucket.push_back(record);
}

void ObsoleteAssetHash::EraseLatest(Record* record)
{
    std::vector<Record*>& bucket = m_byLatest[Bucket(record->latestKuid)];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), record), bucket.end());
}

void ObsoleteAssetHash::EraseOld(Record* record)
{
    std::vector<Record*>& bucket = m_byOld[Bucket(record->oldKuid)];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), record), bucket.end());
}

bool ObsoleteAssetHash::AddObsoletion(const KUID& oldKuid, const KUID& newKuid)
{
    if (oldKuid.IsNull() || newKuid.IsNull())
        return false;
    Exclusive hold(m_lock);
    return AddLocked(oldKuid, newKuid, newKuid);
}

bool ObsoleteAssetHash::AddLocked(const KUID& oldKuid, const KUID& newKuid, const KUID& direct)
{
    if (oldKuid.IsNull() || newKuid.IsNull())
        return false;
    KUID latest = newKuid;
    if (const Record* chain = FindOld(newKuid))
        latest = chain->latestKuid;
    if (latest == oldKuid) {
        Zel::LogWarning("ObsoleteAssetHash::AddObsoletion> circular obsoletion (old=%s new=%s direct=%s)",
                        oldKuid.ToString().TextOrEmpty(), latest.ToString().TextOrEmpty(),
                        direct.ToString().TextOrEmpty());
        return false;
    }
    // Whatever ended at old now ends where old's replacement ends.
    std::vector<Record*> repoint;
    for (Record* record : m_byLatest[Bucket(oldKuid)]) {
        if (record->latestKuid == oldKuid)
            repoint.push_back(record);
    }
    for (Record* record : repoint) {
        EraseLatest(record);
        record->latestKuid = latest;
        InsertLatest(record);
    }
    if (Record* existing = FindOld(oldKuid)) {
        EraseOld(existing);
        EraseLatest(existing);
        delete existing;
        --m_count;
    }
    Record* record = new Record{oldKuid, direct, latest};
    m_byOld[Bucket(oldKuid)].push_back(record);
    InsertLatest(record);
    ++m_count;
    return true;
}

KUID ObsoleteAssetHash::GetLatest(const KUID& kuid)
{
    Shared hold(m_lock);
    const Record* record = FindOld(kuid);
    return record ? record->latestKuid : KUID::Null();
}

void ObsoleteAssetHash::CollectObsoletedBy(const KUID& kuid, KUIDSet& out)
{
    Shared hold(m_lock);
    for (const Record* record : m_byLatest[Bucket(kuid)]) {
        if (record->latestKuid == kuid)
            out.Insert(record->oldKuid);
    }
}

void ObsoleteAssetHash::CollectReplacedDirectly(const KUID& kuid, KUIDSet& out)
{
    if (kuid.IsNull())
        return;
    Shared hold(m_lock);
    // A direct entry shares its chain's end: kuid's latest, or kuid itself.
    const Record* above = FindOld(kuid);
    const KUID latest = above ? above->latestKuid : kuid;
    for (const Record* record : m_byLatest[Bucket(latest)]) {
        if (record->directKuid == kuid)
            out.Insert(record->oldKuid);
    }
}

void ObsoleteAssetHash::RemoveObsoletion(const KUID& oldKuid)
{
    Exclusive hold(m_lock);
    if (Record* record = FindOld(oldKuid)) {
        EraseOld(record);
        EraseLatest(record);
        delete record;
        --m_count;
    }
}

void ObsoleteAssetHash::RemoveObsoletionsTo(const KUID& latest)
{
    Exclusive hold(m_lock);
    std::vector<Record*> gone;
    for (Record* record : m_byLatest[Bucket(latest)]) {
        if (record->latestKuid == latest)
            gone.push_back(record);
    }
    for (Record* record : gone) {
        EraseLatest(record);
        EraseOld(record);
        delete record;
        --m_count;
    }
}

void ObsoleteAssetHash::ClearLocked()
{
    // Every record is counted and filed in both tables: an empty hash has
    // nothing to walk its thousands of buckets for (an index's reset clears
    // it, and most indexes hold no obsoletion).
    if (m_count == 0)
        return;
    for (std::vector<Record*>& bucket : m_byOld) {
        for (Record* record : bucket)
            delete record;
        bucket.clear();
    }
    for (std::vector<Record*>& bucket : m_byLatest)
        bucket.clear();
    m_count = 0;
}

void ObsoleteAssetHash::Clear()
{
    Exclusive hold(m_lock);
    ClearLocked();
}

size_t ObsoleteAssetHash::GetCount()
{
    Shared hold(m_lock);
    return m_count;
}

void ObsoleteAssetHash::Write(CXStream& stream)
{
    Shared hold(m_lock);
    stream.WriteU32BE(kStreamFormat);
    for (const std::vector<Record*>& bucket : m_byOld) {
        for (const Record* record : bucket) {
            WriteKUID(stream, record->latestKuid);
            WriteKUID(stream, record->oldKuid);
            WriteKUID(stream, record->directKuid);
        }
    }
    WriteKUID(stream, KUID::Null());
}

bool ObsoleteAssetHash::Read(CXStream& stream)
{
    Exclusive hold(m_lock);
    ClearLocked();
    uint32_t format = 0;
    stream.ReadU32BE(format);
    for (;;) {
        const KUID first = ReadKUID(stream);
        if (first.IsNull())
            return true;
        const KUID oldKuid = ReadKUID(stream);
        const KUID direct = format != 0 ? ReadKUID(stream) : first;
        if (!AddLocked(oldKuid, first, direct)) {
            ClearLocked();
            return false;
        }
    }
}
