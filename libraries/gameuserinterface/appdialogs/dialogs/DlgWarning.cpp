/*
 * Runs a warning from its suppression check to its answer, with the silenced ids in one set shared
 * by the whole process. A mutex guards each access to that set. A silenced warning accepts and
 * closes inside the constructor, so its callback can run before the constructor returns.
 */
#include "dialogs/DlgWarning.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace dlgwarning
{
std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& Suppressed()
{
    static std::set<std::string> ids;
    return ids;
}
} // namespace dlgwarning

void DlgWarning::ResetSuppressed()
{
    std::lock_guard<std::mutex> hold(dlgwarning::Mutex());
    dlgwarning::Suppressed().clear();
}

bool DlgWarning::IsSuppressed(const std::string& id)
{
    std::lock_guard<std::mutex> hold(dlgwarning::Mutex());
    return dlgwarning::Suppressed().count(id) != 0;
}

DlgWarning::DlgWarning(DialogHost& host, const std::string& text, Callback callback, bool noticeOnly,
                       const std::string& suppressId, bool alwaysReport)
    : m_host(host), m_callback(std::move(callback)), m_notice(noticeOnly), m_text(text), m_suppressId(suppressId),
      m_alwaysReport(alwaysReport)
{
    if (!CloseIfSuppressed())
        return;
    const float w = host.MeasureWidestLine(text) / 3.0f;
    const float h = float(DialogLineCount(text)) * host.GetLineHeight();
    // A text width of 30 gives the minimum of 200; one of 100 gives 250.
    m_width = std::max(200.0f, w + 150.0f);
    m_height = h + 160.0f;
    m_dontShowVisible = !suppressId.empty();
    if (m_dontShowVisible)
        m_height += 20.0f;
    m_left = kAccept;
    m_right = m_notice ? kNone : kCancel;
    m_shown = true;
}

bool DlgWarning::CloseIfSuppressed()
{
    if (m_suppressId.empty() || !IsSuppressed(m_suppressId))
        return true;
    m_accepted = true;
    Close();
    return false;
}

void DlgWarning::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || (code != 1 && code != 2))
        return;
    // On a notice the right button counts as accepting too, since there is nothing to cancel.
    if (id == "VW_L" || id == "VW_R")
        Answer(id == "VW_R" && !m_notice);
}

void DlgWarning::Answer(bool cancelled)
{
    if (!cancelled)
    {
        if (!m_suppressId.empty() && m_dontShow)
        {
            // The lock ends with this block, before Close runs the callback: a callback that opens
            // another warning with an id takes the same non-recursive mutex.
            std::lock_guard<std::mutex> hold(dlgwarning::Mutex());
            dlgwarning::Suppressed().insert(m_suppressId);
        }
        m_accepted = true;
    }
    Close();
}

void DlgWarning::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // A cancel or outside close leaves m_accepted false, so it is reported only with alwaysReport.
    if (m_alwaysReport || m_accepted)
        if (m_callback)
            m_callback(*this);
    m_host.CloseWindow();
}
