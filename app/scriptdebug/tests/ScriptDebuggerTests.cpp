// The debugger's commands, hooks and pauses, driven the way the runtime and
// the window drive them: hooks called on script threads, output read from the
// message-post task on this (the main) thread.
#include "HolvarTextConsole.h"
#include "ScriptDebugger.h"

#include "interp/GSThread.h"
#include "library/GSFunction.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXMessageTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using GSRuntime::GSThread;

namespace {

// An upper limit for slow machines, not a delay: waits end as soon as their condition holds.
constexpr auto kPatience = std::chrono::seconds(30);

// Stands in for the debugger window: keeps the lines posted to it.
class LineSink : public CXMessageTarget
{
public:
    // Keeps the text of each message whole, where the real window splits it at newlines, so an
    // expected line may end in "\n".
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        if (message.Is(HolvarTextConsole::kAddTextLineMessage)) {
            lines.emplace_back(message.GetParameter(0).Text());
            result = 0;
            return;
        }
        CXMessageTarget::HandleMessage(result, message);
    }
    // Delivers what is posted and hands over the lines seen since the last take.
    std::vector<std::string> Take()
    {
        // Delivery happens inside this call, on the calling thread. Script threads only post, so
        // the vector needs no lock as long as just the main thread takes.
        CXMessagePostTask::Get().Step();
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
};

// A script thread whose innermost frame runs the named function.
struct FakeScript
{
    explicit FakeScript(const char* name) : thread(nullptr, nullptr, 0)
    {
        function.name = name;
        thread.stack.PushValue(0);
        thread.stack.PushFrame(&function, 0);
    }
    // Declared before the thread and so destroyed after it, because the frame pushed on the
    // thread's stack points at this function.
    GSRuntime::GSFunction function;
    GSThread thread;
};

// Polls on the calling thread and returns false once the patience runs out, so callers wrap it in
// ASSERT_TRUE to stop there instead of checking a state that never came.
template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Calls the line hook on a thread of its own, once per {frame position, line}
// in turn. Its end resumes the debugger until the calls are through, then
// joins, so no path leaves the thread behind.
class HookRun
{
public:
    // The calls are moved into the new thread, but the script thread is captured by reference and
    // must outlive this object; tests therefore declare the FakeScript first.
    HookRun(ScriptDebugger& debugger, GSThread& thread, std::vector<std::pair<uint64_t, int32_t>> calls)
        : m_debugger(debugger), m_thread([this, &thread, calls = std::move(calls)] {
              for (const auto& [position, line] : calls) {
                  m_debugger.OnScriptLine(&thread, position, line);
                  // Counted after the hook returns, so a call being held is not included. While
                  // paused, the count equals the index of the held call.
                  ++m_returned;
              }
              m_done = true;
          })
    {
    }
    // A failed ASSERT can leave the test with the script thread held in the hook. One continue may
    // not do, since later calls can stop again, so it is sent each time a pause is seen.
    ~HookRun()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!m_done && std::chrono::steady_clock::now() < deadline) {
            if (m_debugger.IsPaused())
                m_debugger.ExecuteCommand(CXString("continue"));
            std::this_thread::yield();
        }
        m_thread.join();
    }
    int Returned() const { return m_returned.load(); }
    bool Done() const { return m_done.load(); }

private:
    ScriptDebugger& m_debugger;
    std::atomic<int> m_returned{0};
    std::atomic<bool> m_done{false};
    // Declared last because members are initialised in this order: the counter and the flag must
    // exist before the thread starts to use them.
    std::thread m_thread;
};

class ScriptDebuggerTest : public ::testing::Test
{
protected:
    ScriptDebuggerTest()
    {
        // The trace switch is static, shared by the tests of one process, so it is cleared both
        // before and after each test.
        GSThread::SetNativeTrace(false);
        debugger.SetWindow(&sink);
        // Throws away lines an earlier test left in the post queue.
        sink.Take();
    }
    ~ScriptDebuggerTest() override
    {
        debugger.SetWindow(nullptr);
        GSThread::SetNativeTrace(false);
    }
    // Takes everything posted so far, including lines from a script thread that is running. Where
    // a command lets a held script go on, tests mostly call ExecuteCommand directly and take the
    // lines once the next state is reached.
    std::vector<std::string> Run(const char* command)
    {
        debugger.ExecuteCommand(CXString(command));
        return sink.Take();
    }

