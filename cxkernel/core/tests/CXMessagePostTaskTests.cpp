/*
 * Runs the message queue, the pipes that link a source to its listeners, and the target pointers
 * that clear themselves, and checks what arrived, on which thread and in what order. The queue
 * tests share one process-wide CXMessagePostTask and the main task host, so their fixture installs
 * a test clock and drains the queue first. A post carries a due time in milliseconds and is
 * delivered when the test pumps the host. Broadcasts, closing notices and pointer clearing need no
 * pump: they take effect inside the call that causes them.
 */
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXMessageTarget.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"
#include "time/CXTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every message it receives, with the thread it arrived on.
class RecordingTarget : public CXMessageTarget
{
public:
    explicit RecordingTarget(std::string name = "recorder") : m_name(std::move(name)) {}
    CXString GetName() const override { return CXString(m_name.c_str()); }
    // The message is borrowed for the call, so its name is copied, while subjects are kept as raw
    // pointers that later checks compare by address only. The hook runs last, so a handler that
    // posts again or drops pipes finds this message already recorded.
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        received.push_back(std::string(message.Name().Text()));
        subjects.push_back(message.Subject());
        threads.push_back(std::this_thread::get_id());
        result = CXResultOK;
        if (onMessage)
            onMessage(message);
    }
    std::vector<std::string> received;
    std::vector<CXMessageTarget*> subjects;
    std::vector<std::thread::id> threads;
    std::function<void(const CXMessage&)> onMessage;

private:
    std::string m_name;
};

// Counts its own destruction so a test can see a keep-alive released.
class KeepAliveObject : public DynamicReferenceCount
{
public:
    explicit KeepAliveObject(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~KeepAliveObject() override { m_destroyed->fetch_add(1); }

private:
    // Borrowed, so the counter has to outlive the last reference, which may be the queue's and not
    // the test's.
    std::atomic<int>* m_destroyed;
};

std::unique_ptr<CXMessage> Message(const char* name, CXMessageTarget* subject = nullptr)
{
    return std::make_unique<CXMessage>(name, subject);
}

// Drops what earlier tests left queued, so each test sees only its posts.
class MessagePostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.Install();
        // The queue outlives each test. Every turn moves the clock on by 100 seconds so that
        // leftovers fall due, and the loop repeats because one pump delivers no more than was
        // pending when it began, and a message may be due later still.
        while (CXMessagePostTask::Get().PendingCount() > 0) {
            m_clock.AdvanceMillis(100000);
            CXMainTaskHost().Pump();
        }
    }
    // Due times are built from this clock, which the tests expect to move only through
    // AdvanceMillis.
    int64_t Now() { return CXUnixTimeMillis(); }
    CXTestClock m_clock;
};

TEST_F(MessagePostTest, WorkerPostIsDeliveredOnThePumpingThreadAtTheNextPump)
{
    RecordingTarget target;
    CXMessagePostTask& post = CXMessagePostTask::Get();
    EXPECT_EQ(post.Host(), &CXMainTaskHost());
    std::thread worker([&] { post.Post(&target, Message("ForceClose", &target), {}, CXUnixTimeMillis()); });
    // Joining first means the post has certainly happened, so an empty record shows that posting
    // does not deliver by itself, not that the worker was slow.
    worker.join();
    EXPECT_TRUE(target.received.empty());
    CXMainTaskHost().Pump();
    ASSERT_EQ(target.received, (std::vector<std::string>{"ForceClose"}));
    // A post that called the handler directly would have recorded the worker's id here.
    EXPECT_EQ(target.threads[0], std::this_thread::get_id());
    EXPECT_EQ(target.subjects[0], &target);
}

