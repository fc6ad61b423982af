#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace E2 {

class PostProcChainProxy;
class RenderCompositor;
class RenderContext;
class RenderTargetFrame;
struct TargetAttachment;

// What a compositor runs for one view's chain: the passes in order, each
// with its render size and the outputs it writes, and the targets between
// them. The post-processing manager builds it from the view's chain proxy
// (through the installed factory); the compositor provides the targets and
// the frame and calls each pass's draw.
class PostProcChainInstance
{
public:
    struct Output
    {
        // The pass that writes the target and its target once acquired.
        int32_t writer = -1;
        std::shared_ptr<TargetAttachment> target;
    };
    struct Pass
    {
        int32_t width = 0, height = 0; // 0 or less: the view's
        std::vector<int32_t> outputs;  // indices into the target table
    };

    virtual ~PostProcChainInstance() = default;
    virtual void BuildTargetTable() = 0;
    // Chain inputs named like the frame's attachments read them.
    virtual void BindSourceFrame(RenderTargetFrame* frame) = 0;
    // Acquires every output's target from the compositor, then lets it
    // recycle the rest.
    virtual void PrepareTargets(RenderContext* context, int32_t viewWidth, int32_t viewHeight,
                                RenderCompositor& compositor) = 0;
    virtual int32_t GetPassCount() const = 0;
    virtual const Pass& GetPass(int32_t index) const = 0;
    virtual const Output& GetOutput(int32_t index) const = 0;
    // Binds the pass's inputs, draws its quad into the current frame and
    // unbinds.
    virtual void DrawPass(RenderContext* context, RenderCompositor& compositor, int32_t index, int32_t sampleCount) = 0;

    // Where chain instances come from: the post-processing manager installs
    // it; without one a compositor has no instance.
    using Factory = PostProcChainInstance* (*)(PostProcChainProxy* chain, int32_t sampleCount);
    static void InstallFactory(Factory factory);
    static PostProcChainInstance* Create(PostProcChainProxy* chain, int32_t sampleCount);
};

} // namespace E2
