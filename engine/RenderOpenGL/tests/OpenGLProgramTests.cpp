/*
 * Follows GLSL programs from their lookup tables through compiling, linking, uniform block
 * discovery and binary caching to their release. The table and key record tests need no device;
 * the others do the device's GL work in RunOnDeviceThread jobs and check the results on the test
 * thread afterwards. MakeProgram builds a program, DetermineUniforms reports its blocks to a
 * RecordingModel, and DrawWithProgram shows with one pixel that the result really draws. Discovery
 * has to come before the draw, because it ties the blocks to the binding points where the draw
 * puts its buffers. Errors reach the tests through the server's failure queue, which Failures
 * empties.
 */
#include "GLSLProgramOpenGL.h"
#include "OpenGLServerFixture.h"
#include "PlatformGL.h"
#include "ProgramBinaryRecord.h"
#include "RenderShaderManagerOpenGL.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace glprogramtests {

using namespace E2;

// --- Tables and records, no device needed ---

TEST(OpenGLProgramTables, IncludeFoldersPutTheGLFolderFirst)
{
    // The GL folder goes in just before the last part of the path, and the plain path follows as
    // the second choice. A leading slash is dropped, so "/z" gives the same list as "z".
    const struct
    {
        const char* path;
        std::vector<std::string> folders;
    } cases[] = {
        {"x/y/z", {"x/y/GL/z", "x/y/z"}},
        {"z", {"GL/z", "z"}},
        {"/z", {"GL/z", "z"}},
        {"x//z", {"x/GL/z", "x/z"}}, // the folder "x/" already ends in "/"
    };
    for (const auto& c : cases) {
        // The list starts with an entry that must be gone afterwards, which shows that the call
        // replaces the contents.
        std::vector<std::string> list = {"stale"};
        GLSLShaderOpenGL::GetIncludeFolders(list, c.path);
        EXPECT_EQ(list, c.folders) << c.path;
    }
}

