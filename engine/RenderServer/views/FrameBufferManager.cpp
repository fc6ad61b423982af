/*
 * Publishes one manager through the kFrameBuffers slot of ServerBinding and gives the base
 * behaviour, in which frames are plain and stack binding does nothing.
 */
#include "views/FrameBufferManager.h"
#include "manager/ServerBinding.h"

#include "views/RenderTarget.h"

#include <atomic>

namespace E2 {

namespace {
}

FrameBufferManager::~FrameBufferManager()
{
    ServerBinding::Withdraw(ServerBinding::kFrameBuffers, this);
}

FrameBufferManager* FrameBufferManager::GetPublished()
{
    // The cast is unchecked, so the slot must hold a FrameBufferManager pointer. Publish sees to
    // this by its parameter type, which converts a derived manager to the base first.
    return static_cast<FrameBufferManager*>(ServerBinding::Published(ServerBinding::kFrameBuffers));
}

void FrameBufferManager::Publish(FrameBufferManager* manager)
{
    ServerBinding::Publish(ServerBinding::kFrameBuffers, manager);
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
