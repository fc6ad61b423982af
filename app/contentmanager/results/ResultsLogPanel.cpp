/*
 * Turns log entries into tree rows and acts on the selected ones: copying, jumping between errors,
 * naming their assets. Refresh compares the log's revision with m_seenRevision and does nothing
 * when they match, so it is cheap to poll; setting m_seenRevision to -1 is how the other methods
 * force a new read. m_levels and m_subjects run parallel to the rows, index for index, and must
 * change with them. A log is either attached through SetResultsLog, owned or borrowed, or replaced
 * by the global log, which the panel never owns.
 */
#include "results/ResultsLogPanel.h"

#include "Win32Clipboard.h"
#include "oplog/KOBLog.h"
#include "oplog/KOBLogEntry.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "tasks/CXMessage.h"
#include "time/CXTime.h"

#include <cstring>

namespace {

constexpr int32_t kAlt = 8;
constexpr char16_t kUpArrow = 30;
constexpr char16_t kDownArrow = 31;

// A row text that begins with a KUID's angle-bracket form names that asset.
KUID KUIDAtStart(const std::string& text)
{
    if (text.empty() || text[0] != '<')
        return KUID::Null();
    const size_t end = text.find('>');
    if (end == std::string::npos)
        return KUID::Null();
    // The closing bracket is part of what is parsed: in "<kuid:1:2> is missing" it is found at
    // index 9, so the first 10 characters are taken.
    return KUID::Parse(text.substr(0, end + 1).c_str(), true);
}

void PutOnClipboard(const std::string& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // The clipboard wants a movable global block, and CF_TEXT ends at a null byte, hence the one
    // byte more than the text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block) {
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            // The block is unlocked before it is handed over. Once this call succeeds the system
            // owns the memory, so it must not be freed here.
            SetClipboardData(CF_TEXT, block);
        }
    }
    CloseClipboard();
}

} // namespace

ResultsLogPanel::ResultsLogPanel()
{
    SetFullRowSelection(true);
}

ResultsLogPanel::~ResultsLogPanel()
{
    if (m_ownsLog)
        delete m_log;
}

void ResultsLogPanel::ClearRows()
{
    BeginUpdate();
    RemoveAllRows();
    EndUpdate();
    // Emptied together with the rows, or RowLevel and SelectedSubjects would answer for rows that
    // are gone.
    m_levels.clear();
    m_subjects.clear();
}

void ResultsLogPanel::SetResultsLog(ResultsLog* log, bool owns)
{
    ClearRows();
    // A new log may happen to have the same change count as the old one; -1 makes the Refresh
    // below read it regardless.
    m_seenRevision = -1;
    // Passing the current log again must not delete it; then only the ownership changes.
    if (m_ownsLog && m_log != log)
        delete m_log;
    m_log = log;
    m_ownsLog = log && owns;
    m_global = false;
    Refresh();
}

void ResultsLogPanel::ShowGlobalLog()
{
    ClearRows();
    m_seenRevision = -1;
    if (m_ownsLog)
        delete m_log;
    m_log = nullptr;
    m_ownsLog = false;
    m_global = true;
}

int32_t ResultsLogPanel::RowLevel(int32_t row) const
{
    // A row without a stored level gives 0, which no error search matches and LevelMark shows as
    // '?'.
    return row >= 0 && size_t(row) < m_levels.size() ? m_levels[size_t(row)] : 0;
}

char ResultsLogPanel::LevelMark(int32_t level)
{
    switch (level) {
    case 1:
        return ';';
    case 2:
        return '!';
    case 3:
        return '-';
    case 4:
        return '+';
    default:
        return '?';
    }
}

void ResultsLogPanel::Refresh()
{
    if (m_global) {
        RefreshGlobal();
        return;
    }
    if (!m_log) {
        if (GetRowCount() > 0)
            ClearRows();
        return;
    }
    // The count is taken before the entries are read. An entry added in between is shown now and,
    // as the count has moved on, read again next time rather than missed.
    const int32_t revision = m_log->GetChangeCount();
    if (revision == m_seenRevision)
        return;
    m_seenRevision = revision;

    struct Visible
    {
        int32_t level;
        std::string text;
        KUID subject;
    };
    // Entries are copied out under the log's lock and the rows are changed after Unlock, so a
    // writing task does not wait for the view.
    std::vector<Visible> visible;
    m_log->Lock();
    m_log->MarkRead();
    const uint32_t count = m_log->GetEntryCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ResultsLogEntry& entry = m_log->GetEntry(i);
        if (!m_viewWarnings && entry.level != 3)
            continue;
        visible.push_back(Visible{entry.level, std::string(entry.text.View()),
                                  entry.subject ? entry.subject->GetKUID() : KUID::Null()});
    }
    m_log->MarkRead();
    m_log->Unlock();
    m_lastRefresh = CXUnixTimeMillis();

    // Rows that still match stay untouched, with their selection.
    size_t same = 0;
    // Counts the leading rows that agree in level and text. With rows A, B, C and entries A, B, D,
    // same becomes 2: C is removed and D is inserted at row 2.
    while (same < visible.size() && same < size_t(GetRowCount()) && m_levels[same] == visible[same].level &&
           GetRowText(int32_t(same)).View() == visible[same].text)
        ++same;
    BeginUpdate();
    while (size_t(GetRowCount()) > same)
        RemoveRow(GetRowCount() - 1);
    // Cut back to the kept rows so that the push_back calls below land on the same index as the
    // inserted row.
    m_levels.resize(same);
    m_subjects.resize(same);
    for (size_t i = same; i < visible.size(); ++i) {
        InsertRow(int32_t(i), 0, CXString(visible[i].text.data(), visible[i].text.size()), 0, false);
        m_levels.push_back(visible[i].level);
        m_subjects.push_back(visible[i].subject);
    }
    EndUpdate();
}

