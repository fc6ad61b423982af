/*
 * Exercises the event system from a single listener record up to the manager with its worker
 * threads. A post to the registry becomes one job for each listener it reaches, and the job runs
 * on a worker or waits for the manager's Step, depending on the flag given when the listener was
 * added. Helper classes count the calls and copy what the handlers see, so the tests can check
 * order, thread and arguments afterwards. The manager, its registry and the task list are
 * process-wide, so the fixture tears them down around each test.
 */
#include "events/EventListenerRecord.h"
#include "events/ZelEventThreadManager.h"
#include "system/ZelParamList.h"
#include "tasks/ZelTaskList.h"
#include "threads/ZelThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Zel::EventCallCppN;
using Zel::EventCallCppP;
using Zel::PString;

class Counter
{
public:
    void OnEvent()
    {
        // Workers may call the handlers while the test thread waits, so the fields below are
        // written under this lock.
        std::lock_guard<std::mutex> hold(lock);
        ++calls;
        // Keeps only the latest call's thread. It is true for jobs run by Step, because SetUp
        // marks the test's own thread as the main one.
        onMain = Zel::IsMainThread();
        wake.notify_all();
    }
    void OnMessage(void* context, Zel::EventMsgBase* message, int32_t)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++calls;
        lastContext = context;
        // The name is copied as text because the message may be a clone that is gone once the call
        // returns. A null message leaves an empty name.
        lastName = message ? message->GetEventName().TextOrEmpty() : "";
        wake.notify_all();
    }
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate is checked before sleeping, so calls that finished before the wait still
        // count and no wake-up is lost. After five seconds without reaching n the result is false,
        // which fails the test instead of hanging it.
        return wake.wait_for(hold, std::chrono::seconds(5), [&] { return calls >= n; });
    }
    std::mutex lock;
    std::condition_variable wake;
    int calls = 0;
    bool onMain = false;
    void* lastContext = nullptr;
    std::string lastName;
};

// The caller owns the returned reference. Two calls with the same counter give distinct objects
// that compare equal by target and function, so a second one can serve as the key to remove the
// first.
Zel::EventCallBackBase* Listener(Counter& c)
{
    return new EventCallCppN<Counter>(PString("Counter::OnEvent"), &c, &Counter::OnEvent);
}

// Adds a listener and gives up the caller's reference, as owners do.
bool Add(Zel::EventRegistry& registry, const char* name, Zel::EventCallBackBase* listener, bool main)
{
    // The result is saved first, because after the release the listener may live only through the
    // registry's own reference, or not at all if it was refused.
    const bool added = registry.AddListener(PString(name), listener, main);
    listener->Release();
    return added;
}

class EventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zel::SetMainThread();
        // A manager left over from elsewhere would keep its threads and settings. Starting without
        // one lets a test call Create with its own parameters.
        Zel::EventThreadManager::DeleteExisting();
    }
    void TearDown() override
    {
        Zel::EventThreadManager::DeleteExisting();
        Zel::TaskList::Destroy();
    }
    Zel::EventRegistry& Registry() { return *Zel::EventThreadManager::Registry(); }
    Zel::EventThreadManager& Manager() { return Zel::EventThreadManager::Get(); }
};

TEST_F(EventsTest, ListenerRecordsRefuseDuplicatesAndGrowByFour)
{
    EventListenerRecord record(PString("Grow"));
    Counter counters[5];
    Zel::EventCallBackBase* first = Listener(counters[0]);
    EXPECT_TRUE(record.AddListener(first, false));
    Zel::EventCallBackBase* twin = Listener(counters[0]);
    EXPECT_FALSE(record.AddListener(twin, false)); // same target, same function
    // A null target reaches all listeners in the record. The count of one shows that the refused
    // twin was not stored beside the first.
    EXPECT_TRUE(record.Dispatch(nullptr, PString(), nullptr));
    EXPECT_EQ(counters[0].calls, 1);
    for (int i = 1; i < 4; ++i) {
        Zel::EventCallBackBase* l = Listener(counters[i]);
        EXPECT_TRUE(record.AddListener(l, false));
        l->Release();
    }
    EXPECT_EQ(record.HolderCapacity(), 4u);
    Zel::EventCallBackBase* fifth = Listener(counters[4]);
    EXPECT_TRUE(record.AddListener(fifth, false));
    fifth->Release();
    EXPECT_EQ(record.HolderCapacity(), 8u);
    // A target picks one listener; a target without one is refused.
    EXPECT_TRUE(record.Dispatch(nullptr, PString(), &counters[3]));
    EXPECT_EQ(counters[3].calls, 1);
    EXPECT_EQ(counters[2].calls, 0);
    Counter stranger;
    EXPECT_FALSE(record.Dispatch(nullptr, PString(), &stranger));
    // The twin was never stored, yet it removes the first listener because matching is by
    // equality. That takes the count from five to four, and the second attempt finds nothing.
    EXPECT_TRUE(record.RemoveListener(*twin));
    EXPECT_FALSE(record.RemoveListener(*twin));
    EXPECT_EQ(record.HolderCount(), 4u);
    twin->Release();
    first->Release();
}

