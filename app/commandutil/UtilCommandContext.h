#pragma once

#include "kuid/KUIDSet.h"
#include "results/ResultsLog.h"
#include "text/CXString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CXThreadDelegate;

struct CXStringLess
{
    bool operator()(const CXString& a, const CXString& b) const { return a.View() < b.View(); }
};

// Where the commands of one session, batch file, job or command-line option
// run: the log their messages go to, the folder relative paths start from,
// the named logs of "set" and the $(...) references, pending "async" jobs,
// the batch depth and the stop flag. One thread uses a context at a time.
class UtilCommandContext
{
public:
    static constexpr uint32_t kMaxBatchDepth = 20;
    // A batch file's line holds at most this many bytes, as a line sent to
    // the command endpoint does; a longer one is reported and not run.
    static constexpr size_t kMaxBatchLine = size_t(1) << 20;

    // A top-level context writing to the given log.
    explicit UtilCommandContext(ResultsLog* log);
    // A child: the parent's current log, stop flag, folder and copies of its
    // named logs; no jobs; one level deeper.
    explicit UtilCommandContext(const UtilCommandContext& parent, bool child);
    ~UtilCommandContext();
    UtilCommandContext(const UtilCommandContext&) = delete;
    UtilCommandContext& operator=(const UtilCommandContext&) = delete;

    // Splits the line into parameters (expanding $(...) references), echoes
    // it at level 1 and runs it: 0 when nothing ran or it succeeded, -1 when
    // it failed.
    int32_t ParseAndRun(const CXString& programPath, const char* line);
    // The program path, then the line's parameters: blanks and tabs part them,
    // double quotes hold them together, and $(...) references are expanded
    // (their results are not expanded again). An unterminated quote is logged.
    std::vector<CXString> SplitCommandLine(const CXString& programPath, const char* line);
    int32_t RunCommandFrom(const std::vector<CXString>& parameters, size_t first);
    int32_t RunCommandTail(int32_t argc, const char* const* argv, int32_t first);
    int32_t RunCommand(int32_t argc, const char* const* argv);
    int32_t RunBatchFile(const CXString& programPath, const CXString& path);
    // Waits for the "async" jobs in the order started, then adds what each
    // reported to the current log.
    void WaitForJobs();

    ResultsLog* CurrentLog() const { return m_current; }
    void PushLog(ResultsLog* log);
    void PopLog();
    // The named log, made empty when absent.
    ResultsLog& NamedLog(const CXString& name);
    bool HasNamedLog(const CXString& name) const;

    const CXString& CurrentFolder() const { return m_folder; }
    void SetCurrentFolder(const CXString& folder) { m_folder = folder; }
    // An "async" job sets its caller's flag from its own thread.
    bool IsStopped() const { return m_stop.load(); }
    void Stop() { m_stop.store(true); }
    bool HasFailed() const { return m_failed; }
    uint32_t Depth() const { return m_depth; }
    // Commands that came over the endpoint from another process; children
    // inherit it. Commands that act on the user's files outright refuse them.
    bool IsRemote() const { return m_remote; }
    void SetRemote(bool remote) { m_remote = remote; }
    uint32_t BaselineErrors() const { return m_baselineErrors; }
    // A log the context keeps for one "async" job until "sync" reports it:
    // the job never writes into a line's log the session may have released.
    ResultsLog* NewJobLog();
    void AddJob(std::unique_ptr<CXThreadDelegate> job);
    // Adds a plain text entry to the current log.
    void Log(int32_t level, const char* text);
    // The same with every occurrence of the parameter name (such as
    // "$(PATH)") in the text replaced by the value.
    void LogFilled(int32_t level, const char* text, const char* name, const char* value);

private:
    ResultsLog* m_current;
    std::atomic<bool> m_stop{false};
    std::map<CXString, std::unique_ptr<ResultsLog>, CXStringLess> m_named;
    CXString m_folder;
    std::vector<std::unique_ptr<CXThreadDelegate>> m_jobs;
    std::vector<std::unique_ptr<ResultsLog>> m_jobLogs;
    uint32_t m_depth = 0;
    uint32_t m_baselineErrors = 0;
    bool m_failed = false;
    bool m_remote = false;
    std::vector<ResultsLog*> m_logStack;
};

// A reference at the position ("$(" ... ")") expanded in place; the text up to
// the protected end came from an expansion and is not expanded again.
bool ExpandParameterReference(UtilCommandContext& context, std::string& line, size_t position, size_t& protectedEnd);
// The asset subjects of a named log (made when absent), marked read.
void CollectLogKUIDs(UtilCommandContext& context, const CXString& logName, KUIDSet& set);
// The KUIDs in set order, each as its text, one blank apart.
CXString FormatKUIDSetText(const KUIDSet& set);
// A path a user gave: kept as given when absolute (a leading "/"), otherwise
// below the context's folder, or the user data folder when that is empty.
// Letter case is kept: on this file system it names another file.
CXString ResolveCommandPath(const UtilCommandContext& context, const char* text);
