// The program's main job on a desktop: under a private Xvfb, "vosk" without
// --quit opens the launcher; its Start button opens the game window with its
// main menu; Enter drives the sample route; the throttle keys (xdotool)
// move the train, whose distance along the track the log reports; the
// screenshot of the window shows the route. Quit from the menu, or SIGTERM
// while driving, ends the program in order with exit code 0.

#include "DesktopTestSupport.h"
#include "GameSessionWorld.h"
#include "TestSupport.h"
#include "XvfbServer.h"
#include "index/AssetIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program with its own HOME and display and no arguments, its error
// stream (the log) in a file.
class Program
{
public:
    Program(const std::string& home, const std::string& display, std::vector<std::string> arguments = {})
        : m_err(home + "/err.txt")
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                entry.rfind("SDL_", 0) == 0 || entry.rfind("WAYLAND_", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("LSAN_OPTIONS=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        // SDL, X and Mesa keep allocations at exit that are not the program's leaks.
        const std::string suppressions = home + "/lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libSDL2\nleak:libX11\nleak:libGLX\nleak:libGLX_mesa\n"
                                       "leak:swrast_dri\nleak:libgallium\nleak:libEGL_mesa\nleak:libLLVM\n";
        // (Not fast_unwind_on_malloc=0: each frame of the drive allocates, and slow unwinding stalls it.)
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            env.push_back(std::string("ASAN_OPTIONS=") + asan);
        env.push_back("LSAN_OPTIONS=suppressions=" + suppressions);
        env.push_back("HOME=" + home);
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_VIDEODRIVER=x11");
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = VOSK_PROGRAM_PATH;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    // Waits for the log to match a pattern while the program runs, bounded
    // by the program's progress rather than by a time: the wait ends without
    // the match only once the log has not grown for the limit, so a program
    // slowed by a loaded machine is waited for as long as it moves on, and
    // the wait still stops as soon as the log matches. A log that grows for
    // good ends it at the cap (four minutes, or the limit when that is longer).
    bool WaitFor(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit)
    {
        return WaitWhileWorking(done, limit, false);
    }
    bool WaitForLog(const std::string& text, std::chrono::seconds limit)
    {
        return WaitFor([&](const std::string& log) { return log.find(text) != std::string::npos; }, limit);
    }
    // The same for what the drive's frames bring (its start, its distance
    // lines, a key taken at a tick): the drive logs only each 30th frame, so
    // the processor time it uses counts as progress too (under the
    // sanitizers on a loaded machine 30 frames may take longer than the
    // limit). A program that stops working ends the wait after the limit.
    bool WaitForTheDrive(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit)
    {
        return WaitWhileWorking(done, limit, true);
    }
    bool WaitForTheDrive(const std::string& text, std::chrono::seconds limit)
    {
        return WaitForTheDrive([&](const std::string& log) { return log.find(text) != std::string::npos; }, limit);
    }
    // The exit status once it ends by itself within the limit (-1 otherwise).
    int WaitForExit(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!Running())
                return m_status;
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }
    void Terminate() const
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    std::string Log() const { return ReadAll(m_err); }

private:
    bool WaitWhileWorking(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit,
                          bool processorTimeCounts)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto cap = std::max<std::chrono::steady_clock::duration>(limit, std::chrono::seconds(240));
        auto moved = start;
        size_t size = 0;
        double used = ProcessorSeconds();
        while (std::chrono::steady_clock::now() - start < cap) {
            const std::string log = Log();
            if (done(log))
                return true;
            if (!Running())
                return done(Log());
            const double now = processorTimeCounts ? ProcessorSeconds() : used;
            if (log.size() != size || now > used + 1.0) {
                size = log.size();
                used = now;
                moved = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - moved > limit) {
                return false;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // The processor time the program has used, all its threads (0 once it ended).
    double ProcessorSeconds() const
    {
        if (m_pid <= 0)
            return 0.0;
        const std::string stat = ReadAll("/proc/" + std::to_string(m_pid) + "/stat");
        // Fields 14 and 15 (user and system clock ticks) follow the name's ")".
        const size_t name = stat.rfind(')');
        if (name == std::string::npos)
            return 0.0;
        std::istringstream fields(stat.substr(name + 2));
        std::string field;
        double ticks = 0.0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14)
                ticks += std::stod(field);
        return ticks / double(::sysconf(_SC_CLK_TCK));
    }
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return true;
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

    std::string m_err;
    pid_t m_pid = -1;
    int m_status = -1;
};

// A home whose user settings have post-processing off ("post_processing"
// of "render" at 0; its default tones the drive's picture), for the tests
// that measure the drawn colours: a first run with --quit makes the user
// data folder and its database, whose settings then take the value.
bool TurnPostProcessingOff(const std::string& home, const std::string& display)
{
    {
        Program first(home, display, {"--quit"});
        if (!first.Started() || first.WaitForExit(std::chrono::seconds(180)) != 0)
            return false;
    }
    std::string database;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/.local/share", error))
        if (entry.path().filename() == "assets.hdx")
            database = entry.path().string();
    if (database.empty())
        return false;
    AssetIndex index;
    if (!index.LoadDatabaseFile(CXString(database.c_str())))
        return false;
    index.SetSettingInt("render", "post_processing", 0);
    return index.WriteDatabaseFile(CXString(database.c_str()));
}

int Xdotool(const std::string& display, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"env", "DISPLAY=" + display, "xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return vosktest::RunQuiet(command);
}

// True once a visible window of that name is on the display; a bounded wait,
// where "search --sync" would wait for good.
bool WaitForWindow(const std::string& display, const std::string& name, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Xdotool(display, {"search", "--onlyvisible", "--name", name}) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// Opens the menu bar's menu and, once its half-second guard against the
// opening press is over, clicks the row at y (client pixels); again, up to
// three rounds, until done() holds. Each click goes to the game window
// itself, raised first and addressed in its own coordinates (its client area
// starts 8, 31 into it): a click at a screen position could reach the
// launcher beside it while the game window is not yet on top there, open the
// launcher's menu and launch a second game window.
bool ClickInTheGameWindow(const std::string& display, int x, int y)
{
    return Xdotool(display, {"search", "--onlyvisible", "--name", "^Vosk - Game$", "windowraise", "%1", "mousemove",
                             "--window", "%1", std::to_string(8 + x), std::to_string(31 + y), "click", "1"}) == 0;
}

bool ChooseInTheMenuBarsMenu(const std::string& display, int y, const std::function<bool()>& done)
{
    for (int round = 0; round < 3; ++round) {
        if (!ClickInTheGameWindow(display, 60, 18))
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!ClickInTheGameWindow(display, 60, y))
            return false;
        if (done())
            return true;
    }
    return false;
}

bool Screenshot(const std::string& display, const std::string& path)
{
    return vosktest::RunQuiet({"env", "DISPLAY=" + display, "import", "-window", "root", path}) == 0;
}

// Clicks the close box of a visible window of that name: the program draws
// its windows' frames itself, the caption's middle 19 pixels below the
// window's top and the close box 27 pixels in from its right edge.
bool ClickTheCloseBoxOf(const std::string& display, const std::string& name)
{
    int status = -1;
    const std::string geometry = vosktest::RunCapturing("env DISPLAY=" + display +
                                                            " xdotool search --onlyvisible --name '" + name +
                                                            "' getwindowgeometry --shell 2>/dev/null",
                                                        status);
    std::smatch width;
    if (status != 0 || !std::regex_search(geometry, width, std::regex(R"(WIDTH=([0-9]+))")))
        return false;
    const int x = std::stoi(width[1].str()) - 27;
    return Xdotool(display, {"search", "--onlyvisible", "--name", name, "windowraise", "%1", "mousemove", "--window",
                             "%1", std::to_string(x), "19", "click", "1"}) == 0;
}

// The game window has closed and the program runs on while another of its
// windows is shown; closing the launcher, the last, ends it with exit code 0
// after the game window's close.
void TheLaunchersCloseEndsTheProgram(Program& program, const std::string& display)
{
    ASSERT_TRUE(program.WaitForLog("GameWindowDesktop::CloseNative> the game window is closed", 60s)) << program.Log();
    EXPECT_TRUE(program.WaitForLog("the last game window closed; the program's other windows stay open", 10s))
        << program.Log();
    EXPECT_EQ(program.WaitForExit(3s), -1) << "ended with the game window while the launcher was shown\n"
                                           << program.Log();
    ASSERT_TRUE(ClickTheCloseBoxOf(display, "^Vosk$"));
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
    const std::string log = program.Log();
    EXPECT_LT(log.find("GameWindowDesktop::CloseNative> the game window is closed"), log.find("Terminating..."))
        << log;
}

// A screenshot's path in the artefacts folder, named for the display too:
// the program's own test entries and its rounds shares run at once, so one
// test may run twice at a time, and each run must read back its own
// pictures (the display is the run's own).
std::string Artefact(const std::string& name, const std::string& display)
{
    return vosktest::ArtefactsFolder() + "/" + name + "-" + display.substr(display.find(':') + 1) + ".png";
}

// The distances of the drive's progress lines, in order.
std::vector<double> Distances(const std::string& log)
{
    std::vector<double> out;
    static const std::regex line(R"(GameDriverModule::Step> frame [0-9]+, ([0-9.]+) m along the track)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(std::stod((*it)[1].str()));
    return out;
}

bool Near(const std::string& hex, int r, int g, int b, int tolerance)
{
    if (hex.size() != 6)
        return false;
    const int pr = std::stoi(hex.substr(0, 2), nullptr, 16), pg = std::stoi(hex.substr(2, 2), nullptr, 16),
              pb = std::stoi(hex.substr(4, 2), nullptr, 16);
    return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
}

// Pixels of a part of the screenshot (an ImageMagick crop geometry) near a colour.
long CountNearIn(const std::string& image, const char* colour, const std::string& geometry)
{
    const std::string out = image + ".count.txt";
    if (vosktest::RunQuiet({"convert", image, "-crop", geometry, "+repage", "-fuzz", "6%", "-fill", "black",
                            "+opaque", colour, "-fill", "white", "-opaque", colour, "-format", "%[fx:mean*w*h]",
                            "info:" + out}) != 0)
        return -1;
    return std::lround(std::stod("0" + ReadAll(out)));
}

// Pixels of the screenshot's game-window area near a colour.
long CountNear(const std::string& image, const char* colour)
{
    return CountNearIn(image, colour, "1024x768+100+100");
}

// The launcher (the first window) and its Start button, until the game
// window's menu is shown; a retry focuses the launcher and uses Launch Game
// (ctrl+R) of its menu bar instead.
bool OpenTheGameWindow(Program& program, const std::string& display)
{
    if (Xdotool(display, {"search", "--sync", "--onlyvisible", "--name", "^Vosk$"}) != 0)
        return false;
    // Start at 50, 120 - 244, 142 of the launcher's client area, which starts at 100, 100.
    Xdotool(display, {"mousemove", "247", "231", "click", "1"});
    if (program.WaitForLog("GameSessionWorld::ShowMainMenu> the main menu is shown", 60s))
        return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Xdotool(display, {"mousemove", "600", "350", "click", "1"});
        std::this_thread::sleep_for(300ms);
        Xdotool(display, {"key", "ctrl+r"});
        if (program.WaitForLog("GameSessionWorld::ShowMainMenu> the main menu is shown", 60s))
            return true;
    }
    return false;
}

// The module that opened (SwitchTo's or StartDrive's words for it) drew its
// first frame in place of the loading screen; under load that can be long
// after the module opened.
bool TheLoadingScreenWent(Program& program, const std::string& what)
{
    return program.WaitForTheDrive(std::string(game::GameSessionWorld::kLoadingScreenWent) + what, 90s);
}

// The game window of a program started with "--drive", then its drive's
// first frames on the screen.
bool TheDriveIsShown(Program& program, const std::string& display)
{
    if (Xdotool(display, {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}) != 0)
        return false;
    if (!program.WaitForTheDrive("GameSessionWorld::StartDrive> driving the sample route", 90s))
        return false;
    if (!TheLoadingScreenWent(program, "driving the sample route"))
        return false;
    // The drive's frame reaches the screen at the window's next paint.
    std::this_thread::sleep_for(1500ms);
    return true;
}

// The drive started: the train stands with the throttle shut, five presses
// of A open it by half at least, and the train's distance grows past a
// quarter metre (the drive runs a few frames a second under the sanitizers,
// and its world slows with them); a screenshot shows the route with the train.
void MoveTheTrain(Program& program, const std::string& display, const std::string& shot)
{
    ASSERT_TRUE(program.WaitForTheDrive("GameSessionWorld::StartDrive> driving the sample route", 90s))
        << program.Log();
    ASSERT_TRUE(TheLoadingScreenWent(program, "driving the sample route")) << program.Log();
    // The throttle is shut at the start: the train stands.
    ASSERT_TRUE(program.WaitForTheDrive([](const std::string& log) { return !Distances(log).empty(); }, 90s))
        << program.Log();
    EXPECT_EQ(Distances(program.Log()).front(), 0.0) << program.Log();
    ASSERT_EQ(Xdotool(display, {"key", "--delay", "60", "a", "a", "a", "a", "a"}), 0);
    // Five notches at least (a key still down at a tick steps again).
    ASSERT_TRUE(program.WaitForTheDrive(
        [](const std::string& log) {
            return std::regex_search(log, std::regex(R"(GameDriverModule> throttle (0\.[5-9]|1\.0), reverser 2)"));
        },
        90s))
        << program.Log();
    // As long as the drive steps on, however slowly.
    ASSERT_TRUE(program.WaitForTheDrive(
        [](const std::string& log) {
            const std::vector<double> d = Distances(log);
            return !d.empty() && d.back() > 0.25;
        },
        120s))
        << program.Log();
    const std::vector<double> d = Distances(program.Log());
    for (size_t i = 1; i < d.size(); ++i)
        EXPECT_GE(d[i], d[i - 1]) << "the train went back at line " << i;
    // The newest frame is on the screen after the next paint.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Screenshot(display, shot));
    // The sample content's sky above the route and its grass below it, and
    // the diesel's yellow body where the train stands.
    EXPECT_TRUE(Near(vosktest::PixelOf(shot, 400, 260), 135, 185, 235, 8)) << vosktest::PixelOf(shot, 400, 260);
    // (Right of the HUD's order bar, which shows the driver's orders along the
    // bottom, and clear of the gravel under the track, which blends into the
    // grass over a few metres.)
    EXPECT_TRUE(Near(vosktest::PixelOf(shot, 1060, 810), 70, 140, 50, 8)) << vosktest::PixelOf(shot, 1060, 810);
    EXPECT_GT(CountNear(shot, "rgb(235,200,30)"), 20);
}

// Drives the sample route: Enter on the menu, the throttle opened by half
// with five presses of A, and the train's distance growing past 0.25 m.
void DriveTheSampleRoute(Program& program, const std::string& display, const std::string& shot)
{
    ASSERT_EQ(Xdotool(display, {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    ASSERT_EQ(Xdotool(display, {"key", "Return"}), 0);
    MoveTheTrain(program, display, shot);
}

bool Skip(std::string& why)
{
#if defined(__SANITIZE_THREAD__)
    why = "the program's desktop run is left out of the ThreadSanitizer build";
    return true;
#endif
    if (!vosktest::XvfbServer::Available() || vosktest::RunQuiet({"sh", "-c", "command -v xdotool"}) != 0) {
        why = "Xvfb or xdotool is not installed";
        return true;
    }
    return false;
}

// Each test: a home of its own and a display of 1280 x 1024 for the program.
class GameWindowOnADesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (Skip(why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(xvfb.Start("1280x1024x24"));
    }

    vosktest::TempFolder home{"vosk-game-home"};
    vosktest::XvfbServer xvfb;
};

// The world's close, then the window's, in the program's log.
void ExpectTheWorldClosesBeforeTheWindow(const std::string& log)
{
    const size_t closes = log.find("GameSessionWorld::CloseWindow> the game window closes");
    const size_t closed = log.find("GameWindowDesktop::CloseNative> the game window is closed");
    ASSERT_NE(closes, std::string::npos) << log;
    ASSERT_NE(closed, std::string::npos) << log;
    EXPECT_LT(closes, closed);
}

TEST_F(GameWindowOnADesktop, DriveFromTheMainMenuMovesTheTrainAndQuitClosesTheGameWindow)
{
    ASSERT_TRUE(TurnPostProcessingOff(home.Path(), xvfb.Display()));
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    const std::string menu = Artefact("gamewindow-menu", xvfb.Display());
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Screenshot(xvfb.Display(), menu));
    // The menu's background fills the window.
    EXPECT_TRUE(Near(vosktest::PixelOf(menu, 200, 200), 0x10, 0x18, 0x20, 2)) << vosktest::PixelOf(menu, 200, 200);
    // The in-game menu bar's band across the window's top, drawn over the frame.
    EXPECT_TRUE(Near(vosktest::PixelOf(menu, 700, 102), 22, 38, 48, 3)) << vosktest::PixelOf(menu, 700, 102);
    // A click on its Menu button opens the bar's menu, whose entries are white text below the strip.
    const long whiteBefore = CountNear(menu, "rgb(255,255,255)");
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "160", "118", "click", "1"}), 0);
    std::this_thread::sleep_for(1s);
    const std::string opened = Artefact("gamewindow-menubar-menu", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), opened));
    EXPECT_GT(CountNear(opened, "rgb(255,255,255)"), whiteBefore + 40) << whiteBefore;
    // Escape closes the menu (and only the menu: the window stays).
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "Escape"}), 0);
    std::this_thread::sleep_for(1s);
    const std::string closed = Artefact("gamewindow-menubar-closed", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), closed));
    EXPECT_LT(CountNear(closed, "rgb(255,255,255)"), whiteBefore + 10) << whiteBefore;

    DriveTheSampleRoute(program, xvfb.Display(), Artefact("gamewindow-drive", xvfb.Display()));

    // Escape: the menu again; Down and Enter: Quit.
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "Escape"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameDriverModule::OnKey> leaving the drive", 30s)) << program.Log();
    // After 30 s of driving the module asks first: Y leaves.
    std::this_thread::sleep_for(500ms);
    if (program.Log().find("GameDrivingDialogs::OpenWantSave>") != std::string::npos) {
        ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "y"}), 0);
    }
    ASSERT_TRUE(program.WaitFor(
        [](const std::string& log) {
            size_t n = 0;
            for (size_t at = log.find("the main menu is shown"); at != std::string::npos;
                 at = log.find("the main menu is shown", at + 1))
                ++n;
            return n >= 2;
        },
        30s));
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "--delay", "100", "Down", "Return"}), 0);
    // In order: the world, then the window, then (once the launcher closes too) the program.
    TheLaunchersCloseEndsTheProgram(program, xvfb.Display());
    ExpectTheWorldClosesBeforeTheWindow(program.Log());
}

