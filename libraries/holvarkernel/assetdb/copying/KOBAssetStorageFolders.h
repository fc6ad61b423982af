#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <cstdint>

class AssetRecordLock;
class HolvarAssetAccessor;
class KOBResultsSink;

// Where a record's copies and edit folder are made:
//   original or local copy  <"original" or "local">/hash-HH/<kuid spaced>.hvarc
//                           (the file name made safe), HH the KUID's hash byte
//   edit folder             <"editing">/<kuid spaced> <name>, cut to 40
//                           characters without trailing spaces and made safe;
//                           a taken name gives a unique "edit ..." one

// x = user id XOR content id, x ^= x >> 16, then (x ^ (x >> 8)) & 0xFF.
uint8_t KOBStorageHashByte(const KUID& kuid);
// The hashed folder of a copy, not made.
CXString KOBStorageFolderPath(const KUID& kuid, bool original);
// "<kuid spaced>.hvarc", made safe.
CXString KOBStorageFileName(const KUID& kuid);
// The edit folder's preferred name for an asset named name.
CXString KOBEditFolderName(const KUID& kuid, const CXString& name);

// Makes the hashed folder (and its parents) and opens it as a folder storage.
bool KOBOpenStorageFolder(const KUID& kuid, bool original, CXAutoReference<HolvarAssetAccessor>& out);
// Gives the record a new original or local copy (an archive file in its
// hashed folder); true at once when it has that copy already.
bool KOBCreateStorageFolder(AssetRecordLock& record, bool original, KOBResultsSink* results);
// Gives the record an edit folder; false when it has one already.
bool KOBCreateEditFolder(AssetRecordLock& record);
