#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <utility>

class HolvarAssetAccessor;
class KUIDSet;

// A content package (".cdp") is one configuration container in the binary
// form, whatever its file is called. Its root, in the order it is written:
//
//   "assets"          container  one asset entry per asset, named by the KUID text
//   "contents-table"  container  KUID list of the packaged assets
//   "kuid-table"      container  KUID list of what they need and the package lacks
//   "obsolete-table"  container  KUID list of what they declare obsolete
//   "kind"            text       "archive"
//   "package-version" integer    1
//
// An asset entry is the asset's configuration plus "files" (the file tree:
// a container per folder, a raw-data tag per file, lower-case names),
// "compression" ("", "LZSS" or "filepath", one for every file of the entry)
// and optionally "dsid" (a digest of "files" written by other tools).
//
// A package read from a file or a download is outside input: every name,
// length and reference in it is checked before anything reaches the disk.
// Operations that a user calls directly answer with an English error text,
// null on success.

inline constexpr const char* kKOBCompressionNone = "";
inline constexpr const char* kKOBCompressionLZSS = "LZSS";
inline constexpr const char* kKOBCompressionFilePath = "filepath";

// One asset of a package as code handles it.
class KOBPackageEntry
{
public:
    // A new entry: an empty container whose "compression" is "LZSS".
    KOBPackageEntry();
    // An entry over a container (shared, not copied).
    explicit KOBPackageEntry(TagContainer container);

    TagContainer config;
    bool modified = false;

    // Whether the entry was built in this process from files already here.
    // Only such an entry may hold "filepath" references: a package from
    // outside that names local files would copy them into an asset. Never
    // read from or written to a container, so no file can set it.
    bool IsBuiltInProcess() const { return m_builtInProcess; }
    void MarkBuiltInProcess() { m_builtInProcess = true; }

    KUID GetKUID() const;
    bool HasValidKUID() const { return !GetKUID().IsNull(); }
    Zel::PString GetCompression() const;
    void SetCompression(const char* compression);
    TagContainer GetFiles() const;
    void SetFiles(TagContainer files);
    // A deep copy of the configuration; the entry keeps its "compression".
    void SetConfig(const TagContainer& configuration);
    // The asset's configuration: the entry less its package tags, "kind" in
    // lower case and "kuid-table" completed with the entry's dependencies.
    TagContainer MakeConfig();
    // Adds the dependencies missing from the "kuid-table" of result.
    void MergeKuidTable(TagContainer& result, const KUIDSet& dependencies);
    std::pair<uint32_t, uint32_t> ComputeDigest() const;
    // "dsid" equals the digest's text exactly.
    bool IsDigestValid() const;

private:
    bool m_builtInProcess = false;
};

// Reads and checks a package file; the out container is null on any error.
Zel::PString KOBPackageOpen(TagContainer& out, HolvarAssetAccessor* accessor, const CXString& path);
// Writes the package in the binary form, whatever the path's extension.
Zel::PString KOBPackageSave(const TagContainer& package, HolvarAssetAccessor* accessor, const CXString& path);
// Adds an entry (shared with the package) and rebuilds the tables.
Zel::PString KOBPackageAddAsset(TagContainer& package, const KOBPackageEntry& entry);
// Rebuilds the three KUID lists, "kind" and "package-version".
void KOBPackageUpdateTables(TagContainer& package);
uint32_t KOBPackageGetAssetCount(const TagContainer& package);
// The entry over the index-th child of "assets" (a null container when that
// child is not a container).
KOBPackageEntry KOBPackageGetAsset(const TagContainer& package, uint32_t index);
// The smallest index whose "kuid" equals the KUID, or -1.
int32_t KOBPackageFindAsset(const TagContainer& package, const KUID& kuid);

// The digest of a files container: (length sum, checksum); "%d:%d" as text.
std::pair<uint32_t, uint32_t> KOBFilesDigest(const TagContainer& files);
Zel::PString KOBFilesDigestText(const TagContainer& files);

// KUID lists: children "0", "1", ... holding KUID tags, in set order, nulls
// left out. The reader also takes text children that hold a KUID.
TagContainer KOBKUIDSetToList(const KUIDSet& kuids);
void KOBKUIDListToSet(const TagContainer& list, KUIDSet& out);
