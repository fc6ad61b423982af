#include "MaterialProgramsOpenGL.h"
#include "OpenGLServerFixture.h"
#include "TestSupport.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/RenderMaterialManager.h"
#include "methods/StdDrawMethod.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace glmaterialtests {

using namespace E2;

class OpenGLMaterialPrograms : public gltest::OpenGLServerTest
{
protected:
    std::vector<std::string> Failures()
    {
        std::vector<std::string> all;
        while (RenderIface::RenderFailure* f = m_server.PopFailure()) {
            all.push_back(f->summary + " " + f->details);
            f->Release();
        }
        return all;
    }

    struct Start
    {
        bool loaded = false;
        int32_t compiled = 0;
        int32_t fromCache = 0;
        bool drawnProgramApplies = false;
    };
    // Compiling every standard set on a software renderer under a sanitizer
    // takes far longer than a device job usually may: the job holds this
    // frame's locals, so it must end before the wait does.
    static constexpr int32_t kStartupWaitMs = 100000;

    // One material start-up on the device thread over the installed shaders.
    Start RunStartup(const std::string& cacheFolder)
    {
        Start start;
        EXPECT_TRUE(m_server.RunOnDeviceThread(
            [&] {
                Zel::ParamList settings;
                settings.Parse(("-TextShaders=" VOSK_SOURCE_DIR "/data -XMLMaterialDir=" + m_folder.Path() +
                                "/Materials -ShaderCacheDir=" + cacheFolder)
                                   .c_str());
                MaterialProgramsOpenGL shaders(&m_server);
                shaders.Initialize(&settings);
                RenderMaterialManager materials(&m_server, &shaders);
                start.loaded = materials.LoadMaterials(&settings);
                start.compiled = shaders.GetCompileCount();
                start.fromCache = materials.GetCacheLoads();
                StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
                GLSLProgram* program = materials.FindMaterial(Zel::PString("StdOneTex"))
                                           ->GetShaderGroup()
                                           ->GetShaderFor(*GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f")), main);
                start.drawnProgramApplies = program && program->Apply(true);
            },
            kStartupWaitMs));
        return start;
    }

    vosktest::TempFolder m_folder{"gl-materials"};
};

// The installed shaders compile and link for every standard set on the
// device; a second start takes every program from the cache's binaries.
TEST_F(OpenGLMaterialPrograms, TheStandardSetsOfTheInstalledShadersCompileAndLink)
{
    const std::string cache = m_folder / "cache";
    const Start first = RunStartup(cache);
    ASSERT_TRUE(first.loaded) << ::testing::PrintToString(Failures());
    EXPECT_GT(first.compiled, 100);
    EXPECT_TRUE(first.drawnProgramApplies);
    EXPECT_TRUE(Failures().empty());
    if (!GLSLProgramOpenGL::HasBinarySupport())
        GTEST_SKIP() << "the driver gives no program binaries";
    EXPECT_TRUE(std::filesystem::exists(cache + "/OpenGL/materialShaderCache_f.csh"));
    const Start second = RunStartup(cache);
    ASSERT_TRUE(second.loaded) << ::testing::PrintToString(Failures());
    EXPECT_EQ(second.compiled, 0);
    EXPECT_EQ(second.fromCache, first.compiled);
    EXPECT_TRUE(second.drawnProgramApplies);
}

} // namespace glmaterialtests
