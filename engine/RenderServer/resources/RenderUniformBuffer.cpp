/*
 * Copies the caller's bytes into the buffer's block, records the outcome and lets an optional
 * callback decide the result.
 */
#include "resources/RenderUniformBuffer.h"

#include "log/ZelLogChannel.h"

#include <cstring>

namespace E2 {

bool RenderUniformBuffer::Load(const void* data, uint32_t size, const Callback& callback)
{
    if (!m_block)
        m_block = std::make_unique<std::vector<uint8_t>>();
    bool ok = data != nullptr && size > 0;
    if (ok) {
        m_block->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } else {
        Zel::LogWarning("RenderUniformBuffer::Load> No data to load (%u bytes)", size);
    }
    // Set after the copy, so a thread that sees the first load as kLoaded also finds the bytes in
    // place.
    m_state.exchange(ok ? kLoaded : kFailed);
    if (!callback)
        return ok;
    return callback(this, ok);
}

} // namespace E2
