// The program itself, run as a child process with a home of its own.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include <cctype>
#include <cstdio>
#include <thread>

namespace {

using apptest::DataRoot;
using apptest::Entries;
using apptest::LogMessages;
using apptest::ProgramRun;
using apptest::RunProgram;
using apptest::TempFolder;

const std::vector<std::string> kShutdownLines = {
    "Stopping Tessary thread...",       "Flushing Holvar Asset Database...", "Stopping tessary listings...",
    "Closing network connections...",   "Suspending HolvarWorker...",        "Suspending CXWorkerHost...",
    "Closing Holvar Asset Database...", "Removing HolvarWorker tasks...",    "Terminating...",
};

ProgramRun Vosk(const std::vector<std::string>& args, const std::string& home)
{
    return RunProgram(VOSK_PROGRAM_PATH, args, home);
}

// The shutdown lines as they appear among the messages, in their order.
std::vector<std::string> ShutdownLinesIn(const std::vector<std::string>& messages)
{
    std::vector<std::string> found;
    for (const std::string& message : messages)
        if (std::find(kShutdownLines.begin(), kShutdownLines.end(), message) != kShutdownLines.end())
            found.push_back(message);
    return found;
}

// "build ", 8 characters from 0-9 and a-y, then a decimal sequence number.
bool IsNewFolderName(const std::string& name)
{
    if (name.size() < 15 || name.rfind("build ", 0) != 0)
        return false;
    for (size_t i = 6; i < 14; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && !(name[i] >= 'a' && name[i] <= 'y'))
            return false;
    for (size_t i = 14; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::vector<std::string> BuildFolders(const std::string& home)
{
    std::vector<std::string> folders;
    for (const std::string& name : Entries(DataRoot(home)))
        if (name.rfind("build ", 0) == 0)
            folders.push_back(name);
    return folders;
}

TEST(AppProgram, EchoAndQuitLogsHelloShutsDownInOrderAndExitsZero)
{
    TempFolder home;
    const ProgramRun run = Vosk({"--echo", "hello", "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> messages = LogMessages(run.err);
    const auto hello = std::find(messages.begin(), messages.end(), "hello");
    ASSERT_NE(hello, messages.end()) << run.err;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "hello"), 1);
    // Every shutdown line, once, in order, after the commands ran.
    EXPECT_EQ(ShutdownLinesIn(messages), kShutdownLines) << run.err;
    const auto first = std::find(messages.begin(), messages.end(), kShutdownLines.front());
    EXPECT_LT(hello, first);
    EXPECT_EQ(messages.back(), "Terminating...");
}

using apptest::EndpointClient;

const char kVersionReply[] =
    "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n";

// The time of an engine log line ("  0:4.241"), in seconds; -1 when it has none.
double LineSeconds(const std::string& err, const std::string& message)
{
    const size_t at = err.find(" : " + message);
    if (at == std::string::npos)
        return -1;
    const size_t lineStart = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    const std::string line = err.substr(lineStart, at - lineStart);
    unsigned minutes = 0;
    double seconds = 0;
    char level[8] = {};
    unsigned thread = 0;
    if (std::sscanf(line.c_str(), "%*c %x %7s %u:%lf", &thread, level, &minutes, &seconds) != 4)
        return -1;
    return minutes * 60.0 + seconds;
}

// Without "quit" the program keeps its loop and its endpoint running: a
// client finds the port in the database's inter-process record and is
// answered at once, until a stop signal shuts the program down cleanly.
TEST(AppProgram, WithoutQuitItServesTheEndpointUntilAStopSignalEndsItCleanly)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TempFolder home;
        apptest::RunningProgram vosk(VOSK_PROGRAM_PATH, {"--echo", "hello"}, home.Path());
        ASSERT_TRUE(vosk.Started());
        const uint32_t port = apptest::WaitForCommandPort(vosk, home.Path(), 30000);
        ASSERT_NE(port, 0u) << vosk.Err();

        const auto connecting = std::chrono::steady_clock::now();
        EndpointClient client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Ask("version\r\n"), kVersionReply);
        const double first =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connecting).count();
        // Each reply is one write with TCP_NODELAY: no delayed-acknowledgement
        // stall (about 40 ms a reply when it came in two writes).
        double slowest = 0;
        double total = 0;
        const int kAsks = 20;
        for (int i = 0; i < kAsks; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const std::string reply = client.Ask("version\n");
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ASSERT_EQ(reply, kVersionReply);
            slowest = std::max(slowest, ms);
            total += ms;
        }
        ::testing::Test::RecordProperty("version_reply_mean_us", int(total * 1000 / kAsks));
        ::testing::Test::RecordProperty("version_reply_slowest_us", int(slowest * 1000));
        ::testing::Test::RecordProperty("version_first_reply_with_connect_us", int(first * 1000));
        std::printf("version reply: first (with the connect) %.3f ms, then mean %.3f ms, slowest %.3f ms over %d\n",
                    first, total / kAsks, slowest, kAsks);
        EXPECT_LT(first, 1000.0);
        // Generous for loaded machines; the stall it guards against is 40 ms a reply.
        EXPECT_LT(total, 20.0 * kAsks) << "mean " << total / kAsks << " ms";