TEST(OpenGLProgramTables, UniformKindsOfGLTypes)
{
    // Unsigned types share the kinds of the signed ones, and a 2 x 2 matrix counts as four floats.
    // The double and the sampler show that a type without a kind of its own comes out as
    // kUniformFloat4 and not as an error.
    const struct
    {
        GLenum type;
        GLSLUniformType kind;
    } cases[] = {
        {GL_BOOL, kUniformBool1},         {GL_BOOL_VEC4, kUniformBool4},      {GL_INT, kUniformInt1},
        {GL_UNSIGNED_INT, kUniformInt1},  {GL_UNSIGNED_INT_VEC3, kUniformInt3}, {GL_INT_VEC4, kUniformInt4},
        {GL_FLOAT, kUniformFloat1},       {GL_FLOAT_VEC2, kUniformFloat2},    {GL_FLOAT_VEC4, kUniformFloat4},
        {GL_FLOAT_MAT2, kUniformFloat4},  {GL_FLOAT_MAT3, kUniformMatrix3},   {GL_FLOAT_MAT4, kUniformMatrix4},
        {GL_DOUBLE, kUniformFloat4},      {GL_SAMPLER_2D, kUniformFloat4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniformKindOfGLType(c.type), c.kind) << std::hex << c.type;
}

TEST(OpenGLProgramTables, StagesAndFixedBlockBindings)
{
    EXPECT_EQ(GLShaderTypeOfStage(kStageVertex), GLenum(GL_VERTEX_SHADER));
    EXPECT_EQ(GLShaderTypeOfStage(kStageGeometry), GLenum(GL_GEOMETRY_SHADER));
    EXPECT_EQ(GLShaderTypeOfStage(kStageFragment), GLenum(GL_FRAGMENT_SHADER));
    // Stage 3 is past the three known stages and must give 0, which is not a GL shader type.
    EXPECT_EQ(GLShaderTypeOfStage(3), 0u);
    EXPECT_STREQ(StageName(2), "Fragment");
    EXPECT_STREQ(StageName(7), "Undefined");
    // Numbered blocks add their digit to a base, so materialBlock7 is 9 + 7 = 16. The lower-case
    // "transformbuffer" must match as well as the "TransformBuffer" of the shader source, and an
    // unknown name gives -1.
    const struct
    {
        const char* name;
        int32_t binding;
        bool parameter;
    } cases[] = {
        {"ViewParameters", 0, false}, {"transformbuffer", 3, false}, {"MaterialData", 8, true},
        {"materialBlock0", 9, false}, {"materialBlock7", 16, false}, {"SizeData", 18, false},
        {"BlitData", 19, false},      {"effectBlock7", 28, false},   {"SomethingElse", -1, false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected value, so the call has to write it in
        // each case, even for a name it does not know.
        bool parameter = !c.parameter;
        EXPECT_EQ(FixedBlockBinding(c.name, &parameter), c.binding) << c.name;
        EXPECT_EQ(parameter, c.parameter) << c.name;
    }
}

// Makes a repeatable key whose values count up by one from a number set by the seed. The
// multiplier is odd and the arithmetic wraps at 64 bits, so different seeds give different keys.
ProgramKey KeyOf(uint64_t seed)
{
    ProgramKey key;
    for (int32_t i = 0; i < ProgramKey::kValueCount; ++i)
        key.values[i] = seed * 0x9E3779B97F4A7C15ull + uint64_t(i);
    return key;
}

// The record is 204 bytes: a 4-byte tag, a 4-byte size of 0xC0 = 192, the 192 bytes of values, and
// a 4-byte closing word. Fixing the bytes here means that a change of layout or byte order fails
// the test, where a plain write and read back would still pass.
TEST(OpenGLProgramTables, TheProgramKeyRecordIsBigEndianAndChecked)
{
    MemoryShaderCacheFile file;
    const ProgramKey key = KeyOf(7);
    WriteProgramKey(file, key);
    std::vector<uint8_t>& bytes = file.Bytes();
    ASSERT_EQ(bytes.size(), kProgramKeyRecordSize);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0xB7, 0xC0, 0xEA, 0x15, 0x00, 0x00, 0x00, 0xC0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0x48, 0x3F, 0x15, 0xEA}));
    EXPECT_EQ(bytes[8], uint8_t(key.values[0] >> 56)); // the first value, high byte first
    EXPECT_EQ(bytes[15], uint8_t(key.values[0]));

    // Writing left the position at the end, so reading has to start over from the front.
    file.Rewind();
    ProgramKey read;
    ASSERT_TRUE(ReadProgramKey(file, read));
    EXPECT_EQ(read, key);
    EXPECT_NE(read, KeyOf(8));

    // Damaged records: the tag, the size, the closing word, a record cut short.
    const struct
    {
        // Each case sets one byte and keeps the first bytes of the record. The last two write the
        // tag byte that is already there, so the short length is the only damage; 0xBF at byte 7
        // makes the size 191 instead of 192.
        size_t at;
        uint8_t value;
        size_t keep;
    } damage[] = {{0, 0xB6, 204}, {7, 0xBF, 204}, {203, 0x00, 204}, {0, 0xB7, 100}, {0, 0xB7, 0}};
    for (const auto& d : damage) {
        std::vector<uint8_t> copy = bytes;
        // The byte is written before the cut, because a record cut to 0 bytes has no byte left to
        // write.
        copy[d.at] = d.value;
        copy.resize(d.keep);
        MemoryShaderCacheFile damaged(copy);
        // A failed read must leave the caller's key as it was, so the key starts with values that
        // can be recognised.
        ProgramKey untouched = KeyOf(1);
        EXPECT_FALSE(ReadProgramKey(damaged, untouched)) << d.at << " " << d.keep;
        EXPECT_EQ(untouched, KeyOf(1));
    }
}

// --- Programs on the software renderer ---

// The uniform model's side of a discovery, as a recording fake: the
// material's slots, its group's blocks and the program's list.
class RecordingModel : public UniformDiscoverySink
{
public:
    bool group = true;
    // While this is true, blocks the model does not know yet are refused, which is how a test
    // provokes the error for an already assigned material.
    bool assigned = false;
    // A parameter block is recorded only if at least one of its uniforms has a name in this set.
    std::set<std::string> slots = {"colours", "strength"};
    std::map<std::string, std::vector<DiscoveredUniform>> layouts;
    std::map<std::string, int32_t> sizes;
    std::map<std::string, int32_t> bufferBlocks;
    std::vector<std::pair<std::string, int32_t>> entries;

    // DeclaredBlock plays a block that the fixed table does not know but the model does. Other
    // names go to the fixed table, where -1 means that no binding was found.
    int32_t ResolveBlockBinding(const std::string& block, bool* parameterFlag) override
    {
        if (block == "DeclaredBlock") {
            if (parameterFlag)
                *parameterFlag = false;
            return 10;
        }
        return FixedBlockBinding(block.c_str(), parameterFlag);
    }
    bool HasMaterialGroup() const override { return group; }
    bool AddParameterBlock(const std::string& block, int32_t, int32_t dataSize,
                           const std::vector<DiscoveredUniform>& uniforms) override
    {
        // The names are checked before the assigned state, so a block that matches no slot is
        // accepted without a record even when new blocks are refused.
        bool named = false;
        for (const DiscoveredUniform& u : uniforms)
            named = named || slots.count(u.name) != 0;
        if (!named)
            return true; // no layout: the group stays as it is
        // A block that is already known may be described again after assignment; only a new one is
        // refused.
        if (!layouts.count(block) && assigned)
            return false;
        layouts[block] = uniforms;
        sizes[block] = dataSize;
        return true;
    }
    // Keeps the same rule as AddParameterBlock, but without looking at names: an assigned material
    // takes a buffer block only if it is already listed.
    bool AddBufferBlock(const std::string& block, int32_t binding) override
    {
        if (assigned && !bufferBlocks.count(block))
            return false;
        bufferBlocks[block] = binding;
        return true;
    }
    void AddEntry(const std::string& block, int32_t binding) override { entries.emplace_back(block, binding); }
};

