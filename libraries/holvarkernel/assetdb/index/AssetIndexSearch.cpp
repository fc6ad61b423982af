#include "index/AssetIndex.h"

#include "filters/KOBFilterElement.h"
#include "kuid/KUIDBlockList.h"
#include "threads/CXThread.h"
#include "workers/CXWorkerHost.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <array>

namespace {

constexpr int kSearchParts = 4;
// Cheap matches one job takes before it lets the index lock go.
constexpr int kMatchesPerHold = 64;
constexpr uint32_t kPrefetchAhead = 8;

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

    // The jobs' state outlives the wait: a job still returning from its body
    // may touch it after the caller has gone on.
    struct Search
    {
        uint32_t cursor = 0;
        std::array<std::vector<SearchHit>, kSearchParts> parts;
        std::mutex lock;
        std::condition_variable finished;
        int running = kSearchParts;
    };
    const auto search = std::make_shared<Search>();
    CXWorkerHost& host = CXWorkerHost::Get();
    for (int i = 0; i < kSearchParts; ++i)
        host.QueueJob(&filter, [this, &filter, search, i] {
            SearchPart(filter, search->parts[i], search->cursor);
            std::lock_guard<std::mutex> hold(search->lock);
            if (--search->running == 0)
                search->finished.notify_all();
        });
    // The pool's own wait polls every 10 ms, longer than most searches take:
    // wait for the four parts here, pumping main-thread work meanwhile.
    const bool mainThread = CXIsMainThread();
    {
        std::unique_lock<std::mutex> hold(search->lock);
        while (search->running != 0) {
            if (mainThread) {
                hold.unlock();
                host.RunOneMainThreadJob();
                hold.lock();
                search->finished.wait_for(hold, std::chrono::milliseconds(1));
            } else {
                search->finished.wait(hold);
            }
        }
    }

    // Each part is in increasing position order: a four-way merge gives the
    // display order whichever job found a record.
    const auto& parts = search->parts;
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
        // lock, without any per-asset lock. Records the cheap pass accepts are
        // taken in the same hold (up to a bound, so the hold stays short):
        // handing the lock between four jobs for every match costs more than
        // the matching.
        LockIndex();
        KOBFilterMatch answer = KOBFilterMatch::NoMatch;
        int taken = 0;
        const uint32_t size = uint32_t(m_display.size());
        while (cursor < size) {
            // Display order is not memory order: fetch the records ahead.
            if (cursor + kPrefetchAhead < size)
                __builtin_prefetch(m_display[cursor + kPrefetchAhead]);
            answer = filter.Match(*m_display[cursor], false);
            if (answer == KOBFilterMatch::NoMatch) {
                ++cursor;
                continue;
            }
            if (answer != KOBFilterMatch::Match || taken == kMatchesPerHold)
                break;
            hits.push_back({cursor, m_display[cursor]->kuid});
            ++cursor;
            ++taken;
            if (ShuttingDown()) {
                UnlockIndex();
                return;
            }
        }
        if (cursor >= m_display.size()) {
            UnlockIndex();
            return;
        }
        if (answer == KOBFilterMatch::Match) {
            // The bound was reached: let the others in before going on.
            UnlockIndex();
            continue;
        }
        const uint32_t position = cursor++;
        const KUID kuid = m_display[position]->kuid;
        UnlockIndex();

        // Undecided: ask again with the record's own lock held shared, the
        // index lock taken only for the look-up.
        KeyedTaskLock<KUID>* keyLock = AcquireKeyLock(kuid, false);
        if (!keyLock)
            continue;
        AssetIndexRec* record = FindRecordUnderIndexLock(kuid);
        answer = record ? filter.Match(*record, true) : KOBFilterMatch::NoMatch;
        HolvarTaskLock::Unlock(keyLock->lock);
        EnterHostLock(keyLock);
        ReleaseKeyLock(keyLock);
        if (answer == KOBFilterMatch::Match)
            hits.push_back({position, kuid});
        if (ShuttingDown())
            return;
    }
}
