/*
 * Extends DrawMethod for depth-only passes and shadow-map generation. The constructor turns depth
 * kind, light and PSSM mode into a registry index, while AddDefines and GetVariantName append the
 * shadow-map parts to what the base produces. The generation mode and the first-split flag live
 * here, so Init, ConfigureFromDescription and Describe call the base and then carry these two
 * themselves.
 */
#include "methods/DepthDrawMethod.h"

#include "methods/DefineList.h"

namespace E2 {

// The PSSM mode is kept only for the PSSM depth kind and is 0 otherwise. The light type serves
// only to choose the index; the stored light type stays kLightNone until a later call sets it.
DepthDrawMethod::DepthDrawMethod(int32_t depthKind, int32_t lightType, int32_t depthPSSMMode, int32_t materialMask)
    : DrawMethod(0, kNoShadow, true, true, 2), m_depthPSSMMode(depthKind == kPSSMShadow ? depthPSSMMode : 0)
{
    SetFog(false);
    SetDepthKind(depthKind);
    SetMaterialMask(materialMask);
    const int32_t index = IndexFor(depthKind, lightType, m_depthPSSMMode);
    // Combinations without an index keep the 0 passed to the base.
    if (index >= 0)
        SetRegistryIndex(index);
}

int32_t DepthDrawMethod::IndexFor(int32_t depthKind, int32_t lightType, int32_t depthPSSMMode)
{
    switch (lightType) {
    case kLightMain:
        if (depthKind == kStandardShadow)
            return 13;
        // Modes 0 to 3 map to 14 to 17, so kPSSMMultiViewport gives 17. Spot and point lights
        // ignore depth kind and mode.
        if (depthKind == kPSSMShadow)
            return depthPSSMMode >= 0 && depthPSSMMode < 4 ? 14 + depthPSSMMode : -1;
        return -1; // no depth kind: stays 0
    case kLightSpot:
        return 18;
    case kLightPoint:
        return 19;
    default:
        return -1;
    }
}

Zel::PString DepthDrawMethod::GetGeometrySegmentName() const
{
    return Zel::PString(GetDepthKind() != kNoShadow ? "ShadowPSSM" : "NULL");
}

void DepthDrawMethod::AddDefines(const MaterialTraits* material, DefineList& defines) const
{
    DrawMethod::AddDefines(material, defines);
    defines.Add("DEPTH_ONLY");
    // A plain depth pass needs nothing beyond DEPTH_ONLY; the defines below are for writing shadow
    // maps.
    if (GetDepthKind() == kNoShadow)
        return;
    // The material may be null, in which case it counts as not masked.
    if (material && (material->maskModifier & MaterialTraits::kDepthMasked)) {
        defines.Add("DO_MASKED");
        defines.Add("PROPAGATE_ALL_DATA");
    }
    defines.Add("BUILD_SHADOW_MAP");
    if (GetDepthKind() == kStandardShadow) {
        defines.Add("NUM_PSSM_SPLITS", "1");
        return;
    }
    const int32_t splits = GetSplitCount();
    defines.Add("BUILD_PSSM_SHADOWS");
    defines.Add("NUM_PSSM_SPLITS", splits);
    switch (m_depthPSSMMode) {
    case kPSSMStandard:
        // These limits cover one copy of the primitive per split: with 4 splits, 8 vertices for
        // lines and 12 for triangles. The two instanced modes use the size of a single primitive,
        // 2 and 3.
        defines.Add("NUM_VERTS_FOR_LINES", 2 * splits);
        defines.Add("NUM_VERTS_FOR_POLYS", 3 * splits);
        defines.Add("OUTPUT_VERTEX_IN_OBJECT_SPACE");
        break;
    case kPSSMInstanced:
        defines.Add("NUM_VERTS_FOR_LINES", "2");
        defines.Add("NUM_VERTS_FOR_POLYS", "3");
        defines.Add("BUILD_INSTANCED_PSSM_SHADOWS");
        break;
    case kPSSMGSInstanced:
        defines.Add("NUM_VERTS_FOR_LINES", "2");
        defines.Add("NUM_VERTS_FOR_POLYS", "3");
        defines.Add("OUTPUT_VERTEX_IN_OBJECT_SPACE");
        defines.Add("USE_GPU5_INSTANCED_GEOM_SHADER");
        defines.Add("BUILD_GS_INSTANCED_PSSM_SHADOWS");
        break;
    case kPSSMMultiViewport:
        defines.Add("NUM_VERTS_FOR_LINES", 2 * splits);
        defines.Add("NUM_VERTS_FOR_POLYS", 3 * splits);
        defines.Add("BUILD_MULTI_VIEW_PSSM_SHADOWS");
        defines.Add("USE_MULTI_VIEWPORT_GEOM_SHADER");
        break;
    default:
        break;
    }
    // Reached only for PSSM, because the standard kind has already returned.
    if (m_offsetByFirstSplit)
        defines.Add("OFFSET_BY_PSSM_FIRST_SPLIT_INDEX");
}

std::string DepthDrawMethod::GetVariantName() const
{
    std::string name = DrawMethod::GetVariantName();
    if (GetDepthKind() == kStandardShadow) {
        name += "-Shdw";
    } else if (GetDepthKind() == kPSSMShadow) {
        static const char* const modes[] = {"-PSSMShdw", "-PSSMInstShdw", "-PSSMGSInstShdw", "-PSSMMultViewShdw"};
        // Guards the table, since Init and descriptions can store a mode that was not
        // range-checked.
        if (m_depthPSSMMode >= 0 && m_depthPSSMMode < 4)
            name += modes[m_depthPSSMMode];
        if (m_offsetByFirstSplit)
            name += "-obSp";
        name += "-sp" + std::to_string(GetSplitCount());
    }
    return name;
}

void DepthDrawMethod::Init(int32_t lightType, int32_t depthKind, int32_t shadowType, const DrawMethodOptions& options)
{
    DrawMethod::Init(lightType, depthKind, shadowType, options);
    m_depthPSSMMode = options.generationMode;
    m_offsetByFirstSplit = options.firstOption;
}

void DepthDrawMethod::ConfigureFromDescription(const ProgramDescription& description)
{
    // The base gets to Init through a virtual call, so the override above has run by the time it
    // returns.
    DrawMethod::ConfigureFromDescription(description);
    m_depthPSSMMode = description.options.generationMode;
    m_offsetByFirstSplit = description.options.firstOption;
}

void DepthDrawMethod::Describe(ProgramDescription& description) const
{
    // The base must go first: it sets both of these option fields to 0 and would wipe values
    // written earlier.
    DrawMethod::Describe(description);
    description.options.generationMode = m_depthPSSMMode;
    description.options.firstOption = m_offsetByFirstSplit;
}

} // namespace E2
