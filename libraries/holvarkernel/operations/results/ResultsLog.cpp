/*
 * Collects messages with a level and an optional subject, counts them by level and tells listeners
 * about changes. Additions meet in AppendLocked, which stores the entry and updates the counters
 * and the read mark under the entry lock; Notify follows once that lock is released. Listeners
 * have a second, recursive lock of their own, so they can call back into the log while being told.
 * Operations that pass entries on to another log or context work from a copy, so no entry lock is
 * held across the hand-over.
 */
#include "results/ResultsLog.h"

#include "containers/TagContainer.h"
#include "results/VoskLogContext.h"
#include "oplog/KOBLog.h"

#include <cstring>
#include <string>

// Scoped ownership of a log's entry lock. It takes a const log so that the copy constructor can
// lock its source.
class ResultsLog::Hold
{
public:
    explicit Hold(const ResultsLog& log) : m_mutex(log.m_lock) { m_mutex.Lock(); }
    ~Hold() { m_mutex.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CountedMutex& m_mutex;
};

namespace {

const char* PrefixKey(int32_t level)
{
    switch (level) {
    case ResultsLevelWarning:
        return "$results_log_warning";
    case ResultsLevelError:
        return "$results_log_error";
    // Success entries have no prefix of their own and read like normal ones.
    default:
        return "$results_log_normal";
    }
}

} // namespace

ResultsLog::ResultsLog() = default;

ResultsLog::ResultsLog(const ResultsLog& other)
{
    // Listeners and the subject stack are not copied: the new log starts with nobody attached and
    // no current subject.
    Hold hold(other);
    m_entries = other.m_entries;
    m_warningCount = other.m_warningCount;
    m_errorCount = other.m_errorCount;
    m_successCount = other.m_successCount;
    m_changeCount = other.m_changeCount;
    m_read = other.m_read;
}

ResultsLog::~ResultsLog()
{
    // Taken out first: a listener that hears of the end detaches itself.
    std::lock_guard<std::recursive_mutex> hold(m_listenerLock);
    // With the member list already empty, a detach call made from inside the message finds nothing
    // to erase and cannot disturb this loop. The recursive lock lets that call through on the same
    // thread.
    std::vector<ResultsLogListener*> listeners;
    listeners.swap(m_listeners);
    for (ResultsLogListener* listener : listeners)
        listener->HandleResultsLogMessage(ResultsLogListener::Message::ListDestroyed, this);
}

void ResultsLog::Assign(const ResultsLog& other)
{
    // Assigning a log to itself would otherwise lock the same log twice and count as a change.
    if (&other == this)
        return;
    Hold mine(*this);
    {
        Hold theirs(other);
        m_entries = other.m_entries;
        m_warningCount = other.m_warningCount;
        m_errorCount = other.m_errorCount;
        m_successCount = other.m_successCount;
    }
    // Counts on from this log's own number instead of taking the other's, so someone comparing
    // change counts notices the new contents. Listeners are not notified here.
    ++m_changeCount;
    m_read = other.m_read;
}

void ResultsLog::ReplaceAll(CXTextBuilder& text, const char* placeholder, const char* value)
{
    const size_t n = std::strlen(placeholder);
    // An empty placeholder matches at every position, and with an empty value the loop would never
    // advance.
    if (n == 0)
        return;
    const size_t valueLength = value ? std::strlen(value) : 0;
    uint64_t from = 0;
    for (;;) {
        const std::string_view view = text.View();
        const size_t at = view.find(placeholder, from, n);
        if (at == std::string_view::npos)
            return;
        text.Splice(at, n, value ? value : "", valueLength);
        // Continues behind the inserted value, so a value that contains its own placeholder is not
        // expanded again. In "a $(X) b" with the value "$(X)1" the match is at 2 and the search
        // resumes at 7.
        from = at + valueLength;
    }
}

void ResultsLog::AddEntry(int32_t level, HolvarPropertyAssetID* subject, CXTextBuilder& text,
                          const TagContainer* parameters)
{
    {
        Hold hold(*this);
        ResultsLogEntry entry;
        entry.level = level;
        // A subject passed in wins over the stack; otherwise the innermost pushed subject is used,
        // and with an empty stack the entry has none.
        if (subject)
            entry.subject = CXAutoReference<HolvarPropertyAssetID>::Share(subject);
        else if (!m_subjects.empty())
            entry.subject = m_subjects.back();
        if (parameters) {
            const uint64_t count = parameters->GetTagCount();
            for (uint64_t i = 0; i < count; ++i) {
                const Zel::PString name = parameters->GetTagName(i);
                // Parameter names are upper-cased for the match, so "path" fills $(PATH).
                // Placeholders with no matching parameter stay in the text as they are.
                std::string placeholder = "$(";
                for (const char* c = name.TextOrEmpty(); *c; ++c)
                    placeholder.push_back(*c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c);
                placeholder.push_back(')');
                const Zel::PString value = parameters->GetString(name);
                ReplaceAll(text, placeholder.c_str(), value.TextOrEmpty());
            }
        }
        entry.text = std::move(text);
        AppendLocked(entry);
    }
    // The text was moved into the entry, so the caller's builder is handed back empty and cannot
    // be added a second time.
    text = CXTextBuilder();
    Notify(ResultsLogListener::Message::ListUpdated);
}

void ResultsLog::AddMessage(int32_t level, const char* key, const TagContainer* parameters,
                            HolvarPropertyAssetID* subject)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    AddEntry(level, subject, text, parameters);
}

