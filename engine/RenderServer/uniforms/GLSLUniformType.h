#pragma once

#include <cstdint>

namespace E2 {

// The kind of one uniform of a block. The names are the texts the material
// files give ("Bool1" to "Matrix4"); each kind has a fixed byte size, a
// Matrix3 being three 16-byte columns as std140 and constant buffers lay it.
enum GLSLUniformType : int32_t
{
    kUniformUndefined = 0,
    kUniformBool1,
    kUniformBool2,
    kUniformBool3,
    kUniformBool4,
    kUniformInt1,
    kUniformInt2,
    kUniformInt3,
    kUniformInt4,
    kUniformFloat1,
    kUniformFloat2,
    kUniformFloat3,
    kUniformFloat4,
    kUniformMatrix3,
    kUniformMatrix4,
    kUniformTypeCount
};

// Bytes of one element of the kind; 0 for "Undefined" and any value outside
// the table.
uint32_t GLSLUniformTypeSize(int32_t type);
// "Undefined" for a value outside the table.
const char* GLSLUniformTypeName(int32_t type);
// The kind of a name, without regard to case; "Undefined" (0) for a name
// that is none of them (or null).
GLSLUniformType GLSLUniformTypeFromName(const char* name);

} // namespace E2
