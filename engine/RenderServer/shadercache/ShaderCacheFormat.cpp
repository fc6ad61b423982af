/*
 * Converts the stored forms to and from bytes, and decides whether a stored program fits the
 * present shadow options. ByteReader works on memory and CacheFileStream on an open file, with the
 * same layout for words and texts. CacheFileStream keeps no position of its own but uses the
 * file's, so other code can read or write the same file between its calls. The two program
 * description functions sit on top of it and must handle their fields in the same order.
 */
#include "shadercache/ShaderCacheFormat.h"

#include "methods/StdDrawMethod.h"
#include "shaders/FileAbstractor.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace E2 {

DrawMethodOptions DrawMethodOptionsNow()
{
    // A new method copies the server's options; those without a setter
    // are 0, which is what the server has of them.
    const StdDrawMethod probe(DrawMethod::kNoShadow, DrawMethod::kLightMain, 0);
    return probe.GetOptions();
}

// Compares only the options that matter to the given roles; a kind with no shadow role needs just
// the same debug mode. With 3 splits stored and 4 current, a main generator or main receiver is
// refused, while for a kind that is only a spot receiver splitCount is not looked at.
bool IsCompatible(const DrawMethodOptions& stored, const DrawMethodOptions& current,
                  const DrawMethodRegistry::ShadowRoles& roles)
{
    if (roles.mainGenerator && (stored.firstOption != current.firstOption || stored.splitCount != current.splitCount ||
                                stored.generationMode != current.generationMode))
        return false;
    if (stored.debugRenderMode != current.debugRenderMode)
        return false;
    if (!roles.mainReceiver && !roles.spotReceiver)
        return true;
    if (stored.pcfFilter != current.pcfFilter || stored.variableShadowBias != current.variableShadowBias ||
        stored.variableCameraShadowBias != current.variableCameraShadowBias ||
        stored.variablePartialDerivativeShadowBias != current.variablePartialDerivativeShadowBias ||
        stored.shadowTexCoordsInFragment != current.shadowTexCoordsInFragment ||
        stored.pcfRandomOffset != current.pcfRandomOffset || stored.shadowSampleCount != current.shadowSampleCount)
        return false;
    if (roles.mainReceiver && (stored.pssmMode != current.pssmMode || stored.showSplits != current.showSplits ||
                               stored.splitCount != current.splitCount))
        return false;
    return true;
}

// The limit is inclusive and checked before memory is taken. After a short read out keeps its full
// size, so its content counts only when the result is true.
bool ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which has to be caught before the cast to unsigned.
    if (size < 0 || uint64_t(size) > limit)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(size_t(size));
    if (size > 0)
        in.read(reinterpret_cast<char*>(out.data()), size);
    // For an empty file nothing is read and gcount is still 0, so the result is true.
    return in.gcount() == size;
}

bool ByteReader::U32BE(uint32_t& value)
{
    if (Remaining() < 4)
        return false;
    const uint8_t* p = m_data + m_at;
    // The bytes 01 02 03 04 give 0x01020304. The casts come before the shifts because a byte
    // promotes to a signed int, where a high first byte would reach the sign bit.
    value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    m_at += 4;
    return true;
}

// Checks the count and the bytes behind it before moving, so a failure leaves text and position as
// they were. "abc" is stored as count 4 and 4 bytes; reading it moves on by 8 and drops the last
// byte.
bool ByteReader::String(std::string& text)
{
    if (Remaining() < 4)
        return false;
    const uint8_t* p = m_data + m_at;
    const uint32_t count = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (count > kMaxStoredText + 1)
        return false;
    // The text, then its zero byte (a count of 0 has no bytes at all).
    const size_t bytes = count == 0 ? 0 : count;
    if (Remaining() - 4 < bytes)
        return false;
    m_at += 4;
    text.assign(reinterpret_cast<const char*>(m_data + m_at), count > 1 ? count - 1 : 0);
    m_at += bytes;
    return true;
}

// Keeps only a reference, so the file must outlive the stream. The size is taken here and later
// grows through Write and Seek.
CacheFileStream::CacheFileStream(FileAbstractor& file) : m_file(file)
{
    m_size = uint64_t(file.GetSize());
}

uint64_t CacheFileStream::Tell() const
{
    return uint64_t(m_file.Tell());
}

// The end itself is a valid position, which appending needs. Going further sets the failed flag,
// which no call clears.
bool CacheFileStream::Seek(uint64_t position)
{
    // The back end writes its data through the file itself.
    if (position > m_size)
        m_size = std::max<uint64_t>(m_size, uint64_t(m_file.GetSize()));
    if (position > m_size) {
        m_failed = true;
        return false;
    }
    m_file.Seek(position);
    return true;
}

uint64_t CacheFileStream::Remaining() const
{
    const uint64_t at = Tell();
    // The position can lie beyond the known size after other code wrote to the file; 0 then avoids
    // an unsigned wrap.
    return at < m_size ? m_size - at : 0;
}

bool CacheFileStream::Read(void* data, size_t size)
{
    // After one failure every later read fails too, even if a Seek in between succeeds.
    if (m_failed || size > Remaining()) {
        m_failed = true;
        return false;
    }
    if (size == 0)
        return true;
    if (m_file.Read(data, 1, size) != size) {
        m_failed = true;
        return false;
    }
    return true;
}

