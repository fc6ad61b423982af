/*
 * Keeps the state behind a two-view dialog, a list of exceptions and the text of one of them, as
 * flags, rows and a string that a window reads back after each event. A row holds an index into
 * the log's records instead of a copy, and the details view reads the log again to resolve it.
 * Closing only marks the state and asks the host; the callback and the clearing of the log's flag
 * wait for destruction.
 */
#include "exceptions/DlgException.h"

#include <utility>

DlgException::DlgException(DialogHost& host, ScriptExceptionSource& log, Callback callback)
    : m_host(host), m_log(log), m_callback(std::move(callback))
{
    m_log.SetExceptionDialogOpen(true);
    Fill();
}

DlgException::~DlgException()
{
    // The callback runs while the log's flag is still set; the flag falls last.
    if (m_callback)
        m_callback();
    m_log.SetExceptionDialogOpen(false);
}

std::string DlgException::RowLabel(const ScriptExceptionRecord& record)
{
    if (record.count < 2)
        return record.message;
    if (record.count <= 10000)
        return record.message + " (" + std::to_string(record.count) + ")";
    return record.message + " (>10000)";
}

void DlgException::Fill()
{
    m_rows.clear();
    m_selected = -1;
    const std::vector<ScriptExceptionRecord> records = m_log.GetExceptionRecords();
    for (size_t i = 0; i < records.size(); ++i)
        m_rows.push_back(Row{RowLabel(records[i]), int32_t(i)});
}

void DlgException::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (code == 1 && id == "BACK") {
        m_backEnabled = false;
        m_listVisible = true;
        m_textVisible = false;
        m_moreEnabled = true;
    } else if (code == 1 && id == "CLOS") {
        m_closed = true;
        m_host.CloseWindow();
    } else if ((code == 1 && id == "MORE") || (code == 3 && id == "LIST")) {
        ShowDetails();
    }
}

void DlgException::ShowDetails()
{
    // A selection outside the rows, such as -1, gives n = -1, which falls back to the first record
    // below.
    const int32_t n = m_selected >= 0 && size_t(m_selected) < m_rows.size() ? m_rows[size_t(m_selected)].value : -1;
    m_listVisible = false;
    m_textVisible = true;
    m_backEnabled = true;
    m_moreEnabled = false;
    // Read again: the log may have grown since the list was filled.
    const std::vector<ScriptExceptionRecord> records = m_log.GetExceptionRecords();
    // The view has already switched by now, so an empty log leaves m_text as it was.
    if (records.empty())
        return;
    const ScriptExceptionRecord& record = n >= 0 && size_t(n) < records.size() ? records[size_t(n)] : records[0];
    m_text = record.message + "\r\n\r\n" + record.details;
}
