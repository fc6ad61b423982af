#pragma once

#include "kuid/KUID.h"
#include "restrictions/KOBAssetInfo.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <utility>
#include <vector>

class KUIDBlockList;
class KUIDSet;
class TagContainer;

// The snapshot is the accessors' KOBAssetInfo: status[0] to status[2] are
// the flag bytes A to C, then the texts, times and further flags.
// Option bits of KOBGetAssetInfo; -3 asks for all but the category key.
inline constexpr int32_t kKOBInfoName = 0x1;
inline constexpr int32_t kKOBInfoCategoryKey = 0x2;
inline constexpr int32_t kKOBInfoCategories = 0x4;
inline constexpr int32_t kKOBInfoHealth = 0x8;
// Whether the asset's files lie in an archive (worked out once, then kept).
inline constexpr int32_t kKOBInfoArchive = 0x10;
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

// The name the index stores for a config: the first non-empty of the
// interface language's user-name tag, "username", the language's old name
// tag, "name" and "asset-filename"; before build 2.90 (or without a build)
// spaces become '_'; then trimmed (KOBTrimAssetName).
CXString KOBGetAssetNameFromConfig(const TagContainer& config);
// "holvar-build" + 0.005 when 1 <= x < 100; else 2.0 for a config with
// "mesh-table", "class" or "scriptclass"; else 1.3.
float KOBGetBuildFromConfig(const TagContainer& config);

bool KOBIsAssetUsable(const KUID& kuid);
bool KOBIsAssetLocal(const KUID& kuid);
bool KOBIsAssetOpenForEdit(const KUID& kuid);
bool KOBIsAssetBuiltIn(const KUID& kuid);
bool KOBIsAssetEnabled(const KUID& kuid);
bool KOBIsAssetLocallyModified(const KUID& kuid);
uint8_t KOBGetAssetRating(const KUID& kuid);
// Unknown, or (installedOnly) without files, or missing a dependency.
bool KOBIsAssetUnavailable(const KUID& kuid, bool installedOnly);
// Unknown, or validated and found faulty.
bool KOBIsAssetFaulty(const KUID& kuid);
// Known, with files, and neither faulty nor with missing or faulty dependencies.
bool KOBIsAssetHealthy(const KUID& kuid);
int32_t KOBGetAssetSize(const KUID& kuid);
CXString KOBGetAssetKeywords(const KUID& kuid);
// The display names of the asset's regions ("Great Britain, Germany"), each
// code of its region list through the region table; empty when unknown.
CXString KOBGetAssetRegionText(const KUID& kuid);
// Built in, and so is everything it depends on (the record's closure test,
// under the database lock); false for an unknown asset.
bool KOBIsAssetBuiltInComplete(const KUID& kuid);
// The asset's parent (a session's map, a saved game's session) as the
// installed obsoletion table resolves it; null for an unknown asset.
KUID KOBGetAssetParentKUID(const KUID& kuid);
// The display category of a category-class list ("Misc" when nothing matches).
Zel::PString KOBGetAssetCategoryName(const char* categoryClass);
// The user id is -2, or the local author's (when one is known).
bool KOBIsLocalAuthorKUID(const KUID& kuid);
int32_t KOBGetLocalUserId();
// A local author's asset that is not built in.
bool KOBCanModifyAsset(const KUID& kuid);
