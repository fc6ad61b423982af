/*
 * Sends bone matrices to the device as one uniform block and leaves the outcome in an atomic
 * status that can be polled. The first load creates the block, even when that load is then
 * refused, and later loads reuse it.
 */
#include "buffers/RenderInfluenceBuffer.h"

#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBufferManager.h"
#include "log/ZelLogChannel.h"

#include <limits>

namespace E2 {

RenderInfluenceBuffer::~RenderInfluenceBuffer()
{
    if (m_block)
        m_block->Release();
}

uint8_t RenderInfluenceBuffer::LoadInfluences(const void* data, uint32_t count, const Completion& completion)
{
    if (!m_block)
        m_block = new GLSLUniformBlock();
    // Widened before multiplying so a huge count cannot wrap. The largest count accepted is
    // 33554431, as 33554432 * 64 is already 2^31, one past the limit.
    const uint64_t bytes = uint64_t(count) * kMatrixBytes;
    bool ok = false;
    RenderBufferManager* manager = RenderBufferManager::GetPublished();
    if (!data || count == 0 || bytes > uint64_t(std::numeric_limits<int32_t>::max())) {
        Zel::LogError("RenderInfluenceBuffer::LoadInfluences> refused %u matrices", count);
    } else if (!manager) {
        Zel::LogError("RenderInfluenceBuffer::LoadInfluences> no buffer manager");
    } else {
        ok = manager->CreateUniformData(nullptr, RenderBufferManager::kKindInfluences, m_block, data,
                                        uint32_t(bytes), uint32_t(bytes), true, true);
        if (!ok)
            Zel::LogError("RenderInfluenceBuffer::LoadInfluences> the device refused %u matrices", count);
    }
    const uint8_t previous = m_status.exchange(ok ? kLoaded : kFailed);
    if (ok)
        m_block->SetSize(uint32_t(bytes));
    // Called on failure as well, and only after the status and block size are set, so it can read
    // both.
    if (completion)
        completion(this, ok);
    return previous;
}

} // namespace E2