class SelfRemover
{
public:
    void OnEvent()
    {
        ++calls;
        Zel::EventCallBackBase* me =
            new EventCallCppN<SelfRemover>(PString("SelfRemover::OnEvent"), this, &SelfRemover::OnEvent);
        // The test has already released its reference, so the record's was the last one it knew
        // of. This drops the stored listener while that listener is still executing, and Dispatch
        // has to survive it.
        removed = record->RemoveListener(*me);
        me->Release();
    }
    EventListenerRecord* record = nullptr;
    int calls = 0;
    bool removed = false;
};

TEST_F(EventsTest, AListenerMayRemoveItselfDuringItsOwnCall)
{
    EventListenerRecord record(PString("Self"));
    SelfRemover remover;
    remover.record = &record;
    auto* l = new EventCallCppN<SelfRemover>(PString("SelfRemover::OnEvent"), &remover, &SelfRemover::OnEvent);
    ASSERT_TRUE(record.AddListener(l, false));
    l->Release();
    EXPECT_TRUE(record.Dispatch(nullptr, PString(), nullptr));
    EXPECT_TRUE(remover.removed);
    // With a null target even an emptied record reports true. Only a named target that has no
    // listener gives false.
    EXPECT_TRUE(record.Dispatch(nullptr, PString(), nullptr));
    EXPECT_EQ(remover.calls, 1);
}

TEST_F(EventsTest, AsynchronousPostsRunOnTheWorkersAndMessagesAreCloned)
{
    Counter counter;
    ASSERT_TRUE(Add(Registry(), "Async",
                    new EventCallCppP<Counter>(PString("Counter::OnMessage"), &counter, &Counter::OnMessage), false));
    EXPECT_EQ(Manager().ThreadCount(), 5u);
    EXPECT_STREQ(Manager().ThreadAt(0)->GetName().Text(), "EventThread_High");
    EXPECT_STREQ(Manager().ThreadAt(4)->GetName().Text(), "EventThread_Floating");

    class Named : public Zel::EventMsgBase
    {
    public:
        Named() : EventMsgBase(PString("Async")) {}
        // Queued jobs run after PostMessage returns, while the caller's message is on the stack,
        // so each post needs a copy of the derived type with its own reference.
        EventMsgBase* Clone() const override { return new Named; }
    };
    Named message;
    for (int priority = 1; priority <= 3; ++priority)
        EXPECT_TRUE(Registry().PostMessage(message, priority, ZEL_EVENT_SENDER, nullptr, nullptr));
    ASSERT_TRUE(counter.WaitFor(3));
    EXPECT_EQ(counter.lastName, "Async");
    EXPECT_EQ(message.GetRefCount(), 1); // the clone went, the caller's own stayed
    // Nobody listens to this name: no job.
    EXPECT_FALSE(Registry().PostNamed(PString("Nobody"), 2, ZEL_EVENT_SENDER, nullptr, nullptr));
    Counter stranger;
    // The name has a listener here, but not for this target, so again no job is made.
    EXPECT_FALSE(Registry().PostNamed(PString("Async"), 2, ZEL_EVENT_SENDER, nullptr, &stranger));
}

