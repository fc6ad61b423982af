#pragma once

#include "ChunkProxyOpenGL.h"
#include "GLDeviceQueue.h"
#include "materials/MaterialTypeRegistry.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace E2 {

class GLSLProgramOpenGL;
class RenderServerManagerOpenGLWin32;
class VertexDecl;

// The programs of the built-in unlit type, one per vertex layout, built on
// first use where the device context is current: vertex positions through
// the node's "TransformBuffer", shaded with the vertex colour when the
// layout has one and white otherwise. They go with the last proxy that uses
// them, deleted where the device is.
class UnlitProgramsOpenGL
{
public:
    UnlitProgramsOpenGL(RenderServerManagerOpenGLWin32* server, GLDeviceQueueRef queue);
    ~UnlitProgramsOpenGL();
    UnlitProgramsOpenGL(const UnlitProgramsOpenGL&) = delete;
    UnlitProgramsOpenGL& operator=(const UnlitProgramsOpenGL&) = delete;

    // The device thread only; null when the program cannot be built (the
    // failure is logged once per layout).
    GLSLProgramOpenGL* Get(const VertexDecl* decl);
    // The texts a layout's program is built from.
    static void Sources(const VertexDecl* decl, std::string& vertex, std::string& fragment);

private:
    RenderServerManagerOpenGLWin32* m_server;
    GLDeviceQueueRef m_queue;
    std::vector<std::pair<const VertexDecl*, GLSLProgramOpenGL*>> m_programs;
};

// The OpenGL proxy of "UnlitZeroTex": the server's unlit proxy that gives
// the chunk draw its program. It binds nothing of its own.
class UnlitMaterialProxyOpenGL : public UnlitMaterialProxy, public MaterialProgramSourceOpenGL
{
public:
    explicit UnlitMaterialProxyOpenGL(std::shared_ptr<UnlitProgramsOpenGL> programs) : m_programs(std::move(programs))
    {
    }
    MaterialProxy* Copy() const override { return new UnlitMaterialProxyOpenGL(*this); }
    GLSLProgramOpenGL* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) override;
    void BindForDraw(RenderContextOpenGL*, GLSLProgramOpenGL*, NodeInstanceRecord*) override {}

private:
    UnlitMaterialProxyOpenGL(const UnlitMaterialProxyOpenGL& other) = default;
    std::shared_ptr<UnlitProgramsOpenGL> m_programs;
};

// Installs the OpenGL makers of chunk proxies and of "UnlitZeroTex" proxies
// for its own life.
class ProxyMakersOpenGL
{
public:
    explicit ProxyMakersOpenGL(RenderServerManagerOpenGLWin32* server);
    ~ProxyMakersOpenGL();
    ProxyMakersOpenGL(const ProxyMakersOpenGL&) = delete;
    ProxyMakersOpenGL& operator=(const ProxyMakersOpenGL&) = delete;

private:
    uint64_t m_unlit = 0;
    uint64_t m_chunks = 0;
};

} // namespace E2
