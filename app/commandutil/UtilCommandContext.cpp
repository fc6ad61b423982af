/*
 * Turns a line of text into a running command and keeps what commands share while they run.
 * SplitCommandLine expands references and parts the line, ParseAndRun echoes it, and RunCommand
 * dispatches it or, for a name starting with "@", runs a batch file in a child context whose lines
 * go through ParseAndRun again. The child writes to the same current log but works on copies of
 * the named logs. Background jobs report into logs of their own, which WaitForJobs merges into the
 * current one.
 */
#include "UtilCommandContext.h"

#include "UtilBatchLines.h"
#include "UtilCommandDispatch.h"
#include "UtilCommandServices.h"
#include "config/TextStreamReader.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamFile.h"
#include "threads/CXThreadDelegate.h"
#include "text/CXTextBuilder.h"

#include <cctype>
#include <cstdlib>
#include <string>

UtilCommandContext::UtilCommandContext(ResultsLog* log)
    : m_current(log), m_baselineErrors(log ? uint32_t(log->GetErrorCount()) : 0)
{
}

// The unread bool only sets this constructor apart from the deleted copy constructor. The stop
// flag is a value taken once, and the log stack, the jobs and the failure flag start empty.
UtilCommandContext::UtilCommandContext(const UtilCommandContext& parent, bool)
    : m_current(parent.m_current), m_stop(parent.m_stop.load()), m_folder(parent.m_folder), m_depth(parent.m_depth + 1),
      m_remote(parent.m_remote)
{
    for (const auto& [name, log] : parent.m_named)
        m_named.emplace(name, std::make_unique<ResultsLog>(*log));
    // Counted afresh rather than copied: if the log holds 4 errors by now, the child starts from 4
    // even when its parent started from 1.
    m_baselineErrors = m_current ? uint32_t(m_current->GetErrorCount()) : 0;
}

UtilCommandContext::~UtilCommandContext()
{
    // Members are destroyed in reverse order of declaration, so without this wait m_jobLogs would
    // go before m_jobs and a running job could write into a freed log. The current log must still
    // be alive here, because the reports are added to it.
    WaitForJobs();
}

void UtilCommandContext::PushLog(ResultsLog* log)
{
    // The log is borrowed, not owned, and must outlive its time as the current one. A null log is
    // allowed and silences Log and LogFilled until PopLog.
    m_logStack.push_back(m_current);
    m_current = log;
}

void UtilCommandContext::PopLog()
{
    // A pop without a matching push leaves the current log as it is.
    if (m_logStack.empty())
        return;
    m_current = m_logStack.back();
    m_logStack.pop_back();
}

ResultsLog& UtilCommandContext::NamedLog(const CXString& name)
{
    auto it = m_named.find(name);
    if (it == m_named.end())
        it = m_named.emplace(name, std::make_unique<ResultsLog>()).first;
    // The map holds pointers, so this reference stays good while other names are added.
    return *it->second;
}

bool UtilCommandContext::HasNamedLog(const CXString& name) const
{
    return m_named.count(name) != 0;
}

void UtilCommandContext::AddJob(std::unique_ptr<CXThreadDelegate> job)
{
    m_jobs.push_back(std::move(job));
}

ResultsLog* UtilCommandContext::NewJobLog()
{
    m_jobLogs.push_back(std::make_unique<ResultsLog>());
    // The vector may move its pointers as it grows, but not the logs they point to, so a job can
    // keep this address until WaitForJobs clears them.
    return m_jobLogs.back().get();
}

void UtilCommandContext::WaitForJobs()
{
    // Every job is waited for and destroyed before a log is read, so no job is still writing while
    // its entries are copied. Both lists end up empty, which makes a second call, such as the
    // destructor's, harmless. Without a current log the reports are dropped.
    for (auto& job : m_jobs)
        job->StopAndWait();
    m_jobs.clear();
    for (auto& log : m_jobLogs)
        if (m_current)
            m_current->AddEntriesFrom(*log);
    m_jobLogs.clear();
}

void UtilCommandContext::Log(int32_t level, const char* text)
{
    if (!m_current)
        return;
    CXTextBuilder builder;
    builder.AppendText(text ? text : "");
    m_current->AddEntry(level, nullptr, builder, nullptr);
}

void UtilCommandContext::LogFilled(int32_t level, const char* text, const char* name, const char* value)
{
    if (!m_current)
        return;
    CXTextBuilder builder;
    builder.AppendText(text ? text : "");
    ResultsLog::ReplaceAll(builder, name, value);
    m_current->AddEntry(level, nullptr, builder, nullptr);
}