TEST_F(EventsTest, MainThreadJobsWaitForTheStepAndRemovedListenersAreSkipped)
{
    Counter kept, removed;
    ASSERT_TRUE(Add(Registry(), "Main", Listener(kept), true));
    ASSERT_TRUE(Add(Registry(), "Main", Listener(removed), true));
    EXPECT_TRUE(Registry().PostNamed(PString("Main"), 2, ZEL_EVENT_SENDER, nullptr, nullptr));
    EXPECT_EQ(kept.calls + removed.calls, 0);
    EXPECT_TRUE(Manager().IsEnabled()); // a main-thread job enables the step
    Zel::EventCallBackBase* twin = Listener(removed);
    // Both jobs were queued before this removal. The check for a removed listener therefore has to
    // happen when the job runs, not only when it is posted.
    EXPECT_TRUE(Registry().RemoveListener(PString("Main"), *twin));
    twin->Release();
    Manager().Step(0.016f);
    EXPECT_EQ(kept.calls, 1);
    EXPECT_TRUE(kept.onMain);
    EXPECT_EQ(removed.calls, 0);
    // The skipped job must leave the queue as well, or the manager would not become idle.
    EXPECT_TRUE(Manager().IsIdle(true));
}

TEST_F(EventsTest, TheLatestPostOfATokenWins)
{
    Counter counter;
    ASSERT_TRUE(Add(Registry(), "Token", Listener(counter), true));
    std::atomic<uint32_t> token{0};
    // Both posts return true although only the second will call the listener: the result says a
    // job was queued, not that it will be delivered.
    EXPECT_TRUE(Registry().PostNamed(PString("Token"), 1, ZEL_EVENT_SENDER, &token, nullptr));
    EXPECT_TRUE(Registry().PostNamed(PString("Token"), 1, ZEL_EVENT_SENDER, &token, nullptr));
    Manager().Step(0.016f);
    EXPECT_EQ(counter.calls, 1); // the first job was stale
    // A synchronous post with the token cancels what waits.
    EXPECT_TRUE(Registry().PostNamed(PString("Token"), 2, ZEL_EVENT_SENDER, &token, nullptr));
    Zel::EventMsgBase message(PString("Token"));
    // Priority 0 calls the listener inside PostMessage, so the count goes from 1 to 2 before any
    // Step. The Step that follows finds the waiting job stale and leaves it at 2.
    EXPECT_TRUE(Registry().PostMessage(message, 0, ZEL_EVENT_SENDER, &token, nullptr));
    EXPECT_EQ(counter.calls, 2); // the synchronous call itself
    Manager().Step(0.016f);
    EXPECT_EQ(counter.calls, 2);
}

class Chainer
{
public:
    void OnFirst(void* context, Zel::EventMsgBase*, int32_t)
    {
        // The context passed to a handler is the job being run. Its tags are copied to strings
        // here because jobs go back to a pool, and the pointer is not used after this call.
        job = static_cast<Zel::EventJob*>(context);
        rootTag = job->rootSenderTag.TextOrEmpty();
        Zel::EventThreadManager::Registry()->PostNamed(PString("Second"), 3, PString("inner.cpp(1)"), nullptr, nullptr);
        // Read straight after the nested post: children are counted when they are queued, before
        // any of them has run.
        children = job->childCount.load();
    }
    void OnSecond(void* context, Zel::EventMsgBase*, int32_t)
    {
        auto* second = static_cast<Zel::EventJob*>(context);
        secondRoot = second->rootSenderTag.TextOrEmpty();
        secondTag = second->senderTag.TextOrEmpty();
        ++secondCalls;
    }
    Zel::EventJob* job = nullptr;
    std::string rootTag, secondRoot, secondTag;
    int32_t children = 0;
    int secondCalls = 0;
};

TEST_F(EventsTest, PostsFromAHandlerInheritTheRootAndCountAsChildren)
{
    Chainer chain;
    ASSERT_TRUE(Add(Registry(), "First",
                    new EventCallCppP<Chainer>(PString("Chainer::OnFirst"), &chain, &Chainer::OnFirst), true));
    Counter other;
    ASSERT_TRUE(Add(Registry(), "Second",
                    new EventCallCppP<Chainer>(PString("Chainer::OnSecond"), &chain, &Chainer::OnSecond), true));
    ASSERT_TRUE(Add(Registry(), "Second", Listener(other), true));
    ASSERT_TRUE(Registry().PostNamed(PString("First"), 1, PString("outer.cpp(9)"), nullptr, nullptr));
    Manager().Step(0.016f);
    EXPECT_EQ(chain.rootTag, "outer.cpp(9)");
    EXPECT_EQ(chain.children, 2);    // two listeners of "Second" reached
    EXPECT_EQ(chain.secondCalls, 0); // posted during the drain: waits for the next step
    Manager().Step(0.016f);
    EXPECT_EQ(chain.secondCalls, 1);
    // The root stays that of the outermost post, while the job's own tag names the nearest one,
    // the post made inside OnFirst.
    EXPECT_EQ(chain.secondRoot, "outer.cpp(9)");
    EXPECT_EQ(chain.secondTag, "inner.cpp(1)");
    EXPECT_EQ(other.calls, 1);
}

