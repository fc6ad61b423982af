/*
 * Loads a container file either by copying its body from a stream or by pointing into a mapped
 * view, and checks the whole record tree before accepting it. Later walks rely on that check and
 * on the bytes staying unchanged. Name tables and interned names fill on demand under m_cacheLock,
 * while hidden and added children sit in maps keyed by addresses in the body. Both loaders begin
 * with Reset, which drops all of this.
 */
#include "files/TDBBinaryFile.h"

#include "streams/CXStream.h"
#include "files/TDBBinarySoup.h"
#include "files/TDBLog.h"
#include "files/TDBMappedView.h"

#include <cstring>
#include <utility>
#include <new>

namespace {

constexpr uint8_t kMagic[4] = {'B', 'C', 'S', '$'};
constexpr std::align_val_t kBodyAlignment{16};

uint32_t ReadWord(const uint8_t* p)
{
    // Copied instead of dereferenced, so p needs no alignment.
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

} // namespace

TDBBinaryFile::TDBBinaryFile() = default;

TDBBinaryFile::~TDBBinaryFile()
{
    Reset();
}

namespace {

// FNV-1a over a name: short names, a cheap hash.
uint32_t HashName(const uint8_t* name, uint32_t length)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; ++i)
        h = (h ^ name[i]) * 16777619u;
    return h;
}

} // namespace

// Walks the run twice, once to count the records and once to fill the table. The capacity is a
// power of two of at least twice the count, so a probe is sure to meet a free slot and the mask
// can stand in for a modulo: 100 records give 256 slots.
TDBBinaryFile::NameTable TDBBinaryFile::BuildNameTable(const uint8_t* records, uint64_t length)
{
    uint64_t count = 0;
    const uint8_t* cursor = records;
    uint64_t left = length;
    Record record;
    while (NextRecord(cursor, left, record))
        ++count;
    uint32_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    NameTable table;
    table.slots.reset(new uint32_t[capacity]());
    table.mask = capacity - 1;
    cursor = records;
    left = length;
    for (const uint8_t* start = cursor; NextRecord(cursor, left, record); start = cursor) {
        // A length of 1 is the NUL alone; unnamed records take no slot.
        if (record.nameLength <= 1)
            continue;
        uint32_t slot = HashName(record.name, record.nameLength - 1) & table.mask;
        while (table.slots[slot] != 0)
            slot = (slot + 1) & table.mask;
        // The record at the very start of the run is stored as 1, because 0 marks a free slot.
        // Records of equal names each take a slot of their own.
        table.slots[slot] = uint32_t(start - records) + 1;
    }
    return table;
}

TDBBinaryFile::Lookup TDBBinaryFile::FindNamed(const uint8_t* records, uint64_t length, const char* name,
                                               uint32_t nameLength, Record& found)
{
    if (length < kIndexedRunBytes)
        return Lookup::NotIndexed;
    const NameTable* held = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_cacheLock);
        auto it = m_nameTables.find(records);
        if (it == m_nameTables.end())
            it = m_nameTables.emplace(records, BuildNameTable(records, length)).first;
        // Insertions into an unordered_map do not move its elements, so the table can be read
        // after the lock is released, until Reset clears the map.
        held = &it->second;
    }
    const NameTable& table = *held;
    // Every record of the name is in the probe run; the first in the file wins.
    uint32_t best = 0;
    for (uint32_t slot = HashName(reinterpret_cast<const uint8_t*>(name), nameLength) & table.mask;
         table.slots[slot] != 0; slot = (slot + 1) & table.mask) {
        const uint32_t at = table.slots[slot];
        // A record further on in the file than the best match so far cannot win, so it is skipped
        // before the compare.
        if (best != 0 && at > best)
            continue;
        const uint8_t* cursor = records + (at - 1);
        uint64_t left = length - (at - 1);
        Record record;
        // The result needs no test: the offset was stored by a walk that read this same record.
        NextRecord(cursor, left, record);
        if (record.nameLength != nameLength + 1 || std::memcmp(record.name, name, nameLength) != 0 ||
            IsHidden(record.payload, records))
            continue;
        best = at;
        found = record;
    }
    return best != 0 ? Lookup::Found : Lookup::Absent;
}

