#pragma once

#include "containers/TagContainer.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "index/HolvarLockerHost.h"
#include "kuid/KUID.h"
#include "sync/SharedLock.h"
#include "tables/ObsoleteAssetHash.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HolvarAssetAccessor;
class KOBFilterElement;
class KOBResultsSink;
class KUIDBlockList;
class KUIDSet;

// The in-memory asset database: one record per known asset, found by KUID
// through an open hash table, kept in load order and in
// display order, with the per-asset locks of its lock host, a small cache of
// configuration containers and the user settings (see AssetIndex's settings
// operations). There is one in the process (Global); it is made on first use.
//
// Lock order, outermost first: an asset's task lock, the index lock, the
// configuration cache's lock, the host lock (the stripe of one key). Nobody
// waits for an asset's lock while holding the index lock. The settings lock
// stands apart: it is held only around settings work, never while waiting for
// anything else.
//
// The index lock has one holder at a time, recursively; the look-ups that
// only read the hash (a record holder's, IsKnown's and a search's) take it
// shared instead, as readers counted in per-thread slots, so threads looking
// records up at once do not queue. A reader takes nothing else while it reads
// and waits for a holder only with no reader count of its own, so it adds no
// edge to the order above.
class AssetIndex : public HolvarLockerHost<KUID>
{
public:
    static constexpr int kConfigCacheSlots = 8;

    // Change bits of MarkDirty.
    static constexpr uint32_t kDirtyRecordsAdded = 1;
    static constexpr uint32_t kDirtyRecords = 2;
    static constexpr uint32_t kDirtyOnlineSettings = 8;
    static constexpr uint32_t kDirtyRepairLevel = 16;
    static constexpr uint32_t kDirtyCachedData = 32;
    static constexpr uint32_t kDirtySettings = 64;
    static constexpr uint32_t kDirtyPatchNotices = 128;
    static constexpr uint32_t kDirtyAssetData = 2048;

    AssetIndex();
    ~AssetIndex() override;

    static AssetIndex& Global();

    // Locks the asset and finds its record (stamping the last-change time).
    AssetRecordLock LockRecord(const KUID& kuid, bool exclusive);
    bool IsKnown(const KUID& kuid);
    bool IsKnownKUID(const KUID& kuid) { return IsKnown(kuid); }
    // The caller holds the index lock already.
    bool IsIndexLockHeldByCaller();
    // The record without its asset lock, for code already under the index lock.
    AssetIndexRec* FindRecordIfIndexLockHeld(const KUID& kuid);
    AssetIndexRec* FindRecordIfLocked(const KUID& kuid) { return FindRecordIfIndexLockHeld(kuid); }

    // Adds a scanned record as a new asset, or merges it into the record of
    // its KUID (AssetIndexRec::MergeInto). False for the null KUID, a refused
    // lock or a merge that fails, which is reported as a conflict.
    bool AddOrMergeRecord(const AssetIndexRec& scanned, KOBResultsSink* results);
    // The record of a KUID locked exclusively, made (named "New Asset" when no
    // name is given) when the index has none; a null KUID gets a new one from
    // the KUID generator. Empty when the lock is refused.
    AssetRecordLock CreateRecord(const KUID& kuid, const char* name);
    // Reads the asset at the storage (kind 0 original copy, 1 local copy, 2
    // edit folder) and adds or merges it; a record whose files changed is
    // validated again and raises the repair level.
    bool AddAssetFromAccessor(HolvarAssetAccessor* storage, int32_t kind, KOBResultsSink* results);
    // Takes the held record (locked exclusively) out of the index: the hash,
    // both lists and the relation tables; its compiled scripts are deleted
    // and the assets that depend on it get their status worked out again.
    // The record's memory stays until the next Reset (snapshots and copies of
    // holders may still read it); the holder is left empty. False for an
    // empty or shared holder.
    bool RemoveRecord(AssetRecordLock& holder);
    // Locks the KUID exclusively and removes its record; false when there is none.
    bool RemoveRecordByKUID(const KUID& kuid);
    // Queues, for every asset depending on the KUID's (or set's) obsoletion
    // family, a refresh of its cached dependency and validation results; each
    // runs when that asset's lock is next free.
    void QueueStatusRefreshForRecord(const KUID& kuid);
    void QueueStatusRefreshForDependants(const KUIDSet& kuids);
    // Sorts the display list now, or only marks it for the next search.
    void SortRecords(bool defer);
    bool IsSortPending();
    uint64_t GetSortedCount();
    uint64_t GetRecordCount();
    // Copies of the record pointers in load or display order, taken under the
    // index lock. Records live until the next Reset.
    std::vector<AssetIndexRec*> SnapshotRecords();
    std::vector<AssetIndexRec*> SnapshotDisplayOrder();
    // Empties the index (settings wait for the next load again).
    void Reset();