bool CacheFileStream::U32BE(uint32_t& value)
{
    uint8_t b[4];
    // Unlike in ByteReader, a failed read leaves 0 here and not the old value.
    value = 0;
    if (!Read(b, 4))
        return false;
    value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

bool CacheFileStream::U64LE(uint64_t& value)
{
    uint8_t b[8];
    value = 0;
    if (!Read(b, 8))
        return false;
    // Starts from the last byte, the highest: 1C followed by seven zero bytes gives 28.
    for (int32_t i = 7; i >= 0; --i)
        value = value << 8 | b[i];
    return true;
}

bool CacheFileStream::String(std::string& text)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    const uint32_t count = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    // Tested before the buffer is made, so a damaged count does not decide its size. On refusal
    // text keeps its old value, though the 4 count bytes have been passed.
    if (count > kMaxStoredText + 1 || count > Remaining()) {
        m_failed = true;
        return false;
    }
    std::string bytes(count, '\0');
    if (!Read(bytes.data(), count))
        return false;
    text.assign(bytes.data(), count > 1 ? count - 1 : 0);
    return true;
}

void CacheFileStream::Write(const void* data, size_t size)
{
    if (size == 0)
        return;
    m_file.Write(data, 1, size);
    // The size only grows: patching an offset in the middle of the file must not shrink it.
    const uint64_t end = Tell();
    if (end > m_size)
        m_size = end;
}

void CacheFileStream::PutU32BE(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Write(b, 4);
}

void CacheFileStream::PutU64LE(uint64_t v)
{
    uint8_t b[8];
    for (int32_t i = 0; i < 8; ++i)
        b[i] = uint8_t(v >> (8 * i));
    Write(b, 8);
}

// A text over 65535 bytes is cut and sets the failed flag, which stops later reads but not writes.
// The largest count is thus 65536, the most String accepts. The empty text takes 5 bytes: count 1
// and the zero byte.
void CacheFileStream::PutString(const std::string& text)
{
    const uint32_t length = text.size() > kMaxStoredText ? kMaxStoredText : uint32_t(text.size());
    if (text.size() > kMaxStoredText)
        m_failed = true;
    const uint32_t count = length + 1;
    const uint8_t b[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    Write(b, 4);
    Write(text.data(), length);
    const uint8_t zero = 0;
    Write(&zero, 1);
}

// Besides the three texts this takes 43 bytes: 8 for magic and version, 4 for the split count, 7
// for the options, 20 for five words and 4 for the end marker. A changed field or order needs the
// same change in ReadProgramDescription and a new kDescriptionVersion, or older files would be
// misread.
void WriteProgramDescription(CacheFileStream& out, const ProgramDescription& d)
{
    out.PutU32BE(kDescriptionMagic);
    out.PutU32BE(kDescriptionVersion);
    out.PutString(d.lightTypeName.TextOrEmpty());
    out.PutString(d.depthKindName.TextOrEmpty());
    out.PutString(d.shadowTypeName.TextOrEmpty());
    const DrawMethodOptions& o = d.options;
    out.PutU32BE(uint32_t(o.splitCount));
    const uint8_t options[7] = {o.firstOption,
                                o.pcfFilter,
                                o.variableShadowBias,
                                o.variableCameraShadowBias,
                                o.variablePartialDerivativeShadowBias,
                                o.shadowTexCoordsInFragment,
                                o.showSplits};
    out.Write(options, sizeof(options));
    out.PutU32BE(uint32_t(o.generationMode));
    out.PutU32BE(uint32_t(o.pssmMode));
    out.PutU32BE(uint32_t(o.pcfRandomOffset & 0xFF));
    out.PutU32BE(uint32_t(o.shadowSampleCount));
    out.PutU32BE(uint32_t(o.debugRenderMode));
    out.PutU32BE(kDescriptionEnd);
}

// Reads everything into locals and fills d only once the end marker has matched, so a failure
// leaves d unchanged.
bool ReadProgramDescription(CacheFileStream& in, ProgramDescription& d)
{
    uint32_t magic = 0, version = 0;
    std::string light, depth, shadow;
    if (!in.U32BE(magic) || !in.U32BE(version) || magic != kDescriptionMagic || version != kDescriptionVersion)
        return false;
    if (!in.String(light) || !in.String(depth) || !in.String(shadow))
        return false;
    uint32_t words[5] = {};
    uint32_t split = 0, end = 0;
    uint8_t options[7] = {};
    if (!in.U32BE(split) || !in.Read(options, sizeof(options)))
        return false;
    for (uint32_t& w : words)
        if (!in.U32BE(w))
            return false;
    if (!in.U32BE(end) || end != kDescriptionEnd)
        return false;
    d.lightTypeName = Zel::PString(light.c_str());
    d.depthKindName = Zel::PString(depth.c_str());
    d.shadowTypeName = Zel::PString(shadow.c_str());
    DrawMethodOptions& o = d.options;
    o.splitCount = int32_t(split);
    o.firstOption = options[0];
    o.pcfFilter = options[1];
    o.variableShadowBias = options[2];
    o.variableCameraShadowBias = options[3];
    o.variablePartialDerivativeShadowBias = options[4];
    o.shadowTexCoordsInFragment = options[5];
    o.showSplits = options[6];
    o.generationMode = int32_t(words[0]);
    o.pssmMode = int32_t(words[1]);
    o.pcfRandomOffset = int32_t(words[2]);
    o.shadowSampleCount = int32_t(words[3]);
    o.debugRenderMode = int32_t(words[4]);
    return true;
}

} // namespace E2
