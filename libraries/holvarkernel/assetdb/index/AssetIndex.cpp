/*
 * Keeps the asset records of the database in memory and finds them by KUID, next to the user
 * settings, obsoletion tables, patch notices and cached asset data. A lookup goes from the KUID's
 * hash to a slot, from the slot to an entry in a dense list, and from there to a record that
 * m_records owns. Changes to records take the record's key lock first and the index lock second;
 * plain lookups only count themselves as readers. Settings have a lock of their own, held from
 * construction until they are loaded or declared empty. A change sets dirty flags, which the
 * database writer takes to learn what is pending.
 */
#include "index/AssetIndex.h"

#include "fileops/KOBFileOperations.h"
#include "fileops/KOBResultsSink.h"
#include "index/AssetDataStore.h"
#include "index/AssetIndexTextTable.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "kuid/KUIDGenerator.h"
#include "log/ZelLogChannel.h"
#include "text/CXTextCompare.h"
#include "time/CXClock.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<AssetIndex::ConfigLoader> g_configLoader{nullptr};
std::atomic<AssetIndex::FirstRecordChangeHook> g_firstRecordChangeHook{nullptr};
std::atomic<uint32_t> g_obsoletionGeneration{1};

// How often a settings read looks again while the settings load.
constexpr int64_t kSettingsPollMillis = 10;

// A null text becomes the empty name, so section and key arguments may be null.
Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text ? text : "");
}

// A scoped hold of the settings lock, which waits until settings are loaded
// (or adopts a hold already taken).
class SettingsHold
{
public:
    // The wait here has no limit. Setters and CopySettings use this form, while the getters go
    // through HoldSettingsForRead, which gives up after a time, and then adopt its hold.
    explicit SettingsHold(SharedLock& lock) : m_lock(lock) { m_lock.Lock(true); }
    struct Adopt
    {};
    SettingsHold(SharedLock& lock, Adopt) : m_lock(lock) {}
    ~SettingsHold() { m_lock.Unlock(); }
    SettingsHold(const SettingsHold&) = delete;
    SettingsHold& operator=(const SettingsHold&) = delete;

private:
    SharedLock& m_lock;
};

// Lets the KUID generator reach the process's index. HasRecord may be called between LockIndex and
// UnlockIndex, because lookups notice that the calling thread already holds the index lock.
class GeneratorServices final : public KUIDGenerator::Services
{
public:
    void LockIndex() override { AssetIndex::Global().LockIndex(); }
    void UnlockIndex() override { AssetIndex::Global().UnlockIndex(); }
    bool HasRecord(const KUID& kuid) override { return AssetIndex::Global().IsKnown(kuid); }
    KUID ResolveObsoletion(const KUID& kuid) override { return AssetIndex::Global().ResolveObsoletion(kuid); }
    KUID ReadBaseSetting() override
    {
        return AssetIndex::Global().GetSettingKUID(KUIDGenerator::kSettingsSection, KUIDGenerator::kSettingsKey);
    }
    void WriteBaseSetting(const KUID& base) override
    {
        AssetIndex::Global().SetSettingKUID(KUIDGenerator::kSettingsSection, KUIDGenerator::kSettingsKey, base);
    }
};

int32_t BackupCountSetting()
{
    return KOBGetSettingInt("developer", "max_backup_folders", kKOBDefaultBackupFolders);
}

} // namespace

// The patch-notice list always carries its "version" 0, as every list read
// in does, so a fresh index writes what a reopened one writes back.
static TagContainer EmptyPatchNotices()
{
    TagContainer notices = TagContainer::MakeNew();
    notices.SetInt(TagContainer::MakeTagName("version"), 0);
    return notices;
}

// No scoped object owns the hold taken here. m_settingsReleased tells whether it has been given
// back, and LoadSettings, StartEmptySettings, UnloadSettings and the destructor go by that flag to
// keep locks and unlocks paired.
AssetIndex::AssetIndex() : m_patchNotices(EmptyPatchNotices()), m_productBuilds(TagContainer::MakeNew())
{
    // Settings readers wait until the settings have been loaded.
    m_settingsLock.Lock(true);
}

AssetIndex::~AssetIndex()
{
    if (!m_settingsReleased.load())
        m_settingsLock.Unlock();
}

AssetIndex& AssetIndex::Global()
{
    // Never destroyed: worker threads may still use it while the process exits.
    static AssetIndex* index = new AssetIndex();
    return *index;
}

namespace {

// Its address marks the calling thread as the index lock's holder.
thread_local const char t_indexMark = 0;

// Threads are numbered in the order of their first call and spread over the slots: with 8 slots
// the ninth thread shares slot 0 with the first. Sharing is harmless, since a slot holds a count
// and not an owner.
size_t ReaderSlotOfThread(size_t slots)
{
    static std::atomic<uint32_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed);
    return slot % slots;
}

} // namespace

// Holds nest: m_holds counts them and is touched only with m_indexLock held, so it needs no
// atomic. Just the outermost hold announces itself and waits for the counted readers to leave.
void AssetIndex::LockIndex()
{
    m_indexLock.lock();
    if (m_holds++ == 0) {
        m_indexHolder.store(&t_indexMark, std::memory_order_relaxed);
        // The flag must go up before the reader counts are read. A reader does the reverse,
        // counting itself and then looking at the flag, so with sequentially consistent order at
        // least one side sees the other, and no reader scans while the table changes.
        m_indexHeld.store(true);
        // Readers only scan a bucket: their counts fall back to zero at once.
        for (ReaderSlot& slot : m_readerSlots)
            while (slot.readers.load() != 0)
                std::this_thread::yield();
    }
}

void AssetIndex::UnlockIndex()
{
    // The marks are cleared while the mutex is still held; done later, they could wipe those of
    // the next holder. The release store lets a reader that sees the flag down also see the
    // changes made under the lock.
    if (--m_holds == 0) {
        m_indexHolder.store(nullptr, std::memory_order_relaxed);
        m_indexHeld.store(false, std::memory_order_release);
    }
    m_indexLock.unlock();
}

bool AssetIndex::IsIndexLockHeldByCaller()
{
    // Relaxed order is enough: a thread finds its own mark here only if it stored it itself, and
    // any other value, however old, compares unequal.
    return m_indexHolder.load(std::memory_order_relaxed) == &t_indexMark;
}

