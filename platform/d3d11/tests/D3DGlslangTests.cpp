/*
 * Runs small inline HLSL sources through the D3D compile, GLSL translation and reflection calls
 * and checks the results. The usual path starts at Request, goes through D3DCompileWithGlslang,
 * and hands the resulting byteCode string to a translation or reflection call. Two tests go
 * through D3DCompile or D3DReflect instead; these install the hooks first and put empty ones back,
 * because the hooks outlive a single test. GLSL is checked by substring, with the whole text
 * printed when a check does not hold.
 */
#include "D3DGlslang.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The entry point is fixed, so a source passed in has to call its function main. Defines stay as
// the request type sets them; a test that needs some assigns them to the returned request.
D3DCompileRequest Request(const std::string& source, const char* target)
{
    D3DCompileRequest request;
    request.source = source;
    request.sourceName = "test.hlsl";
    request.entryPoint = "main";
    request.target = target;
    return request;
}

// The word is copied out because a string's bytes need not be aligned for a uint32_t. Fewer than
// four bytes give 0, so empty byte code fails the comparison with the magic instead of reading
// past the end.
uint32_t FirstWord(const std::string& bytes)
{
    uint32_t word = 0;
    if (bytes.size() >= 4)
        std::memcpy(&word, bytes.data(), 4);
    return word;
}

// Valid under vs_5_0. The cs_5_0 case below relies on that: only the target can be the reason for
// its refusal.
constexpr const char* kVertexShader = "struct VertIn\n{\nfloat3 position : POSITION0;\nfloat2 uv : TEXCOORD0;\n};\n\n"
                                      "struct FragIn\n{\nfloat4 gl_Position : SV_POSITION;\nfloat2 fp_texture0uv : "
                                      "TEXCOORD0;\n};\nFragIn main( VertIn input )\n{\nFragIn output = "
                                      "(FragIn)0;\noutput.gl_Position = float4(input.position, 1);\n"
                                      "output.fp_texture0uv = input.uv;\nreturn output;\n}\n";

} // namespace

TEST(D3DGlslang, CompilesAVertexShaderToSpirvAndGlsl)
{
    // ASSERT rather than EXPECT on the result, since the steps that follow need real byte code.
    const D3DCompileResult result = D3DCompileWithGlslang(Request(kVertexShader, "vs_5_0"));
    ASSERT_EQ(result.result, S_OK) << result.messages;
    EXPECT_EQ(FirstWord(result.byteCode), 0x07230203u); // the SPIR-V magic
    std::string glsl, messages;
    ASSERT_TRUE(D3DTranslateToGlsl(result.byteCode.data(), result.byteCode.size(), glsl, messages)) << messages;
    // rfind with position 0 can only match at the very start, so this demands that the version
    // line comes first and not merely somewhere in the text.
    EXPECT_EQ(glsl.rfind("#version 330", 0), 0u) << glsl;
    EXPECT_NE(glsl.find("gl_Position"), std::string::npos) << glsl;
}

