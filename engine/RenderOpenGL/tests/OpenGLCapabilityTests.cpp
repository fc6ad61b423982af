/*
 * Checks how the GL version, extensions, depth probes and vendor name are turned into feature
 * flags. The tests go from the parts to the whole: version parsing, the order of the feature
 * tables, a single requirement, then CheckOpenGLCapabilities with all its inputs and with no
 * version text. ScriptedManager supplies the answers a real context would give, so no test here
 * creates one.
 */
#include "OpenGLExtensions.h"
#include "RenderServerManagerOpenGL.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <strings.h>

using namespace E2;

namespace {

// A manager whose context answers what the test says; the probes and the
// extension list are the test's, so every rule can be shown on its own.
class ScriptedManager : public RenderServerManagerOpenGL
{
public:
    const char* version = "4.3";
    std::set<std::string> extensions;
    float nearDepth = 0.0f;
    int32_t depthBits = 24;
    int32_t extensionQueries = 0;

    // Ignores case, so the tables and the test data may spell a name differently.
    bool HasExtension(const char* name) override
    {
        ++extensionQueries;
        for (const std::string& e : extensions)
            if (strcasecmp(e.c_str(), name) == 0)
                return true;
        return false;
    }
    const char* QueryVersionText() override { return version; }
    void ProbeDepthRange(float range[2]) override
    {
        // The near value is what the test varies: 0 for the usual range, -1 for the full one.
        range[0] = nearDepth;
        range[1] = 1.0f;
    }
    int32_t ProbeDepthTextureBits() override { return depthBits; }
};

// Character i is flag i, so one failed comparison shows the whole pattern.
std::string Flags(const uint8_t* flags)
{
    std::string s;
    for (int32_t i = 0; i < kGLFeatureFlagCount; ++i)
        s += flags[i] ? '1' : '0';
    return s;
}

} // namespace

TEST(OpenGLCapabilities, VersionCodes)
{
    // The code is major * 10000 + minor * 100 + patch, so 3.10 gives 30000 + 1000 = 31000. Minor
    // and patch are capped at 99, which keeps 2.120 at 29900, below any 3.x, and the major number
    // at 9999. Parsing stops at the first text after the number, so the Mesa version behind 4.5
    // has no effect.
    const struct
    {
        const char* text;
        int32_t code;
    } cases[] = {
        {"4.3.0", 40300},
        {"4.3", 40300},
        {"3.10", 31000},
        {"2.120", 29900},
        {"4.6.250", 40699},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 40500},
        {"4", 40000},
        {"", 0},
        {"OpenGL ES", 0},
        {"99999999999.1", 99990100}, // bounded, never an overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersionNumber(c.text), c.code) << c.text;
    EXPECT_EQ(ParseVersionNumber(nullptr), 0);
}

// A requirement is refused at any position other than its own index, as the next test shows, so an
// entry out of order would turn its feature off without an error.
TEST(OpenGLCapabilities, TablesHoldTheirPositions)
{
    for (int32_t i = 0; i < kGLFeatureTableACount; ++i)
        EXPECT_EQ(GetGLFeatureTableA()[i].index, i);
    for (int32_t i = 0; i < kGLFeatureTableBCount; ++i)
        EXPECT_EQ(GetGLFeatureTableB()[i].index, i);
}

TEST(OpenGLCapabilities, EvaluateFeatureByVersionGroupsAndPosition)
{
    ScriptedManager m;
    m.extensions = {"gl_arb_one", "GL_ARB_two"};
    const GLFeatureRequirement byVersion = {3, 0, 40300, {}};
    const GLFeatureRequirement never = {0, 0, GLFeatureRequirement::kNeverByVersion, {}};
    // The first group fails on its missing name, so the second must be tried, and both of its
    // names are found whatever their case.
    const GLFeatureRequirement secondGroup = {
        1, 2, 0, {{2, {"GL_ARB_one", "GL_ARB_missing"}}, {2, {"GL_ARB_ONE", "gl_arb_two"}}, {}}};
    // A minimum version of 0 does not mean that any version will do: with no group found, this
    // stays false even at 99999.
    const GLFeatureRequirement noGroupFound = {1, 1, 0, {{1, {"GL_ARB_missing"}}, {}, {}}};
    const GLFeatureRequirement emptyGroup = {2, 1, 0, {{0, {}}, {}, {}}};
    const struct
    {
        const GLFeatureRequirement* entry;
        int32_t position;
        int32_t version;
        bool expect;
    } cases[] = {
        {&byVersion, 3, 40300, true},
        {&byVersion, 3, 40299, false},
        {&byVersion, 4, 40600, false}, // evaluated at the wrong position
        {&never, 0, 2147483646, false},
        {&secondGroup, 1, 0, true}, // case-insensitive, every name of a group
        {&noGroupFound, 1, 99999, false},
        {&emptyGroup, 2, 0, true}, // a group with no names holds at once
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateFeature(*c.entry, c.position, c.version, m), c.expect)
            << "index " << c.entry->index << " at " << c.position << " version " << c.version;
}

