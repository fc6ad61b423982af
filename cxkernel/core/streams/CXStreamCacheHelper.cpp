/*
 * Buffers a stream's transfers by lending it one heap buffer as its inline window, used for
 * reading or for writing but not both at once. The stream serves small requests from that window
 * itself, and Read and Write here refill it, empty it or go around it for large ones. Changing
 * direction first ends the other mode, which writes out pending bytes or seeks the device back
 * over bytes read ahead. The window offset is the device position of the buffer's start, so every
 * step that moves or drops the window has to adjust it.
 */
#include "streams/CXStreamCacheHelper.h"

#include "streams/CXStream.h"

#include <algorithm>
#include <cstring>

namespace {

// The stream's window fields. The helper is not a stream itself, so it
// reaches them through pointers to members formed in a derived class.
struct Window : CXStream
{
    static constexpr uint8_t* CXStream::*start = &Window::m_windowStart;
    static constexpr uint8_t* CXStream::*cursor = &Window::m_cursor;
    static constexpr uint8_t* CXStream::*writeLimit = &Window::m_writeLimit;
    static constexpr uint8_t* CXStream::*dataEnd = &Window::m_dataEnd;
    static constexpr uint8_t* CXStream::*readLimit = &Window::m_readLimit;
    static constexpr int64_t CXStream::*offset = &Window::m_windowOffset;
    static constexpr std::atomic<uint32_t> CXStream::*flags = &Window::m_flags;
};

} // namespace

CXStreamCacheHelper::CXStreamCacheHelper(CXStream* stream) : m_stream(stream) {}

// Frees the buffer without writing it out, so EndWrite or EndAll must run first if written bytes
// are pending. The stream is not deleted here.
CXStreamCacheHelper::~CXStreamCacheHelper()
{
    delete[] m_buffer;
}

int64_t CXStreamCacheHelper::RawTell()
{
    return 0;
}

uint64_t CXStreamCacheHelper::RawWrite(const void*, uint64_t, bool)
{
    return 0;
}

uint64_t CXStreamCacheHelper::RawRead(void*, uint64_t, bool)
{
    return 0;
}

void CXStreamCacheHelper::RawSeek(int64_t) {}

// Once the window is null, the stream's position is the offset alone, so callers must have added
// the cursor's distance to the offset before this.
void CXStreamCacheHelper::FreeBuffer()
{
    CXStream& s = *m_stream;
    delete[] m_buffer;
    m_buffer = nullptr;
    m_mode = Mode::None;
    s.*Window::start = nullptr;
    s.*Window::cursor = nullptr;
    s.*Window::writeLimit = nullptr;
    s.*Window::dataEnd = nullptr;
    s.*Window::readLimit = nullptr;
}

bool CXStreamCacheHelper::FlushWrite()
{
    if (m_mode != Mode::Write)
        return true;
    CXStream& s = *m_stream;
    uint8_t* start = s.*Window::start;
    uint8_t* cursor = s.*Window::cursor;
    // The cursor may have been moved back inside the written bytes, so the higher of the two marks
    // the end. With 100 bytes written and the cursor back at 40, all 100 go out, the offset grows
    // by 40 and the device, now at 100, is sought back to 40.
    uint8_t* end = std::max(cursor, s.*Window::dataEnd);
    bool complete = true;
    if (end > start) {
        const uint64_t count = uint64_t(end - start);
        complete = RawWrite(start, count, false) == count;
    }
    s.*Window::offset += cursor - start;
    if (cursor < end)
        RawSeek(s.*Window::offset);
    // The buffer counts as empty even after a short write; the return value is the only sign of it
    // here. With the read limit at the start, inline reads fail their check and reach the raw
    // read.
    s.*Window::cursor = start;
    s.*Window::dataEnd = start;
    s.*Window::readLimit = start;
    s.*Window::writeLimit = start + m_writeBufferSize;
    return complete;
}

// Does nothing more when a write window is already open, or when the buffer size is 0, which means
// unbuffered writing.
void CXStreamCacheHelper::BeginWrite()
{
    EndRead();
    if (m_mode == Mode::Write || m_writeBufferSize == 0)
        return;
    CXStream& s = *m_stream;
    RawSeek(s.*Window::offset);
    m_buffer = new uint8_t[m_writeBufferSize];
    m_mode = Mode::Write;
    s.*Window::start = m_buffer;
    s.*Window::cursor = m_buffer;
    s.*Window::dataEnd = m_buffer;
    s.*Window::readLimit = m_buffer;
    s.*Window::writeLimit = m_buffer + m_writeBufferSize;
}

bool CXStreamCacheHelper::EndWrite()
{
    if (m_mode != Mode::Write)
        return true;
    const bool complete = FlushWrite();
    FreeBuffer();
    return complete;
}

// The device stands at the end of what was read ahead, not at the cursor. With offset 1000, 4096
// bytes read and 100 of them used, the offset becomes 1100 and the device goes back there from
// 5096.
void CXStreamCacheHelper::EndRead()
{
    if (m_mode != Mode::Read)
        return;
    CXStream& s = *m_stream;
    s.*Window::offset += s.*Window::cursor - s.*Window::start;
    RawSeek(s.*Window::offset);
    FreeBuffer();
}

