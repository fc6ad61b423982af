#include "events/ZelEventThreadManager.h"
#include "frame/ViewDrawState.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "scene/RenderNode.h"
#include "scene/RenderPayload.h"
#include "scene/RenderScene.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderDrawStage.h"
#include "stages/RenderStages.h"
#include "stages/RenderWorkStageManager.h"
#include "system/ZelParamList.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace E2;

// Up to 30 s: a loaded machine under ThreadSanitizer can take seconds over a
// few frames; a passing wait ends at once.
template <typename F>
bool Eventually(F f, int tries = 6000)
{
    for (int i = 0; i < tries; ++i) {
        if (f())
            return true;
        Zel::Sleep(5);
    }
    return f();
}

// What the frame listeners saw, shared with callbacks that may outlive a test step.
struct Record
{
    std::mutex lock;
    std::vector<std::pair<int, uint32_t>> queueEvents; // (phase, frame)
    int badTags = 0;
    int aheadOfCull = 0; // a queue pass started more than one frame ahead of the cull
    int culledFrames = 0;
    int visibleMismatch = 0;
    int lightMismatch = 0;
    uint32_t lastDrawn = 0;
};

RenderDrawStage* FindDrawStage(RenderWorkStage* stage)
{
    if (auto* d = dynamic_cast<RenderDrawStage*>(stage))
        return d;
    if (auto* c = dynamic_cast<RenderCombinedStage*>(stage))
        for (RenderWorkStage* part : c->Parts())
            if (auto* d = dynamic_cast<RenderDrawStage*>(part))
                return d;
    return nullptr;
}

class FramePipeline : public ::testing::Test
{
protected:
    void TearDown() override
    {
        RenderThreadManager::SetConfiguredThreadMode(RenderThreadManager::GTM_SingleThreadMode);
        Zel::EventThreadManager::DeleteExisting();
    }

    static uint64_t H(RenderResource* r) { return reinterpret_cast<uint64_t>(r); }

    // A scene of three nodes in front of the camera and one behind, a light
    // carrier with one light, and a view presenting every frame.
    void BuildScene(RenderServerManager& server)
    {
        ServerInterfaceMain* iface = server.GetInterface();
        scene = iface->RegisterClientObject(KindScene, Zel::String());
        camera = iface->RegisterClientObject(KindCamera, Zel::String());
        carrier = iface->RegisterClientObject(KindMultiNode, Zel::String());
        light = iface->RegisterClientObject(KindLight, Zel::String());
        ASSERT_NE(scene, 0u);
        ASSERT_NE(light, 0u);
        payload = new RenderPayload();
        OrientedBox box;
        box.halfExtent = {0.5f, 0.5f, 0.5f};
        payload->SetBox(box);
        const float zs[] = {-10, -20, -30, 10};
        for (float z : zs) {
            uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
            iface->AddSceneNodeFlags(node, kSceneMovable);
            iface->SetNodePosition(node, {0, 0, z});
            iface->SetNodeGeometry(node, H(payload));
            iface->AddNodeToScene(scene, node);
            nodes.push_back(node);
        }
        iface->SetCameraClipPlanes(camera, 1, 100);
        iface->SetSceneNodeFlags(carrier, kSceneFlagsDefault | kSceneLightCarrier);
        iface->AddMultiNodeChild(carrier, light);
        iface->SetNodePosition(carrier, {0, 0, -10});
        iface->AddNodeToScene(scene, carrier);
        std::atomic<bool> made{false};
        RenderResource* sceneObject = iface->GetServerObject(&scene);
        RenderResource* cameraObject = iface->GetServerObject(&camera);
        server.RunOnQueueThread([&, sceneObject, cameraObject] {
            view = new RenderView(100, 100, false, 0);
            view->SetCamera(dynamic_cast<RenderCamera*>(cameraObject));
            view->SetScene(dynamic_cast<RenderScene*>(sceneObject));
            view->Init(4, 100, 100, 0, false);
            view->SetUpdateMode(RenderView::kUpdateEveryFrame);
            made.store(true);
        });
        ASSERT_TRUE(Eventually([&] { return made.load(); }));
    }

