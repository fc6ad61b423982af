#include "views/FrameBufferManager.h"

#include "views/RenderTarget.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<FrameBufferManager*> g_published{nullptr};
}

FrameBufferManager::~FrameBufferManager()
{
    FrameBufferManager* self = this;
    g_published.compare_exchange_strong(self, nullptr);
}

FrameBufferManager* FrameBufferManager::GetPublished()
{
    return g_published.load();
}

void FrameBufferManager::Publish(FrameBufferManager* manager)
{
    g_published.store(manager);
}

RenderTargetFrame* FrameBufferManager::CreateFrame()
{
    return new RenderTargetFrame();
}

bool FrameBufferManager::BindStackFrame(RenderContext*, RenderWindow*, RenderTargetFrame*, RenderTargetFrame*, int32_t,
                                        bool, bool)
{
    return false;
}

void FrameBufferManager::BindStackAttachment(RenderContext*, RenderTargetFrame*, int32_t, int32_t,
                                             OffscreenRenderTarget*, int32_t)
{
}

} // namespace E2