// With std140 layout colours takes bytes 0 to 31 and strength starts at 32. The matrix must start
// at a multiple of 16, so it goes to 48 and ends at 112. No shader reads it, yet discovery must
// still list it.
constexpr const char* kMaterialBlock = "StdUniformBlock(MaterialData) { vec4 colours[2]; float strength; "
                                       "mat4 unusedMatrix; };\n";
// Makes the corners from the vertex number alone: 0 gives (-1, -1), 1 gives (3, -1) and 2 gives
// (-1, 3). That one triangle covers the whole clip square, so no vertex buffer is needed.
// StdUniformBlock and mul are not part of GLSL, so this source compiles only behind the preamble.
constexpr const char* kVertexSource = "StdUniformBlock(TransformBuffer) { mat4 worldMatrix; };\n"
                                      "void main() {\n"
                                      "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) "
                                      "* 4 - 1));\n"
                                      "  gl_Position = mul(worldMatrix, vec4(p, 0.0, 1.0));\n"
                                      "}\n";
// The fragment source uses colours and strength without declaring them, because MakeProgram puts
// kMaterialBlock in front of both stages.
constexpr const char* kFragmentSource = "out vec4 fragColour;\n"
                                        "void main() { fragColour = colours[1] * strength; }\n";

// The device's current context draws a full-screen triangle with the
// program (blocks at 3 and 8) and reads the centre back.
gltest::Pixel DrawWithProgram(GLuint program, int32_t width, int32_t height)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // colours[0], colours[1], strength, padding, unusedMatrix.
    float material[28] = {0, 0, 0, 0, 1.0f, 0.5f, 0.25f, 1.0f, 1.0f};
    // The material array is 28 floats, or 112 bytes, the size of the block. Element 4 starts
    // colours[1] at byte 16 and element 8 is strength at byte 32; elements without a value are
    // zero.
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(identity), identity, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(material), material, GL_STATIC_DRAW);
    // These points must agree with the ones discovery gives TransformBuffer and MaterialData, or
    // the shader reads from the wrong buffer.
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, buffers[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 8, buffers[1]);
    GLuint vao = 0;
    // A core profile context refuses to draw without a vertex array object, even when the shader
    // reads no attributes.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Earlier work in this context may have left these tests on, and any of them could change or
    // hide the triangle.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glViewport(0, 0, width, height);
    // Clearing to zero, alpha included, keeps a draw that did nothing from looking like the
    // expected colour.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    uint8_t pixel[4] = {};
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The program is taken out of use so that a later release can really delete it, since GL keeps
    // a deleted program while it is current.
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 8, 0);
    glDeleteBuffers(2, buffers);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// This is colours[1] * strength in bytes: 1.0 gives 255, 0.5 * 255 = 127.5 gives 128, 0.25 * 255 =
// 63.75 gives 64, and alpha is 255.
const gltest::Pixel kDrawn{255, 128, 64, 255};

// A difference of one step in each channel is allowed, because 127.5 may be rounded either way.
bool Near(const gltest::Pixel& a, const gltest::Pixel& b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
           std::abs(a.a - b.a) <= 1;
}

class OpenGLProgramTest : public gltest::OpenGLServerTest
{
protected:
    std::string Preamble() const
    {
        // The cast is there because this method is const while FromManager is given a manager that
        // is not.
        RenderShaderManagerOpenGL shaders(ShaderDeviceInfo::FromManager(const_cast<RenderServerManagerOpenGLWin32&>(m_server)));
        std::string text;
        shaders.BuildPreamble(text, {}, {}, nullptr, nullptr);
        return text;
    }

