/*
 * Keeps a byte stream in one heap block and sets the stream's window so that it has write room or
 * readable bytes, never both. Writes that fit the window don't come here, so m_size lags until
 * FoldWritten takes them in, which the raw hooks do before they move a limit. WriteRaw grows the
 * block through Reserve and opens the write side; ReadRaw closes it and opens the read side;
 * SeekRaw closes both.
 */
#include "streams/CXStreamDynamicBuffer.h"

#include "system/VoskLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint32_t kInitialFlags = 0x19F;
constexpr uint64_t kWriteSlack = 4096;

} // namespace

CXStreamDynamicBuffer::CXStreamDynamicBuffer() : CXStream(kInitialFlags) {}

CXStreamDynamicBuffer::~CXStreamDynamicBuffer()
{
    std::free(m_block);
}

void CXStreamDynamicBuffer::Reset()
{
    m_windowStart = m_cursor = m_writeLimit = m_dataEnd = m_readLimit = m_block;
    m_reserved = 0;
    m_size = 0;
    m_error = CXResultOK;
    m_flags &= ~CXStreamEndReached;
}

void CXStreamDynamicBuffer::Reserve(uint64_t n)
{
    if (m_reserved >= n)
        return;
    // The step is about half the request, but at least 4096. For n = 100000 it is 12 * 4096 =
    // 49152, and 3 steps give 147456 bytes; for n = 4106, two steps of 4096 give 8192.
    m_growthStep = std::max<uint64_t>(4096, (n / 8192) * 4096);
    if (m_allocated < n) {
        const uint64_t steps = n / m_growthStep + 1;
        if (steps <= std::numeric_limits<uint64_t>::max() / m_growthStep) {
            const uint64_t bytes = steps * m_growthStep;
            if (auto* grown = static_cast<uint8_t*>(std::realloc(m_block, bytes))) {
                m_block = grown;
                m_allocated = bytes;
            }
        }
    }
    const uint64_t cursorOffset = uint64_t(m_cursor - m_windowStart);
    const uint64_t dataEndOffset = uint64_t(m_dataEnd - m_windowStart);
    m_reserved = m_allocated >= n ? n : m_allocated;
    // The block may have moved, so every window pointer is set anew from its offset, cut to what
    // is usable.
    m_windowStart = m_readLimit = m_block;
    m_cursor = m_block + std::min(cursorOffset, m_reserved);
    m_dataEnd = m_block + std::min(dataEndOffset, m_reserved);
    m_writeLimit = m_block + m_reserved;
}

void CXStreamDynamicBuffer::FoldWritten()
{
    m_size = SizeWithWindowWrites(m_size);
}

uint64_t CXStreamDynamicBuffer::GetSize()
{
    FoldWritten();
    return m_size;
}

uint64_t CXStreamDynamicBuffer::WriteRaw(const void* bytes, uint64_t n)
{
    const uint64_t position = uint64_t(m_cursor - m_windowStart);
    if (n > std::numeric_limits<uint64_t>::max() - position - kWriteSlack) {
        SetError(CXResultLimitExceeded);
        return 0;
    }
    FoldWritten();
    Reserve(position + n + kWriteSlack);
    // A failed growth matters only when the bytes themselves don't fit; the slack may be lost.
    // With 8192 bytes allocated, 100 bytes at position 8000 still go in, though 12196 were asked
    // for.
    if (m_reserved < position + n) {
        SetError(CXResultLimitExceeded);
        char line[128];
        std::snprintf(line, sizeof line, "CXStreamDynamicBuffer::WriteRaw> cannot grow to %llu bytes",
                      static_cast<unsigned long long>(position + n));
        VoskLog::LogToCurrent(3, line);
        return 0;
    }
    // Writing again after reads: reopen the write window (Reserve keeps a large enough one as it is).
    m_writeLimit = m_windowStart + m_reserved;
    m_readLimit = m_windowStart;
    if (n > 0)
        std::memcpy(m_cursor, bytes, n);
    m_cursor += n;
    m_size = std::max(m_size, uint64_t(m_cursor - m_windowStart));
    return n;
}

uint64_t CXStreamDynamicBuffer::ReadRaw(void* buffer, uint64_t n)
{
    FoldWritten();
    m_writeLimit = m_windowStart;
    m_readLimit = m_windowStart + m_size;
    return ReadWindowUpTo(buffer, n, m_size);
}

int64_t CXStreamDynamicBuffer::SeekRaw(int64_t position)
{
    FoldWritten();
    m_writeLimit = m_readLimit = m_windowStart;
    if (position < 0) {
        SetError(CXResultInvalidArgument);
        return 0;
    }
    // A target past the end is returned as given while the cursor stops at the end: with 10 bytes
    // stored, 15 returns 15 and leaves the cursor at 10.
    if (uint64_t(position) > m_size) {
        m_cursor = m_windowStart + m_size;
        SetError(CXResultEndOfData);
        m_flags |= CXStreamEndReached;
        return position;
    }
    m_cursor = m_windowStart + position;
    return position;
}