    // Seconds on the kernel clock of the last record use or change.
    double GetLastChangeTime();
    void MarkDirty(uint32_t flags);
    // Called when bit 1 (records added) becomes pending, possibly under the
    // index lock: the database moves its live file aside then. Null removes it.
    using FirstRecordChangeHook = void (*)(AssetIndex& index);
    static void SetFirstRecordChangeHook(FirstRecordChangeHook hook);
    uint32_t GetDirtyFlags();
    uint32_t TakeDirtyFlags();

    // The configuration cache: 8 slots, reused round-robin. A miss reads the
    // record's own files (AssetIndexRec::LoadConfig) unless a loader is set.
    using ConfigLoader = TagContainer (*)(AssetIndexRec& record);
    static void SetConfigLoader(ConfigLoader loader);
    TagContainer GetCachedConfig(AssetIndexRec* record);
    void ClearConfigCache();
    void DropConfigCacheEntry(const AssetIndexRec* record);

    // The index lock: recursive, short non-blocking work only.
    void LockIndex();
    void UnlockIndex();

    // User settings: sections of typed keys. Every access waits until the
    // settings have been loaded (or a fresh database was started); a read
    // waits at most kSettingsWaitMillis of the kernel clock and then gives
    // its default, with a log line (another program may keep the database
    // for as long as it runs).
    static constexpr int64_t kSettingsWaitMillis = 60000;
    TagContainer GetSettingsSection(const char* section);
    int32_t GetSettingInt(const char* section, const char* key, int32_t defaultValue);
    KUID GetSettingKUID(const char* section, const char* key);
    Zel::PString GetSettingString(const char* section, const char* key);
    void SetSettingInt(const char* section, const char* key, int32_t value);
    void SetSettingKUID(const char* section, const char* key, const KUID& value);
    void SetSettingString(const char* section, const char* key, const Zel::PString& value);
    void SetSettingsSection(const char* section, TagContainer container);
    bool DeleteSettingsSection(const char* section);
    // Loading: replaces the settings container and lets settings readers in.
    // It marks nothing changed: the settings are the database file's own.
    void LoadSettings(const TagContainer& settings);
    // A fresh database: no stored settings, readers let in.
    void StartEmptySettings();
    // The settings dropped and readers held until the next load (the records
    // stay): as a database that has not yet read its settings.
    void UnloadSettings();
    bool AreSettingsLoaded();
    // A copy of the whole settings container, for writing the database.
    TagContainer CopySettings();
    // Told the section's name after every change of the settings, outside
    // the settings lock (the online services take the "internet" section's
    // account and connection values from here). The values themselves are
    // never logged. Null removes it; returns the previous one.
    using SettingsChangeHook = void (*)(const char* section);
    static SettingsChangeHook SetSettingsChangeHook(SettingsChangeHook hook);

    // Obsoletion: the all-known table holds every obsoletion a known asset
    // declares, installed or not; the installed table those whose replacing
    // asset is locally enabled and has files. Lock order: all-known, then
    // installed, both after the index lock.
    ObsoleteAssetHash& AllKnownObsoletions() { return m_allKnownTable; }
    ObsoleteAssetHash& InstalledObsoletions() { return m_installedTable; }
    // newKuid replaces oldKuid; also installed when newKuid's record (or what
    // replaces it among installed assets) is installed.
    void AddObsoletion(const KUID& oldKuid, const KUID& newKuid);
    // Records the KUIDs the held asset replaces (its "obsolete-table" when no
    // list is given) and adds them to result. Entries already there stay.
    void SetObsoletedAssets(AssetRecordLock& holder, KUIDSet& result, const KUIDSet* list);
    // The database file ("assets.hdx", layout in AssetDatabaseFile.h).
    // WriteDatabase serialises the index (true when the stream reports no
    // error; blockStarts, when given, receives where each row starts);
    // ReadDatabase replaces the index with the stream's contents (false for a
    // foreign or damaged file). The file forms go through a temporary file
    // that replaces the target only when complete, and log a file that does
    // not read as needing repair.
    bool WriteDatabase(CXStream& stream, std::vector<uint64_t>* blockStarts = nullptr);
    bool ReadDatabase(CXStream& stream);
    bool WriteDatabaseFile(const CXString& path);
    bool LoadDatabaseFile(const CXString& path);

