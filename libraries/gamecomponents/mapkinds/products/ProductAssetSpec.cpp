/*
 * Turns the config tags of a product asset into typed fields and texture sources, and looks up
 * product and category specs by KUID. Init reads the tags and has to run before LinkSpecs, which
 * resolves the category KUID that Init stored into a held reference. A missing texture is logged
 * at most and leaves its flag false, while a missing category makes linking fail.
 */
#include "products/ProductAssetSpec.h"

#include "assetapi/KOBAssetData.h"
#include "manager/KOBSpecLookup.h"
#include "results/VoskLogContext.h"

#include <cstdio>
#include <string_view>

namespace ProductAssetSpecLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace ProductAssetSpecLocal

ProductAssetSpec::ProductAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : ProductSpec(kuid, accessor, config)
{
}

ProductAssetSpec::~ProductAssetSpec()
{
    m_productTexture.ClearSource();
    m_iconTexture.ClearSource();
    m_category.Release();
}

void ProductAssetSpec::Init()
{
    using ProductAssetSpecLocal::Tag;
    ProductSpec::Init();
    const TagContainer& config = GetConfig();
    const Zel::PString type = config.GetString(Tag("instance-type"));
    const char* typeText = type.TextOrEmpty();
    // The match is exact, so "Instance" with a capital letter gives kInstanceNone like any other
    // unknown word.
    m_instanceType = std::string_view(typeText) == "instance" ? kInstanceVariant
                     : std::string_view(typeText) == "unique" ? kInstanceUnique
                                                              : kInstanceNone;
    m_mass = config.GetFloat(Tag("mass"), 0.0f);
    // The successor is resolved here, so the bulk load test below and LinkSpecs both work with the
    // replaced KUID.
    m_categoryKUID = KOBResolveLocalObsoletion(config.GetAsKUID(Tag("product-category"), KUID::Null()));
    m_allowsMixing = config.GetInt(Tag("allows-mixing"), 0) != 0;
    m_meshCount = uint32_t(config.GetSoup(Tag("mesh-table")).GetTagCount());

    // Texture files of the asset; the old image rules below build 3.90.
    const bool legacy = !IsBuildAtLeastHundredths(390);
    char text[512];
    const Zel::PString product = config.GetString(Tag("product-texture"));
    // A name that leaves the asset names no file of it.
    const CXString productPath = MakeFilePath(product.Text());
    if (!productPath.IsEmpty()) {
        m_productTexture.SetSource(GetAccessor(), productPath, legacy);
        m_hasProductTexture = true;
    } else if (m_categoryKUID == kBulkLoadCategory) {
        // The spec stays usable without the texture: m_hasProductTexture remains false and users
        // have to ask HasProductTexture first.
        std::snprintf(text, sizeof text, "ProductSpec> missing 'product-texture' tag for bulk load product '%s'",
                      GetDescription().Text());
        VoskLogContext::LogToCurrent(3, text, GetKUID());
    }
    const Zel::PString icon = config.GetString(Tag("icon-texture"));
    const CXString iconPath = MakeFilePath(icon.Text());
    if (!iconPath.IsEmpty()) {
        m_iconTexture.SetSource(GetAccessor(), iconPath, legacy);
        m_hasIconTexture = true;
    } else {
        std::snprintf(text, sizeof text, "ProductSpec> missing 'icon-texture' tag for product '%s'",
                      GetDescription().Text());
        VoskLogContext::LogToCurrent(3, text, GetKUID());
    }
}

bool ProductAssetSpec::LinkSpecs()
{
    if (m_categoryKUID.IsNull()) {
        VoskLogContext::LogToCurrent(3, "Product config file is missing 'product-category' tag.", GetKUID());
        return false;
    }
    // The reference is held as a member, so the pointer GetCategory hands to queues stays the same
    // one they compare against.
    m_category = FindProductCategorySpec(m_categoryKUID);
    if (!m_category) {
        char text[160];
        std::snprintf(text, sizeof text, "Missing Product Category '%s' is required.",
                      m_categoryKUID.ToString().TextOrEmpty());
        VoskLogContext::LogToCurrent(3, text, GetKUID());
        return false;
    }
    return true;
}

SpecReference FindProductSpec(const KUID& kuid)
{
    SpecReference spec;
    // The lookup gets a copy, so the caller's KUID keeps its value whatever happens to the
    // argument. The type test passed along is what leaves the result empty for an asset of another
    // kind.
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<ProductAssetSpec>, false, false);
    return spec;
}

SpecReference FindProductCategorySpec(const KUID& kuid)
{
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<ProductCategorySpec>, false, false);
    return spec;
}
