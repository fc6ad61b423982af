#pragma once

#include "fileops/KOBResultsSink.h"
#include "results/ResultsLogEntry.h"
#include "results/ResultsLogListener.h"
#include "sync/CountedMutex.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class TagContainer;

// The leveled messages of one job (a task, a command, a validation run). Any
// thread may write; every operation takes the list's recursive lock. Entries
// only grow until Clear. Listeners hear of every change on the writing thread,
// after the list's lock is released, so a listener that takes locks of its own
// (the operation log) never nests them inside this one.
class ResultsLog : public KOBResultsSink
{
public:
    ResultsLog();
    // Copies the other log's entries, counts, change count and read flag;
    // no subjects, no listeners.
    ResultsLog(const ResultsLog& other);
    ResultsLog& operator=(const ResultsLog&) = delete;
    ~ResultsLog() override;

    // Replaces the entries and counts by the other's; the change count goes
    // up by one instead of being copied. Sends nothing.
    void Assign(const ResultsLog& other);

    // Adds one entry. The subject, when null, is the top of the subject stack
    // (or none). Each tag of the parameters fills every "$(NAME)" of the text,
    // NAME being the tag's name in upper case, one tag after the other. The
    // text is consumed.
    void AddEntry(int32_t level, HolvarPropertyAssetID* subject, CXTextBuilder& text, const TagContainer* parameters);
    // The localised text of a "$" key (or a plain text), filled as AddEntry does.
    void AddMessage(int32_t level, const char* key, const TagContainer* parameters = nullptr,
                    HolvarPropertyAssetID* subject = nullptr);
    // The asset database's way in: a text or "$" key, its parameters, and the
    // asset it is about (the null KUID leaves the subject to the stack).
    void AddEntry(int32_t severity, const CXString& text, const TagContainer& parameters, const KUID& subject) override;
    // Adds a complete entry unchanged.
    void Append(const ResultsLogEntry& entry);
    // Removes every entry; an empty log is left untouched and hears nothing.
    void Clear();

    // The whole log as one text: each entry behind the prefix of its level,
    // then the summary of errors and warnings.
    Zel::PString GetText();
    // Sends every entry, in order, to the thread's current log context (or the
    // operation log when none is open), without its subject.
    void ReplayToCurrent();
    void AddEntriesFrom(ResultsLog& source);
    void AddErrorsFrom(ResultsLog& source);

    void PushSubject(HolvarPropertyAssetID* subject);
    // Each pop answers an earlier push on the same log.
    void PopSubject();
    void MarkRead();

    // Readers may hold the lock while they walk the entries.
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    uint32_t GetEntryCount();
    // With the lock held (or from the thread that alone writes).
    const ResultsLogEntry& GetEntry(uint32_t index) const { return m_entries[index]; }

    int32_t GetWarningCount();
    int32_t GetErrorCount();
    int32_t GetSuccessCount();
    bool IsRead();
    int32_t GetChangeCount();

    void AttachListener(ResultsLogListener* listener);
    void DetachListener(ResultsLogListener* listener);

    // Replaces every occurrence of a placeholder in the text.
    static void ReplaceAll(CXTextBuilder& text, const char* placeholder, const char* value);

private:
    class Hold;

    void AppendLocked(const ResultsLogEntry& entry);
    void Notify(ResultsLogListener::Message message);
    void AddEntriesFiltered(ResultsLog& source, bool errorsOnly);

    mutable CountedMutex m_lock;
    std::deque<ResultsLogEntry> m_entries;
    int32_t m_warningCount = 0;
    int32_t m_errorCount = 0;
    int32_t m_successCount = 0;
    uint8_t m_read = 1;
    int32_t m_changeCount = 0;
    std::vector<CXAutoReference<HolvarPropertyAssetID>> m_subjects;

    // Held while listeners are told; never taken while m_lock is held.
    std::recursive_mutex m_listenerLock;
    std::vector<ResultsLogListener*> m_listeners;
};
