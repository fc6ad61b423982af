/*
 * Runs the update stage over a view that casts shadows and checks which views reach the frame,
 * then checks how the manager drops shadow views. Views register with the published manager, so
 * each test publishes its own before making views and withdraws it before the local object ends. A
 * main view keeps its shadow view in a slot, which must be empty once that view is dropped.
 */
#include "options/RenderOptionsState.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "stages/RenderStages.h"
#include "views/RenderShadowView.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

namespace {

using namespace E2;

TEST(ShadowFrames, AShadowCastingViewsShadowViewGoesIntoTheFrameAheadOfIt)
{
    ResetRenderOptions(); // shadows on, four splits
    ASSERT_TRUE(GetShadowsEnabled() && GetMainShadows());
    ASSERT_EQ(GetShadowSplitCount(), 4);
    RenderViewManager manager;
    RenderViewManager::Publish(&manager);
    auto* scene = new RenderScene();
    auto* camera = new RenderCamera();
    // The far plane, 500, comes back below as the last split distance.
    camera->SetClipPlanes(1, 500);
    auto* view = new RenderView(100, 100, false, 0);
    view->SetCamera(camera);
    view->SetScene(scene);
    view->Init(4, 100, 100, 1, false); // mode bit 0: casts shadows
    view->SetUpdateMode(RenderView::kUpdateEveryFrame);
    RenderUpdateStage update;
    ASSERT_TRUE(update.DoFrame(nullptr, false, 1));
    // TakeOutput hands the payload to the caller, who has to release it once for each frame.
    CullPayload* payload = update.TakeOutput();
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->GetEntries().size(), 2u);
    auto* shadow = dynamic_cast<RenderShadowView*>(payload->GetEntries()[0].view);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetViewKind(), 1);
    EXPECT_EQ(shadow->GetParentView(), view);
    EXPECT_EQ(payload->GetEntries()[1].view, view);
    ASSERT_EQ(shadow->GetSplitCount(), 4);
    // Four splits have five boundaries, counting both ends.
    ASSERT_EQ(shadow->GetSplitDistances().size(), 5u);
    EXPECT_FLOAT_EQ(shadow->GetSplitDistances()[4], 500.0f);
    EXPECT_EQ(shadow->GetCamera()->GetKind(), RenderCamera::kOrthographic);
    payload->Release();

    // The same frame again adds nothing; losing mode bit 0 drops the shadow view.
    ASSERT_TRUE(update.DoFrame(nullptr, false, 1));
    payload = update.TakeOutput();
    EXPECT_TRUE(payload->GetEntries().empty());
    payload->Release();
    // Frame number 2 is needed for the view to be taken up again, as a repeated number gives an
    // empty payload.
    view->SetModeFlags(0);
    ASSERT_TRUE(update.DoFrame(nullptr, false, 2));
    payload = update.TakeOutput();
    ASSERT_EQ(payload->GetEntries().size(), 1u);
    EXPECT_EQ(payload->GetEntries()[0].view, view);
    EXPECT_EQ(view->ShadowViewSlot(), nullptr);
    payload->Release();

    // The view goes before the camera and the scene it was given. The count of 0 afterwards shows
    // that it has left the manager's list.
    view->ReleaseViewResources();
    view->Release();
    camera->Release();
    scene->Release();
    EXPECT_EQ(manager.GetViewCount(), 0u);
    RenderViewManager::Publish(nullptr);
}

} // namespace

// Releasing the linked views takes every shadow view out of the list and
// leaves the main views as they were.
TEST(ShadowFrames, ReleasingLinkedViewsDropsTheShadowViews)
{
    ResetRenderOptions();
    RenderViewManager manager;
    RenderViewManager::Publish(&manager);
    auto* scene = new RenderScene();
    auto* camera = new RenderCamera();
    camera->SetClipPlanes(1, 500);
    std::vector<RenderView*> views;
    for (int i = 0; i < 2; ++i) {
        auto* view = new RenderView(100, 100, false, i);
        view->SetCamera(camera);
        view->SetScene(scene);
        view->Init(4, 100, 100, 1, false);
        // Makes the shadow view directly, without an update stage, and leaves it in the main
        // view's slot.
        ASSERT_NE(RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 256, 2, 0.5f, false), nullptr);
        views.push_back(view);
    }
    // Two main views and one shadow view for each.
    EXPECT_EQ(manager.GetViewCount(), 4u);
    manager.ReleaseLinkedViews();
    EXPECT_EQ(manager.GetViewCount(), 2u);
    for (RenderView* v : views) {
        EXPECT_EQ(v->ShadowViewSlot(), nullptr);
        EXPECT_EQ(v->GetCamera(), camera);
    }
    manager.ReleaseLinkedViews(); // nothing left to drop
    EXPECT_EQ(manager.GetViewCount(), 2u);
    // The test still holds its own references to the main views, so they have to be released here.
    for (RenderView* v : views) {
        v->ReleaseViewResources();
        v->Release();
    }
    camera->Release();
    scene->Release();
    EXPECT_EQ(manager.GetViewCount(), 0u);
    RenderViewManager::Publish(nullptr);
}