    // Compiled, attached and linked on the device thread (null on failure).
    GLSLProgramOpenGL* MakeProgram(const char* name, const char* vertex, const char* fragment)
    {
        // Both stages get the same text in front of their own source: first the preamble, which
        // supplies StdUniformBlock, then the block that uses it.
        const std::string segments = Preamble() + kMaterialBlock;
        GLSLProgramOpenGL* program = new GLSLProgramOpenGL(name, &m_server);
        auto* vs = new GLSLShaderOpenGL(kStageVertex, &m_server);
        auto* fs = new GLSLShaderOpenGL(kStageFragment, &m_server);
        // The chain stops at the first step that fails. A broken shader is therefore never linked,
        // and the failure test can expect exactly one report.
        const bool ok = vs->Compile(vertex, (std::string(name) + ".vsh").c_str(), segments.c_str()) &&
                        fs->Compile(fragment, (std::string(name) + ".fsh").c_str(), segments.c_str()) &&
                        program->AttachShader(vs) && program->AttachShader(fs) && program->Link();
        // These are the creator's own references. The program holds on to its attached shaders, so
        // GetShader still finds them later.
        vs->Release();
        fs->Release();
        if (!ok) {
            program->Release();
            return nullptr;
        }
        return program;
    }

    // Takes out all failures queued so far, leaving the queue empty for the next case. The caller
    // then owns them and has to release each one.
    std::vector<RenderIface::RenderFailure*> Failures()
    {
        std::vector<RenderIface::RenderFailure*> all;
        while (RenderIface::RenderFailure* f = m_server.PopFailure())
            all.push_back(f);
        return all;
    }
};

TEST_F(OpenGLProgramTest, ATinyProgramCompilesLinksAndDiscoversItsBlocks)
{
    RecordingModel model;
    bool determined = false;
    // The points start at -1, which GL never gives as a binding, so a query that did not run can't
    // pass.
    GLint points[2] = {-1, -1};
    gltest::Pixel drawn{};
    int32_t flags = 0;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        GLSLProgramOpenGL* program = MakeProgram("tiny", kVertexSource, kFragmentSource);
        // An ASSERT inside the job leaves only the lambda, not the test. In that case determined
        // stays false, and the check after the job ends the test.
        ASSERT_NE(program, nullptr);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(GLuint(current), program->GetProgramName()); // left in use by the link
        determined = program->DetermineUniforms(model, true);
        flags = program->GetFlags();
        for (GLuint b = 0; b < 2; ++b)
            glGetActiveUniformBlockiv(program->GetProgramName(), b, GL_UNIFORM_BLOCK_BINDING, &points[b]);
        // The draw comes after discovery because a block whose point was never set reads from
        // point 0, where this test puts no buffer.
        drawn = DrawWithProgram(program->GetProgramName(), 64, 48);
        program->Release();
    }));
    ASSERT_TRUE(determined);
    EXPECT_EQ(flags & GLSLProgramOpenGL::kUniformsDetermined, GLSLProgramOpenGL::kUniformsDetermined);
    // Both blocks listed at their points and bound there.
    std::map<std::string, int32_t> entries(model.entries.begin(), model.entries.end());
    EXPECT_EQ(entries, (std::map<std::string, int32_t>{{"MaterialData", 8}, {"TransformBuffer", 3}}));
    // The points are compared as a set because the driver chooses which block gets index 0.
    EXPECT_EQ(std::set<GLint>(points, points + 2), (std::set<GLint>{3, 8}));
    // Only the parameter block is described, with std140 offsets and bare names.
    ASSERT_EQ(model.layouts.size(), 1u);
    ASSERT_TRUE(model.layouts.count("MaterialData"));
    // The matrix starts at byte 48 and takes 64 bytes, so the block ends at 112.
    EXPECT_EQ(model.sizes["MaterialData"], 112);
    std::map<std::string, DiscoveredUniform> uniforms;
    for (const DiscoveredUniform& u : model.layouts["MaterialData"])
        uniforms[u.name] = u;
    ASSERT_EQ(uniforms.size(), 3u);
    // GL itself reports an array uniform as "colours[0]", so finding it as "colours" shows that
    // the suffix was removed.
    EXPECT_EQ(uniforms["colours"].kind, kUniformFloat4);
    EXPECT_EQ(uniforms["colours"].count, 2);
    EXPECT_EQ(uniforms["colours"].offset, 0);
    EXPECT_EQ(uniforms["strength"].kind, kUniformFloat1);
    EXPECT_EQ(uniforms["strength"].offset, 32);
    EXPECT_EQ(uniforms["unusedMatrix"].kind, kUniformMatrix4);
    EXPECT_EQ(uniforms["unusedMatrix"].offset, 48);
    EXPECT_EQ(GetBlockMemberPrefixDecision(), 0); // Mesa names members without their block
    EXPECT_TRUE(Near(drawn, kDrawn)) << drawn.r << " " << drawn.g << " " << drawn.b << " " << drawn.a;
}

