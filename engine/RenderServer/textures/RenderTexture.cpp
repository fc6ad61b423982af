/*
 * Counts the references of a texture and guards the swap of its buffer. The release that leaves
 * only the manager's reference passes the texture to AddPendingRelease; the manager answers with
 * ReleaseForManager, which comes back to Release for the last step. Readers of the buffer either
 * work under the buffer lock or take a counted pointer from AcquireTextureBuffer.
 */
#include "textures/RenderTexture.h"

#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureManager.h"
#include "views/RenderTarget.h"

#include <utility>

namespace E2 {

RenderTexture::RenderTexture(RenderTextureManager* manager) : m_manager(manager)
{
    if (m_manager) {
        // The count goes from 1 to 2: the creator's reference and the manager's.
        AddRef();
        m_managerHolds.store(true);
    }
}

RenderTexture::~RenderTexture()
{
    PrepareForDelete();
}

bool RenderTexture::Release()
{
    const int32_t left = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        Destroy();
        return true;
    }
    if (left == 1 && m_manager && m_managerHolds.load()) {
        SetFlag(kManagerOnly, true);
        // A manager that is gone cannot drop its reference: the texture
        // drops it for it.
        if (RenderTextureManager::GetGlobal() != m_manager)
            return ReleaseForManager();
        m_manager->AddPendingRelease(this);
    }
    return false;
}

bool RenderTexture::ReleaseForManager()
{
    // Cleared first, so that a count of 1 left by this release is not mistaken for the manager's
    // reference and handed back to it.
    m_managerHolds.store(false);
    return Release();
}

bool RenderTexture::PrepareForDelete()
{
    RenderTextureBuffer* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_bufferLock);
        std::swap(old, m_buffer);
    }
    // Released outside the lock, as this may destroy the buffer; a second call finds null and does
    // nothing.
    if (old)
        old->Release();
    return true;
}

void RenderTexture::SetFlag(uint8_t bit, bool on)
{
    if (on)
        m_flags.fetch_or(bit);
    else
        m_flags.fetch_and(uint8_t(~bit));
}

void RenderTexture::SetTextureBuffer(RenderTextureBuffer* buffer, uint8_t flag)
{
    // Counted before the old one is let go, so setting the buffer that is already held cannot
    // destroy it: its count goes up by one and back.
    if (buffer)
        buffer->AddRef();
    RenderTextureBuffer* old = buffer;
    {
        std::lock_guard<std::mutex> hold(m_bufferLock);
        std::swap(old, m_buffer);
        SetFlag(kBufferFlag, (flag & 1) != 0);
    }
    if (old)
        old->Release();
}

RenderTextureBuffer* RenderTexture::AcquireTextureBuffer() const
{
    std::lock_guard<std::mutex> hold(m_bufferLock);
    // Counted under the lock, or a swap could release the buffer between reading the pointer and
    // taking the reference.
    if (m_buffer)
        m_buffer->AddRef();
    return m_buffer;
}

int32_t RenderTexture::PollLoad(bool wait)
{
    RenderTextureBuffer* buffer = AcquireTextureBuffer();
    if (!buffer)
        return kNotLoaded;
    int32_t answer = kPending;
    const int32_t state = buffer->GetExternalState();
    if (state == RenderBuffer::ES_Loaded)
        answer = kLoaded;
    else if (state == RenderBuffer::ES_Failed)
        answer = kNotLoaded;
    else if (wait)
        answer = buffer->ForceBufferLoad() ? kLoaded : kNotLoaded;
    buffer->Release();
    return answer;
}

void RenderTexture::RequestSize(float size)
{
    if (size > m_requested)
        m_requested = size;
    if (m_manager)
        m_phase = m_manager->RegisterTexture(this);
}

bool RenderTexture::HasLevels() const
{
    std::lock_guard<std::mutex> hold(m_bufferLock);
    return (m_flags.load() & kBufferFlag) && m_buffer && m_buffer->GetSuppliedLevels() > 1;
}

bool RenderTexture::MatchesTargetState(uint32_t value) const
{
    std::lock_guard<std::mutex> hold(m_bufferLock);
    if (!m_buffer)
        return false;
    const RenderTarget* target = m_buffer->GetRenderTarget();
    return value == (target ? target->state : 0u);
}

} // namespace E2
