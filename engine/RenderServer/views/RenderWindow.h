#pragma once

#include "server/RenderResource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace E2 {

class RenderTargetFrame;
class RenderView;

// A window the server presents a view into. The view and the proxies built
// from it count themselves as users of the window (the in-use counter) for
// as long as they may draw into it. The window holds its view with a
// reference; the view holds the window back, and either side letting go
// (SetView, the view's ReleaseViewResources, the client's release of the
// window) breaks the pair.
//
// The view link is the queue thread's; the title and the in-use counter may
// be read and changed from any thread (the title under its own leaf lock).
class RenderWindow : public RenderResource
{
public:
    explicit RenderWindow(std::string title = std::string());
    ~RenderWindow() override;

    // Presents the view (null: none). The previous view loses its window link
    // and the window's reference; a view that refuses the window (it renders
    // into a target of its own) is not kept, and false is returned.
    bool SetView(RenderView* view);
    RenderView* GetView() const { return m_view; }

    void AddUser() { m_inUse.fetch_add(1, std::memory_order_acq_rel); }
    void RemoveUser() { m_inUse.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t GetInUseCount() const { return m_inUse.load(std::memory_order_acquire); }

    std::string GetTitle() const;
    void SetTitle(const std::string& title);

    // The frame the draw stage presents into; null for the device window's
    // own buffers (the only kind the back ends make so far).
    RenderTargetFrame* GetOutputFrame() const { return nullptr; }

    // The client gave the window back: it lets go of its view.
    void Unlink() override;
    bool PrepareForDelete() override;

private:
    RenderView* m_view = nullptr;
    std::atomic<int32_t> m_inUse{0};
    mutable std::mutex m_titleLock;
    std::string m_title;
};

} // namespace E2
