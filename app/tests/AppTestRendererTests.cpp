// "testrenderer": the program starts the OpenGL renderer, presents one
// cleared frame, draws one through the pipeline and ends; a renderer that cannot start is reported with its
// failure records.

#include "AppTestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using apptest::LogMessages;
using apptest::ProgramRun;
using apptest::RunProgram;
using apptest::TempFolder;

// Sets the variables for the program run and puts the old values back.
class Environment
{
public:
    ~Environment()
    {
        for (auto& [name, value] : m_saved) {
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const char* value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = {old != nullptr, old ? old : ""};
        }
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    // SDL, the X libraries and D-Bus keep allocations for the whole process;
    // the leak check ignores those libraries' own (and walks whole stacks, so
    // it sees that they are theirs).
    void IgnoreWindowSystemLeaks(const std::string& folder)
    {
        const std::string file = folder + "/lsan.supp";
        std::ofstream(file) << "leak:libdbus-1.so\nleak:libSDL2\nleak:libX11\nleak:libGLX\nleak:libGLX_mesa\n"
                               "leak:swrast_dri\nleak:libgallium\n";
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan && *asan ? std::string(asan) + ":" : "") + "fast_unwind_on_malloc=0";
        Set("ASAN_OPTIONS", options.c_str());
        Set("LSAN_OPTIONS", ("suppressions=" + file).c_str());
        // llvmpipe registers the unwind frames of the code it compiles, and the
        // slow unwinding deadlocks inside the unwinder once it meets them:
        // Mesa's other software renderer compiles nothing.
        Set("GALLIUM_DRIVER", "softpipe");
    }

private:
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

bool Has(const std::vector<std::string>& messages, const std::string& text)
{
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

bool HasPrefix(const std::vector<std::string>& messages, const std::string& prefix)
{
    for (const std::string& m : messages)
        if (m.rfind(prefix, 0) == 0)
            return true;
    return false;
}

void ExpectTheRendererTestPassed(const ProgramRun& run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> messages = LogMessages(run.err);
    EXPECT_TRUE(Has(messages, "RunRendererSelfTest> load status 1")) << run.err;
    // The version code of the context and the 19 feature flags.
    const std::string versionLine = "RenderServerManagerOpenGL::PostContextInitialization> OpenGL '";
    const std::string flagsLine = "RenderServerManagerOpenGL::PostContextInitialization> feature flags 0-18:";
    bool sawVersion = false;
    bool sawFlags = false;
    for (const std::string& m : messages) {
        if (m.rfind(versionLine, 0) == 0) {
            const size_t at = m.find("' version code ");
            sawVersion = at != std::string::npos && std::atoi(m.c_str() + at + 15) >= 10000;
        }
        if (m.rfind(flagsLine, 0) == 0) {
            std::istringstream rest(m.substr(flagsLine.size()));
            std::string flag;
            int count = 0;
            bool bits = true;
            while (rest >> flag) {
                ++count;
                bits = bits && (flag == "0" || flag == "1");
            }
            sawFlags = bits && count == 19;
        }
    }
    EXPECT_TRUE(sawVersion) << run.err;
    EXPECT_TRUE(sawFlags) << run.err;
    EXPECT_TRUE(Has(messages, "RunRendererSelfTest> presented a cleared frame, centre pixel 0 64 128 255")) << run.err;
    // A frame through the pipeline: the view's clear colour in its corner, the
    // quad's texture and the text, with the frame's time in milliseconds.
    EXPECT_TRUE(HasPrefix(messages, "RunRendererSelfTest> drew frame ")) << run.err;
    for (const std::string& m : messages)
        if (m.rfind("RunRendererSelfTest> drew frame ", 0) == 0) {
            EXPECT_NE(m.find(" through the pipeline in "), std::string::npos) << m;
            EXPECT_NE(m.find(" ms: corner 0 64 128 255, quad "), std::string::npos) << m;
            EXPECT_NE(m.find(" text pixels"), std::string::npos) << m;
        }
    // The render server's frame reports reach the frame pacing once the renderer is ready.
    EXPECT_TRUE(HasPrefix(messages, "RunRendererSelfTest> frame reports reached the pacing: yes")) << run.err;
    EXPECT_FALSE(Has(messages, "Renderer initialization has failed.")) << run.err;
    EXPECT_FALSE(HasPrefix(messages, "AppRunRendererTest> ")) << run.err;
}

} // namespace

TEST(AppTestRenderer, HeadlessTheRendererLoadsAndPresentsAClearedFrame)
{
    TempFolder home;
    Environment env;
    env.Set("DISPLAY", nullptr); // EGL on Mesa's software renderer
    const ProgramRun run = RunProgram(VOSK_PROGRAM_PATH, {"--testrenderer", "--quit"}, home.Path());
    ExpectTheRendererTestPassed(run);
    EXPECT_TRUE(HasPrefix(LogMessages(run.err), "RenderServerManagerOpenGLWin32::InitGlobalDevice> ")) << run.err;
}

TEST(AppTestRenderer, UnderXvfbTheRendererDrawsInAWindow)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    vosktest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Start("800x600x24"));
    TempFolder home;
    Environment env;
    env.Set("DISPLAY", xvfb.Display().c_str());
    env.Set("SDL_VIDEODRIVER", "x11");
    env.IgnoreWindowSystemLeaks(home.Path());
    const ProgramRun run = RunProgram(VOSK_PROGRAM_PATH, {"--testrenderer", "--quit"}, home.Path());
    ExpectTheRendererTestPassed(run);
    bool onSdl = false;
    for (const std::string& m : LogMessages(run.err))
        onSdl = onSdl || m.find("context on the sdl driver") != std::string::npos;
    EXPECT_TRUE(onSdl) << run.err;
}

