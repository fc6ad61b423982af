/*
 * Supplies the programs and proxies that draw the built-in unlit materials. ProxyMakersOpenGL
 * registers makers whose proxies share one program cache; for a draw, GetShaderFor decides whether
 * the texture can be used and fetches the program for the vertex layout, and BindForDraw then
 * binds the texture to match. The cache writes its GLSL from the layout, builds each combination
 * once and remembers failures as null. Since makers and proxies hold the cache by shared pointer,
 * it lasts until the last of them is gone.
 */
#include "UnlitMaterialOpenGL.h"

#include "GLSLProgramOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderShaderManagerOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "methods/DrawMethod.h"
#include "textures/RenderTexture.h"

#include <GL/glew.h>

#include <string>

namespace E2 {

UnlitProgramsOpenGL::UnlitProgramsOpenGL(RenderServerManagerOpenGLWin32* server, GLDeviceQueueRef queue)
    : m_server(server), m_queue(std::move(queue))
{
}

// Null entries stand for layouts that failed to build and are left out. The list is gathered first
// because the release may run on the device thread after this object has gone, which is also why
// the lambda copies it.
UnlitProgramsOpenGL::~UnlitProgramsOpenGL()
{
    std::vector<GLSLProgramOpenGL*> programs;
    for (auto& [decl, textured, program] : m_programs)
        if (program)
            programs.push_back(program);
    if (programs.empty())
        return;
    // A closed queue means the device and its objects are gone already.
    auto release = [programs] {
        for (GLSLProgramOpenGL* p : programs)
            p->Release();
    };
    // Without a queue, or when the post is refused, the references are dropped right here instead.
    if (!m_queue || !m_queue->Post(release))
        for (GLSLProgramOpenGL* p : programs)
            p->Release();
}

bool UnlitProgramsOpenGL::CanTexture(const VertexDecl* decl)
{
    return decl && decl->GetElementCount(VIT_Texture0) > 0 && GetAttributeLocation(VIT_Texture0) >= 0;
}

// The texts are not complete GLSL: StdUniformBlock and mul have to come from the preamble that Get
// passes to the compiler. The names TransformBuffer and texture0 are looked up again in Get, so
// they must change in both places.
void UnlitProgramsOpenGL::Sources(const VertexDecl* decl, bool textured, std::string& vertex, std::string& fragment)
{
    const int32_t position = GetAttributeLocation(VIT_Position);
    const int32_t colour = GetAttributeLocation(VIT_Color0);
    const bool coloured = decl && decl->GetElementCount(VIT_Color0) > 0 && colour >= 0;
    // Checked here as well as in Get, because a direct caller may ask for texturing on a layout
    // without coordinates.
    textured = textured && CanTexture(decl);
    vertex = "layout(location = " + std::to_string(position) + ") in vec3 position;\n";
    if (coloured)
        vertex += "layout(location = " + std::to_string(colour) + ") in vec4 colour;\n";
    if (textured)
        vertex += "layout(location = " + std::to_string(GetAttributeLocation(VIT_Texture0)) +
                  ") in vec2 uv0;\n"
                  "out vec2 texel;\n";
    vertex += "StdUniformBlock(TransformBuffer) { mat4 objectToClip; };\n"
              "out vec4 shade;\n"
              "void main() {\n";
    // White is the neutral factor, so without vertex colours the textured result is the plain
    // texture.
    vertex += coloured ? "  shade = colour;\n" : "  shade = vec4(1.0);\n";
    if (textured)
        vertex += "  texel = uv0;\n";
    vertex += "  gl_Position = mul(objectToClip, vec4(position, 1.0));\n"
              "}\n";
    if (textured)
        fragment = "in vec4 shade;\nin vec2 texel;\nuniform sampler2D texture0;\nout vec4 result;\n"
                   "void main() { result = shade * texture(texture0, texel); }\n";
    else
        fragment = "in vec4 shade;\nout vec4 result;\nvoid main() { result = shade; }\n";
}

// The cache keeps the reference; the pointer is returned without adding one, so callers must not
// release it.
GLSLProgramOpenGL* UnlitProgramsOpenGL::Get(const VertexDecl* decl, bool textured)
{
    // Settled before the search, so a layout without texture coordinates has one entry whether or
    // not texturing was asked for.
    textured = textured && CanTexture(decl);
    // Layouts are compared by address, not content, so two equal layouts at different addresses
    // get a program each. A stored null is returned like any other result.
    for (auto& [d, t, program] : m_programs)
        if (d == decl && t == textured)
            return program;
    GLSLProgramOpenGL* made = nullptr;
    if (m_server) {
        RenderShaderManagerOpenGL shaders(ShaderDeviceInfo::FromManager(*m_server));
        std::string preamble, vertex, fragment;
        shaders.BuildPreamble(preamble, {}, {}, decl, nullptr);
        Sources(decl, textured, vertex, fragment);
        const char* name = textured ? "UnlitOneTex" : "UnlitZeroTex";
        auto* program = new GLSLProgramOpenGL(name, m_server);
        auto* vs = new GLSLShaderOpenGL(kStageVertex, m_server);
        auto* fs = new GLSLShaderOpenGL(kStageFragment, m_server);
        const std::string vsName = std::string(name) + ".vsh";
        const std::string fsName = std::string(name) + ".fsh";
        // The fragment shader is not compiled once the vertex shader has failed. Both are still
        // attached and released below, so success and failure share one clean-up path.
        const bool compiled = vs->Compile(vertex.c_str(), vsName.c_str(), preamble.c_str()) &&
                              fs->Compile(fragment.c_str(), fsName.c_str(), preamble.c_str());
        program->AttachShader(vs);
        program->AttachShader(fs);
        vs->Release();
        fs->Release();
        if (compiled && program->Link()) {
            const GLuint glName = program->GetProgramName();
            const GLuint block = glGetUniformBlockIndex(glName, "TransformBuffer");
            // The index is invalid when the linked program has no active block of that name.
            // Otherwise the block reads from binding point 3, where the transforms have to be
            // bound for the draw.
            if (block != GL_INVALID_INDEX)
                glUniformBlockBinding(glName, block, 3);
            // Unit 0 has to agree with the unit BindForDraw binds the texture to.
            if (textured)
                program->SetSamplerUnit("texture0", 0);
            made = program;
        } else {
            Zel::LogError("UnlitProgramsOpenGL::Get> the %s program did not build", name);
            program->Release();
        }
    }
    // A failed layout is remembered too, so it is not rebuilt every draw.
    m_programs.emplace_back(decl, textured, made);
    return made;
}

RenderTextureBufferOpenGL* UnlitMaterialProxyOpenGL::AcquireLoadedTexture() const
{
    return AcquireLoadedTextureOpenGL(GetTexture());
}

// Runs before BindForDraw for each draw, since it sets the flag read there. The flag is cleared
// first, so an early return cannot leave the answer of an earlier draw behind.
GLSLProgramOpenGL* UnlitMaterialProxyOpenGL::GetShaderFor(const VertexDecl* decl, const DrawMethod&)
{
    m_drawTextured = false;
    if (!m_programs)
        return nullptr;
    if (IsTextured() && UnlitProgramsOpenGL::CanTexture(decl)) {
        if (RenderTextureBufferOpenGL* texture = AcquireLoadedTexture()) {
            // The texture was acquired only to learn whether it is loaded; BindForDraw takes its
            // own reference later.
            texture->Release();
            m_drawTextured = true;
        }
    }
    // Passes what this draw can really use, not what the material asked for, so a texture still
    // loading gives the untextured program. The result may be null.
    return m_programs->Get(decl, m_drawTextured);
}

void UnlitMaterialProxyOpenGL::BindForDraw(RenderContextOpenGL*, GLSLProgramOpenGL*, NodeInstanceRecord*)
{
    if (!m_drawTextured)
        return;
    // The texture is asked for again and may be missing by now, in which case unit 0 keeps what it
    // had. The reference is held only across the bind.
    if (RenderTextureBufferOpenGL* texture = AcquireLoadedTexture()) {
        // The texture's own filtering, not a sampler left bound on the unit.
        glBindSampler(0, 0);
        texture->BindToUnit(0);
        texture->Release();
    }
}

ProxyMakersOpenGL::ProxyMakersOpenGL(RenderServerManagerOpenGLWin32* server)
{
    GLDeviceQueueRef queue = server ? server->GetDeviceQueue() : nullptr;
    // Both makers capture this pointer and hand it to each proxy, so unregistering them does not
    // take the programs away from proxies still in use.
    auto programs = std::make_shared<UnlitProgramsOpenGL>(server, queue);
    m_unlit = MaterialTypeRegistry::Get().Register(
        "UnlitZeroTex", [programs](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* {
            return new UnlitMaterialProxyOpenGL(programs, false);
        });
    m_unlitTextured = MaterialTypeRegistry::Get().Register(
        "UnlitOneTex", [programs](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* {
            return new UnlitMaterialProxyOpenGL(programs, true);
        });
    // Chunk proxies need only the queue, so this maker does not keep the program cache alive.
    m_chunks = InstallChunkProxyMaker([queue]() -> ChunkProxy* { return new ChunkProxyOpenGL(queue); });
    // Registered after the stand-ins, so they are the ones made.
    m_materials = std::make_unique<MaterialProgramMakersOpenGL>(server ? server->GetMaterialManager() : nullptr, queue);
}

ProxyMakersOpenGL::~ProxyMakersOpenGL()
{
    m_materials.reset();
    MaterialTypeRegistry::Get().Unregister(m_unlit);
    MaterialTypeRegistry::Get().Unregister(m_unlitTextured);
    RemoveChunkProxyMaker(m_chunks);
}

} // namespace E2
