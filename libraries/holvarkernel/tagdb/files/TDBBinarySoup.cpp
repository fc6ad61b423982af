/*
 * Presents a run of records inside a loaded file as a container whose child chunks are made on
 * request. The children are the visible records in file order, then the added ones in the order of
 * adding, and look-ups, index access and visits all follow that order. ValueOf decides whether a
 * value can be used where it lies in the body, and MakeChunkOf wraps the result in a chunk that
 * refers to the file. Adding and removing change only the file's overlay, whose generation number
 * tells a chunk when its cached count and position are out of date.
 */
#include "files/TDBBinarySoup.h"

#include "text/CXCodePage.h"
#include "containers/BCSRawData.h"
#include "containers/TDBContainerTag.h"
#include "containers/TDBDataChunk.h"
#include "containers/TDBDataTag.h"
#include "alloc/FixedBlockPool.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

FixedBlockPool& SoupPool()
{
    // Never destroyed: chunks may be released by static destructors.
    static FixedBlockPool* pool = new FixedBlockPool(sizeof(TDBBinarySoup), 256, alignof(TDBBinarySoup));
    return *pool;
}

} // namespace

void* TDBBinarySoup::operator new(size_t size)
{
    // Another size means a derived class, which the pool's slots are not made for. The delete
    // operator makes the same test, so each block goes back to where it came from.
    if (size != sizeof(TDBBinarySoup))
        return ::operator new(size);
    void* slot = SoupPool().Allocate();
    if (!slot)
        throw std::bad_alloc();
    return slot;
}

void TDBBinarySoup::operator delete(void* object, size_t size)
{
    if (size == sizeof(TDBBinarySoup))
        SoupPool().Free(object);
    else
        ::operator delete(object);
}

namespace {

Zel::PString RecordName(TDBBinaryFile& file, const TDBBinaryFile::Record& record)
{
    // The stored length counts the NUL and is at least 1 in a parsed record, so this cannot wrap.
    const uint32_t length = record.nameLength - 1;
    if (length == 0)
        return Zel::PString();
    return file.InternName(record.name, length);
}

bool NameMatches(const TDBBinaryFile::Record& record, const Zel::PString& name)
{
    const uint32_t length = name.Length();
    // The lengths are compared first, so memcmp stays within both names: "ab" matches only a
    // record with a name length of 3.
    return record.nameLength == length + 1 && (length == 0 || std::memcmp(record.name, name.Text(), length) == 0);
}

// A version-0 text: stored in the system code page, converted to UTF-8.
BCSRawDataPtr ConvertedText(const uint8_t* payload, uint32_t length)
{
    std::vector<char> text(payload, payload + length);
    // ValueOf accepts an empty text as it is, so at least one byte arrives here and back() has an
    // element to return.
    if (text.back() != '\0')
        text.push_back('\0');
    bool high = false;
    // Looks only as far as the first NUL. A text with no byte of 0x80 or above is copied without
    // conversion.
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (uint8_t(text[i]) >= 0x80) {
            high = true;
            break;
        }
    }
    if (high) {
        // A result of 0 ends the loop, a positive one is taken as the buffer size to retry with,
        // and a negative one gives up and leaves an empty text.
        for (;;) {
            const int32_t result = ConvertANSIToUTF8InPlace(text.data(), int32_t(text.size()));
            if (result == 0)
                break;
            if (result < 0) {
                text.assign(1, '\0');
                break;
            }
            text.resize(size_t(result));
        }
        // Drops whatever lies behind the first NUL, such as room left over from a retry.
        text.resize(std::strlen(text.data()) + 1);
    }
    return BCSRawData::CreateCopy(text.data(), text.size());
}

} // namespace

TDBBinarySoup::TDBBinarySoup(TDBBinaryFilePtr file, const uint8_t* records, uint64_t length)
    : m_file(std::move(file)), m_records(records), m_length(length)
{
}

