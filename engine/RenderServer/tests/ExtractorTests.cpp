/*
 * Takes texture extractors from request to completion, one stage at a time. Giving a requested
 * extractor its source puts it in the background lane of the published load queue, running that
 * lane does the copy, and the completion is heard when the event manager is stepped. The tests
 * advance each stage by hand on their own thread, so the state in between can be checked. Calls
 * through the server interface add a stage in front, as they wait until the interface is drained.
 * The view tests cover the view list and the targets that decide whether a view accepts a
 * read-back.
 */
#include "deferred/AsyncLoadQueue.h"
#include "deletion/DeleteQueue.h"
#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "tasks/ZelTaskList.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelThread.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace E2;

namespace {

// Copies one 1 x 1 level, reports a code, or fails the copy, as told.
class FakeExtractor : public TextureExtractorMain
{
public:
    // Any value but 0 makes the copy report that code itself, and it is looked at before the
    // copies switch.
    int32_t failWith = 0;
    bool copies = true;
    // Counts failed copies as well, so 0 proves that the copy was never entered.
    int copiesRun = 0;

protected:
    bool DoExtract() override
    {
        ++copiesRun;
        if (failWith) {
            // The code given here stands although false is returned after it; a bare false, as
            // below, ends as kCopyFailed.
            Fail(failWith);
            return false;
        }
        if (!copies)
            return false;
        // One level of four bytes, which is a single pixel in the format set next.
        SetLevels({{0x10, 0x20, 0x30, 0x40}});
        SetFormat(kFormatB8G8R8A8);
        SetSize(1, 1);
        return true;
    }
};

struct Heard
{
    int calls = 0;
    // Neither outcome uses -1, so it shows that no completion has been heard.
    int32_t status = -1;
    uint32_t tag = 0;
};

class ExtractorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zel::SetMainThread();
        Zel::EventThreadManager::DeleteExisting();
        // Leaves the manager without worker threads, so completions run only inside a step on the
        // test's thread.
        m_settings.Set("SingleThreadEvents", "1");
        m_events = &Zel::EventThreadManager::Create(&m_settings);
        // Extractors are not handed a queue; they find the published one. Publishing passes a
        // plain pointer, and the fixture keeps the ownership.
        AsyncLoadQueue::Publish(m_queue.get());
    }
    void TearDown() override
    {
        // The order matters. The queue is withdrawn first, its shutdown then finishes extractors
        // that still wait, and their completions are delivered while the event manager still
        // exists.
        AsyncLoadQueue::Publish(nullptr);
        m_queue->Shutdown();
        Deliver();
        Zel::EventThreadManager::DeleteExisting();
        Zel::TaskList::Destroy();
    }
    // Completions run in the event step.
    void Deliver() { m_events->Step(0.016f); }
    TextureExtractorMain::Completion Listen(Heard& heard)
    {
        // Holds the record by reference, so the record must stay alive until the completion was
        // delivered.
        return [&heard](TextureExtractorMain*, int32_t status, uint32_t tag) {
            ++heard.calls;
            heard.status = status;
            heard.tag = tag;
        };
    }
    // Runs what waits in the background lane; how many ran.
    int RunQueue()
    {
        // Goes on until the lane is empty, so an entry added by a run is run and counted too.
        int ran = 0;
        AsyncLoadEntry entry;
        while (m_queue->PopBackground(entry)) {
            entry.Run(true);
            entry.Clear();
            ++ran;
        }
        return ran;
    }

    Zel::ParamList m_settings;
    Zel::EventThreadManager* m_events = nullptr;
    // Held by pointer because a shutdown cannot be undone: the table test below puts a new queue
    // in its place.
    std::unique_ptr<AsyncLoadQueue> m_queue = std::make_unique<AsyncLoadQueue>();
};

} // namespace

