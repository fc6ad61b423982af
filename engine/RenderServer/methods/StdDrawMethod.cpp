/*
 * Maps a light type and a shadow type to a fixed program index and updates the method's registry
 * index when it is reconfigured.
 */
#include "methods/StdDrawMethod.h"

namespace E2 {

StdDrawMethod::StdDrawMethod(int32_t registryIndex) : DrawMethod(registryIndex, kNoShadow, true, true, 2)
{
    SetLightTypeOnly(kLightNone);
}

StdDrawMethod::StdDrawMethod(int32_t shadowType, int32_t lightType, int32_t materialMask)
    : DrawMethod(0, shadowType, true, true, 2)
{
    Configure(shadowType, lightType);
    SetMaterialMask(materialMask);
}

int32_t StdDrawMethod::IndexFor(int32_t shadowType, int32_t lightType)
{
    if (shadowType < kNoShadow || shadowType > kPSSMShadow)
        return -1;
    // Rows are main, point and spot light; columns run from no shadow to PSSM. Point and spot
    // share one program for both shadow types, so spot with PSSM gives 7, as with standard shadow.
    static const int32_t table[3][3] = {{1, 4, 5}, {2, 6, 6}, {3, 7, 7}};
    return lightType >= kLightMain && lightType <= kLightSpot ? table[lightType][shadowType] : -1;
}

void StdDrawMethod::Configure(int32_t shadowType, int32_t lightType)
{
    DrawMethod::Configure(shadowType, lightType);
    const int32_t index = IndexFor(shadowType, lightType);
    // Without a matching program the previous index stays.
    if (index >= 0)
        SetRegistryIndex(index);
}

Zel::PString StdDrawMethod::GetOutputSegmentName() const
{
    return Zel::PString(GetLightType() == kLightMain ? "MainLight" : "SecndPassLight");
}

} // namespace E2
