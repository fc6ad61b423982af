#pragma once

#include "memory/CXNonCopyable.h"
#include "text/ZelPString.h"
#include "sync/ZelReferenceCount.h"
#include "containers/BCSChunk.h"
#include "files/BCSFile.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TDBMappedView;

// The binary container file ("BCS$"), little-endian throughout.
//
// Header
//   offset  size  meaning
//   0       4     magic "BCS$"
//   4       4     version: 1 as written here; 2 and later load as empty
//   8       4     reserved, 0
//   12      4     body length in bytes, below 2 GiB; 0 for an empty container
//   16      n     body: the root container's records, one after another
//
// Record (within a body or a container's value)
//   offset  size  meaning
//   0       4     size of the rest of the record, from the name length on
//   4       1     name length L, its NUL included (1 to 255)
//   5       L     name, NUL-terminated
//   5+L     1     type: 0 container, 1 integers, 2 floats, 3 text, 4 raw
//                 bytes, 5 null, 13 KUIDs
//   6+L     rest  value: a container's own records, or the value's bytes
//
// Up to 5 bytes after the last record of a run are padding and ignored.

// A loaded binary container file ("BCS$"): header, then the body bytes, kept
// whole and exposed as lazily parsed chunks that point into them. Changes to
// the loaded tree live in an overlay (added children and hidden records) and
// never touch the bytes. Every chunk made from the file holds a reference to it.
// Several threads may read one file at once (a package's assets are parsed side
// by side): the caches its reads fill (name tables, interned names) are kept
// under m_cacheLock, a leaf lock (nothing else is taken while it is held but the
// string pool's own).
class TDBBinaryFile : public BCSFile, public Zel::ReferenceCount
{
public:
    // Header offsets.
    static constexpr uint32_t kMagicOffset = 0;
    static constexpr uint32_t kVersionOffset = 4;
    static constexpr uint32_t kReservedOffset = 8;
    static constexpr uint32_t kBodyLengthOffset = 12;
    static constexpr uint32_t kHeaderSize = 16;
    // Record offsets; the type follows the name, the value the type.
    static constexpr uint32_t kRecordSizeOffset = 0;
    static constexpr uint32_t kRecordNameLengthOffset = 4;
    static constexpr uint32_t kRecordNameOffset = 5;
    // Bytes of a record before its size counts: the size word itself.
    static constexpr uint32_t kRecordSizeBytes = 4;
    // A run that has this many bytes or fewer left holds no further record.
    static constexpr uint32_t kRunPadding = 5;
    // Deepest nesting of containers a body may have.
    static constexpr uint32_t kMaxDepth = 256;

    // One record of a body.
    struct Record
    {
        const uint8_t* name; // nameLength bytes, the last a NUL
        uint32_t nameLength;
        uint8_t type;
        const uint8_t* payload;
        uint32_t payloadLength;
    };

    TDBBinaryFile();
    ~TDBBinaryFile() override;

    // Loads a whole file from the stream's position. False for an empty
    // stream, a wrong magic, and a body that is cut short or malformed.
    bool Read(CXStream& stream) override;
    // The root container, or the shared null chunk without a body or for a
    // version of 2 or more.
    BCSChunkPtr GetRoot() override;
    // Takes over a mapped view holding a whole file.
    bool Attach(std::unique_ptr<TDBMappedView> view, uint64_t size) override;

    uint32_t GetVersion() const { return m_version; }
    uint32_t GetBodyLength() const { return m_bodyLength; }
    const uint8_t* GetBody() const { return m_body; }

    // Steps to the next record of a run of records; false at the end or at
    // the first record that breaks the rules (up to 5 bytes left over are
    // ignored).
    static bool NextRecord(const uint8_t*& cursor, uint64_t& left, Record& record)
    {
        if (left <= kRunPadding)
            return false;
        uint32_t word;
        std::memcpy(&word, cursor + kRecordSizeOffset, 4);
        const uint64_t size = word;
        // The size covers at least the name length byte and the type byte.
        if (size < 2 || size + kRecordSizeBytes > left)
            return false;
        const uint32_t nameLength = cursor[kRecordNameLengthOffset];
        const uint32_t typeOffset = kRecordNameOffset + nameLength;
        if (nameLength < 1 || size < uint64_t(nameLength) + 2 || cursor[typeOffset - 1] != 0)
            return false;
        record.name = cursor + kRecordNameOffset;
        record.nameLength = nameLength;
        record.type = cursor[typeOffset];
        record.payload = cursor + typeOffset + 1;
        record.payloadLength = uint32_t(size - nameLength - 2);
        cursor += size + kRecordSizeBytes;
        left -= size + kRecordSizeBytes;
        return true;
    }
    // Every record of the run and of the containers in it keeps the rules.
    static bool ValidateRecords(const uint8_t* records, uint64_t length, uint32_t depth = 0);

