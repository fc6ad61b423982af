/*
 * Copies index records into plain snapshots of flags, sizes, times and, as the options ask, names,
 * categories and health, which stay usable after the record's lock is gone. Small questions about
 * one asset are answered by taking such a snapshot and testing a bit of it, so the answer holds
 * for that moment only. Lists are cut into slices that worker jobs fill side by side, locking one
 * record at a time. Further helpers work out a name and a build number from a configuration and
 * tell whether a KUID belongs to the local author.
 */
#include "assetapi/KOBAssetInfo.h"

#include "dbtasks/KOBRegions.h"

#include "assetapi/KOBListPatterns.h"
#include "containers/TagContainer.h"
#include "filters/KOBCategoryTables.h"
#include "text/CXTextBuilder.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "workers/CXWorkerHost.h"

#include <algorithm>
#include <string>

namespace {

// The 3 added in KOBAssetInfoSlices is this number less one and makes the division round up, so
// the two have to change together.
constexpr uint64_t kMostParts = 4;

// The caller holds the record's lock. The archive, health and dependency tests run only when their
// option asks for them, and health brings the dependency tests with it.
void Fill(AssetIndexRec& record, KOBAssetInfo& out, int32_t options)
{
    const bool health = (options & kKOBInfoHealth) != 0;
    const bool dependencies = health || (options & kKOBInfoDependencies) != 0;
    const uint8_t s0 = record.status0;
    const uint8_t s1 = record.status1;
    const uint8_t s2 = record.status2;
    const bool builtIn = (s1 & AssetIndexRec::kBuiltIn) != 0;
    const bool enabled = (s0 & AssetIndexRec::kLocallyEnabled) != 0;
    const bool hasFiles = record.HasStorage();

    // Of the caller's first status byte only the up-to-date bit is carried over; the rest is built
    // anew from the record.
    uint8_t a = out.status[0] & KOBAssetInfo::kUpToDate;
    // Files count as modified when a local copy exists, or when they are neither built in nor
    // pristine. A built-in asset with nothing but its originals is unmodified, and becomes
    // modified once a local copy lies over them.
    if (hasFiles && (!record.localPath.IsEmpty() || !(builtIn || (s0 & AssetIndexRec::kPristine))))
        a |= KOBAssetInfo::kLocallyModified;
    if (hasFiles)
        a |= KOBAssetInfo::kLocal;
    if (builtIn)
        a |= KOBAssetInfo::kBuiltIn;
    if (s1 & AssetIndexRec::kInBaseContentSet)
        a |= KOBAssetInfo::kInBaseContentSet;
    if (record.HasFiles() && enabled)
        a |= KOBAssetInfo::kUsable;
    if (s0 & AssetIndexRec::kPristine)
        a |= KOBAssetInfo::kPristine;
    uint8_t b = 0;
    if (s0 & AssetIndexRec::kListedNow)
        b |= KOBAssetInfo::kOnTessary | KOBAssetInfo::kCataloguedToo;
    if (!record.editFolder.IsEmpty())
        b |= KOBAssetInfo::kOpenForEdit;
    uint8_t c = 0;
    if (s2 & AssetIndexRec::kEditPrivilege)
        c |= KOBAssetInfo::kPermitEdit;
    if (s2 & AssetIndexRec::kCommitPrivilege)
        c |= KOBAssetInfo::kPermitCommit;
    if (s2 & AssetIndexRec::kListingPrivilege)
        c |= KOBAssetInfo::kPermitListing;
    if (s2 & AssetIndexRec::kPayware)
        c |= KOBAssetInfo::kPayware;
    // Worked out once and remembered in the record. The bits are read from the record again, not
    // from s0, which was copied before ComputeInArchive could change them.
    if (options & kKOBInfoArchive) {
        if (!(record.status0 & AssetIndexRec::kInArchiveKnown))
            record.ComputeInArchive();
        if (record.status0 & AssetIndexRec::kInArchive)
            b |= KOBAssetInfo::kInArchive;
    }
    if (health) {
        // Replaces the caller's preset in both directions, setting or clearing the bit.
        a = record.IsUpToDate() ? uint8_t(a | KOBAssetInfo::kUpToDate) : uint8_t(a & ~KOBAssetInfo::kUpToDate);
        if (record.IsObsolete())
            a |= KOBAssetInfo::kObsolete;
        if (record.IsFaulty())
            b |= KOBAssetInfo::kFaulty;
        if (record.HasWarnings())
            b |= KOBAssetInfo::kHasWarnings;
        if (record.HasAssetGotFaultyDependencies())
            b |= KOBAssetInfo::kFaultyDependencies;
    }
    if (dependencies) {
        if (record.HasMissingDependencies())
            b |= KOBAssetInfo::kMissingDependencies;
        if (record.IsBuiltInClosure())
            c |= KOBAssetInfo::kBuiltInComplete;
    }
    out.status[0] = a;
    out.status[1] = b;
    out.status[2] = c;
    out.flagsD = (s2 & AssetIndexRec::kNewlyInstalled) ? KOBAssetInfo::kNewlyInstalled : 0;
    out.flagsE = uint8_t((enabled ? KOBAssetInfo::kEnabled : 0) | ((s0 & AssetIndexRec::kClone) ? KOBAssetInfo::kCloneBit : 0) |
                         ((s0 & AssetIndexRec::kFromReskin) ? KOBAssetInfo::kReskin : 0));
    out.authorId = record.kuid.userId;
    out.size = record.totalSize;
    out.rating = record.localRating;
    out.build = record.build;
    out.installed = int64_t(record.installTime);
    out.modified = int64_t(record.modifyTime);
    // Records read from index files older than the stamp, or whose local
    // copy was set since, hold none: a locally changed asset's is taken from
    // its files, as a refresh would store it. Built-in and pristine files
    // are told apart by their flags alone, so their lists hash nothing.
    out.localStamp = int32_t(record.changeSignature);
    if (out.localStamp == 0 && (a & KOBAssetInfo::kLocallyModified))
        out.localStamp = int32_t(record.GetChangeStamp());

    // Taken after the record's lock, which keeps the order record first, index second. The texts
    // are copied out under it.
    AssetIndexHold hold;
    if (options & kKOBInfoName)
        out.name = record.DisplayName();
    if (options & kKOBInfoCategories) {
        out.regions = record.regionList;
        out.keywords = record.keywords;
        out.eras = record.eraList;
        out.categoryClass = record.kindCodes;
    }
    if (options & kKOBInfoCategoryKey)
        out.categoryKey = KOBGetAssetCategoryKey(record.kindCodes.Text());
    if ((options & kKOBInfoParent) && !record.relatedKUID.IsNull())
        out.parent = record.relatedKUID;
}

} // namespace

