/*
 * Copies a results log into display lines and reports whether the user accepted them. The lines
 * are fixed at construction; afterwards only the frame's two buttons or a close matter, and each
 * of these ends in Close.
 */
#include "dialogs/DlgResults.h"

#include "results/ResultsLog.h"

DlgResults::DlgResults(DialogHost& host, const std::string& title, ResultsLog& log, Callback callback,
                       int32_t titleLines, bool mayAccept)
    : m_host(host), m_callback(std::move(callback)), m_title(title), m_mayAccept(mayAccept)
{
    // A title of three lines gives 28, which leaves the list 160 - 28 = 132 high.
    m_extra = float(titleLines - 1) * kLineStep;
    const std::string error = host.Localise("$generic_results_error");
    const std::string warning = host.Localise("$generic_results_warning");
    // Count and entries are read under one lock, so the count still holds while the loop runs.
    log.Lock();
    log.MarkRead();
    const uint32_t count = log.GetEntryCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        ResultsLogEntry entry = log.GetEntry(i);
        const std::string text = entry.text.Text();
        if (entry.level == ResultsLevelError)
            m_lines.push_back(error + ": " + text);
        else if (entry.level == ResultsLevelWarning)
            m_lines.push_back(warning + ": " + text);
        else
            m_lines.push_back(text);
    }
    log.Unlock();
    m_left = 5;
    m_right = mayAccept ? 7 : 0;
}

void DlgResults::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    if (id == "VW_L")
    {
        // Set before Close, whose callback reads it.
        m_accepted = m_mayAccept;
        Close();
    }
    else if (id == "VW_R")
        Close();
}

void DlgResults::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_host.CloseWindow();
    if (m_callback)
        m_callback(*this);
}
