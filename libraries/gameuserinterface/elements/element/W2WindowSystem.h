#pragma once

#include "element/IElement.h"

#include "text/CXString.h"

#include <vector>

// The menu bar's help mode, as elements reach it through their window system.
class UIHelpModeHost
{
public:
    virtual ~UIHelpModeHost() = default;
    virtual bool IsHelpMode() const = 0;
    virtual void SetHelpMode(bool on) = 0;
    virtual void SetHelpText(const Zel::PString& text) = 0;
};

// The root element of one in-game interface: windows are its children. It
// answers GetWindowSystem for the whole tree, deletes closed elements at the
// start of its update (most recent first), offers keys along the focus path
// and then as shortcuts to the whole tree, and holds what elements share: the
// current drag, the key-hint mask, the mouse cursor kind and the menu bar's
// help mode. Used from the interface thread only.
class W2WindowSystem : public IElement
{
public:
    // Where help mode sends a left click: this host, then "/help.php?text=".
    static constexpr const char* kDefaultHelpHost = "https://help.q8mgames.com";

    W2WindowSystem();
    ~W2WindowSystem() override;

    W2WindowSystem* GetWindowSystem() const override { return const_cast<W2WindowSystem*>(this); }
    bool OnKey(const UIKeyEvent& key) override;

    // Detaches the element from its parent and deletes it at the next Update.
    void QueueClose(IElement* element);
    bool IsQueuedForClose(const IElement* element) const;
    void Update();

    void SetScreenSize(float width, float height);

    void SetHelpHost(UIHelpModeHost* host) { m_helpHost = host; }
    UIHelpModeHost* GetHelpHost() const { return m_helpHost; }
    void SetHelpServiceHost(const CXString& host) { m_helpServiceHost = host; }
    const CXString& GetHelpServiceHost() const { return m_helpServiceHost; }

    // Kinds 0..9: 7 help mode with nothing under the pointer, 8 with a help text.
    void SetCursorKind(int32_t kind);
    int32_t GetCursorKind() const { return m_cursorKind; }

    void SetKeyHintMask(uint32_t mask) { m_keyHintMask = mask; }
    uint32_t GetWindowKeyHintMask() const { return m_keyHintMask; }

    // The tooltip layer's request: the text at a screen point for an owner.
    void ShowToolTip(const Zel::PString& text, UIPoint point, IElement* owner)
    {
        m_toolTip = text;
        m_toolTipPoint = point;
        m_toolTipOwner = owner;
    }
    const Zel::PString& GetShownToolTip() const { return m_toolTip; }
    IElement* GetToolTipOwner() const { return m_toolTipOwner; }

    // Where the interface module last saw pointer 0, in screen coordinates.
    void SetPointerPosition(UIPoint point) { m_pointer = point; }
    UIPoint GetPointerPosition() const { return m_pointer; }

    void SetCurrentDrag(DragData* drag) { m_currentDrag = drag; }
    DragData* GetCurrentDrag() const { return m_currentDrag; }

private:
    std::vector<IElement*> m_closed;
    UIHelpModeHost* m_helpHost = nullptr;
    CXString m_helpServiceHost;
    int32_t m_cursorKind = 0;
    uint32_t m_keyHintMask = 0;
    DragData* m_currentDrag = nullptr;
    UIPoint m_pointer{};
    Zel::PString m_toolTip;
    UIPoint m_toolTipPoint{};
    IElement* m_toolTipOwner = nullptr;
};
