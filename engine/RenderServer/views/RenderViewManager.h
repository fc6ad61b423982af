#pragma once

#include "sync/ZelCriticalSection.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace E2 {

class RenderServerManager;
class OffscreenRenderTarget;
class RenderTargetFrame;
class RenderView;

// What a target frame is built from.
struct RenderTargetDesc
{
    static constexpr int32_t kMaxNames = 5;
    uint32_t width = 100;
    uint32_t height = 100;
    uint8_t colourFormat = 5;
    uint8_t depthFormat = 0;
    uint8_t stencil = 0;
    uint8_t multisampleIndex = 0;
    int32_t layers = 1;
    int32_t colourTargets = 0;
    int32_t compositor = 0;
    // One per colour target, then the depth target's.
    std::vector<Zel::PString> names;

    // 0, 2, 4, 8, 16 for indices 0 to 4; 0 otherwise.
    static uint8_t SampleCount(uint8_t multisampleIndex);
};

// Every view in drawing order. The frame pipeline takes a consistent copy of
// the list between LockViews and UnlockViews; the list's lock is a leaf lock
// apart from that split hold.
class RenderViewManager
{
public:
    RenderViewManager();
    ~RenderViewManager();
    RenderViewManager(const RenderViewManager&) = delete;
    RenderViewManager& operator=(const RenderViewManager&) = delete;

    static RenderViewManager* GetPublished();
    static void Publish(RenderViewManager* manager);

    // After every view whose order is lower or equal.
    void AddView(RenderView* view);
    void RemoveView(RenderView* view);
    bool LockViews();
    // False (the lock stays held) when the caller is not the thread that locked.
    bool UnlockViews();
    // The list; only between LockViews and UnlockViews.
    const std::vector<RenderView*>& GetViews() const { return m_views; }
    // A counted copy taken under the lock (the caller releases each).
    std::vector<RenderView*> CopyViews();
    size_t GetViewCount();
    // Every view lets go of its dependent view; runs on a counted copy of the
    // list without the lock, so views may leave the list meanwhile.
    void ReleaseLinkedViews();
    // Runs a view's release: under the lock unless it drops the last
    // reference, which first takes the view out of the list.
    bool ReleaseView(RenderView* view, const std::function<bool()>& release);

    // A preset by output mode (1 to 11; the default description otherwise).
    // floatDepth: the server can render float depth; shadowLayers: the
    // shadow layer count render option.
    // A frame with one texture buffer per colour target and one for depth,
    // each made a render target; null when any of them fails.
    static RenderTargetFrame* CreateTargetFrame(RenderServerManager* server, const RenderTargetDesc& desc);
    // A frame that renders into the given target as its one colour target
    // (made a colour target first when it has no device target yet); null
    // when that fails.
    static RenderTargetFrame* CreateTextureTargetFrame(RenderServerManager* server, const RenderTargetDesc& desc,
                                                       OffscreenRenderTarget* target);
    static RenderTargetDesc GetPresetDescription(int32_t outputMode, uint32_t width, uint32_t height, bool floatDepth,
                                                 int32_t shadowLayers);

private:
    std::vector<RenderView*> m_views;
    Zel::CriticalSection m_lock{"RenderViewManager"};
    std::atomic<uint32_t> m_owner{0};
};

} // namespace E2
