/*
 * Exercises the parts around the event threads: the interned event names, the main thread's
 * drainer, and the completion queue with its node lists and its ties to engine startup and the
 * task list's stop. These parts are reached through static accessors, so the fixture deletes the
 * event thread manager around each test to keep one test's listeners and settings out of the next.
 * A posted job runs here when the test steps the manager on its own thread, while a completion's
 * object waits in its queue until a drain finds its event set. The fixture does not remove the
 * completion queue, so a test that makes it also takes it down.
 */
#include "events/EventCompletionQueue.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "system/ZelParamList.h"
#include "tasks/ZelTaskList.h"
#include "threads/ZelThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "EngineLogCapture.h"

namespace {

using Zel::PString;

class EventThreadParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests step the manager from this thread, so it is declared the main thread before a
        // manager is made.
        Zel::SetMainThread();
        Zel::EventThreadManager::DeleteExisting();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, which leaves only the test body, so a half-finished test
        // does not hand its manager on.
        Zel::EventThreadManager::DeleteExisting();
        Zel::TaskList::Destroy();
    }
};

TEST_F(EventThreadParts, TheRenderServerEventNamesAreInternedOnceWithTheirTexts)
{
    struct Case
    {
        // A reference and not a copy, because its address is compared below with the one the
        // table's accessor returns.
        const PString& name;
        const char* text;
    };
    // The order is part of the test: row i here is compared with row i of the table.
    const Case cases[] = {
        {E2::ClientExternalEventNames::enumerateRenderersComplete(), "enumerateRenderersComplete_ClientExtEvt"},
        {E2::ClientExternalEventNames::loadRendererComplete(), "loadRendererComplete_ClientExtEvt"},
        {E2::ClientEventNames::enumerateRenderers(), "EnumerateRenderers"},
        {E2::ClientEventNames::loadRenderer(), "LoadRenderer"},
        {E2::RenderIface::RenderServerEventNames::loadRendererComplete(), "loadRendererComplete_RndrSrvrEvt"},
        {E2::RenderIface::RenderServerEventNames::cullFeedbackData(), "cullFeedbackData_RndrSrvrEvt"},
        {E2::RenderIface::RenderServerEventNames::textureStreamUpSize(), "textureStreamUpSize_RndrSrvrEvt"},
        {E2::RenderManagerExternalEventNames::dependantViewCreated(), "dependantViewCreated_RenderManagerExtEvt"},
        {E2::RenderManagerExternalEventNames::requestDebugView(), "requestDebugView_RenderManagerExtEvt"},
        {E2::RenderManagerInternalEventNames::renderThreadTerminated(), "renderThreadTerminated_RenderManagerIntEvt"},
        {E2::RenderManagerInternalEventNames::texExtractionComplete(), "texExtractionComplete_RenderManagerIntEvt"},
    };
    const auto& table = E2::RenderEventNameTable();
    // Must stop the test on a mismatch, since the loop indexes this array with the table's size
    // and a longer table would read past its end.
    ASSERT_EQ(table.size(), std::size(cases));
    std::set<const void*> entries;
    for (size_t i = 0; i < table.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(c.name.Text(), c.text);
        // The interned entry a post of the text would use, and the table's row for it.
        EXPECT_EQ(c.name.Entry(), PString(c.text).Entry()) << c.text;
        EXPECT_STREQ(table[i].text, c.text);
        EXPECT_EQ(&table[i].name(), &c.name) << table[i].constant;
        entries.insert(c.name.Entry());
    }
    // Equal entries collapse in the set, so the sizes match only if no two of the names share an
    // interned entry.
    EXPECT_EQ(entries.size(), table.size());
    EXPECT_STREQ(table[9].constant, "E2::RenderManagerInternalEventNames::renderThreadTerminated");
    // Nobody listens to them here: posts answer false and make no job.
    Zel::EventThreadManager& manager = Zel::EventThreadManager::Get();
    // Eleven names at four priorities make 44 refused posts, after which the pool must still have
    // no job outstanding.
    for (const auto& row : table) {
        for (int32_t priority = 0; priority <= 3; ++priority)
            EXPECT_FALSE(Zel::EventThreadManager::Registry()->PostNamed(row.name(), priority, ZEL_EVENT_SENDER,
                                                                        nullptr, nullptr))
                << row.text;
    }
    EXPECT_EQ(manager.Pool().Outstanding(), 0);
}

TEST_F(EventThreadParts, TheCameraEventNamesComeInTheirOrder)
{
    const auto& names = Zel::CameraEventNames();
    // Twenty names are compared by text and the last, at index 20, by its length; a shorter list
    // has to stop here before it is indexed.
    ASSERT_EQ(names.size(), 21u);
    const char* expected[] = {"OnMinZoom",        "OnMaxZoom",      "OnMinPitch",       "OnMaxPitch",
                              "OnMinYaw",         "OnMaxYaw",       "OnMinRoll",        "OnMaxRoll",
                              "OnMinTargetPitch", "OnMaxTargetPitch", "OnMinTargetYaw", "OnMaxTargetYaw",
                              "undefined",        "default",        "MCP",              "NULL",
                              "BaseLandscape",    "Sky",            "Main_void",        "UserInterface"};
    for (size_t i = 0; i < 20; ++i)
        EXPECT_STREQ(names[i].TextOrEmpty(), expected[i]) << i;
    EXPECT_EQ(names[20].Length(), 0u);
}