// Each way an extraction can go, with the one code and the one completion
// it ends with.
TEST_F(ExtractorTest, EveryPathEndsWithOneCodeAndOneCompletion)
{
    struct Case
    {
        const char* name;
        // Brings the extractor to its end but does not deliver; the loop first checks that nothing
        // was heard yet.
        std::function<void(FakeExtractor&, RenderTextureBuffer*, const TextureExtractorMain::Completion&)> steps;
        int32_t code;
        int32_t status;
        // Is 0 only where no request was made, since the request is what brings the completion
        // along.
        int completions;
    };
    const Case cases[] = {
        {"texture read back",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             EXPECT_TRUE(x.Request(1, c));
             EXPECT_TRUE(x.SetSource(t));
             EXPECT_EQ(x.GetState(), TextureExtractorMain::XS_Queued);
             EXPECT_EQ(RunQueue(), 1);
         },
         0, 1, 1},
        {"requested twice",
         [&](FakeExtractor& x, RenderTextureBuffer*, auto& c) {
             EXPECT_TRUE(x.Request(1, c));
             // The second request is refused and also finishes the extractor as failed; the
             // completion of the first one reports it, once.
             EXPECT_FALSE(x.Request(1, c));
         },
         TextureExtractorMain::kRequestedTwice, 0, 1},
        {"a source before the request",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto&) { EXPECT_FALSE(x.SetSource(t)); },
         TextureExtractorMain::kNotRequested, 0, 0},
        {"a second source while queued",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             x.Request(1, c);
             x.SetSource(t);
             // Refused and finished at once, while its entry is still in the lane.
             EXPECT_FALSE(x.SetSource(t));
             RunQueue(); // the run finds it finished
         },
         TextureExtractorMain::kOutOfOrder, 0, 1},
        {"a second source after success",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             x.Request(1, c);
             x.SetSource(t);
             RunQueue();
             // The first outcome stands: neither a late source nor a late failure changes code 0
             // and status 1.
             EXPECT_FALSE(x.SetSource(t));
             EXPECT_FALSE(x.Fail(TextureExtractorMain::kCopyFailed));
         },
         0, 1, 1},
        {"aborted by the queue",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             x.Request(1, c);
             x.SetSource(t);
             // Shutdown itself answers the waiting extractor, without a run of the lane.
             m_queue->Shutdown();
         },
         TextureExtractorMain::kOutOfOrder, 0, 1},
        {"the copy reports its own code",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             x.failWith = TextureExtractorMain::kFormatNotSupported;
             x.Request(1, c);
             x.SetSource(t);
             RunQueue();
         },
         TextureExtractorMain::kFormatNotSupported, 0, 1},
        {"the copy fails",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             x.copies = false;
             x.Request(1, c);
             x.SetSource(t);
             RunQueue();
         },
         TextureExtractorMain::kCopyFailed, 0, 1},
        {"the owner goes first",
         [&](FakeExtractor& x, RenderTextureBuffer* t, auto& c) {
             x.Request(1, c);
             x.SetSource(t);
             // Finishes the extractor while it is queued; the run that follows must find that out
             // and leave the copy alone.
             x.OwnerReleased();
             RunQueue();
             EXPECT_EQ(x.copiesRun, 0);
         },
         TextureExtractorMain::kOwnerReleased, 0, 1},
        {"a view read-back without a frame",
         [&](FakeExtractor& x, RenderTextureBuffer*, auto& c) {
             x.Request(1, c);
             EXPECT_FALSE(x.ExtractFrom(nullptr, 7));
         },
         TextureExtractorMain::kNoSource, 0, 1},
        {"a texture without buffer",
         [&](FakeExtractor& x, RenderTextureBuffer*, auto& c) {
             x.Request(1, c);
             // A missing source ends the request on the spot, with nothing put in the lane.
             EXPECT_FALSE(x.SetSource(nullptr));
         },
         TextureExtractorMain::kNoSource, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* texture = new RenderTextureBuffer();
        auto* x = new FakeExtractor();
        Heard heard;
        c.steps(*x, texture, Listen(heard));
        EXPECT_EQ(heard.calls, 0); // never on the finishing thread
        Deliver();
        EXPECT_EQ(x->GetResultCode(), c.code);
        EXPECT_EQ(x->GetStatus(), c.status);
        EXPECT_EQ(heard.calls, c.completions);
        // Without a completion the record still has -1 and not the 0 of the case, so the two are
        // compared only after a call.
        if (c.completions) {
            EXPECT_EQ(heard.status, c.status);
        }
        x->Release();
        texture->Release();
        // A queue that was shut down takes no more entries and would spoil the cases after it. It
        // is withdrawn before the assignment, which destroys the old queue while its pointer would
        // still be published.
        if (!m_queue->IsAccepting()) {
            AsyncLoadQueue::Publish(nullptr);
            m_queue = std::make_unique<AsyncLoadQueue>();
            AsyncLoadQueue::Publish(m_queue.get());
        }
    }
}

