// The order of a scene view's passes: the main passes over the pre-pass,
// opaque, client, terrain and decal lists, an additive pass per point and
// spot light over what each reaches, then the alpha lists and the last
// client priority, each with its material mask and depth writes.

#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBufferManager.h"
#include "buffers/SharedUniformBlocks.h"
#include "context/RenderContextState.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "frame/DrawLightRecord.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewDrawState.h"
#include "frame/ViewUniformData.h"
#include "interface/RenderParameters.h"
#include "manager/RenderContext.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "events/ZelEventThreadManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "stages/RenderDrawStage.h"
#include "scene/RenderCamera.h"
#include "views/RenderShadowView.h"
#include "textures/RenderTextureBuffer.h"
#include "scene/SceneMath.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace drawsceneordertests {

using namespace E2;

class StateContext : public RenderContext
{
public:
    RenderContextState* GetStateCache() override { return &state; }
    RenderContextState state{this};
};

// Logs "name mask" for every draw, with "+" for an additive pass, "w" when
// the pass writes depth, and the light type of a light pass.
class LoggingChunk : public ChunkProxy
{
public:
    LoggingChunk(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Draw(DrawListContext&, const DrawMethod& method, MaterialProxy*, NodeInstanceRecord*, int32_t) override
    {
        std::string line = m_name + " " + std::to_string(method.GetMaterialMask());
        if (method.IsAdditivePass())
            line += "+";
        const DrawLightRecord* light = method.GetLightBinding();
        if (light && light->lightType != 0)
            line += " L" + std::to_string(light->lightType);
        m_log->push_back(line);
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

TEST(DrawSceneOrder, PassesAndBucketsDrawInTheirOrder)
{
    RenderServerManagerNull server;
    StateContext context;
    RenderDrawStage stage(&server);
    std::vector<std::string> log;
    std::vector<ChunkProxy*> chunks;
    auto* material = new MaterialProxy(0xFF); // drawn by every mask
    auto* proxy = new ViewProxy();
    proxy->width = 16;
    proxy->height = 16;
    proxy->outputMode = 5;
    proxy->ownTarget = new RenderTargetFrame();
    auto* view = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
    proxy->Release();
    DrawListGroup* lists = server.AcquireDrawListGroup();
    view->AttachDrawLists(lists);
    lists->Release();
    auto chunk = [&](const char* name) {
        chunks.push_back(new LoggingChunk(&log, name));
        return chunks.back();
    };
    // One entry in each half of each list, added out of their drawing order.
    lists->alpha->Add(1, 2, chunk("pfx1"), material, nullptr);
    lists->alpha->Add(0, 2, chunk("pfx0"), material, nullptr);
    lists->alpha->Add(0, 1, chunk("sorted0"), material, nullptr);
    lists->alpha->Add(0, 0, chunk("coverage0"), material, nullptr);
    lists->alpha->Add(1, 0, chunk("coverage1"), material, nullptr);
    lists->decal->Add(1, chunk("decal1"), material, nullptr);
    lists->decal->Add(0, chunk("decal0"), material, nullptr);
    lists->client->Add(0, 17, chunk("client17"), material, nullptr);
    lists->client->Add(0, 12, chunk("client12"), material, nullptr);
    lists->client->Add(0, 9, chunk("client9"), material, nullptr);
    lists->client->Add(1, 0, chunk("client0"), material, nullptr);
    lists->terrain->Add(1, chunk("terrain1"), material, nullptr);
    lists->terrain->Add(0, chunk("terrain0"), material, nullptr);
    lists->opaque->Add(1, chunk("opaque1"), material, nullptr);
    lists->opaque->Add(0, chunk("opaque0"), material, nullptr);
    lists->prePass->Add(0, chunk("pre0"), material, nullptr);
    // A point light and a spot light.
    ViewDrawState::PassLight point;
    point.type = 1;
    ViewDrawState::PassLight spot;
    spot.type = 2;
    view->AddPassLight(point);
    view->AddPassLight(spot);

    bool firstSync = true;
    stage.Render(&context, view, 1, firstSync);

    std::vector<std::string> want = {"pre0 2",      "opaque0 11", "opaque1 11",  "client0 11", "terrain0 16",
                                     "terrain1 16", "client9 11", "client12 11", "decal0 11",  "decal1 11"};
    for (int type : {1, 2}) {
        const std::string l = " L" + std::to_string(type);
        for (const char* line : {"opaque0 9+", "opaque1 9+", "client0 9+", "terrain0 16+", "terrain1 16+", "client9 9+",
                                 "client12 9+", "decal0 9+", "decal1 9+"})
            want.push_back(line + l);
        if (type == 2) {
            want.push_back("coverage0 9+" + l);
            want.push_back("coverage1 9+" + l);
        }
    }
    for (const char* line : {"coverage0 27", "coverage1 27", "sorted0 27", "pfx0 4", "pfx1 4", "client17 11"})
        want.push_back(line);
    EXPECT_EQ(log, want);

    view->Release();
    for (ChunkProxy* c : chunks)
        c->Release();
    material->Release();
}

// Shared blocks keep the bytes sent to them.
class KeepingBuffers : public RenderBufferManager
{
public:
    bool CreateUniformData(RenderContext*, int32_t, GLSLUniformBlock* block, const void* data, uint32_t size,
                           uint32_t bytes, bool copy, bool) override
    {
        if (copy && data && block->GetData() && bytes <= size)
            std::memcpy(block->GetData(), data, bytes);
        return true;
    }
    bool BindUniformBlockFallback(RenderContext*, GLSLUniformBlock*, uint32_t) override { return true; }
    std::vector<uint8_t> Bytes(const char* name)
    {
        GLSLUniformBlock* block = FindSharedBlock(Zel::PString(name), 0);
        return block ? std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize())
                     : std::vector<uint8_t>();
    }
};

// What a light pass's chunks find in "GlobalLightData" when they draw.
class LightReadingChunk : public ChunkProxy
{
public:
    LightReadingChunk(KeepingBuffers* buffers, std::vector<std::vector<uint8_t>>* seen)
        : m_buffers(buffers), m_seen(seen)
    {
    }
    void Draw(DrawListContext&, const DrawMethod& method, MaterialProxy*, NodeInstanceRecord*, int32_t) override
    {
        m_seen->push_back(m_buffers->Bytes("GlobalLightData"));
        m_additive.push_back(method.IsAdditivePass());
    }
    std::vector<bool> m_additive;

private:
    KeepingBuffers* m_buffers;
    std::vector<std::vector<uint8_t>>* m_seen;
};

// A scene view's draw sends its camera's "ViewParameters" with the shared
// view block, the scene's sun in "GlobalLightData" for the main passes and
// each point light's own data for its pass.
TEST(DrawSceneOrder, TheViewsAndLightsBlocksHoldTheirValues)
{
    RenderServerManagerNull server;
    KeepingBuffers buffers;
    ASSERT_TRUE(RegisterSharedUniformBlocks(buffers));
    RenderBufferManager::Publish(&buffers);
    Block4x4 shared;
    float sharedValues[16];
    for (int i = 0; i < 16; ++i)
        sharedValues[i] = float(i + 1) * 0.5f;
    std::memcpy(shared.rows, sharedValues, sizeof shared.rows);
    server.SetViewBlock(shared);

    StateContext context;
    RenderDrawStage stage(&server);
    auto* proxy = new ViewProxy();
    proxy->width = 32;
    proxy->height = 16;
    proxy->outputMode = 5;
    proxy->ownTarget = new RenderTargetFrame();
    auto* view = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
    proxy->Release();
    ViewUniformData::CameraValues camera;
    camera.position = {1, 2, 3};
    camera.nearDistance = 1.0f;
    camera.farDistance = 500.0f;
    camera.fieldOfView = 1.0f;
    camera.projection.m[0] = 2.0f;
    view->SetCamera(camera, camera.position, true);
    const float sun[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    view->SetSceneLight({0, -1, 0}, sun, ambient);
    ViewDrawState::PassLight point;
    point.values.position = {5, 6, 7};
    point.values.intensity = 2.5f;
    view->AddPassLight(point);
    DrawListGroup* lists = server.AcquireDrawListGroup();
    view->AttachDrawLists(lists);
    lists->Release();
    std::vector<std::vector<uint8_t>> seen;
    auto* chunk = new LightReadingChunk(&buffers, &seen);
    auto* material = new MaterialProxy(0xFF);
    lists->opaque->Add(0, chunk, material, nullptr);

    bool firstSync = true;
    stage.Render(&context, view, 1, firstSync);

    // The view's block: the camera's values and the shared block.
    ViewUniformData::ViewValues values;
    values.camera = camera;
    values.mainPosition = camera.position;
    values.mainOrientation = camera.orientation;
    values.mainFieldOfView = camera.fieldOfView;
    values.width = 32;
    values.height = 16;
    std::memcpy(values.sharedParameters, sharedValues, sizeof sharedValues);
    std::vector<uint8_t> want(ViewUniformData::kViewParametersBytes, 0);
    ViewUniformData::FillViewParameters(values, want.data());
    const std::vector<uint8_t> viewBytes = buffers.Bytes("ViewParameters");
    EXPECT_EQ(viewBytes, want);
    float at480[16];
    // Read only what the block holds.
    ASSERT_GE(viewBytes.size(), 480 + sizeof at480);
    std::memcpy(at480, viewBytes.data() + 480, sizeof at480);
    EXPECT_EQ(std::memcmp(at480, sharedValues, sizeof at480), 0);

    // The main light's data in the main pass, the light's in its own.
    ViewUniformData::MainLightValues main = view->GetSceneLight();
    std::vector<uint8_t> mainBytes(ViewUniformData::kGlobalLightBytes, 0);
    ViewUniformData::FillMainLightData(main, ViewUniformData::ShadowBias().Get(), mainBytes.data());
    std::vector<uint8_t> lightBytes = mainBytes;
    ViewUniformData::FillLightData(point.values, lightBytes.data());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(chunk->m_additive, (std::vector<bool>{false, true}));
    EXPECT_EQ(seen[0], mainBytes);
    EXPECT_EQ(seen[1], lightBytes);
    float position[3];
    std::memcpy(position, seen[1].data(), sizeof position);
    EXPECT_EQ(position[0], 5.0f);
    // The alpha passes find the main light's data again.
    EXPECT_EQ(buffers.Bytes("GlobalLightData"), mainBytes);

    RenderBufferManager::Publish(nullptr);
    view->Release();
    chunk->Release();
    material->Release();
}

// The client's 64 bytes become the shared view block on the queue thread.
TEST(DrawSceneOrder, TheManagerFunctionSetsTheSharedViewBlock)
{
    RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    float value[16];
    for (int i = 0; i < 16; ++i)
        value[i] = float(i) - 3.5f;
    server.GetInterface()->PostManagerFunction(value);
    bool set = false;
    for (int i = 0; i < 2000 && !set; ++i) {
        const Block4x4 block = server.GetViewBlock();
        set = std::memcmp(block.rows, value, sizeof value) == 0;
        if (!set)
            Zel::Sleep(2);
    }
    EXPECT_TRUE(set);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}


// A main view's draw state takes its shadow view's depth target as the main
// light's shadow texture and its splits (depth, the crop's diagonal, the
// shadow camera's view-projection times the crop); the main light's data
// then carry the factor and one split record per split. A shadow view
// without a depth texture gives nothing, and the data say no shadow.
TEST(DrawSceneOrder, TheMainLightsDataCarryTheShadowViewsSplits)
{
    RenderServerManagerNull server;
    KeepingBuffers buffers;
    ASSERT_TRUE(RegisterSharedUniformBlocks(buffers));
    RenderBufferManager::Publish(&buffers);
    auto* main = new RenderView(100, 100, false, 0);
    auto* camera = new RenderCamera();
    camera->SetFrustum(RenderCamera::kPerspective, -1, 1, 1, -1, 1, 100);
    camera->UpdateProjection(0, 0, main);
    main->SetCamera(camera);
    auto* shadow = new RenderShadowView(main, 1024);
    auto* shadowCamera = new RenderCamera();
    shadow->SetCamera(shadowCamera);
    shadowCamera->Release();
    shadow->ComputeSplits(*camera, 3, 0.5f, 1.0f, 100.0f);
    shadow->FitShadowCamera(*camera, -1, 1, 1, -1, 1, 100, {0.3f, 0.2f, -0.93f}, false);
    ASSERT_EQ(shadow->GetCropMatrices().size(), 3u);

    auto drawn = [&](bool withTexture, ViewDrawState*& state) {
        auto* proxy = new ViewProxy();
        proxy->width = proxy->height = 100;
        proxy->outputMode = 5;
        proxy->ownTarget = new RenderTargetFrame();
        state = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
        proxy->Release();
        ViewUniformData::CameraValues values;
        values.projection = camera->GetProjectionMatrix();
        values.position = {4, -2, 7};
        state->SetCamera(values, values.position, true);
        const float sun[4] = {1, 1, 1, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
        state->SetSceneLight({-0.3f, -0.2f, -0.93f}, sun, ambient);
        EXPECT_EQ(state->CaptureMainShadow(*shadow), withTexture);
        DrawListGroup* lists = server.AcquireDrawListGroup();
        state->AttachDrawLists(lists);
        lists->Release();
        RenderDrawStage stage(&server);
        StateContext context;
        bool firstSync = true;
        stage.Render(&context, state, 1, firstSync);
        return buffers.Bytes("GlobalLightData");
    };

    ViewDrawState* plain = nullptr;
    const std::vector<uint8_t> none = drawn(false, plain);
    EXPECT_EQ(plain->MainLight().shadowTexture, nullptr);
    EXPECT_FALSE(plain->GetSceneLight().hasShadow);
    ASSERT_EQ(none.size(), size_t(ViewUniformData::kGlobalLightBytes));
    EXPECT_EQ(std::vector<uint8_t>(none.begin() + 96, none.begin() + 288), std::vector<uint8_t>(192, 0));
    plain->Release();

    auto* frame = new RenderTargetFrame();
    auto* depth = new RenderTextureBuffer();
    TargetAttachment attachment;
    attachment.target = depth;
    frame->SetDepthAttachment(attachment);
    ASSERT_TRUE(shadow->SetOwnTarget(frame));
    ViewDrawState* state = nullptr;
    const std::vector<uint8_t> bytes = drawn(true, state);
    EXPECT_EQ(state->MainLight().shadowTexture, depth);
    EXPECT_EQ(state->MainLight().shadowLayers, 3);
    const ViewUniformData::MainLightValues& light = state->GetSceneLight();
    EXPECT_TRUE(light.hasShadow);
    ASSERT_EQ(light.splitCount, 3);
    // From the main camera's view space (at (4, -2, 7), unturned) to the split's clip space.
    const Matrix4 fromView =
        Multiply(RigidMatrix({4, -2, 7}, Quaternion()),
                 Multiply(shadow->GetCamera()->GetViewMatrix(), shadow->GetCamera()->GetProjectionMatrix()));
    ASSERT_EQ(bytes.size(), size_t(ViewUniformData::kGlobalLightBytes));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Matrix4& crop = shadow->GetCropMatrices()[size_t(i)];
        EXPECT_EQ(light.splitDepth[i], shadow->GetSplitDepths()[size_t(i)]);
        const Matrix4 expected = Multiply(fromView, crop);
        EXPECT_EQ(std::memcmp(light.splitMatrix[i].m, expected.m, sizeof expected.m), 0);
        // The split record: the scale triple, 0, its reciprocals, the depth.
        float record[8];
        std::memcpy(record, bytes.data() + 96 + 32 * i, sizeof record);
        EXPECT_EQ(record[0], crop.m[0]);
        EXPECT_EQ(record[1], crop.m[5]);
        EXPECT_EQ(record[2], crop.m[10]);
        EXPECT_EQ(record[7], shadow->GetSplitDepths()[size_t(i)]);
    }
    // No fourth split record.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 96 + 96, bytes.begin() + 288), std::vector<uint8_t>(96, 0));
    // The shadow frame stays alive while the state holds it.
    frame->Release();
    shadow->SetOwnTarget(nullptr);
    EXPECT_EQ(state->MainLight().shadowTexture, depth);
    state->Release();
    depth->Release();

    RenderBufferManager::Publish(nullptr);
    shadow->Release();
    main->Release();
    camera->Release();
}


// What a lit chunk's draw sends as "ObjectLightData" through the stage.
class ObjectLightChunk : public ChunkProxy
{
public:
    ObjectLightChunk(KeepingBuffers* buffers, std::vector<std::vector<float>>* seen) : m_buffers(buffers), m_seen(seen)
    {
    }
    void Draw(DrawListContext& lc, const DrawMethod& method, MaterialProxy*, NodeInstanceRecord* node, int32_t) override
    {
        const DrawLightRecord* light = method.GetLightBinding();
        if (!light || !node || !lc.stage->BindObjectLightData(lc.context, lc, *light, *node))
            return;
        const std::vector<uint8_t> bytes = m_buffers->Bytes("ObjectLightData");
        std::vector<float> values(8);
        std::memcpy(values.data(), bytes.data(), 32);
        m_seen->push_back(values);
    }

private:
    KeepingBuffers* m_buffers;
    std::vector<std::vector<float>>* m_seen;
};

// A point light's pass sends the light's position in the node's object
// space; the main pass sends nothing (its programs read the sun from
// "GlobalLightData").
TEST(DrawSceneOrder, LitDrawsSendTheLightInTheNodesObjectSpace)
{
    RenderServerManagerNull server;
    KeepingBuffers buffers;
    ASSERT_TRUE(RegisterSharedUniformBlocks(buffers));
    RenderBufferManager::Publish(&buffers);
    StateContext context;
    RenderDrawStage stage(&server);
    auto* proxy = new ViewProxy();
    proxy->width = proxy->height = 16;
    proxy->outputMode = 5;
    proxy->ownTarget = new RenderTargetFrame();
    auto* view = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
    proxy->Release();
    ViewUniformData::CameraValues camera; // at the origin, looking down -z
    view->SetCamera(camera, camera.position, true);
    const float sun[4] = {1, 1, 1, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    view->SetSceneLight({0, -1, 0}, sun, ambient);
    ViewDrawState::PassLight point;
    point.values.position = {3, 4, -10};
    point.values.intensity = 1.0f;
    view->AddPassLight(point);
    DrawListGroup* lists = server.AcquireDrawListGroup();
    view->AttachDrawLists(lists);
    lists->Release();
    NodeInstanceRecord* node = lists->NewInstance();
    node->drawMatrix.m[12] = 1.0f; // the node at (1, 0, -10)
    node->drawMatrix.m[14] = -10.0f;
    std::vector<std::vector<float>> seen;
    auto* chunk = new ObjectLightChunk(&buffers, &seen);
    auto* material = new MaterialProxy(0xFF);
    lists->opaque->Add(0, chunk, material, node);

    bool firstSync = true;
    stage.Render(&context, view, 1, firstSync);
    ASSERT_EQ(seen.size(), 1u); // the point light's pass; the main pass reads no object light
    const std::vector<float> light = {2, 4, 0, 1, 0, 0, 0, 0}; // the light 2 m right, 4 m up
    EXPECT_EQ(seen[0], light);

    RenderBufferManager::Publish(nullptr);
    view->Release();
    chunk->Release();
    material->Release();
}

} // namespace drawsceneordertests
