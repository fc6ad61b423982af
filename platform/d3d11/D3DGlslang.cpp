#include "D3DGlslang.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_glslangLock;
bool g_glslangReady = false;

bool StageOfTarget(const std::string& target, EShLanguage& stage)
{
    if (target.rfind("vs_", 0) == 0)
        stage = EShLangVertex;
    else if (target.rfind("gs_", 0) == 0)
        stage = EShLangGeometry;
    else if (target.rfind("ps_", 0) == 0)
        stage = EShLangFragment;
    else
        return false;
    return true;
}

} // namespace

D3DCompileResult D3DCompileWithGlslang(const D3DCompileRequest& request)
{
    EShLanguage stage;
    if (!StageOfTarget(request.target, stage))
        return {E_INVALIDARG, {}, "D3DCompile: unsupported target \"" + request.target + "\"\n"};
    std::string preamble;
    for (const auto& [name, value] : request.defines)
        preamble += "#define " + name + " " + value + "\n";
    const std::string entry = request.entryPoint.empty() ? "main" : request.entryPoint;

    std::lock_guard lock(g_glslangLock);
    if (!g_glslangReady)
        g_glslangReady = glslang::InitializeProcess();
    if (!g_glslangReady)
        return {E_FAIL, {}, "D3DCompile: the compiler did not start\n"};

    glslang::TShader shader(stage);
    const char* text = request.source.c_str();
    const int length = int(request.source.size());
    const char* name = request.sourceName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const auto messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
        return {E_FAIL, {}, std::string(shader.getInfoLog()) + shader.getInfoDebugLog()};

    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO())
        return {E_FAIL, {}, std::string(program.getInfoLog()) + program.getInfoDebugLog()};
    std::vector<unsigned int> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    if (spirv.empty())
        return {E_FAIL, {}, "D3DCompile: no code was generated\n"};
    D3DCompileResult result;
    result.result = S_OK;
    result.byteCode.assign(reinterpret_cast<const char*>(spirv.data()), spirv.size() * sizeof(unsigned int));
    result.messages = shader.getInfoLog();
    return result;
}

void D3DInstallGlslangCompiler()
{
    D3DInstallCompiler(D3DCompileWithGlslang);
}

bool D3DTranslateToGlsl(const void* byteCode, size_t length, std::string& glsl, std::string& messages)
{
    glsl.clear();
    messages.clear();
    if (!byteCode || length < 20 || length % 4 != 0) {
        messages = "not a SPIR-V module";
        return false;
    }
    std::vector<SpvId> words(length / 4);
    std::memcpy(words.data(), byteCode, length);

    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        messages = "the translator did not start";
        return false;
    }
    bool ok = false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    const char* source = nullptr;
    if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) == SPVC_SUCCESS &&
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
            SPVC_SUCCESS &&
        spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS &&
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330) == SPVC_SUCCESS &&
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE) == SPVC_SUCCESS &&
        spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS &&
        spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS && source) {
        glsl = source;
        ok = true;
    } else {
        const char* error = spvc_context_get_last_error_string(context);
        messages = error ? error : "translation failed";
    }
    spvc_context_destroy(context);
    return ok;
}
