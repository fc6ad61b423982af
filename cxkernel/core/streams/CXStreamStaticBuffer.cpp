/*
 * Backs a stream with one fixed memory block by laying the inherited window pointers over it. An
 * attach call closes the previous block, points the window at the new one and sets the size;
 * ReadRaw, WriteRaw and SeekRaw then move the limits to switch between reading and writing. Bytes
 * written straight into the window reach m_size through FoldWritten, so these operations fold
 * before they move a limit. Two copy functions fill an owned block from another stream and hand it
 * back rewound.
 */
#include "streams/CXStreamStaticBuffer.h"

#include "text/CXTextBuilder.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kInitialFlags = 0x09F;

} // namespace

CXStreamStaticBuffer::CXStreamStaticBuffer() : CXStream(kInitialFlags) {}

CXStreamStaticBuffer::~CXStreamStaticBuffer()
{
    if (m_owned)
        std::free(m_block);
}

// Expects a closed stream, since it overwrites m_block without freeing it and leaves m_owned
// alone. The valid count is cut to the capacity: 20 valid bytes in a block of 16 give a size of
// 16.
void CXStreamStaticBuffer::AttachBlock(uint8_t* block, uint64_t capacity, uint64_t valid)
{
    m_block = block;
    m_capacity = capacity;
    m_size = std::min(capacity, valid);
    m_windowStart = m_cursor = m_readLimit = block;
    m_writeLimit = block + capacity;
    m_dataEnd = block;
    m_windowOffset = 0;
    m_error = CXResultOK;
    m_flags = (m_flags & ~CXStreamEndReached) | CXStreamOpen;
}

void CXStreamStaticBuffer::Attach(void* block, uint64_t capacity, uint64_t valid)
{
    Close();
    // A null block gets zero lengths, so the limits coincide and nothing is moved through the null
    // pointer.
    if (block == nullptr)
        capacity = valid = 0;
    AttachBlock(static_cast<uint8_t*>(block), capacity, valid);
    m_dataEnd = m_block + m_size;
}

bool CXStreamStaticBuffer::AttachNew(uint64_t capacity, uint64_t valid)
{
    Close();
    // One byte at least, so that even an empty stream has a window to point into.
    auto* block = static_cast<uint8_t*>(std::calloc(capacity > 0 ? capacity : 1, 1));
    if (block == nullptr) {
        SetError(CXResultLimitExceeded);
        char line[128];
        std::snprintf(line, sizeof line, "CXStreamStaticBuffer::AttachNew> cannot allocate %llu bytes",
                      static_cast<unsigned long long>(capacity));
        VoskLog::LogToCurrent(3, line);
        return false;
    }
    AttachBlock(block, capacity, valid);
    // Set only after Close, which clears it; from here on Close or the destructor frees the block.
    m_owned = true;
    return true;
}

void CXStreamStaticBuffer::AttachTextBuilder(CXTextBuilder& builder)
{
    builder.Text();
    const uint64_t length = builder.Length();
    // The capacity equals the text length, so writes can change the text in place but not lengthen
    // it.
    Attach(builder.Data(), length, length);
}

void CXStreamStaticBuffer::AttachString(const CXString& string)
{
    CXString held(string);
    const uint64_t length = held.Length();
    // The null handle's text is a shared static: never hand out a window onto it.
    Attach(length > 0 ? const_cast<char*>(held.Text()) : nullptr, length, length);
    // These follow Attach because its Close clears m_held and m_readOnly; until then the local
    // copy holds the text.
    m_held = std::move(held);
    m_readOnly = true;
    m_writeLimit = m_windowStart; // no fast writes into shared bytes
}

CXResult CXStreamStaticBuffer::Close()
{
    m_flags &= ~CXStreamOpen;
    if (m_owned)
        std::free(m_block);
    m_owned = false;
    m_readOnly = false;
    m_block = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_windowStart = m_cursor = m_writeLimit = m_dataEnd = m_readLimit = nullptr;
    m_windowOffset = 0;
    m_held.Clear();
    return CXResultOK;
}

