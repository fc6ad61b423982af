#pragma once

#include "kuid/KUID.h"

#include <vector>

class DragData;
class IElement;

// The assets a drag carries, in the drag's order: the KUIDs of asset-list
// entries (DLEntry) or texture-list items (DLTexturesItem); rows without an
// asset are passed by. Nothing for other drags, nor for entries dragged
// from the list `except` (a list let go over itself moves nothing).
std::vector<KUID> DraggedAssets(DragData* drag, const IElement* except = nullptr);