// The installed sample gameplay menu has its tile right of the drive tile,
// showing the page its script loads (white text over the menu's own
// background: the menu draws no box under it); a click on it opens the
// menu, whose script drives the sample session.
TEST_F(GameWindowOnADesktop, TheSampleGameplayMenusTileOpensItsMenuWhoseScriptDrivesTheSampleSession)
{
    ASSERT_TRUE(TurnPostProcessingOff(home.Path(), xvfb.Display()));
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    ASSERT_TRUE(program.WaitForLog("GameMenuServices> 1 installed gameplay menus", 30s)) << program.Log();
    std::this_thread::sleep_for(1s);
    const std::string menu = Artefact("gamewindow-menu-tiles", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), menu));
    // The second tile (395, 64 - 620, 224 of the client area at 100, 100)
    // below its page's two lines shows no box of the menu's, beside the
    // selected drive tile's box.
    EXPECT_FALSE(Near(vosktest::PixelOf(menu, 600, 300), 0x22, 0x38, 0x4E, 3)) << vosktest::PixelOf(menu, 600, 300);
    EXPECT_FALSE(Near(vosktest::PixelOf(menu, 600, 300), 0x35, 0x55, 0x7A, 3)) << vosktest::PixelOf(menu, 600, 300);
    EXPECT_TRUE(Near(vosktest::PixelOf(menu, 260, 170), 0x35, 0x55, 0x7A, 3)) << vosktest::PixelOf(menu, 260, 170);
    // The page's text in white within the tile (the module's own lines are never pure white).
    EXPECT_GT(CountNearIn(menu, "#FFFFFF", "225x160+495+164"), 200) << "the page's text in the tile";
    EXPECT_EQ(CountNearIn(menu, "#FFFFFF", "225x160+250+164"), 0) << "no page in the drive tile";
    // The installed frame of the tile: its light rim down the tile's left edge, not on the drive tile's.
    EXPECT_TRUE(Near(vosktest::PixelOf(menu, 496, 244), 0xB4, 0xC8, 0xDC, 3)) << vosktest::PixelOf(menu, 496, 244);
    EXPECT_FALSE(Near(vosktest::PixelOf(menu, 251, 244), 0xB4, 0xC8, 0xDC, 3)) << vosktest::PixelOf(menu, 251, 244);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "607", "244", "click", "1"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameMainMenu::Choose> open the gameplay menu \"Sample Menu\"", 30s))
        << program.Log();
    ASSERT_TRUE(
        program.WaitForLog("GameMenuServices::RunCommand> a gameplay menu loads the session <kuid:-1:990012>", 30s))
        << program.Log();
    ASSERT_TRUE(program.WaitForLog("GameMenuServices::RunCommand> a gameplay menu drives what it loaded", 30s))
        << program.Log();
    MoveTheTrain(program, xvfb.Display(), Artefact("gamewindow-menu-drive", xvfb.Display()));
}