// Listener target that notes which job is current, and which one the drainer holds, while the
// handler runs. Both are null again once the step is over, so they can be seen only from inside.
class MainThreadProbe
{
public:
    void OnEvent()
    {
        job = Zel::GetCurrentJob();
        Zel::PseudoEventThread* drainer = manager->MainThreadDrainer();
        std::lock_guard<std::mutex> hold(drainer->Holder().lock);
        heldByDrainer = drainer->Holder().job;
    }
    // Must be set before the event is delivered, as the handler goes through it to reach the
    // drainer.
    Zel::EventThreadManager* manager = nullptr;
    // Kept for comparing addresses only; the test does not look into either job after the step.
    Zel::EventJob* job = nullptr;
    Zel::EventJob* heldByDrainer = nullptr;
};

TEST_F(EventThreadParts, TheMainThreadsDrainerIsAKindFourEventThreadWithoutAThread)
{
    struct Case
    {
        const char* what;
        bool singleThread;
        int32_t number; // after the five workers, or alone
        size_t workers;
    };
    // Both setups pass the same checks. The drainer is numbered after the workers: five of them
    // take 0 to 4 and leave it 5, while with none it gets 0.
    for (const Case& c : {Case{"workers", false, 5, 5}, Case{"single-thread events", true, 0, 0}}) {
        SCOPED_TRACE(c.what);
        Zel::ParamList settings;
        if (c.singleThread)
            settings.Set("SingleThreadEvents", "1");
        Zel::EventThreadManager& manager = Zel::EventThreadManager::Create(&settings);
        EXPECT_EQ(manager.ThreadCount(), c.workers);
        Zel::PseudoEventThread* drainer = manager.MainThreadDrainer();
        ASSERT_NE(drainer, nullptr);
        EXPECT_EQ(drainer->GetKind(), 4);
        EXPECT_EQ(drainer->GetNumber(), c.number);
        EXPECT_STREQ(drainer->GetName().Text(), "EventThread_MainThread");
        EXPECT_STREQ(Zel::EventThread::KindName(4), "MainThread");
        EXPECT_EQ(Zel::EventThread::KindPriority(4), 0);
        // Kinds outside the named ones still give an answer: a fixed text for 5 and -1, and
        // priority 0 for 7.
        EXPECT_STREQ(Zel::EventThread::KindName(5), "Undefined");
        EXPECT_STREQ(Zel::EventThread::KindName(-1), "Undefined");
        EXPECT_EQ(Zel::EventThread::KindPriority(7), 0);
        // A main-thread job runs under the drainer's holder, which forgets it after.
        MainThreadProbe probe;
        probe.manager = &manager;
        auto* listener = new Zel::EventCallCppN<MainThreadProbe>(PString("MainThreadProbe::OnEvent"), &probe,
                                                                 &MainThreadProbe::OnEvent);
        ASSERT_TRUE(Zel::EventThreadManager::Registry()->AddListener(PString("DrainerProbe"), listener, true));
        // Gives up the test's own reference; the registry's keeps the listener alive for the post
        // below.
        listener->Release();
        ASSERT_TRUE(Zel::EventThreadManager::Registry()->PostNamed(PString("DrainerProbe"), 1, ZEL_EVENT_SENDER,
                                                                   nullptr, nullptr));
        EXPECT_EQ(Zel::GetCurrentJob(), nullptr);
        manager.Step(0.016f);
        EXPECT_NE(probe.job, nullptr);
        EXPECT_EQ(probe.heldByDrainer, probe.job);
        EXPECT_EQ(drainer->Holder().job, nullptr);
        EXPECT_EQ(Zel::GetCurrentJob(), nullptr);
        // Done while the probe is still in scope, because the listener points at that local
        // object. It also lets the next round create a manager from its own settings.
        Zel::EventThreadManager::DeleteExisting();
    }
}

