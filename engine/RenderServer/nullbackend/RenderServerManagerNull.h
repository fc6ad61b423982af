#pragma once

#include "manager/RenderContext.h"
#include "manager/RenderServerManager.h"

#include <atomic>

namespace E2 {

// A back end that draws nothing: every graphics step succeeds (or fails where
// told to), contexts are plain ones, and the swap thread is there only when
// asked for. Headless tests and tools run the whole server on it.
class RenderServerManagerNull : public RenderServerManager
{
public:
    struct Options
    {
        bool swapThread = false;
        bool failGlobalDevice = false;
        bool failContextOfKind2 = false; // the cull thread's
        bool feature5 = false;
    };

    explicit RenderServerManagerNull(const Options& options) : m_options(options) {}
    RenderServerManagerNull() = default;
    ~RenderServerManagerNull() override { ShutdownIfRunning(); }

    bool IsFeatureSupported(int32_t feature) override;
    RenderContext* CreateRenderContext(int32_t kind) override;
    bool InitGlobalDevice() override { return !m_options.failGlobalDevice; }
    int32_t GetContextsMade() const { return m_contexts.load(); }

private:
    Options m_options;
    std::atomic<int32_t> m_contexts{0};
};

} // namespace E2
