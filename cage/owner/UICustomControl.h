#pragma once

#include "native/UIControl.h"

class CageGraf;
class CageRegion;
class UICustomControlDropTarget;
struct UIActionEvent;

// The base of every control that draws itself. It paints through a CageGraf
// (double-buffered unless told otherwise) and turns raw input into typed
// calls (MouseEvent, ContextClick, Scroll, TextInput, focus, activation) and
// the message "action-event", which it handles itself so that input never
// leaves it unless a subclass passes it on. Children in the drawn-by-parent
// mode have no visible window: their parent paints them, hit-tests them and
// routes the mouse to them.
//
// Drawing modes: 0 own window, double-buffered; 2 own window, painted
// directly; 3 drawn by the parent; 4 transparent own window, painted directly
// without background; 5 own window that never paints ("UICustomControlNoPaint").
// Mouse kinds: 0 press, 1 double click, 2 drag, 4 release, 6 hover move.
class UICustomControl : public UIControl
{
public:
    enum DrawingMode : int32_t
    {
        kBuffered = 0,
        kDirect = 2,
        kDrawnByParent = 3,
        kTransparent = 4,
        kNoPaint = 5
    };
    enum MouseKind : int32_t
    {
        kPress = 0,
        kDoubleClick = 1,
        kDrag = 2,
        kRelease = 4,
        kHover = 6
    };

    UICustomControl();
    ~UICustomControl() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void InsertChild(UIElement* child, UIElement* before) override;
    void RemoveFromParent() override;
    void SetVisible(bool visible) override;
    bool IsActive() const override { return m_active; }
    void SetAnchors(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t horizontalMode,
                    int32_t verticalMode) override;
    void GetPreferredSize(int32_t& width, int32_t& height) override;
    void InvalidateRegion(const CageRegion& region) override;
    void InvalidateRect(const CageRect& rect) override;
    void Invalidate() override;
    void CreateControlWindow() override;
    void DestroyControlWindow() override;

    // 0 normal; 1 the low-level input method (hidden, re-centred cursor, relative
    // motion); 2 relative motion without capture.
    virtual void SetInputMode(int32_t mode);
    virtual CageRegion GetRegion(int32_t kind);
    // Fills the control with standard colour 0 (not in mode 4), then PaintChildren.
    virtual void Paint(CageGraf& graf);
    virtual void ActivationChanged(bool /*active*/) {}
    // One UTF-16 unit for a typed character, its length in bytes and the modifiers;
    // arrows and Delete arrive as 28 to 31 and 127. True when handled.
    virtual bool TextInput(const char16_t* /*text*/, int32_t /*bytes*/, int32_t /*modifiers*/) { return false; }
    virtual void MouseEntered() { HoverStarted(); }
    virtual void MouseExited() {}
    virtual void HoverStarted() {}
    // Routes to the drawn-by-parent child under the point.
    virtual void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind);
    virtual void ContextClick(CagePoint point, CagePoint screenPoint);
    // Passes the line delta to an owner-drawn parent.
    virtual void Scroll(CagePoint lines);
    virtual void NativeCreated() {}
    virtual void NativeDestroying() {}
    // Called once the control's own origin is set on the paint DC.
    virtual void PrepareDC(HDC /*dc*/) {}

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetDrawingMode(int32_t mode);
    int32_t GetDrawingMode() const { return m_drawingMode; }
    void SetTakesFocusOnClick(bool takes) { m_takesFocusOnClick = takes; }
    void SetTracksHover(bool tracks) { m_tracksHover = tracks; }
    bool TracksHover() const { return m_tracksHover; }
    void SetControlParent(bool controlParent) { m_controlParent = controlParent; }
    int32_t GetInputMode() const { return m_inputMode; }
    bool IsLowLevelInputActive() const { return m_lowLevelActive; }
    // Paints the visible drawn-by-parent children (shared with top-level windows).
    void PaintChildren(CageGraf& graf);
    static void PaintChildrenOf(UIElement* parent, CageGraf& graf);
    // The part of rect (content coordinates) inside this element and every ancestor.
    bool ClipToVisible(const CageRect& rect, CageRect& visible) const;
    void ActivateLowLevelInputMethod();
    void DeactivateLowLevelInputMethod();
    // A drawing context on the control's window DC, for drawing outside
    // painting (drag feedback); the DC is released with the context's last
    // reference. Null, with a log line, without a window or a DC.
    CageGraf* CreateGraf();
    // Takes OLE drops as "Drag-Enter", "Drag-Within", "Drag-Leave" and
    // "Drag-Receive" raised on the control; call it once the window exists.
    // The registration goes with the window; calling it again renews it.
    void RegisterDropTarget();
    UICustomControlDropTarget* GetDropTarget() const { return m_dropTarget; }

    // The first visible drawn-by-parent child of parent whose frame holds the point.
    static UICustomControl* DrawnChildAt(UIElement* parent, CagePoint point);
    static bool IsDrawnByParent(UIElement* element);
    // Context clicks that reach parent go to its drawn-by-parent child there.
    static void RouteContextClick(UIElement* parent, CagePoint point, CagePoint screenPoint);
    // A drawn-by-parent child's parent forgets it as its mouse target.
    void ForgetMouseTarget(UICustomControl* child);

private:
    void RaiseAction(UIActionEvent& event);
    void MouseButton(UINT msg, WPARAM wParam, LPARAM lParam);
    void MouseMove(WPARAM wParam, LPARAM lParam);
    void Wheel(UINT msg, WPARAM wParam);
    void Key(UINT msg, WPARAM wParam);
    void PaintWindow();
    int32_t KeyModifiers() const;
    int32_t MouseModifiers(WPARAM wParam) const;
    CagePoint ElementPoint(LPARAM lParam) const;
    void InvalidateInParent(const CageRect& frameRect);

    CagePoint m_lastMotion;
    bool m_controlParent = true;
    bool m_lowLevelActive = false;
    bool m_tracksHover = false;
    uint32_t m_pressedButtons = 0;
    bool m_active = false;
    HDC m_memoryDC = nullptr;
    int32_t m_drawingMode = kBuffered;
    UICustomControl* m_mouseTarget = nullptr;
    int32_t m_inputMode = 0;
    bool m_takesFocusOnClick = true;
    UICustomControlDropTarget* m_dropTarget = nullptr;
    bool m_dropRegistered = false;
};
