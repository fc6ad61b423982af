#pragma once

#include "kinds/SpecKinds.h"
#include "spec/SpecReference.h"
#include "textures/HolvarTextureResource.h"
#include "ui/TextureGroup.h"

#include <memory>

class SpecsManager;

// The spec of a "texture" asset: the asset's texture resource itself, with
// an optional second ("sub") texture and its rotation.
//
//   "texture"      the file; default <asset file name>.texture
//   "blendup"      bool     "maskable"  bool
//   "subblend"     bool: a sub texture <file>_sub.<ext> is made
//   "subrotation"  degrees, folded into (-360, 360), kept in radians
//
// Assets of build 3.89 and older may name plain images (".bmp", ".jpg", ".tga").
class TextureAssetSpec final : public TextureSpec, public HolvarTextureResource
{
public:
    TextureAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~TextureAssetSpec() override;

    bool IsBlendUp() const { return m_blendUp; }
    bool IsMaskable() const { return m_maskable; }
    float GetSubRotation() const { return m_subRotation; }
    HolvarTextureResource* GetSubTexture() const { return m_sub.get(); }

    // The resource part's Release, not a spec operation.
    using HolvarTextureResource::Release;

private:
    bool m_blendUp = false;
    bool m_maskable = false;
    float m_subRotation = 0.0f;
    std::unique_ptr<HolvarTextureResource> m_sub;
};

// The spec of a "texture-group" asset: one group filled from the container
// "textures" (tags "0", "1", ... up to the first missing or empty one).
class TextureGroupAssetSpec final : public TextureGroupSpec
{
public:
    TextureGroupAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~TextureGroupAssetSpec() override;

    void Init() override;

    TextureGroup& GetGroup() { return m_group; }
    const TextureGroup& GetGroup() const { return m_group; }

private:
    TextureGroup m_group;
};

// The spec of an "environment" asset: the three sky textures of a route,
// from the tags "normal", "storm" and "night" with ".texture" appended to
// each (nothing stripped first). A missing or empty tag leaves its texture
// without a source; each loads when first asked for.
class EnvironmentAssetSpec final : public EnvironmentSpec
{
public:
    EnvironmentAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~EnvironmentAssetSpec() override;

    HolvarTextureResource& GetNormal() { return m_normal; }
    HolvarTextureResource& GetStorm() { return m_storm; }
    HolvarTextureResource& GetNight() { return m_night; }

private:
    HolvarTextureResource m_normal;
    HolvarTextureResource m_storm;
    HolvarTextureResource m_night;
};

// Entry index of a texture-group spec's group (TextureGroup::GetEntry); an
// empty handle for a spec of another kind.
ResourceHandle GetSpecTextureEntry(const SpecReference& spec, int32_t index, bool create);

// Start-up: the factories of "texture", "texture-group" and "environment" that make these
// specs. Registered before the kinds' own table, so they are the ones found.
void RegisterResourceSpecFactories(SpecsManager& manager);
