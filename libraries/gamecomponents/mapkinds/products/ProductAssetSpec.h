#pragma once

#include "kinds/SpecKinds.h"
#include "spec/SpecReference.h"
#include "textures/HolvarTextureResource.h"

#include <cstdint>

// The spec of a "product" asset: one kind of goods that queues hold and
// industries make. What a queue reads of it: its instance type (0 none, 1
// instance: a unit carries a variant byte, 2 unique: a unit carries a script
// object), the mass of one unit, its category (linked), whether it may share
// a queue with other products, and the number of its mesh-table entries
// (its variants). The product texture is drawn on a queue's load meshes, the
// icon texture is its picture.
//
//   "instance-type"    "instance" 1, "unique" 2, else 0
//   "mass"             f32 (0)
//   "product-category" KUID, replaced by its installed successor
//   "product-texture"  file in the asset (error logged for bulk loads without)
//   "icon-texture"     file in the asset (error logged without)
//   "allows-mixing"    bool (false)
//
// Linking resolves the category; a product without one does not link.
class ProductAssetSpec final : public ProductSpec
{
public:
    static constexpr KUID kBulkLoadCategory{-3, 10040, 127};
    enum InstanceType : int32_t
    {
        kInstanceNone = 0,
        kInstanceVariant = 1,
        kInstanceUnique = 2,
    };

    ProductAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~ProductAssetSpec() override;

    void Init() override;
    bool LinkSpecs() override;

    int32_t GetInstanceType() const { return m_instanceType; }
    float GetMass() const { return m_mass; }
    const KUID& GetCategoryKUID() const { return m_categoryKUID; }
    bool AllowsMixing() const { return m_allowsMixing; }
    // The category spec (empty until linked, or when it did not link).
    const MarrowinSpec* GetCategory() const { return m_category.Get(); }
    // The entries of "mesh-table": the variants a unit may show.
    uint32_t GetMeshTableCount() const { return m_meshCount; }
    HolvarTextureResource& GetProductTexture() { return m_productTexture; }
    HolvarTextureResource& GetIconTexture() { return m_iconTexture; }
    bool HasProductTexture() const { return m_hasProductTexture; }
    bool HasIconTexture() const { return m_hasIconTexture; }

private:
    int32_t m_instanceType = kInstanceNone;
    float m_mass = 0.0f;
    KUID m_categoryKUID;
    bool m_allowsMixing = false;
    uint32_t m_meshCount = 0;
    SpecReference m_category;
    HolvarTextureResource m_productTexture;
    HolvarTextureResource m_iconTexture;
    bool m_hasProductTexture = false;
    bool m_hasIconTexture = false;
};

// The product spec of an asset with one use; empty when it is not a product.
SpecReference FindProductSpec(const KUID& kuid);
SpecReference FindProductCategorySpec(const KUID& kuid);