TEST(OpenGLCapabilities, CheckFillsTheFlagsFromVersionExtensionsProbesAndVendor)
{
    // In these rows the capability is true exactly where flag 6 or 7 is set. Compared with the
    // bare 4.3 row, the ATI vendor adds flag 10, while the Intel row gains 11 and loses 3 and 4.
    const struct
    {
        const char* name;
        const char* version;
        std::set<std::string> extensions;
        float nearDepth;
        int32_t depthBits;
        const char* vendor;
        const char* flags; // 0 to 18
        bool capability;
    } cases[] = {
        // 4.3 with no extensions: 2, 3, 8, 9, 12 and 18 by version; 4 and 5 always.
        {"4.3 bare", "4.3", {}, 0.0f, 24, "Mesa", "0011110011001000001", false},
        {"3.3 bare", "3.3", {}, 0.0f, 24, "Mesa", "0000110000000000000", false},
        {"3.3 with extensions",
         "3.3.0",
         {"GL_ARB_gpu_shader5", "GL_ARB_copy_image", "GL_ARB_buffer_storage", "GL_EXT_direct_state_access",
          "GL_NV_depth_buffer_float"},
         0.0f,
         24,
         "Mesa",
         "0011111000000101011",
         true},
        // The depth-range probe keeps -1: flag 16, and so flag 6.
        {"full depth range", "3.3", {}, -1.0f, 24, "", "0000111000000000100", true},
        {"32-bit depth", "3.3", {}, 0.0f, 32, "", "0000110100000000000", true},
        {"ATI", "4.3", {}, 0.0f, 24, "ATI Technologies Inc.", "0011110011101000001", false},
        // Intel: 3 and 4 end clear even when found.
        {"Intel", "4.6", {"GL_ARB_copy_image"}, 0.0f, 24, "Intel Open Source", "0010010011011000001", false},
    };
    for (const auto& c : cases) {
        ScriptedManager m;
        m.version = c.version;
        m.extensions = c.extensions;
        m.nearDepth = c.nearDepth;
        m.depthBits = c.depthBits;
        // Set before the check, which reads the vendor from the renderer info for its vendor
        // rules.
        m.GetRendererInfo().vendor = c.vendor;
        uint8_t flags[kGLFeatureFlagCount];
        for (uint8_t& f : flags)
            f = 7; // every flag is written
        // Stops at the first row that fails outright, since its flags would mean nothing.
        ASSERT_TRUE(CheckOpenGLCapabilities(flags, m)) << c.name;
        EXPECT_EQ(Flags(flags), c.flags) << c.name;
        EXPECT_EQ(m.GetRendererInfo().capabilityFlag, c.capability) << c.name;
    }
}

// A null version text must make the check return false and leave exactly one failure behind. The
// popped record belongs to the caller, who releases it, and the second pop shows that nothing else
// was queued.
TEST(OpenGLCapabilities, NoVersionTextFailsWithARecord)
{
    ScriptedManager m;
    m.version = nullptr;
    uint8_t flags[kGLFeatureFlagCount] = {};
    EXPECT_FALSE(CheckOpenGLCapabilities(flags, m));
    RenderIface::RenderFailure* failure = m.PopFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, 0);
    EXPECT_EQ(failure->summary, "Failed to initialize OpenGL extensions.");
    EXPECT_EQ(failure->details, "Unable to extract the OpenGL version.");
    EXPECT_STREQ(failure->sourceFile, "engine/RenderOpenGL/OpenGLExtensions");
    failure->Release();
    EXPECT_EQ(m.PopFailure(), nullptr);
}

