/*
 * Builds the text that goes in front of each shader stage's source. FromManager first condenses
 * the device's features and limits into a small record, which the manager keeps from construction
 * on. BuildPreamble then writes fixed macros, the caller's defines, device limits and skinning
 * inputs, and finally the glue macros that carry varyings between stages. The output depends on
 * its arguments and that record alone, and building it makes no GL call.
 */
#include "RenderShaderManagerOpenGL.h"

#include "RenderServerManagerOpenGL.h"
#include "interface/VertexDecl.h"

#include <cstdarg>
#include <cstdio>

namespace E2 {

namespace preamble {

constexpr const char* kTypeNames[] = {"error", "bool",  "bvec2", "bvec3", "bvec4", "int",  "ivec2", "ivec3",
                                      "ivec4", "float", "vec2",  "vec3",  "vec4",  "mat3", "mat4"};

// The version directive has to come first, since GLSL accepts nothing but white space and comments
// before it. The empty defines make the precision qualifiers and the word static vanish from
// shared source, and mul(m, v) turns into m * v, so the matrix stays on the left.
constexpr const char* kHead = "#version 330\n"
                              "#define CFG_OGLES_COLOR_X2\n"
                              "#define CFG_OGLES_USE_DISCARD\n"
                              "#define CFG_API_OPENGL\n"
                              "#define lowp\n"
                              "#define mediump\n"
                              "#define highp\n"
                              "#define StdUniformBlock(name) layout(std140) uniform name\n"
                              "#define mul(mtx, vec) ((mtx) * (vec))\n"
                              "#define static\n"
                              "\n\n\n\n\n\n";

// INTERP becomes the sample qualifier when both the shader and the device ask for it, and nothing
// otherwise. The extension directive is legal here because the text before it holds preprocessor
// lines and no declarations.
constexpr const char* kInterpolation = "\n\n\n#if defined(USE_SAMPLE_INTERP) && defined(SUPPORTS_SAMPLE_INTERP)\n"
                                       "#extension GL_ARB_gpu_shader5 : require\n"
                                       "#define INTERP sample\n"
                                       "#else // !USE_SAMPLE_INTERP || !SUPPORTS_SAMPLE_INTERP\n"
                                       "#define INTERP\n"
                                       "#endif // !USE_SAMPLE_INTERP || !SUPPORTS_SAMPLE_INTERP\n"
                                       "\n\n";

// The nine glue macros in the order they are written, with what each
// appends per varying (type T, name N, accessor A).
enum Glue
{
    kOutputDecl,
    kDeclGeom,
    kDeclStd,
    kStdAssignment,
    kGeomAssignment,
    kGeomDecl,
    kGeomGlueAssignment,
    kFragmentDecl,
    kFragmentAccess,
    kGlueCount
};
constexpr const char* kGlueNames[kGlueCount] = {
    "VERTEX_OUTPUT_GLUE_DECL",     "VERTEX_GLUE_DECL_GEOM", "VERTEX_GLUE_DECL_STD", "VERTEX_GLUE_STD_ASSIGNMENT",
    "VERTEX_GLUE_GEOM_ASSIGNMENT", "GEOM_GLUE_DECL",        "GEOM_GLUE_ASSIGNMENT", "FRAGMENT_GLUE_DECL",
    "FRAGMENT_GLUE_ACCESS"};

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats in two passes: the first measures, the second writes into the string's grown tail. The
// second pass needs its own copy of the arguments because the first uses them up. Room for the
// terminating zero is added and then cut off again, so "abc" appended to a string of 5 goes
// through size 9 and ends at 8. An empty result or a format error leaves the string as it was.
void Append(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + size_t(n) + 1);
        std::vsnprintf(out.data() + at, size_t(n) + 1, format, again);
        out.resize(at + size_t(n));
    }
    va_end(again);
}

} // namespace preamble

const char* GLSLTypeName(int32_t index)
{
    // A negative index gives null too, so callers have to test the result before printing it.
    return index >= 0 && index < int32_t(std::size(preamble::kTypeNames)) ? preamble::kTypeNames[index] : nullptr;
}

ShaderDeviceInfo ShaderDeviceInfo::FromManager(RenderServerManagerOpenGL& manager)
{
    ShaderDeviceInfo info;
    info.perTargetBlending = manager.IsFeatureSupported(9);
    info.sampleInterpolation = manager.IsExtensionFeatureSupported(6);
    const RendererInfoOpenGL& renderer = manager.GetRendererInfo();
    // Both limits are taken together or not at all: a block size of zero leaves 4096 bytes and 36
    // matrices in place.
    if (renderer.maxUniformBlockSize > 0) {
        info.maxUniformBlockSize = renderer.maxUniformBlockSize;
        info.influenceMatrices = renderer.influenceMatrices;
    }
    return info;
}

