// The line hook runs outside the runtime's hook lock: a hook that blocks (a
// debugger paused in it) must not stop another thread from swapping hooks, and
// the instructions after the swap call the new hook.
#include "GSRuntimeFixture.h"

#include "interp/GSThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace gstest;

namespace {

class LineHook : public RuntimeTest
{
protected:
    void TearDown() override { GSThread::SetLineHook(nullptr); }
};

} // namespace

TEST_F(LineHook, ABlockedHookDoesNotHoldOffAHookSwap)
{
    Lib lib("linehook.gsl");
    Class c;
    c.name = "T";
    Asm a;
    a.PushInt(3).PushInt(4).Op(OP_Add).Op(OP_ReturnValue);
    Func& f = lib.Method(c, "$int@T::F()", a.Finish(), 1, 0, 2);
    f.lines = {{0, 5}};
    lib.classes.push_back(c);
    GSLibrary* library = Load(lib);
    ASSERT_NE(library, nullptr);
    GSClass* cls = library->FindClass("T");
    GSContext context;
    GSObject* object = new GSObject();
    ASSERT_TRUE(object->SetScriptClass(cls, &context));

    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    std::string firstName;
    int32_t firstLine = 0;
    GSThread::SetLineHook([&](GSThread* thread, uint64_t*, int32_t line) {
        std::unique_lock<std::mutex> lock(m);
        if (entered)
            return;
        entered = true;
        firstName = thread->stack.Function() ? thread->stack.Function()->name : "";
        firstLine = line;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    });
    ASSERT_TRUE(GSThread::LineHookInstalled());

    std::atomic<int> later{0};
    int32_t result = 0;
    bool called = false;
    std::thread script([&] { called = GSCallScriptFunction(cls, object->Header(), &context, "$int@T::F()", &result); });
    bool sawEntry = false;
    {
        std::unique_lock<std::mutex> lock(m);
        sawEntry = cv.wait_for(lock, std::chrono::seconds(30), [&] { return entered; });
    }
    // The swap runs on its own thread so a lock held by the blocked hook shows as a timeout, not a hang.
    std::future<void> swap =
        std::async(std::launch::async, [&] { GSThread::SetLineHook([&](GSThread*, uint64_t*, int32_t) { ++later; }); });
    const bool swapped = swap.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    swap.wait();
    script.join();

    EXPECT_TRUE(sawEntry);
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(called);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(firstName, "$int@T::F()");
    EXPECT_EQ(firstLine, 5);
    EXPECT_GT(later.load(), 0);
    GSThread::SetLineHook(nullptr);
    EXPECT_FALSE(GSThread::LineHookInstalled());
    delete object;
}