bool CXStreamCacheHelper::EndAll()
{
    const bool complete = EndWrite();
    EndRead();
    m_stream->*Window::flags &= ~uint32_t(CXStreamOpen | CXStreamEndReached);
    return complete;
}

// Expects a read window to be used up, since the cursor is placed after the kept bytes and
// anything unread would be skipped. The kept tail lets a later Seek go back a little without the
// device.
void CXStreamCacheHelper::FillRead()
{
    EndWrite();
    CXStream& s = *m_stream;
    uint64_t keep;
    uint64_t room;
    if (m_mode == Mode::Read) {
        uint8_t* start = s.*Window::start;
        const uint64_t held = uint64_t(s.*Window::readLimit - start);
        // With a full buffer of 4096 and 512 to keep, the last 512 bytes move to the front, the
        // offset grows by 3584 and 3584 bytes of room remain.
        keep = std::min(m_keepBack, held);
        std::memmove(start, start + held - keep, keep);
        s.*Window::offset += int64_t(held - keep);
        room = m_readBufferSize - keep;
    } else {
        if (m_readBufferSize == 0)
            return;
        m_buffer = new uint8_t[m_readBufferSize];
        m_mode = Mode::Read;
        s.*Window::start = m_buffer;
        s.*Window::writeLimit = m_buffer;
        keep = 0;
        room = m_readBufferSize;
    }
    uint8_t* start = s.*Window::start;
    s.*Window::cursor = start + keep;
    s.*Window::dataEnd = start;
    const uint64_t count = room ? RawRead(start + keep, room, false) : 0;
    s.*Window::readLimit = start + keep + count;
    // Nothing kept and nothing read leaves no window. If bytes were kept, the window stays open
    // for seeking back even at the end of the data.
    if (s.*Window::readLimit == start)
        FreeBuffer();
}

uint64_t CXStreamCacheHelper::Read(void* buffer, uint64_t n)
{
    CXStream& s = *m_stream;
    EndWrite();
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    auto copyWindow = [&] {
        if (m_mode != Mode::Read)
            return;
        uint8_t* cursor = s.*Window::cursor;
        uint8_t* limit = s.*Window::readLimit;
        if (cursor < s.*Window::start || cursor >= limit)
            return;
        const uint64_t step = std::min(n - total, uint64_t(limit - cursor));
        std::memcpy(out + total, cursor, step);
        s.*Window::cursor = cursor + step;
        total += step;
    };
    copyWindow();
    // A remainder of up to half the buffer is worth a refill; a larger one is read straight into
    // the caller's memory. With a 4096-byte buffer, 2048 missing bytes refill it and 2049 do not.
    // A size of 0 makes every read direct.
    if (total < n && n - total <= m_readBufferSize / 2) {
        FillRead();
        copyWindow();
    }
    if (total < n) {
        // Closing the window puts the device at the logical position, and from then on the offset
        // alone tracks the direct reads.
        EndRead();
        while (total < n) {
            const uint64_t step = std::min(n - total, kMaxChunk);
            const uint64_t got = RawRead(out + total, step, true);
            s.*Window::offset += int64_t(got);
            total += got;
            if (got < step)
                break;
        }
    }
    return total;
}

uint64_t CXStreamCacheHelper::Write(const void* bytes, uint64_t n)
{
    CXStream& s = *m_stream;
    if (!(s.GetFlags() & CXStreamCanWrite)) {
        s.SetError(CXResultFailed);
        return 0;
    }
    EndRead();
    // Pending bytes go out first, so a direct write below cannot overtake them, and the buffer is
    // empty for a small one.
    FlushWrite();
    BeginWrite();
    if (n == 0)
        return 0;
    // With buffer size 0 every non-empty write takes this branch, so the copy below never meets a
    // null cursor. The window is empty here, so adding the total to the offset keeps the position
    // right.
    if (n > m_writeBufferSize / 2) {
        const auto* in = static_cast<const uint8_t*>(bytes);
        uint64_t total = 0;
        while (total < n) {
            const uint64_t step = std::min(n - total, kMaxChunk);
            const uint64_t put = RawWrite(in + total, step, true);
            total += put;
            if (put < step)
                break;
        }
        s.*Window::offset += int64_t(total);
        return total;
    }
    std::memcpy(s.*Window::cursor, bytes, n);
    // The data end is not raised here: CXStream::Write does that after its raw write, and
    // FlushWrite takes the higher mark anyway.
    s.*Window::cursor += n;
    return n;
}

// The mode is ended before its size changes, because FillRead and FlushWrite compute limits from
// the size and would otherwise apply the new one to a buffer allocated with the old. Negative
// values count as 0.
bool CXStreamCacheHelper::SetOption(uint32_t code, int32_t value)
{
    const uint64_t size = value > 0 ? uint64_t(value) : 0;
    switch (code) {
    case kOptionKeepBack:
        EndRead();
        m_keepBack = size;
        return true;
    case kOptionReadBufferSize:
        EndRead();
        m_readBufferSize = size;
        return true;
    case kOptionWriteBufferSize:
        EndWrite();
        m_writeBufferSize = size;
        return true;
    default:
        return false;
    }
}