// Describes a record's value without copying it: on true, the data points into the body, or is
// null when there are no bytes. False means a text that cannot be used as stored; value is then
// not filled, and the caller has to make a copy.
bool TDBBinarySoup::ValueOf(const TDBBinaryFile& file, const TDBBinaryFile::Record& record, Value& value)
{
    const uint8_t* payload = record.payload;
    uint64_t length = record.payloadLength;
    switch (record.type) {
    case 0:
        value = Value{BCSKindSoup, nullptr, 0};
        return true;
    case 1:
        value.kind = BCSKindInt;
        break;
    case 2:
        value.kind = BCSKindFloat;
        break;
    case 4:
        value.kind = BCSKindRaw;
        break;
    case 13:
        value.kind = BCSKindKUID;
        break;
    case 12: {
        // The value starts at the next multiple of 16 from the start of the body.
        const uint64_t offset = uint64_t(payload - file.GetBody());
        // At offset 20, (20 + 15) rounded down to a multiple of 16 is 32, so 12 bytes are skipped;
        // at offset 32 none are.
        const uint64_t padding = ((offset + 15) & ~uint64_t(15)) - offset;
        value.kind = BCSKindRaw;
        // A payload that ends before the boundary becomes raw data of size 0; subtracting the
        // padding would wrap the length.
        if (length < padding) {
            payload = nullptr;
            length = 0;
        } else {
            payload += padding;
            length -= padding;
        }
        break;
    }
    case 3:
        // Version 0 texts are in the system code page; others may lack their terminator.
        if (length > 0 && (file.GetVersion() == 0 || payload[length - 1] != 0))
            return false;
        // An empty text also gets here, in every version: it has no last byte to test and ends up
        // with null data and size 0.
        value.kind = BCSKindText;
        break;
    default:
        // A type without a case, 5 among them, reads as null and does not fail.
        value = Value{BCSKindNull, nullptr, 0};
        return true;
    }
    value.data = length > 0 ? payload : nullptr;
    value.size = length;
    return true;
}

BCSChunkPtr TDBBinarySoup::MakeChunkOf(TDBBinaryFile* file, const TDBBinaryFile::Record& record)
{
    TDBBinaryFilePtr owner = TDBBinaryFilePtr::Share(file);
    const uint8_t* payload = record.payload;
    const uint32_t length = record.payloadLength;
    if (record.type == 0)
        return BCSChunkPtr::Adopt(new TDBBinarySoup(std::move(owner), payload, length));
    Value value;
    if (ValueOf(*file, record, value))
        return BCSChunkPtr::Adopt(new TDBDataChunk(std::move(owner), value.kind, record, value.data, value.size));
    // Texts that need a copy stay records of the file, so that they can
    // still be removed from it.
    if (file->GetVersion() == 0)
        return BCSChunkPtr::Adopt(
            new TDBDataChunk(std::move(owner), BCSKindText, record, ConvertedText(payload, length)));
    // Reached by a text of a version other than 0 whose last byte is not a NUL.
    return BCSChunkPtr::Adopt(new TDBDataChunk(std::move(owner), BCSKindText, record,
                                               BCSRawData::CreateText(reinterpret_cast<const char*>(payload), length)));
}

// Recovers the record a chunk stands for, provided the chunk belongs to the given file; otherwise
// returns false and leaves record as it was.
bool TDBBinarySoup::RecordOf(BCSChunk* chunk, const TDBBinaryFile* file, TDBBinaryFile::Record& record)
{
    if (auto* soup = dynamic_cast<TDBBinarySoup*>(chunk)) {
        if (soup->m_file.Get() != file)
            return false;
        // A container chunk knows only its run, so the record has type 0 and no name. An added
        // child's name is therefore kept beside its record.
        record = TDBBinaryFile::Record{nullptr, 0, 0, soup->m_records, uint32_t(soup->m_length)};
        return true;
    }
    if (auto* value = dynamic_cast<TDBDataChunk*>(chunk)) {
        if (value->GetFile().Get() != file)
            return false;
        record = value->GetRecord();
        return true;
    }
    return false;
}

BCSChunkPtr TDBBinarySoup::ChunkOf(const TDBBinaryFile::AddedChild& child)
{
    return child.chunk ? child.chunk : MakeChunk(child.record);
}

bool TDBBinarySoup::Holds(const TDBBinaryFile::AddedChild& child, BCSChunk* chunk) const
{
    if (child.chunk)
        return child.chunk.Get() == chunk;
    TDBBinaryFile::Record record;
    // Each request makes a new chunk for a record, so comparing chunk pointers would miss a match;
    // the payload address and type are compared instead.
    return RecordOf(chunk, m_file.Get(), record) && record.payload == child.record.payload &&
           record.type == child.record.type;
}

uint64_t TDBBinarySoup::CountVisible()
{
    uint64_t count = 0;
    const uint8_t* cursor = m_records;
    uint64_t left = m_length;
    TDBBinaryFile::Record record;
    while (TDBBinaryFile::NextRecord(cursor, left, record)) {
        if (IsVisible(record))
            ++count;
    }
    return count;
}