TEST(AppTestRenderer, AContextThatCannotBeMadeIsReportedWithItsRecords)
{
    TempFolder home;
    Environment env;
    // X11 is asked for on a display that no server has.
    env.Set("DISPLAY", ":4093");
    env.Set("SDL_VIDEODRIVER", "x11");
    env.IgnoreWindowSystemLeaks(home.Path());
    const ProgramRun run = RunProgram(VOSK_PROGRAM_PATH, {"--testrenderer", "--quit"}, home.Path());
    EXPECT_EQ(run.status, 1) << run.err; // a start-up command failed
    const std::vector<std::string> messages = LogMessages(run.err);
    const auto at = [&](const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) - messages.begin();
    };
    const auto failed = at("Renderer initialization has failed.");
    ASSERT_LT(failed, static_cast<long>(messages.size())) << run.err;
    EXPECT_EQ(at("Details follow:"), failed + 1);
    EXPECT_EQ(at("Type: Failure initializing Graphics API."), failed + 2);
    EXPECT_EQ(at("Summary: Failed to create the OpenGL device window."), failed + 3);
    EXPECT_TRUE(HasPrefix(messages, "Details: SDL video: ")) << run.err;
    EXPECT_TRUE(HasPrefix(messages, "File: engine/RenderOpenGL/RenderServerManagerOpenGLWin32:")) << run.err;
    EXPECT_TRUE(Has(messages, "Summary: Failed to initialize the global device.")) << run.err;
    EXPECT_FALSE(HasPrefix(messages, "RunRendererSelfTest> presented")) << run.err;
    // The failed test puts the render back end setting back to the default.
    EXPECT_TRUE(Has(messages, "AppRunRendererTest> the renderer test failed; render_api goes back to 0")) << run.err;
}

// "--renderer directx11": the self-test loads the Direct3D 11 server (its
// device drawing with Mesa's OpenGL) and draws its frame through the
// pipeline; the OpenGL-only cleared frame is not presented.
TEST(AppTestRenderer, OnDirect3D11TheRendererLoadsAndDrawsThePipelinesFrame)
{
    TempFolder home;
    Environment env;
    env.Set("DISPLAY", nullptr);
    const ProgramRun run =
        RunProgram(VOSK_PROGRAM_PATH, {"--testrenderer", "--renderer", "directx11", "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> messages = LogMessages(run.err);
    EXPECT_TRUE(Has(messages, "RunRendererSelfTest> load status 1")) << run.err;
    EXPECT_TRUE(HasPrefix(messages, "RunRendererSelfTest> renderer loaded: DirectX '11.0' on ")) << run.err;
    EXPECT_FALSE(HasPrefix(messages, "RenderServerManagerOpenGLWin32::InitGlobalDevice> ")) << run.err;
    EXPECT_FALSE(HasPrefix(messages, "RunRendererSelfTest> presented a cleared frame")) << run.err;
    bool drawn = false;
    for (const std::string& m : messages)
        drawn = drawn || (m.rfind("RunRendererSelfTest> drew frame ", 0) == 0 &&
                          m.find(" ms: corner 0 64 128 255, quad ") != std::string::npos);
    EXPECT_TRUE(drawn) << run.err;
    EXPECT_TRUE(HasPrefix(messages, "RunRendererSelfTest> frame reports reached the pacing: yes")) << run.err;
    EXPECT_FALSE(Has(messages, "Renderer initialization has failed.")) << run.err;
    // Passed: render_api is left as it was.
    EXPECT_FALSE(HasPrefix(messages, "AppRunRendererTest> ")) << run.err;
}
