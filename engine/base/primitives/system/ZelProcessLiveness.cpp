#include "system/ZelProcessLiveness.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>

namespace Zel {

namespace {

// The state letter of /proc/<pid>/stat, or 0 when it cannot be read.
char ProcessState(int64_t processId)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%lld/stat", static_cast<long long>(processId));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    char buffer[512];
    const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    buffer[n] = 0;
    // "pid (comm) S ...": the name may hold spaces and parentheses, so the
    // state follows the last ')'.
    const char* close = std::strrchr(buffer, ')');
    if (!close || close[1] != ' ')
        return 0;
    return close[2];
}

} // namespace

bool IsProcessRunning(int64_t processId)
{
    if (processId <= 0 || processId > 0x7fffffff)
        return false;
    // Signal 0 tests for existence; EPERM means it exists under another user.
    if (kill(static_cast<pid_t>(processId), 0) != 0 && errno != EPERM)
        return false;
    const char state = ProcessState(processId);
    return state != 'Z' && state != 'X';
}

} // namespace Zel
