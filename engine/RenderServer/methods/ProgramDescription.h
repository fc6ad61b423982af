#pragma once

#include "text/ZelPString.h"

#include <cstdint>

namespace E2 {

// What program building reads of a material: its type flags ("lit" 1,
// "unlit" 2, "pfx" 4, "speedtree" 8, "terrain" 16) and its mask modifier
// ("masked" 1, "depthMasked" 2).
struct MaterialTraits
{
    static constexpr int32_t kLit = 1, kUnlit = 2, kPfx = 4, kSpeedTree = 8, kTerrain = 16;
    static constexpr int32_t kMasked = 1, kDepthMasked = 2;
    int32_t typeFlags = 0;
    int32_t maskModifier = 0;
};

// A draw method's options as a program description stores them.
struct DrawMethodOptions
{
    int32_t splitCount = 0;
    uint8_t firstOption = 0; // depth methods: offset by the first split
    uint8_t pcfFilter = 0;
    uint8_t variableShadowBias = 0;
    uint8_t variableCameraShadowBias = 0;
    uint8_t variablePartialDerivativeShadowBias = 0;
    uint8_t shadowTexCoordsInFragment = 0;
    uint8_t showSplits = 0;
    int32_t generationMode = 0;
    int32_t pssmMode = 0;
    int32_t pcfRandomOffset = 0;
    int32_t shadowSampleCount = 0;
    int32_t debugRenderMode = 0;
};

// What a program was built for: the draw method's configuration and the
// digests of the sources it was built from. The shader cache stores it
// (248 bytes on file) and compares it before it trusts a cached program.
struct ProgramDescription
{
    static constexpr int32_t kDigestBytes = 192;
    static constexpr int32_t kFileBytes = 248;

    Zel::PString lightTypeName;
    Zel::PString depthKindName;
    Zel::PString shadowTypeName;
    DrawMethodOptions options;
    uint8_t digests[kDigestBytes] = {};
};

} // namespace E2
