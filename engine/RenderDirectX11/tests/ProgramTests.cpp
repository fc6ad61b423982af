/*
 * Runs the Direct3D 11 shader path without a GPU: HLSL text goes through the real compiler and
 * reflector, while a recording device keeps the objects made and the calls issued for the tests to
 * compare. The first tests check pure functions, namely the preamble text, the source file
 * candidates and the type mapping. The fixture tests then take two small stages through loading,
 * attaching, uniform discovery, binding and the program cache. Shaders, programs and uniforms are
 * reference counted, so a test gives back each reference it created. Failures are read back from
 * the server that the base fixture holds.
 */
#include "D3DGlslang.h"
#include "DirectX11TestSupport.h"
#include "GLSLProgramDirectX11.h"
#include "GLSLShaderDirectX11.h"
#include "RenderShaderManagerDirectX11.h"
#include "methods/ProgramDescription.h"
#include "shadercache/ShaderCacheFormat.h"
#include "shaders/FileAbstractor.h"
#include "uniforms/GLSLUniformLayout.h"
#include "uniforms/GLSLUniforms.h"
#include "interface/VertexDecl.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace E2;
using namespace dx11test;

namespace {

// The stages of a small textured program as the engine's sources write them.
constexpr const char* kVertexSource = "StdUniformBlock(TransformBuffer)\n{\nmat4 worldViewProj;\n};\n"
                                      "struct VertIn { float3 position : POSITION0; float2 uv : TEXCOORD0; };\n"
                                      "struct VertexToFragment { float4 gl_Position : SV_POSITION; float2 uv : "
                                      "TEXCOORD0; };\nVertexToFragment main(VertIn vin)\n{\nVertexToFragment vout;\n"
                                      "vout.gl_Position = mul(worldViewProj, float4(vin.position, 1));\n"
                                      "vout.uv = vin.uv;\nreturn vout;\n}\n";
// The vec4 fills the first 16 bytes of the block, so gloss lands at offset 16, which the discovery
// test checks. The texture sits on register 2 and not 0, because 0 is also what a unit without a
// texture yields.
constexpr const char* kFragmentSource = "StdUniformBlock(MaterialData)\n{\nvec4 tint;\nfloat gloss;\n};\n"
                                        "Texture2D texture0 : register(t2);\nSamplerState sampler0 : register(s2);\n"
                                        "struct VertexToFragment { float4 gl_Position : SV_POSITION; float2 uv : "
                                        "TEXCOORD0; };\nfloat4 main(VertexToFragment fin) : SV_Target\n{\n"
                                        "return texture0.Sample(sampler0, fin.uv) * mix(tint, vec4(1, 1, 1, 1), "
                                        "gloss);\n}\n";

// Builds the preamble with no defines, no vertex declaration and no interpolant owner. The sources
// above still depend on it: StdUniformBlock is not HLSL, and mix only becomes lerp through a
// define in this text.
std::string Preamble()
{
    std::string text;
    RenderShaderManagerDirectX11::BuildPreamble(text, {}, {}, nullptr, nullptr, PreambleLimitsDirectX11{});
    return text;
}

// A recording device with the real compiler and reflector behind
// D3DCompile and D3DReflect.
class ProgramFixture : public DeviceFixture
{
protected:
    // The base fixture goes first, then the real compiler is installed, so it is in place before a
    // test loads its first stage.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        D3DInstallGlslangCompiler();
        // Process id and test name together keep the folder private, so tests run in parallel
        // processes don't overwrite each other's files.
        folder = std::filesystem::temp_directory_path() / ("vosk-dx11-programs-" + std::to_string(::getpid()) +
                                                           "-" + ::testing::UnitTest::GetInstance()
                                                                     ->current_test_info()
                                                                     ->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        D3DInstallReflector({});
        // With an error_code argument remove_all reports a failure instead of throwing, so a
        // leftover folder can't keep the base TearDown from running.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        DeviceFixture::TearDown();
    }

