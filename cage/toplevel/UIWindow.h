#pragma once

#include "memory/CXAutoReference.h"
#include "native/NativeUIElement.h"
#include "tree/UIElement.h"

#include <cstddef>

class CXApplicationSettings;
class UICustomControl;

// The toolkit's top-level window and the root of an element tree; its frame
// is its client area in screen coordinates. Windows are created hidden and
// shown explicitly; every window is on one process-wide list, most recently
// created or activated first. "Close" and "ForceClose" hide and close the
// window (a subclass that wants to ask first handles "Close" itself); when
// the last shown window hides, the application is asked to quit. The
// placement is remembered in the application settings under a key. The
// program's other shown windows (SetOtherShownWindows) count as shown ones.
class UIWindow : public UIElement, public NativeUIElement
{
public:
    UIWindow();
    // Leaves the window list, then the end-of-application rule.
    ~UIWindow() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void InsertChild(UIElement* child, UIElement* before) override;
    void SetVisible(bool visible) override;
    bool IsShown() const override;
    void SetText(const CXString& text) override;
    void InvalidateRegion(const CageRegion& region) override;
    void InvalidateRect(const CageRect& rect) override;
    void Invalidate() override;
    void Focus() override;
    void CreateNative() override;
    void DestroyNative() override;
    void ApplyLayout() override;

    // Outer bounds, repainted.
    virtual void SetWindowBounds(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void SetClosable(bool closable);
    virtual void SetResizable(bool resizable);
    // The minimum client size; -1 for none.
    virtual void SetMinimumSize(int32_t width, int32_t height);
    virtual void SetEnabled(bool enabled);
    // A window drawn through a 3-D interface does without WS_EX_COMPOSITED.
    virtual bool DisablesComposition() const { return false; }
    virtual HWND GetOwnerWindow() const { return nullptr; }

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Raises "Close" on the window.
    CXResult RequestClose();
    void SetHasMenuBar(bool hasMenuBar);
    // While modal, every other window without a parent element is disabled.
    void SetModal(bool modal);
    void SetTitled(bool titled) { m_titled = titled; }
    void BringToFront();
    void CenterOver(UIWindow* other);
    void PlaceAvoidingOverlap();
    CageRect FindFreePlacement(CageRect rect);
    // Pulls a client rectangle (screen coordinates) back onto the virtual screen.
    CageRect ClampToScreen(CageRect rect, bool whollyVisible);
    void RestorePlacement(const CXString& key, const CXAutoReference<CXApplicationSettings>& store);
    void SavePlacement();

    bool IsModal() const { return m_modal; }
    bool IsClosable() const { return m_closable; }
    bool HasMenuBar() const { return m_hasMenuBar; }
    // A drawn-by-window child leaving the window stops being its mouse target.
    void ForgetMouseTarget(UICustomControl* child);

    // The first window of the list that is not the holder and, unless hidden
    // ones are included, is visible.
    static UIWindow* GetFrontWindow(bool includeHidden);
    // The toolkit window whose native window this is (null for any other,
    // such as a game window).
    static UIWindow* FindByNativeWindow(HWND window);
    // True when no window is visible or the front one was asked to close;
    // false when it is not closable.
    static bool CloseFrontWindow();
    // Sets the quit flag and asks the shell to end the message loop.
    static void QuitApplication();
    static bool IsQuitRequested();
    // The program's top-level windows that are not the toolkit's (its game
    // windows) and are shown: while there are any, hiding or closing the
    // toolkit's last window leaves the program running; the count falling to
    // 0 applies the end-of-application rule itself, so the program ends with
    // whichever of its windows closes last. Main thread.
    static void SetOtherShownWindows(size_t count);
    // A toolkit window is visible or another window is shown.
    static bool IsAnyWindowShown();
    // The nearest ancestor window, starting with the parent.
    static UIWindow* GetWindowOf(UIElement* element);
    // The holder window of the native binding; kept out of GetFrontWindow.
    static void SetHolder(UIWindow* holder);
    // Clears the quit flag and the shown-before flag (for tests that run
    // several applications in one process).
    static void ResetApplicationState();

private:
    DWORD Style() const;
    void Restyle();
    void ShowNative(bool visible);
    RECT FrameBorders() const;
    CageRect SlideWhileOnScreen(CageRect rect, int32_t dx, int32_t dy);
    bool CoversAnotherWindow(const CageRect& rect) const;
    void RouteMouse(LPARAM lParam, int32_t modifiers, int32_t kind);
    void Activated(bool active);
    void Paint();
    static void ApplyEndOfApplicationRule();

    HDC m_memoryDC = nullptr;
    UICustomControl* m_pressedTarget = nullptr;
    UICustomControl* m_hoverTarget = nullptr;
    bool m_buttonHeld = false;
    CXAutoReference<CXApplicationSettings> m_placementStore;
    CXString m_placementKey;
    int32_t m_minWidth = -1;
    int32_t m_minHeight = -1;
    bool m_hasMenuBar = true;
    bool m_closable = true;
    bool m_resizable = true;
    bool m_enabled = true;
    bool m_titled = true;
    bool m_modal = false;
};
