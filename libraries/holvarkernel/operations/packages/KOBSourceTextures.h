#pragma once

#include "text/CXString.h"

#include <set>
#include <string>

class HolvarAssetAccessor;
class ResultsLog;
class TagContainer;

// Source textures (".texture.txt" descriptions and the images they name) and
// the pruning of files containers. A
// description names its images by its "primary=" and "alpha=" lines, read
// through the one texture description reader, so letter case of the keys
// does not matter.

// Sub paths relative to an accessor's root or a files container, '/'
// separated, ordered by their bytes.
using SourceTextureSet = std::set<std::string>;

// The largest part of a description that the search reads.
inline constexpr uint64_t kKOBTextureDescriptionReadLimit = 16384;

// Removes the top-level "config.txt" and "config.chump".
void KOBRemoveConfigFileEntries(TagContainer& files);
// Removes, in every folder, each ".texture" whose ".texture.txt" lies beside it.
void KOBDropCompiledTextures(TagContainer& files);
// Removes the entry a sub path names ('/' or '\' separated); false when none.
bool KOBRemoveFileTableEntry(TagContainer& files, const CXString& sub);
// Adds the images a description text names, below the folder, lower-cased
// and normalised.
void KOBCollectTextureSourceFiles(const char* text, uint64_t length, const CXString& folder, SourceTextureSet& out);
// Adds every ".texture.txt" below the folder and every image one names.
// Descriptions inside ".hvarc" archives are reported and left out.
void KOBFindSourceTextures(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log,
                           SourceTextureSet& out);
// Removes descriptions and the images they name from a files container.
void KOBStripSourceTexturesFromFileTable(TagContainer& files, ResultsLog* log);
// Deletes descriptions and the images they name from the storage.
void KOBDeleteSourceTextures(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log);
