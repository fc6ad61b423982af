#pragma once

#include "server/RenderResource.h"
#include "sync/ZelReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace E2 {

class E2SystemWindow;
class RenderTargetFrame;
class RenderView;

// A window the server presents a view into. The view and the proxies built
// from it count themselves as users of the window (the in-use counter) for
// as long as they may draw into it. The window holds its view with a
// reference; the view holds the window back, and either side letting go
// (SetView, the view's ReleaseViewResources, the client's release of the
// window) breaks the pair.
//
// A window made for a client's system window counts its users on that
// window too, so the client can tell when no view or proxy may still draw
// into it (the system window must outlive every user).
//
// The view link is the queue thread's; the title, the output frame, the back
// end's window state and the in-use counter may be read and changed from any
// thread (the title, the output frame and the window state under one leaf
// lock).
class RenderWindow : public RenderResource
{
public:
    // What a back end keeps with each of its windows.
    class APIInfo : public Zel::ReferenceCount
    {
    };

    explicit RenderWindow(std::string title = std::string());
    // Over a client's system window (not owned); the title is its name.
    explicit RenderWindow(E2SystemWindow* system);
    ~RenderWindow() override;

    // Presents the view (null: none). The previous view loses its window link
    // and the window's reference; a view that refuses the window (it renders
    // into a target of its own) is not kept, and false is returned.
    bool SetView(RenderView* view);
    RenderView* GetView() const { return m_view; }

    void AddUser();
    void RemoveUser();
    int32_t GetInUseCount() const { return m_inUse.load(std::memory_order_acquire); }
    E2SystemWindow* GetSystemWindow() const { return m_system; }
    // The system window's client size; (0, 0) without one.
    void GetClientSize(int32_t& width, int32_t& height) const;

    std::string GetTitle() const;
    void SetTitle(const std::string& title);

    // The frame the draw stage presents into, with a reference for the
    // caller; null for the window's own buffers (until a back end sets one).
    RenderTargetFrame* AcquireOutputFrame() const;
    // The back end's frame for this window (null: the window's own buffers);
    // the window holds it with a reference until replaced or released.
    void SetOutputFrame(RenderTargetFrame* frame);
    // The back end's window state (null: none), held with a reference until
    // replaced or released.
    void SetAPIInfo(APIInfo* info);
    // The window state with a reference for the caller, or null.
    APIInfo* AcquireAPIInfo() const;

    // The client gave the window back: it lets go of its view.
    void Unlink() override;
    // Lets go of the view, the output frame and the window state.
    bool PrepareForDelete() override;

private:
    E2SystemWindow* const m_system = nullptr;
    RenderView* m_view = nullptr;
    std::atomic<int32_t> m_inUse{0};
    mutable std::mutex m_lock;
    std::string m_title;
    RenderTargetFrame* m_outputFrame = nullptr;
    APIInfo* m_apiInfo = nullptr;
};

} // namespace E2
