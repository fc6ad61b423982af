/*
 * Runs script threads and hands them the messages they wait for. A thread that blocks keeps its
 * stack, resume offset and wait entries; DeliverMessage or an elapsed sleep makes it runnable, and
 * Run then drops the waits and enters the instruction loop. Whatever is current on an OS thread
 * (script thread, context, budget, nesting depth) lives in one thread-local record that Run saves
 * and restores, which lets runs nest. Errors and script exceptions end up in the log and the
 * context's exception handler. The debugger hooks are process-wide and guarded by one mutex.
 */
#include "interp/GSThread.h"

#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "interp/internal/GSThreadRecord.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace GSRuntime {

namespace {
std::atomic<uint64_t> g_budgetLimit{GSThread::kDefaultBudget};
// The hooks are held by shared pointers so a caller copies one under the lock
// and calls it outside: a debugger that pauses inside its hook must not block
// the thread that swaps hooks, nor other script threads.
std::mutex g_hookMutex;
std::shared_ptr<const GSThread::LineHook> g_lineHook;
std::shared_ptr<const GSThread::TraceHook> g_traceHook;
std::atomic<bool> g_lineHooked{false};
std::atomic<bool> g_nativeTrace{false};
} // namespace

// One record per OS thread, so scripts running on different OS threads do not mix budgets, nesting
// depth or current context; the executed total is per OS thread too.
thread_local GSThreadRecord g_threadRecord;

bool GSThreadHooked()
{
    return g_lineHooked.load(std::memory_order_relaxed);
}

bool GSNativeTraceOn()
{
    return g_nativeTrace.load(std::memory_order_relaxed);
}

void GSCallLineHook(GSThread* thread, uint64_t* frame, int32_t line)
{
    std::shared_ptr<const GSThread::LineHook> hook;
    {
        std::lock_guard<std::mutex> hold(g_hookMutex);
        hook = g_lineHook;
    }
    // The flag is read without the lock, so the hook may have been removed since; the copy is then
    // null.
    if (hook)
        (*hook)(thread, frame, line);
}

void GSCallTraceHook(GSThread* thread, uint64_t* frame, int32_t line, const char* text)
{
    std::shared_ptr<const GSThread::TraceHook> hook;
    {
        std::lock_guard<std::mutex> hold(g_hookMutex);
        hook = g_traceHook;
    }
    if (hook)
        (*hook)(thread, frame, line, text);
}

GSThread::GSThread(GSContext* context, GSGameObject* owner, uint32_t flags)
    : flags(flags), stack(GSStack::kThreadCapacity), context(context), owner(owner)
{
}

GSThread::~GSThread()
{
    Stop();
}

// Entries beyond waitCount are stale, since the vector itself is not emptied. An owner is
// unsubscribed once per entry, even when two entries share a major.
void GSThread::CancelWaits()
{
    if (owner)
        for (uint32_t i = 0; i < waitCount; ++i)
            owner->Unsubscribe(waits[i].major);
    waitCount = 0;
}

// Returns the thread to an empty, ready state and gives back the references its queue holds. The
// destructor comes through here, so an owner that is set must still be alive then.
void GSThread::Stop()
{
    stack.Clear();
    if (owner) {
        for (GSMessage* m : messageQueue)
            m->Release();
        messageQueue.clear();
        CancelWaits();
    }
    state = kReady;
    resumeOffset = 0;
    flags = 0;
    waitCount = 0;
    sleepTime = 0;
}

void GSThread::Sleep(float seconds)
{
    if (IsSynchronous())
        return;
    sleepTime = seconds;
    state = kWaiting;
}

void GSThread::BeginNestedCall(Saved& saved)
{
    saved.frame = stack.frame;
    saved.top = stack.top;
    saved.state = state;
    saved.resumeOffset = resumeOffset;
    saved.running = running;
    // Run refuses a thread marked as running, so the mark is lifted for the nested run and put
    // back by EndNestedCall.
    running = false;
    // Sentinel: the nested run ends when its frame returns. A full stack gets
    // none; the frame that follows cannot be pushed either.
    if (stack.top < stack.base + stack.capacity - 1)
        stack.PushValue(0);
    // Until a new frame is pushed there is none, and Run would answer ER_NoStackFrame.
    stack.frame = nullptr;
}

void GSThread::EndNestedCall(const Saved& saved)
{
    // Whatever the nested run left (a failed run is cleared) goes with the sentinel.
    while (stack.top > saved.top)
        --stack.top;
    stack.frame = saved.frame;
    // The assignment also covers a top that a cleared stack left below the saved one, where the
    // loop above does nothing.
    stack.top = saved.top;
    state = saved.state;
    resumeOffset = saved.resumeOffset;
    running = saved.running;
}

GSThread* GSThread::Current()
{
    return g_threadRecord.currentThread;
}

GSContext* GSThread::CurrentContext()
{
    return g_threadRecord.currentContext;
}

uint64_t GSThread::TakeBudget()
{
    const uint64_t value = g_threadRecord.budget;
    g_threadRecord.budget = 0;
    return value;
}

