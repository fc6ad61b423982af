#include "index/AssetIndex.h"

#include "filters/KOBFilterElement.h"
#include "kuid/KUIDBlockList.h"
#include "workers/CXWorkerHost.h"

#include <array>

namespace {

constexpr int kSearchParts = 4;

std::atomic<AssetIndex::ShutdownQuery> g_shutdownQuery{nullptr};

bool ShuttingDown()
{
    const AssetIndex::ShutdownQuery query = g_shutdownQuery.load(std::memory_order_acquire);
    return query && query();
}

} // namespace

void AssetIndex::SetShutdownQuery(ShutdownQuery query)
{
    g_shutdownQuery.store(query, std::memory_order_release);
}

void AssetIndex::FindAssets(const KOBFilterElement& filter, KUIDBlockList& results)
{
    LockIndex();
    if (m_sortPending)
        SortRecords(false);
    UnlockIndex();

    uint32_t cursor = 0;
    std::array<std::vector<SearchHit>, kSearchParts> parts;
    CXWorkerHost& host = CXWorkerHost::Get();
    for (std::vector<SearchHit>& part : parts)
        host.QueueJob(&filter, [this, &filter, &part, &cursor] { SearchPart(filter, part, cursor); });
    host.WaitForOwner(&filter);

    // Each part is in increasing position order: a four-way merge gives the
    // display order whichever job found a record.
    std::array<size_t, kSearchParts> heads{};
    for (;;) {
        int best = -1;
        for (int i = 0; i < kSearchParts; ++i)
            if (heads[i] < parts[i].size() &&
                (best < 0 || parts[i][heads[i]].position < parts[best][heads[best]].position))
                best = i;
        if (best < 0)
            break;
        results.Append(parts[best][heads[best]++].kuid);
    }
}

void AssetIndex::SearchPart(const KOBFilterElement& filter, std::vector<SearchHit>& hits, uint32_t& cursor)
{
    for (;;) {
        // Records that do not match are skipped inside one hold of the index
        // lock, without any per-asset lock.
        LockIndex();
        KOBFilterMatch answer = KOBFilterMatch::NoMatch;
        while (cursor < m_display.size()) {
            answer = filter.Match(*m_display[cursor], false);
            if (answer != KOBFilterMatch::NoMatch)
                break;
            ++cursor;
        }
        if (cursor >= m_display.size()) {
            UnlockIndex();
            return;
        }
        const uint32_t position = cursor++;
        const KUID kuid = m_display[position]->kuid;
        UnlockIndex();

        if (answer != KOBFilterMatch::Match) {
            // Undecided: ask again with the record's own lock held shared,
            // the index lock taken only for the look-up.
            KeyedTaskLock<KUID>* keyLock = AcquireKeyLock(kuid, false);
            if (!keyLock)
                continue;
            LockIndex();
            AssetIndexRec* record = FindLocked(kuid);
            UnlockIndex();
            answer = record ? filter.Match(*record, true) : KOBFilterMatch::NoMatch;
            HolvarTaskLock::Unlock(keyLock->lock);
            EnterHostLock();
            ReleaseKeyLock(keyLock);
        }
        if (answer == KOBFilterMatch::Match)
            hits.push_back({position, kuid});
        if (ShuttingDown())
            return;
    }
}
