#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <vector>

class HolvarAssetAccessor;

// Entries of an asset storage, asked of the accessor first and of the folder
// on disk behind it when the accessor cannot answer (the containers' plain
// folder accessor has no storage operations).

bool KOBStorageEntryExists(HolvarAssetAccessor* storage, const CXString& name, bool folder);
// The entries (paths relative to the storage) of one of its folders.
bool KOBListStorageFolder(HolvarAssetAccessor* storage, const CXString& name, std::vector<CXString>& entries);
bool KOBIsStorageFolder(HolvarAssetAccessor* storage, const CXString& name);
// Makes a folder of the storage (true when it is there afterwards).
bool KOBMakeStorageFolder(HolvarAssetAccessor* storage, const CXString& name);
// The storage's "fld:" or "arc:" text.
CXString KOBStorageLocationString(HolvarAssetAccessor* storage);
// Removed, or already absent. On disk only inside the database's folders.
bool KOBDeleteStorageEntry(HolvarAssetAccessor* storage, const CXString& name);
// The storage's signature of its files as they are now; for a storage that
// cannot give one, names, sizes and times of the files in its folder. Never
// 0, which stands for "not computed"; 0 for no storage.
uint32_t KOBStorageSignature(HolvarAssetAccessor* storage);
