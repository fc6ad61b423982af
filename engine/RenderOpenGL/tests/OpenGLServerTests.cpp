/*
 * Each test starts a headless server of its own and checks what it reports from outside: load
 * state, queued failures, feature queries, presented pixels, window titles and debug output.
 * Settings go in first, then Initialize and WaitForLoad, and only then is the load state read and
 * the server used. A guard beside each server shuts it down when a failed assertion leaves the
 * test early. GL calls go through RunOnDeviceThread, since the context is not current on the
 * test's own thread.
 */
#include "EngineLogCapture.h"
#include "PlatformGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "events/ZelEventThreadManager.h"
#include "system/ZelParamList.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>

using namespace E2;

namespace {

class OpenGLServerTest : public ::testing::Test
{
protected:
    // Headless: EGL on Mesa's software renderer, whatever the shell has.
    void SetUp() override { ::unsetenv("DISPLAY"); }
    // The servers are locals of the test bodies, so they are already destroyed when this deletes
    // the event thread manager.
    void TearDown() override { Zel::EventThreadManager::DeleteExisting(); }
};

// Shuts the server down however the test leaves, so that its control thread
// never outlives it.
struct ShutdownGuard
{
    RenderServerManager& server;
    // Set once Shutdown has been asked for, so that the destructor does not ask a second time.
    bool done = false;
    bool Shutdown()
    {
        // Set before the call, so a shutdown that returns false is reported to the test and not
        // tried again by the destructor.
        done = true;
        return server.Shutdown();
    }
    // A failed ASSERT returns from the test body at once, and this destructor is what still runs
    // then. The guard must be declared after its server, so that it is destroyed first and the
    // reference is still good.
    ~ShutdownGuard()
    {
        if (!done)
            server.Shutdown();
    }
};

} // namespace

TEST_F(OpenGLServerTest, ServerComesUpOnTheSoftwareRendererAndPresentsClearedFrames)
{
    RenderServerManagerOpenGLWin32 server;
    EXPECT_EQ(server.GetDriver(), PlatformGL::Driver::Egl);
    Zel::ParamList settings;
    settings.Set("RenderWindowWidth", "64");
    settings.Set("RenderWindowHeight", "48");
    // In place before Initialize, so a failure in any of the assertions below still ends in a
    // shutdown. The settings are declared earlier too and so outlive the running server.
    ShutdownGuard guard{server};
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    // True here means only that loading has ended, not that it went well: the tests with a zero
    // width get true as well and then read kLoadFailed. The state is therefore checked separately.
    ASSERT_TRUE(server.WaitForLoad(20000));
    ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
    EXPECT_EQ(server.PopFailure(), nullptr);

    const RendererInfoOpenGL& info = server.GetRendererInfo();
    EXPECT_GE(info.versionCode, 30000) << info.versionText; // llvmpipe gives 4.5
    EXPECT_FALSE(info.vendor.empty());
    // Features every OpenGL context has, and bounds on the queries.
    EXPECT_TRUE(server.IsFeatureSupported(4) || info.vendor.find("Intel") != std::string::npos);
    EXPECT_TRUE(server.IsFeatureSupported(5));
    EXPECT_FALSE(server.IsFeatureSupported(0));
    EXPECT_FALSE(server.IsFeatureSupported(12));
    EXPECT_FALSE(server.IsFeatureSupported(-1));
    EXPECT_FALSE(server.IsExtensionFeatureSupported(7));
    // Below this version the block is skipped, and the test requires nothing of these flags.
    if (info.versionCode >= 40300) {
        for (int32_t flag : {2, 3, 8, 9})
            EXPECT_TRUE(server.IsFeatureSupported(flag)) << flag;
        EXPECT_TRUE(server.IsExtensionFeatureSupported(0));
        EXPECT_TRUE(server.IsExtensionFeatureSupported(6));
    }
    // The limits come from the context.
    EXPECT_GE(server.GetTextureLimitPair()[0], 1024);
    EXPECT_GE(server.GetViewportBounds()[2], 1024.0f);
    EXPECT_TRUE(server.IsTextureSizeSupported(0, 1024, 1024));

    const struct
    {
        float r, g, b;
        // The second colour differs from the first in all three channels, so a read-back still
        // holding the first frame would fail.
        uint8_t expect[3];
    } frames[] = {{0.0f, 0.0f, 1.0f, {0, 0, 255}}, {1.0f, 0.5f, 0.0f, {255, 128, 0}}};
    for (const auto& f : frames) {
        uint8_t centre[4] = {};
        ASSERT_TRUE(server.PresentClearedFrame(f.r, f.g, f.b, 1.0f, centre));
        // A channel of 0.5 is 127.5 of 255 and may come back as 127 or 128, hence the tolerance of
        // one. Alpha is 1.0 and has to be exactly 255.
        EXPECT_NEAR(centre[0], f.expect[0], 1);
        EXPECT_NEAR(centre[1], f.expect[1], 1);
        EXPECT_NEAR(centre[2], f.expect[2], 1);
        EXPECT_EQ(centre[3], 255);
    }
    EXPECT_TRUE(guard.Shutdown());
    // The device is gone: nothing more runs on it.
    uint8_t centre[4] = {};
    EXPECT_FALSE(server.PresentClearedFrame(1, 1, 1, 1, centre));
}

