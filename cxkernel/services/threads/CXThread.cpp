#include "threads/CXThread.h"

#include "system/CXCrashFilter.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <semaphore>

#include "sync/CXMutex.h"
#include "system/VoskLog.h"
#include "threads/ZelThread.h"
#include "system/ZelThreadId.h"

namespace {

constexpr auto kStopStep = std::chrono::milliseconds(30);

struct ThreadList
{
    CXMutex mutex;
    CXLinkedListHead<CXThread> list;
};

ThreadList& Threads()
{
    static ThreadList* threads = new ThreadList; // lives to the end of the process
    return *threads;
}

// Where owners wait for bodies to end. Process-wide, so that a routine never
// touches its object after clearing the running flag.
struct EndSignal
{
    std::mutex lock;
    std::condition_variable ended;
};

EndSignal& Ends()
{
    static EndSignal* ends = new EndSignal;
    return *ends;
}

std::atomic<CXThreadHook> g_hook{nullptr};
std::atomic<int32_t> g_slotIndex{-1};
std::atomic<uint32_t> g_mainThreadId{0};
thread_local CXThread* t_current = nullptr;

struct StartArguments
{
    CXThread* thread;
    // Set when the starter does not wait: the routine then deletes these.
    bool unawaited = false;
    std::binary_semaphore ready{0};
};

} // namespace

CXThread::CXThread(const CXString& name) : m_name(name) {}

CXThread::~CXThread()
{
    CXThread::StopAndWait();
    ThreadList& threads = Threads();
    CXMutex::Hold hold(threads.mutex);
    m_link.Remove();
}

void CXThread::Run() {}

void CXThread::Start()
{
    StartThread(true);
}

void CXThread::StartWithoutWaiting()
{
    StartThread(false);
}

void CXThread::StartThread(bool waitForId)
{
    if (m_running.load())
        return;
    m_stopRequested.store(0);
    m_running.store(1);

    StartArguments waited;
    StartArguments* start = waitForId ? &waited : new StartArguments;
    start->thread = this;
    start->unawaited = !waitForId;
    int error = EAGAIN;
    if (!Zel::TakeSimulatedThreadCreationFailure()) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        error = pthread_create(&thread, &attributes, &CXThread::StartRoutine, start);
        pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        if (start != &waited)
            delete start;
        // Nothing will clear the flag, so it is cleared here: stops and destruction must not wait.
        m_running.store(0);
        char line[256];
        std::snprintf(line, sizeof line, "CXThread::Start> could not create the thread \"%s\" (error %d)",
                      m_name.Text(), error);
        VoskLog::LogToCurrent(3, line);
        return;
    }
    // The id is known before Start returns, as for a thread created suspended.
    if (waitForId)
        waited.ready.acquire();
}

void* CXThread::StartRoutine(void* argument)
{
    auto* start = static_cast<StartArguments*>(argument);
    CXThread* self = start->thread;
    self->m_threadId.store(CXGetCurrentThreadId());
    if (start->unawaited)
        delete start;
    else
        start->ready.release(); // start lies on the starter's stack: not touched again

    t_current = self;
    // Its own alternate stack, so that a stack overflow here is dumped too.
    CXCrashFilterPrepareThread();
    ThreadList& threads = Threads();
    {
        CXMutex::Hold hold(threads.mutex);
        threads.list.PushFront(self->m_link);
    }
    const char* name = self->m_name.Text();
    Zel::SetThreadDebugName(0xFFFFFFFFu, name);
    if (CXThreadHook hook = g_hook.load())
        hook(1, name);
    self->Run();
    if (CXThreadHook hook = g_hook.load())
        hook(0, name);
    {
        CXMutex::Hold hold(threads.mutex);
        self->m_link.Remove();
    }
    CXCrashFilterReleaseThread();
    t_current = nullptr;
    EndSignal& ends = Ends();
    std::lock_guard<std::mutex> hold(ends.lock);
    self->m_running.store(0); // the last access to the object
    ends.ended.notify_all();
    return nullptr;
}

void CXThread::WaitWhileRunning()
{
    EndSignal& ends = Ends();
    std::unique_lock<std::mutex> lock(ends.lock);
    while (m_running.load())
        ends.ended.wait_for(lock, kStopStep);
}

void CXThread::StopAndWait()
{
    if (!m_running.load())
        return;
    m_stopRequested.store(1);
    WaitWhileRunning();
}

void CXThread::WaitUntilEnded()
{
    WaitWhileRunning();
}

void CXSetThreadHook(CXThreadHook hook)
{
    g_hook.store(hook);
}

void CXThreadInitMain()
{
    if (g_slotIndex.load() != -1)
        return;
    g_mainThreadId.store(CXGetCurrentThreadId());
    g_slotIndex.store(0);
}

void CXThreadFreeSlot()
{
    g_slotIndex.store(-1);
}

bool CXIsMainThread()
{
    CXThreadInitMain();
    return CXGetCurrentThreadId() == g_mainThreadId.load();
}

uint32_t CXGetCurrentThreadId()
{
    return Zel::GetCurrentThreadId();
}

const char* CXThreadNameForId(uint32_t threadId)
{
    ThreadList& threads = Threads();
    CXMutex::Hold hold(threads.mutex);
    for (auto* node = threads.list.First(); node; node = node->Next()) {
        CXThread* thread = node->Owner();
        if (thread->GetThreadId() == threadId)
            return thread->m_name.Text();
    }
    return "<UNKNOWN>";
}

CXThread* CXThreadCurrent()
{
    return t_current;
}
