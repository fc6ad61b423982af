/*
 * Answers size and name questions about uniform kinds from one constant table indexed by the
 * kind's code, checking the range before each lookup by code.
 */
#include "uniforms/GLSLUniformType.h"

#include <strings.h>

namespace E2 {

namespace {

struct UniformTypeRow
{
    const char* name;
    uint32_t size;
};

// In code order: the code is the index.
constexpr UniformTypeRow kUniformTypeRows[kUniformTypeCount] = {
    {"Undefined", 0}, {"Bool1", 4},   {"Bool2", 8},   {"Bool3", 12},   {"Bool4", 16},
    {"Int1", 4},      {"Int2", 8},    {"Int3", 12},   {"Int4", 16},    {"Float1", 4},
    {"Float2", 8},    {"Float3", 12}, {"Float4", 16}, {"Matrix3", 48}, {"Matrix4", 64},
};

} // namespace

uint32_t GLSLUniformTypeSize(int32_t type)
{
    return (type >= 0 && type < kUniformTypeCount) ? kUniformTypeRows[type].size : 0;
}

const char* GLSLUniformTypeName(int32_t type)
{
    return (type >= 0 && type < kUniformTypeCount) ? kUniformTypeRows[type].name : kUniformTypeRows[0].name;
}

GLSLUniformType GLSLUniformTypeFromName(const char* name)
{
    if (!name)
        return kUniformUndefined;
    // Row 0 takes part too, but matching it gives the same answer as finding nothing. The name
    // "float3" matches row 11, whose size is 12 bytes.
    for (int32_t i = 0; i < kUniformTypeCount; ++i)
        if (::strcasecmp(name, kUniformTypeRows[i].name) == 0)
            return GLSLUniformType(i);
    return kUniformUndefined;
}

} // namespace E2