Zel::PString KOBGetAssetCategoryKey(const char* categoryClass)
{
    return Zel::PString(KOBGetCategoryWord(categoryClass ? categoryClass : ""));
}

bool KOBGetAssetInfo(const KUID& kuid, KOBAssetInfo& out, int32_t options)
{
    // A snapshot that is used again keeps nothing from its last asset. For an unknown asset the
    // caller gets these defaults and the KUID, and valid is not set.
    out = KOBAssetInfo();
    // Nothing newer is known until the health option says otherwise.
    out.status[0] = KOBAssetInfo::kUpToDate;
    out.kuid = kuid;
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return false;
    Fill(*record.Record(), out, options);
    // Fill copies the related KUID as stored. It is resolved here, once the hold taken inside Fill
    // has ended.
    if ((options & kKOBInfoParent) && !out.parent.IsNull())
        out.parent = AssetIndex::Global().ResolveLocalObsoletion(out.parent);
    out.valid = 1;
    return true;
}

// Returns half-open ranges that cover 0 to count without gaps. A count of 10 gives chunk 13 / 4 =
// 3 and the ranges 0-3, 3-6, 6-9 and 9-10. A count of 5 gives chunk 2 and only three ranges,
// because the fourth would start at 6, past the end, and the loop stops there.
std::vector<std::pair<uint64_t, uint64_t>> KOBAssetInfoSlices(uint64_t count)
{
    std::vector<std::pair<uint64_t, uint64_t>> slices;
    if (count == 0)
        return slices;
    const uint64_t parts = std::min(count, kMostParts);
    const uint64_t chunk = (count + 3) / parts;
    for (uint64_t i = 0; i < parts; ++i) {
        const uint64_t first = i * chunk;
        const uint64_t end = std::min((i + 1) * chunk, count);
        if (first >= end)
            break;
        slices.emplace_back(first, end);
    }
    return slices;
}