// The main menu's T opens the test track; O shows its order bar; Esc asks
// before leaving and Y keeps the test: the module's close goes to the game
// window, which shows the main menu again (and no close is left without a
// window to go to); Down and Enter then quit.
TEST_F(GameWindowOnADesktop, TheTestTracksConfirmedExitGoesBackToTheMainMenu)
{
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "t"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameSessionWorld::SwitchTo> the test track", 90s)) << program.Log();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "o"}), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "Escape"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameTestTrackModule::OnMenuItem> QTEN", 30s)) << program.Log();
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "y"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameTestTrackModule::Resolve> the test is kept", 30s)) << program.Log();
    ASSERT_TRUE(program.WaitFor(
        [](const std::string& log) {
            size_t n = 0;
            for (size_t at = log.find("the main menu is shown"); at != std::string::npos;
                 at = log.find("the main menu is shown", at + 1))
                ++n;
            return n >= 2;
        },
        60s))
        << program.Log();
    EXPECT_EQ(program.Log().find("has no window to go to"), std::string::npos) << program.Log();
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "--delay", "100", "Down", "Return"}), 0);
    TheLaunchersCloseEndsTheProgram(program, xvfb.Display());
}

TEST_F(GameWindowOnADesktop, SigtermWhileDrivingEndsTheDriveAndTheProgramInOrder)
{
    ASSERT_TRUE(TurnPostProcessingOff(home.Path(), xvfb.Display()));
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    DriveTheSampleRoute(program, xvfb.Display(), Artefact("gamewindow-drive-sigterm", xvfb.Display()));
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
    const std::string log = program.Log();
    const size_t closed = log.find("GameWindowDesktop::CloseNative> the game window is closed");
    ASSERT_NE(closed, std::string::npos) << log;
    EXPECT_LT(closed, log.find("Terminating...")) << log;
}

