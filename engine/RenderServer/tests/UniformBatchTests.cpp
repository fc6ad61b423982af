// Batched per-object records of a view: before a point or spot pass every
// node the light reaches gets its "ObjectLightData" record in row 1, and
// before a PSSM depth view's lists every node its "PSSMGenPerObjectData"
// record in row 2 (208 bytes below four splits, 400 from four), each at the
// row's stride; the draws then bind the node's range instead of sending a
// block. The rows here are the test's own memory.

#include "buffers/RenderBufferManager.h"
#include "drawlists/DrawListGroup.h"
#include "frame/DrawLightRecord.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/UniformBatch.h"
#include "frame/ViewDrawState.h"
#include "frame/ViewUniformData.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/RenderCamera.h"
#include "views/RenderShadowView.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace uniformbatchtests {

using namespace E2;

// Three transient rows of 4 KiB pieces at a 256-byte alignment, recording
// what is bound.
class RowBuffers : public RenderBufferManager
{
public:
    RowBuffers() { SetBackEndValue(256); }
    void* MapTransientBuffer(RenderContext*, int32_t row, uint32_t* size, int32_t* index) override
    {
        pieces[row].emplace_back(4096, uint8_t(0xEE));
        *size = 4096;
        *index = int32_t(pieces[row].size() - 1);
        return pieces[row].back().data();
    }
    void UnmapTransientBuffer(RenderContext*, int32_t, int32_t, uint32_t) override {}
    void BindTransientRange(RenderContext*, int32_t row, int32_t index, uint32_t offset, uint32_t size) override
    {
        bound.push_back({row, index, offset, size});
    }
    struct Binding
    {
        int32_t row, index;
        uint32_t offset, size;
    };
    std::vector<std::vector<uint8_t>> pieces[3];
    std::vector<Binding> bound;
};

struct BatchFixture
{
    RenderServerManagerNull server;
    RowBuffers buffers;
    UniformBatch batch;
    ViewDrawState* view = nullptr;
    std::vector<NodeInstanceRecord*> nodes;

    explicit BatchFixture(size_t count)
    {
        RenderBufferManager::Publish(&buffers);
        batch.SetEnabled(true);
        view = new ViewDrawState(nullptr, nullptr, nullptr, 1, 0);
        ViewUniformData::CameraValues camera;
        camera.projection.m[0] = 0.5f;
        view->SetCamera(camera, camera.position, true);
        DrawListGroup* lists = server.AcquireDrawListGroup();
        view->AttachDrawLists(lists);
        lists->Release();
        for (size_t i = 0; i < count; ++i) {
            NodeInstanceRecord* node = lists->NewInstance();
            node->drawMatrix.m[12] = float(i + 1);
            node->sceneIndex = int32_t(i);
            nodes.push_back(node);
        }
        EXPECT_TRUE(batch.BatchTransformBuffers(nullptr, *view, batch.BeginView(count)));
    }
    ~BatchFixture()
    {
        view->Release();
        RenderBufferManager::Publish(nullptr);
    }
};

// Nodes 0 and 2 in the light's set: their records in row 1, 256 bytes
// apart, and their draws bind 32 bytes there; node 1 has none.
TEST(UniformBatch, ALightsRecordsGoToTheNodesItReaches)
{
    BatchFixture f(3);
    const uint32_t lit = 0b101;
    DrawLightRecord light;
    light.lightType = 1;
    light.position[0] = 10.0f;
    light.litNodes = &lit;
    light.litNodeWords = 1;
    ASSERT_TRUE(f.batch.BatchObjectLightData(nullptr, *f.view, light));
    ASSERT_EQ(f.buffers.pieces[1].size(), 1u);
    const std::vector<uint8_t>& piece = f.buffers.pieces[1][0];
    for (int32_t at : {0, 1}) {
        const size_t n = at == 0 ? 0 : 2;
        ViewUniformData::NodeValues values;
        values.drawMatrix = f.nodes[n]->drawMatrix;
        uint8_t expected[ViewUniformData::kObjectLightBytes];
        ViewUniformData::FillObjectLightData(f.view->GetCamera(), light.position, light.direction, values, expected);
        EXPECT_EQ(std::memcmp(piece.data() + 256 * at, expected, sizeof expected), 0) << n;
    }
    EXPECT_EQ(piece[512], 0xEE) << "nothing for the node the light does not reach";
    f.buffers.bound.clear();
    EXPECT_TRUE(f.batch.BindObjectLight(nullptr, f.nodes[2]));
    EXPECT_FALSE(f.batch.BindObjectLight(nullptr, f.nodes[1]));
    ASSERT_EQ(f.buffers.bound.size(), 1u);
    EXPECT_EQ(f.buffers.bound[0].row, 1);
    EXPECT_EQ(f.buffers.bound[0].offset, 256u);
    EXPECT_EQ(f.buffers.bound[0].size, 32u);
}

// Every node's shadow-generation record for the view's splits: 208 bytes
// bound below four splits, 400 from four, the matrices the view's crops.
TEST(UniformBatch, ShadowGenerationRecordsFollowTheSplitCount)
{
    auto* main = new RenderView(100, 100, false, 0);
    auto* camera = new RenderCamera();
    camera->SetFrustum(RenderCamera::kPerspective, -1, 1, 1, -1, 1, 100);
    camera->UpdateProjection(0, 0, main);
    main->SetCamera(camera);
    for (int32_t splits : {3, 4}) {
        SCOPED_TRACE(splits);
        auto* shadow = new RenderShadowView(main, 512);
        auto* shadowCamera = new RenderCamera();
        shadow->SetCamera(shadowCamera);
        shadowCamera->Release();
        shadow->ComputeSplits(*camera, splits, 0.5f, 1.0f, 100.0f);
        shadow->FitShadowCamera(*camera, -1, 1, 1, -1, 1, 100, {0.3f, 0.2f, -0.93f}, false);
        BatchFixture f(2);
        ASSERT_TRUE(f.view->CaptureShadowSplits(*shadow));
        ASSERT_EQ(f.view->GetShadowSplitCount(), splits);
        ASSERT_TRUE(f.batch.BatchShadowGenData(nullptr, *f.view, splits));
        ASSERT_EQ(f.buffers.pieces[2].size(), 1u);
        const uint32_t record = splits < 4 ? 208u : 400u;
        const uint32_t stride = splits < 4 ? 256u : 512u;
        for (size_t n = 0; n < 2; ++n) {
            uint8_t expected[ViewUniformData::kShadowGenLargeBytes] = {};
            ASSERT_EQ(ViewUniformData::FillPSSMGenPerObjectData(f.nodes[n]->drawMatrix, f.view->GetCamera().projection,
                                                                f.view->GetShadowCrops(), splits, expected),
                      splits);
            EXPECT_EQ(std::memcmp(f.buffers.pieces[2][0].data() + stride * n + 16, expected + 16, 64 * size_t(splits)),
                      0)
                << n;
        }
        f.buffers.bound.clear();
        EXPECT_TRUE(f.batch.BindShadowGen(nullptr, f.nodes[1]));
        ASSERT_EQ(f.buffers.bound.size(), 1u);
        EXPECT_EQ(f.buffers.bound[0].row, 2);
        EXPECT_EQ(f.buffers.bound[0].offset, stride);
        EXPECT_EQ(f.buffers.bound[0].size, record);
        shadow->ReleaseViewResources();
        shadow->Release();
    }
    main->ReleaseViewResources();
    camera->Release();
    main->Release();
}

} // namespace uniformbatchtests
