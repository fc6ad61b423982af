/*
 * Runs engine threads on std::thread and pthreads, and keeps process-wide atomics for indices,
 * roles, the hook and simulated failures. The constructor starts the system thread and waits until
 * that thread has published its index, identifier and name; Body then blocks on the start gate.
 * Once the gate opens, the entry runs between two hook calls, and its result is stored before the
 * finished event is set. Stop raises the request, opens the gate and waits on that event before
 * joining.
 */
#include "threads/ZelThread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>

#include "log/ZelAssertEx.h"
#include "log/ZelLogChannel.h"
#include "system/ZelThreadId.h"

namespace Zel {

namespace {

thread_local Thread* t_current = nullptr;
// 0 means no index has been given yet; GetCurrentThreadIndex fills it on first use.
thread_local uint32_t t_index = 0;
std::atomic<uint32_t> g_indexCounter{0};
std::atomic<uint32_t> g_sequenceCounter{0};
std::atomic<uint32_t> g_mainIndex{0};
std::atomic<uint32_t> g_roles[kThreadRoleCount];
std::atomic<ThreadHook> g_hook{nullptr};
std::atomic<int32_t> g_simulatedFailures{0};

// The longest prefix of name that fits in max bytes without splitting a
// UTF-8 sequence.
size_t CutAtCharacter(const char* name, size_t max)
{
    size_t n = std::strlen(name);
    if (n <= max)
        return n;
    n = max;
    // Bytes of the form 10xxxxxx continue a character, so step back to its first byte. With 14
    // ASCII letters, a two-byte character and max 15, name[15] is a continuation byte and the cut
    // falls at 14.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

uint32_t GetCurrentThreadIndex()
{
    if (t_index == 0)
        t_index = g_indexCounter.fetch_add(1) + 1;
    return t_index;
}

uint32_t SetMainThread()
{
    const uint32_t index = GetCurrentThreadIndex();
    g_mainIndex.store(index);
    return index;
}

uint32_t GetMainThreadIndex()
{
    return g_mainIndex.load();
}

bool IsMainThread()
{
    // False on every thread until SetMainThread has run, since no thread's index is 0.
    return GetCurrentThreadIndex() == g_mainIndex.load();
}

uint32_t GetThreadRole(int32_t role)
{
    return role >= 0 && role < kThreadRoleCount ? g_roles[role].load() : 0;
}

void SetThreadRole(int32_t role, uint32_t threadIndex)
{
    if (role >= 0 && role < kThreadRoleCount)
        g_roles[role].store(threadIndex);
}

void InitThreadRoles()
{
    const uint32_t self = GetCurrentThreadIndex();
    for (int32_t role = 0; role < kThreadRoleCount; ++role)
        g_roles[role].store(role == 0 || role == 1 || role == 3 ? self : 0);
}

void SetThreadHook(ThreadHook hook)
{
    g_hook.store(hook);
}

void SetThreadDebugName(uint32_t osThreadId, const char* name)
{
    if (!name)
        return;
    char cut[16];
    const size_t n = CutAtCharacter(name, sizeof cut - 1);
    std::memcpy(cut, name, n);
    cut[n] = '\0';
    if (osThreadId == 0xFFFFFFFFu || osThreadId == GetCurrentThreadId()) {
        pthread_setname_np(pthread_self(), cut);
        return;
    }
    char path[64];
    // pthread_setname_np would need the other thread's pthread_t, so its name goes through /proc
    // by identifier. If the file cannot be opened, the name is left as it was.
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", osThreadId);
    if (FILE* f = std::fopen(path, "w")) {
        std::fputs(cut, f);
        std::fclose(f);
    }
}

void SimulateThreadCreationFailures(int32_t count)
{
    g_simulatedFailures.store(count);
}

bool TakeSimulatedThreadCreationFailure()
{
    int32_t left = g_simulatedFailures.load();
    while (left > 0) {
        // A failed exchange reloads left, so the loop tests the new count and two creations cannot
        // take the same failure.
        if (g_simulatedFailures.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

Thread::Thread(const PString& name, Entry entry, void* argument, bool startNow)
    : m_entry(entry), m_argument(argument), m_sequence(g_sequenceCounter.fetch_add(1)), m_name(name)
{
    std::promise<void> prologue;
    std::future<void> prologueDone = prologue.get_future();
    try {
        if (TakeSimulatedThreadCreationFailure())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // Started here rather than in the initialiser list because the new thread uses members
        // declared after m_system, such as the start gate.
        m_system = std::thread([this, p = std::move(prologue)]() mutable {
            t_current = this;
            m_threadIndex.store(GetCurrentThreadIndex());
            m_osThreadId.store(GetCurrentThreadId());
            SetThreadDebugName(0xFFFFFFFFu, m_name.Text());
            p.set_value();
            Body();
        });
    } catch (const std::system_error& e) {
        // Nothing will run: mark the thread finished so that stops and waits return.
        m_running.store(false);
        m_finished.Set();
        HolvarChannel()->Write(LogWarn, "Zel::Thread::Thread> could not create the thread \"%s\": %s",
                               m_name.TextOrEmpty(), e.what());
        return;
    }
    // Must precede opening the gate, or it could overwrite the result of an entry that returns
    // quickly.
    m_exitCode.store(kNotFinished);
    m_created = true;
    prologueDone.wait();
    if (startNow)
        m_startGate.Set();
}

Thread::~Thread()
{
    if (m_created) {
        // The thread works on this object's members, so destruction waits for it without limit.
        Stop(kInfinite);
    } else if (m_system.joinable()) {
        m_system.detach();
    }
}

void Thread::Body()
{
    m_startGate.Lock(kInfinite);
    const char* name = m_name.Text();
    if (ThreadHook hook = g_hook.load())
        hook(1, name);
    m_exitCode.store(static_cast<int32_t>(RunGuarded(&Thread::RunEntry, this)));
    if (ThreadHook hook = g_hook.load())
        hook(0, name);
    // Cleared before the event is set, so a woken waiter sees the thread as not running and its
    // final exit code.
    m_running.store(false);
    m_finished.Set();
}

int64_t Thread::RunEntry(void* self)
{
    auto* t = static_cast<Thread*>(self);
    return t->m_entry ? t->m_entry(t->m_argument) : 0;
}

bool Thread::Start()
{
    return m_startGate.Set();
}

bool Thread::WaitForExit(int32_t timeoutMs)
{
    return m_finished.Lock(timeoutMs);
}

bool Thread::IsStopRequested()
{
    return m_stopRequest.Lock(0);
}

int32_t Thread::Stop(int32_t timeoutMs)
{
    m_stopRequest.Set();
    // A thread still held at its gate would otherwise never finish; its entry does run, with the
    // stop already requested.
    m_startGate.Set();
    if (m_finished.Lock(timeoutMs)) {
        if (m_system.joinable()) {
            try {
                m_system.join();
            } catch (const std::system_error&) {
            }
        }
        return m_exitCode.load();
    }
    if (!m_system.joinable())
        return kNotFinished;
    try {
        // The detached thread still uses this object, which must stay alive until the entry
        // returns.
        m_system.detach();
    } catch (const std::system_error&) {
    }
    return kNotFinished;
}

bool Thread::SetPriority(int32_t priority)
{
    const uint32_t tid = m_osThreadId.load();
    // setpriority takes 0 as the caller, so without this test a thread that was never created
    // would change the caller's niceness.
    if (tid == 0)
        return false;
    // Each step is five steps of the system's niceness.
    const int nice = priority < -2 ? 10 : priority > 2 ? -10 : -5 * priority;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

Thread* Thread::GetCurrent()
{
    return t_current;
}

} // namespace Zel