Zel::PString TDBBinaryFile::InternName(const uint8_t* name, uint32_t length)
{
    const char* text = reinterpret_cast<const char*>(name);
    const uint32_t h = HashName(name, length);
    std::lock_guard<std::mutex> hold(m_cacheLock);
    if (!m_names) {
        // About one slot pair for every 256 bytes of body: a large tree's
        // one-off names then seldom push out the names it repeats.
        uint32_t pairs = kMinNamePairs;
        // A body of 64 KiB or less stays at 256 pairs; one of 1 MiB reaches the ceiling of 4096.
        while (pairs < kMaxNamePairs && uint64_t(pairs) * 256 < m_bodyLength)
            pairs *= 2;
        m_namePairMask = pairs - 1;
        m_names.reset(new Zel::PString[size_t(pairs) * 2]);
    }
    // Two ways a set: a hit in the second moves to the first, a miss goes
    // into the first and moves its old name to the second.
    Zel::PString* set = &m_names[size_t(h & m_namePairMask) * 2];
    auto same = [&](const Zel::PString& held) {
        return held.Length() == length && std::memcmp(held.Text(), text, length) == 0;
    };
    if (same(set[0]))
        return set[0];
    // One swap serves both cases: the front now holds the former second name, which is either the
    // one wanted or the one to be replaced.
    std::swap(set[0], set[1]);
    if (!same(set[0]))
        set[0] = Zel::PString(text, length);
    return set[0];
}

void TDBBinaryFile::Reset()
{
    m_hidden.clear();
    {
        std::lock_guard<std::mutex> hold(m_cacheLock);
        m_names.reset();
        m_nameTables.clear();
    }
    m_added.clear();
    if (m_ownedBody)
        ::operator delete[](m_ownedBody, kBodyAlignment);
    m_ownedBody = nullptr;
    // This points either at the owned block or into the view, both of which are let go here.
    m_body = nullptr;
    m_view.reset();
    m_version = 0xFFFFFFFFu;
    m_bodyLength = 0;
    m_overlayUsed = false;
    // Counts on instead of returning to 0, so that a count or position cached against the old body
    // is not taken for a current one.
    ++m_generation;
}

bool TDBBinaryFile::AllocateBody(uint64_t length)
{
    // Aligned so that padded values start at a multiple of 16 from the body.
    m_ownedBody = static_cast<uint8_t*>(::operator new[](size_t(length), kBodyAlignment, std::nothrow));
    m_body = m_ownedBody;
    return m_ownedBody != nullptr;
}

bool TDBBinaryFile::ValidateRecords(const uint8_t* records, uint64_t length, uint32_t depth)
{
    // The outermost run has depth 0, so a run at depth 256 passes and one at 257 fails. The limit
    // also bounds this recursion.
    if (depth > kMaxDepth)
        return false;
    Record record;
    while (NextRecord(records, length, record)) {
        if (record.type == 0 && !ValidateRecords(record.payload, record.payloadLength, depth + 1))
            return false;
    }
    // The walk stopped early only if a rule was broken.
    return length <= kRunPadding;
}

