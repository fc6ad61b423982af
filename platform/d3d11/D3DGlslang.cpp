/*
 * Compiles HLSL to SPIR-V with glslang and reads SPIR-V back through SPIRV-Cross, either as
 * reflection data or as GLSL. The byte code a compile returns is the raw SPIR-V, and that is what
 * the reflection and both translations expect. glslang is started and used under a global lock;
 * the SPIRV-Cross work takes none, since each call makes its own context and destroys it before
 * returning. That context owns the strings and handles it gives out, so results are copied into
 * std::string or D3DReflectionData before it goes.
 */
#include "D3DGlslang.h"

// The library is built with its HLSL front end; the header shows the calls
// that reach it (inline or exported, no layout changes) only when told so.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_glslangLock;
bool g_glslangReady = false;

// Goes by the prefix alone: "vs_5_0" and "vs_4_0" both give the vertex stage, and the version
// after it is not read. For another prefix, such as "cs_5_0", it returns false and leaves stage
// unset.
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

// Runs the whole chain for one request: parse, link, assign bindings, generate SPIR-V. Each
// failing step returns at once with the text for the caller's message blob, and the library
// objects are cleaned up by their destructors.
D3DCompileResult D3DCompileWithGlslang(const D3DCompileRequest& request)
{
    EShLanguage stage;
    if (!StageOfTarget(request.target, stage))
        return {E_INVALIDARG, {}, "D3DCompile: unsupported target \"" + request.target + "\"\n"};
    std::string preamble;
    // Each macro becomes one line ahead of the source, so FOG with value 1 gives "#define FOG 1";
    // an empty value leaves the name defined as nothing.
    for (const auto& [name, value] : request.defines)
        preamble += "#define " + name + " " + value + "\n";
    const std::string entry = request.entryPoint.empty() ? "main" : request.entryPoint;

    // Held until the function returns, so compiles run one at a time and the start-up below cannot
    // race. A failed start leaves the flag false, and the next compile tries again.
    std::lock_guard lock(g_glslangLock);
    if (!g_glslangReady)
        g_glslangReady = glslang::InitializeProcess();
    if (!g_glslangReady)
        return {E_FAIL, {}, "D3DCompile: the compiler did not start\n"};

    glslang::TShader shader(stage);
    // The shader keeps these pointers, and the preamble's, without copying the text, so the locals
    // and the request must stay alive and unchanged until parse has run. The explicit length means
    // the text is not measured by its terminating null.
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
    // A register written in the HLSL becomes the binding of the same number, as no shifts are set:
    // register(t3) is binding 3. These two settings let mapIO number what the source leaves open.
    // Reflection and translation later read the bindings as registers.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    // The inputs keep their semantics, which a device matches input layouts by.
    shader.setEnvTargetHlslFunctionality1();
    // EShMsgHlslOffsets lays out cbuffer members by HLSL's packing rules, so the offsets reflected
    // later are the ones an HLSL caller expects. A float2 after a float, for instance, starts at
    // 4, where std140 would put it at 8.
    const auto messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
        return {E_FAIL, {}, std::string(shader.getInfoLog()) + shader.getInfoDebugLog()};

    // Declared after the shader so that it is destroyed first: a linked program must go before the
    // shaders added to it.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO needs a linked program; it fills in the bindings and locations that were left to
    // automatic mapping.
    if (!program.link(messages) || !program.mapIO())
        return {E_FAIL, {}, std::string(program.getInfoLog()) + program.getInfoDebugLog()};
    std::vector<unsigned int> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    if (spirv.empty())
        return {E_FAIL, {}, "D3DCompile: no code was generated\n"};
    D3DCompileResult result;
    result.result = S_OK;
    // The words are kept as raw bytes, so the length is four times their number; the readers below
    // refuse a length that is not a multiple of 4.
    result.byteCode.assign(reinterpret_cast<const char*>(spirv.data()), spirv.size() * sizeof(unsigned int));
    result.messages = shader.getInfoLog();
    return result;
}

// The two go in together because the reflector reads SPIR-V, which is what this compiler puts in
// its byte code.
void D3DInstallGlslangCompiler()
{
    D3DInstallCompiler(D3DCompileWithGlslang);
    D3DInstallReflector(D3DReflectWithGlslang);
}