// The levels a copy leaves, and the extractor chained behind a success.
TEST_F(ExtractorTest, LevelsAndTheChainedExtractor)
{
    auto* texture = new RenderTextureBuffer();
    auto* first = new FakeExtractor();
    auto* chained = new FakeExtractor();
    Heard one, two;
    chained->Request(1, Listen(two));
    chained->SetSource(texture);
    RunQueue(); // a queued extractor runs on its own first
    ASSERT_EQ(chained->GetStatus(), 1);

    auto* next = new FakeExtractor();
    Heard three;
    next->Request(1, Listen(three));
    first->Request(2, Listen(one));
    // SetNext takes over one reference. This extra one stays with the test, for the checks below
    // and the final Release.
    next->AddRef();
    first->SetNext(next);
    first->SetSource(texture);
    // Two extractors copy but only one entry is counted, because the chained one runs inside the
    // first one's run.
    EXPECT_EQ(RunQueue(), 1);
    Deliver();
    EXPECT_EQ(first->GetStatus(), 1);
    EXPECT_EQ(next->copiesRun, 1); // run behind the first, with no source of its own
    EXPECT_EQ(three.calls, 1);
    ASSERT_EQ(first->GetLevelCount(), 1);
    ASSERT_NE(first->GetLevelData(0), nullptr);
    EXPECT_EQ(*first->GetLevelData(0), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
    // An index past the last level gives null.
    EXPECT_EQ(first->GetLevelData(1), nullptr);
    uint32_t w = 0, h = 0;
    first->GetSize(w, h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(first->GetFormat(), int32_t(kFormatB8G8R8A8));

    // Behind a failure the chained one does not run.
    auto* failing = new FakeExtractor();
    auto* behind = new FakeExtractor();
    failing->copies = false;
    // A request may come without a completion.
    failing->Request(1, nullptr);
    behind->Request(1, nullptr);
    // Passes on the test's only reference, so from here the failing extractor keeps this one
    // alive, including for the check below.
    failing->SetNext(behind);
    failing->SetSource(texture);
    RunQueue();
    EXPECT_EQ(behind->copiesRun, 0);
    // The one behind the failure is left out, since its reference was handed over above.
    for (TextureExtractorMain* x : {static_cast<TextureExtractorMain*>(first), static_cast<TextureExtractorMain*>(chained),
                                    static_cast<TextureExtractorMain*>(next), static_cast<TextureExtractorMain*>(failing)})
        x->Release();
    texture->Release();
}

// The interface's read-back operations answer every extractor they are given.
TEST_F(ExtractorTest, ReadBackOperationsAnswerTheirExtractors)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    auto* texture = new RenderTextureBuffer();
    auto* view = new RenderView(8, 8, false, 0); // drawn every frame: refuses read-backs
    // A live object of the wrong type, to show that a handle is checked for its kind and not only
    // for 0.
    auto* notTexture = new RenderView(8, 8, false, 0);
    const struct
    {
        const char* name;
        bool viewOperation;
        // The object's address as a number; 0 means no object.
        uint64_t handle;
        // State after the drain. A good texture is only queued by then, as its copy still waits in
        // the background lane.
        int32_t state;
        int32_t code;
    } cases[] = {
        {"texture", false, reinterpret_cast<uint64_t>(texture), TextureExtractorMain::XS_Queued, 0},
        {"no texture", false, 0, TextureExtractorMain::XS_Finished, TextureExtractorMain::kNoSource},
        {"not a texture", false, reinterpret_cast<uint64_t>(notTexture), TextureExtractorMain::XS_Finished,
         TextureExtractorMain::kNoSource},
        {"no view", true, 0, TextureExtractorMain::XS_Finished, TextureExtractorMain::kNoView},
        {"a view that refuses", true, reinterpret_cast<uint64_t>(view), TextureExtractorMain::XS_Finished,
         TextureExtractorMain::kNoSource},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextureExtractorMain* x = iface.CreateTextureExtractor();
        Heard heard;
        x->Request(1, Listen(heard));
        if (c.viewOperation)
            iface.ExtractViewTexture(c.handle, x);
        else
            iface.ExtractTexture(c.handle, x);
        // The call has only queued the operation; the extractor does not move before the drain.
        EXPECT_EQ(x->GetState(), TextureExtractorMain::XS_Requested);
        // Bad handles are queued as well and refused when the operation runs, so the caller learns
        // of it through the extractor.
        EXPECT_EQ(iface.DrainOnCaller(), 1);
        EXPECT_EQ(x->GetState(), c.state);
        EXPECT_EQ(x->GetResultCode(), c.code);
        Deliver();
        EXPECT_EQ(heard.calls, c.state == TextureExtractorMain::XS_Finished ? 1 : 0);
        x->Release();
    }
    iface.ExtractTexture(reinterpret_cast<uint64_t>(texture), nullptr); // nothing queued
    EXPECT_EQ(iface.GetQueuedCount(), 0);
    // The extractor of the first case still waits in the lane although the test released it. It
    // runs here, before the texture goes.
    RunQueue();
    view->ReleaseViewResources();
    view->Release();
    notTexture->ReleaseViewResources();
    notTexture->Release();
    texture->Release();
}

// A view whose last reference goes leaves the view list at once, before its
// deletion waits in the delete queue, so no frame takes it again.
TEST(ViewRelease, TheLastReleaseTakesTheViewOutOfTheList)
{
    RenderViewManager manager;
    RenderViewManager::Publish(&manager);
    DeleteQueue queue;
    DeleteQueue::Publish(&queue);
    auto* view = new RenderView(8, 8, false, 0);
    // The count runs 1, 2 here, 1 after the first Release, 2 with the reference CopyViews adds, 1
    // after the second Release, and 0 when the copy lets go.
    view->AddRef();
    EXPECT_EQ(manager.GetViewCount(), 1u);
    view->Release(); // not the last
    EXPECT_EQ(manager.GetViewCount(), 1u);
    std::vector<RenderView*> copy = manager.CopyViews();
    ASSERT_EQ(copy.size(), 1u);
    view->Release(); // the copy still holds it
    EXPECT_EQ(manager.GetViewCount(), 1u);
    copy[0]->Release(); // the last: out of the list, its deletion queued
    EXPECT_EQ(manager.GetViewCount(), 0u);
    EXPECT_TRUE(manager.CopyViews().empty());
    // Carries out the waiting deletion while both objects are still published; they are locals, so
    // their pointers are withdrawn before they end.
    queue.ProcessDeleted(0, true);
    DeleteQueue::Publish(nullptr);
    RenderViewManager::Publish(nullptr);
}

// A view given a texture as its own target renders into it on demand, and
// then accepts a read-back.
TEST_F(ExtractorTest, ViewTargetsAndTheReadBackTheyAllow)
{
    // Declared before the interface that points to it, so it is destroyed after it.
    RenderServerManager server;
    const int32_t limits[8] = {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096};
    // With each limit at 4096 a size of 64 x 32 fits, which leaves the zero width as the reason
    // for the refusal below.
    server.SetTextureLimits(limits);
    ServerInterfaceMain iface(&server);
    ASSERT_TRUE(iface.Initialize());
    auto* view = new RenderView(64, 32, true, 0);
    auto* windowed = new RenderView(64, 32, false, 0);
    auto* window = new RenderWindow();
    ASSERT_TRUE(window->SetView(windowed));
    auto* texture = new RenderTextureBuffer();
    const uint64_t v = reinterpret_cast<uint64_t>(view), t = reinterpret_cast<uint64_t>(texture);

    // The size is checked in the call itself, before anything is queued.
    EXPECT_EQ(iface.CreateViewTarget(v, t, 1, 0, 32), ServerInterfaceMain::kResultSizeNotSupported);
    // A missing texture or view gets the same result as work that was accepted, yet queues
    // nothing, as the count of 0 shows.
    EXPECT_EQ(iface.CreateViewTarget(v, 0, 1, 64, 32), ServerInterfaceMain::kResultQueued);
    EXPECT_EQ(iface.CreateViewTarget(0, t, 1, 64, 32), ServerInterfaceMain::kResultQueued);
    EXPECT_EQ(iface.GetQueuedCount(), 0);

    EXPECT_EQ(iface.CreateViewTarget(v, t, 1, 64, 32), ServerInterfaceMain::kResultQueued);
    EXPECT_EQ(iface.CreateViewTarget(reinterpret_cast<uint64_t>(windowed), t, 1, 64, 32),
              ServerInterfaceMain::kResultQueued);
    // Both operations run, but the one for the windowed view changes nothing: that a view has a
    // window is found out here and not in the call.
    EXPECT_EQ(iface.DrainOnCaller(), 2);
    ASSERT_NE(view->GetOwnTarget(), nullptr);
    EXPECT_EQ(view->GetOwnTarget()->GetColour(0).target, texture);
    EXPECT_EQ(view->GetUpdateMode(), RenderView::kUpdateOnDemand);
    // The texture was made without a size and takes the one given for the target.
    EXPECT_EQ(texture->GetWidth(), 64u);
    EXPECT_EQ(texture->GetHeight(), 32u);
    EXPECT_EQ(texture->GetLoadStatus(), 1);
    EXPECT_EQ(windowed->GetOwnTarget(), nullptr); // a window view keeps its window
    EXPECT_EQ(windowed->GetWindow(), window);

    // Drawn on demand with a target: the read-back is kept for the next draw.
    TextureExtractorMain* x = iface.CreateTextureExtractor();
    Heard heard;
    x->Request(1, Listen(heard));
    iface.ExtractViewTexture(v, x);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    // Still requested and not finished, unlike the refused view read-back in the test before.
    EXPECT_EQ(x->GetState(), TextureExtractorMain::XS_Requested);
    // The view goes before it drew: the read-back is answered all the same.
    view->ReleaseViewResources();
    Deliver();
    EXPECT_EQ(x->GetResultCode(), TextureExtractorMain::kOwnerReleased);
    EXPECT_EQ(heard.calls, 1);
    x->Release();

    // Parts the window from its view before either of them is released.
    window->SetView(nullptr);
    window->Release();
    for (RenderView* each : {view, windowed}) {
        // The first view gave up its resources above already, so this call has to bear being
        // repeated.
        each->ReleaseViewResources();
        each->Release();
    }
    texture->Release();
}
