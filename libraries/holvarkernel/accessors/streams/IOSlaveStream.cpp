// The block-compressed "CFIL" stream (offsets from the start of the stream):
//
//   offset  size  meaning
//   0       4     magic "CFIL"
//   4       4     not read
//   8       4     uncompressed size, u32 little-endian
//   12      ...   blocks until the end
//
// Block: a u16 little-endian word W, then its bytes. Bit 15 set: a stored
// block of W & 0x7FFF bytes. Bit 15 clear: W bytes of byte-pair packed parts
// (the kernel's expander) that decode to the block's data. Every block but
// the last holds 16384 uncompressed bytes and the last the rest of the
// stated size. A block whose length differs from what the layout puts at its
// place (longer, shorter, or cut off by the end of the stream) is damage: the
// data never reads as more or less than the header says.

#include "streams/IOSlaveStream.h"

#include "streams/CXBytePairExpand.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kMagicOffset = 0;
constexpr uint32_t kSizeOffset = 8;
constexpr uint16_t kStoredBit = 0x8000;
constexpr uint32_t kProbeFlags = 0x19;

} // namespace

struct IOSlaveStream::BlockState
{
    uint32_t firstBlockOffset = kHeaderSize;
    uint32_t totalSize = 0;
    uint32_t cursor = 0; // read position inside buffer
    uint32_t bufferedLength = 0;
    uint32_t position = 0; // uncompressed read position
    uint8_t buffer[IOSlaveStream::kBlockSize];
    uint8_t scratch[IOSlaveStream::kBlockSize];
};

IOSlaveStream::IOSlaveStream(CXStream* stream, uint64_t start, uint64_t size)
    : m_stream(stream), m_windowStart(start), m_windowSize(size)
{
    if (m_stream)
        m_stream->Seek(int64_t(start), 0);
}

IOSlaveStream::IOSlaveStream(CXStream* stream, bool allowCompressed) : m_stream(stream)
{
    if (!m_stream)
        return;
    m_windowSize = m_stream->GetSize();
    if (!allowCompressed || (m_stream->GetFlags() & kProbeFlags) != kProbeFlags || m_windowSize == 0)
        return;
    uint8_t head[kHeaderSize];
    if (m_stream->ReadBytes(head, kHeaderSize) != kHeaderSize || std::memcmp(head + kMagicOffset, "CFIL", 4) != 0) {
        m_stream->ClearError();
        m_stream->Seek(0, 0);
        return;
    }
    m_blockState = std::make_unique<BlockState>();
    std::memcpy(&m_blockState->totalSize, head + kSizeOffset, 4);
}

IOSlaveStream::~IOSlaveStream() = default;

void IOSlaveStream::Damaged()
{
    VoskLog::LogToCurrent(3, "IOSlaveStream::ReadBlock> damaged block-compressed data: the stream ends here");
    m_blockState->totalSize = 0;
    m_blockState->bufferedLength = 0;
    m_blockState->cursor = 0;
}

uint32_t IOSlaveStream::BlockLengthAt(uint32_t at) const
{
    const uint32_t total = m_blockState->totalSize;
    return at >= total ? 0 : std::min(kBlockSize, total - at);
}

bool IOSlaveStream::ReadBlockBody(uint16_t word, uint32_t expected, uint8_t* destination, uint32_t& length)
{
    BlockState& b = *m_blockState;
    if (expected == 0)
        return false;
    if (word & kStoredBit) {
        const uint32_t n = word & 0x7FFF;
        if (n != expected || m_stream->ReadBytes(destination, n) != n)
            return false;
        length = n;
        return true;
    }
    if (word > kBlockSize || m_stream->ReadBytes(b.scratch, word) != word)
        return false;
    uint32_t written = 0;
    if (CXBytePairExpand(destination, kBlockSize, b.scratch, word, &written) != CXResultOK || written != expected)
        return false;
    length = written;
    return true;
}

uint32_t IOSlaveStream::ReadNextBlock(uint8_t* destination)
{
    BlockState& b = *m_blockState;
    if (b.position >= b.totalSize)
        return 0;
    uint16_t word = 0;
    if (m_stream->ReadBytes(&word, 2) != 2) {
        Damaged();
        return 0;
    }
    uint32_t length = 0;
    if (!ReadBlockBody(word, BlockLengthAt(b.position), destination, length)) {
        Damaged();
        return 0;
    }
    return length;
}

