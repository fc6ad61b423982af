// Draw listeners registered through the server interface: queued with a
// reference, carried by the view's snapshots to the draw thread, told after
// each drawing of the view, and let go once removed.
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/RenderDrawListener.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace drawlistenertests {

using namespace E2;

class CountingListener : public RenderDrawListener
{
public:
    void OnViewDrawn(RenderContext*, ViewDrawState* state, int32_t frame) override
    {
        if (state)
            lastFrame.store(frame);
        heard.fetch_add(1);
    }
    std::atomic<int32_t> heard{0};
    std::atomic<int32_t> lastFrame{-1};
};

bool Within(const std::function<bool()>& done)
{
    for (int i = 0; i < 4000; ++i) {
        if (done())
            return true;
        Zel::Sleep(2);
    }
    return done();
}

TEST(DrawListeners, AListenerAddedThroughTheInterfaceHearsTheViewUntilRemoved)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();
    uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
    ASSERT_NE(view, 0u);
    // A view drawn every frame, with a scene and a camera of its own.
    std::atomic<bool> made{false};
    RenderScene* scene = nullptr;
    RenderCamera* camera = nullptr;
    server.RunOnQueueThread([&] {
        auto* v = dynamic_cast<RenderView*>(iface->GetServerObject(&view));
        scene = new RenderScene();
        camera = new RenderCamera();
        if (v) {
            v->SetCamera(camera);
            v->SetScene(scene);
            v->Init(4, 16, 16, 0, false);
            v->SetUpdateMode(RenderView::kUpdateEveryFrame);
        }
        made.store(v != nullptr);
    });
    ASSERT_TRUE(Within([&] { return made.load(); }));

    auto* listener = new CountingListener();
    iface->AddViewDrawListener(view, nullptr); // nothing queued
    iface->AddViewDrawListener(view, listener);
    ASSERT_TRUE(Within([&] { return listener->heard.load() >= 2; }));
    EXPECT_GE(listener->lastFrame.load(), 0);
    EXPECT_GT(listener->GetRefCount(), 1); // the view and its snapshots hold it

    iface->RemoveViewDrawListener(view, listener);
    // Once the view's snapshots of before have gone, only the test holds it.
    EXPECT_TRUE(Within([&] { return listener->GetRefCount() == 1; })) << listener->GetRefCount();
    const int32_t heard = listener->heard.load();

    std::atomic<bool> gone{false};
    server.RunOnQueueThread([&] {
        if (auto* v = dynamic_cast<RenderView*>(iface->GetServerObject(&view)))
            v->ReleaseViewResources();
        gone.store(true);
    });
    ASSERT_TRUE(Within([&] { return gone.load(); }));
    iface->ReleaseServerObject(&view);
    EXPECT_TRUE(server.Shutdown());
    // Removed, it heard no more views after its last snapshot went.
    EXPECT_EQ(listener->heard.load(), heard);
    listener->Release();
    scene->Release();
    camera->Release();
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace drawlistenertests
