#pragma once

#include "io/ZelIOSlave.h"

#include <cstdint>
#include <memory>

class CXStream;

// An engine byte source over a kernel stream: either a window (offset, size)
// of the stream, the way one entry of an asset archive is read out of the
// shared archive file, or a whole stream that may be stored block-compressed
// ("CFIL", layout in IOSlaveStream.cpp), which then reads as its uncompressed
// bytes and seeks by decoding the block it lands in. The stream is not owned
// and must outlive the slave; a plain window's position is the stream's own,
// so windows sharing one stream need an outside lock. Damaged compressed data
// ends the data: the slave then reads as empty.
class IOSlaveStream : public Zel::IOSlave
{
public:
    static constexpr uint32_t kBlockSize = 16384;

    IOSlaveStream(CXStream* stream, uint64_t start, uint64_t size);
    IOSlaveStream(CXStream* stream, bool allowCompressed);
    ~IOSlaveStream() override;

    bool SetPosition(uint32_t position) override;
    uint32_t GetPosition() override;
    uint32_t GetSize() override;
    uint32_t Read(void* destination, uint32_t length) override;
    uint32_t Write(const void* source, uint32_t length) override;
    uint8_t* GetPointer(uint32_t offset, uint32_t length) override;
    uint32_t PointerToOffset(const void* pointer) override;

    bool IsCompressed() const { return m_blockState != nullptr; }

private:
    struct BlockState;

    // The uncompressed bytes of the next block into destination (room for a
    // whole block); 0 at the end of the data or on damage.
    uint32_t ReadNextBlock(uint8_t* destination);
    // The uncompressed length the layout gives the block at offset at (0
    // past the end).
    uint32_t BlockLengthAt(uint32_t at) const;
    // The body of a block whose word was read; it must decode to exactly
    // expected bytes.
    bool ReadBlockBody(uint16_t word, uint32_t expected, uint8_t* destination, uint32_t& length);
    // Walks block words from the stream's position (uncompressed offset at)
    // to the block holding target and reads it into the buffer.
    bool WalkTo(uint32_t target, uint32_t at);
    void Damaged();

    CXStream* m_stream;
    uint64_t m_windowStart = 0;
    uint64_t m_windowSize = 0;
    std::unique_ptr<BlockState> m_blockState;
};
