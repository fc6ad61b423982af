#pragma once

class CXString;
struct EXCEPTION_POINTERS;

// The process's crash filter: the first fatal signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) of any thread writes one minidump, "crashdump.dmp" in the
// current folder unless a path is set, from a handler on an alternate stack.
// One dump per process: later faults write nothing. After the dump the
// signal's previous disposition is put back and the fault delivered to it, so
// the process still ends (and a memory checker still reports).

// Installs the handlers and gives the calling thread an alternate stack.
void CXInstallCrashFilter();
// Puts the previous handlers back.
void CXRemoveCrashFilter();
// Gives the calling thread its own alternate stack, so that a stack overflow
// on it can still be dumped; for threads started after the filter.
void CXCrashFilterPrepareThread();
// Gives back the alternate stack that CXCrashFilterPrepareThread mapped for the
// calling thread; kernel threads call it as they end. A few given-back stacks
// are kept for the next threads to prepare, so short-lived threads (one per
// endpoint session) do not map and unmap one each.
void CXCrashFilterReleaseThread();
// The alternate stack CXCrashFilterPrepareThread gave the calling thread, or
// null (a stack the thread had before is not its to give back).
void* CXCrashFilterThreadStack();

// The dump file's path (a kernel path); set once the user data folder is known.
void CXSetCrashDumpPath(const CXString& path);

// Writes the dump for the exception unless one was written; always 1 (the
// process is to end). Holds the crash lock from then on, so that other
// faulting threads wait until the process has ended.
int CXCrashFilter(EXCEPTION_POINTERS* pointers);

// Writes a dump of the live process, once per process, and continues.
void CXWriteCrashDumpNow();

// Whether this process has written its dump.
bool CXCrashDumpWritten();
