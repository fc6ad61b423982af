// Feedback culls: which members a view's widened camera sees, and which
// became visible or hidden since the scene's previous feedback pass; the
// cull stage running them on the auxiliary cull thread for views whose
// feedback switch is on.

#include "events/ZelEventThreadManager.h"
#include "geometry/Bounds.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/CullQueryInfo.h"
#include "scene/RenderCamera.h"
#include "scene/RenderNode.h"
#include "scene/RenderPayload.h"
#include "scene/RenderScene.h"
#include "scene/SceneView.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace feedbackculltests {

using namespace E2;
using RenderIface::CullQueryInfo;

struct View : SceneView
{
    uint32_t GetMaskA() const override { return ~0u; }
    uint32_t GetMaskB() const override { return 0; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetWidth() const override { return 100; }
    int32_t GetHeight() const override { return 100; }
    float GetFeedbackMarginH() const override { return marginH; }
    float GetFeedbackMarginV() const override { return marginV; }
    float marginH = 0.0f, marginV = 0.0f;
};

// Unit boxes along -Z at the given x, seen by a camera at the origin
// looking down -Z with a 90 degree field of view.
struct Scene
{
    explicit Scene(const std::vector<float>& xs)
    {
        OrientedBox box;
        box.halfExtent = {0.5f, 0.5f, 0.5f};
        payload->SetBox(box);
        for (float x : xs)
            Add(x);
        camera->SetClipPlanes(1.0f, 100.0f);
        camera->SetProjection(RenderCamera::kPerspective, 1.5707964f, 1.0f);
        camera->UpdateProjection(1, 1, &view);
        camera->PrepareForCull();
    }
    ~Scene()
    {
        for (auto* n : nodes) {
            n->Unlink();
            n->Release();
        }
        payload->Release();
        camera->Release();
        scene->Release();
    }
    RenderSceneNode* Add(float x)
    {
        auto* n = new RenderSceneNode();
        n->SceneFlags() |= kSceneMovable;
        n->SetPayload(payload);
        n->SetPosition({x, 0, -10});
        scene->AddNode(n);
        nodes.push_back(n);
        return n;
    }
    // One feedback pass: the three lists as member indices.
    struct Result
    {
        std::vector<int> visible, appeared, hidden;
    };
    Result Pass(int32_t id)
    {
        scene->RefreshBounds();
        CullQueryInfo* q = scene->FeedbackCull(&view, camera->GetFrustumPlanes(), id);
        Result r;
        EXPECT_NE(q, nullptr);
        if (!q)
            return r;
        EXPECT_EQ(q->GetQueryId(), id);
        auto index = [&](const std::vector<RenderSceneNode*>& list, std::vector<int>& out) {
            for (RenderSceneNode* n : list)
                for (size_t i = 0; i < nodes.size(); ++i)
                    if (nodes[i] == n)
                        out.push_back(int(i));
        };
        index(q->Visible(), r.visible);
        index(q->NewlyVisible(), r.appeared);
        index(q->NewlyHidden(), r.hidden);
        q->Release();
        return r;
    }
    View view;
    RenderScene* scene = new RenderScene();
    RenderPayload* payload = new RenderPayload();
    RenderCamera* camera = new RenderCamera();
    std::vector<RenderSceneNode*> nodes;
};

using V = std::vector<int>;

TEST(FeedbackCull, ReportsWhatBecameVisibleOrHiddenSinceTheScenesLastPass)
{
    // At 10 units the frustum reaches x = +-10: members 0 and 1 are inside.
    Scene s({0.0f, 5.0f, 30.0f});
    // The first pass: every visible member is new, nothing was hidden.
    Scene::Result first = s.Pass(7);
    EXPECT_EQ(first.visible, (V{0, 1}));
    EXPECT_EQ(first.appeared, (V{0, 1}));
    EXPECT_EQ(first.hidden, V{});
    // Nothing moved: no change.
    Scene::Result second = s.Pass(8);
    EXPECT_EQ(second.visible, (V{0, 1}));
    EXPECT_EQ(second.appeared, V{});
    EXPECT_EQ(second.hidden, V{});
    // One leaves, one comes in, and a member added since is new when seen.
    s.nodes[1]->SetPosition({40, 0, -10});
    s.nodes[2]->SetPosition({-3, 0, -10});
    s.Add(2.0f);
    Scene::Result third = s.Pass(9);
    EXPECT_EQ(third.visible, (V{0, 2, 3}));
    EXPECT_EQ(third.appeared, (V{2, 3}));
    EXPECT_EQ(third.hidden, V{1});
    EXPECT_EQ(s.scene->GetFeedbackPass(), 3);
}

TEST(FeedbackCull, TheWidenedCameraSeesFurtherOutAndAnEmptySceneGivesNothing)
{
    Scene s({12.0f});
    EXPECT_EQ(s.Pass(1).visible, V{});
    // Half a radian more across: the copy's frustum reaches past x = 12.
    s.view.marginH = 0.5f;
    s.view.marginV = 0.5f;
    RenderCamera* wide = new RenderCamera(*s.camera);
    wide->WidenForFeedback(&s.view);
    wide->PrepareForCull();
    CullQueryInfo* q = s.scene->FeedbackCull(&s.view, wide->GetFrustumPlanes(), 2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetVisibleCount(), 1);
    EXPECT_EQ(q->GetNewlyVisibleCount(), 1);
    q->Release();
    wide->Release();

    RenderScene* empty = new RenderScene();
    EXPECT_EQ(empty->FeedbackCull(&s.view, s.camera->GetFrustumPlanes(), 3), nullptr);
    EXPECT_EQ(empty->GetFeedbackPass(), 0);
    empty->Release();
}

// A view with its feedback switch on gets the result of each frame's
// feedback cull as its last cull query.
TEST(FeedbackCull, TheCullStageGivesTheViewItsFeedbackResult)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();
    uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
    uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
    uint64_t mesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
    ObjectBounds bounds;
    bounds.halfExtents = {0.5f, 0.5f, 0.5f};
    iface->SetMeshBounds(mesh, bounds);
    std::vector<uint64_t> nodes;
    for (float z : {-5.0f, -10.0f, 50.0f}) { // the last is behind the camera
        uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
        iface->AddSceneNodeFlags(node, kSceneMovable);
        iface->SetNodePosition(node, {0, 0, z});
        iface->SetNodeGeometry(node, mesh);
        iface->AddNodeToScene(scene, node);
        nodes.push_back(node);
    }
    iface->SetCameraClipPlanes(camera, 1, 100);
    // The null server makes no targets: the view is made on the queue thread.
    std::atomic<RenderView*> made{nullptr};
    RenderResource* sceneObject = iface->GetServerObject(&scene);
    RenderResource* cameraObject = iface->GetServerObject(&camera);
    server.RunOnQueueThread([&made, sceneObject, cameraObject] {
        auto* v = new RenderView(64, 64, false, 0);
        v->SetCamera(dynamic_cast<RenderCamera*>(cameraObject));
        v->SetScene(dynamic_cast<RenderScene*>(sceneObject));
        v->Init(4, 64, 64, 0, false);
        v->SetFeedbackCull(1, 0.1f, 0.1f);
        v->SetUpdateMode(RenderView::kUpdateEveryFrame);
        made.store(v);
    });
    RenderView* view = nullptr;
    for (int i = 0; i < 2000 && !view; ++i) {
        view = made.load();
        if (!view)
            Zel::Sleep(2);
    }
    ASSERT_NE(view, nullptr);

    CullQueryInfo* query = nullptr;
    for (int i = 0; i < 2000 && !query; ++i) {
        query = dynamic_cast<CullQueryInfo*>(view->GetLastCullQuery());
        if (!query)
            Zel::Sleep(2);
    }
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetVisibleCount(), 2);
    EXPECT_GT(query->GetQueryId(), 0);
    query->Release();

    std::atomic<bool> gone{false};
    server.RunOnQueueThread([&gone, view] {
        view->ReleaseViewResources();
        view->Release();
        gone.store(true);
    });
    for (int i = 0; i < 2000 && !gone.load(); ++i)
        Zel::Sleep(2);
    ASSERT_TRUE(gone.load());
    for (uint64_t& n : nodes)
        iface->ReleaseServerObject(&n);
    for (uint64_t* h : {&mesh, &camera, &scene})
        iface->ReleaseServerObject(h);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace feedbackculltests