void GSThread::SetBudget(uint64_t value)
{
    // Adds the bytes charged so far to the total before replacing them. After TakeBudget that is
    // 0, so taking 500 and setting 500 again counts nothing twice.
    g_threadRecord.totalExecuted += g_threadRecord.budget;
    g_threadRecord.budget = value;
}

uint64_t GSThread::TotalExecuted()
{
    return g_threadRecord.totalExecuted;
}

void GSThread::SetBudgetLimit(uint64_t limit)
{
    g_budgetLimit.store(limit);
}

uint64_t GSThread::BudgetLimit()
{
    return g_budgetLimit.load(std::memory_order_relaxed);
}

void GSThread::SetLineHook(LineHook hook)
{
    // An empty function becomes a null pointer, which is how a hook is removed.
    std::shared_ptr<const LineHook> held = hook ? std::make_shared<const LineHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> hold(g_hookMutex);
    g_lineHook.swap(held);
    g_lineHooked.store(static_cast<bool>(g_lineHook));
    // The old hook goes when the lock is released; a thread inside it holds its own copy.
}

void GSThread::SetTraceHook(TraceHook hook)
{
    std::shared_ptr<const TraceHook> held = hook ? std::make_shared<const TraceHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> hold(g_hookMutex);
    g_traceHook.swap(held);
}

bool GSThread::LineHookInstalled()
{
    return g_lineHooked.load();
}

void GSThread::SetNativeTrace(bool on)
{
    g_nativeTrace.store(on);
}

bool GSThread::NativeTraceOn()
{
    return g_nativeTrace.load();
}

GSGameObject* GSThread::ConcernedObject() const
{
    if (owner)
        return owner;
    // Walks from the innermost frame outwards; slot 0 of a frame's locals is its self. Frames
    // whose self does not lead to a game object are passed over.
    for (uint64_t* f = stack.frame; f; f = reinterpret_cast<uint64_t*>(f[GSStack::kFramePrevious])) {
        const uint64_t self = reinterpret_cast<uint64_t*>(f[GSStack::kFrameLocals])[0];
        GSObjectReference* o = GSOwnerOf(self);
        if (o && o->kind == GSKindGameObject)
            return static_cast<GSGameObject*>(static_cast<GSObject*>(o));
    }
    return nullptr;
}

int32_t GSThread::Run(GSThread* thread, float elapsed)
{
    if (thread->running)
        return ER_Blocked;
    thread->running = true;
    if (thread->state == kWaiting) {
        // A waiting thread without a sleep time waits for a message alone, and passing time does
        // not wake it.
        if (thread->sleepTime == 0) {
            thread->running = false;
            return ER_Blocked;
        }
        // With 0.5 left and 0.2 elapsed per call, two calls leave 0.3 and 0.1 and stay blocked;
        // the third falls below 0 and runs.
        thread->sleepTime -= elapsed;
        if (thread->sleepTime > 0) {
            thread->running = false;
            return ER_Blocked;
        }
        thread->sleepTime = 0;
    }
    GSThreadRecord& record = g_threadRecord;
    // Only the outermost run starts a new budget; nested runs charge the same one, so nesting
    // cannot extend the limit.
    if (record.runDepth++ == 0)
        record.budget = 0;
    // Done only once the thread will really run: the early returns above must leave its
    // subscriptions in place.
    thread->CancelWaits();
    GSThread* savedThread = record.currentThread;
    GSContext* savedContext = record.currentContext;
    record.currentThread = thread;
    record.currentContext = thread->stack.CurrentContext();
    thread->state = kReady;

    // Chosen before execution, because the stack may have no frame left afterwards. Bytes of
    // nested runs go to the outermost thread's library.
    GSLibrary* profile = nullptr;
    if (thread->owner && thread->owner->ScriptClass())
        profile = thread->owner->ScriptClass()->library;
    else if (GSFunction* f = thread->stack.Function())
        profile = f->library;

    int32_t result;
    // Preset so that a failure found before the loop starts also has a place to report.
    thread->m_errorFunction = thread->stack.Function();
    thread->m_errorOffset = thread->resumeOffset;
    if (!thread->stack.frame)
        result = ER_NoStackFrame;
    else if (!thread->stack.Locals()[0])
        result = ER_NullReference;
    else
        result = thread->Execute();

    if (--record.runDepth == 0) {
        record.totalExecuted += record.budget;
        if (profile)
            profile->executedBytes += uint32_t(record.budget);
    }
    // Reported before the record is restored, as ReportError falls back on the current context for
    // a thread without its own.
    if (result != ER_Done && result != ER_Blocked)
        thread->ReportError(result);
    else if (result == ER_Done)
        thread->state = kFinished;
    record.currentThread = savedThread;
    record.currentContext = savedContext;
    thread->running = false;
    return result;
}

