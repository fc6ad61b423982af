/*
 * Links a console to at most one window and turns each output line into a message posted to it,
 * with one mutex guarding the link.
 */
#include "HolvarTextConsole.h"

#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"

#include <memory>
#include <vector>

void HolvarTextConsole::ExecuteCommand(const CXString&) {}

void HolvarTextConsole::AddTextLine(const CXString& text)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_window)
        return;
    std::vector<CXString> parameters{text};
    // Posted with the lock still held, so SetWindow cannot unlink the window between the check and
    // the post.
    CXMessagePostTask::Get().Post(m_window,
                                  std::make_unique<CXMessage>(CXString(kAddTextLineMessage), m_window, parameters),
                                  CXMessagePostTask::KeepAlive(), CXUnixTimeMillis());
}

void HolvarTextConsole::SetWindow(CXMessageTarget* window)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_window = window;
}

CXMessageTarget* HolvarTextConsole::Window() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_window;
}
