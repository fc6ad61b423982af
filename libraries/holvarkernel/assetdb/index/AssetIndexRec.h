#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"
#include "text/ZelString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class AssetRecordLock;
class KUIDSet;
class CXStream;

// One byte of a record's status bits. Searches cache bits under the index
// lock while validation jobs set others under the record's own lock, so each
// read is one atomic load and each change one atomic change of the bits it
// names: neither side can lose the other's bits.
class AssetRecordFlags
{
public:
    constexpr AssetRecordFlags(uint8_t bits = 0) noexcept : m_bits(bits) {}
    AssetRecordFlags(const AssetRecordFlags& other) noexcept : m_bits(other.Load()) {}
    AssetRecordFlags& operator=(const AssetRecordFlags& other) noexcept
    {
        m_bits.store(other.Load(), std::memory_order_release);
        return *this;
    }
    AssetRecordFlags& operator=(uint8_t bits) noexcept
    {
        m_bits.store(bits, std::memory_order_release);
        return *this;
    }
    operator uint8_t() const noexcept { return Load(); }
    uint8_t Load() const noexcept { return m_bits.load(std::memory_order_acquire); }
    AssetRecordFlags& operator|=(uint8_t bits) noexcept
    {
        m_bits.fetch_or(bits, std::memory_order_acq_rel);
        return *this;
    }
    AssetRecordFlags& operator&=(uint8_t bits) noexcept
    {
        m_bits.fetch_and(bits, std::memory_order_acq_rel);
        return *this;
    }
    // Clears the bits of clear and sets those of set in one change; answers
    // the bits as they were before.
    uint8_t Update(uint8_t clear, uint8_t set) noexcept
    {
        uint8_t before = m_bits.load(std::memory_order_relaxed);
        while (!m_bits.compare_exchange_weak(before, uint8_t((before & ~clear) | set), std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
        }
        return before;
    }
    void Set(uint8_t bit, bool on) noexcept { Update(bit, on ? bit : 0); }

private:
    std::atomic<uint8_t> m_bits;
};
class HolvarAssetAccessor;
class PackedHeap;

// One asset the database knows, installed or not: identity, the texts the
// search and lists show, up to three storages (original copy, local copy,
// edit folder), times, sizes and status bits. Reached only through an
// AssetRecordLock, which holds the asset's own lock.
//
// Storage paths: a text starting with '!' is a location string after the
// '!'; otherwise editFolder and localPath are relative to the user data
// folder and originalPath to the folder of the location tag originalRoot.
class AssetIndexRec
{
public:
    // status0
    static constexpr uint8_t kLocallyEnabled = 0x01;
    static constexpr uint8_t kClone = 0x02;
    static constexpr uint8_t kFromReskin = 0x04;
    static constexpr uint8_t kInArchive = 0x08;
    static constexpr uint8_t kInArchiveKnown = 0x10;
    static constexpr uint8_t kListedNow = 0x20;
    static constexpr uint8_t kListedOnce = 0x40;
    static constexpr uint8_t kPristine = 0x80;
    // status1
    static constexpr uint8_t kBuiltIn = 0x01;
    static constexpr uint8_t kInBaseContentSet = 0x02;
    static constexpr uint8_t kMissingDependencies = 0x08;
    static constexpr uint8_t kMissingDependenciesKnown = 0x10;
    static constexpr uint8_t kFaulty = 0x20;
    static constexpr uint8_t kWarnings = 0x40;
    static constexpr uint8_t kFaultyDependencies = 0x80;
    // cacheFlags
    static constexpr uint8_t kFaultyDependenciesKnown = 0x01;
    static constexpr uint8_t kValidated = 0x02;
    static constexpr uint8_t kValidating = 0x04;
    static constexpr uint8_t kBuiltInClosure = 0x08;
    static constexpr uint8_t kBuiltInClosureKnown = 0x10;
    static constexpr uint8_t kObsolete = 0x20;
    // status2
    static constexpr uint8_t kHasDependencies = 0x01;
    static constexpr uint8_t kFamilyHasDependencies = 0x02;
    static constexpr uint8_t kCommitPrivilege = 0x04;
    static constexpr uint8_t kEditPrivilege = 0x08;
    static constexpr uint8_t kListingPrivilege = 0x10;
    static constexpr uint8_t kPayware = 0x20;
    static constexpr uint8_t kNewlyInstalled = 0x80;
    // status3
    static constexpr uint8_t kHasScriptSource = 0x01;

