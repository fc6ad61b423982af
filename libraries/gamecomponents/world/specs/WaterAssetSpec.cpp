/*
 * Reads the water settings from an asset's config and builds a render material from them. The
 * constructor cleans the values as it reads them, and CreateMaterial relies on that when it
 * divides by the magnitudes. The factories registered at the end make the same spec class for both
 * water kinds.
 */
#include "specs/WaterAssetSpec.h"

#include "containers/TagContainer.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"
#include "material/ClientMaterial.h"
#include "persistence/W2AssetServices.h"
#include "renderclient/ClientTexture.h"
#include "specs/ResourceSpecs.h"

#include <algorithm>
#include <new>
#include <vector>

namespace waterspec {

class Factory final : public MWSpecFactory
{
public:
    explicit Factory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // Running out of memory gives a null spec here instead of an exception.
        return new (std::nothrow) WaterAssetSpec(kuid, accessor, config);
    }
};

// NaN and values not above the floor become the floor.
float Magnitude(float value)
{
    // The floor keeps the reciprocals in CreateMaterial finite, at about 1000 at most. The
    // comparison is false for NaN, which is why the floor stands on that side.
    return value > WaterAssetSpec::kMinMagnitude ? value : WaterAssetSpec::kMinMagnitude;
}

void Pair(const TagContainer& config, const char* tag, float (&out)[2])
{
    std::vector<float> values;
    // Both values are replaced or neither is: an array of one or three numbers leaves the pair as
    // it was.
    if (config.GetFloatArray(Zel::PString(tag), values) && values.size() == 2) {
        out[0] = values[0];
        out[1] = values[1];
    }
}

void Send(ClientMaterial& material, const char* name, int32_t type, const float* values)
{
    // The type must match the floats behind the pointer: one for kFloat, two for kFloat2, four for
    // kFloat4. The count stays 1 because it counts whole values, not floats.
    MaterialParameter parameter;
    parameter.type = type;
    parameter.count = 1;
    parameter.value = values;
    material.SetParameter(Zel::PString(name), parameter);
}

constexpr int32_t kFloat = 0;
constexpr int32_t kFloat2 = 2;
constexpr int32_t kFloat4 = 4;

} // namespace waterspec

WaterAssetSpec::WaterAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : WaterSpec(kuid, accessor, config)
{
    if (!IsBuildAtLeast(4.20f))
        return;
    // Each call passes the field's present value as the fallback, so a missing tag keeps the
    // default from the class definition.
    const auto number = [&](const char* tag, float fallback) { return config.GetFloat(Zel::PString(tag), fallback); };
    wave0Magnitude = waterspec::Magnitude(number("wave0-magnitude", wave0Magnitude));
    waterspec::Pair(config, "wave0-scale", wave0Scale);
    waterspec::Pair(config, "wave0-speed", wave0Speed);
    wave1Magnitude = waterspec::Magnitude(number("wave1-magnitude", wave1Magnitude));
    waterspec::Pair(config, "wave1-scale", wave1Scale);
    waterspec::Pair(config, "wave1-speed", wave1Speed);
    opacity = number("water-opacity", opacity);
    specularPower = number("specular-power", specularPower);
    textureKUID = config.GetAsKUID(Zel::PString("water-texture-kuid"), textureKUID);
    const float strength = number("reflection-lighting-strength", reflectionLightingStrength);
    // 1.7 becomes 1, while -0.2 and NaN become 0, since neither passes the comparison.
    reflectionLightingStrength = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
}

CXAutoReference<ClientMaterial> WaterAssetSpec::CreateMaterial() const
{
    auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    material->SetDescriptor({Zel::PString("Water"), Zel::PString("WaterMaterial")});
    material->SetDiffuseColour(1.0f, 1.0f, 1.0f, 1.0f);
    // The shader parameters named after the magnitudes receive the reciprocal: a magnitude of 4 is
    // sent as 0.25. Speeds are sent as thousandths, so 0.1 goes out as 0.0001.
    const float inverse0 = 1.0f / wave0Magnitude;
    const float speed0[2] = {wave0Speed[0] * 0.001f, wave0Speed[1] * 0.001f};
    const float inverse1 = 1.0f / wave1Magnitude;
    const float speed1[2] = {wave1Speed[0] * 0.001f, wave1Speed[1] * 0.001f};
    // The specular colour is not read from the config, so it is the class default unless someone
    // writes to the field.
    waterspec::Send(*material, "matSpecular", waterspec::kFloat4, specularColour);
    waterspec::Send(*material, "specPower", waterspec::kFloat, &specularPower);
    waterspec::Send(*material, "wave0Magnitude", waterspec::kFloat, &inverse0);
    waterspec::Send(*material, "wave0Scale", waterspec::kFloat2, wave0Scale);
    waterspec::Send(*material, "wave0Speed", waterspec::kFloat2, speed0);
    waterspec::Send(*material, "wave1Magnitude", waterspec::kFloat, &inverse1);
    waterspec::Send(*material, "wave1Scale", waterspec::kFloat2, wave1Scale);
    waterspec::Send(*material, "wave1Speed", waterspec::kFloat2, speed1);
    waterspec::Send(*material, "waterOpacity", waterspec::kFloat, &opacity);
    waterspec::Send(*material, "reflectionLightingStrength", waterspec::kFloat, &reflectionLightingStrength);
    // The texture is optional: when the spec is not found, is of another class or yields no
    // texture, the material is still returned, without "texture1".
    const SpecReference texture = W2AssetServices::Get().GetSpec(textureKUID, &SpecTypeTestFor<TextureSpec>);
    if (auto* resource = texture.As<TextureAssetSpec>())
        if (CXAutoReference<ClientTexture> loaded = resource->GetTexture(0))
            material->SetTexture(Zel::PString("texture1"), loaded.Get());
    return material;
}

void RegisterWaterSpecFactories(SpecsManager& manager)
{
    manager.RegisterFactory(new waterspec::Factory("water"));
    manager.RegisterFactory(new waterspec::Factory("water2"));
}
