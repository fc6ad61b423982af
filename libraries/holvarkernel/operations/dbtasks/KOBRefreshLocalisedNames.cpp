/*
 * Walks the index's records, remakes the name of each asset that has storage, and sorts the
 * records at the end. Run claims a process-wide flag before any work and gives it up as its last
 * step; IsRunning reads that same flag. Each record is locked by its KUID only while its own name
 * is remade, and a cancel request is looked at between records.
 */
#include "dbtasks/KOBRefreshLocalisedNames.h"

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "text/CXTextBuilder.h"

#include <atomic>

namespace {

// Taken by compare-exchange, so two refreshes never both run.
std::atomic<bool> s_refreshRunning{false};

} // namespace

KOBTaskRefreshLocalisedAssetNames::KOBTaskRefreshLocalisedAssetNames()
    : KOBTaskThread("KOBTaskRefreshLocalisedAssetNames")
{
}

bool KOBTaskRefreshLocalisedAssetNames::IsRunning()
{
    return s_refreshRunning.load();
}

void KOBTaskRefreshLocalisedAssetNames::Run()
{
    KOBTask* task = GetTask();
    bool expected = false;
    // The losing run leaves the flag alone because it belongs to the run in progress; clearing it
    // here would let a third run start beside the first.
    if (!s_refreshRunning.compare_exchange_strong(expected, true)) {
        if (task)
            task->SetComplete();
        return;
    }
    if (task)
        task->SetTitle(CXTextBuilder::InitFromTextTag("$kobtask_refresh_loc_names_title").ToCXString().Text());

    AssetIndex& index = AssetIndex::Global();
    const uint64_t count = index.GetRecordCount();
    // Records stay in memory until the index is reset, so the copy of the
    // list may be walked while other threads add records.
    const std::vector<AssetIndexRec*> records = index.SnapshotRecords();
    bool cancelled = false;
    for (uint64_t i = 0; i < records.size(); ++i) {
        const KUID kuid = records[i]->kuid;
        AssetRecordLock holder = index.LockRecord(kuid, true);
        if (holder && holder->HasStorage()) {
            holder->RefreshName();
            // Lets the record go before the task is updated, so text lookups and progress do not
            // hold its lock.
            holder = AssetRecordLock();
            if (task) {
                task->SetProgress(count ? float(double(i) / double(count)) : 0.0f);
                CXTextBuilder text = CXTextBuilder::InitFromTextTag("$kobtask_refresh_loc_names_progress");
                ResultsLog::ReplaceAll(text, "$(INDEX)", CXString::Format("%d", int32_t(i)).Text());
                ResultsLog::ReplaceAll(text, "$(COUNT)", CXString::Format("%d", int32_t(count)).Text());
                task->SetStatusText(text.ToCXString().Text());
            }
        }
        if (task && task->IsCancelRequested()) {
            cancelled = true;
            break;
        }
    }
    // Sorted after a cancel too, since the names already remade may have changed the order.
    index.SortRecords(false);
    if (!cancelled)
        index.SetLocalisedNamesStale(false);
    if (task)
        task->SetComplete();
    s_refreshRunning.store(false);
}
