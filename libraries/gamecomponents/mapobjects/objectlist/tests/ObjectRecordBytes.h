#pragma once

#include "streams/CXStreamDynamicBuffer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Object-list records written by hand, little-endian, and the bytes a save wrote.
namespace objectrecordtest {

inline std::vector<uint8_t> BytesOf(CXStreamDynamicBuffer& stream)
{
    std::vector<uint8_t> out(size_t(stream.GetSize()));
    stream.Seek(0, 0);
    if (!out.empty())
        stream.ReadBytes(out.data(), out.size());
    return out;
}

struct Record
{
    std::vector<uint8_t> bytes;
    Record& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Record& U32(uint32_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)).U8(uint8_t(v >> 16)).U8(uint8_t(v >> 24)); }
    Record& U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            U8(uint8_t(v >> (8 * i)));
        return *this;
    }
    Record& I16(int16_t v)
    {
        const uint16_t u = uint16_t(v);
        return U8(uint8_t(u)).U8(uint8_t(u >> 8));
    }
    Record& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // A length with its terminating NUL, the text, the NUL.
    Record& Text(const char* text)
    {
        const uint32_t n = uint32_t(std::strlen(text));
        U32(n + 1);
        for (uint32_t i = 0; i < n; ++i)
            U8(uint8_t(text[i]));
        return U8(0);
    }
    // Base record of format 8 on: cell (3, -2), (1, 2, 3), the yaw, roll 0.25, offset 1.5, layer 4.
    Record& Base(float yaw = 0.5f)
    {
        return U8(1).I16(3).I16(-2).F32(1).F32(2).F32(3).F32(yaw).F32(0.25f).F32(1.5f).U8(4);
    }
    std::unique_ptr<CXStreamDynamicBuffer> Stream() const
    {
        auto s = std::make_unique<CXStreamDynamicBuffer>();
        s->Write(bytes.data(), bytes.size());
        s->Seek(0, 0);
        return s;
    }
};

} // namespace objectrecordtest