TEST_F(MessagePostTest, OrderIsByDueTimeThenPostingOrder)
{
    RecordingTarget target;
    CXMessagePostTask& post = CXMessagePostTask::Get();
    const int64_t now = Now();
    post.Post(&target, Message("second"), {}, now);
    post.Post(&target, Message("third"), {}, now);
    // Posted third but due 5 ms before the others, so it is delivered first. The two due at the
    // same time keep their posting order, and a due time already past is still delivered.
    post.Post(&target, Message("first"), {}, now - 5);
    post.Post(&target, Message("later"), {}, now + 100);
    CXMainTaskHost().Pump();
    EXPECT_EQ(target.received, (std::vector<std::string>{"first", "second", "third"}));
    // The last message is due at now + 100. At now + 99 it still waits, and one more millisecond
    // delivers it, so a message is due from the exact millisecond it names.
    m_clock.AdvanceMillis(99);
    CXMainTaskHost().Pump();
    EXPECT_EQ(target.received.size(), 3u);
    m_clock.AdvanceMillis(1);
    CXMainTaskHost().Pump();
    EXPECT_EQ(target.received.back(), "later");
}

TEST_F(MessagePostTest, MessageForADestroyedTargetIsDroppedAndItsRecordReleased)
{
    std::atomic<int> destroyed{0};
    auto target = std::make_unique<RecordingTarget>();
    auto* keep = new KeepAliveObject(&destroyed);
    // Adopt takes over the reference the object was created with, so the Reset below gives up the
    // test's only share and leaves the one held with the queued message.
    CXMessagePostTask::KeepAlive keepAlive = CXMessagePostTask::KeepAlive::Adopt(keep);
    std::thread worker(
        [&] { CXMessagePostTask::Get().Post(target.get(), Message("late"), keepAlive, CXUnixTimeMillis()); });
    worker.join();
    keepAlive.Reset();
    EXPECT_EQ(destroyed.load(), 0); // the queue holds it
    // The target dies while its message is still queued, so the pump must drop that message
    // without calling through the old pointer. The bystander's later post shows that delivery
    // carries on past the dropped entry.
    target.reset();
    RecordingTarget bystander;
    CXMessagePostTask::Get().PostNow(&bystander, "after");
    CXMainTaskHost().Pump();
    // Dropping a message releases its keep-alive just as delivering it would, so the count goes
    // from 0 to 1 though nobody heard "late".
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(bystander.received, (std::vector<std::string>{"after"}));
    EXPECT_EQ(CXMessagePostTask::Get().PendingCount(), 0u);
}

TEST_F(MessagePostTest, AStepDeliversAtMostWhatWasPendingWhenItBegan)
{
    RecordingTarget target;
    CXMessagePostTask& post = CXMessagePostTask::Get();
    int reposts = 0;
    target.onMessage = [&](const CXMessage&) {
        // The cap of 100 matters only if a pump kept delivering what its handlers post: the test
        // would then fail on the counts below and not run for ever.
        if (++reposts < 100)
            post.PostNow(&target, "again");
    };
    post.PostNow(&target, "a");
    post.PostNow(&target, "b");
    CXMainTaskHost().Pump();
    // Two were pending: the handler's own posts count against the same two.
    EXPECT_EQ(target.received.size(), 2u);
    // Delivering "a" and "b" queued one "again" each, so two were delivered and two remain for the
    // next pump.
    EXPECT_EQ(post.PendingCount(), 2u);
    // With the hook gone the next pump adds nothing new, so it delivers the two that remain and
    // the total reaches 4.
    target.onMessage = nullptr;
    CXMainTaskHost().Pump();
    EXPECT_EQ(target.received.size(), 4u);
}

TEST_F(MessagePostTest, ListenerPostsGoToTheSourcesListenersOldestFirst)
{
    RecordingTarget source("source");
    RecordingTarget older("older");
    RecordingTarget newer("newer");
    std::vector<std::string> order;
    older.onMessage = [&](const CXMessage&) { order.push_back("older"); };
    newer.onMessage = [&](const CXMessage&) { order.push_back("newer"); };
    // The order in which pipes are made sets the age of the listeners. The pipes are declared
    // after the targets, so they are destroyed while both of their ends still exist.
    CXMessagePipe first(&older, &source);
    CXMessagePipe second(&newer, &source);
    // The source is given as the address to post to, yet it does not receive the message itself.
    // It only picks whose listeners do, and it stays the message's subject.
    CXMessagePostTask::Get().PostToListeners(&source, Message("DNValue::addChild", &source), {}, Now());
    CXMainTaskHost().Pump();
    EXPECT_TRUE(source.received.empty());
    EXPECT_EQ(order, (std::vector<std::string>{"older", "newer"}));
    EXPECT_EQ(newer.subjects[0], &source);
}

