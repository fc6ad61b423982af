/*
 * Builds and runs the OpenGL programs of post-processing passes. InstallBuilder registers a
 * factory that calls Create, which only reads the sources from disk; compiling waits for the first
 * Use, when a context is current. A pass then fills uniform blocks through WriteBuffer, binds its
 * textures and draws with DrawQuadStrip, which needs the program that Use linked. A failed link is
 * remembered, so the pass stays quiet and draws nothing.
 */
#include "PostProcProgramOpenGL.h"

#include "DrawInterfaceOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "frame/DrawInterface.h"
#include "log/ZelLogChannel.h"
#include "resources/RenderUniformBuffer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace E2 {

namespace {

// `tooLarge` is set only when the file exists but its size is unusable, which lets FindSource tell
// that from a file that is simply not there.
bool ReadFile(const std::string& path, std::string& out, bool& tooLarge)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // An empty file, and a failed tellg (-1), are caught by the first test, before the cast to
    // unsigned would turn -1 into a huge size.
    if (size <= 0 || uint64_t(size) > PostProcProgramOpenGL::kMaxShaderBytes) {
        tooLarge = true;
        return false;
    }
    file.seekg(0);
    out.assign(size_t(size), '\0');
    return bool(file.read(out.data(), size));
}

} // namespace

bool PostProcProgramOpenGL::FindSource(const std::vector<std::string>& roots, const std::string& name,
                                       const char* extension, std::string& out)
{
    // Sources are found before any context is current: the oldest version
    // the back end runs on chooses the API folders.
    const std::vector<std::string> apis = DrawInterfaceOpenGL::ApiFolders(30300);
    // Folder order decides: the first root wins over later ones, and within a root the API folders
    // are tried in the order given. An empty API name means the root itself, giving root/name.vsh
    // rather than root//name.vsh.
    for (const std::string& root : roots)
        for (const std::string& api : apis) {
            const std::string path = root + "/" + (api.empty() ? "" : api + "/") + name + extension;
            bool tooLarge = false;
            if (ReadFile(path, out, tooLarge))
                return true;
            if (tooLarge) {
                Zel::LogError("PostProcProgramOpenGL::FindSource> %s is empty or too large", path.c_str());
                // Stops the search instead of trying the next folder, so a broken override is
                // reported and not silently replaced by another folder's source.
                return false;
            }
        }
    return false;
}

PostProcProgramOpenGL* PostProcProgramOpenGL::Create(const PostProcProgramRequest& request,
                                                     const std::vector<std::string>& shaderRoots)
{
    // Without a vertex shader name the fragment's name serves for both: a request for "Blur" alone
    // reads Blur.vsh and Blur.fsh.
    const std::string fragmentName = request.shaderName.TextOrEmpty();
    const std::string vertexName =
        request.vertexShaderName.Length() > 0 ? request.vertexShaderName.TextOrEmpty() : fragmentName;
    std::string vertex, fragment;
    if (fragmentName.empty() || !FindSource(shaderRoots, vertexName, ".vsh", vertex) ||
        !FindSource(shaderRoots, fragmentName, ".fsh", fragment)) {
        Zel::LogError("PostProcProgramOpenGL::Create> %s: no shader source %s.vsh and %s.fsh", request.name.c_str(),
                      vertexName.c_str(), fragmentName.c_str());
        return nullptr;
    }
    // No GL object is made here, so this can run without a context. The caller receives the only
    // pointer to the new program.
    auto* program = new PostProcProgramOpenGL();
    program->m_name = request.name;
    program->m_vertexText = std::move(vertex);
    program->m_fragmentText = std::move(fragment);
    program->m_defines = request.defines;
    program->m_blocks = request.blocks;
    return program;
}

// GLEW's entry points are function pointers that stay null until it is initialised, so they are
// tested before the call. A program that was never used has no names to delete.
PostProcProgramOpenGL::~PostProcProgramOpenGL()
{
    // Programs live as long as their definition, which goes with the server
    // while its device is current; without a context there is nothing left
    // to free.
    if (glDeleteProgram && m_program)
        glDeleteProgram(m_program);
    for (OwnBuffer& b : m_buffers)
        if (glDeleteBuffers && b.name)
            glDeleteBuffers(1, &b.name);
}

