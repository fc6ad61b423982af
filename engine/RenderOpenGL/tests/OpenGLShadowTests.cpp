// The sun's shadow on Mesa: a main view that casts shadows gets a shadow
// view drawn ahead of it, whose depth pass projects the scene into the
// splits of its layered depth target; the main view's lit material then
// darkens the ground where the box stands between it and the sun.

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

} // namespace openglshadowtests