TEST_F(GameWindowOnADesktop, TheCloseBoxEndsTheWorldAndTheWindowAndTheLauncherThenTheProgram)
{
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    // The close box at the caption's right end (the client area starts at 100, 100 and is 1024 wide).
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "1105", "88", "click", "1"}), 0);
    TheLaunchersCloseEndsTheProgram(program, xvfb.Display());
    ExpectTheWorldClosesBeforeTheWindow(program.Log());
}

// Exit Game while the content manager is open closes the game window only;
// the program ends with the last of the launcher and the content manager.
TEST_F(GameWindowOnADesktop, ExitGameInTheMenuBarsMenuEndsTheWorldAndTheWindowAndTheProgramEndsWithItsLastWindow)
{
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    // The game window aside; the launcher's caption, then Manage Content.
    ASSERT_EQ(Xdotool(xvfb.Display(),
                      {"search", "--onlyvisible", "--name", "^Vosk - Game$", "windowmove", "%1", "700", "600"}),
              0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "400", "60", "click", "1"}), 0);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "247", "263", "click", "1"}), 0);
    ASSERT_TRUE(WaitForWindow(xvfb.Display(), "Content Manager", 60s)) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--onlyvisible", "--name", "^Vosk - Game$", "windowmove", "%1", "92",
                                       "69"}),
              0);
    std::this_thread::sleep_for(500ms);
    // Menu on the bar, then its last row, Exit Game.
    EXPECT_TRUE(ChooseInTheMenuBarsMenu(xvfb.Display(), 135, [&] {
        return program.WaitForLog("GameWindowDesktop::CloseNative> the game window is closed", 20s);
    })) << program.Log();
    ExpectTheWorldClosesBeforeTheWindow(program.Log());
    EXPECT_EQ(program.WaitForExit(3s), -1) << "ended with the game window while other windows were shown\n"
                                           << program.Log();
    // The launcher closes: the content manager keeps the program running; its close ends it.
    ASSERT_TRUE(ClickTheCloseBoxOf(xvfb.Display(), "^Vosk$"));
    EXPECT_EQ(program.WaitForExit(3s), -1) << "ended with the launcher while the content manager was shown\n"
                                           << program.Log();
    ASSERT_TRUE(ClickTheCloseBoxOf(xvfb.Display(), "Content Manager"));
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// Options opens the settings window in the game window. Reading the user
// settings waits for the asset database, whose first build in a fresh home
// can take long on a loaded machine: the window opens once they are loaded,
// and the game window keeps drawing meanwhile.
TEST_F(GameWindowOnADesktop, OptionsInTheMenuBarsMenuOpensTheSettingsWindowInTheGame)
{
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    const std::string before = Artefact("gamewindow-before-settings", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), before));
    // Menu, then its first row, Options: taken at once or wanted until the settings load.
    EXPECT_TRUE(ChooseInTheMenuBarsMenu(xvfb.Display(), 45, [&] {
        return program.WaitFor(
            [](const std::string& log) {
                return log.find("GameInterfaceLayer::OpenSettings> the settings window") != std::string::npos;
            },
            20s);
    })) << program.Log();
    ASSERT_TRUE(program.WaitForLog("GameInterfaceLayer::OpenSettings> the settings window is open", 90s))
        << program.Log();
    EXPECT_FALSE(WaitForWindow(xvfb.Display(), "^Vosk Settings$", 1s)) << "no desktop window";
    // The window is drawn over the main menu: its page list's selected entry in its blue, once
    // the window's next frame reaches the screen.
    EXPECT_LT(CountNear(before, "rgb(84,85,233)"), 100);
    const std::string opened = Artefact("gamewindow-settings", xvfb.Display());
    long blue = 0;
    for (const auto end = std::chrono::steady_clock::now() + 90s; blue <= 2000 && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), opened))
            blue = CountNear(opened, "rgb(84,85,233)");
    EXPECT_GT(blue, 2000);
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

