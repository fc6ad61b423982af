#pragma once

#include "containers/BCSRawDataCore.h"
#include "text/CXString.h"

#include <cstdint>
#include <string>

class CXStream;
class HolvarAssetAccessor;
class ResultsLog;
class TagContainer;

// An asset's file tree inside a package entry ("files"): a container per
// folder, a raw-data tag per file, named in lower case. Import reads a folder
// tree into data blocks, extraction writes them back. Both hold the
// accessor's lock on the path they work on and report into the caller's
// results log (which may be null).
//
// Data block of a file, by the entry's compression:
//   ""          the file's bytes
//   "LZSS"      offset 0, u32 LE: the file's length; offset 4: the LZSS block
//               (a file of length 0 is the 4 bytes alone). Extraction stops
//               at the stored length and fails when the block decodes to any
//               other length.
//   "filepath"  short text: the location string of the accessor holding the
//               file; stream string: its path there. Honoured only for trees
//               built in this process (kKOBTreeReferencesAllowed).
//
// Short text: u8 n (n = 255: a u32 LE follows and replaces it), n bytes.
// Stream string: u32 LE (length + 1), the bytes, one NUL.

// Flags of import and extraction.
inline constexpr int32_t kKOBTreeSkipUnknownTypes = 1; // import: unaccepted extensions left out quietly
inline constexpr int32_t kKOBTreeAnyType = 2;          // every extension accepted
inline constexpr int32_t kKOBTreeReferencesAllowed = 4; // extraction: "filepath" blocks may be followed

// The size budget of one import, and of what one extraction may write.
inline constexpr uint64_t kKOBPackageBudget = uint64_t(1) << 30;
// Extra characters a path below the imported one may have.
inline constexpr uint64_t kKOBPackagePathSlack = 128;
// An LZSS block may claim at most this many bytes per coded byte (the codec
// reaches some 260 at best), so a small block cannot ask for a huge buffer.
inline constexpr uint64_t kKOBLZSSMaxExpansion = 1024;

// Not empty, no leading space, '.' or '~', only space $ & ' ( ) + , - . 0-9
// A-Z a-z _ ~, no trailing space.
bool KOBIsValidPackageFileName(const char* name, uint64_t length);
// "thumbs.db", "pspbrwse.jbf", ".ds_store" (any case) and "*.imw", "*.gmw".
bool KOBIsIgnoredFile(const char* name);
// Ends in "." and one of the 35 accepted extensions (any case).
bool KOBIsPackageFileExtension(const char* name);

bool KOBImportFileTree(TagContainer& out, HolvarAssetAccessor* accessor, const CXString& path, const char* compression,
                       ResultsLog* log, int32_t flags);
bool KOBReadPackageFile(BCSRawDataPtr& out, HolvarAssetAccessor* accessor, const CXString& path,
                        const char* compression, ResultsLog* log, uint64_t& budget);
// Extraction writes at most this many files of one tree (the setting
// "developer" / "max_package_files" changes it), failing with
// $kob_package_too_many_files past it.
inline constexpr int32_t kKOBDefaultMaxPackageFiles = 100000;
bool KOBExtractFileTree(const TagContainer& files, HolvarAssetAccessor* accessor, const CXString& path,
                        const char* compression, ResultsLog* log, int32_t flags);
bool KOBWritePackageFile(const BCSRawDataPtr& block, HolvarAssetAccessor* accessor, const CXString& path,
                         const char* compression, ResultsLog* log, int32_t flags);
// Every name below the folder follows the name rule and has an accepted
// extension (ignored names are passed over).
bool KOBCheckAssetFolderNames(HolvarAssetAccessor* accessor, const CXString& folder, ResultsLog* log);
// The same from the folder's root: the check a working copy passes before a
// commit (KOBSetCommitFolderValidator takes it).
bool KOBCheckCommitFolderNames(HolvarAssetAccessor* folder, ResultsLog* log);

// The checks an install makes on a files container from outside before it
// writes anything: known compression, only folders and files, every name
// within the rule, "filepath" only when allowed, every LZSS block's stored
// length within bounds, and the whole within the budget. Each problem is one
// level-3 message; true when none was found.
bool KOBCheckPackageFileTree(const TagContainer& files, const char* compression, int32_t flags, ResultsLog* log);

// The short-text form of the accessor's location string.
void KOBWriteLocationText(CXStream& stream, HolvarAssetAccessor* accessor);
// The short text at the stream's position; empty, with the stream's error
// set, when it is cut short or longer than what remains.
CXString KOBReadShortText(CXStream& stream);
// The "filepath" block of a file: location as short text, path as stream string.
std::string KOBMakeFilePathBlock(const CXString& location, const CXString& path);
bool KOBParseFilePathBlock(const uint8_t* bytes, uint64_t length, CXString& location, CXString& path);