bool PostProcProgramOpenGL::EnsureLinked()
{
    // Tries to link only once: later calls return the earlier outcome, whether it was a program or
    // a failure.
    if (m_program || m_failed)
        return m_program != 0;
    // GLSL wants #version before anything but comments and white space, so the preamble goes in
    // front and the source files must not carry a #version of their own. A define with an empty
    // value becomes 1, so `#if NAME` works as well as `#ifdef NAME`.
    std::string preamble = "#version 330 core\n";
    for (const auto& [name, value] : m_defines)
        preamble += "#define " + name + " " + (value.empty() ? std::string("1") : value) + "\n";
    m_program = DrawInterfaceOpenGL::LinkProgram(preamble + m_vertexText, preamble + m_fragmentText, m_name,
                                                 "PostProcProgramOpenGL::Use");
    if (!m_program) {
        m_failed = true; // reported once; the pass draws nothing from now on
        return false;
    }
    // The standard blocks and the definition's own at their bindings.
    auto bindBlock = [&](const char* name, uint32_t binding) {
        // The linker may drop a block the shaders do not use; its index is then GL_INVALID_INDEX
        // and the block is skipped without a message.
        const GLuint index = glGetUniformBlockIndex(m_program, name);
        if (index != GL_INVALID_INDEX)
            glUniformBlockBinding(m_program, index, binding);
    };
    bindBlock("SizeData", kSizeDataBinding);
    bindBlock("BlitData", kBlitDataBinding);
    bindBlock("ViewParameters", 0);
    // A binding of 0 or less is skipped, as 0 belongs to the view's parameters. These run after
    // the standard blocks, so a definition that names one of those moves it to its own binding.
    for (const PostProcBlockDescriptor& block : m_blocks)
        if (block.name.Length() > 0 && block.binding > 0)
            bindBlock(block.name.TextOrEmpty(), uint32_t(block.binding));
    // glUniform1i writes to the program in use, so it must be current here. Sampler units are
    // stored in the program, so setting them once after linking is enough.
    glUseProgram(m_program);
    for (const auto& [sampler, unit] : GetSamplerUnits()) {
        const GLint location = glGetUniformLocation(m_program, sampler.TextOrEmpty());
        if (location >= 0)
            glUniform1i(location, unit);
    }
    glUseProgram(0);
    return true;
}

void PostProcProgramOpenGL::WriteBuffer(uint32_t binding, const void* data, uint32_t bytes)
{
    // One buffer is kept per binding and reused, so a second write to the same binding replaces
    // the first one's contents.
    auto it =
        std::find_if(m_buffers.begin(), m_buffers.end(), [&](const OwnBuffer& b) { return b.binding == binding; });
    if (it == m_buffers.end())
        it = m_buffers.insert(m_buffers.end(), OwnBuffer{binding, 0, 0});
    // std140 blocks are bound whole: rounded up to 16 bytes, zeros after the data.
    const uint32_t size = std::max<uint32_t>(16, (bytes + 15u) & ~15u);
    if (!it->name)
        glGenBuffers(1, &it->name);
    glBindBuffer(GL_UNIFORM_BUFFER, it->name);
    // Storage only grows. A smaller block later keeps the larger buffer.
    if (it->size < size) {
        glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
        it->size = size;
    }
    // Sized to the whole buffer, not to this write: after a 64-byte block, a 20-byte one still
    // uploads 64 bytes, so the old block's tail is overwritten with zeros.
    std::vector<uint8_t> padded(it->size, 0);
    if (data && bytes)
        std::memcpy(padded.data(), data, bytes);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(padded.size()), padded.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Binding points are context state that other draws may change, so the buffer is attached
    // again on each write.
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, it->name);
}

