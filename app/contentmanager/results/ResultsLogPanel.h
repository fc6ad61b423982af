#pragma once

#include "kuid/KUID.h"
#include "views/UITreeView.h"

#include <cstdint>
#include <string>
#include <vector>

class ResultsLog;

// The rows of one results log (a content task's, a script debugger's) or, in
// global mode, of the program-wide operation log, one row per entry with its
// level. Rows that did not change are never rebuilt, so a growing log only
// appends rows and the selection survives while a task writes. With "view
// warnings" off only errors (level 3) are shown. Alt+Up and Alt+Down jump
// between error rows; "edit-copy" puts the selected rows on the clipboard as
// "%c %s\n" lines with the level's mark (";", "!", "-", "+", "?").
// Main thread; the log is read under its own lock.
class ResultsLogPanel : public UITreeView
{
public:
    ResultsLogPanel();
    ~ResultsLogPanel() override;

    void SetResultsLog(ResultsLog* log, bool owns);
    void ShowGlobalLog();
    void Refresh() override;
    ResultsLog* GetResultsLog() const { return m_log; }
    bool IsGlobal() const { return m_global; }
    bool IsViewingWarnings() const { return m_viewWarnings; }
    int64_t LastRefreshMillis() const { return m_lastRefresh; }

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    bool TextInput(const char16_t* text, int32_t bytes, int32_t modifiers) override;

    void SelectNextError();
    void SelectPreviousError();
    // The text "edit-copy" puts on the clipboard.
    std::string CopyText() const;
    // The assets the selected rows name, in row order (duplicates kept).
    std::vector<KUID> SelectedSubjects() const;
    int32_t RowLevel(int32_t row) const;
    static char LevelMark(int32_t level);

private:
    void ClearRows();
    void RefreshGlobal();

    ResultsLog* m_log = nullptr;
    bool m_ownsLog = false;
    bool m_global = false;
    int32_t m_seenRevision = -1;
    bool m_viewWarnings = true;
    int64_t m_lastRefresh = 0;
    std::vector<int32_t> m_levels;
    std::vector<KUID> m_subjects;
};
