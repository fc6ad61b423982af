/*
 * Builds one unlit material with a user texture slot and a record block binding, then leaves
 * acceptance to the manager.
 */
#include "materials/CoronaMaterial.h"

#include "materials/BaseMaterial.h"
#include "materials/MaterialProxy.h"
#include "materials/RenderMaterialManager.h"

namespace E2 {

namespace {

// The records are a buffer block the client binds, never a parameter block.
constexpr int32_t kCoronaRecordBinding = 9;

} // namespace

bool CoronaMaterial::Add(RenderMaterialManager& manager)
{
    auto* m = new BaseMaterial(Zel::PString(kTypeName));
    m->SetTypeFlags(BaseMaterial::kUnlit);
    m->SetDefaultBlendGroup(MaterialProxy::kDistanceSort);
    m->AddSlot(BaseMaterial::Slot{Zel::PString("texture0"), BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser, 0, 0});
    m->AddBlockBinding(BlockBinding{Zel::PString(kRecordBlock), kCoronaRecordBinding, false});
    m->SetShader(Zel::PString(kTypeName), DefineList());
    const bool added = manager.AddMaterial(m, true);
    // Gives back the creating reference whether or not the manager accepted the material, so m
    // must not be touched after this.
    m->Release();
    return added;
}

} // namespace E2
