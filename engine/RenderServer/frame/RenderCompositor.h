#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace E2 {

class PostProcChainInstance;
class PostProcChainProxy;
class RenderContext;
class RenderTargetFrame;
class RenderTextureSampler;
class ViewDrawState;
struct TargetAttachment;

// Runs a view's post-processing chain after its scene was drawn into the
// main target: each pass in order into recycled intermediate targets, the
// last into the frame that was current before (the window's output or the
// view's own target). A view whose chain has no instance yet is copied
// across as it is, so its picture still arrives. Draw thread only, apart
// from construction and the reference count.
class RenderCompositor : public Zel::ReferenceCount
{
public:
    struct TargetRecord
    {
        std::shared_ptr<TargetAttachment> target;
        int32_t width = 0, height = 0;
        uint8_t colourFormat = 0;
    };

    explicit RenderCompositor(int32_t sampleCount);
    ~RenderCompositor() override;

    // A new instance only when the proxy differs from the one held.
    void SetChain(PostProcChainProxy* chain);
    bool Composite(RenderContext* context, ViewDrawState* state);
    // A target of the size and format from the previous frame's targets, or
    // a new one; null when it cannot be made.
    std::shared_ptr<TargetAttachment> AcquireTarget(RenderContext* context, int32_t width, int32_t height,
                                                    int32_t channels, int32_t precision);
    // Frees the targets not taken again this frame; this frame's wait for
    // the next.
    void RecycleTargets();
    // Filter kind 1 (point) or 2 (linear, with or without levels); null for
    // other kinds or when it cannot be made (the next request tries again).
    RenderTextureSampler* GetSampler(int32_t filterKind, bool hasLevels);

    static uint8_t ColourFormatFor(int32_t channels, int32_t precision);

    int32_t GetSampleCount() const { return m_sampleCount; }
    PostProcChainProxy* GetChain() const { return m_chain; }
    PostProcChainInstance* GetInstance() const { return m_instance.get(); }
    RenderTargetFrame* GetPassFrame() const { return m_passFrame; }
    const std::vector<TargetRecord>& GetAvailable() const { return m_available; }
    const std::vector<TargetRecord>& GetInUse() const { return m_inUse; }
    // For tests: an instance in place of the manager's.
    void SetInstanceForTests(std::unique_ptr<PostProcChainInstance> instance);

private:
    void CopyMainTarget(RenderContext* context, ViewDrawState* state);

    PostProcChainProxy* m_chain = nullptr;
    std::unique_ptr<PostProcChainInstance> m_instance;
    RenderTargetFrame* m_passFrame = nullptr;
    int32_t m_sampleCount;
    std::vector<TargetRecord> m_available;
    std::vector<TargetRecord> m_inUse;
    RenderTextureSampler* m_point = nullptr;
    RenderTextureSampler* m_linear = nullptr;
    RenderTextureSampler* m_linearMip = nullptr;
};

} // namespace E2
