#pragma once

#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>
#include <string>
#include <vector>

// Bytes written into a memory stream, and a memory stream read back from bytes.
inline std::vector<uint8_t> StreamBytes(CXStreamDynamicBuffer& s)
{
    const uint64_t n = s.GetSize();
    return std::vector<uint8_t>(s.GetData(), s.GetData() + n);
}

inline std::unique_ptr<CXStreamDynamicBuffer> StreamOf(const std::vector<uint8_t>& bytes)
{
    auto s = std::make_unique<CXStreamDynamicBuffer>();
    if (!bytes.empty())
        s->Write(bytes.data(), bytes.size());
    s->Seek(0, 0);
    return s;
}

struct ByteWriter
{
    std::vector<uint8_t> bytes;
    ByteWriter& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& I16(int16_t v) { return Raw(&v, 2); }
    ByteWriter& I32(int32_t v) { return Raw(&v, 4); }
    ByteWriter& F32(float v) { return Raw(&v, 4); }
    ByteWriter& Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

// Captures the engine log's lines for one test.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines();
    size_t Count(const std::string& part);
};