void CXStreamStaticBuffer::FoldWritten()
{
    m_size = SizeWithWindowWrites(m_size);
}

void CXStreamStaticBuffer::EnterReadMode()
{
    // The position is kept as an offset and the fold runs before the limits move, because the fold
    // reads the window as the writes left it.
    const uint64_t p = uint64_t(m_cursor - m_windowStart);
    FoldWritten();
    m_writeLimit = m_dataEnd = m_windowStart;
    m_readLimit = m_windowStart + m_size;
    // Clamped to the capacity, not the size, so a position between the end of the data and the end
    // of the block survives.
    m_cursor = m_windowStart + std::min(p, m_capacity);
}

uint64_t CXStreamStaticBuffer::GetSize()
{
    FoldWritten();
    return m_size;
}

uint64_t CXStreamStaticBuffer::ReadRaw(void* buffer, uint64_t n)
{
    EnterReadMode();
    return ReadWindowUpTo(buffer, n, m_size);
}

uint64_t CXStreamStaticBuffer::WriteRaw(const void* bytes, uint64_t n)
{
    if (m_readOnly) {
        SetError(CXResultFailed);
        return 0;
    }
    const uint64_t p = uint64_t(m_cursor - m_windowStart);
    // Bytes written in this window before it is rebased belong to the size.
    FoldWritten();
    m_writeLimit = m_windowStart + m_capacity;
    m_dataEnd = m_readLimit = m_windowStart;
    m_cursor = m_windowStart + std::min(p, m_capacity);

    const uint64_t position = uint64_t(m_cursor - m_windowStart);
    // The position is at most the capacity, so this cannot wrap. With capacity 100, position 90
    // and n 25, 10 bytes are copied and end of data is recorded.
    const uint64_t count = std::min(n, m_capacity - position);
    if (count > 0) {
        std::memcpy(m_cursor, bytes, count);
        m_cursor += count;
    }
    if (count < n) {
        SetError(CXResultEndOfData);
        m_flags |= CXStreamEndReached;
    }
    // Overwriting earlier bytes does not shrink the stream: a write ending at 30 in a size of 50
    // leaves 50.
    m_size = std::max(m_size, uint64_t(m_cursor - m_windowStart));
    m_readLimit = m_block + m_size;
    return count;
}

int64_t CXStreamStaticBuffer::SeekRaw(int64_t position)
{
    FoldWritten();
    // With the limits back at the window start neither mode is on, and the next ReadRaw or
    // WriteRaw sets up its own.
    m_writeLimit = m_dataEnd = m_readLimit = m_windowStart;
    if (position < 0) {
        SetError(CXResultInvalidArgument);
        return 0;
    }
    const uint64_t target = std::min(uint64_t(position), m_capacity);
    m_cursor = m_block + target;
    return int64_t(target);
}

std::unique_ptr<CXStreamStaticBuffer> CXStreamCopyToMemory(CXStream& source, uint64_t n)
{
    auto copy = std::make_unique<CXStreamStaticBuffer>();
    if (!copy->AttachNew(n, 0))
        return copy;
    const CXResult result = CXStreamCopyBytes(*copy, source, n);
    // The copy's outcome travels in the returned stream's error; a failed allocation is reported
    // the same way, not by a null pointer.
    copy->SetError(result);
    copy->Seek(0, 0);
    return copy;
}

std::unique_ptr<CXStreamStaticBuffer> CXStream::CopyToMemory()
{
    const uint32_t flags = GetFlags();
    uint64_t n = 0;
    if ((flags & 0x044) == 0x044 || (flags & 0x014) == 0x014)
        n = GetBytesLeft();
    auto copy = std::make_unique<CXStreamStaticBuffer>();
    if (!copy->AttachNew(n, 0))
        return copy;
    const CXResult result = CXStreamCopyAll(*copy, *this);
    copy->SetError(result);
    copy->Seek(0, 0);
    return copy;
}
