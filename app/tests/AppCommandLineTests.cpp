#include "app/AppCommandLine.h"

#include "cxkernel/CXCommandLine.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "vosk");
    return AppParseCommandLine(int(args.size()), args.data());
}

std::string RunEcho()
{
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return {};
    AppRunCommandLine(out);
    std::rewind(out);
    std::string text;
    char chunk[256];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, out)) > 0)
        text.append(chunk, n);
    std::fclose(out);
    return text;
}

TEST(AppCommandLine, EveryOptionHasHelpAndTheRightKind)
{
    const char* const withValue[] = {"echo", "scriptfile", "outfile", "holvarutil", "installcontent",
                                     "downloadcontent", "setinstallationdatapath"};
    const char* const switches[] = {"kobtask", "quit", "repairdatabase", "testrenderer"};

    size_t count = 0;
    for (const CXCommandLineOptionDef* def = AppCommandLineOptions; def->name != nullptr; ++def)
    {
        ++count;
        ASSERT_NE(def->help, nullptr) << def->name;
        EXPECT_GT(std::strlen(def->help), 0u) << def->name;
        EXPECT_EQ(def->flags & ~CXCommandLineOptionDef::kKindMask, 0u) << def->name;
    }
    EXPECT_EQ(count, std::size(withValue) + std::size(switches));

    // Each option behaves as its kind says when parsed.
    for (const char* name : withValue)
    {
        const std::string option = std::string("--") + name;
        EXPECT_TRUE(Parse({option.c_str(), "some value"}));
        EXPECT_TRUE(CXCommandLine::Global().GetValue(name, CXString()).EqualsText("some value")) << name;
    }
    for (const char* name : switches)
    {
        const std::string option = std::string("--") + name;
        EXPECT_TRUE(Parse({option.c_str(), "--echo", "after"}));
        EXPECT_TRUE(CXCommandLine::Global().HasOption(name)) << name;
        EXPECT_TRUE(CXCommandLine::Global().GetValue("echo", CXString()).EqualsText("after")) << name;
    }
}

TEST(AppCommandLine, ParseAlwaysSucceedsAndKeepsGoodOptions)
{
    EXPECT_TRUE(Parse({"--echo", "hello", "--quit"}));
    const CXCommandLine& table = CXCommandLine::Global();
    EXPECT_TRUE(table.GetValue("echo", CXString()).EqualsText("hello"));
    EXPECT_TRUE(table.HasOption("quit"));
    EXPECT_FALSE(table.HasOption("kobtask"));

    // Unknown options, one-letter options, plain arguments and a missing value
    // are all dropped without stopping the rest.
    EXPECT_TRUE(Parse({"--bogus", "-x", "stray", "--quit", "--quit", "--outfile"}));
    EXPECT_TRUE(table.HasOption("quit"));
    EXPECT_FALSE(table.HasOption("bogus"));
    EXPECT_TRUE(table.HasOption("outfile"));
    EXPECT_TRUE(table.GetValue("outfile", CXString("unused")).IsEmpty());

    // A second parse starts from a fresh table.
    EXPECT_TRUE(Parse({}));
    EXPECT_FALSE(table.HasOption("quit"));
}

TEST(AppCommandLine, EchoWritesItsText)
{
    Parse({"--echo", "hello world", "--quit"});
    EXPECT_EQ(RunEcho(), "hello world\n");
    Parse({"--echo", "caf\xC3\xA9 \"unterminated"});
    EXPECT_EQ(RunEcho(), "caf\xC3\xA9 \"unterminated\n");
    Parse({"--quit"});
    EXPECT_EQ(RunEcho(), "");
    Parse({"--echo"});
    EXPECT_EQ(RunEcho(), "\n");
}

struct RunResult
{
    int status = -1;
    std::string out;
};

RunResult RunProgram(std::vector<const char*> args)
{
    RunResult result;
    args.insert(args.begin(), VOSK_PROGRAM_PATH);
    args.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VOSK_PROGRAM_PATH, &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return result;
    }
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
        result.out.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

TEST(AppCommandLine, ProgramEchoesAndExitsZero)
{
    struct Case
    {
        std::vector<const char*> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--echo", "hello"}, "hello\n"},
        {{"--bogus", "-x", "stray", "--echo", "hello world", "--quit"}, "hello world\n"},
        {{"--echo"}, "\n"},
        {{}, ""},
        {{"--echo", "first", "--echo", "second"}, "first\n"},
    };
    for (const Case& c : cases)
    {
        const RunResult run = RunProgram(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
    }
}

} // namespace
