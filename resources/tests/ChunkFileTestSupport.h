/*
 * Assembles little-endian test files in memory. Bytes appends values and returns itself, so calls
 * chain, and the free functions build chunks that nest inside one another. A chunk's length is
 * taken from its finished body, so inner chunks have to be complete before the outer one is
 * written.
 */
#pragma once

// Builds chunk files byte by byte for the readers' tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace chunktest {

class Bytes
{
public:
    // Copies exactly four characters with no length or terminator, so the tag must have at least
    // four.
    Bytes& Tag(const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(tag[i]));
        return *this;
    }
    Bytes& U32(uint32_t v)
    {
        // Shifting fixes the byte order whatever the host: 0x01020304 is stored as 04 03 02 01.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        m_bytes.insert(m_bytes.end(), b, b + 4);
        return *this;
    }
    Bytes& U16(uint16_t v)
    {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Str(const std::string& s)
    {
        // The prefix counts bytes and no terminator or padding follows, so "Body" takes 4 + 4 = 8
        // bytes.
        U32(uint32_t(s.size()));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& raw)
    {
        m_bytes.insert(m_bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    Bytes& Append(const Bytes& other) { return Raw(other.m_bytes); }
    // tag, u32 length (version and body), u32 version, body.
    Bytes& Chunk(const char* tag, uint32_t version, const Bytes& body)
    {
        // The length includes the version word but not the tag or itself: a 10-byte body gives
        // length 14 and 22 bytes in all.
        Tag(tag).U32(uint32_t(body.Size() + 4)).U32(version);
        return Append(body);
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    // Lets a caller alter finished bytes; lengths already written inside them are not adjusted.
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

inline Bytes Material(const std::string& name, uint32_t version = 103, uint32_t textures = 1)
{
    Bytes b;
    b.Str(name).U32(1).Str("key").Str("value").U32(1).F32(0.5f);
    for (int c = 0; c < 12; ++c)
        b.F32(0.25f * float(c % 4));
    b.F32(4.0f);
    b.U32(textures);
    for (uint32_t t = 0; t < textures; ++t)
        b.U32(1).Str("Maps\\Sub/Body_" + std::to_string(t) + ".TGA").F32(1.0f);
    Bytes chunk;
    return chunk.Chunk("MATL", version, b);
}

// A triangle: three vertices, one set of texture coordinates.
inline Bytes Geometry(uint32_t version = 201, uint32_t vertices = 3, uint32_t indexCount = 3)
{
    Bytes b;
    b.U32(0);
    // The layout depends on the version: the default 201 gets this word, the one for 102 and up
    // and the string, but neither of the parts limited to 199 and below.
    if (version >= 201)
        b.U32(0);
    b.U32(0).U32(vertices).U32(1).U32(indexCount).U32(0);
    if (version >= 103 && version <= 199)
        b.U32(1);
    if (version >= 102)
        b.U32(0);
    if (version >= 200)
        b.Str("b.Root");
    // With no vertices or no indices the arrays are left out altogether, which also keeps the
    // modulo below from dividing by zero.
    if (vertices != 0 && indexCount != 0) {
        for (uint32_t v = 0; v < vertices; ++v)
            b.F32(float(v)).F32(0).F32(0).F32(0.5f).F32(0.5f);
        for (uint32_t i = 0; i < indexCount; ++i)
            b.U16(uint16_t(i % vertices));
        for (uint32_t v = 0; v < vertices; ++v)
            b.F32(0).F32(0).F32(2.0f);
        if (version >= 104 && version <= 199)
            for (uint32_t v = 0; v < vertices; ++v)
                b.U32(0);
    }
    Bytes chunk;
    return chunk.Chunk("GEOM", version, b);
}

inline Bytes ChunkRecord(const Bytes& material, const Bytes& geometry, bool ninf = false)
{
    Bytes body;
    body.U32(0).Append(material).Append(geometry);
    if (ninf) {
        Bytes n;
        n.Raw(std::vector<uint8_t>(12, 0));
        body.Chunk("NINF", 100, n);
    }
    Bytes chunk;
    return chunk.Chunk("CHNK", 100, body);
}

inline Bytes Info(uint32_t chunks, uint32_t version = 104)
{
    Bytes b;
    // Gives 8, 10 or 16 words; the chunk count sits in the eighth, which even the shortest form
    // has.
    const uint32_t words = version <= 101 ? 8 : version <= 103 ? 10 : 16;
    for (uint32_t i = 0; i < words; ++i)
        b.U32(i == 7 ? chunks : 0);
    Bytes chunk;
    return chunk.Chunk("INFO", version, b);
}

inline Bytes IndexedMesh(const Bytes& body)
{
    Bytes file;
    // This header carries a second tag where Chunk would put a version, and the length counts that
    // tag along with the body.
    file.Tag("ZIRF").U32(uint32_t(body.Size() + 4)).Tag("IDXM").Append(body);
    return file;
}

} // namespace chunktest