void GSThread::ReportError(int32_t result)
{
    GSFunction* function = m_errorFunction;
    const char* library = function && function->library ? function->library->name : "";
    const int32_t line = function ? function->LineAt(m_errorOffset) : -1;
    char text[1024];
    std::snprintf(text, sizeof text, "File %s, Line %d, %s", library, int(line), GSExecResultName(result));
    GSLog("%s", text);
    GSContext* ctx = context ? context : g_threadRecord.currentContext;
    if (ctx && ctx->exceptionHandler)
        ctx->exceptionHandler->LogException(text, &stack, ConcernedObject(), false);
    state = kFinished;
    GSLog("Stack Dump...");
    stack.LogBacktrace();
    // Cleared last: the handler, ConcernedObject and the backtrace all read the frames.
    stack.Clear();
}

void GSThread::Exception(GSThread* thread, const char* message, bool keepRunning)
{
    if (!thread)
        return;
    // Only the state changes here; the stack stays whole for the handler below.
    if (!keepRunning)
        thread->state = kFinished;
    Zel::String text;
    GSFunction* function = thread->stack.Function();
    if (function)
        text.Format("%s (file %s)", message ? message : "", function->library ? function->library->name : "");
    else
        text.Format("%s", message ? message : "");
    Zel::String traced;
    traced.Format("Exception:\n%s", text.Text());
    GSCallTraceHook(thread, thread->stack.frame, -1, traced.Text());
    GSLog("%s", text.Text());
    GSContext* ctx = thread->context ? thread->context : g_threadRecord.currentContext;
    if (ctx && ctx->exceptionHandler)
        ctx->exceptionHandler->LogException(text.Text(), &thread->stack, thread->ConcernedObject(), keepRunning);
}

// Returns true when the message was taken or matches a wait entry. A waiting thread is resumed at
// once, whatever queue says; for one that is not waiting, queue decides between storing the
// message and merely testing it.
bool GSThread::DeliverMessage(GSMessage* message, bool queue)
{
    if (!owner || !owner->router || !owner->context)
        return false;
    if (state == kWaiting) {
        for (uint32_t i = 0; i < waitCount; ++i) {
            const GSWaitEntry& w = waits[i];
            if (w.major == message->major && (w.minor == GSMessage::kAnyMinor || w.minor == message->minor)) {
                // Checked before anything changes, so a refused message leaves the wait as it was.
                if (stack.top >= stack.base + stack.capacity - 1)
                    return false;
                // The first matching entry wins: with an any-minor entry listed before one for
                // minor 3, a message of minor 3 resumes at the first one's target.
                resumeOffset = w.target;
                stack.PushValue(owner->context->CreateScriptMessage(message, 0, 0));
                state = kReady;
                // Run takes a time above 0 as a timeout, so a leftover must not reach a later
                // wait.
                sleepTime = 0;
                return true;
            }
        }
        return false;
    }
    // Entries of a wait already resumed stay listed until Run cancels them, so further matches can
    // still be recognised here.
    bool match = false;
    for (uint32_t i = 0; i < waitCount && !match; ++i)
        match = waits[i].major == message->major &&
                (waits[i].minor == GSMessage::kAnyMinor || waits[i].minor == message->minor);
    if (!match)
        return false;
    if (!queue)
        return true;
    // Holds at most 1023 messages, each with a reference of its own. The next match discards
    // itself and the whole queue, yet counts as taken, and the thread keeps running.
    if (messageQueue.size() < kMaxQueuedMessages - 1) {
        message->AddRef();
        messageQueue.push_back(message);
        return true;
    }
    Zel::String text;
    text.Format("Message Queue Overflow for node %d (discarded message follows)\n", int(owner->nodeId));
    owner->router->PrintMessage(message, text);
    text.AppendFormat(" thread state is %d\n", int(state));
    text.AppendFormat(" messages already in queue follow:\n");
    for (GSMessage* m : messageQueue)
        owner->router->PrintMessage(m, text);
    Exception(this, text.Text(), true);
    for (GSMessage* m : messageQueue)
        m->Release();
    messageQueue.clear();
    return true;
}

bool GSThread::OfferQueuedMessages()
{
    if (!owner)
        return state == kReady;
    // The count is fixed up front, so messages put back at the end are not offered twice and keep
    // their order. Waiting for A with A1, A2, B queued: A1 resumes the thread, A2 is kept, B is
    // dropped.
    size_t rounds = messageQueue.size();
    while (rounds-- > 0 && !messageQueue.empty()) {
        GSMessage* m = messageQueue.front();
        messageQueue.pop_front();
        if (state == kWaiting) {
            if (!DeliverMessage(m, false)) {
                m->Release(); // matches nothing: dropped
                continue;
            }
            m->Release(); // consumed by the wait
            continue;
        }
        // Already resumed: later matches wait for the next wait.
        if (DeliverMessage(m, false))
            messageQueue.push_back(m);
        else
            m->Release();
    }
    return state == kReady;
}

bool GSAssert(bool condition, const char* message)
{
    if (condition)
        return true;
    // Outside a run there is no current thread, and Exception then returns without logging the
    // message.
    GSThread::Exception(GSThread::Current(), message, false);
    return false;
}

} // namespace GSRuntime
