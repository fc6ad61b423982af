#pragma once

#include "server/RenderResource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace E2 {

// The server object behind a client uniform buffer: a block of shader
// constants loaded once on the queue thread and read by materials. The load
// state is read from other threads: 2 pending, 1 loaded, 0 failed.
class RenderUniformBuffer : public RenderResource
{
public:
    static constexpr uint8_t kFailed = 0;
    static constexpr uint8_t kLoaded = 1;
    static constexpr uint8_t kPending = 2;
    using Callback = std::function<bool(RenderUniformBuffer*, bool)>;

    // Fills the block; the callback (when given) hears the outcome and its
    // answer is the result. Without one the result is the outcome itself.
    bool Load(const void* data, uint32_t size, const Callback& callback);
    uint8_t GetLoadState() const { return m_state.load(); }
    const std::vector<uint8_t>* GetBlock() const { return m_block.get(); }

private:
    std::unique_ptr<std::vector<uint8_t>> m_block;
    std::atomic<uint8_t> m_state{kPending};
};

} // namespace E2
