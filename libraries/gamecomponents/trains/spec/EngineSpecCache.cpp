/*
 * Builds engine specs and shares them through one map guarded by a mutex. Make reads the spec
 * completely before publishing it, so Find never hands out one whose first read is unfinished. The
 * map holds only a shared reference: a spec that is replaced, removed or cleared lives on while a
 * car still holds it.
 */
#include "spec/EngineSpecCache.h"

#include <map>
#include <mutex>

#include "spec/EngineSpec.h"

namespace {

struct KUIDLess
{
    bool operator()(const KUID& a, const KUID& b) const { return a < b; }
};

struct Cache
{
    std::mutex lock;
    std::map<KUID, std::shared_ptr<EngineSpec>, KUIDLess> specs;
};

Cache& Specs()
{
    static Cache* cache = new Cache; // never destroyed: specs may be asked for at exit
    return *cache;
}

} // namespace

namespace EngineSpecCache {

std::shared_ptr<EngineSpec> Make(const KUID& kuid, const TagContainer& config, float buildNumber)
{
    std::shared_ptr<EngineSpec> spec;
    // The container's presence alone decides the type, whatever it holds.
    if (!config.GetSoup("steam").IsNull())
        spec = std::make_shared<SteamEngineSpec>(kuid, config, buildNumber);
    else
        spec = std::make_shared<EngineSpec>(kuid, config, buildNumber);
    spec->MarkChanged();
    Cache& cache = Specs();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.specs[kuid] = spec;
    return spec;
}

std::shared_ptr<EngineSpec> Find(const KUID& kuid)
{
    Cache& cache = Specs();
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto it = cache.specs.find(kuid);
    // The shared pointer is copied while the lock is held, so a Remove right afterwards cannot
    // destroy the result.
    return it == cache.specs.end() ? nullptr : it->second;
}

void Remove(const KUID& kuid)
{
    Cache& cache = Specs();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.specs.erase(kuid);
}

void Clear()
{
    Cache& cache = Specs();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.specs.clear();
}

} // namespace EngineSpecCache
