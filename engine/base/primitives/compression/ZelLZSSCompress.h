#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>

namespace Zel {

class IOSlave;

// The engine's block compressors: a whole block in, a self-describing block
// out. The base compresses nothing. (Named Compressor: a C++ class cannot have
// a method named after itself.)
class Compressor : public ReferenceCount
{
public:
    ~Compressor() override = default;
    // Compresses length bytes from the source's position to the destination's
    // position; true when the block was written whole.
    virtual bool Compress(IOSlave& destination, IOSlave& source, uint32_t length, uint32_t level);
    // Expands a compressed block of length bytes from the source's position to
    // the destination's position.
    virtual bool Decompress(IOSlave& destination, IOSlave& source, uint32_t length);
    virtual bool IsAvailable() const { return true; }
};

// LZSS block format (little-endian). Byte 0 is the header: bits 0-3 the level
// (0 = stored, 1-9), bits 4-5 the mode, bits 6-7 zero.
//
//   mode  window bits B  distance symbols  raw distance bits R
//   0     8              16                4
//   1     12             64                6
//   2     14             64                8
//
// Stored body (level 0): the input bytes.
// Flag-coded body (levels 1-6, and every level in mode 0): groups of a 32-bit
// flag word, bits used from bit 0 up, followed by the data bytes of the items
// whose flags it holds.
//   mode 0:    0 = literal byte; 1 + 3 bits k = match of k + 3 (k = 7: a byte e,
//              length e + 3), then one distance byte.
//   modes 1-2: 1 = match: u16 w, distance w & (2^B - 1), code (w >> B) & M
//              with M = 2^(16-B) - 1, length code + 3 (code = M: a byte e,
//              length e + 3); 00 = literal byte; 01 = a count byte k, then
//              k + 3 literal bytes.
// Huffman-coded body (levels 7-9 in modes 1-2): an LSB-first bit stream of
// adaptive Huffman codes: a literal, or a length symbol (256 + code) with
// extra bits and a distance symbol (distance >> R) with R raw bits, ended by
// symbol 272 and padded with zero bits to 16 bits.
// Matches are 3 to 258 bytes long and reach 1 to 2^B - 1 bytes back.
//
// One object serves one call at a time. Decoding checks every item: a block
// that is cut short, names a mode or level that does not exist, reaches back
// before the start of its output or beyond its window, or would produce more
// than the destination takes fails as a whole.
class LZSSCompress final : public Compressor
{
public:
    static constexpr uint32_t kDefaultLevel = 5;
    static constexpr uint32_t kMaxLevel = 9;

    LZSSCompress() = default;
    ~LZSSCompress() override;

    bool Compress(IOSlave& destination, IOSlave& source, uint32_t length, uint32_t level) override;
    bool Decompress(IOSlave& destination, IOSlave& source, uint32_t length) override;
    // Frees the work tables kept between calls.
    void ReleaseWork();

    uint32_t GetLevel() const { return m_level; }

private:
    struct Work;
    Work* m_work = nullptr;
    uint32_t m_level = kDefaultLevel;
};

} // namespace Zel

// Memory to memory. Compression returns the bytes written (at most the
// capacity; a capacity of length + 1 always fits the stored form), or 0 when
// not even the stored form fits. Decompression returns the bytes produced, or
// 0 for a damaged block or one that would pass the capacity.
uint32_t LZSSCompressMemory(uint8_t* destination, uint32_t capacity, const uint8_t* source, uint32_t length,
                            uint32_t level);
uint32_t LZSSDecompressMemory(uint8_t* destination, uint32_t capacity, const uint8_t* source,
                              uint32_t compressedLength);
