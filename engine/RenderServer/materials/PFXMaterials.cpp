/*
 * Builds one material per row of the variant table and registers a single type name that stands
 * for them all. At proxy creation the descriptor's instance name selects a row, and the registry
 * is asked again for that row's material name. The materials share one shader name and differ in
 * their defines, plus one extra uniform slot for the auto-facing variant.
 */
#include "materials/PFXMaterials.h"

#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialTypeRegistry.h"
#include "materials/RenderMaterialManager.h"

#include <mutex>
#include <strings.h>

namespace E2 {
namespace {

struct PFXVariant
{
    const char* variant;
    const char* material;
    const char* define;
};

// A null or empty instance name matches the last row, so a descriptor without a variant gets
// PFXMaterialCamFaceBlend. That row adds no define beyond USE_TEX0.
const PFXVariant kPFXVariants[] = {
    {"CamFaceRotateBlend", "PFXMaterialCamFaceRotateBlend", "PFX_ROTATE"},
    {"FaceMotionBlend", "PFXMaterialFaceMotionBlend", "PFX_STREAKS"},
    {"AutoFaceRotateBlend", "PFXMaterialAutoFaceRotateBlend", "PFX_AUTO_FACING"},
    {"", "PFXMaterialCamFaceBlend", nullptr},
};

// The blocks of the programs: the records are a buffer block (an object the
// client binds), never a parameter block.
constexpr int32_t kRecordBinding = 9;

void RegisterParticleType()
{
    // Register appends an entry on every call, so without the once flag each Add would leave
    // another duplicate in the registry.
    static std::once_flag once;
    std::call_once(once, [] {
        MaterialTypeRegistry::Get().Register(
            PFXMaterials::kTypeName, [](const RenderIface::RenderMaterialDescriptor& descriptor) -> MaterialProxy* {
                const char* material = PFXMaterials::MaterialOfVariant(descriptor.GetInstanceName().TextOrEmpty());
                if (!material) {
                    Zel::LogWarning("PFXMaterials::Make> the particle material has no variant '%s'",
                                    descriptor.GetInstanceName().TextOrEmpty());
                    return nullptr;
                }
                // This gives null when no maker is registered under the variant's material name.
                return MaterialTypeRegistry::Get().Make(material, descriptor);
            });
    });
}

} // namespace

const char* PFXMaterials::MaterialOfVariant(const char* variant)
{
    const char* text = variant ? variant : "";
    for (const PFXVariant& v : kPFXVariants)
        if (strcasecmp(v.variant, text) == 0)
            return v.material;
    return nullptr;
}

bool PFXMaterials::Add(RenderMaterialManager& manager)
{
    bool added = true;
    for (const PFXVariant& v : kPFXVariants) {
        auto* m = new BaseMaterial(Zel::PString(v.material));
        m->SetTypeFlags(BaseMaterial::kPfx);
        m->SetDefaultBlendGroup(MaterialProxy::kPFX);
        m->AddSlot(
            BaseMaterial::Slot{Zel::PString("texture0"), BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser, 0, 0});
        // The string_view makes this compare the text; comparing the two char pointers would
        // compare addresses.
        if (v.define && std::string_view(v.define) == "PFX_AUTO_FACING")
            m->AddSlot(BaseMaterial::Slot{Zel::PString("userRotation"), BaseMaterial::kSlotUniform,
                                          BaseMaterial::kSourceUser, 0, 0});
        m->AddBlockBinding(BlockBinding{Zel::PString(kRecordBlock), kRecordBinding, false});
        DefineList defines;
        defines.Add("USE_TEX0", "1");
        if (v.define)
            defines.Add(v.define, "1");
        m->SetShader(Zel::PString(kTypeName), defines);
        // AddMaterial stands before added in the expression so that one refusal does not
        // short-circuit the remaining materials.
        added = manager.AddMaterial(m, true) && added;
        m->Release();
    }
    RegisterParticleType();
    return added;
}

} // namespace E2