TEST_F(EventsTest, SingleThreadEventsRunEveryJobInTheStep)
{
    Zel::ParamList settings;
    settings.Set("SingleThreadEvents", "1");
    // Create must come before the first use of Registry() or Manager() in this test, so that the
    // manager in use is the one made with these settings.
    Zel::EventThreadManager& manager = Zel::EventThreadManager::Create(&settings);
    EXPECT_EQ(manager.ThreadCount(), 0u);
    EXPECT_TRUE(manager.IsSingleThreadEvents());
    Counter counter;
    ASSERT_TRUE(Add(Registry(), "Single", Listener(counter), false));
    for (int priority = 1; priority <= 3; ++priority)
        EXPECT_TRUE(Registry().PostNamed(PString("Single"), priority, ZEL_EVENT_SENDER, nullptr, nullptr));
    EXPECT_EQ(counter.calls, 0);
    manager.Step(0.016f);
    // One Step drains the jobs of all three priorities, and on the main thread, although the
    // listener was added with the main flag false.
    EXPECT_EQ(counter.calls, 3);
    EXPECT_TRUE(counter.onMain);
}

TEST_F(EventsTest, PoolBlocksGoWhenFreeUnlessTheyAreTheLast)
{
    Zel::EventJobPool pool;
    std::vector<Zel::EventJob*> jobs;
    // With 100 jobs to a block, 150 jobs need two blocks, and the last 50 come from the second.
    for (int i = 0; i < 150; ++i)
        jobs.push_back(pool.TakeJob());
    EXPECT_EQ(pool.BlockCount(), 2u);
    // Freeing the second block's 50 jobs releases it; the first stays however empty.
    for (int i = 149; i >= 100; --i)
        pool.ReturnJob(jobs[i]);
    EXPECT_EQ(pool.BlockCount(), 1u);
    for (int i = 0; i < 100; ++i)
        pool.ReturnJob(jobs[i]);
    EXPECT_EQ(pool.BlockCount(), 1u);
    EXPECT_EQ(pool.Outstanding(), 0);
}

TEST_F(EventsTest, AfterShutdownTheRegistryRefusesEverything)
{
    Counter counter;
    ASSERT_TRUE(Add(Registry(), "Late", Listener(counter), false));
    // The pointer is fetched before the shutdown and used after it, so the registry object must
    // outlive the shutdown and answer with refusals.
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    Manager().ShutdownEventSystem();
    Zel::EventCallBackBase* l = Listener(counter);
    EXPECT_FALSE(registry->AddListener(PString("Late"), l, false));
    l->Release();
    EXPECT_FALSE(registry->PostNamed(PString("Late"), 1, ZEL_EVENT_SENDER, nullptr, nullptr));
    EXPECT_EQ(counter.calls, 0);
}

TEST(EventSenderTag, NamesTheFileWithoutFoldersAndTheLine)
{
    EXPECT_STREQ(EventSenderTag("/src/engine/RenderServer/Thing.cpp", 42).Text(), "Thing.cpp(42)");
    // Higher priorities map to lower queue indexes: 1 gives 2 and 3 gives 0. Values above 3 stay
    // at 0 instead of going negative.
    EXPECT_EQ(Zel::QueueOfPriority(1), 2);
    EXPECT_EQ(Zel::QueueOfPriority(3), 0);
    EXPECT_EQ(Zel::QueueOfPriority(7), 0);
    // Both halves of the address take part: 1 ^ 0x61 is 0x60, or 96, and 96 % 97 is 96. The low
    // half alone would be 97 and land in bucket 0. The value needs 64-bit pointers.
    EXPECT_EQ(Zel::EventRegistry::BucketOf(reinterpret_cast<void*>(uintptr_t(0x100000061))),
              uint32_t((0x1u ^ 0x61u) % 97));
}

} // namespace
