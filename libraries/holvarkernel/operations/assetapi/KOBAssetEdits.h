#pragma once

#include "kuid/KUID.h"

#include <cstdint>

class AssetRecordLock;
class KOBAssetHandle;
class ResultsLog;

// Create flags of KOBCreateAsset.
inline constexpr uint32_t kKOBCreateWriteConfig = 0x01;
inline constexpr uint32_t kKOBCreateCheckOwner = 0x02;

// Clone modes of KOBCloneAsset.
inline constexpr int32_t kKOBCloneNewAsset = 0;
inline constexpr int32_t kKOBCloneNewVersion = 1;

// A fresh KUID of the local author.
KUID KOBNewKUID();

// A new, empty asset open for editing (the null KUID asks for a fresh one);
// a KUID that already has a record is refused. With kKOBCreateCheckOwner the
// local author must be known and own the KUID. The handle is invalid on
// failure.
KOBAssetHandle KOBCreateAsset(const KUID& kuid, const char* name, uint32_t flags);

// Copies an asset's files into a new asset left open for editing: mode 0
// with a fresh KUID (marked as a clone), mode 1 as the next version of the
// author's own newest version (a fresh KUID whose "obsolete-table" names the
// source when the version cannot go up). The null KUID on failure; a clone
// that fails half way is removed again, record and all.
KUID KOBCloneAsset(const KUID& source, int32_t mode, ResultsLog* log);

// Removes the asset's editing folder, local copy and (unless built in) its
// original files, and with removeRecord its index record (unless built in
// or catalogued). An editing folder that cannot be removed stops it; a local
// copy or original that cannot be removed is reported and the rest goes on.
// True only when the asset was known and every removal succeeded.
bool KOBDeleteAsset(const KUID& kuid, bool removeRecord, ResultsLog* log);
// The same on a record the caller holds exclusively; the holder is empty
// afterwards when the record was removed.
bool KOBDeleteHeldAsset(AssetRecordLock& holder, bool removeRecord, ResultsLog* log);
