/*
 * Picks the registry index for blended lit drawing from the shadow and light type, and names the
 * output segment by light. Reconfiguring, as BindLight does, chooses the index again.
 */
#include "methods/AlphaDrawMethod.h"

namespace E2 {

AlphaDrawMethod::AlphaDrawMethod(int32_t shadowType, int32_t lightType) : DrawMethod(8, shadowType, false, true, 2)
{
    Configure(shadowType, lightType);
}

AlphaDrawMethod::AlphaDrawMethod(int32_t shadowType, int32_t materialMask, bool)
    : DrawMethod(8, shadowType, false, true, 2)
{
    // The qualified base call stores the types without choosing an index, so the 8 given to the
    // constructor stays.
    DrawMethod::Configure(shadowType, kLightNone);
    SetMaterialMask(materialMask);
}

int32_t AlphaDrawMethod::IndexFor(int32_t shadowType, int32_t lightType)
{
    if (shadowType < kNoShadow || shadowType > kPSSMShadow)
        return -1;
    switch (lightType) {
    case kLightMain:
        // Main light: 8, 9 or 10 for no, standard or PSSM shadow.
        return 8 + shadowType;
    case kLightSpot:
        // Both shadow kinds share index 12.
        return shadowType == kNoShadow ? 11 : 12;
    case kLightNone:
        return 8;
    default:
        return -1; // a point light keeps the index it had
    }
}

void AlphaDrawMethod::Configure(int32_t shadowType, int32_t lightType)
{
    DrawMethod::Configure(shadowType, lightType);
    const int32_t index = IndexFor(shadowType, lightType);
    if (index >= 0)
        SetRegistryIndex(index);
}

Zel::PString AlphaDrawMethod::GetOutputSegmentName() const
{
    return Zel::PString(GetLightType() == kLightMain ? "MainLight" : "SecndPassLight");
}

} // namespace E2
