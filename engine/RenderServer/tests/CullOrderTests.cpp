// The order views are culled and drawn in: the order the update stage adds
// them to the frame (each shadow view just ahead of its main view), never
// reordered among views of equal priority.

#include "events/ZelEventThreadManager.h"
#include "frame/ViewDrawState.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "stages/RenderDrawStage.h"
#include "stages/RenderWorkStageManager.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace cullordertests {

using namespace E2;

// The views seen in each frame, in the order the observer was called. The observer writes it while
// the test thread reads, so both take the lock.
struct Seen
{
    std::mutex lock;
    std::map<int32_t, std::vector<RenderView*>> byFrame;
};

TEST(CullOrder, SixViewsOfAFrameAreDrawnInTheOrderTheyWereAdded)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    auto seen = std::make_shared<Seen>();
    RenderDrawStage* draw = server.GetWorkStageManager()->FindDrawStage();
    ASSERT_NE(draw, nullptr);
    // The observer holds its own share of the record, so a late call still finds it alive.
    draw->SetStateObserver([seen](DrawStateCache* cache) {
        // The observer is also given caches of other kinds; the cast lets just the view states
        // through.
        if (auto* state = dynamic_cast<ViewDrawState*>(cache)) {
            std::lock_guard<std::mutex> hold(seen->lock);
            seen->byFrame[state->GetFrame()].push_back(state->GetView());
        }
    });

    // Six views, each with a scene and a camera of its own.
    std::atomic<bool> made{false};
    std::vector<RenderView*> views;
    std::vector<RenderResource*> owned;
    // The views are made on the server's queue thread. The lambda refers to local variables, so
    // the test waits for the flag, which is stored last, before it touches the lists.
    server.RunOnQueueThread([&] {
        for (int i = 0; i < 6; ++i) {
            auto* scene = new RenderScene();
            auto* camera = new RenderCamera();
            auto* view = new RenderView(16, 16, false, i);
            view->SetCamera(camera);
            view->SetScene(scene);
            view->Init(4, 16, 16, 0, false);
            view->SetUpdateMode(RenderView::kUpdateEveryFrame);
            views.push_back(view);
            owned.push_back(scene);
            owned.push_back(camera);
        }
        made.store(true);
    });
    for (int i = 0; i < 2000 && !made.load(); ++i)
        Zel::Sleep(2);
    ASSERT_TRUE(made.load());

    // The order the update stage adds them in is the view list's.
    std::vector<RenderView*> listed;
    std::vector<RenderView*> drawn;
    for (int i = 0; i < 2000 && drawn.empty(); ++i) {
        {
            std::lock_guard<std::mutex> hold(seen->lock);
            // A frame with fewer than six views is passed over, as it may have begun before all
            // were added or still be filling up. Of the complete ones the highest frame number
            // wins, because each overwrites the one before.
            for (const auto& [frame, order] : seen->byFrame)
                if (order.size() == 6)
                    drawn = order;
        }
        if (drawn.empty())
            Zel::Sleep(2);
    }
    // Observation ends before the views are taken apart.
    draw->SetStateObserver(nullptr);
    std::atomic<bool> read{false};
    server.RunOnQueueThread([&] {
        RenderViewManager* manager = RenderViewManager::GetPublished();
        manager->LockViews();
        // Walks the manager's list on the outside, so listed gets its order and not that of views.
        // Views that the test did not make are left out.
        for (RenderView* v : manager->GetViews())
            for (RenderView* mine : views)
                if (v == mine)
                    listed.push_back(v);
        manager->UnlockViews();
        read.store(true);
    });
    for (int i = 0; i < 2000 && !read.load(); ++i)
        Zel::Sleep(2);
    ASSERT_TRUE(read.load());
    // The size is checked first, so a time-out shows as a missing frame and not as a wrong order.
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn, listed);

    std::atomic<bool> gone{false};
    // Released on the thread that made them, the views before the scenes and cameras they were
    // given.
    server.RunOnQueueThread([&] {
        for (RenderView* v : views) {
            v->ReleaseViewResources();
            v->Release();
        }
        for (RenderResource* r : owned)
            r->Release();
        gone.store(true);
    });
    for (int i = 0; i < 2000 && !gone.load(); ++i)
        Zel::Sleep(2);
    ASSERT_TRUE(gone.load());
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace cullordertests