        vosk.Signal(signal);
        EXPECT_EQ(vosk.Wait(30000), 0) << vosk.Err();
        const std::vector<std::string> messages = LogMessages(vosk.Err());
        const std::string received = std::string("AppMessageLoop> ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                     " received; the program ends";
        const auto stop = std::find(messages.begin(), messages.end(), received);
        ASSERT_NE(stop, messages.end()) << vosk.Err();
        EXPECT_NE(std::find(messages.begin(), stop, "hello"), stop);
        EXPECT_EQ(ShutdownLinesIn(std::vector<std::string>(stop, messages.end())), kShutdownLines) << vosk.Err();
        EXPECT_EQ(messages.back(), "Terminating...");
        // Lines carry their time since start: the stop came after the replies.
        EXPECT_GT(LineSeconds(vosk.Err(), received), 0.0) << vosk.Err();
        // The endpoint is gone: the record no longer names a port.
        DatabaseIPCRecord record{};
        if (apptest::ReadDatabaseRecord(home.Path(), apptest::OnlyUserDataFolder(home.Path()), record)) {
            EXPECT_EQ(record.commandPort, 0u);
        }
    }
}

// The endpoint is up before the command line runs: a client that waits on
// the record is answered while the start-up commands still run.
TEST(AppProgram, TheEndpointAnswersWhileTheStartUpCommandsRun)
{
    TempFolder home;
    apptest::RunningProgram vosk(VOSK_PROGRAM_PATH, {"--holvarutil", "wait 2", "--quit"}, home.Path());
    ASSERT_TRUE(vosk.Started());
    const uint32_t port = apptest::WaitForCommandPort(vosk, home.Path(), 30000);
    ASSERT_NE(port, 0u) << vosk.Err();
    EndpointClient client(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Ask("version\r\n"), kVersionReply);
    EXPECT_EQ(vosk.Wait(30000), 0) << vosk.Err();
    // The shutdown came after the commands, through the usual steps.
    EXPECT_EQ(ShutdownLinesIn(LogMessages(vosk.Err())), kShutdownLines) << vosk.Err();
}

// A stop signal during a long start-up command ends it early: the program
// shuts down cleanly within a second or so instead of waiting it out.
TEST(AppProgram, AStopSignalDuringTheStartUpCommandsEndsThemEarly)
{
    TempFolder home;
    apptest::RunningProgram vosk(VOSK_PROGRAM_PATH, {"--holvarutil", "wait 60"}, home.Path());
    ASSERT_NE(apptest::WaitForCommandPort(vosk, home.Path(), 30000), 0u) << vosk.Err();
    const auto signalled = std::chrono::steady_clock::now();
    vosk.Signal(SIGTERM);
    EXPECT_EQ(vosk.Wait(30000), 0) << vosk.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
    const std::vector<std::string> messages = LogMessages(vosk.Err());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "AppMessageLoop> SIGTERM received; the program ends"),
              messages.end())
        << vosk.Err();
    EXPECT_EQ(ShutdownLinesIn(messages), kShutdownLines) << vosk.Err();
}

// A standard error whose reader has gone does not end the program: its log
// lines just fail, and a stop signal still shuts it down cleanly.
TEST(AppProgram, AClosedStandardErrorDoesNotEndTheProgram)
{
    TempFolder home;
    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    std::vector<std::string> env = apptest::ProgramEnvironment(home.Path());
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = VOSK_PROGRAM_PATH;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    ::close(errPipe[0]); // nobody reads what it logs

    // It runs on: its endpoint comes up and is published.
    uint32_t port = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port == 0 && std::chrono::steady_clock::now() < deadline && ::kill(pid, 0) == 0) {
        DatabaseIPCRecord record{};
        const std::string folder = apptest::OnlyUserDataFolder(home.Path());
        if (!folder.empty() && apptest::ReadDatabaseRecord(home.Path(), folder, record) &&
            record.owner == uint32_t(pid))
            port = record.commandPort;
        if (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(port, 0u);
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto waitDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < waitDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Log lines carry their level: progress lines are "Prog", a fatal error
// "Err", what was asked to be logged a warning.
TEST(AppProgram, LogLinesCarryTheirLevel)
{
    TempFolder home;
    const ProgramRun run = Vosk({"--echo", "hello", "--quit"}, home.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto levelOf = [&](const std::string& message) {
        const size_t at = run.err.find(" : " + message + "\r\n");
        if (at == std::string::npos)
            return std::string("missing");
        const size_t lineStart = run.err.rfind('\n', at) == std::string::npos ? 0 : run.err.rfind('\n', at) + 1;
        return run.err.substr(lineStart + 11, 4);
    };
    for (const std::string& line : kShutdownLines)
        EXPECT_EQ(levelOf(line), "Prog") << line;
    EXPECT_EQ(levelOf("hello"), "Warn");

    const ProgramRun failed = Vosk({"--quit"}, "");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(" Err "), std::string::npos) << failed.err;
}

TEST(AppProgram, FirstStartMakesTheUserDataFolderAndItsEntryTheSecondReusesThem)
{
    TempFolder home;
    ASSERT_EQ(Vosk({"--quit"}, home.Path()).status, 0);
    const std::vector<std::string> first = BuildFolders(home.Path());
    ASSERT_EQ(first.size(), 1u);
    // "build ", 8 characters from 0-9 and a-y, then the sequence number.
    EXPECT_TRUE(IsNewFolderName(first[0])) << first[0];
    const std::string folder = DataRoot(home.Path()) + "/" + first[0];
    const std::string map = apptest::ReadFile(DataRoot(home.Path()) + "/userdata-redirect-map.txt");
    EXPECT_NE(map.find(folder), std::string::npos) << map;
    // The folder is usable: the write test left nothing behind but the
    // mark that says the program made it; the rest is the database's layout
    // and the database it wrote when it closed.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"assets.hdx", "backups", "cache", "editing", "libraries",
                                                         "local", "original", "packages", "vosk-user-data.marker"}));

    ASSERT_EQ(Vosk({"--quit"}, home.Path()).status, 0);
    EXPECT_EQ(BuildFolders(home.Path()), first);
    EXPECT_EQ(apptest::ReadFile(DataRoot(home.Path()) + "/userdata-redirect-map.txt"), map);
}