TEST_F(GameWindowOnADesktop, DriveOnADisplayDrivesInTheGameWindowAtOnce)
{
    ASSERT_TRUE(TurnPostProcessingOff(home.Path(), xvfb.Display()));
    Program program(home.Path(), xvfb.Display(), {"--drive"});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    MoveTheTrain(program, xvfb.Display(), Artefact("gamewindow-drive-option", xvfb.Display()));
    EXPECT_EQ(program.Log().find("the main menu is shown"), std::string::npos);
    // The route's track reached the HUD's mini map.
    std::smatch stretches;
    const std::string log = program.Log();
    ASSERT_TRUE(std::regex_search(log, stretches, std::regex(R"(the mini map shows ([0-9]+) track stretches)"))) << log;
    EXPECT_GT(std::stoi(stretches[1].str()), 0);
    // M: map view. The map's ground covers the view and the track's blue bands lie on it.
    // Under load the window can take seconds to draw the map's first frame.
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "m"}), 0);
    const std::string map = Artefact("gamewindow-map", xvfb.Display());
    bool shot = false;
    for (const auto end = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(500ms);
        shot = Screenshot(xvfb.Display(), map);
        if (shot && Near(vosktest::PixelOf(map, 400, 600), 56, 89, 106, 8))
            break;
    }
    ASSERT_TRUE(shot);
    EXPECT_TRUE(Near(vosktest::PixelOf(map, 400, 600), 56, 89, 106, 8)) << vosktest::PixelOf(map, 400, 600);
    // The map's zoom-out button at the view's bottom right, in its installed skin's dark disc.
    EXPECT_TRUE(Near(vosktest::PixelOf(map, 1100, 850), 52, 66, 80, 4)) << vosktest::PixelOf(map, 1100, 850);
    EXPECT_GT(CountNear(map, "rgb(42,0,255)"), 30);
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// The sample session's rule puts a navigation point at the halt by the
// platform: the overlay shows its marker with its caption and distance, drawn
// with the installed icon (the station's blue disc); in map view the marker
// stays, where the map shows the halt's mark.
TEST_F(GameWindowOnADesktop, TheSampleSessionsRuleShowsItsHaltAsAMarkerWithItsIcon)
{
    Program program(home.Path(), xvfb.Display(), {"--drive"});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    ASSERT_TRUE(program.WaitFor(
        [](const std::string& log) {
            return std::regex_search(
                log, std::regex(R"(GameDriverModule> the navigation overlay shows "Sample Halt" at Trackmark [0-9]+ 0\.[0-9]+ km)"));
        },
        90s))
        << program.Log();
    ASSERT_TRUE(TheLoadingScreenWent(program, "driving the sample route")) << program.Log();
    std::this_thread::sleep_for(1500ms);
    const std::string shot = Artefact("gamewindow-navigation-marker", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), shot));
    EXPECT_GT(CountNear(shot, "rgb(47,111,208)"), 60) << "the station icon's disc";
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "m"}), 0);
    std::this_thread::sleep_for(1500ms);
    const std::string map = Artefact("gamewindow-navigation-map", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), map));
    EXPECT_GT(CountNear(map, "rgb(47,111,208)"), 30) << "the marker over the map";
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// Key 1 puts the camera in the diesel's cab: the window shows the cab's
// level floor and desk in its colour and hardly any of the locomotive's
// yellow body, whose cab the eye is in; key 2 goes back outside.
TEST_F(GameWindowOnADesktop, TheCabKeyShowsTheLocomotivesCabInTheGameWindow)
{
    ASSERT_TRUE(TurnPostProcessingOff(home.Path(), xvfb.Display()));
    Program program(home.Path(), xvfb.Display(), {"--drive"});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    ASSERT_TRUE(program.WaitForTheDrive("GameSessionWorld::StartDrive> driving the sample route", 90s))
        << program.Log();
    ASSERT_TRUE(TheLoadingScreenWent(program, "driving the sample route")) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "1"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameCab> in the cab <kuid:-1:990003>", 60s)) << program.Log();
    std::this_thread::sleep_for(1500ms);
    const std::string cab = Artefact("gamewindow-cab", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), cab));
    // (The desk alone: the gravel beside the track, near its colour, now
    // blends into the grass and counts for little.)
    EXPECT_GT(CountNear(cab, "rgb(150,150,140)"), 1024 * 768 / 25);
    EXPECT_LT(CountNear(cab, "rgb(235,200,30)"), 200);
    // The pointer on the throttle's handle (over the desk, left of the middle), pressed and
    // dragged 60 pixels up, opens the throttle by 0.18.
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "280", "548", "mousedown", "1"}), 0);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "280", "518"}), 0);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "280", "488", "mouseup", "1"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameDrivingTrain> the cab's throttle set to 0.18", 60s)) << program.Log();
    // The throttle keys work from the cab.
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "a"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameDriverModule> throttle 0.3", 60s)) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "2"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameCab> out of the cab <kuid:-1:990003>", 60s)) << program.Log();
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// The driving camera starts outside, on the locomotive the sample driver
// sits in: the pointer over the picture's middle hovers it, and a right
// click there opens the driver's order menu at the pointer.
TEST_F(GameWindowOnADesktop, ARightClickOnTheDriversLocomotiveOpensTheDriversOrderMenu)
{
    Program program(home.Path(), xvfb.Display(), {"--drive"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(TheDriveIsShown(program, xvfb.Display())) << program.Log();
    // The window's client area stands at (100, 100), 1024 x 768.
    ASSERT_EQ(Xdotool(xvfb.Display(), {"mousemove", "612", "484"}), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"click", "3"}), 0);
    ASSERT_TRUE(program.WaitForLog("GameDriverModule::OpenVehicleMenu> Sample Driver's order menu for vehicle 0", 30s))
        << program.Log();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Screenshot(xvfb.Display(), Artefact("gamewindow-vehicle-menu", xvfb.Display())));
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

} // namespace

