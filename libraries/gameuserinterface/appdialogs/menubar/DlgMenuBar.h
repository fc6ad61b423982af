#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "menubar/MenuBarMainMenu.h"
#include "menubar/MenuBarWindowButtons.h"
#include "menubar/lyrMenuBar.h"

#include "controls/IRadio.h"

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "element/UIWindowSystem.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ContextualMenu;
class TextureGroup;
class DlgHelpSearchWindow;

// A button of the menu bar with a text label (the Menu button, the buttons
// of minimised windows): a press reports 102, the release that ends it 103
// and then 1; a pointer that went down elsewhere does nothing here.
class MenuBarButton : public IElement
{
public:
    void SetLabel(const std::string& label) { m_label = label; }
    const std::string& GetLabel() const { return m_label; }
    bool IsPressed() const { return m_pressed; }
    void SetPressed(bool on) { m_pressed = on; }
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void ReleasePointer(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    // The bar's textures its background comes from (entry 2; none: no background).
    void SetTextures(TextureGroup* textures) { m_textures = textures; }

private:
    std::string m_label;
    bool m_pressed = false;
    TextureGroup* m_textures = nullptr;
};

// The help button: also clicked by a press that reaches it from beneath a
// modal window (its moved bits are taken as its own), left as 1, right as 2.
class MenuBarHelpButton : public IRadio
{
public:
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
};

// The in-game menu bar across the top of the screen, one per window system,
// over "Interface/MenuBar.txt": the strip "TGRP" (a tab group that slides
// out of view and back) with the Menu button ("MENU", its main menu), left
// buttons that modules add, buttons of minimised windows ("REST") paged by
// "PRVM" and "NXTM", right buttons that modules and scripts add, and the
// help button ("HLPM": the help menu and help mode with its search window).
// It reserves its strip's height at the top of the screen for dialogs, and
// carries the exit protocol of the modules (lyrMenuBar).
//
// The window system's help host while it lives. Runs on the world-state
// thread of its world.
class DlgMenuBar : public LayoutDialogWindow, public UIHelpModeHost, public NuMessageRecipient
{
public:
    static constexpr float kButton = 26.0f, kGap = 8.0f, kStep = kButton + kGap;
    static constexpr int32_t kZLevel = 500;

    struct Services
    {
        // The entries' commands and the exit protocol (its setHelpMode is the bar's own).
        lyrMenuBar::Services actions;
        // The "lock-menubar" setting of "general" (default true).
        std::function<bool()> lockSetting;
    };

    DlgMenuBar(UIWindowSystem* system, Services services);
    ~DlgMenuBar() override;

    // Main menu.
    void AddMenuItem(const std::string& name, const std::string& id, IElement* owner);
    void AddMenuSeparator(IElement* owner);
    void RemoveOwnerItems(IElement* owner);
    const std::vector<MenuBarEntry>& GetMainMenu() const { return m_mainMenu; }
    void ShowMainMenu(bool open);
    bool IsMenuOpen() const { return m_menuPipe.IsLinked(); }
    ContextualMenu* GetOpenMenu() const;

    // Buttons.
    IRadio* AddLeftButton(IElement* owner, const KUID& image, const std::string& tooltip, const char* elementId,
                          const std::string& helpTopic, uint8_t extraGap);
    IRadio* AddRightButton(const KUID& image, const std::string& tooltip, const std::string& message,
                           const std::string& helpTopic, NuMessageRecipient* recipient);
    void UpdateRightButton(IElement* button, const KUID& image, const std::string& tooltip,
                           const std::string& helpTopic);
    // A right button's text, drawn over its icon (empty: the icon alone).
    void SetRightButtonText(IElement* button, const std::string& text);
    std::string GetRightButtonText(IElement* button) const;
    // When a button stops blinking (the interface clock's seconds): -1
    // blinks until changed, 0 not at all. While it blinks the bar lights the
    // button's place every other half second; once the end has passed it
    // reads 0. Nothing for a button not of the bar.
    void SetButtonBlinkEnd(IElement* button, double end);
    double GetButtonBlinkEnd(IElement* button);
    // Whether the bar lights the button at this moment.
    bool IsButtonLit(IElement* button);
    bool RemoveRightButton(IElement* button);
    void AddWindowButton(const std::string& label, const std::string& tooltip, IElement* window);
    // The button of a window, or the window of a button; nothing without a match.
    void RemoveWindowButton(IElement* windowOrButton);
    MenuBarButton* FindWindowButton(IElement* window) const;
    const MenuBarWindowButtons& GetWindowButtons() const { return m_windowLayout; }
    void PageWindowButtonsNext();
    void PageWindowButtonsPrevious();

