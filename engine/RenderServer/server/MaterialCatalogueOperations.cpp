/*
 * Answers questions about materials from the global material manager, fetched anew on each call.
 * Names go straight to the manager, while an object handle is first resolved to its material
 * type's name. Without a manager the name list comes back empty, the sink is not called and
 * lookups return shared empty values.
 */
#include "server/ServerInterfaceMain.h"

#include "materials/MaterialProxy.h"
#include "materials/RenderMaterial.h"

namespace E2 {

namespace {

const std::vector<BaseMaterial::Slot>& NoSlots()
{
    // Static because callers receive a reference, which would dangle if it named a local.
    static const std::vector<BaseMaterial::Slot> empty;
    return empty;
}

} // namespace

void ServerInterfaceMain::EnumerateMaterials(std::vector<Zel::PString>& names) const
{
    // Cleared before the manager test, so old names don't survive when there is none.
    names.clear();
    if (const RenderMaterialManager* materials = RenderMaterialManager::Get())
        materials->EnumerateMaterials(names);
}

void ServerInterfaceMain::DumpMaterialTypes(const RenderMaterialManager::LineSink& sink) const
{
    if (const RenderMaterialManager* materials = RenderMaterialManager::Get())
        materials->DumpMaterialTypes(sink);
}

const RenderMaterialManager::SupportRecord& ServerInterfaceMain::FindMaterial(const Zel::PString& name) const
{
    static const RenderMaterialManager::SupportRecord unknown;
    const RenderMaterialManager* materials = RenderMaterialManager::Get();
    return materials ? materials->GetMaterialSupport(name) : unknown;
}

const std::vector<BaseMaterial::Slot>& ServerInterfaceMain::GetMaterialObjectSlots(uint64_t material) const
{
    const RenderMaterialManager* materials = RenderMaterialManager::Get();
    // A zero or released handle gives null, as does an object that is no RenderMaterial; the steps
    // below pass that null on to NoSlots.
    auto* resolved = dynamic_cast<RenderMaterial*>(GetServerObject(&material));
    const MaterialProxy* proxy = resolved ? resolved->GetProxy() : nullptr;
    const BaseMaterial* type = proxy ? proxy->GetMaterial() : nullptr;
    return materials && type ? materials->GetMaterialSlots(type->GetName()) : NoSlots();
}

const std::vector<BaseMaterial::Slot>& ServerInterfaceMain::LookupMaterial(const Zel::PString& name) const
{
    const RenderMaterialManager* materials = RenderMaterialManager::Get();
    return materials ? materials->GetMaterialSlots(name) : NoSlots();
}

} // namespace E2