    // Whether the KUIDs the held record's configuration (given, or the
    // cached one) declares obsolete, put into declared, differ from what the
    // obsoletion tables hold for it: the all-known table's entries, and the
    // installed table's for an installed, enabled record (any entry there
    // for another).
    bool ObsoletionsChanged(AssetRecordLock& holder, KUIDSet& declared, const TagContainer* config);
    // Takes every obsoletion that names the KUID as the replacing asset out
    // of both tables; the KUIDs concerned (those it replaced, and itself) go
    // into concerned.
    void WithdrawObsoletions(const KUID& kuid, KUIDSet& concerned);
    // After the held record's files may have changed: storages that no
    // longer open (or are empty) are dropped; an unchanged signature ends it
    // (true). Otherwise the size is to be measured again, and a record with
    // a storage is filled again from its configuration and refreshed (false
    // while it is open for editing or when the configuration does not read);
    // one without storage loses its dependencies and its obsoletions. The
    // holder is released once the record was refreshed.
    bool RefreshRecord(AssetRecordLock& holder);
    // Adds every KUID the given one replaces (all-known table).
    void GetObsoletedBy(const KUID& kuid, KUIDSet& out);
    // The newest KUID replacing kuid among all known / installed assets, or
    // kuid itself; the null KUID passes through.
    KUID ResolveObsoletion(const KUID& kuid);
    KUID ResolveLocalObsoletion(const KUID& kuid);
    void ClearObsoletionTables();
    // The KUIDs a configuration declares obsolete: its "obsolete-table"
    // without the asset's own user and content id, plus, for a user id of 0
    // or more, the asset's own lower versions.
    static void ReadObsoleteList(const TagContainer& config, const KUID& self, KUIDSet& out);

    // The obsoletion generation: moves whenever the obsoletion tables change,
    // so records work out again whether they are obsolete.
    static uint32_t ObsoletionGeneration();
    static void BumpObsoletionGeneration();

    // Small persistent state kept with the database file.
    int32_t GetRepairLevel();
    void RaiseRepairLevel(int32_t level);
    void ClearRepairLevel(int32_t level);
    bool AreLocalisedNamesStale();
    void SetLocalisedNamesStale(bool stale);
    // The highest revision of the online settings seen while the database is
    // open; -1 while it is closed, when changes of those settings are not the
    // database's concern. A change (value: its revision) raises the mark and
    // marks the database changed (kinds 1 and 8); while the mark is -1 it
    // does nothing.
    void OnOnlineSettingsChanged(int32_t value);
    int32_t GetOnlineHighWater();
    void SetOnlineHighWater(int32_t value);

    // Patch notices: "patch-0", "patch-1" ... each with "prompted" and a
    // "reminder" time (decimal seconds since 1970).
    bool IsPatchPending();
    void SetPatchReminder(uint64_t unixSeconds);
    // Adopts a list whose "version" is 0; the stored list ends at version 0.
    void ReadPatchNotices(const TagContainer& notices);
    void ClearPatchList();
    TagContainer CopyPatchNotices();

    // The product builds installed: int tags "product_build_<n>", one per
    // product number, kept in the order first set.
    void SetProductBuild(int32_t product, int32_t build);
    TagContainer CopyProductBuilds();

    // Per-asset cached data: user id ("%d"), then the KUID's text, then the
    // key. With create a missing leaf is made (and marked for writing); an
    // empty key gives the asset's whole container.
    TagContainer GetCachedAssetData(const KUID& kuid, const char* key, bool create);
    bool HasCachedAssetData(const KUID& kuid, const char* key);
    void ForgetCachedAssetData(const KUID& kuid);
    void ClearCachedAssetData();

    // Appends the KUID of every record the filter accepts to results, in
    // display order (sorting first when a sort is pending). Four jobs of the
    // worker pool share one cursor over the display list; a record the cheap
    // pass cannot decide is asked again under its own lock, shared.
    void FindAssets(const KOBFilterElement& filter, KUIDBlockList& results);
    // The process's shutting-down flag, which ends searches early; the
    // program installs it (until then nothing shuts down).
    using ShutdownQuery = bool (*)();
    static void SetShutdownQuery(ShutdownQuery query);

