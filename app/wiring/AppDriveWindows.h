#pragma once

#include "AppPointerButtons.h"

#include "browser/GameBrowser.h"
#include "element/UIWindowSystem.h"
#include "window/VWindow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class DisplayInterface;
class DlgMenuBar;
class W2WindowSystem;
class W2WorldState;

namespace drive {
struct DrivePicture;
}

// The window system of a drive's world (DriveRequest::windows), where the
// world's scripts open their browser windows. The drive's world runs on a
// thread of its own and draws no frames, so its windows are drawn into the
// drive's picture when the game window asks (DrawOver) and take the pointer
// the game window's module passes on (OnPointer); both are calls on the
// world's thread, in the drive's jobs. The windows close with the world.
//
// The window the user clicked last, or else the one a script opened last,
// holds the focus until a press lands outside every window or it closes;
// while one does, the game window's keys and typed characters are offered
// to it (TakeKey, TakeChar) before the driver's: Esc closes it, its page's edit
// boxes take typing, and what it leaves goes on to the driving module.
// The wheel over a window is that window's (TakeWheel).
//
// While it lives, the scripts of its thread open their menus where the
// pointer last was over these windows, and their browsers join its own list
// of driving windows (ScriptMenuPosition, ScriptDriverWindows for its
// thread), never those of the game window's thread. Once linked to the game
// window's menu bar (LinkButtons), its scripts' windows minimise to that
// bar: a minimised window is hidden here and its button (AppDriveWindowButtons)
// stands on the bar on the game window's thread, whose click restores it
// (RestoreMinimised); the calls across go as jobs, never waited for from
// this thread. Unlinked, a script cannot minimise its window.
//
// World thread only; no lock.
class AppDriveWindows final : public UIWindowSystem
{
public:
    // The game window's pointer buttons (GameInterfaceLayer's bits).
    static constexpr uint32_t kLeftButton = AppPointerButtons::kLeft, kRightButton = AppPointerButtons::kRight;

    explicit AppDriveWindows(W2WorldState* world);
    ~AppDriveWindows() override;
    AppDriveWindows(const AppDriveWindows&) = delete;
    AppDriveWindows& operator=(const AppDriveWindows&) = delete;

    // What a drive's request makes.
    static std::unique_ptr<W2WindowSystem> Make(W2WorldState& world);
    // The world's window system when it is one of these (null otherwise).
    static AppDriveWindows* Of(W2WorldState& world);

    // Closed windows are swept, the system takes the picture's size, and
    // the shown windows are drawn over the picture (a picture without pixels
    // is left alone). True when a window was drawn.
    bool DrawOver(drive::DrivePicture& picture);
    // The pointer in the picture's pixels with the buttons held now: true
    // when it is over a shown window, or a press that began on one is still
    // held (the press goes on to the window and not below it).
    bool OnPointer(float x, float y, uint32_t buttons);
    // True while a shown window holds the focus.
    bool HasFocus() const;
    // A key (virtual-key code, KeyboardMap's modifier bits) for the window
    // holding the focus, along its focus path only: the tree's shortcuts
    // would take the driver's keys. False when no window holds the focus or
    // none took the key, so it stays the driver's.
    bool TakeKey(int32_t key, bool down, uint32_t modifiers);
    // A typed character for the window holding the focus (its focused edit
    // box); false when none took it.
    bool TakeChar(uint32_t codePoint);
    // The wheel (notches) while the pointer's last report was over a shown
    // window: the tree's wheel, for the element last pressed on (a page the
    // user clicked scrolls). True whenever the pointer is over a window,
    // whether anything scrolled or not, so nothing under the window sees
    // it; false otherwise.
    bool TakeWheel(float notches);
    // The shown top-level windows.
    size_t CountShown() const;

    // Runs a call on the thread of the game window's bar, later.
    using ButtonPost = std::function<void(std::function<void(class AppDriveWindowButtons&)>)>;
    // From now on the scripts' windows minimise to the bar the calls reach.
    void LinkButtons(ButtonPost post);
    // The button of the minimised window with that id was clicked: the
    // window shows again, in front. False when it is no minimised window
    // (it closed meanwhile, or was restored already).
    bool RestoreMinimised(uintptr_t id);
    // The windows minimised now.
    size_t CountMinimised() const { return m_bar.buttons.size(); }
    VWindowList& GetScriptWindows() { return m_scriptWindows; }

private:
    class Position final : public ScriptMenuPosition
    {
    public:
        bool GetStoredPosition(float& x, float& y) override;
        bool known = false;
        float x = 0.0f, y = 0.0f;
    };
    bool IsOverWindow(float x, float y) const;
    bool IsOpenWindow(const IElement* window) const;
    // The scripts' menu bar on this thread: the minimised windows' captions,
    // their buttons on the game window's bar reached through the post.
    class Bar final : public ScriptWindowMenuBar
    {
    public:
        bool HasWindowButton(IElement* window) const override;
        void AddWindowButton(const std::string& caption, const std::string& tooltip, IElement* window) override;
        void RemoveWindowButton(IElement* window) override;
        std::string GetWindowButtonCaption(IElement* window) const override;
        void SetWindowButtonCaption(IElement* window, const std::string& caption) override;
        void SetAttention(bool on, double seconds) override;

        ButtonPost post;
        std::map<IElement*, std::string> buttons;
    };
    // Minimised windows that closed meanwhile lose their buttons.
    void SweepButtons();

    std::unique_ptr<DisplayInterface> m_display;
    VWindowList m_scriptWindows;
    Position m_position;
    Bar m_bar;
    AppPointerButtons m_buttons;
    bool m_pressedOnWindow = false;
    // The pointer's last report was over a shown window.
    bool m_overWindow = false;
};

// The buttons of the drive world's minimised windows on the game window's
// menu bar, made, used and dropped on the game window's world's thread.
// Each button stands for one window of the drive's world by its id (never
// touched here); a click on it hands the id to restore, after which the
// button is gone. The buttons go with this object.
class AppDriveWindowButtons
{
public:
    AppDriveWindowButtons(DlgMenuBar& bar, std::function<void(uintptr_t)> restore);
    ~AppDriveWindowButtons();
    AppDriveWindowButtons(const AppDriveWindowButtons&) = delete;
    AppDriveWindowButtons& operator=(const AppDriveWindowButtons&) = delete;

    void Add(uintptr_t id, const std::string& caption, const std::string& tooltip);
    // The button goes without restoring anything (the window was restored or closed over there).
    void Remove(uintptr_t id);
    void SetCaption(uintptr_t id, const std::string& caption);
    void SetAttention(bool on, double seconds);
    size_t Count() const { return m_stands.size(); }
    // The bar's button of the window with that id (null without one).
    IElement* FindButton(uintptr_t id) const;

private:
    class Stand;
    void Restored(uintptr_t id);

    DlgMenuBar& m_bar;
    std::function<void(uintptr_t)> m_restore;
    std::map<uintptr_t, Stand*> m_stands;
};
