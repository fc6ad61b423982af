#pragma once

#include "methods/DrawMethod.h"

namespace E2 {

// Blended, lit drawing without depth writes ("AlphaDraw").
class AlphaDrawMethod : public DrawMethod
{
public:
    AlphaDrawMethod(int32_t shadowType, int32_t lightType);
    // Light type none, index 8.
    AlphaDrawMethod(int32_t shadowType, int32_t materialMask, bool noLight);

    void Configure(int32_t shadowType, int32_t lightType) override;
    Zel::PString GetTypeName() const override { return Zel::PString("AlphaDraw"); }
    Zel::PString GetOutputSegmentName() const override;

    static int32_t IndexFor(int32_t shadowType, int32_t lightType);
};

} // namespace E2