BCSChunkPtr TDBBinarySoup::FindChild(const Zel::PString& name)
{
    TDBBinaryFile::Record record;
    switch (m_file->FindNamed(m_records, m_length, name.TextOrEmpty(), name.Length(), record)) {
    case TDBBinaryFile::Lookup::Found:
        return MakeChunk(record);
    case TDBBinaryFile::Lookup::Absent:
        // The table covers only records of the body, so the added children still have to be
        // searched.
        break;
    case TDBBinaryFile::Lookup::NotIndexed: {
        // A short run is scanned in file order, which gives the same answer as the table: the
        // first visible record of the name.
        const uint8_t* cursor = m_records;
        uint64_t left = m_length;
        while (TDBBinaryFile::NextRecord(cursor, left, record)) {
            if (NameMatches(record, name) && IsVisible(record))
                return MakeChunk(record);
        }
        break;
    }
    }
    if (const auto* added = m_file->GetAdded(m_records)) {
        for (const auto& child : *added) {
            if (child.name == name)
                return ChunkOf(child);
        }
    }
    return NullChunk();
}

BCSChunkPtr TDBBinarySoup::FindChildForWrite(const Zel::PString& name)
{
    return FindChild(name);
}

uint64_t TDBBinarySoup::GetChildCount()
{
    // The overlay may have been changed through another chunk of the same file. A count of -1
    // means not counted yet, and an index of all ones means no position to resume from.
    if (m_cacheGeneration != m_file->GetGeneration()) {
        m_cacheGeneration = m_file->GetGeneration();
        m_visibleCount = -1;
        m_lastIndex = ~uint64_t(0);
    }
    if (m_visibleCount < 0)
        m_visibleCount = int64_t(CountVisible());
    // Added children count here even when their name is null, while GetChildren leaves those out.
    const auto* added = m_file->GetAdded(m_records);
    return uint64_t(m_visibleCount) + (added ? added->size() : 0);
}

// Finds the child at an index and reports it in one of three ways: a pointer to an added child,
// null with record filled in, or null with a name length of 0 when the index is out of range. A
// parsed record has a name length of at least 1, so the last two cannot be confused.
const TDBBinaryFile::AddedChild* TDBBinarySoup::Locate(uint64_t index, TDBBinaryFile::Record& record)
{
    if (m_cacheGeneration != m_file->GetGeneration()) {
        m_cacheGeneration = m_file->GetGeneration();
        m_visibleCount = -1;
        m_lastIndex = ~uint64_t(0);
    }
    const uint8_t* cursor = m_records;
    uint64_t left = m_length;
    uint64_t k = 0;
    // Walking the children in order continues from the last one.
    if (m_lastIndex != ~uint64_t(0) && index > m_lastIndex) {
        // The saved cursor already stands behind the record of m_lastIndex. After index 4, a
        // request for 5 starts with k at 5 and needs only the next visible record; an equal or
        // lower index starts again from the front.
        cursor = m_lastCursor;
        left = m_lastLeft;
        k = m_lastIndex + 1;
    }
    // Once the count is known, an index past the records goes straight to the added children
    // without a walk.
    if (m_visibleCount < 0 || index < uint64_t(m_visibleCount)) {
        while (TDBBinaryFile::NextRecord(cursor, left, record)) {
            if (!IsVisible(record))
                continue;
            if (k == index) {
                m_lastIndex = index;
                m_lastCursor = cursor;
                m_lastLeft = left;
                return nullptr;
            }
            ++k;
        }
        // The walk reached the end, so k is the number of visible records, even if it resumed part
        // of the way through.
        m_visibleCount = int64_t(k);
    }
    // The index is at least the visible count here, so this cannot wrap: with 10 visible records,
    // index 12 is added child 2.
    const uint64_t past = index - uint64_t(m_visibleCount);
    const auto* added = m_file->GetAdded(m_records);
    // The pointer leads into the added list and holds only until that list changes, so callers
    // take what they need from it at once.
    if (added && past < added->size())
        return &(*added)[past];
    record.nameLength = 0;
    return nullptr;
}

bool TDBBinarySoup::GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk)
{
    TDBBinaryFile::Record record;
    if (const TDBBinaryFile::AddedChild* added = Locate(index, record)) {
        name = added->name;
        chunk = ChunkOf(*added);
        // A child with a null name still comes back in chunk, although the result is false.
        return !name.IsNull();
    }
    if (record.nameLength == 0) {
        name = Zel::PString();
        chunk = NullChunk();
        return false;
    }
    name = RecordName(*m_file, record);
    chunk = MakeChunk(record);
    return !name.IsNull();
}

