#include "Win32Base.h"

#include <sys/syscall.h>
#include <unistd.h>

// Plain system calls: the crash filter's dump writer calls these from a signal
// handler, so they may neither allocate nor lock.
DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}