// Runs a short read without taking the mutex, as long as nobody holds the index. The read must not
// lock the index itself: LockIndex would then wait for this thread's own reader count to fall.
template <typename Read>
auto AssetIndex::ReadUnderIndexLock(Read read)
{
    // The holder reads directly. On the counted path it would find its own flag up, pass straight
    // through the nested lock below and loop for ever.
    if (IsIndexLockHeldByCaller())
        return read();
    std::atomic<int32_t>& readers = m_readerSlots[ReaderSlotOfThread(kReaderSlots)].readers;
    for (;;) {
        readers.fetch_add(1);
        if (!m_indexHeld.load())
            break;
        // A holder is in: wait for it without a count of our own.
        readers.fetch_sub(1, std::memory_order_release);
        // Taking and dropping the mutex is only a way to wait for the holder. The loop then counts
        // itself again and looks once more, because another holder may have come in meanwhile.
        m_indexLock.lock();
        m_indexLock.unlock();
    }
    auto result = read();
    // The release order pairs with the load in LockIndex, so a holder that sees the count at zero
    // starts its changes after this read has finished.
    readers.fetch_sub(1, std::memory_order_release);
    return result;
}

// Callers keep only the low bits, and the low bits of a product depend only on the low bits of its
// factors; the final shift folds higher bits down into them. The casts to uint32_t keep a negative
// id from being sign-extended.
uint64_t AssetIndex::HomeOf(const KUID& kuid)
{
    uint64_t h = uint64_t(uint32_t(kuid.userId)) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(uint32_t(kuid.contentId)) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(uint32_t(kuid.version)) * 0x165667B19E3779F9ull;
    return h ^ (h >> 29);
}

// Probes slot by slot from the key's home until the key or a free slot turns up. A slot holds the
// entry's place plus one, so 0 means free. The scan ends because ReserveSlotsLocked keeps at least
// half the slots free. Of several entries with one key, the first filed is found.
AssetIndexRec* AssetIndex::FindLocked(const KUID& kuid)
{
    if (m_slots.empty())
        return nullptr;
    // The mask works because the table size is a power of two: it starts at 1024 and only doubles.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(HomeOf(kuid)) & mask; m_slots[i]; i = (i + 1) & mask) {
        const Entry& entry = m_entryList[m_slots[i] - 1];
        if (entry.key == kuid)
            return entry.record;
    }
    return nullptr;
}

// The pointer is used after the read has ended. RemoveRecord does not destroy a record but parks
// it in m_removed, so a removal leaves the pointer valid; Reset does destroy the records.
AssetIndexRec* AssetIndex::FindRecordUnderIndexLock(const KUID& kuid)
{
    return ReadUnderIndexLock([&] { return FindLocked(kuid); });
}

// Files the entry in the first free slot from its home on; place 0 is stored as 1.
// ReserveSlotsLocked has to run first, since the loop ends only at a free slot.
void AssetIndex::PlaceLocked(uint32_t place)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(HomeOf(m_entryList[place].key)) & mask;
    while (m_slots[i])
        i = (i + 1) & mask;
    m_slots[i] = place + 1;
}

// Compares places and not keys, which tells entries with equal keys apart. The entry must be filed
// under this key: the loop does not stop at a free slot.
size_t AssetIndex::SlotOfLocked(const KUID& key, uint32_t place)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(HomeOf(key)) & mask;
    while (m_slots[i] != place + 1)
        i = (i + 1) & mask;
    return i;
}

// Grows the table until the given total fills at most half of it: 512 entries fit 1024 slots,
// while 513 need 1026 and lead to 2048. It never shrinks here.
void AssetIndex::ReserveSlotsLocked(uint64_t entries)
{
    uint64_t size = m_slots.empty() ? 1024 : m_slots.size();
    while (entries * 2 > size)
        size *= 2;
    if (size == m_slots.size())
        return;
    // After the swap the zeroed vector is the live table and old holds the previous slots, which
    // are filed again below. The entry list is untouched, so places stay valid.
    std::vector<uint32_t> old(size_t(size), 0);
    old.swap(m_slots);
    UpdateSlotsHintLocked();
    if (old.empty())
        return;
    // From a free slot round the whole table: each run of entries is filed
    // again front to back, so entries of one key keep their order.
    size_t start = 0;
    // This stops because the table was at most half full. Starting inside a run that wraps round
    // the end would file its tail before its front.
    while (old[start])
        ++start;
    for (size_t n = 0; n < old.size(); ++n) {
        const uint32_t slot = old[(start + n) % old.size()];
        if (slot)
            PlaceLocked(slot - 1);
    }
}

// Does not look for an entry with the same key; AddOrMergeRecord and CreateRecord check with
// FindLocked under the same hold. The table keeps a plain pointer, and m_records owns the record.
void AssetIndex::InsertLocked(AssetIndexRec* record)
{
    ReserveSlotsLocked(m_entries + 1);
    m_entryList.push_back({record->kuid, record});
    PlaceLocked(uint32_t(m_entryList.size() - 1));
    ++m_entries;
}

// Entries with equal keys are not merged: each gets a slot, and lookups answer the earlier one.
void AssetIndex::InsertManyLocked(const Entry* entries, uint64_t count)
{
    if (count == 0)
        return;
    // One growth for the whole load, then each entry in the given order.
    ReserveSlotsLocked(m_entries + count);
    const size_t first = m_entryList.size();
    m_entryList.insert(m_entryList.end(), entries, entries + count);
    for (size_t i = first; i < m_entryList.size(); ++i)
        PlaceLocked(uint32_t(i));
    m_entries += count;
}

// Null has two meanings here: the record is unknown, or the calling thread does not hold the index
// lock.
AssetIndexRec* AssetIndex::FindRecordIfIndexLockHeld(const KUID& kuid)
{
    if (!IsIndexLockHeldByCaller())
        return nullptr;
    return FindLocked(kuid);
}

bool AssetIndex::IsKnown(const KUID& kuid)
{
    return ReadUnderIndexLock([&] { return FindLocked(kuid) != nullptr; });
}

void AssetIndex::StampChange()
{
    // The quiet periods that read the stamp are seconds long: a stamp less
    // than a millisecond old is left as it is, so threads locking records at
    // once do not all write one word.
    const int64_t now = CXClock::MonotonicNanos();
    const int64_t last = m_lastChangeNanos.load(std::memory_order_relaxed);
    if (now - last >= 1000000 || now < last)
        m_lastChangeNanos.store(now);
}

// Nanoseconds of the monotonic clock turned into seconds: 1,500,000,000 becomes 1.5.
double AssetIndex::GetLastChangeTime()
{
    return double(m_lastChangeNanos.load()) / 1e9;
}

// Must follow each change of the slot array. LockRecord reads the pair without the index lock and
// may see an old pointer with a new mask, which is tolerable because the result serves a prefetch
// and is never dereferenced.
void AssetIndex::UpdateSlotsHintLocked()
{
    m_slotsHint.store(m_slots.empty() ? nullptr : m_slots.data(), std::memory_order_relaxed);
    m_slotsHintMask.store(m_slots.empty() ? 0 : m_slots.size() - 1, std::memory_order_relaxed);
}