    // Declared before the debugger, so it outlives the debugger that posts to it.
    LineSink sink;
    ScriptDebugger debugger;
};

using Lines = std::vector<std::string>;

struct CommandRow
{
    const char* command;
    Lines lines;
};

} // namespace

class ScriptDebuggerCommands : public ScriptDebuggerTest
{
protected:
    // The rows run in order on one debugger, so each starts from the state the previous ones left.
    void Check(const std::vector<CommandRow>& rows)
    {
        for (const CommandRow& row : rows)
            EXPECT_EQ(Run(row.command), row.lines) << "command: '" << row.command << "'";
    }
};

TEST_F(ScriptDebuggerCommands, AnswerEachWordAndRefuseWhatDoesNotFit)
{
    const std::string notPaused = "Error: Script execution is not currently paused";
    // Words are case-sensitive. White space before the word and between it and the rest is
    // dropped, but the rest keeps its trailing spaces: "  bogus   x  " is reported as "bogus x  ".
    // A bare unknown word is reported with a space after it because the rest is empty. Unwanted
    // parameters are refused before the pause is checked, as "bt now" shows.
    Check({
        {"help",
         {"RuvoZeradu Debugger", "Available commands:", " * break", " * continue", " * backtrace", " * step",
          " * stepopcode", " * stepin", " * stepout", " * tracenatives [<bool>]", " * breakpoint add <line>",
          " * breakpoint delete <line>", " * breakpoint list", " * filteroutput <text>", " "}},
        {"continue", {notPaused + "."}},
        {"resume", {notPaused + "."}},
        {"Continue", {"Error: Unknown command or bad parameters: Continue "}},
        {"b", {notPaused}},
        {"bt", {notPaused}},
        {"backtrace", {notPaused}},
        {"bt now", {"Error: Unknown command or bad parameters: bt now"}},
        {"step", {notPaused}},
        {"s", {notPaused}},
        {"stepopcode", {notPaused}},
        {"si", {notPaused}},
        {"in", {notPaused}},
        {"so", {notPaused}},
        {"out", {notPaused}},
        {"continue please", {"Error: Unknown command or bad parameters: continue please"}},
        {" \t\r\n  bogus   x  ", {"Error: Unknown command or bad parameters: bogus x  "}},
        {"", {"Error: Unknown command or bad parameters:  "}},
        {"filteroutput Calling native", {"filtering output: Calling native"}},
        {"filteroutput", {"filtering output: "}},
    });
    // Step commands refused for want of a pause must not leave a step mode set, which would keep
    // the hook in.
    EXPECT_FALSE(GSThread::LineHookInstalled());
}

TEST_F(ScriptDebuggerCommands, TraceNativesLowerCasesItsValue)
{
    // The bare word only reports the state. "yes", "true" and "1" in either case switch tracing
    // on; another value such as "maybe" switches it off rather than being refused.
    Check({
        {"tracenatives", {"tracenatives: 0"}},
        {"tracenatives YES", {"tracenatives: 1"}},
        {"tracenatives", {"tracenatives: 1"}},
        {"tracenatives maybe", {"tracenatives: 0"}},
        {"tracenatives TRUE", {"tracenatives: 1"}},
        {"tracenatives 0", {"tracenatives: 0"}},
        {"tracenatives 1", {"tracenatives: 1"}},
    });
    EXPECT_TRUE(GSThread::NativeTraceOn());
}

