#pragma once

#include "io/ZelMemoryBuffer.h"
#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>

// The engine's chunk-file family (indexed meshes, animations):
//
//   file header  "ZIRF" | u32 length of the rest of the file | kind tag ("IDXM", "ANIM")
//   chunk        tag    | u32 body length (version included)  | u32 version | body
//   version      hundredths: 100 is 1.00 (messages print version / 100 as "%.2f")
//
// Little-endian throughout; chunks follow each other without padding. Every
// read is bounded by the buffer (Zel::MemoryBuffer): a number past the end
// reads as 0 and leaves the cursor, a tag past the end matches no tag.
//
// String form: a u32 header H, then the bytes.
//   H = 0xFFFFFFFF       the empty string, nothing follows
//   bit 30 clear         H narrow bytes (8-bit text)
//   bit 30 set           (H & ~bit 30) bytes of UTF-16LE text; at most 2046 are
//                        taken (1023 code units), an odd last byte is ignored
// Bit 31 belongs to the length. Asset files are outside input: a length that
// passes the end of the buffer is clamped to the bytes left and fails.
namespace chunkfile {

constexpr uint32_t Tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

inline constexpr uint32_t kEmptyString = 0xFFFFFFFFu;
inline constexpr uint32_t kWideStringBit = 0x40000000u;
inline constexpr uint32_t kMaxWideBytes = 2046;

// The tag at the cursor equals the wanted one; the cursor moves past a tag
// that was read (matching or not) and stays when fewer than 4 bytes remain.
bool ReadTag(Zel::MemoryBuffer& buffer, uint32_t wanted);
// Whether the next tag is the wanted one; the cursor does not move.
bool PeekTag(const Zel::MemoryBuffer& buffer, uint32_t wanted);
// Skips a u32 only when 4 bytes remain.
void SkipU32(Zel::MemoryBuffer& buffer);
float ReadF32(Zel::MemoryBuffer& buffer);
// Moves the cursor by n bytes from where it is, 64-bit; never below the base.
void Advance(Zel::MemoryBuffer& buffer, uint64_t n);
// Moves the cursor to an absolute offset (a chunk's end); never below the base.
void MoveTo(Zel::MemoryBuffer& buffer, uint64_t offset);
// Whether n more bytes lie before the end, 64-bit.
inline bool Holds(const Zel::MemoryBuffer& buffer, uint64_t n)
{
    return uint64_t(buffer.Remaining()) >= n;
}

// One string at the cursor into out. False when its stated length passed the
// end (out then holds the bytes there were, the cursor is at the end).
bool ReadPaddedString(Zel::MemoryBuffer& buffer, std::string& out);
// The same over a stream (the animation reader's): a header that cannot be
// read gives the empty string; the bytes come in pieces, so a stated length
// allocates nothing the stream does not hold.
bool ReadPaddedString(CXStream& stream, std::string& out);
// Drops a leading prefix of two characters ("b.", "a."), ASCII case ignored.
std::string WithoutPrefix(const std::string& text, const char* prefix);

} // namespace chunkfile