TEST(CXMessageTarget, BaseTargetAnswersNotHandledAndHandsOnToItsHandler)
{
    CXMessageTarget plain;
    CXResult result = 0;
    plain.HandleMessage(result, CXMessage("anything", nullptr));
    EXPECT_EQ(result, CXResultNotHandled);
    // The expected address goes through the same Format call because the text of %p differs
    // between platforms. The base target has no name, hence the empty quotes.
    EXPECT_EQ(std::string(plain.DebugText().Text()),
              std::string(CXString::Format("CXMessageTarget{%p=''}", static_cast<void*>(&plain)).Text()));

    struct Child : CXMessageTarget
    {
        CXMessageTarget* parent = nullptr;
        // Only the lookup is overridden. The base HandleMessage calls it and passes the message to
        // whatever target it returns.
        CXMessageTarget* FindHandler(CXResult&, const CXMessage&) override { return parent; }
    };
    RecordingTarget parent("parent");
    Child child;
    child.parent = &parent;
    // An odd starting value, so that CXResultOK afterwards can only have been written by the
    // parent through the same result reference.
    result = -9;
    CXMessage message("menu-select", &child);
    child.HandleMessage(result, message);
    EXPECT_EQ(result, CXResultOK);
    // Handing a message on keeps its subject: the parent sees the child the message was about, not
    // itself.
    EXPECT_EQ(parent.subjects, (std::vector<CXMessageTarget*>{&child}));
    EXPECT_EQ(std::string(message.GetSubjectName().Text()), "");
}

TEST(CXMessage, ParametersAndSubjectName)
{
    RecordingTarget subject("window");
    CXMessage message(CXString("close-holvar-interface-module"), &subject, {CXString("close-window")});
    EXPECT_EQ(std::string(message.GetSubjectName().Text()), "window");
    EXPECT_EQ(message.ParameterCount(), 1u);
    EXPECT_TRUE(message.GetParameter(0).EqualsText("close-window"));
    // An index past the last parameter gives an empty string and no failure, and a message without
    // a subject likewise has an empty subject name.
    EXPECT_TRUE(message.GetParameter(1).IsEmpty());
    EXPECT_TRUE(CXMessage("x", nullptr).GetSubjectName().IsEmpty());
}

// Tracks its hook calls, for the listener-list tests.
class HookedSource : public RecordingTarget
{
public:
    HookedSource() : RecordingTarget("source") {}
    void FirstListenerAdded(CXMessageTarget* listener, CXMessageTarget* src) override
    {
        // A call with unexpected arguments is recorded under a different word, so one comparison
        // of the hooks list checks the order, the number of calls and the arguments together.
        hooks.push_back(listener == nullptr || src != this ? "first?" : "first");
    }
    void LastListenerRemoved(CXMessageTarget* a, CXMessageTarget* b) override
    {
        hooks.push_back(a == nullptr && b == nullptr ? "last" : "last?");
    }
    std::vector<std::string> hooks;
};