TEST_F(ScriptDebuggerCommands, BreakpointsAreAnOrderedSetAndArmTheLineHook)
{
    Check({{"b list", {}}, {"bp add $void@T::F() 12", {"Breakpoint added: $void@T::F() : 12"}}});
    EXPECT_TRUE(GSThread::LineHookInstalled());
    // "007" is read as 7, so adding "f 7" again changes nothing and the list shows it once. A
    // breakpoint without a line is stored with line -1 and so sorts before "f : 7"; "-3" is
    // refused, so a typed line cannot collide with that marker.
    Check({
        {"breakpoint add f", {"Breakpoint added: f"}},
        {"b a f 12x", {"Error: Unknown command or bad parameters: breakpoint add f 12x"}},
        {"b add f -3", {"Error: Unknown command or bad parameters: breakpoint add f -3"}},
        {"b add f 007", {"Breakpoint added: f : 7"}},
        {"b add f 7", {"Breakpoint added: f : 7"}},
        {"b list", {" breakpoint: $void@T::F() : 12", " breakpoint: f", " breakpoint: f : 7"}},
        {"b l", {" breakpoint: $void@T::F() : 12", " breakpoint: f", " breakpoint: f : 7"}},
        {"b list x", {"Error: Unknown command or bad parameters: breakpoint list x"}},
        {"b frob x", {"Error: Unknown command or bad parameters: breakpoint frob x"}},
        {"b d f 99", {"No matching breakpoint found."}},
        {"b del x y", {"Error: Unknown command or bad parameters: breakpoint add x y"}},
        {"b delete f 7", {"Breakpoint deleted: f : 7"}},
        {"b d f", {"Breakpoint deleted: f"}},
    });
    // One breakpoint is left, which is enough to keep the hook; deleting it below removes the
    // hook.
    EXPECT_TRUE(GSThread::LineHookInstalled());
    Check({{"bp d $void@T::F() 12", {"Breakpoint deleted: $void@T::F() : 12"}}, {"b list", {}}});
    EXPECT_FALSE(GSThread::LineHookInstalled());
    Check({{"b add g", {"Breakpoint added: g"}}, {"b d all", {"All breakpoints deleted."}}, {"b list", {}}});
    EXPECT_FALSE(GSThread::LineHookInstalled());
}

TEST_F(ScriptDebuggerTest, ABreakpointHitHoldsTheScriptThreadUntilContinue)
{
    FakeScript script("$void@T::F()");
    Run("b add $void@T::F() 5");
    {
        HookRun run(debugger, script.thread, {{10, 4}, {10, 5}, {10, 5}, {10, 6}});
        ASSERT_TRUE(WaitFor([&] { return debugger.IsPaused(); }));
        EXPECT_EQ(run.Returned(), 1);
        // Taking right after the flag is seen relies on both lines being posted before the flag is
        // set.
        EXPECT_EQ(sink.Take(),
                  (Lines{"Reached breakpoint $void@T::F() : 5", "Script execution paused at $void@T::F() : 5"}));
        // With no parameter "b" is the backtrace, not a breakpoint command. Its line is the one
        // recorded in the stack's frame, here -1, not the 5 handed to the hook.
        EXPECT_EQ(Run("b"), (Lines{"function $void@T::F(), line -1\n"}));
        EXPECT_FALSE(run.Done());
        debugger.ExecuteCommand(CXString("continue"));
        // The rest of line 5 in that frame passes its breakpoint.
        ASSERT_TRUE(WaitFor([&] { return run.Done(); }));
        EXPECT_FALSE(debugger.IsPaused());
    }
    EXPECT_EQ(sink.Take(), Lines{"Script execution resumed."});
    EXPECT_TRUE(GSThread::LineHookInstalled());
    EXPECT_EQ(Run("continue"), Lines{"Error: Script execution is not currently paused."});
}

TEST_F(ScriptDebuggerTest, ABreakpointOnAFunctionStopsAtEachOfItsLines)
{
    FakeScript script("G");
    Run("b add G");
    HookRun run(debugger, script.thread, {{3, 1}, {3, 1}, {3, 2}});
    ASSERT_TRUE(WaitFor([&] { return debugger.IsPaused(); }));
    EXPECT_EQ(sink.Take(), (Lines{"Reached breakpoint G", "Script execution paused at G : 1"}));
    debugger.ExecuteCommand(CXString("continue"));
    ASSERT_TRUE(WaitFor([&] { return run.Returned() == 2 && debugger.IsPaused(); }));
    EXPECT_EQ(sink.Take(),
              (Lines{"Script execution resumed.", "Reached breakpoint G", "Script execution paused at G : 2"}));
}

struct StepRow
{
    const char* command;
    std::vector<std::pair<uint64_t, int32_t>> after; // hook calls after the first stop at {10, 5}
    int stopsAt;                                     // index in after, -1 for none
};