Zel::PString TDBBinarySoup::GetChildName(uint64_t index)
{
    TDBBinaryFile::Record record;
    if (const TDBBinaryFile::AddedChild* added = Locate(index, record))
        return added->name;
    return record.nameLength == 0 ? Zel::PString() : RecordName(*m_file, record);
}

void TDBBinarySoup::GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks)
{
    const uint8_t* cursor = m_records;
    uint64_t left = m_length;
    TDBBinaryFile::Record record;
    while (TDBBinaryFile::NextRecord(cursor, left, record)) {
        if (!IsVisible(record))
            continue;
        Zel::PString name = RecordName(*m_file, record);
        // Skipped for both lists, so that names and chunks stay in step when both are asked for.
        if (name.IsNull())
            continue;
        if (names)
            names->push_back(std::move(name));
        if (chunks)
            chunks->push_back(MakeChunk(record));
    }
    if (const auto* added = m_file->GetAdded(m_records)) {
        for (const auto& child : *added) {
            if (child.name.IsNull())
                continue;
            if (names)
                names->push_back(child.name);
            if (chunks)
                chunks->push_back(ChunkOf(child));
        }
    }
}

bool TDBBinarySoup::VisitChildren(BCSChildVisitor& visitor)
{
    return VisitRecords(m_file.Get(), m_records, m_length, visitor);
}

// Goes through the children without making a chunk for a record that ValueOf can describe. A false
// from the visitor ends the walk and is handed back to the caller.
bool TDBBinarySoup::VisitRecords(TDBBinaryFile* file, const uint8_t* records, uint64_t length, BCSChildVisitor& visitor)
{
    const uint8_t* cursor = records;
    uint64_t left = length;
    TDBBinaryFile::Record record;
    // NextRecord moves the cursor past the record, so start keeps its first byte, the kind of
    // address that VisitRecordChildren and ChunkOfRecord take.
    for (const uint8_t* start = cursor; TDBBinaryFile::NextRecord(cursor, left, record); start = cursor) {
        if (!IsVisibleIn(*file, record, records))
            continue;
        BCSChildView view{reinterpret_cast<const char*>(record.name),
                          record.nameLength - 1,
                          nullptr,
                          BCSKindNull,
                          nullptr,
                          0,
                          nullptr,
                          file,
                          start};
        Value value;
        if (ValueOf(*file, record, value)) {
            view.kind = value.kind;
            view.data = value.data;
            view.size = value.size;
            if (!visitor.Visit(view))
                return false;
            continue;
        }
        // A text that needs a copy is made as a chunk for the visit.
        const BCSChunkPtr chunk = MakeChunkOf(file, record);
        // The view borrows from the chunk, which is released at the end of this step, so its data
        // is good only during the visit unless the visitor takes its own reference.
        view.kind = chunk->GetKind();
        view.data = chunk->GetData();
        view.size = chunk->GetDataSize();
        view.chunk = chunk.Get();
        if (!visitor.Visit(view))
            return false;
    }
    // Added children are fetched again at every step: a visitor may add more.
    for (size_t i = 0;; ++i) {
        const auto* added = file->GetAdded(records);
        if (!added || i >= added->size())
            break;
        const TDBBinaryFile::AddedChild& child = (*added)[i];
        if (child.name.IsNull())
            continue;
        // The name and chunk are held in locals because a visitor that adds a child can make the
        // list reallocate, which would leave the reference to this child dangling.
        const Zel::PString name = child.name;
        const BCSChunkPtr chunk = child.chunk ? child.chunk : MakeChunkOf(file, child.record);
        if (!visitor.Visit(BCSChildView::OfChunk(name, chunk.Get())))
            return false;
    }
    return true;
}

namespace {

// The record that starts at start, which a validated body holds whole.
TDBBinaryFile::Record RecordAt(const uint8_t* start)
{
    TDBBinaryFile::Record record{};
    // The end of the run is not known here, so the length is left unlimited. This holds only for
    // an address at which a record of a validated body starts.
    uint64_t left = ~uint64_t(0);
    TDBBinaryFile::NextRecord(start, left, record);
    return record;
}

} // namespace

