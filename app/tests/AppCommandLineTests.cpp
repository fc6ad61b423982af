/*
 * Checks the command line from parsing to effect: the option table itself, what a parse leaves in
 * the global table, what running the parsed options logs, and what the information options print.
 * Parse fills CXCommandLine::Global(), and RunCommands then acts on whatever the last Parse left
 * there, so a test has to parse before it runs. RunCommands puts its own log sink and toolkit
 * service in place for the length of one run and takes both out again. The help and version tests
 * capture standard output instead, as those answers are printed and not logged.
 */
#include "AppCommandLine.h"

#include "services/AppToolkitService.h"
#include "system/CXCommandLine.h"
#include "log/ZelLogChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Parse(std::vector<const char*> args)
{
    // The program's name takes the first place, as in a real argv, so a test lists only what
    // follows it.
    args.insert(args.begin(), "vosk");
    return AppParseCommandLine(int(args.size()), args.data());
}

// The engine log's lines while the command line runs, and whether it asked
// to quit.
struct CommandRun
{
    std::vector<std::string> lines;
    bool quitRequested = false;
};

// Overrides the default RequestQuit without calling it, so a run under test neither sets the quit
// flag nor posts WM_QUIT, which later tests could otherwise find.
class QuitRecorder : public AppToolkitService
{
public:
    void RequestQuit() override { requested = true; }
    bool requested = false;
};

// The log sink is a plain function without captures, so it reaches the current run's lines through
// this pointer; null outside RunCommands.
std::vector<std::string>* g_lines = nullptr;

// Runs the options of the last Parse. Sink, pointer and service all refer to locals of this
// function, so each is undone before it returns.
CommandRun RunCommands()
{
    CommandRun run;
    QuitRecorder services;
    AppToolkitService::Install(&services);
    g_lines = &run.lines;
    Zel::LogSetSink([](const char* text, uint32_t length) {
        if (text && g_lines)
            g_lines->emplace_back(text, length);
    });
    AppRunCommandLine();
    // The sink goes first, then the pointer it reads, so no later log line is written into a
    // vector that is gone.
    Zel::LogSetSink(nullptr);
    g_lines = nullptr;
    AppToolkitService::Install(nullptr);
    run.quitRequested = services.requested;
    return run;
}

