// A meshed scene through the running pipeline: meshes, levels, chunks and
// materials filled through the client interface, and what one frame's cull
// files into the view's draw lists as the draw stage receives them.

#include "buffers/RenderBuffer.h"
#include "buffers/RenderChunk.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DrawBucket.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "events/ZelEventThreadManager.h"
#include "frame/ViewDrawState.h"
#include "geometry/Bounds.h"
#include "materials/RenderMaterial.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "options/RenderOptionsState.h"
#include "scene/RenderCamera.h"
#include "scene/RenderMesh.h"
#include "scene/RenderNode.h"
#include "scene/RenderScene.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderDrawStage.h"
#include "textures/RenderTexture.h"
#include "stages/RenderStages.h"
#include "stages/RenderWorkStageManager.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace meshframetests {

using namespace E2;

template <typename F>
bool Eventually(F f, int tries = 800)
{
    for (int i = 0; i < tries; ++i) {
        if (f())
            return true;
        Zel::Sleep(5);
    }
    return f();
}

uint64_t H(RenderResource* r)
{
    return reinterpret_cast<uint64_t>(r);
}

// What the draw stage saw of the first view state with filed entries.
struct Seen
{
    std::mutex lock;
    bool taken = false;
    uint32_t opaque[2] = {};
    uint32_t opaqueBlocks = 0;
    uint32_t decal[2] = {};
    size_t instances = 0;
};

// Forty-five nodes in front of the camera draw the mesh's near level (an
// opaque chunk), one far node its far level (a decal chunk), one node past
// the last range nothing.
TEST(MeshFrames, OneFrameFilesEveryVisibleNodesPairsIntoTheViewsLists)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();

    uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
    uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
    uint64_t mesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
    uint64_t nearLod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
    uint64_t farLod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
    uint64_t nearChunk = iface->RegisterClientObject(KindChunk, Zel::String());
    uint64_t farChunk = iface->RegisterClientObject(KindChunk, Zel::String());
    uint64_t vertices = iface->RegisterClientObject(KindVertexBuffer, Zel::String());
    uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
    ASSERT_NE(mesh, 0u);
    ASSERT_NE(nearLod, 0u);
    ASSERT_NE(material, 0u);
    iface->SetChunkVertexBuffer(nearChunk, 0, true, vertices);
    iface->SetChunkVertexBuffer(farChunk, 0, true, vertices);
    iface->SetChunkFlags(farChunk, 22); // decals
    iface->SetChunkFloatParam(farChunk, 2.0f);
    iface->SetLODChunk(nearLod, 0, true, nearChunk);
    iface->SetLODMaterial(nearLod, 0, true, material);
    iface->SetLODChunk(farLod, 0, true, farChunk);
    iface->SetLODMaterial(farLod, 0, true, material);
    iface->SetMeshLODCount(mesh, 2);
    iface->SetMeshLOD(mesh, 0, nearLod, 40.0f);
    iface->SetMeshLOD(mesh, 1, farLod, 60.0f);
    ObjectBounds bounds;
    bounds.halfExtents = {0.5f, 0.5f, 0.5f};
    iface->SetMeshBounds(mesh, bounds);

    std::vector<uint64_t> nodes;
    std::vector<float> zs;
    for (int i = 0; i < 45; ++i)
        zs.push_back(-5.0f - float(i % 9) * 3.0f);
    zs.push_back(-50.0f); // the far level
    zs.push_back(-80.0f); // past the last range
    for (float z : zs) {
        uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
        iface->AddSceneNodeFlags(node, kSceneMovable);
        iface->SetNodePosition(node, {0, 0, z});
        iface->SetNodeGeometry(node, mesh);
        iface->AddNodeToScene(scene, node);
        nodes.push_back(node);
    }
    iface->SetCameraClipPlanes(camera, 1, 100);

    auto seen = std::make_shared<Seen>();
    RenderDrawStage* draw = server.GetWorkStageManager()->FindDrawStage();
    ASSERT_NE(draw, nullptr);
    draw->SetStateObserver([seen](DrawStateCache* cache) {
        auto* state = dynamic_cast<ViewDrawState*>(cache);
        DrawListGroup* lists = state ? state->GetDrawLists() : nullptr;
        if (!lists || !lists->opaque || !lists->decal || lists->opaque->GetHalf(0).IsEmpty())
            return;
        std::lock_guard<std::mutex> hold(seen->lock);
        if (seen->taken)
            return;
        seen->taken = true;
        for (int h = 0; h < 2; ++h) {
            seen->opaque[h] = lists->opaque->GetHalf(h).GetCount();
            seen->decal[h] = lists->decal->GetHalf(h).GetCount();
        }
        seen->opaqueBlocks = lists->opaque->GetHalf(0).GetBlockCount();
        seen->instances = lists->GetInstanceCount();
    });

    std::atomic<bool> made{false};
    RenderView* view = nullptr;
    RenderResource* sceneObject = iface->GetServerObject(&scene);
    RenderResource* cameraObject = iface->GetServerObject(&camera);
    RenderResource* materialObject = iface->GetServerObject(&material);
    server.RunOnQueueThread([&, sceneObject, cameraObject, materialObject] {
        // No material system here: the material gets a plain opaque proxy.
        auto* proxy = new MaterialProxy(0, MaterialProxy::kNoBlend);
        dynamic_cast<RenderMaterial*>(materialObject)->SetProxy(proxy);
        proxy->Release();
        view = new RenderView(100, 100, false, 0);
        view->SetCamera(dynamic_cast<RenderCamera*>(cameraObject));
        view->SetScene(dynamic_cast<RenderScene*>(sceneObject));
        view->Init(4, 100, 100, 0, false);
        view->SetUpdateMode(RenderView::kUpdateEveryFrame);
        made.store(true);
    });
    ASSERT_TRUE(Eventually([&] { return made.load(); }));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> hold(seen->lock);
        return seen->taken;
    }));
    {
        std::lock_guard<std::mutex> hold(seen->lock);
        // Members ask for the first half by default.
        EXPECT_EQ(seen->opaque[0], 45u);
        EXPECT_EQ(seen->opaque[1], 0u);
        // Blocks hold 44 entries: the 45th opens a second.
        EXPECT_EQ(seen->opaqueBlocks, 2u);
        EXPECT_EQ(seen->decal[0], 1u);
        EXPECT_EQ(seen->instances, 46u);
    }
    draw->SetStateObserver(nullptr);

    std::atomic<bool> gone{false};
    server.RunOnQueueThread([&] {
        view->ReleaseViewResources();
        view->Release();
        gone.store(true);
    });
    ASSERT_TRUE(Eventually([&] { return gone.load(); }));
    for (uint64_t& n : nodes)
        iface->ReleaseServerObject(&n);
    for (uint64_t* h : {&mesh, &nearLod, &farLod, &nearChunk, &farChunk, &vertices, &material, &camera, &scene})
        iface->ReleaseServerObject(h);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace meshframetests