TEST(D3DGlslang, UniformBlocksOnTheirRegistersAndDefines)
{
    // The block macro pastes tokens: StdUniformBlock(MaterialData) yields MaterialData_rx, which
    // is then expanded to b4, giving "cbuffer MaterialData : register( b4 )". The preprocessor has
    // to rescan the pasted name for this to compile. BRIGHTNESS is left undefined in the source so
    // that it can only come from the request.
    const std::string source = "#define StdUniformBlock(name)    cbuffer name : register( name##_rx )\n"
                               "#define MaterialData_rx b4\n#define vec4 float4\n"
                               "StdUniformBlock(MaterialData)\n{\nvec4 tint;\nvec4 scale;\n};\n"
                               "float4 main() : SV_Target\n{\nreturn tint * scale * BRIGHTNESS;\n}\n";
    D3DCompileRequest request = Request(source, "ps_5_0");
    request.defines = {{"BRIGHTNESS", "2.0"}};
    const D3DCompileResult result = D3DCompileWithGlslang(request);
    ASSERT_EQ(result.result, S_OK) << result.messages;
    std::string glsl, messages;
    ASSERT_TRUE(D3DTranslateToGlsl(result.byteCode.data(), result.byteCode.size(), glsl, messages)) << messages;
    EXPECT_NE(glsl.find("MaterialData"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("tint"), std::string::npos) << glsl;

    // Without the define the source does not compile.
    const D3DCompileResult missing = D3DCompileWithGlslang(Request(source, "ps_5_0"));
    // Failing HRESULTs have the top bit set and are negative as signed numbers, so this accepts
    // whichever failure code is given.
    EXPECT_LT(missing.result, 0);
    EXPECT_NE(missing.messages.find("BRIGHTNESS"), std::string::npos) << missing.messages;
}

TEST(D3DGlslang, FailuresGiveTheCompilersLog)
{
    // The parameter list is never closed, so this is a syntax error: E_FAIL, no byte code, and the
    // log in messages.
    const D3DCompileResult broken = D3DCompileWithGlslang(Request("float4 main( : SV_Target { }", "ps_5_0"));
    EXPECT_EQ(broken.result, E_FAIL);
    EXPECT_TRUE(broken.byteCode.empty());
    EXPECT_NE(broken.messages.find("ERROR"), std::string::npos) << broken.messages;
    // An unsupported target has its own code, E_INVALIDARG, and a message that is compared in
    // full, including the quotes and the final newline.
    const D3DCompileResult target = D3DCompileWithGlslang(Request(kVertexShader, "cs_5_0"));
    EXPECT_EQ(target.result, E_INVALIDARG);
    EXPECT_EQ(target.messages, "D3DCompile: unsupported target \"cs_5_0\"\n");

    std::string glsl, messages;
    // Eight whole words, so the length alone is plausible for SPIR-V, but the first word is 1 and
    // not the magic.
    const uint32_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(D3DTranslateToGlsl(junk, sizeof junk, glsl, messages));
    EXPECT_FALSE(messages.empty());
    // Six bytes are not a whole number of 32-bit words, which is what SPIR-V consists of.
    EXPECT_FALSE(D3DTranslateToGlsl(junk, 6, glsl, messages));
}

TEST(D3DGlslang, InstalledBehindD3DCompile)
{
    // From here D3DCompile has a compiler behind it, until the empty one is installed at the end
    // of the test.
    D3DInstallGlslangCompiler();
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const std::string source = kVertexShader;
    const HRESULT compiled =
        D3DCompile(source.data(), source.size(), "layout", nullptr, nullptr, "main", "vs_5_0", 0, 0, &code, &errors);
    EXPECT_EQ(compiled, S_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(FirstWord(std::string(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize())),
              0x07230203u);
    code->Release();
    // A successful compile may still hand back a blob of messages, so it is released when there is
    // one.
    if (errors)
        errors->Release();
    const char bad[] = "this is not HLSL";
    // The size leaves out the literal's terminating zero. Both pointers still hold the values from
    // the first call, whose blobs are released by now, so the null check on code shows that a
    // failing call resets its output.
    EXPECT_LT(D3DCompile(bad, sizeof bad - 1, "bad", nullptr, nullptr, "main", "ps_5_0", 0, 0, &code, &errors), 0);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    errors->Release();
    D3DInstallCompiler({});
}

TEST(D3DGlslang, ReflectionReportsConstantBuffersTheirMembersAndTextures)
{
    // The members are chosen for the packing rules: mode fits into the last 4 bytes of tint's
    // 16-byte register, while each element of the glow array starts a register of its own.
    const std::string source = "cbuffer MaterialData : register(b4)\n{\nfloat3 tint;\nint mode;\n"
                               "float4x4 world;\nfloat3 glow[2];\n};\n"
                               "Texture2D texture0 : register(t3);\nSamplerState sampler0 : register(s3);\n"
                               "float4 main(float2 uv : TEXCOORD0) : SV_Target\n{\n"
                               "return texture0.Sample(sampler0, uv) * mul(world, float4(tint, mode)) + float4(glow[1], 1);\n}\n";
    const D3DCompileResult compiled = D3DCompileWithGlslang(Request(source, "ps_5_0"));
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;

    D3DInstallGlslangCompiler();
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.byteCode.data(), compiled.byteCode.size(), IID_ID3D11ShaderReflection,
                         reinterpret_cast<void**>(&reflection)),
              S_OK);
    // Both hooks are emptied before the reflection object is used, so the object has to answer the
    // calls below without them.
    D3DInstallCompiler({});
    D3DInstallReflector({});
    D3D11_SHADER_DESC shader{};
    ASSERT_EQ(reflection->GetDesc(&shader), S_OK);
    ASSERT_EQ(shader.ConstantBuffers, 1u);
    ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByIndex(0);
    D3D11_SHADER_BUFFER_DESC bufferDesc{};
    ASSERT_EQ(buffer->GetDesc(&bufferDesc), S_OK);
    EXPECT_STREQ(bufferDesc.Name, "MaterialData");
    ASSERT_EQ(bufferDesc.Variables, 4u);
    EXPECT_EQ(bufferDesc.Size, 112u); // 12 + 4 + 64 + 16 + 12, rounded to 16

    struct Expected
    {
        const char* name;
        UINT offset;
        D3D_SHADER_VARIABLE_CLASS variableClass;
        D3D_SHADER_VARIABLE_TYPE type;
        UINT columns;
        UINT elements;
    };
    // Offsets follow from the packing: tint takes 0 to 12, mode 12 to 16, world 16 to 80, and glow
    // has elements at 80 and 96. The last one ends at 108, hence the buffer size of 112. Elements
    // is 0 for a member that is not an array, not 1.
    const Expected expected[] = {{"tint", 0, D3D_SVC_VECTOR, D3D_SVT_FLOAT, 3, 0},
                                 {"mode", 12, D3D_SVC_SCALAR, D3D_SVT_INT, 1, 0},
                                 {"world", 16, D3D_SVC_MATRIX_COLUMNS, D3D_SVT_FLOAT, 4, 0},
                                 {"glow", 80, D3D_SVC_VECTOR, D3D_SVT_FLOAT, 3, 2}};
    for (UINT i = 0; i < 4; ++i) {
        // Adds the member's name to a failure message, which would otherwise not tell which round
        // of the loop it came from.
        SCOPED_TRACE(expected[i].name);
        ID3D11ShaderReflectionVariable* variable = buffer->GetVariableByIndex(i);
        D3D11_SHADER_VARIABLE_DESC variableDesc{};
        ASSERT_EQ(variable->GetDesc(&variableDesc), S_OK);
        EXPECT_STREQ(variableDesc.Name, expected[i].name);
        EXPECT_EQ(variableDesc.StartOffset, expected[i].offset);
        D3D11_SHADER_TYPE_DESC type{};
        ASSERT_EQ(variable->GetType()->GetDesc(&type), S_OK);
        EXPECT_EQ(type.Class, expected[i].variableClass);
        EXPECT_EQ(type.Type, expected[i].type);
        EXPECT_EQ(type.Columns, expected[i].columns);
        EXPECT_EQ(type.Elements, expected[i].elements);
    }
    D3D11_SHADER_VARIABLE_DESC past{};
    // An index past the end still returns an object that can be called; the failure only shows in
    // its GetDesc. The same holds for the buffer index below, which is why neither result is
    // compared with null.
    EXPECT_EQ(buffer->GetVariableByIndex(4)->GetDesc(&past), E_FAIL);
    D3D11_SHADER_BUFFER_DESC pastBuffer{};
    EXPECT_EQ(reflection->GetConstantBufferByIndex(1)->GetDesc(&pastBuffer), E_FAIL);

    // The order of the bindings is left open, so the loop looks at the type of each and the flags
    // record that both expected kinds turned up. Other kinds pass without a check.
    bool sawBuffer = false, sawTexture = false;
    for (UINT i = 0; i < shader.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC bind{};
        ASSERT_EQ(reflection->GetResourceBindingDesc(i, &bind), S_OK);
        if (bind.Type == D3D_SIT_CBUFFER) {
            EXPECT_STREQ(bind.Name, "MaterialData");
            EXPECT_EQ(bind.BindPoint, 4u);
            sawBuffer = true;
        } else if (bind.Type == D3D_SIT_TEXTURE) {
            EXPECT_STREQ(bind.Name, "texture0");
            EXPECT_EQ(bind.BindPoint, 3u);
            sawTexture = true;
        }
    }
    EXPECT_TRUE(sawBuffer);
    EXPECT_TRUE(sawTexture);
    D3D11_SHADER_INPUT_BIND_DESC pastBind{};
    // The count itself is the first index out of range. Here the call fails directly with
    // E_INVALIDARG, as there is no object in between.
    EXPECT_EQ(reflection->GetResourceBindingDesc(shader.BoundResources, &pastBind), E_INVALIDARG);
    // Only the reflection itself is released; the buffer, variable and type interfaces are not
    // reference counted and belong to it.
    reflection->Release();
}

