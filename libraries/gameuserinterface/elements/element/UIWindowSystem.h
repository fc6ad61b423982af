#pragma once

#include "element/IElement.h"

#include "modules/W2WindowSystem.h"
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
    // The height the menu bar covers at the top of the screen; dialogs open below it.
    virtual float GetReservedHeight() const { return 0.0f; }
};

// The module's side of the window system: what an interface module hands its
// window system, turned into calls the element tree can take. Characters come
// through OnModuleChar, because the element tree's OnChar answers whether it
// took the character while the module's does not.
class UIWindowSystemModuleSide : public W2WindowSystem
{
public:
    UIWindowSystemModuleSide(HolvarInterfaceModule* module, W2WorldState* world) : W2WindowSystem(module, world) {}
    void OnChar(uint32_t codePoint) final { OnModuleChar(codePoint); }

protected:
    virtual void OnModuleChar(uint32_t codePoint) = 0;
};

// The window system of an interface module and the root element of its
// interface: windows are its children. An interface module makes it through
// the world's window-system services (UIWindowSystem::Services) and talks to
// it as its W2WindowSystem; elements reach it through GetWindowSystem. It
// turns the module's keys, characters, pointer reports and wheel into element
// events (pointer 0 is the mouse; its button bits are the elements' mouse
// flags), deletes closed elements at the start of its update (most recent
// first), offers keys along the focus path and then as shortcuts to the whole
// tree, and holds what elements share: the current drag, the key-hint mask,
// the mouse cursor kind, the tooltip request, the interface sounds and the
// menu bar's help mode. Used from the interface thread only.
class UIWindowSystem : public UIWindowSystemModuleSide, public IElement
{
public:
    // Where help mode sends a left click: this host, then "/help.php?text=".
    static constexpr const char* kDefaultHelpHost = "https://help.q8mgames.com";

    // Makes this window system for every new interface module once installed.
    class Services : public W2WindowSystemServices
    {
    public:
        std::unique_ptr<W2WindowSystem> Create(HolvarInterfaceModule& module, W2WorldState* world) override;
    };

    UIWindowSystem() : UIWindowSystem(nullptr, nullptr) {}
    UIWindowSystem(HolvarInterfaceModule* module, W2WorldState* world);
    ~UIWindowSystem() override;

    // The module's calls.
    void OnKey(const W2KeyEvent& key) override;
    void OnMouseButton(int32_t pointer, float x, float y, uint32_t buttons) override;
    void OnPointerMotion(int32_t pointer, float dx, float dy, uint32_t buttons) override;
    void OnWheel(float amount) override;
    void OnScreenResize(float width, float height) override { SetScreenSize(width, height); }
    void TearDown() override;
    void Draw() override;
    void Update(float) override { Update(); }
    // Plays the sound event under no element's context; nothing without sounds.
    void TriggerSoundEvent(const char* name) override;

    // Where Draw() draws the tree; none (the default) draws nothing.
    void SetDisplay(DisplayInterface* display) { m_display = display; }
    void SetSounds(InterfaceSounds* sounds) { m_systemSounds = sounds; }

    // The element tree's calls.
    using IElement::Draw;
    using IElement::OnMouseButton;
    using IElement::SetSize;

    UIWindowSystem* GetWindowSystem() const override { return const_cast<UIWindowSystem*>(this); }
    bool OnKey(const UIKeyEvent& key) override;

    // Detaches the element from its parent and deletes it at the next Update.
    void QueueClose(IElement* element);
    bool IsQueuedForClose(const IElement* element) const;
    void Update();

    void SetScreenSize(float width, float height);

    void SetHelpHost(UIHelpModeHost* host) { m_helpHost = host; }
    UIHelpModeHost* GetHelpHost() const { return m_helpHost; }
    void SetHelpServiceHost(const CXString& host) { m_helpServiceHost = host; }
    // The help page of a text: the host, "/help.php?text=" and the text
    // percent-encoded; empty unless the host is an http or https address.
    static std::string HelpPageAddress(const char* host, const char* text);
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

protected:
    void OnModuleChar(uint32_t codePoint) override { IElement::OnChar(codePoint); }

private:
    std::vector<IElement*> m_closed;
    DisplayInterface* m_display = nullptr;
    InterfaceSounds* m_systemSounds = nullptr;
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
