/*
 * Passes small requests on to the global asset index and adds the checks, fallbacks and dirty
 * marks they need. The only state kept here is two atomics, the pending sweep flag and the patch
 * store callback, so they can be touched from several threads without a lock. The record setters
 * share one path: lock the record by KUID, return false when the lock comes back empty, change the
 * field, then mark the records dirty. Clearing the newly-installed bit leaves out that last step.
 */
#include "dbtasks/KOBDatabaseStatus.h"

#include "containers/TagLocalisedNames.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "strings/InterfaceTextDB.h"
#include "text/ZelPStringPool.h"
#include "threads/ZelThread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kThisBuild = "76401,";
constexpr const char* kProductBuildPrefix = "product_build_";

std::atomic<bool> g_sweepPending{false};
std::atomic<KOBPatchSoupStore> g_patchStore{nullptr};

// "product_build_" followed by a decimal number: that number, else -1.
int64_t ProductNumberOf(const char* name)
{
    // "product_build_12" goes through 1 to 1 * 10 + 2 = 12. "product_build_" with nothing after it
    // and "product_build_1x" both give -1.
    const size_t prefix = std::strlen(kProductBuildPrefix);
    if (std::strncmp(name, kProductBuildPrefix, prefix) != 0 || name[prefix] == '\0')
        return -1;
    int64_t number = 0;
    for (const char* c = name + prefix; *c; ++c) {
        // The size test runs before the multiplication: number is at most 1000000000 when it
        // passes, so the result is at most 10000000009 and int64_t cannot overflow.
        if (*c < '0' || *c > '9' || number > 1000000000)
            return -1;
        number = number * 10 + (*c - '0');
    }
    return number;
}

} // namespace

void KOBReloadLocalisedTagNames()
{
    TagLocalisedNames::LoadLocalisedTagNames([](const char* key) {
        // A key without an interface text serves as its own name.
        const Zel::PString text = InterfaceTextDB::GetString(key, false);
        return text.Length() > 0 ? text : Zel::PString(key);
    });
}

void KOBApplyInterfaceLanguage(bool refreshNames)
{
    AssetIndex& index = AssetIndex::Global();
    const Zel::PString setting = index.GetSettingString("interface", "language");
    const char* language = setting.Length() > 0 ? setting.Text() : "US";
    // The order matters: the reload looks its names up through InterfaceTextDB, so the new
    // language must be set and the old texts invalidated first, or the tag names would be built
    // from the old language.
    InterfaceTextDB::SetLanguage(language);
    InterfaceTextDB::Invalidate();
    KOBReloadLocalisedTagNames();
    // Saved filters hold texts of the old language.
    index.DeleteSettingsSection("SavedSearchFilters");
    if (refreshNames)
        index.SetLocalisedNamesStale(true);
}

CXString KOBGetProductBuildList()
{
    // Working on a copy lets the test of product 0 and the walk below see the same builds, even if
    // another thread records one in between.
    const TagContainer builds = AssetIndex::Global().CopyProductBuilds();
    const Zel::PString first = TagContainer::MakeTagName("product_build_0");
    if (builds.GetTagKind(first) != BCSKindInt || builds.GetInt(first, -1) == -1)
        return CXString(kThisBuild);
    CXString list = CXString::Format("%d,", builds.GetInt(first, -1));
    builds.ForEachTag([&](const TagView& tag) {
        // Above 0 leaves out both product 0, which already heads the list, and tags that are not
        // product builds (-1). With build 100 for product 0 and 200 for product 2, the list grows
        // from "100," to "100,200,".
        if (tag.GetKind() == BCSKindInt && ProductNumberOf(tag.NameText()) > 0)
            list = CXString::Format("%s%d,", list.Text(), tag.GetInt(-1));
        return true;
    });
    return list;
}

void KOBSetProductBuild(int32_t product, int32_t build)
{
    AssetIndex::Global().SetProductBuild(product, build);
}

int32_t KOBGetPendingRepairLevel()
{
    return AssetIndex::Global().GetRepairLevel();
}

void KOBRequestRepairLevel(int32_t level)
{
    AssetIndex::Global().RaiseRepairLevel(level);
}

uint64_t KOBGetAssetCount()
{
    return AssetIndex::Global().GetRecordCount();
}