bool IOSlaveStream::SetPosition(uint32_t position)
{
    if (!m_stream)
        return false;
    if (!m_blockState) {
        const int64_t want = int64_t(m_windowStart + position);
        return m_stream->Seek(want, 0) == want;
    }
    BlockState& b = *m_blockState;
    const uint32_t start = b.bufferedLength == 0 ? b.position : (b.position - b.cursor) / kBlockSize * kBlockSize;
    b.position = position;
    if (position >= b.totalSize) {
        b.bufferedLength = 0;
        b.cursor = 0;
        return true;
    }
    if (position < start) {
        m_stream->Seek(b.firstBlockOffset, 0);
        return WalkTo(position, 0);
    }
    if (position - start > b.bufferedLength)
        return WalkTo(position, start + b.bufferedLength);
    b.cursor = position - start;
    if (b.cursor == b.bufferedLength && b.bufferedLength != 0) {
        // At the block's end: the next read takes the block the stream stands on.
        b.bufferedLength = 0;
        b.cursor = 0;
    }
    return true;
}

bool IOSlaveStream::WalkTo(uint32_t target, uint32_t at)
{
    BlockState& b = *m_blockState;
    for (;;) {
        uint16_t word = 0;
        if (m_stream->ReadBytes(&word, 2) != 2) {
            Damaged();
            return false;
        }
        const bool stored = (word & kStoredBit) != 0;
        const uint32_t coded = stored ? (word & 0x7FFF) : word;
        // A skipped packed block is taken at the length its place has; a
        // stored one must have it.
        const uint32_t length = BlockLengthAt(at);
        if (coded > kBlockSize || length == 0 || (stored && coded != length)) {
            Damaged();
            return false;
        }
        if (target < at + length) {
            uint32_t got = 0;
            if (!ReadBlockBody(word, length, b.buffer, got) || target - at > got) {
                Damaged();
                return false;
            }
            b.bufferedLength = got;
            b.cursor = target - at;
            return true;
        }
        const int64_t next = m_stream->GetPosition() + int64_t(coded);
        if (next > int64_t(m_stream->GetSize()) || m_stream->Seek(next, 0) != next) {
            Damaged();
            return false;
        }
        at += length;
    }
}

uint32_t IOSlaveStream::GetPosition()
{
    if (!m_stream)
        return 0;
    if (m_blockState)
        return m_blockState->position;
    const int64_t at = m_stream->GetPosition();
    return at < int64_t(m_windowStart) ? 0 : uint32_t(uint64_t(at) - m_windowStart);
}

uint32_t IOSlaveStream::GetSize()
{
    if (!m_stream)
        return 0;
    return m_blockState ? m_blockState->totalSize : uint32_t(m_windowSize);
}

uint32_t IOSlaveStream::Read(void* destination, uint32_t length)
{
    if (!m_stream || !destination)
        return 0;
    if (!m_blockState) {
        const uint64_t at = GetPosition();
        const uint64_t left = at >= m_windowSize ? 0 : m_windowSize - at;
        return uint32_t(m_stream->ReadBytes(destination, std::min<uint64_t>(length, left)));
    }
    BlockState& b = *m_blockState;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t delivered = 0;
    while (delivered < length) {
        if (b.cursor < b.bufferedLength) {
            const uint32_t n = std::min(length - delivered, b.bufferedLength - b.cursor);
            std::memcpy(out + delivered, b.buffer + b.cursor, n);
            b.cursor += n;
            b.position += n;
            delivered += n;
        } else if (length - delivered >= kBlockSize) {
            // Straight into the caller's memory; the buffer no longer matches
            // the position, so it counts as empty from here.
            b.bufferedLength = 0;
            b.cursor = 0;
            const uint32_t n = ReadNextBlock(out + delivered);
            if (n == 0)
                break;
            b.position += n;
            delivered += n;
        } else if (b.position < b.totalSize) {
            const uint32_t n = ReadNextBlock(b.buffer);
            b.bufferedLength = n;
            b.cursor = 0;
            if (n == 0)
                break;
        } else {
            break;
        }
    }
    return delivered;
}

uint32_t IOSlaveStream::Write(const void* source, uint32_t length)
{
    if (!m_stream || m_blockState)
        return 0;
    const uint32_t written = uint32_t(m_stream->Write(source, length));
    const uint64_t end = GetPosition();
    if (end > m_windowSize)
        m_windowSize = end;
    return written;
}

uint8_t* IOSlaveStream::GetPointer(uint32_t, uint32_t)
{
    return nullptr;
}

uint32_t IOSlaveStream::PointerToOffset(const void*)
{
    return 0;
}