namespace {

// The content manager's asset menu: View in the game on the sample hut opens
// a second game window whose preview shows the hut, its roof in the sun and
// its walls in the ambient light.
// The first game window (it installs the sample content) moved aside, the
// launcher's Manage Content, the asset alone in the content manager's list,
// and the entry of its menu at y (screen pixels; the menu opens at the row).
void ChooseInTheContentMenu(Program& program, const std::string& display, const std::string& kuid, int y)
{
    ASSERT_TRUE(OpenTheGameWindow(program, display)) << program.Log();
    ASSERT_EQ(Xdotool(display, {"search", "--onlyvisible", "--name", "^Vosk - Game$", "windowmove", "%1", "700", "600"}),
              0);
    std::this_thread::sleep_for(500ms);
    // The launcher's caption, then Manage Content (50, 152 - 244, 174 of its client area at 100, 100).
    ASSERT_EQ(Xdotool(display, {"mousemove", "400", "60", "click", "1"}), 0);
    ASSERT_EQ(Xdotool(display, {"mousemove", "247", "263", "click", "1"}), 0);
    ASSERT_TRUE(WaitForWindow(display, "Content Manager", 60s)) << program.Log();
    std::this_thread::sleep_for(1s);
    // The quick search at the right end of the search bar.
    ASSERT_EQ(Xdotool(display, {"mousemove", "700", "111", "click", "1"}), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(Xdotool(display, {"type", "--delay", "30", kuid}), 0);
    ASSERT_TRUE(program.WaitForLog("assets listed for '" + kuid + "'", 30s)) << program.Log();
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Xdotool(display, {"mousemove", "200", "170", "click", "1"}), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(Xdotool(display, {"click", "3"}), 0);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(Xdotool(display, {"mousemove", "278", std::to_string(y), "click", "1"}), 0);
}

TEST_F(GameWindowOnADesktop, ViewInTheGameFromTheContentManagerPreviewsTheAssetInAGameWindow)
{
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    // The menu's last entry, View in the game, on the sample hut.
    ChooseInTheContentMenu(program, xvfb.Display(), "<kuid:-1:990014>", 824);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program.WaitForLog("GameSessionWorld::SwitchTo> previewing the asset", 60s)) << program.Log();
    ASSERT_TRUE(TheLoadingScreenWent(program, "previewing the asset")) << program.Log();
    EXPECT_NE(program.Log().find("VoskApplicationService::OpenGameWindow> the preview of <kuid:-1:990014>"),
              std::string::npos);
    // The preview world's first pictures take a moment.
    const std::string shot = Artefact("gamewindow-preview", xvfb.Display());
    long roof = 0, walls = 0;
    for (int attempt = 0; attempt < 20 && (roof < 2000 || walls < 2000); ++attempt) {
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(Screenshot(xvfb.Display(), shot));
        roof = CountNear(shot, "rgb(165,95,70)");
        walls = CountNear(shot, "rgb(74,43,32)");
    }
    EXPECT_GT(roof, 2000) << "the roof in the sun";
    EXPECT_GT(walls, 2000) << "the walls in the ambient light";
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// Open in driver (the entry above View in the game) on the sample route
// opens a second game window driving that route.
TEST_F(GameWindowOnADesktop, OpenInDriverFromTheContentManagerDrivesTheRouteInAGameWindow)
{
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ChooseInTheContentMenu(program, xvfb.Display(), "<kuid:-1:990011>", 802);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program.WaitForLog("VoskApplicationService::OpenGameWindow> the driver on <kuid:-1:990011>", 60s))
        << program.Log();
    EXPECT_TRUE(program.WaitForTheDrive("GameSessionWorld::StartDrive> driving the sample route", 90s))
        << program.Log();
    EXPECT_TRUE(program.WaitForTheDrive([](const std::string& log) { return !Distances(log).empty(); }, 60s))
        << program.Log();
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// While driving, Save Game in the menu bar's menu opens the save window over
// the drive (its picture taken first, the default name offered); its accept
// saves the drive as a saved-game asset with its thumbnail, the window
// closes and the HUD says so.
TEST_F(GameWindowOnADesktop, SaveGameWhileDrivingOpensTheSaveWindowWhoseAcceptSavesTheDrive)
{
    Program program(home.Path(), xvfb.Display(), {"--drive"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(TheDriveIsShown(program, xvfb.Display())) << program.Log();
    const std::string before = Artefact("gamewindow-before-save", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), before));
    // Menu, then its fifth row (below the separator), Save Game.
    EXPECT_TRUE(ChooseInTheMenuBarsMenu(xvfb.Display(), 135, [&] {
        return program.WaitForLog("GameDrivingDialogs::OpenSaveDialog> offering", 20s);
    })) << program.Log();
    // The window (424 x 153 in the middle of the picture) in the dialog skin's slate.
    const std::string shown = Artefact("gamewindow-save", xvfb.Display());
    const long slateBefore = CountNear(before, "rgb(38,54,64)");
    long gained = 0;
    for (const auto end = std::chrono::steady_clock::now() + 90s; gained <= 20000 && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), shown))
            gained = CountNear(shown, "rgb(38,54,64)") - slateBefore;
    EXPECT_GT(gained, 20000);
    // Its accept, at its bottom left.
    ASSERT_TRUE(ClickInTheGameWindow(xvfb.Display(), 322, 437));
    ASSERT_TRUE(program.WaitForLog("GameDrivingWorld::SaveGame> ", 60s)) << program.Log();
    const std::string log = program.Log();
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(log, saved, std::regex(R"re(GameDrivingWorld::SaveGame> "([^"]+)" saved as <kuid:(-?[0-9]+):([0-9]+)>)re")))
        << log;
    EXPECT_NE(saved[1].str().find("train"), std::string::npos) << "the default name: " << saved[1].str();
    // The session's rule gives its (empty) settings: the save warns of nothing.
    EXPECT_EQ(log.find("ScenarioBehavior::Save"), std::string::npos) << log;
    // The asset's files, as the database keeps its copy of the committed asset.
    bool data = false, thumbnail = false;
    const std::string kuidFolder = "kuid " + saved[2].str() + " " + saved[3].str();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
        if (entry.path().parent_path().filename().string().rfind(kuidFolder, 0) == 0) {
            data = data || entry.path().filename() == "data.save";
            thumbnail = thumbnail || entry.path().filename() == "thumbnail.jpg";
        }
    EXPECT_TRUE(data);
    EXPECT_TRUE(thumbnail);
    // The window is gone and "Game saved." rises over the picture.
    const std::string after = Artefact("gamewindow-saved", xvfb.Display());
    for (const auto end = std::chrono::steady_clock::now() + 90s; gained > 5000 && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), after))
            gained = CountNear(after, "rgb(38,54,64)") - slateBefore;
    EXPECT_LE(gained, 5000) << "the window closed";
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// While driving, the menu bar's Locate Object opens the find-object window
// over the drive: its list shows the drive's objects row under row, a click
// on a row views that object, and the window's cancel closes it.
TEST_F(GameWindowOnADesktop, LocateObjectWhileDrivingListsTheDrivesObjectsWhoseRowIsViewedAndCancelCloses)
{
    Program program(home.Path(), xvfb.Display(), {"--drive"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(TheDriveIsShown(program, xvfb.Display())) << program.Log();
    // Menu, then its sixth row, Locate Object.
    EXPECT_TRUE(ChooseInTheMenuBarsMenu(xvfb.Display(), 157, [&] {
        return program.WaitForLog("GameDriverFindObject::Open> ", 20s);
    })) << program.Log();
    // The window (in the middle of the picture) and its list, 334-622 x 283-477
    // of the picture: its slate fills the list, and the rows' text reaches its
    // lower half, so the rows stand one under another.
    const std::string list = "260x190+440+385", lowerHalf = "260x90+440+480";
    const std::string shown = Artefact("gamewindow-find", xvfb.Display());
    long slate = 0, lowerText = 0;
    for (const auto end = std::chrono::steady_clock::now() + 90s;
         (slate <= 20000 || lowerText <= 100) && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), shown)) {
            slate = CountNearIn(shown, "rgb(22,32,40)", list);
            lowerText = CountNearIn(shown, "rgb(229,229,229)", lowerHalf);
        }
    EXPECT_GT(slate, 20000);
    EXPECT_GT(lowerText, 100) << "rows below the list's first";
    // The first row views its object and the window stays.
    ASSERT_TRUE(ClickInTheGameWindow(xvfb.Display(), 478, 293));
    EXPECT_TRUE(program.WaitForLog("GameDriverFindObject::View> the ", 20s)) << program.Log();
    // Cancel, at the window's bottom right: the list goes.
    ASSERT_TRUE(ClickInTheGameWindow(xvfb.Display(), 681, 543));
    const std::string closed = Artefact("gamewindow-find-closed", xvfb.Display());
    for (const auto end = std::chrono::steady_clock::now() + 90s; slate > 5000 && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), closed))
            slate = CountNearIn(closed, "rgb(22,32,40)", list);
    EXPECT_LE(slate, 5000) << "the window closed";
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

// While driving, the menu bar's Achievements asks the drive's world's
// achievements library (the installation's), whose script opens its window in
// the drive's world: nothing warns, and the window stands over the drive's
// picture in the game window, until Esc closes it.
TEST_F(GameWindowOnADesktop, AchievementsWhileDrivingShowsTheLibrarysWindowOverTheDriveAndEscClosesIt)
{
    // The launcher's Start, then Enter on the main menu's drive tile.
    Program program(home.Path(), xvfb.Display());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(OpenTheGameWindow(program, xvfb.Display())) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"search", "--sync", "--onlyvisible", "--name", "Vosk - Game"}), 0);
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "Return"}), 0);
    ASSERT_TRUE(program.WaitForTheDrive("GameSessionWorld::StartDrive> driving the sample route", 90s))
        << program.Log();
    ASSERT_TRUE(TheLoadingScreenWent(program, "driving the sample route")) << program.Log();
    std::this_thread::sleep_for(1500ms);
    const std::string before = Artefact("gamewindow-before-achievements", xvfb.Display());
    ASSERT_TRUE(Screenshot(xvfb.Display(), before));
    // Menu, then its fourth row, Achievements.
    EXPECT_TRUE(ChooseInTheMenuBarsMenu(xvfb.Display(), 105, [&] {
        return program.WaitForLog("GameAchievements::ShowMainWindow>", 20s);
    })) << program.Log();
    ASSERT_TRUE(program.WaitForLog("GameAchievements::ShowMainWindow> the achievements library <kuid:447264:1000> showed its window", 30s))
        << program.Log();
    const std::string log = program.Log();
    EXPECT_EQ(log.find("GameAchievements::ShowMainWindow> no achievements library"), std::string::npos) << log;
    EXPECT_EQ(log.find("called before user interface initialised"), std::string::npos) << log;
    // The window's page (400 x 250 pixels, but for its two lines of text) in the installed
    // dialog skin's slate over the drive.
    const std::string shown = Artefact("gamewindow-achievements", xvfb.Display());
    const long slateBefore = CountNear(before, "rgb(38,54,64)");
    long gained = 0;
    for (const auto end = std::chrono::steady_clock::now() + 90s; gained <= 60000 && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), shown))
            gained = CountNear(shown, "rgb(38,54,64)") - slateBefore;
    EXPECT_GT(gained, 60000);
    // The window opened last holds the focus: Esc closes it and the drive goes on; the next Esc
    // is the driver's, who leaves the drive.
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "Escape"}), 0);
    const std::string closed = Artefact("gamewindow-achievements-closed", xvfb.Display());
    for (const auto end = std::chrono::steady_clock::now() + 90s; gained > 10000 && std::chrono::steady_clock::now() < end;)
        if (Screenshot(xvfb.Display(), closed))
            gained = CountNear(closed, "rgb(38,54,64)") - slateBefore;
    EXPECT_LE(gained, 10000) << "the window's page is gone";
    EXPECT_EQ(program.Log().find("GameDriverModule::OnKey> leaving the drive"), std::string::npos) << program.Log();
    ASSERT_EQ(Xdotool(xvfb.Display(), {"key", "Escape"}), 0);
    EXPECT_TRUE(program.WaitForLog("GameDriverModule::OnKey> leaving the drive", 20s)) << program.Log();
    program.Terminate();
    EXPECT_EQ(program.WaitForExit(60s), 0) << program.Log();
}

} // namespace