    // Overlay. A child that is itself a record of this file (a container or
    // value of the same loaded tree added back into it) is kept as its record,
    // not as a chunk: chunks hold the file, and the file holding one of them
    // in turn would never be freed.
    struct AddedChild
    {
        Zel::PString name;
        BCSChunkPtr chunk; // null for a record of this file
        Record record{};   // type, payload and payload length; when chunk is null
    };
    bool IsHidden(const uint8_t* payload, const uint8_t* parent) const
    {
        return !m_hidden.empty() && m_hidden.count(Key{payload, parent}) != 0;
    }
    void Hide(const uint8_t* payload, const uint8_t* parent);
    // The children added to the container whose records start at parent, or null.
    const std::vector<AddedChild>* GetAdded(const uint8_t* parent) const;
    std::vector<AddedChild>& AddedOf(const uint8_t* parent) { return m_added[parent]; }
    // Calls visit(child) for every child added to a container whose records
    // start within [begin, end].
    template <typename Visit>
    void ForEachAddedWithin(const uint8_t* begin, const uint8_t* end, Visit&& visit) const
    {
        for (const auto& [parent, children] : m_added) {
            if (parent >= begin && parent <= end) {
                for (const AddedChild& child : children)
                    visit(child);
            }
        }
    }
    // A record's name as an interned string. Trees repeat their names, so
    // the file keeps the names it has handed out in a small two-way cache
    // and asks the process-wide pool only on a miss. Like the overlay,
    // it is used by one thread at a time.
    Zel::PString InternName(const uint8_t* name, uint32_t length);

    // Look-ups by name in a large container go through a table of its
    // records' names, made at the first look-up and kept with the file
    // (the body never changes; hidden records are skipped at each look-up).
    // Runs shorter than this many bytes are scanned instead.
    static constexpr uint64_t kIndexedRunBytes = 2048;
    enum class Lookup
    {
        Found,
        Absent,
        NotIndexed
    };
    // The first visible record of the name in the run of records that starts
    // at records; NotIndexed for a run too short to have a table.
    Lookup FindNamed(const uint8_t* records, uint64_t length, const char* name, uint32_t nameLength, Record& found);

    bool HasOverlay() const { return m_overlayUsed; }
    // Changes with every change of the overlay; caches compare it.
    uint64_t GetGeneration() const { return m_generation; }
    void Touch()
    {
        m_overlayUsed = true;
        ++m_generation;
    }

private:
    struct Key
    {
        const uint8_t* payload;
        const uint8_t* parent;
        bool operator==(const Key& other) const { return payload == other.payload && parent == other.parent; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const
        {
            return std::hash<uintptr_t>()(reinterpret_cast<uintptr_t>(key.payload) ^
                                          (reinterpret_cast<uintptr_t>(key.parent) << 1));
        }
    };

    void Reset();
    bool AllocateBody(uint64_t length);

    // Offsets + 1 of a run's named records from the run's start (0 is a free
    // slot), open-addressed by the hash of the name.
    struct NameTable
    {
        std::unique_ptr<uint32_t[]> slots;
        uint32_t mask = 0;
    };
    static NameTable BuildNameTable(const uint8_t* records, uint64_t length);
    std::mutex m_cacheLock;
    // Under m_cacheLock; an entry, once made, stays until Reset.
    std::unordered_map<const uint8_t*, NameTable> m_nameTables;

    static constexpr uint32_t kMinNamePairs = 256;
    static constexpr uint32_t kMaxNamePairs = 4096;
    // Under m_cacheLock.
    std::unique_ptr<Zel::PString[]> m_names;
    uint32_t m_namePairMask = 0;

    uint32_t m_version = 0xFFFFFFFFu;
    uint32_t m_bodyLength = 0;
    const uint8_t* m_body = nullptr;
    uint8_t* m_ownedBody = nullptr;
    std::unique_ptr<TDBMappedView> m_view;

    std::unordered_set<Key, KeyHash> m_hidden;
    std::unordered_map<const uint8_t*, std::vector<AddedChild>> m_added;
    bool m_overlayUsed = false;
    uint64_t m_generation = 0;
};

using TDBBinaryFilePtr = BCSRef<TDBBinaryFile>;