bool KOBGetAssetInfoParallel(const KUIDBlockList& kuids, std::vector<KOBAssetInfo>& out, int32_t options)
{
    const uint64_t count = kuids.Size();
    out.clear();
    // Sized before a job is queued: the jobs write through a reference, and a vector that grew
    // meanwhile would move its elements away from them. Entry i answers for KUID i of the list,
    // and an unknown KUID keeps its place.
    out.resize(count);
    if (count == 0)
        return true;
    // Each job walks to its own start and writes only its own slots.
    CXWorkerHost& pool = CXWorkerHost::Get();
    const void* owner = &out;
    for (const auto& [first, end] : KOBAssetInfoSlices(count)) {
        // The range ends are captured as named copies because they are structured bindings and
        // change with each turn of the loop.
        pool.QueueJob(owner, [&kuids, &out, options, first = first, end = end]() {
            for (uint64_t i = first; i < end; ++i)
                KOBGetAssetInfo(kuids.At(i), out[i], options);
        });
    }
    // The jobs refer to the caller's list and vector, so returning before they finish would leave
    // them with dangling references. The vector's address marks this call's jobs, and the wait is
    // for those.
    pool.WaitForOwner(owner);
    return true;
}

// The results follow the set's own iteration order, so a caller pairs them with KUIDs by walking
// the set again.
bool KOBGetAssetInfoForSet(const KUIDSet& kuids, std::vector<KOBAssetInfo>& out, int32_t options)
{
    KUIDBlockList list;
    for (const KUID& kuid : kuids)
        list.Append(kuid);
    return KOBGetAssetInfoParallel(list, out, options);
}

namespace {

// With the default options no health, dependency or archive bit is filled in. A question about one
// of those must pass its option, or the bit reads as clear.
bool Known(const KUID& kuid, KOBAssetInfo& info, int32_t options = 0)
{
    return KOBGetAssetInfo(kuid, info, options);
}

} // namespace

bool KOBIsAssetUsable(const KUID& kuid)
{
    KOBAssetInfo info;
    return Known(kuid, info) && (info.status[0] & KOBAssetInfo::kUsable);
}

bool KOBIsAssetLocal(const KUID& kuid)
{
    KOBAssetInfo info;
    return Known(kuid, info) && (info.status[0] & KOBAssetInfo::kLocal);
}

bool KOBIsAssetOpenForEdit(const KUID& kuid)
{
    KOBAssetInfo info;
    return Known(kuid, info) && (info.status[1] & KOBAssetInfo::kOpenForEdit);
}

bool KOBIsAssetBuiltIn(const KUID& kuid)
{
    KOBAssetInfo info;
    return Known(kuid, info) && (info.status[0] & KOBAssetInfo::kBuiltIn);
}

bool KOBIsAssetEnabled(const KUID& kuid)
{
    KOBAssetInfo info;
    // An unknown asset counts as enabled, while the neighbouring questions answer false for it.
    return !Known(kuid, info) || (info.flagsE & KOBAssetInfo::kEnabled);
}

bool KOBIsAssetLocallyModified(const KUID& kuid)
{
    KOBAssetInfo info;
    return Known(kuid, info) && (info.status[0] & KOBAssetInfo::kLocallyModified);
}

uint8_t KOBGetAssetRating(const KUID& kuid)
{
    KOBAssetInfo info;
    // 255 stands for an unknown asset.
    return Known(kuid, info) ? info.rating : 255;
}

namespace {

// The tag name the string table gives for a language key; empty when it has none.
Zel::PString LanguageTag(const char* key)
{
    // A text equal to the key itself means the table has no entry for it.
    const CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    if (text.IsEmpty() || text.View() == key)
        return Zel::PString();
    return TagContainer::MakeTagName(std::string(text.View()).c_str());
}

} // namespace

CXString KOBGetAssetNameFromConfig(const TagContainer& config)
{
    std::string name;
    // The first tag with a non-empty value wins, so a name in the user's language goes before the
    // plain one, and the file name comes last. A language without a tag gives an empty entry,
    // which the loop skips.
    const Zel::PString candidates[] = {
        LanguageTag("$main_username_language"), TagContainer::MakeTagName("username"),
        LanguageTag("$main_defunct_name_language"), TagContainer::MakeTagName("name"),
        TagContainer::MakeTagName("asset-filename"),
    };
    for (const Zel::PString& tag : candidates) {
        if (tag.Length() == 0 || config.IsNull())
            continue;
        const Zel::PString value = config.GetString(tag);
        if (value.Length() != 0) {
            name = value.TextOrEmpty();
            break;
        }
    }
    // The added half hundredth keeps float error from dropping a build below its value: 2.9
    // becomes 290.5 and is cut to 290, so spaces stay; 2.8 becomes 280 and gets underscores. A
    // missing build reads as 0 and gets underscores too.
    const float raw = config.IsNull() ? 0.0f : config.GetFloat(TagContainer::MakeTagName("holvar-build"), 0.0f);
    if (int32_t((raw + 0.005f) * 100.0f) < 290)
        for (char& c : name)
            if (c == ' ')
                c = '_';
    return KOBTrimAssetName(name.c_str());
}

