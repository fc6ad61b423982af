/*
 * Builds the specs for ground textures and ground brushes and answers what the renderer and the
 * editor ask of them. A texture spec reads its config once, in the constructor: main image,
 * average colour, then the variants, which the material functions later turn into a name and a
 * setup. The colour comes from the installed colour store or, failing that, from the image, and is
 * then stored. Brush images take a separate path, from spec lookup through file and bitmap
 * decoding to a grey height image.
 */
#include "textures/GroundTextureSpec.h"

#include "ground/GroundEditing.h"

#include "assetapi/KOBAssetData.h"
#include "helpers/KOBTextHelpers.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "files/HolvarAssetAccessor.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStreamHolvarAsset.h"
#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr const char* kColourKey = ".groundtexture";

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

class DatabaseColourStore final : public GroundTextureColourStore
{
public:
    TagContainer Get(const KUID& kuid) override { return KOBGetCachedAssetSoup(kuid, kColourKey, true); }
    void Merge(const KUID& kuid, const TagContainer& soup) override { KOBMergeCachedAssetSoup(kuid, kColourKey, soup); }
};

DatabaseColourStore g_databaseStore;
// Null stands for the database store, so Current() works before anything has been installed.
std::atomic<GroundTextureColourStore*> g_store{nullptr};

template <typename Spec>
class GroundSpecFactory final : public MWSpecFactory
{
public:
    explicit GroundSpecFactory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // With nothrow, a failed allocation gives the caller null instead of an exception.
        return new (std::nothrow) Spec(kuid, accessor, config);
    }
};

} // namespace

void GroundTextureColourStore::Install(GroundTextureColourStore* store)
{
    g_store.store(store);
}

GroundTextureColourStore& GroundTextureColourStore::Current()
{
    GroundTextureColourStore* store = g_store.load();
    return store != nullptr ? *store : g_databaseStore;
}

GroundTextureAssetSpec::GroundTextureAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                               const TagContainer& config)
    : GroundTextureSpec(kuid, accessor, config)
{
    // The main image is the spec's own resource, named as a texture asset names it.
    const Zel::PString named = config.GetString(Tag("texture"));
    const CXString fileName = named.Length() > 0 ? HolvarBaseSpec::MakeFilePath(named.Text(), nullptr)
                                                 : CXString::Format("%s.texture", GetFileNameBase().Text());
    SetSource(accessor, fileName, GetBuildHundredths() < 390);
    // Must follow SetSource: without a cached colour this reads the image through this same
    // resource.
    ComputeColour();

    // Made before any early return, so the map is never empty while the spec is in use; GetVariant
    // relies on that. The diffuse image is a separate resource object with the same source as the
    // spec.
    GroundTextureVariant& first = m_variants[0];
    first.diffuse = std::make_unique<HolvarTextureResource>();
    first.diffuse->CopySource(*this);
    first.clutterMesh = config.GetAsKUID(Tag("clutter-mesh"), KUID::Null());
    if (IsBuildAtLeast(2.9f) && config.HasTag(Tag("normal-texture")))
        first.normal = MakeResource(config.GetString(Tag("normal-texture")));

    if (!IsBuildAtLeast(3.2f) || !config.HasTag(Tag("texture-variants")))
        return;
    const TagContainer variants = config.GetSoup(Tag("texture-variants"));
    for (uint64_t i = 0; i < variants.GetTagCount(); ++i) {
        const TagContainer entry = variants.GetSoupAt(i);
        // An empty entry is passed over before the map is touched, so it neither creates a variant
        // nor clears an existing one.
        if (entry.IsNull() || entry.GetTagCount() == 0)
            continue;
        const Zel::PString name = variants.GetTagName(i);
        // The tag's name is the variant number: an entry named "3" becomes variant 3. The key is
        // one byte, so numbers run from 0 to 255.
        const uint8_t index = uint8_t(std::atoi(name.TextOrEmpty()));
        GroundTextureVariant& v = m_variants[index];
        // An entry describes its variant completely. Images already there, including variant 0's
        // main image, are dropped and not mixed with the new ones.
        v.diffuse.reset();
        v.normal.reset();
        if (entry.HasTag(Tag("diffuse-texture")))
            v.diffuse = MakeResource(entry.GetString(Tag("diffuse-texture")));
        if (entry.HasTag(Tag("normal-texture")))
            v.normal = MakeResource(entry.GetString(Tag("normal-texture")));
        v.clutterMesh = entry.GetAsKUID(Tag("clutter-mesh-asset"), KUID::Null());
    }
}