// The slot address is computed as an integer, since the hinted array may already have been freed
// and arithmetic on such a pointer is undefined. The change stamp moves even if the KUID turns out
// to have no record.
AssetRecordLock AssetIndex::LockRecord(const KUID& kuid, bool exclusive)
{
    PrefetchKey(kuid);
    // A stale hint prefetches a line of no use, and a prefetch never faults.
    if (const uint32_t* slots = m_slotsHint.load(std::memory_order_relaxed))
        __builtin_prefetch(reinterpret_cast<const void*>(
            uintptr_t(slots) +
            sizeof(uint32_t) * (size_t(HomeOf(kuid)) & m_slotsHintMask.load(std::memory_order_relaxed))));
    // Records in use put the background write off.
    StampChange();
    return AssetRecordLock(*this, kuid, exclusive);
}

// A record that has gone since the operation was queued ends it quietly. The operation gets a
// holder of its own, which it may release or pass on as RefreshStatus does, while the first one
// lives until the operation returns.
void AssetIndex::RunDeferredOperation(const KUID& key, DeferredOperation operation)
{
    AssetRecordLock holder(*this, key, true);
    if (!holder)
        return;
    AssetRecordLock copy(holder);
    operation(&copy);
}

// Ends in one of three ways: the record is added, merged into the existing one, or refused as a
// conflicting duplicate. Only the last, a null KUID or a failed key lock answers false; a merge
// that changed nothing still answers true. The sink may be null.
bool AssetIndex::AddOrMergeRecord(const AssetIndexRec& scanned, KOBResultsSink* results)
{
    if (scanned.kuid.IsNull())
        return false;
    // The key lock comes before the index lock, as in CreateRecord and RemoveRecord. Taking them
    // the other way round could deadlock against those.
    KeyedTaskLock<KUID>* keyLock = AcquireKeyLock(scanned.kuid, true);
    if (!keyLock)
        return false;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Name("asset_kuid"), scanned.kuid.ToString());
    bool added = false;
    bool merged = false;
    bool changed = false;
    {
        AssetIndexHold hold(*this);
        if (AssetIndexRec* existing = FindLocked(scanned.kuid)) {
            merged = scanned.MergeInto(*existing, changed);
        } else {
            // The record goes to the end of the display list, behind the sorted part, so
            // m_sortedCount stays right without a new sort.
            m_records.push_back(std::make_unique<AssetIndexRec>(scanned));
            AssetIndexRec* record = m_records.back().get();
            InsertLocked(record);
            m_display.push_back(record);
            added = true;
        }
    }
    HolvarTaskLock::Unlock(keyLock->lock);
    EnterHostLock(keyLock);
    ReleaseKeyLock(keyLock);
    // The flags are set after the change. A database write that slips in between saves the record
    // and leaves the flag for one needless write, whereas marking first, outside the index hold,
    // could lose the addition.
    if (added) {
        // A new record is an addition the database file must not lose.
        MarkDirty(kDirtyRecordsAdded | kDirtyRecords);
        if (results)
            results->AddEntry(1, CXString("$kobtask_repair_added"), parameters, scanned.kuid);
        return true;
    }
    if (merged) {
        // A merge that left the record as it was neither dirties the database nor reports
        // anything.
        if (changed) {
            MarkDirty(kDirtyRecords);
            if (results)
                results->AddEntry(1, CXString("$kobtask_repair_merged"), parameters, scanned.kuid);
        }
        return true;
    }
    if (results)
        results->AddEntry(3, CXString("$kobtask_repair_conflict_duplicate"), parameters, scanned.kuid);
    return false;
}

// A null KUID asks the generator for a new one. If the KUID already has a record, the holder
// returned is for that record and the name is ignored. An empty holder means that no KUID or no
// key lock could be had.
AssetRecordLock AssetIndex::CreateRecord(const KUID& requested, const char* name)
{
    const KUID kuid = requested.IsNull() ? KUIDGenerator::NewKUID() : requested;
    if (kuid.IsNull())
        return AssetRecordLock();
    KeyedTaskLock<KUID>* keyLock = AcquireKeyLock(kuid, true);
    if (!keyLock)
        return AssetRecordLock();
    {
        AssetIndexHold hold(*this);
        if (!FindLocked(kuid)) {
            // Marking before the insertion loses nothing here, because the writer takes the flags
            // under the index lock, which is held until the record is in. The first-change hook
            // may therefore run with that lock held.
            MarkDirty(kDirtyRecordsAdded);
            auto record = std::make_unique<AssetIndexRec>(kuid);
            record->name = CXString(name && *name ? name : "New Asset");
            record->RebuildSearchTags();
            AssetIndexRec* added = record.get();
            m_records.push_back(std::move(record));
            InsertLocked(added);
            m_display.push_back(added);
        }
    }
    // The holder takes the lock again (re-entrant for this owner); the key
    // lock taken here is given back.
    AssetRecordLock holder(*this, kuid, true);
    HolvarTaskLock::Unlock(keyLock->lock);
    EnterHostLock(keyLock);
    ReleaseKeyLock(keyLock);
    return holder;
}

