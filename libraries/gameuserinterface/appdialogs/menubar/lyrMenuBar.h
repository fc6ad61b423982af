#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The behaviour behind the in-game menu bar's entries and its part of the
// module close protocol. An exit request posts "Close" to the game window
// once, when every top-level window agrees; the bar then waits for the
// window's answer instead of posting again every frame, and a withdrawal
// ("Cancel-Close") re-arms it for the next request.
class lyrMenuBar
{
public:
    enum class Module
    {
        None,
        Driver,
        Planner,
    };
    struct Services
    {
        std::function<bool()> canCloseAll;                      // every top-level window agrees
        std::function<void(const std::string&)> postToGameWindow; // "Close", "Cancel-Close"
        std::function<void(const std::string&)> postToApplication; // "new-launch-window"
        std::function<void(std::function<void()>)> queueJob;     // the worker pool
        std::function<void(const std::string&)> shellOpen;
        std::function<void(const std::string&, const std::string&)> usageHit;
        std::function<Module()> activeModule;
        std::function<void(bool)> setHelpMode;
        std::function<void()> openSettings;
        std::function<void()> openLogin;
        std::function<bool()> showAchievements;                 // false when it could not
        std::function<void(const std::string&)> warn;           // a warning dialog's text
        std::function<void(const std::string&, const std::string&)> postSessionMessage;
    };

    explicit lyrMenuBar(Services services) : m_services(std::move(services)) {}

    void RequestClose();
    void CancelCloseRequest();
    // DlgMenuBar::PostCancelClose: withdraw and tell the game window.
    void PostCancelClose();
    bool IsCloseRequested() const { return m_closeRequested; }
    // Every render of the bar's view: a pending request is tried again until
    // its "Close" went out.
    void RenderFrame();

    // A menu entry's id; true when the bar acted on it.
    bool OnMenuItem(const std::string& id);
    // The help page the "HELP" entry opens for the active module.
    static std::string HelpPageFor(Module module);

private:
    void TryPostClose();

    Services m_services;
    bool m_closeRequested = false;
    bool m_closePosted = false;
};