    // The height the bar covers at the top of the screen.
    float GetReservedHeight() const override;
    void SetShown(bool shown, double seconds);
    // The button menu (the strip) shown or hidden: with seconds > 0 for that
    // long, then by the bar's own rule again; with seconds < 0 held so until
    // the next call (an open menu or help mode still shows it); 0 lets go.
    void ShowButtonMenu(bool show, double seconds);
    // The held state: -1 none, 0 hidden, 1 shown.
    int32_t GetHeldButtonMenu() const { return m_heldShown; }
    void SetBarVisible(bool visible) { SetVisible(visible); }
    bool IsStripShown() const;
    void UpdateVisibility();
    // Once a frame (the draw runs it): the shown state, the strip's slide
    // and a pending exit request.
    void UpdateFrame() override;

    // Help mode (UIHelpModeHost).
    bool IsHelpMode() const override { return m_helpSearch != nullptr; }
    void SetHelpMode(bool on) override;
    void SetHelpText(const Zel::PString& text) override;
    DlgHelpSearchWindow* GetHelpSearch() const;

    // The exit protocol.
    bool RequestClose();
    bool IsCloseRequested() const { return m_actions.IsCloseRequested(); }
    void PostCancelClose() { m_actions.PostCancelClose(); }

    // The open menu's messages ("close", "menu-item-selected").
    int HandleMessage(NuMessageData& message) override;

    // Closing ends help mode and the open menu and gives up the help host.
    void Close() override;
    bool HitTest(UIPoint point) const override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void OnResized() override;
    // The strip's band under its buttons, then the bar's elements.
    void Draw(DisplayInterface& display) override;
    // The band's colour: the in-game title bars' blue-grey, nearly opaque.
    static constexpr float kBandColour[4] = {0.09019608f, 0.15686275f, 0.19607843f, 0.9f};
    // The light behind a blinking button on its lit half seconds.
    static constexpr float kBlinkColour[4] = {1.0f, 0.85f, 0.35f, 0.8f};

    bool lockable = false;
    bool keptShown = false;
    bool quitAllowed = true;

    void OnChildEvent(IElement* source, int32_t code) override;

private:
    struct Entry
    {
        uint8_t extraGap = 0;
        IElement* button = nullptr;
        IElement* owner = nullptr;
        NuMessageRecipient* recipient = nullptr;
        std::string message;
        bool isRight = false;
        double blinkEnd = 0.0;
    };
    Entry* FindEntry(IElement* button);
    // The blink of the entry at the clock's time; a blink that ended is cleared.
    bool Lit(Entry& entry, double now);
    struct WindowButton
    {
        MenuBarButton* button = nullptr;
        IElement* window = nullptr;
    };

    IRadio* PlaceButton(const KUID& image, const std::string& tooltip, const std::string& helpTopic, float x,
                        uint8_t extraGap, bool right);
    void OpenMenu(float x, float y, const std::vector<MenuBarEntry>& entries);
    void OpenHelpMenu();
    void LayoutWindowButtons();
    float RightAnchor() const;
    bool IsKnownOwner(IElement* owner) const;
    // Whether the window is still one of the window system's (by pointer only).
    bool IsOpenWindow(const IElement* window) const;
    // Buttons of windows that went without being restored.
    void DropGoneWindows();

    Services m_services;
    lyrMenuBar m_actions;
    std::vector<MenuBarEntry> m_mainMenu;
    std::vector<Entry> m_left, m_right;
    std::vector<WindowButton> m_windows;
    MenuBarWindowButtons m_windowLayout;
    // The standard dialog textures: the strip's and the text buttons' backgrounds.
    std::unique_ptr<TextureGroup> m_textures;
    IElement* m_strip = nullptr;
    IElement* m_next = nullptr;
    IElement* m_previous = nullptr;
    IElement* m_web = nullptr;
    MenuBarButton* m_menuButton = nullptr;
    MenuBarHelpButton* m_helpButton = nullptr;
    NuMessagePipe m_menuPipe;
    // The help search window; it clears this when it closes or goes.
    DialogRect* m_helpSearch = nullptr;
    double m_hideDeadline = -1.0;
    int32_t m_heldShown = -1;
    bool m_pointerDown = false;
    bool m_focusOpenMenu = false;
};
