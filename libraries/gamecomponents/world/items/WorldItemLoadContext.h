#pragma once

#include <cstdint>

class KUID;
class W2WorldState;

// What an item being created, loaded or saved may ask about itself: its
// world, its asset and the data version of its list's records. The values are
// the calling thread's own, so two threads may load at once.
class WorldItemLoadContext
{
public:
    static void Set(W2WorldState* world, const KUID* kuid, int32_t dataVersion);
    // All three to zero (no world, no KUID, version 0).
    static void Clear();

    static W2WorldState* World();
    // The item's KUID, or null when there is none.
    static const KUID* AssetKUID();
    // The KUID, or the null KUID when there is none.
    static KUID AssetKUIDOrNull();
    static int32_t DataVersion();
};
