/*
 * Turns both lists' questions into calls of one Open, which answers false itself when there is no
 * window system and otherwise leaves the answer to a DlgWarningWindow.
 */
#include "warnings/ListWarningWindows.h"

#include "dialogwindows/DialogWindows.h"

bool ListWarningWindows::Show(int32_t mode, const std::string& message, const std::string& warningId,
                              bool mayRemember, std::function<void(bool accepted)> answer)
{
    // The id is handed on only if the list may remember the answer; otherwise an empty one goes,
    // and the window offers no "don't show again".
    return Open(message, mode == 1, mayRemember ? warningId : std::string(), std::move(answer));
}

bool ListWarningWindows::Confirm(const std::string& message, std::function<void(bool accepted)> answer)
{
    return Open(message, false, std::string(), std::move(answer));
}

bool ListWarningWindows::Open(const std::string& message, bool noticeOnly, const std::string& suppressId,
                              std::function<void(bool accepted)> answer)
{
    if (!m_system) {
        // Nowhere to ask: nothing is done, as a cancelled question.
        if (answer)
            answer(false);
        return false;
    }
    // Always reported, so a cancelled question reaches the list too.
    auto* window = new DlgWarningWindow(
        m_system, message,
        [answer = std::move(answer)](DlgWarning& warning) {
            // The caller may pass an empty function, and calling that would throw.
            if (answer)
                answer(warning.IsAccepted());
        },
        noticeOnly, suppressId, true);
    // False for a silenced warning, whose answer was already given while the window was being
    // constructed.
    return window->IsShown();
}
