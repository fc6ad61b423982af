#pragma once

#include "dialogs/DialogHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One distinct exception of the world's scripts and how often it was raised.
struct ScriptExceptionRecord
{
    std::string message;
    std::string details;
    int32_t count = 1;
};

// What the exception dialog reads of the world's script exception log: the
// records in log order (a copy, taken under the log's own lock) and the
// dialog-open flag the log's owner watches.
class ScriptExceptionSource
{
public:
    virtual ~ScriptExceptionSource() = default;
    virtual std::vector<ScriptExceptionRecord> GetExceptionRecords() = 0;
    virtual void SetExceptionDialogOpen(bool open) = 0;
};

// The list of the world's script exceptions with their repeat counts, and
// the message and details of one of them ("Interface/exception.txt": "LIST",
// "TEXT", "MORE", "BACK", "CLOS"). The dialog-open flag is set while it
// exists; its destruction clears it and tells the owner, which keeps at most
// one open.
//
// Threads: the world-state thread, like every in-game dialog.
class DlgException
{
public:
    using Callback = std::function<void()>;
    struct Row
    {
        std::string label;
        int32_t value;
    };

    DlgException(DialogHost& host, ScriptExceptionSource& log, Callback callback);
    ~DlgException();
    DlgException(const DlgException&) = delete;
    DlgException& operator=(const DlgException&) = delete;

    // "message", "message (count)" up to 10000, "message (>10000)" beyond.
    static std::string RowLabel(const ScriptExceptionRecord& record);

    // Element events: 1 from "BACK", "CLOS" or "MORE", 3 from "LIST".
    void OnChildEvent(const std::string& id, int32_t code);
    // The list's selection (-1 none).
    void Select(int32_t row) { m_selected = row; }
    // Empties and refills the list from the log.
    void Fill();

    const std::vector<Row>& GetRows() const { return m_rows; }
    int32_t GetSelected() const { return m_selected; }
    bool IsListVisible() const { return m_listVisible; }
    bool IsTextVisible() const { return m_textVisible; }
    const std::string& GetText() const { return m_text; }
    bool IsMoreEnabled() const { return m_moreEnabled; }
    bool IsBackEnabled() const { return m_backEnabled; }
    bool IsClosed() const { return m_closed; }

private:
    void ShowDetails();

    DialogHost& m_host;
    ScriptExceptionSource& m_log;
    Callback m_callback;
    std::vector<Row> m_rows;
    int32_t m_selected = -1;
    bool m_listVisible = true;
    bool m_textVisible = false;
    std::string m_text;
    bool m_moreEnabled = true;
    bool m_backEnabled = false;
    bool m_closed = false;
};
