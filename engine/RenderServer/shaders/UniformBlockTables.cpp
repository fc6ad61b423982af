/*
 * Maps names to indices, giving -1 for null; the two block lookups differ only in the flag they
 * pass to ResolveBlockBinding.
 */
#include "shaders/UniformBlockTables.h"

#include "shaders/BlockBinding.h"
#include "uniforms/GLSLUniformType.h"

#include <strings.h>

namespace E2 {

int32_t FindMaterialBlockIndex(const char* name)
{
    if (!name)
        return -1;
    return ResolveBlockBinding(Zel::PString(name), {}, true, nullptr);
}

int32_t FindEffectBlockIndex(const char* name)
{
    if (!name)
        return -1;
    return ResolveBlockBinding(Zel::PString(name), {}, false, nullptr);
}

int32_t IsPerMaterialBlock(int32_t index)
{
    return index == UniformBlockTables::kMaterialData ? 1 : 0;
}

int32_t FindUniformTypeIndex(const char* name)
{
    if (!name)
        return -1;
    const GLSLUniformType type = GLSLUniformTypeFromName(name);
    // An undefined result is kept only when the name itself spells that type, ignoring case;
    // otherwise it becomes -1.
    if (type == kUniformUndefined && strcasecmp(name, GLSLUniformTypeName(kUniformUndefined)) != 0)
        return -1;
    return type;
}

} // namespace E2
