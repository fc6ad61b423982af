// The program itself, run as a child process with a home of its own.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cctype>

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

TEST(AppProgram, TheRunCommandEndsByItselfWithoutQuit)
{
    TempFolder home;
    const ProgramRun run = Vosk({"--echo", "hello"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> messages = LogMessages(run.err);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "hello"), messages.end());
    EXPECT_EQ(ShutdownLinesIn(messages), kShutdownLines);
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
    // The box went through the window layer: the headless driver adds the button pressed.
    EXPECT_NE(run.err.find("Error: Failed to locate necessary resource files [OK]\n"), std::string::npos) << run.err;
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
    EXPECT_EQ(run.status, 0) << run.err;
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

} // namespace