// Counts its destructions, so a test sees when the queue let an object go.
class Finished : public Zel::EventCompletionObject
{
public:
    explicit Finished(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~Finished() override { m_destroyed->fetch_add(1); }

private:
    // Not owned: the counter is a local of the test and has to outlive each object counted by it.
    std::atomic<int>* m_destroyed;
};

TEST_F(EventThreadParts, ACompletionsObjectGoesOnlyOnceItsEventCame)
{
    Zel::EventCompletionQueue& queue = Zel::EventCompletionQueue::Create();
    // A second Create returns the existing queue instead of replacing it.
    EXPECT_EQ(&Zel::EventCompletionQueue::Create(), &queue);
    EXPECT_EQ(queue.Pending(), 0u);
    std::atomic<int> destroyed{0};
    auto done = std::make_unique<Zel::WEvent>(true, false);
    // The queue takes ownership of both events below, so plain pointers are kept for setting them.
    // Each is good only until the drain that lets its record go.
    Zel::WEvent* doneEvent = done.get();
    auto late = std::make_unique<Zel::WEvent>(true, false);
    Zel::WEvent* lateEvent = late.get();
    ASSERT_TRUE(queue.Add(std::move(done), std::make_unique<Finished>(&destroyed)));
    ASSERT_TRUE(queue.Add(std::move(late), std::make_unique<Finished>(&destroyed)));
    EXPECT_EQ(queue.Pending(), 2u);
    {
        EngineLogCapture log;
        EXPECT_FALSE(queue.Add(nullptr, std::make_unique<Finished>(&destroyed)));
        EXPECT_EQ(log.Count("EventCompletionQueue::Add> a completion without an event is refused"), 1u);
    }
    EXPECT_EQ(destroyed.load(), 1) << "the refused record's object is not kept";
    // Starts the count again, so that the numbers below cover only the two accepted objects.
    destroyed = 0;
    // A worker finishes the first one on its own thread.
    std::thread worker([doneEvent] { doneEvent->Set(); });
    // Joined before the drain, so the first event is certain to be set and the result does not
    // depend on timing.
    worker.join();
    {
        EngineLogCapture log;
        // Returns how many completions it finished. One of the two events is set, so it gives 1
        // and reports the other as late after the 20 ms.
        EXPECT_EQ(queue.Drain(20), 1u);
        EXPECT_EQ(log.Count("EventCompletionQueue::Drain> 1 completions did not come within 20 ms; their objects are "
                            "kept"),
                  1u);
    }
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(queue.Pending(), 1u);
    // Its work still runs: the object stays until the event comes.
    lateEvent->Set();
    EXPECT_EQ(queue.Drain(20), 1u);
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(queue.Pending(), 0u);
    Zel::EventCompletionQueue::Release();
    EXPECT_EQ(Zel::EventCompletionQueue::Existing(), nullptr);
}

TEST_F(EventThreadParts, TheCompletionListsUnlinkTheirNodesWhenTheQueueGoes)
{
    Zel::EventCompletionQueue& queue = Zel::EventCompletionQueue::Create();
    // The nodes stay the caller's; the queue only links them, so they have to live for as long as
    // they are in a list.
    Zel::EventCompletionQueue::Node a, b, c;
    EXPECT_TRUE(queue.Link(0, &a));
    EXPECT_TRUE(queue.Link(0, &b));
    EXPECT_TRUE(queue.Link(2, &c));
    EXPECT_FALSE(queue.Link(1, &a)) << "a node is in one list at most";
    EXPECT_FALSE(queue.Link(3, nullptr));
    Zel::EventCompletionQueue::Node d;
    // This node is in no list, so the refusal can come only from the index: lists 0 to 2 exist, 3
    // and -1 do not.
    EXPECT_FALSE(queue.Link(3, &d));
    EXPECT_FALSE(queue.Link(-1, &d));
    EXPECT_EQ(queue.ListCount(0), 2u);
    EXPECT_EQ(queue.ListCount(1), 0u);
    EXPECT_EQ(queue.ListCount(2), 1u);
    queue.Unlink(&a);
    EXPECT_EQ(queue.ListCount(0), 1u);
    // A list of -1 marks a node that is in none.
    EXPECT_EQ(a.list, -1);
    queue.Unlink(&a); // twice does nothing
    EXPECT_EQ(queue.ListCount(0), 1u);
    Zel::EventCompletionQueue::Release();
    // The nodes outlive the queue, so its release resets them and leaves no link into lists that
    // are gone.
    EXPECT_EQ(b.list, -1);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(c.list, -1);
}

TEST_F(EventThreadParts, TheEngineMakesTheCompletionQueueAndTheTaskListsStopDrainsIt)
{
    Zel::EngineStartup();
    Zel::EventCompletionQueue* queue = Zel::EventCompletionQueue::Existing();
    ASSERT_NE(queue, nullptr);
    std::atomic<int> destroyed{0};
    // Made already set through the second argument: nobody calls Set here, yet the stop's drain
    // must find it finished.
    auto done = std::make_unique<Zel::WEvent>(true, true);
    ASSERT_TRUE(queue->Add(std::move(done), std::make_unique<Finished>(&destroyed)));
    Zel::ParamList settings;
    Zel::TaskList::Get().StartList(&settings);
    Zel::TaskList::Get().StopList();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(queue->Pending(), 0u);
    // Shutdown takes the queue down with the engine, so this test needs no Release of its own.
    Zel::EngineShutdown();
    EXPECT_EQ(Zel::EventCompletionQueue::Existing(), nullptr);
}

} // namespace
