#include "streams/CXStreamSharedReadCachePayload.h"

#include "streams/CXStream.h"

#include <algorithm>
#include <new>

CXStreamSharedReadCachePayload::CXStreamSharedReadCachePayload(CXStream* source, DynamicReferenceCount* owner)
    : m_source(source), m_owner(CXAutoReference<DynamicReferenceCount>::Share(owner))
{
}

CXStreamSharedReadCachePayload::~CXStreamSharedReadCachePayload()
{
    FreeBlock();
}

void CXStreamSharedReadCachePayload::FreeBlock()
{
    delete[] m_block;
    m_block = nullptr;
    m_blockOffset = 0;
    m_blockLength = 0;
}

uint64_t CXStreamSharedReadCachePayload::GetSize()
{
    // Readers ask from their own threads; the source is asked once, locked.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_sizeKnown) {
        m_size = m_source ? m_source->GetSize() : 0;
        m_sizeKnown = true;
    }
    return m_size;
}

bool CXStreamSharedReadCachePayload::IsSourceOpen() const
{
    return m_source && (m_source->GetFlags() & CXStreamOpen) != 0;
}

void CXStreamSharedReadCachePayload::LoadBlock(int64_t& offset, uint64_t& length, const uint8_t*& bytes)
{
    if (m_block) {
        offset = m_blockOffset;
        length = m_blockLength;
        bytes = m_block;
        return;
    }
    const uint64_t size = GetSize();
    if (m_source && offset >= 0 && uint64_t(offset) < size) {
        length = std::min(length, size - uint64_t(offset));
        if (length > 0) {
            m_block = new (std::nothrow) uint8_t[length];
            if (m_block) {
                m_blockOffset = offset;
                m_blockLength = length;
                uint64_t got = 0;
                if (m_source->Seek(offset, 0) == offset)
                    got = m_source->ReadBytes(m_block, length);
                if (got > 0) {
                    m_blockLength = got;
                    bytes = m_block;
                    return;
                }
            }
        }
    }
    FreeBlock();
    offset = 0;
    length = 0;
    bytes = nullptr;
}

uint64_t CXStreamSharedReadCachePayload::ReadAt(int64_t position, uint64_t n, void* buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const uint64_t size = GetSize();
    if (!m_source || position < 0 || uint64_t(position) >= size)
        return 0;
    if (m_source->Seek(position, 0) != position)
        return 0;
    return m_source->ReadBytes(buffer, std::min(n, size - uint64_t(position)));
}
