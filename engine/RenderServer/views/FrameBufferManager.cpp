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

} // namespace E2