    // Compiles one stage behind the common preamble and hands the caller the creation reference,
    // to be released by the caller. The check is an EXPECT because ASSERT needs a function
    // returning void, so a stage that failed to compile is still returned, with the failure
    // recorded.
    GLSLShaderDirectX11* Stage(int32_t stage, const char* source, const UniformBlockList& blocks = {})
    {
        auto* shader = new GLSLShaderDirectX11(stage);
        EXPECT_TRUE(shader->LoadShader(source, "test.vsh", Preamble().c_str(), blocks));
        return shader;
    }
    // A program of the two stages (one reference).
    GLSLProgramDirectX11* Program()
    {
        auto* program = new GLSLProgramDirectX11("test-program");
        GLSLShaderDirectX11* vertex = Stage(0, kVertexSource);
        GLSLShaderDirectX11* fragment = Stage(2, kFragmentSource);
        program->AttachShader(vertex);
        program->AttachShader(fragment);
        // Attaching gives the program its own hold on each stage, so the creation references are
        // dropped here and the stages then live as long as the program keeps them.
        vertex->Release();
        fragment->Release();
        return program;
    }
    std::string PathOf(const char* name) const { return (folder / name).string(); }
    // Byte i of the digests is seed + i, cut to eight bits: seed 7 gives 7, 8, 9 and so on, seed 8
    // gives 8, 9, 10. Two different seeds therefore differ at each position, which makes one
    // description a sure mismatch for the other.
    static ProgramDescription Description(uint8_t seed)
    {
        ProgramDescription description;
        for (int32_t i = 0; i < ProgramDescription::kDigestBytes; ++i)
            description.digests[i] = uint8_t(seed + i);
        return description;
    }

