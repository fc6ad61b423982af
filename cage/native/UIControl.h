#pragma once

#include <string>

#include "native/NativeUIElement.h"
#include "fonts/CXFontSpec.h"
#include "tree/UIElement.h"

// The base of every control that lives in a child window of its own: the
// system controls the widget family wraps and, through UICustomControl, the
// owner-drawn ones. It maps the element's frame onto the window (clamped to
// the window system's coordinate range, the difference kept as the native
// offset), keeps the font and the enabled state, and applies them when the
// window is made. A concrete control makes its window in CreateControlWindow.
class UIControl : public UIElement, public NativeUIElement
{
public:
    UIControl();
    ~UIControl() override;

    void InsertChild(UIElement* child, UIElement* before) override;
    void RemoveFromParent() override;
    void SetVisible(bool visible) override;
    void Invalidate() override;
    void Focus() override;
    bool HasFocus() const override;
    void CreateNative() override;
    void DestroyNative() override;
    void ApplyLayout() override;

    virtual void SetEnabled(bool enabled);
    virtual void FocusGained() {}
    virtual void FocusLost() {}
    virtual void SetFont(const CXFontSpec& font);
    // Makes the window; nothing in the base.
    virtual void CreateControlWindow() {}
    virtual void DestroyControlWindow();
    virtual void ApplyFont();

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The text with every "&" doubled, so a button shows it instead of a mnemonic.
    CXString GetMnemonicSafeText() const;
    bool IsEnabled() const { return m_enabled; }
    const CXFontSpec& GetFont() const { return m_font; }
    CagePoint GetNativeOffset() const { return m_nativeOffset; }
    HFONT GetFontHandle() const { return m_fontHandle; }

protected:
    // The window of the parent element, or the holder window.
    HWND ParentWindowForCreation();
    // CreateWindowExW of a system class at the element's frame, bound to the element.
    HWND CreateSystemWindow(LPCWSTR className, DWORD style, DWORD exStyle, const std::u16string& text);
    CXFontSpec m_font;
    CagePoint m_nativeOffset;
    HFONT m_fontHandle = nullptr;
    bool m_enabled = true;
    HBRUSH m_backgroundBrush = nullptr;
};

// Native parenting and z-order of an inserted child (Parts of the tree that
// own windows share it): the child's window moves into parentWindow, after
// the window of the element that will precede it.
void CageParentNativeChild(HWND parentWindow, UIElement* child, UIElement* before);