void ResultsLog::AddEntry(int32_t severity, const CXString& text, const TagContainer& parameters, const KUID& subject)
{
    CXTextBuilder builder = CXTextBuilder::InitFromTextTag(text.Text());
    // The entry takes its own share of this object, so the reference from its creation is given up
    // after the call.
    HolvarPropertyAssetID* about = subject.IsNull() ? nullptr : new HolvarPropertyAssetID(Zel::PString(""), subject);
    AddEntry(severity, about, builder, parameters.IsNull() ? nullptr : &parameters);
    if (about)
        about->Release();
}

// The caller must hold the entry lock and notify after releasing it. Levels other than warning,
// error and success raise no counter, but any new entry makes the log unread.
void ResultsLog::AppendLocked(const ResultsLogEntry& entry)
{
    m_entries.push_back(entry);
    if (entry.level == ResultsLevelWarning)
        ++m_warningCount;
    else if (entry.level == ResultsLevelError)
        ++m_errorCount;
    else if (entry.level == ResultsLevelSuccess)
        ++m_successCount;
    m_read = 0;
    ++m_changeCount;
}

void ResultsLog::Append(const ResultsLogEntry& entry)
{
    {
        Hold hold(*this);
        AppendLocked(entry);
    }
    Notify(ResultsLogListener::Message::ListUpdated);
}

void ResultsLog::Clear()
{
    {
        Hold hold(*this);
        // Clearing an empty log is no change: the change count and the read mark stay, and
        // listeners hear nothing.
        if (m_entries.empty())
            return;
        m_entries.clear();
        m_warningCount = m_errorCount = m_successCount = 0;
        m_read = 1;
        ++m_changeCount;
    }
    Notify(ResultsLogListener::Message::ListUpdated);
}

Zel::PString ResultsLog::GetText()
{
    Hold hold(*this);
    // Producing the text counts as reading the log, but not as a change.
    m_read = 1;
    CXTextBuilder out;
    int32_t errors = 0;
    int32_t warnings = 0;
    for (ResultsLogEntry& entry : m_entries) {
        CXTextBuilder line = CXTextBuilder::InitFromTextTag(PrefixKey(entry.level));
        ReplaceAll(line, "$(MESSAGE)", entry.text.Text());
        out.AppendBuilder(line);
        out.AppendChar('\n');
        if (entry.level == ResultsLevelError)
            ++errors;
        else if (entry.level == ResultsLevelWarning)
            ++warnings;
    }
    // Two errors and one warning give three lines, each ended by a newline, then the summary with
    // 2 and 1 filled in and no newline after it.
    CXTextBuilder summary = CXTextBuilder::InitFromTextTag("$results_log_summary");
    ReplaceAll(summary, "$(ERROR_COUNT)", std::to_string(errors).c_str());
    ReplaceAll(summary, "$(WARNING_COUNT)", std::to_string(warnings).c_str());
    out.AppendBuilder(summary);
    return Zel::PString(out.Text(), uint32_t(out.Length()));
}