TEST(D3DGlslang, ReflectionRefusesWhatIsNotByteCode)
{
    // Starts out as its own address, which is not null, so the check after the call shows that a
    // refusal clears the output.
    void* reflection = &reflection;
    const char text[] = "not byte code at all";
    EXPECT_EQ(D3DReflectWithGlslang(text, sizeof text, IID_ID3D11ShaderReflection, &reflection), E_FAIL);
    EXPECT_EQ(reflection, nullptr);
    const D3DCompileResult compiled = D3DCompileWithGlslang(Request(kVertexShader, "vs_5_0"));
    ASSERT_EQ(compiled.result, S_OK);
    // The byte code is valid this time; only the requested interface is one that a reflection does
    // not offer.
    EXPECT_EQ(D3DReflectWithGlslang(compiled.byteCode.data(), compiled.byteCode.size(), IID_ID3D11DeviceContext1,
                                    &reflection),
              E_NOINTERFACE);
}

TEST(D3DGlslang, ATextureAndItsSamplerBecomeOneSamplerNamedByTheirRegisters)
{
    const char* source = "Texture2D colourMap : register(t3);\nSamplerState pointSampler : register(s1);\n"
                         "Texture2D unused : register(t4);\n"
                         "float4 main(float4 position : SV_POSITION, float2 uv : TEXCOORD0) : SV_Target\n"
                         "{\nreturn colourMap.Sample(pointSampler, uv);\n}\n";
    const D3DCompileResult result = D3DCompileWithGlslang(Request(source, "ps_5_0"));
    ASSERT_EQ(result.result, S_OK) << result.messages;
    std::string glsl, messages;
    ASSERT_TRUE(D3DTranslateToGlsl(result.byteCode.data(), result.byteCode.size(), glsl, messages)) << messages;
    // GLSL joins texture and sampler in one object, and the name carries both registers: t3
    // sampled with s1 gives vosk_t3_s1. The HLSL names do not matter.
    EXPECT_NE(glsl.find("uniform sampler2D vosk_t3_s1;"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("texture(vosk_t3_s1"), std::string::npos) << glsl;
    // The texture on t4 is declared but never sampled, so no pair and no name arises for it.
    EXPECT_EQ(glsl.find("vosk_t4"), std::string::npos) << glsl;
}

TEST(D3DGlslang, ForADeviceOverOpenGLBindingsFollowTheStageAndInputsTheirSemantics)
{
    // Both stages use register b2, with different contents, to show that they are kept apart. The
    // vertex input has TEXCOORD1 so that the semantic's index is seen to reach the attribute name.
    const char* vertex = "cbuffer TransformBuffer : register(b2) { float4x4 modelViewProjection; };\n"
                         "struct VertIn { float3 position : POSITION; float2 uv : TEXCOORD1; };\n"
                         "struct VertOut { float4 position : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                         "VertOut main(VertIn vin)\n{\nVertOut vout;\n"
                         "vout.position = mul(modelViewProjection, float4(vin.position, 1.0));\n"
                         "vout.uv = vin.uv;\nreturn vout;\n}\n";
    const char* pixel = "cbuffer BlitData : register(b2) { float4 colour; };\n"
                        "Texture2D colourMap : register(t3);\nSamplerState pointSampler : register(s1);\n"
                        "float4 main(float4 position : SV_POSITION, float2 uv : TEXCOORD0) : SV_Target\n"
                        "{\nreturn colour * colourMap.Sample(pointSampler, uv);\n}\n";
    std::string glsl[2];
    const char* targets[2] = {"vs_5_0", "ps_5_0"};
    const char* sources[2] = {vertex, pixel};
    for (int i = 0; i < 2; ++i) {
        const D3DCompileResult result = D3DCompileWithGlslang(Request(sources[i], targets[i]));
        ASSERT_EQ(result.result, S_OK) << result.messages;
        std::string messages;
        ASSERT_TRUE(D3DTranslateForGLDevice(result.byteCode.data(), result.byteCode.size(), glsl[i], messages))
            << messages;
        // The reflection still reads the byte code.
        D3DReflectionData data;
        EXPECT_TRUE(D3DReflectSpirv(result.byteCode.data(), result.byteCode.size(), data, messages)) << messages;
    }
    EXPECT_EQ(glsl[0].rfind("#version 430", 0), 0u) << glsl[0];
    // The vertex stage's b2 stays at binding 2 while the pixel stage's b2 moves up by 32 to 34.
    // OpenGL has one set of uniform buffer bindings for all stages, so equal numbers would make
    // both blocks read the same buffer.
    EXPECT_NE(glsl[0].find("binding = 2"), std::string::npos) << glsl[0];
    EXPECT_NE(glsl[0].find(" vosk_in_POSITION0;"), std::string::npos) << glsl[0];
    EXPECT_NE(glsl[0].find(" vosk_in_TEXCOORD1;"), std::string::npos) << glsl[0];
    // Direct3D puts the first row of a render target at the top and OpenGL at the bottom; negating
    // y makes up for it.
    EXPECT_NE(glsl[0].find("gl_Position.y = -gl_Position.y"), std::string::npos) << glsl[0];
    // The pixel stage's b2 is not the vertex stage's.
    EXPECT_NE(glsl[1].find("binding = 34"), std::string::npos) << glsl[1];
    // The block names differ by stage as well, because GLSL blocks of the same name in one linked
    // program must have matching members.
    EXPECT_NE(glsl[0].find("uniform vosk_vs_b2"), std::string::npos) << glsl[0];
    EXPECT_NE(glsl[1].find("uniform vosk_ps_b2"), std::string::npos) << glsl[1];
    // The binding of the pair is the texture's register, 3; the sampler's register appears only in
    // the name.
    EXPECT_NE(glsl[1].find("layout(binding = 3) uniform sampler2D vosk_t3_s1;"), std::string::npos) << glsl[1];
    std::string messages, none;
    EXPECT_FALSE(D3DTranslateForGLDevice("abc", 3, none, messages));
    EXPECT_FALSE(messages.empty());
}