bool RenderShaderManagerOpenGL::BuildPreamble(std::string& out, const ShaderDefineList& first,
                                              const ShaderDefineList& second, const VertexDecl* decl,
                                              const ShaderGlueDescription* glue) const
{
    using preamble::Append;
    out = preamble::kHead;
    // The first list is written before the second, each in its own order and without removing
    // duplicates. A define that the interpolation block tests, such as USE_SAMPLE_INTERP, can come
    // from these lists because they precede it.
    for (const ShaderDefineList* list : {&first, &second})
        for (const auto& [name, value] : *list)
            Append(out, "#define %s %s\n", name.c_str(), value.c_str());
    Append(out, "#define NUM_RENDER_TARGETS %d\n", 2);
    out += "#define MULTI_RENDER_TARGETS 1\n";
    if (m_device.perTargetBlending)
        out += "#define INDIVIDUAL_BLEND 1\n";
    if (m_device.sampleInterpolation)
        out += "#define SUPPORTS_SAMPLE_INTERP 1\n";
    Append(out, "#define MAX_UNIFORM_BLOCK_SIZE %d\n", m_device.maxUniformBlockSize);
    // Gives the number of array elements that fit beside the other members of a block: with 4096
    // bytes, 256 of them taken and 16 per element, (4096 - 256) / 16 = 240.
    out += "#define UNIFORM_ARRAY_SIZE(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - nonArraySize) / "
           "arrayElementSize)\n";
    out += "#define UNIFORM_ARRAY_SIZE_DECL(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - "
           "nonArraySize) / arrayElementSize)\n";
    Append(out, "#define MAX_ANIM_INF_MATRIX %d\n", m_device.influenceMatrices);
    // The element count of the weight indices sizes both inputs, so 4 gives a uvec4 and a vec4.
    // Without skinning ANIMATION_DECL is still defined, as nothing, so that source naming it
    // compiles.
    const int32_t weights = decl ? decl->GetElementCount(VIT_WeightIndex) : 0;
    if (weights > 0) {
        Append(out, "#define ANIMATION_DECL   in  uvec%d weightIndex;  in  vec%d weights;\n", weights, weights);
        Append(out, "#define NUM_ANIM_WEIGHT %d\n", weights);
    } else {
        out += "#define ANIMATION_DECL\n";
    }
    // Without glue the text ends here, with neither the glue macros nor INTERP defined.
    if (!glue)
        return true;

    // One body per macro, filled side by side in a single pass over the varyings. A vec2 named uv
    // adds " out highp vec2  fp_uv;" to the standard declaration and " fp_uv = vertex.uv;" to its
    // assignment. The fp_ prefix marks what the fragment stage reads and gp_ what the geometry
    // stage reads, so the names must agree across all nine bodies.
    std::string bodies[preamble::kGlueCount];
    for (const ShaderGlueDescription::Varying& v : glue->varyings) {
        // A type past the table is written without a name.
        const char* t = GLSLTypeName(v.type);
        t = t ? t : "";
        const char* n = v.name.TextOrEmpty();
        const char* a = v.accessor.TextOrEmpty();
        Append(bodies[preamble::kOutputDecl], " %s  %s;", t, n);
        Append(bodies[preamble::kDeclGeom], " highp %s  fp_%s; out highp %s  gp_%s;", t, n, t, n);
        Append(bodies[preamble::kDeclStd], " out highp %s  fp_%s;", t, n);
        Append(bodies[preamble::kStdAssignment], " fp_%s = vertex.%s;", n, n);
        Append(bodies[preamble::kGeomAssignment], " gp_%s = fp_%s;", n, n);
        Append(bodies[preamble::kGeomDecl], " in %s gp_%s[]; out %s fp_%s;", t, n, t, n);
        Append(bodies[preamble::kGeomGlueAssignment], " fp_%s = gp_%s[i];", n, n);
        Append(bodies[preamble::kFragmentDecl], " in highp %s fp_%s;", t, n);
        Append(bodies[preamble::kFragmentAccess], " highp %s %s(in VertexToFragment fin) { return fp_%s; }", t, a,
               n);
    }
    // Every glue macro is defined even when there are no varyings, so shared source can use the
    // names unconditionally.
    for (int32_t i = 0; i < preamble::kGlueCount; ++i) {
        if (glue->varyings.empty())
            Append(out, "#define %s\n", preamble::kGlueNames[i]);
        else
            Append(out, "#define %s %s\n", preamble::kGlueNames[i], bodies[i].c_str());
    }
    out += preamble::kInterpolation;
    return true;
}

} // namespace E2
