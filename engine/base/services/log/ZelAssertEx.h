#pragma once

#include <cstdint>

#include "system/ZelException.h"

namespace Zel {

// What a failed assertion raises. An assertion site runs CriticalShutdown,
// AssertInit, AssertEx::Raise and CriticalStartup in that order (ZEL_ASSERT);
// the report answers continue, so execution goes on after the site. The
// exception is thrown only for a failure while a report is up, or once a
// report has chosen to abort.
class AssertEx : public Exception
{
public:
    AssertEx(const char* file, int32_t line, const char* reason) : Exception(file, line, reason) {}

    const char* GetTypeName() const override { return "Assertion"; }

    // Reports the site recorded by the last AssertInit with the formatted
    // message. True when execution is to continue; otherwise throws.
    static bool Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// Logs the site on "ExceptionHandler" and records it for the next Raise.
void AssertInit(const char* file, int32_t line, const char* reason);
// The fatal-error report: 1 means abort (the caller throws), anything else continue.
int32_t ShowFatalError(const Exception& exception);
// The window the report shows: nothing here, and it answers continue (0).
int32_t FatalErrorWindow(const Exception& exception);
// A host (or a test) may put its own window in; null restores the silent one.
using FatalErrorWindowFunction = int32_t (*)(const Exception& exception);
void SetFatalErrorWindow(FatalErrorWindowFunction window);

void CriticalShutdown();
void CriticalStartup();

// Runs function(argument), or returns 0 without running it once a report has
// chosen to abort. Engine threads run their entry through it.
int64_t RunGuarded(int64_t (*function)(void*), void* argument);
bool AbortChosen();

// The processor's breakpoint: stops under a debugger, otherwise ends in the crash handler.
void DebugBreak();
// Logs the message on "Holvar", shows it in a box captioned "Error" and ends
// the process with exit code 1.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message boxes of the report and FatalError (text, caption). Without one
// installed by the platform layer they go to standard error.
using MessageBoxFunction = void (*)(const char* text, const char* caption);
void SetMessageBoxFunction(MessageBoxFunction function);

} // namespace Zel

// An assertion site: reason "ASSERT( expr )", message printf-style.
#define ZEL_ASSERT(expr, ...)                                                                                          \
    do {                                                                                                               \
        if (!(expr)) {                                                                                                 \
            Zel::CriticalShutdown();                                                                                   \
            Zel::AssertInit(__FILE__, __LINE__, "ASSERT( " #expr " )");                                                \
            Zel::AssertEx::Raise(__VA_ARGS__);                                                                         \
            Zel::CriticalStartup();                                                                                    \
        }                                                                                                              \
    } while (0)
