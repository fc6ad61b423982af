#pragma once

#include "ChunkDrawDirectX11.h"
#include "materials/MaterialProxy.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

struct MaterialParameter;

namespace E2 {

class BaseMaterial;
class RenderMaterialManager;
class GLSLUniformBlock;
class GLSLUniformLayout;
class GLSLUniforms;
class RenderTexture;

// The Direct3D 11 side of one material instance: the parameter blocks its
// programs laid out (one block of data per layout, filled from the layout's
// defaults), its texture slots, and the program its material builds for a
// declaration and draw method. Parameters are written by name into the
// first block that lays the name out, and only when the value is of the
// entry's type and fits both the entry and the block; changed blocks reach
// their constant buffers when the proxy is next bound for a draw.
//
// Changes run on the server's command thread on a proxy no draw still holds
// (the server material copies first); binds run on the drawing thread.
class MaterialProxyDirectX11 : public MaterialProxy, public MaterialProgramSourceDirectX11
{
public:
    struct TextureSlot
    {
        Zel::PString name;
        int32_t unit = -1;
        RenderResource* texture = nullptr; // a texture or texture buffer; one reference
    };
    struct ParameterBlock
    {
        Zel::PString name;
        int32_t blockIndex = -1;
        GLSLUniformBlock* data = nullptr; // one reference
        bool changed = true;
    };

    // One reference to the material (none: a proxy that draws nothing).
    explicit MaterialProxyDirectX11(BaseMaterial* material);
    ~MaterialProxyDirectX11() override;

    // The parameter blocks of the program's discovered uniforms (each
    // parameter layout once, by block name) and the material's texture
    // slots.
    bool Initialise(const GLSLUniforms* uniforms);
    MaterialProxy* Copy() const override;

    bool SetParameter(const char* name, const MaterialParameter& value) override;
    bool SetTexture(const char* name, RenderResource* texture) override;
    // A loaded uniform buffer's bytes (or an influence buffer's block) as the
    // buffer block of that name the material declares (its binding from the
    // material's table), copied from its start, the rest of its
    // kObjectStorageBytes zero; false for a parameter block's name, a name
    // the material does not bind, no bytes or more than the storage holds.
    bool SetObject(const char* name, RenderResource* object) override;

    GLSLProgramDirectX11* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) override;
    // Uploads the changed parameter blocks, binds every block at its index
    // and each slot's texture at its unit (the program's register of it):
    // the server's slot placeholder while the texture is missing, failed
    // or still loading.
    void BindForDraw(DeviceContextDirectX11* context, GLSLProgramDirectX11* program, NodeInstanceRecord* node) override;

    const std::vector<ParameterBlock>& GetParameterBlocks() const { return m_blocks; }
    const std::vector<TextureSlot>& GetTextureSlots() const { return m_slots; }
    const std::vector<ParameterBlock>& GetObjectBlocks() const { return m_objects; }

private:
    MaterialProxyDirectX11(const MaterialProxyDirectX11& other);

    BaseMaterial* m_material;
    std::vector<ParameterBlock> m_blocks;
    // The buffer blocks given objects, each with storage of its own.
    std::vector<ParameterBlock> m_objects;
    std::vector<TextureSlot> m_slots;
};

// Registers, for its own life, a maker of this back end's proxies for every
// material type of the server's material manager that has programs, the
// unlit types among them, so that a scene's materials draw here. A maker
// compiles the material's first program (its blocks described) and builds
// the proxy's parameter blocks from that program's uniforms; a material
// with no program in the standard sets gets no proxy.
class MaterialProxyMakersDirectX11
{
public:
    explicit MaterialProxyMakersDirectX11(RenderMaterialManager* materials);
    ~MaterialProxyMakersDirectX11();
    MaterialProxyMakersDirectX11(const MaterialProxyMakersDirectX11&) = delete;
    MaterialProxyMakersDirectX11& operator=(const MaterialProxyMakersDirectX11&) = delete;

    size_t GetRegisteredCount() const { return m_tokens.size(); }

private:
    std::vector<uint64_t> m_tokens;
};

} // namespace E2
