#pragma once

#include "streams/CXStream.h"

#include <cstdint>
#include <cstring>

// Little-endian fields of the ground file. A short read gives 0 and leaves
// the stream's own failure state for the caller to inspect.
namespace GroundIO {

inline uint8_t ReadU8(CXStream& s)
{
    uint8_t v = 0;
    return s.ReadBytes(&v, 1) == 1 ? v : 0;
}
inline int16_t ReadI16(CXStream& s)
{
    int16_t v = 0;
    return s.ReadBytes(&v, 2) == 2 ? v : int16_t(0);
}
inline int32_t ReadI32(CXStream& s)
{
    int32_t v = 0;
    return s.ReadBytes(&v, 4) == 4 ? v : 0;
}
inline uint32_t ReadU32(CXStream& s)
{
    uint32_t v = 0;
    return s.ReadBytes(&v, 4) == 4 ? v : 0u;
}
inline float ReadF32(CXStream& s)
{
    float v = 0.0f;
    return s.ReadBytes(&v, 4) == 4 ? v : 0.0f;
}
inline void WriteU8(CXStream& s, uint8_t v) { s.Write(&v, 1); }
inline void WriteI16(CXStream& s, int16_t v) { s.Write(&v, 2); }
inline void WriteI32(CXStream& s, int32_t v) { s.Write(&v, 4); }
inline void WriteU32(CXStream& s, uint32_t v) { s.Write(&v, 4); }
inline void WriteF32(CXStream& s, float v) { s.Write(&v, 4); }

} // namespace GroundIO
