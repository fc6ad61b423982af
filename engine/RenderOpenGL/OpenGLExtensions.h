#pragma once

#include <cstdint>

namespace E2 {

class RenderServerManagerOpenGL;

// One feature of the OpenGL back end: present from a core version on, or when
// every extension of one of its groups is there. A version of 0 means none;
// kNeverByVersion is never reached, so only a group (or a later probe) sets it.
struct GLFeatureRequirement
{
    static constexpr int32_t kNeverByVersion = 2147483647;
    struct Group
    {
        int32_t nameCount;
        const char* names[4];
    };
    int32_t index; // its own position in its table; a mismatch makes it false
    int32_t groupCount;
    int32_t minimumVersion;
    Group groups[3];
};

constexpr int32_t kGLFeatureTableACount = 12;
constexpr int32_t kGLFeatureTableBCount = 7;
constexpr int32_t kGLFeatureFlagCount = kGLFeatureTableACount + kGLFeatureTableBCount;

const GLFeatureRequirement* GetGLFeatureTableA();
const GLFeatureRequirement* GetGLFeatureTableB();

// "major.minor.patch" as (major * 100 + min(minor, 99)) * 100 + min(patch, 99);
// missing parts count as 0, a null text gives 0. Only the leading numbers of
// the text are read, so "4.5 (Compatibility Profile) Mesa" gives 40500.
int32_t ParseVersionNumber(const char* text);

bool EvaluateFeature(const GLFeatureRequirement& entry, int32_t position, int32_t version,
                     RenderServerManagerOpenGL& manager);

// Fills the 19 flags from the two tables and the current context, runs the
// depth-range and 32-bit depth probes and the vendor rules, and sets the
// renderer information's capability flag. Needs the context current on the
// calling thread. False (with a failure record) only when the context gives
// no version text.
bool CheckOpenGLCapabilities(uint8_t flags[kGLFeatureFlagCount], RenderServerManagerOpenGL& manager);

} // namespace E2
