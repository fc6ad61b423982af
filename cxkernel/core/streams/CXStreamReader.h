#pragma once

#include "streams/CXStream.h"

#include <cstdint>

// Typed reads over a stream for loaders that read field after field: each
// read returns the reader, so reads chain, and never fails itself -- a short
// read gives 0 and leaves the stream's own error state to the stream. Four
// bytes inside the stream's buffered window are copied from it as stored
// (little-endian); otherwise the stream's raw read is asked for them.
class CXStreamReader
{
public:
    explicit CXStreamReader(CXStream& stream) : m_stream(stream) {}

    CXStreamReader& ReadU32(uint32_t& value)
    {
        uint32_t v = 0;
        value = m_stream.ReadBytes(&v, sizeof v) == sizeof v ? v : 0;
        return *this;
    }

    CXStream& GetStream() const { return m_stream; }

private:
    CXStream& m_stream;
};
