#pragma once

#include "postprocess/PostProcProgram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace E2 {

// A post-processing pass's program on the OpenGL back end. Its sources are
// found and read when it is built (at the server's start, where no context
// need be current), so a definition whose shaders are missing fails its
// pre-build; it is compiled and linked at its first use, on the drawing
// thread whose context is current. Each block a pass uploads goes to a
// buffer of the program's own at the block's binding; the view's
// "ViewParameters" stay bound by the view's draw.
//
// Draw thread only after it is built (programs are used one pass at a
// time); no lock.
class PostProcProgramOpenGL : public PostProcProgram
{
public:
    static constexpr uint32_t kSizeDataBinding = 18;
    static constexpr uint32_t kBlitDataBinding = 19;
    static constexpr size_t kMaxShaderBytes = 1u << 20;

    // The shader roots are searched in order, each through its API folders
    // ("OpenGL/OpenGL33", "OpenGL", the root itself); null when a stage's
    // source is in none of them.
    static PostProcProgramOpenGL* Create(const PostProcProgramRequest& request,
                                         const std::vector<std::string>& shaderRoots);
    ~PostProcProgramOpenGL() override;

    void BindTexture(RenderContext* context, int32_t unit, OffscreenRenderTarget* texture,
                     RenderTextureSampler* sampler) override;
    void UnbindTexture(RenderContext* context, int32_t unit, RenderTextureSampler* sampler) override;
    void UploadStandardBlock(RenderContext* context, const Zel::PString& block, const void* data,
                             uint32_t bytes) override;
    void BindBlock(RenderContext* context, int32_t binding, RenderResource* buffer) override;
    void BindViewParameters(RenderContext* context) override;
    void Use(RenderContext* context, const Zel::PString& vertexDecl) override;
    void DrawQuadStrip(RenderContext* context) override;

    // The shader roots the builder searches: the post-processing folders'
    // "Shaders" as they are registered, then the installation's
    // "Shaders/NonMaterial". An installation without the "QuadBlit" vertex
    // shader gets no builder (false): every chain then shows its view's
    // picture unchanged.
    static bool InstallBuilder(const std::string& installationFolder);

    const std::string& GetName() const { return m_name; }
    // The GL program, 0 before its first use or when it failed.
    uint32_t GetProgramName() const { return m_program; }
    bool HasFailed() const { return m_failed; }

    // The source of name + extension under the roots; false when none holds it.
    static bool FindSource(const std::vector<std::string>& roots, const std::string& name, const char* extension,
                           std::string& out);

private:
    PostProcProgramOpenGL() = default;
    bool EnsureLinked();
    void WriteBuffer(uint32_t binding, const void* data, uint32_t bytes);

    std::string m_name;
    std::string m_vertexText, m_fragmentText;
    std::vector<std::pair<std::string, std::string>> m_defines;
    std::vector<PostProcBlockDescriptor> m_blocks;
    uint32_t m_program = 0;
    bool m_failed = false;
    struct OwnBuffer
    {
        uint32_t binding = 0;
        uint32_t name = 0;
        uint32_t size = 0;
    };
    std::vector<OwnBuffer> m_buffers;
};

} // namespace E2
