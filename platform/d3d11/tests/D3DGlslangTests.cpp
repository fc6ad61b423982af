#include "D3DGlslang.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

D3DCompileRequest Request(const std::string& source, const char* target)
{
    D3DCompileRequest request;
    request.source = source;
    request.sourceName = "test.hlsl";
    request.entryPoint = "main";
    request.target = target;
    return request;
}

uint32_t FirstWord(const std::string& bytes)
{
    uint32_t word = 0;
    if (bytes.size() >= 4)
        std::memcpy(&word, bytes.data(), 4);
    return word;
}

constexpr const char* kVertexShader = "struct VertIn\n{\nfloat3 position : POSITION0;\nfloat2 uv : TEXCOORD0;\n};\n\n"
                                      "struct FragIn\n{\nfloat4 gl_Position : SV_POSITION;\nfloat2 fp_texture0uv : "
                                      "TEXCOORD0;\n};\nFragIn main( VertIn input )\n{\nFragIn output = "
                                      "(FragIn)0;\noutput.gl_Position = float4(input.position, 1);\n"
                                      "output.fp_texture0uv = input.uv;\nreturn output;\n}\n";

} // namespace

TEST(D3DGlslang, CompilesAVertexShaderToSpirvAndGlsl)
{
    const D3DCompileResult result = D3DCompileWithGlslang(Request(kVertexShader, "vs_5_0"));
    ASSERT_EQ(result.result, S_OK) << result.messages;
    EXPECT_EQ(FirstWord(result.byteCode), 0x07230203u); // the SPIR-V magic
    std::string glsl, messages;
    ASSERT_TRUE(D3DTranslateToGlsl(result.byteCode.data(), result.byteCode.size(), glsl, messages)) << messages;
    EXPECT_EQ(glsl.rfind("#version 330", 0), 0u) << glsl;
    EXPECT_NE(glsl.find("gl_Position"), std::string::npos) << glsl;
}

TEST(D3DGlslang, UniformBlocksOnTheirRegistersAndDefines)
{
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
    EXPECT_LT(missing.result, 0);
    EXPECT_NE(missing.messages.find("BRIGHTNESS"), std::string::npos) << missing.messages;
}

TEST(D3DGlslang, FailuresGiveTheCompilersLog)
{
    const D3DCompileResult broken = D3DCompileWithGlslang(Request("float4 main( : SV_Target { }", "ps_5_0"));
    EXPECT_EQ(broken.result, E_FAIL);
    EXPECT_TRUE(broken.byteCode.empty());
    EXPECT_NE(broken.messages.find("ERROR"), std::string::npos) << broken.messages;
    const D3DCompileResult target = D3DCompileWithGlslang(Request(kVertexShader, "cs_5_0"));
    EXPECT_EQ(target.result, E_INVALIDARG);
    EXPECT_EQ(target.messages, "D3DCompile: unsupported target \"cs_5_0\"\n");

    std::string glsl, messages;
    const uint32_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(D3DTranslateToGlsl(junk, sizeof junk, glsl, messages));
    EXPECT_FALSE(messages.empty());
    EXPECT_FALSE(D3DTranslateToGlsl(junk, 6, glsl, messages));
}

TEST(D3DGlslang, InstalledBehindD3DCompile)
{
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
    if (errors)
        errors->Release();
    const char bad[] = "this is not HLSL";
    EXPECT_LT(D3DCompile(bad, sizeof bad - 1, "bad", nullptr, nullptr, "main", "ps_5_0", 0, 0, &code, &errors), 0);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    errors->Release();
    D3DInstallCompiler({});
}