TEST_F(OpenGLProgramTest, CompileLinkAndDiscoveryFailuresAreReportedWithTheDriversLog)
{
    struct Case
    {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* summary;
        std::vector<std::string> details;
    };
    // The first case fails while compiling, on a name nobody declares. The second compiles,
    // because a function may be declared without a body, and fails only when linking looks for
    // that body.
    const Case cases[] = {
        {"broken", kVertexSource, "void main() { fragColour = undefinedThing; }\n",
         "GLESLoadShader: shader compilation failed.",
         {"Shader type: Fragment\nFilename: broken.fsh", "\nGLSL Failure log:\n"}},
        {"unlinked", kVertexSource, "vec4 neverDefined();\nout vec4 fragColour;\nvoid main() { fragColour = "
                                    "neverDefined(); }\n",
         "GLESLinkProgram: Failed to link shader.", {"Program name: unlinked", "\nGLSL Failure log:\n"}},
    };
    for (const Case& c : cases) {
        GLSLProgramOpenGL* program = nullptr;
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] { program = MakeProgram(c.name, c.vertex, c.fragment); }));
        EXPECT_EQ(program, nullptr) << c.name;
        std::vector<RenderIface::RenderFailure*> failures = Failures();
        // Exactly one failure also means that the earlier case left nothing in the queue and that
        // no later step added a report of its own.
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0]->kind, 2);
        EXPECT_EQ(failures[0]->summary, c.summary);
        for (const std::string& d : c.details)
            EXPECT_NE(failures[0]->details.find(d), std::string::npos) << failures[0]->details;
        EXPECT_GT(failures[0]->details.size(), 60u) << "the driver's log is carried";
        for (auto* f : failures)
            f->Release();
    }

    // A block no binding resolves, and a new block for an assigned material.
    const char* unknownBlock = "StdUniformBlock(NoSuchBlock) { vec4 tint; };\nout vec4 fragColour;\n"
                               "void main() { fragColour = tint * colours[0]; }\n";
    const char* declaredBlock = "StdUniformBlock(DeclaredBlock) { vec4 tint; };\nout vec4 fragColour;\n"
                                "void main() { fragColour = tint * colours[0]; }\n";
    const struct
    {
        const char* fragment;
        bool assigned;
        bool determined;
        const char* summary;
    } discovery[] = {
        {unknownBlock, false, false, "DetermineUniforms: Could not find uniform block binding."},
        {declaredBlock, true, false, "DetermineUniforms: Cannot add new block to already assigned material."},
        {declaredBlock, false, true, nullptr},
    };
    for (const auto& d : discovery) {
        RecordingModel model;
        model.assigned = d.assigned;
        // With MaterialData already listed the model accepts it again, so the one refusal left is
        // for DeclaredBlock.
        if (d.assigned)
            model.layouts["MaterialData"] = {}; // known to the group before it was assigned
        // Starting from the opposite of the expected value means that a job which never reached
        // the call can't pass.
        bool determined = !d.determined;
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            GLSLProgramOpenGL* program = MakeProgram("discovery", kVertexSource, d.fragment);
            ASSERT_NE(program, nullptr);
            determined = program->DetermineUniforms(model);
            EXPECT_EQ((program->GetFlags() & GLSLProgramOpenGL::kUniformsDetermined) != 0, d.determined);
            program->Release();
        }));
        EXPECT_EQ(determined, d.determined);
        std::vector<RenderIface::RenderFailure*> failures = Failures();
        if (!d.summary) {
            EXPECT_TRUE(failures.empty());
            // The value 10 is what ResolveBlockBinding gave for this block, passed on by discovery
            // to AddBufferBlock.
            EXPECT_EQ(model.bufferBlocks["DeclaredBlock"], 10);
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0]->summary, d.summary);
            EXPECT_NE(failures[0]->details.find("Program name: discovery\nUniform name: "), std::string::npos)
                << failures[0]->details;
        }
        for (auto* f : failures)
            f->Release();
    }
}

