#pragma once

#include "dialog/DialogRect.h"

class GameBrowser;
class IBrowser;
class OverlayButton;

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
    // The frames a script may give its window. A frame is a border around
    // the client area, drawn by the window under its content: the window
    // frame (35 on each side, 40 above and below) shows the title in its top
    // band and, with the close option, a close box whose click closes the
    // window as the user; the HUD frame (12) and the slim frame (6) are plain
    // borders. None and the invisible frame add nothing: their client and
    // outer rectangles are the same. The window's own rectangle is the outer one.
    enum class FrameLayer { kNone, kWindowFrame, kHUDFrame, kWindowFrameSlim, kWindowFrameInvisible };
    struct Margins
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    };
    static constexpr float kCloseBoxSize = 20.0f;
    // The overlay buttons' strip: 32-unit buttons with 8 units round them.
    static constexpr float kOverlayHeight = 48.0f, kOverlayInset = 8.0f;

    HTMLWindowBase(UIWindowSystem* system, CloseCallback onClose);
    ~HTMLWindowBase() override;

    void OnChildEvent(IElement* source, int32_t code) override;
    void Close() override;
    bool OnKey(const UIKeyEvent& key) override;
    void SetText(const Zel::PString& title) override { m_title = title; }
    const Zel::PString& GetTitle() const { return m_title; }
    void SetCloseEnabled(bool enabled) { m_closeEnabled = enabled; }
    bool IsCloseEnabled() const { return m_closeEnabled; }
    // The outer rectangle stays; the client area inside it changes with the border.
    void SetFrameLayer(FrameLayer layer);
    FrameLayer GetFrameLayer() const { return m_frameLayer; }
    static Margins MarginsOf(FrameLayer layer);
    // The frame's margins, the overlay strip below the client area included.
    Margins GetMargins() const
    {
        Margins margins = MarginsOf(m_frameLayer);
        margins.bottom += GetOverlayHeight();
        return margins;
    }
    // A bordered frame shows the overlay buttons in a strip of its own below
    // the client area, the left one at its left end and the right one at its
    // right end; a window without a border has no strip and shows none.
    void SetOverlayButtons(int32_t left, int32_t right) override;
    float GetOverlayHeight() const override;
    // The overlay buttons follow the window's size.
    void OnResized() override;
    // The shown overlay button of the side (0 left, 1 right; null: none).
    IElement* GetOverlayElement(int32_t side) const;
    IRect2 ClientToOuter(const IRect2& client) const;
    IRect2 OuterToClient(const IRect2& outer) const;
    // The client area in the window's own coordinates (its top-left corner is 0, 0).
    IRect2 ClientArea() const;
    // The close box in the window's own coordinates; empty without one.
    IRect2 CloseBox() const;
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
    // Places the window's content over the client area.
    virtual void LayoutClient() {}
    // The overlay buttons to their places in the strip, shown while it is there.
    void PlaceOverlays();
    void DrawFrame(DisplayInterface& display);

    IBrowser* m_browser = nullptr;
    GameBrowser* m_owner = nullptr;
    // Made for the first overlay kinds and deleted with the window (the element tree owns no children).
    OverlayButton* m_overlays[2] = {nullptr, nullptr};
    Zel::PString m_title;
    bool m_closeEnabled = true;
    FrameLayer m_frameLayer = FrameLayer::kWindowFrame;
    bool m_dragByBackground = false;
    bool m_dragging = false;
    uint64_t m_dragPointer = 0;
    bool m_takesMouse = true;
    bool m_closePressed = false;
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
    // Keeps the browser element and the dialog over the client area.
    void LayoutFrame();
    void OnResized() override;

protected:
    void LayoutClient() override { LayoutFrame(); }

private:
    bool m_ownsBrowser = false;
};