    // Prebuilt packages and the content service's listing (packages/).
    // Adds the KUIDs the manifest of <root>/<package> lists; true when its
    // "assets" has a child.
    bool ReadPackageAssetList(const char* root, const char* package, KUIDSet& kuids);
    // Whether a received patch list differs from the kept patch notices.
    bool PatchListDiffers(const TagContainer& received);
    // A kept notice has "patch-to" different from "patch-from".
    bool HasAppliedPatches();
    // Registers the assets of a package as built-in records and keeps its
    // prebuilt data up to date for this build; completed counts finished
    // registrations when given.
    bool ParseAssetPackage(const char* root, const char* package, bool registerAssets, bool pristine,
                           KOBResultsSink* results, std::atomic<int32_t>* completed, bool force, bool markForSort);
    bool AddPackagedAsset(HolvarAssetAccessor* storage, const KUID& kuid, const TagContainer& entry,
                          const TagContainer& config, bool pristine, bool base, KOBResultsSink* results);
    // A record exists, has a storage and is built in.
    bool IsInstalledBuiltIn(const KUID& kuid);
    // Records stored in the package whose KUIDs it no longer lists lose that copy.
    bool RemoveStalePackageLocations(const char* package, const KUIDSet& kuids);
    // The refused-package set: packages whose prebuilt download was tried or
    // refused, so each is fetched at most once a run (until Reset).
    // TryPackageOnce adds the name and is false when it was there already.
    bool TryPackageOnce(const Zel::PString& package);
    void RefusePackage(const Zel::PString& package);
    bool IsPackageRefused(const Zel::PString& package);
    // The "config-cache.chump" of a package folder, cached once read.
    static bool GetFolderConfigCache(const CXString& folder, TagContainer& out);
    static void ClearFolderConfigCaches();
    // The content service's gzip-compressed listing of assets it offers,
    // refused when it inflates beyond maxBytes.
    static constexpr uint64_t kMaxListingBytes = 256ull << 20;
    bool ParseAssetIndexGZIP(const CXString& path);
    bool ParseAssetIndexGZIP(const CXString& path, uint64_t maxBytes);
    bool ParseAssetIndex(const TagContainer& listing);

    // A key beside its record, so that a look-up reads no record.
    struct Entry
    {
        KUID key;
        AssetIndexRec* record;
    };

private:
    friend class AssetRecordLock;
    friend class AssetDatabaseFile;

    // Where a key's probe starts: a mix of all three fields.
    static uint64_t HomeOf(const KUID& kuid);
    // Makes room for that many entries (the table stays at most half full),
    // keeping the order in which entries of one key are found.
    void ReserveSlotsLocked(uint64_t entries);
    // Files the entry at that place of the entry list in the table.
    void PlaceLocked(uint32_t place);
    // The table slot that holds the place; the table has it.
    size_t SlotOfLocked(const KUID& key, uint32_t place);
    AssetIndexRec* FindLocked(const KUID& kuid);
    AssetIndexRec* FindRecordUnderIndexLock(const KUID& kuid);
    void InsertLocked(AssetIndexRec* record);
    // Inserts many records at once, each bucket's in the given order after
    // the entries it has: the entries are grouped by bucket first, so each
    // bucket grows once and is written in one run (a load inserts 100,000
    // records into buckets spread over megabytes).
    void InsertManyLocked(const Entry* entries, uint64_t count);
    void StampChange();
    void RunDeferredOperation(const KUID& key, DeferredOperation operation) override;
    void OnSettingsChanged(const char* section);
    // Takes the settings lock for a read once the settings are loaded;
    // false, logged for the caller, when they were not within the bound.
    bool HoldSettingsForRead(const char* caller);
    void ReleaseSettingsHold();

    // Runs a read of the hash table under the index lock taken shared (or
    // under the caller's own hold).
    template <typename Read>
    auto ReadUnderIndexLock(Read read);

    // Index lock and its hold count; the holding thread's mark, and whether
    // a holder is in or on its way in (readers then step aside).
    std::recursive_mutex m_indexLock;
    int32_t m_holds = 0;
    std::atomic<const void*> m_indexHolder{nullptr};
    std::atomic<bool> m_indexHeld{false};
    static constexpr size_t kReaderSlots = 16;
    struct alignas(64) ReaderSlot
    {
        std::atomic<int32_t> readers{0};
    };
    ReaderSlot m_readerSlots[kReaderSlots];

