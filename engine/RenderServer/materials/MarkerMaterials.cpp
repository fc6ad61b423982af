/*
 * Turns a small table into registered materials: each row gives a material's name, program,
 * optional define, texture and uniform slots, and whether it reads the record block. One loop
 * builds and registers a material per row, so a marker with the same traits needs only another
 * row.
 */
#include "materials/MarkerMaterials.h"

#include "materials/BaseMaterial.h"
#include "materials/MaterialProxy.h"
#include "materials/RenderMaterialManager.h"

#include <initializer_list>

namespace E2 {
namespace {

struct MarkerDefinition
{
    const char* material;
    const char* shader;
    const char* define; // null: none
    std::initializer_list<const char*> textures;
    std::initializer_list<const char*> uniforms;
    bool records;
};

const MarkerDefinition kMarkerDefinitions[] = {
    {MarkerMaterials::kCompass, "Compass", nullptr, {"texture0", "texture1"}, {"compassSize", "compassColor"}, false},
    {MarkerMaterials::kCircle, "Clickables", nullptr, {"texture0"}, {"size", "rotation"}, true},
    {MarkerMaterials::kArrow, "Clickables", "CLICKABLES_ARROWS", {"texture0"}, {}, true},
};

// The records are a buffer block the client binds, never a parameter block.
constexpr int32_t kMarkerRecordBinding = 9;

} // namespace

bool MarkerMaterials::Add(RenderMaterialManager& manager)
{
    bool added = true;
    for (const MarkerDefinition& d : kMarkerDefinitions) {
        auto* m = new BaseMaterial(Zel::PString(d.material));
        m->SetTypeFlags(BaseMaterial::kUnlit);
        m->SetDefaultBlendGroup(MaterialProxy::kNoBlend);
        // Units follow the order of the texture list: for the compass, "texture0" gets 0 and
        // "texture1" gets 1.
        int32_t unit = 0;
        for (const char* texture : d.textures)
            m->AddSlot(BaseMaterial::Slot{Zel::PString(texture), BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser,
                                          unit++, 0});
        for (const char* uniform : d.uniforms)
            m->AddSlot(
                BaseMaterial::Slot{Zel::PString(uniform), BaseMaterial::kSlotUniform, BaseMaterial::kSourceUser, 0, 0});
        if (d.records)
            m->AddBlockBinding(BlockBinding{Zel::PString(kRecordBlock), kMarkerRecordBinding, false});
        DefineList defines;
        // The circle and arrow rows name the same shader, and only this define tells their
        // programs apart.
        if (d.define)
            defines.Add(d.define, "1");
        m->SetShader(Zel::PString(d.shader), defines);
        // AddMaterial stands left of && so that it still runs after an earlier row was refused.
        added = manager.AddMaterial(m, true) && added;
        m->Release();
    }
    return added;
}

} // namespace E2