int32_t UtilCommandContext::RunCommandFrom(const std::vector<CXString>& parameters, size_t first)
{
    // These pointers borrow the text of parameters, which must outlive the command. With {prog,
    // "a", "b", "c"} and first 2, the command sees {prog, "b", "c"} and argc 3.
    std::vector<const char*> argv;
    if (!parameters.empty())
        argv.push_back(parameters[0].Text());
    for (size_t i = first; i < parameters.size(); ++i)
        argv.push_back(parameters[i].Text());
    const int32_t argc = int32_t(argv.size());
    // Three nulls follow the arguments without being counted in argc, so looking up to three
    // places past the last argument finds null instead of leaving the array.
    argv.insert(argv.end(), 3, nullptr);
    return RunCommand(argc, argv.data());
}

int32_t UtilCommandContext::RunCommandTail(int32_t argc, const char* const* argv, int32_t first)
{
    std::vector<const char*> tail;
    // Read without a check, so argv must hold at least the program path. A first at or beyond argc
    // leaves only that path, which RunCommand treats as nothing to run.
    tail.push_back(argv[0]);
    for (int32_t i = first; i < argc; ++i)
        tail.push_back(argv[i]);
    const int32_t count = int32_t(tail.size());
    tail.insert(tail.end(), 3, nullptr);
    return RunCommand(count, tail.data());
}

int32_t UtilCommandContext::RunCommand(int32_t argc, const char* const* argv)
{
    if (argc < 2 || !argv[1])
        return 0;
    if (argv[1][0] != '@')
        return DispatchUtilCommand(*this, argc, argv);
    // A top-level context has depth 0 and each child one more, so twenty files can nest and the
    // next is refused. This is what ends a batch file that runs itself.
    if (m_depth >= kMaxBatchDepth) {
        Log(ResultsLevelError, "Batch recursion too deep.");
        return 1;
    }
    UtilCommandContext child(*this, true);
    // "@job a b" adds "a" to the log "arg0" and "b" to "arg1", which the file can read as
    // $(txt:arg0) and $(txt:arg1). They go into the child's logs, so the caller's own stay
    // unchanged.
    for (int32_t i = 2; i < argc; ++i) {
        const std::string name = "arg" + std::to_string(i - 2);
        ResultsLog& log = child.NamedLog(CXString(name.c_str()));
        CXTextBuilder text;
        text.AppendText(argv[i]);
        log.AddEntry(ResultsLevelInformation, nullptr, text, nullptr);
    }
    const CXString path = ResolveCommandPath(*this, argv[1] + 1);
    const int32_t result = child.RunBatchFile(CXString(argv[0]), path);
    // Only the result and a stop come back from the child; its folder, named logs and failure flag
    // end with it.
    if (child.IsStopped())
        m_stop = true;
    return result;
}

int32_t UtilCommandContext::RunBatchFile(const CXString& programPath, const CXString& path)
{
    CXStreamFile file;
    // A file that exists but cannot be opened gets the same message as a missing one.
    if (!CXFileSystem::Exists(path) || !file.Open(path, CXStreamFile::kModeRead)) {
        LogFilled(ResultsLevelError, "Specified batch file does not exist: \"$(PATH)\"", "$(PATH)", path.Text());
        return -1;
    }
    // CR, LF, CR LF and LF CR each end a line once; a last line needs none.
    UtilBatchLineReader reader(&file, kMaxBatchLine);
    std::string line;
    UtilBatchLineReader::Kind kind = UtilBatchLineReader::Kind::Command;
    // A failing line does not end the file: if the second of three fails, the third still runs and
    // the result is -1.
    bool failed = false;
    // A quit asked for while the file runs (a stop signal among them) ends it
    // after the current line; one asked for before it started (the program
    // quits once its start-up commands are done) does not cut the file short.
    const bool quitBefore = UtilCommandServices::Get().IsQuitRequested();
    auto stopped = [&] { return m_stop || (!quitBefore && UtilCommandServices::Get().IsQuitRequested()); };
    while (reader.Next(line, kind, stopped)) {
        // Lines are bounded and refused as the command endpoint's are.
        if (kind == UtilBatchLineReader::Kind::TooLong) {
            Log(ResultsLevelError, "Command line too long.");
            failed = true;
        } else if (kind == UtilBatchLineReader::Kind::HasNul) {
            Log(ResultsLevelError, "Command line holds a NUL character and is not run.");
            failed = true;
        } else if (ParseAndRun(programPath, line.c_str()) != 0) {
            failed = true;
        }
        // Asked again here because the reader asks only inside very long lines.
        if (stopped())
            break;
    }
    // Set but never cleared here, so a later file that succeeds does not hide an earlier failure.
    if (failed)
        m_failed = true;
    return failed ? -1 : 0;
}