TEST_F(OpenGLProgramTest, AProgramWithoutBlocksIsDeterminedWithNothingListed)
{
    RecordingModel model;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        auto* program = new GLSLProgramOpenGL("plain", &m_server);
        auto* vs = new GLSLShaderOpenGL(kStageVertex, &m_server);
        auto* fs = new GLSLShaderOpenGL(kStageFragment, &m_server);
        // Only the preamble is used here, without kMaterialBlock, so the program has no uniform
        // block to discover.
        const std::string pre = Preamble();
        ASSERT_TRUE(vs->Compile("void main() { gl_Position = vec4(0.0); }", "plain.vsh", pre.c_str()));
        ASSERT_TRUE(fs->Compile("out vec4 c; void main() { c = vec4(1.0); }", "plain.fsh", pre.c_str()));
        program->AttachShader(vs);
        program->AttachShader(fs);
        ASSERT_TRUE(program->Link());
        EXPECT_TRUE(program->DetermineUniforms(model));
        // The flags are compared as a whole, so no other flag may be set for a program that was
        // compiled rather than loaded.
        EXPECT_EQ(program->GetFlags(), GLSLProgramOpenGL::kUniformsDetermined);
        // Shaders stay until they are no longer needed or force is given.
        program->ReleaseShaders(false);
        // The test keeps its own references to both shaders until the end, so it can still ask for
        // their names after the program has dropped the GL objects.
        EXPECT_NE(vs->GetName(), 0u);
        program->ReleaseShaders(true);
        EXPECT_EQ(vs->GetName(), 0u);
        EXPECT_EQ(fs->GetName(), 0u);
        vs->Release();
        fs->Release();
        program->Release();
    }));
    EXPECT_TRUE(model.entries.empty());
    EXPECT_TRUE(model.layouts.empty());
}

TEST_F(OpenGLProgramTest, BinariesAreSavedAndReloadedAndBadRecordsAreRefused)
{
    // Support depends on the driver, and without it there is no binary to save, so the test is
    // skipped and not failed.
    if (!GLSLProgramOpenGL::HasBinarySupport())
        GTEST_SKIP() << "the driver gives no program binaries";
    const ProgramKey key = KeyOf(42);
    MemoryShaderCacheFile file;
    bool saved = false;
    // These start at values the checks below would reject, so a job that ended early can't look
    // like a success.
    bool savedWithoutKey = true;
    uint32_t vertexName = 1;
    gltest::Pixel afterSave{};
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        GLSLProgramOpenGL* program = MakeProgram("cached", kVertexSource, kFragmentSource);
        ASSERT_NE(program, nullptr);
        RecordingModel model;
        ASSERT_TRUE(program->DetermineUniforms(model));
        // Without a descriptor there is no key to file the binary under, so the save must refuse
        // and write nothing, not even part of a record.
        MemoryShaderCacheFile none;
        savedWithoutKey = program->SaveBinary(none);
        EXPECT_TRUE(none.Bytes().empty());
        program->SetDescriptor(key);
        saved = program->SaveBinary(file);
        // A successful save uses up the descriptor, so the program no longer counts as one waiting
        // to be saved.
        EXPECT_FALSE(program->HasDescriptor());
        vertexName = program->GetShader(kStageVertex)->GetName();
        // Drawing after the save shows that the linked program still works without the shader
        // objects it was made from.
        afterSave = DrawWithProgram(program->GetProgramName(), 64, 48);
        program->Release();
    }));
    EXPECT_FALSE(savedWithoutKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(vertexName, 0u); // the GL shaders went once the binary was kept
    EXPECT_TRUE(Near(afterSave, kDrawn));
    const std::vector<uint8_t> record = file.Bytes();
    ASSERT_GT(record.size(), kProgramKeyRecordSize + 8);
    // The binary's length is stored high byte first in bytes 208 to 211, after the 204-byte key
    // record and four more bytes. For example, 00 00 12 34 means 4660 bytes, and the whole record
    // is then 204 + 8 + 4660 = 4872 bytes.
    const uint32_t length = uint32_t(record[208]) << 24 | uint32_t(record[209]) << 16 |
                            uint32_t(record[210]) << 8 | record[211];
    EXPECT_EQ(record.size(), kProgramKeyRecordSize + 8 + length);

    // Loads a record into a new program and reports the outcome through its references. The bytes
    // are taken by value, so each case can pass a shared record without changing it. pixel is
    // written only after a successful load and otherwise keeps its old value.
    auto load = [&](std::vector<uint8_t> bytes, const ProgramKey& expected, bool& loaded, gltest::Pixel& pixel,
                    uint64_t& left) {
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            auto* program = new GLSLProgramOpenGL("cached", &m_server);
            MemoryShaderCacheFile in(std::move(bytes));
            loaded = program->LoadBinary(in, expected);
            // The number of unread bytes shows how far the load went before it accepted or refused
            // the record.
            left = in.RemainingBytes();
            if (loaded) {
                // A loaded program never went through Link, which is what leaves a built program
                // in use, so it is put in use here. Discovery runs again because this is a new
                // program object whose blocks need their points before the draw.
                program->Use();
                RecordingModel model;
                EXPECT_TRUE(program->DetermineUniforms(model));
                program->MarkBinaryLoaded();
                EXPECT_EQ(program->GetFlags(), 3);
                // Unlike a save, a load leaves the descriptor in place.
                EXPECT_TRUE(program->HasDescriptor());
                pixel = DrawWithProgram(program->GetProgramName(), 64, 48);
            }
            program->Release();
        }));
    };
    bool loaded = false;
    gltest::Pixel pixel{};
    uint64_t left = 0;
    load(record, key, loaded, pixel, left);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(Near(pixel, kDrawn)) << pixel.r << " " << pixel.g << " " << pixel.b;

    // A wrong key: refused after the key record, nothing more read.
    load(record, KeyOf(43), loaded, pixel, left);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(left, record.size() - kProgramKeyRecordSize);

    // A damaged binary, a record cut short, a length past the end of the file.
    std::vector<uint8_t> damaged = record;
    // The damage starts after the key and the 8-byte header, so both still read correctly and only
    // the binary is wrong. XOR with a value other than zero changes each byte it touches.
    for (size_t i = kProgramKeyRecordSize + 8; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5A;
    // Taking 16 bytes off the end leaves a stored length that is larger than what the file still
    // holds.
    std::vector<uint8_t> cut(record.begin(), record.end() - 16);
    std::vector<uint8_t> huge = record;
    // This sets the highest byte of the length, which now claims at least 0x7F000000 bytes, about
    // 2 GB.
    huge[208] = 0x7F;
    for (const auto& bad : {damaged, cut, huge}) {
        load(bad, key, loaded, pixel, left);
        EXPECT_FALSE(loaded);
    }
    // A length the file does hold is believed only up to the cap: a binary at
    // the cap is read (and the driver refuses the filler), one byte more is
    // not read at all.
    for (const uint32_t size : {GLSLProgramOpenGL::kMaxBinaryBytes, GLSLProgramOpenGL::kMaxBinaryBytes + 1}) {
        // The first 212 bytes are kept from the good record, so the key matches and the load gets
        // as far as the length.
        std::vector<uint8_t> padded(record.begin(), record.begin() + kProgramKeyRecordSize + 8);
        // Writes the size high byte first: i = 0 shifts by 24 and goes to byte 208, i = 3 shifts
        // by 0 and goes to byte 211.
        for (int i = 0; i < 4; ++i)
            padded[kProgramKeyRecordSize + 4 + i] = uint8_t(size >> (24 - 8 * i));
        padded.resize(padded.size() + size, 0xA5);
        load(padded, key, loaded, pixel, left);
        EXPECT_FALSE(loaded) << size;
        // At the cap the filler has been read to the end and 0 bytes are left. One byte above it
        // the load stops behind the header, so the whole filler is still unread.
        EXPECT_EQ(left, size == GLSLProgramOpenGL::kMaxBinaryBytes ? 0u : uint64_t(size)) << size;
    }
    EXPECT_TRUE(Failures().empty()) << "a refused binary is a cache miss, not a failure";
}

