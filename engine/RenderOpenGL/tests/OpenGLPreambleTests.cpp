/*
 * Checks the text that BuildPreamble generates for shader sources, and the type names used in it.
 * One test compares a whole preamble with a stored golden file, so a change of a single character
 * shows. The next builds several preambles from different devices and glue descriptions and
 * searches each for the defines that must or must not be there. No GL context is used: the device
 * is described by a plain ShaderDeviceInfo.
 */
#include "RenderShaderManagerOpenGL.h"
#include "interface/VertexDecl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace glpreamble {

using namespace E2;

// The file is opened in binary so that line ends reach the comparison unchanged. A file that can't
// be opened gives an empty string, which the caller has to check for.
std::string ReadGolden(const char* name)
{
    std::ifstream in(std::string(VOSK_SOURCE_DIR "/engine/RenderOpenGL/tests/golden/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The matrix limit comes to 65536 / 64 = 1024, the number a later test looks for in
// MAX_ANIM_INF_MATRIX. Sample interpolation is not set here, so a test that needs it turns it on
// in its own copy.
ShaderDeviceInfo BigDevice()
{
    ShaderDeviceInfo device;
    device.perTargetBlending = true;
    device.maxUniformBlockSize = 65536;
    device.influenceMatrices = 65536 / 64;
    return device;
}

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(OpenGLPreamble, ASkinnedProgramWithGlueMatchesItsGoldenText)
{
    VertexDecl decl(0);
    decl.AllocateStreams(1);
    decl.AllocateElements(0, 4);
    decl.AddElement(0, VIT_Position);
    decl.AddElement(0, VIT_WeightIndex, 4);
    decl.AddElement(0, VIT_Weightsf, 4);
    ShaderGlueDescription glue;
    glue.varyings.push_back({Zel::PString("texCoord"), 10, Zel::PString("GetTexCoord")});
    glue.varyings.push_back({Zel::PString("normal"), 11, Zel::PString("GetNormal")});
    RenderShaderManagerOpenGL shaders(BigDevice());
    // The old contents must be replaced and not added to, or the comparison with the golden text
    // fails.
    std::string text = "left over from before";
    ASSERT_TRUE(shaders.BuildPreamble(text, {{"USE_FOG", "1"}}, {{"MATERIAL_KIND", "2"}}, &decl, &glue));
    const std::string golden = ReadGolden("preamble-skinned-glue.glsl");
    // Without this check a missing golden file would show up as a confusing difference in the
    // text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, golden);
}

TEST(OpenGLPreamble, WhatTheDeviceAndTheInputsLeaveOut)
{
    const std::string skinEnd = "#define ANIMATION_DECL\n";
    const std::string interpolation = "#define INTERP sample\n";
    ShaderDeviceInfo small; // the start-up limits, no optional features
    RenderShaderManagerOpenGL shaders(small);
    std::string text;

    // No glue: the text ends with the skinning define.
    ASSERT_TRUE(shaders.BuildPreamble(text, {}, {}, nullptr, nullptr));
    EXPECT_EQ(text.substr(text.size() - skinEnd.size()), skinEnd);
    EXPECT_EQ(text.find("GLUE"), std::string::npos);
    EXPECT_EQ(text.find(interpolation), std::string::npos);
    EXPECT_EQ(text.find("NUM_ANIM_WEIGHT"), std::string::npos);
    EXPECT_EQ(text.find("INDIVIDUAL_BLEND"), std::string::npos);
    EXPECT_EQ(text.find("SUPPORTS_SAMPLE_INTERP 1"), std::string::npos);
    // The newline is part of the search, so a longer number such as 40960 would not match.
    EXPECT_NE(text.find("#define MAX_UNIFORM_BLOCK_SIZE 4096\n"), std::string::npos);
    EXPECT_NE(text.find("#define MAX_ANIM_INF_MATRIX 36\n"), std::string::npos);

    // An empty varying list: nine bodiless defines, then the interpolation block.
    ShaderGlueDescription empty;
    ASSERT_TRUE(shaders.BuildPreamble(text, {}, {}, nullptr, &empty));
    // Searching for the defines as one string checks their order and that nothing stands between
    // them.
    const size_t glueAt = text.find("#define VERTEX_OUTPUT_GLUE_DECL\n#define VERTEX_GLUE_DECL_GEOM\n"
                                    "#define VERTEX_GLUE_DECL_STD\n#define VERTEX_GLUE_STD_ASSIGNMENT\n"
                                    "#define VERTEX_GLUE_GEOM_ASSIGNMENT\n#define GEOM_GLUE_DECL\n"
                                    "#define GEOM_GLUE_ASSIGNMENT\n#define FRAGMENT_GLUE_DECL\n"
                                    "#define FRAGMENT_GLUE_ACCESS\n\n\n\n#if defined(USE_SAMPLE_INTERP)");
    EXPECT_NE(glueAt, std::string::npos) << text;
    EXPECT_EQ(Count(text, interpolation), 1u);

    // A varying of a type past the table is written without a type name.
    ShaderGlueDescription odd;
    // Type 15 is the first index for which GLSLTypeName gives null, so the expected line has only
    // spaces between "highp" and the name.
    odd.varyings.push_back({Zel::PString("v"), 15, Zel::PString("GetV")});
    ASSERT_TRUE(shaders.BuildPreamble(text, {}, {}, nullptr, &odd));
    EXPECT_NE(text.find("#define VERTEX_GLUE_DECL_STD  out highp   fp_v;\n"), std::string::npos) << text;

    // The device's optional features.
    ShaderDeviceInfo full = BigDevice();
    full.sampleInterpolation = true;
    RenderShaderManagerOpenGL fullShaders(full);
    ASSERT_TRUE(fullShaders.BuildPreamble(text, {}, {}, nullptr, nullptr));
    EXPECT_NE(text.find("#define MULTI_RENDER_TARGETS 1\n#define INDIVIDUAL_BLEND 1\n#define SUPPORTS_SAMPLE_INTERP "
                        "1\n#define MAX_UNIFORM_BLOCK_SIZE 65536\n"),
              std::string::npos);
    EXPECT_NE(text.find("#define MAX_ANIM_INF_MATRIX 1024\n"), std::string::npos);
}

TEST(OpenGLPreamble, TypeNamesFollowTheUniformModelsIndices)
{
    // The cases take the first and last index of the bool, int and float runs, so a table shifted
    // by one entry is caught.
    const struct
    {
        int32_t index;
        const char* name;
    } cases[] = {{0, "error"}, {1, "bool"}, {4, "bvec4"}, {5, "int"},   {8, "ivec4"},
                 {9, "float"}, {12, "vec4"}, {13, "mat3"}, {14, "mat4"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GLSLTypeName(c.index), c.name) << c.index;
    // Both sides of the table are tried: 14 is the last index with a name, and a negative one must
    // not be used to read the table.
    EXPECT_EQ(GLSLTypeName(15), nullptr);
    EXPECT_EQ(GLSLTypeName(-1), nullptr);
}

} // namespace glpreamble