bool TDBBinarySoup::VisitRecordChildren(TDBBinaryFile* file, const uint8_t* record, BCSChildVisitor& visitor)
{
    const TDBBinaryFile::Record container = RecordAt(record);
    // A value has no children, which counts as a visit that ran to its end.
    if (container.type != 0)
        return true;
    return VisitRecords(file, container.payload, container.payloadLength, visitor);
}

BCSChunkPtr TDBBinarySoup::ChunkOfRecord(TDBBinaryFile* file, const uint8_t* record)
{
    return MakeChunkOf(file, RecordAt(record));
}

// Does nothing: the children keep their order.
void TDBBinarySoup::SortChildren() {}

void TDBBinarySoup::SwapChildren(BCSChunkPtr, BCSChunkPtr) {}

void TDBBinarySoup::AddChild(const Zel::PString& name, BCSChunkPtr chunk)
{
    if (!chunk)
        return;
    auto& added = m_file->AddedOf(m_records);
    // A chunk or record already in the added list is not added again, even under another name; the
    // first name stays.
    for (const auto& child : added) {
        if (Holds(child, chunk.Get()))
            return;
    }
    TDBBinaryFile::Record record;
    if (RecordOf(chunk.Get(), m_file.Get(), record))
        added.push_back(TDBBinaryFile::AddedChild{name, nullptr, record});
    else
        added.push_back(TDBBinaryFile::AddedChild{name, std::move(chunk), {}});
    // AddedOf does not change the generation by itself. Without this call, counts and positions
    // cached by chunks of the file would outlive the change.
    m_file->Touch();
}

void TDBBinarySoup::RemoveChild(BCSChunkPtr chunk)
{
    if (!chunk)
        return;
    // The added list is tried first, so a record that was added back loses its added entry while
    // the record in the body stays as it is.
    if (const auto* added = m_file->GetAdded(m_records)) {
        for (size_t i = 0; i < added->size(); ++i) {
            if (Holds((*added)[i], chunk.Get())) {
                auto& list = m_file->AddedOf(m_records);
                list.erase(list.begin() + int64_t(i));
                m_file->Touch();
                return;
            }
        }
    }
    const uint8_t* payload = nullptr;
    if (auto* soup = dynamic_cast<TDBBinarySoup*>(chunk.Get())) {
        if (soup->m_file == m_file)
            payload = soup->m_records;
    } else if (auto* value = dynamic_cast<TDBDataChunk*>(chunk.Get())) {
        if (value->GetFile() == m_file)
            payload = value->GetPayload();
    }
    // The chunk belongs to another file or to none, so no record here can stand for it.
    if (payload == nullptr)
        return;
    const uint8_t* cursor = m_records;
    uint64_t left = m_length;
    TDBBinaryFile::Record record;
    while (TDBBinaryFile::NextRecord(cursor, left, record)) {
        // Only the direct records of this run are compared, so a chunk from deeper in the tree or
        // from another container changes nothing.
        if (record.payload == payload && IsVisible(record)) {
            m_file->Hide(payload, m_records);
            return;
        }
    }
}

void TDBBinarySoup::RemoveChild(const Zel::PString& name)
{
    // The child FindChild finds, by position: a record added back under
    // another name stands for the same payload, so a chunk cannot tell them apart.
    const uint8_t* cursor = m_records;
    uint64_t left = m_length;
    TDBBinaryFile::Record record;
    while (TDBBinaryFile::NextRecord(cursor, left, record)) {
        // Hides one record per call: where two visible records share the name, the second becomes
        // the one FindChild returns.
        if (NameMatches(record, name) && IsVisible(record)) {
            m_file->Hide(record.payload, m_records);
            return;
        }
    }
    // Records come before added children here, as in FindChild and unlike removal by chunk.
    if (const auto* added = m_file->GetAdded(m_records)) {
        for (size_t i = 0; i < added->size(); ++i) {
            if ((*added)[i].name == name) {
                auto& list = m_file->AddedOf(m_records);
                list.erase(list.begin() + int64_t(i));
                m_file->Touch();
                return;
            }
        }
    }
}

BCSChunkPtr TDBBinarySoup::CreateChunk(uint32_t kind, BCSRawDataPtr data)
{
    // A container starts empty, so data is not used for this kind. Neither kind of new chunk is
    // given a reference to the file.
    if (kind == BCSKindSoup)
        return BCSChunkPtr::Adopt(new TDBContainerTag());
    return BCSChunkPtr::Adopt(new TDBDataTag(kind, std::move(data)));
}

uint32_t TDBBinarySoup::GetKind()
{
    return BCSKindSoup;
}
