/*
 * Moves a cursor through a chunk file in memory and takes tags, floats and length-prefixed strings
 * from it; the string reader exists a second time over a stream. The cursor is the shared state: a
 * helper starts where the one before it stopped, so calls must follow the order of the file. Both
 * string readers cut wide text at the same limit and turn it into 8-bit text, and a failed
 * conversion gives an empty string without counting as a short read.
 */
#include "chunks/ChunkFile.h"

#include "system/VoskLog.h"
#include "text/CXCodePage.h"

#include <cstring>

namespace chunkfile {

bool ReadTag(Zel::MemoryBuffer& buffer, uint32_t wanted)
{
    if (!Holds(buffer, 4))
        return false;
    return buffer.ReadU32() == wanted;
}

bool PeekTag(const Zel::MemoryBuffer& buffer, uint32_t wanted)
{
    if (!Holds(buffer, 4))
        return false;
    uint32_t tag = 0;
    // Copied straight from the bytes, since ReadU32 would move the cursor and the buffer is const
    // here.
    std::memcpy(&tag, buffer.Base() + buffer.Position(), 4);
    return tag == wanted;
}

void SkipU32(Zel::MemoryBuffer& buffer)
{
    if (Holds(buffer, 4))
        buffer.Seek(4, 1);
}

float ReadF32(Zel::MemoryBuffer& buffer)
{
    const uint32_t bits = buffer.ReadU32();
    float value;
    // Takes over the bits without converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(&value, &bits, 4);
    return value;
}

void Advance(Zel::MemoryBuffer& buffer, uint64_t n)
{
    MoveTo(buffer, uint64_t(buffer.Position()) + n);
}

void MoveTo(Zel::MemoryBuffer& buffer, uint64_t offset)
{
    // Clamped before the signed conversion, so a huge offset cannot turn negative and seek
    // backwards.
    buffer.Seek(int64_t(offset > 0xFFFFFFFFull ? 0xFFFFFFFFull : offset), 0);
}

bool ReadPaddedString(Zel::MemoryBuffer& buffer, std::string& out)
{
    out.clear();
    if (!Holds(buffer, 4))
        return false;
    const uint32_t header = buffer.ReadU32();
    if (header == kEmptyString)
        return true;
    // A header of 0x40000008 means 8 wide bytes, so 4 code units.
    const uint64_t length = header & ~kWideStringBit;
    const uint64_t left = buffer.Remaining();
    const bool whole = length <= left;
    const uint64_t present = whole ? length : left;
    const uint8_t* bytes = buffer.Base() + buffer.Position();
    if (!(header & kWideStringBit)) {
        out.assign(reinterpret_cast<const char*>(bytes), size_t(present));
        Advance(buffer, present);
        return whole;
    }
    const uint64_t taken = present < kMaxWideBytes ? present : kMaxWideBytes;
    std::u16string wide(size_t(taken / 2), u'\0');
    std::memcpy(wide.data(), bytes, wide.size() * 2);
    Advance(buffer, taken);
    if (!CXCodePage::FromUTF16(wide.data(), wide.size(), CXCodePage::kANSI, out)) {
        VoskLog::LogToCurrent(3, "ReadPaddedString> Unable to convert unicode string to ANSI");
        out.clear();
    }
    // What lies beyond the taken bytes is not read; only a length past the
    // end of the data fails.
    return whole;
}

namespace {

// Up to n bytes of the stream appended to out; false when it held fewer.
bool ReadPieces(CXStream& stream, uint64_t n, std::string& out)
{
    // A length of 200000 is asked for as three pieces of 65536 and one of 3392.
    constexpr uint64_t kPiece = 65536;
    while (n > 0) {
        const uint64_t want = n < kPiece ? n : kPiece;
        const size_t at = out.size();
        out.resize(at + size_t(want));
        const uint64_t got = stream.ReadBytes(out.data() + at, want);
        // Drops the unfilled tail, so a short read leaves only the bytes that arrived.
        out.resize(at + size_t(got));
        if (got < want)
            return false;
        n -= got;
    }
    return true;
}

bool Narrow(const std::u16string& wide, std::string& out)
{
    if (CXCodePage::FromUTF16(wide.data(), wide.size(), CXCodePage::kANSI, out))
        return true;
    VoskLog::LogToCurrent(3, "ReadPaddedString> Unable to convert unicode string to ANSI");
    out.clear();
    return false;
}

} // namespace

bool ReadPaddedString(CXStream& stream, std::string& out)
{
    out.clear();
    uint32_t header = 0;
    if (stream.ReadBytes(&header, 4) != 4)
        return false;
    if (header == kEmptyString)
        return true;
    const uint64_t length = header & ~kWideStringBit;
    if (!(header & kWideStringBit))
        return ReadPieces(stream, length, out);
    std::string bytes;
    const bool whole = ReadPieces(stream, length < kMaxWideBytes ? length : kMaxWideBytes, bytes);
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    Narrow(wide, out);
    return whole;
}

std::string WithoutPrefix(const std::string& text, const char* prefix)
{
    // Only the first character is folded, so prefix[0] must be lower case: "B.Hand" with "b."
    // gives "Hand".
    if (text.size() >= 2 && (text[0] | 0x20) == prefix[0] && text[1] == prefix[1])
        return text.substr(2);
    return text;
}

} // namespace chunkfile