void PostProcProgramOpenGL::BindTexture(RenderContext*, int32_t unit, OffscreenRenderTarget* texture,
                                        RenderTextureSampler* sampler)
{
    // A null target and one of another back end both cast to null and end in the warning; the pass
    // carries on without that texture.
    auto* own = dynamic_cast<RenderTextureBufferOpenGL*>(texture);
    if (!own || !own->BindToUnit(unit, sampler))
        Zel::LogWarning("PostProcProgramOpenGL::BindTexture> %s: unit %d has no device texture", m_name.c_str(),
                        int(unit));
}

void PostProcProgramOpenGL::UnbindTexture(RenderContext*, int32_t unit, RenderTextureSampler* sampler)
{
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
    // The sampler is cleared only when the caller names one, so the arguments should match those
    // of BindTexture.
    if (sampler)
        glBindSampler(GLuint(unit), 0);
    // Leaves unit 0 active, so code that binds a texture without choosing a unit does not hit this
    // one.
    glActiveTexture(GL_TEXTURE0);
}

void PostProcProgramOpenGL::UploadStandardBlock(RenderContext*, const Zel::PString& block, const void* data,
                                                uint32_t bytes)
{
    // Other block names are ignored without a message.
    if (block == Zel::PString("SizeData"))
        WriteBuffer(kSizeDataBinding, data, bytes);
    else if (block == Zel::PString("BlitData"))
        WriteBuffer(kBlitDataBinding, data, bytes);
}

void PostProcProgramOpenGL::BindBlock(RenderContext*, int32_t binding, RenderResource* buffer)
{
    auto* uniforms = dynamic_cast<RenderUniformBuffer*>(buffer);
    // A buffer that is not loaded yet is skipped, leaving whatever is at the binding. Binding 0 is
    // refused because the view's parameters live there.
    if (!uniforms || binding <= 0 || uniforms->GetLoadState() != RenderUniformBuffer::kLoaded)
        return;
    const std::vector<uint8_t>* bytes = uniforms->GetBlock();
    if (bytes && !bytes->empty())
        WriteBuffer(uint32_t(binding), bytes->data(), uint32_t(bytes->size()));
}

void PostProcProgramOpenGL::BindViewParameters(RenderContext*)
{
    // The view's draw leaves its "ViewParameters" at binding 0.
}

void PostProcProgramOpenGL::Use(RenderContext*, const Zel::PString&)
{
    // After a failed link nothing is made current, so the previously used program stays;
    // DrawQuadStrip refuses to draw in that case.
    if (EnsureLinked())
        glUseProgram(m_program);
}

void PostProcProgramOpenGL::DrawQuadStrip(RenderContext* context)
{
    auto* draw = dynamic_cast<DrawInterfaceOpenGL*>(DrawInterface::GetGlobal());
    // m_program is 0 until Use has linked it, and stays 0 after a failed link.
    if (!m_program || !draw)
        return;
    if (!draw->DrawProgramStrip(dynamic_cast<RenderContextOpenGL*>(context), m_program))
        Zel::LogWarning("PostProcProgramOpenGL::DrawQuadStrip> %s: no vertex array to draw with", m_name.c_str());
}

bool PostProcProgramOpenGL::InstallBuilder(const std::string& installationFolder)
{
    const std::string nonMaterial = installationFolder + "/Shaders/NonMaterial";
    // An installation without the quad's shaders builds no passes: its views'
    // chains show the picture as drawn, as before any builder.
    std::string quad;
    // The quad's vertex source is read only to prove it can be found; the text itself is dropped.
    if (installationFolder.empty() || !FindSource({nonMaterial}, "QuadBlit", ".vsh", quad)) {
        // Clears a builder left from an earlier installation, which would otherwise go on serving
        // its shaders.
        PostProcProgramBuilder::Install(nullptr);
        return false;
    }
    // The folder is captured by value, because the builder outlives this call.
    PostProcProgramBuilder::Install([nonMaterial](const PostProcProgramRequest& request) -> PostProcProgram* {
        // The folder list is asked for at each request, so later changes to it count. The
        // installation's folder goes last, which lets the other folders override its shaders.
        std::vector<std::string> roots = PostProcProgramBuilder::GetShaderFolders();
        roots.push_back(nonMaterial);
        return Create(request, roots);
    });
    return true;
}

} // namespace E2
