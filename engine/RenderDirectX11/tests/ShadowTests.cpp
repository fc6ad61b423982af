// The sun's shadow on this back end (its device drawing with Mesa's
// OpenGL): a main view that casts shadows gets a shadow view drawn ahead of
// it, whose depth pass projects the scene into the splits of its layered
// depth target, and the main view's lit material darkens the ground where
// the box stands between it and the sun. Batched (11.1 context, records by
// range) and unbatched (11.0 device) frames agree.

#include "OverGLServerFixture.h"

#include "options/RenderOptionsState.h"
#include "tests/ShadowSceneSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace dx11shadowtests {

using namespace E2;

class ShadowsDirectX11 : public dx11test::OverGLServerFixture
{
protected:
    ShadowsDirectX11() : OverGLServerFixture("vosk-dx11-shadow") {}
    void SetUp() override
    {
        ResetRenderOptions(); // shadows on, four splits of a 1024 map
        OverGLServerFixture::SetUp();
    }
};

// Mode bit 2 keeps OpenGL's row order, so the ground's pixels lie where the
// shared scene expects them.
TEST_F(ShadowsDirectX11, TheBoxCastsTheSunsShadowOnTheGroundBatchedOrNot)
{
    std::vector<uint8_t> frames[2];
    for (bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "records by range" : "a block a draw");
        StartServer(ranges);
        for (bool shadows : {true, false}) {
            SCOPED_TRACE(shadows ? "casting" : "not casting");
            std::vector<uint8_t> level = shadowscene::DrawShadowScene(*m_server, shadows, 4);
            shadowscene::ExpectShadowOnTheGround(level, shadows, 3);
            if (shadows)
                frames[ranges ? 0 : 1] = std::move(level);
        }
        StopServer();
    }
    EXPECT_EQ(frames[0], frames[1]);
}

// The same point and spot lights as on OpenGL: batched object-light records
// (by range) and a block a draw give the same frames.
TEST_F(ShadowsDirectX11, PointAndSpotLightsLightTheGroundBatchedOrNot)
{
    std::vector<uint8_t> frames[2][2];
    for (bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "records by range" : "a block a draw");
        StartServer(ranges);
        int i = 0;
        for (const shadowscene::LocalLight& light : shadowscene::PointAndSpotLights()) {
            SCOPED_TRACE(light.type == 0 ? "point" : "spot");
            std::vector<uint8_t> level = shadowscene::DrawShadowScene(*m_server, false, 4, &light, 0.1f);
            shadowscene::ExpectLocalLightOnTheGround(level, light, 0.1f, 3);
            frames[ranges ? 0 : 1][i++] = std::move(level);
        }
        StopServer();
    }
    EXPECT_EQ(frames[0][0], frames[1][0]);
    EXPECT_EQ(frames[0][1], frames[1][1]);
}

} // namespace dx11shadowtests
