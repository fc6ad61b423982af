/*
 * Keeps one counted object per name in a process-wide map of raw pointers, each entry owning one
 * reference of its own. Lookups add the caller's reference while the mutex is held, so a purge on
 * another thread can't release the object in between. An entry leaves the map through PurgeUnused
 * or Clear.
 */
#include "SharedMaterialCache.h"

#include <map>
#include <mutex>

namespace SharedMaterialCacheLocal {

struct KeyOrder
{
    bool operator()(const Zel::PString& a, const Zel::PString& b) const { return a.Less(b); }
};

struct Table
{
    std::mutex mutex;
    std::map<Zel::PString, DynamicReferenceCount*, KeyOrder> entries;
};

// Made at first use, kept until exit: materials released by static
// destructors of other units must still find it.
Table& Shared()
{
    static Table* table = new Table;
    return *table;
}

} // namespace SharedMaterialCacheLocal

CXAutoReference<DynamicReferenceCount> SharedMaterialCache::Find(const Zel::PString& key)
{
    SharedMaterialCacheLocal::Table& t = SharedMaterialCacheLocal::Shared();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.entries.find(key);
    return it == t.entries.end() ? CXAutoReference<DynamicReferenceCount>()
                                 : CXAutoReference<DynamicReferenceCount>::Share(it->second);
}

CXAutoReference<DynamicReferenceCount> SharedMaterialCache::FindOrAdd(
    const Zel::PString& key, const CXAutoReference<DynamicReferenceCount>& candidate)
{
    if (!candidate)
        return {};
    SharedMaterialCacheLocal::Table& t = SharedMaterialCacheLocal::Shared();
    std::lock_guard<std::mutex> hold(t.mutex);
    // emplace leaves an existing entry as it is, so when two builders race for a key, the later
    // one gets the first one's material.
    const auto [it, added] = t.entries.emplace(key, candidate.Get());
    // The cache's own reference on a newly stored material.
    if (added)
        it->second->AddRef();
    return CXAutoReference<DynamicReferenceCount>::Share(it->second);
}

void SharedMaterialCache::PurgeUnused()
{
    SharedMaterialCacheLocal::Table& t = SharedMaterialCacheLocal::Shared();
    std::lock_guard<std::mutex> hold(t.mutex);
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        // A count of 1 is the map's own reference. Nobody else can gain one meanwhile, since that
        // takes a lookup under this lock.
        if (it->second->ReferenceCount() == 1) {
            // This deletes the material with the mutex held, so a material's destructor must not
            // call the cache.
            it->second->Release();
            it = t.entries.erase(it);
        } else {
            ++it;
        }
    }
}

size_t SharedMaterialCache::Count()
{
    SharedMaterialCacheLocal::Table& t = SharedMaterialCacheLocal::Shared();
    std::lock_guard<std::mutex> hold(t.mutex);
    return t.entries.size();
}

void SharedMaterialCache::Clear()
{
    SharedMaterialCacheLocal::Table& t = SharedMaterialCacheLocal::Shared();
    std::map<Zel::PString, DynamicReferenceCount*, SharedMaterialCacheLocal::KeyOrder> gone;
    {
        std::lock_guard<std::mutex> hold(t.mutex);
        // The entries move out under the lock and are released after it, so destructors run here
        // without the mutex.
        gone.swap(t.entries);
    }
    for (auto& entry : gone)
        entry.second->Release();
}