    KUID kuid;
    int32_t totalSize = -1;
    uint32_t changeSignature = 0;
    float build = 0.0f;
    KUID relatedKUID;
    AssetRecordFlags status0 = kLocallyEnabled | kInArchiveKnown;
    AssetRecordFlags status1 = 0;
    AssetRecordFlags cacheFlags = kBuiltInClosure;
    // Written and read under the index lock only (IsObsolete).
    uint32_t obsoleteGeneration = 0;
    AssetRecordFlags status2 = kCommitPrivilege | kEditPrivilege | kListingPrivilege;
    AssetRecordFlags status3 = 0;
    uint8_t localRating = 255;
    uint64_t installTime = 0;
    uint64_t modifyTime = 0;
    uint64_t previousInstallTime = 0;
    Zel::String description;
    CXString keywords;
    CXString name;
    CXString localisedName;
    Zel::String editFolder;
    Zel::String originalPath;
    Zel::PString originalRoot;
    Zel::String localPath;
    CXString kindCodes;
    CXString regionList;
    CXString eraList;

    AssetIndexRec() = default;
    explicit AssetIndexRec(const KUID& key) : kuid(key) {}

    // Records come from their own block pool ("AssetIndexRec"): an index of
    // 100,000 records neither fragments the general heap nor pays its
    // allocator per record.
    static void* operator new(size_t size);
    static void operator delete(void* pointer) noexcept;
    static PackedHeap& Pool();

    // Records made many to one chunk of the pool (a load's part on one
    // thread), so threads making records at once do not queue on the pool's
    // lock once per record. Each record is freed as any other; the chunk
    // goes back to the pool once the batch has ended and its last record is
    // freed. One batch is used by one thread at a time.
    class Batch
    {
    public:
        // Room for min(count, MostRecords()) records (at least one).
        explicit Batch(uint64_t count);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // A new default record; null once the batch is full.
        std::unique_ptr<AssetIndexRec> New();
        static uint64_t MostRecords();

        // The pool chunk the records are made in (freeing a record reaches it).
        struct Chunk;

    private:
        Chunk* m_chunk;
        uint64_t m_room;
        uint64_t m_made = 0;
    };

    bool HasStorage() const { return !originalPath.IsEmpty() || !editFolder.IsEmpty() || !localPath.IsEmpty(); }
    bool HasFiles() const { return !originalPath.IsEmpty() || !localPath.IsEmpty(); }
    // An installed copy that the user has switched on.
    bool IsLocallyAvailable() const { return HasFiles() && (status0 & kLocallyEnabled) != 0; }
    // The user changed the asset: a local copy, or files that neither come
    // with the program nor are a pristine download.
    bool IsLocallyModified() const
    {
        if (!HasStorage())
            return false;
        if (localPath.IsEmpty() && ((status1 & kBuiltIn) || (status0 & kPristine)))
            return false;
        return true;
    }
    // The search predicates kept with the filters (filters/AssetIndexRecFilters.cpp).
    // A newer known asset replaces this one; recomputed when the obsoletion
    // generation has moved on since it was cached.
    bool IsObsolete();
    // Only for an installed, enabled copy of the user's own or a changed
    // asset; validates first when not validated since the record was loaded.
    bool HasWarnings();
    // status0's in-archive bit from the archive table, and the bit saying
    // it is known; readers of the first call this while the second is clear.
    void ComputeInArchive();
    // Fills the searchable fields from the asset's configuration: category
    // codes, name, keywords, parent, build, privileges and groups. With
    // takeKUID the record takes the configuration's KUID (not null);
    // otherwise it must equal the record's. With lockIndex the work runs
    // under the process index's lock. False (nothing changed) for an empty
    // configuration or a KUID that does not fit.
    bool ReadFromConfig(const TagContainer& config, bool takeKUID, bool lockIndex);
    // The display name a configuration gives: "username", else "name", else
    // "asset-filename"; "_" read as spaces before build 2.90; normalised.
    static CXString NameFromConfig(const TagContainer& config);
    // The groups an asset belongs to by its kind when its configuration
    // names none.
    static void AddImplicitGroups(const TagContainer& config, KUIDSet& groups);
    // The configuration container from the local copy, else the original
    // copy, else the edit folder. False when the record has none of them or
    // the configuration does not read (out is then left as it was).
    bool LoadConfig(TagContainer& out) const;
    // Bytes of the local copy's files when there is one; else 0 for a
    // built-in record, else those of the original copy; -1 when the storage
    // to measure cannot be opened. Capped at the largest int32.
    int32_t ComputeSizeOnDisk() const;
    // The name again from the configuration (LoadConfig), with the search
    // tags; false, with the record unchanged, when there is none to read.
    bool RefreshName();
    // The stored body in "assets.hdx": written in version 60, read from any
    // version from 20 on (false below 20 or when the stream fails).
    static constexpr uint32_t kBodyVersion = 60;
    void WriteToStream(CXStream& stream, uint32_t obsoletionGeneration) const;
    bool ReadFromStream(CXStream& stream, uint32_t version, uint32_t obsoletionGeneration);

    // The lower-case ';'-separated words of a free text.
    static CXString KeywordsFromText(const char* text);

    // The localised name when there is one, else the name.
    const CXString& DisplayName() const { return localisedName.IsEmpty() ? name : localisedName; }

