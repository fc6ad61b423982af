#pragma once

#include "uniforms/GLSLUniformType.h"
#include "uniforms/GLSLUniforms.h"

#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

namespace E2 {

class BaseMaterial;
class GLSLUniformGroup;

// The model's side of a program's uniform discovery, the same for every back
// end: the back end reads the blocks from its driver and hands each
// described block here, which chooses its layout from the material's group.
// Runs under the material's shader-group lock (one program at a time).

// One uniform of a parameter block as the driver reports it: its name
// without an array suffix, its kind, array count and byte offset, and the
// default value when the driver gives one.
struct ReportedUniform
{
    Zel::PString name;
    GLSLUniformType type = kUniformUndefined;
    int32_t count = 1;
    int32_t offset = 0;
    const void* defaultValue = nullptr;
};

// A parameter block. With a material, the block gets a layout only when one
// of its uniforms carries the name of one of the material's slots: the
// group's layout of that name (merged into; grown to a larger block while
// the group is open), else a new layout of `size` bytes added to the group.
// Without a material (a program of no material) every parameter block gets
// a layout of its own. The entry takes a reference to the layout. False only
// when the group is assigned and has no layout of the name; a merge whose
// kind, count or offset differ keeps the recorded entry and is no failure.
bool DescribeParameterBlock(GLSLUniformGroup* group, const BaseMaterial* material, const Zel::PString& block,
                            int32_t binding, uint32_t size, const std::vector<ReportedUniform>& uniforms,
                            GLSLUniforms::BlockEntry& entry);

// A block without the parameter flag: one bound above 8 is a buffer block of
// the material, recorded in the group once. False when the group is
// assigned and does not hold it yet; true with nothing to do otherwise.
bool DescribeBufferBlock(GLSLUniformGroup* group, const Zel::PString& block, int32_t binding);

} // namespace E2
