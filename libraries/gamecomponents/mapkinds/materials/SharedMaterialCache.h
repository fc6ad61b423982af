#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "text/ZelPString.h"

#include <cstddef>

// One render material per name for the whole process: meshes, ground sections
// and walls that need a material of the same name share one counted object,
// and materials nobody else holds any more are dropped by PurgeUnused (the
// housekeeping turn calls it, and shutdown once more).
//
// Keys are the callers' own names: the mesh loader's "<mesh location>**<material>",
// the ground walls' "groundwall_<name>_m.onetex", the terrain's material names.
// The cache only counts: what a material is belongs to the render client, so
// it stores any counted object and hands back the type the caller stored.
//
// Lock: one mutex over the map; references handed out are taken inside it.
class SharedMaterialCache
{
public:
    // The material of the key with a reference of the caller's; empty when absent.
    static CXAutoReference<DynamicReferenceCount> Find(const Zel::PString& key);
    // The material to use: the candidate, stored under the key, when the key
    // holds none yet; else the one stored first (the candidate is not kept).
    // Empty for an empty candidate.
    static CXAutoReference<DynamicReferenceCount> FindOrAdd(const Zel::PString& key,
                                                            const CXAutoReference<DynamicReferenceCount>& candidate);
    // Drops every entry whose material only the cache still holds.
    static void PurgeUnused();
    static size_t Count();
    // Empties the cache whatever its entries' counts (tests, exit).
    static void Clear();

    template <typename T>
    static CXAutoReference<T> FindAs(const Zel::PString& key)
    {
        return Cast<T>(Find(key));
    }
    template <typename T>
    static CXAutoReference<T> FindOrAddAs(const Zel::PString& key, const CXAutoReference<T>& candidate)
    {
        return Cast<T>(FindOrAdd(key, CXAutoReference<DynamicReferenceCount>::Share(candidate.Get())));
    }

private:
    template <typename T>
    static CXAutoReference<T> Cast(const CXAutoReference<DynamicReferenceCount>& found)
    {
        return CXAutoReference<T>::Share(static_cast<T*>(found.Get()));
    }
};
