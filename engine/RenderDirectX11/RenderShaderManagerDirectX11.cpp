/*
 * Builds the HLSL text that goes ahead of a Direct3D 11 shader's source and creates this back
 * end's program and shader objects. BuildDefineSegment gathers the defines, the vertex
 * declaration, the material's interpolants and the current limits, then hands them to
 * BuildPreamble, which writes the text into the segment set. BuildPreamble works from its
 * arguments alone, so the same inputs give the same text. The limits are read afresh on each
 * BuildDefineSegment call, so a text built before a limit or reserved slot changes keeps the old
 * numbers.
 */
#include "RenderShaderManagerDirectX11.h"

#include "GLSLProgramDirectX11.h"
#include "GLSLShaderDirectX11.h"
#include "interface/VertexDecl.h"
#include "materials/BaseMaterial.h"
#include "shaders/ShaderLimits.h"
#include "textures/SharedTextureManager.h"

#include <cstdarg>
#include <cstdio>

namespace E2 {

namespace {

// The position is the type index, so the order is fixed. HlslTypeName checks against a literal 15,
// which must grow with this list.
constexpr const char* kTypeNames[] = {"error", "bool",  "bool2",  "bool3",  "bool4",    "int",     "int2",    "int3",
                                      "int4",  "float", "float2", "float3", "float4", "float3x3", "float4x4"};

// mix is GLSL's name for what HLSL calls lerp. The text ends in a newline so that the first
// appended define starts on its own line.
constexpr const char* kHead = "#define CFG_API_DIRECTX 1\n#define CFG_API_DIRECTX11 1\n#define INDIVIDUAL_BLEND 1\n"
                              "\n\n\n#define mix(x, y, t) lerp(x, y, t)\n\n\n\n\n\n\n";

// The blend-index element: its component count says how many bones a
// vertex names.
constexpr int32_t kBlendIndexUsage = 7;

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 512-byte stack buffer first and goes to the heap only for longer text. 511
// characters still fit beside the terminator; 512 take the second path.
void Append(std::string& out, const char* format, ...)
{
    char stack[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy, taken beforehand
    // and ended on both ways out.
    va_copy(again, args);
    const int needed = std::vsnprintf(stack, sizeof stack, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return;
    }
    if (size_t(needed) < sizeof stack) {
        out.append(stack, size_t(needed));
    } else {
        // One byte more than the text, for the terminator vsnprintf writes; the append then leaves
        // that byte out.
        std::string big(size_t(needed) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        out.append(big.data(), size_t(needed));
    }
    va_end(again);
}

} // namespace

// Negative indices give null as well. Index 11 gives "float3".
const char* HlslTypeName(int32_t index)
{
    return index >= 0 && index < 15 ? kTypeNames[index] : nullptr;
}

PreambleLimitsDirectX11 PreambleLimitsDirectX11::Current()
{
    PreambleLimitsDirectX11 limits;
    limits.maxUniformBlockSize = ShaderLimits::GetMaxUniformBlockSize();
    limits.maxInfluenceMatrices = ShaderLimits::GetMaxInfluenceMatrices();
    // A reserved slot is overwritten only when its unit is zero or more. With units 3 and -1 the
    // first slot takes register 3 and the second keeps its default of 14.
    if (SystemTextureMap* map = SystemTextureMap::GetPublished())
        for (int32_t i = 0; i < 2; ++i)
            if (map->Get(i).unit >= 0)
                limits.textureSlots[i] = {map->Get(i).sampler.TextOrEmpty(), map->Get(i).unit};
    return limits;
}

RenderShaderManagerDirectX11::RenderShaderManagerDirectX11(RenderServerManager* server) : RenderShaderManager(server)
{
    RendererDescription renderer;
    renderer.apiName = "DirectX";
    renderer.apiVersion = "DirectX 11";
    renderer.version = "11.0";
    renderer.vendor = "Vosk";
    renderer.renderer = "Direct3D 11";
    SetRendererDescription(renderer);
    SetApiFolders({"DX11", ""});
}

RenderShaderManagerDirectX11::~RenderShaderManagerDirectX11() = default;

bool RenderShaderManagerDirectX11::BuildPreamble(std::string& out, const DefinePairs& first, const DefinePairs& second,
                                                 const VertexDecl* decl, const std::vector<InterpolantRecord>* links,
                                                 const PreambleLimitsDirectX11& limits)
{
    out = kHead;
    // List order is kept and names are not compared, so a name in both lists is written twice, the
    // first list's line ahead.
    for (const DefinePairs* list : {&first, &second})
        for (const auto& [name, value] : *list)
            Append(out, "#define %s %s\n", name.c_str(), value.c_str());
    Append(out, "#define MAX_UNIFORM_BLOCK_SIZE %d\n", int(limits.maxUniformBlockSize));
    // The shader's preprocessor works this out as an integer division that rounds down: with a
    // block size of 65536, UNIFORM_ARRAY_SIZE(256, 64) is 65280 / 64 = 1020.
    out += "#define UNIFORM_ARRAY_SIZE(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - nonArraySize) / "
           "arrayElementSize)\n";
    out += "#define UNIFORM_ARRAY_SIZE_DECL(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - nonArraySize) "
           "/ arrayElementSize)\n";
    Append(out, "#define MAX_ANIM_INF_MATRIX %d\n", int(limits.maxInfluenceMatrices));
    Append(out, "#define NUM_RENDER_TARGETS %d\n#define MULTI_RENDER_TARGETS 1\n", 2);
    // HLSL numbers t and s registers separately, so one number serves both: the default shadowMap
    // slot gives t14 and s14.
    for (const auto& [name, slot] : limits.textureSlots)
        Append(out, "#define TEXTURE_SLOT_%s t%d\n#define SAMPLER_SLOT_%s s%d\n", name.c_str(), slot, name.c_str(),
               slot);

    // No declaration counts as -1 and joins the no-skinning branch. ANIMATION_DECL is still
    // defined there, as nothing, so a shader may name it regardless; NUM_ANIM_WEIGHT stays
    // undefined.
    const int32_t weights = decl ? decl->GetElementCount(kBlendIndexUsage) : -1;
    if (weights > 0) {
        Append(out,
               "#define ANIMATION_DECL  uint%d weightIndex : BLENDINDICES0;  float%d weights : BLENDWEIGHT0;\n",
               weights, weights);
        Append(out, "#define NUM_ANIM_WEIGHT %d\n", weights);
    } else {
        out += "#define ANIMATION_DECL\n";
    }
    if (!links)
        return true;
    if (links->empty()) {
        out += "#define VERTEX_OUTPUT_GLUE_DECL\n#define VERTEX_GLUE_DECL_STD\n#define VERTEX_GLUE_ASSIGNMENT\n"
               "#define GEOM_GLUE_VERTEX_DECL\n#define GEOM_GLUE_FRAGMENT_DECL\n#define GEOM_GLUE_ASSIGNMENT\n"
               "#define FRAGMENT_GLUE_DECL\n#define FRAGMENT_GLUE_ACCESS\n#define FRAGMENT_VtoF_INIT\n";
        return true;
    }
    // Six fragments feed nine macros. The fragments hold no newline of their own, because a
    // #define ends at the line's end.
    std::string declarations, varyings, vertexAssign, geometryAssign, accessors, copies;
    // For type 11, name "normal" and accessor "getNormal", varyings gains " float3 fp_normal :
    // link_normal;" and accessors a function getNormal returning fin.fp_normal. The assignments
    // name vout, vertex, gout, gin, i, fin and base, so the shader code that expands them must
    // have those in scope.
    for (const InterpolantRecord& link : *links) {
        const char* type = HlslTypeName(link.typeIndex);
        // A null pointer must not reach %s, so an unknown index is written as the word "error".
        if (!type)
            type = "error";
        const char* name = link.name.TextOrEmpty();
        const char* accessor = link.accessor.TextOrEmpty();
        Append(declarations, " %s %s;", type, name);
        Append(varyings, " %s fp_%s : link_%s;", type, name, name);
        Append(vertexAssign, " vout.fp_%s = vertex.%s;", name, name);
        Append(geometryAssign, " gout.fp_%s = gin[i].fp_%s;", name, name);
        Append(accessors, " %s %s(in VertexToFragment fin) { return fin.fp_%s; }", type, accessor, name);
        Append(copies, " fin.fp_%s = base.fp_%s;", name, name);
    }
    Append(out, "#define VERTEX_OUTPUT_GLUE_DECL %s\n", declarations.c_str());
    // The same varyings text serves the vertex output, both geometry declarations and the fragment
    // input, which keeps the link_ semantics equal across stage boundaries.
    Append(out, "#define VERTEX_GLUE_DECL_STD %s\n", varyings.c_str());
    Append(out, "#define VERTEX_GLUE_ASSIGNMENT %s\n", vertexAssign.c_str());
    Append(out, "#define GEOM_GLUE_VERTEX_DECL %s\n", varyings.c_str());
    Append(out, "#define GEOM_GLUE_FRAGMENT_DECL %s\n", varyings.c_str());
    Append(out, "#define GEOM_GLUE_ASSIGNMENT %s\n", geometryAssign.c_str());
    Append(out, "#define FRAGMENT_GLUE_DECL %s\n", varyings.c_str());
    Append(out, "#define FRAGMENT_GLUE_ACCESS %s\n", accessors.c_str());
    Append(out, "#define FRAGMENT_VtoF_INIT %s\n", copies.c_str());
    return true;
}

bool RenderShaderManagerDirectX11::BuildDefineSegment(ShaderSegmentSet& set, const DefineList& stageDefines,
                                                      const DefineList& defines, const VertexDecl* decl,
                                                      const BaseMaterial* material)
{
    // Without a material the links are null and the glue macros stay undefined; a material with no
    // interpolants gets them defined as empty.
    return BuildPreamble(set.defineSegment, stageDefines.Entries(), defines.Entries(), decl,
                         material ? &material->GetInterpolants() : nullptr, PreambleLimitsDirectX11::Current());
}

// The second argument is ignored, and no lookup by name is made: each call creates a new object.
GLSLProgram* RenderShaderManagerDirectX11::CreateProgram(const char* name, int32_t)
{
    return new GLSLProgramDirectX11(name);
}

GLSLShader* RenderShaderManagerDirectX11::CreateShader(int32_t stage)
{
    return new GLSLShaderDirectX11(stage);
}

} // namespace E2