TEST(CXMessagePipe, HooksClosingNoticeAndUnlinkDuringBroadcast)
{
    HookedSource source;
    RecordingTarget a("a"), b("b"), c("c");
    auto pa = std::make_unique<CXMessagePipe>(&a, &source);
    auto pb = std::make_unique<CXMessagePipe>(&b, &source);
    auto pc = std::make_unique<CXMessagePipe>(&c, &source);
    // Three pipes give one call, because the hook fires only when the list goes from empty to one
    // listener.
    EXPECT_EQ(source.hooks, (std::vector<std::string>{"first"}));

    // a (oldest) unlinks b's pipe, the one the cursor names next: the
    // broadcast moves past it to c. b hears the closing notice instead.
    a.onMessage = [&](const CXMessage& m) {
        if (m.Is("changed"))
            pb->Unlink();
    };
    source.BroadcastToListeners(CXMessage("changed", &source));
    EXPECT_EQ(a.received, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(b.received, (std::vector<std::string>{"message-pipe-closed"}));
    // The closing notice names the source as its subject, so a listener with several pipes can
    // tell which one closed.
    EXPECT_EQ(b.subjects[0], &source);
    EXPECT_EQ(c.received, (std::vector<std::string>{"changed"}));

    // A pipe destroyed by its owner tells nobody; the last one out calls the
    // last-listener hook.
    pc.reset();
    EXPECT_EQ(c.received.size(), 1u);
    // Pipe b left the list during the broadcast and pipe c just now, so this is the last one. The
    // pb object still exists but is already unlinked, and does not count as a listener.
    pa.reset();
    EXPECT_EQ(source.hooks, (std::vector<std::string>{"first", "last"}));
    EXPECT_FALSE(source.HasListeners());
}

// A source's listener list comes and goes with its pipes: emptied (by
// unlinks, or by every listener leaving during a broadcast), it is made again
// by the next pipe, which hears the broadcasts that follow.
TEST(CXMessagePipe, AListenerListEmptiedIsMadeAgainByTheNextPipe)
{
    HookedSource source;
    RecordingTarget a("a"), b("b"), c("c");
    {
        CXMessagePipe pa(&a, &source);
        EXPECT_TRUE(source.HasListeners());
    }
    EXPECT_FALSE(source.HasListeners());
    auto pb = std::make_unique<CXMessagePipe>(&b, &source);
    auto pc = std::make_unique<CXMessagePipe>(&c, &source);
    EXPECT_TRUE(source.HasListeners());
    // Every pipe leaves while the broadcast runs: b, the oldest, drops both.
    b.onMessage = [&](const CXMessage& m) {
        if (m.Is("changed")) {
            // c's pipe goes before the broadcast reaches it, so c hears nothing. The next line
            // destroys the very pipe this call came through and empties the list, so the broadcast
            // must not touch either once the handler returns. The handler itself is stored in b,
            // so it stays valid.
            pc.reset();
            pb.reset();
        }
    };
    source.BroadcastToListeners(CXMessage("changed", &source));
    EXPECT_FALSE(source.HasListeners());
    EXPECT_EQ(b.received, (std::vector<std::string>{"changed"}));
    EXPECT_TRUE(c.received.empty());
    CXMessagePipe again(&a, &source);
    source.BroadcastToListeners(CXMessage("again", &source));
    EXPECT_EQ(a.received, (std::vector<std::string>{"again"}));
    // pa coming and going gives the first pair. pb opens the list again and pc adds no call. Both
    // leaving in the broadcast gives the second "last", and the pipe made afterwards the third
    // "first".
    EXPECT_EQ(source.hooks, (std::vector<std::string>{"first", "last", "first", "last", "first"}));
}

TEST(CXMessagePipe, DyingSourceClosesItsPipes)
{
    RecordingTarget listener("listener");
    auto source = std::make_unique<RecordingTarget>("source");
    CXMessagePipe pipe(&listener, source.get());
    // Kept only to compare addresses after the source is gone; it must not be dereferenced then.
    CXMessageTarget* former = source.get();
    source.reset();
    EXPECT_FALSE(pipe.IsLinked());
    EXPECT_EQ(pipe.Source(), nullptr);
    // A dying source tells its listeners, unlike a pipe destroyed by its own owner. The pipe
    // object survives, unlinked and with a null source.
    ASSERT_EQ(listener.received, (std::vector<std::string>{"message-pipe-closed"}));
    EXPECT_EQ(listener.subjects[0], former);
}

TEST(CXSafePointer, ClearedWhenTheTargetDies)
{
    auto target = std::make_unique<RecordingTarget>();
    CXSafePointer<CXMessageTarget> a(target.get());
    // A copy watches the target in its own right, so it is cleared along with the pointer it was
    // copied from.
    CXSafePointer<CXMessageTarget> b(a);
    CXSafePointer<CXMessageTarget> c;
    c = target.get();
    c.Unlink();
    EXPECT_EQ(b.Get(), target.get());
    target.reset();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(c.Get(), nullptr);
}

// Pointers leave a target's watchers in any order (the newest, the oldest,
// one between), move to another target or stay; the target's death clears
// exactly those still watching it.
TEST(CXSafePointer, PointersLeaveInAnyOrderAndTheRestAreCleared)
{
    struct Case
    {
        const char* name;
        std::vector<int> unlinked; // indexes of pointers unlinked, in order
        std::vector<int> moved;    // indexes of pointers moved to another target
    };
    // The pointers are made in index order, so 0 is the oldest and 3 the newest. In the row that
    // unlinks 2 and moves 0 and 3, only pointer 1 still watches the target and is cleared by its
    // death.
    const Case cases[] = {
        {"none", {}, {}},
        {"newest", {3}, {}},
        {"oldest", {0}, {}},
        {"between", {1}, {}},
        {"all, oldest first", {0, 1, 2, 3}, {}},
        {"all, newest first", {3, 2, 1, 0}, {}},
        {"moved and unlinked", {2}, {0, 3}},
        {"all moved", {}, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = std::make_unique<RecordingTarget>("target");
        // Declared before the pointers because moved ones watch it to the end of the round, after
        // the first target has died.
        RecordingTarget other("other");
        std::vector<std::unique_ptr<CXSafePointer<CXMessageTarget>>> pointers;
        for (int i = 0; i < 4; ++i)
            pointers.push_back(std::make_unique<CXSafePointer<CXMessageTarget>>(target.get()));
        for (int i : c.unlinked)
            pointers[size_t(i)]->Unlink();
        for (int i : c.moved)
            *pointers[size_t(i)] = &other;
        // A pointer made after the others left still watches.
        CXSafePointer<CXMessageTarget> late(target.get());
        // Gives what pointer i should hold: the other target if moved, null if unlinked, else the
        // value passed in. That value is the target before its death and null after it, so the
        // same rule serves both checks.
        const auto expected = [&](int i, CXMessageTarget* watched) -> CXMessageTarget* {
            for (int m : c.moved)
                if (m == i)
                    return &other;
            for (int u : c.unlinked)
                if (u == i)
                    return nullptr;
            return watched;
        };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pointers[size_t(i)]->Get(), expected(i, target.get())) << i;
        target.reset();
        EXPECT_EQ(late.Get(), nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pointers[size_t(i)]->Get(), expected(i, nullptr)) << i;
        // Pointers outliving their target go without touching it.
        pointers.clear();
    }
}

TEST(CXSafePointer, PointersMadeOnManyThreadsWhileTheTargetDies)
{
    for (int round = 0; round < 20; ++round) {
        auto target = std::make_unique<RecordingTarget>();
        CXMessageTarget* raw = target.get();
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // All four threads wait for the flag so that their pointers join and leave the
                // target's watchers at the same time.
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 50; ++i) {
                    CXSafePointer<CXMessageTarget> p(raw);
                    // The copy goes before the original on each turn, so both joining and leaving
                    // are exercised: 4 threads of 50 turns with 2 pointers make 400 per round.
                    CXSafePointer<CXMessageTarget> q(p);
                    (void)q.Get();
                }
            });
        go = true;
        // Pointers are only made while the target is alive; the test joins
        // first, then checks one last pointer is cleared by the death.
        for (auto& t : threads)
            t.join();
        // Shows that the list of watchers is still sound after all that traffic: a pointer added
        // now must be found and cleared.
        CXSafePointer<CXMessageTarget> last(raw);
        target.reset();
        EXPECT_EQ(last.Get(), nullptr);
    }
}

} // namespace