// Needs a holder of this index with an exclusive lock and a record, else it answers false and
// changes nothing. The record leaves the slots, the entry list, the display list and m_records
// under one index hold; relations, caches and dependants follow after it.
bool AssetIndex::RemoveRecord(AssetRecordLock& holder)
{
    AssetIndexRec* record = holder.Record();
    if (!record || holder.Index() != this || !holder.Lock() || !holder.Lock()->lock.IsExclusive())
        return false;
    const KUID kuid = record->kuid;
    {
        AssetIndexHold hold(*this);
        if (m_slots.empty())
            return false;
        const size_t mask = m_slots.size() - 1;
        size_t at = size_t(HomeOf(kuid)) & mask;
        // Matches the record's address and not its key, so that with several entries for one KUID
        // the right one goes.
        while (m_slots[at] && m_entryList[m_slots[at] - 1].record != record)
            at = (at + 1) & mask;
        if (!m_slots[at])
            return false;
        const uint32_t place = m_slots[at] - 1;
        // Later entries of the run move back into the gap unless that would
        // put them before their home; the run stays without gaps.
        for (size_t next = (at + 1) & mask; m_slots[next]; next = (next + 1) & mask) {
            const size_t home = size_t(HomeOf(m_entryList[m_slots[next] - 1].key)) & mask;
            // With 8 slots, a gap at 2 and an entry at 4: home 3 lies after the gap, so the entry
            // stays; home 1 means it moves to 2. The second half handles the wrap: with the gap at
            // 7 and an entry at 0, home 0 stays and home 6 moves into 7.
            const bool stays = at <= next ? (at < home && home <= next) : (at < home || home <= next);
            if (stays)
                continue;
            m_slots[at] = m_slots[next];
            at = next;
        }
        // By now this is the slot vacated last, not necessarily the one the record was found in.
        m_slots[at] = 0;
        // The last entry of the list fills the gap in it.
        const uint32_t last = uint32_t(m_entryList.size() - 1);
        // With five entries, removing place 1 moves place 4 there, and its slot changes from 5 to
        // 2. The slot has to be found while the entry is still at its old place, and after the run
        // was closed up, since that may have moved it.
        if (place != last) {
            m_slots[SlotOfLocked(m_entryList[last].key, last)] = place + 1;
            m_entryList[place] = m_entryList[last];
        }
        m_entryList.pop_back();
        --m_entries;
        const auto shown = std::find(m_display.begin(), m_display.end(), record);
        if (shown != m_display.end()) {
            // The sorted part shrinks only if the record lay in it: with 10 sorted, losing
            // position 3 leaves 9 and losing position 10 leaves 10.
            if (uint64_t(shown - m_display.begin()) < m_sortedCount)
                --m_sortedCount;
            m_display.erase(shown);
        }
        const auto owned = std::find_if(m_records.begin(), m_records.end(),
                                        [&](const std::unique_ptr<AssetIndexRec>& r) { return r.get() == record; });
        if (owned != m_records.end()) {
            // The record is parked until Reset instead of destroyed. DropConfigCacheEntry below
            // still reads its KUID, and pointers from lookups and snapshots may still be in use.
            m_removed.push_back(std::move(*owned));
            m_records.erase(owned);
        }
    }
    // The holder gives up the record but keeps its lock, so the KUID stays locked until its
    // relations have been taken out.
    holder.m_record = nullptr;
    MarkDirty(kDirtyRecordsAdded | kDirtyRecords);
    DropConfigCacheEntry(record);
    // The dependants are looked up before the relations go: they still name it.
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependants(kuid, dependants);
    AssetRelationTable::Dependencies().SetRelations(kuid, KUIDSet(), this);
    AssetRelationTable::Groups().SetRelations(kuid, KUIDSet());
    KOBDeleteScriptCache(kuid);
    for (const KUID& dependant : dependants)
        QueueDeferredOperation(dependant, &AssetRelationTable::UpdateDependencyStatus);
    holder.Release();
    QueueStatusRefreshForRecord(kuid);
    return true;
}

// If the holder has no record, RemoveRecord answers false, so an unknown KUID needs no check of
// its own.
bool AssetIndex::RemoveRecordByKUID(const KUID& kuid)
{
    AssetRecordLock holder = LockRecord(kuid, true);
    return RemoveRecord(holder);
}

// A deferred call only raises the flag that IsSortPending reports; the next direct call sorts and
// lowers it. Only the display list is reordered. Records with equal names may come out in any
// order, since std::sort is not stable.
void AssetIndex::SortRecords(bool defer)
{
    if (defer) {
        AssetIndexHold hold(*this);
        m_sortPending = true;
        return;
    }
    AssetIndexHold hold(*this);
    m_sortPending = false;
    m_sortedCount = m_display.size();
    std::sort(m_display.begin(), m_display.end(), [](const AssetIndexRec* a, const AssetIndexRec* b) {
        return CXCompareNatural(a->DisplayName().Text(), b->DisplayName().Text()) < 0;
    });
    StampChange();
}

bool AssetIndex::IsSortPending()
{
    AssetIndexHold hold(*this);
    return m_sortPending;
}

uint64_t AssetIndex::GetSortedCount()
{
    AssetIndexHold hold(*this);
    return m_sortedCount;
}

uint64_t AssetIndex::GetRecordCount()
{
    AssetIndexHold hold(*this);
    return m_entries;
}

// The list is a copy and may be walked without the lock. Records removed meanwhile remain
// readable, but the pointers do not survive Reset.
std::vector<AssetIndexRec*> AssetIndex::SnapshotRecords()
{
    AssetIndexHold hold(*this);
    std::vector<AssetIndexRec*> records;
    records.reserve(m_records.size());
    for (const auto& record : m_records)
        records.push_back(record.get());
    return records;
}

std::vector<AssetIndexRec*> AssetIndex::SnapshotDisplayOrder()
{
    AssetIndexHold hold(*this);
    return m_display;
}

// Destroys the records, parked ones included, so no pointer to a record may be in use any more.
// Afterwards settings readers wait again until LoadSettings or StartEmptySettings is called.
void AssetIndex::Reset()
{
    {
        AssetIndexHold hold(*this);
        // Swapping with an empty vector gives the memory back, which clear() need not do. The
        // prefetch hint has to be dropped with it.
        std::vector<uint32_t>().swap(m_slots);
        UpdateSlotsHintLocked();
        std::vector<Entry>().swap(m_entryList);
        m_entries = 0;
        m_display.clear();
        m_records.clear();
        m_removed.clear();
        AssetIndexTextTable::Global().Purge();
        m_sortedCount = 0;
        m_sortPending = false;
        // The emptied index counts as having nothing to write, so the reset by itself does not
        // cause the database file to be overwritten.
        m_dirty.store(0);
        m_allKnownTable.Clear();
        m_installedTable.Clear();
        m_repairLevel = 0;
        m_patchNotices = EmptyPatchNotices();
        m_productBuilds = TagContainer::MakeNew();
        m_cachedData = TagContainer();
        m_triedPackages.clear();
    }
    UnloadSettings();
    // The relation tables belong to the process's index.
    if (this == &Global()) {
        // These tables exist once per process. Resetting an index made on the side must leave them
        // alone.
        AssetRelationTable::Dependencies().Clear();
        AssetRelationTable::Groups().Clear();
        AssetDataStore::Global().Clear();
    }
    ClearConfigCache();
    ClearFreeLocks();
}

uint32_t AssetIndex::ObsoletionGeneration()
{
    return g_obsoletionGeneration.load();
}

// Marks the process's index, whichever index the change was made in. That is why AddObsoletion and
// SetObsoletedAssets also mark their own.
void AssetIndex::BumpObsoletionGeneration()
{
    g_obsoletionGeneration.fetch_add(1);
    Global().MarkDirty(kDirtyRecords);
}

int32_t AssetIndex::GetRepairLevel()
{
    AssetIndexHold hold(*this);
    return m_repairLevel;
}

