/*
 * Stores which assets name which others in two maps, one per direction, whose values are packed
 * lists of 8-byte KUIDs. SetRelations replaces a forward list, patches the reverse lists by the
 * difference from the old one and, on the dependency table, queues UpdateDependencyStatus for the
 * records concerned. Queries copy a list out under its map's lock and unpack the copy; the
 * dependant queries first widen a KUID to its obsoletion family. Read and Write move both maps
 * through a stream, so reverse lists are loaded as stored, not rebuilt.
 */
#include "index/AssetRelationTable.h"

#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStream.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kEntryBytes = 8;

std::atomic<AssetRelationTable::ReplacementLookup> g_lookup{nullptr};
std::atomic<AssetRelationTable::ReplacedBy> g_replacedBy{nullptr};

// The content value takes bytes 0 to 3 and the packed word bytes 4 to 7. Unpack must mirror this
// order, and SetRelations compares entries as raw bytes.
void Pack(const KUID& kuid, uint8_t bytes[8])
{
    uint32_t packed;
    int32_t content;
    kuid.GetPacked(packed, content);
    std::memcpy(bytes, &content, 4);
    std::memcpy(bytes + 4, &packed, 4);
}

KUID Unpack(const uint8_t* bytes)
{
    int32_t content;
    uint32_t packed;
    std::memcpy(&content, bytes, 4);
    std::memcpy(&packed, bytes + 4, 4);
    return KUID::Unpack(packed, content);
}

void Unpack(const CXString& value, KUIDSet& out)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(value.Text());
    // Stops at the last whole entry: 20 bytes give the entries at 0 and 8, and the 4 bytes left
    // over are ignored.
    for (uint64_t i = 0; i + kEntryBytes <= value.Length(); i += kEntryBytes)
        out.Insert(Unpack(bytes + i));
}

bool SameSet(const KUIDSet& a, const KUIDSet& b)
{
    return a.Size() == b.Size() && a == b;
}

} // namespace

void WriteShortText(CXStream& stream, const CXString& text)
{
    const uint64_t length = text.Length();
    // 255 is the escape, so 254 is the longest length kept in one byte. A list of 31 KUIDs (248
    // bytes) fits, while one of 32 (256 bytes) gets the escape and a 4-byte length.
    if (length < 255) {
        stream.WriteByte(uint8_t(length));
    } else {
        stream.WriteByte(255);
        StreamWriteInt32(stream, int32_t(uint32_t(length)));
    }
    stream.Write(text.Text(), length);
}

bool ReadShortText(CXStream& stream, CXString& text)
{
    text.Clear();
    uint8_t small = 0;
    if (stream.ReadBytes(&small, 1) != 1)
        return false;
    uint64_t length = small;
    if (small == 255) {
        int32_t big = 0;
        StreamReadInt32(stream, big);
        length = uint32_t(big);
    }
    if (stream.HasFailed())
        return false;
    // A stored length never drives an allocation past what the stream holds.
    if (length > stream.GetBytesLeft()) {
        stream.SetError(CXResultBadFormat);
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(length));
    if (length && stream.ReadBytes(bytes.data(), length) != length)
        return false;
    text = CXString(bytes.data(), length);
    return !stream.HasFailed();
}

void AssetRelationTable::SetObsoletionLookups(ReplacementLookup lookup, ReplacedBy replacedBy)
{
    g_lookup.store(lookup);
    g_replacedBy.store(replacedBy);
}

AssetRelationTable& AssetRelationTable::Dependencies()
{
    // Allocated once and never deleted, so the table stays usable while other static objects are
    // destroyed at exit.
    static AssetRelationTable* table = new AssetRelationTable(true);
    return *table;
}

AssetRelationTable& AssetRelationTable::Groups()
{
    static AssetRelationTable* table = new AssetRelationTable(false);
    return *table;
}

// Returns a copy made while the lock is held, so callers unpack it without blocking others. An
// absent KUID gives an empty text, the same as an empty list.
CXString AssetRelationTable::Value(const Map& map, std::mutex& lock, const KUID& kuid)
{
    std::lock_guard<std::mutex> hold(lock);
    const auto found = map.find(kuid);
    return found == map.end() ? CXString() : found->second;
}

// An empty value removes the key, so a KUID without relations takes no entry in the map or in the
// file.
void AssetRelationTable::Store(Map& map, std::mutex& lock, const KUID& kuid, const CXString& value)
{
    std::lock_guard<std::mutex> hold(lock);
    if (value.IsEmpty())
        map.erase(kuid);
    else
        map[kuid] = value;
}

