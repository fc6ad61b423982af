#include "materials/BaseMaterial.h"
#include "shaders/UniformDiscovery.h"
#include "uniforms/GLSLUniformGroup.h"
#include "uniforms/GLSLUniformLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace E2;

namespace {

// A material with the uniform slots "emissive" and "tint".
BaseMaterial* SlotMaterial()
{
    auto* material = new BaseMaterial(Zel::PString("DiscoveryTest"));
    for (const char* name : {"emissive", "tint"}) {
        BaseMaterial::Slot slot;
        slot.name = Zel::PString(name);
        slot.kind = BaseMaterial::kSlotUniform;
        slot.source = BaseMaterial::kSourceUser;
        EXPECT_TRUE(material->AddSlot(slot));
    }
    return material;
}

ReportedUniform U(const char* name, GLSLUniformType type, int32_t offset, const void* value = nullptr)
{
    return {Zel::PString(name), type, 1, offset, value};
}

} // namespace

// Parameter blocks take the group's layout when a uniform names a slot: the
// first program makes it, later ones merge their uniforms into it and a
// mismatching merge keeps the first entry; a block that names no slot stays
// without a layout and out of the group.
TEST(UniformDiscovery, ParameterBlocksShareTheGroupsLayoutWhenAUniformNamesASlot)
{
    BaseMaterial* material = SlotMaterial();
    GLSLUniformGroup group;
    const Zel::PString block("EmissiveData");

    GLSLUniforms::BlockEntry first(block, 9);
    ASSERT_TRUE(DescribeParameterBlock(&group, material, block, 9, 32, {U("emissive", kUniformFloat4, 0)}, first));
    ASSERT_NE(first.GetLayout(), nullptr);
    ASSERT_EQ(group.GetLayoutBlocks().size(), 1u);
    EXPECT_EQ(group.GetLayoutBlocks().front().binding, 9);
    EXPECT_EQ(group.GetLayoutBlocks().front().layout, first.GetLayout());

    // A later program keeps "tint" active and reports "emissive" elsewhere.
    GLSLUniforms::BlockEntry second(block, 9);
    ASSERT_TRUE(DescribeParameterBlock(
        &group, material, block, 9, 32, {U("emissive", kUniformFloat4, 16), U("tint", kUniformFloat4, 16)}, second));
    EXPECT_EQ(second.GetLayout(), first.GetLayout());
    EXPECT_EQ(first.GetLayout()->GetUniformOffset(Zel::PString("emissive")), 0);
    EXPECT_EQ(first.GetLayout()->GetUniformOffset(Zel::PString("tint")), 16);
    EXPECT_EQ(group.GetLayoutBlocks().size(), 1u);

    const Zel::PString other("OtherData");
    GLSLUniforms::BlockEntry unnamed(other, 10);
    ASSERT_TRUE(DescribeParameterBlock(&group, material, other, 10, 16, {U("scale", kUniformFloat4, 0)}, unnamed));
    EXPECT_EQ(unnamed.GetLayout(), nullptr);
    EXPECT_EQ(group.FindLayoutBlock(other), nullptr);
    material->Release();
}

// Once assigned, a new parameter or buffer block is refused while merges
// into an existing layout (and buffer blocks already held) still pass.
TEST(UniformDiscovery, AnAssignedGroupRefusesNewBlocksOnly)
{
    BaseMaterial* material = SlotMaterial();
    GLSLUniformGroup group;
    const Zel::PString block("EmissiveData");
    GLSLUniforms::BlockEntry first(block, 9);
    ASSERT_TRUE(DescribeParameterBlock(&group, material, block, 9, 16, {U("emissive", kUniformFloat4, 0)}, first));
    ASSERT_TRUE(DescribeBufferBlock(&group, Zel::PString("materialBlock3"), 12));
    group.SetAssigned();

    GLSLUniforms::BlockEntry merged(block, 9);
    EXPECT_TRUE(DescribeParameterBlock(&group, material, block, 9, 16, {U("emissive", kUniformFloat4, 0)}, merged));
    EXPECT_EQ(merged.GetLayout(), first.GetLayout());
    EXPECT_TRUE(DescribeBufferBlock(&group, Zel::PString("materialBlock3"), 12));

    const Zel::PString late("TintData");
    GLSLUniforms::BlockEntry refused(late, 10);
    EXPECT_FALSE(DescribeParameterBlock(&group, material, late, 10, 16, {U("tint", kUniformFloat4, 0)}, refused));
    EXPECT_EQ(refused.GetLayout(), nullptr);
    EXPECT_FALSE(DescribeBufferBlock(&group, Zel::PString("materialBlock4"), 13));
    EXPECT_EQ(group.GetLayoutBlocks().size(), 1u);
    EXPECT_EQ(group.GetBufferBlocks().size(), 1u);
    material->Release();
}

// Buffer blocks are the ones bound above 8, each recorded once; without a
// group nothing is recorded and nothing fails.
TEST(UniformDiscovery, BufferBlocksAboveTheEnginesBindingsAreRecordedOnce)
{
    GLSLUniformGroup group;
    const struct
    {
        const char* name;
        int32_t binding;
        size_t held;
    } rows[] = {
        {"TransformBuffer", 3, 0}, {"MaterialData", 8, 0}, {"materialBlock0", 9, 1},
        {"materialBlock0", 9, 1},  {"materialBlock7", 16, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(DescribeBufferBlock(&group, Zel::PString(row.name), row.binding));
        EXPECT_EQ(group.GetBufferBlocks().size(), row.held);
    }
    EXPECT_TRUE(DescribeBufferBlock(nullptr, Zel::PString("materialBlock1"), 10));
}

// A program of no material gives each parameter block a layout of its own
// with the driver's defaults; a material's larger block grows the group's
// layout while the group is open.
TEST(UniformDiscovery, ProgramsOfNoMaterialAndLargerBlocks)
{
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const Zel::PString effect("effectBlock0");
    GLSLUniforms::BlockEntry own(effect, 21);
    ASSERT_TRUE(DescribeParameterBlock(nullptr, nullptr, effect, 21, 16, {U("strength", kUniformFloat4, 0, value)},
                                       own));
    ASSERT_NE(own.GetLayout(), nullptr);
    float defaults[4] = {};
    own.GetLayout()->CopyDefaults(defaults);
    EXPECT_EQ(std::memcmp(defaults, value, sizeof(value)), 0);

    BaseMaterial* material = SlotMaterial();
    GLSLUniformGroup group;
    const Zel::PString block("EmissiveData");
    GLSLUniforms::BlockEntry small(block, 9);
    ASSERT_TRUE(DescribeParameterBlock(&group, material, block, 9, 16, {U("emissive", kUniformFloat4, 0)}, small));
    GLSLUniforms::BlockEntry large(block, 9);
    ASSERT_TRUE(DescribeParameterBlock(
        &group, material, block, 9, 32, {U("emissive", kUniformFloat4, 0), U("tint", kUniformFloat4, 16)}, large));
    EXPECT_EQ(small.GetLayout()->GetSize(), 32u);
    EXPECT_EQ(small.GetLayout()->GetUniformOffset(Zel::PString("tint")), 16);
    material->Release();
}