    void ReleaseScene(RenderServerManager& server)
    {
        ServerInterfaceMain* iface = server.GetInterface();
        std::atomic<bool> gone{false};
        RenderView* v = view;
        server.RunOnQueueThread([v, &gone] {
            v->ReleaseViewResources();
            v->Release();
            gone.store(true);
        });
        ASSERT_TRUE(Eventually([&] { return gone.load(); }));
        for (uint64_t& n : nodes)
            iface->ReleaseServerObject(&n);
        iface->ReleaseServerObject(&light);
        iface->ReleaseServerObject(&carrier);
        iface->ReleaseServerObject(&camera);
        iface->ReleaseServerObject(&scene);
        uint64_t p = H(payload);
        iface->ReleaseServerObject(&p);
    }

    void Listen(RenderServerManager& server, const std::shared_ptr<Record>& record)
    {
        RenderWorkStageManager* stages = server.GetWorkStageManager();
        auto* cull = dynamic_cast<RenderCullStage*>(stages->GetCullStage());
        ASSERT_NE(cull, nullptr);
        server.GetInterface()->SetQueueFrameCallback([record, cull](bool before, uint32_t frame, int32_t tag) {
            std::lock_guard<std::mutex> hold(record->lock);
            record->queueEvents.emplace_back(before ? 1 : 0, frame);
            if (before && tag != -1)
                ++record->badTags;
            // Frame n may start only once the cull of n - 1 is done.
            if (before && static_cast<int32_t>(frame - 1u - static_cast<uint32_t>(cull->GetLastCulledFrame())) > 0 &&
                RenderWorkStage::ManagerModeForTests() == RenderWorkStageManager::kModeMulti)
                ++record->aheadOfCull;
        });
        RenderDrawStage* draw = FindDrawStage(stages->GetDrawStage());
        ASSERT_NE(draw, nullptr);
        draw->SetStateObserver([record](DrawStateCache* cache) {
            auto* state = dynamic_cast<ViewDrawState*>(cache);
            if (!state)
                return;
            std::lock_guard<std::mutex> hold(record->lock);
            ++record->culledFrames;
            record->lastDrawn = static_cast<uint32_t>(state->GetFrame());
            // Three nodes ahead; the carrier has no box of its own and the fourth node is behind.
            if (state->GetVisibleCount() != 3)
                ++record->visibleMismatch;
            LightObjectData* lights = state->GetLights();
            // The light reaches the node at -10 (index 0) and nothing at -20 or behind.
            if (!lights || lights->GetLightCount() != 1 || !lights->Test(0, 0) || lights->Test(0, 1) ||
                lights->Test(0, 3) || lights->Test(0, 4))
                ++record->lightMismatch;
        });
    }

    // Every frame's two queue events come in order: (1, n) then (0, n), n + 1 next.
    static void ExpectWholeFrames(const std::vector<std::pair<int, uint32_t>>& events, size_t from)
    {
        ASSERT_GT(events.size(), from + 2);
        size_t i = from;
        while (i < events.size() && events[i].first != 1)
            ++i;
        for (; i + 1 < events.size(); i += 2) {
            ASSERT_EQ(events[i].first, 1) << i;
            ASSERT_EQ(events[i + 1].first, 0) << i;
            ASSERT_EQ(events[i + 1].second, events[i].second);
            if (i + 2 < events.size()) {
                ASSERT_EQ(events[i + 2].second, events[i].second + 1);
            }
        }
    }

    uint64_t scene = 0, camera = 0, carrier = 0, light = 0;
    std::vector<uint64_t> nodes;
    RenderPayload* payload = nullptr;
    RenderView* view = nullptr;
};