void ResultsLogPanel::RefreshGlobal()
{
    KOBLog& log = KOBLog::Get();
    const int32_t revision = log.GetSerial();
    if (revision == m_seenRevision)
        return;
    m_seenRevision = revision;
    // Every row is rebuilt here, with no comparison against the rows already shown. The entry's
    // depth becomes the row's tree depth, where a single log's rows all use 0.
    ClearRows();
    BeginUpdate();
    KOBLogIterator it(log);
    for (it.Begin(); it.IsValid(); it.Next()) {
        const KOBLogEntry& entry = it.Get();
        if (!m_viewWarnings && entry.level != 3)
            continue;
        InsertRow(GetRowCount(), entry.depth, CXString(entry.text.data(), entry.text.size()), 0, false);
        m_levels.push_back(entry.level);
        m_subjects.push_back(entry.kuid);
    }
    it.End();
    EndUpdate();
    m_lastRefresh = CXUnixTimeMillis();
}

void ResultsLogPanel::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("update-command-status")) {
        const CXString& command = message.GetParameter(0);
        if (command.EqualsText("edit-copy")) {
            // A status query only answers whether the command applies now: copying needs at least
            // one selected row. Nothing is copied here.
            result = CountSelectedRows() > 0 ? CXResultOK : CXResultWrongState;
            return;
        }
        if (command.EqualsText("toggle-view-warnings")) {
            result = m_viewWarnings ? CXResultOK : CXResultWrongState;
            return;
        }
    }
    if (message.Is("edit-copy")) {
        PutOnClipboard(CopyText());
        result = CXResultOK;
        return;
    }
    if (message.Is("toggle-view-warnings")) {
        m_viewWarnings = !m_viewWarnings;
        // The filter is not part of the log's revision, so without this reset Refresh would see no
        // change and keep the old rows.
        m_seenRevision = -1;
        Refresh();
        result = CXResultOK;
        return;
    }
    UITreeView::HandleMessage(result, message);
}

bool ResultsLogPanel::TextInput(const char16_t* text, int32_t bytes, int32_t modifiers)
{
    // Two bytes are exactly one UTF-16 unit, so only a single key is taken as a jump, never longer
    // text.
    if (bytes == 2 && (modifiers & kAlt)) {
        if (text[0] == kUpArrow) {
            SelectPreviousError();
            return true;
        }
        if (text[0] == kDownArrow) {
            SelectNextError();
            return true;
        }
    }
    return UITreeView::TextInput(text, bytes, modifiers);
}

void ResultsLogPanel::SelectNextError()
{
    // The search starts after the last selected row. With rows 2 and 5 selected it begins at row
    // 6; with none selected, -1 + 1 makes it begin at row 0. If no error follows, the selection
    // stays as it is.
    int32_t last = -1;
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        if (IsRowSelected(i))
            last = i;
    }
    for (int32_t i = last + 1; i < GetRowCount(); ++i) {
        if (RowLevel(i) == 3) {
            BeginUpdate();
            SetAllSelected(false);
            SetRowSelected(i, true);
            EndUpdate();
            ScrollRowIntoView(i, 0);
            return;
        }
    }
}

void ResultsLogPanel::SelectPreviousError()
{
    int32_t first = -1;
    // Stops at the first selected row, as the search goes upwards from there. Without a selection
    // there is no starting point and nothing happens.
    for (int32_t i = 0; i < GetRowCount() && first < 0; ++i) {
        if (IsRowSelected(i))
            first = i;
    }
    if (first < 0)
        return;
    for (int32_t i = first - 1; i >= 0; --i) {
        if (RowLevel(i) == 3) {
            BeginUpdate();
            SetAllSelected(false);
            SetRowSelected(i, true);
            EndUpdate();
            ScrollRowIntoView(i, 0);
            return;
        }
    }
}

std::string ResultsLogPanel::CopyText() const
{
    std::string text;
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        if (!IsRowSelected(i))
            continue;
        // A selected error row "File missing" becomes "- File missing" and a line feed.
        text += LevelMark(RowLevel(i));
        text += ' ';
        text += std::string(GetRowText(i).View());
        text += '\n';
    }
    return text;
}

std::vector<KUID> ResultsLogPanel::SelectedSubjects() const
{
    std::vector<KUID> out;
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        if (!IsRowSelected(i))
            continue;
        // The subject stored with the entry wins; the row's text is parsed only when there is
        // none. Rows that name no asset either way are left out, so the result can be shorter than
        // the selection.
        KUID subject = size_t(i) < m_subjects.size() ? m_subjects[size_t(i)] : KUID::Null();
        if (subject.IsNull())
            subject = KUIDAtStart(std::string(GetRowText(i).View()));
        if (!subject.IsNull())
            out.push_back(subject);
    }
    return out;
}