TEST_F(ScriptDebuggerTest, StepModesStopWhereTheirFrameRuleSays)
{
    const std::vector<StepRow> rows = {
        {"step", {{20, 1}, {10, 5}, {10, 6}}, 2},
        {"s", {{9, 1}}, 0},
        {"stepin", {{10, 5}, {20, 1}}, 1},
        {"i", {{10, 6}}, 0},
        {"stepout", {{10, 6}, {20, 1}, {4, 9}}, 2},
        {"o", {{10, 6}, {11, 1}}, -1},
        {"stepopcode", {{10, 5}}, 0},
    };
    FakeScript script("F");
    for (const StepRow& row : rows) {
        SCOPED_TRACE(row.command);
        // There are no breakpoints in this test, so the step mode set here is what installs the
        // hook and causes the first stop.
        Run("break");
        EXPECT_TRUE(GSThread::LineHookInstalled());
        std::vector<std::pair<uint64_t, int32_t>> calls{{10, 5}};
        calls.insert(calls.end(), row.after.begin(), row.after.end());
        HookRun run(debugger, script.thread, calls);
        ASSERT_TRUE(WaitFor([&] { return debugger.IsPaused(); }));
        EXPECT_EQ(sink.Take(), Lines{"Script execution paused at F : 5"});
        debugger.ExecuteCommand(CXString(row.command));
        if (row.stopsAt < 0) {
            ASSERT_TRUE(WaitFor([&] { return run.Done(); }));
            EXPECT_EQ(sink.Take(), Lines{"Script execution resumed."});
        } else {
            ASSERT_TRUE(WaitFor([&] { return run.Returned() >= 1 && debugger.IsPaused(); }));
            // The call that made the first stop has returned too, hence the 1; for "step" the held
            // call is the fourth, with 3 returned.
            EXPECT_EQ(run.Returned(), 1 + row.stopsAt);
            const std::string at =
                "Script execution paused at F : " + std::to_string(row.after[size_t(row.stopsAt)].second);
            EXPECT_EQ(sink.Take(), (Lines{"Script execution resumed.", at}));
            debugger.ExecuteCommand(CXString("continue"));
            ASSERT_TRUE(WaitFor([&] { return run.Done(); }));
            // Drops the line of the last continue, so the next row starts with an empty sink.
            sink.Take();
        }
    }
    // Without breakpoints, the final continue clears the step mode and the hook goes with it.
    EXPECT_FALSE(GSThread::LineHookInstalled());
}

TEST_F(ScriptDebuggerTest, OtherThreadsRunThroughWhileOneIsDebugged)
{
    FakeScript first("F");
    // Same function name as the first, so the breakpoint matches both and only the thread differs.
    FakeScript second("F");
    Run("b add F 5");
    HookRun paused(debugger, first.thread, {{10, 5}});
    ASSERT_TRUE(WaitFor([&] { return debugger.IsPaused(); }));
    // The script makes no further hook call, so the step stays unfinished and its thread remains
    // the debugged one.
    Run("stepin");
    ASSERT_TRUE(WaitFor([&] { return paused.Done(); }));
    // The stepping thread is still the debugged one: another passes its breakpoint.
    HookRun other(debugger, second.thread, {{10, 5}, {10, 6}});
    ASSERT_TRUE(WaitFor([&] { return other.Done(); }));
    // {10, 5} matches the breakpoint and {10, 6} would satisfy the step, yet neither holds a
    // thread that is not the debugged one.
    EXPECT_FALSE(debugger.IsPaused());
}

TEST_F(ScriptDebuggerTest, PrintsExceptionsAndTracesThroughTheOutputFilter)
{
    FakeScript script("$void@T::F()");
    // Reaches the debugger through the print hook set in its constructor; no breakpoint or line
    // hook is involved.
    GSThread::Exception(&script.thread, "boom", true);
    EXPECT_EQ(sink.Take(), Lines{"$void@T::F() : -1 : Exception:\nboom (file )"});
    debugger.OnScriptPrint(&script.thread, 0, 3, CXString("Calling native: Sleep"));
    EXPECT_EQ(sink.Take(), Lines{"$void@T::F() : 3 : Calling native: Sleep"});
    Run("filteroutput Exception");
    // Dropped because its text does not contain "Exception", while the next one does and is
    // printed.
    debugger.OnScriptPrint(&script.thread, 0, 3, CXString("Calling native: Sleep"));
    GSThread::Exception(&script.thread, "again", true);
    EXPECT_EQ(sink.Take(), Lines{"$void@T::F() : -1 : Exception:\nagain (file )"});
}

TEST_F(ScriptDebuggerTest, OutputWithoutAWindowIsDropped)
{
    debugger.SetWindow(nullptr);
    Run("help");
    EXPECT_EQ(sink.Take(), Lines{});
    debugger.SetWindow(&sink);
    // Only the new answer arrives: the help text sent without a window was not kept for later.
    EXPECT_EQ(Run("filteroutput"), Lines{"filtering output: "});
}