TEST_F(FramePipeline, TwoHundredFramesInSingleThenMultiModeCullEveryViewAndShutdownEndsTheThreads)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    RenderWorkStageManager* stages = server.GetWorkStageManager();
    RenderThreadManager* threads = server.GetThreadManager();
    // One frame a millisecond keeps 200 frames short.
    server.RunOnQueueThread([stages] { stages->GetQueueStage()->SetRate(1000, 1); });
    BuildScene(server);
    auto record = std::make_shared<Record>();
    Listen(server, record);

    auto culled = [&] {
        std::lock_guard<std::mutex> hold(record->lock);
        return record->culledFrames;
    };
    const int start = culled();
    ASSERT_TRUE(Eventually([&] { return culled() >= start + 200; }));
    {
        std::lock_guard<std::mutex> hold(record->lock);
        ExpectWholeFrames(record->queueEvents, 0);
        EXPECT_EQ(record->visibleMismatch, 0);
        EXPECT_EQ(record->lightMismatch, 0);
        EXPECT_EQ(record->badTags, 0);
    }

    // The switch pauses every thread and resumes them in their new stages.
    ASSERT_TRUE(threads->SetThreadMode(RenderThreadManager::GTM_MultiThreadMode));
    ASSERT_TRUE(Eventually([&] { return threads->GetState() == RenderThreadManager::TM_MultiThread; }));
    // The frame in flight at the switch may be dropped before its cull; the
    // pipeline's rule holds from the first frames of the new mode on.
    const int switched = culled();
    ASSERT_TRUE(Eventually([&] { return culled() >= switched + 3; }));
    size_t multiFrom;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        multiFrom = record->queueEvents.size();
        record->aheadOfCull = 0;
    }
    const int multiStart = culled();
    ASSERT_TRUE(Eventually([&] { return culled() >= multiStart + 200; }));
    {
        std::lock_guard<std::mutex> hold(record->lock);
        ExpectWholeFrames(record->queueEvents, multiFrom);
        EXPECT_EQ(record->visibleMismatch, 0);
        EXPECT_EQ(record->lightMismatch, 0);
        EXPECT_EQ(record->aheadOfCull, 0);
    }

    ReleaseScene(server);
    EXPECT_TRUE(server.Shutdown());
    EXPECT_EQ(server.GetThreadManager(), nullptr);
    EXPECT_EQ(RenderViewManager::GetPublished(), nullptr);
}

// A draw stage that, once armed, holds its next wait for a frame until the
// thread manager has parked it: the single-thread stage is then left with the
// frame its cull has just posted to the draw stage, the mode switch's frame
// in flight.
class HeldDrawStage : public RenderDrawStage
{
public:
    using RenderDrawStage::RenderDrawStage;
    std::atomic<bool> armed{false};
    std::atomic<bool> holding{false};

    bool WaitForWork(int32_t& frame) override
    {
        if (armed.exchange(false)) {
            holding.store(true);
            for (int i = 0; i < 2000 && IsActive(); ++i)
                Zel::Sleep(5);
        }
        return RenderDrawStage::WaitForWork(frame);
    }
};

// With a swap thread of its own, the draw stage is its own stage, so the hold
// comes between the cull's post and the draw's take.
class HeldDrawServer : public RenderServerManagerNull
{
public:
    HeldDrawServer() : RenderServerManagerNull(MakeOptions()) {}
    RenderWorkStage* CreateDrawStage() override
    {
        held = new HeldDrawStage(this);
        return held;
    }
    HeldDrawStage* held = nullptr;

private:
    static Options MakeOptions()
    {
        Options options;
        options.swapThread = true;
        return options;
    }
};

// The frame a switch from single- to multi-thread mode leaves in the draw
// stage's mailbox is older than the first frame the draw thread takes in the
// new mode: it is dropped, and the cull posting the next frame never waits
// for that slot to empty.
TEST_F(FramePipeline, AFrameLeftInFlightBySwitchingToMultiModeNeverStallsTheCull)
{
    HeldDrawServer server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    ASSERT_NE(server.held, nullptr);
    RenderWorkStageManager* stages = server.GetWorkStageManager();
    RenderThreadManager* threads = server.GetThreadManager();
    server.RunOnQueueThread([stages] { stages->GetQueueStage()->SetRate(1000, 1); });
    BuildScene(server);
    auto record = std::make_shared<Record>();
    Listen(server, record);
    auto culled = [&] {
        std::lock_guard<std::mutex> hold(record->lock);
        return record->culledFrames;
    };
    const int start = culled();
    ASSERT_TRUE(Eventually([&] { return culled() >= start + 3; }));

    server.held->armed.store(true);
    ASSERT_TRUE(Eventually([&] { return server.held->holding.load(); }));
    ASSERT_TRUE(threads->SetThreadMode(RenderThreadManager::GTM_MultiThreadMode));
    ASSERT_TRUE(Eventually([&] { return threads->GetState() == RenderThreadManager::TM_MultiThread; }));
    const int switched = culled();
    // Ten seconds are plenty for a few frames of a millisecond each.
    EXPECT_TRUE(Eventually([&] { return culled() >= switched + 20; }, 2000)) << culled() - switched;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        EXPECT_EQ(record->visibleMismatch, 0);
        EXPECT_EQ(record->lightMismatch, 0);
    }
    ReleaseScene(server);
    EXPECT_TRUE(server.Shutdown());
    EXPECT_EQ(server.GetThreadManager(), nullptr);
}

} // namespace
