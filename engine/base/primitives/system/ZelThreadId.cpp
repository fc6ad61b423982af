#include "system/ZelThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Zel {

uint32_t GetCurrentThreadId()
{
    // Cached: the id never changes for a thread and the system call is not free.
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

} // namespace Zel
