#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>
#include <map>
#include <mutex>

class AssetIndex;
class AssetIndexRec;
class AssetRecordLock;
class CXStream;
class KUIDSet;

// A relation between assets kept in both directions: forward, an asset to the
// KUIDs it names (its dependencies, or the groups it belongs to); reverse, a
// KUID to the assets naming it. Each list is one shared text of packed 8-byte
// KUIDs (stream form), so copies cost a reference. The null KUID is never a
// key.
//
// The dependency table also keeps the dependency bits of the records up to
// date, through deferred operations of the index's lock host.
//
// Lock order: the table lock, then one map's lock; a record's lock is never
// taken while the table lock is held.
class AssetRelationTable
{
public:
    // Block headers in the database file.
    static constexpr uint16_t kDependencyHeader = 3;
    static constexpr uint16_t kGroupHeader = 0;

    // The obsoletion family of a KUID k: k, what replaces it (d) and every
    // KUID that d directly replaces. The obsoletion tables install these;
    // until then a family is the KUID alone.
    using ReplacementLookup = KUID (*)(const KUID& kuid);
    using ReplacedBy = void (*)(const KUID& kuid, KUIDSet& replaced);
    static void SetObsoletionLookups(ReplacementLookup lookup, ReplacedBy replacedBy);

    explicit AssetRelationTable(bool dependencies) : m_dependencies(dependencies) {}
    AssetRelationTable(const AssetRelationTable&) = delete;
    AssetRelationTable& operator=(const AssetRelationTable&) = delete;

    static AssetRelationTable& Dependencies();
    static AssetRelationTable& Groups();

    // Makes the set the KUID's forward list and adjusts the reverse lists.
    // On the dependency table the records of the KUID and its new
    // dependencies get their status brought up to date on the given index.
    void SetRelations(const KUID& kuid, const KUIDSet& kuids, AssetIndex* index = nullptr);
    void GetForward(const KUID& kuid, KUIDSet& out);
    void GetReverse(const KUID& kuid, KUIDSet& out);
    // The reverse lists of every member of the KUID's (or set's) family.
    void GetDependants(const KUID& kuid, KUIDSet& out);
    void GetDependantsOfSet(const KUIDSet& kuids, KUIDSet& out);
    bool FamilyHasDependencies(const KUID& kuid);
    bool HasForward(const KUID& kuid);
    void Clear();

    // The relation block of the database file: u16 header, then the forward
    // and the reverse sub-table, each u32 version (0), u32 count and per
    // entry a KUID (8 bytes) and a short text holding the packed list.
    bool Read(CXStream& stream);
    void Write(CXStream& stream);

    // The deferred operation of the dependency table.
    static void UpdateDependencyStatus(AssetRecordLock* holder);

private:
    using Map = std::map<KUID, CXString>;

    CXString Value(const Map& map, std::mutex& lock, const KUID& kuid);
    void Store(Map& map, std::mutex& lock, const KUID& kuid, const CXString& value);
    void Family(const KUID& kuid, KUIDSet& family);
    static bool ReadMap(CXStream& stream, Map& map, std::mutex& lock);
    static void WriteMap(CXStream& stream, const Map& map, std::mutex& lock);

    const bool m_dependencies;
    std::mutex m_tableLock;
    std::mutex m_forwardLock;
    Map m_forward;
    std::mutex m_reverseLock;
    Map m_reverse;
};

// Short texts of the database file: one length byte, 255 escaping to a u32
// length, then the bytes. A length past the stream's end fails the stream.
void WriteShortText(CXStream& stream, const CXString& text);
bool ReadShortText(CXStream& stream, CXString& text);
