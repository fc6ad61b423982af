#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "events/CXGenericEvent.h"
#include "events/CXGenericEventRef.h"
#include "events/CXGenericEventSource.h"

namespace {

TEST(CXGenericEvent, WatcherAnswersTrueOnceTheEventIsGone)
{
    auto* event = new CXGenericEventBool(false);
    CXGenericEventRef watcher(event);
    EXPECT_TRUE(watcher.IsAttached());
    EXPECT_FALSE(watcher.Test());
    delete event;
    EXPECT_FALSE(watcher.IsAttached());
    EXPECT_TRUE(watcher.Test());

    CXGenericEventRef none(nullptr);
    EXPECT_TRUE(none.Test());
}

TEST(CXGenericEvent, TwoWatchersDetachTogetherOrOneByOne)
{
    {
        auto* event = new CXGenericEventBool(false);
        CXGenericEventRef a(event), b(event);
        delete event;
        EXPECT_TRUE(a.Test());
        EXPECT_TRUE(b.Test());
    }
    auto* event = new CXGenericEventBool(false);
    CXGenericEventRef kept(event);
    {
        CXGenericEventRef first(event);
        EXPECT_FALSE(first.Test());
    } // unlinked by its destructor
    EXPECT_FALSE(kept.Test());
    kept.Detach();
    EXPECT_TRUE(kept.Test());
    delete event; // no watcher left to touch
    EXPECT_TRUE(kept.Test());
}

TEST(CXGenericEvent, PredicateAndSource)
{
    bool flag = false;
    CXGenericEventPredicate predicate([](void* p) { return *static_cast<bool*>(p); }, &flag);
    CXGenericEventRef watcher(&predicate);
    EXPECT_FALSE(watcher.Test());
    EXPECT_FALSE(predicate.Poll());
    flag = true;
    EXPECT_TRUE(watcher.Test());

    static int deleted = 0;
    struct Counted : CXGenericEvent
    {
        ~Counted() override
        {
            DetachWatchers();
            ++deleted;
        }
    };
    struct Source : CXGenericEventSource
    {
        void Own(CXGenericEvent* e) { m_events.push_back(e); }
    };
    {
        Source source;
        CXGenericEvent* plain = source.CreateEvent(7);
        EXPECT_TRUE(plain->Test());
        delete plain;
        source.Own(new Counted);
        source.Own(new Counted);
    }
    EXPECT_EQ(deleted, 2);
}

TEST(CXGenericEvent, EventDestroyedWhileAnotherThreadTests)
{
    for (int round = 0; round < 50; ++round) {
        auto* event = new CXGenericEventBool(false);
        CXGenericEventRef watcher(event);
        std::atomic<bool> started{false};
        std::atomic<bool> sawTrue{false};
        std::thread tester([&] {
            started = true;
            while (!watcher.Test()) {
            }
            sawTrue = true;
        });
        while (!started.load())
            std::this_thread::yield();
        delete event;
        tester.join();
        EXPECT_TRUE(sawTrue.load());
    }
}

} // namespace
