/*
 * Checks how OpenGL objects get debug labels and how markers turn into debug messages, first
 * through plain functions and then on a live server. The live tests share a fixture that turns the
 * debug settings on, run their GL calls on the device thread, copy results into locals captured by
 * reference and compare them afterwards on the test thread. The last test follows compiled shader
 * text into dump files and so needs data folders of its own.
 */
#include "GLDebugLabels.h"
#include "GLSLProgramOpenGL.h"
#include "OpenGLServerFixture.h"
#include "TestSupport.h"
#include "paths/ZelDataPaths.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gldebuglabels {

using namespace E2;

TEST(OpenGLDebugLabels, KindsMechanismsAndMarkerTexts)
{
    // Kinds 0 to 10 each have an identifier; 11 and -1 lie just outside that range on either side
    // and must give 0.
    const struct
    {
        int32_t kind;
        GLenum identifier;
    } kinds[] = {{0, GL_BUFFER},       {1, GL_SHADER},          {2, GL_PROGRAM}, {3, GL_VERTEX_ARRAY},
                 {4, GL_QUERY},        {5, GL_PROGRAM_PIPELINE}, {6, GL_TRANSFORM_FEEDBACK},
                 {7, GL_SAMPLER},      {8, GL_TEXTURE},          {9, GL_RENDERBUFFER}, {10, GL_FRAMEBUFFER},
                 {11, 0},              {-1, 0}};
    for (const auto& k : kinds)
        EXPECT_EQ(GLObjectLabelIdentifier(k.kind), k.identifier) << k.kind;

    // Each row takes away the strongest mechanism left, so the rows fix the order of preference as
    // well as the fallback to None.
    const struct
    {
        bool khr, ext, gremedy;
        GLMarkerMechanism chosen;
    } mechanisms[] = {
        {true, true, true, GLMarkerMechanism::KhrDebug},
        {false, true, true, GLMarkerMechanism::ExtDebugMarker},
        {false, false, true, GLMarkerMechanism::GremedyStringMarker},
        {false, false, false, GLMarkerMechanism::None},
    };
    for (const auto& m : mechanisms)
        EXPECT_EQ(ChooseMarkerMechanism(m.khr, m.ext, m.gremedy), m.chosen);

    EXPECT_EQ(PushMarkerText("Shadows"), "Push marker: Shadows");
    EXPECT_STREQ(PopMarkerText(), "Pop debug marker");
    // The prefix takes 13 characters, so 498 of the 600 survive: 13 + 498 = 511, and the last byte
    // of the buffer is left for the terminator.
    const std::string longText(600, 'x');
    EXPECT_EQ(PushMarkerText(longText.c_str()).size(), 511u); // a 512-byte buffer
}

class OpenGLDebugServerTest : public gltest::OpenGLServerTest
{
protected:
    void SetUp() override
    {
        m_settings.Set("debugOpenGL", "true");
        m_settings.Set("debugOpenGLSync", "1");
        m_settings.Set("DebugOpenGLAllMessage", "1");
        gltest::OpenGLServerTest::SetUp();
    }
};

TEST_F(OpenGLDebugServerTest, ProgramsAndShadersAreLabelledAndMarkersReachTheDebugOutput)
{
    ASSERT_NE(m_server.GetDebugOutput(), nullptr);
    std::string programLabel;
    std::string shaderLabel;
    std::string bufferLabel;
    bool labelled = false;
    int32_t before = 0;
    int32_t after = 0;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        // Leaving here ends the lambda with the label strings still empty; the skip below then
        // covers a context without GL_KHR_debug.
        if (CurrentMarkerMechanism() != GLMarkerMechanism::KhrDebug)
            return;
        auto* shader = new GLSLShaderOpenGL(kStageFragment, &m_server);
        ASSERT_TRUE(shader->Compile("out vec4 c; void main() { c = vec4(1.0); }", "Shaders/label.fsh",
                                    "#version 330\n"));
        shaderLabel = GetObjectLabel(1, shader->GetName());
        auto* program = new GLSLProgramOpenGL("labelled program", &m_server);
        program->AttachShader(shader);
        program->Link();
        programLabel = GetObjectLabel(2, program->GetProgramName());
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        // glGenBuffers reserves a name and no more; the first bind creates the buffer object, and
        // a name without an object cannot be labelled.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        labelled = LabelObject(0, buffer, "vertices");
        bufferLabel = GetObjectLabel(0, buffer);
        glDeleteBuffers(1, &buffer);
        program->Release();
        shader->Release();
        // Counted after the objects are released, so messages from compiling, linking and
        // labelling stay out of the difference.
        before = m_server.GetDebugOutput()->GetMessageCount();
        PushMarker("frame");
        InsertMarker("halfway");
        PopMarker();
        // Makes the GL complete the three marker calls before the second count is read.
        glFinish();
        after = m_server.GetDebugOutput()->GetMessageCount();
    }));
    if (!GLEW_KHR_debug)
        GTEST_SKIP() << "the context has no GL_KHR_debug";
    EXPECT_EQ(shaderLabel, "Shaders/label.fsh");
    EXPECT_EQ(programLabel, "labelled program");
    EXPECT_TRUE(labelled);
    EXPECT_EQ(bufferLabel, "vertices");
    EXPECT_EQ(after - before, 3) << "push, insert and pop each give one message";
}