TEST_F(OpenGLProgramTest, TwoContextsShareAProgram)
{
    GLSLProgramOpenGL* program = nullptr;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        program = MakeProgram("shared", kVertexSource, kFragmentSource);
        RecordingModel model;
        if (program) {
            EXPECT_TRUE(program->DetermineUniforms(model)); // the blocks' points are the program's own state
        }
        // The program must be complete on the GL side before another context uses it, and
        // finishing here ensures that.
        glFinish();
    }));
    ASSERT_NE(program, nullptr);
    const GLuint name = program->GetProgramName();
    gltest::Pixel other{};
    std::string failure;
    // A context of the device's share group on a thread of its own, with a
    // window of its own: the program made on the device is drawn with there.
    std::thread worker([&] {
        PlatformGL::HGLDC window = PlatformGL::CreateDeviceWindow(PlatformGL::Driver::Egl, 16, 16, "shared");
        PlatformGL::PIXELFORMATDESCRIPTOR pfd;
        pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
        // Each step runs only if the one before it worked, so a single check of the context below
        // covers the window, the pixel format and the context itself.
        const int32_t format = window ? PlatformGL::ChoosePixelFormat(window, &pfd) : 0;
        PlatformGL::HGLRC context = nullptr;
        if (format && PlatformGL::SetPixelFormat(window, format, &pfd))
            context = PlatformGL::wglCreateContext(window, m_server.GetDeviceContext());
        if (!context || !PlatformGL::wglMakeCurrent(window, context)) {
            failure = PlatformGL::GetLastErrorText();
        } else {
            // glIsProgram asks the current context, so a true answer shows that the name is
            // shared. Vertex arrays and buffer bindings are not shared, which is why
            // DrawWithProgram makes its own on each call.
            if (glIsProgram(name) != GL_TRUE)
                failure = "the program is not known in the second context";
            else
                other = DrawWithProgram(name, 16, 16);
            // The context is released from the thread before it is deleted, and the window it was
            // made for goes last.
            PlatformGL::wglMakeCurrent(window, nullptr);
        }
        if (context)
            PlatformGL::wglDeleteContext(context);
        if (window)
            PlatformGL::DestroyDeviceWindow(window);
        PlatformGL::ReleaseThreadState();
    });
    // The join comes before the results are read and before the program is released, because the
    // worker uses both until it ends.
    worker.join();
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { program->Release(); }));
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(Near(other, kDrawn)) << other.r << " " << other.g << " " << other.b << " " << other.a;
}