void AssetRelationTable::SetRelations(const KUID& kuid, const KUIDSet& kuids, AssetIndex* index)
{
    if (kuid.IsNull())
        return;
    KUIDSet old;
    Unpack(Value(m_forward, m_forwardLock, kuid), old);
    if (SameSet(old, kuids))
        return;
    {
        std::lock_guard<std::mutex> table(m_tableLock);
        std::vector<uint8_t> packed;
        packed.reserve(kuids.Size() * kEntryBytes);
        for (const KUID& d : kuids) {
            uint8_t bytes[8];
            Pack(d, bytes);
            packed.insert(packed.end(), bytes, bytes + 8);
        }
        // Readers take just a map's lock, so until the loops below finish they can see the new
        // forward list beside reverse lists not yet adjusted.
        Store(m_forward, m_forwardLock, kuid, CXString(packed.data(), packed.size()));
        uint8_t self[8];
        Pack(kuid, self);
        // With old {A, B} and new {B, C}, this loop adds the KUID to C's reverse list, the next
        // one removes it from A's, and B's is left alone. Skipping members of old prevents a
        // second copy in B's list. A null member stays in the forward text but gets no reverse
        // list.
        for (const KUID& d : kuids) {
            if (old.Contains(d) || d.IsNull())
                continue;
            const CXString before = Value(m_reverse, m_reverseLock, d);
            std::string after(before.View());
            after.append(reinterpret_cast<const char*>(self), 8);
            Store(m_reverse, m_reverseLock, d, CXString(after.data(), after.size()));
        }
        for (const KUID& d : old) {
            if (kuids.Contains(d))
                continue;
            const CXString before = Value(m_reverse, m_reverseLock, d);
            std::string after;
            for (uint64_t i = 0; i + kEntryBytes <= before.Length(); i += kEntryBytes)
                if (std::memcmp(before.Text() + i, self, 8) != 0)
                    after.append(before.Text() + i, 8);
            Store(m_reverse, m_reverseLock, d, CXString(after.data(), after.size()));
        }
    }
    // Queued after the table lock is left: an operation may run at once and
    // takes the record's lock, which comes before the table lock.
    if (m_dependencies && index) {
        for (const KUID& d : kuids)
            index->QueueDeferredOperation(d, &AssetRelationTable::UpdateDependencyStatus);
        index->QueueDeferredOperation(kuid, &AssetRelationTable::UpdateDependencyStatus);
    }
}

void AssetRelationTable::GetForward(const KUID& kuid, KUIDSet& out)
{
    if (!kuid.IsNull())
        Unpack(Value(m_forward, m_forwardLock, kuid), out);
}

// Adds to the set without clearing it, which lets the dependant queries gather several lists in
// one.
void AssetRelationTable::GetReverse(const KUID& kuid, KUIDSet& out)
{
    if (!kuid.IsNull())
        Unpack(Value(m_reverse, m_reverseLock, kuid), out);
}

// Checks the length without unpacking, so a list holding just the null KUID counts too.
bool AssetRelationTable::HasForward(const KUID& kuid)
{
    return !kuid.IsNull() && Value(m_forward, m_forwardLock, kuid).Length() >= kEntryBytes;
}

// If B replaces A and C, then A leads to B through the lookup, and B, having no replacement,
// stands for itself; both end with {A, B, C}.
void AssetRelationTable::Family(const KUID& kuid, KUIDSet& family)
{
    family.Insert(kuid);
    const ReplacementLookup lookup = g_lookup.load();
    KUID newest = lookup ? lookup(kuid) : KUID::Null();
    if (newest.IsNull())
        newest = kuid;
    family.Insert(newest);
    if (const ReplacedBy replacedBy = g_replacedBy.load())
        replacedBy(newest, family);
}

void AssetRelationTable::GetDependants(const KUID& kuid, KUIDSet& out)
{
    if (kuid.IsNull())
        return;
    KUIDSet family;
    Family(kuid, family);
    for (const KUID& member : family)
        GetReverse(member, out);
}

void AssetRelationTable::GetDependantsOfSet(const KUIDSet& kuids, KUIDSet& out)
{
    KUIDSet family;
    for (const KUID& kuid : kuids)
        if (!kuid.IsNull())
            Family(kuid, family);
    for (const KUID& member : family)
        GetReverse(member, out);
}

bool AssetRelationTable::FamilyHasDependencies(const KUID& kuid)
{
    if (kuid.IsNull())
        return false;
    KUIDSet family;
    Family(kuid, family);
    for (const KUID& member : family)
        if (HasForward(member))
            return true;
    return false;
}

void AssetRelationTable::Clear()
{
    {
        std::lock_guard<std::mutex> hold(m_forwardLock);
        m_forward.clear();
    }
    std::lock_guard<std::mutex> hold(m_reverseLock);
    m_reverse.clear();
}

