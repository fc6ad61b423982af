#pragma once

#include "methods/DrawMethod.h"

namespace E2 {

// Opaque, lit drawing with depth writes ("StdDraw").
class StdDrawMethod : public DrawMethod
{
public:
    // No shadow, no light, both indices the given one (the debug entries).
    explicit StdDrawMethod(int32_t registryIndex);
    StdDrawMethod(int32_t shadowType, int32_t lightType, int32_t materialMask);

    void Configure(int32_t shadowType, int32_t lightType) override;
    Zel::PString GetTypeName() const override { return Zel::PString("StdDraw"); }
    Zel::PString GetOutputSegmentName() const override;

    // The program index for a configuration; -1 where the table has none.
    static int32_t IndexFor(int32_t shadowType, int32_t lightType);
};

} // namespace E2
