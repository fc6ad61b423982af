#pragma once

#include "text/ZelPString.h"

#include <cstdint>

namespace E2 {

// The numbering of the uniform blocks shader sources may declare, as the
// program builder and the material records look it up: material programs
// see 0 to 16 ("ViewParameters" .. "materialBlock7"), effect and utility
// programs also 18 to 28 ("SizeData", "BlitData", "ScaleOffset",
// "effectBlock0" .. "effectBlock7"); 17 is not assigned. The table itself
// is the block-binding resolution's (shaders/BlockBinding.h).
namespace UniformBlockTables {
constexpr int32_t kMaterialBlockCount = 17;

enum BuiltInBlock : int32_t
{
    kViewParameters = 0,
    kGlobalLightData = 1,
    kOffsetBuffer = 2,
    kTransformBuffer = 3,
    kInfluenceMatrixArray = 4,
    kObjectLightData = 5,
    kPSSMGenPerObjectData = 6,
    kObjectDebugOutputData = 7,
    kMaterialData = 8,
    kMaterialBlock0 = 9,
    kSizeData = 18,
    kBlitData = 19,
    kScaleOffset = 20,
    kEffectBlock0 = 21
};
} // namespace UniformBlockTables

// 0 to 16, matched without case; -1 when absent (or null).
int32_t FindMaterialBlockIndex(const char* name);
// The post-processing table first (18 to 28), else the material table.
int32_t FindEffectBlockIndex(const char* name);
// Only "MaterialData" records its member layout for setting by name.
int32_t IsPerMaterialBlock(int32_t index);
// "Undefined" 0 .. "Matrix4" 14, matched without case; -1 when absent.
int32_t FindUniformTypeIndex(const char* name);

// A material's "linkItem": a value the vertex stage hands the fragment
// stage, read there through its accessor.
struct InterpolantRecord
{
    Zel::PString name;
    Zel::PString accessor;
    int32_t typeIndex = 0;
};

} // namespace E2