TEST(AppProgram, StartsWithEmptySettingsWhenTheFileIsMissingOrUnreadable)
{
    TempFolder home;
    const std::string settingsFolder = home / ".cache/com.q8mgames.vosk";
    const ProgramRun missing = Vosk({"--quit"}, home.Path());
    EXPECT_EQ(missing.status, 0) << missing.err;
    // The folder is made for the file; loading writes nothing.
    EXPECT_TRUE(std::filesystem::is_directory(settingsFolder));
    EXPECT_FALSE(std::filesystem::exists(settingsFolder + "/vosk-settings.dat"));

    apptest::WriteFile(settingsFolder + "/vosk-settings.dat", std::string("\x01\x02{{{ not a tree", 16));
    const ProgramRun malformed = Vosk({"--echo", "still here", "--quit"}, home.Path());
    EXPECT_EQ(malformed.status, 0) << malformed.err;
    const std::vector<std::string> messages = LogMessages(malformed.err);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "still here"), messages.end());
}

TEST(AppProgram, WithoutAUserDataFolderItEndsWithTheFatalErrorAndExitCodeOne)
{
    // No home: no local data folder, so no user data folder.
    const ProgramRun run = Vosk({"--echo", "hello", "--quit"}, "");
    EXPECT_EQ(run.status, 1);
    // The box went through the window layer (the headless driver adds the
    // button pressed) and says why no folder could be used.
    EXPECT_NE(run.err.find("Error: Failed to locate necessary resource files: there is no folder for user data: HOME "
                           "is not set to a folder and XDG_DATA_HOME names none, or Q8M Games/Vosk cannot be made "
                           "in it [OK]\n"),
              std::string::npos)
        << run.err;
    // Nothing after the failure ran: no command, no shutdown.
    const std::vector<std::string> messages = LogMessages(run.err);
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "hello"), messages.end());
    EXPECT_TRUE(ShutdownLinesIn(messages).empty());
}

} // namespace

