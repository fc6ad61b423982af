#pragma once

#include "postprocess/PostProcDefn.h"
#include "server/RenderResource.h"
#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <vector>

namespace E2 {

class PostProcPass;
class PostProcRouting;
class RenderCompositor;
class RenderContext;

// One effect instance: every per-effect setting of a post-processing effect
// and the drawing of its pass. Chain snapshots hold instances; commands
// never change one a snapshot holds (the effect clones it first), so the
// draw thread always reads a consistent instance. The program a pass draws
// with belongs to the compiled pass, not to the shared instance.
class PostProcEffectProxy : public Zel::ReferenceCount
{
public:
    struct UniformSlot
    {
        int32_t kind = 0;
        PostProcBlockDescriptor block;
        int32_t standardIndex = 0;
        RenderResource* data = nullptr; // one reference
    };
    struct InputSlot
    {
        Zel::PString input;
        Zel::PString source;
        RenderResource* texture = nullptr; // one reference
        int32_t filter = 0;
    };
    struct OutputSlot
    {
        Zel::PString output;
        Zel::PString target;
        int32_t textureType = 1;
        int32_t resolution = 0;
    };

    explicit PostProcEffectProxy(const PostProcDefn* definition);
    ~PostProcEffectProxy() override;

    // A copy sharing names, textures, blocks and defines (new references).
    virtual PostProcEffectProxy* Clone() const;
    // Binds the pass's routed inputs, draws the quad with the program and
    // unbinds; a null program draws nothing.
    virtual bool Render(RenderContext* context, RenderCompositor* compositor, const PostProcPass& pass,
                        const PostProcRouting& routing, PostProcProgram* program);
    virtual void ApplyUniformBlocks(RenderContext* context, PostProcProgram* program);

    // The changes of the client commands (the effect clones first).
    void SetInputSource(const Zel::PString& input, const Zel::PString& source, bool useDefault, int32_t filter);
    void SetOutputTarget(const Zel::PString& output, const Zel::PString& target);
    void SetInputTexture(const Zel::PString& source, RenderResource* texture);
    void SetBlockBuffer(const Zel::PString& block, RenderResource* buffer);
    void SetSize(int32_t width, int32_t height);
    void SetDefines(PostProcDefn::UserDefines defines);

    const PostProcDefn* GetDefinition() const { return m_definition; }
    const std::vector<InputSlot>& GetInputs() const { return m_inputs; }
    const std::vector<OutputSlot>& GetOutputs() const { return m_outputs; }
    const std::vector<UniformSlot>& GetUniforms() const { return m_uniforms; }
    const PostProcDefn::UserDefines& GetUserDefines() const { return m_defines; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const float* GetColourScale() const { return m_colourScale; }
    // The float "BlitData" carries after the colour scale.
    static void SetBlitValue(float value);

private:
    PostProcEffectProxy(const PostProcEffectProxy& other);

    const PostProcDefn* m_definition;
    float m_quadMin[2] = {0.0f, 0.0f};
    float m_quadMax[2] = {1.0f, 1.0f};
    float m_colourScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_width = 0, m_height = 0;
    std::vector<UniformSlot> m_uniforms;
    std::vector<InputSlot> m_inputs;
    std::vector<OutputSlot> m_outputs;
    PostProcDefn::UserDefines m_defines;
};

// The server object of a client's post-processing effect (object kind 22).
// It owns one instance, made on first use; once a chain snapshot holds it,
// the next change works on a clone (copy-on-write). Commands and snapshots
// run on the queue and cull stages, which never overlap for one chain.
class PostProcEffect : public RenderResource
{
public:
    explicit PostProcEffect(PostProcDefn* definition);
    ~PostProcEffect() override;

    // The instance for a snapshot (made when missing); from then on the
    // next change clones. The caller takes its own reference.
    PostProcEffectProxy* GetInstanceForChain();
    void EnsureInstance();
    PostProcEffectProxy* GetInstance() const { return m_instance; }
    PostProcDefn* GetDefinition() const { return m_definition; }
    bool IsOwned() const { return m_owned != 0; }

    void SetInputSource(const Zel::PString& input, const Zel::PString& source, bool useDefault, int32_t filter);
    void SetOutputTarget(const Zel::PString& output, const Zel::PString& target);
    void SetInputTexture(const Zel::PString& source, RenderResource* texture);
    void SetBlockBuffer(const Zel::PString& block, RenderResource* buffer);
    void SetSize(int32_t width, int32_t height);
    void SetDefines(PostProcDefn::UserDefines defines);

    bool PrepareForDelete() override;

private:
    PostProcEffectProxy* Writable();

    PostProcDefn* m_definition;
    PostProcEffectProxy* m_instance = nullptr;
    uint8_t m_owned = 1;
};

} // namespace E2
