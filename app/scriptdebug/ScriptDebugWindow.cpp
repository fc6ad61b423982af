/*
 * Shows a console's output and feeds it typed commands. Open builds the element tree,
 * HandleMessage turns posted lines into log entries and the field's enter into a command, and
 * Close or the destructor unlinks the console. The mutex guards only the console link; the log,
 * the refresh flag and the element pointers are used without it.
 */
#include "ScriptDebugWindow.h"

#include "HolvarTextConsole.h"

#include "controls/UIEditTextControl.h"
#include "datanode/DNMemoryValue.h"
#include "results/ResultsLogEntry.h"
#include "results/ResultsLogPanel.h"
#include "scroll/UIScrollBar.h"
#include "settings/CXApplicationSettings.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"
#include "views/UIPanorama.h"
#include "views/UIScrollFrame.h"

#include <memory>
#include <string_view>

ScriptDebugWindow::ScriptDebugWindow() = default;

ScriptDebugWindow::~ScriptDebugWindow()
{
    // The console must not keep posting to a window that is gone.
    std::lock_guard<std::mutex> hold(m_mutex);
    DetachLocked();
}

// The caller holds m_mutex. The console is told first, while the pointer to it is still there;
// with no console attached this does nothing.
void ScriptDebugWindow::DetachLocked()
{
    if (m_console)
        m_console->SetWindow(nullptr);
    m_console = nullptr;
}

void ScriptDebugWindow::SetConsole(HolvarTextConsole* console)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    DetachLocked();
    m_console = console;
    if (console)
        console->SetWindow(this);
}

HolvarTextConsole* ScriptDebugWindow::Console() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_console;
}

void ScriptDebugWindow::Open()
{
    UIWindow::Open();
    SetAnchors(150, 200, 600, 450, 0, 0);

    m_frame = new UIScrollFrame();
    m_frame->Open();
    AddChild(m_frame);
    m_frame->SetAnchors(0, 0, 0, -32, 2, 2);
    m_panorama = new UIPanorama();
    m_panorama->Open();
    m_panorama->SetKeepAtEnd(true); // newest output stays in view while at the end
    m_frame->AddChild(m_panorama);
    m_bar = new UIScrollBar(0);
    m_bar->Open();
    m_frame->AddChild(m_bar);
    m_panel = new ResultsLogPanel();
    m_panel->Open();
    m_panorama->AddChild(m_panel);
    m_panel->SetResultsLog(&m_log, false);
    // The bar's range is the middle link between panorama and panel, so the three share one
    // vertical scroll position.
    CXLinkedRange::Link(&m_panorama->verticalRange, &m_bar->range);
    CXLinkedRange::Link(&m_bar->range, &m_panel->verticalRange);
    m_frame->SetContent(m_panorama, nullptr, m_bar);
    m_frame->SetView(m_panel, nullptr);

    m_field = new UIEditTextControl();
    m_field->Open();
    AddChild(m_field);
    m_field->SetAnchors(4, -28, -4, -4, 2, 1);

    // Comes last, so a stored placement is applied over the default anchors set at the top.
    RestorePlacement(CXString("ScriptDebugWindow"), CXApplicationSettings::Get());
}

void ScriptDebugWindow::Close()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The lock ends with this block, so UIWindow::Close below runs without m_mutex held.
        DetachLocked();
    }
    // The element tree owns the parts and closes them with the window.
    m_panel = nullptr;
    m_panorama = nullptr;
    m_bar = nullptr;
    m_frame = nullptr;
    m_field = nullptr;
    UIWindow::Close();
    // Asked after the base has closed this window, so that it does not count itself among those
    // shown.
    if (!UIWindow::IsAnyWindowShown())
        UIWindow::QuitApplication();
}

void ScriptDebugWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is(HolvarTextConsole::kAddTextLineMessage)) {
        const CXString& text = message.GetParameter(0);
        std::string_view rest = text.View();
        // Each pass logs the text up to the next line feed, or all that is left. "a\nb" gives the
        // entries "a" and "b"; "a\n" gives "a" and an empty one, and empty text still gives one
        // entry.
        for (;;) {
            const size_t feed = rest.find('\n');
            ResultsLogEntry entry;
            entry.level = ResultsLevelInformation;
            entry.text.AssignText(std::string(rest.substr(0, feed)).c_str());
            m_log.Append(entry);
            if (feed == std::string_view::npos)
                break;
            rest.remove_prefix(feed + 1);
        }
        // Only the first line since the last refresh posts one: ten lines handled before it
        // arrives add ten entries but a single refresh message.
        if (!m_refreshPending) {
            m_refreshPending = true;
            CXMessagePostTask::Get().Post(this, std::make_unique<CXMessage>(kRefreshMessage, this),
                                          CXMessagePostTask::KeepAlive(), CXUnixTimeMillis());
        }
        result = CXResultOK;
        return;
    }
    if (message.Is(kRefreshMessage) && message.Subject() == this) {
        // Cleared before the refresh, so a line logged from here on posts a new one.
        m_refreshPending = false;
        // A refresh posted before Close can arrive after it, when the panel pointer is already
        // null.
        if (m_panel)
            m_panel->Refresh();
        result = CXResultOK;
        return;
    }
    if (message.Is("UIEditTextControl::enter") && m_field && message.Subject() == m_field) {
        // Held while the command runs, so SetConsole on another thread cannot detach the console
        // midway. The mutex is not recursive: a command must not call SetConsole or Console on
        // this window.
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_console) {
            const CXString command = m_field->GetText();
            m_field->SetText(CXString());
            m_console->ExecuteCommand(command);
        }
    }
    UIWindow::HandleMessage(result, message);
}