TEST_F(OpenGLDebugServerTest, WithoutTheDebugSettingNothingIsLabelled)
{
    // The server of this fixture has "debugOpenGL"; a program given no manager
    // stands for one made without it.
    std::string label = "unset";
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        auto* program = new GLSLProgramOpenGL("unlabelled", nullptr);
        program->Link();
        label = GetObjectLabel(2, program->GetProgramName());
        program->Release();
    }));
    // The local starts as "unset", so an empty string shows that the query ran and found no label.
    EXPECT_EQ(label, "");
}

// With "debugOpenGL" each compiled stage's whole text is kept in the user
// data's cache, one file per stage, so the stages of one program never
// overwrite each other; without it nothing is written.
TEST_F(OpenGLDebugServerTest, CompiledStagesAreDumpedOnlyWithTheDebugSettingEachUnderItsStage)
{
    namespace fs = std::filesystem;
    vosktest::TempFolder temp{"vosk-gl-dump"};
    fs::create_directories(temp / "install/Resources");
    fs::create_directories(temp / "user");
    // The unnamed stream closes at the end of this statement, so the file is written out before
    // SetupDataPaths runs.
    std::ofstream(temp / "install/override-data-path.txt") << (temp / "user");
    ASSERT_TRUE(Zel::SetupDataPaths(CXString((temp / "install").c_str())));
    const fs::path dumps = fs::path(temp / "user") / "cache" / "ShaderDebug" / "OpenGL_3.3";
    const char* vertex = "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }";
    const char* fragment = "out vec4 c; void main() { c = vec4(1.0); }";
    bool compiled[3] = {};
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        // A shader of no manager stands for one of a server without the setting.
        auto* quiet = new GLSLShaderOpenGL(kStageFragment, nullptr);
        compiled[0] = quiet->Compile(fragment, "Shaders/quiet", "#version 330\n");
        quiet->Release();
        auto* vs = new GLSLShaderOpenGL(kStageVertex, &m_server);
        // Inside this lambda fs is the shader and hides the namespace alias of the same name.
        auto* fs = new GLSLShaderOpenGL(kStageFragment, &m_server);
        // Both kinds of slash must count as separators: the dump is named by the last part,
        // dumped, behind its stage.
        compiled[1] = vs->Compile(vertex, "Shaders/Sub\\dumped", "#version 330\n");
        compiled[2] = fs->Compile(fragment, "Shaders/Sub\\dumped", "#version 330\n");
        vs->Release();
        fs->Release();
    }));
    EXPECT_TRUE(compiled[0] && compiled[1] && compiled[2]);
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code a missing folder gives an empty list, so the comparison below fails
    // instead of an exception ending the test.
    for (const auto& entry : fs::directory_iterator(dumps, ec))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Fragment_dumped", "Vertex_dumped"}));
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The header's own line end is followed by one more before the source, hence the two line ends
    // in a row.
    EXPECT_EQ(read(dumps / "Vertex_dumped"), std::string("#version 330\n\n") + vertex);
    EXPECT_EQ(read(dumps / "Fragment_dumped"), std::string("#version 330\n\n") + fragment);
    Zel::SetupDataPaths(CXString()); // no user data folder for what runs next
}

} // namespace gldebuglabels