// --- Parsing -------------------------------------------------------------

std::vector<CXString> UtilCommandContext::SplitCommandLine(const CXString& programPath, const char* lineText)
{
    std::vector<CXString> parameters{programPath};
    // A copy, because expansion rewrites the line in place while it is being read.
    std::string line = lineText ? lineText : "";
    size_t at = 0;
    size_t protectedEnd = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t') {
            ++at;
            continue;
        }
        std::string parameter;
        // A quote opens only at the start of a parameter: x"y z" gives the two parameters x"y and
        // z". A closing quote ends the parameter even with no blank after it, so "a"b gives a and
        // b.
        if (c == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                // After an expansion the same position is read again, now holding the value.
                // Inside quotes the value's blanks stay in the parameter.
                if (ExpandParameterReference(*this, line, at, protectedEnd))
                    continue;
                if (line[at] == '"') {
                    closed = true;
                    ++at;
                    break;
                }
                parameter.push_back(line[at++]);
            }
            // The text up to the end of the line still becomes a parameter, and the command still
            // runs.
            if (!closed)
                Log(ResultsLevelError, "Unterminated quoted parameter.");
        } else {
            while (at < line.size()) {
                // Outside quotes the value's blanks part parameters, so a reference to two KUIDs
                // yields two arguments. An empty value still yields one empty parameter.
                if (ExpandParameterReference(*this, line, at, protectedEnd))
                    continue;
                if (line[at] == ' ' || line[at] == '\t')
                    break;
                parameter.push_back(line[at++]);
            }
        }
        parameters.push_back(CXString::Make(parameter.data(), parameter.size()));
    }
    return parameters;
}

int32_t UtilCommandContext::ParseAndRun(const CXString& programPath, const char* lineText)
{
    const std::vector<CXString> parameters = SplitCommandLine(programPath, lineText);
    // A blank line succeeds without an echo.
    if (parameters.size() < 2)
        return 0;
    // The echo reaches replies, report files and the operation log: an
    // account's password (the second argument of "registeraccount", also
    // behind "async", "iferr" and the like) is never shown.
    size_t secret = 0;
    // For "async registeraccount name word" the match is at index 2, so index 4 is masked. The
    // bound ensures that index exists, and 0 means nothing to mask, since the echo loop starts at
    // 2.
    for (size_t i = 1; i + 2 < parameters.size(); ++i)
        if (parameters[i].EqualsTextNoCase("registeraccount"))
            secret = i + 2;
    std::string echo = parameters[1].Text();
    for (size_t i = 2; i < parameters.size(); ++i)
        echo += std::string(" \"") + (i == secret ? "********" : parameters[i].Text()) + "\"";
    Log(ResultsLevelInformation, echo.c_str());
    // Any nonzero result becomes -1, so a repair's 255 can no longer be told from other failures
    // here.
    return RunCommandFrom(parameters, 1) != 0 ? -1 : 0;
}

void CollectLogKUIDs(UtilCommandContext& context, const CXString& logName, KUIDSet& set)
{
    ResultsLog& log = context.NamedLog(logName);
    // Held across the count and the reads, so the indexes stay valid while another thread may add
    // entries. Entries without a subject are passed over, and the set is added to, not cleared.
    log.Lock();
    const uint32_t count = log.GetEntryCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        if (entry.subject)
            set.Insert(entry.subject->GetKUID());
    }
    log.Unlock();
    log.MarkRead();
}

CXString FormatKUIDSetText(const KUIDSet& set)
{
    std::string text;
    for (const KUID& kuid : set) {
        if (!text.empty())
            text.push_back(' ');
        text += kuid.ToString().TextOrEmpty();
    }
    return CXString::Make(text.data(), text.size());
}