// The level only rises: with 3 set, a call with 2 changes nothing and leaves the index unmarked.
void AssetIndex::RaiseRepairLevel(int32_t level)
{
    AssetIndexHold hold(*this);
    if (level > m_repairLevel) {
        m_repairLevel = level;
        MarkDirty(kDirtyRepairLevel);
    }
}

// Clears the level only if the given one covers it: with 2 set, a call with 1 leaves it, while 2
// or 3 sets it to 0.
void AssetIndex::ClearRepairLevel(int32_t level)
{
    AssetIndexHold hold(*this);
    if (level >= m_repairLevel && m_repairLevel != 0) {
        m_repairLevel = 0;
        MarkDirty(kDirtyRepairLevel);
    }
}

bool AssetIndex::AreLocalisedNamesStale()
{
    AssetIndexHold hold(*this);
    return m_namesStale;
}

// Shares the dirty flag of the repair level, so a change of either marks both as pending.
void AssetIndex::SetLocalisedNamesStale(bool stale)
{
    AssetIndexHold hold(*this);
    if (stale != m_namesStale) {
        m_namesStale = stale;
        MarkDirty(kDirtyRepairLevel);
    }
}

// At -1 the call is ignored and nothing is marked. Otherwise the mark only rises, so 5 leaves 7
// standing, but the flags are set even when it does not move.
void AssetIndex::OnOnlineSettingsChanged(int32_t value)
{
    AssetIndexHold hold(*this);
    if (m_onlineHighWater == -1)
        return;
    if (value > m_onlineHighWater)
        m_onlineHighWater = value;
    MarkDirty(kDirtyRecordsAdded | kDirtyOnlineSettings);
}

int32_t AssetIndex::GetOnlineHighWater()
{
    AssetIndexHold hold(*this);
    return m_onlineHighWater;
}

void AssetIndex::SetOnlineHighWater(int32_t value)
{
    AssetIndexHold hold(*this);
    m_onlineHighWater = value;
}

// Notices are numbered from patch-0 without gaps; the first missing number ends the list. One is
// pending if it was never prompted or if its reminder time has passed. A prompted notice without a
// reminder does not count.
bool AssetIndex::IsPatchPending()
{
    AssetIndexHold hold(*this);
    const int64_t now = CXClock::RealtimeNanos() / 1000000000;
    for (int32_t i = 0;; ++i) {
        const Zel::PString name = Name(CXString::Format("patch-%d", i).Text());
        if (!m_patchNotices.HasTag(name))
            return false;
        const TagContainer notice = m_patchNotices.GetSoup(name);
        if (notice.GetInt(Name("prompted"), 0) == 0)
            return true;
        const Zel::PString reminder = notice.GetString(Name("reminder"));
        // The time is decimal text in Unix seconds, as SetPatchReminder writes it. A reminder for
        // 1000 is not due at 1000 but from 1001 on.
        if (reminder.Text() && *reminder.Text() && int64_t(std::strtoull(reminder.Text(), nullptr, 10)) < now)
            return true;
    }
}

void AssetIndex::SetPatchReminder(uint64_t unixSeconds)
{
    AssetIndexHold hold(*this);
    const CXString text = CXString::Format("%llu", static_cast<unsigned long long>(unixSeconds));
    for (int32_t i = 0;; ++i) {
        const Zel::PString name = Name(CXString::Format("patch-%d", i).Text());
        if (!m_patchNotices.HasTag(name))
            break;
        // Nothing is written back after the two settings below: the code relies on GetOrAddSoup
        // answering the stored container itself.
        TagContainer notice = m_patchNotices.GetOrAddSoup(name);
        notice.SetInt(Name("prompted"), 1);
        notice.SetString(Name("reminder"), text.ToPString());
    }
}

// Takes over a list only if its version is 0, which a missing version also reads as; for any other
// the present list stays. The copy keeps the index apart from the caller's container.
void AssetIndex::ReadPatchNotices(const TagContainer& notices)
{
    AssetIndexHold hold(*this);
    if (notices.GetInt(Name("version"), 0) == 0) {
        m_patchNotices = TagContainer::MakeNew();
        m_patchNotices.CopyFrom(notices);
    }
    m_patchNotices.SetInt(Name("version"), 0);
}

void AssetIndex::ClearPatchList()
{
    AssetIndexHold hold(*this);
    m_patchNotices = EmptyPatchNotices();
}

TagContainer AssetIndex::CopyPatchNotices()
{
    AssetIndexHold hold(*this);
    TagContainer copy = TagContainer::MakeNew();
    copy.CopyFrom(m_patchNotices);
    return copy;
}

void AssetIndex::SetProductBuild(int32_t product, int32_t build)
{
    AssetIndexHold hold(*this);
    m_productBuilds.SetInt(Name(CXString::Format("product_build_%d", product).Text()), build);
}

TagContainer AssetIndex::CopyProductBuilds()
{
    AssetIndexHold hold(*this);
    TagContainer copy = TagContainer::MakeNew();
    copy.CopyFrom(m_productBuilds);
    return copy;
}

// The data is nested by user id, then by the KUID's text, then by key. Without create, missing
// levels are only read and never added; with it, each level on the way is made. No key means the
// whole container of the asset.
TagContainer AssetIndex::GetCachedAssetData(const KUID& kuid, const char* key, bool create)
{
    AssetIndexHold hold(*this);
    const Zel::PString user = Name(CXString::Format("%d", kuid.userId).Text());
    const Zel::PString asset = kuid.ToString();
    if (!create) {
        TagContainer level = m_cachedData.GetSoup(user).GetSoup(asset);
        return key && *key ? level.GetSoup(Name(key)) : level;
    }
    TagContainer level = m_cachedData.GetOrAddSoup(user).GetOrAddSoup(asset);
    if (!key || !*key)
        return level;
    // Has to be asked before GetOrAddSoup adds the key, or the addition would never be noticed.
    // Changes made later inside a container that already exists do not set the flag here.
    if (!level.HasTag(Name(key)))
        MarkDirty(kDirtyCachedData);
    return level.GetOrAddSoup(Name(key));
}

bool AssetIndex::HasCachedAssetData(const KUID& kuid, const char* key)
{
    AssetIndexHold hold(*this);
    const TagContainer level =
        m_cachedData.GetSoup(Name(CXString::Format("%d", kuid.userId).Text())).GetSoup(kuid.ToString());
    // Without a key the question is whether the asset's level holds anything, so a level that
    // exists but is empty answers false.
    return key && *key ? level.HasTag(Name(key)) : level.GetTagCount() != 0;
}

