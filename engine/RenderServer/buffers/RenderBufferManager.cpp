#include "buffers/RenderBufferManager.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<RenderBufferManager*> g_published{nullptr};
}

RenderBufferManager::RenderBufferManager() = default;

RenderBufferManager::~RenderBufferManager()
{
    RenderBufferManager* self = this;
    g_published.compare_exchange_strong(self, nullptr);
}

RenderBufferManager* RenderBufferManager::GetPublished()
{
    return g_published.load();
}

void RenderBufferManager::Publish(RenderBufferManager* manager)
{
    g_published.store(manager);
}

RenderStaticBuffer* RenderBufferManager::CreateVertexBuffer(RenderContext*, uint32_t, uint32_t, bool, uint8_t,
                                                            const uint8_t*, bool)
{
    return nullptr;
}

RenderStaticBuffer* RenderBufferManager::CreateIndexBuffer(RenderContext*, uint32_t, bool, uint8_t, const uint8_t*,
                                                           bool)
{
    return nullptr;
}

} // namespace E2
