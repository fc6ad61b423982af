#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <vector>

class KOBFilterElement;
class KUIDBlockList;

// The content service's list of featured assets, in the order it gives
// them. The service (above the scripts) replaces it whenever its listing
// arrives; until then it is empty and featured searches find nothing.
// Process-wide under its own mutex: searches read it on their worker
// threads while the service may be writing it.
class GSFeaturedAssets
{
public:
    // Replaces the list; null KUIDs and repeats are dropped.
    static void Set(const std::vector<KUID>& kuids);
    static std::vector<KUID> Get();

    // Appends to out, in the list's order, the featured KUIDs that the tree
    // accepts and out does not hold yet, until out holds limit KUIDs. A
    // negative limit sets no bound; 0 finds nothing.
    static void FindFeaturedAssets(const KOBFilterElement& tree, KUIDBlockList& out, int32_t limit);
};
