#pragma once

#include "server/RenderResource.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace E2 {

class RenderTextureBuffer;
class RenderTextureManager;

// The server object behind a client texture: what materials bind and what
// the texture manager tracks for streaming. Its texture buffer may be swapped
// while materials keep the same texture.
//
// The texture manager holds one reference from construction on. When a
// release leaves only that one, the texture marks itself manager-only and
// hands itself to the manager, which drops its reference when it next
// flushes; a texture taken again before then stays.
//
// The count is the texture's own (interlocked). The buffer is swapped on the
// queue thread while the client polls and the culls read it, so it is taken
// under the buffer lock (a leaf lock) with a reference of the caller's. The
// requested size and phase are the cull thread's.
class RenderTexture : public RenderResource
{
public:
    static constexpr uint8_t kListed = 0x01;
    static constexpr uint8_t kBufferFlag = 0x02;
    static constexpr uint8_t kManagerOnly = 0x04;

    // The answers of PollLoad.
    static constexpr int32_t kNotLoaded = 0;
    static constexpr int32_t kLoaded = 1;
    static constexpr int32_t kPending = 2;

    // Takes the manager's reference when a manager is given.
    explicit RenderTexture(RenderTextureManager* manager);
    ~RenderTexture() override;

    void AddRef() override { m_count.fetch_add(1, std::memory_order_relaxed); }
    // The release that leaves only the manager's reference hands the texture
    // to the manager; the one that reaches 0 destroys it.
    bool Release() override;
    // The manager lets go of its own reference: from then on the texture
    // is an ordinary counted object.
    bool ReleaseForManager();
    int32_t GetCount() const { return m_count.load(); }

    void SetName(const Zel::String&, bool) override {}
    bool PrepareForDelete() override;

    // Keeps the buffer (counted); bit 1 of the flags from the flag's lowest bit.
    void SetTextureBuffer(RenderTextureBuffer* buffer, uint8_t flag);
    // The current buffer with a reference for the caller, or null.
    RenderTextureBuffer* AcquireTextureBuffer() const;
    // 0 without a buffer or when it failed, 1 loaded; otherwise with wait
    // the load is forced here (1 or 0), without it 2.
    int32_t PollLoad(bool wait);
    // The largest size this cull phase; recorded by the manager.
    void RequestSize(float size);
    void ResetRequestedSize() { m_requested = 0.0f; }
    float GetRequestedSize() const { return m_requested; }
    int32_t GetLastFrame() const { return m_phase; }
    void SetListed(bool on) { SetFlag(kListed, on); }
    uint8_t GetFlags() const { return m_flags.load(); }
    // The buffer flag is set and the buffer was supplied more than one level.
    bool HasLevels() const;
    // The buffer's render target is in that state (0 without a device target).
    bool MatchesTargetState(uint32_t value) const;

private:
    void SetFlag(uint8_t bit, bool on);

    std::atomic<int32_t> m_count{1};
    RenderTextureManager* m_manager;
    std::atomic<bool> m_managerHolds{false};
    mutable std::mutex m_bufferLock;
    RenderTextureBuffer* m_buffer = nullptr;
    std::atomic<uint8_t> m_flags{0};
    float m_requested = 0.0f;
    int32_t m_phase = 0;
};

} // namespace E2
