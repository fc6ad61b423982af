// One view's cull of a scene of 100,000 meshed nodes: the frustum and range
// tests, level-of-detail choice and the filing of every visible pair into a
// fresh draw-list group, as the cull stage does once a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "buffers/RenderBuffer.h"
#include "buffers/RenderChunk.h"
#include "drawlists/DrawListGroup.h"
#include "materials/RenderMaterial.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/CullContext.h"
#include "scene/RenderCamera.h"
#include "scene/RenderMesh.h"
#include "scene/RenderNode.h"
#include "scene/RenderScene.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

namespace {

using namespace E2;

constexpr int kNodes = 100000;

// Times the cull alone. The scene, camera and view are built once before the loop, and both
// level-of-detail entries share one chunk and material, so choosing between them changes the entry
// but not the data behind it.
void BM_CullAndFileMeshedScene(benchmark::State& state)
{
    RenderServerManagerNull server;
    // A static pointer to a local object, so it has to be cleared again before this function
    // returns.
    OffscreenRenderTarget::SetServer(&server);

    auto* chunk = new RenderChunk();
    auto* vertices = new RenderVertexBuffer();
    chunk->SetVertexBuffer(vertices);
    vertices->Release();
    auto* material = new RenderMaterial();
    auto* proxy = new MaterialProxy(0, MaterialProxy::kNoBlend);
    material->SetProxy(proxy);
    proxy->Release();
    auto* nearLod = new RenderLOD();
    nearLod->SetChunk(chunk, 0, true);
    nearLod->SetMaterial(material, 0, true);
    auto* farLod = new RenderLOD();
    farLod->SetChunk(chunk, 0, true);
    farLod->SetMaterial(material, 0, true);
    auto* mesh = new RenderMesh();
    mesh->SetLODCount(2);
    mesh->SetLOD(0, nearLod, 300.0f);
    mesh->SetLOD(1, farLod, 3000.0f);
    OrientedBox box;
    box.halfExtent = {1, 1, 1};
    mesh->SetBox(box);

    auto* scene = new RenderScene();
    std::vector<RenderSceneNode*> nodes;
    nodes.reserve(kNodes);
    // A field in front of the camera and as much behind it.
    for (int i = 0; i < kNodes; ++i) {
        auto* n = new RenderSceneNode();
        n->SceneFlags() |= kSceneMovable;
        n->SetPayload(mesh);
        // Integer division puts 100 nodes in each of 1000 rows, 4 units apart: x runs from -200 to
        // 196 and z from -2000 to 1996. Node 250 lands at x = 0, z = -1992.
        const float x = float(i % 100) * 4.0f - 200.0f;
        const float z = float(i / 100) * 4.0f - 2000.0f;
        n->SetPosition({x, 0, z});
        scene->AddNode(n);
        nodes.push_back(n);
    }
    auto* camera = new RenderCamera();
    camera->SetClipPlanes(1, 5000);
    auto* view = new RenderView(1024, 768, false, 0);
    view->Init(4, 1024, 768, 0, false);
    view->SetCamera(camera);
    view->SetScene(scene);
    // Frustum planes and bounds are brought up to date once, after everything is placed. Nothing
    // moves later, so the loop can reuse them and their cost stays out of the timing.
    camera->PrepareForCull();
    scene->RefreshBounds();

    int32_t frame = 0;
    int64_t visible = 0;
    for (auto _ : state) {
        // Acquiring and releasing the group is inside the timed loop, so its cost is part of the
        // result.
        DrawListGroup* lists = server.AcquireDrawListGroup();
        // Each pass gets a new frame number, as successive real frames would.
        CullContext context(nullptr, 1, ++frame, nullptr);
        context.BeginView(nullptr, view, nullptr);
        context.SetDrawLists(lists);
        visible = scene->CullForView(context, view, camera->GetFrustumPlanes(), camera->GetViewMatrix());
        context.EndView();
        benchmark::DoNotOptimize(lists->GetInstanceCount());
        lists->Release();
    }
    // The count from the last pass; the scene and camera don't change between passes.
    state.counters["visible"] = double(visible);

    view->ReleaseViewResources();
    view->Release();
    camera->Release();
    // Nodes are unlinked and released before the scene they were added to.
    for (RenderSceneNode* n : nodes) {
        n->Unlink();
        n->Release();
    }
    scene->Release();
    mesh->Release();
    nearLod->Release();
    farLod->Release();
    material->Release();
    chunk->Release();
    OffscreenRenderTarget::SetServer(nullptr);
}
BENCHMARK(BM_CullAndFileMeshedScene)->Unit(benchmark::kMillisecond);

} // namespace