// The message of a log line, without its prefix and line end.
std::string Message(const std::string& line)
{
    // Only the first " : " ends the prefix, so a message that holds the same characters keeps
    // them: "p : a : b" gives "a : b". A line without it is kept whole.
    const size_t colon = line.find(" : ");
    std::string text = colon == std::string::npos ? line : line.substr(colon + 3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(AppCommandLine, EveryOptionHasHelpAndTheRightKind)
{
    // These lists repeat the table by hand on purpose: a new option fails the count below until it
    // is entered here under its kind.
    const char* const withValue[] = {"echo",
                                     "scriptfile",
                                     "outfile",
                                     "holvarutil",
                                     "installcontent",
                                     "downloadcontent",
                                     "setinstallationdatapath",
                                     "session",
                                     "consist",
                                     "frames",
                                     "throttle",
                                     "screenshot",
                                     "renderer"};
    const char* const switches[] = {"kobtask", "quit", "repairdatabase", "testrenderer"};
    // Options whose value is the plain argument after them, when there is one.
    const char* const optionalValue[] = {"drive"};

    size_t count = 0;
    for (const CXCommandLineOptionDef* def = AppCommandLineOptions; def->name != nullptr; ++def) {
        ++count;
        ASSERT_NE(def->help, nullptr) << def->name;
        EXPECT_GT(std::strlen(def->help), 0u) << def->name;
        // Nothing but the kind may be set in the flags; a bit outside the mask fails here.
        EXPECT_EQ(def->flags & ~CXCommandLineOptionDef::kKindMask, 0u) << def->name;
    }
    // 13 options with a value, 4 switches and 1 with an optional value make 18.
    EXPECT_EQ(count, std::size(withValue) + std::size(switches) + std::size(optionalValue));

    // Each option behaves as its kind says when parsed.
    for (const char* name : withValue) {
        const std::string option = std::string("--") + name;
        EXPECT_TRUE(Parse({option.c_str(), "some value"}));
        EXPECT_TRUE(CXCommandLine::Global().GetValue(name, CXString()).EqualsText("some value")) << name;
    }
    for (const char* name : switches) {
        const std::string option = std::string("--") + name;
        // The --echo after the switch shows that a switch takes no argument: had it swallowed
        // "--echo", echo would have no value "after".
        EXPECT_TRUE(Parse({option.c_str(), "--echo", "after"}));
        EXPECT_TRUE(CXCommandLine::Global().HasOption(name)) << name;
        EXPECT_TRUE(CXCommandLine::Global().GetValue("echo", CXString()).EqualsText("after")) << name;
    }
    for (const char* name : optionalValue) {
        const std::string option = std::string("--") + name;
        Parse({option.c_str(), "given", "--echo", "after"});
        EXPECT_TRUE(CXCommandLine::Global().HasOption(name)) << name;
        EXPECT_TRUE(CXCommandLine::Global().GetValue(name, CXString()).EqualsText("given")) << name;
        EXPECT_TRUE(CXCommandLine::Global().GetValue("echo", CXString()).EqualsText("after")) << name;
        // What follows now is an option, not a plain argument, so it must not be taken as the
        // value: the option is present with an empty value and --echo still works.
        Parse({option.c_str(), "--echo", "after"});
        EXPECT_TRUE(CXCommandLine::Global().HasOption(name)) << name;
        EXPECT_TRUE(CXCommandLine::Global().GetValue(name, CXString()).IsEmpty()) << name;
        EXPECT_TRUE(CXCommandLine::Global().GetValue("echo", CXString()).EqualsText("after")) << name;
    }
}

TEST(AppCommandLine, ParseAlwaysSucceedsAndKeepsGoodOptions)
{
    EXPECT_TRUE(Parse({"--echo", "hello", "--quit"}));
    // Held across the later parses, so the checks below also rely on each parse refilling this
    // same object.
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
    // The fallback "unused" tells two cases apart: an option given without a value yields empty
    // text, not the caller's fallback.
    EXPECT_TRUE(table.GetValue("outfile", CXString("unused")).IsEmpty());

    // A second parse starts from a fresh table.
    EXPECT_TRUE(Parse({}));
    EXPECT_FALSE(table.HasOption("quit"));
}

TEST(AppCommandLine, EchoLogsItsTextAndQuitAsksToQuit)
{
    struct Case
    {
        std::vector<const char*> args;
        std::vector<std::string> messages;
        bool quit;
    };
    // The text is logged as it stands, so "%s" must not be read as a format. Names are
    // case-sensitive ("--Quit" does nothing), an echo without text logs nothing, and of two echoes
    // the first wins.
    const Case cases[] = {
        {{"--echo", "hello world", "--quit"}, {"hello world"}, true},
        {{"--echo", "caf\xC3\xA9 %s \"unterminated"}, {"caf\xC3\xA9 %s \"unterminated"}, false},
        {{"--quit"}, {}, true},
        {{"--Quit"}, {}, false},
        {{"--echo"}, {}, false},
        {{"--echo", "hello", "--echo", "world"}, {"hello"}, false},
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        Parse(c.args);
        const CommandRun run = RunCommands();
        std::vector<std::string> messages;
        for (const std::string& line : run.lines)
            messages.push_back(Message(line));
        EXPECT_EQ(messages, c.messages) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(run.quitRequested, c.quit) << (c.args.empty() ? "" : c.args[0]);
    }
}

} // namespace

namespace {

// "--help", "-h" and "--version" answer wherever they stand, except as the
// value another option takes.
TEST(AppCommandLine, InformationOptionsAnswerUnlessTheyAreAValue)
{
    // An option that takes a value consumes the next argument even if it looks like an option: in
    // "--echo --help" the help is echo's text, while in "--echo x --help" the value is "x" and the
    // help answers.
    const struct
    {
        std::vector<const char*> args;
        bool answers;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, true},
        {{"--quit", "--version"}, true},
        {{"stray", "-h"}, true},
        {{"--echo", "--help"}, false},
        {{"--outfile", "-h", "--quit"}, false},
        {{"--echo", "x", "--help"}, true},
        {{"--Help"}, false},
        {{"-help"}, false},
        {{"--quit"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"vosk"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStdout();
        const bool answered = AppAnswerInformationOptions(int(argv.size()), argv.data());
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::string shown;
        for (const char* arg : c.args)
            shown += std::string(arg) + " ";
        EXPECT_EQ(answered, c.answers) << shown;
        EXPECT_EQ(out.empty(), !c.answers) << shown << out;
        if (answered) {
            // rfind from position 0 can match only at the start, so this asks that the build line
            // come first, for the help as well as the version.
            EXPECT_EQ(out.rfind(AppBuildLine() + "\n", 0), 0u) << out;
        }
    }
    EXPECT_EQ(AppBuildLine(), "Vosk 4.2, build 76401");
}

// The help lists every option of the table with its help text, and says how
// the program ends and what its exit code means.
TEST(AppCommandLine, HelpListsEveryOptionWithItsText)
{
    ::testing::internal::CaptureStdout();
    AppPrintHelp(stdout);
    // The help goes through the buffered stdout; it is flushed so that the capture holds all of
    // it.
    std::fflush(stdout);
    const std::string help = ::testing::internal::GetCapturedStdout();
    for (const CXCommandLineOptionDef* option = AppCommandLineOptions; option->name; ++option) {
        // Only options that must have a value show " <value>", as in "  --echo <value>". The
        // others need a space after the name, so a longer name with the same start does not pass
        // for them.
        const std::string name =
            std::string("  --") + option->name + (option->Kind() == CXCommandLineOptionDef::kValue ? " <value>" : " ");
        EXPECT_NE(help.find(name), std::string::npos) << name;
        EXPECT_NE(help.find(option->help), std::string::npos) << option->help;
    }
    EXPECT_NE(help.find("SIGINT or SIGTERM"), std::string::npos);
    EXPECT_NE(help.find("exit code 1"), std::string::npos);
}

} // namespace
