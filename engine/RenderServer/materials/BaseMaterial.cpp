/*
 * Builds up a material type's description piece by piece and decides which draws the type takes
 * part in. The Add methods check their input, append a copy, and on refusal answer false with
 * nothing changed; none of them looks for duplicates. SetShader makes the shader group, which
 * PrepareForDelete drops again.
 */
#include "materials/BaseMaterial.h"

#include "interface/VertexDecl.h"
#include "materials/MaterialShaderGroup.h"
#include "methods/DrawMethod.h"

namespace E2 {

BaseMaterial::BaseMaterial(const Zel::PString& name) : m_name(name) {}

// Defined here, where MaterialShaderGroup is a complete type: the header only declares it, and the
// unique_ptr's deleter needs the whole class.
BaseMaterial::~BaseMaterial() = default;

bool BaseMaterial::AddBlockBinding(const BlockBinding& binding)
{
    if (binding.name.Length() == 0)
        return false;
    m_blockBindings.push_back(binding);
    return true;
}

bool BaseMaterial::AddFunctionBinding(const FunctionBinding& binding)
{
    if (binding.valueName.Length() == 0 || binding.functionName.Length() == 0)
        return false;
    m_functionBindings.push_back(binding);
    return true;
}

bool BaseMaterial::AddSlot(const Slot& slot)
{
    if (slot.name.Length() == 0 || slot.kind == kSlotUndefined || slot.source != kSourceUser)
        return false;
    m_slots.push_back(slot);
    // Whatever is not a texture counts as a uniform, so the two counts add up to the number of
    // slots.
    if (slot.kind == kSlotTexture) {
        ++m_textureSlots;
        m_samplers.push_back(Sampler{slot.name, 1, slot.index});
    } else {
        ++m_uniformSlots;
    }
    return true;
}

void BaseMaterial::ReserveSlots(size_t slots, size_t textures)
{
    m_slots.reserve(m_slots.size() + slots);
    m_samplers.reserve(m_samplers.size() + textures);
}

bool BaseMaterial::AddInterpolant(const InterpolantRecord& item)
{
    if (item.name.Length() == 0 || item.accessor.Length() == 0 || item.typeIndex <= 0)
        return false;
    m_interpolants.push_back(item);
    return true;
}

void BaseMaterial::SetShader(const Zel::PString& baseShader, const DefineList& defines)
{
    m_baseShader = baseShader;
    static const Zel::PString standardProjection("StdProject");
    // Overwrites an earlier SetProjShader, so another projection has to be set after this call.
    m_projShader = standardProjection;
    m_defines.Reserve(defines.Size());
    for (const auto& [name, value] : defines.Entries())
        m_defines.Add(name, value);
    m_group = std::make_unique<MaterialShaderGroup>(this);
}

void BaseMaterial::SetMaskedMode(int32_t mode)
{
    m_maskedMode = mode;
    if (mode & kMasked) {
        m_defines.Add("DO_MASKED");
        m_defines.Add("PROPAGATE_ALL_DATA");
    }
}

void BaseMaterial::SetDefaultBlendGroup(int32_t group)
{
    if (group != 0)
        m_blendGroup = group;
}

bool BaseMaterial::SupportsDrawMethod(const VertexDecl& decl, const DrawMethod& method) const
{
    return SupportsDrawMethod(m_typeFlags, decl.GetKind(), method);
}

bool BaseMaterial::SupportsDrawMethod(int32_t flags, int32_t declKind, const DrawMethod& method)
{
    if ((flags & method.GetMaterialMask()) == 0)
        return false;
    // Both or neither: a lit type over kind 4 is refused, and so is a SpeedTree type over another
    // kind.
    if (((flags & kSpeedTree) != 0) != (declKind == 4))
        return false;
    const int32_t light = method.GetLightType();
    if ((light == DrawMethod::kLightPoint || light == DrawMethod::kLightSpot) &&
        (flags & (kLit | kSpeedTree | kTerrain)) == 0)
        return false;
    // With no light and kNoShadow only unlit or pfx types pass; a type that is only lit can still
    // pass kLightNone with another depth kind.
    if (light == DrawMethod::kLightNone && method.GetDepthKind() == DrawMethod::kNoShadow &&
        (flags & (kUnlit | kPfx)) == 0)
        return false;
    return true;
}

bool BaseMaterial::PrepareForDelete()
{
    m_group.reset();
    return true;
}

} // namespace E2