    // The entries, in the order they were added (a removal moves the last
    // one into the gap), and the hash table over them: places in the list
    // plus one (0: a free slot), four bytes a slot so that the table of a
    // large database stays in the processor's nearer caches. Linear probing
    // over a power-of-two table; entries of one key lie in the table in the
    // order they were added, so the first added is found.
    std::vector<Entry> m_entryList;
    std::vector<uint32_t> m_slots;
    // Where the slots lie and their mask, set under the index lock whenever
    // the table is remade: a record holder prefetches its key's slot with
    // them before it takes the key's lock, so the table's cache miss overlaps
    // the locking. Only prefetched, never read through.
    std::atomic<const uint32_t*> m_slotsHint{nullptr};
    std::atomic<size_t> m_slotsHintMask{0};
    void UpdateSlotsHintLocked();
    uint64_t m_entries = 0;
    std::vector<std::unique_ptr<AssetIndexRec>> m_records;
    // Removed records, freed by Reset.
    std::vector<std::unique_ptr<AssetIndexRec>> m_removed;
    std::vector<AssetIndexRec*> m_display;
    uint64_t m_sortedCount = 0;
    bool m_sortPending = false;

    ObsoleteAssetHash m_allKnownTable;
    ObsoleteAssetHash m_installedTable;

    // Kept between reading and writing the database file.
    bool m_reservedFlag = false;
    uint32_t m_reservedWord = 0;
    int32_t m_repairLevel = 0;
    bool m_namesStale = false;
    int32_t m_onlineHighWater = -1;
    TagContainer m_patchNotices;
    TagContainer m_productBuilds;
    TagContainer m_cachedData;

    // One search job: claims candidates from the shared cursor.
    struct SearchHit
    {
        uint32_t position;
        KUID kuid;
    };
    void SearchPart(const KOBFilterElement& filter, std::vector<SearchHit>& hits, uint32_t& cursor);

    // Package names whose prebuilt download was tried or refused (packages/),
    // under the index lock.
    std::vector<Zel::PString> m_triedPackages;

    std::atomic<int64_t> m_lastChangeNanos{0};
    std::atomic<uint32_t> m_dirty{0};

    std::mutex m_configLock;
    std::array<std::pair<KUID, TagContainer>, kConfigCacheSlots> m_configSlots;
    int m_lastConfigSlot = kConfigCacheSlots - 1;

    // Settings: the container, the lock around it and the two state bytes.
    SharedLock m_settingsLock;
    TagContainer m_settings;
    std::atomic<bool> m_settingsReleased{false};
    std::atomic<bool> m_settingsLoaded{false};
    std::mutex m_settingsStateLock;
};

// A scoped hold of an index's lock.
class AssetIndexHold
{
public:
    explicit AssetIndexHold(AssetIndex& index = AssetIndex::Global()) : m_index(index) { m_index.LockIndex(); }
    ~AssetIndexHold() { m_index.UnlockIndex(); }
    AssetIndexHold(const AssetIndexHold&) = delete;
    AssetIndexHold& operator=(const AssetIndexHold&) = delete;

private:
    AssetIndex& m_index;
};

// The settings functions of the database, on the global index.
int32_t KOBGetSettingInt(const char* section, const char* key, int32_t defaultValue);
bool KOBGetSettingBool(const char* section, const char* key, bool defaultValue);
KUID KOBGetSettingKUID(const char* section, const char* key);
Zel::PString KOBGetSettingString(const char* section, const char* key);
TagContainer KOBGetSettingsSection(const char* section);
bool KOBSetSettingInt(const char* section, const char* key, int32_t value);
bool KOBSetSettingBool(const char* section, const char* key, bool value);
bool KOBSetSettingKUID(const char* section, const char* key, const KUID& value);
bool KOBSetSettingString(const char* section, const char* key, const Zel::PString& value);
// An empty container deletes the section.
bool KOBSetSettingsSection(const char* section, TagContainer container);
bool KOBDeleteSettingsSection(const char* section);

// Installs the index's services into the layers below it (the KUID
// generator's index lock, records and base setting; the trash's backup count).
void KOBInstallIndexServices();