    std::filesystem::path folder;
};

// Stream buffer iterators copy raw bytes and skip no white space. A file that can't be opened
// gives an empty vector, so callers check the size before they index.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters because the same path is written again and again: a shorter copy must not
// keep the tail of a longer one. The stream closes on return, so the bytes are flushed before the
// file is opened for reading.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// The whole text is compared, so the order of the defines and even the blank lines are fixed by
// this test. The first define list comes before the second, and the limits appear as the numbers
// given, 65536 and 1024. With no vertex declaration ANIMATION_DECL is empty, and with no
// interpolant owner the text ends there without glue macros.
TEST(ShaderPreamble, HeadLimitsSlotsAndDefinesInOrder)
{
    PreambleLimitsDirectX11 limits;
    limits.maxUniformBlockSize = 65536;
    limits.maxInfluenceMatrices = 1024;
    std::string text;
    ASSERT_TRUE(RenderShaderManagerDirectX11::BuildPreamble(text, {{"LIGHTING", "1"}}, {{"SHADOWS", "2"}}, nullptr,
                                                            nullptr, limits));
    EXPECT_EQ(text, "#define CFG_API_DIRECTX 1\n#define CFG_API_DIRECTX11 1\n#define INDIVIDUAL_BLEND 1\n\n\n\n"
                    "#define mix(x, y, t) lerp(x, y, t)\n\n\n\n\n\n\n"
                    "#define LIGHTING 1\n#define SHADOWS 2\n"
                    "#define MAX_UNIFORM_BLOCK_SIZE 65536\n"
                    "#define UNIFORM_ARRAY_SIZE(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - "
                    "nonArraySize) / arrayElementSize)\n"
                    "#define UNIFORM_ARRAY_SIZE_DECL(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - "
                    "nonArraySize) / arrayElementSize)\n"
                    "#define MAX_ANIM_INF_MATRIX 1024\n"
                    "#define NUM_RENDER_TARGETS 2\n#define MULTI_RENDER_TARGETS 1\n"
                    "#define TEXTURE_SLOT_textureInit t15\n#define SAMPLER_SLOT_textureInit s15\n"
                    "#define TEXTURE_SLOT_shadowMap t14\n#define SAMPLER_SLOT_shadowMap s14\n"
                    "#define ANIMATION_DECL\n");
}

// Tells a null list from an empty one. Null means no owner, and no glue macro is written; an empty
// list defines the nine macros with nothing behind them, so a shader that names them still
// compiles; a filled list adds one piece per link to each macro.
TEST(ShaderPreamble, GlueOnlyWithAnOwnerAndSkinningFromTheBlendIndices)
{
    VertexDecl skinned(0);
    skinned.AllocateStreams(1);
    skinned.AllocateElements(0, 2);
    // The declaration has a position and a weightIndex element but none for the weights. The
    // expected text still declares both skinning inputs, so the index element alone switches
    // skinning on.
    skinned.AddElement(0, 0, 3, 9, 0, "position", 0, 0);
    skinned.AddElement(0, 7, 4, 5, 0, "weightIndex", 12, 0);
    const std::vector<InterpolantRecord> none;
    // The last field picks the HLSL type of the link: 9 comes out as float and 11 as float3 in the
    // expected text. The second name becomes the accessor function, so fog is read through GetFog.
    const std::vector<InterpolantRecord> links = {{Zel::PString("fog"), Zel::PString("GetFog"), 9},
                                                  {Zel::PString("tangent"), Zel::PString("GetTangent"), 11}};
    struct Case
    {
        const char* name;
        const std::vector<InterpolantRecord>* links;
        std::string tail;
    };
    const std::string animation = "#define ANIMATION_DECL  uint4 weightIndex : BLENDINDICES0;  float4 weights : "
                                  "BLENDWEIGHT0;\n#define NUM_ANIM_WEIGHT 4\n";
    const Case cases[] = {
        {"no owner", nullptr, animation},
        {"no links", &none,
         animation + "#define VERTEX_OUTPUT_GLUE_DECL\n#define VERTEX_GLUE_DECL_STD\n#define VERTEX_GLUE_ASSIGNMENT\n"
                     "#define GEOM_GLUE_VERTEX_DECL\n#define GEOM_GLUE_FRAGMENT_DECL\n#define GEOM_GLUE_ASSIGNMENT\n"
                     "#define FRAGMENT_GLUE_DECL\n#define FRAGMENT_GLUE_ACCESS\n#define FRAGMENT_VtoF_INIT\n"},
        {"two links", &links,
         animation + "#define VERTEX_OUTPUT_GLUE_DECL  float fog; float3 tangent;\n"
                     "#define VERTEX_GLUE_DECL_STD  float fp_fog : link_fog; float3 fp_tangent : link_tangent;\n"
                     "#define VERTEX_GLUE_ASSIGNMENT  vout.fp_fog = vertex.fog; vout.fp_tangent = vertex.tangent;\n"
                     "#define GEOM_GLUE_VERTEX_DECL  float fp_fog : link_fog; float3 fp_tangent : link_tangent;\n"
                     "#define GEOM_GLUE_FRAGMENT_DECL  float fp_fog : link_fog; float3 fp_tangent : link_tangent;\n"
                     "#define GEOM_GLUE_ASSIGNMENT  gout.fp_fog = gin[i].fp_fog; gout.fp_tangent = "
                     "gin[i].fp_tangent;\n"
                     "#define FRAGMENT_GLUE_DECL  float fp_fog : link_fog; float3 fp_tangent : link_tangent;\n"
                     "#define FRAGMENT_GLUE_ACCESS  float GetFog(in VertexToFragment fin) { return fin.fp_fog; } "
                     "float3 GetTangent(in VertexToFragment fin) { return fin.fp_tangent; }\n"
                     "#define FRAGMENT_VtoF_INIT  fin.fp_fog = base.fp_fog; fin.fp_tangent = base.fp_tangent;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        RenderShaderManagerDirectX11::BuildPreamble(text, {}, {}, &skinned, c.links, PreambleLimitsDirectX11{});
        const size_t at = text.find("#define ANIMATION_DECL");
        // This has to stop the case, since substr throws when given npos. The comparison below
        // runs to the end of the text, so an extra line after the glue would fail too.
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.substr(at), c.tail);
    }
    // Index 0 is a real entry with the text "error", while 15, just past float4x4, gives null. A
    // caller that puts the result into a string has to handle the null.
    EXPECT_STREQ(HlslTypeName(0), "error");
    EXPECT_STREQ(HlslTypeName(14), "float4x4");
    EXPECT_EQ(HlslTypeName(15), nullptr);
}

// The order of the list is the search order: the DX11 folder before the plain one, and in each
// folder the path as given before the one with .hlsl added. The extension is lowered only in the
// .hlsl form, so Glow.FSH gives Glow.FSH and then Glow.fsh.hlsl, with the rest of the name
// untouched. A path without a folder just gets DX11/ in front.
TEST(GLSLShaderDirectX11, SourceFileCandidatesLookInTheDX11FolderFirst)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"shaders/StdVertex.vsh",
         {"shaders/DX11/StdVertex.vsh", "shaders/DX11/StdVertex.vsh.hlsl", "shaders/StdVertex.vsh",
          "shaders/StdVertex.vsh.hlsl"}},
        {"a/b/Glow.FSH", {"a/b/DX11/Glow.FSH", "a/b/DX11/Glow.fsh.hlsl", "a/b/Glow.FSH", "a/b/Glow.fsh.hlsl"}},
        {"Plain", {"DX11/Plain", "DX11/Plain.hlsl", "Plain", "Plain.hlsl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The stale entry shows that the function replaces the contents of the vector and doesn't
        // append to them.
        std::vector<std::string> out = {"left over"};
        GLSLShaderDirectX11::GetSourceFileCandidates(out, c.path);
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_STREQ(GLSLShaderDirectX11::StageTarget(1), "gs_5_0");
    EXPECT_STREQ(GLSLShaderDirectX11::StageName(3), "Undefined");
    // An unknown stage has a printable name but a null target, so the target must be checked
    // before it is passed on to a compile.
    EXPECT_EQ(GLSLShaderDirectX11::StageTarget(3), nullptr);
}

// Zero elements is how reflection marks a variable that is no array, and it maps to a count of 1;
// an int vector of two columns with 5 elements gives kUniformInt2 and 5. Unsigned types fall back
// to kUniformFloat1 but keep their count, as the uint vector with 2 elements shows. Row-major
// matrices and structs also give kUniformFloat1, with count 0 as the sign that they have no
// mapping, so the type alone is not enough to judge the result.
TEST(GLSLShaderDirectX11, ReflectedTypesMapToTheUniformModel)
{
    struct Case
    {
        D3D_SHADER_VARIABLE_CLASS variableClass;
        D3D_SHADER_VARIABLE_TYPE type;
        UINT rows, columns, elements;
        GLSLUniformType expected;
        int32_t count;
    };
    const Case cases[] = {
        {D3D_SVC_SCALAR, D3D_SVT_BOOL, 1, 1, 0, kUniformBool1, 1},
        {D3D_SVC_SCALAR, D3D_SVT_INT, 1, 1, 3, kUniformInt1, 1},
        {D3D_SVC_SCALAR, D3D_SVT_UINT, 1, 1, 0, kUniformFloat1, 1},
        {D3D_SVC_VECTOR, D3D_SVT_BOOL, 1, 3, 0, kUniformBool3, 1},
        {D3D_SVC_VECTOR, D3D_SVT_INT, 1, 2, 5, kUniformInt2, 5},
        {D3D_SVC_VECTOR, D3D_SVT_FLOAT, 1, 4, 0, kUniformFloat4, 1},
        {D3D_SVC_VECTOR, D3D_SVT_UINT, 1, 4, 2, kUniformFloat1, 2},
        {D3D_SVC_MATRIX_COLUMNS, D3D_SVT_FLOAT, 4, 4, 0, kUniformMatrix4, 1},
        {D3D_SVC_MATRIX_COLUMNS, D3D_SVT_FLOAT, 3, 3, 2, kUniformMatrix3, 2},
        {D3D_SVC_MATRIX_ROWS, D3D_SVT_FLOAT, 4, 4, 0, kUniformFloat1, 0},
        {D3D_SVC_STRUCT, D3D_SVT_VOID, 1, 1, 0, kUniformFloat1, 0},
    };
    for (const Case& c : cases) {
        D3D11_SHADER_TYPE_DESC type{c.variableClass, c.type, c.rows, c.columns, c.elements, 0, 0, nullptr};
        // Starts at a value no case expects, so a path that forgets to write the count is noticed.
        int32_t count = -1;
        EXPECT_EQ(GLSLShaderDirectX11::MapVariableType(type, &count), c.expected)
            << int(c.variableClass) << " " << int(c.type);
        EXPECT_EQ(count, c.count) << int(c.variableClass) << " " << int(c.type);
    }
}

// Follows one program from compiled stages to bound blocks. Both blocks get a slot record, but
// only the parameter block MaterialData gets a layout with offsets; TransformBuffer is known by
// its slot alone.
TEST_F(ProgramFixture, StagesCompileBehindTheirHeaderAndDiscoverTheirBlocks)
{
    GLSLProgramDirectX11* program = Program();
    ASSERT_NE(program->GetStage(0), nullptr);
    // The vertex object was made from the byte code kept by the stage.
    const d3d11rec::ObjectRecord vertex = Recorder().Object(d3d11rec::IdOf(program->GetStage(0)->GetObject()));
    EXPECT_EQ(vertex.kind, "VertexShader");
    ASSERT_NE(program->GetStage(0)->GetByteCode(), nullptr);
    // The recorder keeps the bytes the device was given, so equal sizes tie the device object to
    // the buffer still held by the stage.
    EXPECT_EQ(vertex.byteCode.size(), program->GetStage(0)->GetByteCode()->GetBufferSize());

    auto* uniforms = new GLSLUniforms(3);
    // A material program: "MaterialData" is its parameter block.
    ASSERT_TRUE(program->DetermineUniforms(uniforms, nullptr, {}, {}, false, false));
    EXPECT_EQ(program->GetUniforms(), uniforms);
    const GLSLUniforms::BlockEntry* transform = uniforms->FindBlock(0, Zel::PString("TransformBuffer"));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->bindSlot, 2); // the vertex stage's register of the block
    EXPECT_EQ(transform->GetLayout(), nullptr);
    const GLSLUniforms::BlockEntry* material = uniforms->FindBlock(2, Zel::PString("MaterialData"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->bindSlot, 4);
    ASSERT_NE(material->GetLayout(), nullptr);
    const auto tint = material->GetLayout()->FindUniform(Zel::PString("tint"));
    ASSERT_TRUE(tint.has_value());
    EXPECT_EQ(tint->type, kUniformFloat4);
    EXPECT_EQ(tint->offset, 0);
    const auto gloss = material->GetLayout()->FindUniform(Zel::PString("gloss"));
    ASSERT_TRUE(gloss.has_value());
    EXPECT_EQ(gloss->type, kUniformFloat1);
    EXPECT_EQ(gloss->offset, 16);
    uniforms->Release();

    // The fragment stage listed its texture on its register.
    program->SetTextureUnit(Zel::PString("texture0"), 5);
    // Unit 5 was tied to texture0, declared on t2, so it answers 2. Unit 6 was never set and
    // answers 0, which can't be told apart from a texture really on register 0.
    EXPECT_EQ(program->GetTextureRegister(5), 2);
    EXPECT_EQ(program->GetTextureRegister(6), 0);
    // Both flags unset: the byte code stays for the cache.
    EXPECT_NE(program->GetStage(2)->GetByteCode(), nullptr);
    // Marking the binary as saved drops the stage's byte code, so anything that still has to read
    // it, such as writing the cache, must come before this call.
    program->MarkBinarySaved();
    EXPECT_EQ(program->GetStage(2)->GetByteCode(), nullptr);
    program->Release();
}

// Neither tint nor gloss is in the wanted list, so no layout is built, yet the block keeps its
// record and the call succeeds. The found flag thus speaks of the block and not of a wanted
// variable. The texture list also stays empty with these arguments, although the source declares
// texture0.
TEST_F(ProgramFixture, AParameterBlockWithoutAWantedVariableKeepsItsRecordWithoutALayout)
{
    GLSLShaderDirectX11* fragment = Stage(2, kFragmentSource);
    auto* uniforms = new GLSLUniforms(3);
    UniformLayoutMap layouts;
    const std::vector<Zel::PString> wanted = {Zel::PString("somethingElse")};
    bool found = false;
    ASSERT_TRUE(fragment->DetermineUniforms(uniforms, layouts, {}, true, &wanted, false, &found));
    EXPECT_TRUE(found);
    const GLSLUniforms::BlockEntry* material = uniforms->FindBlock(2, Zel::PString("MaterialData"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetLayout(), nullptr);
    EXPECT_TRUE(fragment->GetTextures().empty());
    ReleaseLayouts(layouts);
    uniforms->Release();
    fragment->Release();
}

// A register in the source is not enough: the block's name must also be known to discovery. The
// first call passes no bindings, returns false and reports the name. The second passes Mystery
// with slot 9 and succeeds on the same shader and uniforms, so a failed attempt doesn't spoil them
// for another try.
TEST_F(ProgramFixture, AnUnknownConstantBufferFailsDiscoveryNamingIt)
{
    GLSLShaderDirectX11* fragment =
        Stage(2, "cbuffer Mystery : register(b9)\n{\nfloat4 colour;\n};\n"
                 "float4 main() : SV_Target\n{\nreturn colour;\n}\n");
    auto* uniforms = new GLSLUniforms(3);
    UniformLayoutMap layouts;
    bool found = false;
    EXPECT_FALSE(fragment->DetermineUniforms(uniforms, layouts, {}, true, nullptr, true, &found));
    EXPECT_FALSE(found);
    // Stops the test here because back() on an empty list is undefined.
    ASSERT_FALSE(server->GetFailures().empty());
    EXPECT_EQ(server->GetFailures().back().code, 2);
    EXPECT_EQ(server->GetFailures().back().summary, "DetermineUniforms: Could not find uniform block binding.");
    EXPECT_EQ(server->GetFailures().back().details, "Uniform name: Mystery");
    // A block the program itself declares is found.
    const std::vector<BlockBinding> own = {{Zel::PString("Mystery"), 9, false}};
    EXPECT_TRUE(fragment->DetermineUniforms(uniforms, layouts, own, true, nullptr, true, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(fragment->GetFlags() & GLSLShaderDirectX11::kUniformsDetermined, 1u);
    ReleaseLayouts(layouts);
    uniforms->Release();
    fragment->Release();
}

// Covers the two points where loading can fail, the compile and the creation of the device object.
// After either one the stage holds no byte code, so a half-loaded stage can't pass for a usable
// one.
TEST_F(ProgramFixture, ACompileFailureIsReportedWithTheCompilersMessagesAndKeepsNothing)
{
    GLSLShaderDirectX11 shader(2);
    // The shader lives on the stack. The extra reference keeps the closing Release from taking the
    // count to zero and deleting an object that was not made with new.
    shader.AddRef();
    EXPECT_FALSE(shader.LoadShader("float4 main() : SV_Target { return undefinedThing; }", "broken.fsh",
                                   Preamble().c_str(), {}));
    EXPECT_EQ(shader.GetObject(), nullptr);
    EXPECT_EQ(shader.GetByteCode(), nullptr);
    ASSERT_FALSE(server->GetFailures().empty());
    const RenderDeviceDirectX11::Failure failure = server->GetFailures().back();
    EXPECT_EQ(failure.summary, "LoadShader: shader compilation failed.");
    EXPECT_EQ(failure.file, GLSLShaderDirectX11::kSourceFile);
    // A search from the end limited to position 0 is a test for a prefix. The error code after it
    // is left open, and the compiler's own words are checked separately below.
    EXPECT_EQ(failure.details.rfind("Shader type: Fragment\nFilename: broken.fsh\nDX error: ", 0), 0u)
        << failure.details;
    EXPECT_NE(failure.details.find("\nHLSL error:\n"), std::string::npos);
    EXPECT_NE(failure.details.find("undefinedThing"), std::string::npos);

    // This source compiles, so the failure now comes from the device alone. The byte code was
    // already there at that point and must still be gone afterwards.
    Recorder().FailCall("CreatePixelShader", E_OUTOFMEMORY, 1);
    EXPECT_FALSE(shader.LoadShader(kFragmentSource, "good.fsh", Preamble().c_str(), {}));
    EXPECT_EQ(server->GetFailures().back().summary, "LoadShader: Failed to create fragment shader.");
    EXPECT_EQ(shader.GetByteCode(), nullptr);
    shader.Release();
}

// Binding a program sets the three stages each time. The null geometry shader, recorded as #0, is
// needed because device state persists: without it the geometry shader of an earlier program would
// stay active. A program without a vertex stage is refused.
TEST_F(ProgramFixture, UseUnbindsTheStagesAProgramDoesNotHave)
{
    GLSLProgramDirectX11* program = Program();
    // Drops the calls recorded while the program was made, so the exact comparison below sees
    // those of Use alone.
    Recorder().ClearCalls();
    ASSERT_TRUE(program->Use());
    const std::vector<std::string> expected = {"VSSetShader " + Ref(program->GetStage(0)->GetObject()),
                                               "GSSetShader #0", "PSSetShader " + Ref(program->GetStage(2)->GetObject())};
    EXPECT_EQ(Recorder().Calls(), expected);
    program->Release();

    auto* fragmentOnly = new GLSLProgramDirectX11("no-vertex");
    GLSLShaderDirectX11* fragment = Stage(2, kFragmentSource);
    fragmentOnly->AttachShader(fragment);
    fragment->Release();
    EXPECT_FALSE(fragmentOnly->Use());
    fragmentOnly->Release();
}

// Saves a program, checks the file byte by byte and loads it back, then damages it one place at a
// time. The layout is a key record of 8 + 192 + 4 = 204 bytes, a header of 28, and from offset 232
// a four-byte length followed by the vertex code.
TEST_F(ProgramFixture, ACachedProgramRoundTripsAndDamageLoadsNothing)
{
    const ProgramDescription description = Description(7);
    GLSLProgramDirectX11* program = Program();
    program->SetProgramDescription(std::make_unique<ProgramDescription>(description));
    // Copied out now, because the buffer belongs to the stage and the program is released before
    // the comparison.
    const std::string vertexCode(static_cast<const char*>(program->GetStage(0)->GetByteCode()->GetBufferPointer()),
                                 program->GetStage(0)->GetByteCode()->GetBufferSize());
    const std::string path = PathOf("program.bin");
    {
        FileAbstractor file;
        ASSERT_TRUE(file.Open(path, FileAbstractor::kUpdateOrCreate));
        ASSERT_TRUE(program->SaveToCache(file));
    }
    program->Release();

    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 204u + 28u);
    // The key record, then the header.
    const uint8_t keyHead[8] = {0xB7, 0xC0, 0xEA, 0x15, 0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(std::memcmp(bytes.data(), keyHead, 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, description.digests, 192), 0);
    const uint8_t keyClose[4] = {0x48, 0x3F, 0x15, 0xEA};
    EXPECT_EQ(std::memcmp(bytes.data() + 200, keyClose, 4), 0);
    // The header stores its own size, 28, with the low byte first, whereas the code length after
    // it has the high byte first. Both orders are part of the format and must not be evened out.
    const uint8_t header[28] = {0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 28,   0,    0,    0,    1,    0,
                                1,    0,    0x6A, 0x45, 0x90, 0x13, 0xCC, 0xCC, 0xCC, 0xCC, 0xDD, 0xDD, 0xDD, 0xDD};
    EXPECT_EQ(std::memcmp(bytes.data() + 204, header, 28), 0);
    const uint32_t length = uint32_t(bytes[232]) << 24 | uint32_t(bytes[233]) << 16 | uint32_t(bytes[234]) << 8 |
                            bytes[235];
    EXPECT_EQ(length, vertexCode.size());

    // Writes the given bytes, loads them into a fresh program and returns what came out. The byte
    // code is copied from the recorder before the program is released, and it stays empty when the
    // load fails.
    const auto load = [&](const std::vector<uint8_t>& stored, const ProgramDescription& expected) {
        WriteAll(path, stored);
        FileAbstractor file;
        EXPECT_TRUE(file.Open(path, FileAbstractor::kRead));
        auto* loaded = new GLSLProgramDirectX11("loaded");
        const bool ok = loaded->LoadFromCache(file, expected);
        std::string code;
        if (ok && loaded->GetStage(0))
            code = Recorder().Object(d3d11rec::IdOf(loaded->GetStage(0)->GetObject())).byteCode;
        const bool geometry = loaded->GetStage(1) != nullptr;
        const bool fragment = loaded->GetStage(2) != nullptr;
        loaded->Release();
        return std::make_tuple(ok, code, geometry, fragment);
    };
    const auto [ok, code, geometry, fragment] = load(bytes, description);
    EXPECT_TRUE(ok);
    EXPECT_EQ(code, vertexCode);
    // The saved program had no geometry stage, and an absent stage must come back absent without
    // failing the load.
    EXPECT_FALSE(geometry);
    EXPECT_TRUE(fragment);

    struct Damage
    {
        const char* name;
        size_t at;
    };
    // The offsets follow from the layout: 201 lies in the key's closing tag at 200 to 203, 212 is
    // 204 + 8, the header's size field, 220 is 204 + 16, and 232 is the high byte of the code
    // length. Changing that byte turns a small length into more than 1.5 billion, far over the
    // limit for a code record.
    for (const Damage damage : {Damage{"key tag", 0}, Damage{"key close", 201}, Damage{"header size", 212},
                                Damage{"header magic", 220}, Damage{"code length", 232}}) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> damaged = bytes;
        // An exclusive or with a nonzero value changes the byte whatever it held, so no case can
        // pass by leaving the file as it was.
        damaged[damage.at] ^= 0x5A;
        EXPECT_FALSE(std::get<0>(load(damaged, description)));
    }
    // The file is intact here, but its key holds the digests of seed 7, so a program with other
    // digests must not take it.
    EXPECT_FALSE(std::get<0>(load(bytes, Description(8)))) << "other sources";
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(std::get<0>(load(cut, description))) << "the last stage's code cut short";
}

// The stated length must lie between 1 and 999999 and the file must hold that many bytes. The
// 1000000 case has its full data and is refused for the length alone; the 4096 case has a fair
// length but just 100 bytes behind it.
TEST_F(ProgramFixture, TheByteCodeRecordTakesAtMost999999Bytes)
{
    struct Case
    {
        uint32_t length;
        size_t stored;
        bool loads;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, true}, {999999, 999999, true}, {1000000, 1000000, false},
                          {4096, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The length goes in with the high byte first, so 999999 becomes 00 0F 42 3F. The filler
        // after it is no real shader code, which does no harm because the recording device stores
        // what it gets.
        std::vector<uint8_t> bytes = {uint8_t(c.length >> 24), uint8_t(c.length >> 16), uint8_t(c.length >> 8),
                                      uint8_t(c.length)};
        bytes.resize(4 + c.stored, 0x42);
        const std::string path = PathOf("code.bin");
        WriteAll(path, bytes);
        FileAbstractor file;
        ASSERT_TRUE(file.Open(path, FileAbstractor::kRead));
        GLSLShaderDirectX11 shader(0);
        shader.AddRef();
        EXPECT_EQ(shader.LoadCode(file), c.loads);
        EXPECT_EQ(shader.GetObject() != nullptr, c.loads);
        if (c.loads) {
            EXPECT_EQ(Recorder().Object(d3d11rec::IdOf(shader.GetObject())).byteCode.size(), c.length);
        }
        shader.Release();
    }
}

// The manager's factory calls return base class pointers, so the casts check that the objects
// really are of this back end. The empty second folder is the plain source folder, tried after
// DX11 as in the candidate list above.
TEST_F(ProgramFixture, TheManagerMakesThisBackEndsProgramsAndPreamble)
{
    RenderShaderManagerDirectX11 manager(nullptr);
    EXPECT_EQ(manager.GetRendererDescription().apiName, "DirectX");
    EXPECT_EQ(manager.GetApiFolders(), (std::vector<std::string>{"DX11", ""}));
    GLSLProgram* program = manager.CreateProgram("made", RenderShaderManager::kDrawThreadFlag);
    EXPECT_NE(dynamic_cast<GLSLProgramDirectX11*>(program), nullptr);
    GLSLShader* shader = manager.CreateShader(2);
    EXPECT_NE(dynamic_cast<GLSLShaderDirectX11*>(shader), nullptr);
    EXPECT_EQ(shader->GetStage(), 2);
    EXPECT_TRUE(program->AttachShader(shader));
    shader->Release();
    program->Release();

    ShaderSegmentSet set;
    DefineList stage, defines;
    stage.Add("SHADER_STAGE", "2");
    // The vertex declaration and the links are null, so the segment carries the API and stage
    // defines but no glue macros, the same rule as in the preamble test.
    ASSERT_TRUE(manager.BuildDefineSegment(set, stage, defines, nullptr, nullptr));
    EXPECT_NE(set.defineSegment.find("#define CFG_API_DIRECTX11 1\n"), std::string::npos);
    EXPECT_NE(set.defineSegment.find("#define SHADER_STAGE 2\n"), std::string::npos);
    EXPECT_EQ(set.defineSegment.find("GLUE"), std::string::npos);
}
