/*
 * Works out which optional OpenGL features the current context offers and stores them as 19 flags.
 * CheckOpenGLCapabilities turns the version text into a comparable number, evaluates table A into
 * flags 0 to 11 and table B into flags 12 to 18, then overwrites some of them with probe results
 * and vendor rules. That order matters, because the later steps replace what the tables gave.
 */
#include "OpenGLExtensions.h"

#include "RenderServerManagerOpenGL.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace E2 {

namespace {

constexpr int32_t kNever = GLFeatureRequirement::kNeverByVersion;
constexpr const char* kSourceFile = "engine/RenderOpenGL/OpenGLExtensions";

#define GROUP1(a) {1, {a, nullptr, nullptr, nullptr}}
#define NOGROUP {0, {nullptr, nullptr, nullptr, nullptr}}

// An entry with kNever and no group evaluates to false, so its flag stays 0 unless
// CheckOpenGLCapabilities sets it later. Entries 4 and 5 ask for version 1, which a text such as
// "3.3" (30300) meets. Rows must stay in index order, as EvaluateFeature rejects one that is out
// of place.
const GLFeatureRequirement kTableA[kGLFeatureTableACount] = {
    {0, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
    {1, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
    {2, 1, 40200, {GROUP1("GL_ARB_gpu_shader5"), NOGROUP, NOGROUP}},
    {3, 1, 40300, {GROUP1("GL_ARB_copy_image"), NOGROUP, NOGROUP}},
    {4, 0, 1, {NOGROUP, NOGROUP, NOGROUP}},
    {5, 0, 1, {NOGROUP, NOGROUP, NOGROUP}},
    {6, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
    {7, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
    {8, 1, 40100, {GROUP1("GL_ARB_viewport_array"), NOGROUP, NOGROUP}},
    {9, 1, 40000, {GROUP1("GL_ARB_draw_buffers_blend"), NOGROUP, NOGROUP}},
    {10, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
    {11, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
};

// Row n lands in flag 12 + n, so row 4 is flag 16 and row 5 is flag 17, both of which the depth
// code below uses by number.
const GLFeatureRequirement kTableB[kGLFeatureTableBCount] = {
    {0, 1, 40300, {GROUP1("GL_ARB_texture_storage"), NOGROUP, NOGROUP}},
    {1, 1, 0, {GROUP1("GL_ARB_buffer_storage"), NOGROUP, NOGROUP}},
    {2, 1, 0, {GROUP1("GL_ARB_direct_state_access"), NOGROUP, NOGROUP}},
    {3, 1, 0, {GROUP1("GL_EXT_direct_state_access"), NOGROUP, NOGROUP}},
    {4, 0, kNever, {NOGROUP, NOGROUP, NOGROUP}},
    {5, 1, 0, {GROUP1("GL_NV_depth_buffer_float"), NOGROUP, NOGROUP}},
    {6, 1, 40200, {GROUP1("GL_ARB_gpu_shader5"), NOGROUP, NOGROUP}},
};

#undef GROUP1
#undef NOGROUP

} // namespace

const GLFeatureRequirement* GetGLFeatureTableA()
{
    return kTableA;
}

const GLFeatureRequirement* GetGLFeatureTableB()
{
    return kTableB;
}

int32_t ParseVersionNumber(const char* text)
{
    if (!text)
        return 0;
    int major = 0;
    int minor = 0;
    int patch = 0;
    // A text that does not start with a number, such as "OpenGL ES 3.2", converts nothing and
    // gives 0, which meets no minimum version.
    if (std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) < 1)
        return 0;
    // Bounded so that no text can overflow the code.
    major = std::clamp(major, 0, 9999);
    // Two digits per part keep one part from spilling into the next: "4.12.150" gives (400 + 12) *
    // 100 + 99 = 41299.
    minor = std::clamp(minor, 0, 99);
    patch = std::clamp(patch, 0, 99);
    return (major * 100 + minor) * 100 + patch;
}

bool EvaluateFeature(const GLFeatureRequirement& entry, int32_t position, int32_t version,
                     RenderServerManagerOpenGL& manager)
{
    if (entry.index != position)
        return false;
    // A minimum of 0 must be skipped explicitly, since any version is at least 0 and the feature
    // would otherwise count as present without its extension.
    if (entry.minimumVersion != 0 && version >= entry.minimumVersion)
        return true;
    // Counts are clamped to the array sizes. A counted group with no names would pass, because
    // `all` starts true; the tables avoid that with a group count of 0.
    const int32_t groups = std::clamp(entry.groupCount, 0, 3);
    for (int32_t g = 0; g < groups; ++g) {
        const GLFeatureRequirement::Group& group = entry.groups[g];
        const int32_t names = std::clamp(group.nameCount, 0, 4);
        bool all = true;
        for (int32_t n = 0; n < names && all; ++n)
            all = group.names[n] && manager.HasExtension(group.names[n]);
        if (all)
            return true;
    }
    return false;
}

bool CheckOpenGLCapabilities(uint8_t flags[kGLFeatureFlagCount], RenderServerManagerOpenGL& manager)
{
    const char* versionText = manager.QueryVersionText();
    if (!versionText) {
        RenderIface::RenderFailure* failure =
            manager.ReportFailure(0, "Failed to initialize OpenGL extensions.", kSourceFile, __LINE__);
        failure->details = "Unable to extract the OpenGL version.";
        return false;
    }
    const int32_t version = ParseVersionNumber(versionText);
    for (int32_t i = 0; i < kGLFeatureTableACount; ++i)
        flags[i] = EvaluateFeature(kTableA[i], i, version, manager) ? 1 : 0;
    for (int32_t i = 0; i < kGLFeatureTableBCount; ++i)
        flags[kGLFeatureTableACount + i] = EvaluateFeature(kTableB[i], i, version, manager) ? 1 : 0;

    // Does the driver keep a near depth of -1 (clip depth -1..1 kept as is)?
    GLfloat range[2] = {0.0f, 0.0f};
    // The range starts at 0, so a probe that writes nothing leaves flag 16 off. A near depth read
    // back as -1 gives |-1 + 1| = 0 and sets it, while one clamped to 0 gives 1 and does not.
    manager.ProbeDepthRange(range);
    flags[16] = std::fabs(range[0] + 1.0f) < 0.001f ? 1 : 0;
    // Flag 17 is the GL_NV_depth_buffer_float row of table B, so either the probe or that
    // extension is enough.
    flags[6] = (flags[16] || flags[17]) ? 1 : 0;
    flags[7] = manager.ProbeDepthTextureBits() == 32 ? 1 : 0;

    RendererInfoOpenGL& info = manager.GetRendererInfo();
    // Set before the vendor test, so it is filled in even when the vendor text is empty and the
    // function returns early.
    info.capabilityFlag = flags[6] || flags[7];
    if (info.vendor.empty())
        return true;
    if (info.vendor.find("ATI Tech") != std::string::npos)
        flags[10] = 1;
    if (info.vendor.find("Intel") != std::string::npos) {
        flags[11] = 1;
        // Runs after the tables on purpose: copy_image (flag 3) and flag 4 are switched off here
        // even when the version or an extension had granted them.
        flags[3] = 0;
        flags[4] = 0;
    }
    return true;
}

} // namespace E2