namespace {

// Loads a module for reflection only, with no output language. It can fail with context already
// made, since the error text lives in it, so the caller must destroy a non-null context whatever
// is returned.
bool ParseSpirv(const void* byteCode, size_t length, spvc_context& context, spvc_compiler& compiler,
                std::string& messages)
{
    context = nullptr;
    compiler = nullptr;
    if (!byteCode || length < 20 || length % 4 != 0) {
        messages = "not a SPIR-V module";
        return false;
    }
    // Copied because the bytes come with no promise of the alignment 32-bit words need.
    std::vector<SpvId> words(length / 4);
    std::memcpy(words.data(), byteCode, length);
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        context = nullptr;
        messages = "the translator did not start";
        return false;
    }
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS) {
        const char* error = spvc_context_get_last_error_string(context);
        messages = error ? error : "the byte code could not be read";
        return false;
    }
    return true;
}

std::string NameOf(spvc_compiler compiler, const spvc_reflected_resource& resource)
{
    // A cbuffer is a block whose type carries its name; the variable is
    // often anonymous.
    const char* typeName = spvc_compiler_get_name(compiler, resource.base_type_id);
    if (typeName && *typeName)
        return typeName;
    return resource.name ? resource.name : "";
}

// The layout queries take the type handle, while names and decorations are stored under the
// block's id, so both must describe the same type. An offset or size query that fails leaves its
// zero in place.
D3DReflectionVariable MemberOf(spvc_compiler compiler, spvc_type block, SpvId blockId, unsigned index)
{
    D3DReflectionVariable variable;
    const char* name = spvc_compiler_get_member_name(compiler, blockId, index);
    variable.name = name ? name : "";
    unsigned offset = 0;
    spvc_compiler_type_struct_member_offset(compiler, block, index, &offset);
    variable.offset = offset;
    size_t size = 0;
    spvc_compiler_get_declared_struct_member_size(compiler, block, index, &size);
    variable.size = UINT(size);

    const spvc_type type = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(block, index));
    switch (spvc_type_get_basetype(type)) {
    case SPVC_BASETYPE_BOOLEAN:
        variable.type = D3D_SVT_BOOL;
        break;
    case SPVC_BASETYPE_INT32:
        variable.type = D3D_SVT_INT;
        break;
    case SPVC_BASETYPE_UINT32:
        variable.type = D3D_SVT_UINT;
        break;
    case SPVC_BASETYPE_FP64:
        variable.type = D3D_SVT_DOUBLE;
        break;
    case SPVC_BASETYPE_STRUCT:
        variable.type = D3D_SVT_VOID;
        variable.variableClass = D3D_SVC_STRUCT;
        break;
    // Takes 32-bit floats and every base type not named above.
    default:
        variable.type = D3D_SVT_FLOAT;
        break;
    }
    const unsigned vectorSize = spvc_type_get_vector_size(type);
    const unsigned columns = spvc_type_get_columns(type);
    if (variable.variableClass != D3D_SVC_STRUCT) {
        if (columns > 1) {
            // HLSL's default (column-major) packing is SPIR-V's row-major
            // decoration: glslang swaps the two.
            const bool rowMajorDecoration =
                spvc_compiler_has_member_decoration(compiler, blockId, index, SpvDecorationRowMajor);
            variable.variableClass = rowMajorDecoration ? D3D_SVC_MATRIX_COLUMNS : D3D_SVC_MATRIX_ROWS;
            variable.rows = vectorSize;
            variable.columns = columns;
        } else if (vectorSize > 1) {
            // A float3 has vector size 3 and one column, giving 1 row by 3 columns; a plain float
            // meets neither test and stays a 1 by 1 scalar.
            variable.variableClass = D3D_SVC_VECTOR;
            variable.columns = vectorSize;
        }
    }
    if (spvc_type_get_num_array_dimensions(type) > 0)
        variable.elements = spvc_type_get_array_dimension(type, 0);
    return variable;
}

void AddResources(spvc_compiler compiler, spvc_resources resources, spvc_resource_type kind,
                  D3D_SHADER_INPUT_TYPE inputType, D3DReflectionData& data)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    if (spvc_resources_get_resource_list_for_type(resources, kind, &list, &count) != SPVC_SUCCESS)
        return;
    for (size_t i = 0; i < count; ++i) {
        D3DReflectionResource resource;
        resource.name = inputType == D3D_SIT_CBUFFER ? NameOf(compiler, list[i]) : (list[i].name ? list[i].name : "");
        resource.type = inputType;
        resource.bindPoint = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        data.resources.push_back(resource);
        if (inputType != D3D_SIT_CBUFFER)
            continue;
        D3DReflectionBuffer buffer;
        buffer.name = resource.name;
        const spvc_type block = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, block, &size);
        // A constant buffer is a whole number of 16-byte registers: 20 declared bytes give (20 +
        // 15) / 16 = 2 registers, so 32.
        buffer.size = UINT((size + 15) / 16 * 16);
        const unsigned members = spvc_type_get_num_member_types(block);
        for (unsigned m = 0; m < members; ++m)
            buffer.variables.push_back(MemberOf(compiler, block, list[i].base_type_id, m));
        data.buffers.push_back(std::move(buffer));
    }
}

} // namespace

