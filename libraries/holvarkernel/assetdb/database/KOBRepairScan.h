#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

class AssetIndex;
class HolvarAssetAccessor;
class KOBResultsSink;
class KOBTaskGroup;

// The repair's look at the asset storages on disk: what the index does not
// know is registered when it is a valid asset, moved to the trash when it is
// not, and left alone (and reported) in the read-only areas "packages" and
// "builtin". Nothing is deleted outright.

// Storage kinds.
inline constexpr int32_t kKOBStorageOriginal = 0;
inline constexpr int32_t kKOBStorageLocal = 1;
inline constexpr int32_t kKOBStorageEditFolder = 2;

// Location strings of storages the index already knows.
using KOBKnownStorages = std::set<std::string>;

// One folder of the scan: entries that open as storages and are not known go
// to a RepairStorageJob of the group; unknown plain entries (but ".DS_Store")
// are logged "Moving aside unknown file: $(PATH)" and moved to the trash.
void ScanStorageFolder(KOBTaskGroup& group, HolvarAssetAccessor* folder, const CXString& subFolder, int32_t kind,
                       const std::atomic<bool>* cancel, const KOBKnownStorages& known, KOBResultsSink* log,
                       std::atomic<int32_t>* jobCounter);
// ScanStorageFolder on each existing "hash-00" ... "hash-FF" until cancelled.
void ScanHashFolders(HolvarAssetAccessor* folder, int32_t kind, const std::atomic<bool>* cancel, KOBTaskGroup& group,
                     KOBResultsSink* log, std::atomic<int32_t>* jobCounter);

// One found storage: added to the index, else trashed when empty or outside
// the read-only areas, else reported as ignored.
class RepairStorageJob
{
public:
    RepairStorageJob(HolvarAssetAccessor* storage, int32_t kind, KOBResultsSink* log);
    void Run();

private:
    CXAutoReference<HolvarAssetAccessor> m_storage;
    int32_t m_kind;
    KOBResultsSink* m_log;
};

// The location strings of every storage the index's records name.
KOBKnownStorages KOBCollectStorageLocations(AssetIndex& index);
// After a recovery: the editing area's storages that no record names came
// from a run whose changes were lost; they are registered or moved aside.
void KOBScanUnreferencedEditingStorages(AssetIndex& index);
