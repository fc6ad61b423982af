#pragma once

#include "frame/PostProcChainInstance.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace E2 {

class OffscreenRenderTarget;
class PostProcEffectProxy;
class PostProcProgram;
class RenderTargetFrame;
struct TargetAttachment;

// One pass of a compiled chain: its instance, the program compiled for the
// chain's compositor (kept here, so views of other sample counts sharing the
// instance keep theirs), and its inputs and outputs once linked.
class PostProcPass
{
public:
    struct Input
    {
        Zel::PString name;
        int32_t binding = -1;
        int32_t filter = 0;
    };
    struct Output
    {
        Zel::PString name;
        int32_t output = -1;
        int32_t textureType = 1;
        int32_t resolution = 0;
    };

    PostProcPass(PostProcEffectProxy* instance, PostProcProgram* program);
    ~PostProcPass();
    PostProcPass(PostProcPass&& other) noexcept;
    PostProcPass(const PostProcPass&) = delete;
    PostProcPass& operator=(const PostProcPass&) = delete;
    PostProcPass& operator=(PostProcPass&&) = delete;

    PostProcEffectProxy* instance = nullptr; // one reference
    PostProcProgram* program = nullptr;      // the definition's cache owns it
    std::vector<Input> inputs;
    std::vector<Output> outputs;
};

// Where every pass input reads from and every pass output writes to.
class PostProcRouting
{
public:
    struct Output
    {
        int32_t pass = 0, index = 0;
        Zel::PString name;
        std::shared_ptr<TargetAttachment> target;
        int32_t textureType = 1, resolution = 0;
    };
    struct Binding
    {
        int32_t pass = 0, index = 0;
        Zel::PString name;
        OffscreenRenderTarget* texture = nullptr;
        int32_t filter = 0;
        int32_t source = -1; // an output, or -1 for an external input
        std::shared_ptr<TargetAttachment> own;
    };
    struct External
    {
        Zel::PString name;
        std::vector<int32_t> bindings;
    };
    struct Internal
    {
        Zel::PString name;
        std::vector<int32_t> bindings;
        int32_t output = -1;
    };

    std::vector<Output> outputs;
    std::vector<Binding> bindings;
    std::vector<External> externals;
    std::vector<Internal> internals;
};

// A chain snapshot compiled for one compositor: its passes in order, linked
// so that each input reads an earlier pass's output or one of the view's
// targets; draw thread only.
class PostProcCompiledChain : public PostProcChainInstance
{
public:
    PostProcCompiledChain() = default;
    ~PostProcCompiledChain() override;

    void AddPass(PostProcEffectProxy* instance, PostProcProgram* program);
    bool Link();
    void BindExternalInputs(RenderTargetFrame* frame);
    void AllocateTargets(RenderContext* context, int32_t viewWidth, int32_t viewHeight, RenderCompositor& compositor);

    const std::vector<PostProcPass>& GetPasses() const { return m_passes; }
    const PostProcRouting* GetRouting() const { return m_routing.get(); }

    // The compositor's view of the chain.
    void BuildTargetTable() override;
    void BindSourceFrame(RenderTargetFrame* frame) override;
    void PrepareTargets(RenderContext* context, int32_t viewWidth, int32_t viewHeight,
                        RenderCompositor& compositor) override;
    int32_t GetPassCount() const override { return int32_t(m_passes.size()); }
    const Pass& GetPass(int32_t index) const override { return m_table[size_t(index)]; }
    const PostProcChainInstance::Output& GetOutput(int32_t index) const override { return m_targets[size_t(index)]; }
    void DrawPass(RenderContext* context, RenderCompositor& compositor, int32_t index, int32_t sampleCount) override;

private:
    std::vector<PostProcPass> m_passes;
    std::unique_ptr<PostProcRouting> m_routing;
    std::vector<Pass> m_table;
    std::vector<PostProcChainInstance::Output> m_targets;
};

} // namespace E2
