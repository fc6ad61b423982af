#pragma once

#include "GameWorldParts.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "context/HolvarSystemMenuBar.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class DlgMenuBar;

// What script windows reach of the game window, each installed while the
// part it stands for lives (the seams are the process's: the newest world's
// part is the one installed, and a part only takes itself away):
// - GameScriptMenuBar: the in-game menu bar's buttons of minimised windows
//   and of script libraries (their system menus open below them);
// - GameScriptMenuPosition: where the pointer last was over the window;
// - GameColourOverlay: the driving module's colour over the world's picture.
// The bar and the pointer are the game window's world's thread's; the
// overlay is the process's, so the drive's world's scripts set it from their
// own thread (its colour is guarded).
namespace game {

class GameScriptMenuBar final : public ScriptWindowMenuBar, public HolvarSystemMenuBar
{
public:
    explicit GameScriptMenuBar(DlgMenuBar& bar);
    ~GameScriptMenuBar() override;

    bool HasWindowButton(IElement* window) const override;
    void AddWindowButton(const std::string& caption, const std::string& tooltip, IElement* window) override;
    void RemoveWindowButton(IElement* window) override;
    std::string GetWindowButtonCaption(IElement* window) const override;
    void SetWindowButtonCaption(IElement* window, const std::string& caption) override;
    // Keeps the bar's strip shown for the seconds (on), or lets it hide.
    void SetAttention(bool on, double seconds) override;

    // Libraries' buttons: the bar's right-hand buttons (icon, its text over
    // it, tooltip), which the bar lights while they blink.
    NuMessageRecipient* AddButton(const KUID& icon, const std::string& text, const std::string& message,
                                  const std::string& tooltip, NuMessageRecipient* receiver) override;
    bool HasButton(NuMessageRecipient* button) const override;
    KUID GetButtonIcon(NuMessageRecipient* button) const override;
    void UpdateButton(NuMessageRecipient* button, const KUID& icon, const std::string& text,
                      const std::string& tooltip) override;
    void RemoveButton(NuMessageRecipient* button) override;
    void SetButtonBlinkEnd(NuMessageRecipient* button, double end) override;
    double GetButtonBlinkEnd(NuMessageRecipient* button) const override;
    bool GetButtonRect(NuMessageRecipient* button, float& left, float& top, float& right,
                       float& bottom) const override;
    void HoldOpen(double seconds) override;
    float GetReservedHeight() const override;
    double Now() const override;
    NuMessageRecipient* OpenMenu(float x, float y, const TagContainer& soup) override;
    void CloseMenu(NuMessageRecipient* menu) override;

private:
    // A library's button: the bar tells it of clicks, and it passes them to
    // the library as sent by itself, the handle the library keeps.
    struct LibraryButton final : NuMessageRecipient
    {
        int HandleMessage(NuMessageData& message) override;

        IElement* element = nullptr;
        NuMessageRecipient* receiver = nullptr;
    };
    LibraryButton* FindButton(NuMessageRecipient* button) const;

    DlgMenuBar& m_bar;
    std::map<NuMessageRecipient*, std::unique_ptr<LibraryButton>> m_libraryButtons;
};

class GameScriptMenuPosition final : public ScriptMenuPosition
{
public:
    GameScriptMenuPosition();
    ~GameScriptMenuPosition() override;
    // The pointer's place over the window, in its pixels.
    void SetPointer(float x, float y);
    // False until the pointer has been over the window.
    bool GetStoredPosition(float& x, float& y) override;

private:
    bool m_known = false;
    float m_x = 0.0f, m_y = 0.0f;
};

class GameColourOverlay final : public ScriptColourOverlay
{
public:
    // now: the interface clock's seconds.
    explicit GameColourOverlay(std::function<double()> now);
    ~GameColourOverlay() override;

    // Red, green, blue and how much of it covers the picture, 0..1 each.
    void SetColour(const float colour[4], float seconds) override;
    // The colour at the clock's time: on its way from the last colour to
    // the new one while a fade runs.
    void GetColour(float (&colour)[4]) const;
    // Blends the colour over the picture (nothing while it covers none of it).
    void Apply(drive::DrivePicture& picture) const;

private:
    // With the mutex held.
    void ColourAt(float (&colour)[4]) const;

    const std::function<double()> m_now;
    // Guards the colours and the fade: set from the scripts' thread, read on the window's.
    mutable std::mutex m_mutex;
    float m_from[4] = {0, 0, 0, 0};
    float m_to[4] = {0, 0, 0, 0};
    double m_start = 0.0;
    double m_seconds = 0.0;
};

} // namespace game
