#include "UnlitMaterialOpenGL.h"

#include "GLSLProgramOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderShaderManagerOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "methods/DrawMethod.h"

#include <GL/glew.h>

#include <string>

namespace E2 {

UnlitProgramsOpenGL::UnlitProgramsOpenGL(RenderServerManagerOpenGLWin32* server, GLDeviceQueueRef queue)
    : m_server(server), m_queue(std::move(queue))
{
}

UnlitProgramsOpenGL::~UnlitProgramsOpenGL()
{
    std::vector<GLSLProgramOpenGL*> programs;
    for (auto& [decl, program] : m_programs)
        if (program)
            programs.push_back(program);
    if (programs.empty())
        return;
    // A closed queue means the device and its objects are gone already.
    auto release = [programs] {
        for (GLSLProgramOpenGL* p : programs)
            p->Release();
    };
    if (!m_queue || !m_queue->Post(release))
        for (GLSLProgramOpenGL* p : programs)
            p->Release();
}

void UnlitProgramsOpenGL::Sources(const VertexDecl* decl, std::string& vertex, std::string& fragment)
{
    const int32_t position = GetAttributeLocation(VIT_Position);
    const int32_t colour = GetAttributeLocation(VIT_Color0);
    const bool coloured = decl && decl->GetElementCount(VIT_Color0) > 0 && colour >= 0;
    vertex = "layout(location = " + std::to_string(position) + ") in vec3 position;\n";
    if (coloured)
        vertex += "layout(location = " + std::to_string(colour) + ") in vec4 colour;\n";
    vertex += "StdUniformBlock(TransformBuffer) { mat4 objectToClip; };\n"
              "out vec4 shade;\n"
              "void main() {\n";
    vertex += coloured ? "  shade = colour;\n" : "  shade = vec4(1.0);\n";
    vertex += "  gl_Position = mul(objectToClip, vec4(position, 1.0));\n"
              "}\n";
    fragment = "in vec4 shade;\nout vec4 result;\nvoid main() { result = shade; }\n";
}

GLSLProgramOpenGL* UnlitProgramsOpenGL::Get(const VertexDecl* decl)
{
    for (auto& [d, program] : m_programs)
        if (d == decl)
            return program;
    GLSLProgramOpenGL* made = nullptr;
    if (m_server) {
        RenderShaderManagerOpenGL shaders(ShaderDeviceInfo::FromManager(*m_server));
        std::string preamble, vertex, fragment;
        shaders.BuildPreamble(preamble, {}, {}, decl, nullptr);
        Sources(decl, vertex, fragment);
        auto* program = new GLSLProgramOpenGL("UnlitZeroTex", m_server);
        auto* vs = new GLSLShaderOpenGL(kStageVertex, m_server);
        auto* fs = new GLSLShaderOpenGL(kStageFragment, m_server);
        const bool compiled = vs->Compile(vertex.c_str(), "UnlitZeroTex.vsh", preamble.c_str()) &&
                              fs->Compile(fragment.c_str(), "UnlitZeroTex.fsh", preamble.c_str());
        program->AttachShader(vs);
        program->AttachShader(fs);
        vs->Release();
        fs->Release();
        if (compiled && program->Link()) {
            const GLuint name = program->GetProgramName();
            const GLuint block = glGetUniformBlockIndex(name, "TransformBuffer");
            if (block != GL_INVALID_INDEX)
                glUniformBlockBinding(name, block, 3);
            made = program;
        } else {
            Zel::LogError("UnlitProgramsOpenGL::Get> the unlit program did not build");
            program->Release();
        }
    }
    // A failed layout is remembered too, so it is not rebuilt every draw.
    m_programs.emplace_back(decl, made);
    return made;
}

GLSLProgramOpenGL* UnlitMaterialProxyOpenGL::GetShaderFor(const VertexDecl* decl, const DrawMethod&)
{
    return m_programs ? m_programs->Get(decl) : nullptr;
}

ProxyMakersOpenGL::ProxyMakersOpenGL(RenderServerManagerOpenGLWin32* server)
{
    GLDeviceQueueRef queue = server ? server->GetDeviceQueue() : nullptr;
    auto programs = std::make_shared<UnlitProgramsOpenGL>(server, queue);
    m_unlit = MaterialTypeRegistry::Get().Register(
        "UnlitZeroTex", [programs](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* {
            return new UnlitMaterialProxyOpenGL(programs);
        });
    m_chunks = InstallChunkProxyMaker([queue]() -> ChunkProxy* { return new ChunkProxyOpenGL(queue); });
}

ProxyMakersOpenGL::~ProxyMakersOpenGL()
{
    MaterialTypeRegistry::Get().Unregister(m_unlit);
    RemoveChunkProxyMaker(m_chunks);
}

} // namespace E2