GroundTextureAssetSpec::~GroundTextureAssetSpec()
{
    m_variants.clear();
}

std::unique_ptr<HolvarTextureResource> GroundTextureAssetSpec::MakeResource(const Zel::PString& tagText) const
{
    // Leading slashes are dropped for every build: a name never leaves the asset.
    const CXString canonical = KOBCanonicalPath(tagText.TextOrEmpty(), false);
    auto resource = std::make_unique<HolvarTextureResource>();
    resource->SetSource(GroundTextureSpec::GetAccessor(), HolvarBaseSpec::MakeFilePath(canonical.Text(), nullptr), false);
    return resource;
}

// Uses the stored colour only if it has exactly three numbers, and then leaves the image alone.
// Stored values run to 255 and members to 1: a stored 255, 127.5, 0 becomes 1, 0.5, 0. Otherwise
// the resource supplies the colour, which is scaled back and stored for the next load.
void GroundTextureAssetSpec::ComputeColour()
{
    GroundTextureColourStore& store = GroundTextureColourStore::Current();
    TagContainer cached = store.Get(GetKUID());
    std::vector<float> rgb;
    if (!cached.IsNull() && cached.GetTagCount() > 0 && cached.GetFloatArray(Tag("rgb"), rgb) && rgb.size() == 3) {
        for (int i = 0; i < 3; ++i)
            m_colour[i] = rgb[size_t(i)] / 255.0f;
        m_colour[3] = 1.0f;
        return;
    }
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    HolvarTextureResource::GetColour(0, colour);
    for (int i = 0; i < 3; ++i)
        m_colour[i] = colour[i];
    m_colour[3] = 1.0f;
    // Tested after the colour was asked for. On failure nothing is merged, so a colour from an
    // unreadable image is not kept and a later spec tries again.
    if (!IsLoaded()) {
        m_colourFailed = true;
        return;
    }
    // An existing container is reused, so other tags in it stay beside the new "rgb".
    if (cached.IsNull())
        cached = TagContainer::MakeNew();
    const float out[3] = {m_colour[0] * 255.0f, m_colour[1] * 255.0f, m_colour[2] * 255.0f};
    cached.SetFloatArray(Tag("rgb"), out, 3);
    store.Merge(GetKUID(), cached);
}

void GroundTextureAssetSpec::GetColour(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_colour[i];
}

const GroundTextureVariant& GroundTextureAssetSpec::GetVariant(uint8_t index) const
{
    auto it = m_variants.find(index);
    // The map is ordered, so begin() is the lowest number. With variants 0 and 4, asking for 2
    // gives variant 0. The reference points into the spec and must not outlive it.
    return it != m_variants.end() ? it->second : m_variants.begin()->second;
}

const char* GroundTextureAssetSpec::GetVariantMaterialKind(uint8_t index) const
{
    return GetVariant(index).normal ? kBumpMaterialKind : kPlainMaterialKind;
}

SpecReference GetGroundTextureSpec(const KUID& kuid)
{
    SpecReference out;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(out, nullptr, wanted, &SpecTypeTestFor<GroundTextureAssetSpec>, false, false);
    // A spec of another type is let go here, so a caller that gets a non-empty reference can rely
    // on the cast.
    if (out && out.As<GroundTextureAssetSpec>() == nullptr)
        out.Release();
    return out;
}

// The name is the key under which materials are shared, so it carries whatever changes the look.
// Grid wins over alpha and always takes the plain kind, as does a missing spec. Variant 2 with
// alpha and a normal map gives "kuid 12 34_2__alpha_m.tbumpglosscol".
std::string GroundTextureMaterialName(const KUID& texture, bool grid, bool alpha, uint8_t variant,
                                      const GroundTextureAssetSpec* spec)
{
    std::string name = texture.ToSpacedText().Text();
    name += "_" + std::to_string(int(variant)) + "_";
    name += grid ? "_grid_" : (alpha ? "_alpha_" : "_normal_");
    if (grid || spec == nullptr)
        name += GroundTextureAssetSpec::kPlainMaterialKind;
    else
        name += spec->GetVariantMaterialKind(variant);
    return name;
}

