/*
 * Supplies the parts of the byte stream that do not run inline: base versions of the virtual
 * operations, seeking, length-prefixed texts and stream-to-stream copies. The raw read, write and
 * seek here refuse and record -2, so a subclass gets working transfers by overriding them or by
 * setting up a window that covers the request. Seek tries the window first and otherwise hands
 * SeekRaw an absolute position. Failures travel through the shared error field: the text functions
 * return the stream itself, while the copies turn the field into their result.
 */
#include "streams/CXStream.h"

#include "events/CXGenericEvent.h"
#include "text/CXString.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// Both copy functions keep a buffer of this size on the stack, so a larger chunk costs that much
// more stack per call.
constexpr uint64_t kCopyChunk = 16384;
// The reader takes every field the writer produces: the longest text plus its terminator.
constexpr uint32_t kLongestStringField = CXStreamMaxStringLength + 1;

void LogLine(const char* line)
{
    VoskLog::LogToCurrent(3, line);
}

// A copy that stopped short never reports success, even when the side that
// stopped recorded nothing.
CXResult FailureOf(const CXStream& stream)
{
    return stream.HasFailed() ? stream.GetError() : CXResultEndOfData;
}

} // namespace

uint64_t CXStream::GetSize()
{
    return 0;
}

void CXStream::SetFlags(uint32_t, uint32_t) {}

bool CXStream::SetOption(uint32_t, int32_t)
{
    return false;
}

CXResult CXStream::Close()
{
    SetError(CXResultNotHandled);
    return CXResultNotHandled;
}

CXResult CXStream::Flush()
{
    return CXResultOK;
}

namespace {
// The pointer must have been made from a CXStream*, as CreateEvent does with this; the cast undoes
// exactly that conversion.
bool StreamIsReadable(void* stream)
{
    return static_cast<CXStream*>(stream)->IsReadable();
}
bool StreamHasFailed(void* stream)
{
    return static_cast<CXStream*>(stream)->HasFailed();
}
} // namespace

// The predicates get this as a bare pointer and read the stream's state when they run, so the
// stream has to outlive the events made for types 1 and 3.
CXGenericEvent* CXStream::CreateEvent(int32_t type)
{
    switch (type) {
    case 1:
        return new CXGenericEventPredicate(StreamIsReadable, this);
    case 3:
        return new CXGenericEventPredicate(StreamHasFailed, this);
    default:
        return new CXGenericEvent;
    }
}

uint64_t CXStream::WriteRaw(const void*, uint64_t)
{
    SetError(CXResultNotHandled);
    return 0;
}

uint64_t CXStream::ReadRaw(void*, uint64_t)
{
    SetError(CXResultNotHandled);
    return 0;
}

int64_t CXStream::SeekRaw(int64_t)
{
    SetError(CXResultNotHandled);
    return 0;
}

uint64_t CXStream::ReadWindowUpTo(void* buffer, uint64_t n, uint64_t size)
{
    // A cursor before the window start turns into a huge unsigned position, so it copies nothing,
    // like one past size. With size 100, position 95 and n = 10, 5 bytes are copied and -3 is
    // recorded.
    const uint64_t position = uint64_t(m_cursor - m_windowStart);
    const uint64_t count = position >= size ? 0 : std::min(n, size - position);
    if (count > 0) {
        std::memcpy(buffer, m_cursor, count);
        m_cursor += count;
    }
    if (count < n) {
        SetError(CXResultEndOfData);
        m_flags |= CXStreamEndReached;
    }
    return count;
}

// Turns the request into an absolute target and a distance from the current position. With a
// window at offset 100 and the cursor 20 bytes in, the position is 120: a target of 115 moves the
// cursor back 5, while 90 lies 30 back, outside the window, and goes to SeekRaw.
int64_t CXStream::Seek(int64_t offset, int32_t whence)
{
    const int64_t p = GetPosition();
    m_flags &= ~CXStreamEndReached;

    // The target and the move are formed in 128 bits and saturated to the
    // 64-bit positions, so that no offset can wrap onto another position.
    __int128 target;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        target = __int128(p) + offset;
        break;
    case 2:
        target = __int128(GetSize()) + offset;
        break;
    default:
        return 0;
    }
    // The lower bound is one above INT64_MIN so that -delta below cannot overflow.
    target = std::clamp<__int128>(target, INT64_MIN + __int128(1), INT64_MAX);
    const int64_t delta = int64_t(std::clamp<__int128>(target - p, INT64_MIN + __int128(1), INT64_MAX));

    // The part of the window a seek may move in without the device.
    const uint8_t* limit = nullptr;
    // A readable window allows moves up to its read limit. A write window allows them only with
    // CXStreamSeekWritten, and then only up to the data end, so the cursor cannot skip over buffer
    // bytes that were not written.
    if (m_readLimit > m_windowStart)
        limit = m_readLimit;
    else if (m_dataEnd > m_windowStart && (m_flags & CXStreamSeekWritten))
        limit = m_dataEnd;
    if (limit == nullptr || m_cursor == nullptr)
        return SeekRaw(int64_t(target));

    const int64_t inWindow = m_cursor - m_windowStart;
    if (delta < 0) {
        if (-delta <= inWindow) {
            m_cursor += delta;
            return p + delta;
        }
    } else if (delta == 0) {
        return p;
    } else if (m_cursor <= limit && uint64_t(delta) <= uint64_t(limit - m_cursor)) {
        m_cursor += delta;
        return p + delta;
    }
    return SeekRaw(int64_t(target));
}

