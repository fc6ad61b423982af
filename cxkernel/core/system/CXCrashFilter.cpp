#include "system/CXCrashFilter.h"

#include "paths/CXPath.h"
#include "text/CXString.h"
#include "DbgHelp.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kAltStackSize = 256 * 1024;

char g_dumpPath[PATH_MAX] = "crashdump.dmp";
std::atomic<bool> g_dumpWritten{false};

// The crash lock: re-entrant for its owner (a fault inside the dump finds the
// flag set), waited on without limit by everyone else. A lock-free word,
// because it is taken inside signal handlers.
std::atomic<uint32_t> g_lockOwner{0};
uint32_t g_lockDepth = 0;

struct sigaction g_previous[kSignalCount];
bool g_installed = false;

void LockCrash()
{
    const uint32_t self = GetCurrentThreadId();
    if (g_lockOwner.load(std::memory_order_acquire) == self) {
        ++g_lockDepth;
        return;
    }
    uint32_t expected = 0;
    while (!g_lockOwner.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
        expected = 0;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    g_lockDepth = 1;
}

void UnlockCrash()
{
    if (g_lockOwner.load(std::memory_order_relaxed) != GetCurrentThreadId())
        return;
    if (--g_lockDepth == 0)
        g_lockOwner.store(0, std::memory_order_release);
}

size_t SignalIndex(int signal)
{
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal)
            return i;
    return kSignalCount;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    auto* uc = static_cast<ucontext_t*>(context);
    EXCEPTION_RECORD record;
    DbgExceptionRecordFromSignal(signal, info, uc, &record);
    EXCEPTION_POINTERS pointers{&record, uc};
    CXCrashFilter(&pointers);

    // Hand the signal to whoever had it before: a fault happens again when the
    // handler returns, a sent signal is raised again.
    const size_t index = SignalIndex(signal);
    if (index < kSignalCount)
        sigaction(signal, &g_previous[index], nullptr);
    else
        ::signal(signal, SIG_DFL);
    if (!info || info->si_code <= 0 || signal == SIGABRT)
        raise(signal);
    errno = savedErrno;
}

} // namespace

// The alternate stack this thread mapped for itself, if any.
static thread_local void* t_altStack = nullptr;

namespace {

// Stacks of ended threads, kept for the next threads: a thread per session
// would otherwise map and unmap one each time. A stack is here only after
// its thread turned it off, so no signal can still run on it.
class StackCache
{
public:
    static constexpr size_t kKept = 16;

    void* Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_count > 0 ? m_stacks[--m_count] : nullptr;
    }
    // False when full: the caller unmaps the stack.
    bool Give(void* stack)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_count == kKept)
            return false;
        m_stacks[m_count++] = stack;
        return true;
    }

private:
    std::mutex m_lock;
    void* m_stacks[kKept] = {};
    size_t m_count = 0;
};

StackCache& Stacks()
{
    static StackCache* const stacks = new StackCache; // threads may end during exit
    return *stacks;
}

} // namespace

void CXCrashFilterPrepareThread()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize)
        return;
    void* memory = Stacks().Take();
    if (memory == nullptr) {
        memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, kAltStackSize);
    else
        t_altStack = memory;
}

void CXCrashFilterReleaseThread()
{
    if (!t_altStack)
        return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (sigaltstack(&off, nullptr) == 0 && !Stacks().Give(t_altStack))
        munmap(t_altStack, kAltStackSize);
    t_altStack = nullptr;
}

void* CXCrashFilterThreadStack()
{
    return t_altStack;
}

void CXInstallCrashFilter()
{
    if (g_installed)
        return;
    CXCrashFilterPrepareThread();
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action
        {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
    g_installed = true;
}

void CXRemoveCrashFilter()
{
    if (!g_installed)
        return;
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

void CXSetCrashDumpPath(const CXString& path)
{
    const CXString native = CXPathToNative(path);
    const size_t n = native.Length() < sizeof g_dumpPath - 1 ? native.Length() : sizeof g_dumpPath - 1;
    LockCrash();
    std::memcpy(g_dumpPath, native.Text(), n);
    g_dumpPath[n] = 0;
    UnlockCrash();
}

int CXCrashFilter(EXCEPTION_POINTERS* pointers)
{
    LockCrash();
    if (g_dumpWritten.load())
        return 1;
    g_dumpWritten.store(true);
    // Dumps hold process memory: only the user may read them.
    // Never through a link planted under the dump's name: the link goes and a
    // fresh file takes its place.
    int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP && unlink(g_dumpPath) == 0)
        fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), pointers, 0};
        MiniDumpWriteDump(0, GetCurrentProcessId(), fd, MiniDumpWithIndirectlyReferencedMemory, &exception, nullptr,
                          nullptr);
        close(fd);
    }
    return 1;
}

void CXWriteCrashDumpNow()
{
    ucontext_t context;
    std::memset(&context, 0, sizeof context);
    getcontext(&context);
    EXCEPTION_RECORD record;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    DbgExceptionRecordFromSignal(SIGTRAP, &info, &context, &record);
    EXCEPTION_POINTERS pointers{&record, &context};
    CXCrashFilter(&pointers);
    UnlockCrash();
}

bool CXCrashDumpWritten()
{
    return g_dumpWritten.load();
}