// Window titles name the renderer once its context has described itself:
// before the device exists, and when no device could be made, they say there
// is no renderer information.
TEST_F(OpenGLServerTest, WindowTitlesNameTheRendererOnceTheContextIsKnown)
{
    const struct
    {
        const char* name;
        const char* width;
        uint8_t load;
        const char* title;
    } cases[] = {
        {"a device on the software renderer", "64", RenderServerManager::kLoadReady, "Vosk [OpenGL]"},
        {"no device window", "0", RenderServerManager::kLoadFailed, "Vosk [NO RENDER INFO]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderServerManagerOpenGLWin32 server;
        Zel::ParamList settings;
        settings.Set("RenderWindowWidth", c.width);
        settings.Set("RenderWindowHeight", "48");
        settings.Set("ShowRenderAPI", "0"); // present counts as set
        // The early window is made before Initialize hands the settings over, so they are given to
        // the server directly first.
        server.SetEngineSettings(&settings);
        EXPECT_EQ(server.GetRendererName(), "");
        auto* early = new RenderWindow("Vosk");
        EXPECT_TRUE(server.InitWindow(early));
        EXPECT_EQ(early->GetTitle(), "Vosk [NO RENDER INFO]");
        early->Release();

        ShutdownGuard guard{server};
        ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(20000));
        ASSERT_EQ(server.GetLoadState(), c.load);
        EXPECT_EQ(server.GetRendererName(), c.load == RenderServerManager::kLoadReady ? "OpenGL" : "");
        auto* window = new RenderWindow("Vosk");
        EXPECT_TRUE(server.InitWindow(window));
        EXPECT_EQ(window->GetTitle(), c.title);
        window->Release();
        // The case with no device leaves failure records behind. Each popped record is released by
        // the caller, and a null ends the loop.
        while (RenderIface::RenderFailure* failure = server.PopFailure())
            failure->Release();
        EXPECT_TRUE(guard.Shutdown());
    }
}

// Initialize still returns true when no device can be made. The failure shows later, in the load
// state and in two queued records that come out in order: the window that could not be made, then
// the device that failed because of it.
TEST_F(OpenGLServerTest, AFailedDeviceIsReportedAsARecord)
{
    RenderServerManagerOpenGLWin32 server;
    Zel::ParamList settings;
    settings.Set("RenderWindowWidth", "0"); // no window can be made
    ShutdownGuard guard{server};
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(20000));
    EXPECT_EQ(server.GetLoadState(), RenderServerManager::kLoadFailed);
    RenderIface::RenderFailure* first = server.PopFailure();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, 1);
    EXPECT_EQ(first->summary, "Failed to create the OpenGL device window.");
    EXPECT_NE(first->details.find("size"), std::string::npos) << first->details;
    first->Release();
    RenderIface::RenderFailure* second = server.PopFailure();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->summary, "Failed to initialize the global device.");
    second->Release();
}

TEST_F(OpenGLServerTest, DebugOpenGLLogsTheDriversMessages)
{
    for (bool debug : {false, true}) {
        RenderServerManagerOpenGLWin32 server;
        Zel::ParamList settings;
        // Unlike debugOpenGLSync below, this setting goes by its value: "false" has to leave
        // debugging off although the setting is present.
        settings.Set("debugOpenGL", debug ? "true" : "false");
        // Present, so on, whatever its value: the driver calls back at once.
        settings.Set("debugOpenGLSync", "false");
        settings.Set("RenderWindowWidth", "16");
        settings.Set("RenderWindowHeight", "16");
        ShutdownGuard guard{server};
        ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(20000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
        EXPECT_EQ(server.IsDebugEnabled(), debug);
        GLint contextFlags = 0;
        // The job writes to a local that is read on the next line, so the test relies on the job
        // having finished when RunOnDeviceThread returns.
        ASSERT_TRUE(server.RunOnDeviceThread([&] { glGetIntegerv(GL_CONTEXT_FLAGS, &contextFlags); }));
        EXPECT_EQ((contextFlags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0, debug);
        EXPECT_NE(contextFlags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT, 0);
        ASSERT_EQ(server.GetDebugOutput() != nullptr, debug);
        // This pass has no debug output to look at; the guard's destructor shuts its server down.
        if (!debug)
            continue;
        EXPECT_TRUE(server.GetDebugOutput()->IsSynchronous());
        EngineLogCapture log;
        // An enum no driver knows: the driver says so through its debug output.
        ASSERT_TRUE(server.RunOnDeviceThread([] { glEnable(0xFFFF); }));
        // With synchronous output the driver calls back before glEnable returns, so the count can
        // be read without waiting. It is a lower bound because the driver may have sent other
        // messages as well.
        EXPECT_GE(server.GetDebugOutput()->GetMessageCount(), 1);
        EXPECT_GE(log.Count("GLDebugOutput> "), 1u);
        EXPECT_TRUE(guard.Shutdown());
        EXPECT_EQ(server.GetDebugOutput(), nullptr); // taken off with the context
    }
}