void ResultsLog::ReplayToCurrent()
{
    // Copied first: the context may lead to the operation log, whose lock
    // must not be taken inside this one.
    std::deque<ResultsLogEntry> copy;
    {
        Hold hold(*this);
        m_read = 1;
        copy = m_entries;
    }
    // Subjects are not passed on; the context receives the level and the finished text with a null
    // KUID.
    for (ResultsLogEntry& entry : copy)
        VoskLogContext::LogToCurrent(entry.level, entry.text.Text(), KUID::Null());
    // Marked again because the replay may lead back into this log, and an entry added there would
    // have set it unread.
    MarkRead();
}

void ResultsLog::AddEntriesFiltered(ResultsLog& source, bool errorsOnly)
{
    // The copy lets go of the source's lock before this log's lock is taken, and keeps the loop
    // finite when a log is added to itself.
    std::deque<ResultsLogEntry> copy;
    {
        Hold hold(source);
        // The whole source counts as read, even when only its errors are taken over.
        source.m_read = 1;
        copy = source.m_entries;
    }
    for (ResultsLogEntry& entry : copy) {
        if (errorsOnly && entry.level != ResultsLevelError)
            continue;
        // An entry without a subject picks up this log's current one. Its text is already filled
        // in, so no parameters are passed, and listeners are told once per entry.
        AddEntry(entry.level, entry.subject.Get(), entry.text, nullptr);
    }
}

void ResultsLog::AddEntriesFrom(ResultsLog& source)
{
    AddEntriesFiltered(source, false);
}

void ResultsLog::AddErrorsFrom(ResultsLog& source)
{
    AddEntriesFiltered(source, true);
}

void ResultsLog::PushSubject(HolvarPropertyAssetID* subject)
{
    Hold hold(*this);
    m_subjects.push_back(CXAutoReference<HolvarPropertyAssetID>::Share(subject));
}

void ResultsLog::PopSubject()
{
    Hold hold(*this);
    // A pop without a matching push is ignored.
    if (!m_subjects.empty())
        m_subjects.pop_back();
}

void ResultsLog::MarkRead()
{
    Hold hold(*this);
    m_read = 1;
}

uint32_t ResultsLog::GetEntryCount()
{
    Hold hold(*this);
    return uint32_t(m_entries.size());
}

int32_t ResultsLog::GetWarningCount()
{
    Hold hold(*this);
    return m_warningCount;
}

int32_t ResultsLog::GetErrorCount()
{
    Hold hold(*this);
    return m_errorCount;
}

int32_t ResultsLog::GetSuccessCount()
{
    Hold hold(*this);
    return m_successCount;
}

bool ResultsLog::IsRead()
{
    Hold hold(*this);
    return m_read != 0;
}

int32_t ResultsLog::GetChangeCount()
{
    Hold hold(*this);
    return m_changeCount;
}

void ResultsLog::AttachListener(ResultsLogListener* listener)
{
    std::lock_guard<std::recursive_mutex> hold(m_listenerLock);
    // The pointer is not owned, so a listener must detach before it is destroyed. Attaching twice
    // means being called twice, and each detach removes one registration.
    m_listeners.push_back(listener);
}

void ResultsLog::DetachListener(ResultsLogListener* listener)
{
    std::lock_guard<std::recursive_mutex> hold(m_listenerLock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (*it == listener) {
            m_listeners.erase(it);
            return;
        }
    }
}

void ResultsLog::Notify(ResultsLogListener::Message message)
{
    // Held during the calls, so a detach from another thread waits for the round to finish and its
    // listener is not called afterwards.
    std::lock_guard<std::recursive_mutex> hold(m_listenerLock);
    // An index is used because a listener may attach another during the call, which can move the
    // vector's storage; the newcomer is then reached in the same round.
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->HandleResultsLogMessage(message, this);
}
