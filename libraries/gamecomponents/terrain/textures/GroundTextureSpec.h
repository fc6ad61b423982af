#pragma once

#include "containers/TagContainer.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "textures/HolvarTextureResource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class SpecsManager;

// One look of a ground texture: its diffuse and normal images and the mesh
// of clutter it scatters (null KUID: none).
struct GroundTextureVariant
{
    std::unique_ptr<HolvarTextureResource> diffuse;
    std::unique_ptr<HolvarTextureResource> normal;
    KUID clutterMesh;
};

// Where a ground texture's average colour is kept between loads, so that a
// minimap never decodes the image twice: the asset's cached data under
// ".groundtexture", tag "rgb" (three floats 0..255). The installed store is
// the asset database's; tests install their own.
class GroundTextureColourStore
{
public:
    virtual ~GroundTextureColourStore() = default;
    virtual TagContainer Get(const KUID& kuid) = 0;
    virtual void Merge(const KUID& kuid, const TagContainer& soup) = 0;

    // Null puts the database's store back; the store must outlive its use.
    static void Install(GroundTextureColourStore* store);
    static GroundTextureColourStore& Current();
};

// The spec of a "groundtexture" asset: the texture resource of its main
// image ("texture", default <file base>.texture), its average colour, and its
// variants. Variant 0 always exists and shows the main image; from build 2.9
// "normal-texture" gives it a normal map; from build 3.2 the container
// "texture-variants" adds or replaces variants by number, each with
// "diffuse-texture", "normal-texture" and "clutter-mesh-asset".
class GroundTextureAssetSpec final : public GroundTextureSpec, public HolvarTextureResource
{
public:
    static constexpr const char* kBumpMaterialKind = "m.tbumpglosscol";
    static constexpr const char* kPlainMaterialKind = "m.tgroundonetexvs";

    GroundTextureAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~GroundTextureAssetSpec() override;

    // r, g, b in 0..1 and a = 1.
    void GetColour(float out[4]) const;
    // The colour could not be computed (no cached one, and the image did not load).
    bool ColourFailed() const { return m_colourFailed; }
    // The variant of that number, else the lowest numbered (variant 0).
    const GroundTextureVariant& GetVariant(uint8_t index) const;
    size_t VariantCount() const { return m_variants.size(); }
    const char* GetVariantMaterialKind(uint8_t index) const;

    using HolvarTextureResource::Release;

private:
    void ComputeColour();
    std::unique_ptr<HolvarTextureResource> MakeResource(const Zel::PString& tagText) const;

    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_colourFailed = false;
    std::map<uint8_t, GroundTextureVariant> m_variants;
};

// The ground texture spec of a KUID with one use, or the empty reference (no
// such asset, or not a ground texture).
SpecReference GetGroundTextureSpec(const KUID& kuid);

// How a ground pass draws a texture: the shared material's name and what it
// is made of. The render client builds (and caches by name) the material.
struct GroundTextureMaterialSetup
{
    std::string name;     // e.g. "kuid 12 34_0__grid_m.tgroundonetexvs"
    std::string material; // "TerrainWireFrame", "TerrainBump" or "TerrainStd"
    std::string variant;  // "GroundWireframe" for the grid
    const HolvarTextureResource* mainTexture = nullptr;  // "texture0" (grid) or "texMain"
    const HolvarTextureResource* bumpTexture = nullptr;  // "texBump"
    bool diffuse = false;                                // "matDiffuse" (1, 1, 1, 1)
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};        // "matSpecular" (not for the grid)
    float specPower = 0.0f;                              // "specPower", with a bump texture
    bool blendOverride = false;                          // the grid's blend group 0 (0, 2, 1, 7, 8)
};
std::string GroundTextureMaterialName(const KUID& texture, bool grid, bool alpha, uint8_t variant,
                                      const GroundTextureAssetSpec* spec);
bool DescribeGroundTextureMaterial(const GroundTextureAssetSpec& spec, bool grid, bool alpha, uint8_t variant,
                                   GroundTextureMaterialSetup& out);

// The spec of a "groundbrush" asset: the image ("displacement-bitmap")
// whose shape the editor's terrain brushes take. The editor reads and
// decodes the file itself.
class GroundBrushAssetSpec final : public GroundBrushSpec
{
public:
    GroundBrushAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : GroundBrushSpec(kuid, accessor, config)
    {
    }
    // The asset's accessor and the image's path in it (empty without the
    // tag, or for a name that leaves the asset).
    void GetDisplacementBitmap(CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path) const;
};

struct GroundHeightBitmap;

// The image of a "groundbrush" asset as a grey height image (each pixel the
// mean of its red, green and blue), for the displacement brush. False, with
// a "LoadGroundBrushImage> " line and the image left empty, without such an
// asset, without its "displacement-bitmap", or for a file that does not read
// or decode (tga, bmp, pcx, jpg or jpeg). Any thread.
bool LoadGroundBrushImage(const KUID& brush, GroundHeightBitmap& out);

// Start-up: the factories of "groundtexture" and "groundbrush" that make these specs.
void RegisterGroundSpecFactories(SpecsManager& manager);