namespace {

// The start-up commands of the command-line utility run through its
// interpreter and their report replaces the out file.
TEST(AppProgramCommands, HolvarUtilAndScriptFileWriteTheirReportToTheOutFile)
{
    TempFolder home;
    const std::string out = home.Path() + "/out.txt";
    ProgramRun run = Vosk({"--holvarutil", "version", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(out), "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n");

    // The script file runs first, then the command; capital Quit is no option.
    const std::string script = home.Path() + "/script.txt";
    apptest::WriteFile(script, "echo from the file\r\nhelpme\r\n");
    run = Vosk({"--scriptfile", script, "--holvarutil", "echo after", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 1) << run.err; // the report has an error
    const std::string report = apptest::ReadFile(out);
    EXPECT_LT(report.find("+ <NULL> : from the file \r\n"), report.find("+ <NULL> : after \r\n")) << report;
    EXPECT_NE(report.find("- <NULL> : Invalid argument specified: helpme\r\n"), std::string::npos);
    EXPECT_NE(report.find("OK (1 Errors, 0 Warnings)\r\n"), std::string::npos);

    // An out file that is a planted link is replaced, never written through.
    const std::string victim = home.Path() + "/victim.txt";
    apptest::WriteFile(victim, "keep");
    std::filesystem::remove(out);
    std::filesystem::create_symlink(victim, out);
    run = Vosk({"--holvarutil", "version", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_NE(apptest::ReadFile(out).find("+ <NULL> : Build 76401\r\n"), std::string::npos);
}

// With "kobtask" the commands run in task windows of their own: start-up
// does not wait for them, their output and errors stay in those windows, and
// the out file gets an empty report.
TEST(AppProgramCommands, KobtaskRunsTheCommandsInTheirOwnTaskWindows)
{
    TempFolder home;
    const std::string out = home.Path() + "/out.txt";
    const std::string script = home.Path() + "/script.txt";
    apptest::WriteFile(script, "echo from the file\r\nhelpme\r\n");
    const ProgramRun run =
        Vosk({"--kobtask", "--scriptfile", script, "--holvarutil", "helpme", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(out), "OK (0 Errors, 0 Warnings)\r\n");
    EXPECT_EQ(run.err.find("not available yet"), std::string::npos) << run.err;
}

// Echo, a utility command and its report in one run.
TEST(AppProgramCommands, EchoWithAUtilityCommandLogsHelloWritesTheReportAndExitsZero)
{
    TempFolder home;
    const std::string out = home.Path() + "/out.txt";
    const ProgramRun run = Vosk({"--echo", "hello", "--holvarutil", "version", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> messages = LogMessages(run.err);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "hello"), 1) << run.err;
    const std::string report = apptest::ReadFile(out);
    const std::string end = "OK (0 Errors, 0 Warnings)\r\n";
    ASSERT_GE(report.size(), end.size()) << report;
    EXPECT_EQ(report.substr(report.size() - end.size()), end) << report;
    EXPECT_NE(report.find("+ <NULL> : Build 76401\r\n"), std::string::npos) << report;
}

} // namespace

namespace {

// A user data folder that cannot be used is named in the error, with why.
TEST(AppProgram, AnUnusableUserDataFolderIsNamedInTheFatalError)
{
    TempFolder home;
    ASSERT_EQ(Vosk({"--quit"}, home.Path()).status, 0);
    const std::string folder = apptest::OnlyUserDataFolder(home.Path());
    ASSERT_FALSE(folder.empty());
    // The installation's entry now names the home folder itself.
    const std::string mapPath = DataRoot(home.Path()) + "/userdata-redirect-map.txt";
    std::string map = apptest::ReadFile(mapPath);
    const size_t at = map.find(folder);
    ASSERT_NE(at, std::string::npos) << map;
    map.replace(at, folder.size(), home.Path());
    apptest::WriteFile(mapPath, map);

    const ProgramRun run = Vosk({"--echo", "hello", "--quit"}, home.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Error: Failed to locate necessary resource files: " + home.Path() +
                           " is the root or home folder, which cannot hold the user data [OK]\n"),
              std::string::npos)
        << run.err;
}

// With "quit" the exit code says whether the start-up commands' report was
// clean and written.
TEST(AppProgramCommands, WithQuitTheExitCodeIsOneWhenTheReportHasAnErrorOrCannotBeWritten)
{
    TempFolder home;
    const std::string out = home.Path() + "/out.txt";
    const std::string missingFolder = home.Path() + "/no such folder/out.txt";
    const std::string script = home.Path() + "/good.txt";
    apptest::WriteFile(script, "version\r\n");
    const struct
    {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--echo", "hello", "--quit"}, 0},
        {{"--holvarutil", "version", "--quit"}, 0},
        {{"--holvarutil", "version", "--outfile", out, "--quit"}, 0},
        {{"--scriptfile", script, "--outfile", out, "--quit"}, 0},
        {{"--holvarutil", "nosuchcommand", "--quit"}, 1},
        {{"--holvarutil", "nosuchcommand", "--outfile", out, "--quit"}, 1},
        {{"--scriptfile", home.Path() + "/missing.txt", "--quit"}, 1},
        {{"--holvarutil", "version", "--outfile", missingFolder, "--quit"}, 1},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        const ProgramRun run = Vosk(c.args, home.Path());
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
    }
}

// A script file runs as a batch of its lines: the report holds the lines'
// echoes and results, and no line for the file itself.
TEST(AppProgramCommands, AScriptFileReportHoldsItsLinesOnly)
{
    TempFolder home;
    const std::string out = home.Path() + "/out.txt";
    const std::string script = home.Path() + "/script.txt";
    apptest::WriteFile(script, "version\r\necho done\r\n");
    const ProgramRun run = Vosk({"--scriptfile", script, "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(out), "; <NULL> : version\r\n+ <NULL> : Build 76401\r\n; <NULL> : echo \"done\"\r\n"
                                      "+ <NULL> : done \r\nOK (0 Errors, 0 Warnings)\r\n");

    const ProgramRun missing =
        Vosk({"--scriptfile", home.Path() + "/missing.txt", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(apptest::ReadFile(out), "- <NULL> : Specified batch file does not exist: \"" + home.Path() +
                                          "/missing.txt\"\r\nOK (1 Errors, 0 Warnings)\r\n");
}

// "setinstallationdatapath" makes the folder and records it as this
// installation's user data folder, which this run and the next use.
TEST(AppProgramCommands, SetInstallationDataPathMovesTheUserDataFolder)
{
    TempFolder home;
    const std::string chosen = home.Path() + "/my data/vosk";
    const ProgramRun run = Vosk({"--setinstallationdatapath", chosen, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    EXPECT_TRUE(std::filesystem::exists(chosen + "/assets.hdx")) << run.err;
    EXPECT_TRUE(BuildFolders(home.Path()).empty());
    const std::string map = apptest::ReadFile(DataRoot(home.Path()) + "/userdata-redirect-map.txt");
    EXPECT_NE(map.find(chosen), std::string::npos) << map;

    // The next start finds it through the map.
    std::filesystem::remove(chosen + "/assets.hdx");
    ASSERT_EQ(Vosk({"--quit"}, home.Path()).status, 0);
    EXPECT_TRUE(std::filesystem::exists(chosen + "/assets.hdx"));
    EXPECT_TRUE(BuildFolders(home.Path()).empty());

    // The home folder itself is refused and changes nothing.
    const ProgramRun refused = Vosk({"--setinstallationdatapath", home.Path(), "--quit"}, home.Path());
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.err.find("AppParseCommandLine> the data path cannot be set to '" + home.Path() + "'"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(apptest::ReadFile(DataRoot(home.Path()) + "/userdata-redirect-map.txt"), map);
}

// Waits until the running program's standard error holds the text.
bool WaitForErrText(apptest::RunningProgram& program, const std::string& text, int timeoutMillis)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (std::chrono::steady_clock::now() < deadline) {
        if (program.Err().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A second program on the same user data folder says that it waits for the
// first, goes on once the first has ended, and gives up on a stop signal.
TEST(AppProgram, ASecondProgramOnTheSameFolderSaysItIsWaiting)
{
    TempFolder home;
    apptest::RunningProgram first(VOSK_PROGRAM_PATH, {}, home.Path());
    ASSERT_NE(apptest::WaitForCommandPort(first, home.Path(), 30000), 0u) << first.Err();
    const std::string waiting = "is in use by another program (process " + std::to_string(first.Pid()) +
                                "); waiting for that program to end (Ctrl-C gives up)";

    apptest::RunningProgram second(VOSK_PROGRAM_PATH, {"--echo", "second", "--quit"}, home.Path());
    ASSERT_TRUE(WaitForErrText(second, waiting, 30000)) << second.Err();
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30000), 0) << first.Err();
    EXPECT_EQ(second.Wait(30000), 0) << second.Err();
    const std::vector<std::string> messages = LogMessages(second.Err());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "second"), messages.end()) << second.Err();

    // A waiting program that is told to stop ends at once.
    apptest::RunningProgram third(VOSK_PROGRAM_PATH, {}, home.Path());
    ASSERT_NE(apptest::WaitForCommandPort(third, home.Path(), 30000), 0u) << third.Err();
    apptest::RunningProgram fourth(VOSK_PROGRAM_PATH, {"--quit"}, home.Path());
    ASSERT_TRUE(WaitForErrText(fourth, "is in use by another program (process " + std::to_string(third.Pid()), 30000))
        << fourth.Err();
    fourth.Signal(SIGINT);
    EXPECT_EQ(fourth.Wait(30000), 1) << fourth.Err();
    EXPECT_NE(fourth.Err().find("Stopped while waiting for the asset database.\n"), std::string::npos);
    third.Signal(SIGTERM);
    EXPECT_EQ(third.Wait(30000), 0) << third.Err();
}

// A program waiting for another's database leaves the script libraries in
// their shared user data folder alone until the other has ended: a rebuild
// meanwhile would delete the libraries the other is compiling.
TEST(AppProgram, AProgramWaitingForTheDatabaseRebuildsNoScriptLibraries)
{
    TempFolder home;
    apptest::RunningProgram first(VOSK_PROGRAM_PATH, {}, home.Path());
    ASSERT_NE(apptest::WaitForCommandPort(first, home.Path(), 30000), 0u) << first.Err();
    ASSERT_TRUE(WaitForErrText(first, "RecompileScripts> Done compiling base game scripts", 60000)) << first.Err();
    const std::vector<std::string> folders = BuildFolders(home.Path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string library = DataRoot(home.Path()) + "/" + folders[0] + "/libraries/gs.gsl";
    ASSERT_TRUE(std::filesystem::exists(library));
    // A missing library makes the next check rebuild them all.
    std::filesystem::remove(library);
    apptest::RunningProgram second(VOSK_PROGRAM_PATH, {}, home.Path());
    ASSERT_TRUE(WaitForErrText(second, "waiting for that program to end", 30000)) << second.Err();
    EXPECT_FALSE(WaitForErrText(second, "RecompileScripts>", 1500)) << second.Err();
    EXPECT_FALSE(std::filesystem::exists(library));

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30000), 0) << first.Err();
    // Then it rebuilds them.
    EXPECT_TRUE(WaitForErrText(second, "RecompileScripts> Done compiling base game scripts", 60000)) << second.Err();
    EXPECT_TRUE(std::filesystem::exists(library));
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(30000), 0) << second.Err();
}

// "--help", "-h" and "--version" print and end at once; wrong arguments are
// named on the log.
TEST(AppProgram, HelpAndVersionPrintAndEndWrongArgumentsAreNamed)
{
    TempFolder home;
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun run = Vosk({option}, home.Path());
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out.rfind("Vosk 4.2, build 76401\n", 0), 0u) << run.out;
        for (const char* text : {"  --echo <value>", "Writes the supplied text to the log.", "  --quit ",
                                 "Causes the application to exit after processing the command-line.",
                                 "  --setinstallationdatapath <value>",
                                 "Reconfigure the data path for this installation.", "--help, -h", "--version"})
            EXPECT_NE(run.out.find(text), std::string::npos) << option << ": " << text;
    }
    const ProgramRun version = Vosk({"--version"}, home.Path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Vosk 4.2, build 76401\n");
    // Nothing started: no user data folder was made.
    EXPECT_FALSE(std::filesystem::exists(DataRoot(home.Path())));

    // A value is not an option: this echoes "--help".
    const ProgramRun echoed = Vosk({"--echo", "--help", "--quit"}, home.Path());
    EXPECT_EQ(echoed.status, 0);
    const std::vector<std::string> echoedMessages = LogMessages(echoed.err);
    EXPECT_NE(std::find(echoedMessages.begin(), echoedMessages.end(), "--help"), echoedMessages.end()) << echoed.err;

    const ProgramRun wrong = Vosk({"--Quit", "-q", "stray", "--echo", "a", "--echo", "b", "--quit"}, home.Path());
    EXPECT_EQ(wrong.status, 0);
    const std::vector<std::string> messages = LogMessages(wrong.err);
    for (const char* line : {"AppParseCommandLine> unknown option '--Quit' is ignored (--help lists the options)",
                             "AppParseCommandLine> unknown option '-q' is ignored (--help lists the options)",
                             "AppParseCommandLine> argument 'stray' is not an option and is ignored",
                             "AppParseCommandLine> option '--echo' is given again; only its first use counts"})
        EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line << "\n" << wrong.err;
    EXPECT_NE(std::find(messages.begin(), messages.end(), "a"), messages.end());
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "b"), messages.end());

    const ProgramRun noValue = Vosk({"--quit", "--echo"}, home.Path());
    EXPECT_NE(noValue.err.find("AppParseCommandLine> option '--echo' needs a value and is ignored"), std::string::npos)
        << noValue.err;
}

} // namespace

// The start-up repair: a dropped-in asset folder is in the database before
// the start-up commands run, and a stray file is moved to the trash.
TEST(AppProgramCommands, RepairDatabaseAtStartUpImportsADroppedInAssetAndMovesAStrayFileAside)
{
    TempFolder home;
    ASSERT_EQ(Vosk({"--quit"}, home.Path()).status, 0);
    const std::vector<std::string> folders = BuildFolders(home.Path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string user = DataRoot(home.Path()) + "/" + folders[0];
    std::filesystem::create_directories(user + "/local/hash-00/dropped");
    apptest::WriteFile(user + "/local/hash-00/dropped/config.txt",
                       "kuid <kuid:400:104>\nkind \"scenery\"\nusername \"Dropped In\"\nholvar-build 3.5\n");
    apptest::WriteFile(user + "/local/hash-00/stray.bin", "not an asset");
    const std::string out = home.Path() + "/out.txt";

    ProgramRun run = Vosk({"--repairdatabase", "--holvarutil", "status <kuid:400:104>", "--outfile", out, "--quit"},
               home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = apptest::ReadFile(out);
    EXPECT_NE(report.find("Dropped In"), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(user + "/local/hash-00/stray.bin"));
    bool trashed = false;
    for (const auto& item : std::filesystem::recursive_directory_iterator(user + "/backups"))
        trashed = trashed || item.path().filename() == "stray.bin";
    EXPECT_TRUE(trashed);
    const std::vector<std::string> messages = LogMessages(run.err);
    // The level is the one the database asks for, the built-ins level at least.
    bool summary = false;
    for (const std::string& message : messages)
        summary = summary || (message.rfind("Repaired the asset database at level ", 0) == 0 &&
                              message.find(": 0 warning(s), 1 error(s)") != std::string::npos);
    EXPECT_TRUE(summary) << run.err;
    EXPECT_EQ(run.err.find("not available"), std::string::npos) << run.err;
}

namespace {

// A fresh home whose user data folder (made by a first start) holds a
// scenery asset, <kuid:400:105>, whose script uses a core class.
std::string HomeWithScriptedAsset(const std::string& home, const std::string& script)
{
    if (Vosk({"--quit"}, home).status != 0)
        return "";
    const std::vector<std::string> folders = BuildFolders(home);
    if (folders.size() != 1)
        return "";
    const std::string asset = DataRoot(home) + "/" + folders[0] + "/local/hash-00/probe";
    std::filesystem::create_directories(asset);
    apptest::WriteFile(asset + "/config.txt", "kuid <kuid:400:105>\nkind \"scenery\"\nusername \"Script Probe\"\n"
                                              "holvar-build 3.5\ncategory-class \"BD\"\ncategory-era \"1950s\"\n"
                                              "script \"probe\"\nclass \"Probe\"\n"
                                              "mesh-table\n{\n  default\n  {\n    mesh \"probe.im\"\n"
                                              "    auto-create 1\n  }\n}\n");
    apptest::WriteFile(asset + "/probe.im", "");
    apptest::WriteFile(asset + "/probe.gs", script);
    return asset;
}

const char* const kGoodScript = "include \"kuid.gs\"\nclass Probe { public KUID k; public KUID Get() { return k; } };\n";

} // namespace

// The program's script system is ready once every native the system classes
// link against is registered: validation compiles an asset's script against
// them, passes a sound one and names the error of a broken one.
// A new user's first start: the start-up repair registers the installation's
// built-in "base" package, so the want-save prompt's control set is there as
// a built-in asset, read from the installation without writing into it.
TEST(AppProgramCommands, TheFirstStartsRepairRegistersTheBuiltInBasePackage)
{
    TempFolder home;
    const std::string base = std::string(VOSK_SOURCE_DIR) + "/data/builtin/base";
    auto listing = [&base] {
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(base))
            files.push_back(item.path().string());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> before = listing();
    const std::string out = home.Path() + "/out.txt";
    ProgramRun run =
        Vosk({"--repairdatabase", "--holvarutil", "status <kuid:401543:1102>", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = apptest::ReadFile(out);
    const size_t line = report.find("+ <kuid:401543:1102> : ");
    ASSERT_NE(line, std::string::npos) << report;
    // The letters E, I, A, B, ...: installed (I) and built in (B).
    const std::string letters = report.substr(line + 23, 4);
    EXPECT_EQ(letters[1], 'I') << report;
    EXPECT_EQ(letters[3], 'B') << report;
    EXPECT_NE(report.find(" : CS : Prompt Keys"), std::string::npos) << report;
    EXPECT_EQ(listing(), before) << "nothing written into the installation";
}

TEST(AppProgramCommands, ValidateCompilesTheAssetsScriptAgainstTheSystemClasses)
{
    const struct
    {
        const char* name;
        const char* script;
        bool sound;
    } cases[] = {
        {"sound", kGoodScript, true},
        {"broken", "include \"kuid.gs\"\nclass Probe { public KUID k; int Get( };\n", false},
    };
    for (const auto& c : cases) {
        TempFolder home;
        ASSERT_FALSE(HomeWithScriptedAsset(home.Path(), c.script).empty()) << c.name;
        const std::string out = home.Path() + "/out.txt";
        const ProgramRun run =
            Vosk({"--repairdatabase", "--holvarutil", "validate <kuid:400:105>", "--outfile", out, "--quit"}, home.Path());
        const std::string report = apptest::ReadFile(out);
        EXPECT_NE(report.find("Compiling script 'probe.gs' for asset <kuid:400:105>"), std::string::npos)
            << c.name << "\n" << report;
        EXPECT_EQ(report.find("unable to initialise script system"), std::string::npos) << c.name << "\n" << report;
        EXPECT_EQ(run.err.find("Unable to link system classes"), std::string::npos) << c.name << "\n" << run.err;
        // Looking for an include in the asset's own folder first is no error.
        EXPECT_EQ(report.find("while attempting to open"), std::string::npos) << c.name << "\n" << report;
        EXPECT_EQ(report.find("OK (0 Errors") != std::string::npos, c.sound) << c.name << "\n" << report;
        EXPECT_EQ(run.status, c.sound ? 0 : 1) << c.name << "\n" << report;
    }
}

// A fresh folder compiles the core scripts at start-up while the command
// line's prebuild already waits for them: an asset's script that uses a core
// class must never be linked before the classes and natives are. The runs go
// side by side, each on a folder of its own, so that start-up and command race.
TEST(AppProgramCommands, PrebuildOnFreshFoldersNeverLinksAnAssetScriptBeforeTheClasses)
{
    constexpr int kRuns = 50;
    constexpr int kSideBySide = 10;
    std::vector<std::unique_ptr<TempFolder>> homes;
    for (int i = 0; i < kRuns; ++i)
        homes.push_back(std::make_unique<TempFolder>());
    const auto sideBySide = [&](const std::function<void(int)>& step) {
        for (int first = 0; first < kRuns; first += kSideBySide) {
            std::vector<std::thread> batch;
            for (int i = first; i < std::min(kRuns, first + kSideBySide); ++i)
                batch.emplace_back(step, i);
            for (std::thread& t : batch)
                t.join();
        }
    };
    std::vector<std::string> assets(kRuns);
    sideBySide([&](int i) { assets[size_t(i)] = HomeWithScriptedAsset(homes[size_t(i)]->Path(), kGoodScript); });
    for (int i = 0; i < kRuns; ++i)
        ASSERT_FALSE(assets[size_t(i)].empty()) << i;
    std::vector<ProgramRun> runs(kRuns);
    sideBySide([&](int i) {
        const std::string home = homes[size_t(i)]->Path();
        runs[size_t(i)] =
            Vosk({"--repairdatabase", "--holvarutil", "prebuild", "--outfile", home + "/out.txt", "--quit"}, home);
    });
    int linkFailures = 0;
    for (int i = 0; i < kRuns; ++i) {
        const ProgramRun& run = runs[size_t(i)];
        const std::string report = apptest::ReadFile(homes[size_t(i)]->Path() + "/out.txt");
        const bool failed =
            run.err.find("Unable to link") != std::string::npos || report.find("Unable to link") != std::string::npos;
        linkFailures += failed ? 1 : 0;
        EXPECT_FALSE(failed) << i << "\n" << run.err << "\n" << report;
        // The scripted asset and the base package's prompt keys and vegetation render plug-in.
        EXPECT_NE(report.find("Precached 3 assets"), std::string::npos) << i << "\n" << report;
        EXPECT_EQ(run.status, 0) << i << "\n" << report;
    }
    EXPECT_EQ(linkFailures, 0);
}

// The vehicle, locomotive and navigation-point classes declare their natives
// and the program registers them before the system classes link: an asset's
// script that calls them compiles, and one that calls them with the wrong
// arguments is refused.
TEST(AppProgramCommands, AssetScriptsCallTheVehicleAndNavigationPointNatives)
{
    const char* const calls = "include \"vehicle.gs\"\ninclude \"locomotive.gs\"\ninclude \"navpoints.gs\"\n"
                              "class Probe {\n"
                              "  public float Stress(Vehicle v) { return v.GetMaximumCouplerExpansionStress(); }\n"
                              "  public bool Couple(Vehicle v, Vehicle w) { v.Uncouple(2); return v.Couple(w); }\n"
                              "  public void Tune(Locomotive l) { l.SetEngineSetting(\"brake-pipe\", 1.0); }\n"
                              "  public bool Done(Soup points) {\n"
                              "    NavPoints.CreateNavigationPointSet(\"route\", NavPoints.MODE_ANY, points, null);\n"
                              "    NavPoints.SetNavigationPointComplete(\"route\", 0, true);\n"
                              "    return NavPoints.IsNavigationPointSetComplete(\"route\");\n"
                              "  }\n"
                              "};\n";
    const char* const wrong =
        "include \"navpoints.gs\"\n"
        "class Probe {\n"
        "  public void Done(void) { NavPoints.SetNavigationPointComplete(\"route\", \"0\", true); }\n"
        "};\n";
    const struct
    {
        const char* name;
        const char* script;
        bool sound;
    } cases[] = {{"calls", calls, true}, {"wrong arguments", wrong, false}};
    for (const auto& c : cases) {
        TempFolder home;
        ASSERT_FALSE(HomeWithScriptedAsset(home.Path(), c.script).empty()) << c.name;
        const std::string out = home.Path() + "/out.txt";
        const ProgramRun run = Vosk(
            {"--repairdatabase", "--holvarutil", "validate <kuid:400:105>", "--outfile", out, "--quit"}, home.Path());
        const std::string report = apptest::ReadFile(out);
        EXPECT_NE(report.find("Compiling script 'probe.gs' for asset <kuid:400:105>"), std::string::npos)
            << c.name << "\n"
            << report;
        EXPECT_EQ(run.err.find("Unable to link system classes"), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(report.find("unable to initialise script system"), std::string::npos) << c.name << "\n" << report;
        EXPECT_EQ(report.find("OK (0 Errors") != std::string::npos, c.sound) << c.name << "\n" << report;
        EXPECT_EQ(run.status, c.sound ? 0 : 1) << c.name << "\n" << report;
    }
}

// Script windows and their menus: the browser, browser-interface and menu
// classes declare their natives and the program registers them before the
// system classes link, so an asset's script that opens a window, fills it and
// pops up a menu compiles, and one that calls them wrongly is refused.
TEST(AppProgramCommands, AssetScriptsCallTheBrowserAndMenuNatives)
{
    const char* const calls = "include \"constructors.gs\"\n"
                              "class Probe {\n"
                              "  public int Open(Asset asset, Menu menu, GameObject target) {\n"
                              "    Browser b = BrowserInterface.CreateBrowser();\n"
                              "    b.SetParam(0, BrowserInterface.Quote(\"<Ann>\"));\n"
                              "    b.LoadHTMLFile(asset, \"page.html\");\n"
                              "    b.SetWindowRect(10, 20, 300, 200);\n"
                              "    b.SetElementProperty(\"name\", \"text\", BrowserInterface.MaskProfanity(\"hi\"));\n"
                              "    menu.AddItem(\"Open\", target, \"probe\", \"open\");\n"
                              "    menu.AddItem(\"Icon\", target, \"probe\", \"icon\", asset.GetKUID());\n"
                              "    menu.SubdivideItems(true);\n"
                              "    b.PopupMenu(menu);\n"
                              "    Menu sub = Constructors.NewMenu();\n"
                              "    menu.AddSubmenu(\"More\", sub);\n"
                              "    Constructors.NewBrowser().CloseWindow();\n"
                              "    return b.GetWindowLeft() + menu.CountItems();\n"
                              "  }\n"
                              "};\n";
    const struct
    {
        const char* name;
        std::string script;
    } cases[] = {
        {"calls", calls},
        {"wrong arguments", "include \"browser.gs\"\n"
                            "class Probe { public void Place(Browser b) { b.SetWindowRect(1, 2, 3); } };\n"},
        {"undeclared native", "include \"browser.gs\"\n"
                              "class Probe { public void Place(Browser b) { b.SetWindowCorner(1, 2); } };\n"},
        {"menu of the wrong class", "include \"browser.gs\"\n"
                                    "class Probe { public void Show(Browser b) { b.PopupMenu(b); } };\n"},
    };
    for (const auto& c : cases) {
        const bool sound = std::string(c.name) == "calls";
        TempFolder home;
        ASSERT_FALSE(HomeWithScriptedAsset(home.Path(), c.script).empty()) << c.name;
        const std::string out = home.Path() + "/out.txt";
        const ProgramRun run = Vosk(
            {"--repairdatabase", "--holvarutil", "validate <kuid:400:105>", "--outfile", out, "--quit"}, home.Path());
        const std::string report = apptest::ReadFile(out);
        EXPECT_NE(report.find("Compiling script 'probe.gs' for asset <kuid:400:105>"), std::string::npos)
            << c.name << "\n"
            << report;
        EXPECT_EQ(run.err.find("Unable to link system classes"), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(report.find("unable to initialise script system"), std::string::npos) << c.name << "\n" << report;
        EXPECT_EQ(report.find("OK (0 Errors") != std::string::npos, sound) << c.name << "\n" << report;
        EXPECT_EQ(run.status, sound ? 0 : 1) << c.name << "\n" << report;
    }
}