// Every failure it reports comes before the first AddResources call, so a false result leaves data
// empty. The order of those calls is the order of the resource list: constant buffers, textures,
// samplers.
bool D3DReflectSpirv(const void* byteCode, size_t length, D3DReflectionData& data, std::string& messages)
{
    data = {};
    messages.clear();
    spvc_context context = nullptr;
    spvc_compiler compiler = nullptr;
    bool ok = ParseSpirv(byteCode, length, context, compiler, messages);
    spvc_resources resources = nullptr;
    if (ok && spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        const char* error = spvc_context_get_last_error_string(context);
        messages = error ? error : "no resources";
        ok = false;
    }
    if (ok) {
        AddResources(compiler, resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, D3D_SIT_CBUFFER, data);
        AddResources(compiler, resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, D3D_SIT_TEXTURE, data);
        AddResources(compiler, resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, D3D_SIT_SAMPLER, data);
    }
    // Tests the context, not ok, because a failed parse can leave one behind; by now names and
    // messages have been copied out of it.
    if (context)
        spvc_context_destroy(context);
    return ok;
}

HRESULT D3DReflectWithGlslang(const void* byteCode, SIZE_T length, REFIID iid, void** reflector)
{
    if (!reflector)
        return E_INVALIDARG;
    *reflector = nullptr;
    if (!(iid == IID_ID3D11ShaderReflection))
        return E_NOINTERFACE;
    D3DReflectionData data;
    std::string messages;
    if (!D3DReflectSpirv(byteCode, length, data, messages))
        return E_FAIL;
    ID3D11ShaderReflection* reflection = nullptr;
    const HRESULT result = D3DCreateReflection(data, &reflection);
    *reflector = reflection;
    return result;
}

namespace {

// GLSL 3.30 has no separate textures and samplers: each pair the byte code
// samples with becomes one sampler, named by its two registers
// ("vosk_t<texture>_s<sampler>") so a device can bind it.
bool NameCombinedSamplers(spvc_compiler compiler)
{
    // Textures read without a sampler (multisampled loads) get a stand-in
    // one, so every texture becomes a sampler of GLSL.
    spvc_variable_id dummy = 0;
    // The dummy must exist before the pairs are built, as that step joins it to the textures read
    // without a sampler.
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummy) != SPVC_SUCCESS)
        return false;
    if (spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
        return false;
    const spvc_combined_image_sampler* pairs = nullptr;
    size_t count = 0;
    if (spvc_compiler_get_combined_image_samplers(compiler, &pairs, &count) != SPVC_SUCCESS)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const unsigned texture = spvc_compiler_get_decoration(compiler, pairs[i].image_id, SpvDecorationBinding);
        const unsigned sampler = spvc_compiler_get_decoration(compiler, pairs[i].sampler_id, SpvDecorationBinding);
        // Texture register 3 read through sampler register 1 gives "vosk_t3_s1".
        const std::string name = "vosk_t" + std::to_string(texture) + "_s" + std::to_string(sampler);
        spvc_compiler_set_name(compiler, pairs[i].combined_id, name.c_str());
    }
    return true;
}

} // namespace

// Targets GLSL 3.30, which has no binding layouts, so a caller finds the samplers by the names
// given above. The steps run as one && chain that stops at the first failure; names and options
// have to be set before the compile, which writes them into the source.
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
        NameCombinedSamplers(compiler) && spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS && source) {
        glsl = source;
        ok = true;
    } else {
        const char* error = spvc_context_get_last_error_string(context);
        messages = error ? error : "translation failed";
    }
    spvc_context_destroy(context);
    return ok;
}

namespace {

// "POSITION0" for "position" or "POSITION0": the semantic in capitals with
// its index, 0 when none is written.
std::string NormalSemantic(const char* text)
{
    std::string semantic;
    // std::toupper is undefined for a negative char, hence the cast.
    for (const char* c = text; c && *c; ++c)
        semantic += char(std::toupper(static_cast<unsigned char>(*c)));
    // "texcoord" and "TEXCOORD0" both end as "TEXCOORD0"; "COLOR1" keeps its index.
    if (semantic.empty() || !std::isdigit(static_cast<unsigned char>(semantic.back())))
        semantic += '0';
    return semantic;
}

} // namespace

