#pragma once

#include "dialog/DialogRect.h"

class GameBrowser;
class IBrowser;

// The window a script browser shows its pages in: a dialog window whose
// browser element (element id "HELP") fills the client area. It tells its
// script browser when it closes, exactly once whatever the path (the link is
// cleared before the browser hears of it), and turns presses on its overlay
// buttons into "Browser-Button" messages. Its title is the text its frame
// shows; with the close option off the user cannot close it (Esc goes to
// the page and no further), while the script and the system still can.
class HTMLWindowBase : public DialogRect
{
public:
    // The frames a script may give its window. The frame layer draws the
    // border and title; our windows draw neither, so the kinds differ here in
    // what the window does, not how it looks: none and the invisible frame
    // add no border, and client and outer rectangles are the same for all.
    enum class FrameLayer { kNone, kWindowFrame, kHUDFrame, kWindowFrameSlim, kWindowFrameInvisible };

    HTMLWindowBase(UIWindowSystem* system, CloseCallback onClose);
    ~HTMLWindowBase() override;

    void OnChildEvent(IElement* source, int32_t code) override;
    void Close() override;
    bool OnKey(const UIKeyEvent& key) override;
    void SetText(const Zel::PString& title) override { m_title = title; }
    const Zel::PString& GetTitle() const { return m_title; }
    void SetCloseEnabled(bool enabled) { m_closeEnabled = enabled; }
    bool IsCloseEnabled() const { return m_closeEnabled; }
    void SetFrameLayer(FrameLayer layer) { m_frameLayer = layer; }
    FrameLayer GetFrameLayer() const { return m_frameLayer; }
    bool HasFrameLayer() const { return m_frameLayer != FrameLayer::kNone; }
    // The frame's flag: a left press where no control or link takes input,
    // then pointer motion, moves the window until the button is released.
    void SetDragByBackground(bool on)
    {
        m_dragByBackground = on;
        m_dragging = m_dragging && on;
    }
    bool IsDragByBackground() const { return m_dragByBackground; }
    // A window that takes no mouse input lets every press through to what lies below.
    void SetTakesMouse(bool on) { m_takesMouse = on; }
    bool TakesMouse() const { return m_takesMouse; }
    bool HitTest(UIPoint point) const override { return m_takesMouse && DialogRect::HitTest(point); }
    // Moves the window evenly from where it is to the target over that many
    // seconds of the kernel clock (at once for none), replacing any running
    // move. Each frame's drawing steps it; StepAnimation does so by hand.
    void AnimateTo(const IRect2& target, float seconds);
    void StepAnimation();
    bool IsAnimating() const { return m_animating; }
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags) override;
    void OnPointerUp(uint64_t pointer) override;

    IBrowser* GetBrowserElement() const { return m_browser; }
    GameBrowser* GetBrowserOwner() const { return m_owner; }
    void SetBrowserOwner(GameBrowser* owner) { m_owner = owner; }

protected:
    void TellOwnerClosed();

    IBrowser* m_browser = nullptr;
    GameBrowser* m_owner = nullptr;
    Zel::PString m_title;
    bool m_closeEnabled = true;
    FrameLayer m_frameLayer = FrameLayer::kWindowFrame;
    bool m_dragByBackground = false;
    bool m_dragging = false;
    uint64_t m_dragPointer = 0;
    bool m_takesMouse = true;
    bool m_animating = false;
    IRect2 m_animationFrom, m_animationTo;
    int64_t m_animationStart = 0;
    int64_t m_animationNanos = 0;
};

// The script browser window: its layout is "HTMLWindow1024.txt" on screens
// wider than 1024 and at least 768 high, else "HTMLWindow.txt". A layout
// without a browser element of id "HELP" gets one made for it, as the layout
// reader has no browser kind of its own.
class HTMLWindow : public HTMLWindowBase
{
public:
    explicit HTMLWindow(UIWindowSystem* system);
    ~HTMLWindow() override;
    // Which layout file a screen of that size reads.
    static const char* LayoutFor(float screenWidth, float screenHeight);
    // Keeps the browser element over the whole client area.
    void LayoutFrame();
    void OnResized() override;

private:
    bool m_ownsBrowser = false;
};
