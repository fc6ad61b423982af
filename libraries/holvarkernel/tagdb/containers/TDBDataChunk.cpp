/*
 * Presents one record of a binary file as a read-only chunk, whose bytes are either pointed to
 * directly or held in a copy. Both constructors settle m_data and m_length once, and the getters
 * just return them. The objects come from a shared pool of fixed-size slots.
 */
#include "containers/TDBDataChunk.h"

#include "alloc/FixedBlockPool.h"

#include <new>

namespace {

FixedBlockPool& ChunkPool()
{
    // Never destroyed: chunks may be released by static destructors.
    static FixedBlockPool* pool = new FixedBlockPool(sizeof(TDBDataChunk), 256, alignof(TDBDataChunk));
    return *pool;
}

} // namespace

void* TDBDataChunk::operator new(size_t size)
{
    // A derived class of another size does not fit the slots and uses the global heap; operator
    // delete repeats this size test so that memory returns where it came from.
    if (size != sizeof(TDBDataChunk))
        return ::operator new(size);
    void* slot = ChunkPool().Allocate();
    if (!slot)
        throw std::bad_alloc();
    return slot;
}

void TDBDataChunk::operator delete(void* object, size_t size)
{
    if (size == sizeof(TDBDataChunk))
        ChunkPool().Free(object);
    else
        ::operator delete(object);
}

TDBDataChunk::TDBDataChunk(TDBBinaryFilePtr file, uint32_t kind, const TDBBinaryFile::Record& record,
                           const uint8_t* data, uint64_t length)
    : m_file(std::move(file)), m_data(length > 0 ? data : nullptr), m_length(length), m_kind(kind),
      m_payload(record.payload), m_payloadLength(record.payloadLength), m_type(record.type)
{
}

// The initializers read the member m_copy, as the parameter has been moved from; m_copy must
// therefore be declared before m_data and m_length.
TDBDataChunk::TDBDataChunk(TDBBinaryFilePtr file, uint32_t kind, const TDBBinaryFile::Record& record,
                           BCSRawDataPtr copy)
    : m_file(std::move(file)), m_copy(std::move(copy)), m_data(m_copy ? m_copy->GetBytes() : nullptr),
      m_length(m_copy ? m_copy->GetLength() : 0), m_kind(kind), m_payload(record.payload),
      m_payloadLength(record.payloadLength), m_type(record.type)
{
}
const uint8_t* TDBDataChunk::GetData()
{
    return m_data;
}

uint64_t TDBDataChunk::GetDataSize()
{
    return m_length;
}

uint32_t TDBDataChunk::GetKind()
{
    return m_kind;
}

// Both arguments are ignored, so the kind and bytes stay as constructed.
void TDBDataChunk::SetData(uint32_t, BCSRawDataPtr) {}