// The last reference to a device's program may go on a thread where another
// context, of no share group of the device's, is current: that context's
// objects of the same numbers stay, and the program and its shaders are
// deleted on their own device.
TEST_F(OpenGLProgramTest, AProgramLetGoWithAnotherContextCurrentLeavesThatContextsObjectsAlone)
{
    GLSLProgramOpenGL* program = nullptr;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        program = MakeProgram("owned", kVertexSource, kFragmentSource);
        glFinish();
    }));
    ASSERT_NE(program, nullptr);
    const GLuint name = program->GetProgramName();
    // The numbers are noted now, because after the last release there is no object left to ask.
    const GLuint shaders[2] = {program->GetShader(kStageVertex)->GetName(),
                               program->GetShader(kStageFragment)->GetName()};
    ASSERT_NE(shaders[0], 0u);
    ASSERT_NE(shaders[1], 0u);
    std::string failure;
    bool otherProgramStays = false;
    bool otherShadersStay = false;
    std::thread worker([&] {
        PlatformGL::HGLDC window = PlatformGL::CreateDeviceWindow(PlatformGL::Driver::Egl, 16, 16, "other");
        PlatformGL::PIXELFORMATDESCRIPTOR pfd;
        pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
        const int32_t format = window ? PlatformGL::ChoosePixelFormat(window, &pfd) : 0;
        PlatformGL::HGLRC context = nullptr;
        if (format && PlatformGL::SetPixelFormat(window, format, &pfd))
            context = PlatformGL::wglCreateContext(window); // shares nothing
        if (!context || !PlatformGL::wglMakeCurrent(window, context)) {
            failure = PlatformGL::GetLastErrorText();
        } else {
            // This context's own program and shaders with the device's numbers.
            const GLuint highest = std::max(shaders[0], shaders[1]);
            GLuint made = 0;
            bool programMatched = false;
            std::set<GLuint> shadersMade;
            for (int guard = 0; guard < 100000 && made < name; ++guard) {
                made = glCreateProgram();
                programMatched = made == name;
            }
            for (int guard = 0; guard < 100000 && made < highest; ++guard) {
                made = glCreateShader(GL_VERTEX_SHADER);
                shadersMade.insert(made);
            }
            // If the numbers do not match, the checks after the release would prove nothing, so
            // the test reports that instead of going on.
            if (!programMatched || !shadersMade.count(shaders[0]) || !shadersMade.count(shaders[1])) {
                failure = "the other context handed out other numbers";
            } else {
                program->Release(); // the last reference, here
                program = nullptr;
                // These questions are asked while this context is still current. A release that
                // deleted by number right here would have removed this context's own objects.
                otherProgramStays = glIsProgram(name) == GL_TRUE;
                otherShadersStay = glIsShader(shaders[0]) == GL_TRUE && glIsShader(shaders[1]) == GL_TRUE;
            }
            PlatformGL::wglMakeCurrent(window, nullptr);
        }
        if (context)
            PlatformGL::wglDeleteContext(context);
        if (window)
            PlatformGL::DestroyDeviceWindow(window);
        PlatformGL::ReleaseThreadState();
    });
    worker.join();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(otherProgramStays);
    EXPECT_TRUE(otherShadersStay);
    // The device runs its jobs in order: the deletions came before this one.
    bool deviceProgramGone = false;
    bool deviceShadersGone = false;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        if (program)
            program->Release();
        glUseProgram(0); // the link left it in use, which keeps a deleted program
        deviceProgramGone = glIsProgram(name) == GL_FALSE;
        // A shader deleted while attached lives on until its program is gone, so this check too
        // depends on the program being out of use.
        deviceShadersGone = glIsShader(shaders[0]) == GL_FALSE && glIsShader(shaders[1]) == GL_FALSE;
    }));
    EXPECT_TRUE(deviceProgramGone);
    EXPECT_TRUE(deviceShadersGone);
}

} // namespace glprogramtests
