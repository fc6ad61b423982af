// The program on a desktop: under a private Xvfb, "vosk" without --quit opens
// the content manager listing the installed assets; a filter typed into its
// quick search (xdotool) narrows the list.

#include "DesktopTestSupport.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads whatever the file holds at this moment, so it also serves for a log still being written. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program with its own HOME and display, its error stream in a file.
class Program
{
public:
    // Starts the program with a rebuilt environment. Whether that worked must be asked through
    // Started, since a failed spawn leaves only the process id at -1.
    Program(const std::string& home, const std::string& display, const std::string& errPath, const std::string& install)
        : m_err(errPath)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // Drops the variables that would tie the program to the user's own session, home or
            // sanitizer settings. Those it needs are added again below, so none appears twice.
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("SDL_", 0) == 0 || entry.rfind("WAYLAND_", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("LSAN_OPTIONS=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        const std::string suppressions = home + "/lsan.supp";
        // The temporary stream closes with this statement, so the suppression list is on disk
        // before the program starts.
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libSDL2\nleak:libX11\nleak:libGLX\nleak:libGLX_mesa\n"
                                       "leak:swrast_dri\nleak:libgallium\n";
        // Options already set stay in front: "a=1" becomes "a=1:fast_unwind_on_malloc=0". The
        // slower unwinder gives fuller stacks, which the suppressions need to find a library's
        // name in them.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back("ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                      "fast_unwind_on_malloc=0");
        env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
        env.push_back("HOME=" + home);
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_VIDEODRIVER=x11");
        // These pointers refer to the strings in env, so nothing may be added to env from here
        // until the spawn.
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = VOSK_PROGRAM_PATH;
        std::string option = "--installcontent";
        std::string path = install;
        char* argv[] = {program.data(), option.data(), path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // The file is emptied at the start, so WaitForLog cannot match text from an earlier run.
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns an error number, not -1, so anything but zero is a failure.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        // The test for a positive id is essential: kill with -1 would signal every process the
        // user may reach. Waiting after the kill leaves no zombie behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    // Waits for a text in the error stream while the program runs.
    bool WaitForLog(const std::string& text, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ReadAll(m_err).find(text) != std::string::npos)
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The process has been reaped, so its id may be reused; forgetting it keeps Stop
                // and the destructor from signalling a stranger.
                m_pid = -1;
                // Reads once more, because the program may have written the text between the last
                // look and its exit.
                return ReadAll(m_err).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // SIGTERM, then the exit status (-1 when it did not end in time).
    int Stop(std::chrono::seconds limit)
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // A death by signal is reported as a shell would: SIGTERM, 15, gives 143. A result
                // of 0 therefore means that the program handled the signal and ended normally.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The id is kept on a timeout, so the destructor still kills the process.
        return -1;
    }
    std::string Log() const { return ReadAll(m_err); }

private:
    std::string m_err;
    pid_t m_pid = -1;
};

// Runs a command on the given display and returns its standard output without trailing line ends.
// Each argument is put in single quotes, so none may contain one. An empty result means either
// failure or no output.
std::string Output(const std::vector<std::string>& arguments, const std::string& display)
{
    vosktest::TempFolder temp("vosk-cm-xdotool");
    const std::string out = temp / "out.txt";
    std::string command;
    for (const std::string& a : arguments)
        command += "'" + a + "' ";
    const std::string line = "DISPLAY=" + display + " " + command + "> '" + out + "' 2>/dev/null";
    if (std::system(line.c_str()) != 0)
        return std::string();
    std::string text = ReadAll(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(ContentManagerOnADesktop, ListsTheAssetsAndATypedFilterShrinksTheList)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the program's desktop run is left out of the ThreadSanitizer build";
#endif
    if (!vosktest::XvfbServer::Available() || vosktest::RunQuiet({"sh", "-c", "command -v xdotool"}) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // Locals are destroyed in reverse order, so the program is killed before its display stops and
    // its home folder is removed.
    vosktest::TempFolder home("vosk-cm-home");
    vosktest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Start("1280x900x24"));
    // The program installs the fixture's asset folders itself, as a content job.
    Program program(home.Path(), xvfb.Display(), home / "err.txt", vosktest::ThreeAssetSourceFolder());
    ASSERT_TRUE(program.Started());
    // The first list may come before the job ends; the list after it has the assets.
    ASSERT_TRUE(program.WaitForLog("HolvarContentWindow::Step> 3 assets listed for ''", std::chrono::seconds(60)))
        << program.Log();

    const std::string artefacts = vosktest::ArtefactsFolder();
    EXPECT_EQ(vosktest::RunQuiet({"sh", "-c", "DISPLAY=" + xvfb.Display() + " import -window root '" + artefacts +
                                                  "/contentmanager-list.png'"}),
              0);
    const std::string window = Output({"xdotool", "search", "--name", "Content Manager"}, xvfb.Display());
    ASSERT_FALSE(window.empty()) << "no window titled Content Manager";
    // Into the search panel's quick-search field, at the right end of its
    // bar (the window's client area starts at 100, 100 and is 700 wide),
    // then the filter.
    ASSERT_EQ(vosktest::RunQuiet({"sh", "-c", "DISPLAY=" + xvfb.Display() + " xdotool mousemove 700 111 click 1"}), 0);
    // Gives the click time to move the focus; keys typed earlier could miss the field.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(vosktest::RunQuiet({"sh", "-c", "DISPLAY=" + xvfb.Display() + " xdotool type --delay 30 '<kuid:400:101>'"}),
              0);
    // The log line quotes the filter, so a list made from a half-typed filter does not satisfy the
    // wait.
    EXPECT_TRUE(program.WaitForLog("HolvarContentWindow::Step> 1 assets listed for '<kuid:400:101>'",
                                   std::chrono::seconds(30)))
        << program.Log();
    // The list repaints on the program's next turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(vosktest::RunQuiet({"sh", "-c", "DISPLAY=" + xvfb.Display() + " import -window root '" + artefacts +
                                                  "/contentmanager-filtered.png'"}),
              0);
    // Asks for a normal end, not a kill; the log is complete afterwards for the checks below.
    EXPECT_EQ(program.Stop(std::chrono::seconds(30)), 0) << program.Log();
    // The spinner's clip and the toolkit's images came from the installation.
    for (const char* failure : {"cannot open the clip", "cannot read the toolkit image", "cannot read the image"})
        EXPECT_EQ(program.Log().find(failure), std::string::npos) << failure << "\n" << program.Log();
}

} // namespace