bool KOBAreLocalisedNamesStale()
{
    return AssetIndex::Global().AreLocalisedNamesStale();
}

void KOBSetNextContentId(int32_t n)
{
    KUIDGenerator::SetNextContentId(n);
}

void KOBRequestStringPoolSweep()
{
    // The flag holds no count, so several requests from other threads before the next main-thread
    // call end in a single sweep.
    if (!Zel::IsMainThread()) {
        g_sweepPending.store(true);
        return;
    }
    if (Zel::PStringPool* pool = Zel::PStringPool::Global())
        pool->Sweep();
    g_sweepPending.store(false);
}

bool KOBIsStringPoolSweepPending()
{
    return g_sweepPending.load();
}

bool KOBIsPatchAvailable()
{
    return AssetIndex::Global().HasAppliedPatches();
}

bool KOBIsPatchReminderDue()
{
    return AssetIndex::Global().IsPatchPending();
}

void KOBSetPatchReminder(uint64_t unixSeconds)
{
    AssetIndex::Global().SetPatchReminder(unixSeconds);
}

void KOBClearPatchList()
{
    AssetIndex::Global().ClearPatchList();
}

void KOBOnPatchListReceived(const TagContainer& received)
{
    AssetIndex& index = AssetIndex::Global();
    if (index.PatchListDiffers(received)) {
        index.ReadPatchNotices(received);
        index.MarkDirty(AssetIndex::kDirtyPatchNotices);
    }
    // Loaded once into a local, so a store removed by another thread after the test cannot turn
    // the call into one through null. The callback may therefore still run once just after its
    // removal.
    if (KOBPatchSoupStore store = g_patchStore.load()) {
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(received);
        store(copy);
    }
}

KOBPatchSoupStore KOBSetPatchSoupStore(KOBPatchSoupStore store)
{
    return g_patchStore.exchange(store);
}

void KOBOnOnlineSettingsChanged(int32_t value)
{
    AssetIndex::Global().OnOnlineSettingsChanged(value);
}

bool KOBSetAssetEnabled(const KUID& kuid, bool enabled)
{
    AssetIndex& index = AssetIndex::Global();
    // The false asks for the record shared, which is enough for one atomic bit; the setters that
    // pass true replace whole fields or rebuild data.
    AssetRecordLock record = index.LockRecord(kuid, false);
    if (!record)
        return false;
    // One atomic change of the bit: other bits of the byte are set by jobs
    // holding the record shared as well.
    if (enabled)
        record->status0 |= AssetIndexRec::kLocallyEnabled;
    else
        record->status0 &= uint8_t(~AssetIndexRec::kLocallyEnabled);
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

bool KOBSetAssetRating(const KUID& kuid, int32_t rating)
{
    // Checked before any lock is taken; the range also makes the narrowing to uint8_t below
    // lossless.
    if (rating < 0 || rating > 5)
        return false;
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    {
        // The record lock comes first and the index hold second, here and in the description and
        // size setters. Keep that order in new setters, since two threads taking the pair in
        // opposite orders could block each other. The braces end the hold before the index is
        // marked.
        AssetIndexHold hold(index);
        record->localRating = uint8_t(rating);
    }
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

bool KOBSetAssetLocalisedName(const KUID& kuid, const CXString& name)
{
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    // Rebuilds the search tags; the display order follows at the next search.
    record->SetLocalisedName(name);
    // Comes after the name change, with the record still locked until the function returns.
    index.SortRecords(true);
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

bool KOBSetAssetServiceDescription(const KUID& kuid, const CXString& text)
{
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    {
        AssetIndexHold hold(index);
        record->description = Zel::String(text.Text());
    }
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

bool KOBSetAssetSizeIfUnknown(const KUID& kuid, int32_t size)
{
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    {
        AssetIndexHold hold(index);
        // A known size, say 4096, stays as it is, and the function still returns true: the result
        // tells that the record was found, not that the size was stored.
        if (record->totalSize == -1)
            record->totalSize = size;
    }
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

bool KOBClearNewlyInstalled(const KUID& kuid)
{
    AssetIndex& index = AssetIndex::Global();
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    // The mask clears one bit and keeps the rest of the byte; clearing a bit that is already clear
    // also returns true.
    record->status2 &= uint8_t(~AssetIndexRec::kNewlyInstalled);
    return true;
}
