#pragma once

#include "text/CXString.h"

class HolvarAssetAccessor;
class ResultsLog;
class TagContainer;

// Whether an asset's editing copy (the new side) differs from an installed
// copy (the old side), each a folder of its own accessor. Every difference is
// reported as a warning in the log (which may be null) and sets changed:
// entries of the new side the old lacks, files whose bytes differ (with the
// configuration compared tag by tag when "config.chump" differs) and entries
// of the old side the new lacks, so an edit that only deletes files counts
// as a change. Names beginning with "." are never compared; compiled
// textures (".texture") beside their source and the text form of the
// configuration are not reported as added or removed.

// True when the comparison ran and found no difference.
bool KOBIsFolderUnchanged(HolvarAssetAccessor* newSide, const CXString& newPath, HolvarAssetAccessor* oldSide,
                          const CXString& oldPath, ResultsLog* log);
// False only when the new side's folder cannot be listed. A null old side
// makes every entry of the new side added.
bool KOBDiffFolders(HolvarAssetAccessor* newSide, const CXString& newPath, HolvarAssetAccessor* oldSide,
                    const CXString& oldPath, ResultsLog* log, bool& changed);
// Same size (32 bits) and same bytes; a file that cannot be opened differs.
bool KOBFilesEqual(HolvarAssetAccessor* a, const CXString& pathA, HolvarAssetAccessor* b, const CXString& pathB);
// Both configuration files (an unreadable one as an empty container) through
// KOBDiffConfigs.
void KOBDiffConfigFiles(HolvarAssetAccessor* newSide, const CXString& newPath, HolvarAssetAccessor* oldSide,
                        const CXString& oldPath, ResultsLog* log);
// Reports removed, added and retyped tags and changed values; the tag path
// is prefix + the enclosing containers' names, each followed by "/".
void KOBDiffConfigs(const TagContainer& newConfig, const TagContainer& oldConfig, const CXString& prefix,
                    ResultsLog* log);
