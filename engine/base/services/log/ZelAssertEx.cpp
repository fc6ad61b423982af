/*
 * Turns a failed assertion into a log line, a report and the choice to go on or throw. AssertInit
 * leaves the site in process-wide atomics; Raise picks it up, formats the message and asks
 * ShowFatalError, where 1 means abort. Two flags steer this: g_reportEnabled is down while a
 * report is up, and g_abortChosen, once set, is never cleared, so later reports answer abort and
 * RunGuarded declines to run. FatalError goes round all of this and ends the process.
 */
#include "log/ZelAssertEx.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "log/ZelLogChannel.h"

namespace Zel {

namespace {

// The pending site, one for the process.
std::atomic<const char*> g_siteFile{nullptr};
std::atomic<int32_t> g_siteLine{0};
std::atomic<const char*> g_siteReason{nullptr};

std::atomic<bool> g_reportEnabled{true};
std::atomic<bool> g_abortChosen{false};
std::atomic<uint32_t> g_guardedRuns{0};
std::atomic<bool> g_shutdownBusy{false};
std::atomic<bool> g_startupBusy{false};
std::atomic<FatalErrorWindowFunction> g_window{nullptr};
std::atomic<MessageBoxFunction> g_messageBox{nullptr};

// Made at its first use, which may be a report before the first guarded run.
std::mutex& ReportLock()
{
    // Never deleted, so a report made while static objects are being destroyed still finds it.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void ShowMessageBox(const char* text, const char* caption)
{
    if (MessageBoxFunction box = g_messageBox.load()) {
        box(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void LogError(const char* format, const char* text)
{
    LogChannel* channel = ExceptionHandlerChannel();
    if (channel->PassesErrorFilter())
        channel->Write(LogErr, format, text);
}

} // namespace

void AssertInit(const char* file, int32_t line, const char* reason)
{
    LogChannel* channel = ExceptionHandlerChannel();
    if (channel->PassesErrorFilter())
        channel->Write(LogErr, "AssertInit %s(%d): reason: %s", file ? file : "", line, reason ? reason : "");
    g_siteFile.store(file);
    g_siteLine.store(line);
    g_siteReason.store(reason);
}

bool AssertEx::Raise(const char* format, ...)
{
    AssertEx failure(g_siteFile.load(), g_siteLine.load(), g_siteReason.load());
    // With reporting off, the exception leaves with its site but without the formatted message.
    if (!g_reportEnabled.load())
        throw failure;
    va_list args;
    va_start(args, format);
    failure.FormatTextV(format, args);
    va_end(args);
    if (ShowFatalError(failure) != 1)
        return true;
    throw failure;
}

int32_t FatalErrorWindow(const Exception& exception)
{
    if (FatalErrorWindowFunction window = g_window.load())
        return window(exception);
    return 0;
}

void SetFatalErrorWindow(FatalErrorWindowFunction window)
{
    g_window.store(window);
}

int32_t ShowFatalError(const Exception& exception)
{
    // A report raised from inside the window gets abort here, before it could wait for the lock
    // its own thread holds.
    if (!g_reportEnabled.load())
        return 1;
    g_reportEnabled.store(false);
    std::lock_guard<std::mutex> hold(ReportLock());
    // Threads that passed the first test together queue at the lock; those that come after an
    // abort leave without a window.
    if (g_abortChosen.load())
        return 1;
    LogError("** EXCEPTION **\n   %s\n", exception.GetText());
    int32_t result;
    try {
        result = FatalErrorWindow(exception);
        if (result == 1)
            g_abortChosen.store(true);
    } catch (...) {
        // A window that throws counts as an abort.
        ShowMessageBox("An error occurred trying to display the fatal error window! (0)", "Fatal Error");
        g_abortChosen.store(true);
        result = 1;
    }
    // Only a continue answer brings reporting back; after an abort Raise throws from then on.
    if (!g_abortChosen.load())
        g_reportEnabled.store(true);
    return result;
}

void CriticalShutdown()
{
    // The exchange lets one caller in; a call made meanwhile, even from the log sink, returns
    // instead of recursing.
    if (g_shutdownBusy.exchange(true))
        return;
    // An exception leaving here would keep the busy flag set and shut out later calls.
    try {
        LogError("%s", "Critical Shutdown ...");
    } catch (...) {
    }
    LogFlushSink();
    g_shutdownBusy.store(false);
}

void CriticalStartup()
{
    LogFlushSink();
    if (g_startupBusy.exchange(true))
        return;
    try {
        LogError("%s", "Critical Startup ...");
    } catch (...) {
    }
    g_startupBusy.store(false);
}

int64_t RunGuarded(int64_t (*function)(void*), void* argument)
{
    if (g_abortChosen.load())
        return 0;
    // The first run only creates the lock ahead of need; it does not take it.
    if (g_guardedRuns.fetch_add(1) == 0)
        ReportLock();
    return function(argument);
}

bool AbortChosen()
{
    return g_abortChosen.load();
}

void DebugBreak()
{
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("int3");
#else
    std::raise(SIGTRAP);
#endif
}

void FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String message;
    message.FormatV(format, args);
    va_end(args);
    // The program ends on it: an error line, not a warning.
    HolvarChannel()->Write(LogErr, "%s", message.Text());
    ShowMessageBox(message.Text(), "Error");
    // _exit runs no exit handlers and flushes no streams, so pending output is pushed out first.
    std::fflush(nullptr);
    ::_exit(1);
}

void SetMessageBoxFunction(MessageBoxFunction function)
{
    g_messageBox.store(function);
}

} // namespace Zel
