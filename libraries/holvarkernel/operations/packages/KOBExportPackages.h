#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class KOBPackageEntry;
class ResultsLog;

// Options of KOBReadAssetForPackage.
inline constexpr uint32_t kKOBReadCompressed = 1;         // "LZSS" blocks, else raw contents
inline constexpr uint32_t kKOBReadDropCompiledTextures = 2; // ".texture" left out where its source is beside it

// One installed asset as a package entry: its configuration and its files'
// contents. On failure the entry holds only its "compression" (test it with
// HasValidKUID); the reason is in the log.
KOBPackageEntry KOBReadAssetForPackage(const KUID& kuid, ResultsLog* log, uint32_t options);

// Writes the installed assets into a new ".cdp" at the native path (read
// with options 3). Every asset must read: nothing is written otherwise, and
// an existing file is replaced only by a whole new one. True when written.
bool KOBCreateCDP(const CXString& path, const std::vector<KUID>& kuids, ResultsLog* log);
