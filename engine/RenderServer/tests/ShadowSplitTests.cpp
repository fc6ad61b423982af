// What a shadow view hands over for its depth pass and its main view's
// receivers: every corner of each split's slice of the main camera's
// frustum lies inside that split's clip box (x and y within -1..1, depth in
// the device's range) through the shadow camera's view, its projection and
// the split's crop; the records the depth pass sends carry those matrices.

#include "frame/ViewUniformData.h"
#include "scene/RenderCamera.h"
#include "views/RenderShadowView.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace shadowsplittests {

using namespace E2;

struct Case
{
    const char* name;
    Vector3 cameraAt;
    Vector3 lookAt;
    Vector3 sun; // the way the sunlight travels
    int32_t splits;
    bool zeroToOne;
};

TEST(ShadowSplits, EachSplitsSliceFillsItsClipBox)
{
    const Case cases[] = {
        {"sun from above the left, camera level", {0, 0, 0}, {0, 0, -10}, {0.7071f, 0, -0.7071f}, 4, false},
        {"sun low behind, camera turned", {3, -2, 5}, {10, 4, -3}, {0.3f, 0.2f, -0.93f}, 3, false},
        {"zero-to-one depth", {0, 0, 0}, {0, 0, -10}, {0.7071f, 0, -0.7071f}, 4, true},
        {"one split", {1, 1, 1}, {1, 5, -8}, {-0.4f, 0.5f, -0.77f}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* main = new RenderView(100, 100, false, 0);
        auto* camera = new RenderCamera();
        const float n = 1.0f, f = 40.0f, h = 0.6f;
        camera->SetFrustum(RenderCamera::kPerspective, -h, h, h, -h, n, f);
        camera->SetPosition(c.cameraAt);
        camera->LookAt(c.lookAt, {0, 0, 1});
        camera->UpdateProjection(0, 0, main);
        main->SetCamera(camera);
        RenderShadowView shadow(main, 1024);
        auto* shadowCamera = new RenderCamera();
        shadow.SetCamera(shadowCamera);
        shadowCamera->Release();
        if (c.splits > 1)
            shadow.ComputeSplits(*camera, c.splits, 0.6f, n, f);
        shadow.FitShadowCamera(*camera, -h, h, h, -h, n, f, c.sun, c.zeroToOne);
        const int32_t count = std::max(c.splits, 1);
        ASSERT_EQ(shadow.GetCropMatrices().size(), size_t(count));
        std::vector<float> ends = {n, f};
        if (c.splits > 1)
            ends = shadow.GetSplitDistances();
        ASSERT_EQ(ends.size(), size_t(count) + 1);
        Matrix4 toWorld = camera->GetViewMatrix();
        toWorld.Invert();
        const Matrix4 shadowClip = Multiply(shadowCamera->GetViewMatrix(), shadowCamera->GetProjectionMatrix());
        const float lowest = c.zeroToOne ? 0.0f : -1.0f;
        for (int32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const Matrix4 m = Multiply(toWorld, Multiply(shadowClip, shadow.GetCropMatrices()[size_t(i)]));
            float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
            for (float d : {ends[size_t(i)], ends[size_t(i) + 1]})
                for (float x : {-h * d / n, h * d / n})
                    for (float y : {-h * d / n, h * d / n}) {
                        const float in[4] = {x, y, -d, 1};
                        float out[4];
                        TransformRow(m, in, out);
                        for (int k = 0; k < 3; ++k) {
                            lo[k] = std::min(lo[k], out[k] / out[3]);
                            hi[k] = std::max(hi[k], out[k] / out[3]);
                        }
                    }
            // x and y fill the box (a single split keeps the whole view's
            // box, which the one slice fills too); depth stays in range.
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(lo[k], -1.0f, 1e-3) << k;
                EXPECT_NEAR(hi[k], 1.0f, 1e-3) << k;
            }
            EXPECT_GE(lo[2], lowest - 1e-3f);
            EXPECT_LE(hi[2], 1.0f + 1e-3f);
            EXPECT_GT(hi[2] - lo[2], 0.25f) << "the slice's depth spreads over the range";
        }
        shadow.ReleaseViewResources();
        main->ReleaseViewResources();
        camera->Release();
        main->Release();
    }
}

// The depth pass's record: the first and the last split, then per split the
// node's draw matrix times the projection times the split's crop.
TEST(ShadowSplits, TheShadowGenerationRecordCarriesEachSplitsMatrix)
{
    Matrix4 draw, projection, crops[3];
    for (int i = 0; i < 16; ++i) {
        draw.m[i] = float(i % 5) - 1.5f;
        projection.m[i] = float((i * 7) % 3) * 0.5f;
        for (int s = 0; s < 3; ++s)
            crops[s].m[i] = float((i + s) % 4) * 0.25f - 0.3f;
    }
    uint8_t record[ViewUniformData::kShadowGenLargeBytes];
    std::memset(record, 0xAB, sizeof record);
    EXPECT_EQ(ViewUniformData::ShadowGenBytes(3), 208u);
    EXPECT_EQ(ViewUniformData::ShadowGenRecordBytes(3), 208u);
    EXPECT_EQ(ViewUniformData::ShadowGenRecordBytes(4), 400u);
    ASSERT_EQ(ViewUniformData::FillPSSMGenPerObjectData(draw, projection, crops, 3, record), 3);
    int32_t range[2];
    std::memcpy(range, record, sizeof range);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 2);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(record[i], 0xAB) << "bytes 8 to 15 are left as they were";
    for (int s = 0; s < 3; ++s) {
        const Matrix4 expected = Multiply(Multiply(draw, projection), crops[s]);
        EXPECT_EQ(std::memcmp(record + 16 + 64 * s, expected.m, 64), 0) << s;
    }
    EXPECT_EQ(record[208], 0xAB) << "nothing past the third split";
    for (int32_t bad : {0, -1, ViewUniformData::kMaxSplits + 1})
        EXPECT_EQ(ViewUniformData::FillPSSMGenPerObjectData(draw, projection, crops, bad, record), 0) << bad;
}

} // namespace shadowsplittests