void AssetIndex::ForgetCachedAssetData(const KUID& kuid)
{
    AssetIndexHold hold(*this);
    const Zel::PString user = Name(CXString::Format("%d", kuid.userId).Text());
    if (m_cachedData.HasTag(user)) {
        TagContainer level = m_cachedData.GetOrAddSoup(user);
        level.RemoveTag(kuid.ToString());
        // The user's level goes with its last asset, so empty levels do not pile up in what is
        // saved.
        if (level.GetTagCount() == 0)
            m_cachedData.RemoveTag(user);
    }
    MarkDirty(kDirtyCachedData);
}

void AssetIndex::ClearCachedAssetData()
{
    AssetIndexHold hold(*this);
    m_cachedData = TagContainer();
    MarkDirty(kDirtyCachedData);
}

// fetch_or answers the flags from before, so of several threads just one sees kDirtyRecordsAdded
// appear, and the hook runs once until the flags are taken or reset. It runs on the calling
// thread, under whatever locks the caller holds.
void AssetIndex::MarkDirty(uint32_t flags)
{
    const uint32_t before = m_dirty.fetch_or(flags);
    StampChange();
    if ((flags & kDirtyRecordsAdded) && !(before & kDirtyRecordsAdded))
        if (const FirstRecordChangeHook hook = g_firstRecordChangeHook.load())
            hook(*this);
}

void AssetIndex::SetFirstRecordChangeHook(FirstRecordChangeHook hook)
{
    g_firstRecordChangeHook.store(hook);
}

uint32_t AssetIndex::GetDirtyFlags()
{
    return m_dirty.load();
}

// Reading and clearing are one step: a flag set at the same moment is either in the answer or
// stays pending, never lost.
uint32_t AssetIndex::TakeDirtyFlags()
{
    return m_dirty.exchange(0);
}

void AssetIndex::SetConfigLoader(ConfigLoader loader)
{
    g_configLoader.store(loader);
}

// Answers from a small ring of recent configurations. Loading happens outside the lock so that
// slow file reads do not block other threads; two threads may therefore load the same record at
// once and fill two slots.
TagContainer AssetIndex::GetCachedConfig(AssetIndexRec* record)
{
    if (!record)
        return TagContainer();
    {
        std::lock_guard<std::mutex> hold(m_configLock);
        for (const auto& [kuid, container] : m_configSlots)
            if (kuid == record->kuid && container.IsAssigned())
                return container;
    }
    // The record's own files unless a loader was installed in their place.
    const ConfigLoader loader = g_configLoader.load();
    TagContainer loaded;
    if (loader)
        loaded = loader(*record);
    else if (!record->LoadConfig(loaded))
        loaded = TagContainer();
    std::lock_guard<std::mutex> hold(m_configLock);
    // The slots are reused in turn: with 4 of them, slot 3 is followed by slot 0. A failed load
    // takes a slot too, but the lookup skips unassigned containers, so the next call tries again.
    m_lastConfigSlot = (m_lastConfigSlot + 1) % kConfigCacheSlots;
    StampChange();
    m_configSlots[size_t(m_lastConfigSlot)] = {record->kuid, loaded};
    return loaded;
}

void AssetIndex::ClearConfigCache()
{
    std::lock_guard<std::mutex> hold(m_configLock);
    for (auto& slot : m_configSlots)
        slot = {KUID::Null(), TagContainer()};
}

// Goes through the whole ring without stopping at the first match, because one KUID can occupy
// several slots.
void AssetIndex::DropConfigCacheEntry(const AssetIndexRec* record)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> hold(m_configLock);
    for (auto& slot : m_configSlots)
        if (slot.first == record->kuid)
            slot = {KUID::Null(), TagContainer()};
}

// Settings.

bool AssetIndex::HoldSettingsForRead(const char* caller)
{
    // True leaves the settings lock held, and the caller must adopt it with SettingsHold::Adopt so
    // that it is released. False leaves nothing held, and the caller answers its default.
    if (m_settingsLock.TryLock(true))
        return true;
    // Loaded settings are held only for a moment; before they are loaded the
    // wait is bounded on the kernel clock.
    const int64_t deadline = CXClock::MonotonicMillis() + kSettingsWaitMillis;
    while (!m_settingsReleased.load()) {
        if (CXClock::MonotonicMillis() >= deadline) {
            Zel::LogWarning("AssetIndex::%s> the settings were not loaded within %d s; the default is used", caller,
                            int(kSettingsWaitMillis / 1000));
            return false;
        }
        CXClock::SleepMillis(kSettingsPollMillis);
    }
    m_settingsLock.Lock(true);
    return true;
}

TagContainer AssetIndex::GetSettingsSection(const char* section)
{
    if (!HoldSettingsForRead("GetSettingsSection"))
        return TagContainer();
    SettingsHold hold(m_settingsLock, SettingsHold::Adopt{});
    return m_settings.GetSoup(Name(section));
}

int32_t AssetIndex::GetSettingInt(const char* section, const char* key, int32_t defaultValue)
{
    if (!HoldSettingsForRead("GetSettingInt"))
        return defaultValue;
    SettingsHold hold(m_settingsLock, SettingsHold::Adopt{});
    return m_settings.GetSoup(Name(section)).GetInt(Name(key), defaultValue);
}

KUID AssetIndex::GetSettingKUID(const char* section, const char* key)
{
    if (!HoldSettingsForRead("GetSettingKUID"))
        return KUID::Null();
    SettingsHold hold(m_settingsLock, SettingsHold::Adopt{});
    return m_settings.GetSoup(Name(section)).GetAsKUID(Name(key), KUID::Null());
}

Zel::PString AssetIndex::GetSettingString(const char* section, const char* key)
{
    if (!HoldSettingsForRead("GetSettingString"))
        return Zel::PString();
    SettingsHold hold(m_settingsLock, SettingsHold::Adopt{});
    return m_settings.GetSoup(Name(section)).GetString(Name(key));
}

// Stores and signals only a real change. The hold ends before OnSettingsChanged, which runs a
// foreign hook and may read a setting itself, taking the same lock.
void AssetIndex::SetSettingInt(const char* section, const char* key, int32_t value)
{
    {
        SettingsHold hold(m_settingsLock);
        // For the value 5 the default is -6, so the two can never be equal by chance.
        TagContainer stored = m_settings.GetSoup(Name(section));
        // The negated value as default: a missing key always counts as changed.
        if (stored.GetInt(Name(key), ~value) == value)
            return;
        m_settings.GetOrAddSoup(Name(section)).SetInt(Name(key), value);
    }
    OnSettingsChanged(section);
}

// A missing key reads as the null KUID, so storing null where nothing is stored counts as no
// change.
void AssetIndex::SetSettingKUID(const char* section, const char* key, const KUID& value)
{
    {
        SettingsHold hold(m_settingsLock);
        if (m_settings.GetSoup(Name(section)).GetAsKUID(Name(key), KUID::Null()) == value)
            return;
        m_settings.GetOrAddSoup(Name(section)).SetKUID(Name(key), value);
    }
    OnSettingsChanged(section);
}

