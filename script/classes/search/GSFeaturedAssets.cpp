/*
 * Keeps one process-wide list behind a mutex and filters it through a search tree; a search works
 * on a copy, so the lock is not held during the database pass.
 */
#include "search/GSFeaturedAssets.h"

#include "filters/KOBFilterElement.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"

#include <mutex>

namespace {

std::mutex& ListLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<KUID>& List()
{
    static std::vector<KUID> list;
    return list;
}

} // namespace

void GSFeaturedAssets::Set(const std::vector<KUID>& kuids)
{
    std::vector<KUID> kept;
    KUIDSet seen;
    for (const KUID& kuid : kuids)
        if (!kuid.IsNull() && seen.Insert(kuid).second)
            kept.push_back(kuid);
    // Swapping keeps the locked part short: the old list ends up in kept and is freed after the
    // lock is released.
    std::lock_guard<std::mutex> hold(ListLock());
    List().swap(kept);
}

std::vector<KUID> GSFeaturedAssets::Get()
{
    std::lock_guard<std::mutex> hold(ListLock());
    return List();
}

void GSFeaturedAssets::FindFeaturedAssets(const KOBFilterElement& tree, KUIDBlockList& out, int32_t limit)
{
    if (limit == 0)
        return;
    const std::vector<KUID> featured = Get();
    if (featured.empty())
        return;
    // One pass over the database; the list gives the order.
    KUIDSet matching;
    tree.FindMatchingAssets(matching);
    for (const KUID& kuid : featured) {
        // KUIDs already in out count towards the limit: with limit 5 and 3 held, at most 2 more
        // are appended.
        if (limit > 0 && out.Size() >= uint64_t(limit))
            break;
        if (matching.Contains(kuid) && !out.Contains(kuid))
            out.Append(kuid);
    }
}
