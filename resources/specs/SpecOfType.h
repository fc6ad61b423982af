#pragma once

#include "kuid/KUID.h"
#include "manager/KOBSpecLookup.h"
#include "spec/SpecReference.h"

#include <cstdint>

// The spec of the asset with that KUID, only when it is a T (a run-time test
// of the spec's class); otherwise out is left empty. Flags other than 0 skip
// the asset's fault checks, as the spec road's other callers do. The lookup's
// own reference gives its use back (stamping the spec's last use) as out
// takes one, so out alone keeps the spec in the cache. Any thread.
template <typename T>
SpecReference& GetSpecOfType(SpecReference& out, const KUID& kuid, int32_t flags)
{
    SpecReference found;
    KUID wanted = kuid;
    if (!wanted.IsNull())
        KOBGetSpecFromAsset(found, nullptr, wanted, &SpecTypeTestFor<T>, false, flags != 0);
    out = found.As<T>() ? found : SpecReference();
    return out;
}
