/*
 * Keeps loaded animation files in a map keyed by location and path, and hands out counted
 * references to them. A direct get loads on the calling thread. A request instead leaves a
 * callback in the entry and a job in the queue, which a housekeeping turn takes out, loads through
 * that same get and answers. File reads happen with the lock released, so after a load the entry
 * is looked up again by key rather than through an earlier reference. Age alone never drops a
 * resource that is still referenced elsewhere, because the walk renews its time of last use.
 */
#include "animation/AnimationCache.h"

#include "files/HolvarAssetAccessor.h"
#include "time/CXTime.h"

#include <deque>
#include <map>
#include <mutex>

namespace animationcache {

// The entry can exist before its resource does: a request creates it to hold the waiters, a get
// creates it while it loads.
struct Entry
{
    int64_t lastUse = 0;
    CXAutoReference<AnimationResource> resource;
    std::map<const void*, AnimationCallback> waiters; // by requester address
};

// The counted reference keeps the accessor alive until the load is taken from the queue.
struct Request
{
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString path;
};

struct Cache
{
    std::recursive_mutex lock;
    std::map<CXString, Entry> entries;
    std::deque<Request> queue;
};

Cache& Shared()
{
    // Lives for the process: the housekeeping may run while statics go.
    static Cache* cache = new Cache();
    return *cache;
}

// The location is part of the key, so the same path in two locations makes two entries. The
// accessor is dereferenced unchecked; callers test it for null first.
CXString Key(HolvarAssetAccessor* accessor, const CXString& path)
{
    CXString location;
    accessor->GetLocationString(location);
    return CXString::Format("%s :: %s", location.Text(), path.Text());
}

} // namespace animationcache

CXAutoReference<AnimationResource> GetAnimationResource(HolvarAssetAccessor* accessor, const CXString& path)
{
    if (!accessor || path.IsEmpty())
        return CXAutoReference<AnimationResource>();
    animationcache::Cache& cache = animationcache::Shared();
    const CXString key = animationcache::Key(accessor, path);
    {
        std::lock_guard<std::recursive_mutex> hold(cache.lock);
        animationcache::Entry& entry = cache.entries[key];
        if (entry.resource)
            return entry.resource;
    }
    // Two threads may both miss and load the same file. The first to store its copy wins, and the
    // other returns the stored one, so callers end up sharing a resource.
    CXAutoReference<AnimationResource> loaded = AnimationResource::Create();
    loaded->Open(accessor, path);
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    animationcache::Entry& entry = cache.entries[key];
    entry.lastUse = CXUnixTimeMillis();
    if (!entry.resource)
        entry.resource = loaded;
    return entry.resource;
}

bool RequestAnimationResource(const void* requester, HolvarAssetAccessor* accessor, const CXString& path,
                              AnimationCallback callback)
{
    if (!accessor || path.IsEmpty())
        return false;
    animationcache::Cache& cache = animationcache::Shared();
    const CXString key = animationcache::Key(accessor, path);
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    animationcache::Entry& entry = cache.entries[key];
    entry.lastUse = CXUnixTimeMillis();
    if (entry.resource) {
        // An empty std::function throws when called, so a request without a callback is allowed
        // and merely preloads the file.
        if (callback)
            callback(entry.resource);
        return true;
    }
    // Waiters already present mean that a load was queued for this entry, so later requesters join
    // it without queueing the file again.
    if (entry.waiters.empty())
        cache.queue.push_back(animationcache::Request{CXAutoReference<HolvarAssetAccessor>::Share(accessor), path});
    entry.waiters[requester] = std::move(callback);
    return true;
}

// Callbacks run under this same lock, so a call from another thread waits for those in progress
// before it erases. The queued load itself stays and still fills the cache.
void CancelAnimationRequests(const void* requester)
{
    animationcache::Cache& cache = animationcache::Shared();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    for (auto& [key, entry] : cache.entries)
        entry.waiters.erase(requester);
}

void ProcessAnimationLoadRequest()
{
    animationcache::Cache& cache = animationcache::Shared();
    animationcache::Request request;
    {
        std::lock_guard<std::recursive_mutex> hold(cache.lock);
        if (cache.queue.empty())
            return;
        request = std::move(cache.queue.front());
        cache.queue.pop_front();
    }
    const CXString key = animationcache::Key(request.accessor.Get(), request.path);
    CXAutoReference<AnimationResource> loaded = GetAnimationResource(request.accessor.Get(), request.path);
    const int64_t loadedAt = CXUnixTimeMillis();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    const auto found = cache.entries.find(key);
    if (found == cache.entries.end())
        return;
    animationcache::Entry& entry = found->second;
    if (!entry.resource)
        entry.resource = loaded;
    // The callbacks may request or cancel again: they run from a copy.
    std::map<const void*, AnimationCallback> waiters;
    waiters.swap(entry.waiters);
    // The local reference keeps the resource alive through the loop even if a callback purges the
    // cache, and the entry is not touched once the callbacks start.
    const CXAutoReference<AnimationResource> resource = entry.resource;
    entry.lastUse = loadedAt;
    for (auto& [requester, callback] : waiters)
        if (callback)
            callback(resource);
}

void AnimationCacheHousekeeping(bool purgeAll)
{
    if (!purgeAll)
        ProcessAnimationLoadRequest();
    animationcache::Cache& cache = animationcache::Shared();
    const int64_t now = CXUnixTimeMillis();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    for (auto at = cache.entries.begin(); at != cache.entries.end();) {
        animationcache::Entry& entry = at->second;
        // The entry's own reference counts as one, so a count above 1 means somebody else holds
        // the resource.
        if (entry.resource && entry.resource->ReferenceCount() > 1) {
            entry.lastUse = now;
            ++at;
        } else if (purgeAll || now > entry.lastUse + kAnimationIdleMillis) {
            // The comparison is strict: last used at 50000, an entry stays at 60000 and goes at
            // 60001. Erase returns the next position, so this branch must not advance as well.
            at = cache.entries.erase(at);
        } else {
            ++at;
        }
    }
}

void PurgeAnimationCache()
{
    animationcache::Cache& cache = animationcache::Shared();
    const int64_t now = CXUnixTimeMillis();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    for (auto at = cache.entries.begin(); at != cache.entries.end();) {
        if (at->second.resource && at->second.resource->ReferenceCount() > 1) {
            at->second.lastUse = now;
            ++at;
        } else {
            at = cache.entries.erase(at);
        }
    }
}

// Entries still waiting for their load are counted too.
uint32_t CountAnimationCacheEntries()
{
    animationcache::Cache& cache = animationcache::Shared();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    return uint32_t(cache.entries.size());
}

// A request being loaded has already left the queue and is not counted.
uint32_t CountQueuedAnimationLoads()
{
    animationcache::Cache& cache = animationcache::Shared();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    return uint32_t(cache.queue.size());
}