bool DescribeGroundTextureMaterial(const GroundTextureAssetSpec& spec, bool grid, bool alpha, uint8_t variant,
                                   GroundTextureMaterialSetup& out)
{
    out = GroundTextureMaterialSetup();
    out.name = GroundTextureMaterialName(spec.GetKUID(), grid, alpha, variant, &spec);
    const GroundTextureVariant& v = spec.GetVariant(variant);
    // A plain pointer into the spec's variant, like the bump texture below; the setup is valid
    // only while the spec lives.
    out.mainTexture = v.diffuse.get();
    // The grid leaves early and keeps the default specular values, with no bump texture even if
    // the variant has a normal map.
    if (grid) {
        out.material = "TerrainWireFrame";
        out.variant = "GroundWireframe";
        out.blendOverride = true;
        return true;
    }
    out.material = v.normal ? "TerrainBump" : "TerrainStd";
    out.diffuse = true;
    if (v.normal) {
        out.bumpTexture = v.normal.get();
        out.specular[0] = out.specular[1] = out.specular[2] = 0.3f;
        out.specPower = 40.0f;
    }
    return true;
}

namespace {

// The accessor and image path of any ground brush's spec (the kind table's
// own, which the program makes, or the one here).
void DisplacementBitmapOf(const GroundBrushSpec& spec, CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path)
{
    const Zel::PString name = spec.GetConfig().GetString(Tag("displacement-bitmap"));
    accessor = CXAutoReference<HolvarAssetAccessor>::Share(spec.GetAccessor());
    path = name.Length() > 0 ? HolvarBaseSpec::MakeFilePath(name.Text(), nullptr) : CXString();
}

} // namespace

void GroundBrushAssetSpec::GetDisplacementBitmap(CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path) const
{
    DisplacementBitmapOf(*this, accessor, path);
}

bool LoadGroundBrushImage(const KUID& brush, GroundHeightBitmap& out)
{
    // Emptied first, so that no failure below can leave the caller with an earlier image.
    out = GroundHeightBitmap();
    SpecReference spec;
    KUID wanted = brush;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<GroundBrushSpec>, false, true);
    const auto* asset = spec.As<GroundBrushSpec>();
    if (asset == nullptr) {
        Zel::LogWarning("LoadGroundBrushImage> %s is no ground brush", brush.ToString().TextOrEmpty());
        return false;
    }
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString path;
    DisplacementBitmapOf(*asset, accessor, path);
    CXAutoReference<CXStreamHolvarAsset> stream;
    Zel::MemoryBuffer buffer;
    Zel::Bitmap bitmap;
    // Each step needs the one before it, and the chain stops at the first that fails. Resizing
    // comes last, so the output gets its size only from a decoded bitmap.
    if (!accessor || path.IsEmpty() || !accessor->OpenAssetFileForReading(stream, path, 0) || !stream ||
        !buffer.LoadFromStream(*stream) || !bitmap.LoadFromMemory(buffer, path.Text()) ||
        !out.Resize(bitmap.Width(), bitmap.Height())) {
        Zel::LogWarning("LoadGroundBrushImage> the image '%s' of %s does not read", path.IsEmpty() ? "" : path.Text(),
                        brush.ToString().TextOrEmpty());
        // Resize may already have changed the output when it failed, so it is emptied again.
        out = GroundHeightBitmap();
        return false;
    }
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const uint32_t argb = bitmap.GetPixelOrDefault(Zel::Point{x, y}, 0xFF000000u);
            // Alpha is ignored and the division rounds down: 0xFFFF8000 gives 255 + 128 + 0 = 383,
            // and 383 / 3 = 127. The largest sum, 765, gives 255, so the result fits a byte. The
            // opaque black fallback gives 0.
            const uint32_t sum = ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
            out.Set(x, y, GroundHeightBitmap::Grey(uint8_t(sum / 3)));
        }
    return true;
}

void RegisterGroundSpecFactories(SpecsManager& manager)
{
    manager.RegisterFactory(new GroundSpecFactory<GroundTextureAssetSpec>("groundtexture"));
    manager.RegisterFactory(new GroundSpecFactory<GroundBrushAssetSpec>("groundbrush"));
}