// A deferred operation is given no table, so this works on the Dependencies() singleton. It has to
// release a non-null holder on each path, including when there is no record.
void AssetRelationTable::UpdateDependencyStatus(AssetRecordLock* holder)
{
    AssetIndexRec* record = holder ? holder->Record() : nullptr;
    if (!record) {
        if (holder)
            holder->Release();
        return;
    }
    AssetRelationTable& table = Dependencies();
    bool changed = false;
    auto assign = [&](AssetRecordFlags& field, uint8_t bit, bool on) {
        // Takes the value returned by Update as the flags before the write, so setting a bit to
        // what it already was does not mark the index dirty.
        if (bool(field.Update(bit, on ? bit : 0) & bit) != on)
            changed = true;
    };
    assign(record->status2, AssetIndexRec::kHasDependencies, table.HasForward(record->kuid));
    assign(record->status2, AssetIndexRec::kFamilyHasDependencies, table.FamilyHasDependencies(record->kuid));
    AssetIndex* index = holder->Index();
    // Tests the record's own list, not the family's. With dependencies present, the faulty and
    // missing bits are left as they are.
    if (!(record->status2 & AssetIndexRec::kHasDependencies)) {
        // Depending on nothing, it can miss nothing and have no faulty dependency.
        assign(record->status1, AssetIndexRec::kFaultyDependencies, false);
        assign(record->cacheFlags, AssetIndexRec::kFaultyDependenciesKnown, true);
        assign(record->status1, AssetIndexRec::kMissingDependencies, false);
        if (!(record->status1 & AssetIndexRec::kMissingDependenciesKnown)) {
            record->status1 |= AssetIndexRec::kMissingDependenciesKnown;
            changed = true;
        }
    }
    if (changed && index)
        index->MarkDirty(AssetIndex::kDirtyRecords);
    holder->Release();
}

bool AssetRelationTable::ReadMap(CXStream& stream, Map& map, std::mutex& lock)
{
    int32_t version = 0;
    StreamReadInt32(stream, version);
    if (stream.HasFailed())
        return false;
    if (version != 0) {
        stream.SetError(CXResultWrongKind);
        return false;
    }
    int32_t count = 0;
    StreamReadInt32(stream, count);
    std::lock_guard<std::mutex> hold(lock);
    map.clear();
    // The count is taken as unsigned and reserves no memory; a count larger than the data ends at
    // the first failed read. Entries read before a failure stay in the map.
    for (uint32_t i = 0; i < uint32_t(count) && !stream.HasFailed(); ++i) {
        const KUID kuid = ReadKUIDFromStream(stream);
        CXString value;
        if (!ReadShortText(stream, value))
            break;
        // Keeps the map free of null keys and empty values, as SetRelations and Store do. A
        // repeated KUID ends with its last list.
        if (!kuid.IsNull() && !value.IsEmpty())
            map[kuid] = value;
    }
    return !stream.HasFailed();
}

void AssetRelationTable::WriteMap(CXStream& stream, const Map& map, std::mutex& lock)
{
    // Held for the whole write so that the count matches the entries that follow.
    std::lock_guard<std::mutex> hold(lock);
    StreamWriteInt32(stream, 0);
    StreamWriteInt32(stream, int32_t(map.size()));
    for (const auto& [kuid, value] : map) {
        WriteKUIDToStream(stream, kuid);
        WriteShortText(stream, value);
    }
}

bool AssetRelationTable::Read(CXStream& stream)
{
    // Cleared first, so the layouts that are skipped below leave an empty table and can still
    // count as success.
    Clear();
    uint16_t header = 0;
    if (stream.ReadBytes(&header, 2) != 2)
        return false;
    if (!m_dependencies) {
        if (header != kGroupHeader) {
            stream.SetError(CXResultBadFormat);
            return false;
        }
    } else if (header == 1) {
        // The old layout: read and dropped.
        int32_t count = 0;
        StreamReadInt32(stream, count);
        for (uint32_t i = 0; i < uint32_t(count) && !stream.HasFailed(); ++i) {
            ReadKUIDFromStream(stream);
            for (int list = 0; list < 2 && !stream.HasFailed(); ++list) {
                int32_t n = 0;
                StreamReadInt32(stream, n);
                // Widened to 64 bits before multiplying: 0x20000000 entries need 2^32 bytes, which
                // would wrap to 0 in 32 bits and pass the check.
                if (uint64_t(uint32_t(n)) * 8 > stream.GetBytesLeft()) {
                    stream.SetError(CXResultBadFormat);
                    break;
                }
                for (int32_t j = 0; j < n; ++j)
                    ReadKUIDFromStream(stream);
            }
        }
        return !stream.HasFailed();
    } else if (header == 2) {
        return true;
    } else if (header != kDependencyHeader) {
        stream.SetError(CXResultBadFormat);
        return false;
    }
    if (!ReadMap(stream, m_forward, m_forwardLock))
        return false;
    return ReadMap(stream, m_reverse, m_reverseLock);
}

void AssetRelationTable::Write(CXStream& stream)
{
    const uint16_t header = m_dependencies ? kDependencyHeader : kGroupHeader;
    stream.Write(&header, 2);
    WriteMap(stream, m_forward, m_forwardLock);
    WriteMap(stream, m_reverse, m_reverseLock);
}
