#pragma once

// Our own layer in place of dbghelp's minidump writer: the calls, records and
// constants the crash filter uses, under their Windows names, over Linux
// signals. A dump is a minidump-style file ("MDMP", version 0xA793) with the
// system information, the exception, the faulting thread with its registers
// (an AMD64 context on x86-64) and its stack memory, the loaded modules and a
// memory list; with MiniDumpWithIndirectlyReferencedMemory also small blocks
// around the pointers found in the registers and on the stack.
//
// MiniDumpWriteDump is async-signal-safe: it allocates nothing, takes no lock
// and uses only system calls, so it may run in a signal handler on an
// alternate stack. Memory that cannot be read is written as zeros.

#include <cstdint>

#include "Win32Base.h"
#include <signal.h>
#include <ucontext.h>

using MINIDUMP_TYPE = uint32_t;
inline constexpr MINIDUMP_TYPE MiniDumpNormal = 0x00000000;
inline constexpr MINIDUMP_TYPE MiniDumpWithIndirectlyReferencedMemory = 0x00000040;

// Exception codes, mapped from signals by DbgExceptionRecordFromSignal.
inline constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005;    // SIGSEGV, SIGBUS
inline constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D; // SIGILL
inline constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;  // SIGFPE
inline constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003;          // SIGTRAP, dumps on request
inline constexpr uint32_t STATUS_FATAL_APP_EXIT = 0x40000015;         // SIGABRT and any other signal

inline constexpr uint32_t EXCEPTION_MAXIMUM_PARAMETERS = 15;

// For an access violation the parameters are {0 read / 1 write, fault
// address, signal number}; for every other code {signal number, si_code,
// si_addr}.
struct EXCEPTION_RECORD
{
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    uint32_t NumberParameters;
    uint64_t ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The context is the signal's (or getcontext's) machine context.
struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    ucontext_t* ContextRecord;
};

struct MINIDUMP_EXCEPTION_INFORMATION
{
    uint32_t ThreadId;
    EXCEPTION_POINTERS* ExceptionPointers;
    int32_t ClientPointers;
};

// Fills the record for a signal delivered with SA_SIGINFO.
void DbgExceptionRecordFromSignal(int signal, const siginfo_t* info, const ucontext_t* context,
                                  EXCEPTION_RECORD* record);

// Writes the dump of the calling process to an open file descriptor: the
// thread named by the exception information (which must be the calling
// thread: only its registers and stack are at hand). The process handle is
// not used. User streams and the callback must be null. True when every byte
// was written.
bool MiniDumpWriteDump(int process, uint32_t processId, int file, MINIDUMP_TYPE dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exceptionParam, const void* userStreamParam,
                       const void* callbackParam);
