#pragma once

#include "element/IElement.h"

#include <functional>
#include <string>
#include <vector>

// A window of the in-game interface: a child of the window system whose
// rectangle is in screen coordinates and whose content elements lie in its
// client space (the client origin is the window's top-left corner). It
// converts pointer positions for its content, draws it translated and
// clipped, keeps its key handlers and its size limits, and orders itself
// within its z level when activated. Frames, views and effects of the
// windowing layer build on this.
class VWindowList;

class VWindow : public IElement
{
public:
    // A key handler answers 0 when it took the key, -1 otherwise.
    using KeyHandler = std::function<int32_t()>;

    explicit VWindow(UIWindowSystem* system);
    ~VWindow() override;

    UIPoint ToScreenFromChild(UIPoint point) const override;
    UIPoint FromScreenToChild(UIPoint point) const override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnMouseMove(UIPoint point, uint32_t buttons) override;
    Zel::PString GetHelpTextAt(UIPoint point) const override;
    bool OnKey(const UIKeyEvent& key) override;

    // Raises the window to the top of its level; with takeFocus it takes the
    // keyboard focus. Without takeFocus nothing happens while a modal window is active.
    void Activate(bool takeFocus);
    void AddKeyHandler(int32_t keyCode, KeyHandler handler);
    void SetSizeLimits(float minWidth, float minHeight, float maxWidth, float maxHeight);
    void SetAspectRatio(float ratio) { m_aspect = ratio; }
    float GetAspectRatio() const { return m_aspect; }
    void GetSizeLimits(float& minW, float& minH, float& maxW, float& maxH) const;
    // Clamps to the size limits (and the aspect ratio when set).
    void ResizeWithinLimits(float width, float height);
    void SetFrame(bool frame) { m_frame = frame; }
    bool HasFrame() const { return m_frame; }
    void SetResizable(bool on) { m_resizable = on; }
    bool IsResizable() const { return m_resizable; }
    void SetMaximised(bool on) { m_maximised = on; }
    bool IsMaximised() const { return m_maximised; }
    // The kinds of the window's two overlay buttons ("VW_L", "VW_R"; 0 none).
    // A window that shows them lays them out itself.
    virtual void SetOverlayButtons(int32_t left, int32_t right);
    int32_t GetOverlayButton(int32_t side) const { return side ? m_overlayRight : m_overlayLeft; }
    // The height of the strip below the client area that holds the overlay
    // buttons; 0 for a window that has none (or keeps them inside its client area).
    virtual float GetOverlayHeight() const { return 0.0f; }
    // The title its frame shows (empty: none). SetTitle stores it and shows
    // it at once (UpdateTitle); a window that draws a frame reads GetTitle.
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_title; }
    // The frame takes the stored title anew (a dialog that changed it or its size).
    virtual void UpdateTitle() {}
    // Moves the window from its module's list (if any) to another (none: onto no list).
    static void SetModuleList(VWindow* window, VWindowList* list);
    VWindowList* GetModuleList() const { return m_moduleList; }
    // Off while the window's module list is inactive.
    bool HitTest(UIPoint point) const override;

private:
    friend class VWindowList;
    UIPoint ToClient(UIPoint point) const { return UIPoint{point.x - left, point.y - top}; }

    std::vector<std::pair<int32_t, KeyHandler>> m_keyHandlers;
    float m_minWidth = 0.0f, m_minHeight = 0.0f, m_maxWidth = 16384.0f, m_maxHeight = 16384.0f;
    float m_aspect = 0.0f;
    bool m_frame = true;
    bool m_resizable = false;
    bool m_maximised = false;
    int32_t m_overlayLeft = 0;
    int32_t m_overlayRight = 0;
    VWindowList* m_moduleList = nullptr;
    std::string m_title;
};

// The windows that belong to one interface module (the driving module's
// script windows): a window on a list takes mouse input only while the list
// is active. A window is on one list at most; window or list may go first.
// Interface thread.
class VWindowList
{
public:
    VWindowList() = default;
    VWindowList(const VWindowList&) = delete;
    VWindowList& operator=(const VWindowList&) = delete;
    ~VWindowList();

    void SetActive(bool on) { m_active = on; }
    bool IsActive() const { return m_active; }
    bool Contains(const VWindow* window) const;
    size_t Count() const { return m_windows.size(); }

private:
    friend class VWindow;
    std::vector<VWindow*> m_windows;
    bool m_active = true;
};
