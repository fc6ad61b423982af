#pragma once

#include "server/RenderResource.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace E2 {

class GLSLUniformBlock;

// The bone-influence matrices of a skinned mesh: one 64-byte matrix each,
// held in a uniform block that materials bind as a buffer. Loads come from
// the command queue thread; the status is read from any thread.
class RenderInfluenceBuffer : public RenderResource
{
public:
    static constexpr uint8_t kFailed = 0;
    static constexpr uint8_t kLoaded = 1;
    static constexpr uint8_t kPending = 2;
    static constexpr uint32_t kMatrixBytes = 64;
    using Completion = std::function<void(RenderResource*, bool)>;

    RenderInfluenceBuffer() = default;
    ~RenderInfluenceBuffer() override;

    // Sends count matrices to the device through the published buffer
    // manager; the completion (when given) hears the outcome. The status
    // before this load is the result.
    uint8_t LoadInfluences(const void* data, uint32_t count, const Completion& completion);
    uint8_t GetLoadStatus() const { return m_status.load(); }
    // A load that will never run (its node was gone) leaves the status failed.
    void MarkFailed() { m_status.store(kFailed); }
    GLSLUniformBlock* GetBlock() const { return m_block; }

private:
    GLSLUniformBlock* m_block = nullptr;
    std::atomic<uint8_t> m_status{kPending};
};

} // namespace E2
