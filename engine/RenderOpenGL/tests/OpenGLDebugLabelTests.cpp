#include "GLDebugLabels.h"
#include "GLSLProgramOpenGL.h"
#include "OpenGLServerFixture.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>

namespace gldebuglabels {

using namespace E2;

TEST(OpenGLDebugLabels, KindsMechanismsAndMarkerTexts)
{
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
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        labelled = LabelObject(0, buffer, "vertices");
        bufferLabel = GetObjectLabel(0, buffer);
        glDeleteBuffers(1, &buffer);
        program->Release();
        shader->Release();
        before = m_server.GetDebugOutput()->GetMessageCount();
        PushMarker("frame");
        InsertMarker("halfway");
        PopMarker();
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
    EXPECT_EQ(label, "");
}

} // namespace gldebuglabels
