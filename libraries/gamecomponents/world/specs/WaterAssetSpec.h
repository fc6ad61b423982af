#pragma once

#include "kinds/SpecKinds.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

class ClientMaterial;
class SpecsManager;

// The spec of a "water" or "water2" asset: two wave layers, opacity,
// specular settings, the reflection lighting strength and the water texture,
// and the render material of a water surface made from them.
//
// The settings are read from build 4.20 on; older assets keep the defaults.
// Bad values never fail the spec: wrong-length arrays keep the defaults,
// magnitudes not above 0.001 become 0.001 and the reflection strength is
// kept in 0..1. Immutable once made: any thread may read it.
class WaterAssetSpec final : public WaterSpec
{
public:
    static constexpr KUID kDefaultTexture{30501, 311280, 0};
    static constexpr float kMinMagnitude = 0.001f;

    WaterAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    // A counted material "Water"/"WaterMaterial" with the settings as its
    // parameters and, when the texture's spec is there, "texture1".
    CXAutoReference<ClientMaterial> CreateMaterial() const;

    float wave0Magnitude = 1.0f;
    float wave0Scale[2] = {10.0f, 10.0f};
    float wave0Speed[2] = {0.0f, 0.1f};
    float wave1Magnitude = 1.0f;
    float wave1Scale[2] = {5.0f, 5.0f};
    float wave1Speed[2] = {0.05f, 0.03f};
    float opacity = 0.95f;
    float specularPower = 40.0f;
    float specularColour[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    KUID textureKUID = kDefaultTexture;
    float reflectionLightingStrength = 0.5f;
};

// Registers the factories of "water" and "water2", both making a WaterAssetSpec.
void RegisterWaterSpecFactories(SpecsManager& manager);