// Needs either a size that already means what is left, or a size together with a position: size
// 100 at position 30 gives 70. A position past the end gives 0, a negative one the whole size.
uint64_t CXStream::GetBytesLeft()
{
    if ((m_flags & (CXStreamHasSize | CXStreamSizeIsLeft)) == (CXStreamHasSize | CXStreamSizeIsLeft))
        return GetSize();
    if ((m_flags & (CXStreamHasSize | CXStreamHasPosition)) == (CXStreamHasSize | CXStreamHasPosition)) {
        const uint64_t size = GetSize();
        const int64_t position = GetPosition();
        if (position < 0)
            return size;
        return uint64_t(position) >= size ? 0 : size - uint64_t(position);
    }
    SetError(CXResultNotHandled);
    return 0;
}

CXStream& CXStream::WriteString(const char* text, uint64_t length)
{
    if (length > CXStreamMaxStringLength) {
        SetError(CXResultLimitExceeded);
        char line[128];
        std::snprintf(line, sizeof line, "CXStream::WriteString> text of %llu bytes cut to %u",
                      static_cast<unsigned long long>(length), CXStreamMaxStringLength);
        LogLine(line);
        length = CXStreamMaxStringLength;
    }
    if (text == nullptr)
        length = 0;
    // "abc" gives a field of 4 and 8 bytes in all. An empty or null text still writes a field of 1
    // and its terminator, 5 bytes.
    const uint32_t field = uint32_t(length) + 1;
    Write(&field, sizeof field);
    if (length > 0)
        Write(text, length);
    WriteByte(0);
    return *this;
}

CXStream& CXStream::WriteString(const CXString& text)
{
    return WriteString(text.Text(), text.Length());
}

CXStream& CXStream::ReadString(CXString& text)
{
    uint32_t field = 0;
    if (ReadBytes(&field, sizeof field) != sizeof field)
        field = 0;
    // A short read and a stored 0 both end here, with the destination unchanged.
    if (field == 0)
        return *this;
    if (field == 1) {
        uint8_t terminator;
        ReadBytes(&terminator, 1);
        text.Clear();
        return *this;
    }
    if (field > kLongestStringField) {
        // The seek comes before SetError so that -12 replaces whatever a failing seek records.
        Seek(field, 1);
        SetError(CXResultBadFormat);
        char line[128];
        std::snprintf(line, sizeof line, "CXStream::ReadString> length field %u is out of range", field);
        LogLine(line);
        return *this;
    }

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[field]());
    if (!buffer) {
        SetError(CXResultLimitExceeded);
        return *this;
    }
    // Remembered to tell whether the short read recorded a failure of its own; if the field has
    // not changed, the end of data is recorded instead.
    const CXResult before = m_error;
    if (ReadBytes(buffer.get(), field) != field) {
        // A truncated text is not handed out half-read.
        if (m_error == before)
            SetError(CXResultEndOfData);
        LogLine("CXStream::ReadString> text is truncated");
        return *this;
    }
    // The stored terminator is left out of the assigned length.
    text.AssignBytes(buffer.get(), field - 1);
    return *this;
}

CXResult CXStreamCopyBytes(CXStream& destination, CXStream& source, uint64_t n)
{
    uint8_t chunk[kCopyChunk];
    // A short read is not a failure: the loop writes what came and asks again, and only a read of
    // 0 stops it. When all goes well, 40000 bytes take chunks of 16384, 16384 and 7232.
    while (n > 0) {
        const uint64_t want = n < kCopyChunk ? n : kCopyChunk;
        const uint64_t got = source.ReadBytes(chunk, want);
        if (got == 0)
            return FailureOf(source);
        if (destination.Write(chunk, got) < got)
            return FailureOf(destination);
        n -= got;
    }
    return CXResultOK;
}

CXResult CXStreamCopyAll(CXStream& destination, CXStream& source)
{
    const uint32_t flags = source.GetFlags();
    // The same two flag pairs that GetBytesLeft accepts: size with size-is-left, or size with
    // position. Without one of them it would give 0 and nothing would be copied.
    if ((flags & 0x044) == 0x044 || (flags & 0x014) == 0x014)
        return CXStreamCopyBytes(destination, source, source.GetBytesLeft());

    uint8_t chunk[kCopyChunk];
    bool lastWriteWhole = true;
    for (;;) {
        uint64_t got;
        uint64_t written;
        if (source.m_cursor && source.m_cursor >= source.m_windowStart && source.ReadableInWindow() >= kCopyChunk) {
            // Straight from the source's window, without the bounce buffer.
            got = kCopyChunk;
            written = destination.Write(source.m_cursor, got);
            // The source moves on by the full chunk even after a short write, just as ReadBytes
            // does on the other path.
            source.m_cursor += got;
        } else {
            got = source.ReadBytes(chunk, kCopyChunk);
            if (got == 0)
                break;
            written = destination.Write(chunk, got);
        }
        lastWriteWhole = written == got;
        if (!lastWriteWhole)
            break;
    }
    return lastWriteWhole ? source.GetError() : FailureOf(destination);
}