bool TDBBinaryFile::Read(CXStream& stream)
{
    Reset();
    const uint64_t streamSize = stream.GetSize();
    if (streamSize == 0)
        return false;

    uint8_t header[kHeaderSize];
    // A word that cannot be read whole counts as 0, so no uninitialised byte is looked at below.
    for (uint32_t i = 0; i < kHeaderSize; i += 4) {
        if (stream.ReadBytes(header + i, 4) != 4)
            std::memset(header + i, 0, 4);
    }
    if (std::memcmp(header + kMagicOffset, kMagic, 4) != 0)
        return false;
    const uint32_t version = ReadWord(header + kVersionOffset);
    const uint32_t bodyLength = ReadWord(header + kBodyLengthOffset);
    if (bodyLength == 0) {
        // An empty container is a successful read: m_body stays null and GetRoot gives the null
        // chunk.
        m_version = version;
        return true;
    }
    const int64_t position = stream.GetPosition();
    // The position is taken after the header, so position plus length is the end of the body. The
    // sign test refuses lengths of 2 GiB and more.
    if (int32_t(bodyLength) < 0 || position < 0 || streamSize < uint64_t(position) + bodyLength) {
        TDBLog::Error("TDBBinaryFile::Read> body of %u bytes is cut short (%llu bytes in the stream)", bodyLength,
                      static_cast<unsigned long long>(streamSize));
        return false;
    }
    if (!AllocateBody(bodyLength)) {
        TDBLog::Error("TDBBinaryFile::Read> cannot allocate a body of %u bytes", bodyLength);
        return false;
    }
    // A body that is cut short or malformed fails the read: loading it as an
    // empty container would let a later save overwrite the file's contents.
    if (stream.ReadBytes(m_ownedBody, bodyLength) != bodyLength) {
        // Frees the block and leaves the version unset, so that GetRoot gives the null chunk after
        // a failed read.
        Reset();
        TDBLog::Error("TDBBinaryFile::Read> body of %u bytes is cut short", bodyLength);
        return false;
    }
    if (!ValidateRecords(m_ownedBody, bodyLength)) {
        Reset();
        TDBLog::Error("TDBBinaryFile::Read> body of %u bytes is malformed", bodyLength);
        return false;
    }
    m_version = version;
    m_bodyLength = bodyLength;
    return true;
}

bool TDBBinaryFile::Attach(std::unique_ptr<TDBMappedView> view, uint64_t size)
{
    Reset();
    if (!view)
        return false;
    if (size < kHeaderSize || size > view->GetSize())
        return false;
    const uint8_t* base = view->GetBase();
    if (std::memcmp(base + kMagicOffset, kMagic, 4) != 0)
        return false;
    const uint32_t version = ReadWord(base + kVersionOffset);
    const uint32_t bodyLength = ReadWord(base + kBodyLengthOffset);
    if (bodyLength != 0) {
        if (int32_t(bodyLength) < 0 || bodyLength > size - kHeaderSize) {
            TDBLog::Error("TDBBinaryFile::Attach> body of %u bytes is cut short (%llu bytes mapped)", bodyLength,
                          static_cast<unsigned long long>(size));
            return false;
        }
        if (!ValidateRecords(base + kHeaderSize, bodyLength)) {
            TDBLog::Error("TDBBinaryFile::Attach> body of %u bytes is malformed", bodyLength);
            return false;
        }
        // Set only once the records have passed. A false return above leaves the file reset and
        // destroys the view along with the parameter.
        m_body = base + kHeaderSize;
    }
    m_version = version;
    m_bodyLength = bodyLength;
    m_view = std::move(view);
    return true;
}

BCSChunkPtr TDBBinaryFile::GetRoot()
{
    if (m_body == nullptr || m_bodyLength == 0 || m_version >= 2)
        return BCSChunk::NullChunk();
    return BCSChunkPtr::Adopt(new TDBBinarySoup(BCSRef<TDBBinaryFile>::Share(this), m_body, m_bodyLength));
}

void TDBBinaryFile::Hide(const uint8_t* payload, const uint8_t* parent)
{
    // Only the address pair is recorded; walks ask IsHidden and step over the record.
    m_hidden.insert(Key{payload, parent});
    Touch();
}

const std::vector<TDBBinaryFile::AddedChild>* TDBBinaryFile::GetAdded(const uint8_t* parent) const
{
    if (m_added.empty())
        return nullptr;
    // A list emptied by removals counts as no added children.
    auto it = m_added.find(parent);
    return it == m_added.end() || it->second.empty() ? nullptr : &it->second;
}
