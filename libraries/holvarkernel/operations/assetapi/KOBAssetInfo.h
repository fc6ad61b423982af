#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <utility>
#include <vector>

class KUIDBlockList;
class KUIDSet;

// A self-contained snapshot of what the index knows of one asset, filled
// without loading its spec. The costly facts come only with their option.
struct KOBAssetInfo
{
    // Flags A.
    static constexpr uint8_t kUpToDate = 0x01;
    static constexpr uint8_t kSuperseded = 0x02;
    static constexpr uint8_t kLocallyModified = 0x04;
    static constexpr uint8_t kHasFiles = 0x08;
    static constexpr uint8_t kBuiltIn = 0x10;
    static constexpr uint8_t kSkipLoadChecks = 0x20;
    static constexpr uint8_t kUsable = 0x40;
    static constexpr uint8_t kInstalledOriginal = 0x80;
    // Flags B.
    static constexpr uint8_t kCatalogued = 0x01;
    static constexpr uint8_t kCataloguedToo = 0x02;
    static constexpr uint8_t kOpenForEdit = 0x08;
    static constexpr uint8_t kFaulty = 0x10;
    static constexpr uint8_t kHasWarnings = 0x20;
    static constexpr uint8_t kMissingDependencies = 0x40;
    static constexpr uint8_t kFaultyDependencies = 0x80;
    // Flags C.
    static constexpr uint8_t kBuiltInComplete = 0x01;
    static constexpr uint8_t kPermitEdit = 0x08;
    static constexpr uint8_t kPermitCommit = 0x10;
    static constexpr uint8_t kPermitListing = 0x20;
    // Flags D.
    static constexpr uint8_t kNewlyInstalled = 0x02;
    // Flags E.
    static constexpr uint8_t kEnabled = 0x01;
    static constexpr uint8_t kCloneBit = 0x02;
    static constexpr uint8_t kReskin = 0x04;

    KUID kuid;
    CXString name;
    CXString regions;
    CXString keywords;
    uint8_t flagsA = kUpToDate;
    uint8_t flagsB = 0;
    uint8_t flagsC = 0;
    uint8_t flagsD = 0;
    int32_t authorId = 0;
    Zel::PString authorName;
    CXString eras;
    int32_t size = -1;
    Zel::PString categoryKey;
    CXString categoryClass;
    uint8_t flagsE = 0;
    uint8_t rating = 255;
    float build = 0.0f;
    int64_t installed = 0;
    int64_t modified = 0;
    int64_t listed = 0;
    KUID parent;
    int32_t localStamp = 0;
    uint8_t valid = 0;
};

// Option bits of KOBGetAssetInfo; -3 asks for all but the category key.
inline constexpr int32_t kKOBInfoName = 0x1;
inline constexpr int32_t kKOBInfoCategoryKey = 0x2;
inline constexpr int32_t kKOBInfoCategories = 0x4;
inline constexpr int32_t kKOBInfoHealth = 0x8;
inline constexpr int32_t kKOBInfoParent = 0x20;
inline constexpr int32_t kKOBInfoAuthorName = 0x40;
inline constexpr int32_t kKOBInfoDependencies = 0x80;

// Resets out, stores the KUID and copies the record under its read lock.
// False when the KUID has no record (out then holds only the KUID).
bool KOBGetAssetInfo(const KUID& kuid, KOBAssetInfo& out, int32_t options);
// Fills one snapshot per KUID, in list order, on up to 4 jobs of the worker
// pool; the vector is sized before the first job and owned by the call until
// it returns.
bool KOBGetAssetInfoParallel(const KUIDBlockList& kuids, std::vector<KOBAssetInfo>& out, int32_t options);
bool KOBGetAssetInfoForSet(const KUIDSet& kuids, std::vector<KOBAssetInfo>& out, int32_t options);
// The [first, end) index ranges the parallel form hands to its jobs.
std::vector<std::pair<uint64_t, uint64_t>> KOBAssetInfoSlices(uint64_t count);
// The lower-case display category of a category-class list ("misc" when
// nothing better matches).
Zel::PString KOBGetAssetCategoryKey(const char* categoryClass);

bool KOBIsAssetUsable(const KUID& kuid);
bool KOBIsAssetLocal(const KUID& kuid);
bool KOBIsAssetOpenForEdit(const KUID& kuid);
bool KOBIsAssetBuiltIn(const KUID& kuid);
bool KOBIsAssetEnabled(const KUID& kuid);
bool KOBIsAssetLocallyModified(const KUID& kuid);
uint8_t KOBGetAssetRating(const KUID& kuid);
CXString KOBGetAssetName(const KUID& kuid);
