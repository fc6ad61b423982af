#pragma once

#include "interp/GSOpcodes.h"
#include "stack/GSStack.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace GSRuntime {

class GSContext;
class GSGameObject;
class GSMessage;

struct GSWaitEntry
{
    uint16_t major;
    uint16_t minor; // 1 matches every minor
    uint32_t target;
};

// One path of execution through script code: a value stack, a resume point, a
// state and the message waits of a game object. Not an OS thread: the update
// pass of a context runs its ready threads in turn on the context's OS thread.
class GSThread
{
public:
    static constexpr uint32_t kFlagSynchronous = 1;
    static constexpr uint32_t kMaxQueuedMessages = 1024;
    static constexpr uint64_t kDefaultBudget = 0x100000;

    enum State : uint32_t
    {
        kReady = 0,
        kWaiting = 1, // for a message, or sleeping while sleepTime is above 0
        kFinished = 2,
    };

    struct Saved
    {
        uint64_t* frame;
        uint64_t* top;
        uint32_t state;
        uint32_t resumeOffset;
        bool running;
    };

    using LineHook = std::function<void(GSThread*, uint64_t* frame, int32_t line)>;
    using TraceHook = std::function<void(GSThread*, uint64_t* frame, int32_t line, const char* text)>;

    GSThread(GSContext* context, GSGameObject* owner, uint32_t flags);
    ~GSThread();
    GSThread(const GSThread&) = delete;
    GSThread& operator=(const GSThread&) = delete;

    // 0 finished, 1 blocked (or not run), an error result when it failed.
    static int32_t Run(GSThread* thread, float elapsed);
    void Stop();
    void Sleep(float seconds);
    bool DeliverMessage(GSMessage* message, bool queue);
    bool OfferQueuedMessages();
    void BeginNestedCall(Saved& saved);
    void EndNestedCall(const Saved& saved);

    static void Exception(GSThread* thread, const char* message, bool keepRunning);
    static GSThread* Current();
    static GSContext* CurrentContext();
    static uint64_t TakeBudget();
    static void SetBudget(uint64_t value);
    static uint64_t TotalExecuted();
    // The bytes an outermost run may charge before it ends with ER_Timeout
    // (kDefaultBudget); tools and benchmarks may raise it.
    static void SetBudgetLimit(uint64_t limit);
    static uint64_t BudgetLimit();

    // The debugger's slots. The line hook runs on the script's own thread
    // before every instruction while one is set (the loop is chosen when a run
    // starts); the trace hook gets every script exception ("Exception:\n...")
    // and, while native tracing is on, "Calling native: <name>" before each
    // native call. Both are called outside the runtime's hook lock, so a hook
    // may block (a paused debugger) while others swap hooks; an empty function
    // removes one. The frame passed is the innermost call frame's record.
    static void SetLineHook(LineHook hook);
    static void SetTraceHook(TraceHook hook);
    static bool LineHookInstalled();
    static void SetNativeTrace(bool on);
    static bool NativeTraceOn();

    GSGameObject* GetOwner() const { return owner; }
    bool IsSynchronous() const { return (flags & kFlagSynchronous) != 0; }
    // The owner, or for a thread without one the innermost self owned by a game object.
    GSGameObject* ConcernedObject() const;

    uint32_t state = kReady;
    uint32_t resumeOffset = 0;
    uint32_t flags;
    GSStack stack;
    bool running = false;
    uint32_t waitCount = 0;
    std::vector<GSWaitEntry> waits;
    std::deque<GSMessage*> messageQueue;
    float sleepTime = 0;
    GSContext* context;
    GSGameObject* owner;

private:
    int32_t Execute();
    // The instruction loop, with every instruction passing the line hook or none.
    template <bool Hooked>
    int32_t Run();
    void CancelWaits();
    void ReportError(int32_t result);

    struct GSFunction* m_errorFunction = nullptr;
    uint32_t m_errorOffset = 0;
};

// True when the condition holds; otherwise a script exception on the running
// thread (which ends it) and false. Only while a script thread runs.
bool GSAssert(bool condition, const char* message);

} // namespace GSRuntime
