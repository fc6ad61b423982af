#pragma once

#include "methods/DefineList.h"
#include "methods/ProgramDescription.h"
#include "server/RenderResource.h"
#include "shaders/BlockBinding.h"
#include "shaders/UniformBlockTables.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace E2 {

class DrawMethod;
class MaterialShaderGroup;
class VertexDecl;

// A material type: what every surface of one named material shares. Its
// base and projection shader names and defines choose the program sources,
// its type flags and masked mode say in which draws it takes part, its
// slots what an instance supplies, its block bindings which blocks the
// material declares itself. The shader group caches its programs.
//
// Built on one thread (built-ins, the XML reader) before it is registered;
// afterwards only read, except for the group, which locks itself.
class BaseMaterial : public RenderResource
{
public:
    enum TypeFlag : int32_t
    {
        kLit = MaterialTraits::kLit,
        kUnlit = MaterialTraits::kUnlit,
        kPfx = MaterialTraits::kPfx,
        kSpeedTree = MaterialTraits::kSpeedTree,
        kTerrain = MaterialTraits::kTerrain
    };
    enum MaskedMode : int32_t
    {
        kMasked = MaterialTraits::kMasked,
        kDepthMasked = MaterialTraits::kDepthMasked
    };
    enum SlotKind : int32_t
    {
        kSlotUndefined = 0,
        kSlotTexture = 1,
        kSlotUniform = 2
    };
    // "Undefined" 0, "User" 1, "System" 2, "Geometry" 3.
    enum SlotSource : int32_t
    {
        kSourceUndefined = 0,
        kSourceUser = 1,
        kSourceSystem = 2,
        kSourceGeometry = 3
    };
    struct Slot
    {
        Zel::PString name;
        int32_t kind = kSlotUndefined;
        int32_t source = kSourceUndefined;
        int32_t index = 0;
        int32_t spare = 0;
    };
    struct FunctionBinding
    {
        Zel::PString valueName;
        Zel::PString functionName;
        int32_t type = 0; // a uniform type index ("Float1" 9 ..)
    };
    // A texture sampler of the material's programs; kind 1 is a slot's.
    struct Sampler
    {
        Zel::PString name;
        int32_t kind = 1;
        int32_t unit = 0;
    };

    explicit BaseMaterial(const Zel::PString& name);
    ~BaseMaterial() override;
    BaseMaterial(const BaseMaterial&) = delete;
    BaseMaterial& operator=(const BaseMaterial&) = delete;

    // Refuses an empty name.
    bool AddBlockBinding(const BlockBinding& binding);
    // Refuses an empty value or function name.
    bool AddFunctionBinding(const FunctionBinding& binding);
    // Refuses an empty name, kind 0 or a source other than "User"; a texture
    // slot also becomes a sampler at its index.
    bool AddSlot(const Slot& slot);
    // Room for that many more slots, of which that many are textures (a
    // definition that knows its counts saves the growing).
    void ReserveSlots(size_t slots, size_t textures);
    bool AddInterpolant(const InterpolantRecord& item);
    // The base shader, the projection "StdProject", the defines appended,
    // and a new shader group.
    void SetShader(const Zel::PString& baseShader, const DefineList& defines);
    void SetProjShader(const Zel::PString& projShader) { m_projShader = projShader; }
    // Bit 1 also appends "DO_MASKED" and "PROPAGATE_ALL_DATA".
    void SetMaskedMode(int32_t mode);
    void SetTypeFlags(int32_t flags) { m_typeFlags = flags; }
    // 0 leaves the group as it is.
    void SetDefaultBlendGroup(int32_t group);
    void SetMaterialIndex(int32_t index) { m_materialIndex = index; }

    // The participation rule: whether programs of this type are built and
    // drawn with the method over a declaration of that kind.
    bool SupportsDrawMethod(const VertexDecl& decl, const DrawMethod& method) const;
    static bool SupportsDrawMethod(int32_t typeFlags, int32_t declKind, const DrawMethod& method);

    // Drops the shader group (and its programs).
    bool PrepareForDelete() override;

    const Zel::PString& GetName() const { return m_name; }
    const Zel::PString& GetBaseShaderName() const { return m_baseShader; }
    const Zel::PString& GetProjShaderName() const { return m_projShader; }
    const DefineList& GetDefines() const { return m_defines; }
    MaterialShaderGroup* GetShaderGroup() const { return m_group.get(); }
    const std::vector<Slot>& GetSlots() const { return m_slots; }
    const std::vector<BlockBinding>& GetBlockBindings() const { return m_blockBindings; }
    const std::vector<FunctionBinding>& GetFunctionBindings() const { return m_functionBindings; }
    const std::vector<Sampler>& GetSamplers() const { return m_samplers; }
    const std::vector<InterpolantRecord>& GetInterpolants() const { return m_interpolants; }
    int32_t GetDefaultBlendGroup() const { return m_blendGroup; }
    int32_t GetMaterialIndex() const { return m_materialIndex; }
    int32_t GetTypeFlags() const { return m_typeFlags; }
    int32_t GetMaskedMode() const { return m_maskedMode; }
    int32_t GetTextureSlotCount() const { return m_textureSlots; }
    int32_t GetUniformSlotCount() const { return m_uniformSlots; }
    MaterialTraits GetTraits() const { return MaterialTraits{m_typeFlags, m_maskedMode}; }

private:
    Zel::PString m_name;
    Zel::PString m_baseShader;
    Zel::PString m_projShader;
    DefineList m_defines;
    std::unique_ptr<MaterialShaderGroup> m_group;
    std::vector<Slot> m_slots;
    std::vector<BlockBinding> m_blockBindings;
    std::vector<FunctionBinding> m_functionBindings;
    std::vector<Sampler> m_samplers;
    std::vector<InterpolantRecord> m_interpolants;
    int32_t m_blendGroup = 1;
    int32_t m_materialIndex = -1;
    int32_t m_typeFlags = 0;
    int32_t m_maskedMode = 0;
    int32_t m_textureSlots = 0;
    int32_t m_uniformSlots = 0;
};

} // namespace E2