namespace meshframetests {

// The client's texture calls: a texture given a buffer answers its poll from
// the buffer's state, a handle without texture answers 0, and with no stream
// request waiting the client gets no item.
TEST(TextureOperations, ATextureTakesItsBufferAndAnswersItsPoll)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();
    uint64_t texture = iface->RegisterClientObject(KindTexture, Zel::String());
    uint64_t buffer = iface->RegisterClientObject(KindTextureBuffer, Zel::String());
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(iface->PollTextureLoad(texture), 0u); // no buffer yet
    iface->SetTextureBuffer(texture, buffer, 1);
    auto* t = dynamic_cast<RenderTexture*>(iface->GetServerObject(&texture));
    ASSERT_NE(t, nullptr);
    // The queue runs in order and lets go of a request's target once it has
    // run: when a job sent after the binding runs, the binding's request
    // holds the texture no longer.
    std::atomic<bool> reached{false};
    server.RunOnQueueThread([&reached] { reached.store(true); });
    ASSERT_TRUE(Eventually([&] { return reached.load(); }));
    EXPECT_EQ(iface->PollTextureLoad(texture), 2u); // never loaded: pending
    EXPECT_EQ(t->GetCount(), 2); // the client's and the texture manager's
    EXPECT_EQ(iface->PollTextureLoad(0), 0u);
    EXPECT_EQ(iface->GetNextTextureStreamItem(), nullptr);
    iface->ReleaseServerObject(&buffer);
    iface->ReleaseServerObject(&texture);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace meshframetests

namespace meshframetests {

// A client's render options reach the server on the queue thread, in order
// with its other commands; values out of range leave the current ones.
TEST(RenderOptionOperations, OptionsAreAppliedOnTheQueueThread)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();
    RenderOptions before;
    iface->GetRenderOptions(before);
    RenderOptions wanted = before;
    wanted.option1 = before.option1 == 3 ? 5 : 3; // split count, 2 to 6
    wanted.option2 = 5.0f;                       // out of range: kept
    wanted.option5 = 1500.0f;
    // The queue thread waits in this function until the client has sent the
    // record, which is queued behind it: the options are still the old ones.
    std::atomic<bool> sent{false}, onQueue{false};
    server.RunOnQueueThread([&] {
        while (!sent.load())
            Zel::Sleep(1);
        RenderOptions now;
        iface->GetRenderOptions(now);
        onQueue.store(now.option1 == before.option1);
    });
    iface->SetRenderOptions(wanted);
    sent.store(true);
    RenderOptions after;
    ASSERT_TRUE(Eventually([&] {
        iface->GetRenderOptions(after);
        return after.option1 == wanted.option1;
    }));
    EXPECT_TRUE(onQueue.load());
    EXPECT_EQ(after.option2, before.option2);
    EXPECT_EQ(after.option5, 1500.0f);
    iface->SetRenderOptions(before);
    ASSERT_TRUE(Eventually([&] {
        iface->GetRenderOptions(after);
        return after.option1 == before.option1 && after.option5 == before.option5;
    }));
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace meshframetests