    // Storages. Each opens the accessor its field names: a '!' text through
    // its location string, the edit folder and local copy below the user
    // data folder, the original copy below its location tag's folder. Null
    // when the field is empty or cannot be resolved.
    CXAutoReference<HolvarAssetAccessor> OpenEditFolderStorage() const;
    CXAutoReference<HolvarAssetAccessor> OpenLocalStorage() const;
    CXAutoReference<HolvarAssetAccessor> OpenOriginalStorage() const;
    // The change stamp of the asset's files as they stand: the content hash
    // of the local copy, else of the original files, 1 when that hash is 0
    // (0 stands for "none"); 0 when the record has neither or the hash cannot
    // be taken. What changeSignature holds once a refresh or a commit stored
    // it; a saved game compares it to tell an asset changed since.
    uint32_t GetChangeStamp() const;
    // The same for one storage (null: 0).
    static uint32_t ChangeStampOf(HolvarAssetAccessor* storage);
    // Store the accessor's location string ("!" + location for the edit
    // folder and local copy, originalRoot "!" for the original); the first
    // storage stamps installTime and the newly-installed bit. A null accessor
    // clears; an accessor without a location string changes nothing.
    void SetEditFolder(HolvarAssetAccessor* accessor);
    void SetLocalStorage(HolvarAssetAccessor* accessor);
    void SetOriginalStorage(HolvarAssetAccessor* accessor);
    // A record left without storage gets the commit and edit privileges back.
    void ClearEditFolder();
    void ClearLocalStorage();
    void ClearOriginalStorage();
    // Pristine, built in and base content set are facts of the original copy.
    void ClearOriginFlags();

    bool IsInBaseContentSet() const { return status1 & kInBaseContentSet; }
    // cacheFlags' obsolete bit: a newer installed asset replaces this one,
    // stamped with the current obsoletion generation.
    void UpdateObsoleteFlag();
    // No version is known that is newer than the newest installed one.
    bool IsUpToDate() const;
    // cacheFlags' built-in closure bit, cached: a built-in original without
    // a local copy whose dependencies are all such closures (a cycle counts
    // as true).
    bool IsBuiltInClosure();

    // After the asset's files changed (changed true) or only its status
    // (false), with the record held: compiled scripts of a scripted asset are
    // deleted; for a change the configuration cache entry goes, new
    // obsoletions are recorded, the times, dependencies, change signature,
    // script-source bit and search tags are worked out again and the
    // database is marked. Always the cached dependency and validation results
    // are dropped and the dependants get theirs worked out again. The holder
    // is released at the end. config, when given, is the asset's configuration.
    void Refresh(bool changed, AssetRecordLock& holder, const TagContainer* config);
    // The always-part of Refresh for a holder that stays held (a commit
    // keeps its record): the record's cached dependency and validation
    // results are dropped and the dependants are queued to work theirs out
    // again once their locks are free.
    void DropComputedStatus();

    // Merges this record, found by a scan, into the existing record of the
    // same KUID (both locked; runs under the index lock). changed tells
    // whether the storages of the existing record moved. False, with the
    // existing record left as it was, when the two cannot be one asset.
    bool MergeInto(AssetIndexRec& existing, bool& changed) const;

    // Status questions answered lazily and cached in the record (the caller
    // holds the record's lock). Each stored answer marks the index with
    // bit 2, so it is written with the database.
    // Failed validation; validates first when not validated yet.
    bool IsFaulty();
    // Runs the asset validator unless validated or a validation runs.
    void ValidateAssetNow();
    // A dependency has no record, no storage or missing dependencies itself.
    bool HasMissingDependencies();
    // A dependency has no record, is faulty, or has faulty dependencies.
    bool HasAssetGotFaultyDependencies();

    // Keywords and localised name feed the search tags.
    void SetKeywords(const CXString& text);
    void SetLocalisedName(const CXString& text);
    // The search tags: keywords, the words of the display name not in them yet,
    // and a word for the kinds the codes name (locomotive, tender ...).
    void RebuildSearchTags();
    // The search tags. A loaded record builds them on first use: the file
    // never stores them, and a load leaves them to be built (LeaveSearchTags).
    CXString SearchTags() const;
    void LeaveSearchTags() { m_searchTagsLeft = true; }
    // The search tags of those three texts, into out.
    static void BuildSearchTags(std::string_view keywords, std::string_view displayName, std::string_view kindCodes,
                                std::string& out);

private:
    void ForgetComputedResults();

    // Built under the index lock, as the fields they come from change.
    mutable CXString m_searchTags;
    mutable bool m_searchTagsLeft = false;
};

// Deletes the compiled script libraries cached for one asset (the null KUID:
// the whole cache), under the path lock of the folder; a folder another
// thread has locked is left alone.
void KOBDeleteScriptCache(const KUID& kuid);
// A ".gs" or ".gse" file (any letter case) anywhere below the sub folder.
bool KOBFolderHasScriptSource(HolvarAssetAccessor* storage, const CXString& sub);
