#pragma once

#include "ChunkProxyOpenGL.h"
#include "GLDeviceQueue.h"
#include "MaterialProxyOpenGL.h"
#include "materials/MaterialTypeRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace E2 {

class GLSLProgramOpenGL;
class RenderServerManagerOpenGLWin32;
class RenderTextureBufferOpenGL;
class VertexDecl;

// The programs of the built-in unlit types, one per vertex layout and
// texturing, built on first use where the device context is current: vertex
// positions through the node's "TransformBuffer", shaded with the vertex
// colour when the layout has one (white otherwise), times the texture on
// unit 0 at the layout's first texture coordinates when textured. They go
// with the last proxy that uses them, deleted where the device is.
class UnlitProgramsOpenGL
{
public:
    UnlitProgramsOpenGL(RenderServerManagerOpenGLWin32* server, GLDeviceQueueRef queue);
    ~UnlitProgramsOpenGL();
    UnlitProgramsOpenGL(const UnlitProgramsOpenGL&) = delete;
    UnlitProgramsOpenGL& operator=(const UnlitProgramsOpenGL&) = delete;

    // The device thread only; null when the program cannot be built (the
    // failure is logged once per layout).
    GLSLProgramOpenGL* Get(const VertexDecl* decl, bool textured);
    // Whether the layout has what the textured program reads.
    static bool CanTexture(const VertexDecl* decl);
    // The texts a layout's program is built from.
    static void Sources(const VertexDecl* decl, bool textured, std::string& vertex, std::string& fragment);

private:
    RenderServerManagerOpenGLWin32* m_server;
    GLDeviceQueueRef m_queue;
    std::vector<std::tuple<const VertexDecl*, bool, GLSLProgramOpenGL*>> m_programs;
};

// The OpenGL proxy of "UnlitZeroTex" and "UnlitOneTex": the server's unlit
// proxy that gives the chunk draw its program and binds its texture. Until
// the texture is loaded (or without one) a textured proxy draws untextured.
class UnlitMaterialProxyOpenGL : public UnlitMaterialProxy, public MaterialProgramSourceOpenGL
{
public:
    UnlitMaterialProxyOpenGL(std::shared_ptr<UnlitProgramsOpenGL> programs, bool textured)
        : UnlitMaterialProxy(textured), m_programs(std::move(programs))
    {
    }
    MaterialProxy* Copy() const override { return new UnlitMaterialProxyOpenGL(*this); }
    GLSLProgramOpenGL* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) override;
    void BindForDraw(RenderContextOpenGL* context, GLSLProgramOpenGL* program, NodeInstanceRecord* node) override;

private:
    UnlitMaterialProxyOpenGL(const UnlitMaterialProxyOpenGL& other)
        : UnlitMaterialProxy(other), m_programs(other.m_programs)
    {
    }
    // The slot's loaded device texture with a reference, or null.
    RenderTextureBufferOpenGL* AcquireLoadedTexture() const;

    std::shared_ptr<UnlitProgramsOpenGL> m_programs;
    // Set by GetShaderFor for the draw that follows (the drawing thread's).
    bool m_drawTextured = false;
};

// Installs the OpenGL makers of chunk proxies and of the unlit material
// types' proxies for its own life: over the server's material programs when
// it has a material manager, else the stand-ins.
class ProxyMakersOpenGL
{
public:
    explicit ProxyMakersOpenGL(RenderServerManagerOpenGLWin32* server);
    ~ProxyMakersOpenGL();
    ProxyMakersOpenGL(const ProxyMakersOpenGL&) = delete;
    ProxyMakersOpenGL& operator=(const ProxyMakersOpenGL&) = delete;

private:
    uint64_t m_unlit = 0;
    uint64_t m_unlitTextured = 0;
    uint64_t m_chunks = 0;
    std::unique_ptr<MaterialProgramMakersOpenGL> m_materials;
};

} // namespace E2
