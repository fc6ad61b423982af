/*
 * Turns the uniform blocks a back end reports into entries of the material's shader group.
 * NamesASlot decides whether a parameter block matters to the material, and DescribeParameterBlock
 * then shares the group's layout of that name or adds a new one. Buffer blocks take the shorter
 * path of DescribeBufferBlock.
 */
#include "shaders/UniformDiscovery.h"

#include "materials/BaseMaterial.h"
#include "uniforms/GLSLUniformGroup.h"
#include "uniforms/GLSLUniformLayout.h"

namespace E2 {
namespace {

bool NamesASlot(const BaseMaterial& material, const std::vector<ReportedUniform>& uniforms)
{
    for (const ReportedUniform& u : uniforms)
        for (const BaseMaterial::Slot& slot : material.GetSlots())
            if (slot.name == u.name)
                return true;
    return false;
}

} // namespace

bool DescribeParameterBlock(GLSLUniformGroup* group, const BaseMaterial* material, const Zel::PString& block,
                            int32_t binding, uint32_t size, const std::vector<ReportedUniform>& uniforms,
                            GLSLUniforms::BlockEntry& entry)
{
    // Answers true with the entry untouched, so a block the material cannot set is no failure.
    if (material && !NamesASlot(*material, uniforms))
        return true;
    GLSLUniformGroup::LayoutBlock* shared = group ? group->FindLayoutBlock(block) : nullptr;
    if (shared) {
        // Growth comes before the merge, so uniforms past the old end have room.
        if (size > shared->layout->GetSize())
            group->GrowLayoutBlock(*shared, size);
        // A mismatch keeps the first program's entry (the layout refuses it).
        for (const ReportedUniform& u : uniforms)
            shared->layout->MergeUniform(u.name, u.type, u.count, u.offset, u.defaultValue);
        entry.SetLayout(shared->layout);
        return true;
    }
    auto* layout = new GLSLUniformLayout(size);
    for (const ReportedUniform& u : uniforms)
        layout->AddUniform(u.name, u.type, u.count, u.offset, u.defaultValue);
    if (group && !group->AddLayoutBlock(block, layout, binding)) {
        // Drops the creation reference; the entry never received this layout.
        layout->Release();
        return false;
    }
    entry.SetLayout(layout);
    // The entry holds its own reference by now, so the creation reference goes.
    layout->Release();
    return true;
}

bool DescribeBufferBlock(GLSLUniformGroup* group, const Zel::PString& block, int32_t binding)
{
    // With no group there is nowhere to record, and a block already recorded is not added twice.
    if (!group || binding <= 8 || group->FindBufferBlock(block))
        return true;
    return group->AddBufferBlock(block, binding);
}

} // namespace E2
