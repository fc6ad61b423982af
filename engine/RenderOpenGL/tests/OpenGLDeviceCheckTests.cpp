/*
 * Checks how the manager judges a GL context: which versions it accepts, which shader folders it
 * lists and which limits it records. Three tests call CheckDevice on a subclass whose query
 * methods answer from plain fields, so no context is needed; the last test looks at the same
 * results from a real software-rendered context. A refused version leaves a failure that the test
 * pops and releases.
 */
#include "OpenGLServerFixture.h"
#include "RenderServerManagerOpenGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gldevicecheck {

using namespace E2;

// A manager whose context reports the version and limits the test gives.
class VersionedManager : public RenderServerManagerOpenGL
{
public:
    // The defaults describe a device that passes the check, so a test changes just the values it
    // is about.
    int32_t major = 4;
    int32_t minor = 5;
    int32_t blockSize = 16384;
    int32_t colourSamples = 8;
    int32_t depthSamples = 4;
    void QueryVersion(int32_t& maj, int32_t& min) override
    {
        maj = major;
        min = minor;
    }
    void QueryShaderLimits(int32_t& block, int32_t& units) override
    {
        block = blockSize;
        // Fixed at 16, the number the description test expects back as textureImageUnits.
        units = 16;
    }
    void QuerySampleLimits(int32_t& colour, int32_t& depth) override
    {
        colour = colourSamples;
        depth = depthSamples;
    }
};

TEST(OpenGLDeviceCheck, FolderListsByVersion)
{
    // Folders run from the most specific to the empty one. OpenGL41 is listed from 4.1 within
    // major version 4, so 4.0 and 5.0 both begin at OpenGL33, and 3.2 loses that one as well.
    const struct
    {
        int32_t major, minor;
        std::vector<std::string> folders;
    } cases[] = {
        {4, 0, {"OpenGL/OpenGL33", "OpenGL", ""}},
        {4, 1, {"OpenGL/OpenGL41", "OpenGL/OpenGL33", "OpenGL", ""}},
        {4, 6, {"OpenGL/OpenGL41", "OpenGL/OpenGL33", "OpenGL", ""}},
        {5, 0, {"OpenGL/OpenGL33", "OpenGL", ""}},
        {3, 3, {"OpenGL/OpenGL33", "OpenGL", ""}},
        {3, 2, {"OpenGL", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildOpenGLFolderList(c.major, c.minor), c.folders) << c.major << "." << c.minor;
}

TEST(OpenGLDeviceCheck, VersionsBelow33AreRefusedAsAnUnsupportedPlatform)
{
    const struct
    {
        int32_t major, minor;
        bool accepted;
    } cases[] = {{3, 2, false}, {2, 1, false}, {3, 3, true}, {4, 0, true}, {0, 0, false}};
    for (const auto& c : cases) {
        VersionedManager manager;
        manager.major = c.major;
        manager.minor = c.minor;
        EXPECT_EQ(manager.CheckDevice(), c.accepted) << c.major << "." << c.minor;
        // Popped in both cases: null after an accepted version, otherwise a failure that the test
        // must release.
        RenderIface::RenderFailure* failure = manager.PopFailure();
        if (c.accepted) {
            EXPECT_EQ(failure, nullptr);
            continue;
        }
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, 6);
        EXPECT_EQ(failure->summary, "InitializeGlobalDevice: Unsupported OpenGL version.");
        EXPECT_EQ(failure->details, "Device " + std::to_string(c.major) + "." + std::to_string(c.minor) +
                                        ".   We require 3.3 or greater.");
        failure->Release();
    }
}

TEST(OpenGLDeviceCheck, TheCheckFillsTheDescriptionAndLimits)
{
    VersionedManager manager;
    manager.major = 4;
    manager.minor = 1;
    manager.blockSize = 65536;
    // CheckDevice runs here without a started server, so the version text is put in by hand
    // beforehand.
    manager.GetRendererInfo().versionText = "4.1 Mesa 22.3.6";
    ASSERT_TRUE(manager.CheckDevice());
    const RendererInfoOpenGL& info = manager.GetRendererInfo();
    EXPECT_EQ(info.description, "OpenGL 4.1");
    EXPECT_FLOAT_EQ(info.versionNumber, 4.1f);
    EXPECT_EQ(info.maxUniformBlockSize, 65536);
    // One matrix for each 64 bytes of a uniform block: 65536 / 64 = 1024.
    EXPECT_EQ(info.influenceMatrices, 1024);
    EXPECT_EQ(info.textureImageUnits, 16);
    EXPECT_EQ(info.folders.front(), "OpenGL/OpenGL41");
}

// The samples of multisampled targets are the smaller of the colour and
// depth limits; a device with fewer than 2 still starts, without
// multisampling, and reports no failure.
TEST(OpenGLDeviceCheck, TargetSamplesAreTheSmallerOfTheTwoLimits)
{
    // Each limit is the smaller one in some row: 8 and 4 give 4, and so do 4 and 8.
    const struct
    {
        int32_t colour, depth, samples;
    } cases[] = {{8, 4, 4}, {4, 8, 4}, {2, 2, 2}, {1, 4, 1}, {8, 1, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + " colour, " + std::to_string(c.depth) + " depth samples");
        VersionedManager manager;
        manager.colourSamples = c.colour;
        manager.depthSamples = c.depth;
        EXPECT_TRUE(manager.CheckDevice());
        EXPECT_EQ(manager.GetRendererInfo().maxTargetSamples, c.samples);
        EXPECT_EQ(manager.PopFailure(), nullptr);
    }
}

using OpenGLDeviceOnMesa = gltest::OpenGLServerTest;

TEST_F(OpenGLDeviceOnMesa, TheSoftwareRenderersCoreContextPassesTheCheck)
{
    const RendererInfoOpenGL& info = m_server.GetRendererInfo();
    EXPECT_TRUE(IsSupportedOpenGLVersion(info.major, info.minor)) << info.major << "." << info.minor;
    EXPECT_EQ(info.description, "OpenGL " + std::to_string(info.major) + "." + std::to_string(info.minor));
    // 16384 bytes here and 16 texture units below are the least that OpenGL 3.3 lets a context
    // report.
    EXPECT_GE(info.maxUniformBlockSize, 16384);
    EXPECT_EQ(info.influenceMatrices, info.maxUniformBlockSize / 64);
    EXPECT_GE(info.textureImageUnits, 16);
    EXPECT_EQ(info.folders, BuildOpenGLFolderList(info.major, info.minor));
    EXPECT_FALSE(info.vendor.empty());
    EXPECT_FALSE(info.renderer.empty());
    EXPECT_GT(info.versionNumber, 3.2f);
    EXPECT_GE(info.maxTargetSamples, 2);
    // Stays false unless the lambda runs, so the last check also covers the call to the device
    // thread.
    bool core = false;
    m_server.RunOnDeviceThread([&] {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        core = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    });
    EXPECT_TRUE(core);
}

} // namespace gldevicecheck