float KOBGetBuildFromConfig(const TagContainer& config)
{
    if (config.IsNull())
        return 1.3f;
    const Zel::PString build = TagContainer::MakeTagName("holvar-build");
    if (config.HasTag(build)) {
        // A build from 1 up to but not including 100 is believed and returned with the half
        // hundredth added, so 2.9 comes back as 2.905. With any other value the build is judged by
        // the tags below, as if it were missing.
        const float x = config.GetFloat(build, 0.0f);
        if (x >= 1.0f && x < 100.0f)
            return x + 0.005f;
    }
    for (const char* tag : {"mesh-table", "class", "scriptclass"})
        if (config.HasTag(TagContainer::MakeTagName(tag)))
            return 2.0f;
    return 1.3f;
}

// An unknown asset is unavailable whatever installedOnly says.
bool KOBIsAssetUnavailable(const KUID& kuid, bool installedOnly)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, kKOBInfoDependencies))
        return true;
    if (installedOnly && !(info.status[0] & KOBAssetInfo::kLocal))
        return true;
    return (info.status[1] & KOBAssetInfo::kMissingDependencies) != 0;
}

bool KOBIsAssetFaulty(const KUID& kuid)
{
    KOBAssetInfo info;
    // An unknown asset counts as faulty.
    return !KOBGetAssetInfo(kuid, info, kKOBInfoHealth) || (info.status[1] & KOBAssetInfo::kFaulty);
}

bool KOBIsAssetHealthy(const KUID& kuid)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, kKOBInfoHealth | kKOBInfoDependencies))
        return false;
    // Not the opposite of KOBIsAssetFaulty: a known asset without local files can be neither
    // faulty nor healthy.
    const uint8_t bad = KOBAssetInfo::kFaulty | KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies;
    return (info.status[0] & KOBAssetInfo::kLocal) && !(info.status[1] & bad);
}

int32_t KOBGetAssetSize(const KUID& kuid)
{
    KOBAssetInfo info;
    // The size is filled in whatever the options are, and -1 tells an unknown asset from an empty
    // one.
    return KOBGetAssetInfo(kuid, info, kKOBInfoCategories) ? info.size : -1;
}

CXString KOBGetAssetKeywords(const KUID& kuid)
{
    KOBAssetInfo info;
    return KOBGetAssetInfo(kuid, info, kKOBInfoCategories) ? info.keywords : CXString();
}

CXString KOBGetAssetRegionText(const KUID& kuid)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, kKOBInfoCategories))
        return CXString();
    std::string text;
    const std::string list(info.regions.View());
    size_t start = 0;
    // The last code has no separator after it, so the end of the list closes it, and start then
    // becomes size + 1 and ends the loop. "A; B;" gives the codes A and B, trimmed of spaces, and
    // an empty third one that is dropped.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string code = list.substr(start, end - start);
        while (!code.empty() && code.front() == ' ')
            code.erase(code.begin());
        while (!code.empty() && code.back() == ' ')
            code.pop_back();
        if (!code.empty()) {
            if (!text.empty())
                text += ", ";
            text += std::string(KOBGetRegionName(code).View());
        }
        start = end + 1;
    }
    return CXString(text.c_str());
}

bool KOBIsAssetBuiltInComplete(const KUID& kuid)
{
    // The record first, then (inside the closure test) the index lock.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    return record && record.Record()->IsBuiltInClosure();
}

KUID KOBGetAssetParentKUID(const KUID& kuid)
{
    KOBAssetInfo info;
    // Null both for an unknown asset and for one without a related KUID.
    return KOBGetAssetInfo(kuid, info, kKOBInfoParent) ? info.parent : KUID::Null();
}

Zel::PString KOBGetAssetCategoryName(const char* categoryClass)
{
    return Zel::PString(KOBGetCategoryDisplayName(categoryClass ? categoryClass : ""));
}

int32_t KOBGetLocalUserId()
{
    return KUIDGenerator::GetUserId();
}

bool KOBIsLocalAuthorKUID(const KUID& kuid)
{
    if (kuid.userId == -2)
        return true;
    const int32_t user = KOBGetLocalUserId();
    // A local user of -1 owns nothing; without this test a KUID whose userId is -1 would match it.
    return user != -1 && user == kuid.userId;
}

bool KOBCanModifyAsset(const KUID& kuid)
{
    // A KUID without a record is not built in, so the local author may modify it. The record's
    // edit privilege is not looked at here; KOBAssetHandle::Open tests that when it makes a new
    // working copy.
    return KOBIsLocalAuthorKUID(kuid) && !KOBIsAssetBuiltIn(kuid);
}
