#pragma once

#include "dialogs/DialogHost.h"

#include <functional>
#include <string>
#include <vector>

class ResultsLog;

// The messages of a results log under a title, with error and warning
// prefixes, and whether the user accepted. The log's entries are copied once,
// under its lock, when the dialog opens (other threads may still write).
class DlgResults
{
public:
    using Callback = std::function<void(DlgResults&)>;
    static constexpr float kLineStep = 14.0f, kListHeight = 160.0f;

    DlgResults(DialogHost& host, const std::string& title, ResultsLog& log, Callback callback, int32_t titleLines,
               bool mayAccept);

    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    bool IsAccepted() const { return m_accepted; }
    bool IsClosed() const { return m_closed; }
    const std::vector<std::string>& GetLines() const { return m_lines; }
    const std::string& GetTitle() const { return m_title; }
    float GetListOffset() const { return m_extra; }
    float GetListHeight() const { return kListHeight - m_extra; }
    int32_t GetLeftOverlay() const { return m_left; }
    int32_t GetRightOverlay() const { return m_right; }

private:
    DialogHost& m_host;
    Callback m_callback;
    std::string m_title;
    bool m_mayAccept;
    bool m_accepted = false;
    bool m_closed = false;
    float m_extra = 0.0f;
    std::vector<std::string> m_lines;
    int32_t m_left = 5, m_right = 0;
};
