#pragma once

#include "ChunkProxyOpenGL.h"
#include "materials/MaterialTypeRegistry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace E2 {

class BaseMaterial;
class RenderMaterialManager;
class RenderResource;
class RenderTextureBufferOpenGL;

// The device texture of a proxy's texture slot (a texture or a texture
// buffer) once it is loaded, with a reference the caller releases; null
// before then.
RenderTextureBufferOpenGL* AcquireLoadedTextureOpenGL(RenderResource* slot);

// The materials' own programs for the OpenGL chunk draw: the proxy of a
// material type the server's material manager holds draws with the program
// its shader group builds for the vertex layout and draw method (from the
// shader cache, or compiled on first use). A combination the group refuses
// or that does not build draws nothing (the group reports it).
//
// The textured unlit type draws with its texture on unit 0; until the
// texture is loaded (or without one) with the server's slot placeholder
// there, as every material's slot does. Only while the server has no
// placeholder does it draw with the untextured type's program, so the
// vertex colours show rather than an unloaded texture's black.
class MaterialProgramProxyOpenGL : public UnlitMaterialProxy, public MaterialProgramSourceOpenGL
{
public:
    // `untextured` is the program used while a textured type has no loaded
    // texture (null for an untextured type). Both outlive every proxy: the
    // material manager goes after the draw lists' proxies.
    MaterialProgramProxyOpenGL(BaseMaterial* material, BaseMaterial* untextured, bool textured)
        : UnlitMaterialProxy(textured), m_material(material), m_untextured(untextured)
    {
    }
    MaterialProxy* Copy() const override { return new MaterialProgramProxyOpenGL(*this); }
    GLSLProgramOpenGL* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) override;
    void BindForDraw(RenderContextOpenGL* context, GLSLProgramOpenGL* program, NodeInstanceRecord* node) override;

    // The device program of the material's group for the layout and method,
    // or null.
    static GLSLProgramOpenGL* ProgramOf(BaseMaterial* material, const VertexDecl* decl, const DrawMethod& method);

private:
    MaterialProgramProxyOpenGL(const MaterialProgramProxyOpenGL& other)
        : UnlitMaterialProxy(other), m_material(other.m_material), m_untextured(other.m_untextured)
    {
    }
    RenderTextureBufferOpenGL* AcquireLoadedTexture() const;

    BaseMaterial* m_material;
    BaseMaterial* m_untextured;
    // Set by GetShaderFor for the draw that follows (the drawing thread's).
    bool m_drawTextured = false;
};

// The OpenGL proxy of every other material type: the server's material
// instance (parameter blocks, texture slots, buffer blocks) drawn with the
// program the material's group builds for the layout and method. Each
// texture slot binds its texture once loaded; until then (and without one,
// or when it failed) the server's slot placeholder, so a missing texture
// shows rather than sampling black. The texture's own filtering applies (no
// sampler object is left bound).
class MaterialProxyOpenGL : public MaterialProxy, public MaterialProgramSourceOpenGL
{
public:
    explicit MaterialProxyOpenGL(BaseMaterial* material) : MaterialProxy(material) {}
    explicit MaterialProxyOpenGL(ImmutableData* shared) : MaterialProxy(shared) {}
    GLSLProgramOpenGL* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) override;
    void BindForDraw(RenderContextOpenGL* context, GLSLProgramOpenGL* program, NodeInstanceRecord* node) override;

protected:
    MaterialProxy* CreateShared(ImmutableData* shared) const override { return new MaterialProxyOpenGL(shared); }
    void BindSlotTexture(RenderContext* context, int32_t unit, RenderResource* texture) override;
};

// Registers the proxies of the material manager's types for its own life:
// the unlit types' own (nothing for them when the manager does not hold
// both; the stand-ins stay) and MaterialProxyOpenGL for every other type.
// A type's first proxy has one program of the material compiled first, on
// the device thread, when none was yet, so the proxy finds the blocks its
// programs use.
class MaterialProgramMakersOpenGL
{
public:
    MaterialProgramMakersOpenGL(RenderMaterialManager* materials, GLDeviceQueueRef queue);
    ~MaterialProgramMakersOpenGL();
    MaterialProgramMakersOpenGL(const MaterialProgramMakersOpenGL&) = delete;
    MaterialProgramMakersOpenGL& operator=(const MaterialProgramMakersOpenGL&) = delete;

    bool IsActive() const { return !m_tokens.empty(); }

private:
    std::vector<uint64_t> m_tokens;
};

} // namespace E2