void AssetIndex::SetSettingString(const char* section, const char* key, const Zel::PString& value)
{
    {
        SettingsHold hold(m_settingsLock);
        // Interned: equal texts are one string; a missing key reads as empty.
        const Zel::PString stored = m_settings.GetSoup(Name(section)).GetString(Name(key));
        if (stored == value || (stored.Length() == 0 && value.Length() == 0))
            return;
        m_settings.GetOrAddSoup(Name(section)).SetString(Name(key), value);
    }
    OnSettingsChanged(section);
}

void AssetIndex::SetSettingsSection(const char* section, TagContainer container)
{
    {
        SettingsHold hold(m_settingsLock);
        if (m_settings.GetSoup(Name(section)).Equals(container, false))
            return;
        // The settings may still be an unassigned container here, as after StartEmptySettings, and
        // need one to put the section in.
        m_settings.EnsureCreated();
        m_settings.SetSoup(Name(section), container);
    }
    OnSettingsChanged(section);
}

bool AssetIndex::DeleteSettingsSection(const char* section)
{
    {
        SettingsHold hold(m_settingsLock);
        if (!m_settings.HasTag(Name(section)))
            return false;
        m_settings.RemoveTag(Name(section));
    }
    OnSettingsChanged(section);
    return true;
}

namespace {
std::atomic<AssetIndex::SettingsChangeHook> s_settingsChangeHook{nullptr};
} // namespace

AssetIndex::SettingsChangeHook AssetIndex::SetSettingsChangeHook(SettingsChangeHook hook)
{
    // The hook replaced is returned, so a caller can put it back later.
    return s_settingsChangeHook.exchange(hook);
}

void AssetIndex::OnSettingsChanged(const char* section)
{
    if (SettingsChangeHook hook = s_settingsChangeHook.load())
        hook(section ? section : "");
    if (section && std::string_view(section) == "developer") {
        // The default of -1 tells a missing setting from a stored 0: without a stored count no
        // thinning starts, while 0 does start it.
        const int32_t count = GetSettingInt("developer", "max_backup_folders", -1);
        if (count >= 0)
            StartThinBackups(count);
    }
    MarkDirty(kDirtySettings);
}

// May be called before the first load or again later. In the first case the hold from the
// constructor or from UnloadSettings is still in force; in the second it is taken anew. Either way
// the settings are replaced under the lock and released once at the end.
void AssetIndex::LoadSettings(const TagContainer& settings)
{
    std::lock_guard<std::mutex> state(m_settingsStateLock);
    if (m_settingsReleased.load())
        m_settingsLock.Lock(true);
    m_settings = TagContainer::MakeNew();
    m_settings.CopyFrom(settings);
    // Raised before the unlock: a reader polling this flag then goes on to the lock and waits
    // there for the short rest.
    m_settingsReleased.store(true);
    m_settingsLoaded.store(true);
    m_settingsLock.Unlock();
    // What was loaded is what the file holds: nothing to write back.
}

void AssetIndex::StartEmptySettings()
{
    std::lock_guard<std::mutex> state(m_settingsStateLock);
    m_settingsLoaded.store(true);
    // The exchange makes a second call harmless, as the lock is given back only by the call that
    // finds the flag down.
    if (!m_settingsReleased.exchange(true))
        m_settingsLock.Unlock();
}

// Takes the settings lock back and keeps it, which first waits for a reader still inside. If the
// settings were never released, the lock is already held and must not be taken twice.
void AssetIndex::UnloadSettings()
{
    std::lock_guard<std::mutex> hold(m_settingsStateLock);
    if (m_settingsReleased.exchange(false))
        m_settingsLock.Lock(true);
    m_settingsLoaded.store(false);
    m_settings = TagContainer();
}

bool AssetIndex::AreSettingsLoaded()
{
    return m_settingsLoaded.load();
}

TagContainer AssetIndex::CopySettings()
{
    SettingsHold hold(m_settingsLock);
    TagContainer copy = TagContainer::MakeNew();
    copy.CopyFrom(m_settings);
    return copy;
}

// The database's settings functions.

int32_t KOBGetSettingInt(const char* section, const char* key, int32_t defaultValue)
{
    return AssetIndex::Global().GetSettingInt(section, key, defaultValue);
}

bool KOBGetSettingBool(const char* section, const char* key, bool defaultValue)
{
    return KOBGetSettingInt(section, key, defaultValue ? 1 : 0) != 0;
}

KUID KOBGetSettingKUID(const char* section, const char* key)
{
    return AssetIndex::Global().GetSettingKUID(section, key);
}

Zel::PString KOBGetSettingString(const char* section, const char* key)
{
    return AssetIndex::Global().GetSettingString(section, key);
}

TagContainer KOBGetSettingsSection(const char* section)
{
    return AssetIndex::Global().GetSettingsSection(section);
}

bool KOBSetSettingInt(const char* section, const char* key, int32_t value)
{
    // The true below means that the value is now set, not that it changed; the KUID and string
    // setters answer the same way.
    AssetIndex::Global().SetSettingInt(section, key, value);
    return true;
}

bool KOBSetSettingBool(const char* section, const char* key, bool value)
{
    return KOBSetSettingInt(section, key, value ? 1 : 0);
}

bool KOBSetSettingKUID(const char* section, const char* key, const KUID& value)
{
    AssetIndex::Global().SetSettingKUID(section, key, value);
    return true;
}

bool KOBSetSettingString(const char* section, const char* key, const Zel::PString& value)
{
    AssetIndex::Global().SetSettingString(section, key, value);
    return true;
}

// An empty container deletes the section instead of storing it. The answer is then whether there
// was a section to delete.
bool KOBSetSettingsSection(const char* section, TagContainer container)
{
    if (container.GetTagCount() == 0)
        return KOBDeleteSettingsSection(section);
    AssetIndex::Global().SetSettingsSection(section, container);
    return true;
}

bool KOBDeleteSettingsSection(const char* section)
{
    return AssetIndex::Global().DeleteSettingsSection(section);
}

// The generator object is static because the KUID generator keeps using it after this call. The
// services look up the process's index at each call, so nothing here is bound to its present
// contents.
void KOBInstallIndexServices()
{
    static GeneratorServices generator;
    KUIDGenerator::SetServices(&generator);
    // Obsoletion families of the dependency queries come from the all-known table.
    AssetRelationTable::SetObsoletionLookups(
        [](const KUID& kuid) { return AssetIndex::Global().AllKnownObsoletions().GetLatest(kuid); },
        [](const KUID& kuid, KUIDSet& replaced) { AssetIndex::Global().GetObsoletedBy(kuid, replaced); });
    KOBSetBackupCountReader(&BackupCountSetting);
}

