#pragma once

#include "files/TagFolderAccessor.h"

// The containers' plain folder accessor under its earlier name, for tools and
// tests below the accessor family (whose folder storage has this name).
using HolvarAssetAccessorFolder = TagFolderAccessor;