namespace {

bool IsNameChar(char c)
{
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// "ed:" set expressions: names joined by + | & - ^, left to right.
bool EvaluateSetExpression(UtilCommandContext& context, const std::string& expression, KUIDSet& result)
{
    size_t at = 0;
    // Starting with a union into the empty result makes the first name load its set. There is no
    // precedence: "a+b&c" means (a+b)&c.
    char pending = '+';
    bool first = true;
    for (;;) {
        // Blanks may surround an operator but not precede the first name: "a - b" is read, " a" is
        // refused.
        if (!first)
            while (at < expression.size() && expression[at] == ' ')
                ++at;
        size_t start = at;
        while (at < expression.size() && IsNameChar(expression[at]))
            ++at;
        if (at == start)
            return false; // a name is missing
        KUIDSet operand;
        // An unknown name makes an empty log rather than an error, so "&" with a misspelt name
        // empties the result. Logs named before a malformed part have already been marked read.
        CollectLogKUIDs(context, CXString(expression.substr(start, at - start).c_str()), operand);
        switch (pending) {
        case '+':
        case '|':
            for (const KUID& k : operand)
                result.Insert(k);
            break;
        case '&': {
            // Built apart, as are the sets for "-" and "^", so that result does not change while
            // it is being walked.
            KUIDSet kept;
            for (const KUID& k : result)
                if (operand.Contains(k))
                    kept.Insert(k);
            result = kept;
            break;
        }
        case '-': {
            KUIDSet kept;
            for (const KUID& k : result)
                if (!operand.Contains(k))
                    kept.Insert(k);
            result = kept;
            break;
        }
        case '^': {
            // Keeps what is in exactly one side: {1,2} ^ {2,3} gives {1,3}.
            KUIDSet either;
            for (const KUID& k : result)
                if (!operand.Contains(k))
                    either.Insert(k);
            for (const KUID& k : operand)
                if (!result.Contains(k))
                    either.Insert(k);
            result = either;
            break;
        }
        }
        first = false;
        while (at < expression.size() && expression[at] == ' ')
            ++at;
        if (at >= expression.size())
            return true;
        // An operator with nothing after it, as in "a+", passes here and fails on the next round,
        // where the name is missing.
        pending = expression[at];
        if (pending != '+' && pending != '|' && pending != '&' && pending != '-' && pending != '^')
            return false;
        ++at;
    }
}

} // namespace

bool ExpandParameterReference(UtilCommandContext& context, std::string& line, size_t p, size_t& protectedEnd)
{
    // False means the line is unchanged and the caller takes the character as it stands.
    if (p < protectedEnd || p + 1 >= line.size() || line[p] != '$' || line[p + 1] != '(')
        return false;
    // The first ")" closes the reference, so references do not nest: "$(a$(b))" asks for the name
    // "a$(b".
    const size_t close = line.find(')', p + 2);
    if (close == std::string::npos)
        return false;
    const std::string name = line.substr(p + 2, close - p - 2);
    std::string value;
    if (name.rfind("env:", 0) == 0) {
        // An unset variable expands to empty text.
        const char* env = std::getenv(name.c_str() + 4);
        value = env ? env : "";
    } else if (name.rfind("dir:", 0) == 0) {
        const std::string which = name.substr(4);
        // Any other folder name leaves the value empty, and the reference disappears from the
        // line.
        if (which == "packages" || which == "builtin" || which == "local")
            value = UtilCommandServices::Get().GetDatabaseFolder(which.c_str()).Text();
    } else if (name.rfind("txt:", 0) == 0) {
        ResultsLog& log = context.NamedLog(CXString(name.c_str() + 4));
        log.Lock();
        const uint32_t count = log.GetEntryCount();
        for (uint32_t i = 0; i < count; ++i) {
            // Entries "one" and "two" give "one two".
            if (i > 0)
                value.push_back(' ');
            value += std::string(log.GetEntry(i).text.View());
        }
        log.Unlock();
        log.MarkRead();
    } else if (name.rfind("ed:", 0) == 0) {
        KUIDSet set;
        if (!EvaluateSetExpression(context, name.substr(3), set))
            return false; // malformed: the reference stays as written
        value = FormatKUIDSetText(set).Text();
    } else {
        // Without a known prefix the whole name is a log's name, and the value is the KUIDs of its
        // subjects, not its text.
        KUIDSet set;
        CollectLogKUIDs(context, CXString(name.c_str()), set);
        value = FormatKUIDSetText(set).Text();
    }
    line.replace(p, close - p + 1, value);
    // In "x $(L) y" with the value "ab", p is 2 and close is 5; four characters are replaced,
    // giving "x ab y" and a protected end of 4. A "$(" within the value therefore stays literal,
    // while a reference right after it is still expanded.
    protectedEnd = p + value.size();
    return true;
}

CXString ResolveCommandPath(const UtilCommandContext& context, const char* text)
{
    std::string path = text ? text : "";
    // Done before the test for a leading "/", so "\a\b" counts as the absolute path "/a/b".
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (!path.empty() && path[0] == '/')
        return CXString(path.c_str());
    // A copy, so appending the path does not alter the context's folder.
    CXString base =
        context.CurrentFolder().IsEmpty() ? UtilCommandServices::Get().GetUserDataFolder() : context.CurrentFolder();
    base.AppendPathComponent(path.c_str());
    return base;
}