namespace {

// The replacing asset counts for the installed table.
bool IsInstalledRecord(const AssetIndexRec* record)
{
    // A record counts as installed only if it is both enabled locally and has files; null answers
    // false.
    return record && (record->status0 & AssetIndexRec::kLocallyEnabled) && record->HasFiles();
}

} // namespace

// Records that newKuid replaces oldKuid, in the all-known table in any case and in the installed
// one only for an installed replacement. If B is itself replaced by an installed C, adding A to B
// also files A to C there, even when B is not installed.
void AssetIndex::AddObsoletion(const KUID& oldKuid, const KUID& newKuid)
{
    if (oldKuid.IsNull() || newKuid.IsNull())
        return;
    m_allKnownTable.AddObsoletion(oldKuid, newKuid);
    const KUID installedLatest = m_installedTable.GetLatest(newKuid);
    {
        // Each record lock ends with its block, so this method never holds two at once, which
        // could deadlock against a thread locking the same pair in the other order.
        AssetRecordLock holder = LockRecord(newKuid, false);
        if (IsInstalledRecord(holder.Record()))
            m_installedTable.AddObsoletion(oldKuid, newKuid);
    }
    if (!installedLatest.IsNull()) {
        AssetRecordLock holder = LockRecord(installedLatest, false);
        if (IsInstalledRecord(holder.Record()))
            m_installedTable.AddObsoletion(oldKuid, installedLatest);
    }
    BumpObsoletionGeneration();
    MarkDirty(kDirtyRecords);
}

// Files all that the record declares obsolete, taken from the list if one is given and otherwise
// from its configuration. Earlier entries are not removed, and result is added to, not cleared.
void AssetIndex::SetObsoletedAssets(AssetRecordLock& holder, KUIDSet& result, const KUIDSet* list)
{
    AssetIndexRec* record = holder.Record();
    if (!record)
        return;
    KUIDSet declared;
    if (list) {
        declared = *list;
    } else {
        const TagContainer config = GetCachedConfig(record);
        ReadObsoleteList(config, record->kuid, declared);
    }
    const auto add = [&](ObsoleteAssetHash& table) {
        for (const KUID& old : declared)
            table.AddObsoletion(old, record->kuid);
    };
    // Both tables are locked in the same order here and below, all-known first. A thread taking
    // them the other way round could deadlock with this one.
    m_allKnownTable.LockForUpdate();
    m_installedTable.LockForUpdate();
    add(m_allKnownTable);
    m_installedTable.UnlockForUpdate();
    m_allKnownTable.UnlockForUpdate();
    if (IsInstalledRecord(record)) {
        m_allKnownTable.LockForUpdate();
        m_installedTable.LockForUpdate();
        add(m_installedTable);
        m_installedTable.UnlockForUpdate();
        m_allKnownTable.UnlockForUpdate();
    }
    BumpObsoletionGeneration();
    MarkDirty(kDirtyRecords);
    for (const KUID& old : declared)
        result.Insert(old);
}

void AssetIndex::GetObsoletedBy(const KUID& kuid, KUIDSet& out)
{
    if (!kuid.IsNull())
        m_allKnownTable.CollectObsoletedBy(kuid, out);
}

// An asset without a known replacement resolves to itself, so callers get null only for null.
KUID AssetIndex::ResolveObsoletion(const KUID& kuid)
{
    if (kuid.IsNull())
        return kuid;
    const KUID latest = m_allKnownTable.GetLatest(kuid);
    return latest.IsNull() ? kuid : latest;
}

KUID AssetIndex::ResolveLocalObsoletion(const KUID& kuid)
{
    if (kuid.IsNull())
        return kuid;
    const KUID latest = m_installedTable.GetLatest(kuid);
    return latest.IsNull() ? kuid : latest;
}

void AssetIndex::ClearObsoletionTables()
{
    m_allKnownTable.Clear();
    m_installedTable.Clear();
    BumpObsoletionGeneration();
}

// Adds the assets that the configuration lists and, without their being listed, the lower versions
// of the asset itself. The set is not cleared first.
void AssetIndex::ReadObsoleteList(const TagContainer& config, const KUID& self, KUIDSet& out)
{
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("obsolete-table"));
    for (uint64_t i = 0; i < table.GetTagCount(); ++i) {
        const KUID kuid = table.GetAsKUID(table.GetTagName(i), KUID::Null());
        // Entries with the asset's own user and content id are skipped whatever their version, so
        // an asset cannot declare itself or a later version of itself obsolete.
        if (kuid.IsNull() || (kuid.userId == self.userId && kuid.contentId == self.contentId))
            continue;
        out.Insert(kuid);
    }
    // Version 3 adds versions 0, 1 and 2; version 0 has none below it. Negative user ids and
    // versions from 127 up add nothing.
    if (self.userId >= 0 && self.version > 0 && self.version < 127)
        for (int32_t version = 0; version < self.version; ++version)
            out.Insert(KUID(self.userId, self.contentId, version));
}

namespace {

// The deferred status refresh: only a record with cached results to drop.
void RefreshStatus(AssetRecordLock* holder)
{
    // Each path gives the holder up, either by releasing it or by handing it to Refresh.
    AssetIndexRec* record = holder ? holder->Record() : nullptr;
    if (!record) {
        if (holder)
            holder->Release();
        return;
    }
    // A record with nothing cached has nothing to go stale and is left alone. A validation result
    // does not count while a new validation is under way.
    const bool cached =
        (record->status1 & AssetIndexRec::kMissingDependenciesKnown) ||
        (record->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown) ||
        ((record->cacheFlags & AssetIndexRec::kValidated) && !(record->cacheFlags & AssetIndexRec::kValidating));
    if (cached)
        record->Refresh(false, *holder, nullptr);
    else
        holder->Release();
}

} // namespace

// Queues the assets that depend on this one, not the asset itself. Their cached status may rest on
// whether it is present.
void AssetIndex::QueueStatusRefreshForRecord(const KUID& kuid)
{
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependants(kuid, dependants);
    for (const KUID& dependant : dependants)
        QueueDeferredOperation(dependant, &RefreshStatus);
}

// The dependants are gathered in one set first, so an asset that depends on several of the given
// ones is queued once.
void AssetIndex::QueueStatusRefreshForDependants(const KUIDSet& kuids)
{
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependantsOfSet(kuids, dependants);
    for (const KUID& dependant : dependants)
        QueueDeferredOperation(dependant, &RefreshStatus);
}
