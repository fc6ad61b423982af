#pragma once

#include "results/ResultsLog.h"
#include "toplevel/UIWindow.h"

#include <mutex>

class HolvarTextConsole;
class ResultsLogPanel;
class UIEditTextControl;
class UIPanorama;
class UIScrollBar;
class UIScrollFrame;

// The script debugger's window: an output log above a one-line command
// field. Console lines arrive as posted messages on the main thread, each
// piece of a line split at line feeds becoming one log entry; a burst of
// lines costs one refresh of the panel. An entered command goes to the
// attached console. Closing the window only detaches the console, and ends
// the application when no other window is shown. Main thread, but for
// SetConsole.
//
// Lock order: the window mutex, then the console's locks.
class ScriptDebugWindow : public UIWindow
{
public:
    static constexpr const char* kRefreshMessage = "ScriptDebugWindow::Refresh";

    ScriptDebugWindow();
    ~ScriptDebugWindow() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;

    // Detaches the current console and attaches this one (null: none).
    void SetConsole(HolvarTextConsole* console);
    HolvarTextConsole* Console() const;

    ResultsLog& Log() { return m_log; }
    ResultsLogPanel* Panel() const { return m_panel; }
    UIEditTextControl* CommandField() const { return m_field; }
    bool IsRefreshPending() const { return m_refreshPending; }

private:
    void DetachLocked();

    ResultsLog m_log;
    ResultsLogPanel* m_panel = nullptr;
    UIScrollFrame* m_frame = nullptr;
    UIScrollBar* m_bar = nullptr;
    UIPanorama* m_panorama = nullptr;
    UIEditTextControl* m_field = nullptr;
    mutable std::mutex m_mutex;
    HolvarTextConsole* m_console = nullptr;
    bool m_refreshPending = false;
};
