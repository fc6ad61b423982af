// The sun's shadow and the local lights on Mesa: a main view that casts
// shadows gets a shadow view drawn ahead of it, whose depth pass projects the
// scene into the splits of its layered depth target; the main view's lit
// material then darkens the ground where the box stands between it and the
// sun. Point and spot lights add their own passes.

#include "OpenGLServerFixture.h"
#include "TestSupport.h"
#include "options/RenderOptionsState.h"
#include "tests/ShadowSceneSupport.h"

#include <gtest/gtest.h>

namespace openglshadowtests {

class OpenGLShadows : public gltest::OpenGLServerTest
{
protected:
    OpenGLShadows() : OpenGLServerTest("64", "64", true) { m_cacheFolder = m_folder.Path() + "/cache"; }
    void SetUp() override
    {
        E2::ResetRenderOptions(); // shadows on, four splits of a 1024 map
        OpenGLServerTest::SetUp();
    }
    vosktest::TempFolder m_folder{"gl-shadows"};
};

// The ground in the box's shadow keeps the ambient light alone and the
// ground around it the full sun; without mode bit 0 the same points are all
// in the sun.
TEST_F(OpenGLShadows, TheBoxCastsTheSunsShadowOnTheGround)
{
    for (bool shadows : {true, false}) {
        SCOPED_TRACE(shadows ? "casting" : "not casting");
        shadowscene::ExpectShadowOnTheGround(shadowscene::DrawShadowScene(m_server, shadows, 0), shadows, 3);
    }
}

// A point light and a spot light over the dark ground (ambient light only):
// their additive passes light each point by the light's intensity over
// 1 + d^2 times the cosine at the ground, the spot only inside its cone.
TEST_F(OpenGLShadows, PointAndSpotLightsLightTheGroundInTheirPasses)
{
    for (const shadowscene::LocalLight& light : shadowscene::PointAndSpotLights()) {
        SCOPED_TRACE(light.type == 0 ? "point" : "spot");
        const std::vector<uint8_t> level = shadowscene::DrawShadowScene(m_server, false, 0, &light, 0.1f);
        shadowscene::ExpectLocalLightOnTheGround(level, light, 0.1f, 3);
    }
}

} // namespace openglshadowtests