// Unlike D3DTranslateToGlsl, rewrites bindings, names and clip positions to fit one GL program
// that holds several stages. Names and decorations must be in place before the compile.
// feedsGeometry matters only for a vertex shader: true leaves its positions alone, because the
// geometry stage turns them.
bool D3DTranslateForGLDevice(const void* byteCode, size_t length, std::string& glsl, std::string& messages,
                             bool feedsGeometry)
{
    glsl.clear();
    messages.clear();
    if (!byteCode || length < 20 || length % 4 != 0) {
        messages = "not a SPIR-V module";
        return false;
    }
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        messages = "the translator did not start";
        return false;
    }
    std::vector<SpvId> words(length / 4);
    std::memcpy(words.data(), byteCode, length);
    bool ok = false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    spvc_resources resources = nullptr;
    const char* source = nullptr;
    if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) == SPVC_SUCCESS &&
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
            SPVC_SUCCESS &&
        spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS &&
        NameCombinedSamplers(compiler) && spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS) {
        const SpvExecutionModel model = spvc_compiler_get_execution_model(compiler);
        const bool vertex = model == SpvExecutionModelVertex;
        // The stage comes from the module itself; whatever is neither vertex nor geometry counts
        // as pixel.
        const unsigned stage = vertex ? 0 : model == SpvExecutionModelGeometry ? 1 : 2;
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        // Each stage has its own constant-buffer registers: stage x 16 + register.
        if (spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count) ==
            SPVC_SUCCESS)
            for (size_t i = 0; i < count; ++i) {
                // Read before the next line overwrites it. Register b3 becomes binding 3, 19 or 35
                // for vertex, geometry or pixel, which stays unique while registers are below 16.
                const unsigned reg = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
                spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, stage * 16 + reg);
                // Blocks are matched by name across a program's stages: each
                // stage's are its own.
                static const char* const kPrefixes[3] = {"vosk_vs_b", "vosk_gs_b", "vosk_ps_b"};
                // The type is renamed, since the block name in GLSL comes from it.
                spvc_compiler_set_name(compiler, list[i].base_type_id,
                                       (kPrefixes[stage] + std::to_string(reg)).c_str());
            }
        // A combined sampler sits on its texture's unit.
        const spvc_combined_image_sampler* pairs = nullptr;
        if (spvc_compiler_get_combined_image_samplers(compiler, &pairs, &count) == SPVC_SUCCESS)
            for (size_t i = 0; i < count; ++i)
                spvc_compiler_set_decoration(
                    compiler, pairs[i].combined_id, SpvDecorationBinding,
                    spvc_compiler_get_decoration(compiler, pairs[i].image_id, SpvDecorationBinding));
        // Vertex inputs are found by their semantics.
        if (vertex &&
            spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count) ==
                SPVC_SUCCESS)
            for (size_t i = 0; i < count; ++i) {
                const char* semantic =
                    spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
                if (semantic && *semantic)
                    spvc_compiler_set_name(compiler, list[i].id, ("vosk_in_" + NormalSemantic(semantic)).c_str());
            }
        // Version 4.30 can write layout(binding = n), so the numbers set above reach the GLSL.
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 430);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        const bool geometry = model == SpvExecutionModelGeometry;
        if (vertex && !feedsGeometry) {
            // Rows are kept as the interface numbers them (row 0 at the
            // top) and clip depth 0..1 becomes OpenGL's -1..1, by the stage
            // whose positions the rasteriser takes (a geometry stage's
            // emitted vertices are turned below).
            spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
            // z becomes 2z - w: with w = 1, depth 0 goes to -1, 0.5 to 0 and 1 to 1.
            spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_TRUE);
        }
        if (spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS &&
            spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS && source) {
            glsl = source;
            ok = true;
            // The translator's own turn comes at the end of main, after the
            // vertices have gone: each emitted vertex is turned as it goes.
            static const std::string kEmit = "EmitVertex();";
            static const std::string kTurned =
                "gl_Position.z = 2.0 * gl_Position.z - gl_Position.w; gl_Position.y = -gl_Position.y; EmitVertex();";
            // The search resumes after the inserted text, which itself ends in EmitVertex(); and
            // would otherwise be found again without end. Other stages start at npos and skip the
            // loop.
            for (size_t at = geometry ? glsl.find(kEmit) : std::string::npos; at != std::string::npos;
                 at = glsl.find(kEmit, at + kTurned.size()))
                glsl.replace(at, kEmit.size(), kTurned);
        }
    }
    if (!ok) {
        const char* error = spvc_context_get_last_error_string(context);
        messages = error ? error : "translation failed";
    }
    spvc_context_destroy(context);
    return ok;
}
