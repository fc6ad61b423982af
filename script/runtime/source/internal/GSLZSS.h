#pragma once

#include <cstddef>
#include <cstdint>

// The LZSS codec of protected script sources: a 4096-byte window, matches of
// 3 to 18 bytes, a flag byte before every eight items (bit set = literal,
// clear = a two-byte match of a 12-bit distance and a 4-bit length).
namespace GSLZSS {

// The largest output Compress can produce for length input bytes.
size_t WorstCaseSize(size_t length);
// Compressed size, or 0 when the output does not fit or there is no input.
size_t Compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length);
// Decompressed size, or 0 for a malformed stream or one that overruns capacity.
size_t Decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length);

} // namespace GSLZSS
